/*
 * Drives the player's body on the rope and turns the player to face along the swing plane. The
 * swing routine measures angle, length and stick, then settles the latch bits, because those
 * decide whether the pump may push. It then climbs or pumps, sets the damping and last moves the
 * rope's user end. What must outlast a frame is kept on the Player as flag bits and counters. The
 * turn routine corrects a running turn as the plane moves, and calls the begin routine itself when
 * a transition put the start off.
 */
#include "game/statecontrol/sc_rope_activities.h"

#include <algorithm>
#include <cmath>

#include "core/math/quat.h"
#include "core/math/scalar.h"
#include "core/tracker/game_tracker.h"
#include "game/player/grapple_contact.h"
#include "game/gear/grapple_rope.h"
#include "game/traversal/markup_attach_helpers.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_post_physics.h"
#include "game/player/sc_activity_reads.h"
#include "game/statecontrol/sc_grapple_animation.h"
#include "game/statecontrol/sc_grapple_common.h"
#include "game/statecontrol/sc_grapple_probes.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_activities.h"
#include "instance/record/instance.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "physics/body.h"
#include "game/player/player_accessors.h"

using qel::Vector3;
using qel::Vector4;

namespace {

constexpr int32_t kEitherAgent = 2;
constexpr int32_t kPropertyClimb = 208;
constexpr int32_t kPropertyPump = 209;
// Radians per degree: tuning angles are multiplied by it, and an angle in radians is divided by it
// to get degrees.
constexpr float kDegrees = 0.017453292f;
constexpr float kPi = 3.14159265f;
constexpr float kPumpEpsilon = 1.1920929e-7f;
constexpr float kIdleDamping = 0.05f, kBrakeDamping = 0.02f;

// Bits of m_grappleFlags; the combined masks let a pair be cleared in one step before one side of
// it is set.
constexpr uint32_t kClimbUp = 0x1, kClimbDown = 0x2, kClimbBits = kClimbUp | kClimbDown;
constexpr uint32_t kPumpPositive = 0x80, kPumpNegative = 0x100, kPumpBits = kPumpPositive | kPumpNegative;
constexpr uint32_t kStoredLonger = 0x200, kLatchSuppressed = 0x1000;
constexpr uint32_t kLatchNegative = 0x4000, kLatchPositive = 0x8000, kLatchBits = kLatchNegative | kLatchPositive;
constexpr uint32_t kHold = 0x10000, kReversalPending = 0x40000;

bool Property(const Player* p, int32_t id) {
    // The result of the lookup is not checked, so the answer stays false unless the call writes a
    // value.
    bool value = false;
    p->GetSCPropertyBool(id, &value, kEitherAgent);
    return value;
}

bool Replica(const Instance* instance) {
    const NetworkManagerPC* net = GetNetworkManager();
    // No network manager or no running session counts as the local player, so the rope code goes
    // on.
    if (instance == nullptr || net == nullptr || !net->IsInOnlineSession()) return false;
    return PLAYER_ActiveController(instance, InstanceNetworkController::kStateRemoteControlled) != nullptr;
}

// The latch of the side the swing is on: 0x4000 for a negative swing.
void LatchSide(Player* p, float swing) {
    p->m_grappleFlags |= swing < 0.0f ? kLatchNegative : kLatchPositive;
    // A latch uses up the pending reversal and restarts its frame count. The other side's bit is
    // left set here; the release test in the swing routine drops it.
    p->m_grappleFlags &= ~kReversalPending;
    p->m_swingCounter = 0;
}

// r of the pump: its band by rope length L (below the first break, below the
// second, then up to the rope's length), interpolated across the band and
// kept within the band's two forces. A band of no width gives its first force.
float PumpFactor(const PlayerObjectData& data, const PlayerSwingTuning& t, float length, float ropeLength) {
    const float b0 = data.ropeLengthBands[0], b1 = data.ropeLengthBands[1];
    int band = 2;
    // Worked example: breaks at 4 and 8, length 5, forces 10 and 20 in the middle band. Then s is
    // (5 - 4) / 4 = 0.25 and the factor is 12.5.
    float from = b1, to = ropeLength;
    if (length < b0) {
        band = 0;
        from = 0.0f;
        to = b0;
    } else if (length < b1) {
        band = 1;
        from = b0;
        to = b1;
    }
    const float lo = t.pumpForces[band * 2], hi = t.pumpForces[band * 2 + 1];
    const float width = to - from;
    const float s = width > 0.0f ? (length - from) / width : 0.0f;
    // A length beyond the rope's own makes s greater than 1, and the clamp then holds the factor
    // at the band's second force. The bounds are sorted because a band's forces may fall as well
    // as rise, and std::clamp needs them in order.
    return std::clamp(lo + (hi - lo) * s, std::min(lo, hi), std::max(lo, hi));
}

}  // namespace

