// The game-flow states that load a level and play it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>

#include "core/tracker/game_tracker.h"
#include "data/frame/level_load.h"
#include "net/network_manager.h"
#include "ui/game_flow.h"
#include "../data/stream/stream_test_support.h"

namespace {

// Gives each test a small level on disk, a unit named "start" with one empty cell, and the
// game-flow states ready to load it. The tests ask for a state and then drive the flow by hand
// with GameFlowDispatch, one call for each pass.
class GameFlowTest : public streamtest::StreamTest {
protected:
    void SetUp() override {
        StreamTest::SetUp();
        GameFlow::CreateStates();
        // The start request outlives a test, so it is cleared here and again in TearDown;
        // otherwise a request left by one test would steer the next.
        GameFlow::GetStartRequest() = GameFlow::StartRequest{};
        GameFlow::SetScriptsRunning(true);
        datagen::LevelSpec spec;
        spec.unitId = 1;
        spec.cells.push_back({});
        WriteUnit("start", spec);
        // The load state takes the unit to load from this name, which has to match the one just
        // written.
        std::snprintf(gGT.levelName, sizeof gGT.levelName, "%s", "start");
    }
    void TearDown() override {
        GameFlow::DestroyStates();
        GameFlow::GetStartRequest() = GameFlow::StartRequest{};
        StreamTest::TearDown();
        // The tracker is global: level name, flags and request mode would otherwise carry over
        // into the next test.
        gGT = GameTracker{};
    }
};

TEST_F(GameFlowTest, OfflineTheLoadedLevelGoesStraightToPlayWithScriptsRunning) {
    GameFlow::RequestState(GameFlow::kStateLoadLevel);
    // A single pass carries the flow through the load and on into play, since offline there is
    // nothing to wait for.
    GameFlowDispatch(&gGT);
    EXPECT_EQ(GameFlow::GetCurrentStateId(), GameFlow::kStatePlayGame);
    EXPECT_TRUE(GameFlow::ScriptsRunning());
    const StreamUnit* unit = STREAM_GetStreamUnitWithID(gGT.currentUnitId);
    ASSERT_NE(unit, nullptr);
    EXPECT_STREQ(unit->name, "start");
    EXPECT_EQ(gGT.loadingDisplayMode, 0);
    // Play runs one game step per pass.
    const int32_t frames = gGT.gameplayFrameCounter;
    GameFlowDispatch(&gGT);
    GameFlowDispatch(&gGT);
    EXPECT_EQ(gGT.gameplayFrameCounter, frames + 2);
    EXPECT_TRUE(GameFlow::ScriptsRunning());
}

// In a session the load ends in the post-load state instead of play. Scripts are stopped there,
// and save buffers are not received until play begins.
TEST_F(GameFlowTest, InASessionThePostLoadWaitHoldsTheScriptsUntilItIsLeft) {
    NetworkManagerPC* network = CreateNetworkManager();
    network->SetSession(true, true, 0);
    GameFlow::RequestState(GameFlow::kStateLoadLevel);
    GameFlowDispatch(&gGT);
    EXPECT_EQ(GameFlow::GetCurrentStateId(), GameFlow::kStatePostLoad);
    EXPECT_FALSE(GameFlow::ScriptsRunning());
    // Held while the gameplay start is awaited.
    network->SetGameplayTimerWait();
    // Two passes show that the state really holds and does not merely take one pass longer to
    // leave.
    GameFlowDispatch(&gGT);
    GameFlowDispatch(&gGT);
    EXPECT_EQ(GameFlow::GetCurrentStateId(), GameFlow::kStatePostLoad);
    EXPECT_FALSE(network->ReceivingSaveBuffers());
    network->ClearGameplayTimerWait();
    GameFlowDispatch(&gGT);   // the wait is over: play is requested
    // The switch takes a second pass: the one before only asked for play, this one enters it.
    GameFlowDispatch(&gGT);
    EXPECT_EQ(GameFlow::GetCurrentStateId(), GameFlow::kStatePlayGame);
    EXPECT_TRUE(GameFlow::ScriptsRunning());
    EXPECT_TRUE(network->ReceivingSaveBuffers());
    // The session is ended before the manager is destroyed, so later tests run offline again.
    network->SetSession(false, false, 0);
    DestroyNetworkManager();
}

TEST_F(GameFlowTest, ARequestForTheCurrentStateIsNoSwitch) {
    GameFlow::RequestState(GameFlow::kStateMainMenu);
    EXPECT_TRUE(GameFlow::SwitchPending());
    // No pass runs in between, so this request is measured against the state the first one asked
    // for. It returns false and also takes back the pending switch.
    EXPECT_FALSE(GameFlow::RequestState(GameFlow::kStateMainMenu));
    EXPECT_FALSE(GameFlow::SwitchPending());
}

TEST_F(GameFlowTest, AMissingMainUnitEndsThroughTheFatalPathNamingItsFile) {
    std::snprintf(gGT.levelName, sizeof gGT.levelName, "%s", "nowhere");
    GameFlow::RequestState(GameFlow::kStateLoadLevel);
    // The dispatch runs in a child process, so its exit does not end the test run. The child must
    // exit by itself with a nonzero status, not die from a signal, and its error output must
    // contain the unit's name.
    EXPECT_EXIT(GameFlowDispatch(&gGT), [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; },
                "nowhere");
}

}  // namespace

