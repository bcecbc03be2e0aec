/*
 * Runs the steps a player's states take on a grapple rope: reeling, hanging, swinging, climbing,
 * landing and letting go. Each callback looks up the agent's player and rope hold, then changes
 * the rope's physics, posts messages or drives the animation's blends and rate. Steps that change
 * the rope pass through one guard that turns away replicas in a session, so only the local
 * player's machine moves it. Hanging attaches the user before it builds the rappel, and unhanging
 * takes these down in reverse. The hang and swing fields on the player carry state between the
 * steps, and the release clears them.
 */
#include "game/statecontrol/sc_rope_activities.h"

#include <algorithm>
#include <cmath>

#include "anim/anim_component.h"
#include "core/math/scalar.h"
#include "game/player/grapple_contact.h"
#include "game/gear/grapple_rope.h"
#include "game/player/inventory.h"
#include "game/player/item_record.h"
#include "game/traversal/markup_attach_helpers.h"
#include "game/player/move_stick_filter.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_frame_steps.h"
#include "game/player/player_post_physics.h"
#include "game/statecontrol/sc_grapple_animation.h"
#include "game/statecontrol/sc_grapple_common.h"
#include "game/statecontrol/sc_grapple_probes.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_activities.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "physics/body.h"
#include "physics/collision_ray.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"
#include "physics/physics_proxy.h"
#include "game/player/player_accessors.h"

using qel::Vector3;
using qel::Vector4;

namespace {

// Messages 266, 269 and 274 go to the player's instance; 267, 268, 263, 272 and 261 go to the
// grapple item.
constexpr int32_t kMessageReelEnded = 266;
constexpr int32_t kMessageHung = 267;
constexpr int32_t kMessageUnhung = 268;
constexpr int32_t kMessageRopeCheck = 269;
constexpr uintptr_t kRopeCheckReleased = 6;
constexpr int32_t kMessageRopeLetGo = 263;
constexpr int32_t kMessageHangEnded = 274;
constexpr int32_t kMessageFire = 272;
constexpr int32_t kMessageFired = 261;
// While this bit is set on the rope, Release does not post message 269.
constexpr uint32_t kRopeFlagChecked = 0x2;
constexpr uint32_t kLandRayFlags = 2890215;
constexpr float kLandProbeLength = 726.915f;
constexpr float kClimbEyeRaise = 63.21f;
constexpr float kDegrees = 0.017453292f;
constexpr float kPi = 3.14159265f;
// Where ClimbAnim reads the item's own climb limit, in degrees; a value not above 0 falls back to
// the swing tuning.
constexpr uint32_t kItemClimbLimitOffset = 104;
constexpr int32_t kGrappleGearList = 2;   // the in-use list of the grapple

struct Rope {
    Instance* instance = nullptr;
    Player* player = nullptr;
    GrappleHold hold;
};

// The player, its record and its rope hold; false without the player's
// rope instance.
bool RopeOf(const Agent* agent, Rope& out) {
    if (agent == nullptr || agent->owner == nullptr || agent->player == nullptr) return false;
    out.instance = agent->owner;
    out.player = agent->player;
    out.hold = PLAYER_GetGrappleHold(out.instance);
    // Only the item is required. hold.rope can still be null, so callers that touch the rope test
    // it themselves, while Release and Fire can go on with the item alone.
    return out.hold.item != nullptr;
}

// A replica in a session: the partner's machine moves its rope.
const PlayerRemoteController* Replica(const Instance* instance) {
    const NetworkManagerPC* net = GetNetworkManager();
    // Outside an online session the answer is null, so every player then counts as local.
    if (instance == nullptr || net == nullptr || !net->IsInOnlineSession()) return nullptr;
    return PlayerRemoteController::Of(instance);
}

// RopeOf for a local player (the common guard of the rope activities).
bool LocalRopeOf(const Agent* agent, Rope& out) {
    return agent != nullptr && Replica(agent->owner) == nullptr && RopeOf(agent, out);
}

// `current` moved toward `target` by at most `step`.
float Toward(float current, float target, float step) {
    // The sign of the step is dropped, so the clamp range is never inverted. From 0.2 toward 1
    // with a step of 0.1 the result is 0.3; a step of 0 keeps the current value.
    const float w = std::fabs(step);
    return std::clamp(target, current - w, current + w);
}

// Switches the collision prims whose ids the player lists. Negative ids are skipped, as are ids
// the physics proxy does not find.
void SetPrims(Instance* instance, const Player* p, bool enable) {
    if (instance == nullptr || instance->physicsProxy == nullptr) return;
    for (int32_t id : p->m_grapplePrims) {
        if (id < 0) continue;
        if (CollisionPrim* prim = instance->physicsProxy->FindCollisionPrim(id)) {
            if (enable)
                prim->Enable();
            else
                prim->Disable();
        }
    }
}

// Writes the byte on the player at the other end of the rope, not on the caller's own record;
// nothing happens when no player is there.
void SetPartnerAnchor(Instance* instance, uint8_t value) {
    if (Player* partner = PLAYER_RopePartnerAnchorPlayer(instance)) partner->m_ropePartnerAnchor = value;
}

// Stands in when an instance has no object data, so callers of DataOf need no null test. It has
// static lifetime, which keeps the returned reference valid.
const PlayerObjectData kNoData{};

const PlayerObjectData& DataOf(const Instance* instance) {
    const PlayerObjectData* data = PLAYER_GetObjectData(instance);
    return data != nullptr ? *data : kNoData;
}

AnimProcessor* FirstProcessor(const Instance* instance) {
    return instance != nullptr && instance->anim != nullptr ? instance->anim->GetProcessor(0) : nullptr;
}

// The stored stick vector, in the swing plane when the plane is set.
Vector3 PlaneStick(const Player* p) {
    const Vector3 stick = GrappleXyz(p->m_ropeStick);
    if (p->m_swingPlane.valid == 0) return stick;
    return GrappleInPlane(stick, GrappleNormalised(GrappleXyz(p->m_swingPlane.normal)));
}

// Shared by Hang and Release, so a new hang and a let-go both leave the swing state empty. The
// swing plane and the stored stick are not touched.
void ClearSwingFields(Player* p) {
    p->m_grappleFlags = 0;
    p->m_swingCounter = 0;
    p->m_swingBrakeFrames = 0;
    p->m_swingStickClass = 0;
    p->m_swingSide = 0;
    p->m_swingPush = Vector4();
    p->m_swingWords[0] = p->m_swingWords[1] = 0;
}

}  // namespace

