// The transition camera: how long a blend lasts by its pair of modes, how it
// moves, and what a retarget keeps.
#include <gtest/gtest.h>

#include <cmath>

#include "camera/camera_manager.h"
#include "core/tracker/game_tracker.h"
#include "data/res/dtp_data_section.h"
#include "instance/record/instance.h"
#include "support/dtp_items.h"

namespace {

class TransitionCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        DTP_ClearStore();
        m_saved = gGT;
        gGT.frameTime = 1.0f;
        gGT.timeMultiplier = 1.0f;
        player.serial = 33;
        manager.SetPlayerInstance(&player);
        ASSERT_TRUE(testsupport::LoadTransitionSettingsItem(
            60, 0.4f, {{kCameraModeGame, kCameraModeCombat, 0.5f}, {kCameraModeGame, kCameraModeScope, 0.7f},
                       {kCameraModeCombat, kCameraModeScope, 0.2f}}));
        manager.Transition().SetSettingsId(60);
    }
    void TearDown() override {
        gGT = m_saved;
        DTP_ClearStore();
    }
    // Manager updates while the blend runs; the number of them the
    // transition camera itself ran.
    int32_t Blend() {
        int32_t updates = 0;
        while (manager.IsTransitionActive() && updates < 100) {
            manager.Update();
            if (manager.IsTransitionActive()) ++updates;
        }
        return updates;
    }

    Instance player;
    CameraManager manager;
    GameTracker m_saved;
};

TEST_F(TransitionCameraTest, APairEntryOfHalfASecondLastsFifteenCameraUpdates) {
    manager.ActivateCombatLayer(kCameraModeCombat, true);
    ASSERT_TRUE(manager.IsTransitionActive());
    EXPECT_FLOAT_EQ(manager.Transition().Duration(), 0.5f);
    EXPECT_EQ(manager.Transition().PreviousMode(), kCameraModeGame);
    EXPECT_EQ(Blend(), 15);
    EXPECT_EQ(manager.GetCurrentCamera(), &manager.Combat());
    EXPECT_EQ(manager.Layer(), kCameraLayerCombat);
}

TEST_F(TransitionCameraTest, DurationsByPairThenTheDefault) {
    const TransitionCamera& t = manager.Transition();
    EXPECT_FLOAT_EQ(t.TransitionDuration(kCameraModeGame, kCameraModeScope), 0.7f);
    EXPECT_FLOAT_EQ(t.TransitionDuration(kCameraModeScope, kCameraModeGame), 0.4f) << "pairs have a direction";
    // Anchors and splines that do not resolve give the default too.
    EXPECT_FLOAT_EQ(t.TransitionDuration(kCameraModeGame, kCameraModeAnchored), 0.4f);
    EXPECT_FLOAT_EQ(t.TransitionDuration(kCameraModeAutoSpline, kCameraModeGame), 0.4f);
    // Without a record of its own the followed player's default applies; with none at all 0.
    manager.Transition().SetSettingsId(-1);
    EXPECT_EQ(t.TransitionDuration(kCameraModeGame, kCameraModeCombat), 0.0f);
}

TEST_F(TransitionCameraTest, ADurationOfZeroEndsTheBlendBeforeTheCameraUpdates) {
    ASSERT_TRUE(testsupport::LoadTransitionSettingsItem(61, 0.0f, {}));
    manager.Transition().SetSettingsId(61);
    manager.ActivatePlayerMode(kCameraModeCheat, false);
    manager.ActivatePlayerMode(kCameraModeGame, true);
    ASSERT_TRUE(manager.IsTransitionActive());
    manager.Update();
    EXPECT_EQ(manager.GetCurrentCamera(), &manager.Game());
    EXPECT_EQ(manager.Transition().Elapsed(), 0.0f) << "the transition camera never ran";
}

TEST_F(TransitionCameraTest, ARetargetStartsFromThePresentPoseAndKeepsTheModeItCameFrom) {
    manager.ActivateCombatLayer(kCameraModeCombat, true);
    manager.Update();
    manager.Update();
    manager.ActivateScopeLayer(kCameraModeScope, true);
    EXPECT_EQ(manager.Transition().PreviousMode(), kCameraModeGame);
    EXPECT_FLOAT_EQ(manager.Transition().Duration(), 0.7f) << "(11, 14), not (12, 14)";
    EXPECT_EQ(manager.Transition().Elapsed(), 0.0f);
}

TEST_F(TransitionCameraTest, TheFieldOfViewAndPositionMoveLinearlyTowardsTheMovingTarget) {
    // Into the cinematic camera, which stands where it is told and zooms as told.
    CinematicCamera& target = manager.Cinematic();
    target.SetCinematicMode(0);   // the one mode it plays
    target.SetPositionAndEye(qel::Vector3(300.0f, 0.0f, 0.0f));
    target.SetFov(1.0f);
    const float start = manager.Game().GetFov();
    manager.ActivateOverrideMode(kCameraModeCinematic, true);
    ASSERT_TRUE(manager.IsTransitionActive());
    const float duration = manager.Transition().Duration();
    ASSERT_FLOAT_EQ(duration, 0.4f);
    const TransitionCamera& t = manager.Transition();
    manager.Update();   // t = 0
    EXPECT_FLOAT_EQ(t.GetFov(), start);
    for (int32_t i = 0; i < 5; ++i) manager.Update();   // t = 5 steps
    const float k = 5.0f * TransitionCamera::kStep / duration;
    EXPECT_NEAR(t.GetFov(), start + (1.0f - start) * k, 1e-5f);
    EXPECT_NEAR(t.GetCameraTransform().m[3][0], 300.0f * k, 1e-3f);
    EXPECT_NEAR(t.GetEyePoint().x, 300.0f * k, 1e-3f);
    // The target zooms during the blend: the next step follows its new value.
    target.SetFov(2.0f);
    manager.Update();
    const float k6 = 6.0f * TransitionCamera::kStep / duration;
    EXPECT_NEAR(t.GetFov(), start + (2.0f - start) * k6, 1e-5f);
    // The rotation stays a rotation all the way.
    qel::Vector4 angles;
    EXPECT_TRUE(CAMERA_RotationFromMatrix(t.GetCameraTransform(), angles));
}

}  // namespace
