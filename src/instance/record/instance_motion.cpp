/*
 * Moves instances by the velocity and acceleration kept in Instance::motion and derives velocities
 * from the current and previous bone matrices. INSTANCE_MoveLocal and INSTANCE_MoveWorld both go
 * through INSTANCE_IntegrateMotion, which also advances the stored velocity, so calling either
 * twice in a frame accelerates the instance twice. INSTANCE_ApplyPushVelocity measures what the
 * instance has already moved, so it belongs after the instance's own movement.
 */
#include "instance/record/instance_motion.h"

#include <cmath>

#include "core/math/matrix.h"
#include "instance/record/instance.h"

namespace {

qel::Vector3 Translation(const qel::Matrix4& m) { return qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2]); }

}  // namespace

int32_t INSTANCE_GetMatrixCount(const Instance* instance) {
    if (instance == nullptr || instance->boneMatrices == nullptr) return 0;
    const int32_t count = INSTANCE_GetBoneCount(instance);
    // Matrices without any bones still count as one, the world matrix at index 0.
    return count > 0 ? count : 1;
}

qel::Vector3 INSTANCE_GetStoredVelocity(const Instance* instance) {
    // Three consecutive floats starting at the index; the setters below write the same layout.
    const float* v = &instance->motion[kInstanceMotionVelocity];
    return qel::Vector3(v[0], v[1], v[2]);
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

// Adds to d, so callers start from zero. The displacement uses the velocity from before the step:
// with v 4, a 2 and dt 0.5, d grows by 2 + 0.25 = 2.25 and v becomes 5.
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
    // Cleared first, so the caller reads zero after an early return; in that case the stored
    // velocity is not advanced either.
    displacement = qel::Vector3(0.0f, 0.0f, 0.0f);
    if (instance == nullptr || instance->boneMatrices == nullptr || matrixIndex < 0) return;
    // Only the matrices the instance is known to hold; the world matrix always.
    if (matrixIndex >= INSTANCE_GetMatrixCount(instance)) matrixIndex = 0;
    qel::Vector3 local(0.0f, 0.0f, 0.0f);
    INSTANCE_IntegrateMotion(instance, local, dt);
    // Only the displacement is turned; the stored velocity stays in the matrix's axes. If row 0 is
    // (0, 1, 0), a local (2, 0, 0) becomes (0, 2, 0).
    qel::Matrix4TransformVector(displacement, instance->boneMatrices[matrixIndex], local);
    displacement.w = 0.0f;
    // Done after the turn, so it is the world height that is dropped, not the local z.
    if (flatten) displacement.z = 0.0f;
    instance->position = instance->position + displacement;
}

void INSTANCE_MoveWorld(Instance* instance, qel::Vector3& position, float dt, bool keepHeight) {
    if (instance == nullptr) return;
    qel::Vector3 d(0.0f, 0.0f, 0.0f);
    INSTANCE_IntegrateMotion(instance, d, dt);
    position.x += d.x;
    position.y += d.y;
    // keepHeight holds back only the displacement; the vertical velocity has already been advanced
    // and keeps growing.
    if (!keepHeight) position.z += d.z;
}

void INSTANCE_ApplyPushVelocity(Instance* instance, const qel::Vector3& e, float dt) {
    if (instance == nullptr) return;
    const qel::Vector3 before = instance->prevBoneMatrices != nullptr ? Translation(instance->prevBoneMatrices[0])
                                                                      : instance->prevPosition;
    const float c[3] = {dt * e.x, dt * e.y, dt * e.z};
    const float b[3] = {instance->position.x - before.x, instance->position.y - before.y,
                        instance->position.z - before.z};
    // A negative dot product means that the push opposes the movement as a whole; the choice is
    // made once for all three axes.
    const bool against = c[0] * b[0] + c[1] * b[1] + c[2] * b[2] < 0.0f;
    float* p[3] = {&instance->position.x, &instance->position.y, &instance->position.z};
    for (int32_t i = 0; i < 3; ++i) {
        // Against the movement, each axis ends halfway between both: moved 2 and pushed -4 gives
        // an extra -3, a net -1. Otherwise the push only tops up: moved 2 and pushed 5 adds 3,
        // while moved 5 and pushed 2 gives -3, whose sign differs, and adds nothing.
        const float extra = against ? 0.5f * (c[i] - b[i]) : c[i] - b[i];
        const float r = against ? 0.0f : b[i];
        // r = 0 counts as both signs.
        const bool same = r == 0.0f || (extra > 0.0f && r > 0.0f) || (extra < 0.0f && r < 0.0f);
        if (same) *p[i] += extra;
    }
}

qel::Vector3 INSTANCE_GetBonePointVelocity(const qel::Vector3& point, const Instance* instance, int32_t bone,
                                           float time) {
    const qel::Vector3 zero(0.0f, 0.0f, 0.0f);
    // Written as !(time > 0) so that a NaN time is rejected as well.
    if (instance == nullptr || instance->boneMatrices == nullptr || instance->prevBoneMatrices == nullptr || bone < 0 ||
        bone >= INSTANCE_GetMatrixCount(instance) || !(time > 0.0f) || !std::isfinite(time))
        return zero;
    const qel::Matrix4& c = instance->boneMatrices[bone];
    const qel::Matrix4& prev = instance->prevBoneMatrices[bone];
    const qel::Vector3 tc = Translation(c), tp = Translation(prev);
    // The point is taken as it lay relative to the previous pose, not the current one.
    const qel::Vector3 d(point.x - tp.x, point.y - tp.y, point.z - tp.z);
    // The offset from the bone in the previous bone's axes, placed again by
    // the current ones: M = C x inverse(P) applied as a direction.
    qel::Matrix4 inverse;
    // A general inverse, since bone rows can carry the instance's scale.
    qel::Matrix4Invert(inverse, prev);
    qel::Vector3 local, moved;
    qel::Matrix4TransformVector(local, inverse, d);
    qel::Matrix4TransformVector(moved, c, local);
    // Bone travel plus the change of the turned offset, over time. For a bone that stays put and
    // turns the offset (1, 0, 0) into (0, 1, 0) in 0.5, this gives (-2, 2, 0): the straight line
    // between both places, not the tangent.
    const qel::Vector3 v((tc.x - tp.x + moved.x - d.x) / time, (tc.y - tp.y + moved.y - d.y) / time,
                         (tc.z - tp.z + moved.z - d.z) / time);
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return zero;
    return v;
}
