// Family 40, the spline vehicle: its messages, its path drive and what ends it.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "anim/anim_component.h"
#include "core/tracker/game_tracker.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "datagen/animation_writer.h"
#include "datagen/object_writer.h"
#include "camera/camera_view.h"
#include "core/math/matrix.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "instance/path_fixture.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/spline_player.h"
#include "objects/vehicle/nearby_family_link.h"
#include "objects/family/object_anim.h"
#include "objects/vehicle/spline_vehicle.h"
#include "objects/vehicle/vehicle.h"
#include "physical_birth_fixture.h"
#include "physics/body.h"
#include "physics/contact.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"
#include "support/test_players.h"

namespace {

using path_test::CurveSpec;
using path_test::PathData;
using path_test::PathKeySpec;
using path_test::Positions;
using qel::Vector3;

// Query answers come back as machine words, so this reads one as a signed number. A word with all
// bits set becomes -1, which lets the tests compare against -1. On a 64-bit build 0xFFFFFFFF also
// reads as -1, since only the low 32 bits are kept.
int32_t Int(uintptr_t word) { return static_cast<int32_t>(static_cast<intptr_t>(word)); }

// A straight path 1000 long along x.
CurveSpec StraightTrack() {
    // The two keys are numbered 0 and 1000 and also lie 1000 apart in x, so a position in x reads
    // directly as a place on the path: x = 500 is the middle, x = 1200 lies 200 past the end.
    CurveSpec c;
    c.keys = {PathKeySpec{{0, 0, 0}, 0.0f, {1000, 0, 0}, {1000, 0, 0}}, PathKeySpec{{1000, 0, 0}, 1000.0f, {}, {}}};
    return c;
}

// What the puller stand-in answers and hears.
struct PullerLog {
    // Starts at 1 because an answer of 0 is what makes a cart treat its puller as gone, so a
    // linked puller stays linked until a test changes this.
    uintptr_t query30 = 1;
    int32_t turns = 0;
    // Starts outside the 0 to 0.99 range that the tests expect, so a value that was never sent
    // can't pass for a real one.
    float lastTurn = -1.0f;
};
// The handlers are plain functions with no context of their own, so they share this one log. SetUp
// resets it between tests, but a test that loops over several pullers and counts turns must reset
// it itself.
PullerLog g_puller;
uintptr_t PullerQuery(Instance*, int32_t id) { return id == 1 ? 512 : id == 30 ? g_puller.query30 : 0; }
uintptr_t PullerMessage(Instance*, int32_t id, uintptr_t data) {
    // The data word is a pointer to a float that belongs to the sender. It is read here during the
    // call and only the value is kept, never the pointer. A null pointer isn't counted as a turn.
    if (id == kMessagePullerTurn && data != 0) {
        ++g_puller.turns;
        g_puller.lastTurn = *reinterpret_cast<const float*>(data);
    }
    return 0;
}

}  // namespace

// Base fixture for the family's tests. It puts a small loaded level into a stream slot so that
// carts can be born in it, and offers helpers that birth carts and pullers, hand out a path, move
// a body and call the path drive directly without stepping the world.
class SplineVehicleTest : public PhysicalBirthTest {
protected:
    // The stream slot holds a plain pointer to this record, so the record has to live as long as
    // the slot is in use. TearDown puts the old slot back before the fixture and this member are
    // destroyed.
    LevelRecord level{};
    StreamUnit saved;
    PathData track{Positions(StraightTrack())};

    void SetUp() override {
        // The base fixture goes first, so the values written below stand over whatever it sets.
        PhysicalBirthTest::SetUp();
        gGT.gameTimeMs = 1000;
        gGT.frameTime = 1.0f;
        level.version = kLevelRecordVersion;
        level.unitId = 21;
        level.killHeight = -500.0f;
        // The whole slot is copied before it is changed, and TearDown writes the copy back. Its
        // unit id has to match the level's, 21 in both places.
        StreamUnit* slot = STREAM_GetUnitSlot(5);
        saved = *slot;
        slot->unitId = 21;
        slot->loadState = kStreamUnitLoaded;
        slot->level = &level;
        g_puller = PullerLog{};
    }
    void TearDown() override {
        *STREAM_GetUnitSlot(5) = saved;
        PhysicalBirthTest::TearDown();
        // The game tracker is reset last, so the base teardown still runs with the values the test
        // used.
        gGT = GameTracker{};
    }

    // Each cart from this helper has the same name and the number 740 and is asked for at the
    // origin. A birth can give null, so callers check the result before they use it. Tests that
    // need carts apart from each other call BirthObject with their own positions and numbers.
    Instance* Cart(const datagen::ObjectDefinitionSpec& spec = datagen::SplineCartDefinition()) {
        return BirthObject(spec, Vector3(0, 0, 0), "cart", 740);
    }
    // The message lives on this function's stack, so it is gone once the post returns. The cart
    // has to take what it needs while it handles the message.
    static void GivePath(Instance* cart, LevelSplineData* path) {
        SplineVehicleTrackMessage message{path, 0};
        INSTANCE_PostMessage(cart, kMessageSplineVehicleTrack, reinterpret_cast<uintptr_t>(&message));
    }
    Instance* CartOnTrack(const datagen::ObjectDefinitionSpec& spec = datagen::SplineCartDefinition()) {
        Instance* cart = Cart(spec);
        if (cart != nullptr) GivePath(cart, track.data);
        return cart;
    }
    // Born as an ordinary cart 100 to the side, then given the handlers above in place of its own.
    // From then on its queries and messages go to the log, and the tests decide what it answers.
    Instance* Puller() {
        Instance* p = BirthObject(datagen::SplineCartDefinition(), Vector3(0, 100, 0), "puller", 741);
        if (p == nullptr) return nullptr;
        p->queryHandler = &PullerQuery;
        p->messageHandler = &PullerMessage;
        return p;
    }
    static Body* BodyOf(Instance* i) { return static_cast<Body*>(i->rigidBody); }
    // Calls the path drive once, as a joint callback, with a step of 1. This is not a pure read: a
    // call can also change the cart's target speed, zone, turn value and path end, so the number
    // of calls matters. The cart needs a motor joint, which it has only after it got a usable path
    // and until it detaches.
    static JointTarget Drive(Instance* cart) {
        JointTarget t;
        SplineVehiclePathDrive(&t, SPLINEVEHICLE_GetData(cart)->motorJoint, 1.0f);
        return t;
    }
    // Moves only the physics body, to y = 0 and at its present height. The instance's own position
    // isn't written here, so code that reads that position doesn't see the move.
    static void MoveTo(Instance* cart, float x) {
        Body* b = BodyOf(cart);
        b->SetPosition(Vector3(x, 0.0f, b->GetPosition().z));
    }
};

namespace {

}  // namespace

