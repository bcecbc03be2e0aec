/*
 * Feeds the grapple animations: it tracks the swing velocity and aim point, and turns them into
 * blend parameters and playback rates on the agent's AnimProcessor. PSCAF_P_Grapple_AimTrack
 * refreshes the velocity, and the wall-run and lateral functions read it. For a player with a
 * remote controller in an online session, blend values come from the replicated ones instead of
 * being computed. The blends that ease read their previous value back from the processor, so
 * writes to blendParams by other code change where they continue from.
 */
#include "game/statecontrol/sc_grapple_animation.h"

#include <algorithm>
#include <cmath>

#include "anim/anim_component.h"
#include "core/debug/debug_channels.h"
#include "core/math/quat.h"
#include "core/math/scalar.h"
#include "game/gear/aim_pose_model.h"
#include "game/player/grapple_contact.h"
#include "game/gear/grapple_rope.h"
#include "game/traversal/markup_attach_helpers.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/player_post_physics.h"
#include "game/player/player_targeting.h"
#include "game/player/sc_activity_reads.h"
#include "game/statecontrol/sc_grapple_probes.h"
#include "game/statecontrol/sc_support_routines.h"
#include "game/player/state_control.h"
#include "input/input_controller.h"
#include "instance/record/instance.h"
#include "instance/record/instance_target_points.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "physics/physics_proxy.h"
#include "game/player/player_accessors.h"

using qel::Vector3;

namespace {

constexpr int32_t kEitherAgent = 2;
constexpr int32_t kIdRunFirstStep = 131;
constexpr int32_t kPropertyHoldSwingVelocity = 219;
constexpr int32_t kPropertyLateralOnEntry = 53;
constexpr uint32_t kFlagTugFailed = 0x400;
constexpr uint32_t kGrappleButton = 0x4;
constexpr float kAimStickMinimum = 0.25f;
// How far ahead the free aim point is placed when neither a rope nor a target gives one.
constexpr float kAimReach = 1580.25f;
constexpr float kAimEyeHeight = 63.21f;
// 45 degrees in radians, the angle at which the side blend is full.
constexpr float kEighthTurn = 0.78539819f;
constexpr float kDegrees = 0.017453292f;

// Takes out the part of v along n, leaving what lies in the plane; n must have length 1. (3, 4, 0)
// without (1, 0, 0) is (0, 4, 0), and a zero n leaves v unchanged.
Vector3 Without(const Vector3& v, const Vector3& n) {
    return qel::Vector3DiffXYZ(v, qel::Vector3ScaledXYZ(n, qel::Vector3Dot(v, n)));
}

}  // namespace

// Puts back the normal rate that the wall-run activities change on the same processor.
void PSCAF_X_Grapple_ResetPlaySpeed(Agent* agent) {
    if (agent == nullptr) return;
    if (AnimProcessor* processor = agent->Processor()) processor->SetPlaybackRate(1.0f);
}

// Runs the per-frame activity of one link straight away on entry, so its effect does not wait for
// the first frame. A link that names this function itself is skipped, since calling it would
// recurse without end.
void PSCAF_E_Grapple_RunFirstStep(Agent* agent) {
    if (agent == nullptr) return;
    const SCActivityFunction step = agent->links[kIdRunFirstStep].activities[kSCPerFrame];
    if (step != nullptr && step != &PSCAF_E_Grapple_RunFirstStep) step(agent);
}

void PSCAF_A_Grapple_AimStart(Agent* agent) {
    Instance* instance = agent != nullptr ? agent->owner : nullptr;
    Player* p = agent != nullptr ? agent->player : nullptr;
    if (instance == nullptr || p == nullptr || PLAYER_GetGrappleHold(instance).item == nullptr) return;
    // Set before the physics test, so a player without a proxy still counts as having the grapple
    // raised.
    p->m_grappleRaised = 1;
    if (instance->physicsProxy == nullptr) return;
    // A negative id is an empty slot, and an id the proxy does not know is passed over.
    for (int32_t id : p->m_grapplePrims)
        if (id >= 0)
            if (CollisionPrim* prim = instance->physicsProxy->FindCollisionPrim(id)) prim->Disable();
}

