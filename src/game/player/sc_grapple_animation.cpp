/*
 * Runs the animation side of the player's grapple. Each frame PSCAF_P_Grapple_AimTrack stores the
 * swing velocity and aim point on the player, and PSCAF_P_Grapple_AimPose turns the aim into two
 * blend parameters for the processor, or copies replicated ones for a remotely controlled player.
 * Both rely on PLAYER_GetGrappleAimPoint, and the aim functions do nothing locally unless a
 * grapple item is held. The side blend and range speed at the end are plain arithmetic on their
 * arguments.
 */
#include "game/player/sc_grapple_animation.h"

#include <algorithm>
#include <cmath>

#include "anim/anim_component.h"
#include "core/debug/debug_channels.h"
#include "core/math/scalar.h"
#include "game/player/aim_pose_model.h"
#include "game/player/grapple_rope.h"
#include "game/player/markup_attach_helpers.h"
#include "game/player/player_manager.h"
#include "game/player/player_post_physics.h"
#include "game/player/player_targeting.h"
#include "game/player/sc_grapple_probes.h"
#include "game/player/state_control.h"
#include "input/input_controller.h"
#include "instance/instance.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "physics/physics_proxy.h"

using qel::Vector3;

namespace {

constexpr int32_t kEitherAgent = 2;
constexpr int32_t kIdRunFirstStep = 131;
constexpr int32_t kPropertyHoldSwingVelocity = 219;
constexpr uint32_t kFlagTugFailed = 0x400;
constexpr uint32_t kGrappleButton = 0x4;
constexpr float kAimStickMinimum = 0.25f;
constexpr float kAimReach = 1580.25f;
constexpr float kAimEyeHeight = 63.21f;
constexpr float kEighthTurn = 0.78539819f;
constexpr float kDegrees = 0.017453292f;

// Removes the part of v that lies along n. This holds only for a unit n: (3, 4, 5) against (0, 0,
// 1) leaves (3, 4, 0).
Vector3 Without(const Vector3& v, const Vector3& n) {
    return qel::Vector3DiffXYZ(v, qel::Vector3ScaledXYZ(n, qel::Vector3Dot(v, n)));
}

}  // namespace

void PSCAF_X_Grapple_ResetPlaySpeed(Agent* agent) {
    if (agent == nullptr) return;
    if (AnimProcessor* processor = agent->Processor()) processor->SetPlaybackRate(1.0f);
}

void PSCAF_E_Grapple_RunFirstStep(Agent* agent) {
    if (agent == nullptr) return;
    const SCActivityFunction step = agent->links[kIdRunFirstStep].activities[kSCPerFrame];
    // The linked slot can hold this very function; calling it then would recurse without end.
    if (step != nullptr && step != &PSCAF_E_Grapple_RunFirstStep) step(agent);
}

void PSCAF_A_Grapple_AimStart(Agent* agent) {
    Instance* instance = agent != nullptr ? agent->owner : nullptr;
    Player* p = agent != nullptr ? agent->player : nullptr;
    if (instance == nullptr || p == nullptr || PLAYER_GetGrappleHold(instance).item == nullptr) return;
    // Set before the physics proxy is checked, so a player without one still counts as having the
    // grapple raised.
    p->m_grappleRaised = 1;
    if (instance->physicsProxy == nullptr) return;
    for (int32_t id : p->m_grapplePrims)
        if (id >= 0)
            if (CollisionPrim* prim = instance->physicsProxy->FindCollisionPrim(id)) prim->Disable();
}

