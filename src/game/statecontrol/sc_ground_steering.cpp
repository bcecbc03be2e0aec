// The ground states of agent 0 steer the walking and running player: they
// pick the movement mode, the target speed and the desired heading the
// movement step consumes, turn the player in place by what the current turn
// animation does not turn itself, and blend the smoothed steering direction
// the animation graph reads toward the wanted heading every frame.
#include <cmath>

#include "anim/anim_component.h"
#include "anim/anim_track.h"
#include "anim/animation_data.h"
#include "anim/bone_controllers.h"
#include "core/math/quat.h"
#include "core/math/scalar.h"
#include "core/math/vector.h"
#include "core/tracker/game_tracker.h"
#include "game/player/move_stick_filter.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/sc_activity_reads.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_activities.h"
#include "game/statecontrol/sc_generic_conditions.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"

// Every turn in place that BeginTurnOver sets up writes kSCTurnTimerStarted here, just before it
// switches the move mode.
float g_scTurnTimer = 0.0f;

namespace {

constexpr float kPi = static_cast<float>(qel::kPi);
constexpr float kTwoPi = 2.0f * kPi;
constexpr float kDegreesToRadians = kPi / 180.0f;
constexpr int32_t kPropertyTransitionSteers = 194;   // the steering acts while in transition
constexpr int32_t kPropertySettledSteers = 195;      // ... and while not
// Read with a default of 0, which stands for no cap: PSCAF_GetMaxSpeed and BeginTurnOver apply it
// only when it is above 0.
constexpr int32_t kPropertySpeedCap = 193;
constexpr int32_t kPropertyMaxSpeed = 197;
constexpr int32_t kPropertyExtraTurn = 199;          // degrees
constexpr int32_t kPropertyTurnByStickPoint = 200;
// The share of the old target speed that PSCAF_SteerToward keeps per call; the default of 0 leaves
// the target speed untouched.
constexpr int32_t kPropertySpeedBlend = 206;
constexpr uint8_t kSteeringControllerKind = 14;
constexpr float kSteeringControllerFade = 600.0f;
// The turn speed's units: 4096 a full turn per frame.
constexpr float kTurnUnits = 4096.0f;
// The first velocity float a ground exit leaves behind (not quite pi/2, as
// the movement step expects it).
constexpr float kExitVelocityX = 1.570976f;
// Off the ground for longer than this (ms), the player stands on plain up.
constexpr uint32_t kSupportNormalTimeout = 3299;
constexpr uint32_t kMarkupSegmentSupport = 0x800000;
// Off the ground for this long (ms) or more, the move direction is plain up.
constexpr uint32_t kMoveDirectionTimeout = 3300;

}  // namespace

float SC_InstanceHeading(const Agent* agent) { return agent->owner != nullptr ? agent->owner->rotation.z : 0.0f; }

// Without a player or a move stick the instance's own heading stands in, so steering to the input
// then asks for no turn.
float SC_InputHeading(const Agent* agent) {
    const MoveStickFilter* stick = agent->player != nullptr ? agent->player->MoveInput() : nullptr;
    return stick != nullptr ? stick->wantedHeading : SC_InstanceHeading(agent);
}

