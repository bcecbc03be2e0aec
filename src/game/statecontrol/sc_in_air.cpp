// Activity 74's in-air process: what the player does between leaving the
// ground and landing.
#include "game/statecontrol/sc_in_air.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "anim/anim_component.h"
#include "anim/anim_track.h"
#include "core/debug/debug_channels.h"
#include "core/debug/trace.h"
#include "core/math/matrix.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_tracker.h"
#include "game/gear/grapple_rope.h"
#include "game/traversal/jump_candidates.h"
#include "game/traversal/jump_query.h"
#include "game/player/player_damage.h"
#include "game/player/player_movement.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/player_post_physics.h"
#include "game/player/player_setup.h"
#include "game/statecontrol/sc_shared_routines.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_activities.h"
#include "input/input_action_map.h"
#include "input/input_controller.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/markup/markup_item.h"
#include "net/jump_packets.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "game/player/player_accessors.h"
#include "instance/record/instance_motion.h"

using qel::Vector3;
using qel::Vector4;

extern uint32_t gMainLoopPass;

namespace {

constexpr int16_t kRequestLocal = 1;
constexpr int16_t kRequestWorld = 2;
constexpr int32_t kQueryHeldObject = 382;
constexpr int32_t kQueryHeldRecord = 383;
constexpr int32_t kQueryHeldLinked = 389;
constexpr uint32_t kInstanceFlagFallWatch = 0x10000;
constexpr int32_t kMessagePlayerNotice = 269;
constexpr uintptr_t kNoticeLinkedFall = 15;
constexpr int32_t kActionAirBoost = 56;
constexpr uint32_t kActionHeld = 0x4;
constexpr float kStickReleased = 0.1f;
// As a normal's z this is a slope of about 18.2 degrees; flatter surfaces get no slide request
// from InAir_Approach.
constexpr float kApproachFlat = 0.949999988079071f;
constexpr float kApproachSlopeLow = 0.8726646304130554f;    // 50 degrees
constexpr float kApproachSlopeRange = 0.6981317400932312f;  // 40 degrees
constexpr float kApproachPush = 0.75f;
constexpr int32_t kAirModeFollow = 0, kAirModeSteer = 1, kAirModeAim = 2;

Vector3 V3(const Vector4& v) { return Vector3(v.x, v.y, v.z); }
Vector4 V4(const Vector3& v) { return Vector4(v.x, v.y, v.z, 0.0f); }
float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The rows of the instance's world matrix: its bone 0 once it has bones,
// else its rotation.
qel::Matrix4 WorldMatrix(const Instance* instance) {
    if (instance->boneMatrices != nullptr) return instance->boneMatrices[0];
    qel::Matrix4 r;
    qel::Matrix4BuildRotationZYX(r, instance->rotation);
    return r;
}
Vector3 Row(const qel::Matrix4& m, int32_t i) { return Vector3(m.m[i][0], m.m[i][1], m.m[i][2]); }

bool HasTarget(const Player* player) { return player->m_jumpTarget.item != nullptr; }

// Whether the approach stamp of message 458 has run out: none, or older than
// the approach frames.
bool ApproachOver(const Agent* agent) {
    // A stamp of 0 or less means no approach. The comparison is strict: with a stamp of 1000 the
    // approach still runs at frame 1099 and is over at 1100.
    const int32_t stamp = agent->motion.approachStamp;
    return stamp <= 0 || gGT.gameplayFrameCounter - stamp > kInAirApproachFrames;
}

// Positive once the player is below the fall's start, so a start of 500, an offset of 0 and a z of
// 200 give 300; negative while still above it.
float FallHeight(const Player* player, const Instance* instance) {
    return player->m_fallStartZ + player->m_fallOffset - instance->position.z;
}

Instance* HeldObject(Instance* instance) {
    return reinterpret_cast<Instance*>(INSTANCE_Query(instance, kQueryHeldObject));
}

// The live instance in the first handle of the held object's query-383
// record (a rope's anchor); null without one.
Instance* HeldRecordInstance(Instance* held) {
    // The query's integer result is used as a pointer, so a result of 0 is the null tested below.
    const auto* rope = reinterpret_cast<const GrappleRope*>(INSTANCE_Query(held, kQueryHeldRecord));
    return rope != nullptr ? rope->anchor.Get() : nullptr;
}

// The descriptor's air-control float at a byte offset (76-132).
float DescriptorFloat(const JumpDescriptor* descriptor, int32_t offset) {
    float value;
    // Copying the bytes avoids reading the field through a mismatched pointer type. Nothing checks
    // the offset, so it must name a float inside the descriptor.
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(descriptor) + offset, sizeof value);
    return value;
}

