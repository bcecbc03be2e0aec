// Collision geometries: sizes and volumes, flags and classes on bodies, their
// broad-phase boxes by type, closest points and buoyancy.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>

#include "physics/body.h"
#include "physics/geom.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"
#include "physics/sweep_and_prune.h"

using qel::Vector3;

namespace {

// Owns one system for the length of a test, so a test that stops early at a failed ASSERT still
// destroys it.
struct World {
    MultibodySystemImpl* w = MultibodySystem::Create(nullptr);
    ~World() { MultibodySystem::Destroy(w); }
    MultibodySystemImpl* operator->() const { return w; }
};

// Compares a registered broad-phase box with the expected corners. Callers include the margin of 1
// that the boxes carry on each side: a sphere of radius 1 at the origin reaches from -2 to 2.
void ExpectBox(const Geometry* g, const Vector3& min, const Vector3& max) {
    // A failed ASSERT returns from this helper only: the null box is not read, but the calling
    // test goes on.
    ASSERT_NE(g->box, nullptr);
    EXPECT_NEAR(g->box->min.x, min.x, 1e-4f);
    EXPECT_NEAR(g->box->min.y, min.y, 1e-4f);
    EXPECT_NEAR(g->box->min.z, min.z, 1e-4f);
    EXPECT_NEAR(g->box->max.x, max.x, 1e-4f);
    EXPECT_NEAR(g->box->max.y, max.y, 1e-4f);
    EXPECT_NEAR(g->box->max.z, max.z, 1e-4f);
}

}  // namespace

TEST(CollisionGeometry, SizesVolumesAndAreasByType) {
    Geometry box;
    box.Init();
    box.InitBox(Vector3(2, 4, 6), Vector3(0, 0, 0));
    EXPECT_FLOAT_EQ(box.GetRadius(), 1.0f);
    EXPECT_FLOAT_EQ(box.volume, 48.0f);
    // 2 x (2 x 4 + 2 x 6 + 4 x 6) = 88; the diagonal below is sqrt(4 + 16 + 36) = 7.483.
    EXPECT_FLOAT_EQ(box.GetSurfaceArea(), 88.0f);
    EXPECT_NEAR(box.GetBoundingRadius(), 7.483f, 1e-3f) << "the full diagonal";
    Geometry capsule;
    capsule.Init();
    capsule.InitCapsule(1.0f, 2.0f, Vector3(0, 0, 0), qel::kQuatIdentity);
    EXPECT_NEAR(capsule.volume, 16.755f, 1e-3f);
    // Side 2 pi x 1 x 2 plus the two caps 4 pi x 1 gives 8 pi = 25.13.
    EXPECT_NEAR(capsule.GetSurfaceArea(), 25.13f, 1e-2f);
    Geometry sphere;
    sphere.Init();
    sphere.InitSphere(2.0f, Vector3(1, 0, 0));
    Vector3 p, n;
    // The point is 0.5 from the centre at x = 1, within the radius of 2. It comes back unchanged,
    // yet the normal still points outward from the centre.
    sphere.ClosestPoint(p, n, Vector3(1.5f, 0, 0));
    EXPECT_FLOAT_EQ(p.x, 1.5f) << "inside: the point itself";
    EXPECT_FLOAT_EQ(n.x, 1.0f);
    sphere.ClosestPoint(p, n, Vector3(1, 10, 0));
    EXPECT_FLOAT_EQ(p.y, 2.0f);
    // The caller owns the shape that CreateShape returns, hence the unique_ptr.
    std::unique_ptr<qel::Geom> shape(capsule.CreateShape());
    ASSERT_NE(shape, nullptr);
    Vector3 top;
    shape->SupportPointWorld(top, Vector3(0, 0, 1));
    EXPECT_FLOAT_EQ(top.z, 2.0f) << "half its length plus its radius";
}

TEST(CollisionGeometry, OnABodyFlagsLoseTheMovingBitAndClassZeroBecomesOne) {
    World world;
    Body* body = world->CreateBody();
    Geometry* g = world->CreateGeometry();
    EXPECT_EQ(g->GetCollisionClass(), 1);
    EXPECT_EQ(g->GetFlags(), 15);
    EXPECT_EQ(g->GetType(), Geometry::kTypeNone);
    EXPECT_EQ(g->box, nullptr) << "no type: not registered";
    g->InitBox(Vector3(60, 60, 60), Vector3(0, 0, 0));
    body->AddGeometry(g);
    // 0x46 is 0x40 | 0x06. On a body the moving bit 0x40 is dropped and the rest is kept; the
    // static sphere in the next test keeps its 0x40.
    g->SetFlags(0x46);
    EXPECT_EQ(g->GetFlags(), 0x06);
    g->SetCollisionClass(0);
    EXPECT_EQ(g->GetCollisionClass(), 1);
    Geometry* loose = world->CreateGeometry();
    loose->SetCollisionClass(0);
    EXPECT_EQ(loose->GetCollisionClass(), 0);

    // The box follows its body: set, then a step of free fall.
    body->SetPosition(Vector3(0, 150, 600));
    // Half the side plus the margin is 31, so z runs from 600 - 31 = 569 to 631.
    ExpectBox(g, Vector3(-31, 119, 569), Vector3(31, 181, 631));
    EXPECT_EQ(g->box->flags & kSweepAndPrunePassive, 0) << "a body's box keeps its pairs";
    MassProperties m;
    m.InitSphere(1.0f, 1.0f);
    body->SetMassProperties(m);
    world->Step(1.0f, 0);
    // Only z changes, by -3: the step itself refreshes the box, with no further call on the
    // geometry.
    ExpectBox(g, Vector3(-31, 119, 566), Vector3(31, 181, 628));
    world->DestroyBody(body);
    // The loose geometry never got a type and so has no box; the count can reach zero while it
    // still exists.
    EXPECT_EQ(world->GetBroadPhase()->BoxCount(), 0) << "its box went with it";
}

