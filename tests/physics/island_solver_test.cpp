// The island solver and the contact rows: the rows a contact record writes,
// the solve's storage, iterations, bounds, frozen bodies and speed limits,
// and a pile of boxes coming to rest.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "core/containers/scratch.h"
#include "physics/body.h"
#include "physics/contact.h"
#include "physics/geometry.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"
#include "physics/physics_warning.h"

using qel::Vector3;

namespace {

constexpr float kTol = 1e-4f;

struct World {
    MultibodySystemImpl* w;
    explicit World(const MultibodyDesc* desc = nullptr) : w(MultibodySystem::Create(desc)) { ClearPhysicsWarning(); }
    ~World() { MultibodySystem::Destroy(w); }
    MultibodySystemImpl* operator->() const { return w; }
};

Body* MakeBody(MultibodySystemImpl& world, const Vector3& at, float mass = 1.0f, float radius = 1.0f) {
    Body* b = world.CreateBody();
    MassProperties m;
    m.InitSphere(mass, radius);
    b->SetMassProperties(m);
    b->SetPosition(at);
    return b;
}

int32_t Count(const std::string& text, const std::string& what) {
    int32_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A contact record on `second` (and `first`, which takes part when twoWay)
// with the points given as (x, y, z, separation).
Contact MakeContact(Body* first, Body* second, const std::vector<Vector3>& points, const Vector3& normal,
                    float frictionLimit, bool twoWay = false, bool sliding = false) {
    Contact c;
    const int32_t n = static_cast<int32_t>(points.size());
    for (int32_t i = 0; i < n; ++i) c.points[i] = points[i];
    c.normal = normal;
    c.first = first;
    c.second = second;
    c.frictionLimit = frictionLimit;
    c.flags = static_cast<uint8_t>(n | (twoWay ? Contact::kTwoWay : 0) | (sliding ? Contact::kSliding : 0));
    int32_t rows = n;
    if (frictionLimit > 0.0f) rows += (sliding ? 0 : 2) + (n > 1 ? 1 : 0);
    c.rowCount = static_cast<uint8_t>(rows);
    return c;
}

// The rows of one record, written from row 0.
struct Rows {
    ConstraintRow jacobian[8] = {};
    float error[8] = {}, target[8] = {}, low[8] = {}, high[8] = {};
    void Build(const Contact& c, float slop = 1.0f, float bounce = 5.0f) {
        SolverStepInfo info;
        info.dt = 1.0f;
        info.slop = slop;
        info.bounceThreshold = bounce;
        c.BuildRows(jacobian, error, target, low, high, 0, info);
    }
};

// The solve of one island of these records, straight from the lists.
void Solve(MultibodySystemImpl& world, std::vector<Body*> bodies, std::vector<Contact*> contacts,
           std::vector<Joint*> joints = {}, float dt = 1.0f) {
    world.LoadIsland(bodies.data(), static_cast<int32_t>(bodies.size()), joints.data(),
                     static_cast<int32_t>(joints.size()), contacts.data(), static_cast<int32_t>(contacts.size()));
    world.SolveIsland(static_cast<int32_t>(bodies.size()), static_cast<int32_t>(joints.size()),
                      static_cast<int32_t>(contacts.size()), dt);
}

}  // namespace

TEST(ContactRows, PointRowsKeepTheSlopAndBounceAboveTheThreshold) {
    World world;
    Body* b = MakeBody(*world.w, Vector3(0, 0, 1));
    const Vector3 up(0, 0, 1);
    struct Case {
        float separation, approach, coefficient, error, target;
    } cases[] = {
        {-0.5f, 0.0f, 0.0f, 0.0f, 0.0f},   // within the slop: no error
        {-1.5f, 0.0f, 0.0f, -0.5f, 0.0f},  // only what passes the slop
        {0.2f, -8.0f, 0.5f, 0.0f, 4.0f},   // approaching faster than the threshold bounces
        {0.2f, -4.0f, 0.5f, 0.0f, 0.0f},   // slower does not
        {0.2f, -8.0f, 0.0f, 0.0f, 0.0f},   // nor without a coefficient
    };
    for (const Case& k : cases) {
        Contact c = MakeContact(nullptr, b, {Vector3(0, 0, 0, k.separation)}, up, 0.0f);
        c.approachSpeed[0] = k.approach;
        c.contactCoefficient = k.coefficient;
        Rows r;
        r.Build(c);
        EXPECT_NEAR(r.error[0], k.error, kTol) << k.separation;
        EXPECT_NEAR(r.target[0], k.target, kTol) << k.approach;
        EXPECT_EQ(r.low[0], 0.0f);
        EXPECT_EQ(r.high[0], FLT_MAX) << "no first body: no cap";
        // J2 = (N, (p - p2) x N).
        EXPECT_FLOAT_EQ(r.jacobian[0].linear2.z, 1.0f);
        EXPECT_FLOAT_EQ(r.jacobian[0].angular2.x, 0.0f);
        EXPECT_FLOAT_EQ(r.jacobian[0].linear1.z, 0.0f) << "no body-1 half";
    }
}

TEST(ContactRows, CapsFollowWhoTakesPart) {
    World world;  // gravity length 3
    Body* obstacle = MakeBody(*world.w, Vector3(0, 0, -5));
    Body* box = MakeBody(*world.w, Vector3(0, 0, 1), 2.0f);
    const Vector3 up(0, 0, 1);
    Rows r;
    r.Build(MakeContact(obstacle, box, {Vector3(1, 0, 0, -0.1f)}, up, 1000.0f));
    EXPECT_FLOAT_EQ(r.high[0], 300.0f) << "fifty times the second body's weight";
    EXPECT_FLOAT_EQ(r.high[1], 300.0f) << "friction bounded by the cap";
    EXPECT_FLOAT_EQ(r.low[2], -300.0f);
    Rows two;
    two.Build(MakeContact(obstacle, box, {Vector3(1, 0, 0, -0.1f)}, up, 1000.0f, true));
    EXPECT_FLOAT_EQ(two.high[0], 3.4028235e37f);
    EXPECT_FLOAT_EQ(two.high[1], 1000.0f);
    // Body 1 takes part: its halves are the negated ones about its own centre.
    EXPECT_FLOAT_EQ(two.jacobian[0].linear1.z, -1.0f);
    // (p - p1) x N = (1, 0, 5) x (0, 0, 1) = (0, -1, 0), negated.
    EXPECT_NEAR(two.jacobian[0].angular1.y, 1.0f, kTol);
    // (p - p2) x N = (1, 0, -1) x (0, 0, 1) = (0, -1, 0).
    EXPECT_NEAR(two.jacobian[0].angular2.y, -1.0f, kTol);
}

TEST(ContactRows, AConveyorDragsAlongItsSurfaceVelocity) {
    World world;
    Body* belt = MakeBody(*world.w, Vector3(0, 0, -5));
    belt->SetLinearVelocity(Vector3(2, 0, 0));
    Body* box = MakeBody(*world.w, Vector3(0, 0, 1));
    Rows r;
    r.Build(MakeContact(belt, box, {Vector3(0, 0, 0, 0.0f)}, Vector3(0, 0, 1), 10.0f));
    EXPECT_FLOAT_EQ(r.target[0], 0.0f);
    EXPECT_FLOAT_EQ(r.jacobian[1].linear2.x, 1.0f) << "t1 of an upward normal is x";
    EXPECT_FLOAT_EQ(r.target[1], 2.0f);
    EXPECT_FLOAT_EQ(r.jacobian[2].linear2.y, 1.0f);
    EXPECT_FLOAT_EQ(r.target[2], 0.0f);
    EXPECT_FLOAT_EQ(r.jacobian[0].linear1.x, 0.0f);
    // A spinning obstacle gives its spin about the normal to the twist row.
    belt->SetAngularVelocity(Vector3(0, 0, 0.25f));
    Rows t;
    t.Build(MakeContact(belt, box, {Vector3(1, 0, 0, 0.0f), Vector3(-1, 0, 0, 0.0f)}, Vector3(0, 0, 1), 10.0f));
    EXPECT_FLOAT_EQ(t.target[4], 0.25f);
}

TEST(ContactRows, TwistRowBoundAndSlidingRecords) {
    World world;
    Body* box = MakeBody(*world.w, Vector3(0, 0, 1));
    const std::vector<Vector3> square = {Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(-1, 0, 0), Vector3(0, -1, 0)};
    Rows r;
    r.Build(MakeContact(nullptr, box, square, Vector3(0, 0, 1), 40.0f));
    EXPECT_FLOAT_EQ(r.high[4], 40.0f);
    EXPECT_FLOAT_EQ(r.jacobian[6].angular2.z, 1.0f);
    EXPECT_FLOAT_EQ(r.jacobian[6].linear2.z, 0.0f);
    EXPECT_NEAR(r.high[6], 4.0f, kTol);
    EXPECT_NEAR(r.low[6], -4.0f, kTol);

    // Sliding: two point rows and the twist row, nothing written past them.
    Rows s;
    s.target[3] = 99.0f;
    Contact sliding = MakeContact(nullptr, box, {Vector3(1, 0, 0), Vector3(-1, 0, 0)}, Vector3(0, 0, 1), 40.0f,
                                  false, true);
    EXPECT_EQ(sliding.rowCount, 3);
    s.Build(sliding);
    EXPECT_FLOAT_EQ(s.jacobian[2].angular2.z, 1.0f);
    EXPECT_NEAR(s.high[2], 4.0f, kTol);
    EXPECT_FLOAT_EQ(s.target[3], 99.0f);
    // No friction limit: the point rows alone.
    Rows p;
    p.Build(MakeContact(nullptr, box, square, Vector3(0, 0, 1), 0.0f));
    EXPECT_EQ(p.high[4], 0.0f);
}

TEST(IslandSolver, AnIslandWithoutRowsIsStillIntegrated) {
    World world;
    Body* b = MakeBody(*world.w, Vector3(0, 0, 100));
    b->SetLinearDamping(0.5f);
    b->SetLinearVelocity(Vector3(4, 0, 0));
    const uint32_t freeBefore = qel::ScratchStack_FreeBytes();
    Solve(*world.w, {b}, {});
    EXPECT_EQ(world->GetLastSolveStats().rows, 0);
    EXPECT_FALSE(world->GetLastSolveStats().scratch);
    EXPECT_EQ(qel::ScratchStack_FreeBytes(), freeBefore);
    EXPECT_NEAR(b->linearVelocity.x, 2.0f, kTol) << "damped";
    EXPECT_NEAR(b->linearVelocity.z, -3.0f, kTol) << "gravity";
    EXPECT_NEAR(b->position.z, 97.0f, kTol) << "integrated";
}

TEST(IslandSolver, ARestingContactHoldsItsBodyAndHandsBackTheImpulse) {
    World world;
    Body* b = MakeBody(*world.w, Vector3(0, 0, 1), 2.0f);
    Contact c = MakeContact(nullptr, b, {Vector3(0, 0, 0, -0.5f)}, Vector3(0, 0, 1), 0.0f);
    const uint32_t freeBefore = qel::ScratchStack_FreeBytes();
    Solve(*world.w, {b}, {&c});
    EXPECT_EQ(world->GetLastSolveStats().rows, 1);
    EXPECT_TRUE(world->GetLastSolveStats().scratch);
    EXPECT_EQ(qel::ScratchStack_FreeBytes(), freeBefore) << "the block is given back";
    EXPECT_NEAR(b->linearVelocity.z, 0.0f, kTol);
    EXPECT_NEAR(c.impulses[0], 6.0f, 1e-3f) << "the weight, mass 2 under gravity 3";
    // A point deeper than the slop is pushed out at the error-reduction rate.
    Body* d = MakeBody(*world.w, Vector3(10, 0, 1));
    Contact deep = MakeContact(nullptr, d, {Vector3(10, 0, 0, -11.0f)}, Vector3(0, 0, 1), 0.0f);
    Solve(*world.w, {d}, {&deep});
    EXPECT_NEAR(d->linearVelocity.z, 1.0f, 1e-3f) << "error -10 times 0.1";
}

TEST(IslandSolver, RowsWithoutABodyOneNeverTouchAnEntry) {
    World world;
    Body* obstacle = MakeBody(*world.w, Vector3(0, 0, -5));
    // An index no island array has: ASan would report any access through it.
    obstacle->islandIndex = 1 << 20;
    Body* box = MakeBody(*world.w, Vector3(0, 0, 1));
    Contact c = MakeContact(obstacle, box, {Vector3(0, 0, 0, -0.5f)}, Vector3(0, 0, 1), 5.0f);
    Solve(*world.w, {box}, {&c});
    EXPECT_EQ(obstacle->islandIndex, 1 << 20);
    EXPECT_NEAR(box->linearVelocity.z, 0.0f, kTol);
    EXPECT_EQ(obstacle->linearVelocity.z, 0.0f);
}

TEST(IslandSolver, JointsCanOnlyRaiseTheIterationCount) {
    World world;
    Body* b = MakeBody(*world.w, Vector3(0, 0, 1));
    Contact c = MakeContact(nullptr, b, {Vector3(0, 0, 0, 0.0f)}, Vector3(0, 0, 1), 0.0f);
    Joint* j = world->CreateJoint();
    j->body2 = b;
    j->feedbackForce = Vector3(9, 9, 9);
    for (auto [request, expected] : {std::pair{20, 20}, {3, 5}, {0, 5}}) {
        j->iterations = static_cast<uint8_t>(request);
        Solve(*world.w, {b}, {&c}, {j});
        EXPECT_EQ(world->GetLastSolveStats().iterations, expected) << request;
        EXPECT_EQ(j->rows, 0) << "a joint made without a type writes no rows";
        EXPECT_EQ(j->feedbackForce.x, 0.0f) << "feedback cleared each solve";
    }
}

TEST(IslandSolver, ZeroBoundsKeepTheMultiplierAtZero) {
    World world;
    world->SetGravity(qel::Vector4(0, 0, 0, 0));  // the obstacle's cap becomes 0
    Body* obstacle = MakeBody(*world.w, Vector3(0, 0, -5));
    Body* box = MakeBody(*world.w, Vector3(0, 0, 1));
    box->SetLinearVelocity(Vector3(0, 0, -1));
    Contact c = MakeContact(obstacle, box, {Vector3(0, 0, 0, -3.0f)}, Vector3(0, 0, 1), 0.0f);
    c.impulses[0] = 50.0f;  // a warm start the bounds refuse
    Solve(*world.w, {box}, {&c});
    EXPECT_EQ(c.impulses[0], 0.0f);
    EXPECT_NEAR(box->linearVelocity.z, -1.0f, kTol);
}

TEST(IslandSolver, ARowThatCanMoveNothingIsSkipped) {
    World world;
    Body* b = world->CreateBody();  // no mass: no inverse mass or inertia
    b->SetPosition(Vector3(0, 0, 1));
    Contact c = MakeContact(nullptr, b, {Vector3(0, 0, 0, -5.0f)}, Vector3(0, 0, 1), 10.0f);
    c.impulses[0] = 3.0f;
    Solve(*world.w, {b}, {&c});
    for (float v : {b->linearVelocity.x, b->linearVelocity.y, b->linearVelocity.z, b->angularVelocity.x,
                    b->angularVelocity.y, b->angularVelocity.z, b->position.z})
        EXPECT_TRUE(std::isfinite(v));
    for (int32_t k = 0; k < c.rowCount; ++k) EXPECT_TRUE(std::isfinite(c.impulses[k])) << k;
}

// A row whose softness leaves no positive diagonal is skipped; the impulse it
// carried from the last step goes too, instead of pushing the body unclamped.
TEST(IslandSolver, ASkippedRowDropsItsWarmStart) {
    World world;
    world->SetGravity(qel::Vector4(0, 0, 0, 0));
    Body* b = MakeBody(*world.w, Vector3(0, 0, 1));
    Contact c = MakeContact(nullptr, b, {Vector3(0, 0, 0, 0.0f)}, Vector3(0, 0, 1), 0.0f);
    c.contactValue = -1000.0f;
    c.impulses[0] = 3.0f;
    Solve(*world.w, {b}, {&c});
    EXPECT_EQ(c.impulses[0], 0.0f);
    EXPECT_NEAR(b->linearVelocity.z, 0.0f, kTol) << "no push from the dropped warm start";
}

TEST(IslandSolver, SpeedLimits) {
    World world;
    world->SetGravity(qel::Vector4(0, 0, 0, 0));
    struct Case {
        Vector3 linear, angular;
        uint32_t flags;
        Vector3 linearAfter, angularAfter;
        int32_t warnings;
    } cases[] = {
        {Vector3(700, 0, 0), Vector3(), 0, Vector3(600, 0, 0), Vector3(), 1},
        {Vector3(500, 500, 0), Vector3(), 0, Vector3(600, 600, 0), Vector3(), 1},
        {Vector3(0, -600, 0), Vector3(), 0, Vector3(0, -600, 0), Vector3(), 0},
        {Vector3(), Vector3(0, 0, 3), 0, Vector3(), Vector3(0, 0, 1.5f), 1},
        {Vector3(), Vector3(0, 0, 3), kBodyNoAngularLimit, Vector3(), Vector3(0, 0, 3), 0},
    };
    for (const Case& k : cases) {
        Body* b = MakeBody(*world.w, Vector3());
        b->flags |= k.flags;
        b->linearVelocity = k.linear;
        b->angularVelocity = k.angular;
        testing::internal::CaptureStderr();
        Solve(*world.w, {b}, {});
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Count(log, "too fast!!!"), k.warnings) << log;
        for (int32_t a = 0; a < 3; ++a) {
            EXPECT_NEAR(qel::Vector3Component(b->linearVelocity, a), qel::Vector3Component(k.linearAfter, a), 1e-3f);
            EXPECT_NEAR(qel::Vector3Component(b->angularVelocity, a), qel::Vector3Component(k.angularAfter, a), 1e-4f);
        }
        world->DestroyBody(b);
    }
}

