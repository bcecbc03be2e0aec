// The attacks an enemy's upper body may start while its legs walk a route:
// which attack definitions a move uses, and the per-update try of the
// locomotion states and FlyerMove. Main thread only.
#pragma once
#include <cstdint>

struct EnemyMoveAttackRecord;
struct EnemyTarget;
struct Instance;

// On entering a move: the definition's first ranged, second ranged and melee
// moving attacks stored in the enemy's block. Our component sets carry no
// moving-attack kind to fall back on, so an empty entry stays empty.
void ENEMY_ResolveMoveAttacks(Instance* instance, const EnemyMoveAttackRecord* attackRecord);
// One try at a moving attack on the target, in order: the first ranged
// attack when its kind-1 timing has passed, else the second ranged one
// (kind 0), else the melee one (kind 2). The first candidate alone is
// considered: a failed stamp or arc test ends the try. The ranged attacks
// request MoveAttack on layer 1 (slots 1 and 0, `flagByte` as the second
// flag), the melee one MoveMeleeAttack (slot 2). True when a request was
// made.
bool ENEMY_TryMovingAttack(Instance* instance, const EnemyTarget* target, bool enabled,
                           const EnemyMoveAttackRecord* attackRecord, uint8_t flagByte);
