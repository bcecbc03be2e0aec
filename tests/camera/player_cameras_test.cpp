// The combat, scope and vehicle cameras on hand-built settings: the combat
// camera's framing blend, override sets, distance and restart; the scope's
// turn scale and zoom by actions and wheel; the vehicle camera's speed
// blend, ride-mode override and manual turning.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "camera/camera_manager.h"
#include "camera/combat_camera.h"
#include "camera/vehicle_scope_cameras.h"
#include "data/objects/object_data.h"
#include "datagen/camera_level_writer.h"
#include "datagen/camera_settings_writer.h"
#include "game/player/player_targeting.h"
#include "game_camera_fixture.h"
#include "loaded_camera_unit.h"
#include "camera/anchored_camera.h"
#include "camera/spline_cameras.h"
#include "camera/camera_view.h"
#include "camera/player_camera.h"
#include "input/frame_wheel.h"
#include "input/input_action_map.h"
#include "input/input_controller.h"
#include "input/mouse_state.h"
#include "objects/family/object_state.h"
#include "objects/vehicle/vehicle.h"
#include "objects/vehicle/vehicle_data.h"
#include "objects/vehicle/vehicle_family.h"

namespace {

using game_camera_fixture::Distance;

// The cosine between two directions.
float orb_dot(const qel::Vector4& a, const qel::Vector4& b) {
    // The lengths use x, y and z and leave w out, as the products do. Both vectors must have a
    // length, since a zero one divides by zero. Rounding can bring the result just past 1, so a
    // caller clamps it before taking the arc cosine.
    const float la = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z), lb = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
    return (a.x * b.x + a.y * b.y + a.z * b.z) / (la * lb);
}
using game_camera_fixture::kDt;
using qel::Vector3;
using qel::Vector4;

// Some tests load a second record at an id plus one, and kCombatId + 1 equals kScopeId just as
// kVehicleId + 1 equals kAnchoredId. A test that needs both records of such a pair at once has to
// pick another id.
constexpr uint32_t kCombatId = 0x0C01;
constexpr uint32_t kScopeId = 0x0C02;
constexpr uint32_t kVehicleId = 0x0C03;
// Degrees to radians: 60 degrees times this is about 1.0472. Settings here are written in degrees,
// while the cameras' getters give radians.
constexpr float kRad = 0.01745329f;

// A layout loaded as the loader loads it, its pointer slots fixed up.
bool LoadLayout(uint32_t id, datagen::SectionLayout layout) {
    // The layout is a by-value parameter, so this reference into it holds until the function
    // returns.
    const datagen::Bytes& bytes = layout.Data();
    if (!testsupport::LoadDtpItem(id, kCameraSettingsItemSubType, bytes.data(), static_cast<uint32_t>(bytes.size())))
        return false;
    // The fix-ups go into the loaded copy, because a slot's value depends on where the store put
    // the data. With a patchOffset of 16 and a targetOffset of 64, the four bytes at loaded + 16
    // receive the arena offset of loaded + 64.
    auto* loaded = static_cast<uint8_t*>(DTP_GetLoadedData(id));
    for (const auto& f : layout.Fixups()) {
        const uint32_t offset = qel::ArenaOffsetOf(loaded + f.targetOffset);
        // Copied as bytes, so the slot needs no particular alignment.
        std::memcpy(loaded + f.patchOffset, &offset, sizeof offset);
    }
    return true;
}

// Query 30 reads value1 from the instance, so a test sets the answer per enemy: with value1 at 10
// the query returns 10. Any query other than 1 and 30 gets 0.
uintptr_t EnemyQuery(Instance* instance, int32_t query) {
    if (query == 1) return 512;
    if (query == 30) return static_cast<uintptr_t>(instance->value1);
    return 0;
}

