// Joints: the record's operations and read-outs, creation of each type, the
// step preparation (limit states, unwrapping, events) and the rows the
// builders hand the solver.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "core/debug/debug_channels.h"
#include "core/math/quat.h"
#include "physics/body.h"
#include "physics/joint.h"
#include "physics/physics_math.h"
#include "physics/multibody_system.h"

using qel::Vector3;

namespace {

constexpr float kTol = 1e-4f;

// Owns one world for the length of a test. Bodies and joints belong to that world, so pointers to
// them end with this object. The arrow operator forwards to the world, which is why tests write
// world->CreateJoint().
struct JointWorld {
    MultibodySystemImpl* w = MultibodySystem::Create(nullptr);
    ~JointWorld() { MultibodySystem::Destroy(w); }
    MultibodySystemImpl* operator->() const { return w; }

    Body* MakeBody(const Vector3& at, float mass = 1.0f) {
        Body* b = w->CreateBody();
        MassProperties m;
        m.InitSphere(mass, 1.0f);
        b->SetMassProperties(m);
        b->SetPosition(at);
        return b;
    }
};

qel::Quat Turn(const Vector3& axis, float angle) {
    qel::Quat q;
    qel::QuatFromAxisAngle(q, axis, angle);
    return q;
}

void ExpectVector(const Vector3& v, float x, float y, float z, const char* what) {
    EXPECT_NEAR(v.x, x, kTol) << what;
    EXPECT_NEAR(v.y, y, kTol) << what;
    EXPECT_NEAR(v.z, z, kTol) << what;
}

// With dt at 1, velocities are per step and no expected value needs a time factor. The slop of 1
// shows up again as the margin of slide limits.
SolverStepInfo Step(float slop = 1.0f, float invErrorReduction = 10.0f) {
    SolverStepInfo info;
    info.dt = 1.0f;
    info.slop = slop;
    info.bounceThreshold = 5.0f;
    info.invErrorReduction = invErrorReduction;
    return info;
}

// The rows of one joint, prepared and built from row 0.
struct Rows {
    // Not cleared between builds, so when a test builds twice with the same Rows, a Jacobian part
    // that the builder fails to write still shows the former row.
    ConstraintRow jacobian[6] = {};
    float error[6] = {}, target[6] = {}, low[6] = {}, high[6] = {};
    // The row count comes from PrepareStep, which also sets the limit states the builder reads.
    // With prepare false the joint is built from the counts and states it already has, for tests
    // that prepared it themselves or set its values by hand.
    int32_t Build(Joint& j, const SolverStepInfo& info = Step(), bool prepare = true) {
        if (prepare) j.PrepareStep(info);
        // A value no test expects, so a bound, error or target the builder forgets to write fails
        // its check instead of passing as zero.
        for (int32_t i = 0; i < 6; ++i) error[i] = target[i] = low[i] = high[i] = 12345.0f;
        j.BuildRows(jacobian, error, target, low, high, 0, info);
        return j.rows;
    }
};

// Text is appended, so a message arriving in several pieces is still compared as one string; a
// test has to clear it first.
std::string g_said;
void Capture(const qel::DebugChannel*, const char* text) { g_said += text; }

// The world takes a plain function as its callback, so the log has to be static. It outlives each
// test, and a test using it must clear it before counting.
struct EventLog {
    static std::vector<JointLimitEvent> events;
    static uint32_t Hook(Joint* joint, float speed, uint32_t axis, uint32_t side) {
        events.push_back(JointLimitEvent{joint, speed, static_cast<int32_t>(axis), static_cast<int32_t>(side)});
        return 0;
    }
};
std::vector<JointLimitEvent> EventLog::events;

// ---- the record ----

TEST(JointRecord, AxisReadoutsInScriptUnits) {
    JointWorld world;
    // A hinge about z turning at 0.01 radians a frame reads degrees per second.
    Body* b = world.MakeBody(Vector3(0, 0, 0));
    // 0.01 radians a frame is 0.572958 degrees a frame, and at 30 frames a second 17.188734
    // degrees a second.
    b->SetAngularVelocity(Vector3(0, 0, 0.01f));
    Joint* revolute = world->CreateJoint();
    revolute->InitRevolute(nullptr, b, Vector3(0, 0, 0), Vector3(0, 0, 1));
    EXPECT_NEAR(Joint::GetAxisSpeed(revolute, 1), 17.188734f, 1e-3f);
    // Script axes count from 1. A hinge has only the first, and asking for another gives 0 instead
    // of failing. On a cylinder axis 1 is the slide and axis 2 the turn, hence the 2 below.
    EXPECT_EQ(Joint::GetAxisSpeed(revolute, 2), 0.0f);
    Joint* cylinder = world->CreateJoint();
    cylinder->InitCylindrical(nullptr, b, Vector3(0, 0, 0), Vector3(0, 0, 1));
    EXPECT_NEAR(Joint::GetAxisSpeed(cylinder, 2), 17.188734f, 1e-3f);

    // A ball with axes reads the anchor separation unconverted.
    Body* c = world.MakeBody(Vector3(0, 0, 0));
    Joint* axes = world->CreateJoint();
    axes->InitBallWithAxes(nullptr, c, Vector3(0, 0, 0));
    // The anchors started together at the origin, so moving the body by (1, 2, 3) leaves a
    // separation equal to the axis number on each axis. Axis 4 doesn't exist and reads 0.
    c->SetPosition(Vector3(1, 2, 3));
    for (int32_t axis = 1; axis <= 3; ++axis) EXPECT_NEAR(Joint::GetAxisPosition(axes, axis), float(axis), kTol);
    EXPECT_EQ(Joint::GetAxisPosition(axes, 4), 0.0f);

    // Rest poses: the universal's second angle and the three-axis's third
    // measure against a reference perpendicular at rest.
    Body* d = world.MakeBody(Vector3(0, 0, 0));
    // A turn about a tilted axis puts the first body's frame off the world axes. The rest angles
    // below come out at 0 and 90 only if they are measured between the joint's own axes and not in
    // world space.
    d->SetOrientation(Turn(Vector3(0.6f, 0.0f, 0.8f), 0.7f));
    Body* e = world.MakeBody(Vector3(0, 0, 5));
    Joint* universal = world->CreateJoint();
    universal->InitUniversal(d, e, Vector3(0, 0, 2), Vector3(1, 0, 0), Vector3(0, 1, 0));
    EXPECT_NEAR(Joint::GetAxisPosition(universal, 1), 0.0f, 1e-3f);
    EXPECT_NEAR(Joint::GetAxisPosition(universal, 2), 90.0f, 1e-3f);
    Joint* three = world->CreateJoint();
    three->InitThreeAxis(d, e, Vector3(0, 0, 2), Vector3(0, 0, 1), Vector3(1, 0, 0));
    EXPECT_NEAR(Joint::GetAxisPosition(three, 1), 0.0f, 1e-3f);
    EXPECT_NEAR(Joint::GetAxisPosition(three, 2), 0.0f, 1e-3f);
    EXPECT_NEAR(Joint::GetAxisPosition(three, 3), 90.0f, 1e-3f);
}

// Works on a bare record without a world or bodies: after Reset only the type field is changed,
// since these conversions depend on the type alone.
TEST(JointRecord, LimitUnitsMotorImpulsesAndSoftnessSlotsFollowTheType) {
    Joint j;
    j.Reset();
    struct Case {
        uint8_t type;
        int32_t axis;
        float expected;   // for 10 (script units)
    };
    // The same axis number can mean a length or an angle. 10 stays 10 on a cylinder's axis 0, a
    // slide, but becomes 0.1745329 radians on its axis 1, a turn. An axis without a limit of its
    // own converts to 0.
    const Case cases[] = {
        {kJointRevolute, 0, 10.0f * kJointDegreesToRadians}, {kJointRevolute, 1, 0.0f},
        {kJointCylindrical, 0, 10.0f}, {kJointCylindrical, 1, 10.0f * kJointDegreesToRadians},
        {kJointPlanar, 1, 10.0f}, {kJointPlanar, 2, 10.0f * kJointDegreesToRadians},
        {kJointThreeAxis, 0, 10.0f}, {kJointThreeAxis, 2, 10.0f * kJointDegreesToRadians},
        {kJointBallAxes, 2, 10.0f}, {kJointBall, 0, 0.0f},
    };
    for (const Case& c : cases) {
        j.type = c.type;
        EXPECT_FLOAT_EQ(Joint::ConvertLimitValue(&j, c.axis, 10.0f), c.expected) << int(c.type) << " " << c.axis;
    }

    j.type = kJointCylindrical;
    // Each slot holds its index plus one, so the impulse read back names its row: 6 means the
    // cylinder's turning motor uses row 5.
    for (int32_t i = 0; i < 6; ++i) j.rowImpulse[i] = float(i + 1);
    EXPECT_EQ(j.GetMotorImpulse(1), 0.0f) << "motor off";
    j.EnableMotor(1, true);
    EXPECT_EQ(j.GetMotorImpulse(1), 6.0f);
    EXPECT_EQ(j.GetMotorImpulse(2), 0.0f) << "no such motor axis";

    // The nines mark slots that were not written. The block isn't refilled between the calls, so
    // after the ball with axes slots 3 to 5 still hold the 2s of the prismatic call.
    float block[6] = {9, 9, 9, 9, 9, 9};
    j.type = kJointPrismatic;
    Joint::BuildRowSoftness(1.0f, 2.0f, &j, block);
    EXPECT_EQ(std::vector<float>(block, block + 6), (std::vector<float>{1, 1, 1, 2, 2, 2}));
    j.type = kJointBallAxes;
    Joint::BuildRowSoftness(1.0f, 2.0f, &j, block);
    EXPECT_EQ(std::vector<float>(block, block + 6), (std::vector<float>{2, 2, 2, 2, 2, 2})) << "3-5 kept";
    j.type = kJointPlanar;
    Joint::BuildRowSoftness(1.0f, 2.0f, &j, block);
    // A round trip: the block is laid out for a planar joint and the two getters have to find the
    // linear and angular values in the slots of that same layout.
    j.SetRowSoftness(block);
    EXPECT_EQ(j.GetLinearSoftness(), 1.0f);
    EXPECT_EQ(j.GetAngularSoftness(), 2.0f);
}

TEST(JointRecord, APrismaticAnchorOnTheWorldFollowsAFarBody) {
    JointWorld world;
    Body* b = world.MakeBody(Vector3(0, 0, 0));
    Joint* j = world->CreateJoint();
    j->InitPrismatic(nullptr, b, Vector3(0, 0, 0), Vector3(1, 0, 0));
    // The body is 60000 from the anchor. Recentering moves the world anchor along the slide to
    // -50000, which leaves 10000 between them; the second call finds that distance acceptable and
    // changes nothing.
    b->SetPosition(Vector3(-60000, 0, 0));
    j->RecenterPrismaticAnchor();
    EXPECT_FLOAT_EQ(j->anchor1.x, -50000.0f);
    j->RecenterPrismaticAnchor();
    EXPECT_FLOAT_EQ(j->anchor1.x, -50000.0f) << "within reach now";
}

TEST(JointRecord, ThePreparedStepMeasuresTheMotionTheFeedbackReads) {
    JointWorld world;
    Body* wheel = world.MakeBody(Vector3(0, 0, 4));
    // The negative spin shows that the stored speed drops its sign: 0.1 radians is 5.7295776
    // degrees. The sled below does the same with -2 and 2.
    wheel->SetAngularVelocity(Vector3(0, 0, -0.1f));
    Joint* hinge = world->CreateJoint();
    hinge->InitRevolute(nullptr, wheel, Vector3(0, 0, 4), Vector3(0, 0, 1));
    hinge->PrepareStep(Step());
    EXPECT_TRUE(hinge->motion.rotating);
    EXPECT_FALSE(hinge->motion.linear);
    EXPECT_NEAR(hinge->motion.rotationSpeed, 5.7295776f, 1e-4f) << "degrees a frame, as a magnitude";
    EXPECT_FLOAT_EQ(hinge->motion.rotationPosition[2], 4.0f);

    Body* sled = world.MakeBody(Vector3(0, 0, 0));
    sled->SetLinearVelocity(Vector3(-2, 0, 0));
    Joint* slide = world->CreateJoint();
    slide->InitPrismatic(nullptr, sled, Vector3(0, 0, 0), Vector3(1, 0, 0));
    slide->PrepareStep(Step());
    EXPECT_TRUE(slide->motion.linear);
    EXPECT_FALSE(slide->motion.rotating);
    EXPECT_FLOAT_EQ(slide->motion.linearA, 2.0f);
}

TEST(JointRecord, AReusedRecordStartsWithoutItsFormerLimitStateOrRows) {
    JointWorld world;
    Body* b = world.MakeBody(Vector3(0, 0, 0));
    Joint* j = world->CreateJoint();
    j->InitRevolute(nullptr, b, Vector3(0, 0, 0), Vector3(0, 0, 1));
    // Leftovers planted by hand: a reached limit and a full set of rows. They must not survive
    // into the next joint made from this record.
    j->limit[0].state = 2;
    j->rows = 6;
    world->DestroyJoint(j);
    Joint* again = world->CreateJoint();
    // The rest of the test proves something only if the pool hands back the same record, so a
    // different one stops the test here.
    ASSERT_EQ(again, j);
    EXPECT_EQ(again->limit[0].state, 0);
    EXPECT_EQ(again->baseRows, 0);
    EXPECT_EQ(again->rows, 0);
    // Without a second body it holds nothing, whatever its count says.
    again->type = kJointBall;
    // Type and count are written directly, without an Init call that would attach a body.
    // PrepareStep must look at the second body and not trust baseRows.
    again->baseRows = 3;
    again->PrepareStep(Step());
    EXPECT_EQ(again->rows, 0);
}

// ---- creation ----

TEST(JointCreation, RevoluteFramesComeFromThePerpendicularPair) {
    JointWorld world;
    Body* b = world.MakeBody(Vector3(0, 0, 0));
    Joint* j = world->CreateJoint();
    j->InitRevolute(nullptr, b, Vector3(4, 5, 6), Vector3(0, 0, 1));
    // With no first body, the first side's anchor and axes stay in world space.
    ExpectVector(j->anchor1, 4, 5, 6, "world anchor kept");
    ExpectVector(j->axis1, 0, 0, 1, "world axis kept");
    ExpectVector(j->ref1A, 1, 0, 0, "first");
    ExpectVector(j->ref1B, 0, 1, 0, "second");
    EXPECT_EQ(j->baseRows, 5);
    EXPECT_EQ(b->GetFirstJoint(), j);
    Joint* k = world->CreateJoint();
    k->InitRevolute(nullptr, b, Vector3(0, 0, 0), Vector3(1, 0, 0));
    // For the x axis the pair is -y and -z, not the y and z one might expect. Together with the
    // axis it still forms a right-handed frame: -y cross -z is x.
    ExpectVector(k->ref1A, 0, -1, 0, "first of x");
    ExpectVector(k->ref1B, 0, 0, -1, "second of x");

    // A turned body stores the values in its own frame.
    Body* turned = world.MakeBody(Vector3(10, 0, 0));
    turned->SetOrientation(Turn(Vector3(0, 0, 1), 1.5707964f));
    Joint* t = world->CreateJoint();
    // The anchor is (0, 2, 0) from the body in world space. Undoing the body's quarter turn about
    // z gives (2, 0, 0), and the axis y becomes x. The angle starts at 0 although the body is
    // turned, because the creation pose is the reference.
    t->InitRevolute(nullptr, turned, Vector3(10, 2, 0), Vector3(0, 1, 0));
    ExpectVector(t->anchor2, 2, 0, 0, "local anchor");
    ExpectVector(t->axis2, 1, 0, 0, "local axis");
    EXPECT_NEAR(t->HingeAngle(), 0.0f, kTol);
}

TEST(JointCreation, RopeLengthsAndConeClamps) {
    JointWorld world;
    Body* b = world.MakeBody(Vector3(0, 0, 0));
    b->SetName("hook");
    Joint* rope = world->CreateJoint();
    // A length of 0 asks for the present distance between the anchors, here from (0, 0, 2) to the
    // origin, so 2.
    rope->InitRope(nullptr, b, Vector3(0, 0, 2), Vector3(0, 0, 0), 0.0f);
    EXPECT_FLOAT_EQ(rope->GetRopeLength(), 2.0f);
    EXPECT_EQ(rope->baseRows, 1);

    // The sink and the threshold are global. Both are put back before the first expectation, so a
    // failing check's output and later tests don't go through Capture.
    const qel::DebugSink previous = qel::SetDebugSink(&Capture);
    const int32_t threshold = qel::GetDebugLogThreshold();
    qel::SetDebugLogThreshold(100);
    g_said.clear();
    Joint* tight = world->CreateJoint();
    // Coinciding anchors and a negative length can't give a usable rope, so the length ends at the
    // floor of 0.001. The message prints the 0 it refused, not the floor.
    tight->InitRope(nullptr, b, Vector3(0, 0, 0), Vector3(0, 0, 0), -1.0f);
    qel::SetDebugLogThreshold(threshold);
    qel::SetDebugSink(previous);
    EXPECT_FLOAT_EQ(tight->GetRopeLength(), 0.001f);
    EXPECT_EQ(g_said, "Rope length too short = 0 on hook\n");

    Joint* cone = world->CreateJoint();
    // A cone limit is kept as the cosine of its angle. 4 radians is cut to 175 degrees, whose
    // cosine is -0.9961947; the -1 further down is raised to 0, whose cosine is 1. A wider cone
    // therefore has a smaller limit value.
    cone->InitCone(nullptr, b, Vector3(0, 0, 1), Vector3(0, 0, 1), 4.0f);
    EXPECT_NEAR(cone->limit[0].low, -0.9961947f, 1e-6f);
    EXPECT_TRUE(cone->IsLimitEnabled(0));
    EXPECT_EQ(cone->baseRows, 0);
    Joint* closed = world->CreateJoint();
    closed->InitCone(nullptr, b, Vector3(0, 0, 1), Vector3(0, 0, 1), -1.0f);
    EXPECT_EQ(closed->limit[0].low, 1.0f);
}

TEST(JointCreation, ALinkOfAHingeAndASlideIsEngagedAtOnce) {
    JointWorld world;
    Body* wheel = world.MakeBody(Vector3(0, 0, 0));
    Body* rack = world.MakeBody(Vector3(0, 0, 5));
    Joint* hinge = world->CreateJoint();
    hinge->InitRevolute(nullptr, wheel, Vector3(0, 0, 0), Vector3(0, 1, 0));
    Joint* slide = world->CreateJoint();
    slide->InitPrismatic(nullptr, rack, Vector3(0, 0, 5), Vector3(1, 0, 0));
    Joint* link = world->CreateJoint();
    link->InitLink(hinge, slide, 2.0f);
    // The mask drops the flag bits below the link's own. First means the hinge, an angular
    // coordinate, and second the slide, a linear one.
    EXPECT_EQ(link->flags & 0xff80u, kJointLinkFirstAngular | kJointLinkSecondLinear | kJointLinkEngaged);
    // The link takes the second body of each linked joint as its own pair, since both joints hang
    // on the world and have no first body.
    EXPECT_EQ(link->GetFirstBody(), wheel);
    EXPECT_EQ(link->GetSecondBody(), rack);
    EXPECT_EQ(link->baseRows, 1);
    EXPECT_EQ(link->param[1], 0.0f) << "the slide's anchor projection: x of (0, 0, 5)";
}

TEST(JointCreation, CreateJointOfTypeMapsTheFrame) {
    JointWorld world;
    Body* b = world.MakeBody(Vector3(0, 0, 0));
    const Vector3 frame[4] = {Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), Vector3(1, 2, 3)};
    // Joint type and its row count right after creation, before a limit or motor adds one.
    const std::pair<int32_t, uint8_t> rows[] = {{1, 5}, {2, 4}, {3, 5}, {4, 3}, {5, 3},
                                                {8, 4}, {9, 3}, {10, 3}, {11, 6}, {12, 3}};
    for (auto [type, count] : rows) {
        Joint* j = CreateJointOfType(type, nullptr, b, frame);
        ASSERT_NE(j, nullptr) << type;
        EXPECT_EQ(j->type, type);
        EXPECT_EQ(j->baseRows, count) << type;
        ExpectVector(j->anchor2, 1, 2, 3, "W is the anchor");
    }
    // While joints are locked, creation returns null, so callers have to check the result.
    world->m_lockFlags = kLockJoints;
    EXPECT_EQ(CreateJointOfType(1, nullptr, b, frame), nullptr);
}

