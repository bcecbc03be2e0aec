/*
 * Exercises a multibody world through its pools, bodies, joints, sleep rules and time stepping,
 * comparing motion with numbers worked out by hand. Most tests own a separate system through
 * World, so its pools start empty. The tests of the game's shared world go through
 * InitPhysicsWorld, UpdatePhysicsWorld and DestroyLevelPhysics instead. Those share global step
 * state, feature flags and the last warning, which the fixture resets around each test. Warnings
 * are checked by capturing stderr, so a capture has to begin before the call that may warn.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/math/quat.h"
#include "core/math/vector.h"
#include "core/tracker/game_tracker.h"
#include "physics/body.h"
#include "physics/multibody_system.h"
#include "physics/physics_warning.h"
#include "physics/physics_world.h"

namespace {

using qel::Vector3;

// Resumes one character after each hit, so overlapping matches count: "aa" occurs twice in "aaa".
int32_t Count(const std::string& text, const std::string& what) {
    int32_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A world of the given counts, destroyed with the fixture.
struct World {
    // Owned here: the destructor hands it back to MultibodySystem, so a test must not destroy it
    // itself.
    MultibodySystemImpl* w;
    explicit World(const MultibodyDesc* desc = nullptr) : w(MultibodySystem::Create(desc)) {}
    ~World() { MultibodySystem::Destroy(w); }
    MultibodySystemImpl* operator->() const { return w; }
};

// A solid sphere of mass 1 and radius 1 has inertia 2/5 = 0.4 about any axis, so the inverse is
// 2.5. Tests below rely on that 2.5, and on impulse and velocity change being equal numbers at
// mass 1.
MassProperties UnitMass() {
    MassProperties m;
    m.InitSphere(1.0f, 1.0f);
    return m;
}

// Resets the process-wide physics state on both sides of a test, so neither an earlier test nor a
// failed assertion that left one early can affect the next.
class MultibodyWorld : public ::testing::Test {
protected:
    void SetUp() override {
        ClearPhysicsWarning();
        ResetPhysicsStepState();
        gGT.featureFlagsA = 0;
    }
    // Runs after the test's local World objects are gone. DestroyLevelPhysics is called here even
    // when the test made no game world or has already destroyed it, so it has to accept having
    // nothing to do.
    void TearDown() override {
        DestroyLevelPhysics();
        ResetPhysicsStepState();
        gGT.featureFlagsA = 0;
    }
};

}  // namespace

TEST_F(MultibodyWorld, CreateTakesTheDefaultsOrTheDescriptorAndNegativeCountsAreEmptyPools) {
    World defaults;
    ASSERT_NE(defaults.w, nullptr);
    const MultibodyDesc& d = defaults->GetDesc();
    EXPECT_EQ(d.maxBodies, 50);
    EXPECT_EQ(d.maxGeometries, 100);
    EXPECT_EQ(d.maxJoints, 30);
    EXPECT_EQ(d.maxContacts, 150);
    EXPECT_EQ(d.cacheSlotsPerGeometry, 5);
    EXPECT_EQ(d.maxMeshGroups, 8);
    EXPECT_EQ(d.maxMeshesPerGroup, 100);
    EXPECT_EQ(defaults->GetSolverIterations(), 5);
    EXPECT_FLOAT_EQ(defaults->GetGravity().z, -3.0f);
    EXPECT_FLOAT_EQ(defaults->GetGravityLength(), 3.0f);
    EXPECT_EQ(defaults->GetLockFlags(), 0u);
    // The total covers the pools as well as the system object, hence strictly greater.
    EXPECT_GT(defaults->GetAllocatedBytes(), sizeof(MultibodySystemImpl));

    // No bodies: the pool is null and every create reports the full pool.
    const MultibodyDesc none{0, -5, 0, -1, 0, 0, 0};
    World empty(&none);
    ASSERT_NE(empty.w, nullptr);
    // The descriptor asked for -5 geometries and -1 contacts; the stored copy reads 0 for both.
    EXPECT_EQ(empty->GetDesc().maxGeometries, 0);
    EXPECT_EQ(empty->GetDesc().maxContacts, 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(empty->CreateBody(), nullptr);
    EXPECT_EQ(empty->CreateGeometry(), nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count(log, "WARNING: Out of space for Bodies!"), 1);
    EXPECT_EQ(Count(log, "WARNING: Out of space for Geometries!"), 1);
    empty->Step(1.0f, 0);   // nothing to step, nothing read out of the empty pools
}

TEST_F(MultibodyWorld, SolverIterationsKeepTheLowByteAndAtLeastOne) {
    World world;
    // 257 is 0x101, whose low byte is 1. 256 is 0x100, whose low byte 0 is raised to 1. -4 also
    // ends at 1, not at 252, the unsigned value of its low byte.
    const struct {
        int32_t asked, kept;
    } cases[] = {{0, 1}, {1, 1}, {257, 1}, {6, 6}, {-4, 1}, {256, 1}};
    for (const auto& c : cases) {
        world->SetSolverIterations(c.asked);
        EXPECT_EQ(world->GetSolverIterations(), c.kept) << c.asked;
    }
}

TEST_F(MultibodyWorld, PairCallbacksAreWrittenBothWays) {
    World world;
    // Lambdas without captures convert to plain function pointers; the different return values
    // tell which one the table holds.
    auto f = [](void*, void*, void*) { return 1; };
    auto g = [](void*, void*, void*) { return 2; };
    world->SetPairFilter(3, 7, f);
    EXPECT_EQ(world->GetPairFilter(3, 7), world->GetPairFilter(7, 3));
    EXPECT_EQ(world->GetPairFilter(7, 3)(nullptr, nullptr, nullptr), 1);
    // Writing with the classes reversed replaces the first filter for both orders, so (3, 7) now
    // answers 2.
    world->SetPairFilter(7, 3, g);
    EXPECT_EQ(world->GetPairFilter(3, 7)(nullptr, nullptr, nullptr), 2);
    // Only the low byte of a class counts.
    world->SetPairResponse(0x103, 4, [](ContactPoint*, int32_t) { return 1; });
    // 0x103 has the low byte 3, so the callback was stored for classes 3 and 4 and is found from
    // the mirrored side.
    EXPECT_NE(world->GetPairResponse(4, 3), nullptr);
}

TEST_F(MultibodyWorld, TheBodyPoolFillsWithOneWarningAndReusesTheFreedRecord) {
    World world(&kGameMultibodyDesc);
    ASSERT_NE(world.w, nullptr);
    // As many as the game descriptor's body pool holds, so the loop fills it exactly and the next
    // create is the first to fail.
    Body* bodies[810];
    for (Body*& b : bodies) {
        b = world->CreateBody();
        ASSERT_NE(b, nullptr);
    }
    EXPECT_EQ(world->GetBodyCount(), 810);
    EXPECT_EQ(world->FirstBody(), bodies[809]) << "new bodies go to the head of the live list";
    testing::internal::CaptureStderr();
    EXPECT_EQ(world->CreateBody(), nullptr);
    EXPECT_EQ(Count(testing::internal::GetCapturedStderr(), "WARNING: Out of space for Bodies!"), 1);
    EXPECT_STREQ(GetLastPhysicsWarning(), "WARNING: Out of space for Bodies!\n");

    world->DestroyBody(bodies[400]);
    EXPECT_EQ(world->GetBodyCount(), 809);
    EXPECT_FALSE(world->IsLiveBody(bodies[400]));
    // The pool was full, so the record just freed is the one free record and must come back at the
    // same address.
    EXPECT_EQ(world->CreateBody(), bodies[400]);
    // A fresh pool hands out records in index order, which makes the 401st body index 400; reuse
    // does not change the index.
    EXPECT_EQ(world->GetBodyIndex(bodies[400]), 400);
}

TEST_F(MultibodyWorld, ALockedPoolRefusesQuietly) {
    World world;
    Body* kept = world->CreateBody();
    // The flags are set directly to put the world in its locked state without running a step.
    world->m_lockFlags = kLockBodies | kLockGeometries;
    testing::internal::CaptureStderr();
    EXPECT_EQ(world->CreateBody(), nullptr);
    EXPECT_EQ(world->CreateGeometry(), nullptr);
    // Ignored while bodies are locked: the record stays live and nothing is printed, unlike the
    // full-pool case, which warns.
    world->DestroyBody(kept);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(world->GetBodyCount(), 1) << "destroying is refused too";
    world->m_lockFlags = 0;
    world->Step(1.0f, 0);
    EXPECT_EQ(world->GetLockFlags(), 0u) << "the step leaves the world unlocked";
    EXPECT_NE(world->CreateBody(), nullptr);
}

TEST_F(MultibodyWorld, DestroyingABodyFreesItsGeometries) {
    World world;
    Body* body = world->CreateBody();
    Geometry* a = world->CreateGeometry();
    Geometry* b = world->CreateGeometry();
    Geometry* loose = world->CreateGeometry();
    body->AddGeometry(a);
    body->AddGeometry(b);
    // AddGeometry links at the head, so the geometry added last comes first and the list is b,
    // then a.
    EXPECT_EQ(body->GetFirstGeometry(), b);
    EXPECT_EQ(a->collisionClass, 1) << "class 0 is kept for body-less geometry";
    body->RemoveGeometry(loose);   // not its own: nothing
    Body* other = world->CreateBody();
    // Adding a geometry that already has a body moves it: it is unlinked from the old list first,
    // so it never sits in two lists.
    other->AddGeometry(a);
    EXPECT_EQ(body->GetFirstGeometry(), b);
    EXPECT_EQ(b->nextInBody, nullptr) << "taken from its former body";
    // Brings a back so that destroying body has two geometries to free. The loose one belongs to
    // no body and has to be destroyed by hand for the count to reach 0.
    body->AddGeometry(a);
    world->DestroyGeometry(loose);
    world->DestroyBody(body);
    EXPECT_EQ(world->GetGeometryCount(), 0);
    EXPECT_EQ(world->FirstGeometry(), nullptr);
}

TEST_F(MultibodyWorld, MassPropertiesReplaceBadValuesAndKeepTheInverseOfASingularInertia) {
    World world;
    Body* body = world->CreateBody();
    body->SetName("crate");
    // Left at its default values, which SetMassProperties treats as bad: it warns with the body's
    // name, sets kBodyBadMass and substitutes a mass of 666 and a diagonal inertia of 66666.
    MassProperties none;
    testing::internal::CaptureStderr();
    body->SetMassProperties(none);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "WARNING: Body crate has bad mass properties\n");
    EXPECT_FLOAT_EQ(body->GetMass(), 666.0f);
    EXPECT_FLOAT_EQ(body->GetInverseMass(), 1.0f / 666.0f);
    EXPECT_FLOAT_EQ(body->inertia.m[1][1], 66666.0f);
    EXPECT_TRUE(body->flags & kBodyBadMass);

    body->SetMassProperties(UnitMass());
    // Remembered as the last good inverse, 1 / 0.4 = 2.5, for comparison after the singular
    // inertia is set.
    const float before = body->GetInverseInertia().m[0][0];
    EXPECT_FLOAT_EQ(before, 2.5f);
    // det = 0.005 x 0.01 x 0.1 = 0.000005: below the limit, the inverse stays.
    MassProperties thin;
    thin.mass = 1.0f;
    thin.inertia.m[0][0] = 0.005f;
    thin.inertia.m[1][1] = 0.01f;
    thin.inertia.m[2][2] = 0.1f;
    body->SetMassProperties(thin);
    // The new inertia is stored even though it cannot be inverted, so inertia and inverse no
    // longer correspond after this call.
    EXPECT_FLOAT_EQ(body->inertia.m[0][0], 0.005f);
    EXPECT_FLOAT_EQ(body->GetInverseInertia().m[0][0], before);

    // A reused record starts from zero: the singular inertia of its new body
    // cannot inherit the former body's inverse.
    world->DestroyBody(body);
    Body* again = world->CreateBody();
    ASSERT_EQ(again, body);
    again->SetMassProperties(thin);
    // With no earlier inverse to keep, the zero of the fresh record remains. A singular inertia
    // with a valid mass is not flagged as bad mass either.
    EXPECT_FLOAT_EQ(again->GetInverseInertia().m[0][0], 0.0f);
    EXPECT_FALSE(again->flags & kBodyBadMass);
}

// The determinant is 4 x (2 x 3 - 1 x 1) = 20, so the first element is 3 x 4 / 20 = 0.6 and the
// off-diagonal one -1 x 4 / 20 = -0.2. The result is written to both triangles; reading the 100 in
// the upper one would change these numbers.
TEST_F(MultibodyWorld, InvertSymmetricUsesTheLowerTriangle) {
    qel::Matrix4 m;
    m.m[0][0] = 2.0f;
    m.m[1][1] = 3.0f;
    m.m[2][2] = 4.0f;
    m.m[1][0] = 1.0f;
    m.m[0][1] = 100.0f;   // upper triangle: not read
    qel::Matrix4 inv;
    ASSERT_TRUE(InvertSymmetric3x3(inv, m));
    // [[2,1,0],[1,3,0],[0,0,4]]^-1 = [[0.6,-0.2,0],[-0.2,0.4,0],[0,0,0.25]]
    EXPECT_FLOAT_EQ(inv.m[0][0], 0.6f);
    EXPECT_FLOAT_EQ(inv.m[0][1], -0.2f);
    EXPECT_FLOAT_EQ(inv.m[1][0], -0.2f);
    EXPECT_FLOAT_EQ(inv.m[1][1], 0.4f);
    EXPECT_FLOAT_EQ(inv.m[2][2], 0.25f);
}

// A radius of 0.1 yields the same inertia as 0.2, so a thin capsule is widened before its inertia
// is computed, while the mass of 2 is kept. The long axis is z: inertia about it is the smallest,
// and x and y are equal.
TEST_F(MultibodyWorld, ACapsuleIsAtLeastAFifthOfItsLengthWide) {
    MassProperties thin, wide;
    thin.InitCapsule(2.0f, 0.1f, 1.0f);
    wide.InitCapsule(2.0f, 0.2f, 1.0f);
    EXPECT_FLOAT_EQ(thin.inertia.m[0][0], wide.inertia.m[0][0]);
    EXPECT_FLOAT_EQ(thin.inertia.m[2][2], wide.inertia.m[2][2]);
    EXPECT_FLOAT_EQ(thin.inertia.m[0][0], thin.inertia.m[1][1]);
    EXPECT_GT(thin.inertia.m[0][0], thin.inertia.m[2][2]);
    EXPECT_FLOAT_EQ(thin.mass, 2.0f);
}

TEST_F(MultibodyWorld, ImpulsesStayWithinTheirSpeedLimits) {
    World world;
    Body* body = world->CreateBody();
    body->SetMassProperties(UnitMass());
    EXPECT_TRUE(body->ApplyLinearImpulse(Vector3(500.0f, 100.0f, 0.0f)));
    // The largest component is held to 480 and the whole vector is scaled with it: 480 / 500 =
    // 0.96 turns 100 into 96, keeping the direction. Limiting the length (about 510) instead would
    // give x near 471.
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().x, 480.0f);
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().y, 96.0f);
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().z, 0.0f);

    // An off-centre push spins the body; 2.0 radians a frame comes down to
    // 1.2 unless the body is exempt.
    const struct {
        uint32_t flags;
        float spin;
    } cases[] = {{0, 1.2f}, {kBodyNoAngularLimit, 2.0f}};
    for (const auto& c : cases) {
        // Impulses add to the present velocity, so both velocities are cleared for the second case
        // to start from rest.
        body->SetLinearVelocity(Vector3());
        body->SetAngularVelocity(Vector3());
        // Assigned whole rather than or-ed in, so no flag from the previous case or the setup
        // remains.
        body->flags = c.flags;
        // 0.8 along y at 1 along x: torque 0.8 about z, x 2.5 inverse inertia.
        EXPECT_TRUE(body->ApplyImpulseAtPoint(Vector3(0.0f, 0.8f, 0.0f), Vector3(1.0f, 0.0f, 0.0f)));
        EXPECT_FLOAT_EQ(body->GetAngularVelocity().z, c.spin) << c.flags;
    }
}

TEST_F(MultibodyWorld, SleepingBodiesDropForcesAndSettersRefuseNonFiniteInput) {
    World world;
    Body* body = world->CreateBody();
    body->SetMassProperties(UnitMass());
    body->Sleep();
    // The return value tells whether the input was taken. A refused force is dropped, not stored
    // for when the body wakes.
    EXPECT_FALSE(body->AddForce(Vector3(1.0f, 0.0f, 0.0f)));
    EXPECT_FALSE(body->ApplyLinearImpulse(Vector3(1.0f, 0.0f, 0.0f)));
    EXPECT_FLOAT_EQ(body->userForce.x, 0.0f);
    EXPECT_TRUE(body->SetLinearVelocity(Vector3(0.0f, 2.0f, 0.0f))) << "setters apply to sleeping bodies";
    EXPECT_TRUE(body->IsAsleep());
    body->Wake();
    // Waking restarts the countdown at its full 30 frames.
    EXPECT_FLOAT_EQ(body->sleepCountdown, 30.0f);
    EXPECT_TRUE(body->AddForce(Vector3(1.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(body->AddForce(Vector3(1.0f, 0.0f, 0.0f)));
    // Forces accumulate until a step consumes them: 1 + 1 = 2. The force refused during sleep
    // would have made it 3.
    EXPECT_FLOAT_EQ(body->userForce.x, 2.0f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // One non-finite component rejects the whole call and leaves the old value, as the velocity
    // check further down shows with its 2.0.
    EXPECT_FALSE(body->SetPosition(Vector3(nan, 0.0f, 0.0f)));
    EXPECT_FALSE(body->SetLinearVelocity(Vector3(0.0f, inf, 0.0f)));
    EXPECT_FALSE(body->AddForce(Vector3(0.0f, 0.0f, nan)));
    EXPECT_FALSE(body->SetOrientation(qel::Quat(0.0f, 0.0f, 0.0f, nan)));
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().y, 2.0f);
    EXPECT_FLOAT_EQ(body->userForce.z, 0.0f);

    body->SetName("a_name_of_forty_characters_0123456789abc");
    // A name holds at most 31 characters before its terminator; a longer one is cut at the end and
    // still terminated.
    EXPECT_EQ(std::strlen(body->GetName()), 31u);
    EXPECT_EQ(std::string(body->GetName()), std::string("a_name_of_forty_characters_0123456789abc").substr(0, 31));
}

TEST_F(MultibodyWorld, FreeBodiesFallUnderGravityUpToTheSolverLimit) {
    for (const float frame : {1.0f, 0.5f}) {
        World world;
        Body* body = world->CreateBody();
        body->SetMassProperties(UnitMass());
        body->SetPosition(Vector3(0.0f, 150.0f, 600.0f));
        // Mirrors the integrator: the velocity is updated first and the position then moves with
        // the new velocity. At frame 1.0 the first steps give z = 597 and 591, at 0.5 the first
        // gives 599.25. Swapping the two updates would put every position off.
        float v = 0.0f, z = 600.0f;
        for (int32_t step = 0; step < 10; ++step) {
            world->Step(frame, 0);
            v += -3.0f * frame;
            z += v * frame;
            EXPECT_FLOAT_EQ(body->GetLinearVelocity().z, v) << frame << " step " << step;
            EXPECT_FLOAT_EQ(body->GetPosition().z, z) << frame << " step " << step;
        }
        EXPECT_FLOAT_EQ(body->GetPosition().y, 150.0f);
    }
    World world;
    Body* body = world->CreateBody();
    body->SetMassProperties(UnitMass());
    body->SetName("stone");
    body->SetLinearVelocity(Vector3(0.0f, 0.0f, -599.0f));
    testing::internal::CaptureStderr();
    world->Step(1.0f, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "WARNING: Body stone is translating too fast!!!\n");
    // -599 - 3 = -602 passes the limit of 600 and is cut to -600. The position moves by the cut
    // velocity, so from 0 it reaches -600 and not -602.
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().z, -600.0f);
    EXPECT_FLOAT_EQ(body->GetPosition().z, -600.0f);
    // Damping scales the velocity before the step's forces.
    body->SetLinearVelocity(Vector3(10.0f, 0.0f, 0.0f));
    body->SetLinearDamping(0.5f);
    world->Step(1.0f, 0);
    // Checked on x, where gravity adds nothing: 10 x 0.5 = 5.
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().x, 5.0f);
}

TEST_F(MultibodyWorld, AnIdleIslandSleepsAfterItsCountdownWithNothingLeftMoving) {
    World world;
    // Without gravity the body keeps its tiny speed, so it counts as idle from the first step.
    world->SetGravity(qel::Vector4(0.0f, 0.0f, 0.0f, 0.0f));
    Body* body = world->CreateBody();
    body->SetMassProperties(UnitMass());
    body->SetLinearVelocity(Vector3(0.005f, 0.0f, 0.0f));
    // 29 steps take the countdown from 30 to 1; the body must still be awake then, and the 30th
    // step puts it to sleep.
    for (int32_t frame = 1; frame < 30; ++frame) world->Step(1.0f, 0);
    EXPECT_FALSE(body->IsAsleep());
    EXPECT_FLOAT_EQ(body->sleepCountdown, 1.0f);
    world->Step(1.0f, 0);
    EXPECT_TRUE(body->IsAsleep());
    // Falling asleep clears the leftover 0.005, so the body does not drift on when it is woken
    // later.
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().x, 0.0f);
    EXPECT_FLOAT_EQ(body->userForce.x, 0.0f);
    // Asleep, it starts no island: nothing moves it any more.
    const float x = body->GetPosition().x;
    // Setting a velocity does not wake the body, so the next step must leave its position alone
    // despite the speed of 1.
    body->SetLinearVelocity(Vector3(1.0f, 0.0f, 0.0f));
    world->Step(1.0f, 0);
    EXPECT_FLOAT_EQ(body->GetPosition().x, x);

    // A step of 0 solves nothing and counts no sleep.
    body->Wake();
    world->Step(0.0f, 0);
    EXPECT_FLOAT_EQ(body->GetPosition().x, x);
    EXPECT_FLOAT_EQ(body->sleepCountdown, 30.0f);
}

// Calls the island's sleep update directly, without a step. The last argument is the number of
// steps still to come in this frame: user forces survive while it is 1 and are cleared when it is
// 0.
TEST_F(MultibodyWorld, OneBodyThatMayNotSleepKeepsTheIslandAwake) {
    World world;
    Body* a = world->CreateBody();
    Body* b = world->CreateBody();
    // The 45 is this body's countdown length, against the usual 30.
    b->SetSleepParameters(qel::Vector4(0.01f, 0.01f, 45.0f, 0.0f));
    a->userForce = Vector3(1.0f, 0.0f, 0.0f);
    Body* island[] = {a, b};
    // The first of two half steps keeps the user forces for the second.
    world->UpdateIslandSleep(island, 2, 1.0f, 1);
    EXPECT_FLOAT_EQ(a->userForce.x, 1.0f);
    // 100 frames are far more than either countdown, so staying awake cannot be a matter of too
    // little time.
    for (int32_t frame = 0; frame < 100; ++frame) world->UpdateIslandSleep(island, 2, 1.0f, 0);
    EXPECT_FALSE(a->IsAsleep());
    EXPECT_FALSE(b->IsAsleep());
    // Body a takes over the 45 of its island partner instead of its own 30, so the island counts
    // down as one.
    EXPECT_FLOAT_EQ(a->sleepCountdown, 45.0f);
    EXPECT_FLOAT_EQ(b->sleepCountdown, 45.0f);
    EXPECT_FLOAT_EQ(a->userForce.x, 0.0f);
}

TEST_F(MultibodyWorld, LongFramesSplitIntoHalfStepsUntilNinetyFramesHavePassed) {
    InitPhysicsWorld();
    Body* body = GetMultibodySystem().CreateBody();
    body->SetMassProperties(UnitMass());
    // 3.0 frames: clamped to 2.0 and halved, two steps of 1.0.
    UpdatePhysicsWorld(3.0f);
    EXPECT_EQ(GetPhysicsStepState().split, 1);
    // The counter advances once per update call, not per half step.
    EXPECT_EQ(GetPhysicsStepState().counter, 1u);
    // Two steps of 1.0 give velocities -3 and -6, and positions -3 and then -3 - 6 = -9.
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().z, -6.0f);
    EXPECT_FLOAT_EQ(body->GetPosition().z, -9.0f);
    for (int32_t frame = 1; frame < 90; ++frame) UpdatePhysicsWorld(1.0f);
    EXPECT_EQ(GetPhysicsStepState().split, 1);
    // The 89 short frames alone add up to this; the long frame that set the split contributes
    // nothing.
    EXPECT_FLOAT_EQ(GetPhysicsStepState().accumulator, 89.0f);
    // The frame that reaches 90 clears the split and runs a single step.
    const float z = body->GetPosition().z, v = body->GetLinearVelocity().z;
    UpdatePhysicsWorld(1.0f);
    EXPECT_EQ(GetPhysicsStepState().split, 0);
    // A single step of 1.0 moves the body by v - 3. Two half steps would move it by (v - 1.5) / 2
    // + (v - 3) / 2 = v - 2.25, so the position shows which path ran.
    EXPECT_FLOAT_EQ(body->GetPosition().z, z + (v - 3.0f));
    EXPECT_EQ(GetPhysicsStepState().counter, 91u);
}

TEST_F(MultibodyWorld, SlowMotionRunsOneTwentiethOfAStep) {
    InitPhysicsWorld();
    Body* body = GetMultibodySystem().CreateBody();
    body->SetMassProperties(UnitMass());
    gGT.featureFlagsA = kGameFlagPhysicsSlowMotion;
    UpdatePhysicsWorld(3.0f);
    EXPECT_EQ(GetPhysicsStepState().split, 1) << "a long frame still splits";
    // The frame is clamped from 3.0 to 2.0 and scaled by 0.05 to 0.1 in total, so gravity adds
    // -0.3 whether or not it is split.
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().z, -3.0f * (2.0f * 0.05f));
}

// The countdown really counts upward: a report sets it to 1, each advance adds one, and on
// reaching 300 it wraps to 0. At 0 advancing does nothing, so the display stays off until the next
// report.
TEST_F(MultibodyWorld, TheWarningDisplayCountsRoundToZero) {
    ReportPhysicsWarning("WARNING: %s\n", "x");
    EXPECT_EQ(GetPhysicsWarningCountdown(), 1);
    for (int32_t i = 0; i < 298; ++i) AdvanceWarningDisplay();
    EXPECT_EQ(GetPhysicsWarningCountdown(), 299);
    AdvanceWarningDisplay();
    EXPECT_EQ(GetPhysicsWarningCountdown(), 0);
    AdvanceWarningDisplay();
    EXPECT_EQ(GetPhysicsWarningCountdown(), 0);
    // A name longer than the line is cut, never written past it.
    const std::string longName(2000, 'n');
    testing::internal::CaptureStderr();
    ReportPhysicsWarning("WARNING: Body %s has bad mass properties\n", longName.c_str());
    // The text is discarded; the call is needed to end the capture.
    testing::internal::GetCapturedStderr();
    // One character fewer than the buffer, which leaves room for the terminator.
    EXPECT_EQ(std::strlen(GetLastPhysicsWarning()), static_cast<size_t>(kPhysicsWarningLength - 1));
}

TEST_F(MultibodyWorld, TheGameWorldIsMadeOnceAndGoesWithTheLevel) {
    InitPhysicsWorld();
    MultibodySystemImpl* world = PeekMultibodySystem();
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world, gMultibodySystem);
    EXPECT_EQ(world->GetDesc().maxBodies, 810);
    EXPECT_EQ(world->GetDesc().maxGeometries, 2400);
    InitPhysicsWorld();
    // A second init keeps the existing world; making a new one would leave pointers such as the
    // one held here dangling.
    EXPECT_EQ(PeekMultibodySystem(), world);
    DestroyLevelPhysics();
    EXPECT_EQ(PeekMultibodySystem(), nullptr);
    EXPECT_EQ(GetPhysicsWorld(), nullptr);
    UpdatePhysicsWorld(1.0f);   // no world: only the counter moves
    EXPECT_EQ(GetPhysicsStepState().counter, 1u);
}

TEST_F(MultibodyWorld, ShiftOriginAndBackRestoresEveryPosition) {
    World world;
    Body* body = world->CreateBody();
    body->SetPosition(Vector3(1.0f, 2.0f, 3.0f));
    Geometry* g = world->CreateGeometry();
    g->InitSphere(1.0f, Vector3(5.0f, 5.0f, 5.0f));
    world->ShiftOrigin(Vector3(100.0f, -50.0f, 8.0f));
    EXPECT_FLOAT_EQ(body->GetPosition().x, 101.0f);
    // A geometry with no body carries its own world position, so the shift must move it
    // separately: 5 - 50 = -45.
    EXPECT_FLOAT_EQ(g->worldPosition.y, -45.0f);
    world->ShiftOrigin(Vector3(-100.0f, 50.0f, -8.0f));
    EXPECT_FLOAT_EQ(body->GetPosition().z, 3.0f);
    EXPECT_FLOAT_EQ(g->worldPosition.x, 5.0f);
}

namespace {
// The world hook receives no user data, so it can count only in a global. These values outlive a
// test, so the test that uses them zeroes them first.
int g_jointCallbacks = 0;
int g_worldHookCalls = 0;
// Counts twice: in the joint's own counter, reached through its user data, and in the total over
// all joints.
void CountJointDestroy(void* userData, Joint*) { *static_cast<int*>(userData) += 1, ++g_jointCallbacks; }
void CountWorldHook(Joint*) { ++g_worldHookCalls; }
}  // namespace

TEST_F(MultibodyWorld, TheJointPoolRefusesWhenLockedAndWarnsWhenFull) {
    MultibodyDesc desc;
    desc.maxJoints = 2;
    World world(&desc);
    world->m_lockFlags = kLockJoints;
    testing::internal::CaptureStderr();
    EXPECT_EQ(world->CreateJoint(), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "locked: quietly";
    world->m_lockFlags = 0;
    Joint* a = world->CreateJoint();
    Joint* b = world->CreateJoint();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(world->FirstJoint(), b);
    EXPECT_EQ(a->GetType(), kJointNone);
    // New motors start with the largest finite float as maximum force, in effect unlimited until a
    // test or the game sets one.
    EXPECT_EQ(a->motor[2].maxForce, std::numeric_limits<float>::max());
    EXPECT_EQ(world->CreateJoint(), nullptr);
    EXPECT_STREQ(GetLastPhysicsWarning(), "WARNING: Out of space for Joints!\n");
    world->DestroyJoint(a);
    // The record is already free, so a second destroy must neither lower the count nor enter it in
    // the free list again.
    world->DestroyJoint(a);   // twice: nothing more
    EXPECT_EQ(world->GetJointCount(), 1);
    EXPECT_EQ(world->CreateJoint(), a);
    EXPECT_EQ(world->GetJointIndex(a), 0);
}

TEST_F(MultibodyWorld, DestroyingABodyTakesItsJointsWithEveryCallbackOnceAndKeepsTheOtherBodies) {
    World world;
    g_jointCallbacks = g_worldHookCalls = 0;
    world->SetJointDestroyedCallback(CountWorldHook);
    Body* centre = world->CreateBody();
    Body* left = world->CreateBody();
    Body* right = world->CreateBody();
    // One counter for each joint, passed as its user data; the array has to outlive the joints
    // that point into it.
    int calls[3] = {};
    Joint* joints[3];
    Body* others[3] = {left, right, nullptr};   // the last one holds the centre to the world
    for (int i = 0; i < 3; ++i) {
        joints[i] = world->CreateJoint();
        joints[i]->type = kJointBall;
        if (others[i] != nullptr) joints[i]->AttachBodies(others[i], centre);
        else joints[i]->AttachBodies(nullptr, centre);
        joints[i]->SetUserData(&calls[i]);
        joints[i]->SetDestroyCallback(CountJointDestroy);
    }
    // Has no part in centre, so it must survive, and it gets no user data or destroy callback.
    Joint* side = world->CreateJoint();   // left to right, untouched
    side->AttachBodies(left, right);
    EXPECT_EQ(centre->GetFirstJoint(), joints[2]);
    // Put to sleep so that the wake-up caused by destroying the joined body can be observed.
    left->Sleep();
    world->DestroyBody(centre);
    EXPECT_EQ(g_jointCallbacks, 3);
    EXPECT_EQ(g_worldHookCalls, 3);
    EXPECT_EQ(calls[0] + calls[1] + calls[2], 3);
    EXPECT_EQ(world->GetJointCount(), 1);
    EXPECT_EQ(world->GetBodyCount(), 2);
    EXPECT_FALSE(left->IsAsleep()) << "woken by its partner's end";
    EXPECT_EQ(left->GetFirstJoint(), side);
    // Before the destroy, left held side and its joint to centre. Both the joint and its list node
    // have to go, leaving side as the single entry.
    EXPECT_EQ(left->firstJointNode->next, nullptr);
    EXPECT_EQ(right->GetFirstJoint(), side);
    EXPECT_EQ(right->firstJointNode->next, nullptr);
}

TEST_F(MultibodyWorld, AJointPullsASleepingBodyIntoTheIslandOfAnAwakeOne) {
    World world;
    Body* awake = world->CreateBody();
    Body* sleeper = world->CreateBody();
    awake->SetMassProperties(UnitMass());
    sleeper->SetMassProperties(UnitMass());
    sleeper->Sleep();
    Joint* j = world->CreateJoint();
    j->type = kJointBall;
    j->AttachBodies(awake, sleeper);
    world->Step(1.0f, 0);
    EXPECT_FALSE(sleeper->IsAsleep());
    // One step of gravity, the same as the awake body gets, so the sleeper joined the island
    // before the solve and not a step later.
    EXPECT_FLOAT_EQ(sleeper->GetLinearVelocity().z, -3.0f) << "solved with its island";
    EXPECT_EQ(j->flags & kJointVisited, kJointVisited);
}

TEST_F(MultibodyWorld, JointOperationsKeepTheirRowCountsAndClamps) {
    Joint j;
    // These joints live outside any world pool, so Reset is what puts them in their starting
    // state.
    j.Reset();
    j.type = kJointRevolute;
    j.baseRows = 5;
    EXPECT_TRUE(j.EnableMotor(0, true));
    EXPECT_TRUE(j.EnableMotor(0, true));
    // Switching a motor on adds one solver row, and off removes it, but only when its state
    // changes: 5, 6, 6 and then 5, 5. Counting repeats would let the row count drift away from the
    // enabled motors.
    EXPECT_EQ(j.baseRows, 6);
    j.EnableMotor(0, false);
    j.EnableMotor(0, false);
    EXPECT_EQ(j.baseRows, 5);
    const uint32_t flags = j.flags;
    // This joint type has no second axis to limit; the refused call must leave the flags as they
    // were.
    EXPECT_FALSE(j.EnableLimit(1, true));
    EXPECT_EQ(j.flags, flags);
    Joint rope;
    rope.Reset();
    rope.type = kJointRope;
    rope.baseRows = 1;
    EXPECT_TRUE(rope.EnableMotor(0, true));
    // A rope's motor is accepted without adding a row of its own.
    EXPECT_EQ(rope.baseRows, 1);
    rope.SetRopeLength(-2.0f);
    EXPECT_EQ(rope.GetRopeLength(), 0.0f);
    j.SetWarmStartFactor(2.0f);
    EXPECT_EQ(j.warmStart, 1.0f);
    j.SetWarmStartFactor(-1.0f);
    EXPECT_EQ(j.warmStart, 0.0f);
    Joint link;
    link.Reset();
    link.param[0] = 2.0f;
    link.param[1] = 5.0f;
    link.param[2] = 0.5f;
    link.EngageLink();
    EXPECT_FLOAT_EQ(link.param[3], 4.0f);
    // Changing an input after engaging shows that param[3] is worked out once and then kept.
    link.param[1] = 9.0f;
    link.EngageLink();
    EXPECT_FLOAT_EQ(link.param[3], 4.0f) << "already engaged";
}

TEST_F(MultibodyWorld, ShiftOriginMovesWorldAnchorsAndCachedPointsAndBack) {
    World world;
    Body* body = world->CreateBody();
    Joint* pinned = world->CreateJoint();
    pinned->anchor1 = Vector3(1.0f, 2.0f, 3.0f);
    // With no first body, anchor1 is a point in the world rather than in a body's frame, so a
    // shift of the origin has to move it as well.
    pinned->AttachBodies(nullptr, body);
    Geometry* g = world->CreateGeometry();
    g->InitSphere(1.0f, Vector3(5.0f, 5.0f, 5.0f));
    world->ShiftOrigin(Vector3(10.0f, 0.0f, -4.0f));
    EXPECT_FLOAT_EQ(pinned->anchor1.x, 11.0f);
    EXPECT_FLOAT_EQ(pinned->anchor1.z, -1.0f);
    world->ShiftOrigin(Vector3(-10.0f, 0.0f, 4.0f));
    EXPECT_FLOAT_EQ(pinned->anchor1.x, 1.0f);
    EXPECT_FLOAT_EQ(pinned->anchor1.z, 3.0f);
}

TEST_F(MultibodyWorld, DestroyingAGeometryStalesItsContactCacheEntrysAndItsBodyWakesPartners) {
    World world;
    Body* a = world->CreateBody();
    Body* b = world->CreateBody();
    Geometry* ga = world->CreateGeometry();
    Geometry* gb = world->CreateGeometry();
    a->AddGeometry(ga);
    b->AddGeometry(gb);
    // An entry counts as current when it carries this stamp; marking it stale means setting it to
    // one less.
    const uint32_t stamp = world->GetCacheStamp();
    world->PairCacheRow(ga)[0] = ContactCacheEntry{gb, nullptr, stamp};
    // Put in slot 2, not the first, so the destroy has to search the whole row of the partner for
    // entries naming the lost geometry.
    world->PairCacheRow(gb)[2] = ContactCacheEntry{ga, nullptr, stamp};
    b->Sleep();
    world->DestroyBody(a);
    EXPECT_EQ(world->PairCacheRow(gb)[2].stamp, stamp - 1);
    EXPECT_FALSE(b->IsAsleep()) << "the partner's body wakes";
    // Refilled as current with no partner, to show that destroying a geometry also stales its own
    // row, which its record's next user would otherwise inherit.
    world->PairCacheRow(gb)[2] = ContactCacheEntry{nullptr, nullptr, stamp};
    world->DestroyGeometry(gb);
    EXPECT_EQ(world->PairCacheRow(gb)[2].stamp, stamp - 1);
}

TEST_F(MultibodyWorld, AHoldersVectorsTurnWithItsBodyAndStayLocalWithoutOne) {
    World world;
    Body* b = world->CreateBody();
    ASSERT_NE(b, nullptr);
    qel::Quat q;
    qel::QuatFromAxisAngle(q, Vector3(0.0f, 0.0f, 1.0f), 1.5707964f);   // a quarter turn about z
    ASSERT_TRUE(b->SetOrientation(q));
    BodyVectorHolder holder;
    holder.localA = Vector3(1.0f, 0.0f, 0.0f);
    holder.localB = Vector3(0.0f, 0.0f, 2.0f);
    Vector3 a, c;
    Body::GetRotatedVectorA(holder, a);
    Body::GetRotatedVectorB(holder, c);
    EXPECT_FLOAT_EQ(a.x, 1.0f) << "no body: the local vector";
    EXPECT_FLOAT_EQ(c.z, 2.0f);
    holder.body = b;
    Body::GetRotatedVectorA(holder, a);
    Body::GetRotatedVectorB(holder, c);
    // The expected vector comes from the body's own transform, so the check follows its rotation
    // convention; the absolute value below likewise leaves the direction of the turn open.
    const Vector3 expectA = b->LocalToWorldVector(holder.localA);
    EXPECT_NEAR(a.x, expectA.x, 1e-6f);
    EXPECT_NEAR(a.y, expectA.y, 1e-6f);
    EXPECT_NEAR(std::fabs(a.y), 1.0f, 1e-5f) << "x turned a quarter onto the y axis";
    EXPECT_NEAR(a.x, 0.0f, 1e-5f);
    EXPECT_NEAR(c.z, 2.0f, 1e-5f) << "the turn's axis stays";
}