// Each camera has a Use helper that loads a record, writes its id into the hero's data, hands over
// the target and resets, in that order; a Frames helper then steps that camera alone. The settings
// ids and input are shared state, so a test sets them up before it steps frames.
class PlayerCamerasTest : public game_camera_fixture::GameCameraFixture {
protected:
    void TearDown() override {
        // The wheel movement is global, so it is zeroed here for the next test.
        INPUT_SetFrameWheelMovement(0.0f);
        // The test is on m_controller and not on the saved pointer, since the slot may have held
        // null before. The slot is put back before the delete, so it does not point at a freed
        // controller.
        if (m_controller != nullptr) {
            gInputControllers[0] = m_savedController;
            delete m_controller;
        }
        CAMERA_SetWireSphereHook(nullptr);
        GameCameraFixture::TearDown();
    }
    // ---- Combat ----
    KestraCombatCamera& Combat() { return manager->Combat(); }
    // On a failed load nothing else is touched. The id goes into the hero's data before the target
    // is set, because the camera falls back on the target's id for its settings. A second record
    // needs its own id if the first is to stay loaded.
    bool UseCombat(const datagen::CombatCameraSettingsSpec& spec, uint32_t id = kCombatId) {
        if (!LoadLayout(id, datagen::LayOutCombatCameraSettings(spec))) return false;
        hero.data->combatCameraSettingsId = static_cast<int32_t>(id);
        Combat().SetTargetAndReset(&hero.instance);
        Combat().Reset();
        return true;
    }
    static datagen::CombatCameraSettingsSpec CombatSpec() { return datagen::DemoCombatCameraSettings(); }
    // The frame counter moves on before each update, so every pass is a new gameplay frame; the
    // other cameras' frame helpers leave the counter alone.
    void CombatFrames(int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            ++gGT.gameplayFrameCounter;
            Combat().Update();
        }
    }
    // The flag and the override target change together, and null clears both. A test with a local
    // enemy calls this with null before the enemy goes out of scope, so the targeting no longer
    // refers to it.
    void Lock(Instance* enemy) {
        player->m_targeting->SetFlag(10, enemy != nullptr);
        player->m_targeting->overrideTarget.Set(enemy);
    }
    // ---- Scope ----
    ScopeCamera& Scope() { return *static_cast<ScopeCamera*>(manager->GetCamera(kCameraModeScope)); }
    // The curve runs over 64 bytes by integer division: entry 0 is 255, entry 32 is 255 - 6528 /
    // 63 = 152 and entry 63 is 51. Read as a fraction of 255 the ends give 1.0 and 0.2.
    static datagen::ScopeCameraSettingsSpec ScopeSpec() {
        datagen::ScopeCameraSettingsSpec spec = datagen::DemoScopeCameraSettings();
        // Full speed wide open, a fifth of it at the narrowest.
        for (int32_t i = 0; i < 64; ++i)
            spec.record.turnCurve.values[i] = static_cast<uint8_t>(255 - (204 * i) / 63);
        return spec;
    }
    // There is one fixed id here, so a test that wants a second scope record clears the store
    // first.
    bool UseScope(const datagen::ScopeCameraSettingsSpec& spec) {
        if (!LoadLayout(kScopeId, datagen::LayOutScopeCameraSettings(spec))) return false;
        hero.data->scopeCameraSettingsId = static_cast<int32_t>(kScopeId);
        Scope().SetTarget(&hero.instance);
        Scope().Reset();
        return true;
    }
    // A controller whose action records the test writes.
    void Controller() {
        // Call this once in a test: a second call would save the test's own controller as the one
        // to put back. It comes before Hold and before any write to the axes, which go through
        // m_controller.
        m_savedController = gInputControllers[0];
        m_controller = new InputController(nullptr);
        m_controller->SetBindingTable(nullptr, 0);
        gInputControllers[0] = m_controller;
    }
    // The state stays as written until the next Hold for the same action, so an action held in one
    // step of a test is still held in the next.
    void Hold(int32_t action, bool held) { m_controller->actionMap->actions[action].state = held ? kActionDown : kActionUp; }
    // The wheel is written again before every update, so each of the n frames gets the full
    // movement. It is zeroed at the end, so a later update does not see it.
    void ScopeFrames(int32_t n, float wheel = 0.0f) {
        for (int32_t i = 0; i < n; ++i) {
            INPUT_SetFrameWheelMovement(wheel);
            Scope().Update();
        }
        INPUT_SetFrameWheelMovement(0.0f);
    }
    // ---- Vehicle ----
    VehicleCamera& VehicleCam() { return manager->Vehicle(); }
    static datagen::VehicleCameraSettingsSpec VehicleSpec() { return datagen::DemoVehicleCameraSettings(); }
    bool UseVehicle(const datagen::VehicleCameraSettingsSpec& spec, uint32_t id = kVehicleId) {
        if (!LoadLayout(id, datagen::LayOutVehicleCameraSettings(spec))) return false;
        hero.data->vehicleCameraSettingsId = static_cast<int32_t>(id);
        // The player's set-up hands its instance to every following camera:
        // the vehicle camera takes it as its rider, then gets the vehicle.
        manager->SetTargetForAll(&hero.instance);
        // This has to follow SetTargetForAll, which also gives the vehicle camera the hero; the
        // other way round the hero would replace the bike as its target.
        VehicleCam().SetTargetAndReset(&bike.instance);
        VehicleCam().Reset();
        return true;
    }
    // The old position is kept before the move, so the difference between the two is one frame's
    // travel. At a speed of 100.5 and a thirtieth of a second that is 3.35 units; at 0 the two
    // positions are equal.
    void VehicleFrames(int32_t n, float speed = 0.0f) {
        for (int32_t i = 0; i < n; ++i) {
            bike.instance.prevPosition = bike.instance.position;
            bike.instance.position.x += speed * kDt;
            VehicleCam().Update();
        }
    }

    // A ridden bike: a vehicle instance whose family data holds its vehicle.
    struct Bike {
        // The vehicle is built from the address of the instance, which is declared before it and
        // so already constructed. The family id, marks, data and extra block are then linked by
        // hand.
        Bike() : vehicle(&instance, nullptr, nullptr, nullptr, Vector3(0, 0, 1), Vector3(0, 1, 0)) {
            objectData.familyId = static_cast<uint16_t>(kFamilyVehicle);
            instance.objectData = &objectData;
            instance.serial = 91;
            instance.familyMarks = kFamilyMarkSetup | kFamilyMarkState;
            instance.familyData = &data;
            extra.instance = &instance;
            instance.extra = &extra;
            data.vehicle = &vehicle;
        }
        // This body runs before any member is destroyed. The vehicle, declared last, goes first,
        // and the data no longer points at it by then.
        ~Bike() { data.vehicle = nullptr; }
        Instance instance;
        ObjectData objectData;
        InstanceExtraBlock extra{};
        VehicleData data;
        Vehicle vehicle;
    } bike;

    // Owned by the fixture and null until Controller is called, which is how TearDown knows
    // whether there is anything to put back.
    InputController* m_controller = nullptr;
    InputController* m_savedController = nullptr;
};

// ---- The combat camera ----

TEST_F(PlayerCamerasTest, CombatCamera_ATargetLevelWithThePlayerFramesTheMiddleSetupAndOneAboveNeverPassesHalfTheCurve) {
    ASSERT_TRUE(UseCombat(CombatSpec()));
    EXPECT_NEAR(Distance(Combat().GetEyePoint(), Pivot()), 900.0f, 0.01f) << "placed at the maximum distance";
    Instance enemy;
    enemy.serial = 31;
    enemy.queryHandler = &EnemyQuery;
    enemy.value1 = 10;
    enemy.position = Vector3(0.0f, 2000.0f, 0.0f);
    Lock(&enemy);
    CombatFrames(12);
    // Checked first, because with no focus a blend of 0 would prove nothing about the dead band.
    ASSERT_NE(Combat().TargetFocus().state, CombatTargetFocus::kNone);
    EXPECT_EQ(Combat().BlendMean(), 0.0f) << "inside the dead band the input is 0";
    EXPECT_NEAR(Combat().GetFov(), 60.0f * kRad, 1e-5f);
    // Straight above the player: |e| / pi is half the curve at most.
    enemy.position = Vector3(0.0f, 0.0f, 50000.0f);
    CombatFrames(12);
    // The lower bound shows that the blend follows the enemy and has left 0. The upper one comes
    // from the steepest elevation there is: pi / 2 over pi is 0.5.
    EXPECT_GT(Combat().BlendMean(), 0.45f);
    EXPECT_LE(Combat().BlendMean(), 0.5f);
    Lock(nullptr);
}

