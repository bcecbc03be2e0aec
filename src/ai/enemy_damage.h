// How damage meets an enemy: the multipliers that scale it, by the record's
// damage type or by an entry that names that type, and the reaction a
// cancelled hit gives. Main thread only.
#pragma once
#include <cstdint>

#include "ai/enemy_object_data.h"
#include "game/combat/damage.h"

struct Instance;

// `amount` times the table's multiplier for the record / 100: an entry naming
// its damage type first, then the no-extra-reaction case, then the four
// typed ones; any other damage unchanged, as is every amount without a table.
void ENEMY_ScaleDamageBy(float* amount, const EnemyDamageModifierTable* table, const qel::DamageCallbackData& record,
                         bool noExtraReaction);
// The same with the enemy's own table.
void ENEMY_ScaleDamage(float* amount, Instance* instance, const qel::DamageCallbackData* record);
