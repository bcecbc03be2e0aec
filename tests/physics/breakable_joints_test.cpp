// The breakable-joint manager: its table of the game world's joint slots,
// and the joints it breaks after the frame's steps when the force they
// carried passes their break group's limit.
#include "physics/breakable_joints.h"

#include <gtest/gtest.h>

#include <vector>

#include "physics/body.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"
#include "physics/physics_world.h"

using qel::Vector3;

namespace {

struct Heard {
    std::vector<Instance*> owners;
    std::vector<Joint*> destroyed;
    bool handled = false;
};
Heard* g_heard = nullptr;

bool Handler(Instance* owner, Joint*) {
    g_heard->owners.push_back(owner);
    return g_heard->handled;
}

void Destroyed(void*, Joint* joint) { g_heard->destroyed.push_back(joint); }

class BreakableJointsTest : public ::testing::Test {
protected:
    Heard heard;
    Instance* const owner = reinterpret_cast<Instance*>(&heard);   // only compared
    void SetUp() override {
        ReleaseMultibodySystem();
        g_heard = &heard;
        BreakableJoints_SetBreakHandler(nullptr);
        ResetPhysicsStepState();
        World().SetGravity(qel::Vector4(0.0f, 0.0f, -3.0f, 0.0f));
    }
    void TearDown() override {
        BreakableJoints_SetBreakHandler(nullptr);
        ReleaseMultibodySystem();
        ResetPhysicsStepState();
        g_heard = nullptr;
    }
    static MultibodySystemImpl& World() { return GetMultibodySystem(); }

    // A body of mass 100 hanging on a ball joint 10 above it: it weighs 300.
    Joint* Hanging() {
        Body* b = World().CreateBody();
        MassProperties m;
        m.InitSphere(100.0f, 5.0f);
        b->SetMassProperties(m);
        b->SetPosition(Vector3(0.0f, 0.0f, -10.0f));
        Joint* j = World().CreateJoint();
        j->InitBall(nullptr, b, Vector3());
        j->SetSolverIterations(20);
        j->SetDestroyCallback(&Destroyed);
        return j;
    }
};

TEST_F(BreakableJointsTest, TheTableTakesJointsOfTheGameWorldsPoolOnly) {
    Joint* j = Hanging();
    Joint other = *j;   // outside the pool
    EXPECT_FALSE(BreakableJoints_Register(nullptr, owner, 1));
    EXPECT_FALSE(BreakableJoints_Register(&other, owner, 1));
    ASSERT_TRUE(BreakableJoints_Register(j, owner, 7));
    const BreakableJointEntry* entry = BreakableJoints_Find(j);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->joint, j);
    EXPECT_EQ(entry->owner, owner);
    EXPECT_EQ(entry->group, 7);
    BreakableJoints_Unregister(&other);
    EXPECT_NE(BreakableJoints_Find(j), nullptr) << "a joint never taken leaves the others";
    BreakableJoints_Unregister(j);
    EXPECT_EQ(BreakableJoints_Find(j), nullptr);

    ReleaseMultibodySystem();
    Joint stale = other;
    EXPECT_FALSE(BreakableJoints_Register(&stale, owner, 1)) << "no world";
}

// Weighing after the frame's steps: group g allows g x 100; the hanging
// body's 300 breaks groups 1 and 2, and never group 0 or a disabled joint.
TEST_F(BreakableJointsTest, AJointOverItsGroupsLimitBreaksAfterTheStep) {
    struct Case {
        uint8_t group;
        bool enabled;
        bool breaks;
    };
    const Case cases[] = {
        {0, true, false},    // only its owner breaks it
        {1, true, true},
        {2, true, true},
        {4, true, false},    // 400 holds 300
        {1, false, false},   // a disabled joint carries nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.group));
        World().Reset();
        heard = Heard{};
        Joint* j = Hanging();
        j->SetEnabled(c.enabled);
        ASSERT_TRUE(BreakableJoints_Register(j, owner, c.group));
        for (int32_t f = 0; f < 5; ++f) UpdatePhysicsWorld(1.0f);
        EXPECT_EQ(World().IsLiveJoint(j), !c.breaks);
        EXPECT_EQ(heard.destroyed.size(), c.breaks ? 1u : 0u) << "its destroy callback tells its owner";
        EXPECT_EQ(BreakableJoints_Find(j) != nullptr, !c.breaks);
        if (c.enabled && !c.breaks) {
            Vector3 f;
            j->GetFeedbackForce(f);
            EXPECT_NEAR(f.z, 300.0f, 15.0f) << "the load it weighs is the body's weight";
        }
    }
}

// A handler that breaks the joint as its owner's own keeps the manager's
// hands off it; one that leaves it lets the manager destroy it.
TEST_F(BreakableJointsTest, TheBreakHandlerHearsTheOwnerFirst) {
    BreakableJoints_SetBreakHandler(&Handler);
    for (const bool handled : {true, false}) {
        World().Reset();
        heard = Heard{};
        heard.handled = handled;
        Joint* j = Hanging();
        ASSERT_TRUE(BreakableJoints_Register(j, owner, 1));
        UpdatePhysicsWorld(1.0f);
        ASSERT_EQ(heard.owners.size(), 1u) << handled;
        EXPECT_EQ(heard.owners[0], owner);
        EXPECT_EQ(World().IsLiveJoint(j), handled);
        EXPECT_EQ(BreakableJoints_Find(j), nullptr) << "it left the table before the handler";
        UpdatePhysicsWorld(1.0f);
        EXPECT_EQ(heard.owners.size(), 1u) << "told once";
    }
}

// A joint that goes back to the pool by any road leaves the table: the
// next joint in its slot is not breakable.
TEST_F(BreakableJointsTest, AJointTheWorldFreesIsForgotten) {
    enum Road { kDestroyJoint, kDestroyBody, kResetWorld };
    for (const Road road : {kDestroyJoint, kDestroyBody, kResetWorld}) {
        SCOPED_TRACE(static_cast<int>(road));
        World().Reset();
        Joint* j = Hanging();
        ASSERT_TRUE(BreakableJoints_Register(j, owner, 1));
        if (road == kDestroyJoint) World().DestroyJoint(j);
        if (road == kDestroyBody) World().DestroyBody(j->GetSecondBody());
        if (road == kResetWorld) World().Reset();
        EXPECT_EQ(BreakableJoints_Find(j), nullptr);
        Joint* next = Hanging();
        ASSERT_EQ(next, j) << "the slot comes back";
        EXPECT_EQ(BreakableJoints_Find(next), nullptr);
        heard = Heard{};
        UpdatePhysicsWorld(1.0f);
        EXPECT_TRUE(World().IsLiveJoint(next));
        EXPECT_TRUE(heard.destroyed.empty());
    }
}

}  // namespace