// Finds the other player on the rope from either end. Hooked to another player, the answer is that
// player; when the hook is on this instance itself, it is the rope's user. Null when the rope is
// hooked to nothing or to something that is not a player.
Player* PLAYER_RopePartnerAnchorPlayer(Instance* instance) {
    const GrappleHold hold = PLAYER_GetGrappleHold(instance);
    Instance* anchor = hold.hooked;
    if (anchor == nullptr || (anchor->flags & kInstanceFlagPlayer) == 0) return nullptr;
    if (anchor != instance) return INSTANCE_GetPlayer(anchor);
    return hold.rope != nullptr && hold.rope->user != nullptr ? INSTANCE_GetPlayer(hold.rope->user) : nullptr;
}

void PSCAF_TurnToStick(Agent* agent) {
    if (agent == nullptr || agent->owner == nullptr || agent->player == nullptr) return;
    const Vector3 stick = GrappleXyz(agent->player->m_ropeStick);
    // Only x and y count: a stick with nothing but height has no heading and keeps the present
    // yaw. Pitch and roll become 0 either way.
    const float yaw = qel::Vector3IsZero(Vector3(stick.x, stick.y, 0.0f)) ? agent->owner->rotation.z
                                                                         : qel::Vector3ToYaw(stick);
    agent->owner->rotation = Vector3(0.0f, 0.0f, yaw);
}

void PSCAF_Rope_EndReel(Agent* agent) {
    Rope r;
    if (!LocalRopeOf(agent, r) || r.hold.rope == nullptr) return;
    GrappleRope& rope = *r.hold.rope;
    MultibodySystemImpl* world = rope.m_userBody != nullptr ? rope.m_userBody->world : nullptr;
    // Without a user body there is no world to read from it, so a joint or geometry that is left
    // over is freed through the multibody system instead.
    if (world == nullptr && (rope.m_ropeJoint != nullptr || rope.m_userGeometry != nullptr)) world = PeekMultibodySystem();
    if (world != nullptr) {
        if (rope.m_ropeJoint != nullptr) {
            // The callback comes off first, so that destroying the joint here does not call it.
            rope.m_ropeJoint->SetDestroyCallback(nullptr);
            world->DestroyJoint(rope.m_ropeJoint);
        }
        if (rope.m_userGeometry != nullptr) {
            // The geometry leaves the body before it is destroyed, and the body goes last, so
            // nothing destroyed earlier is still attached to it.
            if (rope.m_userBody != nullptr) rope.m_userBody->RemoveGeometry(rope.m_userGeometry);
            world->DestroyGeometry(rope.m_userGeometry);
        }
        if (rope.m_userBody != nullptr) world->DestroyBody(rope.m_userBody);
    }
    // Cleared even when no world was found. A second call then destroys nothing, but it still
    // posts message 266.
    rope.m_ropeJoint = nullptr;
    rope.m_userGeometry = nullptr;
    rope.m_userBody = nullptr;
    INSTANCE_PostMessage(r.instance, kMessageReelEnded, 0);
}