TEST_F(SplineVehicleTest, ACartIsBornIdleAndAPathGivesItAMotorJoint) {
    Instance* cart = Cart();
    ASSERT_NE(cart, nullptr);
    SplineVehicleData* data = SPLINEVEHICLE_GetData(cart);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->flags, kObjStateFlagsAtBirth);
    // This number is the largest finite float and stands for a drive without a force limit.
    EXPECT_EQ(data->driveForce, 3.40282347e+38f);
    EXPECT_EQ(data->pathEnd, 1);
    EXPECT_EQ(data->loopMode, 2);
    EXPECT_EQ(data->probeMode, 4);
    EXPECT_EQ(data->state, kSplineVehicleIdle);
    // Only the range and the whole number are checked, not an exact value. Tests that depend on
    // when a zone is chosen therefore write the timer themselves.
    EXPECT_GE(data->zoneTimer, 0.0f);
    EXPECT_LT(data->zoneTimer, 30.0f);
    EXPECT_EQ(data->zoneTimer, std::floor(data->zoneTimer));
    EXPECT_EQ(Int(INSTANCE_Query(cart, 248)), -1);
    EXPECT_EQ(Int(INSTANCE_Query(cart, 249)), -1);
    EXPECT_EQ(INSTANCE_Query(cart, 255), 1u) << "no motor joint";
    EXPECT_EQ(INSTANCE_Query(cart, 258), 0u) << "joint queries answer 0 without one";
    ASSERT_NE(BodyOf(cart), nullptr);

    GivePath(cart, track.data);
    ASSERT_NE(data->motorJoint, nullptr);
    EXPECT_EQ(data->motorJoint->GetType(), kJointCallback);
    EXPECT_EQ(data->state, kSplineVehicleDriving);
    EXPECT_EQ(INSTANCE_Query(cart, 255), 0u);
    EXPECT_EQ(data->targetSpeed, 100.0f) << "starts at the minimum speed";
    EXPECT_NE(data->path, track.data) << "the cart owns a copy of the path record";
    EXPECT_EQ(data->loopMode, 1) << "the settings' loop byte";

    // A path record without position and rotation curves detaches at once.
    PathData empty({CurveSpec{}, CurveSpec{}, CurveSpec{}});
    // This cart is already driving, so the new message has to end the running drive before it
    // finds that the new record holds nothing to follow. That is why the cart ends as finished and
    // not as idle.
    GivePath(cart, empty.data);
    EXPECT_EQ(data->motorJoint, nullptr);
    EXPECT_EQ(INSTANCE_Query(cart, 255), 1u);
    EXPECT_EQ(data->state, kSplineVehicleFinished) << "the old drive ended";
}

TEST_F(SplineVehicleTest, DriveForceMessagesSetTheDriveRecordsBounds) {
    Instance* cart = CartOnTrack();
    ASSERT_NE(cart, nullptr);
    SplineVehicleData* data = SPLINEVEHICLE_GetData(cart);
    ASSERT_NE(data->motorJoint, nullptr);
    // In the middle of the path neither the start nor the end handling of the drive plays a part,
    // so the force bounds come from the message alone.
    MoveTo(cart, 500.0f);
    // The message word is read as a signed number: zero is a real limit of no force, and any
    // negative number, -1 or -100000, lifts the limit. The bounds are symmetric, so 250 gives -250
    // to 250.
    const struct {
        intptr_t n;
        float force;
    } cases[] = {{250, 250.0f}, {0, 0.0f}, {-1, 3.40282347e+38f}, {-100000, 3.40282347e+38f}};
    for (const auto& c : cases) {
        INSTANCE_PostMessage(cart, 402, static_cast<uintptr_t>(c.n));
        EXPECT_EQ(data->driveForce, c.force) << c.n;
        const JointTarget t = Drive(cart);
        EXPECT_EQ(t.driveMaxForce, c.force) << c.n;
        EXPECT_EQ(t.driveMinForce, -c.force) << c.n;
        EXPECT_EQ(t.lateralMaxForce, 3.40282347e+38f) << "negative limits are unbounded";
    }
}

TEST_F(SplineVehicleTest, LoopMessagesSetTheEndModeOfThePositionAndRotationCurves) {
    CurveSpec rotation;
    rotation.form = kSplineFormLinear;
    rotation.present = true;
    rotation.keys = {PathKeySpec{{0, 0, 0}, 0.0f, {1, 0, 0}, {}}, PathKeySpec{{0, 0, 0}, 1000.0f, {1, 0, 0}, {}}};
    CurveSpec position = StraightTrack();
    // Both curves are marked present because this path is built from a list of three curves. The
    // third is left empty, so the checks below stop after the first two.
    position.present = true;
    PathData both({position, rotation, CurveSpec{}});
    Instance* cart = Cart();
    ASSERT_NE(cart, nullptr);
    GivePath(cart, both.data);
    // The rows run in order on one cart. The 0 after the 2 shows that a loop can be taken back,
    // and 3 and 7 show that an unknown value leaves the three mode bits at 0 while loopMode still
    // stores the raw number.
    const struct {
        uintptr_t value;
        uint8_t mode;
        bool wraps;
    } cases[] = {{2, kSplineModeLoop, true}, {0, kSplineModeOnce, false}, {1, kSplineModeOnce, false},
                 {3, 0, false},              {7, 0, false}};
    for (const auto& c : cases) {
        INSTANCE_PostMessage(cart, 403, c.value);
        EXPECT_EQ(SPLINEVEHICLE_GetData(cart)->loopMode, c.value);
        for (int32_t i = 0; i < 2; ++i) {
            // The check looks at the original path data, not at the cart's copy of the path
            // record. The copied record still refers to the same curves, so a loop message to one
            // cart changes the curves for whoever else uses them.
            const LevelSplineCurve* curve = both.data->curves[i].Get();
            EXPECT_EQ(curve->mode & 7, c.mode) << c.value << " curve " << i;
            EXPECT_EQ(PathCurve::Wraps(curve), c.wraps) << c.value << " curve " << i;
        }
    }
}

TEST_F(SplineVehicleTest, OnlyAPullerAnsweringZeroToQuery30CountsAsGone) {
    // The whole word counts, not its sign or its low half: -1 and 0xFFFFFFFF are both answers of a
    // puller that is still there, and only 0 means it has gone.
    const struct {
        uintptr_t answer;
        bool gone;
    } cases[] = {{1, false}, {static_cast<uintptr_t>(static_cast<intptr_t>(-1)), false}, {0xFFFFFFFFu, false},
                 {0, true}};
    for (const auto& c : cases) {
        Instance* cart = CartOnTrack();
        Instance* puller = Puller();
        ASSERT_NE(cart, nullptr);
        ASSERT_NE(puller, nullptr);
        INSTANCE_PostMessage(cart, 414, reinterpret_cast<uintptr_t>(puller));
        EXPECT_EQ(puller->attachment.parentInstance, cart);
        // Set after the link, and the row with 0 comes last, so no puller is linked while it
        // already answers 0. The next process call is what asks the question and acts on it.
        g_puller.query30 = c.answer;
        SplineVehicleProcess(cart);
        SplineVehicleData* data = SPLINEVEHICLE_GetData(cart);
        EXPECT_EQ(data->motorJoint == nullptr, c.gone) << c.answer;
        EXPECT_EQ(data->state, c.gone ? kSplineVehicleFinished : kSplineVehicleDriving) << c.answer;
        if (c.gone) {
            EXPECT_EQ(puller->attachment.parentInstance, nullptr) << "the link is released";
        }
        // Both are destroyed in each round because the next round births a cart and a puller with
        // the same numbers again.
        INSTANCE_Destroy(cart, false);
        INSTANCE_Destroy(puller, false);
    }
}