// Articulated data whose second piece is missing names a joint without a
// second body: the solver moves every joint's second body, so such a joint
// is refused and the world steps on with the body free.
TEST(JointCreation, AJointWithoutASecondBodyIsRefusedAndTheWorldSteps) {
    JointWorld world;
    Body* b = world.MakeBody(Vector3(0, 0, 0));
    const Vector3 frame[4] = {Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), Vector3(0, 0, 0)};
    for (int32_t type : {1, 5, 11}) {
        // Refused with and without a first body: only the second one decides.
        EXPECT_EQ(CreateJointOfType(type, b, nullptr, frame), nullptr) << type;
        EXPECT_EQ(CreateJointOfType(type, nullptr, nullptr, frame), nullptr) << type;
    }
    // The refusal leaves no trace on the body that was passed: the joint isn't in its list, so the
    // step below finds no half-attached joint.
    EXPECT_EQ(b->GetFirstJoint(), nullptr);
    world->Step(1.0f / 30.0f, 0);
    EXPECT_TRUE(std::isfinite(b->position.z));
}

TEST(JointCreationDeathTest, TypesWithoutAFrameAreFatal) {
    // The threadsafe style starts the test program anew for each death check instead of continuing
    // in a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Vector3 frame[4] = {};
    for (int32_t type : {6, 13}) {
        // No body is passed, which for a valid type would just return null. The type must
        // therefore be judged before the bodies. The predicate accepts a normal exit with a
        // nonzero code, not an end by signal.
        EXPECT_EXIT(CreateJointOfType(type, nullptr, nullptr, frame),
                    [](int s) { return WIFEXITED(s) && WEXITSTATUS(s) != 0; },
                    "physics: invalid joint type " + std::to_string(type));
    }
}