// The hang fields and the move mode are set for replicas too; everything after the LocalRopeOf
// test is for the local player with a rope.
void PSCAF_Rope_Hang(Agent* agent) {
    if (agent == nullptr || agent->player == nullptr) return;
    Player* p = agent->player;
    p->m_hangVectors[0] = p->m_hangVectors[1] = Vector4();
    p->m_hangByte = 0;
    p->m_hangActive = 1;
    SetPlayerMoveMode(p, kMoveModeStand);
    Rope r;
    if (!LocalRopeOf(agent, r) || r.hold.rope == nullptr) return;
    ClearSwingFields(p);
    const PlayerObjectData& data = DataOf(r.instance);
    const Vector3 offset(data.ropeAttachOffset[0], data.ropeAttachOffset[1], data.ropeAttachOffset[2]);
    GrappleRope& rope = *r.hold.rope;
    // When the attach is refused the step ends here: no rappel, no message 267, and the prims and
    // the partner's byte stay as they were. The fields set above remain.
    if (!rope.AttachUser(r.instance, offset)) return;
    // The hang is a rappel: the rope joint it builds to the user body is
    // what reeling lengthens and shortens. The tug's user body is the one it
    // hangs from; without one it builds its own at the upper body.
    GrappleRope::UserBodyParams params;
    params.mass = data.rope.userBodyMass;
    const Vector3 at = rope.m_userBody != nullptr ? rope.m_userBody->GetPosition() : GrappleUpperBodyPoint(r.instance);
    rope.BeginRappel(r.instance, at, params);
    INSTANCE_PostMessage(r.hold.item, kMessageHung, 0);
    SetPrims(r.instance, p, true);
    SetPartnerAnchor(r.instance, 1);
}

// Takes the hang down but leaves m_hangActive set; Release is the step that clears it.
void PSCAF_Rope_Unhang(Agent* agent) {
    if (agent == nullptr || agent->player == nullptr) return;
    Player* p = agent->player;
    p->m_hangVectors[0] = p->m_hangVectors[1] = Vector4();
    Rope r;
    if (LocalRopeOf(agent, r) && r.hold.rope != nullptr) {
        // The byte's owner is found before the detach: a rope anchored on
        // this player names it through its user.
        Player* partner = PLAYER_RopePartnerAnchorPlayer(r.instance);
        // The hang's rappel ends with it (the tug's user body stays).
        if ((r.hold.rope->flags & kGrappleRopeFlagRappelling) != 0) r.hold.rope->EndRappel();
        r.hold.rope->DetachUser();
        INSTANCE_PostMessage(r.hold.item, kMessageUnhung, 0);
        SetPrims(r.instance, p, false);
        if (partner != nullptr) partner->m_ropePartnerAnchor = 0;
    }
    p->m_hangByte = 0;
    // Posted for replicas and without a rope as well, since it stands outside the local block.
    // m_keepHanging holds it back, here and in Release.
    if (p->m_keepHanging == 0 && agent->owner != nullptr) INSTANCE_PostMessage(agent->owner, kMessageHangEnded, 0);
}

// Clears the push, the flags and the counter for any player, then stops the climb on a local
// player's rope. The other swing fields wait for ClearSwingFields.
void PSCAF_Rope_EndSwing(Agent* agent) {
    if (agent == nullptr || agent->player == nullptr) return;
    Player* p = agent->player;
    p->m_swingPush = Vector4();
    p->m_grappleFlags = 0;
    p->m_swingCounter = 0;
    Rope r;
    if (!LocalRopeOf(agent, r) || r.hold.rope == nullptr) return;
    r.hold.rope->climbRate = 0.0f;
    r.hold.rope->StopClimb();
}

