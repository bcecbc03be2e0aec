// The progression record as the game flow reads it at the end of a level and
// of the game: the fields the first player's live level state keeps (its
// first 832 bytes, committed with the progression record; offsets in
// profile_record.h), and the level list the completion is computed over.
// Main thread only.
#pragma once
#include <cstdint>

// Status word bits.
constexpr uint32_t kProgressionCompletionRecorded = 0x4;   // bit 2
constexpr uint32_t kProgressionFrontEndReturn = 0x20;      // bit 5: the game goes back to the front end
constexpr uint32_t kProgressionGameCompleted = 0x40;       // bit 6

// The live record's fields; reading before the save buffers exist makes them
// (as the first live profile does).
uint32_t PROGRESSION_GetStatus();
void PROGRESSION_SetStatus(uint32_t status);
uint32_t PROGRESSION_GetIntroSeen();
void PROGRESSION_SetIntroSeen(uint32_t word);
int32_t PROGRESSION_GetCurrentLevel();
void PROGRESSION_SetCurrentLevel(int32_t level);
uint32_t PROGRESSION_GetCollectedItems();
void PROGRESSION_SetCollectedItems(uint32_t count);
uint8_t PROGRESSION_GetCompletion();
void PROGRESSION_SetCompletion(uint8_t percent);
uint8_t PROGRESSION_GetEndOfLevel();
void PROGRESSION_SetEndOfLevel(uint8_t value);
// Set once the level selection was entered from its first-visit screen;
// from then on the level selection opens at once.
uint8_t PROGRESSION_GetLevelSelectSeen();
void PROGRESSION_SetLevelSelectSeen(uint8_t value);

// The level list: per level a 20-byte progress entry and a flag byte, the
// total of collectable items and the weight of the level ratio in the
// completion. Least form: no level-list data is loaded yet, so the list
// stays empty (count 0) unless something fills it.
constexpr int32_t kLevelListCapacity = 19;
constexpr uint32_t kLevelProgressEntrySize = 20;
// Progress entry bytes: 0 unlocked, 1 completed, 4-7 the level's own
// collected items (little-endian).
constexpr uint32_t kLevelProgressUnlocked = 0;
constexpr uint32_t kLevelProgressCompleted = 1;
constexpr uint32_t kLevelProgressOwnItems = 4;
// Flag byte bit: the level counts for completion.
constexpr uint8_t kLevelListCountsForCompletion = 0x2;
struct CompletionLevelEntry {
    uint8_t progress[kLevelProgressEntrySize] = {};
    uint8_t flags = 0;
};
struct CompletionLevelList {
    int32_t count = 0;   // at most kLevelListCapacity
    float weight = 0.0f;
    uint32_t totalItems = 0;
    CompletionLevelEntry entries[kLevelListCapacity];
};
CompletionLevelList& PROGRESSION_GetLevelList();
// The progress entry's first 32-bit word, read as unsigned.
uint32_t LevelList_EntryWord(const CompletionLevelEntry& entry);
// The level's own collected items.
uint32_t LevelList_OwnItems(const CompletionLevelEntry& entry);