namespace {

qel::Vector3 StickPoint(const Player* player) {
    return qel::Vector3(player->stickPoint.x, player->stickPoint.y, player->stickPoint.z);
}

// The first processor and the steering bone, when the player has both.
AnimProcessor* SteeringProcessor(Player* player, uint8_t& bone) {
    // Agent 0's own object data wins; the lookup by instance serves a player whose state control,
    // agent or data is absent.
    const Agent* body = player->m_stateControl != nullptr ? player->m_stateControl->GetAgent(0) : nullptr;
    const PlayerObjectData* data = body != nullptr && body->objectData != nullptr ? body->objectData
                                                                                  : PLAYER_GetObjectData(player->m_instance);
    Instance* instance = player->m_instance;
    if (data == nullptr || instance == nullptr || instance->anim == nullptr) return nullptr;
    // The bone index must fit the uint8_t output: 300 would otherwise wrap to 44 and drive another
    // bone. A negative index means there is no steering bone.
    if (data->steeringBone < 0 || data->steeringBone > 255) return nullptr;
    bone = static_cast<uint8_t>(data->steeringBone);
    return instance->anim->GetProcessor(0);
}

// The steering bone's controller is on.
bool SteeringControllerActive(Player* player) {
    uint8_t bone = 0;
    AnimProcessor* processor = SteeringProcessor(player, bone);
    return processor != nullptr && processor->IsBoneControllerActive(bone, kSteeringControllerKind);
}

// Unlike the immediate release in SetPlayerMoveMode, this lets the controller blend out and leaves
// the instance's rotation alone.
void FadeSteeringController(Player* player) {
    uint8_t bone = 0;
    AnimProcessor* processor = SteeringProcessor(player, bone);
    if (processor == nullptr || !processor->IsBoneControllerActive(bone, kSteeringControllerKind)) return;
    processor->FadeOutBoneController(bone, kSteeringControllerKind, kSteeringControllerFade);
}

// The order matters. SetPlayerMoveMode may copy desiredHeading into the instance's rotation, so it
// is first set to the present heading and the player does not jump. The same call clears
// keepAnimation and, for modes 1 and 13, zeroes targetSpeed, so both are written after it.
void StartMove(Agent* agent, int32_t mode, float speed, bool keep) {
    Player* player = agent->player;
    if (player == nullptr) return;
    player->desiredHeading = SC_InstanceHeading(agent);
    SetPlayerMoveMode(player, mode);
    player->targetSpeed = speed;
    player->keepAnimation = keep ? 1 : 0;
}

// In transition without property 194: what the Start activities keep.
bool KeepWhileInTransition(Agent* agent) {
    return PSCAF_InTransition(agent) && !SCActivity_Bool(agent, kPropertyTransitionSteers, true);
}

}  // namespace

// Leaves the old mode and enters the new one: cleanup depends on `old`, setup on `mode`, and
// moveMode is stored last. Callers write targetSpeed and keepAnimation afterwards, since this call
// can reset both.
void SetPlayerMoveMode(Player* player, int32_t mode) {
    if (player == nullptr) return;
    // Cleared even when the mode stays the same; everything below the equality test runs on a real
    // change only.
    player->keepAnimation = 0;
    const int32_t old = player->moveMode;
    if (mode == old) return;
    Instance* instance = player->m_instance;
    if (old == 0 || old == 1 || old == 7 || old == 11 || old == 13) {
        uint8_t bone = 0;
        // An active controller implies a non-null processor and instance, so neither is tested
        // again inside this block.
        if (SteeringControllerActive(player)) {
            SteeringProcessor(player, bone)->ReleaseBoneControllerNow(bone, kSteeringControllerKind);
            // The controller goes at once, so the instance takes over desiredHeading in the same
            // step; a caller that has not refreshed that field turns the player to whatever it
            // last held.
            instance->rotation.z = player->desiredHeading;
            player->headingSnapshot = player->desiredHeading;
        }
    }
    // Modes 2 and 6 hand the steering controller on to each other, and mode 8 hands it to them
    // together with its velocities. Going from 8 to 2 keeps sideVelocity, while going from 8 to 4
    // fades the controller and zeroes it.
    const bool toCarry = mode == 2 || mode == 6;
    if ((old == 2 || old == 6) && !toCarry) FadeSteeringController(player);
    if (old == 8 && !toCarry) {
        FadeSteeringController(player);
        player->velocityRecord.x = 0.0f;
        player->sideVelocity[0] = player->sideVelocity[1] = 0.0f;
    }
    player->moveModeByte = 0;
    if (mode == 0) {
        player->velocityRecord.x = 0.0f;
        player->velocityRecord.z = 0.0f;
        player->sideVelocity[0] = player->sideVelocity[1] = 0.0f;
    } else if (mode == 1 || mode == 13) {
        // A speed set before entering mode 1 or 13 is lost here, which is why StartMove assigns it
        // after the switch.
        player->targetSpeed = 0.0f;
        player->headingSnapshot = instance != nullptr ? instance->rotation.z : player->headingSnapshot;
    } else if (mode == 2 || mode == 6 || mode == 8) {
        player->moveModeByte = 1;
    }
    player->moveMode = mode;
}

