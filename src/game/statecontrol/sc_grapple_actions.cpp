/*
 * Moves a player who is on a grapple rope by acting on the rope's user body: forces, velocities
 * and reel speeds go in, and the hang copies the body's position back to the player instance.
 * Activities begin with HoldOf or LocalHoldOf, apart from the wall plant's exit, and do nothing
 * when that fails. They share state through the player's fields: the start functions reset
 * counters, flags and contacts that the per-frame functions then advance. The swing velocity they
 * read is sampled by PSCAF_P_Grapple_AimTrack. Without a user body on the rope, which the tug's
 * start spawns, the hang and the damping return at once.
 */
#include "game/statecontrol/sc_grapple_actions.h"

#include <algorithm>
#include <cmath>

#include "anim/anim_component.h"
#include "anim/animation_data.h"
#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/math/scalar.h"
#include "core/tracker/game_tracker.h"
#include "game/player/grapple_contact.h"
#include "game/gear/grapple_rope.h"
#include "game/gear/grapple_rope_tension.h"
#include "game/traversal/markup_attach_helpers.h"
#include "game/player/player_manager.h"
#include "game/player/player_movement.h"
#include "game/player/player_object_check.h"
#include "game/player/player_post_physics.h"
#include "game/statecontrol/sc_grapple_animation.h"
#include "game/statecontrol/sc_grapple_common.h"
#include "game/statecontrol/sc_grapple_probes.h"
#include "game/statecontrol/sc_support_routines.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "physics/body.h"
#include "physics/collision_ray.h"
#include "game/player/player_accessors.h"
#include "instance/record/instance_motion.h"

using qel::Vector3;
using qel::Vector4;

namespace {

constexpr int32_t kEitherAgent = 2;
constexpr int32_t kPropertyWallRunFacesVelocity = 217;
constexpr int32_t kPropertyCancelGravity = 220;
constexpr int32_t kPropertyRappelAllowed = 208;
constexpr int32_t kMessageRopeCheck = 269;
constexpr int32_t kMessageTugStart = 265;
constexpr uintptr_t kRopeCheckLocal = 7, kRopeCheckOther = 6;
constexpr uint32_t kRopeFlagChecked = 0x2;
constexpr float kReleaseGravity = -5.72443f;
constexpr float kHangForce = 3.0f;
// Turn rates in radians per unit of gGT.frameTime: 24 and 6 degrees against a wall, 12 and 4
// degrees hanging free.
constexpr float kWallYawRate = 0.41887903f, kWallTiltRate = 0.10471976f;
constexpr float kFreeYawRate = 0.20943952f, kFreeTiltRate = 0.06981317f;
// 50 degrees, the furthest the free hang may tilt the player about x or y.
constexpr float kFreeTiltLimit = 0.87266463f;
constexpr float kWallRunProbeLength = 726.915f;
constexpr float kWallRunStandOff = 15.8025f;
constexpr float kDegrees = 0.017453292f;
// Compared with the count from before the current miss, so one more miss is survived than the
// number says.
constexpr int32_t kContactMissesKept = 3;

// Bits of Player::m_grappleFlags. The start functions assign the whole word, while the per-frame
// ones set and clear single bits, so a new bit has to fit both uses.
constexpr uint32_t kFlagReelIn = 0x1, kFlagReelOut = 0x2, kFlagReelBits = 0x3;
constexpr uint32_t kFlagClearedEachFrame = 0x4 | 0x8, kFlagStickHeld = 0x10, kFlagWithFacing = 0x20;
constexpr uint32_t kFlagSlowing = 0x200, kFlagTugFailed = 0x400, kFlagSwingStart = 0x800;
constexpr uint32_t kFlagWallRappel = 0x1000, kFlagOutward = 0x2000, kFlagStateBits = 0x4000 | 0x8000;
constexpr uint32_t kFlagClosingIn = 0x10000;

// What an activity works on, gathered anew for each call; it owns nothing. After HoldOf succeeds,
// instance, player, tuning and grapple.item are set, but grapple.rope and grapple.hooked can still
// be null and need their own test.
struct Hold {
    Instance* instance = nullptr;
    Player* player = nullptr;
    GrappleHold grapple;
    const PlayerRopeTuning* tuning = nullptr;
};

// Keeps Hold::tuning from being null for a player without object data, so the activities read
// tuning without a test; that is why they guard against values such as a tug of 0 frames.
const PlayerRopeTuning kNoTuning{};

// The player instance, its record and grapple hold; false without the item.
bool HoldOf(const Agent* agent, Hold& out) {
    if (agent == nullptr || agent->owner == nullptr || agent->player == nullptr) return false;
    out.instance = agent->owner;
    out.player = agent->player;
    out.grapple = PLAYER_GetGrappleHold(out.instance);
    const PlayerObjectData* data = PLAYER_GetObjectData(out.instance);
    out.tuning = data != nullptr ? &data->rope : &kNoTuning;
    // The other fields are already filled when this is false, so a caller must go by the result
    // and not by the pointers in out.
    return out.grapple.item != nullptr;
}

// The partner's machine runs the physics of a player it drives.
bool PartnerDriven(const Instance* instance) {
    const NetworkManagerPC* net = GetNetworkManager();
    // Outside an online session no player counts as partner-driven, and the controller is not
    // asked for.
    if (instance == nullptr || net == nullptr || !net->IsInOnlineSession()) return false;
    return PLAYER_ActiveController(instance, InstanceNetworkController::kStateRemoteControlled) != nullptr;
}

// HoldOf for the local activities: also false for a partner-driven player.
bool LocalHoldOf(const Agent* agent, Hold& out) { return HoldOf(agent, out) && !PartnerDriven(out.instance); }

bool Property(const Player* player, int32_t id) {
    // Starts as false, so a property the lookup leaves unwritten reads as false.
    bool value = false;
    player->GetSCPropertyBool(id, &value, kEitherAgent);
    return value;
}

Vector3 NormalOf(const GrappleContact& c) { return Vector3(c.normal.x, c.normal.y, c.normal.z); }
// v scaled down to `cap` when longer (a cap not above 0 leaves it).
Vector3 Capped(const Vector3& v, float cap) {
    const float s = qel::Vector3Length(v);
    // s is above a positive cap here, so the division never meets a zero length. A speed of 500
    // with a cap of 400 is scaled by 0.8.
    if (cap > 0.0f && s > cap) return qel::Vector3ScaledXYZ(v, cap / s);
    return Vector3(v.x, v.y, v.z);
}

// The Euler angles of the basis with these rows.
Vector3 EulerOfRows(const Vector3& x, const Vector3& y, const Vector3& z) {
    qel::Matrix4 m;
    // The loop fills only the 3x3 part; the identity supplies the rest of the matrix.
    qel::Matrix4SetIdentity(m);
    const Vector3* rows[3] = {&x, &y, &z};
    for (int r = 0; r < 3; ++r) {
        m.m[r][0] = rows[r]->x;
        m.m[r][1] = rows[r]->y;
        m.m[r][2] = rows[r]->z;
    }
    Vector3 e;
    qel::EulerFromMatrix4Order21(e, m);
    return e;
}

const Vector3 kUp(0.0f, 0.0f, 1.0f);
// Where the player's animations walk to: its heading 0.
const Vector3 kAnimationForward(0.0f, -1.0f, 0.0f);

// The root translation at the last frame of what the processor plays: the
// state's animation, which the state's entry has started on the agent's
// processor. Zero without a processor or animation.
Vector3 LastRootTranslation(const AnimProcessor* processor) {
    const AnimationData* a = processor != nullptr ? processor->GetCurrentAnimData() : nullptr;
    if (a == nullptr) return Vector3();
    const Vector3 t = SampleRootTranslation(a, static_cast<float>(a->frameTime) * static_cast<float>(a->keyCount));
    return Vector3(t.x, t.y, t.z);
}

}  // namespace

