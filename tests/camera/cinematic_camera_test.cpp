// The cinematic camera: the playback's camera step (which track drives, the
// explicit angles, the field of view for the display), the calls that reach
// only the cameras they are meant for, and the one mode it plays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "camera/camera_cinematic_stream.h"
#include "camera/camera_manager.h"
#include "camera/camera_view.h"
#include "camera/cinematic_camera.h"
#include "core/fatal/fatal_error.h"
#include "core/tracker/game_tracker.h"
#include "datagen/cinematic_writer.h"
#include "game/player/player_manager.h"
#include "game/player/player_setup.h"
#include "sound/cinematic_camera_controller.h"
#include "sound/cinematic_handler.h"
#include "support/test_players.h"

namespace {

constexpr float kPi = 3.14159265f;

// The axes stay those of a default matrix. The check that a track's up axis becomes the camera's
// forward axis relies on this.
qel::Matrix4 At(float x, float y, float z) {
    qel::Matrix4 m;
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

// One player, its camera manager and a hand-filled controller with two tracks. Tests either pass
// the controller straight to the step, install it for the manager's update, or leave it aside and
// let a playing stream supply its own.
class CinematicCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = gGT;
        gGT.stateFlags &= ~kStateFlagDebugCamera;
        PLAYER_SetSharedView(true);
        test_players::SetPlayers(1);
        player = PlayerManager::GetPlayer(0);
        manager = player->m_cameraManager;
        // A fatal failure in the set-up keeps the test body from running, so the tests can use the
        // manager without checking it.
        ASSERT_NE(manager, nullptr);
        controller.trackCount = 2;
        controller.trackIndices[0] = 0;
        controller.trackIndices[1] = 1;
        // The two tracks stand at clearly different places, so the eye point alone tells which one
        // drove the camera. Both start with a field of view of 90 degrees.
        controller.frame[0].transform = At(1.0f, 2.0f, 3.0f);
        controller.frame[1].transform = At(10.0f, 20.0f, 30.0f);
        controller.frame[0].fov = controller.frame[1].fov = kPi / 2.0f;
    }
    void TearDown() override {
        // The installed controller can be this fixture's own member, so the global pointer is
        // dropped before the fixture is destroyed.
        CINEMATIC_SetCameraController(nullptr);
        PlayerManager::Destroy();
        gGT = m_saved;
    }
    const CinematicCamera& Cinematic() { return manager->Cinematic(); }

    Player* player = nullptr;
    CameraManager* manager = nullptr;
    CinematicCameraController controller;
    GameTracker m_saved;
};

TEST_F(CinematicCameraTest, TheTrackFlaggedActiveDrivesAndTheFieldOfViewFollowsTheAspect) {
    manager->ActivateCinematicCamera(0);
    ASSERT_TRUE(manager->IsCinematicActive());
    CAMERA_RunCinematicCameraStep(controller, player, 1.0f);
    EXPECT_EQ(controller.activeTrack, 0) << "none flagged: the first";
    EXPECT_NEAR(Cinematic().GetEyePoint().x, 1.0f, 1e-5f);
    // Flags travel as a float, like the stream's other channels. A value of 4 marks the track as
    // active, and the second track then wins over the default first one.
    controller.frame[1].flags = 4.0f;
    CAMERA_RunCinematicCameraStep(controller, player, 1.0f);
    EXPECT_EQ(controller.activeTrack, 1);
    EXPECT_NEAR(Cinematic().GetEyePoint().y, 20.0f, 1e-4f);
    EXPECT_NEAR(Cinematic().GetCameraTransform().m[3][2], 30.0f, 1e-4f);
    EXPECT_FLOAT_EQ(Cinematic().GetFov(), kPi / 2.0f) << "pi/2 at an aspect of 1";
    EXPECT_FLOAT_EQ(controller.lastFov, kPi / 2.0f);
    CAMERA_RunCinematicCameraStep(controller, player, 2.0f);
    // The half-angle's tangent is divided by the aspect: tan(45 degrees) / 2 = 0.5, and 2 *
    // atan(0.5) is about 0.927 radians, or 53 degrees.
    EXPECT_NEAR(Cinematic().GetFov(), 2.0f * std::atan(0.5f), 1e-5f);
    // The track's up axis becomes the camera's forward axis.
    EXPECT_NEAR(Cinematic().GetCameraTransform().m[2][1], 1.0f, 1e-5f);
    // Between frames the values blend.
    controller.exactFrame = false;
    controller.blend = 0.5f;
    // Track 1 is still the flagged one, so only its next frame matters. Halfway from pi/2 to pi/4
    // is 3 pi/8.
    controller.next[1].fov = kPi / 4.0f;
    CAMERA_RunCinematicCameraStep(controller, player, 1.0f);
    EXPECT_NEAR(controller.lastFov, 3.0f * kPi / 8.0f, 1e-5f);
    // Without tracks nothing happens.
    controller.trackCount = 0;
    // The marker -1 would be replaced if the step picked a track, so finding it unchanged shows
    // that an empty controller is left alone.
    controller.activeTrack = -1;
    CAMERA_RunCinematicCameraStep(controller, player, 1.0f);
    EXPECT_EQ(controller.activeTrack, -1);
}

