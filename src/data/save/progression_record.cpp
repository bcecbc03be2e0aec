/*
 * Gives the game flow typed access to single fields of the first player's live profile record, and
 * holds the one level list the completion is computed over. Each getter and setter fetches the
 * record anew through Record() and then loads or stores one field at its profile offset, so a
 * value set here changes the live copy only. The level list is separate in-memory state that
 * nothing here writes into the record.
 */
#include "data/save/progression_record.h"

#include "data/save/profile_record.h"
#include "data/save/save_buffer.h"

namespace {

// Fetched on each call instead of kept, because the buffers can be freed and made again, which
// would leave a stored pointer dangling.
uint8_t* Record() { return SAVE_GetFirstLiveProfile(); }

CompletionLevelList& List() {
    static CompletionLevelList list;
    return list;
}

}  // namespace

uint32_t PROGRESSION_GetStatus() { return ProfileLoadU32(Record(), profile::kProgressionStatus); }
void PROGRESSION_SetStatus(uint32_t status) { ProfileStoreU32(Record(), profile::kProgressionStatus, status); }
uint32_t PROGRESSION_GetIntroSeen() { return ProfileLoadU32(Record(), profile::kIntroSeen); }
void PROGRESSION_SetIntroSeen(uint32_t word) { ProfileStoreU32(Record(), profile::kIntroSeen, word); }
// The field is stored unsigned; the casts here and in the setter carry a negative level through,
// so -1 is kept as 0xFFFFFFFF and reads back as -1.
int32_t PROGRESSION_GetCurrentLevel() {
    return static_cast<int32_t>(ProfileLoadU32(Record(), profile::kCurrentLevelNumber));
}
void PROGRESSION_SetCurrentLevel(int32_t level) {
    ProfileStoreU32(Record(), profile::kCurrentLevelNumber, static_cast<uint32_t>(level));
}
uint32_t PROGRESSION_GetCollectedItems() { return ProfileLoadU32(Record(), profile::kCollectedItems); }
void PROGRESSION_SetCollectedItems(uint32_t count) { ProfileStoreU32(Record(), profile::kCollectedItems, count); }
uint8_t PROGRESSION_GetCompletion() { return ProfileLoadU8(Record(), profile::kCompletionPercent); }
void PROGRESSION_SetCompletion(uint8_t percent) { ProfileStoreU8(Record(), profile::kCompletionPercent, percent); }
uint8_t PROGRESSION_GetEndOfLevel() { return ProfileLoadU8(Record(), profile::kEndOfLevelByte); }
void PROGRESSION_SetEndOfLevel(uint8_t value) { ProfileStoreU8(Record(), profile::kEndOfLevelByte, value); }
uint8_t PROGRESSION_GetLevelSelectSeen() { return ProfileLoadU8(Record(), profile::kLevelSelectSeen); }
void PROGRESSION_SetLevelSelectSeen(uint8_t value) { ProfileStoreU8(Record(), profile::kLevelSelectSeen, value); }

CompletionLevelList& PROGRESSION_GetLevelList() { return List(); }

// Takes in the unlocked and completed bytes at once: with both set to 1 and bytes 2-3 zero, the
// word reads 0x0101 = 257.
uint32_t LevelList_EntryWord(const CompletionLevelEntry& entry) { return ProfileLoadU32(entry.progress, 0); }
uint32_t LevelList_OwnItems(const CompletionLevelEntry& entry) {
    return ProfileLoadU32(entry.progress, kLevelProgressOwnItems);
}
