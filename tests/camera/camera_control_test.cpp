/*
 * Checks which camera block a control request acts on, and what taking control does to player
 * input. A request reaches the debug block while the debug camera flag is set, player 0's block
 * while the view is shared or the player is null, and otherwise the given player's own block.
 * Deactivating clears the block's `valid`, and resetting restores its defaults. All of this rests
 * on global state, so the fixture puts players, debug block, flag and shared view back both before
 * and after each test.
 */
#include "camera/camera_control.h"

#include <gtest/gtest.h>

#include "camera/player_camera.h"
#include "core/tracker/game_tracker.h"
#include "game/player/player_input.h"
#include "game/player/player_manager.h"
#include "game/player/player_setup.h"
#include "support/input_controllers.h"
#include "support/test_players.h"
#include "instance/record/instance_pool.h"

namespace {

class CameraControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlayerManager::Destroy();
        CAMERA_GetDebugBlock() = PlayerCamera{};
        gGT.stateFlags &= ~kStateFlagDebugCamera;
        PLAYER_SetSharedView(true);
    }
    void TearDown() override {
        PlayerManager::Destroy();
        CAMERA_GetDebugBlock() = PlayerCamera{};
        gGT.stateFlags &= ~kStateFlagDebugCamera;
        PLAYER_SetSharedView(true);
    }
    // Reads the player's own block whatever the view mode, so a test can see which of the blocks a
    // call really changed.
    static uint8_t Valid(int32_t i) { return PlayerManager::GetPlayer(i)->camera.valid; }
};

TEST_F(CameraControlTest, NullWithoutPlayerZeroDoesNothing) {
    // With no player and the debug flag clear there is no block to act on, and the debug block
    // must not serve as a substitute.
    DeactivatePlayerCameraControl(nullptr);
    EXPECT_EQ(CAMERA_GetDebugBlock().valid, 1);
}

TEST_F(CameraControlTest, ChoosesThePlayersOwnBlockOrTheFirstPlayersWhileTheViewIsShared) {
    test_players::SetPlayers(2);
    Player* second = PlayerManager::GetPlayer(1);
    // The players share one view at start: every player acts on player 0's block.
    DeactivatePlayerCameraControl(second);
    EXPECT_EQ(Valid(0), 0);
    EXPECT_EQ(Valid(1), 1);
    // These values differ from the defaults, so the checks after the reset can tell a restored
    // block from one that merely became valid again.
    PlayerManager::GetPlayer(0)->camera.tanHalfFov = 0.5f;
    PlayerManager::GetPlayer(0)->camera.overrideActive = 1;
    PlayerManager::GetPlayer(0)->camera.planeOffsets[2] = 3.0f;
    ResetPlayerCameraControl(nullptr);
    EXPECT_EQ(Valid(0), 1);
    EXPECT_EQ(PlayerManager::GetPlayer(0)->camera.tanHalfFov, 1.0f);
    EXPECT_EQ(PlayerManager::GetPlayer(0)->camera.overrideActive, 0);
    EXPECT_EQ(PlayerManager::GetPlayer(0)->camera.planeOffsets[2], 0.0f);

    PLAYER_SetSharedView(false);
    DeactivatePlayerCameraControl(second);
    EXPECT_EQ(Valid(0), 1);
    EXPECT_EQ(Valid(1), 0);
    DeactivatePlayerCameraControl(nullptr);
    EXPECT_EQ(Valid(0), 0);
}

TEST_F(CameraControlTest, UnderTheDebugCameraOnlyTheDebugBlockIsCleared) {
    test_players::SetPlayers(2);
    PLAYER_SetSharedView(false);
    gGT.stateFlags |= kStateFlagDebugCamera;
    // The cast gives all three list elements the type Player*. A bare nullptr has its own type,
    // and the list's type could not be deduced.
    for (Player* p : {PlayerManager::GetPlayer(0), PlayerManager::GetPlayer(1), static_cast<Player*>(nullptr)})
        DeactivatePlayerCameraControl(p);
    EXPECT_EQ(CAMERA_GetDebugBlock().valid, 0);
    EXPECT_EQ(Valid(0), 1);
    EXPECT_EQ(Valid(1), 1);
    ResetPlayerCameraControl(PlayerManager::GetPlayer(1));
    EXPECT_EQ(CAMERA_GetDebugBlock().valid, 1);
}

}  // namespace

TEST(CameraTakeControl, ThePlayersStopReadingInputAndTheControllersAreCleared) {
    testsupport::ScopedInputControllers controllers;
    // The button, depth and permission start at values that CameraTakeControl has to change,
    // otherwise the checks would pass without it.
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
    // The hook is global and would stay installed for later tests.
    INPUT_SetPlayerInputAllowedHook(nullptr);
}
