// Ray and sphere-sweep tests and the per-geometry ray cast.
#include <gtest/gtest.h>

#include <cmath>

#include "core/math/quat.h"
#include "physics/body.h"
#include "physics/geom.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"
#include "physics/ray_tests.h"

using qel::Vector3;

namespace {

constexpr float kTol = 1e-4f;

void ExpectVec(const Vector3& v, float x, float y, float z, float tol = kTol) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

const Vector3 kUntouched(7, 7, 7);

}  // namespace

TEST(RayTests, Spheres) {
    float f = 1.0f;
    Vector3 n = kUntouched;
    // Starting inside: 2, the fraction and the normal untouched.
    EXPECT_EQ(RaySphere(f, n, Vector3(0.5f, 0, 0), Vector3(10, 0, 0), SweepSphere{Vector3(), 1.0f}), 2);
    EXPECT_EQ(f, 1.0f);
    ExpectVec(n, 7, 7, 7);
    // Grazing: the discriminant is 0 and the normal is perpendicular to the ray.
    ASSERT_EQ(RaySphere(f, n, Vector3(-5, 1, 0), Vector3(10, 0, 0), SweepSphere{Vector3(), 1.0f}), 1);
    EXPECT_NEAR(f, 0.5f, kTol);
    ExpectVec(n, 0, 1, 0);
    // A farther hit than the best so far is no hit.
    f = 0.1f;
    EXPECT_EQ(RaySphere(f, n, Vector3(-5, 0, 0), Vector3(10, 0, 0), SweepSphere{Vector3(), 1.0f}), 0);
    EXPECT_EQ(f, 0.1f);
    f = 1.0f;
    EXPECT_EQ(RaySphere(f, n, Vector3(-5, 0, 0), Vector3(), SweepSphere{Vector3(), 1.0f}), 0) << "zero-length ray";
    // Sphere against sphere: a ray against the summed radii.
    ASSERT_EQ(SweepSphereSphere(f, n, SweepSphere{Vector3(-5, 0, 0), 1.0f}, Vector3(10, 0, 0), SweepSphere{Vector3(), 1.0f}),
              1);
    EXPECT_NEAR(f, 0.3f, kTol);
    ExpectVec(n, -1, 0, 0);
}

TEST(RayTests, Capsules) {
    const Vector3 a(0, 0, -1), b(0, 0, 1);
    float f = 1.0f;
    Vector3 n;
    // Along the axis from outside: the nearer cap, normal back along the ray.
    ASSERT_EQ(RayCapsule(f, n, Vector3(0, 0, 5), Vector3(0, 0, -10), a, b, 0.5f), 1);
    EXPECT_NEAR(f, 0.35f, kTol);
    ExpectVec(n, 0, 0, 1);
    // The side of the cylinder.
    f = 1.0f;
    ASSERT_EQ(RayCapsule(f, n, Vector3(-5, 0, 0.5f), Vector3(10, 0, 0), a, b, 0.5f), 1);
    EXPECT_NEAR(f, 0.45f, kTol);
    ExpectVec(n, -1, 0, 0);
    // Inside: fraction 0, result 2.
    f = 1.0f;
    EXPECT_EQ(RayCapsule(f, n, Vector3(0.1f, 0, 0.9f), Vector3(10, 0, 0), a, b, 0.5f), 2);
    EXPECT_EQ(f, 0.0f);
    // Parallel to the axis outside the cylinder: never hit.
    f = 1.0f;
    EXPECT_EQ(RayCapsule(f, n, Vector3(2, 0, -5), Vector3(0, 0, 10), a, b, 0.5f), 0);
    // A zero-length capsule is a sphere.
    ASSERT_EQ(RayCapsule(f, n, Vector3(-5, 0, 0), Vector3(10, 0, 0), Vector3(), Vector3(), 1.0f), 1);
    EXPECT_NEAR(f, 0.4f, kTol);
}