// ---- the step preparation ----

TEST(JointPrepare, RevoluteAnglesUnwrapOnlyAgainstAFarRange) {
    JointWorld world;
    Body* b = world.MakeBody(Vector3(0, 0, 0));
    Joint* j = world->CreateJoint();
    j->InitRevolute(nullptr, b, Vector3(0, 0, 0), Vector3(0, 0, 1));
    j->EnableLimit(0, true);
    struct Case {
        float low, high, angle, value;
        int32_t state;
    };
    // State 0 is inside the range, 1 at the low limit, 2 at the high one. In the second case -3 +
    // 2 pi = 3.2831853 lies within 2 to 6. In the first, the same step would turn a small overrun
    // at the low limit into 3.18, past the high one, so the angle stays as measured.
    const Case cases[] = {
        {-3.0f, 3.0f, -3.1f, -3.1f, 1},        // near the low limit: no unwrap
        {2.0f, 6.0f, -3.0f, 3.2831853f, 0},    // far below a range past pi
        {-6.0f, -2.0f, 3.0f, -3.2831853f, 0},  // and above one below -pi
        {-1.0f, 1.0f, 1.5f, 1.5f, 2},
    };
    for (const Case& c : cases) {
        j->SetLimits(0, c.low, c.high);
        // Each case has to be judged from its own angle, without the state the case before it
        // left.
        j->limit[0].state = 0;
        b->SetOrientation(Turn(Vector3(0, 0, 1), c.angle));
        j->PrepareStep(Step());
        EXPECT_NEAR(j->limit[0].value, c.value, 1e-4f) << c.low << " " << c.angle;
        EXPECT_EQ(j->limit[0].state, c.state) << c.low << " " << c.angle;
        // A reached limit adds one row to the hinge's five.
        EXPECT_EQ(j->rows, c.state != 0 ? 6 : 5);
    }
}

