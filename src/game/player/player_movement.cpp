// The player's movement step by mode and the instance motion it is made of.
#include "game/player/player_movement.h"

#include <cmath>

#include "ai/character_motion.h"
#include "ai/enemy_motion_history.h"
#include "core/math/matrix.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "game/player/player_manager.h"
#include "instance/instance.h"
#include "instance/instance_message.h"
#include "instance/instance_push.h"
#include "physics/body.h"

namespace {

constexpr int32_t kMessageMoveStopped = 171;
// Requests with a weight at or below this are not summed.
constexpr float kMoveRequestMinWeight = 0.0001f;
constexpr int32_t kRequestLocal = 1, kRequestBone = 2, kRequestOneFrame = 3;

float s_moveTopSpeed = 0.0f;

qel::Vector3 Translation(const qel::Matrix4& m) { return qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2]); }

// The matrices the instance holds (its world matrix at least, once it has any).
int32_t MatrixCount(const Instance* instance) {
    if (instance == nullptr || instance->boneMatrices == nullptr) return 0;
    const int32_t count = INSTANCE_GetBoneCount(instance);
    return count > 0 ? count : 1;
}

}  // namespace

qel::Vector3 INSTANCE_GetStoredVelocity(const Instance* instance) {
    const float* v = &instance->motion[kInstanceMotionVelocity];
    return qel::Vector3(v[0], v[1], v[2]);
}

qel::Vector3 INSTANCE_GetVelocity(const Instance* instance) {
    qel::Vector3 out;
    if (instance == nullptr) return out;
    if ((instance->flags & kInstanceFlagPlayer) != 0)
        if (const Player* player = INSTANCE_GetPlayer(instance)) out = player->GetWorldVelocity();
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
    if (instance->boneMatrices == nullptr || instance->prevBoneMatrices == nullptr || !(dt > 0.0f)) return out;
    const qel::Matrix4& now = instance->boneMatrices[0];
    const qel::Matrix4& before = instance->prevBoneMatrices[0];
    return qel::Vector3((now.m[3][0] - before.m[3][0]) / dt, (now.m[3][1] - before.m[3][1]) / dt,
                        (now.m[3][2] - before.m[3][2]) / dt);
}
qel::Vector3 INSTANCE_GetAcceleration(const Instance* instance) {
    const float* a = &instance->motion[kInstanceMotionGravity];
    return qel::Vector3(a[0], a[1], a[2]);
}
void INSTANCE_SetVelocity(Instance* instance, const qel::Vector3& v) {
    instance->motion[kInstanceMotionVelocity] = v.x;
    instance->motion[kInstanceMotionVelocity + 1] = v.y;
    instance->motion[kInstanceMotionVelocity + 2] = v.z;
}
void INSTANCE_SetAcceleration(Instance* instance, const qel::Vector3& a) {
    instance->motion[kInstanceMotionGravity] = a.x;
    instance->motion[kInstanceMotionGravity + 1] = a.y;
    instance->motion[kInstanceMotionGravity + 2] = a.z;
}

void INSTANCE_IntegrateMotion(Instance* instance, qel::Vector3& d, float dt) {
    if (instance == nullptr) return;
    const qel::Vector3 v = INSTANCE_GetStoredVelocity(instance);
    const qel::Vector3 a = INSTANCE_GetAcceleration(instance);
    d.x += dt * v.x + dt * (dt * a.x) * 0.5f;
    d.y += dt * v.y + dt * (dt * a.y) * 0.5f;
    d.z += dt * v.z + dt * (dt * a.z) * 0.5f;
    INSTANCE_SetVelocity(instance, qel::Vector3(v.x + dt * a.x, v.y + dt * a.y, v.z + dt * a.z));
}

void INSTANCE_MoveLocal(qel::Vector3& displacement, Instance* instance, int32_t matrixIndex, float dt, bool flatten) {
    displacement = qel::Vector3(0.0f, 0.0f, 0.0f);
    if (instance == nullptr || instance->boneMatrices == nullptr || matrixIndex < 0) return;
    // Only the matrices the instance is known to hold; the world matrix always.
    if (matrixIndex >= MatrixCount(instance)) matrixIndex = 0;
    qel::Vector3 local(0.0f, 0.0f, 0.0f);
    INSTANCE_IntegrateMotion(instance, local, dt);
    qel::Matrix4TransformVector(displacement, instance->boneMatrices[matrixIndex], local);
    displacement.w = 0.0f;
    if (flatten) displacement.z = 0.0f;
    instance->position = instance->position + displacement;
}

void INSTANCE_MoveWorld(Instance* instance, qel::Vector3& position, float dt, bool keepHeight) {
    if (instance == nullptr) return;
    qel::Vector3 d(0.0f, 0.0f, 0.0f);
    INSTANCE_IntegrateMotion(instance, d, dt);
    position.x += d.x;
    position.y += d.y;
    if (!keepHeight) position.z += d.z;
}

