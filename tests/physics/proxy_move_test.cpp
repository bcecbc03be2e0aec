// The character proxy's build (capsule, body, joint and the parts left out
// when the world refuses one) and its move against the world's contact
// planes: merging, the pushes and their limits, the tunnelling guard, the
// velocity clip and the body's velocity.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/tracker/game_tracker.h"
#include "physics/body.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"
#include "physics/physics_proxy.h"
#include "support/collision_mesh_fixture.h"

namespace {

using qel::Vector3;
using testsupport::TestMesh;

// Holds the characters that the describer hands out by pointer. Changing the string can make an
// earlier pointer invalid, so tests set it before they build.
std::string s_ownerName;
// Gives the same answer for every instance and does not look at the one passed in, which is what
// allows the tests to use a made-up owner.
ProxyOwnerInfo DescribeTestOwner(const Instance*) {
    ProxyOwnerInfo info;
    info.name = s_ownerName.c_str();
    info.number = 7;
    return info;
}

// A world of its own, made the global one, and a proxy that is not built yet. Tests call Build, or
// set a body by hand, and then drive Move directly without going through Update.
class ProxyMove : public ::testing::Test {
protected:
    void SetUp() override {
        saved = gMultibodySystem;
        gMultibodySystem = world;
        savedFrame = gGT.frameTime;
        gGT.frameTime = 1.0f;
        s_ownerName = "demo";
        PHYSICS_SetProxyOwnerDescriber(&DescribeTestOwner);
    }
    // The meshes are locals of the test body and have ended by now, so the world first drops its
    // group that refers to them. The proxy then gives its parts back while the world still exists.
    void TearDown() override {
        PHYSICS_SetProxyOwnerDescriber(nullptr);
        world->ClearMeshGroup(0);
        proxy.ReleaseBodies();
        gGT.frameTime = savedFrame;
        gMultibodySystem = saved;
        MultibodySystem::Destroy(world);
    }
    // Only aligned storage whose address stands for the owner; no Instance is constructed there.
    Instance* Owner() { return reinterpret_cast<Instance*>(ownerBytes); }
    // Fixed arguments that the tests can rely on: among them are the mass of 2, the touch force of
    // 16, a free force near the float maximum and the collision class 9, which the build test
    // reads back.
    bool Build(float radius = 10.0f, float length = 40.0f) {
        return proxy.Build(Owner(), radius, length, 2.0f, 0xFFFF, 16.0f, 3.40282e38f, 3.0f, 9, 1, true, nullptr);
    }
    void Place(TestMesh& mesh) {
        mesh.BuildTree(4);
        // The mesh passed in must outlive every move of the test, because this pointer and the
        // world's group refer to what it finished.
        placed = &mesh.Finish();
        world->SetMeshGroup(0, &placed, 1);
    }
    // Puts the body at `from` and asks the move for `to`.
    void MoveFromTo(const Vector3& from, const Vector3& to, Vector3& velocity) {
        // The body and the proxy's record of its position are both set, because Move is called
        // without the Update that reads one into the other.
        proxy.body->SetPosition(from);
        proxy.bodyPosition = from;
        proxy.bodyTarget = to;
        // The 0.5 is the share of velocity lost into a wall over a frame of 1, and the 0 is the
        // share lost into the ground.
        proxy.Move(velocity, 0.5f, 0.0f);
    }

    alignas(8) uint8_t ownerBytes[8] = {};
    MultibodySystemImpl* world = MultibodySystem::Create(nullptr);
    MultibodySystemImpl* saved = nullptr;
    float savedFrame = 0.0f;
    // A member and not a local of Place, so the one-entry array passed to the world lasts beyond
    // that call.
    const CollisionMesh* placed = nullptr;
    PhysicsProxy proxy;
};

// A negative separation is a depth: -3 means 3 inside. Without another geometry the contact counts
// as static, otherwise as dynamic.
ProxyContact PlaneContact(const Vector3& normal, float separation, const Geometry* other = nullptr) {
    ProxyContact c;
    c.normal = normal;
    c.separation = separation;
    c.other = other;
    c.trailing[0] = 1;
    return c;
}

}  // namespace