TEST_F(CinematicCameraTest, ExplicitAnglesTurnTheCameraUnlessATrackScaleIsNegative) {
    manager->ActivateCinematicCamera(0);
    CAMERA_RunCinematicCameraStep(controller, player, 1.0f);
    // The rotation taken from the track's matrix is kept as the baseline that the negative-scale
    // cases must return to.
    const qel::Vector4 fromMatrix = Cinematic().GetRotation();
    controller.explicitAngles = true;
    // The x angle is counted from a quarter turn, so pi/2 + 0.3 comes out as 0.3. The y and z
    // angles pass through unchanged.
    controller.frame[0].angles = qel::Vector3(kPi / 2.0f + 0.3f, 0.2f, 0.1f);
    CAMERA_RunCinematicCameraStep(controller, player, 1.0f);
    const qel::Vector4 turned = Cinematic().GetRotation();
    EXPECT_NEAR(turned.x, 0.3f, 1e-4f);
    EXPECT_NEAR(turned.y, 0.2f, 1e-4f);
    EXPECT_NEAR(turned.z, 0.1f, 1e-4f);
    // The first pass shows an exact frame with the negative scale in that frame; the second lies
    // between frames with the negative scale in the next one. Either is enough to fall back from
    // the explicit angles to the matrix.
    for (int32_t which = 0; which < 2; ++which) {
        // Both scales are reset on each pass, so that exactly one component of one frame is
        // negative.
        controller.frame[0].scale = qel::Vector3(1.0f, 1.0f, 1.0f);
        controller.next[0].scale = qel::Vector3(1.0f, 1.0f, 1.0f);
        controller.exactFrame = which == 0;
        (which == 0 ? controller.frame[0] : controller.next[0]).scale.y = -1.0f;
        CAMERA_RunCinematicCameraStep(controller, player, 1.0f);
        const qel::Vector4 r = Cinematic().GetRotation();
        EXPECT_NEAR(r.x, fromMatrix.x, 1e-4f) << which;
        EXPECT_NEAR(r.z, fromMatrix.z, 1e-4f) << which;
    }
}

TEST_F(CinematicCameraTest, ThePlaybackCallsReachOnlyTheCamerasTheyAreFor) {
    // While the game camera is current, the cinematic setters must not touch it, so its transform
    // and field of view are recorded for comparison.
    const qel::Matrix4 before = manager->Game().GetCameraTransform();
    const float fov = manager->Game().GetFov();
    CAMERA_SetCinematicPosition(qel::Vector3(5.0f, 5.0f, 5.0f), player);
    CAMERA_SetCinematicRotation(qel::Vector3(0.5f, 0.0f, 0.0f), nullptr);
    CAMERA_SetCinematicFov(0.2f, player);
    EXPECT_EQ(manager->Game().GetCameraTransform().m[3][0], before.m[3][0]);
    EXPECT_EQ(manager->Game().GetFov(), fov);
    // The model view camera is not active, and its distance then reads as 0.
    EXPECT_EQ(CAMERA_GetModelViewDistance(player), 0.0f);
    manager->ActivateCinematicCamera(0);
    // Once the cinematic camera is active, a call without a player reaches it as well.
    CAMERA_SetCinematicPosition(qel::Vector3(5.0f, 6.0f, 7.0f), nullptr);
    CAMERA_SetCinematicFov(0.2f, nullptr);
    EXPECT_EQ(Cinematic().GetEyePoint().y, 6.0f);
    EXPECT_EQ(Cinematic().GetFov(), 0.2f);
    // The frame's update runs the installed controller's step.
    CINEMATIC_SetCameraController(&controller);
    // The step overwrites what was set by hand: the eye's x goes from 5 to track 0's 1.
    manager->Update();
    EXPECT_EQ(controller.activeTrack, 0);
    EXPECT_NEAR(Cinematic().GetEyePoint().x, 1.0f, 1e-5f);
}