TEST(RayTests, BoxesAndSweptSpheres) {
    float f = 1.0f;
    Vector3 n;
    const Vector3 lo(-1, -1, -1), hi(1, 1, 1);
    ASSERT_EQ(RayAABB(f, n, Vector3(-5, 0, 0), Vector3(10, 0, 0), lo, hi), 1);
    EXPECT_NEAR(f, 0.4f, kTol);
    ExpectVec(n, -1, 0, 0);
    f = 1.0f;
    EXPECT_EQ(RayAABB(f, n, Vector3(0, 0, 0), Vector3(10, 0, 0), lo, hi), 2);
    EXPECT_EQ(f, 0.0f);
    f = 1.0f;
    EXPECT_EQ(RayAABB(f, n, Vector3(-5, 2, 0), Vector3(10, 0, 0), lo, hi), 0);
    // A turned box: the normal comes back to world space.
    qel::Quat q;
    qel::QuatFromAxisAngle(q, Vector3(0, 0, 1), 3.14159265f / 2.0f);
    f = 1.0f;
    ASSERT_EQ(RayOrientedBox(f, n, Vector3(0, -5, 0), Vector3(0, 10, 0), Vector3(), q, Vector3(2, 1, 1)), 1);
    EXPECT_NEAR(f, 0.3f, kTol);
    ExpectVec(n, 0, -1, 0);

    // A sphere sweeping into a face, an edge region and a corner region.
    f = 1.0f;
    ASSERT_EQ(SweepSphereAABB(f, n, SweepSphere{Vector3(-5, 0, 0), 0.5f}, Vector3(10, 0, 0), lo, hi), 1);
    EXPECT_NEAR(f, 0.35f, kTol);
    ExpectVec(n, -1, 0, 0);
    f = 1.0f;
    ASSERT_EQ(SweepSphereAABB(f, n, SweepSphere{Vector3(-5, -1.3f, 0), 0.5f}, Vector3(10, 0, 0), lo, hi), 1);
    EXPECT_NEAR(n.y, -0.6f, 1e-3f) << "rounded off the edge, not the face";
    EXPECT_NEAR(n.x, -0.8f, 1e-3f);
    // The corner region is rounded by the three edges meeting there: a path
    // through the grown box's corner that passes the rounded corner misses ...
    f = 1.0f;
    EXPECT_EQ(SweepSphereAABB(f, n, SweepSphere{Vector3(5, 1.4f, 1.4f), 0.5f}, Vector3(-10, 0, 0), lo, hi), 0);
    EXPECT_EQ(f, 1.0f);
    // ... and one along the diagonal meets the corner's rounding.
    ASSERT_EQ(SweepSphereAABB(f, n, SweepSphere{Vector3(5, 5, 5), 0.5f}, Vector3(-10, -10, -10), lo, hi), 1);
    EXPECT_NEAR(f, 0.4f - 0.5f / (10.0f * std::sqrt(3.0f)), 1e-4f);
    const float third = 1.0f / std::sqrt(3.0f);
    ExpectVec(n, third, third, third);
    // Already touching a face with the centre inside the outline: 0 and 2.
    f = 1.0f;
    EXPECT_EQ(SweepSphereAABB(f, n, SweepSphere{Vector3(-1.4f, 0, 0), 0.5f}, Vector3(10, 0, 0), lo, hi), 2);
    EXPECT_EQ(f, 0.0f);
    // Turned box.
    f = 1.0f;
    ASSERT_EQ(SweepSphereBox(f, n, SweepSphere{Vector3(0, -5, 0), 0.5f}, Vector3(0, 10, 0), Vector3(), q, Vector3(2, 1, 1)),
              1);
    EXPECT_NEAR(f, 0.25f, kTol);
    ExpectVec(n, 0, -1, 0);
}

TEST(RayTests, SphereAgainstTriangle) {
    const Vector3 t0(-1, -1, 0), t1(1, -1, 0), t2(0, 1, 0);
    float f = 1.0f;
    Vector3 n;
    ASSERT_EQ(SweepSphereTriangle(f, n, SweepSphere{Vector3(0, 0, 5), 0.5f}, Vector3(0, 0, -10), t0, t1, t2), 1);
    EXPECT_NEAR(f, 0.45f, kTol);
    ExpectVec(n, 0, 0, 1);
    // Past the outline: an edge.
    f = 1.0f;
    ASSERT_EQ(SweepSphereTriangle(f, n, SweepSphere{Vector3(0, -1.3f, 5), 0.5f}, Vector3(0, 0, -10), t0, t1, t2), 1);
    EXPECT_LT(n.y, 0.0f);
    f = 1.0f;
    EXPECT_EQ(SweepSphereTriangle(f, n, SweepSphere{Vector3(0, 0, 5), 0.5f}, Vector3(), t0, t1, t2), 0);
    EXPECT_EQ(SweepSphereTriangle(f, n, SweepSphere{Vector3(5, 5, 5), 0.5f}, Vector3(0, 0, 1), t0, t1, t2), 0);
    // A face hit beyond the best so far leaves it.
    f = 0.2f;
    EXPECT_EQ(SweepSphereTriangle(f, n, SweepSphere{Vector3(0, 0, 5), 0.5f}, Vector3(0, 0, -10), t0, t1, t2), 0);
    EXPECT_EQ(f, 0.2f);
}