TEST_F(PlayerCamerasTest, CombatCamera_AFreeOrbitReachesTheWholeCurveAndAPinnedSetStaysOnTheMiddle) {
    datagen::CombatCameraSettingsSpec spec = CombatSpec();
    // With 90 degrees both ways the orbit can reach the point straight over the pivot, which is
    // where the curve ends.
    spec.lookTuning.maxAbove = spec.lookTuning.maxBelow = 90.0f;
    // Request code '4' pins the framing to the middle setup.
    spec.overrideSets = {{{'4'}, {{kCombatOverridePinMiddle}}}};
    ASSERT_TRUE(UseCombat(spec));
    Combat().LookInput().verticalSpeed = 6.0f;   // the stick held up: the camera rises over the pivot
    // 20 frames at 6 radians a second would turn 4 radians, well over the quarter turn of about
    // 1.57, so the camera ends at the limit wherever it started.
    CombatFrames(20);
    // The inclination is counted from straight up, so 0 is the camera right over the pivot. It
    // looks down from there, and the blend is negative, where an enemy overhead makes it positive.
    EXPECT_NEAR(Combat().Inclination(), 0.0f, 1e-4f);
    EXPECT_NEAR(Combat().BlendMean(), -1.0f, 1e-3f) << "free orbit reaches the end of the curve";
    Combat().SetRequestCode('4');
    // The cap changes with the request code itself, before any update; the blend follows in the
    // frames after.
    EXPECT_EQ(Combat().BlendCap(), 0.0f);
    CombatFrames(10);
    EXPECT_EQ(Combat().BlendMean(), 0.0f);
    EXPECT_NEAR(Combat().GetFov(), 60.0f * kRad, 1e-5f);
}

TEST_F(PlayerCamerasTest, CombatCamera_OverridesReloadASetupAndItsDistanceWhichGrowsBackAtTheDistanceSpeed) {
    datagen::CombatCameraSettingsSpec spec = CombatSpec();
    // A copy of the middle setup that differs in its distance alone, so a change in the maximum
    // distance shows which of the two is loaded.
    datagen::CombatSetupSpec near = spec.middle;
    near.record.distance = 300.0f;
    spec.extraSetups = {near};
    // The 0 in the first set's command picks the first extra setup. Code '0' stands in both sets:
    // if the second were applied too, its pin would bring the blend cap down to 0.
    spec.overrideSets = {{{'0', '3'}, {{kCombatOverrideMiddle, 0}}}, {{'0'}, {{kCombatOverridePinMiddle}}}};
    ASSERT_TRUE(UseCombat(spec));
    Combat().SetRequestCode('3');
    EXPECT_EQ(Combat().MaximumDistance(), 300.0f);
    CombatFrames(30);
    EXPECT_NEAR(Combat().OrbitDistance(), 300.0f, 0.5f);
    Combat().SetRequestCode('0');
    EXPECT_EQ(Combat().BlendCap(), 1.0f) << "the first set holding the code applies, alone";
    // Code 1 is in neither set, so the record's own middle setup and its 900 come back at once as
    // the maximum. The orbit distance takes time to follow.
    Combat().SetRequestCode(1);
    EXPECT_EQ(Combat().MaximumDistance(), 900.0f);
    // 15 frames are half a second, so the distance grows by 300, from 300 to 600, and is still
    // short of the new maximum.
    CombatFrames(15);
    EXPECT_NEAR(Combat().OrbitDistance(), 600.0f, 1.0f) << "600 a second";
}

TEST_F(PlayerCamerasTest, CombatCamera_RestartNearThePivotPlacesAsResetAndAFarEyeGivesItsDirection) {
    ASSERT_TRUE(UseCombat(CombatSpec()));
    const Vector4 reset = Combat().GetEyePoint();
    // A camera of another kind serves as the previous one, since the test needs nothing from it
    // but an eye point.
    ScopeCamera previous;
    const Vector4 pivot = Pivot();
    previous.SetEyePoint(Vector4(pivot.x + 0.5f, pivot.y, pivot.z, 0.0f));
    Combat().Restart(&previous);
    EXPECT_LT(Distance(Combat().GetEyePoint(), reset), 0.01f);
    // 50 units along +x is far enough to give a direction. The distance itself is not taken over:
    // the new eye stands 900 from the pivot on that side.
    previous.SetEyePoint(Vector4(pivot.x + 50.0f, pivot.y, pivot.z, 0.0f));
    Combat().Restart(&previous);
    EXPECT_LT(Distance(Combat().GetEyePoint(), Vector4(pivot.x + 900.0f, pivot.y, pivot.z, 0.0f)), 0.01f);
}

TEST_F(PlayerCamerasTest, CombatCamera_DeactivatingRestoresFullOpacity) {
    datagen::CombatCameraSettingsSpec spec = CombatSpec();
    // 5,000 is well beyond the 900 at which the camera stands, so the fade applies from the first
    // frame. The curve is flat at 64, so the result is 64 / 255, about 0.25, wherever it is read.
    spec.record.fadeDistance = 5000.0f;
    std::memset(spec.record.fadeCurve.values, 64, sizeof spec.record.fadeCurve.values);
    ASSERT_TRUE(UseCombat(spec));
    CombatFrames(1);
    EXPECT_NEAR(Combat().TargetFade(), 64.0f / 255.0f, 1e-4f);
    // No update follows, so the opacity has to be put back by the call itself.
    Combat().Deactivate(nullptr);
    EXPECT_EQ(Combat().TargetFade(), 1.0f);
}

