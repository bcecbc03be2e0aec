/*
 * Checks sphere sweeps against triangles, building up from the closest point on one triangle,
 * through single faces and edges, to a placed mesh and a capsule resting on terrain. Many face
 * cases run through two routines with the same signature, SphereSweepFace and
 * SphereSweepFaceByFlags; where the two differ, each has its own expectations. Penetration is
 * reported as a negative depth, the distance less the radius, so deeper contacts have smaller
 * values. The face tests share one right triangle in the plane z = 0, which makes a centre's z its
 * height above the face.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "physics/collision_mesh.h"
#include "physics/geometry.h"
#include "physics/mesh_contacts.h"
#include "physics/multibody_system.h"
#include "physics/sphere_sweep.h"
#include "physics/terrain_contacts.h"
#include "support/collision_mesh_fixture.h"

using qel::Vector3;
using testsupport::TestMesh;

namespace {

// A floor triangle facing up, counter-clockwise from above.
const Vector3 kFloor[3] = {Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(0, 10, 0)};
// All three edges enabled, for cases where edge flags must not be what suppresses a contact.
constexpr uint8_t kAllEdgeFlags = kSweepEdge01 | kSweepEdge12 | kSweepEdge20;

using FaceRoutine = int32_t (*)(SweepContact*, int32_t, const Vector3&, const Vector3&, const Vector3[3], float,
                                uint8_t);

// Vertex cases need points beyond the ends of both adjoining edges. For p1, (14, -1) projects to x
// = 14 on p0-p1, past its end at 10, and falls before the start of p1-p2, so the corner (10, 0) is
// nearest.
TEST(TriangleClosestPoint, FindsThePointInEachRegion) {
    struct Case {
        const char* name;
        Vector3 p, expected;
    } cases[] = {
        {"inside, above", Vector3(2, 2, 5), Vector3(2, 2, 0)},
        {"edge p0-p1", Vector3(5, -3, 0), Vector3(5, 0, 0)},
        {"edge p0-p2", Vector3(-3, 5, 1), Vector3(0, 5, 0)},
        {"edge p1-p2", Vector3(8, 8, 0), Vector3(5, 5, 0)},
        {"vertex p0", Vector3(-2, -2, 0), Vector3(0, 0, 0)},
        {"vertex p1", Vector3(14, -1, 0), Vector3(10, 0, 0)},
        {"vertex p2", Vector3(-1, 14, 0), Vector3(0, 10, 0)},
    };
    for (const Case& c : cases) {
        Vector3 out;
        const float d2 = TriangleClosestPoint(out, c.p, kFloor);
        EXPECT_NEAR(out.x, c.expected.x, 1e-4f) << c.name;
        EXPECT_NEAR(out.y, c.expected.y, 1e-4f) << c.name;
        EXPECT_NEAR(out.z, c.expected.z, 1e-4f) << c.name;
        const Vector3 d = c.p - c.expected;
        // The return value is the squared distance, not the distance: (8, 8, 0) is nearest to (5,
        // 5, 0), which gives 9 + 9 = 18.
        EXPECT_NEAR(d2, d.x * d.x + d.y * d.y + d.z * d.z, 1e-3f) << c.name;
    }
}

TEST(SphereSweepFace, ZeroLengthSweepIsTheStaticSphereTest) {
    const Vector3 at(2, 2, 0.5f);
    MeshContactPoint expected;
    ASSERT_EQ(SphereTriangleContact(expected, at, 1.0f, kFloor[0], kFloor[1], kFloor[2], kAllEdgeFlags), 1);
    for (FaceRoutine face : {&SphereSweepFace, &SphereSweepFaceByFlags}) {
        SweepContact out[2];
        ASSERT_EQ(face(out, 2, at, at, kFloor, 1.0f, kAllEdgeFlags), 1);
        // Exact comparison on purpose: a sweep with equal ends must give the very same floats as
        // the static test, not merely close ones.
        EXPECT_EQ(out[0].position.z, expected.position.z);
        EXPECT_EQ(out[0].normal.z, expected.normal.z);
        EXPECT_EQ(out[0].depth, expected.depth);
    }
}

TEST(SphereSweepFace, SweepAboveThePlaneFindsNothingEvenPastANeighbouringEdge) {
    // Both ends 1.5 above the plane with r = 1; the sweep passes right over
    // the edge p1-p2 and beyond it.
    for (FaceRoutine face : {&SphereSweepFace, &SphereSweepFaceByFlags}) {
        SweepContact out[2];
        EXPECT_EQ(face(out, 2, Vector3(2, 2, 1.5f), Vector3(9, 9, 1.5f), kFloor, 1.0f, kAllEdgeFlags), 0);
    }
}

TEST(SphereSweepFace, SinkingIntoTheFaceGivesTwoFaceContacts) {
    SweepContact a[2], b[2];
    // Over the face, depth is height less radius: 0.8 - 1 = -0.2 at the start and 0.4 - 1 = -0.6
    // at the end, so contacts come out in sweep order.
    const Vector3 S(2, 2, 0.8f), E(3, 2, 0.4f);
    ASSERT_EQ(SphereSweepFace(a, 2, S, E, kFloor, 1.0f, 0), 2);
    ASSERT_EQ(SphereSweepFaceByFlags(b, 2, S, E, kFloor, 1.0f, 0), 2);
    // A refines to the triangle's closest point; B takes the sphere's own point.
    EXPECT_NEAR(a[0].position.z, 0.0f, 1e-5f);
    EXPECT_NEAR(b[0].position.z, -0.2f, 1e-5f);
    EXPECT_NEAR(a[0].depth, -0.2f, 1e-4f);
    EXPECT_NEAR(a[1].depth, -0.6f, 1e-4f);
    EXPECT_NEAR(a[1].normal.z, 1.0f, 1e-6f);
    // Room for one keeps to one.
    EXPECT_EQ(SphereSweepFace(a, 1, S, E, kFloor, 1.0f, 0), 1);
}

TEST(SphereSweepFace, NoFaceGivesMoreThanTwoContacts) {
    // Starts inside the prism, sinking, and leaves past a corner where the
    // sweep grazes all three edges.
    const Vector3 S(1, 1, 0.5f), E(-1, -1, 0.5f);
    for (FaceRoutine face : {&SphereSweepFace, &SphereSweepFaceByFlags}) {
        // Room for eight, so a result of 2 shows the routine's own limit rather than the buffer's.
        SweepContact out[8];
        const int32_t n = face(out, 8, S, E, kFloor, 2.0f, kAllEdgeFlags);
        EXPECT_EQ(n, 2);
    }
}

TEST(SphereSweepFaceByFlags, MidpointBehindTheFaceOrNoEdgeFlagsGiveNothing) {
    SweepContact out[2];
    // The midpoint lies below the plane.
    EXPECT_EQ(SphereSweepFaceByFlags(out, 2, Vector3(2, 2, 0.2f), Vector3(3, 2, -0.6f), kFloor, 1.0f, kAllEdgeFlags),
              0);
    // The midpoint height is (0.2 - 0.6) / 2 = -0.2. Only the by-flags routine gives up on that;
    // this one still reports the same sweep.
    EXPECT_GT(SphereSweepFace(out, 2, Vector3(2, 2, 0.2f), Vector3(3, 2, -0.6f), kFloor, 1.0f, kAllEdgeFlags), 0);
    // Beside the edge p0-p1, outside the prism: only an edge can touch.
    const Vector3 S(3, -0.5f, 0.2f), E(6, -0.5f, 0.2f);
    EXPECT_EQ(SphereSweepFaceByFlags(out, 2, S, E, kFloor, 1.0f, 0), 0);
    // The centre runs parallel to the edge at a distance of sqrt(0.5^2 + 0.2^2), about 0.54, which
    // is within the radius of 1. The normal points from the edge towards the centre, hence the
    // negative y.
    ASSERT_EQ(SphereSweepFaceByFlags(out, 2, S, E, kFloor, 1.0f, kSweepEdge01), 1);
    EXPECT_LT(out[0].normal.y, 0.0f);
    EXPECT_LE(out[0].depth, 0.0f);
    // Variant A tests that edge whatever the flags.
    EXPECT_EQ(SphereSweepFace(out, 2, S, E, kFloor, 1.0f, 0), 1);
}

TEST(SphereSweepEdge, MeetingTheEdgeTakesTheTriangleNormal) {
    SweepContact c;
    const Vector3 a(0, 0, 0), b(10, 0, 0), up(0, 0, 1);
    // The centre's path crosses the edge at (5, 0, 0), so the distance is 0 and gives no direction
    // to use as a normal. The supplied triangle normal takes its place, and the depth is 0 - 0.5.
    ASSERT_EQ(SphereSweepEdge(c, Vector3(5, -1, 0), Vector3(5, 1, 0), 0.5f, a, b, Vector3(0, 10, 0), up), 1);
    EXPECT_FLOAT_EQ(c.normal.z, 1.0f);
    EXPECT_FLOAT_EQ(c.depth, -0.5f);
    // Stops 1 short of the edge, twice the radius, so there is no contact.
    EXPECT_EQ(SphereSweepEdge(c, Vector3(5, -2, 0), Vector3(5, -1, 0), 0.5f, a, b, Vector3(), up), 0);
}

TEST(CollisionMeshSweepSphere, ContactsAreInWorldSpaceAndNameTheirFace) {
    TestMesh m;
    m.AddQuad(0, 0, 10, 10, 0.0f, 1, kAllEdgeFlags);
    m.BuildTree(8);
    // The offset puts the floor at z = 50 and its corner at x = 100. Contacts left in mesh space
    // would have z near 0 and fail the bounds below.
    const CollisionMesh& mesh = m.Finish(Vector3(100, 0, 50));
    const Vector3 S(102, 3, 50.5f), E(103, 3, 50.5f);
    // The query box must enclose the whole swept sphere, so both ends are grown by the radius.
    // Taking lo from S and hi from E works because no coordinate decreases along the sweep.
    const Vector3 lo(S.x - 1, S.y - 1, S.z - 1), hi(E.x + 1, E.y + 1, E.z + 1);
    SweepContact a[8], b[8];
    const int32_t na = mesh.SweepSphere(a, 8, S, E, 1.0f, lo, hi, 255);
    const int32_t nb = mesh.SweepSphereByFlags(b, 8, S, E, 1.0f, lo, hi, 255);
    ASSERT_GT(na, 0);
    ASSERT_GT(nb, 0);
    for (int32_t i = 0; i < na; ++i) {
        // Face contacts lie on the floor, edge contacts on the sphere below S-E.
        EXPECT_GE(a[i].position.z, 49.5f - 1e-3f);
        EXPECT_LE(a[i].position.z, 50.0f + 1e-3f);
        EXPECT_GE(a[i].position.x, 100.0f);
        EXPECT_NE(mesh.FaceAt(a[i].faceIndex), nullptr);
    }
    // The lowest point of the sphere, 50.5 - 1, not the floor's height of 50.
    EXPECT_NEAR(b[0].position.z, 49.5f, 1e-3f);
    // A mask that no face shares finds nothing; max bounds the count.
    EXPECT_EQ(mesh.SweepSphere(a, 8, S, E, 1.0f, lo, hi, 2), 0);
    EXPECT_EQ(mesh.SweepSphereByFlags(b, 1, S, E, 1.0f, lo, hi, 255), 1);
}

TEST(TerrainContactsForGeometry, CapsuleMeetsTheFloorThroughItsSweptSphere) {
    MultibodyDesc desc;
    MultibodySystemImpl* world = MultibodySystem::Create(&desc);
    TestMesh m;
    // Far wider than the capsule, which reaches only x = -3 to 3, so the quad's outer border plays
    // no part.
    m.AddQuad(-20, -20, 20, 20, 0.0f, 1, 0);
    m.BuildTree(8);
    const CollisionMesh* placed[] = {&m.Finish()};
    world->SetMeshGroup(0, placed, 1);
    Geometry* g = world->CreateGeometry();
    // Lying along x (local z turned onto world x), 0.8 above the floor.
    const float s = std::sqrt(0.5f);
    g->InitCapsule(1.0f, 4.0f, Vector3(0, 0, 0.8f), qel::Quat(0.0f, s, 0.0f, s));
    ContactPoint contacts[16];
    const int32_t n = TerrainContactsForGeometry(contacts, 16, *world, *g);
    ASSERT_GE(n, 2);
    // Start outside any expected position so that the first contact replaces both.
    float minX = 1e9f, maxX = -1e9f;
    for (int32_t i = 0; i < n; ++i) {
        EXPECT_NEAR(contacts[i].normal.z, 1.0f, 1e-5f);
        EXPECT_NEAR(contacts[i].depth, -0.2f, 1e-4f);
        minX = std::fmin(minX, contacts[i].position.x);
        maxX = std::fmax(maxX, contacts[i].position.x);
    }
    // Both ends of the axis touch.
    EXPECT_NEAR(minX, -2.0f, 1e-3f);
    EXPECT_NEAR(maxX, 2.0f, 1e-3f);
    // The mesh was passed by pointer; m is still in scope here, so it outlives the world.
    MultibodySystem::Destroy(world);
}

}  // namespace