TEST(IslandSolver, AFrozenBodyIsOnlyDampedButStillPushesOthers) {
    World world;
    Body* frozen = MakeBody(*world.w, Vector3(0, 0, 0));
    frozen->flags |= kBodyFrozen;
    frozen->SetLinearDamping(0.5f);
    frozen->SetLinearVelocity(Vector3(0, 0, 4));
    Body* top = MakeBody(*world.w, Vector3(0, 0, 2));
    Contact c = MakeContact(frozen, top, {Vector3(0, 0, 1, -0.5f)}, Vector3(0, 0, 1), 0.0f, true);
    Solve(*world.w, {frozen, top}, {&c});
    EXPECT_NEAR(frozen->linearVelocity.z, 2.0f, kTol);
    EXPECT_NEAR(frozen->position.z, 0.0f, kTol) << "not integrated";
    EXPECT_GT(c.impulses[0], 0.0f);
    EXPECT_GT(top->linearVelocity.z, -3.0f) << "the row still acts on the other body";
}

TEST(IslandSolver, LargeIslandsUseTheWorldsArrays) {
    MultibodyDesc desc;
    desc.maxBodies = 100;
    desc.maxContacts = 250;
    World world(&desc);
    std::vector<Body*> bodies;
    for (int32_t i = 0; i < 100; ++i) bodies.push_back(MakeBody(*world.w, Vector3(10.0f * i, 0, 1)));
    const std::vector<Vector3> five = {Vector3(0, 0, 0, -0.5f), Vector3(1, 0, 0, -0.5f), Vector3(0, 1, 0, -0.5f),
                                       Vector3(-1, 0, 0, -0.5f), Vector3(0, -1, 0, -0.5f)};
    auto run = [&](int32_t contactCount) {
        std::vector<Contact> records;
        for (int32_t i = 0; i < contactCount; ++i) {
            Body* b = bodies[i % 100];
            std::vector<Vector3> pts = five;
            for (Vector3& p : pts) p = p + Vector3(b->position.x, 0, 0);
            records.push_back(MakeContact(nullptr, b, pts, Vector3(0, 0, 1), 1.0f));
        }
        std::vector<Contact*> list;
        for (Contact& c : records) list.push_back(&c);
        for (Body* b : bodies) b->linearVelocity = b->stepForce = Vector3();
        const uint32_t freeBefore = qel::ScratchStack_FreeBytes();
        Solve(*world.w, bodies, list);
        EXPECT_EQ(qel::ScratchStack_FreeBytes(), freeBefore);
        // Held where a record holds them, falling elsewhere.
        for (int32_t i = 0; i < 100; ++i)
            EXPECT_NEAR(bodies[i]->linearVelocity.z, i < contactCount ? 0.0f : -3.0f, 1e-3f) << i;
    };
    run(250);  // 8 rows each: (100 + 2000) x 32 bytes pass the 64 KB stack
    EXPECT_EQ(world->GetLastSolveStats().rows, 2000);
    EXPECT_FALSE(world->GetLastSolveStats().scratch);
    run(38);  // 304 rows
    EXPECT_EQ(world->GetLastSolveStats().rows, 304);
    EXPECT_TRUE(world->GetLastSolveStats().scratch);
}