TEST_F(PlayerCamerasTest, CombatCamera_ARecordWhoseSetsLeaveItIsRefusedForTheDefaultAndAZeroTimeScaleHolds) {
    ASSERT_TRUE(UseCombat(CombatSpec()));
    datagen::CombatCameraSettingsSpec bad = CombatSpec();
    bad.overrideSets = {{{1}, {{kCombatOverridePinMiddle}}}};
    datagen::SectionLayout layout = datagen::LayOutCombatCameraSettings(bad);
    // The record holds one set but now claims 4,000, so the list runs past its end. The count is
    // overwritten before loading, and the pointer slots are still fixed up as usual.
    layout.Put(offsetof(CombatCameraSettings, overrideSetCount), 4000u);
    ASSERT_TRUE(LoadLayout(kCombatId + 1, layout));
    const void* data = DTP_GetLoadedData(kCombatId + 1);
    // Starts as null, so a value afterwards shows that the check gave a reason.
    const char* why = nullptr;
    EXPECT_EQ(CAMERA_CheckCombatCameraSettings(data, DTP_GetLoadedDataSize(kCombatId + 1), &why), nullptr);
    EXPECT_NE(why, nullptr);
    // The hero's data still names kCombatId, so the camera has a usable record to fall back on
    // when this one is refused.
    Combat().SetSettingsId(static_cast<int32_t>(kCombatId + 1));
    EXPECT_EQ(Combat().Settings(), DTP_GetLoadedData(kCombatId)) << "the target's default";
    gGT.timeMultiplier = 0.0f;
    EXPECT_EQ(KestraCombatCamera::FrameStep(), 0.0f);
    const Vector4 before = Combat().GetEyePoint();
    // A look speed is set on purpose: with a frame step of 0 even 3 radians a second turns the
    // camera by nothing.
    Combat().LookInput().verticalSpeed = 3.0f;
    CombatFrames(3);
    EXPECT_LT(Distance(Combat().GetEyePoint(), before), 1e-3f) << "the camera holds";
}

// ---- The scope camera ----

TEST_F(PlayerCamerasTest, ScopeCamera_TurnsSlowerAsItZoomsAndBothActionsZoomOut) {
    Controller();
    ASSERT_TRUE(UseScope(ScopeSpec()));
    const ScopeCameraSettings* s = Scope().Settings();
    ASSERT_NE(s, nullptr);
    EXPECT_NEAR(Scope().GetFov(), 60.0f * kRad, 1e-6f);
    // (The curve's reading truncates: a hair inside the range reads a step lower.)
    EXPECT_NEAR(Scope().TurnScale(s), 1.0f, 1.0f / 255.0f + 1e-6f) << "widest: the curve's first byte";
    Hold(kActionScopeZoomIn, true);
    // The view narrows by 40 degrees a second, so the 40 degrees from 60 to 20 take 30 frames; the
    // last ten run against the limit.
    ScopeFrames(40);
    EXPECT_NEAR(Scope().GetFov(), 20.0f * kRad, 1e-6f) << "stopped at the narrowest";
    EXPECT_NEAR(Scope().TurnScale(s), 51.0f / 255.0f, 1.0f / 255.0f + 1e-6f) << "narrowest: its last byte";
    // Zoom in is still held from before. Three frames outward add 4 degrees, which makes 24.
    Hold(kActionScopeZoomOut, true);
    ScopeFrames(3);
    EXPECT_NEAR(Scope().GetFov(), (20.0f + 40.0f * 3.0f * kDt) * kRad, 1e-5f) << "both held: out";
    // A range under a degree counts as one: a fixed view reads the curve's end.
    datagen::ScopeCameraSettingsSpec tight = ScopeSpec();
    // The range is now 0 and is taken as 1, so the position in it is (30 - 30) / 1 = 0, the narrow
    // end, and the last byte is read without a division by zero.
    tight.record.narrowestFov = tight.record.widestFov = 30.0f;
    Hold(kActionScopeZoomIn, false);
    Hold(kActionScopeZoomOut, false);
    // This empties the store of the fixture's own settings too, so they are loaded again before
    // the scope's. The pointer s goes stale here, which is why the last check asks the camera for
    // its settings afresh.
    DTP_ClearStore();
    ASSERT_TRUE(game_camera_fixture::LoadSettings(game_camera_fixture::kSettingsId, Spec()));
    ASSERT_TRUE(UseScope(tight));
    EXPECT_NEAR(Scope().TurnScale(Scope().Settings()), 51.0f / 255.0f, 1.0f / 255.0f + 1e-6f);
}

TEST_F(PlayerCamerasTest, ScopeCamera_AWheelReversalKeepsOnlyTheMovementBeyondOneNotchAndTheLimitClearsIt) {
    Controller();
    ASSERT_TRUE(UseScope(ScopeSpec()));
    Hold(kActionScopeZoomIn, true);
    ScopeFrames(15);   // 20 degrees in: 40 wide
    Hold(kActionScopeZoomIn, false);
    // What one frame of zooming uses up of the pending movement: 40 degrees a second over a
    // thirtieth of a second, about 0.0233 radians.
    const float e = 40.0f * kRad * kDt;
    ScopeFrames(1, -30.0f);   // 1.5 of zooming out pending
    EXPECT_NEAR(Scope().ZoomVelocity(), 1.5f - e, 1e-5f);
    ScopeFrames(1, 30.0f);    // 1.5 back in: 0.5 beyond one unit
    // A plain sum would leave about 1.477 - 1.5 = -0.023. On a reversal the old movement is
    // dropped and one unit is taken off the new: -1.5 + 1 = -0.5, and the frame's own step then
    // brings it to about -0.477.
    EXPECT_NEAR(Scope().ZoomVelocity(), -0.5f + e, 1e-5f);
    // About 27 degrees of zooming in are pending and 20 are left to the limit, so the limit is
    // reached with movement to spare.
    ScopeFrames(60);
    EXPECT_NEAR(Scope().GetFov(), 20.0f * kRad, 1e-6f);
    EXPECT_EQ(Scope().ZoomVelocity(), 0.0f) << "cleared at the limit";
}

// ---- The vehicle camera ----

