/*
 * Holds a borrowed pointer to the current reward table and marks tables as tallied.
 */
#include "script/reward_system.h"

namespace {
RewardTable* s_table = nullptr;
}  // namespace

RewardTable* RewardSystem_GetTable() { return s_table; }
void RewardSystem_SetTable(RewardTable* table) { s_table = table; }
void RewardSystem_TallyRewards(RewardTable* table) {
    if (table) table->tallied = true;
}