// Uses HoldOf, not LocalHoldOf, so a partner-driven player is released here too. The last sampled
// swing velocity becomes the instance's velocity, which makes the fall carry on from the swing,
// while the same gravity value goes to the free motion and to the first move request.
void PSCAF_A_Grapple_Release(Agent* agent) {
    Hold h;
    if (!HoldOf(agent, h)) return;
    PLAYER_StartFreeMotion(h.instance, kReleaseGravity);
    Player::MoveRequest& channel = h.player->moveRequests[0];
    // x and y of the request keep what they held; this function gives it a vertical part alone.
    channel.vector.z = kReleaseGravity;
    channel.weight = 1.0f;
    channel.kind = 1;
    INSTANCE_SetVelocity(h.instance, GrappleXyz(h.player->m_swingVelocity));
    h.player->velocitySpaceLocal = 1;
}

void PSCAF_A_Grapple_CheckRope(Agent* agent) {
    Hold h;
    if (!HoldOf(agent, h) || h.grapple.rope == nullptr) return;
    // The bit is read here but not set, so entering the state again posts the message again until
    // something else sets it.
    if ((h.grapple.rope->flags & kRopeFlagChecked) != 0) return;
    const bool local = PLAYER_ActiveController(h.instance, InstanceNetworkController::kStateLocallyControlled) != nullptr;
    INSTANCE_PostMessage(h.instance, kMessageRopeCheck, local ? kRopeCheckLocal : kRopeCheckOther);
}

