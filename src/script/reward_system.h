// The reward table of the global data bank: each reward's category and the
// per-category counts the menus show. Until the bank loader provides one there
// is no table. Main thread only.
#pragma once
#include <cstdint>

struct RewardTable {
    uint32_t rewardCount = 0;
    const int32_t* rewardCategories = nullptr;  // rewardCount entries
    uint32_t categoryCount = 0;
    int32_t* categoryCounts = nullptr;  // categoryCount entries
    bool tallied = false;
};

// The table, or null while the global data bank holds none.
RewardTable* RewardSystem_GetTable();
// Installed by whoever loads the global data bank (null removes it).
void RewardSystem_SetTable(RewardTable* table);
// The one-time preparation of a table before its counts are used.
void RewardSystem_TallyRewards(RewardTable* table);