TEST_F(SplineVehicleTest, ContactsSlowerThanTheWorldsMinimumNeverDetach) {
    datagen::ObjectDefinitionSpec spec = datagen::SplineCartDefinition();
    // The soft limit is so low that any contact that counts at all passes it, and the hard limit
    // so high that none reaches it. A detach can therefore only be a soft hit, and a cart that
    // stays on its path was spared by the speed check alone.
    spec.splineVehicle->record.softImpulse = 0.001f;
    spec.splineVehicle->record.hardImpulse = 1.0e30f;
    const float minimum = GetMultibodySystem().GetSolverValueA();
    const struct {
        float speed;
        bool detaches;
    } cases[] = {{minimum * 0.5f, false}, {minimum * 0.99f, false}, {minimum * 50.0f, true}};
    for (const auto& c : cases) {
        Instance* cart = CartOnTrack(spec);
        ASSERT_NE(cart, nullptr);
        ContactPoint contact;
        contact.position = BodyOf(cart)->GetPosition();
        // The normal points up and the relative velocity straight down, so the closing speed along
        // the normal is exactly the speed of the row. With a minimum of 2, for example, the rows
        // would close at 1, 1.98 and 100.
        contact.normal = Vector3(0, 0, 1);
        contact.relativeVelocity = Vector3(0, 0, -c.speed);
        contact.secondBody = BodyOf(cart);
        VehicleContactList list{&contact, 1};
        INSTANCE_PostMessage(cart, 59, reinterpret_cast<uintptr_t>(&list));
        SplineVehicleData* data = SPLINEVEHICLE_GetData(cart);
        EXPECT_EQ(data->motorJoint == nullptr, c.detaches) << c.speed;
        if (c.detaches) {
            EXPECT_EQ(Int(INSTANCE_Query(cart, 247)), kSplineDetachSoftHit);
            EXPECT_EQ(INSTANCE_Query(cart, 246), 1u) << "a recent hit";
            EXPECT_NE(data->uprightJoint, nullptr) << "the tilt angle keeps it upright";
        }
        INSTANCE_Destroy(cart, false);
    }
}

TEST_F(SplineVehicleTest, ZonesHoldSpeedUpOrSlowDownByTheLookAheadPoint) {
    // The path point ahead of x = 500 lies far below 900000 and far above -900000, so one override
    // is enough to force a zone. The last two rows set no override and leave the choice to the
    // target speed alone, past 500 on either side.
    const struct {
        const char* name;
        bool lowSet, highSet;
        int32_t low, high;
        float speed;
        int32_t zone;
    } cases[] = {
        {"between the bounds", false, false, 0, 0, 100.0f, kSplineZoneHold},
        {"null overrides", false, false, 0, 0, 300.0f, kSplineZoneHold},
        {"zero overrides keep the bounds", true, true, 0, 0, 100.0f, kSplineZoneHold},
        {"below the low override", true, false, 900000, 0, 100.0f, kSplineZoneSpeedUp},
        {"above the high override", false, true, 0, -900000, 300.0f, kSplineZoneSlowDown},
        {"target speed past 500", false, false, 0, 0, 600.0f, kSplineZoneSlowDown},
        {"target speed below -500", false, false, 0, 0, -600.0f, kSplineZoneSpeedUp},
    };
    for (const auto& c : cases) {
        Instance* cart = CartOnTrack();
        ASSERT_NE(cart, nullptr);
        MoveTo(cart, 500.0f);
        // The messages carry pointers to these two values. They are declared inside the loop and
        // outlive the cart, which is destroyed at the end of the same round, so even a pointer the
        // cart keeps stays valid.
        int32_t low = c.low, high = c.high;
        INSTANCE_PostMessage(cart, 417, c.lowSet ? reinterpret_cast<uintptr_t>(&low) : 0);
        INSTANCE_PostMessage(cart, 416, c.highSet ? reinterpret_cast<uintptr_t>(&high) : 0);
        SplineVehicleData* data = SPLINEVEHICLE_GetData(cart);
        data->targetSpeed = c.speed;
        // With the timer at 2 the first call of the drive picks a zone. Tests that want no
        // decision start from a much lower value, such as -1000.
        data->zoneTimer = 2.0f;
        Drive(cart);
        EXPECT_EQ(data->zone, c.zone) << c.name;
        // Taken after the first call, which chose the zone, so the three calls that follow are
        // measured in that zone only.
        const float after = data->targetSpeed;
        for (int32_t i = 0; i < 3; ++i) Drive(cart);
        if (c.zone == kSplineZoneHold) {
            EXPECT_EQ(data->targetSpeed, c.speed) << c.name;
        } else if (c.zone == kSplineZoneSpeedUp && c.speed < 400.0f) {
            EXPECT_GT(data->targetSpeed, after) << c.name;
            // The speed rises by 300 a second, and a step is 0.0333 of a second: 9.99 a call, so
            // three calls add 29.97.
            EXPECT_NEAR(data->targetSpeed - after, 3.0f * 0.0333f * 300.0f, 1e-3f) << c.name;
        } else if (c.zone == kSplineZoneSlowDown) {
            EXPECT_LT(data->targetSpeed, after) << c.name;
        }
        INSTANCE_Destroy(cart, false);
    }
}

