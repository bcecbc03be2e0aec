// The pose integration's fast-body check and the shape sweeps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/memory/allocator.h"
#include "physics/body.h"
#include "physics/collision_mesh.h"
#include "physics/geom.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"
#include "physics/physics_warning.h"
#include "physics/shape_sweep.h"
#include "support/collision_mesh_fixture.h"

using qel::Vector3;

namespace {

// Holds the world of one test. The geometry prober is installed through a free function rather
// than on the world, so the destructor takes it out as well; otherwise the next test would start
// with this one's wall or wedge still answering probes.
struct World {
    MultibodySystemImpl* w;
    World() : w(MultibodySystem::Create(nullptr)) { ClearPhysicsWarning(); }
    ~World() {
        SetGeometryProber(nullptr);
        MultibodySystem::Destroy(w);
    }
    MultibodySystemImpl* operator->() const { return w; }
};

// Adds a body of mass 1 with one sphere geometry centred on it. The expected numbers below follow
// from the radius: a move above two thirds of it marks the body fast, and the probe sphere has
// half of it.
Body* SphereBody(MultibodySystemImpl& world, const Vector3& at, float radius) {
    Body* b = world.CreateBody();
    MassProperties m;
    m.InitSphere(1.0f, radius);
    b->SetMassProperties(m);
    b->SetPosition(at);
    Geometry* g = world.CreateGeometry();
    g->InitSphere(radius, Vector3());
    b->AddGeometry(g);
    return b;
}

// A wall at x = 10 facing -x, hit by a probe sphere reaching past it: the
// separation of a probe centre is its distance in front of the wall (negative
// behind it).
int gProbes = 0;
bool Wall(const Geometry&, const Vector3& centre, float probeRadius, GeometrySweepHit& hit) {
    ++gProbes;
    // Just touching counts as clear. A push that leaves the probe exactly against the wall, such
    // as 8 + 2 = 10 below, must not come back as another hit.
    if (centre.x + probeRadius <= 10.0f) return false;
    hit.normal = Vector3(-1, 0, 0);
    hit.separation = 10.0f - centre.x;
    return true;
}
// Always hit, with the same separation: a wedged geometry.
bool Wedge(const Geometry&, const Vector3&, float, GeometrySweepHit& hit) {
    ++gProbes;
    // The answer ignores the centre, so no push along +z ever gets clear and the caller's own push
    // limit has to end the probing.
    hit.normal = Vector3(0, 0, 1);
    hit.separation = -5.0f;
    return true;
}

}  // namespace

TEST(FastBody, TheMoveAgainstTwoThirdsOfTheRadiusMarksABodyFast) {
    World world;
    world->SetGravity(qel::Vector4(0, 0, 0, 0));
    // Radius 3 puts the threshold at 2, and with a step of 1 the velocity equals the move, so the
    // two cases sit just either side of it. No prober is installed yet, so even the body marked
    // fast makes its full move.
    for (auto [move, fast] : {std::pair{1.9f, false}, {2.1f, true}}) {
        Body* b = SphereBody(*world.w, Vector3(), 3.0f);
        b->SetLinearVelocity(Vector3(move, 0, 0));
        b->IntegratePosition(1.0f);
        EXPECT_EQ((b->flags & kBodyFast) != 0, fast) << move;
        EXPECT_NEAR(b->position.x, move, 1e-5f);
        EXPECT_NEAR(b->GetFirstGeometry()->GetWorldPosition().x, move, 1e-5f) << "geometries follow";
        world->DestroyBody(b);
    }
    // Without contact bits a geometry is never probed.
    Body* quiet = SphereBody(*world.w, Vector3(), 3.0f);
    // A move of 50 is far past the threshold of 2, so it is the cleared flags that keep this body
    // from being marked and probed.
    quiet->GetFirstGeometry()->flags = 0;
    quiet->SetLinearVelocity(Vector3(50, 0, 0));
    gProbes = 0;
    SetGeometryProber(Wall);
    quiet->IntegratePosition(1.0f);
    EXPECT_EQ(quiet->flags & kBodyFast, 0u);
    EXPECT_EQ(gProbes, 0);
    EXPECT_NEAR(quiet->position.x, 50.0f, 1e-4f);
    // An asleep body does not move.
    quiet->Sleep();
    quiet->IntegratePosition(1.0f);
    EXPECT_NEAR(quiet->position.x, 50.0f, 1e-4f);
}