TEST_F(PlayerCamerasTest, VehicleCamera_StandingStillTakesTheSlowSetupAndEqualSpeedsUseARangeOfOne) {
    ASSERT_TRUE(UseVehicle(VehicleSpec()));
    VehicleFrames(60);
    EXPECT_EQ(VehicleCam().SpeedBlend(), 0.0f);
    EXPECT_NEAR(VehicleCam().Distance(), 900.0f, 0.5f);
    datagen::VehicleCameraSettingsSpec equal = VehicleSpec();
    // Equal speeds make a range of 0, which is taken as 1: (100.5 - 100) / 1 = 0.5. The tolerance
    // leaves room for the speed being worked out from positions.
    equal.record.slow.speed = equal.record.fast.speed = 100.0f;
    ASSERT_TRUE(UseVehicle(equal, kVehicleId + 1));
    VehicleFrames(2, 100.5f);
    EXPECT_NEAR(VehicleCam().SpeedBlend(), 0.5f, 0.02f);
    // A paused frame keeps the blend.
    gGT.frameTime = 0.0f;
    // The bike stands still in this frame, so a blend worked out anew would not be 0.5. With no
    // frame time there is no speed to measure, and a division by it would show in the distance
    // checked below.
    VehicleFrames(1, 0.0f);
    EXPECT_NEAR(VehicleCam().SpeedBlend(), 0.5f, 0.02f);
    EXPECT_TRUE(std::isfinite(VehicleCam().Distance()));
}

TEST_F(PlayerCamerasTest, VehicleCamera_LeavingTheDonutModeLowersTheOverrideInASecondAndKeepsItsComponents) {
    datagen::VehicleCameraSettingsSpec spec = VehicleSpec();
    datagen::VehicleCameraSettingsSpec::Command distance;
    distance.command.type = kVehicleCommandDistance;
    const float near = 400.0f;
    // The command's value is a plain slot, so the float goes in bit for bit; an assignment could
    // convert the number instead.
    std::memcpy(&distance.command.value, &near, sizeof near);
    datagen::VehicleCameraSettingsSpec::Command pivot;
    pivot.command.type = kVehicleCommandPivot;
    pivot.definitions = spec.slowPivot;
    // Entry 0 belongs to ride mode 1, the donut mode. The free mode reads as 0 and has no
    // commands, so going back to it ends the override.
    spec.rideCommands[0] = {distance, pivot};
    ASSERT_TRUE(UseVehicle(spec));
    // The player has to be on the bike for its mode to count, and is taken off it again at the end
    // of the test.
    player->vehicle.Set(&bike.instance);
    bike.vehicle.mode = kVehicleModeDonut;
    VehicleFrames(1);
    EXPECT_EQ(VehicleCam().RideMode(), 1u);
    EXPECT_TRUE(VehicleCam().OverrideActive());
    // With the frame before this makes 41, long enough for the level to reach exactly 1 and for
    // the distance to settle on the command's 400.
    VehicleFrames(40);
    EXPECT_EQ(VehicleCam().OverrideLevel(), 1.0f);
    EXPECT_NEAR(VehicleCam().Distance(), 400.0f, 0.5f);
    bike.vehicle.mode = kVehicleModeFree;
    // 30 frames are one second, the time the level needs from 1 to 0. The mode and the active
    // state are already off while the level is still falling.
    VehicleFrames(30);
    EXPECT_EQ(VehicleCam().RideMode(), 0u);
    EXPECT_FALSE(VehicleCam().OverrideActive());
    EXPECT_NEAR(VehicleCam().OverrideLevel(), 0.0f, 1e-5f);
    EXPECT_EQ(VehicleCam().OverrideSetup().pivot.loaded, 1) << "the override components stay loaded";
    player->vehicle.Set(nullptr);
}

TEST_F(PlayerCamerasTest, VehicleCamera_ManualInputTurnsWithoutLimitAndWithoutAVehicleTheCameraStays) {
    ASSERT_TRUE(UseVehicle(VehicleSpec()));
    VehicleFrames(2);
    const Vector4 pivot = Pivot();
    const Vector4 start = VehicleCam().GetEyePoint();
    const float a0 = std::atan2(start.y - pivot.y, start.x - pivot.x);
    VehicleCam().LookInput().horizontalSpeed = 3.0f;   // radians a second, no controller to change it
    // One second at 3 radians a second is about 172 degrees, more than a limited look range would
    // be likely to let through.
    VehicleFrames(30);
    const Vector4 end = VehicleCam().GetEyePoint();
    const float a1 = std::atan2(end.y - pivot.y, end.x - pivot.x);
    // The angles from atan2 jump at pi, so whole turns are taken out first. From a0 = -1.571 the
    // camera ends at 1.712, and a0 - a1 - 3 is -6.283, whose remainder is 0. Positive input lowers
    // the angle.
    EXPECT_NEAR(std::remainder(a0 - a1 - 3.0f, 6.2831853f), 0.0f, 1e-3f) << "the whole turn, no limit";
    CAMERA_SetWireSphereHook([](const Vector4&, float radius, uint32_t colour, int32_t rings, int32_t segments) {
        EXPECT_EQ(radius, 25.0f);
        EXPECT_EQ(colour, 0x40A0A000u);
        EXPECT_EQ(rings, 8);
        EXPECT_EQ(segments, 16);
    });
    VehicleCam().DrawDebug();
    // Without a vehicle: the zero vector, and the camera keeps its place.
    VehicleCam().SetTargetAndReset(nullptr);
    // Filled with ones, so the zeros checked below must come from the call.
    Vector4 focus(1.0f, 1.0f, 1.0f, 0.0f);
    VehicleCam().GetFocusPosition(focus);
    EXPECT_EQ(focus.x, 0.0f);
    EXPECT_EQ(focus.z, 0.0f);
    VehicleCam().Reset();
    VehicleCam().Update();
    EXPECT_LT(Distance(VehicleCam().GetEyePoint(), end), 1e-4f);
}

