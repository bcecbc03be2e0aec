// The articulated object's joint queries and its path-driven joint.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "core/tracker/game_tracker.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "datagen/object_writer.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "instance/messages/instance_query.h"
#include "instance/path_fixture.h"
#include "instance/birth/spline_player.h"
#include "objects/pieced/articulated_object.h"
#include "objects/pieced/articulated_queries.h"
#include "physical_birth_fixture.h"
#include "physics/body.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"

namespace {

using path_test::CurveSpec;
using path_test::PathData;
using path_test::PathKeySpec;
using path_test::Positions;
using qel::Vector3;

constexpr float kPi = 3.14159265f;

// An answer travels as a machine word, so a negative one such as -90 arrives as a huge unsigned
// value; taking its low 32 bits as signed gives -90 back.
int32_t Int(uintptr_t word) { return static_cast<int32_t>(static_cast<intptr_t>(word)); }

}  // namespace

// Gives each test a loaded unit 21 in stream slot 5, and lifts whose path the test supplies. The
// curve stays owned by the test's PathData, so a test that calls LiftOn ends with Forget, which
// parts the two before the curve goes out of scope.
class ArticulatedPath : public PhysicalBirthTest {
protected:
    LevelRecord level{};
    // Holds the whole slot as it was before SetUp wrote to it, so that TearDown can put it back
    // for later tests.
    StreamUnit saved;
    void SetUp() override {
        PhysicalBirthTest::SetUp();
        gGT.gameTimeMs = 1000;
        gGT.frameTime = 1.0f;
        level.version = kLevelRecordVersion;
        level.unitId = 21;
        level.killHeight = -500.0f;
        StreamUnit* slot = STREAM_GetUnitSlot(5);
        saved = *slot;
        slot->unitId = 21;
        slot->loadState = kStreamUnitLoaded;
        // From here the slot points at a member of the fixture, so it has to be restored before
        // the fixture is destroyed.
        slot->level = &level;
    }
    void TearDown() override {
        *STREAM_GetUnitSlot(5) = saved;
        PhysicalBirthTest::TearDown();
        // Reset last, so that the base teardown still runs with the tracker as the test left it.
        gGT = GameTracker{};
    }

    // The demo lift born without a path, then given `path` as its path
    // player's data and its path joint made again.
    Instance* LiftOn(LevelSplineData* path, const datagen::ObjectDefinitionSpec& spec = datagen::DemoLiftDefinition()) {
        Instance* lift = BirthObject(spec, Vector3(), "lift", 720);
        if (lift == nullptr) return nullptr;
        // Nothing is made at birth without a player, so the joint made below is the one the tests
        // then find at index 0.
        EXPECT_EQ(ARTIC_Joint(lift, 0), nullptr) << "no path player at birth: no path joint";
        SplineAnimPlayer* player = INSTANCE_GetSplinePlayer(lift);
        if (player == nullptr) {
            player = new SplineAnimPlayer(lift);
            lift->spline = player;
        }
        // The pointer is borrowed, and it is set before the joint is made so that the joint starts
        // out with this curve.
        player->data = path;
        ARTIC_CreateJoint(lift, ARTIC_Settings(lift, 0), 0, spec.modelRecords[0].jointMarkers[0], ARTIC_Data(lift));
        return lift;
    }
    // Clears the borrowed curve pointer first, so that destroying the lift cannot reach data that
    // belongs to the test.
    static void Forget(Instance* lift) {
        if (SplineAnimPlayer* p = INSTANCE_GetSplinePlayer(lift)) p->data = nullptr;
        INSTANCE_Destroy(lift, false);
    }
};

namespace {

// 200 units up over 60 time units.
CurveSpec Rise(uint8_t mode = kSplineModeOnce) {
    CurveSpec c;
    c.mode = mode;
    // The tests count on the height growing evenly between these keys: 100 at time 30, at a speed
    // of 200 / 60, about 3.33 units per time unit.
    c.keys = {PathKeySpec{{0, 0, 0}, 0.0f, {0, 0, 200}, {0, 0, 200}}, PathKeySpec{{0, 0, 200}, 60.0f, {}, {}}};
    return c;
}

struct Step {
    JointTarget target;
    // direction is 0 toward the end, 1 back toward the start, 2 holding and 3 following the body.
    // end is 1 at the start, 2 at the end and 0 between them.
    int32_t direction, end;
};
// Calls the joint's step directly for one time unit, without running the solver, so the body stays
// where the test put it. The queries come afterwards and so report the state that the step left
// behind.
Step StepOnce(Instance* lift) {
    Step s{};
    ARTIC_PathJointStep(&s.target, ARTIC_Joint(lift, 0), 1.0f);
    s.direction = Int(INSTANCE_Query(lift, 301));
    s.end = Int(INSTANCE_Query(lift, 300));
    return s;
}

}  // namespace