TEST(FastBody, AFastBodyStopsHalfARadiusOffTheWall) {
    World world;
    SetGeometryProber(Wall);
    Body* b = SphereBody(*world.w, Vector3(0, 0, 0), 4.0f);
    b->SetLinearVelocity(Vector3(30, 0, 0));
    gProbes = 0;
    b->IntegratePosition(1.0f);
    EXPECT_TRUE(b->flags & kBodyFast);
    // The full move puts the centre at x = 30, where the wall reports a separation of 10 - 30 =
    // -20. Bringing that up to the probe radius takes a push of 2 + 20 = 22 along -x, which ends
    // at 8.
    EXPECT_NEAR(b->position.x, 8.0f, 1e-4f) << "probe radius 2 from the wall";
    EXPECT_EQ(gProbes, 2) << "one push, then the probe is clear of the wall";
    // With flag 0x80 the push runs back along the velocity.
    Body* c = SphereBody(*world.w, Vector3(0, 0, 0), 4.0f);
    c->flags |= kBodyFlag7;
    // The wall still asks for 22 along its normal, but the push runs along the diagonal, so y
    // gives up 22 as well and both end at 8. A push along the normal would have left y at 30.
    c->SetLinearVelocity(Vector3(30, 30, 0));
    c->IntegratePosition(1.0f);
    EXPECT_NEAR(c->position.x, 8.0f, 1e-4f);
    EXPECT_NEAR(c->position.y, 8.0f, 1e-4f);
}

TEST(FastBody, AWedgedGeometryKeepsThePoseAndStops) {
    World world;
    SetGeometryProber(Wedge);
    Body* b = SphereBody(*world.w, Vector3(1, 2, 3), 4.0f);
    b->flags |= kBodyFast;
    b->SetLinearVelocity(Vector3(5, 0, 0));
    b->SetAngularVelocity(Vector3(0, 0, 0.5f));
    gProbes = 0;
    b->IntegratePosition(1.0f);
    // Each push is followed by another hit, so the probing runs to its limit. The step is then
    // given up as a whole: the old position and orientation stay and both velocities become zero.
    EXPECT_EQ(gProbes, kFastBodyPushes);
    EXPECT_NEAR(b->position.x, 1.0f, 1e-5f);
    EXPECT_NEAR(b->position.z, 3.0f, 1e-5f);
    EXPECT_FLOAT_EQ(b->orientation.w, 1.0f);
    EXPECT_EQ(b->linearVelocity.x, 0.0f);
    EXPECT_EQ(b->angularVelocity.z, 0.0f);
    // A velocity along the surface with flag 0x80 takes the normal instead of
    // dividing by zero.
    Body* c = SphereBody(*world.w, Vector3(), 4.0f);
    c->flags |= kBodyFast | kBodyFlag7;
    c->SetLinearVelocity(Vector3(5, 0, 0));
    c->IntegratePosition(1.0f);
    EXPECT_TRUE(std::isfinite(c->position.x) && std::isfinite(c->position.z));
}

TEST(ShapeSweep, ConvexCastAgainstAStillShape) {
    const qel::GeomBox wall(qel::Vector3(1, 10, 10, 0));  // half extents, at the origin
    qel::GeomBox placed(qel::Vector3(1, 10, 10, 0));
    placed.position = Vector3(20, 0, 0);
    const qel::GeomSphere ball(Vector3(), 2.0f);
    Vector3 point, normal;
    // The fraction goes in as the farthest hit still of interest and comes out as the hit found,
    // so it has to be set before each cast. A cast that finds nothing leaves it alone.
    float fraction = 1.0f;
    ASSERT_TRUE(ConvexCast(placed, ball, Vector3(0, 0, 0), Vector3(40, 0, 0), point, normal, fraction, 0.01f, 30));
    EXPECT_NEAR(fraction, 17.0f / 40.0f, 0.01f) << "the sphere's front touches x = 19";
    // Beyond the current fraction, behind the path or too short: no hit.
    float near = 0.1f;
    EXPECT_FALSE(ConvexCast(placed, ball, Vector3(0, 0, 0), Vector3(40, 0, 0), point, normal, near, 0.01f, 30));
    EXPECT_FLOAT_EQ(near, 0.1f);
    float f = 1.0f;
    // This box is at the origin, and the ball starts at x = 10 and moves away from it.
    EXPECT_FALSE(ConvexCast(wall, ball, Vector3(10, 0, 0), Vector3(40, 0, 0), point, normal, f, 0.01f, 30));
    EXPECT_FALSE(ConvexCast(placed, ball, Vector3(0, 0, 0), Vector3(0.0009f, 0, 0), point, normal, f, 0.01f, 30));
    EXPECT_FLOAT_EQ(f, 1.0f);
}