// The activity's own maximum replaces the object data's, and a positive cap can only lower it:
// maximum 300 with cap 120 gives 120, with cap 400 or 0 it gives 300. With capOnly the raw cap
// comes back, so 0 has to be read as no cap.
float PSCAF_GetMaxSpeed(Agent* agent, bool capOnly) {
    const PlayerObjectData* data = agent->objectData;
    const float speed = SCActivity_Float(agent, kPropertyMaxSpeed, data != nullptr ? data->maxMoveSpeed : 0.0f);
    const float cap = SCActivity_Float(agent, kPropertySpeedCap, 0.0f);
    if (capOnly) return cap;
    // A cap of NaN fails both tests and leaves the speed.
    return cap > 0.0f && cap < speed ? cap : speed;
}

bool PSCAF_InTransition(Agent* agent) { return AnimProcessor_IsRootMotionActive(SCActivity_OwnerProcessor(agent, 0)); }

bool PSCAF_ResolveKeepAnimation(Agent* agent) { return KeepWhileInTransition(agent); }

void PSCAF_SteerToward(Agent* agent, float heading) {
    Player* player = agent->player;
    if (player == nullptr || agent->owner == nullptr) return;
    // Once the transition is over, keepAnimation follows properties 194 and 195 where they differ:
    // steering only when settled clears it, steering only in transition sets it. Equal values
    // leave it as it was.
    if (!PSCAF_InTransition(agent)) {
        const bool p = SCActivity_Bool(agent, kPropertyTransitionSteers, true);
        const bool q = SCActivity_Bool(agent, kPropertySettledSteers, true);
        if (player->keepAnimation != 0 && !p && q)
            player->keepAnimation = 0;
        else if (player->keepAnimation == 0 && p && !q)
            player->keepAnimation = 1;
    }
    // Wrapping picks the short way round: from 170 to -170 degrees the raw difference of -340
    // becomes 20.
    const float delta = qel::AngleWrapPi(heading - SC_InstanceHeading(agent));
    const float f = SCActivity_Float(agent, kPropertySpeedBlend, 0.0f);
    // The target speed closes in on the maximum by a fixed share per call. With f = 0.75, a
    // maximum of 400 and a target of 200, the next target is 0.25 * 400 + 0.75 * 200 = 250.
    if (f > 0.0f) {
        // A reversing turn drops to a crawl for the frame.
        if (delta * agent->motion.lastHeadingDelta < 0.0f)
            player->targetSpeed = 1.0f;
        else
            player->targetSpeed = (1.0f - f) * PSCAF_GetMaxSpeed(agent, false) + f * player->targetSpeed;
    }
    // Stored after the reversal test, which needs the previous call's delta; a stored 0 makes the
    // product 0, so it never counts as a reversal.
    agent->motion.lastHeadingDelta = delta;
    qel::Vector3 want;
    qel::Vector3FromHeading(want, heading);
    // The clamp keeps the blend from overshooting on a long frame: a frameTime of 2 moves halfway
    // to the wanted direction, 4 or more lands on it.
    const float t = std::fmin(std::fmax(gGT.frameTime * 0.25f, 0.0f), 1.0f);
    // A reference, so the blended direction persists in the agent and the next call goes on from
    // it.
    qel::Vector4& s = agent->motion.steering;
    // The result is not normalised: halfway from (1,0,0) to (0,1,0) it is (0.5,0.5,0), about 0.71
    // long.
    s = qel::Vector4(s.x + (want.x - s.x) * t, s.y + (want.y - s.y) * t, s.z + (want.z - s.z) * t, 0.0f);
    qel::Quat q;
    qel::QuatFromEuler(q, agent->owner->rotation);
    // The smoothed direction is kept in world axes; the conjugate of the owner's rotation brings
    // it into the player's axes for the animation graph.
    const qel::Vector3 local = qel::QuatRotated(qel::QuatConjugated(q), qel::Vector3(s.x, s.y, s.z));
    ANIM_SetSteeringVector(qel::Vector4(local.x, local.y, local.z, 0.0f));
}