void PSCAF_Rope_Swing(Agent* agent) {
    if (agent == nullptr || agent->owner == nullptr || agent->player == nullptr || Replica(agent->owner)) return;
    Instance* instance = agent->owner;
    Player* p = agent->player;
    const GrappleHold hold = PLAYER_GetGrappleHold(instance);
    if (hold.item == nullptr || hold.rope == nullptr || p->m_swingPlane.valid == 0) return;
    GrappleRope& rope = *hold.rope;
    if (rope.m_userBody == nullptr || rope.anchorBody == nullptr) return;
    const PlayerObjectData* dataPtr = PLAYER_GetObjectData(instance);
    if (dataPtr == nullptr) return;
    const PlayerObjectData& data = *dataPtr;
    const PlayerSwingTuning& t = PLAYER_SwingTuningOf(&data);
    Body* user = rope.m_userBody;

    // 1-3: the swing, the rope and the stick in the swing plane.
    const float swing = rope.GetSwingAngle(p->m_swingPlane);
    // The tuning value is in degrees, while the swing angle it is compared with is in radians.
    const float limit = t.swingLimit * kDegrees;
    const Vector3 n = GrappleNormalised(GrappleXyz(p->m_swingPlane.normal));
    const Vector3 ropeVec = qel::Vector3DiffXYZ(rope.anchorBody->GetPosition(), user->GetPosition());
    const float length = qel::Vector3Length(ropeVec);
    const Vector3 ropeDir = GrappleNormalised(ropeVec);
    const Vector3 stick = GrappleXyz(p->m_ropeStick);
    const Vector3 ropeIn = GrappleNormalised(GrappleInPlane(ropeDir, n));
    const Vector3 stickIn = GrappleNormalised(GrappleInPlane(stick, n));
    // The stick's signed part at right angles to the rope within the plane. It grows with the
    // stick's length; its sign picks the side here and the pump's direction below.
    const float across = qel::Vector3Dot(GrappleCross(n, ropeDir), stick);
    // If either projection vanishes there is no angle to measure, so class and side keep their
    // values from an earlier frame.
    if (!qel::Vector3IsZero(ropeIn) && !qel::Vector3IsZero(stickIn)) {
        // Rounding can take the dot product of two unit vectors just past 1, where acos gives NaN,
        // hence the clamp. With cones of 30 and 40 degrees, an angle of 20 gives class 4, 150
        // gives class 8 (above 140), and 90 gives 1 or 2 by the sign of across.
        const float f = std::acos(std::clamp(qel::Vector3Dot(ropeIn, stickIn), -1.0f, 1.0f)) / kDegrees;
        if (f < data.ropeStickCones[0])
            p->m_swingStickClass = 4;
        else if (f > 180.0f - data.ropeStickCones[1])
            p->m_swingStickClass = 8;
        else
            p->m_swingStickClass = across > 0.0f ? 2 : 1;
        p->m_swingSide = across > 0.0f ? 2 : 1;
    }
    // 4: below the dead zone there is no input.
    float m = qel::Vector3Length(stick);
    // Only m is cut to zero; the stick vector keeps its raw value for the directions and forces
    // below.
    if (m < t.stickDeadZone) m = 0.0f;
    const bool alongRope = qel::Vector3Dot(GrappleFlat(stick), GrappleFlat(ropeVec)) > 0.0f;

    // 5-7: past the limit the side latches once, the stick pushing outward
    // is pushed back; a pending reversal latches again after its frames; a
    // latch lets go back inside the release angle.
    if (std::fabs(swing) > limit) {
        // The suppress bit makes this happen once per trip past the limit; it is cleared as soon
        // as the swing is back within it.
        if ((p->m_grappleFlags & kLatchSuppressed) == 0) {
            LatchSide(p, swing);
            p->m_grappleFlags |= kLatchSuppressed;
            if (alongRope) user->AddForce(qel::Vector3ScaledXYZ(stick, -t.limitPushBack));
        }
    } else {
        p->m_grappleFlags &= ~kLatchSuppressed;
    }
    // The count advances only while a reversal is pending. Counting from 0 with reversalFrames at
    // 10, the latch comes on the 11th such frame.
    if ((p->m_grappleFlags & kReversalPending) != 0 && ++p->m_swingCounter > t.reversalFrames) LatchSide(p, swing);
    // This runs after both places that latch, so a latch set this frame inside the release angle
    // is dropped at once. With a release of 5 degrees, a negative latch goes when the swing rises
    // above -5.
    const float release = t.latchReleaseAngle * kDegrees;
    if ((p->m_grappleFlags & kLatchNegative) != 0 && swing > -release)
        p->m_grappleFlags &= ~(kLatchNegative | kReversalPending);
    if ((p->m_grappleFlags & kLatchPositive) != 0 && swing < release)
        p->m_grappleFlags &= ~(kLatchPositive | kReversalPending);

    // 8: climbing, when the stick points along the facing's axis.
    const float a = qel::AngleWrapPi(qel::Vector3ToYaw(stick) - instance->rotation.z);
    // A larger tuning angle widens the cone: 30 degrees gives 1 - 0.5 = 0.5, which accepts a stick
    // within 60 degrees of the facing's axis, forward or back.
    const float climbCone = 1.0f - std::sin(t.climbCone * kDegrees);
    if (Property(p, kPropertyClimb) && m > 0.0f && std::fabs(std::cos(a)) > climbCone) {
        p->m_grappleFlags &= ~kClimbBits;
        // Inside the cone the rope moves only when the stick is nearer the axis than the side,
        // that is within 45 degrees. In the example above, a stick at 50 degrees stops the climb.
        if (std::fabs(std::sin(a) * m) < std::fabs(std::cos(a) * m)) {
            const float c = std::cos(a) * m;
            // The sign of c carries into the rate: a full stick straight back gives c = -1 and a
            // rate of minus climbRates[1].
            rope.climbRate = c * (c > 0.0f ? t.climbRates[0] : t.climbRates[1]);
            p->m_grappleFlags |= c > 0.0f ? kClimbUp : kClimbDown;
        } else {
            rope.climbRate = 0.0f;
        }
        p->m_swingWords[0] = p->m_swingWords[1] = 0;
    } else {
        // 9: the pump.
        if (std::fabs(swing) > t.pumpWindow * kDegrees && across * swing < 0.0f && !alongRope && m > 0.0f)
            p->m_grappleFlags |= kReversalPending;
        float pump = 0.0f;
        if (std::fabs(across) > kPumpEpsilon) {
            pump = across > 0.0f ? 1.0f : -1.0f;
            // The pump bits are replaced only when there is a side to record, so a stick in line
            // with the rope leaves the last direction standing.
            p->m_grappleFlags = (p->m_grappleFlags & ~kPumpBits) | (pump > 0.0f ? kPumpPositive : kPumpNegative);
        }
        // A latch blocks the pump of its own sign, so the player cannot drive further out on the
        // side already latched, while the opposite pump still works.
        const bool latchedAgainst = (pump < 0.0f && (p->m_grappleFlags & kLatchNegative) != 0) ||
                                    (pump > 0.0f && (p->m_grappleFlags & kLatchPositive) != 0);
        if (Property(p, kPropertyPump) && pump != 0.0f && m > 0.0f && !latchedAgainst) {
            const float r = PumpFactor(data, t, length, rope.m_totalLength);
            const Vector3 along = GrappleNormalised(GrappleCross(ropeDir, PLAYER_Forward(instance)));
            // Multiplying by the mass makes the factor an acceleration, so heavy and light bodies
            // gain speed alike.
            user->AddForce(qel::Vector3ScaledXYZ(along, user->GetMass() * r * pump));
        }
        // A cap of zero or less turns this off. Otherwise the body's whole linear velocity is
        // replaced, not limited.
        const float cap = t.stickSpeeds[2];
        if (cap > 0.0f && qel::Vector3Length(stick) > cap)
            user->SetLinearVelocity(qel::Vector3ScaledXYZ(GrappleNormalised(stick), cap));
    }

    // 10: idle damping, and the brake after a while without input.
    if ((p->m_grappleFlags & kHold) == 0) {
        if (m > 0.0f) {
            user->SetLinearDamping(kIdleDamping);
            p->m_swingBrakeFrames = 0;
        } else if (qel::Vector3IsZero(n)) {
            user->SetLinearDamping(kIdleDamping);
            p->m_swingBrakeFrames = 0;
        } else if (++p->m_swingBrakeFrames > t.brakeFrames && across * swing > 0.0f) {
            user->AddForce(qel::Vector3ScaledXYZ(stick, -t.brakeForce));
            user->SetLinearDamping(kBrakeDamping);
        }
    }
    // 11.
    if (qel::Vector3Length(GrappleXyz(p->m_swingVelocity)) > qel::Vector3Length(stick))
        p->m_grappleFlags |= kStoredLonger;
    else
        p->m_grappleFlags &= ~kStoredLonger;
    // 12: the rope's user end at the hand.
    rope.SetUserEnd(instance, data.attachBone,
                    qel::Vector3Length(qel::Vector3DiffXYZ(user->GetPosition(), GrappleXyz(p->m_swingPlane.origin))));
}