// The item alone is enough here, since the partner lookup copes with a hold that has no rope.
void PSCAF_Rope_ClearPartnerAnchor(Agent* agent) {
    Rope r;
    if (LocalRopeOf(agent, r)) SetPartnerAnchor(r.instance, 0);
}

void PSCAF_Rope_SetPartnerAnchor(Agent* agent) {
    Rope r;
    if (LocalRopeOf(agent, r)) SetPartnerAnchor(r.instance, 1);
}

void PSCAF_Rope_PushOff(Agent* agent) {
    Rope r;
    if (!LocalRopeOf(agent, r) || r.hold.rope == nullptr || r.hold.rope->m_userBody == nullptr) return;
    Body* body = r.hold.rope->m_userBody;
    // The minus sign turns the push against the player's forward direction, so a positive tuning
    // value drives the body backward.
    const Vector3 impulse = qel::Vector3ScaledXYZ(PLAYER_Forward(r.instance), -DataOf(r.instance).ropePushOffImpulse);
    body->ApplyImpulseAtPoint(impulse, body->GetPosition());
}

void PSCAF_Rope_LandCheck(Agent* agent) {
    Rope r;
    if (!LocalRopeOf(agent, r)) return;
    Player* p = r.player;
    const Vector3 start = GrappleUpperBodyPoint(r.instance);
    const Vector3 end = start + qel::Vector3ScaledXYZ(PLAYER_Forward(r.instance), kLandProbeLength);
    CollisionHit hit;
    // A miss leaves the stored landing hit as it was; Release sets found back to 0. The push and
    // the partner's byte are cleared on a hit and on a miss.
    if (CollisionRayCast(kLandRayFlags, start, end, hit, r.instance)) {
        p->m_ropeLandingHit.point = Vector4(hit.position.x, hit.position.y, hit.position.z, 0.0f);
        p->m_ropeLandingHit.normal = Vector4(hit.normal.x, hit.normal.y, hit.normal.z, 0.0f);
        p->m_ropeLandingHit.found = 1;
    }
    p->m_swingPush = Vector4();
    SetPartnerAnchor(r.instance, 0);
}

void PSCAF_Rope_ClimbAnim(Agent* agent) {
    Rope r;
    if (!LocalRopeOf(agent, r) || r.hold.rope == nullptr) return;
    AnimProcessor* processor = agent->Processor();
    if (processor == nullptr) return;
    const GrappleRope& rope = *r.hold.rope;
    const PlayerObjectData& data = DataOf(r.instance);
    // Aims at the rope's end body, or at the rope's user point when it has none.
    const Vector3 aim = rope.endBody != nullptr ? rope.endBody->GetPosition() : rope.UserPoint(r.instance);
    const Vector3 eye = GrappleUpperBodyPoint(r.instance) + Vector3(0.0f, 0.0f, kClimbEyeRaise);
    const Vector3 l = qel::Vector3DiffXYZ(aim, eye);
    float limit = PLAYER_GrappleItemFloat(r.hold.item, kItemClimbLimitOffset, 0.0f);
    // Written as a negated test so that a limit that is not a number also takes the tuning's
    // value.
    if (!(limit > 0.0f)) limit = PLAYER_SwingTuningOf(&data).climbAngleLimit;
    limit *= kDegrees;
    float target0 = 0.0f;
    if (limit > 0.0f) {
        // A line that rises gives a negative blend: with a limit of 60 degrees, 30 degrees above
        // level becomes -0.5, and anything steeper than 60 stays at -1. The limit test above keeps
        // the division from dividing by 0.
        const float angle = std::clamp(-std::atan2(l.z, qel::Vector3LengthXY(l)), -limit, limit);
        target0 = std::clamp(angle / limit, -1.0f, 1.0f);
    }
    const float step = data.ropeClimbBlendStep;
    processor->blendParams[0] = Toward(processor->blendParams[0], target0, step);
    // Without an end body there is no speed to read, so blend parameter 1 and the playback rate
    // keep their last values.
    if (rope.endBody == nullptr) return;
    const float speed = qel::Vector3Length(rope.endBody->GetLinearVelocity());
    const float reference = data.ropeClimbReferenceSpeed;
    // A speed of 50 against a reference of 200 gives 0.25: parameter 1 heads for 0.75 and the rate
    // lies a quarter of the way from the first play rate to the second. A reference of 0 gives 0,
    // thus the first rate.
    const float q = reference > 0.0f ? std::clamp(speed / reference, 0.0f, 1.0f) : 0.0f;
    processor->blendParams[1] = Toward(processor->blendParams[1], 1.0f - q, step);
    processor->SetPlaybackRate(data.ropeClimbPlayRates[0] + (data.ropeClimbPlayRates[1] - data.ropeClimbPlayRates[0]) * q);
}