namespace {

constexpr float kStackEdge = 60.0f;

// A pile of equal boxes of edge 60 on a static plane, box i at `height(i)`;
// returns the boxes bottom first. Mass 1, with a box's inertia or (lower) a
// sphere's of radius 30.
std::vector<Body*> MakePile(MultibodySystemImpl& world, int32_t count, float (*height)(int32_t), bool boxInertia) {
    Geometry* floor = world.CreateGeometry();
    floor->InitPlane(Vector3(0, 0, 1, 0));
    std::vector<Body*> boxes;
    for (int32_t i = 0; i < count; ++i) {
        Body* b = world.CreateBody();
        MassProperties m;
        m.InitSphere(1.0f, kStackEdge * 0.5f);
        if (boxInertia) {
            qel::Matrix4 inertia = qel::kMatrix4Identity;
            for (int32_t k = 0; k < 3; ++k) inertia.m[k][k] = kStackEdge * kStackEdge / 6.0f;  // m (a^2 + b^2) / 12
            m.SetFromMatrix(1.0f, inertia);
        }
        b->SetMassProperties(m);
        b->SetPosition(Vector3(0, 0, height(i)));
        Geometry* g = world.CreateGeometry();
        g->InitBox(Vector3(kStackEdge, kStackEdge, kStackEdge), Vector3());
        b->AddGeometry(g);
        boxes.push_back(b);
    }
    return boxes;
}

// Steps until every box sleeps (at most `frames`); the frames taken.
int32_t StepUntilAsleep(MultibodySystemImpl& world, const std::vector<Body*>& boxes, int32_t frames) {
    for (int32_t frame = 1; frame <= frames; ++frame) {
        world.Step(1.0f, 0);
        bool asleep = true;
        for (const Body* b : boxes) asleep = asleep && b->IsAsleep();
        if (asleep) return frame;
    }
    return frames + 1;
}

void ExpectRestingPile(const std::vector<Body*>& boxes, float slop) {
    for (size_t i = 0; i < boxes.size(); ++i) {
        const Body* b = boxes[i];
        const float rest = kStackEdge * 0.5f + kStackEdge * static_cast<float>(i);
        // Each contact below the box keeps up to the slop.
        EXPECT_LE(b->position.z, rest + 0.01f) << i;
        EXPECT_GE(b->position.z, rest - slop * static_cast<float>(i + 1) - 0.01f) << i;
        EXPECT_LT(std::hypot(b->position.x, b->position.y), 0.5f) << i;
    }
}

}  // namespace