// Samples the swing velocity and the aim point that other grapple activities read.
void PSCAF_P_Grapple_AimTrack(Agent* agent) {
    Instance* instance = agent != nullptr ? agent->owner : nullptr;
    Player* p = agent != nullptr ? agent->player : nullptr;
    if (instance == nullptr || p == nullptr || PLAYER_GetGrappleHold(instance).item == nullptr) return;
    // The failure mark from the tug or the reel stays while the grapple button is held. Letting go
    // clears it, as does losing input or the controller.
    if ((p->m_grappleFlags & kFlagTugFailed) != 0) {
        const InputController* c = p->GetInputController();
        if (!p->IsInputEnabled() || c == nullptr || !c->AnyButtonInState(kGrappleButton))
            p->m_grappleFlags &= ~kFlagTugFailed;
    }
    bool hold = false;
    p->GetSCPropertyBool(kPropertyHoldSwingVelocity, &hold, kEitherAgent);
    // With the property set both velocities stay frozen, so their comparison in
    // PSCAF_P_Grapple_Swing is frozen too.
    if (!hold) {
        // Must come before the new sample is stored, or both would be equal and the swing would
        // never appear to slow.
        p->m_prevSwingVelocity = p->m_swingVelocity;
        Vector3 v;
        PLAYER_GetSwingVelocity(instance, v);
        p->m_swingVelocity = qel::Vector4(v.x, v.y, v.z, 0.0f);
    }
    Vector3 aim;
    p->m_grappleAimPoint = PLAYER_GetGrappleAimPoint(aim, instance);
}

// Tries its sources in a fixed order: the end of an anchored rope, the stored point while
// targeting holds it, the item's target, and last the stick or the player's facing. The result is
// both written to out and returned; without an item or a player it is zero.
Vector3 PLAYER_GetGrappleAimPoint(Vector3& out, Instance* instance) {
    out = Vector3();
    const GrappleHold hold = PLAYER_GetGrappleHold(instance);
    Player* p = INSTANCE_GetPlayer(instance);
    if (hold.item == nullptr || p == nullptr) return out;
    if (hold.rope != nullptr && hold.rope->anchor.Get() != nullptr) {
        hold.rope->GetEndPoint(instance, out);
        return out;
    }
    // Returns the point stored earlier, so PSCAF_P_Grapple_AimTrack writes the same point back and
    // the aim stands still.
    if (p->m_targeting != nullptr && p->m_targeting->TestFlag11()) {
        out = p->m_grappleAimPoint;
        out.w = 0.0f;
        return out;
    }
    // The item's aim target: the target point its reference names (the
    // instance's own position when none carries that value); a target gone
    // aims nowhere.
    if (const GrappleTargetRecord* target = GRAPPLE_GetAimTarget(hold.item); target != nullptr && target->instance.instance != nullptr) {
        // If the target has gone, out is still zero, which PLAYER_GrappleAimPoseValues takes as no
        // aim.
        if (const Instance* aimed = target->instance.Get())
            if (!INSTANCE_GetTargetPointPosition(out, aimed, target->markerKey)) out = aimed->position;
        out.w = 0.0f;
        return out;
    }
    const float x = p->GetAimAxisX(), y = p->GetAimAxisY();
    Vector3 direction;
    // The length is tested, not each axis: 0.3 and 0.4 make 0.5 and steer the aim, while a slight
    // tilt falls back to the player's facing.
    if (std::sqrt(x * x + y * y) > kAimStickMinimum && p->m_targeting != nullptr)
        direction = p->m_targeting->ScreenToWorld(x, y);
    else
        direction = PLAYER_Forward(instance);
    out = instance->position + qel::Vector3ScaledXYZ(direction, kAimReach);
    out.w = 0.0f;
    return out;
}