bool IsPlayerInstance(const Instance* instance) {
    return instance != nullptr && (instance->flags & kInstanceFlagPlayer) != 0;
}

void TraceAir(const Player* player, int32_t mode) {
    if (!qel::TraceEnabled("jump")) return;
    const MarkupAttachRecord& record = player->m_jumpTarget;
    char item[16] = "-";
    if (record.item != nullptr && record.item->shape != nullptr)
        std::snprintf(item, sizeof item, "%d", static_cast<int32_t>(record.item->shape->markupId));
    // The time is printed as 0 without an item, because clearing a record leaves its old
    // timeToTarget in place.
    qel::TracePrint("jump", "pass %u player %d air %d item %s time %.9g", gMainLoopPass, PlayerManager::IndexOf(player),
                    mode, item, record.item != nullptr ? record.timeToTarget : 0.0f);
}

const JumpDescriptor* Descriptor(const Player* player, int32_t id) {
    return JUMP_FindDescriptor(PLAYER_GetObjectData(player->m_instance), id);
}

}  // namespace

// ---- movement requests and blends -------------------------------------------------------------

void MoveRequest_Set(Player::MoveRequest& request, float x, float y, float z, int16_t kind, float weight) {
    request.vector.x = x;
    request.vector.y = y;
    request.vector.z = z;
    request.kind = static_cast<int32_t>(kind);
    request.weight = weight;
}

void AnimBlend3_StepToward(InAirBlendRecord& record, float step) {
    AnimProcessor* processor = record.processor;
    if (processor == nullptr) return;
    for (int32_t i = 0; i < 3; ++i) {
        float& value = processor->blendParams[i];
        // Values closer than one step snap to the target, so the blend cannot swing around it.
        // With a step of 0.1 and a target of 0.5, 0.2 goes to 0.3, while 0.45 goes straight to
        // 0.5.
        const float d = record.targets[i] - value;
        if (std::fabs(d) > step)
            value += d < 0.0f ? -step : step;
        else
            value = record.targets[i];
        value = Clamp(value, -1.0f, 1.0f);
    }
}

void InAirBlend_Advance(InAirBlendRecord& record, float timeMultiplier) {
    AnimBlend3_StepToward(record, record.rate * timeMultiplier);
}

// ---- attach records ---------------------------------------------------------------------------

void MarkupAttachRecord_Clear(Player* /*player*/, MarkupAttachRecord& record) {
    // Point, arc, position and timeToTarget keep their old values, so a null item is what marks
    // the record as empty; test it before reading the rest.
    record.item = nullptr;
    record.result = 0;
    record.tags = 0;
    record.counter = 0;
}

void MarkupAttachRecord_ClearTarget(MarkupAttachRecord& record) { record.item = nullptr; }

void MarkupAttachRecord_ToCandidate(JumpCandidate& candidate, const MarkupAttachRecord& record) {
    candidate.item = record.item;
    // The cast drops the fraction while `along` keeps it: a position of 2.7 gives segment 2 and
    // along 2.7.
    candidate.segment = static_cast<int32_t>(record.position);
    candidate.time = record.timeToTarget;
    candidate.arrivalTime = record.timeToTarget;
    candidate.along = record.position;
    candidate.point = V3(record.point);
    candidate.markupVelocity = V3(record.flight.velocity);
    // How far the target moves before the landing, assuming a constant velocity: 100 along x for a
    // time of 0.5 shifts it by 50.
    candidate.markupShift = V3(record.flight.velocity) * record.timeToTarget;
    candidate.destinationBits = record.tags;
    candidate.arc = record.arc;
}

void Markup_Detach(Player* player) { Player_ReleaseMarkup(player); }

// ---- launches in the air ----------------------------------------------------------------------

int32_t Player_GetLandingValue(const Player* player, const MarkupItem* item) {
    return player != nullptr ? player->GetLandingValue(item) : 0;
}

