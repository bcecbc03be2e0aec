// The debug cameras: taking over the previous view, the cheat camera's
// inclination limits, the object-debug camera's own freeze, the flags and
// settings ids, and the debug objects' spheres from their model segments.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "camera/cinematic_camera.h"
#include "camera/debug_cameras.h"
#include "core/tracker/game_tracker.h"
#include "data/res/dtp_data_section.h"
#include "instance/record/instance.h"
#include "instance/record/player_tuning.h"
#include "support/dtp_items.h"

namespace {

using qel::Matrix4;
using qel::Vector3;
using qel::Vector4;

// Degrees to radians. Limits, field of view and test angles are written in degrees, while the
// cameras are driven and read in radians.
constexpr float kRad = 0.01745329f;

// A tolerance of 0 asks for equal elements, which fits a view that is copied; a view rebuilt by
// arithmetic needs a small allowance. A failure prints the row and column.
void ExpectMatrixNear(const Matrix4& a, const Matrix4& b, float tolerance) {
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << r << "," << c;
}

// Angle between a direction and the +z axis, in radians: 0 is straight up, a quarter turn is
// level, half a turn is straight down. The direction needn't be unit length, since atan2 uses only
// the ratio.
float Inclination(const Vector4& d) { return std::atan2(std::sqrt(d.x * d.x + d.y * d.y), d.z); }

class DebugCameras : public ::testing::Test {
protected:
    // The data store and gGT are global, so each test starts from an empty store and keeps a copy
    // of gGT for TearDown to put back.
    void SetUp() override {
        DTP_ClearStore();
        m_saved = gGT;
        // With a whole second per frame, an input speed in radians per second equals the angle
        // turned by one Update.
        gGT.frameTime = 30.0f;   // one second a frame
        target.serial = 5;
    }
    void TearDown() override {
        DTP_ClearStore();
        gGT = m_saved;
    }
    // A camera standing at `at`, turned by `angles`, to take over from.
    static void Stand(CinematicCamera& camera, const Vector3& at, const Vector3& angles) {
        camera.SetPositionAndEye(at);
        camera.SetRotation(angles);
    }