TEST_F(PlayerCamerasTest, VehicleCamera_ARecordWhoseCommandsLeaveItIsRefusedForTheDefault) {
    ASSERT_TRUE(UseVehicle(VehicleSpec()));
    datagen::SectionLayout layout = datagen::LayOutVehicleCameraSettings(VehicleSpec());
    // The field is overwritten before loading, so it now points outside the record. The hero's
    // data keeps naming the first record, which is the one the camera ends up with.
    layout.Put(offsetof(VehicleCameraSettings, rideCommands), 1000u);
    ASSERT_TRUE(LoadLayout(kVehicleId + 1, layout));
    EXPECT_EQ(CAMERA_CheckVehicleCameraSettings(DTP_GetLoadedData(kVehicleId + 1),
                                                DTP_GetLoadedDataSize(kVehicleId + 1)),
              nullptr);
    VehicleCam().SetSettingsId(static_cast<int32_t>(kVehicleId + 1));
    EXPECT_EQ(VehicleCam().Settings(), DTP_GetLoadedData(kVehicleId));
}

// ---- The anchored camera ----

constexpr uint32_t kAnchoredId = 0x0C04;
// The unit id is put in slot 0 by the level holder below, and the anchor ids built by Id refer to
// this number and not to the slot.
constexpr int32_t kAnchorUnit = 5;

// Adds a loaded unit with anchors to the camera tests. A test places its anchors first and then
// sets an anchor id, since the id is looked up in the loaded level.
class AnchoredCameraTest : public PlayerCamerasTest {
protected:
    void SetUp() override {
        PlayerCamerasTest::SetUp();
        ASSERT_TRUE(LoadLayout(kAnchoredId, datagen::LayOutAnchoredCameraSettings(datagen::DemoAnchoredCameraSettings())));
        hero.data->anchoredCameraSettingsId = static_cast<int32_t>(kAnchoredId);
        Anchored().SetTarget(&hero.instance);
    }
    AnchoredCamera& Anchored() { return manager->Anchored(); }
    // An anchor 1,000 along -y from the origin at the hero's height, looking
    // along +y (at the hero), with `flags`.
    static CameraAnchorRecord Anchor(uint8_t flags) {
        // The third axis of the matrix is the view direction, here +y, and the second, -z, points
        // down the picture. The flags are set after the transform, on a record that starts as
        // zeros.
        CameraAnchorRecord a{};
        qel::Matrix4 m;
        qel::Matrix4FromAxesAndPosition(m, Vector3(1, 0, 0), Vector3(0, 0, -1), Vector3(0, 1, 0),
                                        Vector3(0, -1000, 150));
        CAMERA_SetAnchorTransform(a, m);
        a.flags = flags;
        return a;
    }
    void Place(const std::vector<CameraAnchorRecord>& anchors) {
        datagen::LevelSpec spec;
        spec.cameraAnchors = anchors;
        unit.Load(spec);
    }
    // The unit id fills the low 16 bits and the anchor's index the high ones: index 1 in unit 5
    // gives 0x00010005.
    static uint32_t Id(int32_t index) { return static_cast<uint32_t>(kAnchorUnit) | static_cast<uint32_t>(index) << 16; }
    void Frames(int32_t n) {
        for (int32_t i = 0; i < n; ++i) Anchored().Update();
    }
    static float Degrees(const Vector4& a, const Vector4& b) {
        const float c = (a.x * b.x + a.y * b.y + a.z * b.z) /
                        (std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z) * std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z));
        // Rounding can push the cosine of two equal directions just over 1, and the arc cosine of
        // that is not a number; the clamp prevents it.
        return std::acos(std::clamp(c, -1.0f, 1.0f)) / kRad;
    }
    // Destroyed with the test object, after TearDown has run, and that is when the stream slot is
    // put back if a test left its level loaded.
    LoadedCameraUnit unit{0, kAnchorUnit};
};

TEST_F(AnchoredCameraTest, StandsAtItsAnchorAndTheSameIdTwiceDoesNotResetIt) {
    Place({Anchor(0), Anchor(kAnchorLookAtFocus)});
    Anchored().SetAnchorId(Id(0));
    Frames(3);
    EXPECT_LT(Distance(Anchored().GetEyePoint(), Vector4(0, -1000, 150, 0)), 1e-3f);
    EXPECT_NEAR(Anchored().LookDirection().y, 1.0f, 1e-5f) << "the anchor's view";
    EXPECT_NEAR(Anchored().GetFov(), 60.0f * kRad, 1e-5f);
    EXPECT_NEAR(Anchored().Elapsed(), 3 * kDt, 1e-5f);
    // A reset would start the time again and leave one frame on it, where the check after the next
    // update expects four.
    Anchored().SetAnchorId(Id(0));
    Frames(1);
    EXPECT_NEAR(Anchored().Elapsed(), 4 * kDt, 1e-5f) << "no reset";
    // The second anchor looks at its focus, the player, from where it stands.
    hero.Stand(300.0f, 0.0f, 150.0f);
    Anchored().SetAnchorId(Id(1));
    Frames(1);
    EXPECT_NEAR(Anchored().Elapsed(), kDt, 1e-5f);
    EXPECT_EQ(Anchored().Focus(), &hero.instance);
    // The hero at (300, 0, 150) minus the anchor at (0, -1000, 150); both are at the same height,
    // so z is 0.
    const Vector4 toward(300.0f, 1000.0f, 0.0f, 0.0f);
    EXPECT_LT(Degrees(Anchored().LookDirection(), toward), 0.01f);
    // A gone anchor keeps the pose, and the leave test stays false.
    unit.Unload();
    Frames(2);
    EXPECT_EQ(Anchored().CurrentAnchor(), nullptr);
    EXPECT_LT(Degrees(Anchored().LookDirection(), toward), 0.01f);
    EXPECT_FALSE(AnchoredCameraShouldLeave(Anchored(), Anchored().CurrentAnchor()));
}

TEST_F(AnchoredCameraTest, TrackingTurnsAtTheRateRecordsAndAFocusOnTheCameraStopsIt) {
    Place({Anchor(kAnchorTrackFocus)});
    hero.Stand(0.0f, 0.0f, 0.0f);
    Anchored().SetTargetAndReset(&hero.instance);
    Anchored().SetAnchorId(Id(0));
    Frames(1);
    const Vector4 rest = Anchored().RestDirection();
    // The hero steps 45 degrees aside: the camera turns toward it at the
    // rate of that angle, at most 90 degrees a second.
    hero.Stand(1000.0f, 0.0f, 150.0f);
    Frames(1);
    const float turned = Degrees(Anchored().RestDirection(), rest);
    EXPECT_GT(turned, 0.5f);
    // 90 degrees a second come to 3 degrees a frame, far less than the 45 to cover, so a single
    // frame cannot finish the turn.
    EXPECT_LE(turned, 90.0f * kDt + 1e-3f);
    // On the camera itself: no direction to turn to.
    const Vector4 before = Anchored().RestDirection();
    // 0.2 units beside the anchor's position, too close for the difference to serve as a
    // direction.
    hero.Stand(0.2f, -1000.0f, 150.0f);
    Frames(1);
    EXPECT_LT(Degrees(Anchored().RestDirection(), before), 1e-3f);
}