void INSTANCE_ApplyPushVelocity(Instance* instance, const qel::Vector3& e, float dt) {
    if (instance == nullptr) return;
    const qel::Vector3 before = instance->prevBoneMatrices != nullptr ? Translation(instance->prevBoneMatrices[0])
                                                                      : instance->prevPosition;
    const float c[3] = {dt * e.x, dt * e.y, dt * e.z};
    const float b[3] = {instance->position.x - before.x, instance->position.y - before.y,
                        instance->position.z - before.z};
    const bool against = c[0] * b[0] + c[1] * b[1] + c[2] * b[2] < 0.0f;
    float* p[3] = {&instance->position.x, &instance->position.y, &instance->position.z};
    for (int32_t i = 0; i < 3; ++i) {
        const float extra = against ? 0.5f * (c[i] - b[i]) : c[i] - b[i];
        const float r = against ? 0.0f : b[i];
        // r = 0 counts as both signs.
        const bool same = r == 0.0f || (extra > 0.0f && r > 0.0f) || (extra < 0.0f && r < 0.0f);
        if (same) *p[i] += extra;
    }
}

qel::Vector3 PLAYER_PushAcrossMotion(const qel::Vector3& p, const qel::Vector3& n) {
    const float nn = qel::Vector3Dot(n, n);
    if (!(nn > 0.0f)) return qel::Vector3(p.x, p.y, p.z);
    const float k = qel::Vector3Dot(p, n) / nn;
    return qel::Vector3(p.x - n.x * k, p.y - n.y * k, p.z - n.z * k);
}

void INSTANCE_ApplyOutsidePush(Instance* instance, Player* player) {
    if (instance == nullptr || player == nullptr || (player->m_flags & Player::kFlagGlobalMode) != 0) return;
    const qel::Vector3 n(player->ownDisplacement.x, player->ownDisplacement.y, player->ownDisplacement.z);
    instance->position = instance->position + PLAYER_PushAcrossMotion(INSTANCE_GetPushVector(instance), n);
}

qel::Vector3 INSTANCE_GetBonePointVelocity(const qel::Vector3& point, const Instance* instance, int32_t bone,
                                           float time) {
    const qel::Vector3 zero(0.0f, 0.0f, 0.0f);
    if (instance == nullptr || instance->boneMatrices == nullptr || instance->prevBoneMatrices == nullptr || bone < 0 ||
        bone >= MatrixCount(instance) || !(time > 0.0f) || !std::isfinite(time))
        return zero;
    const qel::Matrix4& c = instance->boneMatrices[bone];
    const qel::Matrix4& prev = instance->prevBoneMatrices[bone];
    const qel::Vector3 tc = Translation(c), tp = Translation(prev);
    const qel::Vector3 d(point.x - tp.x, point.y - tp.y, point.z - tp.z);
    // The offset from the bone in the previous bone's axes, placed again by
    // the current ones: M = C x inverse(P) applied as a direction.
    qel::Matrix4 inverse;
    qel::Matrix4Invert(inverse, prev);
    qel::Vector3 local, moved;
    qel::Matrix4TransformVector(local, inverse, d);
    qel::Matrix4TransformVector(moved, c, local);
    const qel::Vector3 v((tc.x - tp.x + moved.x - d.x) / time, (tc.y - tp.y + moved.y - d.y) / time,
                         (tc.z - tp.z + moved.z - d.z) / time);
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return zero;
    return v;
}

qel::Vector3 Player::RotateToWorld(const qel::Vector3& v) const {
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
    qel::Matrix4TransposeRotation(inverse, r);
    qel::Vector3 out;
    qel::Matrix4TransformVector(out, inverse, v);
    out.w = v.w;
    return out;
}

void PLAYER_SetVelocitySpace(Instance* instance, bool local) {
    Player* player = INSTANCE_GetPlayer(instance);
    if (player == nullptr) return;
    if ((player->velocitySpaceLocal != 0) == local) return;
    const qel::Vector3 v = INSTANCE_GetStoredVelocity(instance), a = INSTANCE_GetAcceleration(instance);
    INSTANCE_SetVelocity(instance, local ? player->RotateToLocal(v) : player->RotateToWorld(v));
    INSTANCE_SetAcceleration(instance, local ? player->RotateToLocal(a) : player->RotateToWorld(a));
    player->velocitySpaceLocal = local ? 1 : 0;
}

void PLAYER_ResetMotionChannels(Instance* instance) {
    Player* player = INSTANCE_GetPlayer(instance);
    if (player == nullptr) return;
    for (Player::MoveRequest& r : player->moveRequests) {
        r.vector = qel::Vector4(0.0f, 0.0f, 0.0f, 0.0f);
        r.kind = kRequestLocal;
        r.weight = 0.0f;
    }
}