// Turns the aim point into two pose values within [-1, 1]: a horizontal one from the pose model
// and a vertical one from the angle above or below eye height. When it returns false, out is
// untouched, so the caller has to fill it beforehand.
bool PLAYER_GrappleAimPoseValues(Instance* instance, const AimPoseModelSet* set, int32_t animation, float itemLimit,
                                 float playerLimit, float out[2]) {
    Player* p = INSTANCE_GetPlayer(instance);
    const GrappleHold hold = PLAYER_GetGrappleHold(instance);
    if (p == nullptr || hold.item == nullptr) return false;
    Vector3 target;
    // An anchored rope whose end point cannot be had falls through to the general aim point.
    if (hold.rope == nullptr || hold.rope->anchor.Get() == nullptr || !hold.rope->GetEndPoint(instance, target))
        PLAYER_GetGrappleAimPoint(target, instance);
    if (qel::Vector3IsZero(target)) return false;
    const AimPoseModel* model = AimPoseModelSet::FindByAnim(set, animation);
    // The model with key 0 serves animations that have none of their own.
    if (model == nullptr) model = AimPoseModelSet::FindByKey(set, 0);
    if (model == nullptr) {
        QEL_DPRINTF(g_dcSCCondition, "Grapple aim pose: no model for animation %d nor of key 0\n", animation);
        return false;
    }
    const Vector3 eye = instance->position + Vector3(0.0f, 0.0f, kAimEyeHeight);
    const Vector3 l = qel::Vector3DiffXYZ(target, eye);
    float h[2];
    // The model gets the direction in the player's own frame, so the pose does not depend on his
    // heading. Of its two results, the first alone is used below.
    AimPoseModel::Evaluate(model, p->RotateToLocal(l), h);
    const float angle = std::atan2(l.z, qel::Vector3LengthXY(l));
    // The item's limit wins when it is above 0; both limits are in degrees.
    const float limit = (itemLimit > 0.0f ? itemLimit : playerLimit) * kDegrees;
    float v = 0.0f;
    // The sign is turned, so aiming up is negative: 30 degrees up with a limit of 60 gives -0.5. A
    // limit of 0 leaves v at 0 and avoids the division.
    if (limit > 0.0f) v = std::clamp(std::clamp(-angle, -limit, limit) / limit, -1.0f, 1.0f);
    out[0] = std::clamp(h[0], -1.0f, 1.0f);
    out[1] = v;
    return true;
}

// Writes the aim pose to the first two blend parameters. A remote player gets the replicated pair
// and leaves early, before any aim is worked out.
void PSCAF_P_Grapple_AimPose(Agent* agent) {
    Instance* instance = agent != nullptr ? agent->owner : nullptr;
    if (instance == nullptr) return;
    AnimProcessor* processor = agent->Processor();
    const NetworkManagerPC* net = GetNetworkManager();
    if (net != nullptr && net->IsInOnlineSession()) {
        if (const PlayerRemoteController* remote =
                PlayerRemoteController::Of(instance)) {
            if (processor != nullptr) {
                processor->blendParams[0] = remote->replicatedBlend[0];
                processor->blendParams[1] = remote->replicatedBlend[1];
            }
            return;
        }
    }
    const Instance* item = PLAYER_GetGrappleHold(instance).item;
    if (item == nullptr) return;
    // Stays 0, 0 when there is no aim or no model, which moves the pose to its middle instead of
    // keeping the last one.
    float values[2] = {0.0f, 0.0f};
    const float playerLimit = PLAYER_SwingTuningOf(PLAYER_GetObjectData(instance)).aimVerticalLimit;
    PLAYER_GrappleAimPoseValues(instance, GRAPPLE_GetAimPoseModels(item),
                                processor != nullptr ? processor->GetCurrentAnimIndex() : -1,
                                GRAPPLE_GetAimVerticalLimit(item), playerLimit, values);
    if (processor != nullptr) {
        processor->blendParams[0] = values[0];
        processor->blendParams[1] = values[1];
    }
}