namespace {

// What a turn in place adds of the current animation's time.
enum class TurnTime { kNone, kRemaining, kWhole };

// Works out the signed angle left after the animation's own turn, spreads it over the chosen
// animation time and starts the turn in place at that speed. Without a processor the animation
// values stay 0, so the whole angle is turned in the shortest time.
void BeginTurnOver(Agent* agent, float targetHeading, bool addBlendTime, TurnTime added, bool useStickPoint) {
    Player* player = agent->player;
    if (player == nullptr || agent->owner == nullptr) return;
    const float cap = PSCAF_GetMaxSpeed(agent, true);
    // What the current animation turns by itself, and how long it has left.
    float rootTurn = 0.0f, duration = 0.0f, elapsed = 0.0f, frameLength = 0.0f;
    if (AnimProcessor* processor = SCActivity_OwnerProcessor(agent, 0)) {
        if (const AnimationData* anim = processor->GetCurrentAnimData()) {
            rootTurn = anim->rootRotation[2];
            if ((processor->flags & kAnimProcessorUseMarkerB) != 0) rootTurn = -rootTurn;
            duration = anim->Duration();
        }
        elapsed = processor->GetCurrentAnimTime();
        if (const AnimTrack* track = processor->GetTrack(0))
            if (track->animation != nullptr) frameLength = static_cast<float>(track->animation->frameTime);
    }
    float time = 0.0f;
    // The animation entries carry no blend byte: a blend adds nothing.
    (void)addBlendTime;
    // An animation already past its end adds nothing. The sum is turned into frames below, less
    // two: 400 left at a frame length of 40 gives 10 - 2 = 8.
    if (added == TurnTime::kRemaining && duration - elapsed >= 0.0f) time += duration - elapsed;
    if (added == TurnTime::kWhole && duration >= 0.0f) time += duration;
    // Without a frame length (nothing playing) the turn takes the shortest time.
    time = frameLength > 0.0f ? time / frameLength - 2.0f : 0.0f;
    // Written as a negated test so that NaN also becomes 1; the division below therefore never
    // sees a time under one frame.
    if (!(time >= 1.0f)) time = 1.0f;
    agent->motion.targetHeading = targetHeading;
    const float heading = SC_InstanceHeading(agent);
    // The animation's own yaw is taken off: for a target 90 degrees away and an animation that
    // turns 60, 30 remain.
    float turn = qel::AngleWrapPi(targetHeading - heading - rootTurn);
    if (useStickPoint) {
        // The side on which the stick point lies decides the direction, even if that is the long
        // way. A turn of 170 degrees with the point at -20 becomes -190.
        const float s = qel::AngleWrapPi(qel::Vector3YawFromTo(agent->owner->position, StickPoint(player)) - heading);
        if (s < 0.0f && turn > 0.0f)
            turn -= kTwoPi;
        else if (s > 0.0f && turn < 0.0f)
            turn += kTwoPi;
    }
    // A quarter turn is 1024 units, so over 8 frames the speed is 128. The sign lives in
    // turnTargetAngle alone, and a capped speed makes the turn outlast the computed time.
    float speed = std::fabs(turn / time) / kTwoPi * kTurnUnits;
    if (cap > 0.0f && speed > cap) speed = cap;
    // Here the field holds the signed angle still to turn, not a heading; PSCAF_TrackStickPoint
    // stores an absolute yaw in it for its own mode.
    player->turnTargetAngle = turn;
    g_scTurnTimer = kSCTurnTimerStarted;
    SetPlayerMoveMode(player, kMoveModeTurnInPlace);
    player->targetSpeed = speed;
}

}  // namespace

void PSCAF_BeginTurn(Agent* agent, float targetHeading, bool addBlendTime, bool addRemainingTime, bool useStickPoint) {
    BeginTurnOver(agent, targetHeading, addBlendTime, addRemainingTime ? TurnTime::kRemaining : TurnTime::kNone,
                  useStickPoint);
}

void PSCAF_BeginTurnWholeDuration(Agent* agent, float targetHeading, bool addWholeDuration) {
    BeginTurnOver(agent, targetHeading, false, addWholeDuration ? TurnTime::kWhole : TurnTime::kNone, false);
}

namespace {

// v x (up x v): up without its part along v, scaled by |v|^2 (w = 0).
template <typename V>
qel::Vector4 UpWithoutPartAlong(const V& v) {
    const qel::Vector3 d(v.x, v.y, v.z);
    qel::Vector3 side, n;
    // For v = (3,0,4) the side is (0,3,0) and the result (-12,0,9), at right angles to v. A
    // vertical or zero v gives the zero vector, and the length is not normalised, so callers
    // receive it as it is.
    qel::Vector3Cross(side, qel::Vector3(0.0f, 0.0f, 1.0f), d);
    qel::Vector3Cross(n, d, side);
    return qel::Vector4(n.x, n.y, n.z, 0.0f);
}

}  // namespace

