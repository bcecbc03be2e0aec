// The ballistic flight an enemy takes when it leaves the ground, its
// physics-proxy shapes, and the shared helpers of the airborne and landing
// states: the fall animation choice, the knock-down and the one-shot landing
// event. Velocity and acceleration live on the instance (Instance::motion);
// gravity is negative. Main thread only.
#pragma once
#include <cstdint>

#include "ai/enemy_fall_records.h"
#include "core/math/vector.h"

struct Instance;

// velocity = `velocity`, acceleration = UP x gravity.
void ENEMY_SetBallistic(Instance* instance, const qel::Vector3& velocity, float gravity);
// ENEMY_SetBallistic; with `turn` and a horizontal speed above 1.0 the
// enemy faces its course turned by the fall data's yaw offset of the variant
// (only when that offset exceeds one degree).
void ENEMY_InitFall(Instance* instance, const qel::Vector3& velocity, int32_t variant, bool turn, float gravity);
// One integration step: gravity while off the ground, along the slope while
// standing on slope contact (the velocity loses its part into the slope).
void ENEMY_BallisticStep(Instance* instance, float dt, float gravity);
// The vertical part of the velocity and the whole acceleration removed.
void ENEMY_StopVertical(Instance* instance);
// Velocity and acceleration zero.
void ENEMY_StopBallistic(Instance* instance);
// The height a fall at the current vertical speed has come from: -(vz^2) / (2 gravity).
float ENEMY_FallHeight(const Instance* instance, float gravity);
// Horizontal speed above 10.0.
bool ENEMY_IsMovingFast(const Instance* instance);
// The fall animation for the variant (standing or moving fast), the other
// variant's when the variant's own is missing; null without one.
const AnimRef* ENEMY_ChooseFallAnim(const Instance* instance, int32_t variant);
// A fall that starts tilted upward at `speed` and `angleDegrees` (a negative
// speed takes the fall data's defaults); false, nothing requested, without
// the fall data or the variant's standing and moving fall animations.
bool ENEMY_KnockDown(Instance* instance, int32_t variant, float speed, float angleDegrees, const AnimRef* anim);
// The enemy's physics proxy takes the capsule (the default one for null):
// synchronised at once with `immediate`, else stepped toward it.
void ENEMY_ApplyProxyShape(Instance* instance, const EnemyProxyData* proxyData, bool immediate);
// The capsule of the enemy's proxy data component, not at once.
void ENEMY_ApplyDefaultProxyShape(Instance* instance);
// The landing event of the linked object data: once, on falling toward
// ground of family 33 within reach below (`raise` lifts the ray's start,
// `maxDrop` bounds its reach); `eventDone` is the state's one-shot byte.
inline constexpr uint32_t kLandingProbeFlags = 0xC73C1B83u;
inline constexpr int16_t kLandingEventFamily = 33;
void ENEMY_LandingEventProbe(Instance* instance, float raise, float maxDrop, uint8_t& eventDone);
// Whether the animation is the one slot `slot` of the enemy's controller
// plays or is about to play.
bool ENEMY_IsAnimPlayingInSlot(const Instance* instance, const AnimRef& anim, int32_t slot);
// Whether it is the controller's current animation (slot 0).
bool ENEMY_IsCurrentAnim(const Instance* instance, const AnimRef& anim);

// The gravity of a fall: the override when present, else the fall data's
// (+148), else -3.0. A gravity that is not negative and finite counts as
// none: the body would never come down.
float ENEMY_FallGravity(const EnemyFallComponent* fall, bool overridePresent, float gravityOverride);

// The instance's stored velocity written whole (no further updates).
void INSTANCE_StoreVelocity(Instance* instance, const qel::Vector3& velocity);