// Prepares the tug: the rope gets its user body with the tuned mass, and the frame counters return
// to 0. PSCAF_P_Grapple_Tug takes its easing from m_tugFrames, so without the reset a second tug
// would begin partway along the curve or at its end.
void PSCAF_A_Grapple_TugStart(Agent* agent) {
    Hold h;
    if (!LocalHoldOf(agent, h) || h.grapple.rope == nullptr || h.grapple.hooked == nullptr) return;
    GrappleRope::UserBodyParams params;
    params.mass = h.tuning->userBodyMass;
    h.grapple.rope->SpawnUserBody(h.instance, params);
    h.player->m_tugFrames = 0;
    h.player->m_tugFrames2 = 0;
    INSTANCE_PostMessage(h.instance, kMessageTugStart, 0);
}

// Pulls the hooked object with a force that eases from the tuned start to the tuned end, using
// m_tugFrames as its clock. The frame is counted before the pull, so a failed pull uses up a frame
// as well.
void PSCAF_P_Grapple_Tug(Agent* agent) {
    Hold h;
    if (!LocalHoldOf(agent, h) || h.grapple.rope == nullptr || h.grapple.hooked == nullptr) return;
    Player* p = h.player;
    // No tug length (0 frames) is the end force at once.
    const uint32_t frames = h.tuning->tugFrames;
    const uint32_t counter = static_cast<uint32_t>(p->m_tugFrames);
    float t = frames > 0 ? static_cast<float>(counter) / static_cast<float>(frames) : 1.0f;
    p->m_tugFrames = static_cast<int32_t>(counter + 1);
    // The counter keeps running after the tug's length; holding t at 1 keeps the force at its end
    // value instead of letting the cosine swing back.
    if (t > 1.0f) t = 1.0f;
    const float start = h.tuning->tugForceStart, end = h.tuning->tugForceEnd;
    // Half a cosine wave, flat at both ends. With a start of 100, an end of 300 and 30 frames,
    // frame 0 gives 100, frame 15 gives 200 and frame 30 gives 300.
    float force = end + (std::cos(t * static_cast<float>(qel::kPi)) + 1.0f) * 0.5f * (start - end);
    // Lets the hooked object scale its own pull; without grapple info the force stays as eased.
    if (const GrappleInfo* info = INSTANCE_GetGrappleInfo(h.grapple.hooked)) force *= info->pullMultiplier;
    // What the player stands on is pulled toward the rope too.
    const Instance* under = p->ridden.Get();
    Body* ridden = under != nullptr ? static_cast<Body*>(under->rigidBody) : nullptr;
    // The failure mark outlasts this activity: PSCAF_P_Grapple_AimTrack clears it once the grapple
    // button is up or input is off.
    if (!h.grapple.rope->PullTarget(force, ridden)) p->m_grappleFlags |= kFlagTugFailed;
}

// One frame of hanging, in an order that matters: forces go to the body, then the wall contacts
// are probed again, and the alignment comes last because it chooses between facing a wall and
// following the rope from those contacts.
void PSCAF_P_Grapple_Hang(Agent* agent) {
    Hold h;
    if (!LocalHoldOf(agent, h) || h.grapple.rope == nullptr || h.grapple.hooked == nullptr) return;
    GrappleRope& rope = *h.grapple.rope;
    if (rope.m_userBody == nullptr) return;
    Player* p = h.player;
    const float mass = rope.m_userBody->GetMass();
    // Both factors are multiplied by the mass, so the resulting acceleration is the same for any
    // body. With a mass of 80 and a hang gravity factor of 2 the lift is 80, or 240 while the
    // property cancels gravity.
    const float lift = Property(p, kPropertyCancelGravity) ? kHangForce * mass
                                                           : (kHangForce - h.tuning->hangGravityFactor) * mass;
    rope.m_userBody->AddForce(Vector3(0.0f, 0.0f, lift));
    rope.PullTarget(mass, nullptr);

    // Points into the wall known from earlier frames, against its normal: the main contact first,
    // then the alternative, then the wall below. With none found it stays zero, and the probe is
    // still made.
    Vector3 d;
    if (p->m_grappleContact.found != 0)
        qel::Vector3Negate(d, NormalOf(p->m_grappleContact));
    else if (p->m_grappleContactAlt.found != 0)
        qel::Vector3Negate(d, NormalOf(p->m_grappleContactAlt));
    else if (p->m_grappleBelowWall.found != 0)
        qel::Vector3Negate(d, NormalOf(p->m_grappleBelowWall));
    d.w = 0.0f;
    GrappleContact found;
    if (PLAYER_GrappleProbeSupport(d, h.instance, found)) {
        // The whole record is copied, count included, so a hit replaces the old run of misses.
        p->m_grappleContact = found;
        p->m_grappleContactAlt = found;
    } else {
        // A contact survives four missed probes in a row.
        const int32_t misses = p->m_grappleContact.count;
        // Starting from a count of 0, four misses leave it at 4 with the contact still found; the
        // fifth reads 4, which is above 3, and drops the contact. This keeps a brief gap in the
        // wall from turning the player away.
        p->m_grappleContact.count = misses + 1;
        // The alternative contact is left as it was, so later frames still probe toward its normal
        // and can find the wall again.
        if (misses > kContactMissesKept) p->m_grappleContact.found = 0;
    }
    // Probed after the direction above was chosen, so that choice used the previous result while
    // the alignment below uses the new one.
    PLAYER_GrappleProbeWall(p->m_grappleBelowWall, h.instance);
    PLAYER_GrappleAlignHang(h.instance, p);
    p->m_ropeMoveFlag = 0;
}

