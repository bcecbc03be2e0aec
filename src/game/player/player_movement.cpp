// The player's movement step by mode and the instance motion it is made of.
#include "game/player/player_movement.h"

#include <cmath>

#include "ai/character_motion.h"
#include "ai/enemy_motion_history.h"
#include "core/math/matrix.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "game/player/player_manager.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"
#include "instance/record/instance_motion.h"
#include "instance/record/instance_push.h"
#include "physics/body.h"

namespace {

constexpr int32_t kMessageMoveStopped = 171;
// Requests with a weight at or below this are not summed.
constexpr float kMoveRequestMinWeight = 0.0001f;
// Kind 0 is an unused request. Kinds 1 and 3 are both read in the instance's own axes, but a kind
// 3 request spends weight each time it is summed.
constexpr int32_t kRequestLocal = 1, kRequestBone = 2, kRequestOneFrame = 3;

// One value shared by all players, read only by mode 6. While it is 0, that mode stores a zero
// velocity after any step with horizontal speed.
float s_moveTopSpeed = 0.0f;

}  // namespace

qel::Vector3 INSTANCE_GetVelocity(const Instance* instance) {
    qel::Vector3 out;
    if (instance == nullptr) return out;
    if ((instance->flags & kInstanceFlagPlayer) != 0)
        if (Player* player = INSTANCE_GetPlayer(instance)) out = player->GetWorldVelocity();
    // A zero vector counts as no answer, so a player at rest still falls through to the sources
    // below.
    if (!qel::Vector3IsZero(out)) return out;
    // A body moves the instance: its velocity is the answer.
    if (const auto* body = static_cast<const Body*>(instance->rigidBody)) return body->GetLinearVelocity();
    out = INSTANCE_GetStoredVelocity(instance);
    if (!qel::Vector3IsZero(out)) return out;
    if ((INSTANCE_GetObjectClassFlags(instance) & kObjectClassEnemy) != 0) {
        out = ENEMY_GetMotionAverage(instance);
        if (!qel::Vector3IsZero(out)) return out;
    }
    // What its bones moved since the last frame, per frame unit; a frame time
    // of 0 moved them by nothing that could be divided.
    const float dt = gGT.frameTime;
    // Written as a negated comparison so that a NaN frame time also returns here; out is zero by
    // now.
    if (instance->boneMatrices == nullptr || instance->prevBoneMatrices == nullptr || !(dt > 0.0f)) return out;
    const qel::Matrix4& now = instance->boneMatrices[0];
    const qel::Matrix4& before = instance->prevBoneMatrices[0];
    // Row 3 of bone 0 holds its translation. A root that went from x 100 to x 106 in a frame time
    // of 2 gives 3 per unit.
    return qel::Vector3((now.m[3][0] - before.m[3][0]) / dt, (now.m[3][1] - before.m[3][1]) / dt,
                        (now.m[3][2] - before.m[3][2]) / dt);
}
qel::Vector3 PLAYER_PushAcrossMotion(const qel::Vector3& p, const qel::Vector3& n) {
    const float nn = qel::Vector3Dot(n, n);
    if (!(nn > 0.0f)) return qel::Vector3(p.x, p.y, p.z);
    // Dividing by the squared length spares n from being a unit vector. With p (3, 4, 0) and n (2,
    // 0, 0), k is 6 / 4 = 1.5 and the result is (0, 4, 0).
    const float k = qel::Vector3Dot(p, n) / nn;
    return qel::Vector3(p.x - n.x * k, p.y - n.y * k, p.z - n.z * k);
}

void INSTANCE_ApplyOutsidePush(Instance* instance, Player* player) {
    if (instance == nullptr || player == nullptr || (player->m_flags & Player::kFlagGlobalMode) != 0) return;
    const qel::Vector3 n(player->ownDisplacement.x, player->ownDisplacement.y, player->ownDisplacement.z);
    // A push against the player's motion loses its part along it just as one with the motion does.
    // The position is changed directly and the stored velocity stays as it was.
    instance->position = instance->position + PLAYER_PushAcrossMotion(INSTANCE_GetPushVector(instance), n);
}