TEST_F(CinematicCameraTest, AFlagsValueNoIntegerHoldsFlagsNothing) {
    manager->ActivateCinematicCamera(0);
    // Converting a NaN, an infinity or 1e30 to an integer type is undefined in C++, so such values
    // have to be ruled out before the flag bits are looked at. -4 does fit a signed integer, but
    // its two's complement form has the bit of value 4 set, so it must be refused for its sign.
    for (const float flags : {std::nanf(""), 1e30f, -4.0f, INFINITY}) {
        controller.frame[1].flags = flags;
        // Reset on each pass, so that the 0 expected below comes from this step and not from the
        // one before.
        controller.activeTrack = -1;
        CAMERA_RunCinematicCameraStep(controller, player, 1.0f);
        EXPECT_EQ(controller.activeTrack, 0) << flags;
    }
}

TEST_F(CinematicCameraTest, APlayingStreamsSecondActiveTrackDrivesTheCameraBetweenFramesUntilTheEnd) {
    // An origin in the player's unit (channels 0-8), then two camera tracks
    // (9-24 and 25-40): the first never flagged, the second active, moving
    // along x with a field of view that narrows and a yaw of 0.4.
    constexpr int32_t kUnit = 5;
    gGT.currentUnitId = kUnit;
    gGT.frameTime = 1.0f;
    datagen::CinematicSpec spec;
    spec.header.unitId = kUnit;
    spec.header.origins.push_back(CinematicOriginEntry{kUnit, 0, 0});
    // These are the first channels of each track. A track takes 16 channels, so 9 for the origin
    // plus 2 * 16 gives the 41 floats of a frame.
    spec.header.cameraTracks = {9, 25};
    std::vector<std::vector<float>> values(4, std::vector<float>(41, 0.0f));
    for (size_t f = 0; f < values.size(); ++f) {
        std::vector<float>& v = values[f];
        // The unflagged track sits at x = -50, far from the other's path, so choosing it by
        // mistake would show at once.
        v[9 + kCinematicCameraPosition] = -50.0f;
        v[9 + kCinematicCameraFov] = 0.3f;
        const size_t second = 25;
        // The x positions over the four frames are 10, 20, 30 and 40.
        v[second + kCinematicCameraPosition] = 10.0f * static_cast<float>(f + 1);
        v[second + kCinematicCameraPosition + 2] = 7.0f;
        v[second + kCinematicCameraAngles + 2] = 0.4f;
        v[second + kCinematicCameraScale] = v[second + kCinematicCameraScale + 1] = v[second + kCinematicCameraScale + 2] = 1.0f;
        v[second + kCinematicCameraFov] = f == 0 ? kPi / 2.0f : kPi / 4.0f;
        v[second + kCinematicCameraFlags] = static_cast<float>(CinematicCameraController::kTrackActive);
    }
    const datagen::Bytes data = datagen::BuildCinematicData(spec, values, {});
    qel::CinematicHooks hooks;
    // The handler reaches the camera through these hooks: one asks for the stream mode, the other
    // ends it. Both pass no player.
    hooks.requestCameraStream = [] { CAMERA_Request(kCameraRequestCinematicStream, nullptr); };
    hooks.endCameraStream = [] { CAMERA_EndCinematicStream(nullptr); };
    qel::CINE_SetHooks(hooks);
    {
        // The handler lives in its own block, so it is gone before the hooks are cleared. The
        // stream's bytes are declared outside and outlast it.
        qel::CinematicHandlerImpl h;
        h.SetMemoryData(data.data(), static_cast<uint32_t>(data.size()));
        h.Start();
        // At 1.5 two frames have been decoded and the camera stands halfway between them, which
        // gives the blend of 0.5.
        h.clockTime = 1.5f;
        h.Update();
        ASSERT_EQ(h.totalDecoded, 2);
        ASSERT_EQ(CINEMATIC_GetCameraController(), &h.cameraController);
        ASSERT_TRUE(manager->IsCinematicActive()) << "the births asked for the stream mode";
        const CinematicCameraController& c = h.cameraController;
        EXPECT_EQ(c.trackCount, 2);
        EXPECT_FALSE(c.exactFrame);
        EXPECT_FLOAT_EQ(c.blend, 0.5f);
        EXPECT_TRUE(c.explicitAngles) << "the origin turns nothing";
        // The handler's update only fills the controller. The camera moves when the manager runs
        // the controller's step, so this call has to come second.
        manager->Update();
        EXPECT_EQ(c.activeTrack, 1);
        EXPECT_NEAR(Cinematic().GetEyePoint().x, 15.0f, 1e-4f) << "halfway from frame 0 to frame 1";
        EXPECT_NEAR(Cinematic().GetEyePoint().z, 7.0f, 1e-4f);
        EXPECT_NEAR(c.lastFov, 3.0f * kPi / 8.0f, 1e-5f);
        EXPECT_NEAR(Cinematic().GetRotation().z, 0.4f, 1e-4f);
        // The end marker takes the controller away; the end gives the camera back.
        h.clockTime = 10.0f;
        h.Update();
        ASSERT_TRUE(h.IsFinished());
        EXPECT_EQ(CINEMATIC_GetCameraController(), nullptr);
        h.Stop();
        EXPECT_FALSE(manager->IsCinematicActive());
    }
    // The hooks are global, so empty ones are put back for the tests that follow.
    qel::CINE_SetHooks(qel::CinematicHooks{});
}

