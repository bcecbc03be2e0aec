// Damage taken in the air, the death check that decides between dying and
// regenerating, the stun meter, and the two regenerate states: a felled
// enemy whose data lets it regenerate for the damage type collapses, lies
// for its regeneration time (healed as it collapses) and rises again. Main
// thread only.
#pragma once
#include <cstdint>

#include "ai/enemy_message.h"
#include "core/math/vector.h"

class EnemyState;
struct EnemyGetupSwitchData;
struct EnemyStateSwitchRequest;
struct Instance;

inline constexpr int32_t kEnemyStunDamageType = 15;
// ENEMY_ApplyDamage flags: bit 0 runs the death check, bit 1 the stun reaction.
inline constexpr int32_t kEnemyDamageDeathCheck = 0x1;
inline constexpr int32_t kEnemyDamageStunReaction = 0x2;
// Query 396: regenerating; 397: whole units left; 398: the regeneration time.
inline constexpr int32_t kEnemyQueryRegenerating = 396;
inline constexpr int32_t kEnemyQueryRegenerateLeft = 397;
inline constexpr int32_t kEnemyQueryRegenerateTime = 398;
inline constexpr uint32_t kInstanceFlag2Regenerating = 0x2000000u;

// The damage entry of the airborne states: nothing while damage is ignored;
// a stun damage fills the stun meter, any other is applied through the
// health component as an integer amount (a non-finite or out-of-range
// amount is clamped as ENEMY_DealDamage clamps it) and, with flag bit 0,
// the death check runs.
void ENEMY_ApplyDamage(Instance* instance, const qel::Vector3& direction, float amount, bool flushStun,
                       int32_t damageType, int32_t flags, Instance* source);
// With no health left (and the death check not suppressed): the kill, or,
// when the enemy may regenerate, the script units' event 33 and a
// RegenerateDeath request (unless Land, which handles its own). True when a
// state was requested.
bool ENEMY_ProcessDeath(Instance* instance, const qel::Vector3& direction, int32_t variant, int32_t damageType,
                        int32_t regenerateMode, int32_t a, int32_t b, Instance* source);
// Requests RegenerateDeath {variant, fromLanding}; nothing when the enemy
// regenerates already or has no data block.
bool ENEMY_RequestRegenerateDeath(Instance* instance, int32_t variant, int32_t fromLanding);
// A state by name with an EnemyGetupSwitchData payload.
bool ENEMY_RequestGetupPayloadState(Instance* instance, const char* state, const EnemyGetupSwitchData& payload,
                                    int32_t priority);

namespace enemy_regenerate {
void DeathEnter(Instance* instance, int32_t layer, const EnemyStateSwitchRequest* payload);
void DeathUpdate(Instance* instance, int32_t layer);
bool DeathHandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message);
bool DeathQuery(uint32_t* out, Instance* instance, int32_t layer, int32_t queryId);
void DeathExit(Instance* instance);
void RiseEnter(Instance* instance, const EnemyStateSwitchRequest* payload);
bool RiseHandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message);
bool RiseQuery(uint32_t* out, int32_t queryId);
void RiseExit(Instance* instance);
}  // namespace enemy_regenerate