void PSCAF_P_Grapple_AimTrack(Agent* agent) {
    Instance* instance = agent != nullptr ? agent->owner : nullptr;
    Player* p = agent != nullptr ? agent->player : nullptr;
    if (instance == nullptr || p == nullptr || PLAYER_GetGrappleHold(instance).item == nullptr) return;
    // The failed-tug flag stays set while the button is held, and drops on the first frame the
    // button is up, input is disabled or there is no controller.
    if ((p->m_grappleFlags & kFlagTugFailed) != 0) {
        const InputController* c = p->GetInputController();
        if (!p->IsInputEnabled() || c == nullptr || !c->AnyButtonInState(kGrappleButton))
            p->m_grappleFlags &= ~kFlagTugFailed;
    }
    // False unless the property says otherwise, so a state without it samples the velocity every
    // frame.
    bool hold = false;
    p->GetSCPropertyBool(kPropertyHoldSwingVelocity, &hold, kEitherAgent);
    if (!hold) {
        // The old velocity has to be saved before the new one is written, or both fields would
        // hold the same sample.
        p->m_prevSwingVelocity = p->m_swingVelocity;
        Vector3 v;
        PLAYER_GetSwingVelocity(instance, v);
        p->m_swingVelocity = qel::Vector4(v.x, v.y, v.z, 0.0f);
    }
    // A separate local is needed: PLAYER_GetGrappleAimPoint zeroes its output first and may then
    // read m_grappleAimPoint, so passing the field itself would wipe the point it wants to keep.
    Vector3 aim;
    p->m_grappleAimPoint = PLAYER_GetGrappleAimPoint(aim, instance);
}

// Picks the first source that applies: the end of an anchored rope, the stored point while the
// targeting flag is set, then a point at a fixed reach along the stick or the facing. A zero
// vector means there is no aim point, and PLAYER_GrappleAimPoseValues tests for it.
Vector3 PLAYER_GetGrappleAimPoint(Vector3& out, Instance* instance) {
    out = Vector3();
    const GrappleHold hold = PLAYER_GetGrappleHold(instance);
    Player* p = INSTANCE_GetPlayer(instance);
    if (hold.item == nullptr || p == nullptr) return out;
    if (hold.rope != nullptr && hold.rope->anchor.Get() != nullptr) {
        hold.rope->GetEndPoint(instance, out);
        return out;
    }
    if (p->m_targeting != nullptr && p->m_targeting->TestFlag11()) {
        out = p->m_grappleAimPoint;
        out.w = 0.0f;
        return out;
    }
    const float x = p->GetAimAxisX(), y = p->GetAimAxisY();
    Vector3 direction;
    // The stick's length is tested, not its axes: (0.2, 0.2) has length 0.28 and steers the aim,
    // while (0.2, 0.1) has 0.22 and falls back to the facing.
    if (std::sqrt(x * x + y * y) > kAimStickMinimum && p->m_targeting != nullptr)
        direction = p->m_targeting->ScreenToWorld(x, y);
    else
        direction = PLAYER_Forward(instance);
    out = instance->position + qel::Vector3ScaledXYZ(direction, kAimReach);
    out.w = 0.0f;
    return out;
}

// Fills out only when it returns true, so the caller's starting values survive a failure. Both
// limits are in degrees, and the item's is used whenever it is positive.
bool PLAYER_GrappleAimPoseValues(Instance* instance, const AimPoseModelSet* set, int32_t animation, float itemLimit,
                                 float playerLimit, float out[2]) {
    Player* p = INSTANCE_GetPlayer(instance);
    const GrappleHold hold = PLAYER_GetGrappleHold(instance);
    if (p == nullptr || hold.item == nullptr) return false;
    Vector3 target;
    if (hold.rope == nullptr || hold.rope->anchor.Get() == nullptr || !hold.rope->GetEndPoint(instance, target))
        PLAYER_GetGrappleAimPoint(target, instance);
    if (qel::Vector3IsZero(target)) return false;
    const AimPoseModel* model = AimPoseModelSet::FindByAnim(set, animation);
    // An animation without a model of its own uses the model of key 0.
    if (model == nullptr) model = AimPoseModelSet::FindByKey(set, 0);
    if (model == nullptr) {
        QEL_DPRINTF(g_dcSCCondition, "Grapple aim pose: no model for animation %d nor of key 0\n", animation);
        return false;
    }
    const Vector3 eye = instance->position + Vector3(0.0f, 0.0f, kAimEyeHeight);
    const Vector3 l = qel::Vector3DiffXYZ(target, eye);
    float h[2];
    AimPoseModel::Evaluate(model, p->RotateToLocal(l), h);
    const float angle = std::atan2(l.z, qel::Vector3LengthXY(l));
    const float limit = (itemLimit > 0.0f ? itemLimit : playerLimit) * kDegrees;
    float v = 0.0f;
    // Aiming down gives positive values: with a limit of 45 degrees, a target 30 degrees below the
    // eye gives 0.67 and one 60 degrees above gives -1. Without a positive limit the value stays
    // 0, which also avoids dividing by zero.
    if (limit > 0.0f) v = std::clamp(std::clamp(-angle, -limit, limit) / limit, -1.0f, 1.0f);
    out[0] = std::clamp(h[0], -1.0f, 1.0f);
    out[1] = v;
    return true;
}

