// The game camera's adjustable setting sent to its upper end.
#include <gtest/gtest.h>

#include "camera/camera_manager.h"
#include "core/tracker/game_tracker.h"

namespace {

// Checks when a request to raise the game camera's adjustable value to its maximum is accepted and
// when it must leave the value alone. The first test walks a table of current cameras and blends
// on a fresh manager; the second goes through the free function, which has to find a manager
// before it can ask.
TEST(GameCameraSetting, GoesToItsMaximumOnlyWhileTheGameCameraIsOrIsComing) {
    struct Case {
        const char* what;
        int32_t current;   // the camera switched to
        int32_t blendTo;   // then a blend into this one (0: none)
        bool changed;
    } cases[] = {
        {"the game camera current", kCameraModeGame, 0, true},
        {"the transition camera blending into the game camera", kCameraModeCombat, kCameraModeGame, true},
        {"the transition camera blending elsewhere", kCameraModeGame, kCameraModeCombat, false},
        {"another camera current", kCameraModeCombat, 0, false},
    };
    for (const Case& c : cases) {
        CameraManager manager;
        manager.Game().SetAdjustRange(200.0f, 50.0f);
        manager.SwitchCamera(manager.GetCamera(c.current));
        if (c.blendTo != 0) manager.StartTransition(manager.GetCamera(c.blendTo));
        EXPECT_EQ(manager.GameCameraSettingToMax(), c.changed) << c.what;
        // A range of 200 and 50 tops out at 200 + 50 = 250; a refused request leaves the initial
        // 0.
        EXPECT_FLOAT_EQ(manager.Game().AdjustValue(), c.changed ? 250.0f : 0.0f) << c.what;
    }
}

TEST(GameCameraSetting, ThePlayersManagerOrTheDebugOneUnderTheDebugCamera) {
    // No players: player 0's manager does not exist and nothing changes.
    EXPECT_FALSE(CameraManager_GameCameraSettingToMax(nullptr));
    auto* debug = new CameraManager();
    SetCameraManager(debug);
    debug->Game().SetAdjustRange(1.0f, 2.0f);
    EXPECT_FALSE(CameraManager_GameCameraSettingToMax(nullptr)) << "the debug one only under the debug camera";
    // The checks around this global flag are EXPECTs, which do not leave the test, so it is
    // cleared even after a failure.
    gGT.stateFlags |= kStateFlagDebugCamera;
    EXPECT_TRUE(CameraManager_GameCameraSettingToMax(nullptr));
    gGT.stateFlags &= ~kStateFlagDebugCamera;
    EXPECT_FLOAT_EQ(debug->Game().AdjustValue(), 3.0f);
    DeleteCameraManager();
}

}  // namespace
