// How damage meets an enemy: the multipliers that scale it, by the record's
// damage type or by an entry that names that type, and the reaction a
// cancelled hit gives. Main thread only.
#pragma once
#include <cstdint>

#include "game/combat/damage.h"

struct Instance;

// One entry of a damage modifier table: damage of `damageType` takes
// `multiplier` percent; a hit it cancels gives the reaction {kind, key}.
struct EnemyDamageModifierEntry {
    int32_t damageType = -1;
    int32_t multiplier = 100;
    int32_t reactionKind = 0;
    int32_t reactionKey = 0;
};

// Percent multipliers for damage types 13, 9, 10 and 16 and for a record
// that asks for no extra reaction, the entries, and the reaction {kind, key}
// a cancelled hit gives when no entry names its type. A reaction of kind 3
// runs the key's animation event.
struct EnemyDamageModifierTable {
    static constexpr int32_t kReactionAnimEvent = 3;
    int32_t type13 = 100;
    int32_t type9 = 100;
    int32_t type10 = 100;
    int32_t type16 = 100;
    int32_t noExtraReaction = 100;
    int32_t reactionKind = 0;
    int32_t reactionKey = 0;
    const EnemyDamageModifierEntry* entries = nullptr;
    int32_t entryCount = 0;
};

// `amount` times the table's multiplier for the record / 100: an entry naming
// its damage type first, then the no-extra-reaction case, then the four
// typed ones; any other damage unchanged, as is every amount without a table.
void ENEMY_ScaleDamageBy(float* amount, const EnemyDamageModifierTable* table, const qel::DamageCallbackData& record,
                         bool noExtraReaction);
// The same with the enemy's own table.
void ENEMY_ScaleDamage(float* amount, Instance* instance, const qel::DamageCallbackData* record);