// Needs no replica test, as it reads only the player's stored stick and changes nothing but the
// animation.
void PSCAF_Rope_StickRate(Agent* agent) {
    if (agent == nullptr || agent->owner == nullptr || agent->player == nullptr) return;
    AnimProcessor* processor = agent->Processor();
    if (processor == nullptr) return;
    const PlayerObjectData& data = DataOf(agent->owner);
    const PlayerSwingTuning& t = PLAYER_SwingTuningOf(&data);
    const float stick = qel::Vector3Length(PlaneStick(agent->player));
    processor->SetPlaybackRate(PLAYER_GrappleRangeSpeed(stick, t.stickSpeeds[0], t.stickSpeeds[1],
                                                        data.ropeStickPlayRates[0], data.ropeStickPlayRates[1]));
}

void PSCAF_Rope_SwingAnim(Agent* agent) {
    if (agent == nullptr || agent->owner == nullptr || agent->player == nullptr) return;
    AnimProcessor* processor = agent->Processor();
    if (processor == nullptr) return;
    Player* p = agent->player;
    const PlayerObjectData& data = DataOf(agent->owner);
    const PlayerSwingTuning& t = PLAYER_SwingTuningOf(&data);
    // Shared by both paths below. It spans stick speeds 0 to 2, where StickRate spans 0 to 1.
    auto rate = [&](float stick) {
        return PLAYER_GrappleRangeSpeed(stick, t.stickSpeeds[0], t.stickSpeeds[2], t.swingPlayRates[0],
                                        t.swingPlayRates[1]);
    };
    if (const PlayerRemoteController* remote = Replica(agent->owner)) {
        // The replicated blend is taken as it is, without easing, and the rate comes from the
        // stick before any projection into the swing plane.
        processor->blendParams[0] = remote->replicatedBlend[0];
        processor->SetPlaybackRate(rate(qel::Vector3Length(GrappleXyz(p->m_ropeStick))));
        return;
    }
    Rope r;
    if (!RopeOf(agent, r) || r.hold.rope == nullptr) return;
    const GrappleRope& rope = *r.hold.rope;
    if (rope.m_userBody == nullptr || rope.anchorBody == nullptr) return;
    const Vector3 n = GrappleNormalised(GrappleXyz(p->m_swingPlane.normal));
    const Vector3 ropeDir = qel::Vector3DiffXYZ(rope.anchorBody->GetPosition(), rope.m_userBody->GetPosition());
    const Vector3 stick = GrappleInPlane(GrappleXyz(p->m_ropeStick), n);
    const Vector3 a = GrappleNormalised(GrappleInPlane(ropeDir, n)), s = GrappleNormalised(stick);
    // With no stick (or no rope) in the plane there is no swing to show.
    float target = 0.0f;
    if (!qel::Vector3IsZero(a) && !qel::Vector3IsZero(s)) {
        const float angle = std::acos(std::clamp(qel::Vector3Dot(a, s), -1.0f, 1.0f));
        // The angle lies between the stick and the rope's direction toward the anchor. A stick
        // pointing straight away from the anchor (180 degrees) gives 0, 135 degrees gives 0.5 and
        // 90 degrees gives 1; smaller angles pass 1 and are clamped below.
        target = (kPi - angle) / (kPi * 0.5f);
        Vector3 away;
        qel::Vector3Negate(away, n);
        away.w = 0.0f;
        // acos cannot tell the two sides of the rope apart. The cross product lies in the swing
        // plane at right angles to the rope, so its sign against the stick picks the side.
        if (qel::Vector3Dot(GrappleCross(away, ropeDir), stick) < 0.0f) target = -target;
        target = std::clamp(target, -1.0f, 1.0f);
    }
    processor->blendParams[0] = Toward(processor->blendParams[0], target, data.ropeBlendStep);
    processor->SetPlaybackRate(rate(qel::Vector3Length(stick)));
}