// Works on a copy of the arc, stores the outcome in the record and, with `apply`, puts it on the
// instance. With 0 refinements the given arc is stored as it is and the record's timeToTarget is
// left alone.
void JUMP_Launch(Player* player, MarkupAttachRecord& record, const JumpArc& arc, int32_t refinements, bool force,
                 bool apply, const JumpAnimReference& animation, AnimProcessor* /*processor*/, int32_t landingValue,
                 int32_t mode) {
    if (player == nullptr || player->m_instance == nullptr) return;
    (void)(force ? 1 : mode);
    JumpArc result = arc;
    // Each refinement plans from the launch the last one left; the planning
    // stops once it no longer changes the arc.
    const Vector3 target = V3(record.point);
    for (int32_t i = 0; i < refinements; ++i) {
        const JumpArc before = result;
        player->PlanTrajectoryToTarget(record, target, result);
        // A plan without a finite solution is thrown away and the last usable arc restored, so no
        // NaN or infinity reaches the record or the instance.
        if (!std::isfinite(result.velocity.x) || !std::isfinite(result.velocity.y) ||
            !std::isfinite(result.velocity.z) || !std::isfinite(result.timeLimit)) {
            result = before;
            break;
        }
        // The exact comparison is intended as a fixed-point test: the same input would plan the
        // same arc again, so further passes would gain nothing.
        if (result.velocity.x == before.velocity.x && result.velocity.y == before.velocity.y &&
            result.velocity.z == before.velocity.z && result.timeLimit == before.timeLimit)
            break;
    }
    // The arc's gravity is what the planner solved with.
    if (refinements > 0) {
        result.gravity = kJumpGravity;
        record.timeToTarget = result.timeLimit;
    }
    record.arc = result;
    // `animation` may refer to this very field, as it does when InAir_FollowArc calls. The landing
    // value is passed by value and written after the copy, so it replaces the word that came with
    // the animation.
    record.flight.animation = animation;
    record.flight.animation.word = landingValue;
    if (!apply) return;
    Instance* instance = player->m_instance;
    const Vector3 v = result.velocity;
    // The instance stores its motion in local or world axes depending on this flag. Velocity and
    // gravity must both be turned the same way, or the arc would bend away from the planned one.
    const bool local = player->velocitySpaceLocal != 0;
    INSTANCE_SetVelocity(instance, local ? player->RotateToLocal(v) : v);
    const Vector3 g(0.0f, 0.0f, result.gravity);
    INSTANCE_SetAcceleration(instance, local ? player->RotateToLocal(g) : g);
}

// ---- the in-air process -----------------------------------------------------------------------

void InAir_UpdateAnimation(Player* player, AnimProcessor* processor, const Vector3& /*velocity*/, uint8_t /*byte*/) {
    // The velocity and the byte are not used; the parameters match the traversal hook that
    // SC_InstallRuntimeHooks fills with this function.
    JumpBlend_Update(player, processor);
}