qel::Vector4& Player_GetSupportNormal(qel::Vector4& out, Agent* agent) {
    const Player* player = agent->player;
    if (player == nullptr) {
        out = qel::Vector4(0.0f, 0.0f, 1.0f, 0.0f);
        return out;
    }
    // The segment is tested first, so a player on such a support gets its normal whatever the
    // ground timer says.
    if (player->m_support != nullptr && (player->m_support->flags & kMarkupSegmentSupport) != 0) {
        // Up without its part along the segment.
        out = UpWithoutPartAlong(player->segmentDirection);
    } else if (agent->motion.supportTimerRunning != 0 &&
               gGT.gameTimeMs - agent->motion.groundContactTick > kSupportNormalTimeout) {
        out = qel::Vector4(0.0f, 0.0f, 1.0f, 0.0f);
    } else {
        // Also used during a short time off the ground, so the last ground normal holds until the
        // timeout.
        out = player->groundNormal;
    }
    return out;
}

qel::Vector4& PLAYER_GetMoveDirection(qel::Vector4& out, const Agent* agent) {
    // Plain up is written first because the returns for a missing player and for the timeout rely
    // on it.
    out = qel::Vector4(0.0f, 0.0f, 1.0f, 0.0f);
    const Player* player = agent != nullptr ? agent->player : nullptr;
    if (player == nullptr) return out;
    if (player->m_support != nullptr && (player->m_support->flags & kMarkupSegmentSupport) != 0) {
        // Up without its part along the support's normal.
        out = UpWithoutPartAlong(player->supportNormal);
        return out;
    }
    // A player long off the ground has no move of its own to go by.
    if (agent->motion.supportTimerRunning != 0 &&
        gGT.gameTimeMs - agent->motion.groundContactTick >= kMoveDirectionTimeout)
        return out;
    out = player->moveVector;
    return out;
}

// ---- the activity functions ----

void PSCAF_SteerToMovementInput(Agent* agent) { PSCAF_SteerToward(agent, SC_InputHeading(agent)); }

void PSCAF_StartMove1(Agent* agent) {
    StartMove(agent, kMoveModeSteer, PSCAF_GetMaxSpeed(agent, false), KeepWhileInTransition(agent));
}

void PSCAF_StartMove2(Agent* agent) {
    // Cleared here because entering mode 2 does not do so, not even when coming from mode 8.
    if (agent->player != nullptr) agent->player->velocityRecord.x = 0.0f;
    StartMove(agent, 2, PSCAF_GetMaxSpeed(agent, false), PSCAF_ResolveKeepAnimation(agent));
}

void PSCAF_StartMove13(Agent* agent) {
    StartMove(agent, 13, PSCAF_GetMaxSpeed(agent, false), KeepWhileInTransition(agent));
    // Forgets the last turn, so the first steering call in this mode cannot be taken for a
    // reversal and dropped to the crawl speed.
    agent->motion.lastHeadingDelta = 0.0f;
}

void PSCAF_SteerToStickPoint(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr || agent->owner == nullptr) return;
    player->stickPointCopy = player->stickPoint;
    // Set before steering because PSCAF_SteerToward may still change it: outside a transition this
    // writes 0, and steering raises it to 1 when property 194 is on and 195 off.
    player->keepAnimation = KeepWhileInTransition(agent) ? 1 : 0;
    PSCAF_SteerToward(agent, qel::Vector3YawFromTo(agent->owner->position, StickPoint(player)));
}

void PSCAF_StartMove4(Agent* agent) {
    if (agent->player != nullptr) agent->motion.stickPoint = agent->player->stickPoint;
    StartMove(agent, 4, PSCAF_GetMaxSpeed(agent, false), KeepWhileInTransition(agent));
}