void PSCAF_Rope_HangBlend(Agent* agent) {
    if (agent == nullptr || agent->owner == nullptr || agent->player == nullptr) return;
    AnimProcessor* processor = agent->Processor();
    if (processor == nullptr) return;
    if (const PlayerRemoteController* remote = Replica(agent->owner)) {
        processor->blendParams[0] = remote->replicatedBlend[0];
        processor->blendParams[1] = remote->replicatedBlend[1];
        return;
    }
    Rope r;
    if (!RopeOf(agent, r) || r.hold.rope == nullptr || r.hold.rope->m_userBody == nullptr) return;
    const Vector4& raw = r.player->m_ropeStick;
    const Vector3 flat(raw.x, raw.y, 0.0f);
    const Vector3 facing = PLAYER_Forward(r.instance);
    // Scales both blends by how far the stick is pushed. At 0 the block below is skipped, so a
    // zero vector is never normalised and both blends ease back to 0.
    const float factor = std::clamp(qel::Vector3Length(flat) / kRopeStickReach, 0.0f, 1.0f);
    float x = 0.0f, y = 0.0f;
    if (factor > 0.0f) {
        const float angle = std::acos(std::clamp(qel::Vector3Dot(GrappleNormalised(flat), facing), -1.0f, 1.0f));
        // The angle runs from 0 to pi, so the sine is never negative and the side test below has
        // to supply the sign. A full stick straight ahead gives (0, 1), straight back (0, -1),
        // along `side` (-1, 0) and against it (1, 0).
        x = -std::sin(angle) * factor;
        y = std::cos(angle) * factor;
        const Vector3 side = GrappleCross(facing, Vector3(0.0f, 0.0f, 1.0f));
        if (qel::Vector3Dot(flat, side) < 0.0f) x = -x;
    }
    const float step = DataOf(r.instance).ropeBlendStep;
    processor->blendParams[0] = Toward(processor->blendParams[0], x, step);
    processor->blendParams[1] = Toward(processor->blendParams[1], y, step);
}

void PSCAF_ResetPlaybackRate(Agent* agent) {
    if (agent == nullptr) return;
    // Takes the owner's processor 0 rather than the agent's own, and needs no player.
    if (AnimProcessor* processor = FirstProcessor(agent->owner)) processor->SetPlaybackRate(1.0f);
}

void PSCAF_Rope_Release(Agent* agent) {
    Rope r;
    if (!LocalRopeOf(agent, r)) return;
    Player* p = r.player;
    if (r.hold.rope != nullptr && (r.hold.rope->flags & kRopeFlagChecked) == 0)
        INSTANCE_PostMessage(r.instance, kMessageRopeCheck, kRopeCheckReleased);
    // Gear is released only while the grapple's list is the one in use, so other active gear stays
    // in hand.
    if (Inventory* inventory = p->m_inventory; inventory != nullptr && inventory->inUseList == kGrappleGearList)
        inventory->ReleaseActiveGear();
    ClearSwingFields(p);
    p->m_hangByte = 0;
    p->m_hangActive = 0;
    p->m_ropeLandingHit.found = 0;
    p->m_hangVectors[0] = p->m_hangVectors[1] = Vector4();
    // Turns the prims on again, which Unhang switches off.
    SetPrims(r.instance, p, true);
    // Goes to the item found at the start of the step, whatever the inventory released in between.
    INSTANCE_PostMessage(r.hold.item, kMessageRopeLetGo, 0);
    if (p->m_keepHanging == 0) INSTANCE_PostMessage(r.instance, kMessageHangEnded, 0);
}

void PSCAF_Rope_Fire(Agent* agent) {
    Rope r;
    if (!LocalRopeOf(agent, r)) return;
    // Both messages go to the item in this order, 272 before 261, and neither needs a rope.
    INSTANCE_PostMessage(r.hold.item, kMessageFire, 0);
    INSTANCE_PostMessage(r.hold.item, kMessageFired, 0);
}

void PSCAF_Rope_Recall(Agent* agent) {
    Rope r;
    // An item that is no longer parented to this player gets no holster request.
    if (!LocalRopeOf(agent, r) || r.hold.item->parent != r.instance) return;
    // Without its record the item names no holster animation to play.
    const ItemRecord* record = ITEM_GetRecord(r.hold.item);
    if (record != nullptr) ITEM_PostAnimRequest(r.hold.item, false, r.instance, record->holsterAnim);
}