TEST_F(AnchoredCameraTest, FreeLookStaysWithinTheSettingsRangesAndTheAnchorsOwnLimitsAndSpringsBack) {
    Controller();
    CameraAnchorRecord limited = Anchor(kAnchorFreeLook | kAnchorFreeLookLimits);
    // Both limits are tighter than the settings' range, which the first anchor uses, so the angle
    // reached tells which of them applied.
    limited.freeLookYawLimit = 10.0f;
    limited.freeLookPitchLimit = 5.0f;
    Place({Anchor(kAnchorFreeLook), limited});
    Anchored().SetAnchorId(Id(0));
    Frames(1);
    m_controller->axes[2].value = 1.0f;   // the right stick full right
    Frames(90);
    EXPECT_NEAR(Degrees(Anchored().LookDirection(), Anchored().RestDirection()), 30.0f, 0.3f) << "the range";
    // The stick stays held across the change of anchor, so the camera is pushed against the new
    // limit at once.
    Anchored().SetAnchorId(Id(1));
    Frames(90);
    EXPECT_NEAR(Degrees(Anchored().LookDirection(), Anchored().RestDirection()), 10.0f, 0.1f) << "the anchor's";
    // Let go: back at 60 degrees a second, stopping on the rest direction.
    m_controller->axes[2].value = 0.0f;
    // 60 frames allow 120 degrees of return and about 10 are needed, so an overshoot would have
    // time to show.
    Frames(60);
    EXPECT_LT(Degrees(Anchored().LookDirection(), Anchored().RestDirection()), 1e-2f);
    // A return request springs back even with the stick held.
    m_controller->axes[2].value = 1.0f;
    Frames(30);
    Anchored().RequestReturn();
    EXPECT_TRUE(Anchored().IsReturning());
    // The request stays in force after the view has arrived, until CancelReturn ends it; otherwise
    // the held stick would turn the camera away again.
    Frames(30);
    EXPECT_LT(Degrees(Anchored().LookDirection(), Anchored().RestDirection()), 1e-2f);
    Anchored().CancelReturn();
    EXPECT_FALSE(Anchored().IsReturning());
}

TEST_F(AnchoredCameraTest, TheFieldOfViewWithEffectsStaysWithinItsBoundsAndARampOfZeroGivesTheFullRate) {
    Place({Anchor(0)});
    Anchored().SetAnchorId(Id(0));
    Frames(1);
    PlayerCamera* block = GetPlayerCameraBlock(PlayerManager::GetPlayer(0));
    ASSERT_NE(block, nullptr);
    // Its address is all that is used, to mark the effect slot as running. Being static, it
    // outlives the slot's use of it.
    static const int kDefinition = 0;
    block->effects[0].Start(&kDefinition, 10.0f);
    block->effects[0].fieldOfViewOffset = 5.0f;
    // 1.047 + 5 is about 6.05, cut to the upper bound, which is pi less 0.1. With -5 the sum is
    // negative and the lower bound of 0.1 applies.
    EXPECT_FLOAT_EQ(Anchored().GetFov(), 3.041593f);
    block->effects[0].fieldOfViewOffset = -5.0f;
    EXPECT_FLOAT_EQ(Anchored().GetFov(), 0.1f);
    block->effects[0] = CameraEffectSlot{};
    EXPECT_NEAR(Anchored().GetFov(), 60.0f * kRad, 1e-5f);

    AnchoredRateRecord rate{};
    rate.curve = datagen::LinearByteCurve();
    rate.deadZone = 2.0f;
    rate.ramp = 0.0f;
    rate.maximum = 90.0f;
    EXPECT_EQ(CAMERA_AnchoredRate(rate, 1.0f * kRad), 0.0f) << "inside the dead zone";
    // With a ramp of 0 there is nothing to divide by, so the full 90 degrees a second apply as
    // soon as the dead zone ends.
    EXPECT_NEAR(CAMERA_AnchoredRate(rate, 2.0f * kRad), 90.0f * kRad, 1e-5f) << "at it: the curve's end";
    rate.ramp = 28.0f;
    // (16 - 2) / 28 is 0.5, and half of 90 is 45. The tolerance covers the byte curve, whose steps
    // are about 0.35 degrees a second here.
    EXPECT_NEAR(CAMERA_AnchoredRate(rate, 16.0f * kRad), 45.0f * kRad, 0.5f * kRad) << "half the ramp";
    rate.maximum = std::numeric_limits<float>::infinity();
    EXPECT_EQ(CAMERA_AnchoredRate(rate, 40.0f * kRad), 0.0f) << "a maximum that is no number turns nothing";
}

// ---- The follow-spline camera ----

constexpr uint32_t kFollowId = 0x0C05;
constexpr int32_t kFollowUnit = 6;

