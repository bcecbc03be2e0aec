// Progress record operations that read the world: the resident units and the
// characters' unlock bits.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../data/objects/loaded_section.h"
#include "data/objects/player_banks.h"

#include "data/save/profile_record.h"
#include "data/save/save_buffer.h"
#include "data/save/user_data_storage.h"
#include "data/stream/stream_unit.h"
#include "datagen/player_bank_writer.h"
#include "game/player/player_progress.h"
#include "game/player/player_character_script.h"
#include "game/progress/progression_records.h"
#include "net/network_manager.h"

namespace {

// Provides fresh save buffers for each test. Tests that need characters install their own table
// over the character bank, and anything else they change globally they put back themselves.
class ProgressRecords : public ::testing::Test {
protected:
    void SetUp() override { CreateSaveBuffers(); }
    void TearDown() override {
        // Takes the test's character table out again, so a later test that expects an empty table
        // does not find this one.
        PlayerBank_Override(kPlayerBankCharacters, nullptr, 0);
        DestroySaveBuffers();
    }
};

TEST_F(ProgressRecords, TheResidentListHoldsTheUnitsLoadingOrLoadedInSlotOrder) {
    // The stream slots are shared by the whole process and the fixture does not reset them, so the
    // test copies each one and puts it back at the end.
    StreamUnit saved[kStreamUnitSlotCount];
    for (int32_t i = 0; i < kStreamUnitSlotCount; ++i) {
        StreamUnit* unit = STREAM_GetUnitSlot(i);
        saved[i] = *unit;
        unit->unitId = 100 + i;
        // Every third slot is free, the rest loading or loaded in turn.
        unit->loadState = i % 3 == 0 ? 0 : (i % 2 == 0 ? kStreamUnitLoading : kStreamUnitLoaded);
    }
    uint8_t* record = SAVE_GetFixedRecord(nullptr, 0, 0);
    // A leftover entry shows that recording replaces the list: had it been appended to, 555 would
    // still come first and the count would be 22.
    const int32_t stale[1] = {555};
    ProfileStoreResidentUnits(record, stale, 1);
    PlayerProgressData::RecordLoadedUnits();
    // Of the 32 slots the 11 whose index is a multiple of 3 are free, which leaves 21. The list
    // closes the gaps, so slots 1, 2 and 4 become entries 0, 1 and 2, and slot 31 becomes entry
    // 20.
    ASSERT_EQ(ProfileResidentUnitCount(record), 21);
    EXPECT_EQ(ProfileResidentUnitId(record, 0), 101);
    EXPECT_EQ(ProfileResidentUnitId(record, 1), 102);
    EXPECT_EQ(ProfileResidentUnitId(record, 2), 104);
    EXPECT_EQ(ProfileResidentUnitId(record, 20), 131);

    for (int32_t i = 0; i < kStreamUnitSlotCount; ++i) STREAM_GetUnitSlot(i)->loadState = kStreamUnitLoaded;
    PlayerProgressData::RecordLoadedUnits();
    EXPECT_EQ(ProfileResidentUnitCount(record), kProfileResidentUnitCapacity) << "every slot fits";
    for (int32_t i = 0; i < kStreamUnitSlotCount; ++i) *STREAM_GetUnitSlot(i) = saved[i];
}

TEST_F(ProgressRecords, ACharactersUnlockBitIsTheIndexOfItsLastEntry) {
    std::vector<PlayerCharacterEntry> characters(4, PlayerCharacterEntry{});
    // Id 5 stands at indexes 0 and 2, so its unlock bit is 2; id 7 stands only at index 1 and uses
    // bit 1.
    const int16_t ids[4] = {5, 7, 5, 9};
    for (size_t i = 0; i < characters.size(); ++i) characters[i].id = ids[i];
    const LoadedSection bank(datagen::BuildPlayerCharacterBankSection(13, characters));
    PlayerBank_Override(kPlayerBankCharacters, bank.As<void>(), bank.Size());
    // Both tables are fetched before any unlock and still show the later changes, so they are
    // views of the stored bytes and not copies.
    const PlayerProgressTable first = PlayerProgressData::GetLevelTable(0);
    const PlayerProgressTable second = PlayerProgressData::GetLevelTable(1);
    PlayerCharacter_SetUnlocked(5, 0, true);
    EXPECT_TRUE(first.TestFlag(2));
    EXPECT_FALSE(first.TestFlag(0)) << "the last entry with the id wins";
    PlayerCharacter_SetUnlocked(7, 1, true);
    EXPECT_TRUE(second.TestFlag(1));
    // The same bit number is kept separately for each player: unlocking for player 1 leaves player
    // 0's bit 1 clear.
    EXPECT_FALSE(first.TestFlag(1));
    PlayerCharacter_SetUnlocked(5, 0, false);
    EXPECT_FALSE(first.TestFlag(2));

    // An id not in the table, or a player without a table, changes nothing.
    uint8_t before[kProfileRecordSize];
    // The whole record is compared, so a stray write outside the flag bits would show as well.
    std::memcpy(before, SAVE_GetFixedRecord(nullptr, 0, 0), sizeof before);
    PlayerCharacter_SetUnlocked(6, 0, true);
    PlayerCharacter_SetUnlocked(-1, 0, true);
    // Id 9 is in the table, so here it is player slot 2 that stops the change.
    PlayerCharacter_SetUnlocked(9, 2, true);
    EXPECT_EQ(std::memcmp(before, SAVE_GetFixedRecord(nullptr, 0, 0), sizeof before), 0);
}

// The character values read the table by id: value A and the +12 word from
// the first entry with it, the rest from the last; an absent id answers 0 or
// -1, an empty name, and is never unlocked.
TEST_F(ProgressRecords, CharacterValuesReadTheFirstOrLastEntryOfTheirId) {
    // Read before any table is installed, so these are the answers of an empty table.
    NtPlayerCharacter none;
    none.id = 2;
    EXPECT_STREQ(none.GetName(), "") << "an empty table still names a string";
    EXPECT_EQ(none.GetValueA(), 0);
    EXPECT_EQ(none.GetValueC(), -1);

    std::vector<PlayerCharacterEntry> characters(3, PlayerCharacterEntry{});
    const int16_t ids[3] = {1, 2, 2};
    for (int32_t i = 0; i < 3; ++i) {
        PlayerCharacterEntry& e = characters[i];
        e.id = ids[i];
        // The last digit of each value is the entry's index, so a result tells which entry it was
        // read from.
        e.slot = 10 + i;
        e.valueB = 20 + i;
        e.modelWords[0] = 30 + i;
        e.modelWords[1] = 40 + i;
        e.valueC = 50 + i;
        e.valueD = 60 + i;
        e.valueE = 70 + i;
    }
    const LoadedSection bank(datagen::BuildPlayerCharacterBankSection(13, characters));
    PlayerBank_Override(kPlayerBankCharacters, bank.As<void>(), bank.Size());
    struct Case {
        int32_t id;
        // Id 2 matches indexes 1 and 2: 11 and 21 come from the first match, 32 to 72 from the
        // last. Id 3 matches nothing, and the two values read from the first match fall back to 0,
        // the others to -1.
        int32_t a, b, model0, model1, c, d, e;
    } cases[] = {{1, 10, 20, 30, 40, 50, 60, 70}, {2, 11, 21, 32, 42, 52, 62, 72}, {3, 0, 0, -1, -1, -1, -1, -1}};
    for (const Case& k : cases) {
        NtPlayerCharacter value;
        value.id = k.id;
        EXPECT_EQ(value.GetValueA(), k.a) << k.id;
        EXPECT_EQ(PlayerCharacter_GetWord12(value), k.b) << k.id;
        EXPECT_EQ(PlayerCharacter_GetModelWord(value, false), k.model0) << k.id;
        EXPECT_EQ(PlayerCharacter_GetModelWord(value, true), k.model1) << k.id;
        EXPECT_EQ(PlayerCharacter_GetWord24(value), k.c) << k.id;
        EXPECT_EQ(value.GetValueD(), k.d) << k.id;
        EXPECT_EQ(PlayerCharacter_GetWord32(value), k.e) << k.id;
    }
    NtPlayerCharacter fromIndex;
    // With three entries index 2 is the last valid one and 3 is just past the end.
    const int32_t index = 2, past = 3;
    NtPlayerCharacter::FromIndex(&fromIndex, &index);
    EXPECT_EQ(fromIndex.id, 2);
    NtPlayerCharacter::FromIndex(&fromIndex, &past);
    EXPECT_EQ(fromIndex.id, 2) << "no entry: unchanged";

    NtPlayerCharacter second;
    second.id = 2;
    NtPlayerCharacter absent;
    absent.id = 3;
    EXPECT_FALSE(second.IsUnlocked(0));
    PlayerCharacter_SetUnlocked(2, 0, true);
    EXPECT_TRUE(second.IsUnlocked(0));
    EXPECT_TRUE(PlayerProgressData::GetLevelTable(0).TestFlag(2)) << "the last entry's index is the bit";
    EXPECT_FALSE(second.IsUnlocked(1));
    // An absent id is locked for valid and invalid player slots alike, so callers need not check
    // either beforehand.
    for (int32_t slot : {0, 1, 2, -1}) EXPECT_FALSE(absent.IsUnlocked(slot)) << slot;
}

// An entry index past the progress flag bits is never unlocked and sets
// nothing.
TEST_F(ProgressRecords, ACharacterPastTheFlagBitsIsNeverUnlocked) {
    // The last entry gets index kFlagBits + 1, while the highest flag bit is kFlagBits - 1. The
    // others keep id 0, so 99 can match only that last entry.
    std::vector<PlayerCharacterEntry> characters(PlayerProgressTable::kFlagBits + 2, PlayerCharacterEntry{});
    characters.back().id = 99;
    const LoadedSection bank(datagen::BuildPlayerCharacterBankSection(13, characters));
    PlayerBank_Override(kPlayerBankCharacters, bank.As<void>(), bank.Size());
    uint8_t before[kProfileRecordSize];
    std::memcpy(before, SAVE_GetFixedRecord(nullptr, 0, 0), sizeof before);
    PlayerCharacter_SetUnlocked(99, 0, true);
    // Setting a bit that far out would land in whatever follows the flags in the record; comparing
    // all of it shows that nothing was written.
    EXPECT_EQ(std::memcmp(before, SAVE_GetFixedRecord(nullptr, 0, 0), sizeof before), 0);
    NtPlayerCharacter late;
    late.id = 99;
    EXPECT_FALSE(late.IsUnlocked(0));
}

// A character count past the bank's data keeps the entries that fit.
TEST_F(ProgressRecords, ACharacterCountPastTheBankIsCutToWhatFits) {
    std::vector<PlayerCharacterEntry> characters(3, PlayerCharacterEntry{});
    for (int32_t i = 0; i < 3; ++i) characters[i].id = static_cast<int16_t>(i + 1);
    const LoadedSection whole(datagen::BuildPlayerCharacterBankSection(13, characters));
    // The entries are the section's last bytes: cutting 40 loses the third
    // entry whole and four bytes of the second.
    const LoadedSection cut(datagen::BuildPlayerCharacterBankSection(13, characters), 40);
    std::string why;
    ASSERT_EQ(PlayerBank_Check(whole.As<void>(), whole.Size(), kPlayerBankCharacters, &why).count, 3u) << why;
    // The cut bank still passes the check, with a smaller count, so one short entry does not cost
    // the entries before it.
    const PlayerBankView view = PlayerBank_Check(cut.As<void>(), cut.Size(), kPlayerBankCharacters, &why);
    EXPECT_EQ(view.count, 1u);
    ASSERT_NE(view.Entry(0), nullptr);
    EXPECT_EQ(static_cast<const PlayerCharacterEntry*>(view.Entry(0))->id, 1);
    // Entry goes by the reduced count and answers null for the half-cut second entry instead of
    // pointing at its remaining bytes.
    EXPECT_EQ(view.Entry(1), nullptr);
}

// A slot's table lies in its profile record; during an online session slot
// 1 is the partner's copy kept apart (what is written there leaves the second
// profile alone), and slots outside 0-1 have none.
TEST_F(ProgressRecords, EachSlotsTableLiesInItsProfileAndOnlineSlotOneIsThePartnersCopy) {
    uint8_t* first = SAVE_GetFixedRecord(nullptr, 0, 0);
    uint8_t* second = SAVE_GetFixedRecord(nullptr, 1, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Comparing addresses shows that the table is the profile's own memory, so writes through it
    // need no copying back.
    EXPECT_EQ(PlayerProgressData::GetForSlot(0).Bytes(), first + profile::kProgressTable);
    EXPECT_EQ(PlayerProgressData::GetForSlot(1).Bytes(), second + profile::kProgressTable);
    for (int32_t slot : {-1, 2}) EXPECT_FALSE(PlayerProgressData::GetForSlot(slot)) << slot;

    ResetUserDataStorage();
    CreateNetworkManager();
    GetNetworkManager()->SetSession(true, false, 1);
    // The slot is resolved at the time of the call, so the table has to be fetched after the
    // session begins; one fetched earlier would still point into the second profile.
    PlayerProgressTable partner = PlayerProgressData::GetForSlot(1);
    EXPECT_EQ(partner.Bytes(), SAVE_GetRemoteProgressRecord() + profile::kProgressTable);
    EXPECT_EQ(PlayerProgressData::GetForSlot(0).Bytes(), first + profile::kProgressTable);
    // Both ways of asking for slot 1 have to follow the session, or level results and carried
    // items would end up in different records.
    EXPECT_EQ(PlayerProgressData::GetLevelTable(1).Bytes(), partner.Bytes());
    uint8_t before[kProfileRecordSize];
    std::memcpy(before, second, sizeof before);
    partner.SetCarriedItem(0, 41, 2);
    uint32_t id = 0;
    int32_t entry = 0;
    // Reading through a newly fetched table shows that the item reached the shared partner copy
    // and not just the local object.
    EXPECT_TRUE(PlayerProgressData::GetForSlot(1).GetCarriedItem(0, &id, &entry));
    EXPECT_EQ(id, 41u);
    EXPECT_EQ(entry, 2);
    EXPECT_EQ(std::memcmp(before, second, sizeof before), 0);
    // The fixture knows nothing of the session, so the test ends it, destroys the manager and
    // frees the partner's table itself; otherwise slot 1 would stay redirected for later tests.
    GetNetworkManager()->SetSession(false, false, 0);
    DestroyNetworkManager();
    SAVE_FreeRemoteProgressTable();
}

}  // namespace