// Position follows the body at once, while rotation is eased toward a target. There is no partner
// check in here; PSCAF_P_Grapple_Hang makes it before calling, and another caller would have to do
// the same.
void PLAYER_GrappleAlignHang(Instance* instance, Player* player) {
    if (instance == nullptr || player == nullptr) return;
    const GrappleHold hold = PLAYER_GetGrappleHold(instance);
    if (hold.rope == nullptr || hold.rope->m_userBody == nullptr || hold.rope->anchorBody == nullptr) return;
    GrappleRope& rope = *hold.rope;
    const Vector3 user = rope.m_userBody->GetPosition();
    instance->position = Vector3(user.x, user.y, user.z);

    Vector3 target;
    float yawRate, tiltRate;
    // The alternative contact does not count here. Once the main contact has expired and no wall
    // is found below, the player turns to the rope although the alternative may still be marked
    // found.
    const bool wall = player->m_grappleContact.found != 0 || player->m_grappleBelowWall.found != 0;
    if (wall) {
        Vector3 face;
        const Vector3 flatVelocity = GrappleFlat(GrappleXyz(player->m_swingVelocity));
        // face becomes the basis's y row, and the player's front is minus y. A wall normal
        // therefore makes the player look into the wall, and the negated velocity makes him look
        // along his motion. Without horizontal motion there is no direction to use, so the wall
        // normal serves.
        if (Property(player, kPropertyWallRunFacesVelocity) && !qel::Vector3IsZero(flatVelocity))
            qel::Vector3Negate(face, GrappleNormalised(flatVelocity));
        else
            face = player->m_grappleContact.found != 0 ? NormalOf(player->m_grappleContact)
                                                       : NormalOf(player->m_grappleBelowWall);
        face.w = 0.0f;
        // x is y cross z, which keeps the basis right-handed. A face of (0, 1, 0) gives x = (1, 0,
        // 0), the identity, and so three zero angles.
        target = EulerOfRows(GrappleCross(face, kUp), face, kUp);
        yawRate = kWallYawRate;
        tiltRate = kWallTiltRate;
    } else {
        // From the body up to the anchor; this becomes the player's up axis, so he leans with the
        // rope.
        const Vector3 r = GrappleNormalised(qel::Vector3DiffXYZ(rope.anchorBody->GetPosition(), user));
        Vector3 heading;
        qel::Vector3FromHeading(heading, rope.m_userYaw);
        heading.w = 0.0f;
        // y and z as the rope hangs; x completes them to a rotation (heading
        // x up would mirror it).
        const Vector3 y = GrappleNormalised(GrappleCross(GrappleNormalised(GrappleCross(heading, kUp)), r));
        // With the rope straight up and a heading of (0, 1, 0), y is (0, -1, 0) and x is (-1, 0,
        // 0), so the player's front, minus y, points along the heading.
        const Vector3 x = GrappleCross(y, r);
        target = EulerOfRows(x, y, r);
        target.x = std::clamp(target.x, -kFreeTiltLimit, kFreeTiltLimit);
        target.y = std::clamp(target.y, -kFreeTiltLimit, kFreeTiltLimit);
        // The clamped angles go through a matrix and back, so both branches hand over angles that
        // come from the same extraction.
        qel::Matrix4 m;
        qel::Matrix4BuildRotationZYX(m, target);
        qel::EulerFromMatrix4Order21(target, m);
        yawRate = kFreeYawRate;
        tiltRate = kFreeTiltRate;
    }
    const float dt = gGT.frameTime;
    // Each step is limited by rate times frame time, which keeps the turning speed independent of
    // the frame rate.
    qel::AngleApproach(instance->rotation.x, target.x, tiltRate * dt);
    qel::AngleApproach(instance->rotation.y, target.y, tiltRate * dt);
    qel::AngleApproach(instance->rotation.z, target.z, yawRate * dt);
    // The free branch takes its heading from m_userYaw. Storing the yaw plus half a turn on each
    // wall frame lets that branch start from the yaw held at the wall once the contact is gone; a
    // yaw of 0.5 is stored as about 3.64.
    if (wall) rope.m_userYaw = qel::AngleWrapTwoPi(instance->rotation.z + static_cast<float>(qel::kPi));
}