TEST_F(ArticulatedPath, JointQueriesNamingNoModelJointAnswerZero) {
    Instance* door = BirthObject(datagen::DemoDoorDefinition(), Vector3(), "door", 720);
    ASSERT_NE(door, nullptr);
    Joint* hinge = ARTIC_Joint(door, 0);
    ASSERT_NE(hinge, nullptr);
    // A quarter turn each way in radians, which queries 294 and 293 must answer as 90 and -90
    // degrees.
    hinge->SetLimits(0, -kPi / 2.0f, kPi / 2.0f);
    struct AxisQuery {
        int32_t joint, axis;
    };
    const struct {
        int32_t query;
        AxisQuery q;
        int32_t answer;
    } axis[] = {
        {294, {0, 0}, 90}, {293, {0, 0}, -90}, {292, {0, 0}, 1}, {289, {0, 0}, 1},
        {294, {1, 0}, 0},  {294, {-1, 0}, 0},  {294, {40, 0}, 0}, {294, {0, 3}, 0}, {289, {0, -1}, 0},
    };
    // The first four rows name joint 0 and axis 0, which exist. The other five have a joint or an
    // axis that is out of range, above or below, and must answer 0.
    for (const auto& c : axis)
        EXPECT_EQ(Int(INSTANCE_QueryWithData(door, c.query, reinterpret_cast<uintptr_t>(&c.q))), c.answer)
            << c.query << " joint " << c.q.joint << " axis " << c.q.axis;
    EXPECT_EQ(INSTANCE_QueryWithData(door, 294, 0), 0u) << "no axis record";
    EXPECT_EQ(Int(INSTANCE_Query(door, 307)), 1);
    // These queries take the joint index itself as the data word, not a pointer to a record, so -1
    // reaches them as a very large word.
    for (int32_t query : {254, 255, 258, 262, 282, 287})
        for (intptr_t index : {intptr_t{1}, intptr_t{-1}, intptr_t{32}, intptr_t{1000}})
            EXPECT_EQ(INSTANCE_QueryWithData(door, query, static_cast<uintptr_t>(index)), 0u) << query << " " << index;
    // Index 0 gives the hinge's pointer, which shows that the zeros for query 254 above come from
    // the index and not from the query being unknown.
    EXPECT_EQ(reinterpret_cast<Joint*>(INSTANCE_QueryWithData(door, 254, 0)), hinge);
    EXPECT_EQ(INSTANCE_QueryWithData(door, 255, 0), 0u) << "joint 0 holds";
}