TEST_F(ProxyMove, BuildMakesAnUprightCapsuleBodyHeldByThreeMotors) {
    EXPECT_EQ(proxy.segmentTest, 1);
    EXPECT_EQ(proxy.shapeKind, -1);
    // Set before the build, so the body's height of 7 further down shows that it is created at the
    // proxy's reference point.
    proxy.SetPosition(Vector3(5.0f, 6.0f, 7.0f));
    ASSERT_TRUE(Build());
    ASSERT_NE(proxy.geometry, nullptr);
    ASSERT_NE(proxy.body, nullptr);
    ASSERT_NE(proxy.joint, nullptr);
    EXPECT_EQ(proxy.geometry->GetType(), Geometry::kTypeCapsule);
    EXPECT_FLOAT_EQ(proxy.geometry->GetRadius(), 10.0f);
    EXPECT_FLOAT_EQ(proxy.geometry->GetLength(), 40.0f);
    EXPECT_EQ(proxy.geometry->GetFlags(), kGeomFlagsFull);
    EXPECT_EQ(proxy.geometry->GetFriction(), 0.0f);
    EXPECT_EQ(proxy.geometry->GetCollisionClass(), 9);
    // The geometry points into the proxy itself, so a built proxy must stay at its address until
    // its bodies are released.
    EXPECT_EQ(proxy.geometry->GetOwnerData(), &proxy.reference);
    EXPECT_EQ(proxy.reference.owner, Owner());
    EXPECT_EQ(proxy.reference.proxy, &proxy);
    EXPECT_EQ(proxy.geometry->GetBody(), proxy.body);
    EXPECT_FLOAT_EQ(proxy.body->GetMass(), 2.0f);
    // The name is the described one followed by the number in two digits, so 7 becomes 07.
    EXPECT_STREQ(proxy.body->GetName(), "demo07");
    EXPECT_EQ(proxy.body->GetUserData(), Owner());
    EXPECT_EQ(proxy.body->contactGroup, 1);
    const qel::Vector4 sleep = proxy.body->GetSleepParameters();
    EXPECT_FLOAT_EQ(sleep.x, 0.5f);
    EXPECT_FLOAT_EQ(sleep.y, 0.01f);
    EXPECT_FLOAT_EQ(sleep.z, 30.0f);
    EXPECT_FLOAT_EQ(sleep.w, 0.0f);
    EXPECT_FLOAT_EQ(proxy.body->GetPosition().z, 7.0f);
    // The inertia of a capsule of that mass, a hundred times over.
    MassProperties capsule;
    capsule.InitCapsule(2.0f, 10.0f, 40.0f);
    qel::Matrix4 inverse;
    ASSERT_TRUE(InvertSymmetric3x3(inverse, capsule.inertia));
    // Multiplying an inertia by 100 divides its inverse by 100, so the plain capsule's inverse is
    // scaled down before the comparison.
    EXPECT_NEAR(proxy.body->GetInverseInertia().m[0][0], inverse.m[0][0] / 100.0f, 1e-9f);
    EXPECT_NEAR(proxy.body->GetInverseInertia().m[2][2], inverse.m[2][2] / 100.0f, 1e-9f);
    for (int32_t axis = 0; axis < 3; ++axis) EXPECT_TRUE(proxy.joint->IsMotorEnabled(axis)) << axis;
    EXPECT_EQ(proxy.freeForce, 3.40282e38f);
    EXPECT_EQ(proxy.touchForce, 16.0f);
}

TEST_F(ProxyMove, ALongObjectNameNamesTheBodyNameTooLong) {
    // The limit applies to the object name alone: 128 characters are too many, while 127 pass even
    // though the number still has to follow.
    s_ownerName.assign(128, 'x');
    ASSERT_TRUE(Build());
    EXPECT_STREQ(proxy.body->GetName(), "NAME TOO LONG");
    // The first set of parts goes back before the same proxy is built again.
    proxy.ReleaseBodies();
    s_ownerName.assign(127, 'x');
    ASSERT_TRUE(Build());
    EXPECT_STRNE(proxy.body->GetName(), "NAME TOO LONG");
}