// An axis without its limit keeps its coordinate too (the position watches
// read it), and makes no limit row.
TEST(JointPrepare, AnAxisWithoutItsLimitStillKeepsItsCoordinate) {
    JointWorld world;
    Body* b = world.MakeBody(Vector3(0, 0, 0));
    Joint* hinge = world->CreateJoint();
    hinge->InitRevolute(nullptr, b, Vector3(0, 0, 0), Vector3(0, 0, 1));
    Joint* slide = world->CreateJoint();
    slide->InitPrismatic(nullptr, b, Vector3(0, 0, 0), Vector3(1, 0, 0));
    for (float angle : {0.5f, -1.25f, 3.0f}) {
        b->SetOrientation(Turn(Vector3(0, 0, 1), angle));
        hinge->PrepareStep(Step());
        EXPECT_NEAR(hinge->limit[0].value, angle, 1e-4f);
        EXPECT_EQ(hinge->limit[0].state, 0);
        EXPECT_EQ(hinge->rows, 5);
    }
    // Both joints share this body and the hinge loop left it turned by 3 radians. The slide is
    // measured with the body straight again.
    b->SetOrientation(qel::kQuatIdentity);
    b->position = Vector3(7, 0, 0);
    slide->PrepareStep(Step());
    EXPECT_NEAR(slide->limit[0].value, slide->SlidePosition(), 1e-5f);
    EXPECT_NE(slide->limit[0].value, 0.0f);
}

TEST(JointPrepare, EachArrivalAtALimitSendsOneEventAndClearsItsMultiplier) {
    JointWorld world;
    // The log is static and may hold events of another test.
    EventLog::events.clear();
    world->SetJointEventCallback(&EventLog::Hook);
    Body* b = world.MakeBody(Vector3(0, 0, 0));
    Joint* j = world->CreateJoint();
    j->InitRevolute(nullptr, b, Vector3(0, 0, 0), Vector3(0, 0, 1));
    j->SetLimits(0, -1.0f, 1.0f);
    j->EnableLimit(0, true);
    j->SetLimitEvents(true);
    b->SetAngularVelocity(Vector3(0, 0, 0.25f));
    // In order: inside, arrival at the high limit, still there, straight across to the low limit,
    // inside again, arrival at the high limit. An event needs a step inside the range just before
    // it, so the jump from 1.3 to -1.2 sends none.
    const float angles[] = {0.5f, 1.2f, 1.3f, -1.2f, 0.0f, 1.1f};
    for (float a : angles) {
        b->SetOrientation(Turn(Vector3(0, 0, 1), a));
        // Planted before each step. The last angle is an arrival, so the 7 must be gone
        // afterwards: a multiplier from an earlier contact with the limit would otherwise warm
        // start the new one.
        j->rowImpulse[5] = 7.0f;
        j->PrepareStep(Step());
    }
    ASSERT_EQ(EventLog::events.size(), 2u) << "arrivals at 1.2 and 1.1; staying and crossing over send none";
    EXPECT_EQ(EventLog::events[0].joint, j);
    EXPECT_FLOAT_EQ(EventLog::events[0].speed, 0.25f);
    EXPECT_EQ(EventLog::events[0].side, 1);
    EXPECT_EQ(EventLog::events[0].axis, 0);
    EXPECT_EQ(j->rowImpulse[5], 0.0f);

    // Without the flag the state still changes, silently.
    j->SetLimitEvents(false);
    // Back inside first, so that -1.5 is a true arrival, one that would send an event if the flag
    // were set.
    b->SetOrientation(Turn(Vector3(0, 0, 1), 0.0f));
    j->PrepareStep(Step());
    b->SetOrientation(Turn(Vector3(0, 0, 1), -1.5f));
    j->PrepareStep(Step());
    EXPECT_EQ(EventLog::events.size(), 2u);
    EXPECT_EQ(j->limit[0].state, 1);
}