// Turns the support normal into a lean blend and, on a steep enough surface, into a request that
// slides the player along it. PSCAF_B_InAir_Start calls it with `store` to capture the entry
// velocity; the per-frame calls pass false so that those values survive.
void InAir_Approach(Agent* agent, bool store) {
    Player* player = agent->player;
    Instance* instance = agent->owner;
    if (player == nullptr || instance == nullptr) return;
    Vector4 n4;
    Player_GetSupportNormal(n4, agent);
    Vector3 n = V3(n4);
    qel::Vector3SafeNormalize(n);
    const Vector3 v = INSTANCE_GetStoredVelocity(instance);
    // A zero normal needs its own case: its z of 0 would read as a 90 degree wall and give the
    // full blend of 1.
    const bool zero = n.x == 0.0f && n.y == 0.0f && n.z == 0.0f;
    // The blend is 0 up to 50 degrees and 1 from 90, so 70 degrees gives 20 / 40 = 0.5. The inner
    // clamp keeps rounding in n.z from taking acos outside its domain.
    const float blend = zero ? 0.0f : Clamp((std::acos(Clamp(n.z, -1.0f, 1.0f)) - kApproachSlopeLow) / kApproachSlopeRange, 0.0f, 1.0f);
    if (AnimProcessor* processor = Player_BodyProcessor(player)) processor->blendParams[0] = blend;
    if (store) {
        MarkupAttachRecord& record = player->m_jumpTarget;
        record.flight.localVelocity = V4(player->RotateToLocal(v));
        record.flight.velocity = V4(v);
        // The yaw of the reversed normal; InAir_AimAtTarget later turns the instance to it when it
        // launches again.
        record.flight.launchYaw = qel::Vector3ToYaw(Vector3(-n.x, -n.y, -n.z));
    }
    // On flatter ground request 0 and the movement mode stay as they were. A zero normal passes
    // this test, and the steps below then reduce to plain gravity (0, 0, kInAirGravity).
    if (!(n.z < kApproachFlat)) return;
    // Gravity with its part along the normal removed. For n = (0.6, 0, 0.8) the bracket is (0.48,
    // 0, -0.36), which is at right angles to n and 0.6 long, the sine of the slope.
    const Vector3 gravityAlong = (n * n.z - Vector3(0.0f, 0.0f, 1.0f)) * -kInAirGravity;
    Vector3 p = v + gravityAlong;
    // Since the gravity part lies in the surface, this is the speed along the normal; negative
    // means the player is moving into the surface.
    const float d = qel::Vector3Dot(p, n);
    // A horizontal direction lying in the surface. It has no length when the normal is zero or
    // points straight down, hence the fixed fallback.
    Vector3 t1(n.y, -n.x, 0.0f);
    if (qel::Vector3CanNormalize(t1))
        qel::Vector3Normalize(t1);
    else
        t1 = Vector3(-1.0f, 0.0f, 0.0f);
    Vector3 t2;
    qel::Vector3Cross(t2, t1, n);
    if (qel::Vector3CanNormalize(t2))
        qel::Vector3Normalize(t2);
    else
        t2 = Vector3(0.0f, -1.0f, 0.0f);
    // Motion into the surface is answered with a push off it and along it: d = -4 adds 3 times (t2
    // + n).
    if (d < 0.0f && n.z < 1.0f) p = p + (t2 + n) * (kApproachPush * -d);
    // The stored velocity cancels out here, so the request holds just the change: gravity along
    // the slope plus the push.
    const Vector3 c = p - v;
    if (c.x == 0.0f && c.y == 0.0f && c.z == 0.0f)
        MoveRequest_Set(player->moveRequests[0], 0.0f, 0.0f, 0.0f, kRequestLocal, 1.0f);
    else
        MoveRequest_Set(player->moveRequests[0], c.x, c.y, c.z, kRequestWorld, 1.0f);
    player->moveMode = kMoveModeApproach;
}

// Builds request 0 from two horizontal parts, along the instance's first and second axes, and a
// vertical gravity scale. In the descriptor, a time or speed limit below 0 switches that limit
// off.
void InAir_SteerByDescriptor(Agent* agent, const JumpDescriptor* descriptor) {
    Player* player = agent->player;
    Instance* instance = agent->owner;
    if (player == nullptr || instance == nullptr || descriptor == nullptr) return;
    // With a target the arc decides the motion, and a remotely controlled player has no local
    // stick to follow.
    if (HasTarget(player) || PLAYER_IsRemotelyControlled(instance)) return;
    auto F = [descriptor](int32_t offset) { return DescriptorFloat(descriptor, offset); };
    const MoveStickFilter* stick = player->MoveInput();
    Vector3 s;
    qel::Vector3FromHeading(s, stick != nullptr ? stick->stickWorldHeading : 0.0f);
    qel::Vector3SafeNormalize(s);
    const float k = stick != nullptr ? stick->magnitude : 0.0f;
    const bool pushed = k > kStickReleased;
    const qel::Matrix4 world = WorldMatrix(instance);
    const Vector3 a = Row(world, 0) * -1.0f;
    const Vector3 b = Row(world, 1) * -1.0f;
    const Vector3 V = player->ToWorldAxes(INSTANCE_GetStoredVelocity(instance));
    const float t = agent->motion.fallTimer;
    Vector3 L(0.0f, 0.0f, 0.0f);
    // The sideways part stops once the fall has lasted longer than f80 or the speed along `a`
    // exceeds f84. Otherwise it scales with the stick: k = 0.8, f76 = 10 and a dot product of 0.5
    // give 4.
    if (pushed && !(F(80) >= 0.0f && t > F(80)) && !(F(84) >= 0.0f && qel::Vector3Dot(V, a) > F(84)))
        L = a * (k * F(76) * qel::Vector3Dot(s, a));
    Vector3 forward(0.0f, 0.0f, 0.0f);
    const float u = qel::Vector3Dot(s, b);
    // A released stick gives a constant f112 along `b`, with no time or speed limit. A pushed one
    // picks its set of scale and limits by the side of `b` it points to.
    if (!pushed) {
        forward = b * F(112);
    } else if (u > 0.0f) {
        if (!((F(92) >= 0.0f && t > F(92)) || (F(96) >= 0.0f && qel::Vector3Dot(V, b) > F(96))))
            forward = b * -(k * F(88) * u);
    } else {
        // The speed limit for this side is stored positive and compared negated: with f108 = 300,
        // a speed of -310 along `b` ends the push.
        if (!((F(104) >= 0.0f && t > F(104)) || (F(108) >= 0.0f && qel::Vector3Dot(V, b) < -F(108))))
            forward = b * -(k * F(100) * u);
    }
    bool held = false;
    if (player->IsInputEnabled())
        if (const InputController* controller = player->GetInputController())
            if (controller->actionMap != nullptr)
                held = (controller->actionMap->actions[kActionAirBoost].state & kActionHeld) != 0;
    // Rising faster than f132 counts as if the button were not held.
    if (F(132) >= 0.0f && V.z > F(132)) held = false;
    float z;
    // The result multiplies kInAirGravity: f116 while held within the first f128 of the fall, f124
    // when held beyond that, f120 when not held. A value of 0.5 halves gravity.
    if (held && (F(128) < 0.0f || t <= F(128))) {
        z = F(116);
    } else {
        // Sent on each pass outside the held window, so also for a player who never pressed the
        // button.
        JumpPacketMid::Send(player, instance);
        z = held ? F(124) : F(120);
    }
    const Vector3 sum = L + forward;
    MoveRequest_Set(player->moveRequests[0], sum.x, sum.y, z * kInAirGravity, kRequestWorld, 1.0f);
}

