// Jointed bodies stepped by the world: a pendulum on a ball joint swings at
// its period and stays on its pivot, a body hangs on a rope, a limited hinge
// stops at its limit.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "physics/body.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"

using qel::Vector3;

namespace {

struct SimWorld {
    MultibodySystemImpl* w = MultibodySystem::Create(nullptr);
    ~SimWorld() { MultibodySystem::Destroy(w); }
    MultibodySystemImpl* operator->() const { return w; }

    // A unit mass; its radius sets how much it resists turning about its
    // own centre (a body far from its joint with almost no inertia of its
    // own makes the joint's rows nearly singular for a few sweeps).
    Body* MakeAwakeBody(const Vector3& at, float radius) {
        Body* b = w->CreateBody();
        MassProperties m;
        m.InitSphere(1.0f, radius);
        b->SetMassProperties(m);
        b->SetPosition(at);
        b->SetSleepParameters(qel::Vector4(0.01f, 0.01f, 30.0f, 0.0f));
        return b;
    }
};

float Distance(const Joint& j) {
    Vector3 a, b;
    j.GetAnchorWorld1(a);
    j.GetAnchorWorld2(b);
    return qel::Vector3Length(Vector3(b.x - a.x, b.y - a.y, b.z - a.z, 0.0f));
}

TEST(JointSimulation, ABallJointedPendulumSwingsAtItsPeriodOnItsPivot) {
    SimWorld world;
    const float length = 100.0f, swing = 0.1f;
    // A bob of radius 10 lengthens the period by 0.2% over a point's.
    Body* bob = world.MakeAwakeBody(Vector3(length * std::sin(swing), 0.0f, -length * std::cos(swing)), 10.0f);
    Joint* j = world->CreateJoint();
    j->InitBall(nullptr, bob, Vector3(0, 0, 0));
    // The first step starts cold (no warm start): more sweeps hold the pivot.
    j->SetSolverIterations(20);
    // Times (in frames) at which the bob crosses x = 0, by interpolation.
    std::vector<float> crossings;
    float worst = 0.0f;
    float previous = bob->GetPosition().x;
    for (int32_t step = 1; step <= 400; ++step) {
        world->Step(1.0f, 0);
        const float x = bob->GetPosition().x;
        if ((previous > 0.0f) != (x > 0.0f)) crossings.push_back(float(step - 1) + previous / (previous - x));
        previous = x;
        worst = std::fmax(worst, Distance(*j));
    }
    ASSERT_GE(crossings.size(), 6u);
    const float period = 2.0f * (crossings.back() - crossings.front()) / float(crossings.size() - 1);
    const float expected = 2.0f * 3.14159265f * std::sqrt(length / 3.0f);
    EXPECT_NEAR(period, expected, 0.02f * expected);
    EXPECT_LT(worst, 0.5f) << "the anchors stay together";
    EXPECT_FALSE(bob->IsAsleep());
}

TEST(JointSimulation, ABodyOnARopeHangsAtTheRopesLength) {
    SimWorld world;
    // Let down slack from 90 below; the rope takes it and holds it at 100.
    Body* load = world.MakeAwakeBody(Vector3(0.0f, 0.0f, -90.0f), 1.0f);
    Joint* rope = world->CreateJoint();
    rope->InitRope(nullptr, load, Vector3(0, 0, 0), Vector3(0.0f, 0.0f, -90.0f), 100.0f);
    float lowest = 0.0f;
    for (int32_t step = 0; step < 600; ++step) {
        world->Step(1.0f, 0);
        lowest = std::fmin(lowest, load->GetPosition().z);
    }
    EXPECT_GT(lowest, -100.0f - world->GetSolverValueC());
    EXPECT_NEAR(load->GetPosition().z, -100.0f, world->GetSolverValueC());
    EXPECT_LE(Distance(*rope), 100.0f + world->GetSolverValueC());
}

TEST(JointSimulation, AHingeWithLimitsStopsAtItsLimit) {
    SimWorld world;
    // A bar out along +x on a hinge about y falls toward -z: the angle grows.
    Body* bar = world.MakeAwakeBody(Vector3(50.0f, 0.0f, 0.0f), 20.0f);
    Joint* hinge = world->CreateJoint();
    hinge->InitRevolute(nullptr, bar, Vector3(0, 0, 0), Vector3(0, 1, 0));
    const float limit = 0.7853982f;
    hinge->SetLimits(0, -limit, limit);
    hinge->EnableLimit(0, true);
    hinge->SetSolverIterations(20);
    float largest = 0.0f;
    for (int32_t step = 0; step < 300; ++step) {
        world->Step(1.0f, 0);
        largest = std::fmax(largest, hinge->HingeAngle());
    }
    EXPECT_GT(hinge->HingeAngle(), limit - 0.01f) << "it fell to the limit";
    EXPECT_LT(largest, limit + kJointAngularMargin + 0.05f) << "and stopped there";
    EXPECT_LT(Distance(*hinge), 0.5f) << "the pivot holds once the stop is absorbed";
}

// A disabled joint stays on its bodies but holds nothing: the bob falls as
// a free body would; enabled again the joint pulls it back toward its pivot.
TEST(JointSimulation, ADisabledJointHoldsNothingUntilEnabledAgain) {
    SimWorld world;
    Body* bob = world.MakeAwakeBody(Vector3(0.0f, 0.0f, -10.0f), 1.0f);
    Joint* j = world->CreateJoint();
    EXPECT_TRUE(j->IsEnabled()) << "a record from the pool starts enabled";
    j->InitBall(nullptr, bob, Vector3(0, 0, 0));
    j->SetSolverIterations(20);
    world->Step(1.0f, 0);
    Vector3 held;
    j->GetFeedbackForce(held);
    EXPECT_GT(held.z, 2.0f) << "it carries the bob's weight";
    j->SetEnabled(false);
    EXPECT_FALSE(j->IsEnabled());
    j->GetFeedbackForce(held);
    EXPECT_EQ(held.z, 0.0f) << "nothing carried while off";
    const float z = bob->GetPosition().z;
    for (int32_t step = 0; step < 10; ++step) world->Step(1.0f, 0);
    EXPECT_LT(bob->GetPosition().z, z - 100.0f) << "falling freely at 3 a frame squared";
    EXPECT_EQ(j->GetSecondBody(), bob) << "still attached";
    EXPECT_TRUE(world->IsLiveJoint(j));
    const float apart = Distance(*j);
    j->SetEnabled(true);
    for (int32_t step = 0; step < 30; ++step) world->Step(1.0f, 0);
    j->GetFeedbackForce(held);
    EXPECT_NE(held.z, 0.0f);
    EXPECT_LT(Distance(*j), 0.5f * apart) << "back toward its pivot";
}

}  // namespace