TEST(JointPrepare, RowCountsOfLimitsWithAndWithoutMotorsConesAndWarmStart) {
    JointWorld world;
    Body* b = world.MakeBody(Vector3(0, 0, 0));
    Joint* planar = world->CreateJoint();
    planar->InitPlanar(nullptr, b, Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0));
    planar->SetLimits(1, -1.0f, 1.0f);
    planar->EnableLimit(1, true);
    planar->EnableMotor(1, true);
    // 3 is past the high limit of 1 on the second axis, which also has the motor.
    b->SetPosition(Vector3(0, 3, 0));
    planar->PrepareStep(Step());
    EXPECT_EQ(planar->limit[1].state, 2);
    EXPECT_EQ(planar->rows, planar->baseRows) << "the motor's row carries the limit";
    EXPECT_EQ(planar->baseRows, 4);
    planar->EnableMotor(1, false);
    planar->PrepareStep(Step());
    // Three base rows and one for the limit. Before, it was three and the motor's. The count is
    // the same, but the fourth row now belongs to the limit alone.
    EXPECT_EQ(planar->rows, 4);

    // A cone whose axes are near parallel has no row even past its limit.
    Body* c = world.MakeBody(Vector3(0, 0, 0));
    Joint* cone = world->CreateJoint();
    cone->InitCone(nullptr, c, Vector3(0, 0, 1), Vector3(0, 0, 1), 0.0f);
    // Sets the tightest limit, the cosine of angle 0. Parallel axes give no direction to turn back
    // about, so no row can be built until the body is tilted.
    cone->limit[0].low = 1.0f;
    cone->PrepareStep(Step());
    EXPECT_EQ(cone->rows, 0);
    c->SetOrientation(Turn(Vector3(1, 0, 0), 1.0f));
    cone->PrepareStep(Step());
    EXPECT_EQ(cone->rows, 1);
    Rows r;
    r.Build(*cone, Step(), false);
    // Already prepared above, so it is only built here. The error is the cosine of the present
    // angle less the limit plus a margin of 0.01: 0.5403 - 1 + 0.01 = -0.4497. The row may push
    // only in the positive direction.
    EXPECT_NEAR(r.error[0], std::cos(1.0f) - 1.0f + 0.01f, 1e-5f);
    EXPECT_EQ(r.low[0], 0.0f);

    Joint* ball = world->CreateJoint();
    ball->InitBall(nullptr, c, Vector3(0, 0, 0));
    for (float& m : ball->rowImpulse) m = 8.0f;
    ball->SetWarmStartFactor(0.5f);
    ball->PrepareStep(Step());
    // Each preparation scales the kept impulses once, so 8 becomes 4 and then 2. Slot 4 lies
    // beyond a ball's three rows, which shows that all six slots are scaled.
    ball->PrepareStep(Step());
    EXPECT_EQ(ball->rowImpulse[4], 2.0f);
}

TEST(JointPrepare, ALinkKeepsTheMultiTurnAngleOfItsHinge) {
    JointWorld world;
    Body* wheel = world.MakeBody(Vector3(0, 0, 0));
    Body* other = world.MakeBody(Vector3(0, 0, 5));
    Joint* hinge = world->CreateJoint();
    hinge->InitRevolute(nullptr, wheel, Vector3(0, 0, 0), Vector3(0, 0, 1));
    Joint* second = world->CreateJoint();
    second->InitRevolute(nullptr, other, Vector3(0, 0, 5), Vector3(0, 0, 1));
    Joint* link = world->CreateJoint();
    link->InitLink(hinge, second, 1.0f);
    const float rate = 0.1f;
    wheel->SetAngularVelocity(Vector3(0, 0, rate));
    float angle = 0.0f;
    SolverStepInfo info = Step();
    // 3 pi / 0.1 rounds to 94 steps, ending at 9.4 radians, one and a half turns. The hinge alone
    // can only report that within half a turn, near pi.
    const int32_t steps = static_cast<int32_t>(std::lround(3.0f * kJointPi / rate));
    for (int32_t i = 0; i < steps; ++i) {
        angle += rate;
        wheel->SetOrientation(Turn(Vector3(0, 0, 1), angle));
        // Only the link is prepared. It has to follow the wheel step by step, because it counts
        // turns by adding up small changes; a jump of more than half a turn between two steps
        // would be taken the wrong way round.
        link->PrepareStep(info);
    }
    EXPECT_NEAR(std::fabs(hinge->HingeAngle()), kJointPi, 0.05f);
    EXPECT_NEAR(link->param[0], 3.0f * kJointPi, 0.05f);

    // Destroying a linked joint leaves the link without it, never reading it.
    world->DestroyJoint(hinge);
    // The world clears the link's pointer when the hinge goes, and the preparation must then cope
    // with a link that has one joint left.
    EXPECT_EQ(link->linkJoint1, nullptr);
    link->PrepareStep(info);
}

TEST(JointPrepare, UnwrapAngleNearFollowsTheShortestTurn) {
    // (accumulated, measured, expected): the accumulated angle moves by the
    // shortest turn from its own angle in (-pi, pi] to the measured one.
    const float cases[][3] = {{9.0f, 3.0f, 9.2831853f}, {3.1f, -3.1f, 3.1831853f}, {0.0f, 0.5f, 0.5f},
                              {-9.4f, 3.0f, -9.5663706f}, {-3.0f, 3.0f, -3.2831853f}};
    // For 9.0 and 3.0: 9.0 less a turn is 2.7168, from there to 3.0 is 0.2832, so the result is
    // 9.2832. For 3.1 and -3.1 the short way leads across pi, by 0.0832, and not back by 6.2.
    for (const auto& c : cases) EXPECT_NEAR(UnwrapAngleNear(c[0], c[1]), c[2], 1e-5f) << c[0] << " " << c[1];
}

// ---- rows ----

TEST(JointRows, RevoluteLimitRowsAndTheCoupledMotorsPush) {
    JointWorld world;
    Body* b = world.MakeBody(Vector3(0, 0, 0));
    Joint* j = world->CreateJoint();
    j->InitRevolute(nullptr, b, Vector3(0, 0, 0), Vector3(0, 0, 1));
    j->SetLimits(0, -1.0f, 1.0f);
    j->EnableLimit(0, true);
    b->SetOrientation(Turn(Vector3(0, 0, 1), -1.06f));
    Rows r;
    ASSERT_EQ(r.Build(*j), 6);
    // The angle is 0.06 past the limit and the row keeps a margin of 0.035: -1.06 + 1 + 0.035 =
    // -0.025. The bounds from 0 to FLT_MAX let it push the hinge back up but never pull it down.
    EXPECT_NEAR(r.error[5], -0.025f, 1e-5f);
    EXPECT_EQ(r.target[5], 0.0f);
    EXPECT_EQ(r.low[5], 0.0f);
    EXPECT_EQ(r.high[5], FLT_MAX);
    ExpectVector(Vector3(r.jacobian[5].angular2), 0, 0, 1, "about the axis");
    for (int32_t k = 0; k < 5; ++k) EXPECT_NEAR(r.error[k], 0.0f, kTol) << "anchor and axis hold: " << k;

    j->EnableMotor(0, true);
    j->SetMotorVelocity(0, 0.2f);
    j->SetMotorMaxForce(0, 50.0f);
    j->SetLimitMotorCoupling(true);
    // The motor adds to this sum, so it is cleared to measure one build alone.
    b->stepTorque = Vector3();
    ASSERT_EQ(r.Build(*j), 6);
    // The limit occupies the only sixth row, so the motor can't have one and acts as a plain
    // torque on the body.
    EXPECT_FLOAT_EQ(b->stepTorque.z, 50.0f) << "pushes away from the limit at full force";
    EXPECT_EQ(r.low[5], 0.0f);
    EXPECT_EQ(r.high[5], FLT_MAX);
    // Coupled, a motor driving toward the high limit meets it early: at 0
    // the limit row already holds (1 - 2 < 0).
    b->SetOrientation(Turn(Vector3(0, 0, 1), 0.0f));
    r.Build(*j);
    EXPECT_NEAR(r.error[5], -1.0f - kJointAngularMargin, 1e-5f);
    // The row now stands for the high limit, and its upper bound is the motor's 50 instead of 0:
    // the motor may still drive the hinge toward the limit.
    EXPECT_EQ(r.high[5], 50.0f);
    // Uncoupled, inside the range the motor drives the hinge.
    j->SetLimitMotorCoupling(false);
    b->SetOrientation(Turn(Vector3(0, 0, 1), 0.0f));
    r.Build(*j);
    EXPECT_FLOAT_EQ(r.target[5], 0.2f);
    EXPECT_EQ(r.low[5], -50.0f);
    EXPECT_EQ(r.high[5], 50.0f);
}

