/*
 * Drives the save code through a fake host that answers from tables, so records, commits and
 * restores can be checked without a level or an instance pool. The fixture creates the buffers and
 * installs the host before a test, and takes the host away before it destroys them. Instances go
 * through the save calls into records, which are read back at their byte offsets; hand-written
 * records go the other way, through the pending list to the host. Progression moves from the live
 * profiles to the committed copy on a commit and back on a restore. The host's call list shows
 * what was asked of it and in which order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <iterator>
#include <string>
#include <vector>

#include "core/debug/debug_channel.h"
#include "core/options/game_options.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/level_info_bank.h"
#include "data/objects/object_list.h"
#include "data/objects/object_tracker.h"
#include "data/save/profile_ready.h"
#include "data/save/save_game.h"
#include "game/player/player_manager.h"
#include "instance/record/instance.h"
#include "instance/record/family_data.h"
#include "data/objects/object_data.h"
#include "script/sticky_variables.h"
#include "support/test_players.h"

namespace {

// A host that answers from tables and records what the save code asked of it.
class FakeHost : public ISaveGameHost {
public:
    // Each instance is paired with the base position of its level, which the save code subtracts
    // from the instance's position.
    std::vector<std::pair<Instance*, qel::Vector3>> instances;
    std::vector<std::pair<uint32_t, SaveIntroPlacement>> intros;   // by intro id
    std::vector<Instance*> alive;
    std::vector<std::string> calls;
    std::vector<SavedIntroRequest> introduced;
    // With 1 a checkpoint may save; with 2 the call has no effect.
    int32_t flowState = 1;
    bool objectsReady = true;
    bool loaded = true;
    // Indexed by counter number. The save code fills entries 1 to 10, and entry 0 must stay
    // untouched.
    int32_t counters[11] = {};
    // Returned for each introduction, so a test compares its address to learn that the host was
    // asked, and reads the details from the stored request.
    Instance made;

    std::vector<int32_t> loadedUnits;
    void ForEachLoadedUnit(UnitVisitor fn, void* context) override {
        for (int32_t id : loadedUnits) {
            SaveUnitLevelState level;
            fn(id, level, context);
        }
    }
    void ForEachSavableInstance(InstanceVisitor fn, void* context) override {
        for (auto& [instance, base] : instances) fn(instance, base, context);
    }
    bool FindIntro(const Instance* instance, SaveIntroPlacement* out) override {
        return FindUnitIntro(instance->streamUnitID, instance->introUniqueID, out);
    }
    // Looks only at the intro id and ignores the unit, so a test need not set up units to make an
    // intro known. When the id is not listed, the output is left as it was.
    bool FindUnitIntro(int32_t, uint32_t id, SaveIntroPlacement* out) override {
        for (auto& [introId, placement] : intros)
            if (introId == id) {
                *out = placement;
                return true;
            }
        return false;
    }
    void NotifySaving() override { calls.push_back("saving"); }
    bool IsUnitLoaded(int32_t) override { return loaded; }
    // Searches the alive list, not the instances offered for saving, so a test decides separately
    // which intros count as live.
    Instance* FindInstanceByIntro(uint32_t id) override {
        for (Instance* i : alive)
            if (i->introUniqueID == id) return i;
        return nullptr;
    }
    bool ObjectReady(int32_t) override { return objectsReady; }
    // Keeps a copy of the request and reports success, without building anything. The script
    // pointer in the copy still points into the save record.
    Instance* Introduce(const SavedIntroRequest& request, bool* restored) override {
        introduced.push_back(request);
        if (restored) *restored = true;
        return &made;
    }
    int32_t GameFlowState() override { return flowState; }
    void PostMessage(uint32_t id, int32_t message) override {
        calls.push_back("message " + std::to_string(message) + " to " + std::to_string(id));
    }
    // Notes only the mode and stores nothing, so the progression slot byte is not changed through
    // this path; the order of modes is what the checkpoint test reads.
    void CommitLevelProgress(int32_t, int32_t mode, int32_t, int32_t) override {
        calls.push_back("commit mode " + std::to_string(mode));
    }
    const char* UnitName(int32_t) override { return "obn_2_cave"; }
    void SetLevelCounter(int32_t index, int32_t value) override { counters[index] = value; }
    // Only level 4 has a number of its own, 12, so a test can tell the shown number from the
    // index.
    int32_t LevelDisplayNumber(int32_t index) override { return index == 4 ? 12 : 0; }
    void RaiseRestoreSwitch() override { calls.push_back("restore switch"); }
};

// The debug sink is a plain function, so the text it collects has to be global. A test clears it
// before each call it wants to watch.
std::string g_log;
void Capture(const qel::DebugChannel*, const char* text) { g_log += text; }

class SaveGameTest : public ::testing::Test {
protected:
    FakeHost host;
    ObjectTrackerEntry object;
    ObjectData data;
    // Six bytes are not a multiple of 4, so records that carry them show the rounding of the
    // record size.
    uint8_t scriptBytes[6] = {1, 2, 3, 4, 5, 6};
    InstanceScriptData script{6, scriptBytes};

    void SetUp() override {
        CreateSaveBuffers();
        SAVE_SetGameHost(&host);
        object.objectId = 77;
        object.name = "crate";
        // The game tracker is global; a fresh one keeps modes, flags and times of an earlier test
        // out of this one.
        gGT = GameTracker{};
    }
    void TearDown() override {
        SAVE_SetGameHost(nullptr);
        DestroySaveBuffers();
    }
    // The query handler has no context argument, so it finds the fixture through the instance's
    // family data, which Init sets. It offers the script data, says yes to being saved and answers
    // 0 to any other query.
    static uintptr_t AnswerQueries(Instance* instance, int32_t query) {
        auto* test = static_cast<SaveGameTest*>(instance->familyData);
        if (query == kInstanceQueryScriptData) return reinterpret_cast<uintptr_t>(&test->script);
        if (query == kInstanceQueryWantsSave) return 1;
        return 0;
    }
    // Puts the instance in its home unit 5. The object data is shared by the whole fixture, so the
    // flags given here hold for each instance of the test until the next Init.
    void Init(Instance& i, uint32_t intro, uint8_t objectFlags) {
        data.flags = objectFlags;
        i.object = &object;
        i.objectData = &data;
        i.introUniqueID = intro;
        i.streamUnitID = i.birthUnitID = 5;
        i.queryHandler = AnswerQueries;
        i.familyData = this;
    }
    // Counts the fixed records at the start of the buffer too, not only those a test adds.
    static uint32_t Used() { return SaveLoadU32(SAVE_GetCurrentBuffer() + kSaveUsedOffset); }
    // Steps from record to record by size, so it gives the record added last. In a buffer with no
    // added records that is one of the fixed ones, not null.
    static uint8_t* LastRecord() {
        uint8_t* b = SAVE_GetCurrentBuffer();
        uint8_t* last = nullptr;
        for (uint32_t o = 0; o < Used(); o += SaveRecordSize(b + o)) last = b + o;
        return last;
    }
};

TEST_F(SaveGameTest, SaveKindsFollowTheObjectAndInstanceFlags) {
    // Only intro 9 is known to the host. The case with id 10 therefore has no intro to fall back
    // on and needs a full record.
    host.intros.push_back({9, {}});
    // The expected kinds are 0 for not saved, 1 for a full record, 2 for a moved record and 3 for
    // a spline record. These are not the record types: kind 1 is written as type 3 and kind 2 as
    // type 4.
    struct Case {
        const char* name;
        uint8_t objectFlags;
        uint32_t flags1, flags2;
        uint32_t intro;
        int32_t unit;
        int32_t kind;
    };
    const Case cases[] = {
        {"never saved", 0x80, 0, 0, 9, 5, 0},
        {"already restored", 0x04, 0x200, 0, 9, 5, 0},
        {"by intro, no spline bits: spline", 0x00, 0, 0, 9, 5, 3},
        {"by intro with 0x20000, moved", 0x00, 0, 0x20000, 9, 5, 2},
        {"not by intro, in home unit", 0x04, 0, 0, 9, 5, 2},
        {"not by intro, left home", 0x04, 0, 0, 9, 6, 1},
        {"not by intro, no intro", 0x04, 0, 0, 10, 5, 1},
        {"spawned id", 0x04, 0, 0, 0x40000000, 5, 1},
    };
    for (const Case& c : cases) {
        Instance i;
        Init(i, c.intro, c.objectFlags);
        // Flags and unit are set after Init, because Init puts the instance in unit 5 and the
        // last-but-three case needs it in 6.
        i.flags = c.flags1;
        i.flags2 = c.flags2;
        i.streamUnitID = c.unit;
        EXPECT_EQ(SAVE_GetInstanceSaveKind(&i), c.kind) << c.name;
    }
    // An instance without an object has nothing to be rebuilt from, so it must give kind 0.
    Instance none;
    EXPECT_EQ(SAVE_GetInstanceSaveKind(&none), 0);
}

TEST_F(SaveGameTest, FullRecordKeepsPlacementRelativeToTheLevelAndTheScriptData) {
    Instance i;
    Init(i, 300, 0x04);
    // Unit 6 is not the home unit 5, and an instance away from home gets a full record.
    i.streamUnitID = 6;
    i.ownerIntroID = 12;
    i.flags = 0x40;
    i.flags2 = 0x1234;
    i.position = qel::Vector3(11, 22, 33);
    i.rotation = qel::Vector3(0.5f, 0, 1);
    SAVE_SaveInstance(&i, qel::Vector3(1, 2, 3));
    SAVE_SaveInstance(&i, qel::Vector3(1, 2, 3));  // replaces, never doubles
    uint8_t* r = LastRecord();
    ASSERT_EQ(SaveRecordType(r), 3);
    EXPECT_EQ(SaveRecordSize(r), 64u);  // 56 + 6 rounded
    // The fixed records take 2 * 26064 + 848 = 52976 bytes. One record of 64 brings it to 53040; a
    // second copy from the repeated save would show as 53104.
    EXPECT_EQ(Used(), 2u * 26064 + 848 + 64);
    // The seven words from offset 4 on: current unit, object, home unit, owner intro, own intro
    // id, flags2 and flags.
    const uint32_t words[] = {6, 77, 5, 12, 300, 0x1234, 0x40};
    for (int w = 0; w < 7; ++w) EXPECT_EQ(SaveLoadU32(r + 4 + 4 * w), words[w]) << w;
    // The position is stored less the base: 11 - 1 = 10 for x and 33 - 3 = 30 for z. The rotation
    // at 44 is stored as it is.
    EXPECT_EQ(SaveLoadF32(r + 32), 10.0f);
    EXPECT_EQ(SaveLoadF32(r + 40), 30.0f);
    EXPECT_EQ(SaveLoadF32(r + 44), 0.5f);
    EXPECT_EQ(std::memcmp(r + 56, scriptBytes, 6), 0);
}

TEST_F(SaveGameTest, MovedRecordCarriesOnlyTheChangedVectors) {
    host.intros.push_back({9, {qel::Vector3(4, 4, 4), qel::Vector3(0, 0, 1), 77}});
    Instance i;
    Init(i, 9, 0x04);
    // The intro's own (4, 4, 4) plus the base (10, 0, 0) is exactly this position, so it counts as
    // unchanged even though the numbers differ.
    i.position = qel::Vector3(14, 4, 4);  // base 10,0,0: the intro's own position
    i.rotation = qel::Vector3(0, 0, 2);
    SAVE_SaveInstance(&i, qel::Vector3(10, 0, 0));
    uint8_t* r = LastRecord();
    ASSERT_EQ(SaveRecordType(r), 4);
    EXPECT_EQ(SaveLoadU16(r + 24), 0);
    EXPECT_EQ(SaveLoadU16(r + 26), 1);
    // With no position written the rotation moves up to 28, so its z is at 36 and the script data
    // follows at 40. A reader has to check both switches before it can find the script data.
    EXPECT_EQ(SaveLoadF32(r + 28 + 8), 2.0f);
    EXPECT_EQ(std::memcmp(r + 40, scriptBytes, 6), 0);
}

TEST_F(SaveGameTest, ScriptDataOnlyInstancesWriteTheirDataRecord) {
    Instance i;
    Init(i, 21, 0x04);
    // Flag 0x1 on the instance selects the short record: the intro id at 8 and the script data
    // from 12 on, with no placement.
    i.flags = 0x1;
    SAVE_SaveInstance(&i, qel::Vector3());
    uint8_t* r = LastRecord();
    ASSERT_EQ(SaveRecordType(r), 2);
    EXPECT_EQ(SaveLoadU32(r + 8), 21u);
    EXPECT_EQ(std::memcmp(r + 12, scriptBytes, 6), 0);
}

TEST_F(SaveGameTest, ATypeFourRecordWithoutVectorsRestoresTheIntrosPlacement) {
    host.intros.push_back({9, {qel::Vector3(4, 5, 6), qel::Vector3(0, 0, 1), 77}});
    // 28 fixed bytes and 4 of script data. Both vector switches are left at 0, so the placement
    // has to come from the intro.
    uint8_t* r = SAVE_AllocRecord(kSaveTypeMoved, 28 + 4);
    SaveStoreU32(r + 4, 5);
    SaveStoreU32(r + 8, 0x77);
    SaveStoreU32(r + 12, 0x88);
    SaveStoreU32(r + 20, 9);
    SaveStoreU32(r + 28, 0xCAFE);
    SAVE_BufferIntro(r);
    EXPECT_EQ(SAVE_IntroducePendingInstances(), &host.made);
    ASSERT_EQ(host.introduced.size(), 1u);
    const SavedIntroRequest& q = host.introduced[0];
    EXPECT_EQ(q.position.y, 5.0f);
    EXPECT_EQ(q.rotation.z, 1.0f);
    // In a moved record flags2 is at 8 and flags at 12, while a full record has them at 24 and 28.
    EXPECT_EQ(q.flags2, 0x77u);
    EXPECT_EQ(q.flags1, 0x88u);
    // A moved record names no object; the 77 comes from the intro the host found.
    EXPECT_EQ(q.objectId, 77);
    // The script size is what remains of the record: 32 - 28 = 4 bytes.
    EXPECT_EQ(q.scriptSize, 4);
    EXPECT_EQ(SaveLoadU32(q.scriptData), 0xCAFEu);
    EXPECT_EQ(SAVE_GetPendingIntroCount(), 0);
}

TEST_F(SaveGameTest, PendingRecordsOfLiveOrUnloadedIntrosAreDroppedAndUnreadyOnesWait) {
    Instance live;
    live.introUniqueID = 40;
    // Intro 40 already has a live instance, so its record must leave the list even though no
    // object is ready. Introducing it would make a second one.
    host.alive.push_back(&live);
    uint8_t* alive = SAVE_AllocRecord(kSaveTypeInstance, 56);
    SaveStoreU32(alive + 20, 40);
    uint8_t* waiting = SAVE_AllocRecord(kSaveTypeInstance, 56);
    SaveStoreU32(waiting + 20, 41);
    SAVE_BufferIntro(alive);
    SAVE_BufferIntro(waiting);
    host.objectsReady = false;
    // Null covers both records here: one is dropped and the other waits, so the count is what
    // tells them apart.
    EXPECT_EQ(SAVE_IntroducePendingInstances(), nullptr);
    EXPECT_EQ(SAVE_GetPendingIntroCount(), 1);
    EXPECT_TRUE(host.introduced.empty());

    // The host answers for all units at once. Once the unit is not loaded, waiting makes no sense
    // and the last record goes as well.
    host.loaded = false;
    SAVE_IntroducePendingInstances();
    EXPECT_EQ(SAVE_GetPendingIntroCount(), 0);
}

TEST_F(SaveGameTest, DamagedMovedRecordsAreNotDecoded) {
    uint8_t* r = SAVE_AllocRecord(kSaveTypeMoved, 28);
    // A position would take 12 more bytes, up to 40, but the record ends at 28. Decoding must fail
    // instead of reading on into the next record.
    SaveStoreU16(r + 24, 1);  // claims a position it has no room for
    EXPECT_FALSE(SAVE_DecodeIntroRecord(r, nullptr));
    // A switch may only be 0 or 1, so 2 is refused as well.
    SaveStoreU16(r + 24, 2);
    EXPECT_FALSE(SAVE_DecodeIntroRecord(r, nullptr));
    EXPECT_FALSE(SAVE_DecodeIntroRecord(SAVE_GetWorkingBuffer(), nullptr));  // a profile record
}

TEST_F(SaveGameTest, CommitStampsTheProgressionAndCopiesOnlyAChange) {
    std::vector<std::string> log;
    gGT.gameTimeMs = 5000;
    uint8_t* live = SAVE_GetFirstLiveProfile();
    ProfileStoreU32(live, profile::kSavedLevelIndex, 3);
    // Whether a commit copied anything is visible only in the debug text, so the test collects it.
    // The threshold is raised to let the message through and put back afterwards.
    const qel::DebugSink previous = qel::SetDebugSink(&Capture);
    const int32_t threshold = qel::GetDebugLogThreshold();
    qel::SetDebugLogThreshold(100);
    g_log.clear();
    EXPECT_TRUE(SAVE_CommitProgression(true));
    const std::string first = g_log;
    uint8_t* committed = SAVE_GetCommittedBuffer() + kSaveProgressOffset;
    EXPECT_EQ(ProfileLoadU16(committed, profile::kVersion), 3150);
    EXPECT_EQ(ProfileLoadU32(committed, profile::kSavedLevelIndex), 3u);
    EXPECT_EQ(ProfileLoadU64(committed, profile::kTimeStamp), 5000u);
    // A record's header holds its length in words above the low 8 bits and its type in them: 848 /
    // 4 = 212, so 212 * 256 + 6 = 54278. The commit must not change it.
    EXPECT_EQ(SaveLoadU32(committed), (848u / 4) << 8 | 6);  // header kept

    // Committing again without a change copies nothing.
    g_log.clear();
    // The clock still stands at 5000, so the stamp does not change either, and the two copies are
    // equal.
    EXPECT_TRUE(SAVE_CommitProgression(true));
    const std::string second = g_log;
    qel::SetDebugLogThreshold(threshold);
    qel::SetDebugSink(previous);
    EXPECT_NE(first.find("committed"), std::string::npos) << first;
    EXPECT_EQ(second.find("committed"), std::string::npos) << second;

    // A committed copy that differs is overwritten.
    committed[900] = 0x5A;
    EXPECT_TRUE(SAVE_CommitProgression(true));
    EXPECT_EQ(committed[900], 0);
    // A later stored stamp is kept.
    uint8_t* working = SAVE_GetWorkingBuffer() + kSaveProgressOffset;
    ProfileStoreU64(working, profile::kTimeStamp, 9000);
    ProfileStoreU64(live, profile::kTimeStamp, 9000);
    // 9000 is later than 5000, so the update is turned down and returns false; a stamp does not go
    // backwards by itself.
    EXPECT_FALSE(SAVE_UpdateTimeStamp(working, 5000, 0));
    SAVE_CommitProgression(true);
    EXPECT_EQ(ProfileLoadU64(working, profile::kTimeStamp), 9000u);
    // With 1 as the last argument the stamp is written in any case, even an earlier one.
    EXPECT_TRUE(SAVE_UpdateTimeStamp(working, 1, 1));
}

TEST_F(SaveGameTest, CommitWithoutSavingFirstSavesEveryInstance) {
    Instance i;
    Init(i, 300, 0x04);
    i.streamUnitID = 6;
    host.instances.push_back({&i, qel::Vector3()});
    // False means the instances have not been saved yet, so the walk runs before the copy. It
    // announces itself once and leaves a full record for the instance that is away from home.
    SAVE_CommitProgression(false);
    EXPECT_EQ(SaveRecordType(LastRecord()), 3);
    EXPECT_EQ(host.calls, std::vector<std::string>{"saving"});
}

TEST_F(SaveGameTest, LastLevelReachedCountsOneOrTwoPlayersOnly) {
    uint8_t record[kProfileRecordSize] = {};
    // Three players belong to neither of the two fields, so the record must stay zero throughout.
    SAVE_SetLastLevelReached(record, 3, 4);
    uint8_t empty[kProfileRecordSize] = {};
    EXPECT_EQ(std::memcmp(record, empty, sizeof record), 0);
    SAVE_SetLastLevelReached(record, 1, 4);
    SAVE_SetLastLevelReached(record, 2, 6);
    // Stored as index plus one: level 4 gives 5 in the byte for one player, and level 6 gives 7 in
    // the byte for two.
    EXPECT_EQ(record[26056], 5);
    EXPECT_EQ(record[26057], 7);
    EXPECT_EQ(ProfileLoadU32(record, profile::kFlags), 0x110u);
}

TEST_F(SaveGameTest, LevelEndCommitsOnlyRestoredGamesAndHonoursTheLock) {
    gGT.gameMode = 6;
    // While the lock is set the game mode is still cleared to 0, but no level request is raised.
    gGT.levelRequestLock = 1;
    SAVE_CommitAtLevelEnd();
    EXPECT_EQ(gGT.levelRequestMode, 0);
    EXPECT_EQ(gGT.gameMode, 0);
    gGT.levelRequestLock = 0;
    // With this flag set and the lock off, the request mode becomes 4 and the committed record
    // gets its version, which shows that a commit took place.
    gGT.levelFlags = kLevelFlagRestoredFromSave;
    SAVE_CommitAtLevelEnd();
    EXPECT_EQ(gGT.levelRequestMode, 4);
    EXPECT_EQ(ProfileLoadU16(SAVE_GetCommittedBuffer() + kSaveProgressOffset, profile::kVersion), 3150);
}

TEST_F(SaveGameTest, LevelNameIsCutAndTerminated) {
    GameTracker tracker{};
    // The returned pointer is one past the terminator: three letters and the zero make 4.
    EXPECT_EQ(GameTracker_SetLevelName(&tracker, "abc"), tracker.levelName + 4);
    // 300 letters are more than the field holds. The copy keeps the last byte for the terminator,
    // so the length is the field's size less one.
    const std::string longName(300, 'x');
    GameTracker_SetLevelName(&tracker, longName.c_str());
    EXPECT_EQ(std::strlen(tracker.levelName), sizeof tracker.levelName - 1);
}

TEST_F(SaveGameTest, CheckpointsCommitMessageThePreviousOneAndRespectTheFlowState) {
    CheckpointFamilyData family;
    family.dataKind = 11;
    Instance first, second;
    // Both checkpoints share one family record, so its active flag shows the result of the latest
    // call, not the state of one particular checkpoint.
    first.familyData = second.familyData = &family;
    first.introUniqueID = 70;
    second.introUniqueID = 71;

    host.flowState = 2;
    CHECKPOINT_Save(&first, true);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(family.flags, 0u);

    host.flowState = 1;
    CHECKPOINT_Save(&first, true);
    CHECKPOINT_Save(&first, true);  // the same one again: no deactivation message
    // The first activation commits mode 0 and then mode 2. Repeating it on the same checkpoint
    // saves again but adds no mode 2 and sends no message, since there is no other checkpoint to
    // turn off.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"saving", "commit mode 0", "commit mode 2", "saving", "commit mode 0"}));
    EXPECT_EQ(family.flags, kCheckpointFamilyActive);
    EXPECT_EQ(ProfileLoadU32(SAVE_GetFirstLiveProfile(), profile::kContinueCheckpointId), 70u);
    EXPECT_STREQ(reinterpret_cast<const char*>(SAVE_GetFixedRecord(nullptr, 0, 1) + profile::kContinueUnitName.offset),
                 "obn_2_cave");

    host.calls.clear();
    CHECKPOINT_Save(&second, true);
    ASSERT_FALSE(host.calls.empty());
    // Message 407 goes to the checkpoint that was active before, 70, and it is sent before the new
    // one saves anything.
    EXPECT_EQ(host.calls[0], "message 407 to 70");

    CHECKPOINT_Save(&second, false);
    EXPECT_EQ(family.flags, 0u);
    family.dataKind = 3;  // not a saving checkpoint
    host.calls.clear();
    CHECKPOINT_Save(&first, true);
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(SaveGameTest, ACheckpointKeepsItsRestartPointAndResidentUnitsThroughARestoreUntilTheNextLevel) {
    CheckpointFamilyData family;
    family.dataKind = 11;
    Instance checkpoint;
    checkpoint.familyData = &family;
    checkpoint.introUniqueID = 70;
    // One unit more than the level state holds: the first ones in slot order stay.
    for (int32_t id = 1; id <= kProfileResidentUnitCapacity + 1; ++id) host.loadedUnits.push_back(id * 10);
    CHECKPOINT_Save(&checkpoint, true);

    uint8_t* live = SAVE_GetFirstLiveProfile();
    const uint8_t* committed = SAVE_GetCommittedBuffer() + kSaveProgressOffset;
    // The restart word and the unit list must be in both copies: the live one for play that goes
    // on, the committed one for a later restore.
    for (const uint8_t* state : {static_cast<const uint8_t*>(live), committed}) {
        EXPECT_EQ(ProfileLoadU32(state, profile::kRestartWord), 1u);
        ASSERT_EQ(ProfileResidentUnitCount(state), kProfileResidentUnitCapacity);
        EXPECT_EQ(ProfileResidentUnitId(state, 0), 10);
        // Ids are 10, 20 and so on in slot order, so the last one kept is ten times the capacity,
        // and the unit after it has been left out.
        EXPECT_EQ(ProfileResidentUnitId(state, kProfileResidentUnitCapacity - 1), kProfileResidentUnitCapacity * 10);
    }

    // Played on past it, then restored: the checkpoint's list comes back.
    const int32_t other = 99;
    // Replaces the live list and clears the restart word, so the values found after the restore
    // must come from the committed copy.
    ProfileStoreResidentUnits(live, &other, 1);
    ProfileStoreU32(live, profile::kRestartWord, 0);
    ASSERT_TRUE(SAVE_RestoreGame(false, true));
    EXPECT_EQ(ProfileLoadU32(live, profile::kRestartWord), 1u);
    EXPECT_EQ(ProfileResidentUnitCount(live), kProfileResidentUnitCapacity);
    EXPECT_EQ(ProfileResidentUnitId(live, 1), 20);

    // A new level keeping the profiles starts without a checkpoint.
    SAVE_ResetBuffers(true);
    // The profile is fetched again after the reset rather than trusting the earlier pointer.
    live = SAVE_GetFirstLiveProfile();
    EXPECT_EQ(ProfileLoadU32(live, profile::kRestartWord), 0u);
    EXPECT_EQ(ProfileResidentUnitCount(live), 0);
}

TEST(ProfileResidentUnits, ASavedCountAboveTheCapacityReadsOnlyTheField) {
    uint8_t record[kProfileRecordSize] = {};
    // The count is a byte and can claim more units than the list has room for. Reading caps it, so
    // nobody walks past the end of the list.
    ProfileStoreU8(record, profile::kResidentUnitCount, 255);
    EXPECT_EQ(ProfileResidentUnitCount(record), kProfileResidentUnitCapacity);
    // A null list stores a count of 0, whatever count is passed with it.
    ProfileStoreResidentUnits(record, nullptr, 5);
    EXPECT_EQ(ProfileResidentUnitCount(record), 0);
}

TEST_F(SaveGameTest, RestoreBringsTheCommittedProgressionBack) {
    uint8_t* live = SAVE_GetFirstLiveProfile();
    ProfileStoreU32(live, profile::kSavedLevelIndex, 4);
    ProfileStoreU32(live, profile::kContinueCheckpointId, 70);
    std::memcpy(live + profile::kContinueUnitName.offset, "obn_4_tower", 12);
    // The second counter entry, which the restore must hand to the host as counter 2.
    ProfileStoreU16(live, ProfileField{profile::kLevelCounters.offset + 2, 2}, 33);
    GetStickyVariables().Reset();
    GetStickyVariables().Add(2, 5, 1, 1);
    // The variables live outside the profile. They must be written into it before the commit, or
    // the restore would find none.
    SAVE_StoreStickyVariables();
    SAVE_CommitProgression(true);

    // Play on, then restore.
    ProfileStoreU32(live, profile::kSavedLevelIndex, 9);
    // 1048576 is later than the committed stamp. Unlike the level index, the stamp must survive
    // the restore.
    ProfileStoreU64(live, profile::kTimeStamp, 1u << 20);
    GetStickyVariables().Reset();
    ASSERT_TRUE(SAVE_RestoreGame(true, false));
    EXPECT_EQ(ProfileLoadU32(live, profile::kSavedLevelIndex), 4u);
    EXPECT_STREQ(gGT.levelName, "obn_4_tower");
    // Options 35 and 110 take the index 4, while option 36 takes the number the host gives for
    // that level, 12.
    EXPECT_EQ(GameOptionToInt(GetGameOption(35)), 4);
    EXPECT_EQ(GameOptionToInt(GetGameOption(36)), 12);
    EXPECT_EQ(GameOptionToInt(GetGameOption(110)), 4);
    EXPECT_EQ(host.counters[2], 33);
    EXPECT_EQ(GetStickyVariables().List(2).count, 1);
    EXPECT_NE(gGT.levelFlags & kLevelFlagRestoredFromSave, 0u);
    EXPECT_EQ(ProfileLoadU64(live, profile::kTimeStamp), 1u << 20);  // the later stamp was kept
    // The switch is raised last, after the restored state is in place.
    EXPECT_EQ(host.calls.back(), "restore switch");
}

TEST_F(SaveGameTest, RestoreWithAnInvalidCommittedRecordKeepsTheWorkingState) {
    uint8_t* working = SAVE_GetWorkingBuffer();
    // A mark that exists only in the working buffer. Finding it in the committed buffer shows
    // which way the copy went.
    working[kSaveProgressOffset + 900] = 0x42;
    ASSERT_TRUE(SAVE_RestoreGame(true, true));  // committed record has no version
    EXPECT_EQ(SAVE_GetCommittedBuffer()[kSaveProgressOffset + 900], 0x42);
    EXPECT_EQ(host.calls, std::vector<std::string>{"restore switch"});

    // Without its end marker the working buffer is not accepted, and the restore reports failure.
    SaveStoreU32(working + kSaveEndMarkerOffset, 0);
    EXPECT_FALSE(SAVE_RestoreGame(false, false));
}

TEST_F(SaveGameTest, LinkJointBlockRoundTripsAndReportsAFullWriter) {
    SaveLinkJoint joints[2] = {{"a", true, 3, 1.5f, -2.0f}, {"b", false, 9, 0.25f, 4.0f}};
    // A counting pass needs no buffer and tells how much room to provide: 16 bytes for each joint,
    // made of the engaged word, the offset and two coordinates.
    SaveSizedWriter counter;
    counter.countOnly = true;
    ASSERT_TRUE(SAVE_WriteLinkJoints(counter, joints, 2));
    EXPECT_EQ(counter.used, 32u);

    uint8_t block[32];
    SaveSizedWriter writer{0, sizeof block, block, false};
    ASSERT_TRUE(SAVE_WriteLinkJoints(writer, joints, 2));
    EXPECT_EQ(SaveLoadU32(block), kSaveLinkEngaged);
    // 28 bytes are one word short of the 32 needed, so the write has to report failure.
    SaveSizedWriter small{0, 28, block, false};
    EXPECT_FALSE(SAVE_WriteLinkJoints(small, joints, 2));

    // The reader names the joints it expects (their offsets); the block
    // gives their state.
    SaveLinkJoint back[2] = {{"a", false, 3, 0.0f, 0.0f}, {"b", true, 9, 0.0f, 0.0f}};
    SaveSizedReader reader{block, sizeof block};
    ASSERT_TRUE(SAVE_ReadLinkJoints(reader, back, 2));
    EXPECT_TRUE(back[0].engaged);
    EXPECT_FALSE(back[1].engaged);
    EXPECT_EQ(back[1].offset, 9u);
    EXPECT_EQ(back[0].body2Coord, -2.0f);
    // 20 bytes end inside the second joint, after its engaged word.
    SaveSizedReader shortReader{block, 20};
    EXPECT_FALSE(SAVE_ReadLinkJoints(shortReader, back, 2));
    EXPECT_STREQ(shortReader.failure, "the record ends early");
}

// Nothing of a block that is short or out of range reaches the joints.
TEST_F(SaveGameTest, ALinkJointBlockOutOfRangeIsRefusedWhole) {
    const SaveLinkJoint joints[2] = {{"a", true, 3, 1.5f, -2.0f}, {"b", false, 9, 0.25f, 4.0f}};
    uint8_t good[32];
    SaveSizedWriter writer{0, sizeof good, good, false};
    ASSERT_TRUE(SAVE_WriteLinkJoints(writer, joints, 2));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    uint32_t nanBits = 0;
    // The block is changed through a 32-bit store, so the not-a-number value is passed as its bit
    // pattern.
    std::memcpy(&nanBits, &nan, sizeof nanBits);
    // Each case spoils one word of the second joint, whose 16 bytes start at 16: the engaged word,
    // the offset, which should be 9, and the first coordinate.
    const struct {
        size_t at;
        uint32_t value;
        const char* failure;
    } cases[] = {{16, 0x12345678u, "a link joint's engaged word out of range"},
                 {20, 4u, "a link joint saved for another joint"},
                 {24, nanBits, "a link joint's coordinate out of range"}};
    for (const auto& c : cases) {
        uint8_t block[32];
        std::memcpy(block, good, sizeof block);
        SaveStoreU32(block + c.at, c.value);
        // The 7.0 values and the swapped states differ from the block's. As the damage is in the
        // second joint, an untouched first one shows that the whole block is checked before
        // anything is stored.
        SaveLinkJoint back[2] = {{"a", false, 3, 7.0f, 7.0f}, {"b", true, 9, 7.0f, 7.0f}};
        SaveSizedReader reader{block, sizeof block};
        EXPECT_FALSE(SAVE_ReadLinkJoints(reader, back, 2)) << c.failure;
        EXPECT_STREQ(reader.failure, c.failure);
        EXPECT_FALSE(back[0].engaged) << "the first joint stays as it was";
        EXPECT_EQ(back[0].body1Coord, 7.0f);
    }
}

}  // namespace

// The level counters come from the level's best record only when the current
// level is one of the 18 tracked ones and marked completed; otherwise from the
// current attempt.
TEST_F(SaveGameTest, LevelCountersComeFromTheBestRecordOfACompletedLevelOnly) {
    uint8_t* live = SAVE_GetFirstLiveProfile();
    ASSERT_NE(live, nullptr);
    // 17 is the last of the tracked indices, 0 to 17. Entry i of a level's best record gets level
    // * 100 + i, so level 4 has 400 to 409.
    for (int32_t level : {4, 17}) {
        live[profile::kLevelCompleted.offset + static_cast<uint32_t>(level)] = 1;
        for (int32_t i = 0; i < kProfileLevelCounterCount; ++i)
            ProfileStoreU16(live, ProfileField{profile::kBestLevelCounters.offset +
                                                   static_cast<uint32_t>(level * kProfileLevelCounterCount + i) * 2, 2},
                            static_cast<uint16_t>(level * 100 + i));
    }
    for (int32_t i = 0; i < kProfileLevelCounterCount; ++i)
        ProfileStoreU16(live, ProfileField{profile::kLevelCounters.offset + static_cast<uint32_t>(i) * 2, 2},
                        static_cast<uint16_t>(i + 1));
    // Level 5 is tracked but not completed, and 18 and -1 lie outside the table. All three must
    // fall back to the current attempt, whose entries are 1 to 10, without reading the completed
    // bytes out of range.
    struct Case {
        int32_t level;
        int32_t firstCounter;   // what entry 1 takes
    } cases[] = {{4, 400}, {17, 1700}, {5, 1}, {18, 1}, {-1, 1}};
    for (const Case& c : cases) {
        // -7 occurs in neither source, so an entry the restore did not write is easy to see.
        std::fill(std::begin(host.counters), std::end(host.counters), -7);
        SetGameOption(35, static_cast<float>(c.level), true);
        SAVE_RestoreLevelCounters();
        EXPECT_EQ(host.counters[0], -7) << "entry 0 is not a level counter";
        EXPECT_EQ(host.counters[1], c.firstCounter) << c.level;
        EXPECT_EQ(host.counters[10], c.firstCounter + 9) << c.level;
    }
}

// Saving is on once the profiles are ready: only then does a storing commit
// mark a save as due; a commit that does not store never does.
TEST_F(SaveGameTest, AStoringCommitMarksASaveDueOnlyOnceTheProfilesAreReady) {
    // The first two cases each lack one condition, and only the third has both. The mark is
    // cleared before each case so that it shows this commit alone.
    const struct {
        uint8_t ready;
        bool store, due;
    } cases[] = {{0, true, false}, {1, false, false}, {1, true, true}};
    for (const auto& c : cases) {
        SAVE_ClearSavePending();
        SAVE_SetProfileReady(c.ready);
        SAVE_CommitLevelProgress(0, 2, c.store, 0);
        EXPECT_EQ(SAVE_IsSavePending(), c.due) << int{c.ready} << "/" << c.store;
    }
    SAVE_SetProfileReady(0);
    SAVE_ClearSavePending();
}

// The level-progress commit: mode 0 picks the save area by the session's
// player count in both progression copies (so the next save file and the next
// commit both carry it) and is skipped for content packs 1-3; mode 2 marks
// both live profiles saved; storing sets the level-state byte and, with an
// object, the continue point.
TEST_F(SaveGameTest, LevelProgressCommitChoosesTheSaveAreaAndStoresTheContinuePoint) {
    std::string error;
    // Names for ids 4 and 9. The continue point is stored by name, so the commit has to look the
    // object id up in this table.
    const char list[] = "2\n4,checkpoint_gate\n9,crate\n";
    ASSERT_TRUE(qel::ParseObjectListText(list, sizeof list - 1, &OBJLIST_GetTable(), &error)) << error;
    PlayerManager::Create();
    struct Case {
        int32_t players, pack, state, mode;
        bool store;
        int32_t objectId;
        uint8_t slot;               // expected progression slot byte (both copies)
        uint8_t levelByte;
        const char* continueName;   // expected in both copies
        uint8_t profileSlot;        // expected in both live profiles
    };
    const Case cases[] = {
        {1, 0, 5, 0, true, 4, 2, 5, "checkpoint_gate", 0},
        {2, 0, 5, 0, true, -1, 3, 5, "kept", 0},
        {1, 0, 5, 0, false, 4, 2, 0, "kept", 0},       // no store: state 0, no name
        {2, 2, 5, 0, true, 4, 0, 0, "kept", 0},        // content pack 2: mode 0 skipped
        {1, 3, 7, 2, true, 0, 0, 7, "kept", 1},        // mode 2 is not skipped for packs
        {1, 0, 0, 2, false, 9, 0, 0, "kept", 1},
    };
    for (const Case& c : cases) {
        // New buffers for each case, so slot bytes, names and profile marks written by the case
        // before are gone.
        DestroySaveBuffers();
        CreateSaveBuffers();
        test_players::SetPlayers(c.players);
        ContentPack_SetCurrent(c.pack);
        uint8_t* working = SAVE_GetProgressRecord(nullptr, 0);
        uint8_t* committed = SAVE_GetProgressRecord(nullptr, 1);
        for (uint8_t* r : {working, committed}) {
            // A name and a level byte that no commit writes itself. Finding them afterwards shows
            // that the commit left the field alone.
            std::memcpy(r + profile::kContinueUnitName.offset, "kept", 5);
            r[profile::kLevelByte148.offset] = 0xEE;
        }
        // Only the committed copy gets these header bytes, each holding its own offset. When byte
        // 20 of the working copy reads 20, the header words were copied over.
        for (uint32_t i = 12; i < 24; ++i) committed[i] = static_cast<uint8_t>(i);
        EXPECT_EQ(SAVE_CommitLevelProgress(c.state, c.mode, c.store, c.objectId), 0);
        const std::string label = std::to_string(c.players) + "/" + std::to_string(c.pack) + "/" +
                                  std::to_string(c.mode) + "/" + std::to_string(c.store);
        // Content packs 1 to 3 skip mode 0 only. Pack 3 with mode 2 goes through in the fifth
        // case.
        const bool skipped = c.mode == 0 && c.pack >= 1 && c.pack <= 3;
        for (const uint8_t* r : {working, committed}) {
            EXPECT_EQ(r[kProgressSlotByteOffset], c.slot) << label;
            // A commit that does not store still writes the byte, as 0 rather than the given
            // state. Only a skipped one leaves 0xEE.
            EXPECT_EQ(r[profile::kLevelByte148.offset], skipped ? 0xEE : c.levelByte) << label;
            EXPECT_STREQ(reinterpret_cast<const char*>(r + profile::kContinueUnitName.offset), c.continueName) << label;
        }
        // The header words come from the committed copy (unless skipped).
        EXPECT_EQ(working[20], skipped ? 0 : 20) << label;
        for (int32_t which = 0; which < 2; ++which)
            EXPECT_EQ(ProfileLoadU8(SAVE_GetFixedRecord(nullptr, which, 0), profile::kSaveSlotByte), c.profileSlot)
                << label;
    }
    // The content pack, the players and the object list are global and outlive the fixture, so
    // they are put back here.
    ContentPack_SetCurrent(0);
    PlayerManager::Destroy();
    OBJLIST_Clear();
}
