/*
 * Exercises the two save buffers, working and committed, from their fresh layout through
 * allocation, deletion, restoring and damage checks. A buffer starts with three fixed records,
 * followed by variable ones packed without gaps; a used count gives the end of the records, and
 * fixed regions for dead bits and sticky variables lie behind them. Calls such as SAVE_AllocRecord
 * act on the current buffer, which a test can switch. Deleting or purging a record moves the later
 * ones down, so record pointers must be fetched again or adjusted, and the table of pending intros
 * follows such moves.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/save/save_buffer.h"
#include "game/player/player_respawn.h"
#include "script/sticky_variables.h"

namespace {

class SaveBufferTest : public ::testing::Test {
protected:
    // Buffers are made anew for each test, with the working one current, so the offsets and used
    // counts below start from the same layout.
    void SetUp() override { CreateSaveBuffers(); }
    void TearDown() override { DestroySaveBuffers(); }

    // Reads the current buffer, so the result changes meaning after SAVE_SetCurrentBuffer.
    static uint32_t Used() { return SaveLoadU32(SAVE_GetCurrentBuffer() + kSaveUsedOffset); }
    static uint32_t Free() { return kSaveRecordAreaSize - Used(); }
    // A full instance record with its intro id and flag word 1.
    static uint8_t* Instance(uint32_t intro, uint32_t flags1, int32_t bytes = 56) {
        // The words at 20 and 28 are the ones the tests depend on; the rest of the payload stays
        // zero, as SAVE_AllocRecord leaves it.
        uint8_t* r = SAVE_AllocRecord(kSaveTypeInstance, bytes);
        SaveStoreU32(r + 20, intro);
        SaveStoreU32(r + 28, flags1);
        return r;
    }
};

TEST_F(SaveBufferTest, FreshBuffersHoldTheThreeFixedRecordsAndTheEndMarker) {
    for (uint8_t* buffer : {SAVE_GetWorkingBuffer(), SAVE_GetCommittedBuffer()}) {
        // A header keeps the type in its low byte and the size in words above it. Here 26064 bytes
        // are 6516 words, with type 6.
        EXPECT_EQ(SaveLoadU32(buffer), (26064u / 4) << 8 | 6);
        EXPECT_EQ(SaveLoadU32(buffer + 26064), (26064u / 4) << 8 | 6);
        EXPECT_EQ(SaveLoadU32(buffer + 2 * 26064), (848u / 4) << 8 | 6);
        // The used count covers the three fixed records: 26064 + 26064 + 848 = 52976.
        EXPECT_EQ(SaveLoadU32(buffer + 0xB57F4), 2u * 26064 + 848);
        EXPECT_EQ(SaveLoadU32(buffer + 0xC0000), 0xDEADBEEFu);
        std::string why;
        EXPECT_TRUE(SAVE_CheckBuffer(buffer, kSaveBufferSize, &why)) << why;
    }
    EXPECT_EQ(SAVE_GetCurrentBuffer(), SAVE_GetWorkingBuffer());
    int32_t size = 0;
    // The arguments after the size are the record index and the buffer, 0 for working and 1 for
    // committed.
    EXPECT_EQ(SAVE_GetFixedRecord(&size, 1, 1), SAVE_GetCommittedBuffer() + 26064);
    EXPECT_EQ(size, 26064);
    EXPECT_EQ(SAVE_GetProgressRecord(&size, 0), SAVE_GetWorkingBuffer() + 2 * 26064);
    // The size reported for the progress record is not its 848 bytes but the whole stretch up to
    // the end marker: 786432 - 52128 = 734304.
    EXPECT_EQ(size, 0xC0000 - 2 * 26064);
    // The third fixed record cannot be had by index; the call gives null and also sets the size to
    // 0.
    EXPECT_EQ(SAVE_GetFixedRecord(&size, 2, 0), nullptr);
    EXPECT_EQ(size, 0);
    // The reset fields of the first live profile.
    const uint8_t* live = SAVE_GetFirstLiveProfile();
    // These two fields have reset values other than zero, so a cleared profile is not the same as
    // a reset one.
    EXPECT_EQ(ProfileLoadU16(live, profile::kLevelWord852), 0xFFFF);
    EXPECT_EQ(ProfileLoadU32(live, profile::kLevelWord872), 0x40000000u);
}

TEST_F(SaveBufferTest, ResetKeepingProfilesCarriesThemIntoBothBuffers) {
    uint8_t* live = SAVE_GetFirstLiveProfile();
    ProfileStoreU16(live, profile::kLanguage, 7);
    ProfileStoreU32(live, profile::kLevelWord276, 99);
    Instance(5, 0);
    SAVE_ResetBuffers(true);
    // The profile is looked up again after the reset instead of relying on the earlier pointer.
    live = SAVE_GetFirstLiveProfile();
    EXPECT_EQ(ProfileLoadU16(live, profile::kLanguage), 7);
    EXPECT_EQ(ProfileLoadU16(SAVE_GetFixedRecord(nullptr, 0, 1), profile::kLanguage), 7);
    // Keeping a profile does not mean copying it whole: the language survives, while this level
    // word goes back to its reset value.
    EXPECT_EQ(ProfileLoadU32(live, profile::kLevelWord276), 0u);
    // The instance record is gone, and only the fixed records are left.
    EXPECT_EQ(Used(), 2u * 26064 + 848);

    SAVE_ResetBuffers(false);
    EXPECT_EQ(ProfileLoadU16(SAVE_GetFirstLiveProfile(), profile::kLanguage), 0);
}

TEST_F(SaveBufferTest, AllocatedRecordsAreRoundedClearedAndHeadered) {
    // Stale bytes past the used end must not reach a new record.
    std::memset(SAVE_GetCurrentBuffer() + Used(), 0xAB, 64);
    // Sizes are rounded up to whole words, because the header counts words: 13 becomes 16.
    uint8_t* r = SAVE_AllocRecord(kSaveTypeScriptData, 13);
    EXPECT_EQ(SaveRecordType(r), 2);
    EXPECT_EQ(SaveRecordSize(r), 16u);
    // Bytes 0 to 3 are the header, so the check for cleared bytes starts at 4.
    for (int i = 4; i < 16; ++i) EXPECT_EQ(r[i], 0) << i;
    // A size below the header still makes a walkable record.
    EXPECT_EQ(SaveRecordSize(SAVE_AllocRecord(kSaveTypeSpline, 0)), 4u);
}

TEST_F(SaveBufferTest, AllocatingExactlyTheFreeSpacePurgesFirst) {
    // Flag 0x20 in the word at 28 marks the record as one that may be purged; the second record
    // lacks it and has to survive.
    uint8_t* purgeable = Instance(11, 0x20, 400);
    Instance(12, 0, 400);
    // The request equals the free space exactly. That is already treated as too tight, so a purge
    // runs before the record is placed.
    const uint32_t free = Free();
    const uint32_t usedBefore = Used();
    uint8_t* r = SAVE_AllocRecord(kSaveTypeScriptData, static_cast<int32_t>(free));
    ASSERT_NE(r, nullptr);
    // The purgeable record went, the other one moved down into its place.
    EXPECT_EQ(SaveLoadU32(purgeable + 20), 12u);
    // Before the purge, used plus free filled the area; afterwards the 400 purged bytes are what
    // remains free.
    EXPECT_EQ(Used(), usedBefore - 400 + free);
}

TEST_F(SaveBufferTest, FatalPathsOfAllocation) {
    struct Case {
        int32_t type;
        int32_t bytes;
        const char* message;
    };
    // Types run from 1 to 6. A size must fit the header's 24 bits of words: 67108861 rounds up to
    // 67108864 bytes, which is 2^24 words and one too many. The last request, 743412 or 0xB57F4,
    // equals the offset of the used count, so it could not fit beside the fixed records.
    const Case cases[] = {
        {7, 16, "illegal save type 7"},
        {0, 16, "illegal save type 0"},
        {2, 0x3FFFFFD, "save 67108861 is too big! \\(type 2\\)"},
        {2, 743412, "ran out of saved memory. needed 743412"},
    };
    // The call is run in a child process that must exit with code 3, so the buffers of this
    // process stay as they were. The message is a regular expression, hence the escaped brackets.
    for (const Case& c : cases)
        EXPECT_EXIT(SAVE_AllocRecord(c.type, c.bytes), ::testing::ExitedWithCode(3), c.message) << c.message;
}

TEST_F(SaveBufferTest, DeletingAPendingRecordClearsItsEntryAndShiftsTheLaterOnes) {
    uint8_t* first = Instance(1, 0, 64);
    Instance(2, 0, 80);
    uint8_t* third = Instance(3, 0, 56);
    SAVE_BufferIntro(first);
    SAVE_BufferIntro(third);
    SAVE_BufferIntro(third);  // already held
    ASSERT_EQ(SAVE_GetPendingIntroCount(), 2);
    // The table fills from its last slot downwards, so the oldest entry is at kMaxBufferedIntros -
    // 1.
    EXPECT_EQ(SAVE_GetPendingIntro(kMaxBufferedIntros - 1), first);
    EXPECT_EQ(SAVE_GetPendingIntro(kMaxBufferedIntros - 2), third);

    SAVE_DeleteRecord(first);
    EXPECT_EQ(SAVE_GetPendingIntroCount(), 1);
    // The slot of the deleted record is emptied, but later entries keep their slots. The count is
    // therefore 1 while the remaining entry still sits in the second slot from the end; code that
    // reads the table must expect null slots.
    EXPECT_EQ(SAVE_GetPendingIntro(kMaxBufferedIntros - 1), nullptr);
    uint8_t* moved = SAVE_GetPendingIntro(kMaxBufferedIntros - 2);
    // Only the 64 bytes of the deleted record are closed up, and the entry is rewritten to the new
    // address.
    ASSERT_EQ(moved, third - 64);
    EXPECT_EQ(SaveLoadU32(moved + 20), 3u);
    // The vacated tail is clear.
    const uint8_t* end = SAVE_GetCurrentBuffer() + Used();
    for (int i = 0; i < 64; ++i) ASSERT_EQ(end[i], 0);
}

TEST_F(SaveBufferTest, IntrosBufferedFromBothBuffersAreAllKept) {
    // A co-op partner switches to the other buffer while introducing the host's
    // instances: entries from both buffers are pending together, even a record
    // at the same offset in the other buffer.
    uint8_t* workingFirst = Instance(1, 0, 64);
    uint8_t* workingSecond = Instance(2, 0, 56);
    SAVE_BufferIntro(workingSecond);
    SAVE_SetCurrentBuffer(SAVE_GetCommittedBuffer());
    // Same size as workingFirst, so that the next record lands at the same offset as
    // workingSecond. The assertion below makes sure of it, since the test means nothing otherwise.
    Instance(6, 0, 64);
    uint8_t* committed = Instance(7, 0, 56);
    ASSERT_EQ(committed - SAVE_GetCommittedBuffer(), workingSecond - SAVE_GetWorkingBuffer());
    SAVE_BufferIntro(committed);
    SAVE_BufferIntro(committed);  // already held
    // Entries are matched by address, not by offset or by current buffer: the repeated record is
    // dropped, its counterpart in the other buffer is not.
    ASSERT_EQ(SAVE_GetPendingIntroCount(), 2);
    EXPECT_EQ(SAVE_GetPendingIntro(kMaxBufferedIntros - 1), workingSecond);
    EXPECT_EQ(SAVE_GetPendingIntro(kMaxBufferedIntros - 2), committed);

    // Deleting a working record moves only the working buffer's entries.
    SAVE_SetCurrentBuffer(SAVE_GetWorkingBuffer());
    // The shift applies only to entries within the buffer that was compacted. The committed entry
    // must stay put, even where its address is higher than that of the deleted record.
    SAVE_DeleteRecord(workingFirst);
    ASSERT_EQ(SAVE_GetPendingIntro(kMaxBufferedIntros - 1), workingSecond - 64);
    EXPECT_EQ(SaveLoadU32(SAVE_GetPendingIntro(kMaxBufferedIntros - 1) + 20), 2u);
    ASSERT_EQ(SAVE_GetPendingIntro(kMaxBufferedIntros - 2), committed);
    EXPECT_EQ(SaveLoadU32(SAVE_GetPendingIntro(kMaxBufferedIntros - 2) + 20), 7u);
}

TEST_F(SaveBufferTest, IntroRecordsAreFoundByTheirTypesIdWord) {
    uint8_t* script = SAVE_AllocRecord(kSaveTypeScriptData, 16);
    // The id is at 8 in a script data record and at 20 in a moved record, so the lookup has to
    // choose the offset by type.
    SaveStoreU32(script + 8, 40);
    uint8_t* moved = SAVE_AllocRecord(kSaveTypeMoved, 28);
    SaveStoreU32(moved + 20, 41);
    SaveStoreU32(moved + 8, 40);  // flag word 2 of a moved record, not an id
    SAVE_RemoveIntroRecord(41);
    EXPECT_EQ(SaveRecordType(script), 2);
    // Only the moved record went; the 16 bytes left over are the script record.
    EXPECT_EQ(Used(), 2u * 26064 + 848 + 16);
    SAVE_RemoveIntroRecord(40);
    // Id 40 now finds the script record, by its own id word.
    EXPECT_EQ(Used(), 2u * 26064 + 848);
}

TEST_F(SaveBufferTest, DeadBitsStopAtTheSetAndIgnoreTheSignBit) {
    struct Case {
        uint32_t id;
        bool stored;
    };
    // The set holds 16352 bits, or 2044 bytes, so 16351 is the last id stored. 0x80000005 is
    // refused outright instead of being cut down to id 5.
    const Case cases[] = {{0, true}, {9, true}, {16351, true}, {16352, false}, {0x3FFFFFFF, false}, {0x80000005u, false}};
    for (const Case& c : cases) {
        SAVE_MarkIntroDead(c.id);
        EXPECT_EQ(SAVE_IsIntroDead(c.id), c.stored) << c.id;
    }
    // Id 9 is bit 1 of byte 1.
    EXPECT_EQ(SAVE_GetCurrentBuffer()[kSaveDeadBitsOffset + 1], 0x02);
    // Neither refused id touched a byte beyond the set.
    EXPECT_EQ(SaveLoadU32(SAVE_GetCurrentBuffer() + 0xB5FF4), 0u);
    // Fails if the sign bit of 0x80000005 were masked off, since that would mark id 5.
    EXPECT_FALSE(SAVE_IsIntroDead(5));
}

TEST_F(SaveBufferTest, ThePendingTableOverflowIsFatal) {
    // The loop buffers one more intro than the table has slots, and the last call must end the
    // process with code 3.
    EXPECT_EXIT(
        {
            for (int i = 0; i <= kMaxBufferedIntros; ++i) SAVE_BufferIntro(Instance(100 + i, 0, 8));
        },
        ::testing::ExitedWithCode(3), "Ran out of buffered intros. Increase MAX_BUFFERED_INTROS = 3400");
}

TEST_F(SaveBufferTest, UnitRecordsSaveTheMovedGroupsAndRestoreThem) {
    // Only group 2 should be saved: it has a positive id and an offset other than zero. Group 1
    // has an offset but id 0, and group 3 has a negative id.
    SaveTerrainGroup groups[4];
    groups[0].id = 7;  // not moved
    groups[1].id = 0;  // no group
    groups[1].offset = qel::Vector3(1, 1, 1);
    groups[2].id = 9;
    groups[2].offset = qel::Vector3(1, 2, 3);
    groups[2].position = qel::Vector3(10, 10, 10);
    groups[3].id = -1;
    SaveUnitLevelState level;
    level.groups = groups;
    level.groupCount = 4;
    level.heightPlane = 50.0f;
    level.baseHeight = 20.0f;
    level.stateByte = 4;
    EXPECT_EQ(SAVE_SaveUnitRecord(3, level), nullptr);  // terrain never moved

    // Without this flag nothing is saved, even though group 2 carries an offset.
    level.terrainFlags = 1;
    uint8_t* r = SAVE_SaveUnitRecord(3, level);
    ASSERT_NE(r, nullptr);
    // 16 bytes for the record itself and 16 for the one moved group.
    EXPECT_EQ(SaveRecordSize(r), 32u);
    EXPECT_EQ(r[12], 1);
    // The plane is stored relative to the base height: 50 - 20 = 30.
    EXPECT_EQ(SaveLoadF32(r + 8), 30.0f);
    EXPECT_EQ(SAVE_FindUnitRecord(3), r);
    // Saving again replaces the record.
    SAVE_SaveUnitRecord(3, level);
    // A second save of the same unit takes no extra space.
    EXPECT_EQ(Used(), 2u * 26064 + 848 + 32);

    SaveTerrainGroup loaded[4];
    // No ids are set on the loaded groups, so the record finds its group by position in the array.
    loaded[2].position = qel::Vector3(10, 10, 10);
    SaveUnitLevelState target;
    target.groups = loaded;
    target.groupCount = 4;
    target.baseHeight = 5.0f;
    ASSERT_TRUE(SAVE_RestoreUnitRecord(3, target));
    EXPECT_EQ(loaded[2].offset.z, 3.0f);
    // The saved offset is added to the position the level was loaded with: 10 + 2 = 12.
    EXPECT_EQ(loaded[2].position.y, 12.0f);
    // The stored 30 is added to the target's own base height, 30 + 5 = 35, so a plane follows a
    // level whose base has changed.
    EXPECT_EQ(target.heightPlane, 35.0f);
    EXPECT_EQ(target.stateByte, 4);
    EXPECT_EQ(target.terrainFlags, 3u);
    EXPECT_FALSE(SAVE_RestoreUnitRecord(4, target));

    // The no-plane value is stored and restored unchanged.
    level.heightPlane = -kSaveNoHeightPlane;
    // This value means that there is no plane, so base heights must not be subtracted on saving or
    // added on restoring; otherwise it would no longer be recognised.
    SAVE_SaveUnitRecord(3, level);
    SAVE_RestoreUnitRecord(3, target);
    EXPECT_EQ(target.heightPlane, -kSaveNoHeightPlane);

    // A record from outside whose offset or plane is no number is refused
    // whole: the terrain stays where it is.
    for (const uint32_t at : {16u + 8u, 8u}) {
        // Saved afresh in each round, so the damage from the round before is gone.
        uint8_t* record = SAVE_SaveUnitRecord(3, level);
        ASSERT_NE(record, nullptr);
        // 0x7FC00000 is a NaN as a 32-bit float. It is written once into the group's offset and
        // once into the plane at 8.
        SaveStoreU32(record + at, 0x7FC00000u);
        SaveTerrainGroup kept[4];
        kept[2].position = qel::Vector3(10, 10, 10);
        SaveUnitLevelState refused;
        refused.groups = kept;
        refused.groupCount = 4;
        EXPECT_FALSE(SAVE_RestoreUnitRecord(3, refused)) << at;
        // Values are checked before anything is applied, so neither a position nor the flags
        // change when the record is refused.
        EXPECT_EQ(kept[2].position.z, 10.0f);
        EXPECT_EQ(refused.terrainFlags, 0u);
    }
}

TEST_F(SaveBufferTest, RebufferingAUnitQueuesItsFullAndMovedRecordsOnly) {
    uint8_t* full = Instance(1, 0);
    // The word at 4 names the unit a record belongs to.
    SaveStoreU32(full + 4, 8);
    uint8_t* moved = SAVE_AllocRecord(kSaveTypeMoved, 28);
    SaveStoreU32(moved + 4, 8);
    uint8_t* other = Instance(2, 0);
    SaveStoreU32(other + 4, 9);
    uint8_t* spline = SAVE_AllocRecord(kSaveTypeSpline, 20);
    // Belongs to unit 8 as well, so only its type keeps it out of the table.
    SaveStoreU32(spline + 4, 8);
    SAVE_RebufferUnitIntros(SAVE_GetWorkingBuffer(), 8);
    // Records are queued in buffer order, full before moved.
    ASSERT_EQ(SAVE_GetPendingIntroCount(), 2);
    EXPECT_EQ(SAVE_GetPendingIntro(kMaxBufferedIntros - 1), full);
    EXPECT_EQ(SAVE_GetPendingIntro(kMaxBufferedIntros - 2), moved);
}

TEST_F(SaveBufferTest, InstanceRecordsLeaveBothBuffers) {
    // The unit record is the one that has to stay; the instance and the spline go.
    SAVE_AllocRecord(kSaveTypeUnit, 16);
    Instance(1, 0);
    SAVE_AllocRecord(kSaveTypeSpline, 20);
    SAVE_SetCurrentBuffer(SAVE_GetCommittedBuffer());
    Instance(2, 0);
    SAVE_SetCurrentBuffer(SAVE_GetWorkingBuffer());
    SAVE_DeleteInstanceRecords();
    EXPECT_EQ(Used(), 2u * 26064 + 848 + 16);
    // The other buffer is cleaned too, although the working one is current.
    EXPECT_EQ(SaveLoadU32(SAVE_GetCommittedBuffer() + kSaveUsedOffset), 2u * 26064 + 848);
}

TEST_F(SaveBufferTest, StickyListsGoIntoTheirRegionsAndComeBack) {
    StickyVariables& sticky = GetStickyVariables();
    sticky.Reset();
    ASSERT_TRUE(sticky.Add(0, 100, 3, 1));
    ASSERT_TRUE(sticky.Add(1, 200, -2, 5));
    ASSERT_TRUE(sticky.Add(2, 300, 7, 9));
    // Fills far more than the 512 bytes that list 1 has in the buffer, to show where the copy
    // stops.
    std::memset(sticky.List(1).values, 0x5A, 4096);
    sticky.List(0).values[2047] = 0x11;
    SAVE_StoreStickyVariables();
    const uint8_t* b = SAVE_GetCurrentBuffer();
    EXPECT_EQ(SaveLoadU32(b + 0xBE9F8), 1u);
    EXPECT_EQ(SaveLoadU32(b + 0xBE9FC), 100u);
    // An entry follows the 4-byte count with its id and then a 16-bit slot, so -2 is stored as
    // 0xFFFE.
    EXPECT_EQ(SaveLoadU16(b + 0xB61F4 + 8), 0xFFFE);
    EXPECT_EQ(b[0xBFBFC + 4 + 6], 9);
    EXPECT_EQ(b[0xBE1F8 + 2047], 0x11);
    // Only the region's 512 bytes of the second list's values are copied.
    EXPECT_EQ(b[0xB5FF4 + 511], 0x5A);
    // The count sits right behind the 512 value bytes, 0xB5FF4 + 512 = 0xB61F4. Copying one byte
    // more would overwrite it with 0x5A.
    EXPECT_EQ(SaveLoadU32(b + 0xB61F4), 1u);

    sticky.Reset();
    // A marker past the region's 512 bytes, to show that reading back leaves the rest of the
    // list's values alone.
    std::memset(sticky.List(1).values + 512, 0x33, 16);
    ASSERT_TRUE(SAVE_ReadStickyVariables(b));
    EXPECT_EQ(sticky.List(1).count, 1);
    EXPECT_EQ(sticky.List(1).entries[0].slot, -2);
    EXPECT_EQ(sticky.List(1).values[511], 0x5A);
    EXPECT_EQ(sticky.List(1).values[512], 0x33);  // beyond the region: untouched
}

TEST_F(SaveBufferTest, SaveProfileCopiesOnlyAChange) {
    EXPECT_TRUE(SAVE_SaveProfile(0));  // stamps the version: a change
    EXPECT_EQ(ProfileLoadU16(SAVE_GetFixedRecord(nullptr, 0, 1), profile::kVersion), kProfileVersionCurrent);
    // Nothing has changed since the first call, so no copy is made and the result is false.
    EXPECT_FALSE(SAVE_SaveProfile(0));
    ProfileStoreU8(SAVE_GetFixedRecord(nullptr, 1, 0), profile::kCombatMode, 2);
    EXPECT_TRUE(SAVE_SaveAllProfiles());
    EXPECT_FALSE(SAVE_SaveAllProfiles());
    // There are only two profiles; an index past them reports no change.
    EXPECT_FALSE(SAVE_SaveProfile(2));
}

// Damaged buffers from outside: each is refused with a reason.
TEST_F(SaveBufferTest, BufferWalkRefusesDamagedBuffers) {
    struct Case {
        const char* name;
        void (*damage)(uint8_t* b);
        const char* reason;
    };
    const uint32_t fixedEnd = 2 * 26064 + 848;
    // The damage functions are plain function pointers, so their lambdas cannot capture locals; a
    // static can be used without a capture.
    static uint32_t s_fixedEnd;
    s_fixedEnd = fixedEnd;
    // Most cases place a record header right behind the fixed records and raise the used count by
    // 8, so the walk reaches it. Header 2 is type 2 with no words, and 16 words are 64 bytes where
    // only 8 are in use. The two type cases have a fitting size of 2 words, so that only the type
    // is wrong.
    const Case cases[] = {
        {"size 0", [](uint8_t* b) { SaveStoreU32(b + s_fixedEnd, 2); SaveStoreU32(b + kSaveUsedOffset, s_fixedEnd + 8); },
         "size 0"},
        {"used above area", [](uint8_t* b) { SaveStoreU32(b + kSaveUsedOffset, kSaveRecordAreaSize + 4); },
         "above the record area"},
        {"past used", [](uint8_t* b) { SaveStoreU32(b + s_fixedEnd, 16u << 8 | 2); SaveStoreU32(b + kSaveUsedOffset, s_fixedEnd + 8); },
         "runs past"},
        {"type 0", [](uint8_t* b) { SaveStoreU32(b + s_fixedEnd, 2u << 8); SaveStoreU32(b + kSaveUsedOffset, s_fixedEnd + 8); },
         "type 0"},
        {"type 7", [](uint8_t* b) { SaveStoreU32(b + s_fixedEnd, 2u << 8 | 7); SaveStoreU32(b + kSaveUsedOffset, s_fixedEnd + 8); },
         "type 7"},
        {"sticky count", [](uint8_t* b) { SaveStoreU32(b + 0xBFBFC, 129); }, "capacity 128"},
        {"end marker", [](uint8_t* b) { b[0xC0000] = 0; }, "end marker"},
        {"fixed record", [](uint8_t* b) { SaveStoreU32(b + 26064, (26060u / 4) << 8 | 6); }, "fixed record 1"},
    };
    for (const Case& c : cases) {
        // Each case damages its own copy of an intact buffer, so the reason found belongs to that
        // damage alone.
        std::vector<uint8_t> copy(SAVE_GetCommittedBuffer(), SAVE_GetCommittedBuffer() + kSaveBufferSize);
        c.damage(copy.data());
        std::string why;
        EXPECT_FALSE(SAVE_CheckBuffer(copy.data(), copy.size(), &why)) << c.name;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    }
    std::string why;
    // One byte short is refused even though the contents are intact.
    EXPECT_FALSE(SAVE_CheckBuffer(SAVE_GetCommittedBuffer(), kSaveBufferSize - 1, &why));
}

TEST_F(SaveBufferTest, ClearMemoryCopiesTheWorkingBufferOverTheCommittedOne) {
    Instance(1, 0);
    SAVE_MarkIntroDead(3);
    // The respawn record is reached through the player code, yet clearing the saved memory has to
    // reset it too.
    PLAYER_GetRespawnRecord(0)->checkpointId = 40;
    SAVE_ClearMemory();
    // The whole buffers are compared, including the regions behind the records.
    EXPECT_EQ(std::memcmp(SAVE_GetWorkingBuffer(), SAVE_GetCommittedBuffer(), kSaveBufferSize), 0);
    EXPECT_FALSE(SAVE_IsIntroDead(3));
    EXPECT_EQ(PLAYER_GetRespawnRecord(0)->checkpointId, 0u) << "a new game has no respawn point";
    EXPECT_EQ(Used(), 2u * 26064 + 848);
}

}  // namespace
