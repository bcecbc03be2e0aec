// The game camera: its lifecycle (activation after a blend, shifts with the
// target, settings ids, the idle factor), the look-ahead push, the orbit
// (manual input, the controller's turn, the co-op spread, occlusion, manual
// and automatic turns), the ground ride, and the settings and targets it
// must not trust.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "camera/camera_manager.h"
#include "camera/game_camera.h"
#include "core/memory/arena.h"
#include "core/options/game_options.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/general_bank.h"
#include "data/objects/global_banks.h"
#include "data/res/dtp_data_section.h"
#include "datagen/camera_settings_writer.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_data.h"
#include "instance/record/instance.h"
#include "physics/collision_mesh.h"
#include "physics/multibody_system.h"
#include "support/collision_mesh_fixture.h"
#include "game_camera_fixture.h"

namespace {

using namespace game_camera_fixture;

// GoogleTest builds a new fixture object for each TEST_F, so members such as hero, partner and
// manager start over in each test. The settings store, the mesh groups and the game options are
// reached through global calls instead, so changes to them do not live in this object.
class GameCameraTest : public GameCameraFixture {};

// ---- Lifecycle ----

TEST_F(GameCameraTest, AResetStandsTheCameraBehindThePivotLookingAtIt) {
    Follow();
    GameCamera& camera = Camera();
    const Matrix4& m = camera.GetCameraTransform();
    // The pivot is not the hero's root: it sits 150 above it, which is why other tests use a
    // height of 150 for a point level with the pivot.
    EXPECT_NEAR(Distance(Position(m), Pivot()), 1200.0f, 1e-2f);
    // Row 3 of the matrix is the position and row 2 the viewing direction. Standing at +1200 on
    // the second axis and looking back at the pivot therefore gives m[2][1] = -1.
    EXPECT_NEAR(m.m[3][1], 1200.0f, 1e-2f) << "along the pivot frame's second axis (heading 0)";
    EXPECT_NEAR(m.m[2][1], -1.0f, 1e-5f) << "looking back at the pivot";
    EXPECT_NEAR(camera.GetFov(), 60.0f * 0.0174533f, 1e-6f);
    EXPECT_FLOAT_EQ(camera.BaseDistance(), 1200.0f);
    EXPECT_FLOAT_EQ(camera.OrbitDistance(), 1200.0f);
    EXPECT_FLOAT_EQ(camera.GetIdleFactor(), 1.0f) << "a reset relaxes the idle timer";
    // A heading of a quarter turn: behind the pivot along the turned axis.
    hero.instance.rotation.z = 1.5707964f;
    // The new heading shows only after another reset. Turning (0, 1200) by a quarter turn gives
    // (-1200, 0), hence the negative first coordinate below.
    Follow();
    EXPECT_NEAR(camera.GetCameraTransform().m[3][0], -1200.0f, 1e-2f);
    // The frames keep it there while the player stands still.
    for (int32_t i = 0; i < 10; ++i) Frame();
    EXPECT_NEAR(Distance(Position(camera.GetCameraTransform()), Pivot()), 1200.0f, 1e-2f);
}

TEST_F(GameCameraTest, ActivationFromTheTransitionCameraKeepsTheStateAndFromAnyOtherResets) {
    Follow();
    GameCamera& camera = Camera();
    Matrix4 away = qel::kMatrix4Identity;
    qel::Matrix4SetTranslation(away, Vector3(300.0f, 0.0f, 0.0f));
    // No reset yields an x of 300 here, so finding it again after Activate proves that the pose
    // was kept.
    camera.Place(away);
    camera.Activate(&manager->Transition());
    EXPECT_FLOAT_EQ(camera.GetCameraTransform().m[3][0], 300.0f) << "after a blend the camera runs on";
    camera.Activate(&manager->Anchored());
    EXPECT_NEAR(camera.GetCameraTransform().m[3][0], 0.0f, 1e-3f);
    EXPECT_NEAR(camera.GetCameraTransform().m[3][1], 1200.0f, 1e-2f) << "reset behind the pivot";
    // The camera is moved off again first. Otherwise the pose left by the previous reset would
    // satisfy the check even if activation with no previous camera did nothing.
    camera.Place(away);
    camera.Activate(nullptr);
    EXPECT_NEAR(camera.GetCameraTransform().m[3][1], 1200.0f, 1e-2f);
}

TEST_F(GameCameraTest, ARestartComesOnTheLineFromThePivotThroughThePreviousCamera) {
    Follow();
    GameCamera& camera = Camera();
    CinematicCamera& previous = manager->Cinematic();
    // The eye is level with the pivot at (0, 0, 150), so the line between them runs along -x. Only
    // its direction counts: the eye is 600 away, yet the camera lands 1,200 out at (-1200, 0,
    // 150).
    previous.SetPositionAndEye(Vector3(-600.0f, 0.0f, 150.0f));
    camera.Restart(&previous);
    const Vector4 at = Position(camera.GetCameraTransform());
    EXPECT_NEAR(at.x, -1200.0f, 1e-2f) << "at the base distance toward the previous eye";
    EXPECT_NEAR(at.z, 150.0f, 1e-2f);
    EXPECT_NEAR(camera.GetCameraTransform().m[2][0], 1.0f, 1e-5f) << "looking back at the pivot";
    // An eye on the pivot gives no line: behind the pivot as a reset puts it.
    previous.SetPositionAndEye(Vector3(0.0f, 0.0f, 150.0f));
    camera.Restart(&previous);
    EXPECT_NEAR(camera.GetCameraTransform().m[3][1], 1200.0f, 1e-2f);
    // The identity pose has y = 0, which a restart behind the pivot would turn into 1200. An
    // unchanged 0 shows that a null previous camera leaves the pose alone.
    camera.Place(qel::kMatrix4Identity);
    camera.Restart(nullptr);
    EXPECT_EQ(camera.GetCameraTransform().m[3][1], 0.0f) << "no previous camera: nothing";
}

TEST_F(GameCameraTest, InsideTheFadeDistanceTheTargetFadesByTheSettingsCurve) {
    datagen::GameCameraSettingsSpec spec = Spec();
    // The fade distance has to exceed the orbit distance of 1,200 for any fade to occur. The curve
    // is then read at 1200 / 1500 = 0.8.
    spec.record.fadeDistance = 1500.0f;
    spec.record.targetFadeCurve = datagen::LinearByteCurve();
    ASSERT_TRUE(UseSettings(spec));
    Follow();
    GameCamera& camera = Camera();
    // The fade is worked out during a frame, so one has to run after the reset before it can be
    // read.
    Frame();
    // No collision geometry: the orbit distance, 1,200 of 1,500.
    EXPECT_FLOAT_EQ(camera.TargetFade(), EvaluateByteCurve(datagen::LinearByteCurve(), 0.8f));
    EXPECT_LT(camera.TargetFade(), 1.0f);
    // Deactivation has to put the fade back to 1, as the target would otherwise stay partly faded
    // under a camera that does not manage this value.
    camera.Deactivate(&manager->Transition());
    EXPECT_FLOAT_EQ(camera.TargetFade(), 1.0f) << "shown in full once another camera takes over";
}

TEST_F(GameCameraTest, ShiftingWithTheTargetTwiceInOneFrameMovesTheCameraOnce) {
    Follow();
    GameCamera& camera = Camera();
    const Vector4 before = Position(camera.GetCameraTransform());
    EXPECT_TRUE(camera.ShiftWithInstance(&hero.instance, Vector3(10.0f, 0.0f, 0.0f)));
    EXPECT_FALSE(camera.ShiftWithInstance(&hero.instance, Vector3(10.0f, 0.0f, 0.0f))) << "once a frame";
    Instance other;
    other.serial = 3;
    // A new frame rules out the once-a-frame limit as the reason for the next refusal, leaving
    // only the foreign instance. That refused call must not use up the frame either, since the
    // target's own shift is accepted at the end of the test.
    ++gGT.gameplayFrameCounter;
    EXPECT_FALSE(camera.ShiftWithInstance(&other, Vector3(10.0f, 0.0f, 0.0f))) << "not its target";
    // 10 and not 20: the refused calls moved nothing. The checks that follow cover the other
    // stored positions, which have to move by the same amount or the next frame would see a jump
    // between them.
    EXPECT_FLOAT_EQ(camera.GetCameraTransform().m[3][0], before.x + 10.0f);
    EXPECT_FLOAT_EQ(camera.GetEyePoint().x, before.x + 10.0f);
    EXPECT_FLOAT_EQ(camera.DesiredPosition().x, before.x + 10.0f);
    EXPECT_FLOAT_EQ(camera.PivotFrame().m[3][0], 10.0f);
    EXPECT_FLOAT_EQ(camera.GetSecondCameraTransform().m[3][0], before.x + 10.0f);
    // Both view matrices have to be rebuilt from the shifted poses. If one were left stale, the
    // two would differ here.
    EXPECT_FLOAT_EQ(camera.GetViewMatrix().m[3][0], camera.GetSecondViewMatrix().m[3][0]);
    EXPECT_TRUE(camera.ShiftWithInstance(&hero.instance, Vector3(10.0f, 0.0f, 0.0f))) << "the next frame";
}

TEST_F(GameCameraTest, ASettingsIdThatIsNotLoadedBehavesAsTheTargetsDefault) {
    datagen::GameCameraSettingsSpec near = Spec();
    near.itemId = kSettingsId + 1;
    // 500 differs clearly from the default record's 1,200, so the orbit distance tells which of
    // the two records is in use.
    near.record.distance = 500.0f;
    ASSERT_TRUE(LoadSettings(kSettingsId + 1, near));
    GameCamera& camera = Camera();
    camera.SetSettingsId(static_cast<int32_t>(kSettingsId + 1));
    Follow();
    EXPECT_NEAR(camera.OrbitDistance(), 500.0f, 1e-2f) << "its own record";
    // Two ways of having no record: a negative id and an id for which nothing was loaded. Both
    // have to fall back to the id stored in the target's data.
    for (int32_t id : {-1, 0x0B7F}) {
        camera.SetSettingsId(id);
        Follow();
        EXPECT_EQ(camera.Settings(), DTP_GetLoadedData(kSettingsId)) << id;
        EXPECT_NEAR(camera.OrbitDistance(), 1200.0f, 1e-2f) << "the target's default, for " << id;
    }
    // Neither loaded: no record, and the camera stays where it is.
    hero.data->gameCameraSettingsId = 0x0B7E;
    EXPECT_EQ(camera.Settings(), nullptr);
    const Vector4 before = Position(camera.GetCameraTransform());
    // The hero moves 500 away so that a camera still following would change its y. With neither
    // the camera's own id nor the target's default loaded, the frame must leave the pose as it
    // was.
    hero.Stand(0.0f, -500.0f, 0.0f);
    Frame();
    EXPECT_EQ(Position(camera.GetCameraTransform()).y, before.y);
}

TEST_F(GameCameraTest, TheIdleFactorIsZeroAfterLookInputAndOneAfterRelaxing) {
    Follow();
    GameCamera& camera = Camera();
    camera.LookInput().horizontalSpeed = 1.0f;
    Frame();
    EXPECT_FLOAT_EQ(camera.InputIdleTime(), 0.0f);
    EXPECT_FLOAT_EQ(camera.GetIdleFactor(), 0.0f);
    // The speed has to be cleared, as look input would keep setting the idle time back to 0 and
    // the factor would never rise.
    camera.LookInput().horizontalSpeed = 0.0f;
    for (int32_t i = 0; i < 75; ++i) Frame();   // 2.5 s: half way through the fade
    // The factor is the idle time past the delay, divided by the fade time: (2.5 - 2) / 1 = 0.5.
    // It stays 0 up to the delay and reaches 1 at 3 seconds.
    EXPECT_NEAR(camera.GetIdleFactor(), 0.5f, 1e-3f);
    camera.RelaxIdleTimer();
    EXPECT_FLOAT_EQ(camera.GetIdleFactor(), 1.0f);
    EXPECT_FLOAT_EQ(camera.InputIdleTime(), 3.0f) << "idle delay 2 + fade time 1";
}

TEST_F(GameCameraTest, AnticRequestsAreKeptForTheirDelayAndDroppedWithoutAnAnticToStart) {
    Follow();
    GameCamera& camera = Camera();
    manager->RequestPlayerCameraAntic(4);
    EXPECT_EQ(camera.RequestedAntic(), 4);
    EXPECT_FLOAT_EQ(camera.AnticDelay(), 0.1f);
    // One frame takes 1/30 s off the delay of 0.1 s, so about 0.067 s is left and the request is
    // still waiting.
    Frame();
    EXPECT_EQ(camera.RequestedAntic(), 4) << "0.1 s is three frames";
    // These bring the total to four frames, one more than the delay needs, so float rounding in
    // the countdown cannot decide the result.
    for (int32_t i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(camera.RequestedAntic(), -1) << "no antic with that id is held";
    manager->RequestPlayerCameraAntic(5);
    // Ending an antic also clears a request that is still waiting out its delay. No frame runs in
    // between, so the countdown cannot be what removed it.
    manager->EndPlayerCameraAntic();
    EXPECT_EQ(camera.RequestedAntic(), -1);
}

TEST_F(GameCameraTest, AngleTargetsStartFromTheManagersRecordsOrTheSettingsDefaults) {
    Follow();
    GameCamera& camera = Camera();
    const CameraAngleRecord turn{30.0f, 90.0f, 0.0f};
    manager->SetPlayerCameraAngleTargets(&turn, nullptr);
    EXPECT_TRUE(camera.YawTarget().IsActive());
    // The added 90 is the offset from data angles to the orbit's azimuth, not the record's second
    // number, which happens to be 90 too. The record further down separates them: -45 with a
    // second number of 60 gives 45.
    EXPECT_NEAR(camera.YawTarget().targetAngle, (30.0f + 90.0f) * 0.0174533f, 1e-5f);
    EXPECT_FALSE(camera.PitchTarget().IsActive()) << "no record: left alone";
    // The settings' default records from the target's lists; one outside
    // its list gives none.
    *hero.yawAngle = CameraAngleRecord{-45.0f, 60.0f, 1.0f};
    datagen::GameCameraSettingsSpec spec = Spec();
    spec.record.yawAngleIndex = 0;
    // The yaw index is valid and the pitch index is not, so one call to ApplyDefaultAngleTargets
    // shows both outcomes: yaw gets a target and pitch stays inactive.
    spec.record.pitchAngleIndex = 3;
    ASSERT_TRUE(UseSettings(spec));
    Follow();
    EXPECT_FALSE(camera.YawTarget().IsActive()) << "a reset stops the targets";
    // This has to come after Follow(), because the reset inside it stops the targets and would
    // wipe out a turn started earlier.
    camera.ApplyDefaultAngleTargets();
    EXPECT_NEAR(camera.YawTarget().targetAngle, 45.0f * 0.0174533f, 1e-5f);
    EXPECT_FALSE(camera.PitchTarget().IsActive());
    // The turn runs without look input.
    const float before = std::atan2(camera.DesiredPosition().y - Pivot().y, camera.DesiredPosition().x - Pivot().x);
    Frame();
    const float after = std::atan2(camera.DesiredPosition().y - Pivot().y, camera.DesiredPosition().x - Pivot().x);
    EXPECT_LT(after - before, 0.0f) << "toward 45";
    // 60 degrees a second at 30 frames a second is 2 degrees a frame. The azimuth starts at 90, so
    // the way to 45 is a negative step.
    EXPECT_GE(after - before, -2.0f * 0.0174533f - 1e-6f) << "at most 60 degrees a second";
}

// ---- The look-ahead push ----

TEST_F(GameCameraTest, TwoPlayersMovingTogetherBuildThePushAndLoseItTheFrameTheyDoNot) {
    // The first value is the separation limit and the second the greatest push length. Two frames
    // of 20 stay below the 100, so the cap plays no part in this test.
    Bank(2000.0f, 100.0f, 30.0f);
    Hero& other = partner;
    SecondPlayer(300.0f);
    Follow();
    GameCamera& camera = Camera();
    hero.MoveTo(20.0f, 0.0f, 0.0f);
    other.MoveTo(320.0f, 0.0f, 0.0f);
    Frame();
    EXPECT_FLOAT_EQ(camera.LookAheadPush().x, 20.0f) << "20 a frame together, within the separation limit";
    // The time counts in frames here: it grows by one for a frame that builds the push and falls
    // to 0 together with it when two players stop moving together.
    EXPECT_FLOAT_EQ(camera.LookAheadTime(), 1.0f);
    hero.MoveTo(40.0f, 0.0f, 0.0f);
    other.MoveTo(340.0f, 0.0f, 0.0f);
    Frame();
    EXPECT_FLOAT_EQ(camera.LookAheadPush().x, 40.0f);
    hero.MoveTo(60.0f, 0.0f, 0.0f);
    other.MoveTo(340.0f, 0.0f, 0.0f);   // stops
    Frame();
    EXPECT_FLOAT_EQ(camera.LookAheadPush().x, 0.0f) << "the first frame it does not build";
    EXPECT_FLOAT_EQ(camera.LookAheadTime(), 0.0f);
    // Moving together 2,400 apart, beyond the separation limit: no push.
    hero.MoveTo(80.0f, 0.0f, 0.0f);
    other.MoveTo(2480.0f, 0.0f, 0.0f);
    Frame();
    // The first pair of moves took the partner there in one jump of 2,140, which is no common
    // motion. This second pair moves both by 20, so only the separation of 2,400 against the limit
    // of 2,000 can refuse the push.
    hero.MoveTo(100.0f, 0.0f, 0.0f);
    other.MoveTo(2500.0f, 0.0f, 0.0f);
    Frame();
    EXPECT_FLOAT_EQ(camera.LookAheadPush().x, 0.0f);
    EXPECT_FLOAT_EQ(camera.LookAheadTime(), 0.0f);
}

TEST_F(GameCameraTest, OnePlayerStandingStillKeepsThePushItBuilt) {
    Bank(2000.0f, 50.0f, 30.0f);
    Follow();
    GameCamera& camera = Camera();
    // Four frames of 20 would add up to 80, so the push is held at the bank's 50 while the time
    // still counts all four frames.
    for (int32_t i = 1; i <= 4; ++i) {
        hero.MoveTo(20.0f * static_cast<float>(i), 0.0f, 0.0f);
        Frame();
    }
    EXPECT_FLOAT_EQ(camera.LookAheadPush().x, 50.0f) << "at most the push length";
    EXPECT_FLOAT_EQ(camera.LookAheadTime(), 4.0f);
    // Moving to the place where the hero already is makes a frame without motion.
    hero.MoveTo(80.0f, 0.0f, 0.0f);   // stands
    Frame();
    Frame();
    EXPECT_FLOAT_EQ(camera.LookAheadPush().x, 50.0f) << "kept while it stands";
    // Two frames of standing take the time from 4 down to 2 but leave the push whole. With two
    // players the push is lost at once instead.
    EXPECT_FLOAT_EQ(camera.LookAheadTime(), 2.0f);
    EXPECT_GT(camera.LookAheadMean().x, 0.0f);
    // Five units a frame is not motion enough.
    hero.MoveTo(85.0f, 0.0f, 0.0f);
    Frame();
    EXPECT_FLOAT_EQ(camera.LookAheadPush().x, 50.0f);
}

// ---- The orbit ----

TEST_F(GameCameraTest, LookInputOfExactlyTheThresholdIsManual) {
    Follow();
    GameCamera& camera = Camera();
    struct Case {
        float yaw, pitch;
        bool manual;
    } cases[] = {{1e-06f, 0.0f, true}, {0.0f, -1e-06f, true}, {0.99e-06f, 0.0f, false}, {0.0f, 0.0f, false}};
    for (const Case& c : cases) {
        // Relaxing sets the idle time to 3 seconds, so a value of exactly 0 after the frame can
        // only come from input that was taken as manual.
        camera.RelaxIdleTimer();
        camera.LookInput().pointerDeltaX = c.yaw;
        camera.LookInput().pointerDeltaY = c.pitch;
        Frame();
        EXPECT_EQ(camera.InputIdleTime() == 0.0f, c.manual) << c.yaw << " " << c.pitch;
    }
}

TEST_F(GameCameraTest, LeftAloneLongEnoughTheYawControllerTurnsInFullAndRightAfterInputNotAtAll) {
    // A force set without forces (weight 1) turning the azimuth toward data
    // angle 90 (pi) at 30 degrees a second: one degree a frame.
    hero.forceSet->angle = 90.0f;
    hero.forceSet->strength = 30.0f;
    datagen::GameCameraSettingsSpec spec = Spec();
    spec.record.yawForceSetIndex = 0;
    ASSERT_TRUE(UseSettings(spec));
    Follow();
    GameCamera& camera = Camera();
    // The angle is read from the desired position, where a controller's turn appears first; the
    // camera itself may trail behind it.
    auto azimuth = [&] {
        const Vector4 d = camera.DesiredPosition();
        return std::atan2(d.y - Pivot().y, d.x - Pivot().x);
    };
    const float start = azimuth();
    // The orbit starts at pi/2 and the force set pulls toward pi, so the full step is positive.
    EXPECT_NEAR(start, 1.5707964f, 1e-4f);
    Frame();
    EXPECT_NEAR(azimuth() - start, 0.0174533f, 1e-5f) << "idle past the delay and the fade: the full step";
    camera.LookInput().pointerDeltaX = 0.01f;
    Frame();
    camera.LookInput().pointerDeltaX = 0.0f;
    // Taken after the input frame, so that the turn made by the input itself is not counted
    // against the controller.
    const float afterInput = azimuth();
    // Only one frame has passed since the input, far less than the idle delay, so the idle factor
    // is 0 and scales the controller's step to nothing.
    Frame();
    EXPECT_NEAR(azimuth(), afterInput, 1e-6f) << "right after input the controller gives nothing";
}

TEST_F(GameCameraTest, TheCoopSpreadGrowsPastItsStartByItsFactorUpToItsMaximum) {
    Hero& other = partner;
    SecondPlayer(1500.0f);
    Follow();
    GameCamera& camera = Camera();
    struct Case {
        float apart, extra;
    } cases[] = {{1500.0f, 250.0f}, {3000.0f, 400.0f}, {900.0f, 0.0f}};
    for (const Case& c : cases) {
        camera.SetSpread(400.0f, 1000.0f, 0.5f, false);
        other.Stand(c.apart, 0.0f, 0.0f);
        Frame();
        EXPECT_FLOAT_EQ(camera.ExtraDistance(), c.extra) << c.apart;
    }
    // A player out of play leaves the spread as it was.
    other.Stand(1500.0f, 0.0f, 0.0f);
    Frame();
    other.instance.queryHandler = nullptr;
    // If the partner still counted, 3,000 apart would raise the extra distance to 400. It stays at
    // 250, the value from the frame before.
    other.Stand(3000.0f, 0.0f, 0.0f);
    Frame();
    EXPECT_FLOAT_EQ(camera.ExtraDistance(), 250.0f);
    // The last argument holds the spread at its maximum without regard to the separation, so it
    // works even with the partner out of play.
    camera.SetSpread(400.0f, 1000.0f, 0.5f, true);
    Frame();
    EXPECT_FLOAT_EQ(camera.ExtraDistance(), 400.0f) << "kept at the maximum";
}

TEST_F(GameCameraTest, OcclusionPullsTheCameraInButNeverCloserThanThreeHundred) {
    // Two walls a unit either side of the line from the pivot to the camera.
    testsupport::TestMesh walls;
    for (float x : {-1.0f, 1.0f}) {
        // Two triangles make one rectangle in the plane of x, reaching from y -100 to 2,000 and z
        // -500 to 800. That encloses both the pivot and the camera 1,200 out.
        walls.AddTriangle({x, -100.0f, -500.0f}, {x, 2000.0f, -500.0f}, {x, 2000.0f, 800.0f}, 0xFF);
        walls.AddTriangle({x, -100.0f, -500.0f}, {x, 2000.0f, 800.0f}, {x, -100.0f, 800.0f}, 0xFF);
    }
    walls.BuildTree(4);
    const CollisionMesh* mesh = &walls.Finish();
    GetMultibodySystem().SetMeshGroup(0, &mesh, 1);
    datagen::GameCameraSettingsSpec spec = Spec();
    // The radius has to be larger than the gap of 1 on either side. A thin line would pass between
    // the walls, while a probe of 20 touches them from the pivot on, which drives the distance
    // down to its lower limit.
    spec.record.occlusionProbeRadius = 20.0f;
    // Over 3,300 a frame, more than the 900 between 1,200 and 300, so the orbit distance gets all
    // the way in within one frame.
    spec.record.occlusionPullInSpeed = 100000.0f;
    ASSERT_TRUE(UseSettings(spec));
    Follow();
    GameCamera& camera = Camera();
    Frame();
    EXPECT_FLOAT_EQ(camera.OrbitDistance(), 1200.0f) << "without auto-distance nothing pulls it in";
    camera.SetAutoDistance(true);
    Frame();
    EXPECT_FLOAT_EQ(camera.OrbitDistance(), 300.0f);
    EXPECT_NEAR(Distance(camera.DesiredPosition(), Pivot()), 300.0f, 1e-2f);
    // The orbit distance jumps but the camera travels: 3,000 / 30 = 100 a frame, so it is at 1,100
    // after the first. The remaining 800 takes eight more frames, which the ten below cover.
    EXPECT_NEAR(Distance(Position(camera.GetCameraTransform()), Pivot()), 1100.0f, 1e-2f)
        << "the camera follows at its 3,000 a second";
    for (int32_t i = 0; i < 10; ++i) Frame();
    EXPECT_FLOAT_EQ(camera.OrbitDistance(), 300.0f);
    EXPECT_NEAR(Distance(Position(camera.GetCameraTransform()), Pivot()), 300.0f, 1e-2f);
}

// Walls along the line from the pivot to the camera pull it in (to the
// occlusion's 300); once they are gone the camera goes back out to its
// distance, its speed growing by the settings' distance rate a second up to
// that rate, never past the distance. A rate of 0 leaves it where it was
// pulled to.
TEST_F(GameCameraTest, OnceTheWallsAreGoneThePulledInCameraGoesBackOutAtTheSettingsRate) {
    testsupport::TestMesh walls;
    for (float x : {-1.0f, 1.0f}) {
        walls.AddTriangle({x, -100.0f, -500.0f}, {x, 2000.0f, -500.0f}, {x, 2000.0f, 800.0f}, 0xFF);
        walls.AddTriangle({x, -100.0f, -500.0f}, {x, 2000.0f, 800.0f}, {x, -100.0f, 800.0f}, 0xFF);
    }
    walls.BuildTree(4);
    const CollisionMesh* mesh = &walls.Finish();
    const float dt = 1.0f / 30.0f;
    struct Case {
        float rate;
        int32_t frames;   // after the walls go
        float distance;   // the orbit distance then (-1: not judged)
    } cases[] = {
        {0.0f, 90, 300.0f},     // stays where it was pulled to
        {600.0f, 90, 1200.0f},  // 900 back out within 3 s
        {150.0f, 30, -1.0f},    // 1 s: on its way, at most 150 x 1 x 1 / 2 further out
    };
    for (const Case& c : cases) {
        // Set again for each case, because the case before ended with the group emptied.
        GetMultibodySystem().SetMeshGroup(0, &mesh, 1);
        datagen::GameCameraSettingsSpec spec = Spec();
        spec.record.distanceRate = c.rate;
        spec.record.occlusionProbeRadius = 20.0f;
        spec.record.occlusionPullInSpeed = 100000.0f;
        ASSERT_TRUE(UseSettings(spec));
        Follow();
        GameCamera& camera = Camera();
        camera.SetAutoDistance(true);
        for (int32_t i = 0; i < 5; ++i) Frame();
        EXPECT_FLOAT_EQ(camera.OrbitDistance(), 300.0f) << c.rate << ": pulled in";
        // The walls go only after the camera has settled at 300, so the distance measured from
        // here on is purely the way back out.
        GetMultibodySystem().SetMeshGroup(0, nullptr, 0);
        float last = camera.OrbitDistance();
        for (int32_t i = 0; i < c.frames; ++i) {
            Frame();
            const float now = camera.OrbitDistance();
            EXPECT_GE(now, last - 1e-3f) << c.rate << ", frame " << i << ": never back in";
            // For a rate of 600 this allows 20 a frame. For a rate of 0 it allows nothing beyond
            // the tolerance, which holds the first case still in every frame.
            EXPECT_LE(now - last, c.rate * dt + 1e-3f) << c.rate << ", frame " << i << ": no faster than the rate";
            EXPECT_LE(now, 1200.0f + 1e-3f) << c.rate << ", frame " << i << ": never past its distance";
            last = now;
        }
        if (c.distance > 0.0f) EXPECT_NEAR(last, c.distance, 0.5f) << c.rate;
        if (c.distance < 0.0f) {
            // At a rate of 150 the distance covered in one second is about 75, so the result lies
            // near 375. The two bounds rule out both a camera that hardly moves and one that
            // starts at full speed, which would be near 450.
            EXPECT_GT(last, 300.0f + 40.0f) << c.rate << ": on its way out";
            EXPECT_LE(last, 300.0f + 0.5f * c.rate + 1.0f) << c.rate << ": its speed grows by the rate a second";
        }
        // The reported orbit distance has to be where the desired position really stands, not just
        // a number that was updated.
        EXPECT_NEAR(Distance(camera.DesiredPosition(), Pivot()), last, 1e-2f) << c.rate;
    }
}

TEST_F(GameCameraTest, AManualTurnMovesTheCameraAtOnceAnAutomaticOneOnlyItsDesiredPosition) {
    hero.forceSet->angle = 90.0f;
    hero.forceSet->strength = 30.0f;
    datagen::GameCameraSettingsSpec spec = Spec();
    spec.record.yawForceSetIndex = 0;
    // With no follow speed the camera cannot close a gap by itself, so the 600 added below stays
    // visible after the automatic turn.
    spec.record.positionFollowSpeed = 0.0f;
    ASSERT_TRUE(UseSettings(spec));
    Follow();
    GameCamera& camera = Camera();
    // Stood 600 off its orbit: the automatic turn moves the desired position,
    // and the camera only by what the desired position moved.
    Matrix4 away = camera.GetCameraTransform();
    away.m[3][2] += 600.0f;
    camera.Place(away);
    const Vector4 desired = camera.DesiredPosition();
    Frame();
    const float moved = Distance(camera.DesiredPosition(), desired);
    // One degree on a circle of radius 1,200 is 1200 x 0.0174533, about 20.9.
    EXPECT_NEAR(moved, 1200.0f * 0.0174533f, 0.05f);
    EXPECT_GT(Distance(Position(camera.GetCameraTransform()), camera.DesiredPosition()), 500.0f);
    // A manual turn: the camera on its orbit at once, turned by the input.
    camera.LookInput().pointerDeltaX = 0.1f;
    Frame();
    // The gap of 600 is gone in a single frame despite a follow speed of 0, so a manual turn must
    // place the camera directly rather than let it follow.
    EXPECT_LT(Distance(Position(camera.GetCameraTransform()), camera.DesiredPosition()), 1e-3f);
    EXPECT_NEAR(Distance(Position(camera.GetCameraTransform()), Pivot()), 1200.0f, 1e-2f);
    // The horizontal inversion, read from the options this frame, turns it back.
    const Vector4 turned = camera.DesiredPosition();
    SetGameOption(14, 1.0f, false);
    camera.LookInput().pointerDeltaX = 0.1f;
    Frame();
    const Vector4 back = camera.DesiredPosition();
    // The same positive input now raises the azimuth. The controller has no share in this, as it
    // gives nothing right after input.
    EXPECT_GT(std::atan2(back.y - Pivot().y, back.x - Pivot().x), std::atan2(turned.y - Pivot().y, turned.x - Pivot().x));
}

// ---- The ground ride ----

TEST_F(GameCameraTest, StandingOnAMovingInstanceCarriesThePositionAndTheDesiredPosition) {
    Instance platform;
    platform.serial = 90;
    // The instance points at these two locals, one for this frame's bone and one for the frame
    // before, so they have to live until the last frame has run. One bone is enough, as the player
    // rides bone 0.
    Matrix4 bone = qel::kMatrix4Identity, before = qel::kMatrix4Identity;
    platform.boneMatrices = &bone;
    platform.prevBoneMatrices = &before;
    platform.boneCountOverride = 1;
    player->ridden.Set(&platform);
    player->riddenBone = 0;
    Follow();
    GameCamera& camera = Camera();
    // A frame has to run on the resting platform first: a ride is motion relative to ground that
    // is already known, and there is none before this.
    Frame();   // the ground is remembered
    const Vector4 start = Position(camera.GetCameraTransform());
    qel::Matrix4SetTranslation(bone, Vector3(50.0f, 0.0f, 0.0f));
    Frame();
    // The hero does not move, so the shift comes from the platform alone. The tolerance is needed
    // because a point 50 aside and 1,200 out is about 1,201 from the pivot; back at 1,200 its x is
    // about 49.96.
    EXPECT_NEAR(camera.GetCameraTransform().m[3][0], start.x + 50.0f, 0.5f) << "carried with its ground";
    EXPECT_NEAR(camera.DesiredPosition().x, start.x + 50.0f, 0.5f);
    // Standing on nothing, nothing is carried.
    player->ridden.Set(nullptr);
    // Runs without ground before the bone moves again, so that the position taken as held no
    // longer contains any ride.
    Frame();
    const Vector4 held = Position(camera.GetCameraTransform());
    qel::Matrix4SetTranslation(bone, Vector3(100.0f, 0.0f, 0.0f));
    Frame();
    EXPECT_NEAR(camera.GetCameraTransform().m[3][0], held.x, 1e-3f) << "standing on nothing";
}

// ---- What the camera must not trust ----

TEST_F(GameCameraTest, ListsOutsideTheSettingsItemSelectNothing) {
    struct Case {
        const char* what;
        uint32_t slot;   // the pointer slot moved past the item
        // A pointer to member, so that one loop body can test the flag belonging to the damaged
        // slot and then the flags of the other lists.
        bool GameCameraSettingsLists::*list;
    } cases[] = {
        {"pivot list", offsetof(GameCameraSettings, pivotList), &GameCameraSettingsLists::pivot},
        {"look list", offsetof(GameCameraSettings, lookList), &GameCameraSettingsLists::look},
        {"attachment ids", offsetof(GameCameraSettings, attachIds), &GameCameraSettingsLists::attachIds},
    };
    datagen::GameCameraSettingsSpec spec = Spec();
    // The item needs attachment ids for its list to be accepted at first. Without them the flag
    // would be false before the slot is changed and the case would prove nothing.
    spec.attachIds = {4};
    CameraRequestEntry command{};
    command.type = 11;
    spec.modeEntries = {{{1}, {command}}};
    spec.contextClasses = {{2, {1}}};
    for (const Case& c : cases) {
        // The record is changed in place in the store, so it has to be loaded anew or the damage
        // from the previous case would carry over.
        DTP_ClearStore();
        ASSERT_TRUE(LoadSettings(kSettingsId, spec));
        auto* bytes = static_cast<uint8_t*>(DTP_GetLoadedData(kSettingsId));
        const uint32_t size = DTP_GetLoadedDataSize(kSettingsId);
        GameCameraSettingsLists lists;
        ASSERT_NE(CAMERA_CheckGameCameraSettings(bytes, size, &lists), nullptr);
        // Confirms that the list is accepted while its pointer is intact, so the refusal below
        // comes from the changed slot.
        EXPECT_TRUE(lists.*c.list) << c.what;
        // Pointers in the item are arena offsets. The item's own offset plus its size is the first
        // one outside it, the tightest value that has to be refused.
        const uint32_t past = qel::ArenaOffsetOf(bytes) + size;
        std::memcpy(bytes + c.slot, &past, sizeof past);
        // A separate camera with only a target set, so its settings come from the target's default
        // id and nothing is kept from an earlier lookup.
        GameCamera camera;
        camera.SetTarget(&hero.instance);
        // A bad list costs only that list: the record is still returned, and its other lists
        // remain usable.
        ASSERT_NE(camera.Settings(&lists), nullptr) << c.what;
        EXPECT_FALSE(lists.*c.list) << c.what;
        for (bool GameCameraSettingsLists::*other :
             {&GameCameraSettingsLists::pivot, &GameCameraSettingsLists::look, &GameCameraSettingsLists::attachIds})
            if (other != c.list) EXPECT_TRUE(lists.*other) << c.what;
    }
    // A pivot list outside: the pivot point keeps the root, the camera still runs.
    DTP_ClearStore();
    ASSERT_TRUE(LoadSettings(kSettingsId, spec));
    auto* bytes = static_cast<uint8_t*>(DTP_GetLoadedData(kSettingsId));
    const uint32_t past = qel::ArenaOffsetOf(bytes) + DTP_GetLoadedDataSize(kSettingsId) + 64;
    std::memcpy(bytes + offsetof(GameCameraSettings, pivotList), &past, sizeof past);
    Follow();
    Frame();
    // An intact list lifts the pivot 150 above the root. Height 0 shows that no definition was
    // applied, so the orbit distance below is measured from the origin, where the root stands.
    EXPECT_NEAR(Camera().PivotFrame().m[3][2], 0.0f, 1e-3f) << "no definition: the root itself";
    EXPECT_NEAR(Distance(Position(Camera().GetCameraTransform()), Vector4()), 1200.0f, 1e-2f);
    // A record shorter than its 344 bytes, or of another mode, is none.
    DTP_ClearStore();
    ASSERT_TRUE(LoadSettings(kSettingsId, Spec()));
    bytes = static_cast<uint8_t*>(DTP_GetLoadedData(kSettingsId));
    GameCameraSettingsLists none;
    // One byte short is refused as a whole, while exactly the base size is accepted. The look
    // tuning lies beyond the base size, so its flag stays false there.
    EXPECT_EQ(CAMERA_CheckGameCameraSettings(bytes, kGameCameraSettingsBaseSize - 1, &none), nullptr);
    EXPECT_EQ(CAMERA_CheckGameCameraSettings(bytes, kGameCameraSettingsBaseSize, &none) != nullptr, true);
    EXPECT_FALSE(none.lookTuning) << "344 bytes: no look tuning";
}

TEST_F(GameCameraTest, ATargetWithoutModelMatricesLeavesTheCameraWhereItIs) {
    hero.instance.boneMatrices = nullptr;
    GameCamera& camera = Camera();
    Matrix4 start = qel::kMatrix4Identity;
    qel::Matrix4SetTranslation(start, Vector3(5.0f, 6.0f, 7.0f));
    // An odd place that no orbit would produce, so any attempt to reset about a missing pivot
    // would show.
    camera.Place(start);
    Follow();
    Frame();
    EXPECT_EQ(Position(camera.GetCameraTransform()).x, 5.0f) << "no pivot: no orbit about the origin";
    EXPECT_EQ(Position(camera.GetCameraTransform()).z, 7.0f);
    // Once the matrices are there the waiting reset runs.
    hero.Stand(0.0f, 0.0f, 0.0f);
    // No second Follow() is needed: the reset requested while the matrices were missing is still
    // pending and runs in the first frame that has a pivot.
    Frame();
    EXPECT_NEAR(Distance(Position(camera.GetCameraTransform()), Pivot()), 1200.0f, 1e-2f);
    EXPECT_NEAR(camera.GetCameraTransform().m[3][1], 1200.0f, 1e-2f);
    // Losing them again keeps the last pose.
    const Vector4 last = Position(camera.GetCameraTransform());
    hero.instance.boneMatrices = nullptr;
    // The position changes along with the loss of the matrices, so a camera that fell back to the
    // bare position would move in y.
    hero.instance.position = Vector3(0.0f, -300.0f, 0.0f);
    Frame();
    EXPECT_EQ(Position(camera.GetCameraTransform()).y, last.y);
}

TEST_F(GameCameraTest, ADesiredPositionOnThePivotKeepsTheLastOrbitAngles) {
    Follow();
    GameCamera& camera = Camera();
    Frame();
    const Vector4 desired = camera.DesiredPosition();
    // The pivot lands exactly on the desired position: no angle to read.
    hero.Stand(desired.x, desired.y, desired.z - 150.0f);
    Frame();
    const Vector4 p = Position(camera.GetCameraTransform());
    // A zero offset has no direction, and normalising it would give NaN, which then spreads into
    // later frames. This is an ASSERT because the comparisons after it mean nothing on such
    // values.
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    EXPECT_NEAR(Distance(camera.DesiredPosition(), Pivot()), 1200.0f, 1e-2f);
    // The last azimuth was pi/2 with the camera level with the pivot, so the whole 1,200 lies
    // along y again, this time from the pivot's new place.
    EXPECT_NEAR(camera.DesiredPosition().y - Pivot().y, 1200.0f, 1e-2f) << "the last azimuth and inclination";
}

}  // namespace
