// The reward system over the unlockables table (script/unlockables_table.h):
// the table is found on first use through the data id the general bank names,
// checked against its size and tallied once; the tallies and the table stay
// for the process. Progress (collected rewards, granted unlock bits, the
// collected tally, level completion, the extras mode byte) is read from the
// progress record the game installs (the first player's profile record).
// Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "script/unlockables_table.h"

struct RewardTable {
    uint32_t rewardCount = 0;
    const int32_t* rewardCategories = nullptr;  // rewardCount entries
    uint32_t categoryCount = 0;
    int32_t* categoryCounts = nullptr;  // categoryCount entries
    bool tallied = false;

    // The checked unlockables table behind it (count 0 and null for a pair
    // whose array does not fit the item); absent for a table without one.
    uint8_t* base = nullptr;
    uint32_t size = 0;
    uint32_t counts[kUnlockPairCount] = {};
    uint8_t* arrays[kUnlockPairCount] = {};
    // The static tally (kind x 16 + category; row 3 is also the all-kinds
    // row) and the number of rewards counted.
    int32_t tally[kRewardKinds * kRewardCategories] = {};
    int32_t totalRewards = 0;
    std::vector<int32_t> categoryStore;
    int32_t countStore[kRewardCategories] = {};
};

// The table, or null while the global data bank holds none. The first call
// after the bank named a data id resolves that item.
RewardTable* RewardSystem_GetTable();
// Installed by whoever loads the global data bank (null removes it).
void RewardSystem_SetTable(RewardTable* table);
// The data id of the unlockables item (0: none); forgets a table resolved
// from an earlier id.
void RewardSystem_SetTableDataId(int32_t id);
// The one-time tally of a table before its counts are used.
void RewardSystem_TallyRewards(RewardTable* table);
// Builds a table over an unlockables item of `size` bytes at `data` (in the
// arena, fixed up); pairs, groups and texts outside the item are dropped with
// a diagnostic. Not tallied yet.
RewardTable* RewardSystem_BuildTable(uint8_t* data, uint32_t size);

// The progress record the queries read (the game installs the first player's
// profile record); without one everything reads as a fresh profile.
using RewardProgressSource = uint8_t* (*)();
void RewardSystem_SetProgressSource(RewardProgressSource source);

// The tallied table (null when there is none).
RewardTable* RewardSystem_Tallied();
// The checked entry `index` of a pair; null outside its array.
const uint8_t* RewardSystem_Entry(UnlockablesPair pair, int32_t index);
uint32_t RewardSystem_Count(UnlockablesPair pair);

bool IsUnlockEntryMet(int32_t entry);
bool RewardSystem_IsRewardCollected(int32_t reward);
// Whether the reward is unlocked (today: collected).
bool RewardSystem_IsRewardUnlocked(int32_t reward);
// The unlockable-movie entry `index` of the tallied table; null outside the
// movie array. Its path and texts read through RewardSystem_Text.
const UnlockMovieRecord* UnlockableMovies_GetEntry(int32_t index);
// False for a negative index; else whether the table lists that movie.
bool UnlockableMovies_IsValidIndex(int32_t index);
// Sets the reward's bit in the progress and, the first time, raises the
// collected tally of its category (the all-kinds row) when the table lists
// it. Outside the bit set, or without progress: nothing.
void RewardSystem_CollectReward(int32_t reward);
// The static and collected tallies of kind x 16 + category; 0 outside 4 x 16.
int32_t RewardSystem_GetTotalTally(int32_t kind, int32_t category);
int32_t RewardSystem_GetCollectedTally(int32_t kind, int32_t category);
// Sets the entry's unlock bit (outside the bit set: nothing).
void RewardSystem_Unlock(int32_t entry);
// The text a Ref32 slot of the table names, "" when it is null or leaves the item.
const char* RewardSystem_Text(qel::Ref32<const char> text);

// Back to no table, no data id and the default progress source (tests).
void RewardSystem_Reset();
