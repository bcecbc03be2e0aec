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

class GameFlowTest : public streamtest::StreamTest {
protected:
    void SetUp() override {
        StreamTest::SetUp();
        GameFlow::CreateStates();
        GameFlow::GetStartRequest() = GameFlow::StartRequest{};
        GameFlow::SetScriptsRunning(true);
        datagen::LevelSpec spec;
        spec.unitId = 1;
        spec.cells.push_back({});
        WriteUnit("start", spec);
        std::snprintf(gGT.levelName, sizeof gGT.levelName, "%s", "start");
    }
    void TearDown() override {
        GameFlow::DestroyStates();
        GameFlow::GetStartRequest() = GameFlow::StartRequest{};
        StreamTest::TearDown();
        gGT = GameTracker{};
    }
};

TEST_F(GameFlowTest, OfflineTheLoadedLevelGoesStraightToPlayWithScriptsRunning) {
    GameFlow::RequestState(GameFlow::kStateLoadLevel);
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

TEST_F(GameFlowTest, InASessionThePostLoadWaitHoldsTheScriptsUntilItIsLeft) {
    NetworkManagerPC* network = CreateNetworkManager();
    network->SetSession(true, true, 0);
    GameFlow::RequestState(GameFlow::kStateLoadLevel);
    GameFlowDispatch(&gGT);
    EXPECT_EQ(GameFlow::GetCurrentStateId(), GameFlow::kStatePostLoad);
    EXPECT_FALSE(GameFlow::ScriptsRunning());
    GameFlowDispatch(&gGT);   // the wait is over: play is requested
    GameFlowDispatch(&gGT);
    EXPECT_EQ(GameFlow::GetCurrentStateId(), GameFlow::kStatePlayGame);
    EXPECT_TRUE(GameFlow::ScriptsRunning());
    network->SetSession(false, false, 0);
    DestroyNetworkManager();
}

TEST_F(GameFlowTest, ARequestForTheCurrentStateIsNoSwitch) {
    GameFlow::RequestState(GameFlow::kStateMainMenu);
    EXPECT_TRUE(GameFlow::SwitchPending());
    EXPECT_FALSE(GameFlow::RequestState(GameFlow::kStateMainMenu));
    EXPECT_FALSE(GameFlow::SwitchPending());
}

TEST_F(GameFlowTest, AMissingMainUnitEndsThroughTheFatalPathNamingItsFile) {
    std::snprintf(gGT.levelName, sizeof gGT.levelName, "%s", "nowhere");
    GameFlow::RequestState(GameFlow::kStateLoadLevel);
    EXPECT_EXIT(GameFlowDispatch(&gGT), [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; },
                "nowhere");
}

}  // namespace

namespace {

TEST_F(GameFlowTest, StartingALevelLoadsItFromTheFrontEndAndAsksPlayForMode4) {
    Gameloop::StartLevel("start", false, true, false, false);
    EXPECT_EQ(GameFlow::GetStartRequest().requestedState, GameFlow::kStateLoadLevel);
    EXPECT_EQ(gGT.requireImmediateAdjacentUnitLoad, 1);
    GameFlowDispatch(&gGT);
    ASSERT_EQ(GameFlow::GetCurrentStateId(), GameFlow::kStatePlayGame);
    Gameloop::StartLevel("other", true, false, false, false);
    EXPECT_EQ(gGT.levelRequestMode, 4);
    EXPECT_STREQ(gGT.levelName, "other");
    EXPECT_TRUE(Gameloop::StartLevelToStateTen());
    EXPECT_EQ(GameFlow::GetStartRequest().requestedState, -1);
}

}  // namespace