TEST_F(ArticulatedPath, MeasurementsOfATwoBodyJointInDegreesAndPerSecond) {
    MultibodySystemImpl& world = GetMultibodySystem();
    Body* first = world.CreateBody();
    Body* second = world.CreateBody();
    MassProperties m;
    m.InitBox(10.0f, Vector3(10, 10, 10));
    first->SetMassProperties(m);
    second->SetMassProperties(m);
    first->SetPosition(Vector3(0, 0, 0));
    second->SetPosition(Vector3(10, 0, 0));
    // The odd half degree leaves a fraction, so the whole-number queries below have something to
    // cut off: 30.5 is answered as 30.
    const float turn = 30.5f * kPi / 180.0f;
    second->SetOrientation(qel::Quat(0.0f, 0.0f, std::sin(turn / 2.0f), std::cos(turn / 2.0f)));
    second->SetLinearVelocity(Vector3(1, 2, 3));
    second->SetAngularVelocity(Vector3(0.1f, 0.2f, 0.5f));
    Joint* joint = world.CreateJoint();
    ASSERT_NE(joint, nullptr);
    joint->InitBall(first, second, Vector3(5, 0, 0));
    // Replaces the anchors that InitBall was given. The first lies at x = 5 and the second at its
    // body's position, x = 10, so the gap that E and R.x report is 5.
    joint->anchor1 = Vector3(5, 0, 0);
    joint->anchor2 = Vector3();
    // Both bodies get the same local frame, so the angle between the frames is just the second
    // body's turn about z.
    joint->ref1A = joint->ref2A = Vector3(1, 0, 0);
    joint->ref1B = joint->ref2B = Vector3(0, 1, 0);
    joint->axis1 = joint->axis2 = Vector3(0, 0, 1);

    JointMeasurements j;
    ASSERT_TRUE(ARTIC_MeasureJoint(joint, j));
    // The second body's x axis now points along (c, s, 0). Its dot product with the angular
    // velocity (0.1, 0.2, 0.5) is the value expected for N.
    const float c = std::cos(turn), s = std::sin(turn);
    const struct {
        const char* name;
        float value, expected;
    } values[] = {
        {"A", j.A, turn},         {"B", j.B, 0.5f},   {"C", j.C, 0.0f},          {"D", j.D, 3.0f},
        {"E", j.E, 5.0f},         {"F", j.F, 0.0f},   {"J", j.J, 0.0f},          {"G", j.G, 1.0f},
        {"H", j.H, 2.0f},         {"L", j.L, 3.0f},   {"I", j.I, 0.5f},          {"N", j.N, 0.1f * c + 0.2f * s},
        {"P", j.P, 0.2f},         {"K", j.K, kPi / 2}, {"O", j.O, 0.0f},          {"Q", j.Q, std::atan2(c, s)},
        {"R.x", j.R.x, 5.0f},     {"S.z", j.S.z, 3.0f},
    };
    for (const auto& v : values) EXPECT_NEAR(v.value, v.expected, 1e-4f) << v.name;
    // The queries' units, truncated toward zero.
    const struct {
        int32_t query, answer;
    } queries[] = {{258, 30}, {259, 859}, {263, 90}, {266, 5}, {269, 30}, {270, 60}, {271, 859}, {279, 343},
                   {282, 5},  {284, 0},   {285, 30}, {287, 90}};
    for (const auto& q : queries) {
        // Starts false for each query, so that an answer of 0, as for 284, is told apart from a
        // query the function does not know. The rates are per second, at 30 time units a second:
        // 0.5 radians is 28.65 degrees, times 30 is 859.4, answered as 859.
        bool handled = false;
        EXPECT_EQ(Int(ARTIC_JointMeasurementQuery(joint, q.query, &handled)), q.answer) << q.query;
        EXPECT_TRUE(handled);
    }
    // The world is shared and outlives the test, so what was created in it is taken out again, the
    // joint before the bodies it links.
    world.DestroyJoint(joint);
    world.DestroyBody(first);
    world.DestroyBody(second);
}

TEST_F(ArticulatedPath, AClampedPathJointTurnsAtTheEndAndAtTheStartUnlessAPlayModeIsSet) {
    for (int32_t mode : {0, 1}) {
        PathData path(Positions(Rise()));
        Instance* lift = LiftOn(path.data);
        ASSERT_NE(lift, nullptr);
        ASSERT_NE(ARTIC_Joint(lift, 0), nullptr);
        EXPECT_EQ(ARTIC_Joint(lift, 0)->GetType(), kJointCallback);
        EXPECT_EQ(Int(INSTANCE_Query(lift, 300)), 1) << "at the start";
        // Mode 0 stands for a lift whose play mode was left unset, so no call is made for it.
        if (mode != 0) ARTIC_SetPathPlayMode(lift, mode);
        Step s{};
        // Thirty steps of one time unit reach the middle of the path, at height 200 * 30 / 60 =
        // 100.
        for (int32_t i = 0; i < 30; ++i) s = StepOnce(lift);
        EXPECT_EQ(s.end, 0);
        EXPECT_EQ(s.direction, 0);
        EXPECT_NEAR(s.target.position.z, 100.0f, 1e-3f);
        EXPECT_NEAR(s.target.direction.z, 1.0f, 1e-5f);
        EXPECT_NEAR(s.target.driveSpeed, 200.0f / 60.0f, 1e-4f);
        EXPECT_EQ(s.target.driveMaxForce, FLT_MAX) << "force -1: unlimited";
        EXPECT_EQ(s.target.driveMinForce, -FLT_MAX);
        // Time 60 is the end. Without a play mode the direction turns in the same step that
        // arrives there.
        for (int32_t i = 0; i < 30; ++i) s = StepOnce(lift);
        EXPECT_EQ(s.end, 2) << mode;
        EXPECT_EQ(s.direction, mode == 0 ? 1 : 0) << mode;
        // Going back takes 60 steps to time 0, where the direction has turned forward again; with
        // a play mode these steps change nothing.
        for (int32_t i = 0; i < 60; ++i) s = StepOnce(lift);
        if (mode == 0) {
            EXPECT_EQ(s.end, 1) << "back at the start";
            EXPECT_EQ(s.direction, 0) << "and turned again";
            EXPECT_NEAR(s.target.position.z, 0.0f, 1e-3f);
        } else {
            EXPECT_EQ(s.end, 2) << "a play mode holds it at the end";
            EXPECT_EQ(s.direction, 0);
        }
        Forget(lift);
    }
}