// Measures, within the wall's plane, the signed angle from dIn to wIn as a share of 45 degrees,
// then moves previous toward it. With n (1, 0, 0), d (0, 0, 1) and w 22.5 degrees toward plus y,
// the target is 0.5; toward minus y it is -0.5. From a previous 0.2 with a limit of 0.1, the first
// result is 0.3.
float PLAYER_GrappleSideBlend(const Vector3& n, const Vector3& dIn, const Vector3& wIn, float previous, float limit) {
    const Vector3 d0 = Without(dIn, n), w0 = Without(wIn, n);
    float q = 0.0f;
    // If either vector is zero or runs along the normal, it has no direction in the plane; the
    // target is then 0 and the blend eases back.
    if (qel::Vector3CanNormalize(d0) && qel::Vector3CanNormalize(w0)) {
        Vector3 d, w;
        qel::Vector3GetNormalized(d0, d);
        qel::Vector3GetNormalized(w0, w);
        q = std::acos(std::clamp(qel::Vector3Dot(d, w), -1.0f, 1.0f)) / kEighthTurn;
        Vector3 away, side;
        qel::Vector3Negate(away, n);
        qel::Vector3Cross(side, away, d);
        // acos gives no side, so the sign comes from the in-plane axis at right angles to d.
        if (qel::Vector3Dot(side, w) < 0.0f) q = -q;
    }
    // Opposite directions come to 4 before this; from 45 degrees on the blend is full.
    q = std::clamp(q, -1.0f, 1.0f);
    // The absolute value keeps the lower bound at or below the upper one, which std::clamp
    // requires. The limit applies per call, without regard to frame time.
    const float step = std::fabs(limit);
    return std::clamp(q, previous - step, previous + step);
}

// Maps a speed to a playback rate held between slow and fast.
float PLAYER_GrappleRangeSpeed(float speed, float bottom, float top, float slow, float fast) {
    const float width = top - bottom;
    // Keeps the division off a range of no width; written as a negated test, it also catches a
    // width that is not a number.
    if (!(std::fabs(width) > 0.0f)) return slow;
    const float rate = speed / width * (fast - slow) + slow;
    // The bounds are sorted, so a tuning whose slow rate is above its fast one still gives
    // std::clamp a valid range.
    return std::clamp(rate, std::min(slow, fast), std::max(slow, fast));
}

namespace {

// Handed out by reference when a player has no swing tuning, so it has to live as long as the
// program.
const PlayerSwingTuning kNoSwingTuning{};

// The partner's controller of a player it drives in an online session.
const PlayerRemoteController* PartnerController(const Instance* instance) {
    // Callers take null as the sign to compute the values here; that covers offline play as well.
    const NetworkManagerPC* net = GetNetworkManager();
    if (instance == nullptr || net == nullptr || !net->IsInOnlineSession()) return nullptr;
    return PlayerRemoteController::Of(instance);
}

Vector3 Xyz(const qel::Vector4& v) { return Vector3(v.x, v.y, v.z); }
Vector3 NormalOf(const GrappleContact& c) { return Vector3(c.normal.x, c.normal.y, c.normal.z); }

const PlayerSwingTuning& TuningOf(const Agent* agent) {
    return PLAYER_SwingTuningOf(agent != nullptr ? PLAYER_GetObjectData(agent->owner) : nullptr);
}

// The wall the wall-run blend measures against: the contact, else the
// alternative one, else none (zero).
Vector3 WallRunNormal(const Player* p) {
    if (p->m_grappleContact.found != 0) return NormalOf(p->m_grappleContact);
    if (p->m_grappleContactAlt.found != 0) return NormalOf(p->m_grappleContactAlt);
    return Vector3();
}

}  // namespace

// Always gives a usable reference, so callers need no test for missing data or an unresolved
// tuning.
const PlayerSwingTuning& PLAYER_SwingTuningOf(const PlayerObjectData* data) {
    const PlayerSwingTuning* t = data != nullptr ? data->swingTuning.Get() : nullptr;
    return t != nullptr ? *t : kNoSwingTuning;
}

// Plays the wall run at a rate that follows the swing speed. There is no remote branch: a
// partner's player gets his rate from his swing velocity in the same way.
void PSCAF_P_Grapple_WallRunSpeed(Agent* agent) {
    Instance* instance = agent != nullptr ? agent->owner : nullptr;
    Player* p = agent != nullptr ? agent->player : nullptr;
    if (instance == nullptr || p == nullptr || PLAYER_GetGrappleHold(instance).item == nullptr) return;
    AnimProcessor* processor = agent->Processor();
    if (processor == nullptr) return;
    Vector3 v = Xyz(p->m_swingVelocity);
    const GrappleContact* c = PlayerSC_TuningBlockByProperty215(instance, p->m_grappleContact, p->m_grappleContactAlt,
                                                               p->m_grappleBelowWall, p->m_grappleContactAux);
    // Motion into or away from the wall is not running, so it is left out; without a contact the
    // full speed counts.
    if (c->found != 0) v = Without(v, NormalOf(*c));
    const PlayerSwingTuning& t = TuningOf(agent);
    processor->SetPlaybackRate(PLAYER_GrappleRangeSpeed(qel::Vector3Length(v), t.wallRunRange[0], t.wallRunRange[1],
                                                        t.wallRunSpeeds[0], t.wallRunSpeeds[1]));
}

