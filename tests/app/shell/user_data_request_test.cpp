/*
 * Drives the user-data sequencer through whole autosave, load, restore and delete runs against
 * real files in a temporary folder, and checks the step programs and the save list that go with
 * it. The fixture points the save folder at that directory, makes a client current and creates the
 * save buffers before it resets the sequencer. A test then queues a request, lets RunToIdle pump
 * UpdateUserDataRequest until the work is over, and reads the last result, the profiles and the
 * step program's position. Sequencer, buffers and gGT are process-wide state, which is why set-up
 * and tear-down bracket each test.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/shell/user_data_request.h"
#include "core/tracker/game_tracker.h"
#include "data/save/local_save.h"
#include "data/save/save_game.h"
#include "datagen/save_writer.h"
#include "platform/online/online_hub.h"

namespace fs = std::filesystem;

namespace {

// Step operations that record their calls.
std::vector<int32_t> g_ran;
// The result 2 makes the program hold at this step until ResumeStepProgram supplies the real
// answer.
int32_t Wait(int32_t argument) {
    g_ran.push_back(argument);
    return 2;
}
// The argument picks the branch: 5 gives 0 and takes the first target, 100 gives 1 and takes the
// second.
int32_t Answer(int32_t argument) {
    g_ran.push_back(argument);
    return argument >= 100 ? 1 : 0;
}

class UserDataRequestTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        // Process id and test name together keep tests that run at the same time in folders of
        // their own.
        dir = fs::temp_directory_path() / ("vemra-seq-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        ::setenv("VEMRA_SAVE_DIR", dir.c_str(), 1);
        // The saves live in the signed-in user's remote storage.
        current = std::make_unique<stm::ScopedCurrentClient>(&client);
        CreateSaveBuffers();
        UserDataRequest_Reset();
        g_ran.clear();
    }
    void TearDown() override {
        // The sequencer is reset while the save buffers and the current client still exist; the
        // rest is then undone in the reverse order of SetUp.
        UserDataRequest_Reset();
        DestroySaveBuffers();
        current.reset();
        ::unsetenv("VEMRA_SAVE_DIR");
        fs::remove_all(dir);
    }
    // Runs the sequencer until it is idle again; the stores and reads run on
    // threads of their own, so it is given time by the clock.
    static void RunToIdle() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            // The update comes before the idle check, so a request that was just queued is started
            // here. On a sequencer with nothing to do this returns after a single update.
            if (UpdateUserDataRequest() == kUserDataRequestIdle) return;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // FAIL returns from this helper alone, so the calling test goes on to its own checks after
        // a timeout.
        FAIL() << "sequencer did not come back to idle";
    }
    // Declared before the scope that points at it, so it is destroyed after that scope.
    stm::OnlineClient client{"saver"};
    std::unique_ptr<stm::ScopedCurrentClient> current;
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // the caller's next line.
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          static_cast<std::streamsize>(bytes.size()));
    }
};

TEST_F(UserDataRequestTest, StepProgramsWaitAndFollowTheirBranches) {
    // The columns are operation, argument, next step on a zero result and next step on a non-zero
    // result.
    static const StepProgramStep program[] = {
        {Wait, 1, 1, 2},                          // 0: waits; resumed 0 -> 1, non-zero -> 2
        {Answer, 5, kStepProgramEnd, kStepProgramEnd},   // 1
        {Answer, 100, 1, kStepProgramEnd},        // 2: non-zero result ends
    };
    StartStepProgram(program);
    EXPECT_EQ(RunStepProgram(), 2);
    EXPECT_EQ(RunStepProgram(), 0);  // held while waiting
    // A single entry shows that the second run did not call Wait again.
    EXPECT_EQ(g_ran, std::vector<int32_t>{1});
    ResumeStepProgram(1);
    EXPECT_EQ(GetStepProgramIndex(), 2);
    // Step 2 calls Answer(100), which gives 1; its non-zero target is the end, so the program is
    // cleared.
    EXPECT_EQ(RunStepProgram(), 1);
    EXPECT_EQ(GetStepProgram(), nullptr);

    StartStepProgram(program);
    RunStepProgram();
    ResumeStepProgram(0);
    EXPECT_EQ(GetStepProgramIndex(), 1);
    RunStepProgram();
    EXPECT_EQ(GetStepProgram(), nullptr);
}

TEST_F(UserDataRequestTest, SaveListKeepsTheNewest32AndTheAutosaveApart) {
    // The times rise from 1000 to 1031, so the newest-first list has to turn the order round: s31
    // first, s0 last.
    for (int i = 0; i < 32; ++i) ListSaveFile(("s" + std::to_string(i) + ".vemrasave").c_str(), nullptr, 1000 + i, true);
    ListSaveFile("late.vemrasave", nullptr, 5000, true);  // 33rd: not listed, whatever its time
    // Name and extension match the autosave whatever their case. It has a place of its own, so it
    // is taken although the list is full, and the count stays 32.
    ListSaveFile("AutoSave.VEMRASave", nullptr, 10, true);
    const SaveList& list = GetSaveList();
    EXPECT_EQ(list.count, 32);
    EXPECT_EQ(list.entries[0].narrowName, "s31");
    EXPECT_EQ(list.entries[31].narrowName, "s0");
    for (int i = 0; i < list.count; ++i) EXPECT_NE(list.entries[i].narrowName, "late");
    ASSERT_TRUE(list.hasAutosave);
    EXPECT_EQ(list.autosave.name, u"AutoSave");
    EXPECT_EQ(list.entries[0].dateText.size(), 10u);
    EXPECT_EQ(list.entries[0].timeText.size(), 8u);

    // Equal times keep the order they came in.
    ClearSaveList();
    ListSaveFile("a.vemrasave", nullptr, 7, true);
    ListSaveFile("b.vemrasave", nullptr, 7, true);
    ListSaveFile("c.vemrasave", nullptr, 9, true);
    ListSaveFile("d.vemrasave", nullptr, 0, false);  // no time: empty texts
    EXPECT_EQ(GetSaveList().entries[0].narrowName, "c");
    EXPECT_EQ(GetSaveList().entries[1].narrowName, "a");
    EXPECT_EQ(GetSaveList().entries[2].narrowName, "b");
    EXPECT_EQ(GetSaveList().entries[3].dateText, "");
}

TEST_F(UserDataRequestTest, AutosaveWritesTheFileAndTakesItsSlotFromTheProfile) {
    // The slot comes from a digit character in the profile: '9' ends up as slot 0, while '6'
    // further down gives slot 6.
    ProfileStoreU8(SAVE_GetFixedRecord(nullptr, 0, 1), profile::kIconDigit, '9');
    USERDATA_QueueAutosave();
    EXPECT_EQ(UpdateUserDataRequest(), 5);
    EXPECT_EQ(USERDATA_SlotIndex(), 0);
    RunToIdle();
    EXPECT_EQ(USERDATA_LastWriteResult(), 1);
    EXPECT_TRUE(fs::exists(dir / "autosave.vemrasave"));

    ProfileStoreU8(SAVE_GetFixedRecord(nullptr, 0, 1), profile::kIconDigit, '6');
    USERDATA_QueueAutosave();
    UpdateUserDataRequest();
    EXPECT_EQ(USERDATA_SlotIndex(), 6);
    RunToIdle();
}

TEST_F(UserDataRequestTest, LoadRestoresBothProfilesAndThePlayTime) {
    uint8_t* live = SAVE_GetFirstLiveProfile();
    // Milliseconds in the profile, microseconds in the tracker: 90000 here has to come back as
    // 90000000 in gGT.playTimeMicroseconds.
    ProfileStoreU32(live, profile::kTotalPlayTimeMs, 90000);
    ProfileStoreU32(live, profile::kGameTimeMs, 1234);
    ProfileStoreU8(live, profile::kCombatMode, 3);
    SAVE_SaveAllProfiles();
    USERDATA_QueueAutosave();
    RunToIdle();
    ASSERT_EQ(USERDATA_LastWriteResult(), 1);

    // Play on, then load the save back.
    ProfileStoreU8(live, profile::kCombatMode, 0);
    SAVE_SetProfilesFromSave(false);
    gGT.playTimeMicroseconds = 0;
    static const StepProgramStep program[] = {{Wait, 0, 1, 2}, {Answer, 0, kStepProgramEnd, kStepProgramEnd},
                                              {Answer, 0, kStepProgramEnd, kStepProgramEnd}};
    StartStepProgram(program);
    // Brings the program to its waiting step before the load is requested, so that the load's
    // result has a step to resume.
    RunStepProgram();
    ASSERT_TRUE(USERDATA_RequestLoad(u"autosave"));
    RunToIdle();
    EXPECT_EQ(USERDATA_LastLoadResult(), 1);
    EXPECT_EQ(ProfileLoadU8(SAVE_GetFirstLiveProfile(), profile::kCombatMode), 3);
    // A new game started now keeps these profiles whole.
    EXPECT_TRUE(SAVE_ProfilesFromSave());
    EXPECT_EQ(gGT.playTimeMicroseconds, 90000000u);
    EXPECT_EQ(gGT.gameTimeMs, 1234u);
    EXPECT_EQ(GetStepProgramIndex(), 2);  // resumed with the success result
    EXPECT_TRUE(GetSaveList().hasAutosave);
}

// A load alone brings back the profiles; the saved game itself comes back
// when a restore request asks for it: two steps later both progression copies
// hold the file's one-player area and the game restores from it (its continue
// unit becomes the level to load). A two-player game the file does not hold,
// and any request after a failed load, restore nothing.
TEST_F(UserDataRequestTest, ARestoreRequestBringsTheLoadedGameBackIntoBothCopies) {
    auto commitAt = [](const char* unit) {
        uint8_t* live = SAVE_GetFirstLiveProfile();
        // The whole field is cleared first: the copy below brings no terminator, and a longer
        // earlier name would otherwise leave its tail behind. The unit name must be shorter than
        // the field.
        std::memset(live + profile::kContinueUnitName.offset, 0, profile::kContinueUnitName.size);
        std::memcpy(live + profile::kContinueUnitName.offset, unit, std::strlen(unit));
        SAVE_GetWorkingBuffer()[kSaveProgressOffset + kProgressSlotByteOffset] = 2;
        SAVE_CommitProgression(true);
    };
    auto committedUnit = [](int32_t buffer) {
        const uint8_t* record = SAVE_GetProgressRecord(nullptr, buffer);
        return std::string(reinterpret_cast<const char*>(record + profile::kContinueUnitName.offset));
    };
    commitAt("Saved_unit");
    SAVE_SaveAllProfiles();
    USERDATA_QueueAutosave();
    RunToIdle();
    ASSERT_EQ(USERDATA_LastWriteResult(), 1);
    // File and memory now differ: the file holds Saved_unit, the committed copies hold Later_unit.
    // Each later check tells by the name where a copy came from.
    commitAt("Later_unit");

    ASSERT_TRUE(USERDATA_RequestLoad(u"autosave"));
    RunToIdle();
    ASSERT_EQ(USERDATA_LastLoadResult(), 1);
    EXPECT_EQ(committedUnit(1), "Later_unit") << "the load itself restores no game";

    // A level name that is in neither save, so that Saved_unit in gGT.levelName can come only from
    // the restore.
    GameTracker_SetLevelName(&gGT, "Playing_unit");
    SAVE_RequestRestore(false);
    EXPECT_TRUE(SAVE_IsRestoreRequested());
    // The first step reports false and leaves the request pending and the copies untouched; the
    // second does the restore and clears the request.
    EXPECT_FALSE(SAVE_StepRestoreRequest());
    EXPECT_EQ(committedUnit(1), "Later_unit");
    EXPECT_TRUE(SAVE_StepRestoreRequest());
    EXPECT_FALSE(SAVE_IsRestoreRequested());
    EXPECT_TRUE(SAVE_LastRestoreSucceeded());
    EXPECT_EQ(committedUnit(0), "Saved_unit");
    EXPECT_EQ(committedUnit(1), "Saved_unit");
    EXPECT_STREQ(gGT.levelName, "Saved_unit");
    std::string why;
    EXPECT_TRUE(SAVE_CheckBuffer(SAVE_GetWorkingBuffer(), kSaveBufferSize, &why)) << why;

    // The idle sequencer steps a request itself.
    commitAt("Later_unit");
    SAVE_RequestRestore(false);
    UpdateUserDataRequest();
    UpdateUserDataRequest();
    EXPECT_EQ(committedUnit(1), "Saved_unit");

    commitAt("Later_unit");
    SAVE_RequestRestore(true);
    // RunToIdle may use up just one update, so two more follow to be sure that both restore steps
    // have run.
    RunToIdle();
    UpdateUserDataRequest();
    UpdateUserDataRequest();
    EXPECT_FALSE(SAVE_LastRestoreSucceeded()) << "no two-player game in the file";
    EXPECT_EQ(committedUnit(0), "Later_unit");
    EXPECT_EQ(committedUnit(1), "Later_unit");

    ASSERT_TRUE(USERDATA_RequestLoad(u"missing"));
    RunToIdle();
    ASSERT_EQ(USERDATA_LastLoadResult(), 0);
    SAVE_RequestRestore(false);
    SAVE_StepRestoreRequest();
    EXPECT_FALSE(SAVE_StepRestoreRequest());
    EXPECT_FALSE(SAVE_LastRestoreSucceeded()) << "the earlier file is not restored after a failed load";
    EXPECT_EQ(committedUnit(1), "Later_unit");
}

TEST_F(UserDataRequestTest, FilesThatAreNotSavesOfThisGameAreNotLoaded) {
    datagen::LocalSaveSpec otherVersion;
    // One below the version 256 that the hand-built header further down uses.
    otherVersion.gameDataVersion = 255;
    Write("old.vemrasave", datagen::BuildLocalSaveFile(otherVersion));
    std::vector<uint8_t> damaged = datagen::BuildLocalSaveFile(datagen::LocalSaveSpec{});
    // Flips a single bit of the last byte and leaves the size and the header as they were.
    damaged[damaged.size() - 1] ^= 1;
    Write("damaged.vemrasave", damaged);
    // A part whose save area claims a record past the used count: CRCs fine,
    // content refused.
    datagen::LocalSaveSpec spec;
    spec.richHeader = false;
    std::vector<uint8_t> part = datagen::BuildLocalSavePart(spec);
    // The part stores the save area from kSaveProgressOffset on, so a buffer offset is rebased by
    // that amount before it is added to the area's place in the part. The count written is 8 more
    // than the record area can hold.
    SaveStoreU32(&part[kLocalSaveAreaOffset[0] + (kSaveUsedOffset - kSaveProgressOffset)], kSaveRecordAreaSize + 8);
    SaveFileRequest r;
    r.header.gameMagic = kLocalSaveGameMagic;
    r.header.gameDataVersion = 256;
    r.SetPartCount(1);
    r.SetPart(0, part.data(), static_cast<uint32_t>(part.size()));
    Write("walk.vemrasave", UserData_BuildFile(r));

    // The saves' profiles have combat mode 0; the game's is 2.
    ProfileStoreU8(SAVE_GetFirstLiveProfile(), profile::kCombatMode, 2);
    // Cleared so that a refused load which still set the flag would show up in the loop.
    SAVE_SetProfilesFromSave(false);
    static const StepProgramStep program[] = {{Wait, 0, 1, 2}, {Answer, 0, kStepProgramEnd, kStepProgramEnd},
                                              {Answer, 0, kStepProgramEnd, kStepProgramEnd}};
    // The first three files exist and are refused for their contents; "missing" has no file at
    // all. All four must end the same way, with result 0 and the waiting program resumed on its
    // zero branch.
    for (const char16_t* name : {u"old", u"damaged", u"walk", u"missing"}) {
        StartStepProgram(program);
        RunStepProgram();
        ASSERT_TRUE(USERDATA_RequestLoad(name));
        RunToIdle();
        EXPECT_EQ(USERDATA_LastLoadResult(), 0);
        EXPECT_EQ(GetStepProgramIndex(), 1) << "the failure branch";
        // Nothing of the file reached the profiles.
        EXPECT_EQ(ProfileLoadU8(SAVE_GetFirstLiveProfile(), profile::kCombatMode), 2);
        EXPECT_EQ(ProfileLoadU8(SAVE_GetFixedRecord(nullptr, 0, 1), profile::kCombatMode), 2);
        EXPECT_FALSE(SAVE_ProfilesFromSave());
    }
    // This name is turned down by the request itself, whereas "missing" above is accepted and
    // fails later in the load.
    EXPECT_FALSE(USERDATA_RequestLoad(u"../etc/passwd"));
}

TEST_F(UserDataRequestTest, DeleteRemovesTheFileAndReportsIt) {
    // Three bytes are no valid save, which shows that deleting does not depend on the contents.
    Write("gone.vemrasave", {1, 2, 3});
    ASSERT_TRUE(USERDATA_RequestDelete(u"gone"));
    RunToIdle();
    EXPECT_EQ(USERDATA_LastDeleteResult(), 1);
    EXPECT_FALSE(fs::exists(dir / "gone.vemrasave"));
    // The request is accepted again although the file is gone; the failure appears in the result,
    // 0 instead of 1.
    ASSERT_TRUE(USERDATA_RequestDelete(u"gone"));
    RunToIdle();
    EXPECT_EQ(USERDATA_LastDeleteResult(), 0);
}

}  // namespace