TEST(Stacking, ThreeDroppedBoxesSettleAndSleepWithTheGamesSweeps) {
    World world;
    world->SetSolverValueA(5.0f);
    // Dropped from a little above the rest heights.
    const std::vector<Body*> boxes =
        MakePile(*world.w, 3, [](int32_t i) { return kStackEdge * 0.5f + kStackEdge * i + 1.0f; }, false);
    EXPECT_LE(StepUntilAsleep(*world.w, boxes, 200), 200);
    ExpectRestingPile(boxes, 1.0f);
}

// Five boxes need converged sweeps. With the game's five, the sweeps carry
// each contact's share of the load up one contact per sweep, so the cold first
// step holds the top box with a twentieth of its weight and the pile sinks
// well past the slop; and even a pile solved to rest and kept awake sways in
// a slowly growing circle at five sweeps (ten too) until it falls: the pile's
// lean is the slowest thing the sweeps take out, and nothing below the slop
// pushes it back. Twenty sweeps hold it.
TEST(Stacking, FiveBoxesRestingInTheSlopSettleAndSleep) {
    World world;
    world->SetSolverValueA(5.0f);
    world->SetSolverIterations(80);
    // Each box half a unit into the one below, within the slop.
    const std::vector<Body*> boxes =
        MakePile(*world.w, 5, [](int32_t i) { return kStackEdge * 0.5f + (kStackEdge - 0.5f) * i - 0.5f; }, true);
    EXPECT_LE(StepUntilAsleep(*world.w, boxes, 200), 200);
    ExpectRestingPile(boxes, 1.0f);
}