// Sets both the lean and the rate of the run. The remote branch comes before the rope checks, so a
// partner's player needs no hooked object or bodies here.
void PSCAF_P_Grapple_WallRunBlend(Agent* agent) {
    Instance* instance = agent != nullptr ? agent->owner : nullptr;
    Player* p = agent != nullptr ? agent->player : nullptr;
    if (instance == nullptr || p == nullptr) return;
    AnimProcessor* processor = agent->Processor();
    if (processor == nullptr) return;
    const PlayerSwingTuning& t = TuningOf(agent);
    // Shared by the remote and the local path, so both use the same range of tuning.
    auto speed = [&](float m) {
        return PLAYER_GrappleRangeSpeed(m, t.ropeWalkRange[0], t.ropeWalkRange[1], t.ropeWalkSpeeds[0],
                                        t.ropeWalkSpeeds[1]);
    };
    if (const PlayerRemoteController* remote = PartnerController(instance)) {
        processor->blendParams[0] = remote->replicatedBlend[0];
        processor->SetPlaybackRate(speed(qel::Vector3Length(Xyz(p->m_swingVelocity))));
        return;
    }
    const GrappleHold hold = PLAYER_GetGrappleHold(instance);
    if (hold.item == nullptr || hold.hooked == nullptr || hold.rope == nullptr) return;
    const GrappleRope& rope = *hold.rope;
    if (rope.m_userBody == nullptr || rope.anchorBody == nullptr) return;
    // Zero when no wall is found. Nothing is then projected out, and the side test gives 0, so the
    // blend's target is not negative.
    const Vector3 n = WallRunNormal(p);
    // From the anchor to the body; PSCAF_P_Grapple_WallRunUpper takes the opposite direction.
    const Vector3 d = qel::Vector3DiffXYZ(rope.m_userBody->GetPosition(), rope.anchorBody->GetPosition());
    const Vector3 w = Xyz(p->m_swingVelocity);
    // Passes in the value already on the processor, which is what makes the limit act from frame
    // to frame.
    processor->blendParams[0] = PLAYER_GrappleSideBlend(n, d, w, processor->blendParams[0], t.blendRateLimit);
    processor->SetPlaybackRate(speed(qel::Vector3Length(Without(w, n))));
}

void PSCAF_P_Grapple_WallRunUpper(Agent* agent) {
    Instance* instance = agent != nullptr ? agent->owner : nullptr;
    Player* p = agent != nullptr ? agent->player : nullptr;
    if (instance == nullptr || p == nullptr) return;
    AnimProcessor* processor = agent->Processor();
    if (processor == nullptr) return;
    const PlayerSwingTuning& t = TuningOf(agent);
    // Worked out before the remote branch, because both paths set the same rate; here the full
    // swing speed counts, wall part included.
    const float rate = PLAYER_GrappleRangeSpeed(qel::Vector3Length(Xyz(p->m_swingVelocity)), t.upperWallRunRange[0],
                                                t.upperWallRunRange[1], t.upperWallRunSpeeds[0],
                                                t.upperWallRunSpeeds[1]);
    if (const PlayerRemoteController* remote = PartnerController(instance)) {
        processor->blendParams[0] = remote->replicatedBlend[0];
        processor->SetPlaybackRate(rate);
        return;
    }
    const GrappleHold hold = PLAYER_GetGrappleHold(instance);
    if (hold.item == nullptr || hold.hooked == nullptr || hold.rope == nullptr) return;
    const GrappleRope& rope = *hold.rope;
    if (rope.m_userBody == nullptr || rope.anchorBody == nullptr) return;
    const Vector3 n = NormalOf(p->m_grappleContact);
    const Vector3 d = qel::Vector3DiffXYZ(rope.anchorBody->GetPosition(), rope.m_userBody->GetPosition());
    qel::Quat q;
    qel::QuatFromEuler(q, instance->rotation);
    // The animations' forward turned by the player's rotation. This blend compares the rope with
    // where the player faces, not with where he moves.
    const Vector3 facing = qel::QuatRotated(q, Vector3(0.0f, -1.0f, 0.0f));
    processor->blendParams[0] = PLAYER_GrappleSideBlend(n, d, facing, processor->blendParams[0], t.blendRateLimit);
    processor->SetPlaybackRate(rate);
}