// Switches the rope to a rappel along a wall: reeling left over from the swing is cancelled, the
// body's velocity is laid into the wall's plane and capped, and the side it moves to is recorded.
// The flags are reset even when the bodies are missing.
void PSCAF_A_Grapple_WallRappelStart(Agent* agent) {
    Hold h;
    if (!LocalHoldOf(agent, h) || h.grapple.rope == nullptr) return;
    GrappleRope& rope = *h.grapple.rope;
    Player* p = h.player;
    rope.m_reelSpeed = 0.0f;
    rope.m_reelStartTick = 0;
    if (rope.m_userBody != nullptr && rope.anchorBody != nullptr) {
        // Used when neither contact is found, so the plane projections below still have a unit
        // normal.
        Vector3 n(1.0f, 0.0f, 0.0f);
        if (p->m_grappleContact.found != 0)
            n = NormalOf(p->m_grappleContact);
        else if (p->m_grappleContactAlt.found != 0)
            n = NormalOf(p->m_grappleContactAlt);
        const Vector3 user = rope.m_userBody->GetPosition();
        rope.BeginWallRappel(user, n, h.grapple.item);
        // Projected first and capped second, so speed into the wall does not use up the cap. With
        // a normal of (1, 0, 0) and a cap of 250, (300, 400, 0) becomes (0, 400, 0) and then (0,
        // 250, 0).
        const Vector3 v = Capped(GrappleInPlane(GrappleXyz(p->m_swingVelocity), n), h.tuning->wallRappelSpeedCap);
        rope.m_userBody->SetLinearVelocity(v);
        const Vector3 r =
            GrappleNormalised(GrappleInPlane(qel::Vector3DiffXYZ(rope.anchorBody->GetPosition(), user), n));
        Vector3 away;
        qel::Vector3Negate(away, n);
        away.w = 0.0f;
        // Tells which way round the rope the body moves. With a normal of (1, 0, 0) and the rope
        // straight up, the cross product is (0, -1, 0): motion toward minus y gives 2, motion
        // toward plus y gives 1, and so does a product of exactly 0.
        p->m_swingSideCode = qel::Vector3Dot(GrappleCross(r, away), GrappleNormalised(v)) > 0.0f ? 2 : 1;
    }
    p->m_grappleFlags2 = 0;
    // An assignment, not an OR: bits left by the swing or the tug are dropped here.
    p->m_grappleFlags = kFlagWallRappel;
}

void PSCAF_A_Grapple_WallPlant(Agent* agent) {
    Hold h;
    if (!HoldOf(agent, h)) return;
    // This is why HoldOf is used above: LocalHoldOf would return before the remote flag could be
    // set.
    if (PartnerDriven(h.instance)) {
        h.player->m_wallPlantRemote = 1;
        return;
    }
    // The plant's target: where the state's animation carries the player,
    // its root motion turned from the player's facing onto the wall, and
    // the direction into the wall.
    Player* p = h.player;
    // Picks the contact to plant against from the player's four contact records.
    const GrappleContact& c = *PlayerSC_TuningBlockByProperty215(h.instance, p->m_grappleContact, p->m_grappleContactAlt,
                                                                 p->m_grappleBelowWall, p->m_grappleContactAux);
    Vector3 into;
    qel::Vector3Negate(into, NormalOf(c));
    into.w = 0.0f;
    qel::Quat turn;
    // Turns the animation's own forward onto the direction into the wall. For a normal of (-1, 0,
    // 0), root motion of (0, -40, 0) becomes (40, 0, 0), which carries the player to the wall.
    qel::QuatFromTwoVectors(turn, kAnimationForward, into);
    Vector3 moved;
    qel::QuatRotateVector(turn, moved, LastRootTranslation(agent->Processor()));
    moved.w = 0.0f;
    const Vector3 at = h.instance->position + moved;
    // w is 1 for the point and 0 for the direction, as homogeneous coordinates have it.
    p->m_wallPlantTarget[0] = Vector4(at.x, at.y, at.z, 1.0f);
    p->m_wallPlantTarget[1] = Vector4(into.x, into.y, into.z, 0.0f);
}

// Checks no grapple hold, so the flag is cleared even if the item is gone by the time the state
// ends.
void PSCAF_X_Grapple_WallPlant(Agent* agent) {
    if (agent != nullptr && agent->player != nullptr) agent->player->m_wallPlantRemote = 0;
}

// Casts a ray from the player's position along his facing and stores the hit in the alternative
// contact, from which PSCAF_A_Grapple_WallRunStart takes its wall. A miss writes nothing, so an
// earlier contact stays in place.
void PSCAF_E_Grapple_WallRunProbe(Agent* agent) {
    Hold h;
    if (!LocalHoldOf(agent, h) || h.grapple.hooked == nullptr) return;
    const Vector3 start = h.instance->position;
    const Vector3 end = start + qel::Vector3ScaledXYZ(PLAYER_Forward(h.instance), kWallRunProbeLength);
    CollisionHit hit;
    if (!PLAYER_GrappleRay(start, end, hit, h.instance)) return;
    GrappleContact& c = h.player->m_grappleContactAlt;
    c.point = Vector4(hit.position.x, hit.position.y, hit.position.z, 0.0f);
    c.normal = Vector4(hit.normal.x, hit.normal.y, hit.normal.z, 0.0f);
    c.found = 1;
}