TEST(CollisionGeometry, BroadPhaseBoxesBySweptSphereAndPlane) {
    World world;
    Geometry* sphere = world->CreateGeometry();
    sphere->InitSphere(1.0f, Vector3(0, 0, 0));
    EXPECT_NE(sphere->box->flags & kSweepAndPrunePassive, 0) << "static: passive";
    sphere->SetFlags(0x40 | 0x3);
    EXPECT_EQ(sphere->box->flags & kSweepAndPrunePassive, 0) << "moving: keeps pairs";
    sphere->SetLocalPath(Vector3(0, 0, 0), Vector3(10, 0, 0));
    // The box covers the whole path, not just its end: x from 0 - 1 - 1 = -2 to 10 + 1 + 1 = 12.
    ExpectBox(sphere, Vector3(-2, -2, -2), Vector3(12, 2, 2));
    // One NaN in the start rejects the whole call, its finite end included: the position stays at
    // 10, where the first path ended, instead of going to 50.
    sphere->SetLocalPath(Vector3(0, 0, NAN), Vector3(50, 0, 0));
    EXPECT_FLOAT_EQ(sphere->localPosition.x, 10.0f) << "non-finite: ignored";

    Geometry* plane = world->CreateGeometry();
    // The fourth component is the plane's distance along its normal, so this is the plane z = 5.
    plane->InitPlane(Vector3(0, 0, 1, 5.0f));
    ASSERT_NE(plane->box, nullptr);
    EXPECT_EQ(plane->box->min.x, -FLT_MAX);
    EXPECT_EQ(plane->box->max.z, FLT_MAX);
    plane->SetLocalPosition(Vector3(100, 0, 0));
    EXPECT_EQ(plane->box->min.x, -FLT_MAX) << "never moved";
    Vector3 p, n;
    plane->ClosestPoint(p, n, Vector3(1, 2, 3));
    EXPECT_FLOAT_EQ(p.z, 5.0f) << "below: pushed onto it";
    plane->ClosestPoint(p, n, Vector3(1, 2, 9));
    EXPECT_FLOAT_EQ(p.z, 9.0f);

    // A box turned a quarter about z swaps its x and y reach.
    Geometry* turned = world->CreateGeometry();
    // sin 45 and cos 45 degrees make the quarter turn. Half sizes 2, 1, 1 become 1, 2, 1, and the
    // margin makes them 2, 3, 2.
    turned->InitBox(Vector3(4, 2, 2), Vector3(0, 0, 0), qel::Quat(0, 0, 0.70710677f, 0.70710677f));
    ExpectBox(turned, Vector3(-2, -3, -2), Vector3(2, 3, 2));
}

TEST(CollisionGeometry, AHalfSubmergedBoxBodyIsLiftedByItsVolume) {
    World world;
    world->SetGravity(qel::Vector4(0, 0, 0, 0));
    Body* body = world->CreateBody();
    MassProperties m;
    m.InitSphere(10.0f, 1.0f);
    body->SetMassProperties(m);
    Geometry* g = world->CreateGeometry();
    g->InitBox(Vector3(2, 2, 2), Vector3(0, 0, 0));
    body->AddGeometry(g);
    world->SetGravity(qel::Vector4(0, 0, -3.0f, 0));
    const Vector3 up(0, 0, 1);
    g->ApplyBuoyancy(up, 0.0f, 0.5f, Vector3(), 0.0f, 0.0f);   // water up to its middle
    // Half of the volume of 8 is under water: 4 x density 0.5 x gravity 3 = 6, directed against
    // gravity. No step is run; the force is read where the call leaves it.
    EXPECT_NEAR(body->userForce.z, 4.0f * 0.5f * 3.0f, 1e-3f);
    EXPECT_NEAR(body->userForce.x, 0.0f, 1e-5f);
    // Cleared so that a zero after the second call shows that this call added nothing.
    body->userForce = Vector3();
    g->ApplyBuoyancy(up, -5.0f, 0.5f, Vector3(), 0.0f, 0.0f);   // the surface far below
    EXPECT_EQ(body->userForce.z, 0.0f) << "dry: nothing";
}