// Either launches `record` again or leaves a small correction in request 1. `first` supplies the
// animation for a launch, because `record` may be the player's second target.
void InAir_AimAtTarget(Agent* agent, const JumpDescriptor* descriptor, MarkupAttachRecord& record,
                       MarkupAttachRecord& first) {
    Player* player = agent->player;
    Instance* instance = agent->owner;
    if (player == nullptr || instance == nullptr) return;
    Vector3 c(0.0f, 0.0f, 0.0f);
    int16_t kind = kRequestWorld;
    if (descriptor != nullptr && descriptor->airMode == kAirModeAim && record.item != nullptr) {
        auto F = [descriptor](int32_t offset) { return DescriptorFloat(descriptor, offset); };
        const Vector3 predicted = record.arc.PositionAt(record.timeToTarget);
        const float miss = qel::Vector3Distance(predicted, V3(record.point));
        const int32_t type = MarkupItem::GetMarkupType(record.item);
        // The new launch waits until at most f100 of the flight is left and the arc would end f84
        // or more from the target point. Markup types 2 and 24 are left out and get the correction
        // below.
        if (record.timeToTarget <= F(100) && miss >= F(84) && type != 2 && type != 24) {
            MoveRequest_Set(player->moveRequests[1], 0.0f, 0.0f, 0.0f, kRequestWorld, 1.0f);
            // Read in world axes before the yaw is replaced, so that turning the instance does not
            // turn its flight direction as well.
            const Vector3 w = player->ToWorldAxes(INSTANCE_GetStoredVelocity(instance));
            instance->rotation.z = record.flight.launchYaw;
            INSTANCE_SetVelocity(instance, player->RotateToLocal(w));
            const JumpArc arc = JUMP_MakeArc(instance->position, w, record.timeToTarget);
            JUMP_Launch(player, record, arc, 1, false, true, first.flight.animation, Player_BodyProcessor(player),
                        Player_GetLandingValue(player, record.item), kAirModeAim);
            return;
        }
        kind = kRequestLocal;
        Vector3 h = V3(record.point) - instance->position;
        h.z = 0.0f;
        const float d = qel::Vector3Length(h);
        // Corrects only between the two distances: with f84 = 10 and f80 = 200, a target 50 away
        // horizontally is steered to, one at 5 or 250 is not. f84 serves here as a distance and
        // above as the allowed miss.
        if (F(84) > 0.0f && d > F(84) && F(80) > 0.0f && d < F(80)) {
            Vector3 dir = h;
            qel::Vector3SafeNormalize(dir);
            dir = dir * F(76);
            dir.z = 0.0f;
            c = player->RotateToLocal(dir);
            // Dropping the local y leaves the sideways part, so the correction does not speed up
            // or slow down the jump along that axis.
            c.y = 0.0f;
        }
        // The vertical band (f88 over f92 - f96) has no settled quantity to
        // scale: its correction is 0, as outside the band.
    }
    // Written even when the correction is zero, so one from an earlier frame does not go on
    // pushing.
    MoveRequest_Set(player->moveRequests[1], c.x, c.y, c.z, kind, 1.0f);
}