// Starts the run against the wall in m_grappleContactAlt, so the probe on enter has to come first.
// The player is turned at once, while his position is reached over the length of the animation.
void PSCAF_A_Grapple_WallRunStart(Agent* agent) {
    Hold h;
    if (!LocalHoldOf(agent, h)) return;
    Player* p = h.player;
    const GrappleContact& c = p->m_grappleContactAlt;
    const Vector3 n = NormalOf(c);
    // The root reaches, over the state's animation, the point off the wall
    // by that animation's root motion and the pad, at the player's height.
    AnimProcessor* processor = agent->Processor();
    const float reach = qel::Vector3Length(LastRootTranslation(processor));
    // An animation that travels 60 puts the target 75.8025 out from the wall along its normal.
    // Height is replaced next, so a sloped normal does not lift or lower the player.
    Vector3 target = GrappleXyz(c.point) + qel::Vector3ScaledXYZ(n, reach + kWallRunStandOff);
    target.z = h.instance->position.z;
    if (processor != nullptr) processor->SetTranslationTargetOverAnim(target);
    const Vector3 flatN = GrappleNormalised(GrappleFlat(n));
    // A floor or ceiling normal has no horizontal part and so gives no heading; the rotation is
    // then left alone.
    if (!qel::Vector3IsZero(flatN)) {
        const Vector3 e = EulerOfRows(GrappleCross(flatN, kUp), flatN, kUp);
        h.instance->rotation = Vector3(0.0f, 0.0f, e.z);
    }
    // The stored blend is used once: it goes to the new animation and is then cleared, so a later
    // run does not start with it.
    if (processor != nullptr) processor->blendParams[0] = p->m_wallRunBlend;
    p->m_wallRunBlend = 0.0f;
    Instance* hooked = h.grapple.hooked;
    if (hooked != nullptr && (hooked->flags & kInstanceFlagPlayer) != 0) {
        // If the hooked player is this very player, the mark goes to the player using the rope;
        // otherwise it goes to the hooked player.
        Player* marked = hooked == h.instance && h.grapple.rope != nullptr && h.grapple.rope->user != nullptr
                             ? INSTANCE_GetPlayer(h.grapple.rope->user)
                             : INSTANCE_GetPlayer(hooked);
        if (marked != nullptr) marked->m_grappleMarked = 1;
    }
}

// Without this the rope would keep the last reel speed after the state has ended.
void PSCAF_X_Grapple_Reel(Agent* agent) {
    Hold h;
    if (LocalHoldOf(agent, h) && h.grapple.rope != nullptr) h.grapple.rope->m_reelSpeed = 0.0f;
}

void PSCAF_P_Grapple_Reel(Agent* agent) {
    Hold h;
    if (!LocalHoldOf(agent, h) || h.grapple.rope == nullptr) return;
    // The count before this frame. With 20 reel frames, old values 0 to 19 reel and from 20 on the
    // speed is 0, though the rope is still held taut.
    const int32_t old = h.player->m_reelFrames++;
    const int32_t frames = static_cast<int32_t>(h.tuning->reelFrames);
    h.grapple.rope->m_reelSpeed = old < frames ? -h.tuning->reelSpeed : 0.0f;
    // The rope is pulled taut with the tension eased from the reel's start
    // to its end over the reel's frames (none: the end tension at once).
    const PlayerSwingTuning& t = PLAYER_SwingTuningOf(PLAYER_GetObjectData(h.instance));
    const float s = frames > 0 ? std::min(static_cast<float>(old) / static_cast<float>(frames), 1.0f) : 1.0f;
    // Linear, unlike the tug's cosine: from 10 to 30 over 20 frames, an old count of 5 gives 15,
    // and 20 or more gives 30.
    const float tension = t.reelTension[0] + (t.reelTension[1] - t.reelTension[0]) * s;
    // Shares the tug's failure bit, so it is cleared in the same place.
    if (!GrappleRope_ApplyTension(h.grapple.rope, tension, nullptr)) h.player->m_grappleFlags |= kFlagTugFailed;
}

// Needs no rope, so the bits are cleared even when the rope has gone before the state ends.
void PSCAF_X_Grapple_Damp(Agent* agent) {
    Hold h;
    if (LocalHoldOf(agent, h)) h.player->m_grappleFlags &= ~kFlagStateBits;
}

void PSCAF_P_Grapple_Damp(Agent* agent) {
    Hold h;
    if (!LocalHoldOf(agent, h) || h.grapple.rope == nullptr || h.grapple.rope->m_userBody == nullptr) return;
    // Opposes the motion in proportion to its speed: (200, 0, 0) with a factor of 0.5 gives a
    // force of (-100, 0, 0).
    h.grapple.rope->m_userBody->AddForce(
        qel::Vector3ScaledXYZ(GrappleXyz(h.player->m_swingVelocity), -h.tuning->dampingFactor));
}

