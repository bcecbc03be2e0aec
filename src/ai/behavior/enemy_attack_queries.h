// The attack and target queries the behaviours share. Least form: the idle
// data for a combat branch is the enemy's own idle record until the
// close-combat timing data is built.
#pragma once
#include <cstdint>

#include "ai/enemy_object_data.h"

struct Instance;

// The idle record for `idleMode` (1 ranged, 2 close combat, 0 none): the
// enemy's idle data; null without one.
const EnemyIdleAnimRecord* GetCombatIdleData(int32_t idleMode, const Instance* instance);

struct EnemyAttackDef;
namespace qel {
struct Vector3;
}

// Whether the attack can be made at the target point from the enemy's
// position: inside the attack's arc (when `checkArc`), and the target's
// speed toward or away from the enemy inside the definition's band for that
// case (a band whose bounds are reversed admits nothing).
bool IsAttackApplicable(const Instance* instance, const qel::Vector3& enemyPosition, const qel::Vector3& targetPoint,
                        const EnemyAttackDef* definition, bool checkArc);