namespace {

constexpr int32_t kPropertyTurnInTransition = 194;
constexpr int32_t kPropertyTurnSettled = 195;
// In radians, about 5.7 and 90 degrees: the yaw changes that a running turn takes in lie between
// them.
constexpr float kTurnTickMin = 0.1f, kTurnTickMax = 1.5708f;
constexpr float kTurnSpeedSlack = 56.8889f, kTurnSpeedFloor = 341.333f;

// The way the swing plane faces the player: its normal, reversed while the
// plane is set; zero without one.
Vector3 SwingPlaneDirection(const Player* p) {
    Vector3 d = GrappleXyz(p->m_swingPlane.normal);
    if (p->m_swingPlane.valid != 0) qel::Vector3Negate(d, d);
    d.w = 0.0f;
    return d;
}

}  // namespace

// Starts the turn toward the plane, or marks it as put off when a transition is running and
// property 194 forbids turning in one.
void PSCAF_Rope_BeginTurn(Agent* agent) {
    if (agent == nullptr || agent->owner == nullptr || agent->player == nullptr) return;
    Player* p = agent->player;
    const Vector3 d = SwingPlaneDirection(p);
    if (qel::Vector3IsZero(d)) return;
    if (!SCActivity_Bool(agent, kPropertyTurnInTransition, true) && PSCAF_InTransition(agent)) {
        // A nonzero angle together with the stand mode is the mark PSCAF_Rope_Turn looks for once
        // the transition is over, to start the turn then.
        p->turnTargetAngle = kPi;
        SetPlayerMoveMode(p, kMoveModeStand);
        return;
    }
    PSCAF_BeginTurnWholeDuration(agent, qel::Vector3ToYaw(d), SCActivity_Bool(agent, kPropertyTurnSettled, true));
}