void InAir_FollowArc(Player* player, Agent* /*agent*/, const Vector3& /*localVelocity*/) {
    if (player == nullptr || player->m_instance == nullptr) return;
    Instance* instance = player->m_instance;
    MarkupAttachRecord& record = player->m_jumpTarget;
    const Vector3 w = player->ToWorldAxes(INSTANCE_GetStoredVelocity(instance));
    // Runs before the item is tested, so a record without a target is refreshed too.
    JUMP_RefreshAlongRecord(player, w, record.timeToTarget);
    const PlayerObjectData* data = PLAYER_GetObjectData(instance);
    if (record.item == nullptr || data == nullptr) return;
    // Planning stops for the last retargetTime of the flight, and the arc flown then is the last
    // one launched.
    if (!(record.timeToTarget > static_cast<float>(data->retargetTime)) || data->retargetCount <= 0) return;
    const JumpArc arc = JUMP_MakeArc(instance->position, w, record.timeToTarget);
    // Hands the record's own animation and landing word back in, so launching again changes the
    // arc and keeps the landing.
    JUMP_Launch(player, record, arc, data->retargetCount, false, true, record.flight.animation,
                Player_BodyProcessor(player), record.flight.animation.word, kAirModeFollow);
}

void PSCAF_B_InAir_Start(Agent* agent) {
    Player* player = agent->player;
    Instance* instance = agent->owner;
    if (player == nullptr || instance == nullptr) return;
    MoveRequest_Set(player->moveRequests[1], 0.0f, 0.0f, 0.0f, kRequestWorld, 1.0f);
    // Plain gravity is the default for request 0. It must be set before InAir_Approach below,
    // which may replace it with the slide.
    MoveRequest_Set(player->moveRequests[0], 0.0f, 0.0f, kInAirGravity, kRequestLocal, 1.0f);
    Markup_Detach(player);
    AnimProcessor* processor = Player_BodyProcessor(player);
    if (processor != nullptr) processor->SetTrackBit3();
    const Vector3 v = INSTANCE_GetStoredVelocity(instance);
    PlayerAirState& air = player->air;
    // Assigned rather than combined, which clears the bits of the previous fall;
    // FallProcessGeneric afterwards changes just the kFallingDown bit.
    air.fallingFlags = v.z <= 0.0f ? PlayerAirState::kFallingStill : PlayerAirState::kFallingRising;
    air.fatalFallDone = 0;
    if (HasTarget(player)) InAir_UpdateAnimation(player, processor, v, 0);
    // inAir is set on this branch alone. Another player's FallProcessGeneric drops a target owned
    // by a player whose inAir is set.
    if (ApproachOver(agent)) {
        air.inAir = 1;
        player->moveMode = kMoveModeInAir;
    } else {
        InAir_Approach(agent, true);
    }
    // Reset first, then set only when the held object's anchor leads back to this same player.
    air.heldObjectLinked = 0;
    if (Instance* held = HeldObject(instance))
        if (Instance* linked = HeldRecordInstance(held))
            if (IsPlayerInstance(linked) && linked == instance) air.heldObjectLinked = 1;
}