TEST(ShapeSweep, MeshesTakePartByTheirOwnerFlags) {
    // A floor of two triangles at z = 0; its owner record and flag bytes live
    // in the arena like the level data's.
    testsupport::TestMesh floor;
    floor.AddQuad(-100, -100, 100, 100, 0);
    floor.BuildTree(2);
    // Finish returns a const mesh, but the owner reference has to change between the sweeps below.
    CollisionMesh& mesh = const_cast<CollisionMesh&>(floor.Finish());
    qel::Allocator* heap = qel::GetDefaultAllocator();
    auto* owner = static_cast<CollisionMeshOwner*>(heap->Alloc(sizeof(CollisionMeshOwner), qel::kMemTagMisc));
    auto* flagBytes = static_cast<uint8_t*>(heap->Alloc(16, qel::kMemTagMisc));
    *owner = CollisionMeshOwner{};
    // Byte 1 is the one the sweep checks for kMeshOwnerNoSweep, so it must start at zero for the
    // first accepted sweep to hit.
    std::memset(flagBytes, 0, 16);
    const CollisionMesh* list[] = {&mesh};
    const qel::GeomSphere ball(Vector3(), 5.0f);
    auto sweep = [&](float& fraction) {
        // The path is 100 long and crosses the floor halfway, so a ball of radius 5 touches it
        // after 50 - 5 = 45.
        return SweepShapeAgainstMeshes(Vector3(0, 0, -50), fraction, ball, CollisionMeshList{list, 1},
                                       Vector3(0, 0, 50));
    };
    float fraction = 1.0f;
    EXPECT_FALSE(sweep(fraction)) << "no owner";
    mesh.owner = qel::Ref32<void>(owner);
    EXPECT_FALSE(sweep(fraction)) << "an owner without flag bytes";
    owner->flagBytes = qel::Ref32<const uint8_t>(flagBytes);
    ASSERT_TRUE(sweep(fraction));
    EXPECT_NEAR(fraction, 45.0f / 100.0f, 0.02f);
    flagBytes[1] = kMeshOwnerNoSweep;
    // The hit above lowered the fraction to about 0.45. Back at 1, it cannot be the reason for a
    // miss, which leaves the flag.
    fraction = 1.0f;
    EXPECT_FALSE(sweep(fraction)) << "kept out of shape sweeps";
    flagBytes[1] = 0;

    // The camera probe stops short of the floor; too near its start the
    // segment cast decides (it hits nothing here: the desired point).
    CameraSweepProbe probe;
    probe.radius = 5.0f;
    probe.start = Vector3(0, 0, 50);
    probe.desired = Vector3(0, 0, -50);
    probe.meshes = CollisionMeshList{list, 1};
    CameraSweepSphere(probe);
    // The sphere rests on the floor with its centre at z = 5, and the shortfall is the distance
    // left to the desired point, 5 + 50 = 55.
    EXPECT_NEAR(probe.reached.z, 5.0f, 1.0f);
    EXPECT_NEAR(probe.shortfall, 55.0f, 1.0f);
    // The sphere stops about 45 from its start, which is under 60, so its result is dropped for
    // the segment cast. The shortfall is then the whole path of 100, even though the desired point
    // is reached.
    probe.minimumDistance = 60.0f;
    CameraSweepSphere(probe);
    EXPECT_FLOAT_EQ(probe.reached.z, -50.0f);
    EXPECT_FLOAT_EQ(probe.shortfall, 100.0f);
    // The floor ends at x = 100, so this path misses it. The probe is reused, so the minimum
    // distance has to go back to 0 too.
    probe.start = Vector3(500, 0, 50);
    probe.desired = Vector3(500, 0, -50);
    probe.minimumDistance = 0.0f;
    CameraSweepSphere(probe);
    EXPECT_FLOAT_EQ(probe.reached.z, -50.0f) << "nothing in the way";
    EXPECT_EQ(probe.shortfall, 0.0f);
    heap->Free(flagBytes);
    heap->Free(owner);
}

namespace {
// The geometry that StopsSweeps accepts, compared by address. Changing it switches the obstacle
// without installing another test.
const Geometry* g_sweepStopper = nullptr;
bool StopsSweeps(const Geometry& geometry) { return &geometry == g_sweepStopper; }
}  // namespace

TEST(ShapeSweep, GeometriesNearThePathStopItWhenTheTestAcceptsThem) {
    // The sweep takes no world argument, so the bodies go into the shared system instead of a
    // local World.
    MultibodySystemImpl& world = GetMultibodySystem();
    Body* near = SphereBody(world, Vector3(0, 0, 0), 10.0f);
    Body* aside = SphereBody(world, Vector3(200, 0, 0), 10.0f);
    const qel::GeomSphere ball(Vector3(), 5.0f);
    auto sweep = [&](float& fraction) {
        return SweepShapeAgainstGeometries(Vector3(0, 0, -100), fraction, ball, Vector3(0, 0, 100));
    };
    float fraction = 1.0f;
    EXPECT_FALSE(sweep(fraction)) << "no test installed";
    PHYSICS_SetShapeSweepGeometryTest(&StopsSweeps);
    g_sweepStopper = aside->GetFirstGeometry();
    EXPECT_FALSE(sweep(fraction)) << "the accepted geometry is off the path";
    EXPECT_EQ(fraction, 1.0f);
    g_sweepStopper = near->GetFirstGeometry();
    ASSERT_TRUE(sweep(fraction));
    // The radii add up to 10 + 5 = 15, so the ball travels from 100 to 15 away, 85 of the 200.
    EXPECT_NEAR(fraction, 85.0f / 200.0f, 0.02f) << "touching at z = 15";
    // A nearer hit already found stands.
    fraction = 0.1f;
    EXPECT_FALSE(sweep(fraction));
    EXPECT_EQ(fraction, 0.1f);
    // The test function is installed globally and would outlive this test, so it is removed before
    // the shared system is released.
    PHYSICS_SetShapeSweepGeometryTest(nullptr);
    ReleaseMultibodySystem();
}