    Instance target;
    GameTracker m_saved;
};

TEST_F(DebugCameras, TheCheatAndFreeCamerasTakeOverTheViewExactly) {
    CinematicCamera previous;
    Stand(previous, Vector3(100.0f, -300.0f, 250.0f), Vector3(-0.3f, 0.0f, 0.7f));
    FreeCamera free;
    CheatCamera cheat;
    cheat.SetTargetAndReset(&target);
    // The casts give both list elements one type; without them the braced list has no common type
    // to deduce and the loop would not compile.
    for (BaseDebugCamera* camera : {static_cast<BaseDebugCamera*>(&free), static_cast<BaseDebugCamera*>(&cheat)}) {
        camera->Activate(&previous);
        ExpectMatrixNear(camera->GetCameraTransform(), previous.GetCameraTransform(), 0.0f);
        ExpectMatrixNear(camera->GetViewMatrix(), previous.GetViewMatrix(), 0.0f);
        EXPECT_EQ(camera->GetEyePoint().x, previous.GetEyePoint().x);
        EXPECT_EQ(camera->GetRotation().z, previous.GetRotation().z);
    }
    // Without input the free camera's first update keeps the view (a view
    // without roll: the camera rebuilds its frame from the look direction).
    const Vector4 look = free.LookDirection();
    // Row 2 of a camera transform is its look direction.
    EXPECT_FLOAT_EQ(look.x, previous.GetCameraTransform().m[2][0]);
    free.Update();
    // Here the frame is rebuilt from the look direction, so rounding is allowed for, unlike the
    // exact comparison right after Activate.
    ExpectMatrixNear(free.GetCameraTransform(), previous.GetCameraTransform(), 1e-5f);
    // The cheat camera looks at its orbit point, 150 above the target, from
    // where it stands.
    const Vector4 orbit = cheat.OrbitPoint();
    EXPECT_FLOAT_EQ(orbit.z, 150.0f);
    // From (100, -300, 250) to the orbit point (0, 0, 150) the offsets are 100, 300 and 100, so
    // the distance is about 331.66.
    EXPECT_NEAR(cheat.OrbitDistance(), std::sqrt(100.0f * 100.0f + 300.0f * 300.0f + 100.0f * 100.0f), 1e-2f);
}

TEST_F(DebugCameras, CheatInclinationInputNeverPushesFurtherOutAndKeepsAnOrbitAlreadyOut) {
    // Above 60, below 30: the look's inclination stays within 60..150 degrees.
    CheatCameraSettings settings{};
    settings.header.mode = kCameraModeCheat;
    settings.fov = 60.0f;
    // The limits are measured from level, which is an inclination of 90. A camera 60 above its
    // target looks down at 90 + 60 = 150; one 30 below looks up at 90 - 30 = 60.
    settings.look.maxAbove = 60.0f;
    settings.look.maxBelow = 30.0f;
    ASSERT_TRUE(testsupport::LoadDtpItem(0x0C01, kCameraSettingsItemSubType, &settings, sizeof settings));
    // A start inside the range is clamped: 100 + 80 would be 180 and stops at 150. A start outside
    // is not snapped back: 170 + 10 stays at 170, while 170 - 5 gives 165, still beyond the limit
    // but moving inward.
    const struct {
        const char* what;
        float start, pitchDegrees, expected;   // look inclination, degrees
    } cases[] = {
        {"inside, pushed past the top", 100.0f, 80.0f, 150.0f},
        {"inside, pushed past the bottom", 100.0f, -80.0f, 60.0f},
        {"inside, within", 100.0f, 20.0f, 120.0f},
        {"out, pushed further", 170.0f, 10.0f, 170.0f},
        {"out, pulled in", 170.0f, -5.0f, 165.0f},
        {"out below, pushed further", 40.0f, -10.0f, 40.0f},
    };
    for (const auto& c : cases) {
        // A new camera for each case, so no input or orbit carries over from the one before.
        CheatCamera cheat;
        cheat.SetSettingsId(0x0C01);
        cheat.SetTargetAndReset(&target);
        const float i = c.start * kRad;
        // A unit look direction in the xz plane with inclination i. For 100 degrees it is about
        // (0.985, 0, -0.174).
        const Vector3 d(std::sin(i), 0.0f, std::cos(i));
        CinematicCamera previous;
        // Standing 500 back along d from the orbit point (0, 0, 150) makes d the line of sight.
        // For 100 degrees that is about (-492.4, 0, 236.8). The zero rotation does not aim there;
        // the cheat camera finds the direction from the position.
        Stand(previous, Vector3(-500.0f * d.x, 0.0f, 150.0f - 500.0f * d.z), Vector3(0.0f, 0.0f, 0.0f));
        cheat.Activate(&previous);
        // Checks the starting inclination first, since the expected result means nothing if the
        // case began elsewhere.
        ASSERT_NEAR(Inclination(cheat.LookDirection()), i, 1e-4f) << c.what;
        cheat.LookInput().verticalSpeed = c.pitchDegrees * kRad;   // no player: the input stays as set
        cheat.Update();
        EXPECT_NEAR(Inclination(cheat.LookDirection()) / kRad, c.expected, 1e-2f) << c.what;
        EXPECT_NEAR(cheat.GetFov(), 60.0f * kRad, 1e-6f);
        // It still orbits at its distance.
        const Vector4 p = cheat.Position(), o = cheat.OrbitPoint();
        // y is left out because the orbit starts in the plane y = 0 and the input is vertical
        // only.
        EXPECT_NEAR(std::sqrt((p.x - o.x) * (p.x - o.x) + (p.z - o.z) * (p.z - o.z)), 500.0f, 0.05f) << c.what;
    }
}

TEST_F(DebugCameras, SettingsThatGiveNoNumberLeaveTheCheatCameraWhereItWas) {
    CheatCameraSettings settings{};
    settings.header.mode = kCameraModeCheat;
    // Comparisons with NaN are false, so a plain range check can let it through into the field of
    // view and, by way of the limit, into the position and look direction.
    settings.fov = std::nanf("");
    settings.look.maxAbove = std::nanf("");
    ASSERT_TRUE(testsupport::LoadDtpItem(0x0C02, kCameraSettingsItemSubType, &settings, sizeof settings));
    CheatCamera cheat;
    cheat.SetSettingsId(0x0C02);
    cheat.SetTargetAndReset(&target);
    CinematicCamera previous;
    Stand(previous, Vector3(0.0f, -400.0f, 150.0f), Vector3(0.0f, 0.0f, 0.0f));
    cheat.Activate(&previous);
    // Reset and Update both run with the NaN settings in place, so neither may pass them on.
    cheat.Reset();
    cheat.LookInput().verticalSpeed = 0.2f;
    cheat.Update();
    EXPECT_TRUE(std::isfinite(cheat.GetFov()));
    EXPECT_TRUE(std::isfinite(cheat.Position().x) && std::isfinite(cheat.Position().z));
    EXPECT_TRUE(std::isfinite(cheat.LookDirection().z));
}

TEST_F(DebugCameras, AFrozenObjectDebugCameraKeepsItsTransform) {
    target.position = Vector3(0.0f, 0.0f, 100.0f);
    CinematicCamera previous;
    Stand(previous, Vector3(0.0f, -500.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f));
    ObjectDebugCamera camera;
    camera.Activate(&previous);
    camera.SetTargetAndReset(&target);
    camera.SetObjectFrozen(true);
    // A copy, not a reference: otherwise the later comparison would test the matrix against
    // itself.
    const Matrix4 before = camera.GetCameraTransform();
    for (int32_t i = 0; i < 5; ++i) camera.Update();
    ExpectMatrixNear(camera.GetCameraTransform(), before, 0.0f);
    EXPECT_EQ(camera.GetMode(), kCameraModeFree) << "it answers as the free camera";
    camera.SetObjectFrozen(false);
    camera.Update();
    // From 500 away the target's position is 100 higher, a direction with z of about 0.196, so 0.1
    // shows a clear turn upward without requiring the turn to be complete.
    EXPECT_GT(camera.GetCameraTransform().m[2][2], 0.1f) << "unfrozen, it turns toward its target";
    EXPECT_STREQ(CAMERA_DebugKeyLabel(1), "next");
    EXPECT_STREQ(CAMERA_DebugKeyLabel(3), "prev");
    // An unknown key gives an empty string rather than null, which EXPECT_STREQ tells apart.
    EXPECT_STREQ(CAMERA_DebugKeyLabel(99), "");
}

TEST_F(DebugCameras, FlagsSettingsAndTheObjectDebugSettingsItem) {
    FreeCamera free;
    free.SetFlagA();
    EXPECT_TRUE(free.GetFlagA());
    EXPECT_FALSE(free.GetFlagB());
    free.SetFlagB();
    free.ClearFlagA();
    EXPECT_FALSE(free.GetFlagA());
    EXPECT_TRUE(free.GetFlagB());
    // Starts as ones so that the zero result shows the vector was written.
    Vector4 focus(1.0f, 1.0f, 1.0f, 1.0f);
    free.GetFocusPosition(focus);
    EXPECT_EQ(focus.x, 0.0f) << "no target: the zero vector";

    ObjectDebugCameraSettings item{};
    item.header.mode = kCameraModeObjectDebug;
    // The object-debug item holds no field of view used here; it names a free camera item. The
    // camera keeps id 0x0C21, and Reset follows it to 0x0C22 for the 45 degrees.
    item.freeSettingsId = 0x0C22;
    ASSERT_TRUE(testsupport::LoadDtpItem(0x0C21, kCameraSettingsItemSubType, &item, sizeof item));
    FreeCameraSettings settings{};
    settings.header.mode = kCameraModeFree;
    settings.fov = 45.0f;
    ASSERT_TRUE(testsupport::LoadDtpItem(0x0C22, kCameraSettingsItemSubType, &settings, sizeof settings));
    ObjectDebugCamera camera;
    camera.SetSettingsId(0x0C21);
    EXPECT_EQ(camera.GetSettingsId(), 0x0C21) << "the object data id";
    ASSERT_NE(camera.Settings(), nullptr);
    camera.Reset();
    EXPECT_NEAR(camera.GetFov(), 45.0f * kRad, 1e-6f);
    camera.SetSettingsId(0x0C99);
    EXPECT_EQ(camera.Settings(), nullptr) << "an item not loaded and no player: no settings";
    EXPECT_EQ(CAMERA_GetDebugSettings(0x0C22, kCameraModeCheat, 16), nullptr) << "another mode";
    // The last argument is the size the caller needs. An item 4 bytes short is refused, so a
    // caller never gets a pointer to less data than it will read.
    EXPECT_EQ(CAMERA_GetDebugSettings(0x0C21, kCameraModeObjectDebug, sizeof item + 4), nullptr) << "too short";
}

// Without a settings id of its own the model-view camera takes the one the
// player tuning names, and it takes over the previous view as the others do.
TEST_F(DebugCameras, TheModelViewCameraTakesItsDefaultSettingsFromThePlayerTuning) {
    ModelViewCameraSettings settings{};
    settings.header.mode = kCameraModeModelView;
    settings.fov = 50.0f;
    ASSERT_TRUE(testsupport::LoadDtpItem(0x0C31, kCameraSettingsItemSubType, &settings, sizeof settings));
    CinematicCamera previous;
    Stand(previous, Vector3(10.0f, 20.0f, 30.0f), Vector3(0.0f, 0.0f, 0.5f));
    const int32_t id = 0x0C31;
    // The tuning is addressed as raw bytes at an offset, so the id is copied in with memcpy. It
    // has to be there before Activate, which is where the default is taken up.
    std::memcpy(GetPlayerTuning() + kTuningModelViewSettingsId, &id, 4);
    ModelViewCamera camera;
    camera.Activate(&previous);
    EXPECT_EQ(camera.GetSettingsId(), 0x0C31);
    EXPECT_NEAR(camera.GetFov(), 50.0f * kRad, 1e-6f);
    EXPECT_EQ(camera.GetEyePoint().x, previous.GetEyePoint().x);
    ModelViewCamera own;
    // The tuning still names 0x0C31 here, so this shows that an id already set wins, even one
    // whose item is not loaded.
    own.SetSettingsId(0x0C77);
    own.Activate(&previous);
    EXPECT_EQ(own.GetSettingsId(), 0x0C77) << "its own id stays";
    // A zero word in the tuning counts as no id, so the next camera ends with -1 rather than 0.
    std::memset(GetPlayerTuning() + kTuningModelViewSettingsId, 0, 4);
    ModelViewCamera none;
    none.Activate(&previous);
    EXPECT_EQ(none.GetSettingsId(), -1) << "neither: no settings";
}

TEST_F(DebugCameras, ADebugObjectWithoutAModelOrSegmentsHasNoSphere) {
    Vector4 centre;
    // The same object gains one missing piece at a time, so each refusal below has a single new
    // cause.
    float radius = -1.0f;
    EXPECT_FALSE(CAMERA_DebugObjectSphere(nullptr, centre, radius));
    Instance object;
    EXPECT_FALSE(CAMERA_DebugObjectSphere(&object, centre, radius)) << "no model";
    Model model;
    object.model = &model;
    EXPECT_FALSE(CAMERA_DebugObjectSphere(&object, centre, radius)) << "no segments";
    model.segmentCount = 3;
    EXPECT_FALSE(CAMERA_DebugObjectSphere(&object, centre, radius)) << "a count without a segment table";
    // Two segments 100 apart along x, the second's parent index out of range
    // (taken as the root, not read).
    ModelSegment segments[2];
    segments[0].localTranslation = Vector3(0.0f, 0.0f, 0.0f);
    segments[1].localTranslation = Vector3(100.0f, 0.0f, 0.0f);
    // With two segments the valid indices are 0 and 1. Taken as the root, which sits at the
    // object's origin, the parent adds no offset.
    segments[1].parent = 40;
    model.segmentCount = 2;
    model.segments = segments;
    object.position = Vector3(10.0f, 20.0f, 30.0f);
    ASSERT_TRUE(CAMERA_DebugObjectSphere(&object, centre, radius));
    // The segments lie at x = 10 and x = 110 once the object's position is added. The centre is
    // midway at 60, and the radius of 50 reaches both.
    EXPECT_FLOAT_EQ(centre.x, 60.0f);
    EXPECT_FLOAT_EQ(centre.y, 20.0f);
    EXPECT_FLOAT_EQ(radius, 50.0f);
}

}  // namespace