// Gives the swing a fresh start: reeling stopped, wall contacts forgotten, input stamps cleared.
// The body's entry speed is capped last, and the resets above hold even if the rope has no bodies
// yet.
void PSCAF_A_Grapple_Swing(Agent* agent) {
    Hold h;
    if (!LocalHoldOf(agent, h) || h.grapple.rope == nullptr) return;
    GrappleRope& rope = *h.grapple.rope;
    Player* p = h.player;
    rope.m_reelSpeed = 0.0f;
    for (GrappleContact* c : {&p->m_grappleContact, &p->m_grappleContactAlt}) {
        c->found = 0;
        c->count = 0;
    }
    // The start bit marks the first inward pass; PSCAF_P_Grapple_Swing drops it on the first frame
    // that does not close in.
    p->m_grappleFlags = kFlagClosingIn | kFlagSwingStart;
    p->m_swingScratch = 0;
    p->m_swingForwardStart = p->m_swingBackStart = p->m_swingForwardEnd = p->m_swingBackEnd = 0;
    p->m_swingInputState = 0;
    if (rope.m_userBody == nullptr || rope.anchorBody == nullptr) return;
    // Seeded with the full distance, which is never less than the horizontal one. With the anchor
    // 300 across and 400 up, the seed is 500 and the first frame's 300 counts as closing in.
    p->m_swingHorizDist =
        qel::Vector3Length(qel::Vector3DiffXYZ(rope.anchorBody->GetPosition(), rope.m_userBody->GetPosition()));
    rope.m_userBody->SetLinearVelocity(Capped(GrappleXyz(p->m_swingVelocity), h.tuning->swingEntrySpeedCap));
}

// Leaves no reel speed or turn rate on the rope for the state that follows.
void PSCAF_X_Grapple_Swing(Agent* agent) {
    Hold h;
    if (!LocalHoldOf(agent, h) || h.grapple.rope == nullptr) return;
    h.grapple.rope->m_reelSpeed = 0.0f;
    h.grapple.rope->m_turnRate = 0.0f;
}