TEST_F(ProxyMove, APartTheWorldRefusesLeavesTheProxyWithoutTheRest) {
    const int32_t geometries = world->GetGeometryCount(), bodies = world->GetBodyCount();
    // Only joints are refused, so the capsule and the body already exist when the build fails, and
    // both have to be given back.
    world->m_lockFlags = kLockJoints;
    EXPECT_FALSE(Build());
    EXPECT_EQ(proxy.body, nullptr);
    EXPECT_EQ(proxy.joint, nullptr);
    EXPECT_EQ(world->GetBodyCount(), bodies) << "the body made before the joint went back";
    EXPECT_EQ(world->GetGeometryCount(), geometries);
    // Now the capsule is refused, and the build has to stop without one.
    world->m_lockFlags = kLockGeometries;
    EXPECT_FALSE(Build());
    EXPECT_EQ(proxy.geometry, nullptr);
    world->m_lockFlags = 0;
}

TEST_F(ProxyMove, ContactsMergeIntoPlanesOnlyByDirectionAndDepth) {
    ProxyContact stored[PhysicsProxy::kMaxContacts];
    ProxyMovePlane planes[PhysicsProxy::kMaxContacts];
    // The call raises the count when it appends. A stored contact and its plane share an index in
    // the two arrays, so both must be replaced together.
    int32_t count = 0;
    // The start and the target of a move of 10 straight down.
    const Vector3 P(0.0f, 0.0f, 0.0f, 0.0f), T(0.0f, 0.0f, -10.0f, 0.0f);
    // 5 degrees apart: one plane.
    const Vector3 up(0.0f, 0.0f, 1.0f, 0.0f), tilted(std::sin(0.0873f), 0.0f, std::cos(0.0873f), 0.0f);
    // The first contact has nothing to merge with and opens plane 0. The second is 5 degrees off
    // and 0.5 deeper, which is not enough to replace it.
    EXPECT_TRUE(PhysicsProxy::MergeContactPlane(stored, planes, count, PlaneContact(up, -3.0f), P, T));
    EXPECT_FALSE(PhysicsProxy::MergeContactPlane(stored, planes, count, PlaneContact(tilted, -3.5f), P, T))
        << "not more than 1.0 deeper";
    EXPECT_EQ(count, 1);
    // At 4.5 it is 1.5 deeper than the stored 3, past the margin of 1.0, so it takes over the
    // slot: the call returns true while the count stays at 1.
    EXPECT_TRUE(PhysicsProxy::MergeContactPlane(stored, planes, count, PlaneContact(tilted, -4.5f), P, T));
    EXPECT_EQ(count, 1);
    EXPECT_FLOAT_EQ(planes[0].n.x, tilted.x) << "replaced";
    // The plane asks for the depth less the 2 units that a body may stay inside: 4.5 - 2 = 2.5.
    EXPECT_FLOAT_EQ(planes[0].c, 4.5f - 2.0f);
    EXPECT_FLOAT_EQ(stored[0].separation, -4.5f);
    // 10 degrees from that one: a plane of its own; a non-finite one none.
    const Vector3 far(std::sin(0.2618f), 0.0f, std::cos(0.2618f), 0.0f);
    // This normal leans 15 degrees from vertical and the stored one 5. Being that far apart it
    // gets its own slot, although it is much shallower.
    EXPECT_TRUE(PhysicsProxy::MergeContactPlane(stored, planes, count, PlaneContact(far, -1.0f), P, T));
    EXPECT_EQ(count, 2);
    EXPECT_FALSE(PhysicsProxy::MergeContactPlane(stored, planes, count,
                                                 PlaneContact(Vector3(NAN, 0.0f, 1.0f, 0.0f), -1.0f), P, T));
    // A bad separation is turned away just like a bad normal, and neither may leave a trace in the
    // count.
    EXPECT_FALSE(PhysicsProxy::MergeContactPlane(stored, planes, count, PlaneContact(up, INFINITY), P, T));
    EXPECT_EQ(count, 2);
    // A static plane is never merged with a contact of another geometry.
    alignas(8) static uint8_t otherBytes[8];
    const auto* other = reinterpret_cast<const Geometry*>(otherBytes);
    // By direction and depth this would replace plane 0, being 5 degrees off and 4.5 deeper. The
    // other geometry alone keeps them apart, and gives the new plane the dynamic limit.
    EXPECT_TRUE(PhysicsProxy::MergeContactPlane(stored, planes, count, PlaneContact(up, -9.0f, other), P, T));
    EXPECT_EQ(count, 3);
    EXPECT_FLOAT_EQ(planes[2].limit, PhysicsProxy::kDynamicPlaneLimit);
}