TEST(RayTests, RayCastGeometryByType) {
    Geometry plane;
    plane.Init();
    plane.InitPlane(Vector3(0, 0, 1, 2));
    float f = 1.0f;
    Vector3 n;
    // Hit from behind as from the front; parallel never.
    ASSERT_TRUE(RayCastGeometry(f, n, Vector3(0, 0, -3), Vector3(0, 0, 10), plane, nullptr));
    EXPECT_NEAR(f, 0.5f, kTol);
    ExpectVec(n, 0, 0, 1);
    f = 1.0f;
    ASSERT_TRUE(RayCastGeometry(f, n, Vector3(0, 0, 7), Vector3(0, 0, -10), plane, nullptr));
    EXPECT_NEAR(f, 0.5f, kTol);
    f = 1.0f;
    EXPECT_FALSE(RayCastGeometry(f, n, Vector3(0, 0, 0), Vector3(10, 0, 0), plane, nullptr));

    Geometry sphere;
    sphere.Init();
    sphere.InitSphere(1.0f, Vector3());
    f = 1.0f;
    EXPECT_FALSE(RayCastGeometry(f, n, Vector3(), Vector3(10, 0, 0), sphere, nullptr)) << "start inside";
    EXPECT_EQ(f, 1.0f);
    sphere.flags = kGeomFlagPairContacts;
    EXPECT_FALSE(RayCastGeometry(f, n, Vector3(-5, 0, 0), Vector3(10, 0, 0), sphere, nullptr)) << "no ray flag";
    sphere.flags = kGeomFlagsNew;
    RayGeometryFilter no;
    no.function = [](const Geometry*, void*) { return false; };
    EXPECT_FALSE(RayCastGeometry(f, n, Vector3(-5, 0, 0), Vector3(10, 0, 0), sphere, &no));
    EXPECT_TRUE(RayCastGeometry(f, n, Vector3(-5, 0, 0), Vector3(10, 0, 0), sphere, nullptr));

    Geometry capsule;
    capsule.Init();
    capsule.InitCapsule(0.5f, 2.0f, Vector3(0, 0, 0), qel::kQuatIdentity);
    f = 1.0f;
    ASSERT_TRUE(RayCastGeometry(f, n, Vector3(0, 0, -5), Vector3(0, 0, 10), capsule, nullptr));
    EXPECT_NEAR(f, 0.35f, kTol);
    ExpectVec(n, 0, 0, -1);
    Geometry box;
    box.Init();
    box.InitBox(Vector3(2, 2, 2), Vector3(0, 0, 0));
    f = 1.0f;
    ASSERT_TRUE(RayCastGeometry(f, n, Vector3(0, 5, 0), Vector3(0, -10, 0), box, nullptr));
    EXPECT_NEAR(f, 0.4f, kTol);
    ExpectVec(n, 0, 1, 0);
}

TEST(RayTests, GeometriesOfADisabledBodyAreSkipped) {
    MultibodySystemImpl* world = MultibodySystem::Create(nullptr);
    ASSERT_NE(world, nullptr);
    Body* body = world->CreateBody();
    Geometry* g = world->CreateGeometry();
    g->InitSphere(1.0f, Vector3());
    body->AddGeometry(g);
    float f = 1.0f;
    Vector3 n;
    EXPECT_TRUE(RayCastGeometry(f, n, Vector3(-5, 0, 0), Vector3(10, 0, 0), *g, nullptr));
    body->SetFlagBit6();
    f = 1.0f;
    EXPECT_FALSE(RayCastGeometry(f, n, Vector3(-5, 0, 0), Vector3(10, 0, 0), *g, nullptr));
    MultibodySystem::Destroy(world);
}

TEST(RayTests, ShapesAndTheNormalOfAMissedShape) {
    qel::GeomBox cube(Vector3(1, 1, 1));
    Geometry shape;
    shape.Init();
    shape.InitShape(&cube, Vector3(0, 0, 0), qel::kQuatIdentity);
    float f = 1.0f;
    Vector3 n;
    ASSERT_TRUE(RayCastGeometry(f, n, Vector3(-5, 0.2f, 0.1f), Vector3(10, 0, 0), shape, nullptr));
    EXPECT_NEAR(f, 0.4f, 1e-2f);
    EXPECT_LT(n.x, -0.9f);
    // A walk: a near sphere is hit first, then a shape lying beyond it is
    // missed; the hit keeps the sphere's normal.
    Geometry sphere;
    sphere.Init();
    sphere.InitSphere(1.0f, Vector3(-2, 0, 0));
    shape.worldPosition = Vector3(3, 0, 0);
    shape.localPosition = Vector3(3, 0, 0);
    f = 1.0f;
    const Vector3 start(-5, 0, 0), delta(10, 0, 0);
    ASSERT_TRUE(RayCastGeometry(f, n, start, delta, sphere, nullptr));
    const Vector3 sphereNormal = n;
    const float sphereFraction = f;
    EXPECT_FALSE(RayCastGeometry(f, n, start, delta, shape, nullptr));
    EXPECT_EQ(f, sphereFraction);
    ExpectVec(n, sphereNormal.x, sphereNormal.y, sphereNormal.z, 0.0f);
    // A start inside the shape: the overlap holds but the penetration gives
    // no positive fraction, so the earlier hit keeps its normal.
    shape.worldPosition = Vector3(0, 0, 0);
    f = 0.05f;
    n = Vector3(0, 1, 0);
    EXPECT_FALSE(RayCastGeometry(f, n, Vector3(0.2f, 0.1f, 0), Vector3(10, 0, 0), shape, nullptr));
    EXPECT_EQ(f, 0.05f);
    ExpectVec(n, 0, 1, 0, 0.0f);
    shape.worldPosition = Vector3(3, 0, 0);
    // Wholly behind the start or beyond the fraction: no hit.
    f = 1.0f;
    EXPECT_FALSE(RayCastGeometry(f, n, Vector3(5, 0, 0), Vector3(10, 0, 0), shape, nullptr));
}