// One frame of the swing: classify the motion from the rope's geometry, damp and cap the body,
// then turn the stick into swing stamps and rappel speed. Results go to the rope's reel fields and
// to flag bits that are set or cleared anew each frame.
void PSCAF_P_Grapple_Swing(Agent* agent) {
    Hold h;
    if (!LocalHoldOf(agent, h) || h.grapple.rope == nullptr || h.grapple.hooked == nullptr) return;
    GrappleRope& rope = *h.grapple.rope;
    if (rope.m_userBody == nullptr || rope.anchorBody == nullptr) return;
    Player* p = h.player;
    const PlayerRopeTuning& t = *h.tuning;
    const Vector3 user = rope.m_userBody->GetPosition(), anchor = rope.anchorBody->GetPosition();
    const Vector3 toAnchor = qel::Vector3DiffXYZ(anchor, user);
    const Vector3 v = GrappleXyz(p->m_swingVelocity);
    const float s = qel::Vector3Length(v);
    const Vector3 vHat = GrappleNormalised(v);

    const float horizontal = qel::Vector3LengthXY(toAnchor);
    // An unchanged distance counts as not closing, which also ends the start phase.
    const bool closing = horizontal < p->m_swingHorizDist;
    if (closing)
        p->m_grappleFlags |= kFlagClosingIn;
    else
        p->m_grappleFlags &= ~(kFlagClosingIn | kFlagSwingStart);
    p->m_swingHorizDist = horizontal;

    // The rope's angle from hanging straight down.
    const float length = qel::Vector3Length(toAnchor);
    // With the anchor 300 across and 400 up, 400 / 500 gives about 36.9 degrees. Rounding can push
    // the ratio just past 1, where acos has no result, hence the clamp; a zero length counts as
    // hanging straight.
    const float a = length > 0.0f ? std::acos(std::clamp(toAnchor.z / length, -1.0f, 1.0f)) : 0.0f;
    // Renewed on each frame beyond the angle, so the delay runs from the last such frame. 0.5
    // seconds sets the tick 500 ms ahead.
    if (a > static_cast<float>(t.reelDelayAngle) * kDegrees)
        rope.m_reelStartTick = gGT.gameTimeMs + static_cast<uint32_t>(t.reelDelaySeconds * 1000.0f);
    if (a > static_cast<float>(t.outerAngle) * kDegrees && !closing) {
        if (qel::Vector3Dot(GrappleFlat(toAnchor), GrappleFlat(v)) > 0.0f)
            rope.m_userBody->AddForce(qel::Vector3ScaledXYZ(v, -t.outwardDamping));
        // Set from angle and distance alone; the damping force above also needs the horizontal
        // velocity to point toward the anchor.
        p->m_grappleFlags |= kFlagOutward;
    } else {
        p->m_grappleFlags &= ~kFlagOutward;
    }
    // A cap of 0 or less turns the limit off. The direction is kept, since vHat has length 1.
    if (t.swingSpeedCap > 0.0f && s > t.swingSpeedCap)
        rope.m_userBody->SetLinearVelocity(qel::Vector3ScaledXYZ(vHat, t.swingSpeedCap));
    p->m_grappleFlags &= ~kFlagWithFacing;
    if (qel::Vector3Dot(vHat, PLAYER_Forward(h.instance)) > 0.0f) p->m_grappleFlags |= kFlagWithFacing;

    // The stick, relative to the way the player faces.
    float m = 0.0f, axial = 0.0f, z = 0.0f;
    if (p->m_stateControl != nullptr) {
        const MoveStickFilter& stick = p->m_stateControl->moveStick;
        // Inside the dead zone m is 0, and each later test for input asks for m above 0, so the
        // angle alone triggers nothing.
        m = stick.magnitude > t.stickDeadZone ? stick.magnitude : 0.0f;
        // 1 with the stick along the player's yaw, -1 against it, 0 to the side.
        axial = std::cos(stick.stickWorldHeading - h.instance->rotation.z);
        const float screen = std::sqrt(stick.x * stick.x + stick.y * stick.y);
        // The stick's vertical share times its strength: x 0.6, y 0.8 and a strength of 1 give
        // 0.8, and a downward stick gives a negative value.
        z = screen > 0.0f ? stick.y / screen * m : 0.0f;
    }
    const float c = std::sin(static_cast<float>(t.swingConeAngle) * kDegrees);
    PLAYER_TrackSwingInput(agent, axial, m, c);
    // The tracker has just recorded a backward push. While the held bit is clear this puts the
    // state back to 0, so the next frame takes the push as new and stamps its start again.
    if ((p->m_grappleFlags & kFlagStickHeld) == 0 && axial < c - 1.0f && m > 0.0f) {
        p->m_swingForwardEnd = p->m_swingBackEnd = 0;
        p->m_swingInputState = 0;
    }

    // A cone of 30 degrees gives 0.5, so rappelling needs |axial| above 0.5. Forward and backward
    // both qualify; the sign of z then picks in or out.
    const float rappelCone = 1.0f - std::sin(static_cast<float>(t.rappelConeAngle) * kDegrees);
    p->m_grappleFlags &= ~kFlagReelBits;
    if (Property(p, kPropertyRappelAllowed) && std::fabs(axial) > rappelCone && m > 0.0f) {
        if (z > 0.0f) {
            rope.m_reelSpeed = z * t.rappelSpeedIn;
            p->m_grappleFlags |= kFlagReelIn;
        } else {
            rope.m_reelSpeed = z * t.rappelSpeedOut;
            p->m_grappleFlags |= kFlagReelOut;
        }
    } else {
        rope.m_reelSpeed = 0.0f;
    }
    // Cleared after the held bit was tested above; moving this up would make that test always
    // pass.
    p->m_grappleFlags &= ~(kFlagStickHeld | kFlagClearedEachFrame);
    rope.m_turnRate = 0.0f;
    p->m_swingScratch = 0;
    // Compares with the velocity sampled one step earlier; PSCAF_P_Grapple_AimTrack keeps the pair
    // in order.
    if (qel::Vector3Length(GrappleXyz(p->m_prevSwingVelocity)) > s)
        p->m_grappleFlags |= kFlagSlowing;
    else
        p->m_grappleFlags &= ~kFlagSlowing;
}

// m_swingInputState is 0 for none, 1 for forward and 255 for backward, and times are stamped on
// changes alone. Forward at 1000, straight to backward at 1500 and release at 1800 give forward
// 1000 to 1500 and backward 1500 to 1800. A stick held in place keeps its first start time.
void PLAYER_TrackSwingInput(Agent* agent, float axial, float magnitude, float coneSine) {
    Player* p = agent != nullptr ? agent->player : nullptr;
    if (p == nullptr) return;
    const uint32_t now = gGT.gameTimeMs;
    uint8_t& state = p->m_swingInputState;
    if (std::fabs(axial) > 1.0f - coneSine && magnitude > 0.0f) {
        if (axial < 0.0f) {
            if (state != 255) {
                p->m_swingBackStart = now;
                if (state == 1) p->m_swingForwardEnd = now;
            }
            state = 255;
        } else {
            if (state != 1) {
                p->m_swingForwardStart = now;
                if (state == 255) p->m_swingBackEnd = now;
            }
            state = 1;
        }
        return;
    }
    // Reached when the stick is outside both cones or released; from state 0 nothing is stamped.
    if (state == 1) p->m_swingForwardEnd = now;
    if (state == 255) p->m_swingBackEnd = now;
    state = 0;
}