TEST_F(ProxyMove, ADynamicPlanePushesAtMost500AndAStaticOneAsFarAsItMust) {
    struct Case {
        const char* name;
        float limit;
        float push;
    } cases[] = {{"dynamic", PhysicsProxy::kDynamicPlaneLimit, 500.0f}, {"static", 3.40282e38f, 900.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProxyMovePlane plane;
        plane.n = Vector3(1.0f, 0.0f, 0.0f, 0.0f);
        // The plane asks for a push of 900 along its normal. The dynamic limit cuts that to 500,
        // while the static one is too large to matter.
        plane.b = 900.0f;
        plane.limit = c.limit;
        const Vector3 x = PhysicsProxy::SolveMovePlanes(&plane, 1, false);
        EXPECT_NEAR(x.x, c.push, 1e-3f);
    }
}

TEST_F(ProxyMove, HalfTheVelocityIntoATouchingWallIsLostAndNoneIntoTheGround) {
    ProxyContact wall = PlaneContact(Vector3(1.0f, 0.0f, 0.0f, 0.0f), -1.0f);
    ProxyContact ground = PlaneContact(Vector3(0.0f, 0.0f, 1.0f, 0.0f), -1.0f);
    // The velocity runs into this one too: after the wall it is -5 * 0.7 + -2 * -0.7 = -2.1 along
    // the normal. The unchanged x and z below show that it takes nothing away.
    ProxyContact ceiling = PlaneContact(Vector3(0.7f, 0.0f, -0.7f, 0.0f), -1.0f);
    ProxyContact apart = PlaneContact(Vector3(0.0f, 1.0f, 0.0f, 0.0f), 3.0f);
    const ProxyContact contacts[] = {wall, ground, ceiling, apart};
    Vector3 v(-10.0f, -4.0f, -2.0f, 0.0f);
    // The share lost is 1 - (1 - 0.5)^1 = 0.5 for a frame of 1, so -10 along x becomes -5. The
    // ground's share is 0 and leaves z at -2.
    PhysicsProxy::ClipVelocity(contacts, 4, v, 1.0f - std::pow(1.0f - 0.5f, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(v.x, -5.0f);
    EXPECT_FLOAT_EQ(v.y, -4.0f) << "a contact apart clips nothing";
    EXPECT_FLOAT_EQ(v.z, -2.0f);
}

TEST_F(ProxyMove, ATargetAtTheStartMovesAndClipsNothing) {
    ASSERT_TRUE(Build());
    Vector3 v(3.0f, 0.0f, 0.0f, 0.0f);
    // A marker value: had the move run to its end, it would have written the distance over the
    // frame, which is zero here.
    proxy.body->SetLinearVelocity(Vector3(9.0f, 9.0f, 9.0f, 0.0f));
    MoveFromTo(Vector3(1.0f, 2.0f, 3.0f), Vector3(1.0f, 2.0f, 3.0f), v);
    EXPECT_FLOAT_EQ(v.x, 3.0f);
    EXPECT_FLOAT_EQ(proxy.body->GetLinearVelocity().x, 9.0f) << "the body untouched";
}

// A capsule whose target sinks 5 into the floor: the second pass finds the
// floor and the plane holds the body 2 inside its skin.
TEST_F(ProxyMove, TheFloorHoldsTheBodyAndTheVelocityIsTheMoveOverTheFrame) {
    TestMesh floor;
    floor.AddQuad(-500, -500, 500, 500, 0.0f);
    Place(floor);
    ASSERT_TRUE(Build());
    Vector3 v(0.0f, 0.0f, -25.0f, 0.0f);
    // The capsule reaches 20 + 10 = 30 below its centre, so at 25 its lower end is 5 under the
    // floor. It may stay 2 inside, which puts the centre at 28 and the velocity at 28 - 50 = -22.
    MoveFromTo(Vector3(0.0f, 0.0f, 50.0f), Vector3(0.0f, 0.0f, 25.0f), v);
    EXPECT_NEAR(proxy.body->GetPosition().z, 28.0f, 0.05f);
    EXPECT_GE(proxy.contactCount, 1);
    EXPECT_NEAR(proxy.body->GetLinearVelocity().z, 28.0f - 50.0f, 0.05f);
    // Paused: the same move leaves the body's velocity at zero.
    gGT.frameTime = 0.0f;
    MoveFromTo(Vector3(0.0f, 0.0f, 50.0f), Vector3(0.0f, 0.0f, 25.0f), v);
    EXPECT_EQ(proxy.body->GetLinearVelocity().z, 0.0f);
    // Dividing the unmoved x by a frame of zero would give NaN, so this catches a division that is
    // not guarded.
    EXPECT_TRUE(std::isfinite(proxy.body->GetLinearVelocity().x));
}

// A proxy without a capsule (a body the character code places) has nothing to
// pull back by: a target resting on the floor is where it goes, and one below
// the floor stops on it.
TEST_F(ProxyMove, WithoutACapsuleATargetOnTheFloorIsTakenAndOneBelowStopsOnIt) {
    TestMesh floor;
    floor.AddQuad(-500, -500, 500, 500, 0.0f);
    Place(floor);
    // A local body that does not belong to the world, which is why the proxy has to let go of it
    // at the end of the test.
    Body body;
    body.Init(nullptr);
    proxy.body = &body;
    proxy.config.instance = Owner();
    struct Case {
        float target;
        float stands;
    } cases[] = {{0.0f, 0.0f}, {-30.0f, 0.0f}, {10.0f, 10.0f}};
    // The first target lies on the floor, the second 30 below it and the third clear above it. The
    // velocity is in each case the height reached less the starting 20, over a frame of 1.
    for (const Case& c : cases) {
        Vector3 v(0.0f, 0.0f, -20.0f, 0.0f);
        MoveFromTo(Vector3(5.0f, 0.0f, 20.0f), Vector3(5.0f, 0.0f, c.target), v);
        EXPECT_NEAR(body.GetPosition().z, c.stands, 1e-3f) << c.target;
        EXPECT_NEAR(body.GetLinearVelocity().z, c.stands - 20.0f, 1e-3f) << c.target;
    }
    // Cleared before TearDown, whose release would otherwise be handed a body that the world did
    // not create and that has already ended.
    proxy.body = nullptr;
}

TEST_F(ProxyMove, WalkingIntoAWallKeepsTheBodyOutAndHalvesTheVelocityIntoIt) {
    TestMesh wall;
    wall.AddTriangle({0, -500, -500}, {0, 500, 500}, {0, -500, 500});
    wall.AddTriangle({0, -500, -500}, {0, 500, -500}, {0, 500, 500});
    Place(wall);
    ASSERT_TRUE(Build());
    Vector3 v(-4.0f, 0.0f, 0.0f, 0.0f);
    // The start is 2 clear of the wall for a radius of 10, and the target is 2 inside it. That is
    // exactly the depth allowed, so the body may reach 8, but the contact still halves the
    // velocity from -4 to -2.
    MoveFromTo(Vector3(12.0f, 0.0f, 0.0f), Vector3(8.0f, 0.0f, 0.0f), v);
    EXPECT_GE(proxy.body->GetPosition().x, 8.0f - 1e-3f);
    ASSERT_GE(proxy.contactCount, 1);
    EXPECT_FLOAT_EQ(v.x, -2.0f);
}

// A target far behind a wall: the ray from the start puts the body in front
// of the wall, where its second pass meets the wall's plane.
TEST_F(ProxyMove, ATargetBehindAWallIsPulledBackInFrontOfIt) {
    TestMesh wall;
    wall.AddTriangle({0, -500, -500}, {0, 500, 500}, {0, -500, 500});
    wall.AddTriangle({0, -500, -500}, {0, 500, -500}, {0, 500, 500});
    Place(wall);
    // With length 0 the capsule is as good as a ball, so its reach towards the wall is simply the
    // radius of 10.
    ASSERT_TRUE(Build(10.0f, 0.0f));
    Vector3 v(-100.0f, 0.0f, 0.0f, 0.0f);
    // At -50 the ball is 40 clear of the wall on the far side, so looking for contacts at the
    // target alone would find none and let it pass through.
    MoveFromTo(Vector3(50.0f, 0.0f, 0.0f), Vector3(-50.0f, 0.0f, 0.0f), v);
    EXPECT_GT(proxy.body->GetPosition().x, 0.0f);
    // The radius of 10 less the 2 it may stay inside, the same rule that holds the capsule on the
    // floor.
    EXPECT_NEAR(proxy.body->GetPosition().x, 8.0f, 0.05f);
}
