// The game camera's adjustable setting sent to its upper end.
#include <gtest/gtest.h>

#include "camera/camera_manager.h"
#include "core/tracker/game_tracker.h"

namespace {

TEST(GameCameraSetting, GoesToItsMaximumOnlyWhileTheGameCameraIsOrIsComing) {
    CameraManager manager;
    Camera* game = manager.GetCamera(kCameraModeExploration);
    ASSERT_NE(game, nullptr);
    game->adjustBase = 200.0f;
    game->adjustRange = 50.0f;
    game->adjustValue = 210.0f;
    struct Case {
        const char* what;
        int32_t current;
        int32_t into;
        bool changed;
    } cases[] = {
        {"the game camera current", kCameraModeExploration, 0, true},
        {"the transition camera blending into the game camera", kCameraModeTransition, kCameraModeExploration, true},
        {"the transition camera blending elsewhere", kCameraModeTransition, kCameraModeCombat, false},
        {"another camera current", kCameraModeCombat, kCameraModeExploration, false},
    };
    for (const Case& c : cases) {
        game->adjustValue = 210.0f;
        ASSERT_TRUE(manager.SetCurrentCamera(c.current)) << c.what;
        manager.SetTransitionInto(c.into);
        EXPECT_EQ(manager.GameCameraSettingToMax(), c.changed) << c.what;
        EXPECT_FLOAT_EQ(game->adjustValue, c.changed ? 250.0f : 210.0f) << c.what;
    }
}

TEST(GameCameraSetting, ThePlayersManagerOrTheGlobalOneUnderTheDebugCamera) {
    // No players: player 0's manager does not exist and nothing changes.
    EXPECT_FALSE(CameraManager_GameCameraSettingToMax(nullptr));
    auto* global = new CameraManager();
    SetCameraManager(global);
    Camera* game = global->GetCamera(kCameraModeExploration);
    game->adjustBase = 1.0f;
    game->adjustRange = 2.0f;
    EXPECT_FALSE(CameraManager_GameCameraSettingToMax(nullptr)) << "the global one only under the debug camera";
    gGT.stateFlags |= kStateFlagDebugCamera;
    EXPECT_TRUE(CameraManager_GameCameraSettingToMax(nullptr));
    gGT.stateFlags &= ~kStateFlagDebugCamera;
    EXPECT_FLOAT_EQ(game->adjustValue, 3.0f);
    DeleteCameraManager();
}

}  // namespace