TEST_F(SplineVehicleTest, TheDriveNeverPushesBackAtTheStartNorOnAtTheEnd) {
    const struct {
        float x, speed;
        bool atStart;
    } cases[] = {{0.0f, -300.0f, true}, {0.0f, 300.0f, true}, {1200.0f, 300.0f, false}, {1200.0f, -300.0f, false}};
    for (const auto& c : cases) {
        Instance* cart = CartOnTrack();
        ASSERT_NE(cart, nullptr);
        MoveTo(cart, c.x);
        SplineVehicleData* data = SPLINEVEHICLE_GetData(cart);
        data->targetSpeed = c.speed;
        // The zone is fixed to hold and the timer to 0, so the target speed stays as the row gives
        // it and only the end handling changes the drive speed.
        data->zone = kSplineZoneHold;
        data->zoneTimer = 0.0f;
        const JointTarget t = Drive(cart);
        if (c.atStart) {
            EXPECT_EQ(data->pathEnd, 1);
            EXPECT_GE(t.driveSpeed, 0.0f) << c.speed;
            EXPECT_EQ(t.driveMaxForce, 3.40282347e+38f);
        } else {
            EXPECT_EQ(data->pathEnd, 2);
            EXPECT_LE(t.driveSpeed, 0.0f) << c.speed;
            EXPECT_EQ(t.driveMinForce, -3.40282347e+38f);
        }
        // Speed counts only when it leads away from the end the cart is at. At the start 300 gives
        // 300 * 0.0333333 = 10 a step and -300 gives 0. Past the end it is the other way round:
        // -300 gives -10 and 300 gives 0.
        EXPECT_NEAR(std::fabs(t.driveSpeed), (c.speed > 0.0f) == c.atStart ? 300.0f * 0.0333333f : 0.0f, 1e-3f);
        INSTANCE_Destroy(cart, false);
    }
}

TEST_F(SplineVehicleTest, ThePullersTurnValueStaysWithinZeroAnd099) {
    for (float yaw : {3.0f, -3.0f}) {
        Instance* cart = CartOnTrack();
        Instance* puller = Puller();
        ASSERT_NE(cart, nullptr);
        ASSERT_NE(puller, nullptr);
        INSTANCE_PostMessage(cart, 414, reinterpret_cast<uintptr_t>(puller));
        MoveTo(cart, 500.0f);
        SplineVehicleData* data = SPLINEVEHICLE_GetData(cart);
        data->targetSpeed = 400.0f;
        for (int32_t i = 0; i < 40; ++i) {
            // The path is straight, so the cart would see no turn of its own. Writing the old yaw
            // before each call makes the drive measure the same large change every time, which
            // pushes the turn value to one end of its range.
            data->prevYaw = yaw;   // a hard turn every step
            Drive(cart);
            EXPECT_LE(data->turnValue, 0.99f);
            EXPECT_GE(data->turnValue, 0.0f);
        }
        // One turn message goes out for each call of the drive, even once the value has reached
        // its limit.
        EXPECT_EQ(g_puller.turns, 40);
        if (yaw > 0.0f)
            EXPECT_EQ(g_puller.lastTurn, 0.99f) << "capped";
        else
            EXPECT_NEAR(g_puller.lastTurn, 0.0f, 1e-4f);
        INSTANCE_Destroy(cart, false);
        INSTANCE_Destroy(puller, false);
        // SetUp runs once for the whole test, so the log is cleared here. Otherwise the second
        // round would count 80 turns.
        g_puller = PullerLog{};
    }
}

TEST_F(SplineVehicleTest, ZeroRangesAndLimitsGiveNoNaN) {
    datagen::ObjectDefinitionSpec spec = datagen::SplineCartDefinition();
    spec.splineVehicle->record.leanLimit = 0.0f;
    spec.splineVehicle->record.motor.maxSpeed = 100.0f;   // the minimum speed too
    spec.splineVehicle->record.soundId = 7;
    // The counts cover none, a negative one, six and one above six. A gear is used as a number
    // from 0 to 5, so the checks below hold it inside that range whatever the record says.
    for (int8_t gears : {int8_t{0}, int8_t{-3}, int8_t{6}, int8_t{9}}) {
        spec.splineVehicle->record.gearCount = gears;
        // The minimum speed is 100, so a maximum of 100 leaves a range of zero width and a maximum
        // of 0 lies below the minimum. Dividing by either range unchecked could give an infinite,
        // undefined or wrongly signed rate.
        for (float maxSpeed : {100.0f, 0.0f}) {
            spec.splineVehicle->record.motor.maxSpeed = maxSpeed;
            Instance* cart = CartOnTrack(spec);
            ASSERT_NE(cart, nullptr);
            SplineVehicleData* data = SPLINEVEHICLE_GetData(cart);
            MoveTo(cart, 500.0f);
            for (int32_t i = 0; i < 5; ++i) {
                data->prevYaw = 2.0f;
                const JointTarget t = Drive(cart);
                EXPECT_TRUE(std::isfinite(t.driveSpeed));
                EXPECT_TRUE(std::isfinite(t.orientation.x) && std::isfinite(t.orientation.w));
                EXPECT_TRUE(std::isfinite(t.position.x) && std::isfinite(t.position.z));
                // The late process follows each drive call, as the values it works out must also
                // cope with the zero ranges and the false yaw.
                SplineVehicleLateProcess(cart);
            }
            EXPECT_EQ(data->lean, 0.0f);
            // With a lean limit of 0 there is nothing to measure the turn against, so the value
            // stays at exactly 0.5 in spite of the hard turn.
            EXPECT_EQ(data->turnValue, 0.5f);
            EXPECT_TRUE(std::isfinite(data->engineRate)) << int(gears) << " " << maxSpeed;
            EXPECT_GE(data->gear, 0);
            EXPECT_LT(data->gear, 6);
            INSTANCE_Destroy(cart, false);
        }
    }
}

TEST_F(SplineVehicleTest, TheDoneCounterCountsOnce) {
    Instance* cart = CartOnTrack();
    ASSERT_NE(cart, nullptr);
    int32_t done = 0;
    // The cart keeps this pointer until it reports that it is done, so the counter has to stay
    // alive until then. The first report adds one and clears the pointer, which is why the second
    // adds nothing.
    INSTANCE_PostMessage(cart, 413, reinterpret_cast<uintptr_t>(&done));
    INSTANCE_PostMessage(cart, 34, 0);
    INSTANCE_PostMessage(cart, 34, 0);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(SPLINEVEHICLE_GetData(cart)->doneCounter, nullptr);
    // Null pointers name no counter and no speed.
    INSTANCE_PostMessage(cart, 413, 0);
    INSTANCE_PostMessage(cart, 420, 0);
    INSTANCE_PostMessage(cart, 34, 0);
    MoveTo(cart, 500.0f);
    SPLINEVEHICLE_GetData(cart)->zoneTimer = 0.0f;
    // The drive runs once after the null messages, to show that a cart without a speed override
    // doesn't read through the null pointer.
    Drive(cart);
    EXPECT_EQ(done, 1);
    // A positive speed override pulls the target speed toward it.
    int32_t speed = 1100;
    INSTANCE_PostMessage(cart, 420, reinterpret_cast<uintptr_t>(&speed));
    SplineVehicleData* data = SPLINEVEHICLE_GetData(cart);
    data->targetSpeed = 100.0f;
    Drive(cart);
    // One call moves the target a hundredth of the way to the override: 11 + 99 = 110. It is a
    // slow blend, not a jump to 1100.
    EXPECT_FLOAT_EQ(data->targetSpeed, 0.01f * 1100.0f + 0.99f * 100.0f);
}

