#include "camera/camera_control.h"

#include <gtest/gtest.h>

#include "core/tracker/game_tracker.h"
#include "game/player/player_input.h"
#include "game/player/player_manager.h"
#include "support/input_controllers.h"
#include "support/test_players.h"
#include "instance/record/instance_pool.h"

namespace {

class CameraControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlayerManager::Destroy();
        CAMERA_ResetControlBlocks();
        gGT.stateFlags &= ~kStateFlagDebugCamera;
    }
    void TearDown() override {
        PlayerManager::Destroy();
        CAMERA_ResetControlBlocks();
        gGT.stateFlags &= ~kStateFlagDebugCamera;
    }
    static uint8_t Active(int32_t i) { return CAMERA_GetPlayerControlBlock(i)->active; }
};

TEST_F(CameraControlTest, NullWithoutPlayerZeroDoesNothing) {
    DeactivatePlayerCameraControl(nullptr);
    EXPECT_EQ(Active(0), 1);
    EXPECT_EQ(Active(1), 1);
    EXPECT_EQ(CAMERA_GetDebugControlBlock().active, 1);
}

TEST_F(CameraControlTest, ChoosesThePlayersOwnBlockOrPlayerZeros) {
    test_players::SetPlayers(2);
    Player* second = PlayerManager::GetPlayer(1);
    // The player-0 flag is set at start: every player acts on player 0's block.
    DeactivatePlayerCameraControl(second);
    EXPECT_EQ(Active(0), 0);
    EXPECT_EQ(Active(1), 1);
    ResetPlayerCameraControl(nullptr);
    EXPECT_EQ(Active(0), 1);

    CAMERA_SetPlayer0Flag(false);
    DeactivatePlayerCameraControl(second);
    EXPECT_EQ(Active(0), 1);
    EXPECT_EQ(Active(1), 0);
    DeactivatePlayerCameraControl(nullptr);
    EXPECT_EQ(Active(0), 0);
    // A player the manager does not hold has no block.
    Player stranger{nullptr, 0};
    ResetPlayerCameraControl(&stranger);
    EXPECT_EQ(Active(0), 0);
    EXPECT_EQ(Active(1), 0);
}

TEST_F(CameraControlTest, UnderTheDebugCameraOnlyTheGlobalBlockIsCleared) {
    test_players::SetPlayers(2);
    CAMERA_SetPlayer0Flag(false);
    gGT.stateFlags |= kStateFlagDebugCamera;
    for (Player* p : {PlayerManager::GetPlayer(0), PlayerManager::GetPlayer(1), static_cast<Player*>(nullptr)})
        DeactivatePlayerCameraControl(p);
    EXPECT_EQ(CAMERA_GetDebugControlBlock().active, 0);
    EXPECT_EQ(Active(0), 1);
    EXPECT_EQ(Active(1), 1);
    ResetPlayerCameraControl(PlayerManager::GetPlayer(1));
    EXPECT_EQ(CAMERA_GetDebugControlBlock().active, 1);
}

}  // namespace

TEST(CameraTakeControl, ThePlayersStopReadingInputAndTheControllersAreCleared) {
    testsupport::ScopedInputControllers controllers;
    controllers[0].buttons[1].value = 1.0f;
    gInputStateDepth = 1;
    gPlayerInputAllowed = true;
    CameraTakeControl();
    EXPECT_FALSE(gPlayerInputAllowed);
    EXPECT_EQ(controllers[0].buttons[1].value, 0.0f);
    EXPECT_EQ(gInputStateDepth, 0);
    // Flushing the controllers gives the players their input back.
    PLAYER_InstallInputHooks();
    InputFlushControllers();
    EXPECT_TRUE(gPlayerInputAllowed);
    INPUT_SetPlayerInputAllowedHook(nullptr);
}