qel::Vector3 Player::ToWorldAxes(const qel::Vector3& v) const {
    if (m_instance == nullptr) return v;
    qel::Matrix4 r;
    qel::Matrix4BuildRotationZYX(r, m_instance->rotation);
    qel::Vector3 out;
    qel::Matrix4TransformVector(out, r, v);
    out.w = v.w;
    return out;
}

qel::Vector3 Player::RotateToLocal(const qel::Vector3& v) const {
    if (m_instance == nullptr) return v;
    qel::Matrix4 r, inverse;
    qel::Matrix4BuildRotationZYX(r, m_instance->rotation);
    // A pure rotation's transpose is its inverse, so this undoes ToWorldAxes for the same instance
    // rotation.
    qel::Matrix4TransposeRotation(inverse, r);
    qel::Vector3 out;
    qel::Matrix4TransformVector(out, inverse, v);
    out.w = v.w;
    return out;
}

// velocitySpaceLocal says which axes the stored velocity and acceleration are in, so the vectors
// and the flag must change together. Asking for the current space returns early; converting again
// would turn the vectors twice.
void PLAYER_SetVelocitySpace(Instance* instance, bool local) {
    Player* player = INSTANCE_GetPlayer(instance);
    if (player == nullptr) return;
    if ((player->velocitySpaceLocal != 0) == local) return;
    const qel::Vector3 v = INSTANCE_GetStoredVelocity(instance), a = INSTANCE_GetAcceleration(instance);
    INSTANCE_SetVelocity(instance, local ? player->RotateToLocal(v) : player->ToWorldAxes(v));
    INSTANCE_SetAcceleration(instance, local ? player->RotateToLocal(a) : player->ToWorldAxes(a));
    player->velocitySpaceLocal = local ? 1 : 0;
}

void PLAYER_ResetMotionChannels(Instance* instance) {
    Player* player = INSTANCE_GetPlayer(instance);
    if (player == nullptr) return;
    for (Player::MoveRequest& r : player->moveRequests) {
        r.vector = qel::Vector4(0.0f, 0.0f, 0.0f, 0.0f);
        // Kind 1 also brings back requests that were switched off with kind 0; the zero weight
        // keeps them out of the sum until one is filed.
        r.kind = kRequestLocal;
        r.weight = 0.0f;
    }
}

void PLAYER_StartFreeMotion(Instance* instance, float gravity) {
    Player* player = INSTANCE_GetPlayer(instance);
    if (player == nullptr) return;
    // The reset has to come first, since it would wipe the gravity filed in request 0 below.
    PLAYER_ResetMotionChannels(instance);
    player->moveRequests[0].vector.z = gravity;
    player->moveRequests[0].weight = 1.0f;
    INSTANCE_SetVelocity(instance, qel::Vector3(0.0f, 0.0f, 0.0f));
    INSTANCE_SetAcceleration(instance, qel::Vector3(0.0f, 0.0f, gravity));
    // Set directly, without a conversion, because both vectors were just written afresh in local
    // axes.
    player->velocitySpaceLocal = 1;
}

void PLAYER_SetMoveTopSpeed(float speed) { s_moveTopSpeed = speed; }
float PLAYER_GetMoveTopSpeed() { return s_moveTopSpeed; }