TEST_F(SplineVehicleTest, ProbeDescriptorsWithoutTheirPrimitiveOrMarkerAddNoProbe) {
    datagen::ObjectDefinitionSpec spec = datagen::SplineCartDefinition();
    // The cart's model has neither spheres nor markers.
    spec.splineVehicle->probes = {SplineVehicleProbeDescriptor{{}, 0, 0, 0}, SplineVehicleProbeDescriptor{{}, 3, 7, 0}};
    Instance* cart = Cart(spec);
    ASSERT_NE(cart, nullptr);
    // A descriptor that can't be resolved is left out and not stored as an empty probe. Code that
    // walks the probes has to use probeCount and not the number of descriptors in the record.
    EXPECT_EQ(SPLINEVEHICLE_GetData(cart)->probeCount, 0);
    Instance* bare = Cart();
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(SPLINEVEHICLE_GetData(bare)->probeCount, 0) << "no descriptors at all";
}


// Stepped by the world, the drive pulls the cart along its path at its
// target speed (100 units a second, 3.33 a step) and keeps it on the path.
TEST_F(SplineVehicleTest, TheWorldsStepsPullTheCartAlongItsPath) {
    CurveSpec alongY;
    alongY.keys = {PathKeySpec{{0, 0, 0}, 0.0f, {0, 1000, 0}, {0, 1000, 0}}, PathKeySpec{{0, 1000, 0}, 1000.0f, {}, {}}};
    PathData yTrack(Positions(alongY));
    Instance* cart = Cart();
    ASSERT_NE(cart, nullptr);
    // Along +y the drive's rotation (side, forward, up) is the cart's own
    // placement.
    GivePath(cart, yTrack.data);
    Body* body = BodyOf(cart);
    SplineVehicleData* data = SPLINEVEHICLE_GetData(cart);
    ASSERT_NE(data->motorJoint, nullptr);
    data->zone = kSplineZoneHold;
    data->zoneTimer = -1000.0f;   // no zone decision during the run
    const float y0 = body->GetPosition().y;
    for (int32_t f = 0; f < 60; ++f) GetMultibodySystem().Step(1.0f, 0);
    const Vector3 p = body->GetPosition();
    // 60 steps at 100 a second and 30 steps a second are 200 units. The tolerance of 2 leaves room
    // for the start from rest.
    EXPECT_NEAR(p.y - y0, 60.0f * 100.0f / 30.0f, 2.0f);
    EXPECT_NEAR(p.x, 0.0f, 1.0f) << "held on the path";
    // The path itself lies at z = 0, so this height can't come from the path curve.
    EXPECT_NEAR(p.z, 15.0f, 1.0f) << "at the ground height";
    EXPECT_EQ(data->pathEnd, 0) << "on the way";
    SplineVehicleLateProcess(cart);
    // 100 / 30 is 3.33 a step, and the query answers in whole numbers, so 3 is expected and 2 to 4
    // are accepted.
    EXPECT_NEAR(Int(INSTANCE_Query(cart, 302)), 3, 1) << "its speed along the path, per step";
}

// A finished cart stays while the camera looks at it; once it is behind the
// camera it removes its puller and itself, counting its done counter once.
TEST_F(SplineVehicleTest, AFinishedCartBehindTheCameraRemovesItselfAndItsPuller) {
    Instance* cart = CartOnTrack();
    Instance* puller = Puller();
    ASSERT_NE(cart, nullptr);
    ASSERT_NE(puller, nullptr);
    INSTANCE_PostMessage(cart, 414, reinterpret_cast<uintptr_t>(puller));
    int32_t done = 0;
    INSTANCE_PostMessage(cart, 413, reinterpret_cast<uintptr_t>(&done));
    SplineVehicleDetach(cart, kSplineDetachPlain);
    SplineVehicleData* data = SPLINEVEHICLE_GetData(cart);
    EXPECT_EQ(data->state, kSplineVehicleFinished);
    // The link is released at the detach, but the cart still remembers the puller. It needs it
    // later, when it removes both.
    EXPECT_EQ(puller->attachment.parentInstance, nullptr);
    // The cameras the queries answer from are the first player's.
    test_players::SetPlayers(1);
    // The camera at y = -1000 looking along +y: the cart is in front.
    qel::Matrix4 camera = qel::kMatrix4Identity;
    // The third row is the viewing direction and the fourth the position. The second row is turned
    // to z as well, so that the three axes stay at right angles.
    camera.m[2][0] = 0.0f, camera.m[2][1] = 1.0f, camera.m[2][2] = 0.0f;
    camera.m[1][1] = 0.0f, camera.m[1][2] = 1.0f;
    camera.m[3][1] = -1000.0f;
    SetDefaultCameraTransform(camera);
    SplineVehicleProcess(cart);
    EXPECT_EQ(cart->flags & kInstanceFlagKilled, 0u);
    EXPECT_EQ(done, 0);
    // Now from y = +1000: behind it.
    camera.m[3][1] = 1000.0f;
    SetDefaultCameraTransform(camera);
    SplineVehicleProcess(cart);
    // Removal only sets the killed flag here, so both instances can still be read after the call.
    EXPECT_NE(cart->flags & kInstanceFlagKilled, 0u);
    EXPECT_NE(puller->flags & kInstanceFlagKilled, 0u);
    EXPECT_EQ(done, 1);
    // The camera and the players are global, so they are put back for the tests that follow.
    SetDefaultCameraTransform(qel::kMatrix4Identity);
    PlayerManager::Destroy();
}

TEST_F(SplineVehicleTest, ARiderHangsOnTheCartAndAnIgnoredPullerIsForgotten) {
    Instance* cart = CartOnTrack();
    Instance* rider = BirthObject(datagen::SplineCartDefinition(), Vector3(10, 20, 30), "rider", 742);
    Instance* puller = Puller();
    ASSERT_NE(cart, nullptr);
    ASSERT_NE(rider, nullptr);
    ASSERT_NE(puller, nullptr);
    INSTANCE_PostMessage(cart, 415, reinterpret_cast<uintptr_t>(rider));
    EXPECT_EQ(rider->attachment.parentInstance, cart);
    EXPECT_EQ(rider->attachment.attachID, static_cast<int32_t>(cart->introUniqueID)) << "the cart is told";
    const qel::Matrix4& offset = rider->attachment.linkMatrices[0];
    // Only the length of the offset is compared. It equals the distance between rider and cart in
    // whichever axes the link matrix is written.
    EXPECT_NEAR(std::hypot(offset.m[3][0], offset.m[3][1], offset.m[3][2]),
                std::hypot(rider->position.x - cart->position.x, rider->position.y - cart->position.y,
                           rider->position.z - cart->position.z),
                1e-3f);
    EXPECT_EQ(SPLINEVEHICLE_GetData(cart)->rider.Get(), rider);
    INSTANCE_PostMessage(cart, 414, reinterpret_cast<uintptr_t>(puller));
    // The cart forgets its puller only if the message names that same instance, so a message about
    // the rider has to leave the puller alone.
    INSTANCE_PostMessage(cart, 36, reinterpret_cast<uintptr_t>(rider));
    EXPECT_EQ(SPLINEVEHICLE_GetData(cart)->puller.Get(), puller) << "36 names another instance";
    INSTANCE_PostMessage(cart, 36, reinterpret_cast<uintptr_t>(puller));
    EXPECT_EQ(SPLINEVEHICLE_GetData(cart)->puller.Get(), nullptr);
    // A dead rider is forgotten by the next process.
    rider->flags |= kInstanceFlagKilled;
    SplineVehicleProcess(cart);
    EXPECT_EQ(SPLINEVEHICLE_GetData(cart)->rider.Get(), nullptr);
    // The flag was set by hand to pass the rider off as dead, without a real removal, so it is
    // taken back before the fixture cleans up.
    rider->flags &= ~kInstanceFlagKilled;
}

