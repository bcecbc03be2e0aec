// The camera manager: its mode table and layers, switches and blends, the
// target broadcast, settings by data id and the per-frame update.
#include <gtest/gtest.h>

#include "camera/camera_manager.h"
#include "camera/camera_settings.h"
#include "core/tracker/game_tracker.h"
#include "data/res/dtp_data_section.h"
#include "instance/record/instance.h"
#include "support/dtp_items.h"

namespace {

// Drives one CameraManager through its public calls and checks which camera is current, which
// layer it is on and which mode each layer remembers. SetUp empties the data store, copies the
// global tracker, fixes the frame time and hands over a player, so each test begins on the game
// camera with no settings loaded. Tests load items and write to gGT as they need, and TearDown
// puts both back. A switch with a blend leaves the manager in the transition layer until enough
// Update calls have settled it.
class CameraManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        DTP_ClearStore();
        // Saved by value before the writes below, so a test may change any field of gGT and
        // TearDown still restores the whole of it.
        m_savedTracker = gGT;
        gGT.frameTime = 1.0f;
        gGT.timeMultiplier = 1.0f;
        player.serial = 21;
        manager.SetPlayerInstance(&player);
    }
    void TearDown() override {
        gGT = m_savedTracker;
        DTP_ClearStore();
    }
    // Updates until the blend running now has ended (at most 100).
    int32_t UpdateUntilSettled() {
        // Returns 0 when no blend is running, so a caller asserts first that one has started. A
        // result of 100 means the loop gave up, which is why callers expect less than 100.
        int32_t n = 0;
        while (manager.Layer() == kCameraLayerTransition && n < 100) {
            manager.Update();
            ++n;
        }
        return n;
    }

    Instance player;
    // Declared after the player, so it is destroyed first and the pointer given in SetUp outlives
    // it.
    CameraManager manager;
    GameTracker m_savedTracker;
};

TEST_F(CameraManagerTest, StartsOnTheGameCameraWithTheModeTableFilled) {
    EXPECT_EQ(manager.GetCurrentCamera(), &manager.Game());
    EXPECT_EQ(manager.Layer(), kCameraLayerPlayer);
    // Modes 0 to 2 have table entries but no camera, so code that looks a mode up must expect null
    // even inside the range.
    for (int32_t mode = 0; mode < 3; ++mode) EXPECT_EQ(manager.GetCamera(mode), nullptr) << mode;
    for (int32_t mode = 3; mode < kCameraModeCount; ++mode) {
        ASSERT_NE(manager.GetCamera(mode), nullptr) << mode;
        if (mode != kCameraModeObjectDebug) EXPECT_EQ(manager.GetCamera(mode)->GetMode(), mode);
    }
    // Both neighbours of the valid range, one past the end and one below zero, give null instead
    // of reading outside the table.
    EXPECT_EQ(manager.GetCamera(kCameraModeCount), nullptr);
    EXPECT_EQ(manager.GetCamera(-1), nullptr);
    EXPECT_EQ(manager.RememberedMode(kCameraLayerPlayer), 11);
    EXPECT_EQ(manager.RememberedMode(kCameraLayerScope), 14);
    EXPECT_EQ(manager.RememberedMode(kCameraLayerCombat), 12);
    // The Override layer starts with the same mode as the Player layer, 11, which is the game
    // camera.
    EXPECT_EQ(manager.RememberedMode(kCameraLayerOverride), 11);
    EXPECT_EQ(manager.GetAppliedRequest(), 1);
    EXPECT_EQ(manager.RequestedCode(), 1);
    EXPECT_EQ(manager.RequestTimer(), -1.0f);
    EXPECT_EQ(manager.Cinematic().CinematicMode(), -1);
}