TEST(JointRows, SlideLimitsUseTheSlopAsMargin) {
    JointWorld world;
    Body* b = world.MakeBody(Vector3(0, 0, 0));
    Joint* j = world->CreateJoint();
    j->InitPrismatic(nullptr, b, Vector3(0, 0, 0), Vector3(1, 0, 0));
    j->SetLimits(0, -5.0f, 5.0f);
    j->EnableLimit(0, true);
    b->SetPosition(Vector3(5.2f, 0, 0));
    Rows r;
    ASSERT_EQ(r.Build(*j, Step(1.0f)), 6);
    // 5.2 - 5 - 1 = -0.8, the last 1 being the slop. At a high limit the bounds are mirrored: the
    // row may only push back, toward smaller positions.
    EXPECT_NEAR(r.error[5], -0.8f, 1e-5f);
    EXPECT_EQ(r.low[5], -FLT_MAX);
    EXPECT_EQ(r.high[5], 0.0f);
    ExpectVector(Vector3(r.jacobian[5].linear2), 1, 0, 0, "along the slide");
    // The overrun along the slide doesn't count as joint error; only leaving the slide's line
    // would.
    EXPECT_NEAR(j->linearError, 0.0f, kTol);

    // A cylinder: both limits reached make six rows; only the hinge's, five,
    // with the hinge row in the fifth slot.
    Body* c = world.MakeBody(Vector3(0, 0, 0));
    Joint* cyl = world->CreateJoint();
    cyl->InitCylindrical(nullptr, c, Vector3(0, 0, 0), Vector3(0, 0, 1));
    cyl->SetLimits(0, -1.0f, 1.0f);
    cyl->SetLimits(1, -0.5f, 0.5f);
    cyl->EnableLimit(0, true);
    cyl->EnableLimit(1, true);
    c->SetPosition(Vector3(0, 0, 2));
    // Past both limits now, 2 over 1 on the slide and 0.7 over 0.5 on the turn: four base rows
    // plus two.
    c->SetOrientation(Turn(Vector3(0, 0, 1), 0.7f));
    EXPECT_EQ(r.Build(*cyl), 6);
    c->SetPosition(Vector3(0, 0, 0));
    EXPECT_EQ(r.Build(*cyl), 5);
    ExpectVector(Vector3(r.jacobian[4].angular2), 0, 0, 1, "hinge row fifth");
    // In the build before, this slot held the slide limit's row. The builder has to write zeros
    // over its linear part, or the hinge row would push along the axis as well.
    ExpectVector(Vector3(r.jacobian[4].linear2), 0, 0, 0, "no slide part");
    EXPECT_NEAR(r.error[4], 0.7f - 0.5f - kJointAngularMargin, 1e-4f);
}

TEST(JointRows, FixedAndBallJointsAtRest) {
    JointWorld world;
    Body* a = world.MakeBody(Vector3(0, 0, 0));
    // Turned before the joint is made, so the rows come out at zero only if the joint holds the
    // relative pose of creation and not equal orientations.
    a->SetOrientation(Turn(Vector3(0, 1, 0), 0.4f));
    Body* b = world.MakeBody(Vector3(3, 0, 0));
    Joint* fixed = world->CreateJoint();
    fixed->InitFixed(a, b, Vector3(1.5f, 0, 0));
    // Wrong on purpose, to show that building replaces both errors instead of adding to them or
    // keeping the larger.
    fixed->linearError = fixed->angularError = 9.0f;
    Rows r;
    ASSERT_EQ(r.Build(*fixed), 6);
    for (int32_t k = 0; k < 6; ++k) EXPECT_NEAR(r.error[k], 0.0f, kTol) << k;
    EXPECT_NEAR(fixed->linearError, 0.0f, kTol);
    EXPECT_NEAR(fixed->angularError, 0.0f, kTol);

    Joint* ball = world->CreateJoint();
    ball->InitBall(a, b, Vector3(1.5f, 0, 0));
    ball->EnableMotor(1, true);
    ball->SetMotorMaxForce(1, 4.0f);
    // Three anchor rows and one motor row. The motor of axis 1 goes into slot 3, directly after
    // the anchor rows, because the motor of axis 0 is off and leaves no gap.
    ASSERT_EQ(r.Build(*ball), 4);
    const Vector3 row1 = physics_math::Rotate(a->orientation, Vector3(0, 1, 0));
    ExpectVector(Vector3(r.jacobian[3].angular2), row1.x, row1.y, row1.z, "second row of body 1's matrix");
    EXPECT_EQ(r.low[3], -4.0f);
}

TEST(JointRows, RopesOnlyPullAndAWinchOnlyReelsIn) {
    JointWorld world;
    Body* b = world.MakeBody(Vector3(8, 0, 0));
    Joint* rope = world->CreateJoint();
    rope->InitRope(nullptr, b, Vector3(0, 0, 0), Vector3(8, 0, 0), 10.0f);
    Rows r;
    ASSERT_EQ(r.Build(*rope), 1);
    // 8 between the anchors less a length of 10. A slack rope keeps its row, and with the upper
    // bound at 0 it can shorten the distance but not push the body away.
    EXPECT_FLOAT_EQ(r.error[0], -2.0f);
    EXPECT_EQ(r.low[0], -FLT_MAX);
    EXPECT_EQ(r.high[0], 0.0f);
    EXPECT_FLOAT_EQ(rope->linearError, 2.0f);
    rope->EnableMotor(0, true);
    rope->SetMotorVelocity(0, -1.0f);
    rope->SetMotorMaxForce(0, 100.0f);
    // The winch reuses the rope's row: the motor's speed becomes the target and its force the
    // lower bound, while the upper bound stays 0.
    ASSERT_EQ(r.Build(*rope), 1);
    EXPECT_EQ(r.target[0], -1.0f);
    EXPECT_EQ(r.low[0], -100.0f);
    EXPECT_EQ(r.high[0], 0.0f);
    // Coinciding anchors pull along the world X axis.
    Joint* slack = world->CreateJoint();
    slack->InitRope(nullptr, b, Vector3(8, 0, 0), Vector3(8, 0, 0), 5.0f);
    r.Build(*slack);
    ExpectVector(Vector3(r.jacobian[0].linear2), 1, 0, 0, "world X");
}