namespace {

// The level's ground for the probes: the plane z = slope x, with one material,
// or nothing at all.
struct ProbeGround {
    static inline bool present = true;
    static inline float slope = 0.0f;
    // The three bytes are reported with the first one lowest: 1, 2, 3 becomes 0x030201. A hit
    // hands out the address of this material, so it must not be a temporary.
    static inline const VehicleGroundMaterial material{{0x01, 0x02, 0x03}, 4};
    static bool Ray(const Vector3& start, const Vector3& end, VehicleGroundFilter, void*, uint8_t,
                    VehicleGroundHit& hit) {
        // The height is taken at the start of the ray only, which is right for rays that go
        // straight down. With a slope of 0.1 and x = 500 it is 50.
        const float h = slope * start.x;
        // A hit needs the start on or above the plane and the end on or below it. A ray that
        // starts under the ground finds nothing.
        if (!present || start.z < h || end.z > h) return false;
        hit.point = Vector3(start.x, start.y, h, 0.0f);
        // The plane z = slope x has the normal (-slope, 0, 1), scaled here to length 1. A slope of
        // 0.1 gives a factor of 0.995 and an x of -0.0995.
        const float n = 1.0f / std::sqrt(1.0f + slope * slope);
        hit.normal = Vector3(-slope * n, 0.0f, n, 0.0f);
        hit.material = &material;
        return true;
    }
};

// The cart on two wheels, spheres of radius 10 whose markers sit 10 up and 30
// before and behind its origin, on a two-segment model with an animation and
// a sound.
datagen::ObjectDefinitionSpec ProbedCart() {
    datagen::ObjectDefinitionSpec spec = datagen::SplineCartDefinition();
    datagen::ObjectModelSpec& model = spec.modelRecords[0];
    model.segmentCount = 2;
    model.segments = {ObjectModelSegment{-1, 0, {0.0f, 0.0f, 0.0f}},
                      ObjectModelSegment{0, 0, {0.0f, 0.0f, 20.0f}}};
    // The front of the cart is towards -y, so the first wheel is the front one and becomes probe
    // 0. Each pair of numbers has to match the sphere and the marker written below, or the probe
    // is left out.
    const struct {
        int8_t sphere, marker;
        float y;
    } wheels[2] = {{1, 11, -30.0f}, {2, 12, 30.0f}};
    for (const auto& w : wheels) {
        ObjectBoneSphereRecord sphere{};
        sphere.radius = 10;
        sphere.centre[1] = static_cast<int16_t>(w.y);
        sphere.centre[2] = 10;
        sphere.subId = static_cast<uint16_t>(w.sphere);
        // The model spec stores its spheres as raw bytes, so the record is copied into a buffer of
        // its own size.
        std::vector<uint8_t> bytes(sizeof sphere);
        std::memcpy(bytes.data(), &sphere, sizeof sphere);
        model.spheres.push_back(bytes);
        ObjectMarkerRecord marker{};
        marker.id = static_cast<uint16_t>(w.marker);
        marker.secondId = 8;
        marker.offset[1] = w.y;
        marker.offset[2] = 10.0f;
        model.markers.push_back(marker);
        spec.splineVehicle->probes.push_back(SplineVehicleProbeDescriptor{{}, w.sphere, w.marker, 0});
    }
    spec.animCount = 1;
    spec.animIds = {datagen::kDemoTurnAnimationId};
    spec.animFlags = 1;
    spec.defaultAnim = -1;
    spec.splineVehicle->record.soundId = 77;
    return spec;
}

}  // namespace

// Adds a ground to the spline vehicle tests. The ray is set after the base fixture is ready and
// removed before it is taken down, so no later test finds this ground by accident.
class SplineVehicleProbeTest : public SplineVehicleTest {
protected:
    void SetUp() override {
        SplineVehicleTest::SetUp();
        ProbeGround::present = true;
        ProbeGround::slope = 0.0f;
        VEHICLE_SetGroundRay(&ProbeGround::Ray);
    }
    void TearDown() override {
        VEHICLE_SetGroundRay(nullptr);
        SplineVehicleTest::TearDown();
    }
    // The lift is added to the body's present height, so calls build on each other: +100 and then
    // -100 brings the cart back to where it was. Spin left over from earlier is cleared, so wheel
    // speed comes from the straight motion alone.
    static void Place(Instance* cart, float lift, float speedY) {
        Body* b = BodyOf(cart);
        const Vector3 p = b->GetPosition();
        b->SetPosition(Vector3(p.x, p.y, p.z + lift));
        b->SetLinearVelocity(Vector3(0.0f, speedY, 0.0f));
        b->SetAngularVelocity(Vector3());
    }
};

TEST_F(SplineVehicleProbeTest, TrackZeroIsLimitedToTheModelsFrames) {
    Instance* cart = Cart(ProbedCart());
    ASSERT_NE(cart, nullptr);
    const AnimSection* section = OBJANIM_FirstSection(cart);
    ASSERT_NE(section, nullptr) << "track 0 exists";
    EXPECT_EQ(section->firstFrame, 0);
    EXPECT_EQ(section->frameCount, 2) << "one frame per model segment";
}