TEST_F(CameraManagerTest, UnderTheLockAPlayerModeIsOnlyRememberedUntilTheCinematicEnds) {
    manager.ActivateCinematicCamera(0);
    ASSERT_TRUE(manager.IsCinematicActive());
    EXPECT_TRUE(manager.IsLocked());
    EXPECT_EQ(manager.Layer(), kCameraLayerOverride);
    EXPECT_EQ(manager.Cinematic().CinematicMode(), 0);
    // Under the lock the call changes only the Player layer's remembered mode. A caller can't take
    // it as proof that the camera has switched.
    manager.ActivatePlayerMode(kCameraModeVehicle, true);
    EXPECT_TRUE(manager.IsCinematicActive()) << "the lock keeps the cinematic camera";
    EXPECT_EQ(manager.RememberedMode(kCameraLayerPlayer), kCameraModeVehicle);
    manager.DeactivateCinematicCamera();
    EXPECT_FALSE(manager.IsLocked());
    EXPECT_EQ(manager.GetCurrentCamera(), &manager.Game()) << "11, not the remembered 13";
    EXPECT_EQ(manager.Layer(), kCameraLayerPlayer);
}

TEST_F(CameraManagerTest, TheAnchoredCameraAlwaysGoesThroughAndOtherOverrideModesOnce) {
    manager.ActivateOverrideMode(kCameraModeAutoSpline, false);
    ASSERT_EQ(manager.GetCurrentCamera(), &manager.AutoSpline());
    // This request asks for a blend, so had it gone through, a transition would now be active. Its
    // absence shows that the request was dropped.
    manager.ActivateOverrideMode(kCameraModeAutoSpline, true);
    EXPECT_FALSE(manager.IsTransitionActive()) << "8 again: nothing";

    manager.ActivateOverrideMode(kCameraModeAnchored, false);
    ASSERT_EQ(manager.GetCurrentCamera(), &manager.Anchored());
    gGT.frameTime = 3.0f;
    // The camera is updated directly, not through the manager, to move its own clock. It must be
    // above zero here, or the zero expected after the second activation would prove nothing.
    manager.Anchored().Update();
    ASSERT_GT(manager.Anchored().Elapsed(), 0.0f);
    // A second request naming another anchor activates it again: it starts
    // afresh (without a blend: its anchor does not ask for one).
    manager.ActivateOverrideMode(kCameraModeAnchored, true);
    EXPECT_EQ(manager.GetCurrentCamera(), &manager.Anchored());
    EXPECT_EQ(manager.Anchored().Elapsed(), 0.0f);
    // RequestMode(4) while the anchored camera is current changes nothing.
    gGT.frameTime = 3.0f;
    manager.Anchored().Update();
    // A restart would put the elapsed time back to zero, so a value above zero shows that the
    // request left the camera alone.
    manager.RequestMode(kCameraModeAnchored);
    EXPECT_GT(manager.Anchored().Elapsed(), 0.0f);
}

TEST_F(CameraManagerTest, TheCheatCameraNeverBlends) {
    // The blend is asked for and ignored. Only going to the cheat camera is exempt: leaving it
    // with the same argument does blend.
    manager.ActivatePlayerMode(kCameraModeCheat, true);
    EXPECT_EQ(manager.GetCurrentCamera(), manager.GetCamera(kCameraModeCheat));
    EXPECT_EQ(manager.Layer(), kCameraLayerPlayer);
    manager.ActivatePlayerMode(kCameraModeGame, true);
    EXPECT_TRUE(manager.IsTransitionActive()) << "other modes do";
}

TEST_F(CameraManagerTest, ASecondBlendRetargetsTheRunningOneAndSettlesInItsCallersLayer) {
    ASSERT_TRUE(testsupport::LoadTransitionSettingsItem(50, 0.4f, {}));
    manager.Transition().SetSettingsId(50);
    manager.ActivateCombatLayer(kCameraModeCombat, true);
    ASSERT_TRUE(manager.IsTransitionActive());
    // While a blend runs, Layer() reports the transition layer, and SettleLayer() holds the layer
    // that takes over at its end.
    EXPECT_EQ(manager.SettleLayer(), kCameraLayerCombat);
    // One frame passes so that the blend has some elapsed time. The zero expected after the second
    // request then shows that retargeting starts the clock again.
    manager.Update();
    manager.ActivateScopeLayer(kCameraModeScope, true);
    EXPECT_TRUE(manager.IsTransitionActive()) << "still the one transition";
    EXPECT_EQ(manager.Transition().Target(), manager.GetCamera(kCameraModeScope));
    EXPECT_EQ(manager.Transition().Elapsed(), 0.0f);
    EXPECT_EQ(manager.SettleLayer(), kCameraLayerScope);
    EXPECT_LT(UpdateUntilSettled(), 100);
    EXPECT_EQ(manager.GetCurrentCamera(), manager.GetCamera(kCameraModeScope));
    EXPECT_EQ(manager.Layer(), kCameraLayerScope);
}