// No frame comes before the first: between its first two frames' times the
// camera stands at the first frame's place with its field of view, never
// part of the way from the world's origin with none.
TEST_F(CinematicCameraTest, TheFirstFrameShowsItsOwnPlaceAndFieldOfView) {
    constexpr int32_t kUnit = 5;
    gGT.currentUnitId = kUnit;
    gGT.frameTime = 1.0f;
    datagen::CinematicSpec spec;
    spec.header.unitId = kUnit;
    spec.header.origins.push_back(CinematicOriginEntry{kUnit, 0, 0});
    spec.header.cameraTracks = {9};
    // A frame here has 25 floats: 9 for the origin and 16 for the single track.
    std::vector<std::vector<float>> values(3, std::vector<float>(25, 0.0f));
    for (size_t f = 0; f < values.size(); ++f) {
        float* v = values[f].data() + 9;
        // The x position grows by 1 each frame, so blending towards the second frame at time 0.5
        // would read 400.5 and fail the tolerance.
        v[kCinematicCameraPosition] = 400.0f + static_cast<float>(f);
        v[kCinematicCameraPosition + 1] = -300.0f;
        v[kCinematicCameraPosition + 2] = 200.0f;
        // A quarter turn about x is the level position, which is why the camera's rotation is
        // expected to read 0.
        v[kCinematicCameraAngles] = kPi / 2.0f;
        v[kCinematicCameraScale] = v[kCinematicCameraScale + 1] = v[kCinematicCameraScale + 2] = 1.0f;
        v[kCinematicCameraFov] = kPi / 2.0f;
        v[kCinematicCameraFlags] = static_cast<float>(CinematicCameraController::kTrackActive);
    }
    const datagen::Bytes data = datagen::BuildCinematicData(spec, values, {});
    qel::CinematicHooks hooks;
    hooks.requestCameraStream = [] { CAMERA_Request(kCameraRequestCinematicStream, nullptr); };
    qel::CINE_SetHooks(hooks);
    // Each time gets a fresh handler, so the second pass also begins with its first frame rather
    // than carrying on from an earlier one.
    for (const float time : {0.0f, 0.5f}) {
        qel::CinematicHandlerImpl h;
        h.SetMemoryData(data.data(), static_cast<uint32_t>(data.size()));
        h.Start();
        h.clockTime = time;
        h.Update();
        ASSERT_EQ(h.totalDecoded, 1) << time;
        manager->Update();
        EXPECT_NEAR(Cinematic().GetEyePoint().x, 400.0f, 1e-3f) << time;
        EXPECT_NEAR(Cinematic().GetEyePoint().y, -300.0f, 1e-3f) << time;
        EXPECT_NEAR(Cinematic().GetEyePoint().z, 200.0f, 1e-3f) << time;
        EXPECT_NEAR(h.cameraController.lastFov, kPi / 2.0f, 1e-5f) << time;
        EXPECT_NEAR(Cinematic().GetRotation().x, 0.0f, 1e-4f) << "level: " << time;
        h.Stop();
    }
    qel::CINE_SetHooks(qel::CinematicHooks{});
}

using CinematicCameraDeathTest = CinematicCameraTest;

TEST_F(CinematicCameraDeathTest, AnyModeButZeroTakesTheFatalPath) {
    setenv("VEMRA_HEADLESS", "1", 1);
    // View mode 12 activates the camera in mode 1 without complaint; the mode is rejected only
    // when the camera updates.
    SetPlayerViewMode(player, 12);
    ASSERT_TRUE(manager->IsCinematicActive());
    EXPECT_EQ(Cinematic().CinematicMode(), 1);
    // The statement runs in a child process, so its exit does not end the test run. Both the exit
    // code and the message on standard error have to match.
    EXPECT_EXIT(manager->Cinematic().Update(), ::testing::ExitedWithCode(kFatalExitCodeMainThread),
                "CinematicCamera: invalid mode 1");
}

}  // namespace