// The enabled requests, each as a local vector (world: false) or a world one.
namespace {
// Summing has a side effect: it uses up one-frame requests. Call it once per movement step, or
// they run out early.
void SumRequests(Player* player, qel::Vector3& out, bool world) {
    out = qel::Vector3(0.0f, 0.0f, 0.0f);
    const Instance* instance = player->m_instance;
    for (Player::MoveRequest& r : player->moveRequests) {
        if (r.kind == 0 || !(r.weight > kMoveRequestMinWeight)) continue;
        // The weight scales a request up to 1 and no further. For kind 3 the excess is a count of
        // further sums: 2.5 contributes fully twice, then by half, and the request is then
        // switched off.
        const float k = r.weight >= 1.0f ? 1.0f : r.weight;
        qel::Vector3 v(r.vector.x, r.vector.y, r.vector.z);
        bool isWorld = false;
        if (r.kind == kRequestLocal || r.kind == kRequestOneFrame) {
            // These requests hold y with the opposite sign to the instance's local y, so (0, 5, 0)
            // enters the sum as (0, -5, 0). Bone requests are not flipped.
            v.y = -v.y;
        } else if (r.kind == kRequestBone) {
            // A reference bone outside the matrix range falls back to bone 0.
            const int32_t bone = player->referenceBone >= 0 && player->referenceBone < INSTANCE_GetMatrixCount(instance)
                                     ? player->referenceBone
                                     : 0;
            // Without bone matrices the vector stays unturned and is treated as local.
            if (instance != nullptr && instance->boneMatrices != nullptr) {
                qel::Vector3 turned;
                qel::Matrix4TransformVector(turned, instance->boneMatrices[bone], v);
                v = turned;
                isWorld = true;
            }
        } else {
            continue;
        }
        // Each term is brought into the requested space before adding, as local and bone requests
        // can be mixed in one sum.
        if (world && !isWorld) v = player->ToWorldAxes(v);
        if (!world && isWorld) v = player->RotateToLocal(v);
        out.x += v.x * k;
        out.y += v.y * k;
        out.z += v.z * k;
        if (r.kind == kRequestOneFrame) {
            r.weight -= 1.0f;
            if (!(r.weight > 0.0f)) {
                r.weight = 0.0f;
                r.kind = 0;
            }
        }
    }
    out.w = 0.0f;
}
}  // namespace

void Player::SumMoveRequests(qel::Vector3& out) { SumRequests(this, out, false); }
void Player::SumMoveRequestsWorld(qel::Vector3& out) { SumRequests(this, out, true); }

void Player::MoveCappedLocal(qel::Vector3& displacement, float dt, float topSpeed) {
    Instance* instance = m_instance;
    displacement = qel::Vector3(0.0f, 0.0f, 0.0f);
    if (instance == nullptr) return;
    const qel::Vector3 v = INSTANCE_GetStoredVelocity(instance), a = INSTANCE_GetAcceleration(instance);
    // Distance under constant acceleration, v dt + a dt² / 2. With v 10, a 1 and dt 2 it is 22,
    // and the new velocity below is 12.
    const qel::Vector3 d(dt * v.x + dt * (dt * a.x) * 0.5f, dt * v.y + dt * (dt * a.y) * 0.5f,
                         dt * v.z + dt * (dt * a.z) * 0.5f);
    qel::Vector3 w(v.x + dt * a.x, v.y + dt * a.y, v.z + dt * a.z);
    const float horizontal = std::sqrt(w.x * w.x + w.y * w.y);
    // The cap acts on the velocity kept for the next step; this step's displacement is already
    // computed and may exceed it. The test is horizontal but the scale includes z, so a speed of
    // 12 capped at 6 halves the vertical speed too.
    if (horizontal > topSpeed && horizontal > 0.0f) {
        const float k = topSpeed / horizontal;
        w = qel::Vector3(w.x * k, w.y * k, w.z * k);
    }
    const float s = std::sin(instance->rotation.z), c = std::cos(instance->rotation.z);
    // Only the heading turns the displacement to world axes; pitch and roll are ignored. At a
    // quarter turn (22, 0, 0) becomes (0, 22, 0). The stored velocity stays local.
    displacement = qel::Vector3(d.x * c - d.y * s, d.x * s + d.y * c, d.z);
    instance->position = instance->position + displacement;
    INSTANCE_SetVelocity(instance, w);
}

