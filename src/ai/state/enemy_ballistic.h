// What the airborne states share: the ballistic motion kept in the
// instance's stored velocity and acceleration, the physics proxy's shape,
// the linked instance's object data and the one-shot landing event. Units
// per frame and per frame squared; +Z up. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

// Velocity = `velocity`, acceleration = up x `gravity`.
void ENEMY_SetBallistic(Instance* instance, const qel::Vector3& velocity, float gravity);
// One step of `dt`: off the ground the vertical acceleration is the gravity;
// on sloping ground the velocity loses its part into the ground and, below a
// speed of 300, slides along it; then position += v dt + a dt^2 / 2 and
// v += a dt.
void ENEMY_BallisticStep(Instance* instance, float dt, float gravity);
// Velocity and acceleration zero.
void ENEMY_StopBallistic(Instance* instance);
// The proxy follows the instance; `immediate` synchronises it at once. The
// proxy data's shape (radius, height, offsets, tilt) is not applied yet:
// the proxy keeps the shape it was built with.
void ENEMY_ApplyProxyShape(Instance* instance, const void* proxyData, bool immediate);
// The object data of the enemy's linked instance while that instance is
// alive (it has a serial and health above 0, or no health), else null.
const uint8_t* ENEMY_GetLinkedObjectData(const Instance* instance);
// Falling (vz below 0) with linked object data and `eventDone` clear: a ray
// from `raise` above the enemy down by clamp(-1.58025 vz, 0, maxDrop) +
// 79.0125 more; on an instance of object family 33 the linked data's event
// (its byte +28) runs on the enemy 15.8025 above the hit and `eventDone`
// becomes 1.
void ENEMY_LandingEventProbe(Instance* instance, float raise, float maxDrop, uint8_t& eventDone);