void PSCAF_TurnToEdge(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr) return;
    const bool p = SCActivity_Bool(agent, kPropertyTransitionSteers, true);
    const bool q = SCActivity_Bool(agent, kPropertySettledSteers, true);
    const bool r = SCActivity_Bool(agent, kPropertyTurnByStickPoint, false);
    // A transition that may not steer only stands the player still, with half a turn left as the
    // target angle; no turn is started.
    if (!p && PSCAF_InTransition(agent)) {
        player->turnTargetAngle = kPi;
        SetPlayerMoveMode(player, kMoveModeStand);
        return;
    }
    // The extra degrees are added in radians and wrapped: an edge heading of 170 with 30 extra
    // gives -160.
    const float target =
        qel::AngleWrapPi(player->markupFrameHeading + SCActivity_Float(agent, kPropertyExtraTurn, 0.0f) * kDegreesToRadians);
    // Property 195 decides whether the turn is spread over the rest of the current animation; when
    // it is off, the turn gets the one-frame minimum.
    PSCAF_BeginTurn(agent, target, p, q, r);
}

void PSCAF_StartMove8(Agent* agent) {
    // Done here as well because restarting mode 8 from mode 8 returns early in SetPlayerMoveMode
    // and would keep the old side velocity.
    if (agent->player != nullptr) agent->player->sideVelocity[0] = agent->player->sideVelocity[1] = 0.0f;
    StartMove(agent, 8, PSCAF_GetMaxSpeed(agent, false), PSCAF_ResolveKeepAnimation(agent));
}

namespace {
// `extra` is added after the wrap, so the stored target heading can lie beyond pi: input at 90
// degrees plus a half turn is kept as 270. BeginTurnOver wraps the difference, so the turn itself
// is unaffected.
void TurnToInputPlus(Agent* agent, float extra) {
    const float target =
        qel::AngleWrapPi(SC_InputHeading(agent) + SCActivity_Float(agent, kPropertyExtraTurn, 0.0f) * kDegreesToRadians) +
        extra;
    // No animation time is added, so the turn is set for a single frame and the speed cap is what
    // slows it: 90 degrees asks for 1024 units unless capped.
    PSCAF_BeginTurn(agent, target, true, false, SCActivity_Bool(agent, kPropertyTurnByStickPoint, true));
}
}  // namespace

void PSCAF_TurnToInput(Agent* agent) { TurnToInputPlus(agent, 0.0f); }
void PSCAF_TurnAround(Agent* agent) { TurnToInputPlus(agent, kPi); }

void PSCAF_SteerToInput(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr) return;
    // The mode test makes this a one-time entry. Repeating it per call would reset targetSpeed to
    // the maximum and undo the speed blending in PSCAF_SteerToward.
    if (!PSCAF_InTransition(agent) && SCActivity_Bool(agent, kPropertySettledSteers, true) &&
        player->moveMode != kMoveModeSteer) {
        player->desiredHeading = SC_InstanceHeading(agent);
        SetPlayerMoveMode(player, kMoveModeSteer);
        player->targetSpeed = PSCAF_GetMaxSpeed(agent, false);
    }
    PSCAF_SteerToward(agent, SC_InputHeading(agent));
}

void PSCAF_TrackStickPoint(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr || agent->owner == nullptr) return;
    const bool inTransition = PSCAF_InTransition(agent);
    const bool acts = inTransition ? SCActivity_Bool(agent, kPropertyTransitionSteers, true)
                                   : SCActivity_Bool(agent, kPropertySettledSteers, true);
    if (!acts) return;
    const float x = qel::Vector3YawFromTo(agent->owner->position, StickPoint(player));
    // An exact comparison: the mode, angle and speed are written again only when the yaw to the
    // stick point differs from the stored target.
    if (qel::AngleWrapPi(x - agent->motion.targetHeading) == 0.0f) return;
    player->turnTargetAngle = x;
    SetPlayerMoveMode(player, kMoveModeTurnToPoint);
    // Follows the mode switch for the same reason as in StartMove; the raw cap is used here, not
    // the maximum speed.
    player->targetSpeed = PSCAF_GetMaxSpeed(agent, true);
    agent->motion.targetHeading = x;
}

void PSCAF_ClearVelocityX(Agent* agent) {
    if (agent->player != nullptr) agent->player->velocityRecord.x = 0.0f;
}

void PSCAF_SetVelocityX(Agent* agent) {
    if (agent->player != nullptr) agent->player->velocityRecord.x = kExitVelocityX;
}
