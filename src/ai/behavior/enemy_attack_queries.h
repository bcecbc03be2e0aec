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
