// The move-stick filter: its response curves and change trackers, and its
// heading update: direction codes, the dead zone, the change threshold, the
// camera-relative frame and the tuning choice.
#include <gtest/gtest.h>

#include <cmath>

#include "camera/camera_view.h"
#include "core/math/matrix.h"
#include "core/math/scalar.h"
#include "core/tracker/game_tracker.h"
#include "game/player/move_stick_filter.h"
#include "instance/record/instance.h"
#include "support/test_players.h"

namespace {

constexpr float kPi = 3.14159265f;

TEST(MoveStickFilter, PlainModeDirectionCodes) {
    MoveStickFilter filter;
    filter.mode = kMoveStickModePlain;
    struct Case {
        float x, y;
        int32_t code;
    } cases[] = {
        {0.0f, -1.0f, 1}, {0.0f, 1.0f, 2}, {-1.0f, 0.0f, 3}, {1.0f, 0.0f, 4},
        {0.70710677f, 0.70710677f, 4}, {-0.70710677f, -0.70710677f, 3},   // on a diagonal: a side
        {0.3f, -0.9f, 1},
    };
    for (const Case& c : cases) {
        filter.SetStick(c.x, c.y);
        EXPECT_EQ(filter.stickCode, c.code) << c.x << "," << c.y;
        EXPECT_EQ(filter.directionCode, c.code);
    }
    // The world heading: the stick's world direction x * right + y * forward.
    filter.SetStick(0.0f, -1.0f);
    EXPECT_NEAR(filter.stickWorldHeading, kPi, 1e-5f);
    // The wanted heading is the reference's: a stick pushed up asks for it.
    EXPECT_NEAR(filter.wantedHeading, 0.0f, 1e-5f);
}

TEST(MoveStickFilter, ResponseCurvesShapeTheStick) {
    const ResponseCurve identity;
    ResponseCurve curve;   // over 0, 1/3, 2/3, 1
    curve.count = 4;
    const float samples[] = {0.0f, 0.1f, 0.5f, 0.8f};
    for (int i = 0; i < 4; ++i) curve.samples[i] = samples[i];
    struct Case {
        const ResponseCurve* curve;
        float in, out;
    } cases[] = {
        {&identity, 0.4f, 0.4f},   {&identity, -1.5f, -1.0f}, {&identity, 2.0f, 1.0f},
        {&curve, 0.0f, 0.0f},      {&curve, 1.0f / 3.0f, 0.1f}, {&curve, 0.5f, 0.3f},
        {&curve, 1.0f, 0.8f},      {&curve, -1.5f, -0.8f},      {&curve, -0.5f, -0.3f},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.curve->Evaluate(c.in), c.out, 1e-5f) << c.in;

    MoveStickFilter filter;
    filter.curves[0] = &curve;
    filter.SetStick(1.0f, 0.0f);
    EXPECT_NEAR(filter.x, 0.8f, 1e-6f);
    EXPECT_NEAR(filter.magnitude, 0.8f, 1e-6f);
    EXPECT_FLOAT_EQ(filter.lastDirection[0], 0.8f);
    filter.SetStick(0.5f, 0.0f);
    EXPECT_NEAR(filter.deltaMagnitude, 0.5f, 1e-5f) << "0.8 down to 0.3";
    // A magnitude of exactly 0.2 keeps the last direction.
    filter.curves[0] = nullptr;
    filter.SetStick(0.0f, 0.2f);
    EXPECT_FLOAT_EQ(filter.lastDirection[0], 0.3f);
    EXPECT_FLOAT_EQ(filter.lastDirection[1], 0.0f);
    filter.SetStick(1.0f, 1.0f);
    EXPECT_FLOAT_EQ(filter.magnitude, 1.0f) << "at most 1";
}

TEST(MoveStickFilter, ChangeTrackersFollowEachChannel) {
    const float saved = gGT.frameTime;
    gGT.frameTime = 1.0f;   // the held time counts frames
    MoveStickFilter filter;
    const StickChangeTracker& x = filter.trackers[0];
    filter.SetStick(0.01f, 0.0f);
    EXPECT_EQ(x.change, 0.0f) << "changes below 0.02 do not count";
    filter.SetStick(0.3f, 0.0f);
    filter.SetStick(0.6f, 0.0f);
    filter.SetStick(0.9f, 0.0f);
    EXPECT_FLOAT_EQ(x.heldTime, 2.0f) << "three rises in a row";
    EXPECT_FLOAT_EQ(x.peakHigh, 0.9f);
    filter.SetStick(0.5f, 0.0f);
    EXPECT_FLOAT_EQ(x.heldTime, 0.0f) << "the turn restarts the time";
    EXPECT_FLOAT_EQ(x.peakHigh, 0.9f) << "the turn at 0.9 is the high peak";
    EXPECT_GT(x.smoothHigh, 0.0f);
    EXPECT_LT(x.smoothHigh, 0.1f) << "the smoothed peak follows slowly";
    filter.SetStick(-0.4f, 0.0f);
    filter.SetStick(0.0f, 0.0f);
    EXPECT_FLOAT_EQ(x.peakLow, -0.4f);
    EXPECT_NEAR(filter.trackers[2].value, 0.0f, 1e-6f);
    filter.SetStick(0.6f, 0.8f);
    EXPECT_NEAR(filter.trackers[2].value, 1.0f, 1e-6f) << "the magnitude channel";
    gGT.frameTime = saved;
}


TEST(MoveStickFilter, DeadZoneResetsBothCodesAndKeepsTheHeading) {
    MoveStickFilter filter;
    filter.mode = kMoveStickModePlain;
    filter.SetStick(1.0f, 0.0f);
    const float heading = filter.stickWorldHeading;
    EXPECT_TRUE(filter.stickActive);
    filter.SetStick(0.1f, 0.0f);
    EXPECT_EQ(filter.stickCode, 0);
    EXPECT_EQ(filter.directionCode, 0);
    EXPECT_FALSE(filter.stickActive);
    EXPECT_FLOAT_EQ(filter.stickWorldHeading, heading) << "a stick above 0 still moves the world heading";
    filter.SetStick(0.0f, 0.0f);
    EXPECT_EQ(filter.stickCode, 0);
    // Out of the dead zone straight right: the rest's heading, found again.
    Instance owner;
    filter.owner = &owner;
    filter.SetStick(1.0f, 0.0f);
    EXPECT_EQ(filter.stickCode, 4);
    filter.owner = nullptr;
    // Not finite: that axis counts as 0.
    filter.SetStick(NAN, 0.0f);
    EXPECT_EQ(filter.magnitude, 0.0f);
    filter.SetStick(3.0f, 4.0f);
    EXPECT_FLOAT_EQ(filter.magnitude, 1.0f);
    EXPECT_FLOAT_EQ(filter.x, 1.0f) << "each axis is held to [-1, 1] by its curve";
}

TEST(MoveStickFilter, ChangeThresholdAndOwnerFlags) {
    Instance owner;
    MoveStickFilter filter;
    filter.owner = &owner;
    filter.mode = kMoveStickModePlain;
    filter.thresholds[0] = 0.5f;
    filter.SetStick(1.0f, 0.0f);   // the first sample is forced (pending reset)
    const float first = filter.lastStickHeading;
    filter.SetStick(std::cos(0.3f), std::sin(0.3f));
    EXPECT_FLOAT_EQ(filter.lastStickHeading, first) << "0.3 is below the threshold";
    filter.thresholds[0] = 0.0f;
    filter.SetStick(std::cos(0.31f), std::sin(0.31f));
    EXPECT_NE(filter.lastStickHeading, first) << "threshold 0: every change recomputes";
    // Without an owner binding every sample recomputes.
    filter.thresholds[0] = 10.0f;
    filter.owner = nullptr;
    filter.SetStick(0.0f, -1.0f);
    EXPECT_EQ(filter.stickCode, 1);
    // The owner's flag 0x4000 and the framed mode stop the update.
    filter.owner = &owner;
    owner.flags |= 0x4000;
    filter.SetStick(0.0f, 1.0f);
    EXPECT_EQ(filter.stickCode, 1);
    owner.flags &= ~0x4000u;
    filter.mode = kMoveStickModeFramed;
    filter.SetStick(0.0f, 1.0f);
    EXPECT_EQ(filter.stickCode, 1);
}

TEST(MoveStickFilter, CameraModeFollowsTheCamera) {
    // The cameras the queries answer from are the first player's.
    test_players::SetPlayers(1);
    MoveStickFilter filter;   // mode 1
    struct Case {
        float cx, cy;       // the camera's third row
        float heading;      // the world heading of a forward stick
    } cases[] = {{0.0f, -1.0f, 0.0f}, {1.0f, 0.0f, kPi / 2}, {0.0f, 1.0f, kPi}};
    for (const Case& c : cases) {
        qel::Matrix4 camera = qel::kMatrix4Identity;
        camera.m[2][0] = c.cx;
        camera.m[2][1] = c.cy;
        camera.m[2][2] = 0.0f;
        SetDefaultCameraTransform(camera);
        filter.SetStick(0.0f, -1.0f);
        EXPECT_NEAR(qel::AngleWrapPi(filter.stickWorldHeading - c.heading), 0.0f, 1e-5f) << c.cx << "," << c.cy;
    }
    // A camera looking along the vertical: the stick is read from behind the
    // owner, along its facing.
    SetDefaultCameraTransform(qel::kMatrix4Identity);
    Instance owner;
    owner.rotation.z = 1.0f;
    filter.owner = &owner;
    filter.pendingReset = true;
    filter.SetStick(0.0f, -1.0f);
    EXPECT_NEAR(filter.stickWorldHeading, 1.0f, 1e-5f);
    EXPECT_NEAR(filter.AngleB(), 0.0f, 1e-5f);
    PlayerManager::Destroy();
}

TEST(MoveStickFilter, TuningChoiceAndHeldHeading) {
    MoveStickFilter filter;
    MoveStickTuning record;
    record.mode = 0;
    record.up = qel::Vector3(0.0f, 2.0f, 0.0f);
    record.side = qel::Vector3(3.0f, 0.0f, 0.0f);
    EXPECT_TRUE(filter.SelectTuning(&record));
    EXPECT_EQ(filter.mode, 0);
    EXPECT_FLOAT_EQ(filter.tuning.up.y, 1.0f);
    EXPECT_FLOAT_EQ(filter.tuning.side.x, 1.0f);
    EXPECT_FALSE(filter.SelectTuning(&record));
    EXPECT_TRUE(filter.SelectTuning(nullptr));
    EXPECT_EQ(filter.mode, 1);
    EXPECT_FLOAT_EQ(filter.tuning.side.y, 1.0f);
    EXPECT_FALSE(filter.SelectTuning(nullptr));

    PlayerSC_FacingSetHeading(&filter, -0.5f);
    EXPECT_NEAR(filter.heldHeading[0], 2.0f * kPi - 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(filter.headingHistory[1], filter.heldHeading[0]);
    filter.headingLock = 1.0f;
    PlayerSC_FacingSetHeading(&filter, 1.0f);
    EXPECT_NEAR(filter.heldHeading[0], 2.0f * kPi - 0.5f, 1e-5f) << "locked";
}

TEST(MoveStickFilter, ClipToTheCameraPlaneMovesOnlyTheNearPoint) {
    // The cameras the queries answer from are the first player's.
    test_players::SetPlayers(1);
    qel::Matrix4 camera = qel::kMatrix4Identity;
    camera.m[3][0] = 1.0f;   // the camera 1 along x: view x is world x - 1
    SetDefaultCameraTransform(camera);
    qel::Vector3 a(3.0f, 0.0f, 10.0f), b(9.0f, 0.0f, 40.0f);
    PlayerSC_ClipToCameraPlane(a, b, nullptr);
    EXPECT_NEAR(a.x, 6.6f, 1e-4f) << "moved by (16 - 10 + 12) / 30 of the segment";
    EXPECT_NEAR(a.z, 28.0f, 1e-4f);
    EXPECT_FLOAT_EQ(b.z, 40.0f);
    qel::Vector3 c(0.0f, 0.0f, 40.0f), d(0.0f, 0.0f, 10.0f);
    PlayerSC_ClipToCameraPlane(c, d, nullptr);
    EXPECT_NEAR(d.z, 28.0f, 1e-4f) << "either point can be the near one";
    qel::Vector3 e(0.0f, 0.0f, 10.0f), f(0.0f, 0.0f, 12.0f);
    PlayerSC_ClipToCameraPlane(e, f, nullptr);
    EXPECT_FLOAT_EQ(e.z, 10.0f) << "not crossing: untouched";
    qel::Vector3 out;
    PlayerSC_ProjectToViewer(out, nullptr, qel::Vector3(4.0f, 2.0f, 3.0f));
    EXPECT_FLOAT_EQ(out.x, 3.0f);
    EXPECT_FLOAT_EQ(out.y, 2.0f);
    SetDefaultCameraTransform(qel::kMatrix4Identity);
    PlayerManager::Destroy();
}

}  // namespace

// The aim frame's screen axes: with the identity camera and frame the side
// axis is frame row 0 and the forward axis row 1; the own-axes run takes the
// stored pair instead; the lock holds only while the camera looks up.
TEST(MovementController, ScreenAxesFromTheFrameRowsOrTheStoredPair) {
    MoveStickFilter c;
    MovementControllerUpdate(&c);
    EXPECT_NEAR(c.right.x, 1.0f, 1e-5f);
    EXPECT_NEAR(c.right.y, 0.0f, 1e-5f);
    EXPECT_NEAR(c.forward.y, 1.0f, 1e-5f);
    EXPECT_EQ(c.right.z, 0.0f) << "the depth is dropped";
    EXPECT_FALSE(c.locked);
    c.aimPairSet = true;
    c.aimPair[0] = qel::Vector3(0.0f, 2.0f, 0.0f);
    c.aimPair[1] = qel::Vector3(-3.0f, 0.0f, 0.0f);
    MovementControllerUpdate(&c);
    EXPECT_NEAR(c.right.y, 1.0f, 1e-5f) << "normalised";
    EXPECT_NEAR(c.forward.x, -1.0f, 1e-5f);
    c.lockRequest = 1;
    MovementControllerUpdate(&c);
    EXPECT_TRUE(c.locked) << "the identity camera looks along +z";
    // A stored camera point moves both segments alike: the axes stay.
    c.aimPairSet = false;
    c.storedCameraFlags[0] = c.storedCameraFlags[1] = 1;
    c.storedCameraPoint = qel::Vector3(5.0f, 6.0f, 7.0f);
    MovementControllerUpdate(&c);
    EXPECT_NEAR(c.right.x, 1.0f, 1e-5f);
    EXPECT_NEAR(c.forward.y, 1.0f, 1e-5f);
    MovementControllerUpdate(nullptr);
}

namespace {

// The facing heading the speed and direction readers take: the wanted
// heading wrapped into [0, 2pi), 0 without a filter.
TEST(MoveStickFilter, TheFacingHeadingIsTheWantedHeadingWrappedIntoOneTurn) {
    MoveStickFilter filter;
    const struct {
        float wanted, expected;
    } cases[] = {{1.0f, 1.0f}, {-1.0f, 2.0f * kPi - 1.0f}, {2.0f * kPi + 0.5f, 0.5f}, {0.0f, 0.0f}};
    for (const auto& c : cases) {
        filter.wantedHeading = c.wanted;
        EXPECT_NEAR(GetFacingHeadingWrapped(&filter), c.expected, 1e-5f) << c.wanted;
    }
    EXPECT_EQ(GetFacingHeadingWrapped(nullptr), 0.0f);
}

}  // namespace