// The contact cache hands a resting pile's multipliers back to the next step:
// once solved to rest, the game's five sweeps a step keep it there, where a
// cold start of the same pile lets its top fall at almost the full pull of
// gravity.
TEST(Stacking, WarmStartsKeepASolvedPileAtRestWithTheGamesSweeps) {
    auto fastest = [](const std::vector<Body*>& boxes) {
        float v = 0.0f;
        for (const Body* b : boxes) v = std::fmax(v, qel::Vector3Length(b->linearVelocity));
        return v;
    };
    auto pile = [](MultibodySystemImpl& world) {
        return MakePile(world, 5, [](int32_t i) { return kStackEdge * 0.5f + (kStackEdge - 0.5f) * i - 0.5f; }, true);
    };
    World cold;
    cold->SetSolverValueA(5.0f);
    const std::vector<Body*> fallen = pile(*cold.w);
    cold->Step(1.0f, 0);
    EXPECT_GT(fastest(fallen), 2.0f);

    World world;
    world->SetSolverValueA(5.0f);
    const std::vector<Body*> boxes = pile(*world.w);
    for (Body* b : boxes) b->maySleep = 0;
    world->SetSolverIterations(255);
    for (int32_t frame = 0; frame < 20; ++frame) world->Step(1.0f, 0);
    world->SetSolverIterations(5);
    for (int32_t frame = 0; frame < 10; ++frame) {
        world->Step(1.0f, 0);
        EXPECT_LT(fastest(boxes), 0.05f) << frame;
    }
    ExpectRestingPile(boxes, 1.0f);
}
