// Ray-cast wheels: the spring of the suspension from the vehicle's mass,
// wheel joints that exist exactly while their wheel touches ground, spins
// kept within a turn, the ground normal, and a full joint pool.
#include "physics/wheel_contacts.h"

#include <gtest/gtest.h>

#include <cmath>

#include "physics/body.h"
#include "physics/geometry.h"

using qel::Vector3;

namespace {

// Sets up one vehicle over a flat floor. Nothing steps the world, so the body stays where a test
// puts it and each Update works from that height alone.
struct Vehicle {
    MultibodySystemImpl* world;
    VehicleState state;
    VehicleDesc desc;
    explicit Vehicle(int32_t maxJoints = 30) {
        MultibodyDesc d;
        d.maxJoints = maxJoints;
        world = MultibodySystem::Create(&d);
        // The floor's shape is never given a body, which is why joints against it report a null
        // first body.
        Geometry* floor = world->CreateGeometry();
        // 10 thick and centred at z = -5, so the top face lies at z = 0, where the contact points
        // are expected.
        floor->InitBox(Vector3(1000, 1000, 10), Vector3(0, 0, -5));
        state.body = world->CreateBody();
        MassProperties m;
        m.InitBox(1000.0f, Vector3(30, 40, 10));
        state.body->SetMassProperties(m);
        state.body->SetPosition(Vector3(0, 0, 10));
        state.wheelCount = 4;
        const float corners[4][2] = {{-10, -10}, {10, -10}, {-10, 10}, {10, 10}};
        for (int32_t i = 0; i < 4; ++i) {
            // The attach points are at the body's own height, so a body at z = 10 starts every
            // wheel's ray 10 above the floor.
            state.wheels[i].attachPoint = Vector3(corners[i][0], corners[i][1], 0);
            state.wheels[i].wheel.radius = 3.0f;
            desc.wheels[i] = VehicleWheelDesc{8.0f, 0.7f, 0.9f, {}};
        }
        desc.frequency = 2.0f;
        desc.dampingRatio = 0.5f;
        desc.kind = 2;
    }
    ~Vehicle() { MultibodySystem::Destroy(world); }
    void Update(float frameTime = 1.0f) { WheelContacts::Update(nullptr, state, desc, frameTime); }
};

TEST(WheelContacts, GroundedWheelsHoldSpringJointsAndLoseThemInTheAir) {
    Vehicle v;
    v.Update();
    for (int32_t i = 0; i < 4; ++i) {
        const VehicleWheel& w = v.state.wheels[i].wheel;
        ASSERT_NE(w.joint, nullptr) << i;
        EXPECT_EQ(w.onGround, 1);
        // Attach height 10 less the wheel radius 3 leaves 7 of suspension.
        EXPECT_NEAR(w.suspensionLength, 7.0f, 1e-4f);
        EXPECT_EQ(w.joint->GetType(), kJointWheel);
        EXPECT_EQ(w.joint->GetSecondBody(), v.state.body);
        EXPECT_EQ(w.joint->GetFirstBody(), nullptr) << "static ground";
        // Both numbers follow from mass 1000, frequency 2, damping ratio 0.5 and sixty steps a
        // second: w = 2 x pi x 2 / 60 = 0.20944, then 1000 x w x w = 43.865 and 0.5 x 1000 x w =
        // 104.72.
        EXPECT_NEAR(w.joint->param[0], 43.86491f, 1e-3f);
        EXPECT_NEAR(w.joint->param[1], 104.71976f, 1e-3f);
        // The suspension's length against its full 8: 7 - 8 = -1. With the body lowered to 9
        // below, it is 6 - 8 = -2.
        EXPECT_NEAR(w.joint->param[4], -1.0f, 1e-4f);
        EXPECT_FLOAT_EQ(w.joint->motor[0].maxForce, 0.7f);
        EXPECT_NEAR(v.state.wheels[i].contactPoint.z, 0.0f, 1e-4f);
    }
    Joint* kept = v.state.wheels[0].wheel.joint;
    v.state.body->SetPosition(Vector3(0, 0, 9));
    v.Update();
    EXPECT_EQ(v.state.wheels[0].wheel.joint, kept) << "refreshed, not remade";
    EXPECT_NEAR(kept->param[4], -2.0f, 1e-4f);

    v.state.body->SetPosition(Vector3(0, 0, 100));
    v.Update();
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(v.state.wheels[i].wheel.joint, nullptr);
        EXPECT_EQ(v.state.wheels[i].wheel.onGround, 0);
        EXPECT_FLOAT_EQ(v.state.wheels[i].wheel.suspensionLength, 8.0f);
    }
    // Null pointers in the wheels alone would not show a leak; the world's count shows that the
    // joints went back to the pool.
    EXPECT_EQ(v.world->GetJointCount(), 0);
}