TEST(JointRows, PulleysNeedBothBodies) {
    JointWorld world;
    Body* a = world.MakeBody(Vector3(0, 0, -4));
    Body* b = world.MakeBody(Vector3(10, 0, -6));
    Joint* pulley = world->CreateJoint();
    // Filled in by hand: ref1A and ref2A are the fixed points the two segments start from,
    // param[2] is the ratio and param[4] the total length.
    pulley->anchor1 = pulley->anchor2 = Vector3();
    pulley->ref1A = Vector3(0, 0, 0);
    pulley->ref2A = Vector3(10, 0, -6);   // a segment of no length
    pulley->param[2] = 2.0f;
    pulley->param[4] = 5.0f;
    pulley->AttachBodies(a, b);
    pulley->type = kJointPulley;
    pulley->baseRows = 1;
    Rows r;
    ASSERT_EQ(r.Build(*pulley), 1);
    // The first segment runs from the origin to (0, 0, -4) and counts double, the second has no
    // length: 2 * 4 + 0 - 5 = 3.
    EXPECT_FLOAT_EQ(r.error[0], 2.0f * 4.0f + 0.0f - 5.0f);
    ExpectVector(Vector3(r.jacobian[0].linear1), 0, 0, -2, "ratio times the first direction");
    ExpectVector(Vector3(r.jacobian[0].linear2), 1, 0, 0, "world X for the empty segment");
    EXPECT_EQ(r.high[0], 0.0f);

    Joint* alone = world->CreateJoint();
    *alone = *pulley;
    alone->body1 = nullptr;
    // The row is still counted, so the builder has to fill it. With zero directions, error and
    // bounds it does nothing, instead of leaving the solver whatever the arrays held.
    ASSERT_EQ(r.Build(*alone), 1);
    EXPECT_EQ(r.error[0], 0.0f);
    EXPECT_EQ(r.low[0], 0.0f);
    EXPECT_EQ(r.high[0], 0.0f);
    ExpectVector(Vector3(r.jacobian[0].linear2), 0, 0, 0, "inert");
}

TEST(JointRows, WheelSpringTargetsFrictionBoundsAndASpringOfNothing) {
    JointWorld world;
    Body* car = world.MakeBody(Vector3(0, 0, 5));
    Joint* w = world->CreateJoint();
    const float k = 40.0f, c = 100.0f;
    w->InitWheel(nullptr, car, Vector3(0, 0, 0), Vector3(0, -1, 0), Vector3(1, 0, 0), 0.8f, 0.9f,
                 Vector3(0, 0, 1), -5.0f, k, c);
    EXPECT_TRUE(w->AllowsContacts());
    Rows r;
    ASSERT_EQ(r.Build(*w), 3);
    // With a step of 1 the softness is 1 / (100 + 40), about 0.00714, and the target 40 / 140,
    // about 0.2857. Row 2 is the spring; rows 0 and 1 are friction.
    EXPECT_FLOAT_EQ(w->rowSoftness[2], 1.0f / (c + k));
    EXPECT_FLOAT_EQ(r.target[2], k / (k + c));
    EXPECT_EQ(r.low[2], 0.0f);
    EXPECT_EQ(r.low[0], 0.0f) << "no normal multiplier yet: no friction";
    EXPECT_EQ(r.high[1], 0.0f);
    // Friction is bounded by the spring row's multiplier from the step before, given here by hand:
    // 0.8 * 10 = 8 on row 0 and 0.9 * 10 = 9 on row 1.
    w->rowImpulse[2] = 10.0f;
    w->SetWheelParameters(Vector3(0, 0, 0), Vector3(0, -1, 0), Vector3(1, 0, 0), 0.8f, 0.9f, Vector3(0, 0, 1), -3.0f,
                          k, c);
    r.Build(*w);
    EXPECT_EQ(r.target[2], 0.0f);
    EXPECT_FLOAT_EQ(r.high[0], 8.0f);
    EXPECT_FLOAT_EQ(r.low[1], -9.0f);

    w->SetWheelParameters(Vector3(0, 0, 0), Vector3(0, -1, 0), Vector3(1, 0, 0), 0.8f, 0.9f, Vector3(0, 0, 1), -5.0f,
                          0.0f, 0.0f);
    r.Build(*w);
    // The softness formula would divide by zero with both constants at 0. It must come out as 0
    // and the row be shut by its bounds, since softness 0 with open bounds would be a rigid
    // support.
    EXPECT_EQ(w->rowSoftness[2], 0.0f);
    EXPECT_EQ(r.target[2], 0.0f);
    EXPECT_EQ(r.low[2], 0.0f);
    EXPECT_EQ(r.high[2], 0.0f) << "no spring and no damping carry nothing";
}

TEST(JointRows, RagdollBoneWithoutFrictionInsideItsLimitsCarriesNothingOnItsTurns) {
    JointWorld world;
    Body* a = world.MakeBody(Vector3(0, 0, 0));
    Body* b = world.MakeBody(Vector3(0, 0, -2));
    RagdollBoneJointDesc d;
    d.anchor = Vector3(0, 0, -1);
    d.twistAxis1 = d.twistAxis2 = Vector3(0, 0, -1);
    d.body1 = a;
    d.body2 = b;
    d.coneAngle = 2.0f;   // clamped to 85 degrees
    d.twistLow = -3.0f;
    d.twistHigh = 3.0f;
    d.maxTorque = 0.0f;
    Joint* j = world->CreateJoint();
    j->InitRagdollBone(d);
    EXPECT_NEAR(j->limit[0].low, std::cos(kJointMaxRagdollConeAngle), 1e-6f);
    Rows r;
    // Three rows for the anchor and three for the turns. The turn rows stay in place inside the
    // limits, because friction would use them; a maxTorque of 0 shuts their bounds instead.
    ASSERT_EQ(r.Build(*j), 6);
    EXPECT_EQ(j->limit[0].state, 0);
    EXPECT_EQ(j->limit[1].state, 0);
    for (int32_t k = 3; k < 6; ++k) {
        EXPECT_EQ(r.low[k], 0.0f) << k;
        EXPECT_EQ(r.high[k], 0.0f) << k;
    }
    for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(r.low[k], -FLT_MAX);
}