// Each frame the probes find the ground under their attach points and spin
// with the cart's speed over it (radius 10: speed / 10 radians a frame); off
// the ground a wheel keeps its spin and reports no material.
TEST_F(SplineVehicleProbeTest, ProbesFindTheGroundUnderThemAndSpinWithTheSpeedOverIt) {
    Instance* cart = Cart(ProbedCart());
    ASSERT_NE(cart, nullptr);
    SplineVehicleData* data = SPLINEVEHICLE_GetData(cart);
    ASSERT_EQ(data->probeCount, 2);
    // The order of the rows matters. The lifted cart moves at -20, which would give a spin of 2 on
    // the ground, but it keeps the 0 of the standing row before it. The last row lowers it back,
    // so only the missing ground explains the lost contact.
    const struct {
        const char* name;
        float lift, speedY;
        bool ground;
        int32_t contact;
        float spinRate;
    } cases[] = {
        {"rolling forward (-y)", 0.0f, -5.0f, true, 1, 0.5f},
        {"backing up", 0.0f, 5.0f, true, 1, -0.5f},
        {"standing", 0.0f, 0.0f, true, 1, 0.0f},
        {"lifted clear: keeps the last spin", 100.0f, -20.0f, true, 0, 0.0f},
        {"no ground at all", -100.0f, -5.0f, false, 0, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeGround::present = c.ground;
        Place(cart, c.lift, c.speedY);
        const float before = data->probes[0].spinAngle;
        SplineVehicleStepProbes(cart, 1.0f);
        for (int32_t i = 0; i < 2; ++i) {
            const SplineVehicleProbe& p = data->probes[i];
            EXPECT_EQ(p.contact, c.contact);
            EXPECT_NEAR(p.spinRate, c.spinRate, 1e-4f);
            EXPECT_EQ(p.material, c.contact ? 0x030201u : 0u);
            EXPECT_EQ(p.groundBody, nullptr) << "static ground";
        }
        // The spin angle wraps at a full turn, so the difference is taken modulo 2 pi. From 6.2 a
        // spin of 0.5 ends near 0.417, and the remainder is still about 0.
        EXPECT_NEAR(std::remainder(data->probes[0].spinAngle - before - c.spinRate, 6.28318548f), 0.0f, 1e-4f);
        EXPECT_NEAR(data->probes[0].attachPoint.y, -30.0f, 1e-3f) << "the front wheel stays in front";
    }
}

// The sound hears the speed relative to the body the wheels stand on and the
// sum of their spins.
TEST_F(SplineVehicleProbeTest, OnAMovingBodyTheSpeedIsTakenOverIt) {
    ProbeGround::present = false;
    // A platform whose top (z 0) lies under the cart's wheels.
    Instance* platform = BirthObject(datagen::SplineCartDefinition(), Vector3(0, 0, -30), "platform", 743);
    Instance* cart = CartOnTrack(ProbedCart());
    ASSERT_NE(platform, nullptr);
    ASSERT_NE(cart, nullptr);
    SplineVehicleData* data = SPLINEVEHICLE_GetData(cart);
    ASSERT_NE(data->motorJoint, nullptr);
    BodyOf(platform)->SetLinearVelocity(Vector3(0.0f, -2.0f, 0.0f));
    // Cart and platform move the same way at 5 and 2, so the wheels roll over it at 3. With a
    // radius of 10 that is a spin of 0.3.
    Place(cart, 0.0f, -5.0f);
    SplineVehicleStepProbes(cart, 1.0f);
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(data->probes[i].contact, 1);
        EXPECT_EQ(data->probes[i].groundBody, BodyOf(platform));
        EXPECT_NEAR(data->probes[i].spinRate, 0.3f, 1e-4f) << "3 units a frame over the platform";
    }
    SplineVehicleLateProcess(cart);
    const float scale = VEHICLE_SpeedScale();
    EXPECT_NEAR(data->forwardSpeed, 5.0f * scale, 1e-4f);
    EXPECT_NEAR(data->relativeSpeed, 3.0f * scale, 1e-4f);

    // Gone from the world, the platform no longer counts.
    INSTANCE_DestroyPhysics(platform);
    // No probe step runs in between, so the late process has to notice the loss itself. With
    // nothing moving below, the relative speed goes back to the cart's own speed.
    SplineVehicleLateProcess(cart);
    EXPECT_NEAR(data->relativeSpeed, data->forwardSpeed, 1e-4f);
}

// Driving, a cart of kind 0 or 1 holds the height of the ground under its
// path point; without ground there it keeps the last one; kind 2 carts sway
// free of it.
TEST_F(SplineVehicleProbeTest, TheDriveHoldsTheGroundUnderThePathPoint) {
    ProbeGround::slope = 0.1f;
    for (const uint8_t kind : {kSplineCart, kSplineRiderCart, kSplinePulledCart}) {
        SCOPED_TRACE(static_cast<int>(kind));
        datagen::ObjectDefinitionSpec spec = datagen::SplineCartDefinition();
        spec.splineVehicle->record.kind = kind;
        Instance* cart = CartOnTrack(spec);
        ASSERT_NE(cart, nullptr);
        SplineVehicleData* data = SPLINEVEHICLE_GetData(cart);
        ASSERT_NE(data->motorJoint, nullptr);
        const float born = data->groundHeight;
        // The round before may have switched the ground off, so it is switched on again for each
        // kind.
        ProbeGround::present = true;
        MoveTo(cart, 500.0f);
        Drive(cart);   // projects the cart onto its path
        // The process looks for ground at the path point the last drive call found, so the drive
        // has to run first. The next drive call then uses the new height.
        SplineVehicleProcess(cart);
        if (kind == kSplinePulledCart) {
            EXPECT_EQ(data->groundHeight, born);
            continue;
        }
        EXPECT_NEAR(data->groundHeight, 50.0f, 1e-2f);
        EXPECT_NEAR(data->groundNormal.x, -0.0995f, 1e-3f);
        EXPECT_EQ(data->groundMaterial, 0x030201u);
        EXPECT_NEAR(Drive(cart).position.z, 50.0f, 1e-2f);
        ProbeGround::present = false;
        // With ground the height here would be 0.1 * 700 = 70. The 50 that stays can only be the
        // earlier one.
        MoveTo(cart, 700.0f);
        Drive(cart);
        SplineVehicleProcess(cart);
        EXPECT_NEAR(data->groundHeight, 50.0f, 1e-2f) << "no ground: the last height stays";
    }
}

// A cart placed a quarter turn off its drive rotation (a path along +x, the
// cart at yaw 0) turns onto it and rides the path like one placed on it.
TEST_F(SplineVehicleTest, ACartStartedAQuarterTurnOffItsDriveTurnsOntoItAndRides) {
    Instance* cart = CartOnTrack();
    ASSERT_NE(cart, nullptr);
    Body* body = BodyOf(cart);
    SplineVehicleData* data = SPLINEVEHICLE_GetData(cart);
    ASSERT_NE(data->motorJoint, nullptr);
    data->zone = kSplineZoneHold;
    data->zoneTimer = -1000.0f;
    const float x0 = body->GetPosition().x;
    for (int32_t f = 0; f < 60; ++f) {
        GetMultibodySystem().Step(1.0f, 0);
        const Vector3 p = body->GetPosition();
        const Vector3 w = body->GetAngularVelocity();
        // Checked after each step, so the first bad frame is named and the test stops there.
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(w.x) &&
                    std::isfinite(w.y) && std::isfinite(w.z))
            << "frame " << f;
    }
    const Vector3 p = body->GetPosition();
    // The same 200 units as for a cart that starts in line, with a wider tolerance because this
    // one has to turn first.
    EXPECT_NEAR(p.x - x0, 60.0f * 100.0f / 30.0f, 5.0f);
    EXPECT_NEAR(p.y, 0.0f, 1.0f) << "held on the path";
    // The drive's rotation has rows side, forward, up: the cart's forward
    // (its second row) along the path.
    const Vector3 forward = qel::QuatRotated(body->GetOrientation(), Vector3(0.0f, 1.0f, 0.0f));
    // A forward x within 0.01 of 1 means the cart is at most about 8 degrees off the path.
    EXPECT_NEAR(forward.x, 1.0f, 0.01f);
    const Vector3 up = qel::QuatRotated(body->GetOrientation(), Vector3(0.0f, 0.0f, 1.0f));
    EXPECT_NEAR(up.z, 1.0f, 0.01f);
}