TEST_F(ArticulatedPath, FollowingTheBodyNeverPushesItBackPastAnEnd) {
    PathData path(Positions(Rise()));
    Instance* lift = LiftOn(path.data);
    ASSERT_NE(lift, nullptr);
    ArticulatedObject* data = ARTIC_Data(lift);
    data->pathDirection = 3;
    data->pathForce = 50.0f;
    // At an end the speed that leads off the path is cut to 0, and the force limit toward the
    // inside of the path opens to FLT_MAX whichever way the body moves. Between the ends both
    // limits stay at pathForce, here 50.
    const struct {
        float time, speed;
        float expectedSpeed, lower, upper;
    } cases[] = {
        {0.0f, -5.0f, 0.0f, -50.0f, FLT_MAX},    // at the start: no pull below it
        {0.0f, 5.0f, 5.0f, -50.0f, FLT_MAX},
        {30.0f, -5.0f, -5.0f, -50.0f, 50.0f},
        {60.0f, 5.0f, 0.0f, -FLT_MAX, 50.0f},    // at the end: no push past it
        {60.0f, -5.0f, -5.0f, -FLT_MAX, 50.0f},
    };
    Body* body = static_cast<Body*>(data->pieceSet.Piece(0)->rigidBody);
    ASSERT_NE(body, nullptr);
    // The body is placed so that its anchor lies on the path at the case's time.
    Vector3 anchor;
    ARTIC_Joint(lift, 0)->GetAnchorWorld2(anchor);
    // The height of the body's origin over its anchor. Adding it to the path height, 100 at time
    // 30 for example, puts the anchor on the path and not the origin.
    const float above = body->GetPosition().z - anchor.z;
    for (const auto& c : cases) {
        ARTIC_PathPlayer(lift).SetTime(c.time);
        body->SetPosition(Vector3(0, 0, c.time * 200.0f / 60.0f + above));
        data->pathSpeed = c.speed;
        const Step s = StepOnce(lift);
        EXPECT_EQ(s.direction, 3) << "following never turns";
        EXPECT_FLOAT_EQ(s.target.driveSpeed, c.expectedSpeed) << c.time << " " << c.speed;
        EXPECT_EQ(s.target.driveMinForce, c.lower) << c.time << " " << c.speed;
        EXPECT_EQ(s.target.driveMaxForce, c.upper) << c.time << " " << c.speed;
        EXPECT_NEAR(s.target.direction.z, 1.0f, 1e-5f);
    }
    Forget(lift);
}

TEST_F(ArticulatedPath, TheLateProcessReadsTheDrivenJointAndHoldsWhenItIsGone) {
    PathData path(Positions(Rise()));
    Instance* lift = LiftOn(path.data);
    ASSERT_NE(lift, nullptr);
    ArticulatedObject* data = ARTIC_Data(lift);
    Joint* joint = ARTIC_Joint(lift, 0);
    ASSERT_NE(joint, nullptr);
    ARTIC_PathPlayer(lift).SetTime(30.0f);
    Body* body = static_cast<Body*>(joint->GetSecondBody());
    // The path runs straight up, so just the 6 lies along it. Were the sideways 4 counted too, the
    // speed would be about 7.2 and the answer 7.
    body->SetLinearVelocity(Vector3(4, 0, 6));
    joint->motor[0].velocity = 6.5f;   // the speed the last solve measured along the drive
    ARTIC_PathLateProcess(lift);
    EXPECT_EQ(Int(INSTANCE_Query(lift, 303)), 6);
    EXPECT_EQ(Int(INSTANCE_Query(lift, 302)), 6) << "the body's speed along the path";
    // With the joint gone the late process has nothing to measure, so it must fall back to holding
    // with both speeds at 0 instead of keeping the last values.
    GetMultibodySystem().DestroyJoint(joint);
    ASSERT_EQ(ARTIC_Joint(lift, 0), nullptr);
    ARTIC_PathLateProcess(lift);
    EXPECT_EQ(data->pathDirection, 2) << "holds";
    EXPECT_EQ(INSTANCE_Query(lift, 303), 0u);
    EXPECT_EQ(INSTANCE_Query(lift, 302), 0u);
    Forget(lift);
}