TEST_F(CameraManagerTest, ActivateAndBlendToModeByLayer) {
    // Game-camera modes from the Combat layer are only remembered.
    manager.ActivateMode(kCameraModeCombat);
    ASSERT_EQ(manager.Layer(), kCameraLayerCombat);
    // The Combat layer outranks this request: the combat camera stays current and the game mode is
    // stored for the Player layer.
    manager.BlendToMode(kCameraModeGame);
    EXPECT_EQ(manager.GetCurrentCamera(), &manager.Combat());
    EXPECT_EQ(manager.RememberedMode(kCameraLayerPlayer), kCameraModeGame);
    // Override modes set the lock; the scope always switches at once.
    manager.BlendToMode(kCameraModeFollowSpline);
    EXPECT_TRUE(manager.IsLocked());
    EXPECT_TRUE(manager.IsTransitionActive());
    // Sent while the blend to the follow spline is still running, so the scope has to cut that
    // blend short and release the lock the spline took.
    manager.BlendToMode(kCameraModeScope);
    EXPECT_FALSE(manager.IsLocked());
    EXPECT_EQ(manager.GetCurrentCamera(), manager.GetCamera(kCameraModeScope));
    // From the Override layer the game camera comes back.
    manager.ActivateMode(kCameraModeAutoSpline);
    manager.ActivateMode(kCameraModeGame);
    EXPECT_EQ(manager.GetCurrentCamera(), &manager.Game());
    EXPECT_FALSE(manager.IsLocked());
}

TEST_F(CameraManagerTest, RequestModeNeedsAPlayerAndTakesTheModesLayerWithABlend) {
    CameraManager bare;
    bare.RequestMode(kCameraModeCombat);
    EXPECT_EQ(bare.GetCurrentCamera(), &bare.Game()) << "no player instance";
    manager.RequestMode(kCameraModeNone);
    EXPECT_EQ(manager.GetCurrentCamera(), &manager.Game());
    manager.RequestMode(kCameraModeCombat);
    EXPECT_TRUE(manager.IsTransitionActive());
    // The transition is what runs at this moment, so EffectiveMode() has to name the mode being
    // blended to.
    EXPECT_EQ(manager.EffectiveMode(), kCameraModeCombat);
    EXPECT_EQ(manager.Game().GetTargetInstance(), &player) << "the game camera gets the player";
    EXPECT_EQ(manager.GetOverrideMode(), 0) << "kept only under the lock";
    // The second request arrives in the middle of the first blend, and the effective mode moves to
    // the new goal at once.
    manager.RequestMode(kCameraModeAnchored);
    EXPECT_EQ(manager.EffectiveMode(), kCameraModeAnchored);
}

TEST_F(CameraManagerTest, TheTargetReachesEveryFollowingCameraOnce) {
    Instance target;
    target.serial = 4;
    // With the anchored camera current, the broadcast is checked to reach the game, combat and
    // vehicle cameras while they are not in use.
    manager.ActivateMode(kCameraModeAnchored);
    manager.SetTargetForAll(&target);
    EXPECT_EQ(manager.Game().GetTargetInstance(), &target);
    EXPECT_EQ(manager.Combat().GetTargetInstance(), &target);
    EXPECT_EQ(manager.Vehicle().GetTargetInstance(), &target);
    EXPECT_EQ(manager.Anchored().GetTargetInstance(), &target);
    EXPECT_EQ(manager.GetCamera(kCameraModeCheat)->GetTargetInstance(), &target);
    EXPECT_EQ(manager.GetCamera(kCameraModeScope)->GetTargetInstance(), nullptr) << "not the scope";
}