TEST_F(SplineVehicleTest, NeighbouringCartsWithCouplingJointsOfMatchingKindLinkBothWays) {
    Instance* a = BirthObject(datagen::SplineCartDefinition(), Vector3(0, 0, 0), "cart", 750);
    Instance* near = BirthObject(datagen::SplineCartDefinition(), Vector3(60, 0, 0), "cart", 751);
    Instance* far = BirthObject(datagen::SplineCartDefinition(), Vector3(900, 0, 0), "cart", 752);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(near, nullptr);
    ASSERT_NE(far, nullptr);
    // These carts have no coupling reach in their record, so starting them gives each a motor
    // joint but no coupling joint. The test then hands those out one by one.
    for (Instance* i : {a, near, far}) GivePath(i, track.data);
    SplineVehicleData* mine = SPLINEVEHICLE_GetData(a);
    SplineVehicleData* theirs = SPLINEVEHICLE_GetData(near);
    SplineVehicleData* farData = SPLINEVEHICLE_GetData(far);
    // The neighbour at 60 lies between the two radii, and the far cart at 900 lies outside both.
    const FamilyLinkRange range{{40.0f, 100.0f}, kSplineCart};

    LinkNearbyFamilyObjects(range, a, mine);
    EXPECT_EQ(mine->linkedTo.Get(), nullptr) << "no coupling joint of its own: no search";

    mine->linkJoint = mine->motorJoint;
    // The far cart gets a coupling joint too, so later only its distance can keep it from being
    // linked.
    farData->linkJoint = farData->motorJoint;
    LinkNearbyFamilyObjects(range, a, mine);
    EXPECT_EQ(mine->linkedTo.Get(), nullptr) << "the neighbour has no coupling joint";

    theirs->linkJoint = theirs->motorJoint;
    LinkNearbyFamilyObjects(FamilyLinkRange{{40.0f, 100.0f}, kSplinePulledCart}, a, mine);
    EXPECT_EQ(mine->linkedTo.Get(), nullptr) << "a pulled cart couples only to pulled carts";

    theirs->linkFlags = 0x2;
    LinkNearbyFamilyObjects(range, a, mine);
    EXPECT_EQ(mine->linkedTo.Get(), near) << "the larger radius reaches it";
    EXPECT_EQ(theirs->linkedTo.Get(), nullptr) << "its flags keep it from linking itself";
    EXPECT_EQ(farData->linkedTo.Get(), nullptr) << "out of reach";

    // Now the flag sits on the searching cart. It stays unlinked itself, but the neighbour it
    // finds still links to it, so each side is decided on its own.
    theirs->linkFlags = 0;
    // Cleared by hand, so the null found after the next call shows that no new link was made.
    mine->linkedTo.Set(nullptr);
    mine->linkFlags = 0x1;
    LinkNearbyFamilyObjects(range, a, mine);
    EXPECT_EQ(mine->linkedTo.Get(), nullptr);
    EXPECT_EQ(theirs->linkedTo.Get(), a);
}

// A cart whose record gives a coupling reach couples through its motor joint
// when it starts on its path: to the coupling carts of its kind already
// started around it, and they to it; a cart without a reach takes no part,
// and one that leaves its path forgets its coupling joint.
TEST_F(SplineVehicleTest, StartedCartsWithACouplingReachCoupleToTheirKindAround) {
    datagen::ObjectDefinitionSpec coupling = datagen::SplineCartDefinition();
    coupling.splineVehicle->record.couplingReach = 100.0f;
    // The copy has to be independent, since the kind set on it must not reach the first
    // definition.
    datagen::ObjectDefinitionSpec pulled = coupling;
    pulled.splineVehicle->record.kind = kSplinePulledCart;
    // The other three all lie within 100 of this cart, at 60, 50 and 60, so distance rules none of
    // them out. What remains is the kind and whether a cart has a reach.
    Instance* first = BirthObject(coupling, Vector3(0, 0, 0), "cart", 760);
    Instance* plain = BirthObject(datagen::SplineCartDefinition(), Vector3(-50, 0, 0), "cart", 761);
    Instance* other = BirthObject(pulled, Vector3(0, 60, 0), "cart", 762);
    Instance* second = BirthObject(coupling, Vector3(60, 0, 0), "cart", 763);
    ASSERT_TRUE(first != nullptr && plain != nullptr && other != nullptr && second != nullptr);
    SplineVehicleData* firstData = SPLINEVEHICLE_GetData(first);
    SplineVehicleData* plainData = SPLINEVEHICLE_GetData(plain);
    SplineVehicleData* otherData = SPLINEVEHICLE_GetData(other);
    SplineVehicleData* secondData = SPLINEVEHICLE_GetData(second);

    // The starting order is what is tested: a cart looks around only as it starts, so the first
    // finds nobody to couple to.
    GivePath(first, track.data);
    ASSERT_NE(firstData->motorJoint, nullptr);
    EXPECT_EQ(firstData->linkJoint, firstData->motorJoint);
    EXPECT_EQ(firstData->linkedTo.Get(), nullptr) << "nothing around has started yet";
    GivePath(plain, track.data);
    EXPECT_EQ(plainData->linkJoint, nullptr) << "no reach: no coupling";
    GivePath(other, track.data);
    EXPECT_EQ(otherData->linkedTo.Get(), nullptr) << "a pulled cart couples only to pulled carts";
    EXPECT_EQ(firstData->linkedTo.Get(), nullptr);
    GivePath(second, track.data);
    EXPECT_EQ(secondData->linkedTo.Get(), first);
    // The first cart didn't search again. The start of the second set both links.
    EXPECT_EQ(firstData->linkedTo.Get(), second);
    EXPECT_EQ(plainData->linkedTo.Get(), nullptr);

    SplineVehicleDetach(second, kSplineDetachPlain);
    EXPECT_EQ(secondData->motorJoint, nullptr);
    // The coupling joint is the motor joint itself and not a second one. If it were kept after the
    // detach, the cart would point to a joint it no longer has and would still count as able to
    // couple.
    EXPECT_EQ(secondData->linkJoint, nullptr) << "the coupling joint went with the motor joint";
}