void PLAYER_StartFreeMotion(Instance* instance, float gravity) {
    Player* player = INSTANCE_GetPlayer(instance);
    if (player == nullptr) return;
    PLAYER_ResetMotionChannels(instance);
    player->moveRequests[0].vector.z = gravity;
    player->moveRequests[0].weight = 1.0f;
    INSTANCE_SetVelocity(instance, qel::Vector3(0.0f, 0.0f, 0.0f));
    INSTANCE_SetAcceleration(instance, qel::Vector3(0.0f, 0.0f, gravity));
    player->velocitySpaceLocal = 1;
}

void PLAYER_SetMoveTopSpeed(float speed) { s_moveTopSpeed = speed; }
float PLAYER_GetMoveTopSpeed() { return s_moveTopSpeed; }

// The enabled requests, each as a local vector (world: false) or a world one.
namespace {
void SumRequests(Player* player, qel::Vector3& out, bool world) {
    out = qel::Vector3(0.0f, 0.0f, 0.0f);
    const Instance* instance = player->m_instance;
    for (Player::MoveRequest& r : player->moveRequests) {
        if (r.kind == 0 || !(r.weight > kMoveRequestMinWeight)) continue;
        const float k = r.weight >= 1.0f ? 1.0f : r.weight;
        qel::Vector3 v(r.vector.x, r.vector.y, r.vector.z);
        bool isWorld = false;
        if (r.kind == kRequestLocal || r.kind == kRequestOneFrame) {
            v.y = -v.y;
        } else if (r.kind == kRequestBone) {
            const int32_t bone = player->referenceBone >= 0 && player->referenceBone < MatrixCount(instance)
                                     ? player->referenceBone
                                     : 0;
            if (instance != nullptr && instance->boneMatrices != nullptr) {
                qel::Vector3 turned;
                qel::Matrix4TransformVector(turned, instance->boneMatrices[bone], v);
                v = turned;
                isWorld = true;
            }
        } else {
            continue;
        }
        if (world && !isWorld) v = player->RotateToWorld(v);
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
    const qel::Vector3 d(dt * v.x + dt * (dt * a.x) * 0.5f, dt * v.y + dt * (dt * a.y) * 0.5f,
                         dt * v.z + dt * (dt * a.z) * 0.5f);
    qel::Vector3 w(v.x + dt * a.x, v.y + dt * a.y, v.z + dt * a.z);
    const float horizontal = std::sqrt(w.x * w.x + w.y * w.y);
    if (horizontal > topSpeed && horizontal > 0.0f) {
        const float k = topSpeed / horizontal;
        w = qel::Vector3(w.x * k, w.y * k, w.z * k);
    }
    const float s = std::sin(instance->rotation.z), c = std::cos(instance->rotation.z);
    displacement = qel::Vector3(d.x * c - d.y * s, d.x * s + d.y * c, d.z);
    instance->position = instance->position + displacement;
    INSTANCE_SetVelocity(instance, w);
}

namespace {
// The sum replaces the horizontal part of the stored velocity.
void SetHorizontalVelocity(Instance* instance, const qel::Vector3& sum) {
    const qel::Vector3 v = INSTANCE_GetStoredVelocity(instance);
    INSTANCE_SetVelocity(instance, qel::Vector3(sum.x, sum.y, v.z));
}
}  // namespace

void Player::Move(int32_t mode) {
    Instance* instance = m_instance;
    if (instance == nullptr || instance->boneMatrices == nullptr) return;
    const float dt = gGT.frameTime;
    qel::Vector3 sum, d;
    auto local = [&](bool flatten) {
        PLAYER_SetVelocitySpace(instance, true);
        SumMoveRequests(sum);
        SetHorizontalVelocity(instance, sum);
        INSTANCE_MoveLocal(d, instance, referenceBone, dt, flatten);
    };
    auto world = [&](bool keepHeight) {
        PLAYER_SetVelocitySpace(instance, false);
        SumMoveRequestsWorld(sum);
        SetHorizontalVelocity(instance, sum);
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
            if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f) {
                for (MoveRequest& r : moveRequests) {
                    r.vector = qel::Vector4(0.0f, 0.0f, 0.0f, 0.0f);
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
            SetHorizontalVelocity(instance, sum);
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
    if (pushDamping > 0.0f) {
        if (pushDamping >= 1.0f)
            e = qel::Vector3(0.0f, 0.0f, 0.0f);
        else
            e = qel::Vector3(e.x * (1.0f - pushDamping), e.y * (1.0f - pushDamping), e.z * (1.0f - pushDamping));
        pushVelocity = qel::Vector4(e.x, e.y, e.z, 0.0f);
    }
    INSTANCE_ApplyPushVelocity(instance, e, dt);
}
