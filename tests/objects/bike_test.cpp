// The bike's ride model on flat ground: a 100 kg body on two wheels, driven
// through its step, its mode machine, its engine and gearbox, its timers, the
// tuning blend and the wobble.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/math/random.h"
#include "instance/record/instance.h"
#include "instance/model/instance_model_set.h"
#include "objects/vehicle/vehicle.h"
#include "physics/body.h"
#include "physics/geometry.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"
#include "box_body_fixture.h"

using qel::Vector3;

namespace {

// An endless floor at z = 0. A ray hits when it starts on or above the floor and ends on or below
// it; otherwise the hit record is left untouched.
bool FlatGround(const Vector3& start, const Vector3& end, VehicleGroundFilter, void*, uint8_t, VehicleGroundHit& hit) {
    if (start.z < 0.0f || end.z > 0.0f) return false;
    // Takes x and y from the start of the ray, which is the crossing point for a vertical ray:
    // from (1, 2, 5) down to (1, 2, -3) the hit is (1, 2, 0).
    hit.point = Vector3(start.x, start.y, 0.0f, 0.0f);
    hit.normal = Vector3(0.0f, 0.0f, 1.0f, 0.0f);
    return true;
}

// Counts the mode changes it is told of.
class CountingBike : public Bike {
public:
    using Bike::Bike;
    // Keeps the modes in the order they were told, so a test can check both that a change was
    // announced once and that a refused one was not announced.
    void OnModeChange(int32_t m) override { changes.push_back(m); }
    std::vector<int32_t> changes;
};

// The tests fill this by position, so the field order matters: Inputs{0, 1, 0, 1} is throttle and
// brake together with no steering.
struct Inputs {
    float steer = 0.0f;
    float throttle = 0.0f;
    uint8_t reverse = 0;
    uint8_t brake = 0;
};

// Each test gets its own world, chassis body and tuning, then makes a bike that refers to them by
// pointer. Tests either run a whole Step or set the bike's fields by hand and call one part of the
// ride model, which isolates that part from the rest of the step.
class BikeTest : public ::testing::Test {
protected:
    MultibodySystemImpl* world = nullptr;
    Body* body = nullptr;
    VehicleTuning tuning{};
    WheelDescriptor front{}, rear{};
    Instance owner{};

