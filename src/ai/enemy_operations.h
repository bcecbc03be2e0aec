// The escapes other code asks of one enemy: a panic dive away from a threat
// and a sidestep away from its target, each chosen where a ray shows room to
// land, and the typed requests that start them. Main thread only.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state_records.h"
#include "core/math/vector.h"

struct Instance;

// The bucket facing the other way: 1-5, 2-6, 3-7, 4-8 both ways; others 0.
int32_t ENEMY_OppositeDiveBucket(int32_t bucket);
// "PanicDive" / "Sidestep" with their payloads on the main layer, priority 0.
bool ENEMY_RequestPanicDive(Instance* enemy, const EnemyPanicSwitchData& payload);
bool ENEMY_RequestSidestep(Instance* enemy, const EnemySidestepSwitchData& payload);
// A sidestep away from the enemy's current target with `component` (null:
// the first sidestep component, +164): true when "Sidestep" was requested.
// False, before any ray, without a component or a target.
bool ENEMY_TrySidestep(Instance* enemy, uint8_t callerFlag, const void* component);
// A clear direction to step or dive along, away from `target`: the side is
// +1 or -1 from the sign of the up component of the normalised `direction`
// crossed with (enemy - target) when `direction` is longer than 1, else a
// random sign (written to `outSide`); from the yaw of target to enemy plus
// side x `sideAngle`, yaws base + i x 2pi/tries and then base - i x
// 2pi/tries (i = 0 .. tries/2) are tried by rays from 100 above the enemy
// over `distance` plus a random part of up to `spread`; the first clear one
// is written to `outOffset`. False when none is clear.
bool ENEMY_FindClearDirection(qel::Vector3& outOffset, float& outSide, const qel::Vector3& direction,
                              Instance* instance, const Instance* target, float sideAngle, int32_t distance,
                              int32_t spread, int32_t tries);
// Message 232 (`warning` an EnemyAttackWarning): with the threat reaction's
// chances for the attack kind, an enemy that sees the attacker (sense flag
// 0x40) may sidestep when the attacker is within its sidestep's range; a
// dodge with a positive immunity makes the attacker's damage wait that long.
// Message 233 {attacker, enemy, dodged} goes to the attacker and to the enemy
// itself; the enemy's delivery result (false without a warning or a block).
bool ENEMY_HandleAttackWarning(Instance* enemy, uintptr_t warning);