namespace {

TEST_F(GameFlowTest, StartingALevelLoadsItFromTheFrontEndAndAsksPlayForMode4) {
    // Outside play the call asks directly for the load state, and the next pass carries it out.
    Gameloop::StartLevel("start", false, true, false, false);
    EXPECT_EQ(GameFlow::GetStartRequest().requestedState, GameFlow::kStateLoadLevel);
    EXPECT_EQ(gGT.requireImmediateAdjacentUnitLoad, 1);
    GameFlowDispatch(&gGT);
    ASSERT_EQ(GameFlow::GetCurrentStateId(), GameFlow::kStatePlayGame);
    // While a level is played, the same call only leaves the new name and mode 4 in the tracker
    // for play to act on.
    Gameloop::StartLevel("other", true, false, false, false);
    EXPECT_EQ(gGT.levelRequestMode, 4);
    EXPECT_STREQ(gGT.levelName, "other");
    EXPECT_TRUE(Gameloop::StartLevelToStateTen());
    // -1 means that no state is asked for.
    EXPECT_EQ(GameFlow::GetStartRequest().requestedState, -1);
}

}  // namespace

namespace {

// False both when the unit is not there at all and when it is there but not fully loaded.
bool StartResident() {
    const StreamUnit* unit = STREAM_GetStreamUnitByName("start");
    return unit != nullptr && unit->loadState == kStreamUnitLoaded;
}

// Each leave-play code from play: whether the level is torn down, the state
// asked for next, the code and restore mode left behind.
TEST_F(GameFlowTest, LeavingPlayActsOnTheLeavePlayCode) {
    // The checkpoint row, for example, reads: the level goes, the load state is asked for, the
    // code returns to keep-playing and the restore mode becomes checkpoint. Code 5 acts like a
    // reload but stays as it was. The waiting code leaves the level in place and asks for nothing,
    // yet still holds back the game step.
    struct Case {
        int32_t code;
        bool tornDown;
        int32_t requested;
        int32_t codeAfter;
        int32_t restoreMode;
    };
    const Case cases[] = {
        {GameFlow::kLeaveToFrontEnd, true, GameFlow::kStateMainMenu, GameFlow::kLeaveToFrontEnd, GameFlow::kRestoreNormal},
        {GameFlow::kLeaveGameFinished, true, GameFlow::kStateMainMenu, GameFlow::kLeaveWaiting, GameFlow::kRestoreNormal},
        {GameFlow::kLeaveReload, true, GameFlow::kStateLoadLevel, GameFlow::kLeaveReload, GameFlow::kRestoreNormal},
        {GameFlow::kLeaveCheckpointRestore, true, GameFlow::kStateLoadLevel, GameFlow::kLeaveKeepPlaying,
         GameFlow::kRestoreCheckpoint},
        {GameFlow::kLeaveLoadSave, true, GameFlow::kStateLoadLevel, GameFlow::kLeaveLoadSave, GameFlow::kRestoreLoadSave},
        {5, true, GameFlow::kStateLoadLevel, 5, GameFlow::kRestoreNormal},
        {GameFlow::kLeaveWaiting, false, -1, GameFlow::kLeaveWaiting, GameFlow::kRestoreNormal},
    };
    for (const Case& c : cases) {
        GameFlow::GetStartRequest() = GameFlow::StartRequest{};
        // The previous row leaves its code and request behind. With a leave code still set, play
        // would be left again instead of going on.
        GameFlow::SetLeavePlayCode(GameFlow::kLeaveKeepPlaying);
        GameFlow::RequestState(GameFlow::kStateLoadLevel);
        GameFlowDispatch(&gGT);
        ASSERT_EQ(GameFlow::GetCurrentStateId(), GameFlow::kStatePlayGame) << c.code;
        ASSERT_TRUE(StartResident());
        // Set beforehand so that its clearing can be seen: only the checkpoint restore takes the
        // flag away.
        gGT.levelFlags |= kLevelFlagDeathReset;
        const int32_t frames = gGT.gameplayFrameCounter;

        GameFlow::SetLeavePlayCode(c.code);
        GameFlowDispatch(&gGT);
        EXPECT_EQ(gGT.gameplayFrameCounter, frames) << c.code << ": no game step while leaving";
        EXPECT_EQ(StartResident(), !c.tornDown) << c.code;
        EXPECT_EQ(GameFlow::GetStartRequest().requestedState, c.requested) << c.code;
        EXPECT_EQ(GameFlow::GetLeavePlayCode(), c.codeAfter) << c.code;
        EXPECT_EQ(GameFlow::GetRestoreMode(), c.restoreMode) << c.code;
        EXPECT_EQ((gGT.levelFlags & kLevelFlagDeathReset) != 0, c.code != GameFlow::kLeaveCheckpointRestore) << c.code;
        // In the other rows the flag survives leaving play, so it is cleared by hand before the
        // next load.
        gGT.levelFlags = 0;
        CloseLoadingDisplay();
    }
    // The code outlives the test, and a leave code left here would pull a later test out of play.
    GameFlow::SetLeavePlayCode(GameFlow::kLeaveKeepPlaying);
}

// Codes 0 and 7 keep playing; a death reset the frame refused (request mode 6)
// restores the checkpoint through a load of the level, which then plays again.
TEST_F(GameFlowTest, ARefusedDeathResetReloadsTheLevelAndPlayGoesOn) {
    GameFlow::RequestState(GameFlow::kStateLoadLevel);
    GameFlowDispatch(&gGT);
    ASSERT_EQ(GameFlow::GetCurrentStateId(), GameFlow::kStatePlayGame);
    GameFlow::SetLeavePlayCode(GameFlow::kLeaveFinished);
    const int32_t frames = gGT.gameplayFrameCounter;
    GameFlowDispatch(&gGT);
    // The finished code, unlike the waiting one, lets the game step run, so the counter moves on
    // by one.
    EXPECT_EQ(gGT.gameplayFrameCounter, frames + 1);

    // Mode 6 is used up in one pass: it returns to 0, the level is torn down and the checkpoint
    // restore mode is set. The load itself waits for the next pass.
    gGT.levelRequestMode = 6;
    GameFlowDispatch(&gGT);
    EXPECT_EQ(gGT.levelRequestMode, 0);
    EXPECT_FALSE(StartResident());
    EXPECT_EQ(GameFlow::GetRestoreMode(), GameFlow::kRestoreCheckpoint);
    GameFlowDispatch(&gGT);   // the level loads again and play resumes
    EXPECT_EQ(GameFlow::GetCurrentStateId(), GameFlow::kStatePlayGame);
    EXPECT_TRUE(StartResident());
    EXPECT_EQ(GameFlow::GetLeavePlayCode(), GameFlow::kLeaveKeepPlaying);
    EXPECT_EQ(GameFlow::GetRestoreMode(), GameFlow::kRestoreNormal);   // the loading display closed
}

}  // namespace