// The unit's level holds one path instead of anchors. SetUp gives the camera its own settings id,
// so the hero's default comes into play only where a test takes that id away.
class FollowSplineTest : public PlayerCamerasTest {
protected:
    void SetUp() override {
        PlayerCamerasTest::SetUp();
        datagen::SectionLayout layout = datagen::LayOutAnchoredCameraSettings(datagen::DemoAnchoredCameraSettings());
        // The record is the anchored camera's layout with the mode in its header replaced, so that
        // it counts as settings for this camera.
        layout.Put(offsetof(AnchoredCameraSettings, header), static_cast<int32_t>(kCameraModeFollowSpline));
        ASSERT_TRUE(LoadLayout(kFollowId, layout));
        Follow().SetSettingsId(static_cast<int32_t>(kFollowId));
        Follow().SetTarget(&hero.instance);
    }
    FollowSplineCamera& Follow() { return *static_cast<FollowSplineCamera*>(manager->GetCamera(kCameraModeFollowSpline)); }
    // A straight path along x, 500 from the hero's line, of `points` points 1,000 apart.
    void Place(uint8_t mode, uint8_t flags, int32_t points = 3, float step = 25.0f) {
        // The limits of 10 degrees take effect only with the flag for them. The step is the most
        // the camera moves in one frame, in units.
        datagen::CameraFollowPathSpec path;
        path.record.progressMode = mode;
        path.record.maxStep = step;
        path.record.yawLimit = 10.0f;
        path.record.pitchLimit = 10.0f;
        path.record.flags = flags;
        for (int32_t i = 0; i < points; ++i)
            path.points.push_back(datagen::CameraKey(1000.0f * static_cast<float>(i), -500.0f, 150.0f, 1000.0f));
        datagen::LevelSpec spec;
        spec.cameraFollowPaths = {path};
        unit.Load(spec);
        // The same packing as an anchor id, with path index 0 in the high bits. The reset has to
        // come after it, since it searches the path just set for the starting point.
        Follow().SetSpline(static_cast<uint32_t>(kFollowUnit));
        Follow().Reset();
    }
    void Frames(int32_t n) {
        for (int32_t i = 0; i < n; ++i) Follow().Update();
    }
    LoadedCameraUnit unit{0, kFollowUnit};
};

TEST_F(FollowSplineTest, FarFromItsPointItMovesExactlyTheMaximumStepAndResetSearchesTheWholePath) {
    hero.Stand(1200.0f, 0.0f, 0.0f);
    Place(0, 0);
    // The whole part counts the segment and the fraction the way along it: with points 1,000
    // apart, x = 1200 is 0.2 into segment 1.
    EXPECT_NEAR(Follow().Parameter(), 1.2f, 0.01f) << "the nearest point of the whole path";
    EXPECT_LT(Distance(Follow().GetEyePoint(), Vector4(1200.0f, -500.0f, 150.0f, 0.0f)), 5.0f);
    hero.Stand(1700.0f, 0.0f, 0.0f);
    const Vector4 before = Follow().Position();
    Frames(1);
    EXPECT_NEAR(Distance(Follow().Position(), before), 25.0f, 1e-3f);
    // The remaining way is about 475, or 19 steps of 25, so 40 frames leave time to settle.
    Frames(40);
    EXPECT_LT(Distance(Follow().Position(), Follow().Desired()), 1.0f + 1e-3f);
    EXPECT_NEAR(Follow().Parameter(), 1.7f, 0.01f);
}

TEST_F(FollowSplineTest, ProgressModesWithoutCameraMarkupKeepTheParameter) {
    hero.Stand(600.0f, 0.0f, 0.0f);
    Place(1, 0);
    EXPECT_NEAR(Follow().Parameter(), 0.6f, 0.01f) << "without markup the reset searches the path";
    hero.Stand(1800.0f, 0.0f, 0.0f);
    // The hero is now nearest to 1.8, so a search in these frames would show as a changed
    // parameter.
    Frames(10);
    EXPECT_NEAR(Follow().Parameter(), 0.6f, 0.01f) << "the parameter stays";
    // A path of one point holds it.
    Place(0, 0, 1);
    Frames(5);
    EXPECT_LT(Distance(Follow().Position(), Vector4(0.0f, -500.0f, 150.0f, 0.0f)), 1e-3f);
}

TEST_F(FollowSplineTest, WithoutASettingsIdItTakesThePlayersDefaultAndWithoutEitherItHolds) {
    hero.Stand(1200.0f, 0.0f, 0.0f);
    // Takes away the id that SetUp gave. With no default in the hero's data either, the camera has
    // no record to work from.
    Follow().SetSettingsId(-1);
    Place(0, 0);
    Frames(1);
    const Vector4 held = Follow().Position();
    Frames(3);
    EXPECT_LT(Distance(Follow().Position(), held), 1e-3f) << "no settings: the camera stays";
    hero.data->followSplineCameraSettingsId = static_cast<int32_t>(kFollowId);
    // The default is in the hero's data by now, and the reset lets the camera start again with it.
    Follow().Reset();
    Frames(1);
    EXPECT_NEAR(Follow().GetFov(), 60.0f * kRad, 1e-4f) << "the default's field of view";
}

TEST_F(FollowSplineTest, ALetGoLookBiasReturnsAtTheReturnRatesAndStopsOnTheTarget) {
    Controller();
    hero.Stand(1000.0f, 0.0f, 150.0f);
    Place(0, kFollowPathLookBias | kFollowPathBiasLimits);
    Frames(5);
    // Works out the angle between the view and the direction to the hero afresh at each call, as
    // both the view and the camera's position can change between frames.
    auto offTarget = [&] {
        const Vector4 toTarget(hero.instance.position.x - Follow().Position().x,
                               hero.instance.position.y - Follow().Position().y,
                               hero.instance.position.z - Follow().Position().z, 0.0f);
        const Vector4 view = Follow().ViewDirection();
        const float c = orb_dot(view, toTarget);
        return std::acos(std::clamp(c, -1.0f, 1.0f)) / kRad;
    };
    m_controller->axes[2].value = 1.0f;
    Frames(90);
    EXPECT_NEAR(offTarget(), 10.0f, 0.2f) << "the path's own limit";
    // Let go: the smoothed input dies away, then the view returns at 60
    // degrees a second (2 a frame) and stops on the target.
    m_controller->axes[2].value = 0.0f;
    float last = offTarget();
    for (int32_t i = 0; i < 120; ++i) {
        Frames(1);
        const float now = offTarget();
        // The check is one-sided: the angle may hold or grow while the input dies away, but it may
        // not shrink by more than one frame's return.
        EXPECT_LE(last - now, 2.0f + 0.05f) << "frame " << i;
        last = now;
    }
    EXPECT_LT(last, 0.01f) << "back on the target, not past it";
}

}  // namespace