TEST(JointRows, MotorsAndLinksDriveWhatTheyCouple) {
    JointWorld world;
    Body* a = world.MakeBody(Vector3(0, 0, 0));
    Body* b = world.MakeBody(Vector3(0, 0, 3));
    Joint* push = world->CreateJoint();
    push->InitLinearMotor(a, b, Vector3(0, 0, 1), Vector3(0, 0, 2));
    push->SetMotorVelocity(2, 0.5f);
    push->SetMotorMaxForce(2, 6.0f);
    Rows r;
    ASSERT_EQ(r.Build(*push), 3);
    EXPECT_EQ(r.target[2], 0.5f);
    EXPECT_EQ(r.high[2], 6.0f);
    // A motor switched off holds nothing: the z row moves up, no stale row.
    push->EnableMotor(0, false);
    // The y motor is now in slot 0 and the z motor in slot 1. Code that reads rows has to count
    // the motors that are on and can't use the axis number as the row.
    ASSERT_EQ(r.Build(*push), 2);
    ExpectVector(Vector3(r.jacobian[1].linear2), 0, 0, 1, "the z motor second");
    EXPECT_EQ(r.target[1], 0.5f);

    Joint* spin = world->CreateJoint();
    spin->InitAngularMotor(a, b, Vector3(0, 1, 0));
    spin->SetMotorVelocity(0, -0.3f);
    spin->SetMotorMaxForce(0, 2.0f);
    ASSERT_EQ(r.Build(*spin), 1);
    // The row measures body 2's spin less body 1's, so the axis enters with a minus for body 1.
    ExpectVector(Vector3(r.jacobian[0].angular1), 0, -1, 0, "against body 1");
    EXPECT_EQ(r.target[0], -0.3f);
    EXPECT_EQ(r.low[0], -2.0f);

    // An engaged link of two hinges holds x2 - offset - ratio x1 at zero.
    Joint* h1 = world->CreateJoint();
    h1->InitRevolute(nullptr, a, Vector3(0, 0, 0), Vector3(0, 0, 1));
    Joint* h2 = world->CreateJoint();
    h2->InitRevolute(nullptr, b, Vector3(0, 0, 3), Vector3(0, 0, 1));
    Joint* link = world->CreateJoint();
    link->InitLink(h1, h2, 2.0f);
    link->SetLinkPositions(1.0f, 3.0f);
    link->rows = link->baseRows;   // unprepared: the preparation would pull the angles onto the hinges
    ASSERT_EQ(r.Build(*link, Step(), false), 1);
    // The coordinates were set to 1 and 3 and the offset is still 0, which leaves an error of 1.
    EXPECT_FLOAT_EQ(r.error[0], 3.0f - 0.0f - 2.0f * 1.0f);
    ExpectVector(Vector3(r.jacobian[0].angular1), 0, 0, -2, "ratio against the first hinge");
    link->DisengageLink();
    // Engaging takes the offset from where the joints are, 3 - 2 * 1 = 1, so the link starts
    // without error and doesn't jerk the bodies into line.
    link->EngageLink();
    EXPECT_FLOAT_EQ(link->param[3], 1.0f) << "engaging again keeps the present offset";
    r.Build(*link, Step(), false);
    EXPECT_FLOAT_EQ(r.error[0], 0.0f);
}

// Asks for a point ten above the origin with limited force and torque. The zero direction is the
// case under test: it can't be normalized into a drive axis.
void TargetAbove(JointTarget* t, Joint*, float) {
    t->position = Vector3(0, 0, 10);
    t->orientation = qel::kQuatIdentity;
    t->direction = Vector3();
    t->lateralMaxForce = 7.0f;
    t->maxTorque = 3.0f;
}

TEST(JointRows, CallbackTargetsWithoutADirectionUseTheWorldAxes) {
    JointWorld world;
    Body* b = world.MakeBody(Vector3(1, 0, 0));
    b->SetLinearVelocity(Vector3(0, 0, 2));
    Joint* j = world->CreateJoint();
    j->InitCallback(b, Vector3(1, 0, 0), &TargetAbove);
    Rows r;
    ASSERT_EQ(r.Build(*j), 6);
    // Errors are the body's anchor less the target: 1 - 0 on x and 0 - 10 on z.
    EXPECT_FLOAT_EQ(r.error[0], 1.0f);
    EXPECT_FLOAT_EQ(r.error[2], -10.0f);
    for (int32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(r.low[k], -7.0f);
        EXPECT_EQ(r.high[k], 7.0f);
        EXPECT_EQ(qel::Vector3Component(Vector3(r.jacobian[k].linear2), k), 1.0f);
    }
    EXPECT_EQ(r.high[3], 3.0f);
    // 10, not the length of the whole offset (1, 0, -10), which would be about 10.05.
    EXPECT_FLOAT_EQ(j->linearError, 10.0f);
    EXPECT_EQ(j->motor[0].velocity, 0.0f) << "no direction: no speed along it";

    // Without a callback nothing drives the body.
    j->rowCallback = nullptr;
    // The six rows remain, but zero bounds keep them from holding the body where the former target
    // was.
    r.Build(*j);
    for (int32_t k = 0; k < 6; ++k) EXPECT_EQ(r.high[k], 0.0f) << k;
}

}  // namespace

namespace {

// A drive target at the body's start, turned `g_targetYaw` about z.
float g_targetYaw = 0.0f;
void TargetTurned(JointTarget* t, Joint*, float) {
    t->position = Vector3();
    qel::QuatFromAxisAngle(t->orientation, Vector3(0, 0, 1), g_targetYaw);
    t->direction = Vector3();
    // Force and torque are unbounded, so no bound hides a turn that grows from step to step.
    t->lateralMaxForce = FLT_MAX;
    t->maxTorque = FLT_MAX;
}

float AngleBetween(const qel::Quat& a, const qel::Quat& b) {
    // A quaternion and its negative are the same rotation, hence the absolute value. The dot
    // product is the cosine of half the angle: a quarter turn gives 0.7071, then 2 * 0.7854 =
    // 1.5708. Rounding can lift it just above 1, where acos would return NaN, so it is capped.
    const float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    return 2.0f * std::acos(std::fmin(d, 1.0f));
}

}  // namespace

// The callback joint turns its body onto the target rotation from any start,
// even a quarter or more of a turn away, without the turn running away.
TEST(JointRows, CallbackJointsTurnTheBodyOntoTheTargetFromLargeAngles) {
    // Both directions are covered, and 3.1 is just short of half a turn, where the short way round
    // is about to change sides.
    const float yaws[] = {0.3f, 1.5707964f, -1.5707964f, 2.5f, 3.1f};
    for (const float yaw : yaws) {
        SCOPED_TRACE(yaw);
        JointWorld world;
        Body* b = world.MakeBody(Vector3());
        g_targetYaw = yaw;
        Joint* j = world->CreateJoint();
        j->InitCallback(b, Vector3(), &TargetTurned);
        float largestSpin = 0.0f;
        for (int32_t f = 0; f < 120; ++f) {
            world->Step(1.0f, 0);
            const Vector3 w = b->GetAngularVelocity();
            // Stops at the first bad frame. Otherwise fmax, which ignores a NaN operand, would
            // hide it from the spin check below.
            ASSERT_TRUE(std::isfinite(w.x) && std::isfinite(w.y) && std::isfinite(w.z)) << "frame " << f;
            largestSpin = std::fmax(largestSpin, std::sqrt(qel::Vector3LengthSquared(w)));
        }
        qel::Quat target;
        qel::QuatFromAxisAngle(target, Vector3(0, 0, 1), yaw);
        EXPECT_LT(AngleBetween(b->GetOrientation(), target), 0.01f);
        // A little more than pi, so even the largest yaw may be covered in one step, but a spin
        // beyond half a turn a step fails.
        EXPECT_LT(largestSpin, 4.0f) << "radians a step";
        const Vector3 p = b->GetPosition();
        EXPECT_LT(std::sqrt(qel::Vector3LengthSquared(p)), 1.0f) << "held at the target";
    }
}
