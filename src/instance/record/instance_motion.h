// Moving instances by their stored kinematics: velocity and acceleration
// (Instance::motion), held in the instance's local axes or in world axes,
// and the pushes that add to what the instance moved by itself. Main thread
// only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

// The matrices the instance holds (its world matrix at least, once it has
// any); 0 without matrices.
int32_t INSTANCE_GetMatrixCount(const Instance* instance);
// The instance's stored velocity v and acceleration a.
qel::Vector3 INSTANCE_GetStoredVelocity(const Instance* instance);
qel::Vector3 INSTANCE_GetAcceleration(const Instance* instance);
void INSTANCE_SetVelocity(Instance* instance, const qel::Vector3& v);
void INSTANCE_SetAcceleration(Instance* instance, const qel::Vector3& a);
// displacement += dt v + dt (dt a) / 2; then v += dt a.
void INSTANCE_IntegrateMotion(Instance* instance, qel::Vector3& displacement, float dt);
// The integrated displacement turned into the axes of the instance's matrix
// `matrixIndex` (flatten: no height) and added to the position. `displacement`
// receives it. Nothing without matrices or for an index outside them.
void INSTANCE_MoveLocal(qel::Vector3& displacement, Instance* instance, int32_t matrixIndex, float dt, bool flatten);
// The integrated displacement added to `position` (its height unless
// keepHeight).
void INSTANCE_MoveWorld(Instance* instance, qel::Vector3& position, float dt, bool keepHeight);
// Tops the instance's displacement this frame (position minus its previous
// world translation) up to dt x push per axis, never back against its own
// motion.
void INSTANCE_ApplyPushVelocity(Instance* instance, const qel::Vector3& push, float dt);
// The velocity a world point gets from moving with bone `bone` of the
// instance over the last frame of length `time`: zero without both matrix
// arrays, for a bone outside them or for a time that is not above 0.
qel::Vector3 INSTANCE_GetBonePointVelocity(const qel::Vector3& point, const Instance* instance, int32_t bone,
                                           float time);
