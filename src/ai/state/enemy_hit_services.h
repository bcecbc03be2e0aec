// What the enemy's hit reactions ask of the state machine: the hit filter,
// the launch into the air, the slide of a push, the reaction timers and the
// directional choice of a hit animation. Main thread only.
#pragma once
#include <cstdint>

#include "ai/enemy_object_data.h"
#include "core/math/vector.h"

struct Instance;

// With the filter's allow-list flag: the key's index in the list, or, when it
// is absent, the count with the enemy's filtered flag raised. Without it: a
// key on the deny list raises the flag and gives its index; else the count.
// A raised flag means the filter removes the hit. -1 without a filter or
// enemy data.
int32_t ENEMY_MatchHitFilter(Instance* enemy, int32_t key, const EnemyHitFilter* filter);

// The launch: the instance takes `velocity` and falls under `gravity`
// (either sign: the downward acceleration is its magnitude), turning to face
// its course with `face`, and "Fall" is requested with them and the variant.
// True when the fall was requested.
bool ENEMY_Launch(Instance* enemy, const qel::Vector3& velocity, int32_t variant, bool face, float gravity);

// Velocity (0, -speed, 0) and acceleration (0, -acceleration, 0) turned by
// `yaw` about the up axis (the local forward is -Y); a zero speed or
// acceleration stores the zero vector.
void ENEMY_SetLocalMotion(Instance* instance, float yaw, float speed, float acceleration);
// Per axis: a deceleration that has brought the velocity to the limit (or
// past it) stops, and the velocity becomes the limit.
void ENEMY_StopDecelerationAt(Instance* instance, float x, float y, float z);
// The reaction timers the hit type selects (1: timer 1; 2: all but timer 3;
// else all 21) are set to now + `duration` whole units.
void ENEMY_SetReactionTimers(Instance* instance, int32_t hitType, int32_t duration);
// The slide of a push of `distance` in `time`: a = 2d / t^2 and u =
// sqrt(2 a d), so that the enemy comes to rest exactly `distance` away
// along `direction`. False (nothing set) unless both are finite and above 0
// and the direction has a horizontal length.
bool ENEMY_StartPush(Instance* instance, const qel::Vector3& direction, float distance, float time);

// The entry's directional animation for the hit direction (forward,
// backward, right, left = the entry's front, back, side A, side B) and its
// slot (2 when the entry's slot word is 2, else 1); null when none fits.
const AnimRef* ENEMY_ChooseDirectionalHitAnim(const Instance* instance, const EnemyHitReactionEntry* entry,
                                              const qel::Vector3& hitDirection, int32_t& outSlot);