TEST(WheelContacts, SpinsStayWithinATurnAndLongFramesCountAsTwo) {
    Vehicle v;
    v.state.body->SetLinearVelocity(Vector3(0, -30, 0));   // forward at 10 radii a frame
    v.Update(5.0f);
    // Speed 30 over radius 3 is 10 radians a frame. The frame time of 5 counts as 2, giving 20
    // radians, or about 1.15 after three whole turns are taken off.
    EXPECT_NEAR(v.state.wheels[0].wheel.spin, std::fmod(20.0f, 6.2831855f), 1e-4f);
    // Rolling the other way lowers the spin by 10 radians a frame, more than a turn, so one added
    // turn is not always enough to bring it back above zero.
    v.state.body->SetLinearVelocity(Vector3(0, 30, 0));
    for (int32_t k = 0; k < 7; ++k) {
        v.Update(1.0f);
        EXPECT_GE(v.state.wheels[1].wheel.spin, 0.0f);
        EXPECT_LT(v.state.wheels[1].wheel.spin, 6.2831855f);
    }
}

bool g_steep = false;
bool Probe(const Vector3&, Vector3& normal) {
    // Neither normal has unit length. Normalised, the gentle one has z = 0.995 and the steep one z
    // = 0.316. The probe reports success for both, so only the slope can cause a refusal.
    normal = g_steep ? Vector3(0, 3, 1) : Vector3(0, 0.1f, 1);
    return true;
}

TEST(WheelContacts, TheGroundNormalTakesOnlyGentleSlopes) {
    Vehicle v;
    VehicleWheelHooks hooks;
    hooks.groundProbe = &Probe;
    hooks.probeOffset = Vector3(0, 0, 20);
    hooks.scale = 2.0f;
    v.desc.hooks = &hooks;
    v.desc.kind = 1;
    g_steep = false;
    v.Update();
    EXPECT_NEAR(v.state.probePoint.z, 20.0f, 1e-5f);
    EXPECT_NEAR(v.state.groundNormal.z, 1.0f / std::sqrt(1.01f), 1e-5f);
    g_steep = true;
    v.Update();
    EXPECT_NEAR(v.state.groundNormal.z, 1.0f / std::sqrt(1.01f), 1e-5f) << "too steep: kept";
    Vehicle other;
    other.Update();
    EXPECT_EQ(other.state.groundNormal.z, 1.0f) << "no probe: up";
}

TEST(WheelContacts, AWheelWithoutAFreeJointTriesAgainNextFrame) {
    // Two joints for four wheels that all touch the ground.
    Vehicle v(2);
    v.Update();
    int32_t jointed = 0;
    for (int32_t i = 0; i < 4; ++i) jointed += v.state.wheels[i].wheel.joint != nullptr;
    EXPECT_EQ(jointed, 2);
    // Ground contact is recorded even when the wheel could get no joint.
    EXPECT_EQ(v.state.wheels[3].wheel.onGround, 1);
    EXPECT_EQ(v.state.wheels[2].wheel.joint, nullptr);
    // Wheel 0 leaves the ground: its joint goes back and wheel 2 takes it.
    v.state.wheels[0].attachPoint = Vector3(-10, -10, 500);
    // One update is enough for the handover, since wheel 0 gives up its joint before wheel 2 asks.
    // Wheel 3 still finds the pool empty.
    v.Update();
    EXPECT_EQ(v.state.wheels[0].wheel.joint, nullptr);
    EXPECT_NE(v.state.wheels[1].wheel.joint, nullptr);
    EXPECT_NE(v.state.wheels[2].wheel.joint, nullptr);
    EXPECT_EQ(v.state.wheels[3].wheel.joint, nullptr);
}

}  // namespace