    void SetUp() override {
        MultibodyDesc d;
        world = MultibodySystem::Create(&d);
        body = CreateChassisBoxBody(world);
        tuning.topSpeed = 60.0f;
        tuning.minSpeed = 1.0f;
        tuning.launchTorque = 2.0f;
        tuning.lowSteerLimit = 30.0f;
        tuning.highSteerLimit = 10.0f;
        tuning.lowSteerRate = 3000.0f;
        tuning.highSteerRate = 600.0f;
        tuning.highSpeedFraction = 0.5f;
        tuning.frequency = 2.0f;
        tuning.dampingRatio = 0.5f;
        tuning.slopeAngle = 45.0f;
        tuning.tiltAngle = 30.0f;
        tuning.flagByte = kTuningAllowsCharge | kTuningAllowsStandTurn;
        // Gives 1, 1/2, 1/3 down to 1/6. All six entries are filled although three gears are in
        // use, because one test asks for more gears than the table holds.
        for (int32_t i = 0; i < 6; ++i) tuning.gearRatios[i] = 1.0f / static_cast<float>(i + 1);
        tuning.reverseRatio = 1.0f;
        // Gears count from 0, so the top gear is 2, with ratio 1/3.
        tuning.gearCount = 3;
        tuning.reverseTopSpeed = 10.0f;
        tuning.idleRate = 1000.0f;
        tuning.middleRate = 4000.0f;
        tuning.maxRate = 8000.0f;
        tuning.reverseRate = 1500.0f;
        tuning.launchStartRate = 3000.0f;
        tuning.launchTopRate = 6000.0f;
        // The three torques belong to the idle, middle and maximum rates: 10 at 1000, 30 at 4000
        // and 20 at 8000.
        tuning.torques[0] = 10.0f;
        tuning.torques[1] = 30.0f;
        tuning.torques[2] = 20.0f;
        // Lies far enough below the up-shift rate that a shift does not undo itself: 7000 in gear
        // 0 becomes 3500 in gear 1, still above 2000.
        tuning.downShiftRate = 2000.0f;
        tuning.upShiftRate = 6000.0f;
        tuning.maxLean = 30.0f;
        tuning.leanForce = 5.0f;
        tuning.reverseTorque = 8.0f;
        tuning.stuntSpeed = 20.0f;
        tuning.stuntUpperSpeed = 40.0f;
        tuning.donutSpeed = 10.0f;
        tuning.wheelCircumference = 20.0f;
        tuning.wobbleAmplitude = 10.0f;
        tuning.wobbleSwings = 3.0f;
        tuning.wobblePeriod = 1.0f;
        tuning.wobbleDivisor = 2.0f;
        tuning.wobbleCutOff = 100.0f;
        // In seconds: the first delay runs before the bike takes an idle pose, the second before a
        // random one.
        tuning.idleDelays[0] = 2.0f;
        tuning.idleDelays[1] = 3.0f;
        tuning.coastFadeTime = 1.0f;
        tuning.launchDuration = 1.0f;
        tuning.chargeTime = 1.0f;
        tuning.launchSpinUp = 1.0f;
        tuning.launchChargeSpin = 100.0f;
        tuning.reverseHoldTime = 0.5f;
        tuning.twoWheelFall = 10.0f;
        tuning.oneWheelFall = 5.0f;
        front.suspensionLength = rear.suspensionLength = 8.0f;
        front.stiffnessScale = rear.stiffnessScale = 1.0f;
        front.longitudinal = rear.longitudinal = 0.7f;
        front.lateral = rear.lateral = 0.9f;
        front.flags = kWheelSteered;
        rear.flags = kWheelTurnsPositive;
        // The rear wheel is the one given a share of the drive, so its spin alone sets the engine
        // rate in the gearbox tests.
        rear.driveShare = 1.0f;
        // The ground ray and the event log are shared by the whole process, so each test sets the
        // one and empties the other; TearDown takes the ray away again.
        VEHICLE_SetGroundRay(&FlatGround);
        INSTANCE_ClearEventLog();
    }
    // A test's bike is a local of the test body, so its destructor has already run while the world
    // was still there.
    void TearDown() override {
        VEHICLE_SetGroundRay(nullptr);
        MultibodySystem::Destroy(world);
    }
    // Front wheel ahead of the centre, rear behind, hubs 2 below it, radius 3.
    std::unique_ptr<CountingBike> MakeBike() {
        auto bike = std::make_unique<CountingBike>(&owner, world, &tuning, body, qel::kWorldUp, qel::kWorldForward);
        // The order of the calls fixes the slots: the front wheel is 0 and the rear is 1, which
        // the tests rely on when they index wheels and descriptors.
        bike->AddWheel(&front, Scaled(qel::kWorldForward, 20.0f) + Vector3(0, 0, -2, 0), 0.0f, 3.0f);
        bike->AddWheel(&rear, Scaled(qel::kWorldForward, -20.0f) + Vector3(0, 0, -2, 0), 0.0f, 3.0f);
        return bike;
    }
    static Vector3 Scaled(const Vector3& v, float s) { return qel::Vector3ScaledXYZ(v, s); }
    // Moves the body along its forward axis at `speed` tuning units.
    void SetSpeed(float speed) {
        // Tuning speeds are world speeds times the scale, hence the division. The whole velocity
        // is replaced, and a negative speed moves the bike backwards.
        body->SetLinearVelocity(Scaled(qel::kWorldForward, speed / VEHICLE_SpeedScale()));
    }
    // Time is counted in thirtieths of a second, so 30 is one second and the default of 1 is a
    // single frame.
    void Step(Bike& bike, const Inputs& in, float time = 1.0f, uint32_t clutch = 0) {
        bike.Step(time, in.steer, 0, in.throttle, in.reverse, in.brake, clutch);
    }
    static std::vector<int32_t> Events() {
        const InstanceEventLog& log = INSTANCE_GetEventLog();
        std::vector<int32_t> out;
        // Stops at kKept entries, so a longer count in the log cannot lead the loop past the calls
        // that were kept.
        for (int32_t k = 0; k < std::min(log.count, InstanceEventLog::kKept); ++k) out.push_back(log.calls[k].eventId);
        return out;
    }
};

TEST_F(BikeTest, ABornBikeIdlesUnposedWithItsReverseTimerOff) {
    auto bike = MakeBike();
    EXPECT_EQ(bike->engineRate, tuning.idleRate);
    // Minus one means no pose, because 0 is a real pose that the bike takes later.
    EXPECT_EQ(bike->idlePose, -1);
    EXPECT_EQ(bike->reverseTimer, -1.0f);
    EXPECT_EQ(bike->activeTuning, &tuning);
}

// The mode machine's transitions from a mode, the inputs and the speed.
TEST_F(BikeTest, ModesFollowTheTransitionTableAndRefusedModesKeepTheOldOne) {
    // The four flags go to UpdateMode in this order. By the rows' names the first is the throttle,
    // the third the brake or button and the fourth the steering; the second is false in every row.
    struct Case {
        const char* name;
        int32_t from;
        float speed;
        bool T, R, B, S;
        uint8_t permissions;
        int32_t to;
    };
    const uint8_t all = kTuningAllowsCharge | kTuningAllowsStandTurn;
    // The speeds are picked around the tuning's limits: 0.5 is below minSpeed 1 and counts as
    // stopped, 5 is above it, and 30 lies between stuntSpeed 20 and stuntUpperSpeed 40. Rows with
    // permissions 0 repeat an earlier case and must stay in mode 3.
    const Case cases[] = {
        {"stopped, throttle: drive", 3, 0.0f, true, false, false, false, all, 6},
        {"stopped, steering alone: turn on the spot", 3, 0.0f, false, false, false, true, all, 9},
        {"stopped, steering alone, turning refused", 3, 0.0f, false, false, false, true, 0, 3},
        {"stopped, throttle and brake: charge", 3, 0.0f, true, false, true, false, all, 7},
        {"stopped, throttle and brake, charging refused", 3, 0.0f, true, false, true, false, 0, 3},
        {"stopped, throttle, button and steering: donut", 3, 0.0f, true, false, true, true, all, 10},
        {"stopped, rolling: coast", 3, 5.0f, false, false, false, false, all, 4},
        {"coasting, brake: brake", 4, 5.0f, false, false, true, false, all, 5},
        {"coasting, brake and steering fast: stunt", 4, 30.0f, false, false, true, true, all, 11},
        {"coasting, slow: stop", 4, 0.5f, false, false, false, false, all, 3},
        {"braking, released at speed: coast", 5, 5.0f, false, false, false, false, all, 4},
        {"driving, throttle off: by speed", 6, 5.0f, false, false, false, false, all, 4},
        {"driving, throttle, going backwards: brake", 6, -5.0f, true, false, false, false, all, 5},
        {"driving, brake: brake", 6, 5.0f, false, false, true, false, all, 5},
        {"released charge, throttle held: charge again", 8, 0.0f, true, false, false, false, all, 7},
        {"released charge, throttle off: stop", 8, 0.0f, false, false, false, false, all, 3},
        {"reversing, nothing held: by speed", 2, -5.0f, false, false, false, false, all, 4},
        {"donut, buttons released: drive", 10, 0.0f, true, false, false, true, all, 6},
        {"donut, steering released: stop", 10, 0.0f, true, false, true, false, all, 3},
        {"stunt, steering released with a button: stop", 11, 30.0f, false, false, true, false, all, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tuning.flagByte = c.permissions;
        auto bike = MakeBike();
        // Writing the field directly tells nobody, so the list of changes is still empty when
        // UpdateMode runs.
        bike->mode = c.from;
        SetSpeed(c.speed);
        bike->UpdateMode(c.T, c.R, c.B, c.S);
        EXPECT_EQ(bike->mode, c.to);
        // The list must hold exactly the final mode, which also rules out passing through another
        // mode on the way.
        if (c.to == c.from) EXPECT_TRUE(bike->changes.empty());
        else EXPECT_EQ(bike->changes, std::vector<int32_t>{c.to});
    }
}

TEST_F(BikeTest, SteeringBelowTheDeadBandIsNoSteering) {
    // The limit is 0.0001 in either direction: half of it is ignored with both signs, while 0.001
    // starts a turn on the spot.
    for (const float steer : {0.00005f, -0.00005f, 0.001f}) {
        SCOPED_TRACE(steer);
        auto bike = MakeBike();
        bike->mode = kVehicleModeStopped;
        Step(*bike, Inputs{steer});
        EXPECT_EQ(bike->mode, std::fabs(steer) >= 0.0001f ? kBikeModeStandTurn : kVehicleModeStopped);
    }
}

TEST_F(BikeTest, HoldingReverseWhileStoppedReversesOnlyAfterTheHoldTime) {
    auto bike = MakeBike();
    bike->mode = kVehicleModeStopped;
    Step(*bike, Inputs{0, 0, 1, 0}, 9.0f);   // 0.3 s
    EXPECT_EQ(bike->mode, kVehicleModeStopped);
    EXPECT_FLOAT_EQ(bike->reverseTimer, 0.3f);
    // Brings the hold to 0.6 s, past the 0.5 s of reverseHoldTime. The timer goes back to -1, its
    // off value, once the mode has changed.
    Step(*bike, Inputs{0, 0, 1, 0}, 9.0f);
    EXPECT_EQ(bike->mode, kBikeModeReversing);
    EXPECT_EQ(bike->reverseTimer, -1.0f);
    EXPECT_EQ(bike->engineRate, tuning.reverseRate);
}

TEST_F(BikeTest, ThrottleWithTheButtonsReleasedLaunchesAndReleasingTheThrottleFirstStops) {
    {
        auto bike = MakeBike();
        bike->mode = kVehicleModeStopped;
        // Throttle and brake together at standstill enter the charging mode in this step; the
        // timer and the spin are checked after one more.
        Step(*bike, Inputs{0, 1, 0, 1});
        ASSERT_TRUE(bike->flags & kVehicleLaunchCharging);
        ASSERT_EQ(bike->mode, kBikeModeCharging);
        Step(*bike, Inputs{0, 1, 0, 1});
        EXPECT_GT(bike->chargeTimer, 0.0f);
        EXPECT_GT(bike->launchSpin, 0.0f);
        EXPECT_NE(std::find(Events().begin(), Events().end(), kBikeEventLaunchCharge), Events().end());
        // Letting go of the brake with the throttle still held turns the charge into a running
        // launch.
        Step(*bike, Inputs{0, 1, 0, 0});
        EXPECT_EQ(bike->mode, kBikeModeDriving);
        EXPECT_TRUE(bike->flags & kVehicleLaunchRunning);
        EXPECT_FALSE(bike->flags & kVehicleLaunchCharging);
    }
    {
        auto bike = MakeBike();
        bike->mode = kVehicleModeStopped;
        Step(*bike, Inputs{0, 1, 0, 1});
        // Here the throttle goes first while the brake stays on, so the charge is dropped: no
        // launch flag remains and the timer is 0 again.
        Step(*bike, Inputs{0, 0, 0, 1});
        EXPECT_EQ(bike->mode, kVehicleModeStopped);
        EXPECT_FALSE(bike->flags & (kVehicleLaunchCharging | kVehicleLaunchRunning));
        EXPECT_EQ(bike->chargeTimer, 0.0f);
    }
}

TEST_F(BikeTest, CoastingOutOfReverseGivesNoDriveUntilTheFadeIsReset) {
    auto bike = MakeBike();
    bike->mode = kBikeModeReversing;
    SetSpeed(5.0f);
    Step(*bike, Inputs{});
    ASSERT_EQ(bike->mode, kBikeModeCoasting);
    // Minus one marks a coast that came out of reverse. It must survive further coasting steps, or
    // the bike would be given drive.
    EXPECT_EQ(bike->coastFade, -1.0f);
    // Set again before the step, so that the speed is 5 whatever the last step did to the body.
    SetSpeed(5.0f);
    Step(*bike, Inputs{});
    EXPECT_EQ(bike->mode, kBikeModeCoasting);
    EXPECT_EQ(bike->coastFade, -1.0f);
    EXPECT_EQ(qel::Vector3Length(bike->driveSum), 0.0f);
    // Another mode resets the fade; coasting then fades the drive in time.
    bike->mode = kBikeModeDriving;
    SetSpeed(5.0f);
    Step(*bike, Inputs{0, 1});
    EXPECT_EQ(bike->coastFade, 0.0f);
}

TEST_F(BikeTest, DonutAndStuntSidesNeedSteeringPastHalf) {
    // One value below the limit of 0.5 and one past it on each side: 0.4 ends the donut, 0.6 picks
    // side 1 and -0.6 picks side 2.
    for (const float steer : {0.4f, 0.6f, -0.6f}) {
        SCOPED_TRACE(steer);
        auto bike = MakeBike();
        bike->mode = kVehicleModeDonut;
        bike->DonutStep(steer);
        if (std::fabs(steer) > 0.5f) {
            EXPECT_EQ(bike->mode, kVehicleModeDonut);
            EXPECT_EQ(bike->stuntSide, steer > 0.0f ? 1 : 2);
            EXPECT_TRUE(bike->flags & kBikeDonut);
        } else {
            EXPECT_EQ(bike->mode, kVehicleModeStopped);
            EXPECT_EQ(bike->stuntSide, 0);
            EXPECT_FALSE(bike->flags & kBikeDonut);
        }
        auto stunt = MakeBike();
        stunt->mode = kVehicleModeStunt;
        stunt->StuntStep(steer);
        EXPECT_EQ((stunt->flags & kBikeStuntForce) != 0, std::fabs(steer) > 0.5f);
    }
}

TEST_F(BikeTest, ADonutBelowItsSpeedSpinsAboutAnAnchorBodyThatGoesWithTheDonut) {
    tuning.anchorOffset[0] = 15.0f;
    tuning.anchorOffset[1] = 30.0f;
    tuning.donutMaximum = 40.0f;
    tuning.anchorSpinUp = 10.0f;
    auto bike = MakeBike();
    bike->mode = kVehicleModeDonut;
    // Set by hand because DonutStep is called on its own here, outside a Step.
    bike->frameTime = 1.0f / 30.0f;
    // The body is at rest, below donutSpeed 10, so the donut begins with the anchor phase.
    bike->DonutStep(0.8f);
    ASSERT_TRUE(bike->flags & kBikeAnchorPhase);
    ASSERT_NE(bike->anchorBody, nullptr);
    EXPECT_STREQ(bike->anchorBody->GetName(), "Donut Anchor Body");
    EXPECT_NE(bike->anchorJoint, nullptr);
    // Grows by anchorSpinUp at this frame time: 10 after the first call and 20 after the second.
    EXPECT_FLOAT_EQ(bike->anchorMass, 10.0f);
    // Steering to the positive side puts the anchor at minus anchorOffset[0].
    EXPECT_FLOAT_EQ(bike->anchorLocal.x, -15.0f);
    bike->DonutStep(0.8f);
    EXPECT_FLOAT_EQ(bike->anchorMass, 20.0f);
    // The anchor is not removed by the change of mode itself; the next DonutStep sees the new mode
    // and takes away the body and the flags.
    bike->mode = kBikeModeDriving;
    bike->DonutStep(0.0f);
    EXPECT_EQ(bike->anchorBody, nullptr);
    EXPECT_FALSE(bike->flags & (kBikeAnchorPhase | kBikeDonut));
}

TEST_F(BikeTest, ABodyDestroyedFirstTakesTheLeanAndAnchorJointsAndTheBikeForgetsThem) {
    auto bike = MakeBike();
    bike->mode = kVehicleModeDonut;
    // Makes the anchor joint; the Step that follows makes the lean joint, so both exist when the
    // body goes.
    bike->DonutStep(0.8f);
    Step(*bike, Inputs{0.8f, 1, 0, 1});
    ASSERT_NE(bike->leanJoint, nullptr);
    ASSERT_NE(bike->anchorJoint, nullptr);
    // Destroying a body also destroys the joints attached to it. The bike's own pointers must be
    // null afterwards, or its destructor would destroy those joints a second time.
    world->DestroyBody(body);
    EXPECT_EQ(bike->leanJoint, nullptr);
    EXPECT_EQ(bike->anchorJoint, nullptr);
    // The joint pointers were nulled for the bike, but its body pointer still names the destroyed
    // body and is cleared here before the bike is reset.
    bike->body = nullptr;
    bike.reset();   // nothing left to destroy twice
}

// ---- engine and gearbox ---------------------------------------------------------------

TEST_F(BikeTest, TheTorqueCurvePassesThroughItsThreePointsAndIsCutAboveTheMaximum) {
    auto bike = MakeBike();
    bike->mode = kBikeModeDriving;
    const float factor = bike->FinalDriveFactor();
    ASSERT_GT(factor, 0.0f);
    // speedFor below turns the engine rate formula round: it divides the wanted rate by the
    // factor, this ratio and the constant, then multiplies by the wheel radius 3 to get a body
    // speed.
    const float ratio = tuning.gearRatios[0];
    // The rear wheel's spin alone gives the engine rate.
    auto speedFor = [&](float rate) { return rate / (factor * ratio) / 286.478882f * 3.0f; };
    // The last point sits just under the maximum, since above it the torque is cut to 0 and the
    // curve's end could not be read.
    const struct {
        float rate, torque;
    } points[] = {{tuning.idleRate, tuning.torques[0]}, {tuning.middleRate, tuning.torques[1]},
                  {tuning.maxRate * 0.99999f, tuning.torques[2]}};
    for (const auto& p : points) {
        SCOPED_TRACE(p.rate);
        // DriveForce can change the gear, and the speeds from speedFor are right for the ratio of
        // gear 0.
        bike->gear = 0;
        bike->wheels[1].hubOrientation = body->GetOrientation();
        body->SetLinearVelocity(Scaled(qel::kWorldForward, speedFor(p.rate)));
        const float force = bike->DriveForce(qel::kWorldForward, 0);
        EXPECT_NEAR(bike->engineRate, p.rate, p.rate * 1e-4f);
        EXPECT_NEAR(force, p.torque * 87.1111145f * factor * ratio, std::fabs(p.torque * 87.1111145f * factor) * 2e-3f);
    }
    bike->gear = 0;
    // Ten percent over the maximum would be a rate of 8800. The force drops to 0 and the stored
    // rate stays at 8000.
    body->SetLinearVelocity(Scaled(qel::kWorldForward, speedFor(tuning.maxRate * 1.1f)));
    EXPECT_EQ(bike->DriveForce(qel::kWorldForward, 0), 0.0f);
    EXPECT_EQ(bike->engineRate, tuning.maxRate);
}

TEST_F(BikeTest, GearsShiftWithTheirEventsAndReverseResetsTheGear) {
    auto bike = MakeBike();
    bike->mode = kBikeModeDriving;
    const float factor = bike->FinalDriveFactor();
    // Sets the body speed at which the engine turns at the given rate in the given gear, so the
    // gear passed has to be the one the bike is in.
    auto spinAt = [&](float rate, int32_t gear) {
        body->SetLinearVelocity(Scaled(qel::kWorldForward, rate / (factor * tuning.gearRatios[gear]) / 286.478882f * 3.0f));
    };
    // Shift mode 1 shifts up only with the clutch's low byte.
    bike->shiftMode = 1;
    spinAt(7000.0f, 0);
    // The value is not zero but its low byte is, so it must not count as the clutch.
    bike->DriveForce(qel::kWorldForward, 0x100);
    EXPECT_EQ(bike->gear, 0);
    EXPECT_FALSE(bike->flags & kBikeGearChanged);
    bike->DriveForce(qel::kWorldForward, 1);
    EXPECT_EQ(bike->gear, 1);
    EXPECT_TRUE(bike->flags & kBikeGearChanged);
    // The last shift halved the ratio, so the same road speed would now give 3500; the speed is
    // raised to reach 7000 again in gear 1.
    spinAt(7000.0f, 1);
    bike->DriveForce(qel::kWorldForward, 1);
    EXPECT_EQ(bike->gear, 2);
    // The top gear (count 3) goes no higher.
    spinAt(7000.0f, 2);
    bike->DriveForce(qel::kWorldForward, 1);
    EXPECT_EQ(bike->gear, 2);
    // Below downShiftRate 2000. Shifting down works with the clutch at 0, unlike shifting up in
    // this mode.
    spinAt(1500.0f, 2);
    bike->DriveForce(qel::kWorldForward, 0);
    EXPECT_EQ(bike->gear, 1);
    EXPECT_TRUE(bike->flags & kBikeShiftedDown);
    spinAt(1500.0f, 1);
    bike->DriveForce(qel::kWorldForward, 0);
    EXPECT_EQ(bike->gear, 0);
    // Four shifts give four events in order; the two refused ones leave nothing in the log.
    EXPECT_EQ(Events(), (std::vector<int32_t>{kBikeEventGear0To1, kBikeEventGear1To2, kBikeEventGear2To1,
                                              kBikeEventGear1To0}));
    // Reverse drives backwards with the reverse torque, in gear 0.
    bike->gear = 2;
    bike->mode = kBikeModeReversing;
    body->SetLinearVelocity(Vector3());
    const float force = bike->DriveForce(qel::kWorldForward, 0);
    EXPECT_EQ(bike->gear, 0);
    EXPECT_LT(force, 0.0f);
    EXPECT_FLOAT_EQ(force, -(tuning.reverseTorque * 87.1111145f * bike->FinalDriveFactor() * tuning.gearRatios[0]));
}

TEST_F(BikeTest, AGearCountOutsideOneToSixNeverReadsPastTheRatioTable) {
    for (const int32_t count : {0, -3, 7, 1000}) {
        SCOPED_TRACE(count);
        tuning.gearCount = count;
        auto bike = MakeBike();
        bike->mode = kBikeModeDriving;
        const float factor = bike->FinalDriveFactor();
        EXPECT_TRUE(std::isfinite(factor));
        // A count below 1 is read as one gear and a count above 6 as six, so the top gear's ratio
        // is entry 0 or entry 5.
        const float top = tuning.gearRatios[count < 1 ? 0 : 5];
        // The factor is chosen so that the engine reaches maxRate at topSpeed in the top gear: the
        // maximum rate over the wheel's rate at that speed times the top ratio.
        EXPECT_FLOAT_EQ(factor, tuning.maxRate / ((286.478882f * (tuning.topSpeed * (1.0f / VEHICLE_SpeedScale())) /
                                                   (rear.driveShare * 3.0f)) * top));
        // Begins on the last entry with the clutch pressed, where one more shift up would leave
        // the table.
        bike->gear = 5;
        body->SetLinearVelocity(Scaled(qel::kWorldForward, 50.0f));
        EXPECT_TRUE(std::isfinite(bike->DriveForce(qel::kWorldForward, 1)));
        EXPECT_LE(bike->gear, 5);
        EXPECT_TRUE(bike->gearCountReported);
    }
}

TEST_F(BikeTest, NoSharedDriveOrAZeroRatioGivesNoDrive) {
    {
        // With no share to divide by, the factor has to be 0 and not infinite.
        rear.driveShare = 0.0f;
        auto bike = MakeBike();
        bike->mode = kBikeModeDriving;
        EXPECT_EQ(bike->FinalDriveFactor(), 0.0f);
        EXPECT_EQ(bike->DriveForce(qel::kWorldForward, 0), 0.0f);
    }
    {
        // Put back to 1, so that the zero ratio is the one cause tested. Entry 2 is the top gear
        // of three, which the factor divides by.
        rear.driveShare = 1.0f;
        tuning.gearRatios[2] = 0.0f;
        auto bike = MakeBike();
        bike->mode = kBikeModeDriving;
        EXPECT_EQ(bike->FinalDriveFactor(), 0.0f);
        EXPECT_EQ(bike->DriveForce(qel::kWorldForward, 0), 0.0f);
    }
}

// ---- timers, landings and zero-time guards ---------------------------------------------------

TEST_F(BikeTest, TheIdlePoseIsZeroAfterTheFirstDelayAndThenDrawsFromRand) {
    auto bike = MakeBike();
    bike->mode = kVehicleModeStopped;
    Step(*bike, Inputs{}, 30.0f);   // 1 s
    EXPECT_EQ(bike->idlePose, -1);
    // Two seconds in all reach the first delay, and the pose becomes 0.
    Step(*bike, Inputs{}, 30.0f);
    EXPECT_EQ(bike->idlePose, 0);
    Step(*bike, Inputs{}, 30.0f);
    Step(*bike, Inputs{}, 30.0f);
    EXPECT_EQ(bike->idlePose, 0);
    // Draws the expected pose from a known seed, then seeds again so that the bike's own draw
    // gives the same number. That holds as long as the step draws nothing else before it.
    qel::SeedRand(1234);
    const int32_t expected = qel::Rand() % 5;
    qel::SeedRand(1234);
    Step(*bike, Inputs{}, 30.0f);
    EXPECT_EQ(bike->idlePose, expected);
    // The random pose lasts until the next step here, then the bike is back in pose 0.
    Step(*bike, Inputs{}, 30.0f);
    EXPECT_EQ(bike->idlePose, 0);
    bike->mode = kBikeModeDriving;
    // Leaving the stopped mode drops the pose and starts the idle timers over.
    Step(*bike, Inputs{0, 1});
    EXPECT_EQ(bike->idlePose, -1);
    EXPECT_EQ(bike->idleTimers[0], 0.0f);
}

TEST_F(BikeTest, TakingOffAndLandingOnBothWheelsTrackTheAirborneFlag) {
    auto bike = MakeBike();
    bike->mode = kBikeModeDriving;
    // No wheel down last step: airborne from here.
    body->SetPosition(Vector3(0, 0, 500));
    // The step judges by the contacts counted in the step before, so the test writes that count
    // before each step.
    bike->contactCount = 0;
    Step(*bike, Inputs{0, 1});
    EXPECT_TRUE(bike->flags & kVehicleAirborne);
    EXPECT_EQ(bike->fallStartZ, 500.0f);
    // One wheel down keeps it airborne; two end it.
    body->SetPosition(Vector3(0, 0, 12));
    bike->contactCount = 1;
    // Set again so that the check below shows one touching wheel clearing the start height while
    // the airborne flag stays.
    bike->fallStartZ = 500.0f;
    Step(*bike, Inputs{0, 1});
    EXPECT_TRUE(bike->flags & kVehicleAirborne);
    EXPECT_EQ(bike->fallStartZ, 0.0f);
    bike->contactCount = 2;
    Step(*bike, Inputs{0, 1});
    EXPECT_FALSE(bike->flags & kVehicleAirborne);
}

TEST_F(BikeTest, ZeroTimesAndZeroTuningsGiveRatiosOfZeroNeverNaN) {
    // These five tunings are limits, times or speeds that ratios are built on, so each zero here
    // would turn a plain division into infinity or NaN.
    tuning.lowSteerLimit = 0.0f;
    tuning.chargeTime = 0.0f;
    tuning.launchSpinUp = 0.0f;
    tuning.coastFadeTime = 0.0f;
    tuning.topSpeed = 0.0f;
    tuning.leanSpeedScale = 1.0f;
    auto bike = MakeBike();
    bike->mode = kVehicleModeStopped;
    // Two charging steps with full steering, then the launch with the steering reversed, then the
    // throttle off with half steering.
    const Inputs sequence[] = {{1.0f, 1, 0, 1}, {1.0f, 1, 0, 1}, {-1.0f, 1, 0, 0}, {0.5f, 0, 0, 0}};
    // The same bike runs the sequence with no time passing and then with normal time, so anything
    // bad stored in the first round would show up in the second.
    for (const float time : {0.0f, 1.0f}) {
        for (const Inputs& in : sequence) {
            Step(*bike, in, time);
            EXPECT_TRUE(std::isfinite(bike->steerAngle));
            EXPECT_TRUE(std::isfinite(bike->engineRate));
            EXPECT_TRUE(std::isfinite(bike->launchSpin));
            EXPECT_TRUE(std::isfinite(bike->driveMagnitude));
            EXPECT_TRUE(std::isfinite(bike->currentLean));
            EXPECT_EQ(bike->steerAngle, 0.0f);
            if (bike->leanJoint != nullptr) {
                EXPECT_TRUE(std::isfinite(bike->leanJoint->motor[0].velocity));
                // The motor's speed is an angle over time, so a step of zero time must give 0.
                if (time == 0.0f) EXPECT_EQ(bike->leanJoint->motor[0].velocity, 0.0f);
            }
        }
    }
    bike->mode = kBikeModeCoasting;
    bike->coastFade = 0.0f;
    Step(*bike, Inputs{}, 1.0f);
    EXPECT_TRUE(std::isfinite(bike->coastFade));
}

TEST_F(BikeTest, TheLeanJointLivesOneStepAndLeansAgainstTheSteering) {
    tuning.leanSteerRatio = 0.0f;
    auto bike = MakeBike();
    bike->mode = kBikeModeDriving;
    // Both wheels count as down, so the bike leans as one riding on the ground.
    bike->contactCount = 2;
    Step(*bike, Inputs{1.0f, 1});
    ASSERT_NE(bike->leanJoint, nullptr);
    // The joint belongs to this step alone, so its motor is read before the next Step replaces it.
    Joint* first = bike->leanJoint;
    EXPECT_EQ(first->motor[0].maxForce, tuning.leanForce * 87.1111145f);
    // Steering right leans toward negative angles from upright.
    EXPECT_LT(first->motor[0].velocity, 0.0f);
    Step(*bike, Inputs{1.0f, 1});
    EXPECT_NE(bike->leanJoint, nullptr);
}

// ---- the tuning blend and the wobble ----------------------------------------------------------

TEST_F(BikeTest, TheTuningBlendsItsFloatFieldsAndEndsOnTheEntry) {
    auto bike = MakeBike();
    // Starts as a copy, so the fields changed below are the ones that differ: some floats, which
    // blend, and some whole numbers and flags, which must not.
    VehicleTuning entry = tuning;
    entry.topSpeed = 100.0f;
    entry.idleRate = 2000.0f;
    entry.stuntRise[1] = 4.0f;
    entry.reverseHoldTime = 2.5f;
    entry.gearCount = 6;
    entry.trackLength = 99;
    entry.flagByte = 0;
    entry.materialId = 7;
    WheelDescriptor rearEntry = rear;
    rearEntry.lateral = 0.1f;
    // A null slot keeps that wheel's own descriptor, so the front wheel is untouched during and
    // after the blend.
    const WheelDescriptor* overrides[kVehicleWheelSlots] = {nullptr, &rearEntry};
    bike->ApplyMaterialEntry(&entry, 1.0f, overrides);
    ASSERT_TRUE(bike->flags & kBikeBlending);
    // While blending, the bike reads its own working copy, and the shared tuning is not written
    // to.
    EXPECT_EQ(bike->activeTuning, &bike->workingTuning);
    // The first call blends at t = 0 and the second at t = 0.5, so a blend of one second takes
    // three calls of half a second.
    bike->BlendTuning(0.5f);
    bike->BlendTuning(0.5f);   // t = 0.5
    const VehicleTuning& w = bike->workingTuning;
    // Halfway between 60 and 100. In the same way the hold time goes from 0.5 to 1.5 on its way to
    // 2.5, and the rear wheel's lateral friction from 0.9 to 0.5 on its way to 0.1.
    EXPECT_FLOAT_EQ(w.topSpeed, 80.0f);
    EXPECT_FLOAT_EQ(w.idleRate, 1500.0f);
    EXPECT_FLOAT_EQ(w.stuntRise[1], 2.0f);
    EXPECT_FLOAT_EQ(w.reverseHoldTime, 1.5f);
    EXPECT_FLOAT_EQ(w.lowSteerLimit, tuning.lowSteerLimit);
    EXPECT_EQ(w.gearCount, tuning.gearCount);
    EXPECT_EQ(w.trackLength, tuning.trackLength);
    EXPECT_EQ(w.flagByte, tuning.flagByte);
    EXPECT_EQ(w.materialId, tuning.materialId);
    EXPECT_FLOAT_EQ(bike->descriptors[1]->lateral, 0.5f);
    EXPECT_EQ(bike->descriptors[0], &front);
    bike->BlendTuning(0.5f);
    EXPECT_FALSE(bike->flags & kBikeBlending);
    // At the end the bike points at the entry itself, so its gear count and flags take effect now,
    // all at once.
    EXPECT_EQ(bike->activeTuning, &entry);
    EXPECT_EQ(bike->descriptors[1], &rearEntry);
    EXPECT_EQ(bike->descriptors[0], &front);
}

TEST_F(BikeTest, ABlendTimeOfZeroTakesTheEntryAtOnce) {
    auto bike = MakeBike();
    VehicleTuning entry = tuning;
    entry.topSpeed = 100.0f;
    bike->ApplyMaterialEntry(&entry, 0.0f);
    // One call is enough: a time of 0 counts as finished and is not divided by.
    bike->BlendTuning(1.0f);
    EXPECT_FALSE(bike->flags & kBikeBlending);
    EXPECT_EQ(bike->activeTuning, &entry);
    EXPECT_EQ(bike->ActiveTuning()->topSpeed, 100.0f);
}

TEST_F(BikeTest, AWobbleSwingsToTheHitSideAndCountsItsSwingsDown) {
    for (const float heading : {0.0f, -0.5f, 0.5f}) {
        SCOPED_TRACE(heading);
        auto bike = MakeBike();
        bike->StartWobble(true, heading, 8.0f);
        // A heading of exactly 0 falls on the same side as a negative one.
        EXPECT_EQ((bike->flags & kBikeWobbleSide) != 0, heading > 0.0f);
        EXPECT_TRUE(bike->flags & kBikeWobbleTrigger);
        EXPECT_TRUE(bike->flags & kBikeWobbleRunning);
    }
    auto bike = MakeBike();
    bike->StartWobble(true, 0.0f, 8.0f);
    // Half the wobble period, so two steps make one swing.
    bike->frameTime = 0.5f;
    bike->contactCount = 2;
    const uint32_t side = bike->flags & kBikeWobbleSide;
    // The first step uses up the trigger and loads the three swings. The factor of 4 is the
    // strength 8 over the divisor 2.
    bike->WobbleStep();
    EXPECT_FALSE(bike->flags & kBikeWobbleTrigger);
    EXPECT_EQ(bike->wobbleSwings, 3.0f);
    EXPECT_FLOAT_EQ(bike->wobbleFactor, 4.0f);
    ASSERT_NE(bike->leanJoint, nullptr);
    EXPECT_EQ(bike->leanJoint->motor[0].maxForce, 3.40282347e+38f);
    bike->WobbleStep();   // one period
    EXPECT_EQ(bike->wobbleSwings, 2.0f);
    EXPECT_NE(bike->flags & kBikeWobbleSide, side);
    // Four more steps are two more swings, which takes the count from 2 to 0. The wobble still
    // runs at that point, and the next step ends it.
    for (int32_t i = 0; i < 4; ++i) bike->WobbleStep();
    EXPECT_EQ(bike->wobbleSwings, 0.0f);
    EXPECT_TRUE(bike->flags & kBikeWobbleRunning);
    bike->WobbleStep();
    EXPECT_FALSE(bike->flags & kBikeWobbleRunning);
    // A second hit while a wobble runs keeps its side.
    bike->flags |= kBikeWobbleRunning | kBikeWobbleSide;
    // A heading of -1 would clear the side flag on a fresh wobble, so the flag still being set
    // shows that the running one was kept.
    bike->StartWobble(true, -1.0f, 1.0f);
    EXPECT_TRUE(bike->flags & kBikeWobbleSide);
}

TEST_F(BikeTest, StuntAndDonutFrictionsBlendTowardTheirTargets) {
    tuning.stuntBlendTime = 1.0f;
    tuning.stuntFront[0] = 0.1f;
    tuning.stuntFront[1] = 0.3f;
    auto bike = MakeBike();
    EXPECT_EQ(bike->GetLongitudinalFriction(&front), front.longitudinal);
    bike->flags |= kBikeStuntForce;
    bike->frameTime = 0.5f;
    // Reading the front wheel's longitudinal friction moves the timer on by the frame time, to 0.5
    // of the 1 s blend: 0.7 goes halfway to 0.1, which is 0.4.
    EXPECT_FLOAT_EQ(bike->GetLongitudinalFriction(&front), 0.7f + (0.1f - 0.7f) * 0.5f);
    // The lateral read uses the timer as the longitudinal read left it and does not advance it, so
    // it gives 0.6, halfway from 0.9 to 0.3.
    EXPECT_FLOAT_EQ(bike->GetLateralFriction(&front), 0.9f + (0.3f - 0.9f) * 0.5f);
    // Rear-wheel reads do not advance the timer.
    bike->GetLongitudinalFriction(&rear);
    EXPECT_FLOAT_EQ(bike->stuntTimer, 0.5f);
    // Two more reads would bring the timer to 1.5, but it stops at the blend time of 1.
    bike->GetLongitudinalFriction(&front);
    bike->GetLongitudinalFriction(&front);
    EXPECT_FLOAT_EQ(bike->stuntTimer, 1.0f);
}

}  // namespace

TEST_F(BikeTest, TheModelReadsTheWheelPhaseAndTheImpactAccumulatorsEachStep) {
    InstanceModelSet set;
    owner.modelSet = &set;
    auto bike = MakeBike();
    bike->mode = kVehicleModeStopped;
    // An impact of 0.5 and 0 must reach the model as 0.5, 0.5, 0, 0 in the second parameter.
    bike->AddImpact(0.5f, 0.0f);
    // Charging spins the rear wheel up, so the phase moves off 0.
    Step(*bike, Inputs{0, 1, 0, 1});
    Step(*bike, Inputs{0, 1, 0, 1});
    ASSERT_GT(bike->wheelPhase, 0.0f);
    EXPECT_EQ(set.parameters[0].x, bike->wheelPhase);
    EXPECT_EQ(set.parameters[0].y, 0.0f);
    EXPECT_EQ(set.parameters[0].z, 0.0f);
    EXPECT_EQ(set.parameters[0].w, 0.0f);
    EXPECT_EQ(set.parameters[1].x, 0.5f);
    EXPECT_EQ(set.parameters[1].y, 0.5f);
    EXPECT_EQ(set.parameters[1].z, 0.0f);
    EXPECT_EQ(set.parameters[1].w, 0.0f);
    // A bike whose joints were released rides no more and leaves the model alone.
    const qel::Vector4 before = set.parameters[0];
    bike->ReleaseJoints();
    Step(*bike, Inputs{0, 1, 0, 1});
    EXPECT_EQ(set.parameters[0].x, before.x);
    // The owner is a member of the fixture and outlives the local set, so the pointer is cleared
    // before the set goes.
    owner.modelSet = nullptr;
}