// The order matters: the timer feeds the steering limits, the fatal fall and the airborne-owner
// check may drop the target before the air modes read it, and the approach comes last so that its
// slide wins request 0.
void PlayerSC_InAir::FallProcessGeneric(Agent* agent) {
    Player* player = agent->player;
    Instance* instance = agent->owner;
    if (player == nullptr || instance == nullptr) return;
    PlayerAirState& air = player->air;
    agent->motion.fallTimer += gGT.frameTime;
    player->CheckFatalFall();
    const Vector3 v = INSTANCE_GetStoredVelocity(instance);
    if (v.z <= 0.0f)
        air.fallingFlags |= PlayerAirState::kFallingDown;
    else
        air.fallingFlags &= ~PlayerAirState::kFallingDown;
    float t1 = 0.0f, t2 = 0.0f, t3 = 0.0f;
    player->GetFallDamageThresholds(0.0f, &t1, &t2, &t3);
    const float height = FallHeight(player, instance);
    if (t3 < height) {
        // With 3.5 left the target is given up and the player falls on; with 2 left it is kept,
        // even though the fall is fatal.
        if (player->m_jumpTarget.timeToTarget > kInAirDropTargetTime) MarkupAttachRecord_ClearTarget(player->m_jumpTarget);
        // The fall kills once: the frames after it still fall past t3.
        if (!PLAYER_IsRemotelyControlled(instance) && air.fatalFallDone == 0) {
            // This latch is cleared by PSCAF_B_InAir_Start, so each new entry into the air can
            // kill once.
            air.fatalFallDone = 1;
            ++air.fatalFalls;
            player->Kill(kDamageTypeFalling);
            if (const InstanceNetworkController* local = instance->localController) {
                if (NetworkManagerPC* net = GetNetworkManager())
                    net->BroadcastPacket(LimboPacket(local->networkId, kDamageTypeFalling));
                const char* name =
                    instance->object != nullptr && instance->object->name != nullptr ? instance->object->name : "?";
                QEL_DPRINTF(g_dcOnlineMP,
                            "PlayerSC_InAir::FallProcessGeneric - Sent limbo packet of type DamageType_Falling to %s\n",
                            name);
            }
        }
    }
    AnimProcessor* processor = Player_BodyProcessor(player);
    InAir_UpdateAnimation(player, processor, v, 0);
    MarkupAttachRecord& first = player->m_jumpTarget;
    // A target carried by another player is dropped once that player is airborne too. Clearing the
    // item also lets the stick steering below take over.
    if (first.item != nullptr && IsPlayerInstance(first.item->owner))
        if (const Player* other = INSTANCE_GetPlayer(first.item->owner))
            if (other->air.inAir != 0) MarkupAttachRecord_Clear(player, first);
    const JumpDescriptor* d1 = Descriptor(player, player->m_jumpTargetId);
    if (d1 != nullptr) {
        TraceAir(player, d1->airMode);
        const Vector3 local = INSTANCE_GetStoredVelocity(instance);
        if (d1->airMode == kAirModeFollow) {
            InAir_FollowArc(player, agent, local);
        } else if (d1->airMode == kAirModeSteer) {
            // The two calls complement each other: steering returns early with a target, and
            // InAir_FollowArc launches again only with one.
            InAir_SteerByDescriptor(agent, d1);
            InAir_FollowArc(player, agent, local);
        } else if (d1->airMode == kAirModeAim) {
            InAir_AimAtTarget(agent, d1, first, first);
        }
    }
    // The second descriptor runs after the first, so its requests overwrite the first one's in the
    // same slot. It has no case for the follow mode.
    if (const JumpDescriptor* d2 = Descriptor(player, player->m_jumpTarget2Id)) {
        if (d2->airMode == kAirModeSteer)
            InAir_SteerByDescriptor(agent, d2);
        else if (d2->airMode == kAirModeAim)
            InAir_AimAtTarget(agent, d2, player->m_jumpTarget2, first);
    }
    if (ApproachOver(agent))
        player->moveMode = kMoveModeInAir;
    else
        InAir_Approach(agent, false);
    // From here on it deals with two players joined by a held object, both of whom must have
    // fallen further than this height.
    if (!(height > kInAirLinkedFallHeight)) return;
    Instance* held = HeldObject(instance);
    if (held == nullptr) return;
    Instance* other = reinterpret_cast<Instance*>(INSTANCE_Query(held, kQueryHeldLinked));
    if (!IsPlayerInstance(other)) return;
    // When the link leads back to this player, the other end is looked up through the held
    // object's anchor.
    if (other == instance) other = HeldRecordInstance(held);
    if (other == nullptr || (other->flags & kInstanceFlagFallWatch) == 0) return;
    const Player* otherPlayer = INSTANCE_GetPlayer(other);
    if (otherPlayer == nullptr || !(FallHeight(otherPlayer, other) > kInAirLinkedFallHeight)) return;
    // Nothing latches this, so the message is posted again on each frame while the conditions
    // hold.
    INSTANCE_PostMessage(other, kMessagePlayerNotice, kNoticeLinkedFall);
}