namespace {

// The lateral blend's target before its scale: the swing speed along the
// wall below, signed by the side of the rope it moves to; 0 without that
// wall or the rope's user body.
float LateralValue(Instance* instance, const Player* p) {
    // With a wall normal of (1, 0, 0) and the rope straight up, a velocity of (50, 30, 40) loses
    // its 50 and gives +50, the length of (0, 30, 40). With y at -30 the result is -50.
    const GrappleHold hold = PLAYER_GetGrappleHold(instance);
    if (hold.item == nullptr || hold.rope == nullptr || hold.rope->m_userBody == nullptr) return 0.0f;
    if (p->m_grappleBelowWall.found == 0) return 0.0f;
    const Vector3 n = NormalOf(p->m_grappleBelowWall);
    Vector3 end;
    if (!hold.rope->GetEndPoint(instance, end)) return 0.0f;
    // Rope and velocity are both laid into the wall's plane, so the side is judged along the wall.
    const Vector3 d = Without(qel::Vector3DiffXYZ(end, hold.rope->m_userBody->GetPosition()), n);
    const Vector3 w = Without(Xyz(p->m_swingVelocity), n);
    const float value = qel::Vector3Length(w);
    Vector3 away, side;
    qel::Vector3Negate(away, n);
    qel::Vector3Cross(side, away, d);
    return qel::Vector3Dot(side, w) < 0.0f ? -value : value;
}

// The lateral blend: the replicated value for a partner's player; else
// value / full scale within [-1, 1] (a full scale not above 0 gives 0),
// at once or moved from the previous value by at most the rate limit.
void LateralBlend(Agent* agent, bool compute, bool limited) {
    Instance* instance = agent != nullptr ? agent->owner : nullptr;
    Player* p = agent != nullptr ? agent->player : nullptr;
    if (instance == nullptr || p == nullptr) return;
    AnimProcessor* processor = agent->Processor();
    if (processor == nullptr) return;
    // Comes before the compute test, so a remote player gets his replicated value even when the
    // entry property is off.
    if (const PlayerRemoteController* remote = PartnerController(instance)) {
        processor->blendParams[0] = remote->replicatedBlend[0];
        return;
    }
    // Leaves the parameter as it is, unlike a target of 0, which would centre it.
    if (!compute) return;
    const PlayerSwingTuning& t = TuningOf(agent);
    const float scale = t.lateralFullScale;
    // A value of 50 with a full scale of 200 gives 0.25; 300 would be cut to 1.
    const float target = scale > 0.0f ? std::clamp(LateralValue(instance, p) / scale, -1.0f, 1.0f) : 0.0f;
    if (!limited) {
        processor->blendParams[0] = target;
        return;
    }
    const float step = std::fabs(t.blendRateLimit);
    const float previous = processor->blendParams[0];
    // The step is measured from the processor's current value: from 0 toward 0.25 with a limit of
    // 0.1, three calls give 0.1, 0.2 and 0.25.
    processor->blendParams[0] = std::clamp(target, previous - step, previous + step);
}

}  // namespace

// On entry the blend jumps straight to its target if the property asks for it, so the state does
// not have to ease in from a value left by an earlier animation.
void PSCAF_A_Grapple_LateralBlend(Agent* agent) {
    LateralBlend(agent, agent != nullptr && SCActivity_Bool(agent, kPropertyLateralOnEntry, false), false);
}

// Computes on each call whatever the entry property says, and moves by at most the rate limit.
void PSCAF_P_Grapple_LateralBlendStep(Agent* agent) { LateralBlend(agent, true, true); }