void PSCAF_P_Grapple_AimPose(Agent* agent) {
    Instance* instance = agent != nullptr ? agent->owner : nullptr;
    if (instance == nullptr) return;
    AnimProcessor* processor = agent->Processor();
    const NetworkManagerPC* net = GetNetworkManager();
    if (net != nullptr && net->IsInOnlineSession()) {
        // A remotely controlled player takes its pose from the replicated values, and returns even
        // without a processor so that local aim is never mixed in.
        if (const NetworkController* remote =
                PLAYER_ActiveController(instance, NetworkController::kStateRemoteControlled)) {
            if (processor != nullptr) {
                processor->blendParams[0] = remote->replicatedBlend[0];
                processor->blendParams[1] = remote->replicatedBlend[1];
            }
            return;
        }
    }
    if (PLAYER_GetGrappleHold(instance).item == nullptr) return;
    // The item keeps no model set or aim limit yet: the values stay 0.
    float values[2] = {0.0f, 0.0f};
    // The result can be ignored because a failed call leaves both values at 0, which are then
    // written in place of last frame's pose.
    PLAYER_GrappleAimPoseValues(instance, GRAPPLE_GetAimPoseModels(PLAYER_GetGrappleHold(instance).item),
                                processor != nullptr ? processor->GetCurrentAnimIndex() : -1, 0.0f, 0.0f, values);
    if (processor != nullptr) {
        processor->blendParams[0] = values[0];
        processor->blendParams[1] = values[1];
    }
}

float PLAYER_GrappleSideBlend(const Vector3& n, const Vector3& dIn, const Vector3& wIn, float previous, float limit) {
    const Vector3 d0 = Without(dIn, n), w0 = Without(wIn, n);
    float q = 0.0f;
    // A direction that lies along n has no part left in the plane. The target is then 0, and the
    // blend eases back to the middle.
    if (qel::Vector3CanNormalize(d0) && qel::Vector3CanNormalize(w0)) {
        Vector3 d, w;
        qel::Vector3GetNormalized(d0, d);
        qel::Vector3GetNormalized(w0, w);
        // Rounding can push the dot product of two unit vectors slightly past 1, where acos
        // returns NaN.
        q = std::acos(std::clamp(qel::Vector3Dot(d, w), -1.0f, 1.0f)) / kEighthTurn;
        Vector3 away, side;
        qel::Vector3Negate(away, n);
        qel::Vector3Cross(side, away, d);
        if (qel::Vector3Dot(side, w) < 0.0f) q = -q;
    }
    q = std::clamp(q, -1.0f, 1.0f);
    const float step = std::fabs(limit);
    return std::clamp(q, previous - step, previous + step);
}

float PLAYER_GrappleRangeSpeed(float speed, float bottom, float top, float slow, float fast) {
    const float width = top - bottom;
    // A range of no width, or a NaN one, returns the slow rate instead of dividing by it.
    if (!(std::fabs(width) > 0.0f)) return slow;
    const float rate = speed / width * (fast - slow) + slow;
    // The bounds are sorted because slow may be the larger of the two, and std::clamp is undefined
    // when its low bound exceeds its high one. With a range of 0 to 10 and rates 1 to 2, a speed
    // of 5 gives 1.5 and a speed of 30 stops at 2.
    return std::clamp(rate, std::min(slow, fast), std::max(slow, fast));
}