namespace {
// The requests are changes of the velocity per frame: the foot speed files
// what the velocity lacks of its target, the air files gravity and the
// stick's pushes. Their sum is the step's acceleration; taken as the
// velocity itself, a foot-speed request would stop the player every other
// frame and a jump would lose its launch.
void SetRequestedAcceleration(Instance* instance, const qel::Vector3& sum) {
    INSTANCE_SetAcceleration(instance, qel::Vector3(sum.x, sum.y, sum.z));
}
}  // namespace

// A handled mode selects the velocity space, sums the requests into the acceleration and
// integrates it. The outside push is then added whatever the mode, even one the switch does not
// handle.
void Player::Move(int32_t mode) {
    Instance* instance = m_instance;
    if (instance == nullptr || instance->boneMatrices == nullptr) return;
    const float dt = gGT.frameTime;
    qel::Vector3 sum, d;
    auto local = [&](bool flatten) {
        // The space is switched before the new acceleration is stored; switching afterwards would
        // rotate the fresh sum as well.
        PLAYER_SetVelocitySpace(instance, true);
        SumMoveRequests(sum);
        SetRequestedAcceleration(instance, sum);
        INSTANCE_MoveLocal(d, instance, referenceBone, dt, flatten);
    };
    auto world = [&](bool keepHeight) {
        PLAYER_SetVelocitySpace(instance, false);
        SumMoveRequestsWorld(sum);
        SetRequestedAcceleration(instance, sum);
        INSTANCE_MoveWorld(instance, instance->position, dt, keepHeight);
    };
    switch (mode) {
        case 0:
        case 5:
        case 7:
        case 8:
            local(false);
            break;
        case 2: {
            local(false);
            INSTANCE_ClampDeceleration(instance, 0.0f, 0.0f, 0.0f);
            const qel::Vector3 v = INSTANCE_GetStoredVelocity(instance);
            // The stop is an exact comparison with zero, so any remaining speed, however small,
            // keeps the player in the slowing phase.
            if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f) {
                for (MoveRequest& r : moveRequests) {
                    r.vector = qel::Vector4(0.0f, 0.0f, 0.0f, 0.0f);
                    // Kind 0 switches the requests off, so the next sum is zero until new ones are
                    // filed. The weight of 1 given to the last request below has no effect while
                    // its kind is 0.
                    r.kind = 0;
                }
                moveRequests[kMoveRequests - 1].weight = 1.0f;
                INSTANCE_PostMessage(instance, kMessageMoveStopped, 0);
            }
            break;
        }
        case 3:
        case 10:
            world(true);
            break;
        case 4:
            world(false);
            break;
        case 6:
            PLAYER_SetVelocitySpace(instance, true);
            SumMoveRequests(sum);
            SetRequestedAcceleration(instance, sum);
            MoveCappedLocal(d, dt, s_moveTopSpeed);
            break;
        case 9:
            local(true);
            break;
        default:
            break;
    }
    // The external push, damped first.
    if ((m_flags3 & kFlags3PushVelocity) == 0) return;
    qel::Vector3 e(pushVelocity.x, pushVelocity.y, pushVelocity.z);
    if (e.x == 0.0f && e.y == 0.0f && e.z == 0.0f) return;
    // Damping is the fraction lost per call, regardless of the frame time. A push of 10 with
    // damping 0.25 applies 7.5 now and 5.625 on the next call; zero or less leaves it constant.
    if (pushDamping > 0.0f) {
        // From 1 upward the push is cleared outright, as the factor below would turn negative and
        // reverse it.
        if (pushDamping >= 1.0f)
            e = qel::Vector3(0.0f, 0.0f, 0.0f);
        else
            e = qel::Vector3(e.x * (1.0f - pushDamping), e.y * (1.0f - pushDamping), e.z * (1.0f - pushDamping));
        pushVelocity = qel::Vector4(e.x, e.y, e.z, 0.0f);
    }
    INSTANCE_ApplyPushVelocity(instance, e, dt);
}