void PSCAF_Rope_Turn(Agent* agent) {
    if (agent == nullptr || agent->owner == nullptr || agent->player == nullptr || Replica(agent->owner)) return;
    Player* p = agent->player;
    const GrappleHold hold = PLAYER_GetGrappleHold(agent->owner);
    if (hold.item == nullptr || hold.hooked == nullptr) return;
    const Vector3 d = SwingPlaneDirection(p);
    if (qel::Vector3IsZero(d)) return;
    const bool inTransition = PSCAF_InTransition(agent);
    const bool turnInTransition = SCActivity_Bool(agent, kPropertyTurnInTransition, true);
    const bool turnSettled = SCActivity_Bool(agent, kPropertyTurnSettled, true);
    // Each phase has its own property: 194 permits the turn during a transition, 195 outside one.
    if (inTransition ? !turnInTransition : !turnSettled) return;
    if (!inTransition) {
        // Picks up a start that PSCAF_Rope_BeginTurn put off; now that no transition runs, the
        // call reaches the real start.
        if (!turnInTransition && p->turnTargetAngle != 0.0f && p->moveMode == kMoveModeStand) {
            PSCAF_Rope_BeginTurn(agent);
            return;
        }
        if (p->keepAnimation != 0 && !turnInTransition && turnSettled)
            p->keepAnimation = 0;
        else if (p->keepAnimation == 0 && turnInTransition && !turnSettled)
            p->keepAnimation = 1;
    }
    // 1: the published steering vector eases toward the plane's way.
    const float yaw = qel::Vector3ToYaw(d);
    Vector3 want;
    qel::Vector3FromHeading(want, yaw);
    // A frameTime of 1 closes a quarter of the remaining gap; the clamp stops a long frame from
    // overshooting.
    const float t = std::clamp(gGT.frameTime * 0.25f, 0.0f, 1.0f);
    Vector4& s = agent->motion.steering;
    s = Vector4(s.x + (want.x - s.x) * t, s.y + (want.y - s.y) * t, s.z + (want.z - s.z) * t, 0.0f);
    qel::Quat q;
    qel::QuatFromEuler(q, agent->owner->rotation);
    // The conjugate undoes the owner's rotation, so the animation receives the steering vector in
    // the player's own axes.
    const Vector3 local = qel::QuatRotated(qel::QuatConjugated(q), Vector3(s.x, s.y, s.z));
    ANIM_SetSteeringVector(Vector4(local.x, local.y, local.z, 0.0f));
    // 2-5: a turn under way takes the plane's new yaw into its angle and speed.
    float delta = qel::AngleWrapPi(yaw - agent->motion.targetHeading);
    // A zero angle means no turn is running, and it would also be the divisor in the speed step
    // below.
    if (delta == 0.0f || p->turnTargetAngle == 0.0f) return;
    const float bound = std::max(p->targetSpeed + kTurnSpeedSlack, kTurnSpeedFloor);
    // A change against the running turn is taken the long way round: during a positive turn, -0.5
    // becomes about 5.78, which the size test then rejects.
    if (delta < -kTurnTickMin && p->turnTargetAngle > 0.0f) delta += 2.0f * kPi;
    if (delta > kTurnTickMin && p->turnTargetAngle < 0.0f) delta -= 2.0f * kPi;
    const float size = std::fabs(delta);
    // Returning here leaves targetHeading alone, so small drifts add up: at 0.04 a frame, the
    // third frame's 0.12 is taken.
    if (!(size > kTurnTickMin && size < kTurnTickMax)) return;
    // Speed grows in step with the angle, which keeps the turn's duration: angle 1.0, speed 200
    // and delta 0.5 give 300, under the bound of 341.333. It must come before the next line, since
    // it divides by the old angle.
    p->targetSpeed = std::clamp(p->targetSpeed + p->targetSpeed / p->turnTargetAngle * delta, 0.0f, bound);
    p->turnTargetAngle += delta;
    agent->motion.targetHeading = yaw;
}