TEST_F(CameraManagerTest, SettingsByDataIdGoToTheCameraOfTheModeTheyName) {
    ASSERT_TRUE(testsupport::LoadCameraSettingsItem(30, kCameraModeCombat));
    ASSERT_TRUE(testsupport::LoadCameraSettingsItem(31, 99));
    manager.ApplyCameraSettings(30);
    EXPECT_EQ(manager.Combat().GetSettingsId(), 30);
    manager.ApplyCameraSettings(31);   // no camera of that mode
    manager.ApplyCameraSettings(32);   // not loaded
    // One check covers both calls above: neither an item naming an unknown mode nor a missing item
    // disturbs the settings already applied.
    EXPECT_EQ(manager.Combat().GetSettingsId(), 30);
    manager.ClearCameraSettings(31);
    EXPECT_EQ(manager.Combat().GetSettingsId(), 30) << "another id: kept";
    manager.ClearCameraSettings(30);
    EXPECT_EQ(manager.Combat().GetSettingsId(), -1);
    manager.ApplyCameraSettings(30);
    // Clearing by mode needs no id, whereas ClearCameraSettings removes the settings only when the
    // id matches the applied one. Either way -1 means none.
    manager.ClearModeSettings(kCameraModeCombat);
    EXPECT_EQ(manager.Combat().GetSettingsId(), -1);
}

TEST_F(CameraManagerTest, TheFlagsWordHoldsThreeBitsAndResetStateClearsThem) {
    manager.SetAimEffectFlag();
    manager.SetUnderWaterFlag();
    manager.SetFlag2();
    EXPECT_TRUE(manager.IsAimEffectFlag());
    EXPECT_TRUE(manager.IsCameraUnderWater());
    EXPECT_TRUE(manager.TestFlag2());
    // Clearing one bit has to leave its neighbours set, so the aim flag is read again afterwards.
    manager.ClearUnderWaterFlag();
    EXPECT_FALSE(manager.IsCameraUnderWater());
    EXPECT_TRUE(manager.IsAimEffectFlag());
    // Leaves the game camera first, so that ResetState has a camera to bring back as well as flags
    // to clear.
    manager.ActivateMode(kCameraModeCombat);
    manager.ResetState();
    EXPECT_FALSE(manager.IsAimEffectFlag());
    EXPECT_FALSE(manager.TestFlag2());
    EXPECT_EQ(manager.GetCurrentCamera(), &manager.Game());
}

TEST_F(CameraManagerTest, TheUpdateStepsAtRealTimeAndTheMovementVectorFollowsThePlayer) {
    gGT.frameTime = 1.5f;
    gGT.timeMultiplier = 0.5f;   // slow motion: the manager's own step is not slowed
    // The expected value fits the frame time divided by the multiplier and by 30: 1.5 / 0.5 = 3
    // and 3 / 30 = 0.1. Without undoing the multiplier it would be 0.05.
    EXPECT_FLOAT_EQ(CameraManager::FrameStep(), 0.1f);
    player.prevPosition = qel::Vector3(1.0f, 2.0f, 3.0f);
    player.position = qel::Vector3(4.0f, 2.0f, 1.0f);
    // Update takes the position minus the previous one: x is 4 - 1 = 3 and z is 1 - 3 = -2.
    manager.Update();
    EXPECT_FLOAT_EQ(CameraManager::MovementVector().x, 3.0f);
    EXPECT_FLOAT_EQ(CameraManager::MovementVector().z, -2.0f);
    manager.SetPlayerInstance(nullptr);
    // The vector is static and would otherwise keep the last player's movement, so an update
    // without a player has to write zero.
    manager.Update();
    EXPECT_EQ(CameraManager::MovementVector().x, 0.0f) << "no player: zero";
}

}  // namespace
