/*
 * Checks contacts between bodies or moving geometries and triangle meshes, and the ray, sweep and
 * segment queries over both, on small scenes built by hand. Most tests place a floor and one
 * shape, call a single stage directly, and then read the world's contact records or the points
 * that a response callback captured; the drop tests run whole steps instead. The segment tests
 * work on the global system and reset it before and after. A mesh has to be built, finished and
 * registered with the world before a query can find it, and it must stay alive as long as the
 * world refers to it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/allocator.h"
#include "physics/box_triangle.h"
#include "physics/collision_ray.h"
#include "physics/collision_mesh.h"
#include "physics/geometry.h"
#include "physics/joint.h"
#include "physics/mesh_contacts.h"
#include "physics/multibody_system.h"
#include "physics/physics_warning.h"
#include "physics/shape_sweep.h"
#include "physics/geom_portal.h"
#include "physics/terrain_contacts.h"
#include "support/collision_mesh_fixture.h"

using qel::Vector3;
using testsupport::TestMesh;

namespace {

// With these bits set a triangle's borders produce contacts of their own; with none set only its
// face does.
constexpr uint8_t kAllEdges = kSphereTriangleAllEdges;

// Gives each test its own world. TearDown destroys it before the members go, so the world never
// outlives the meshes it was given.
struct TerrainWorld : ::testing::Test {
    void SetUp() override {
        world = MultibodySystem::Create(&desc);
        ClearPhysicsWarning();
        s_seen.clear();
    }
    void TearDown() override { MultibodySystem::Destroy(world); }

    // A quad grid of cells x cells faces of the given edge flags over
    // [-half, half]^2 at height 0, facing up.
    const CollisionMesh* Floor(int32_t cells, float half, uint8_t flags = 0) {
        // Each mesh sits behind a unique_ptr, so references and pointers to it stay valid when the
        // vector grows.
        meshes.push_back(std::make_unique<TestMesh>());
        TestMesh& m = *meshes.back();
        // Floor(2, 1) has a step of 1: four quads from -1 to 0 and 0 to 1 on each axis, which
        // makes eight triangles.
        const float step = 2.0f * half / static_cast<float>(cells);
        for (int32_t i = 0; i < cells; ++i)
            for (int32_t j = 0; j < cells; ++j)
                m.AddQuad(-half + step * i, -half + step * j, -half + step * (i + 1), -half + step * (j + 1), 0.0f, 1,
                          flags);
        m.BuildTree(8);
        const CollisionMesh* mesh = &m.Finish();
        placed.push_back(mesh);
        // Registers the whole list again each time, since push_back may have moved the array of
        // pointers.
        world->SetMeshGroup(0, placed.data(), static_cast<int32_t>(placed.size()));
        return mesh;
    }
    // The default box has a half edge of 1, so placing it at z = 0.95 sinks its bottom 0.05 into a
    // floor at height 0. Its mass properties are those of a sphere of the same half size, so the
    // inertia is not that of a cube.
    Body* Box(const Vector3& at, float edge = 2.0f, float mass = 2.0f) {
        Body* b = world->CreateBody();
        MassProperties m;
        m.InitSphere(mass, edge * 0.5f);
        b->SetMassProperties(m);
        Geometry* g = world->CreateGeometry();
        g->InitBox(Vector3(edge, edge, edge), Vector3());
        b->AddGeometry(g);
        b->SetPosition(at);
        return b;
    }
    // Returns pointers to the world's own records, not copies, so they are to be read before
    // contacts are generated again.
    std::vector<const Contact*> Records() const {
        std::vector<const Contact*> out;
        for (int32_t i = 0; i < world->GetContactCount(); ++i) out.push_back(world->GetContact(i));
        return out;
    }

    // A response that returns 0 drops the contact altogether.
    static int32_t Reject(ContactPoint*, int32_t) { return 0; }
    // Returns 1 so that the contact is kept, since one test counts the records after capturing.
    // The points are copied because the array belongs to the caller.
    static int32_t Capture(ContactPoint* points, int32_t count) {
        s_seen.assign(points, points + count);
        return 1;
    }
    // Static because a response is a plain function that gets no context pointer. SetUp empties
    // it, so one test doesn't see the points of another.
    static inline std::vector<ContactPoint> s_seen;

    MultibodyDesc desc;
    MultibodySystemImpl* world = nullptr;
    std::vector<std::unique_ptr<TestMesh>> meshes;
    std::vector<const CollisionMesh*> placed;
};

TEST_F(TerrainWorld, ABoxFlatOnTheFloorMakesOneRecordOfFourPointsSharingTheFriction) {
    Floor(1, 50.0f);
    Body* b = Box(Vector3(3, 7, 0.95f));
    GenerateTerrainContacts(*world);
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    const Contact& c = *records[0];
    EXPECT_EQ(c.PointCount(), 4);
    // The terrain side is null and the body is second; the normal points from the floor up towards
    // the body.
    EXPECT_EQ(c.first, nullptr);
    EXPECT_EQ(c.second, b);
    EXPECT_NEAR(c.normal.z, 1.0f, 1e-5f);
    // Friction 1 x mass 2 x gravity 3, shared by the points: the record sums them back.
    EXPECT_NEAR(c.frictionLimit, 6.0f, 1e-4f);
    // w holds the signed depth, negative when the shapes overlap: 0.95 - 1 = -0.05.
    for (int32_t i = 0; i < 4; ++i) EXPECT_NEAR(c.points[i].w, -0.05f, 1e-4f) << i;
}

TEST_F(TerrainWorld, ABoxAcrossManyTrianglesKeepsAtMostFiveExtremePoints) {
    // Eight real-edged triangles under the box give more than five points.
    Floor(2, 1.0f, kAllEdges);
    // Half an edge is 1.1, so the box spans -1 to 1.2 on x and -1.2 to 1 on y and covers the whole
    // floor, with its bottom at -0.15.
    Box(Vector3(0.1f, -0.1f, 0.95f), 2.2f);
    GenerateTerrainContacts(*world);
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    const Contact& c = *records[0];
    EXPECT_GE(c.PointCount(), 4);
    EXPECT_LE(c.PointCount(), Contact::kMaxPoints);
    EXPECT_NEAR(c.frictionLimit, 6.0f, 1e-4f) << "each kept point has 1/k of the limit";
    // The kept points span the box's footprint (the extremes, not inner points).
    float minX = 1e9f, maxX = -1e9f;
    for (int32_t i = 0; i < c.PointCount(); ++i) {
        minX = std::min(minX, c.points[i].x);
        maxX = std::max(maxX, c.points[i].x);
    }
    // The common area is 2 wide on x, so a reduction that kept points close together would fall
    // short of 1.5.
    EXPECT_GT(maxX - minX, 1.5f);
}

TEST(TerrainGrouping, NormalsMoreThanEighteenDegreesApartFormTheirOwnGroups) {
    struct Case {
        float degrees;
        int32_t groups;
    } cases[] = {{0.0f, 1}, {15.0f, 1}, {20.0f, 2}, {90.0f, 2}};
    // 15 and 20 degrees lie on either side of the limit. Points 0 and 2 face straight up and point
    // 1 is tilted. At 20 degrees the first group holds points 0 and 2, so its second index is 2;
    // at 15 it holds all three in input order.
    for (const Case& k : cases) {
        const float a = k.degrees * 3.14159265f / 180.0f;
        ContactPoint points[3];
        points[0].normal = Vector3(0, 0, 1, 0);
        points[1].normal = Vector3(0, std::sin(a), std::cos(a), 0);
        points[2].normal = Vector3(0, 0, 1, 0);
        int32_t indices[kTerrainMaxGroups][kTerrainPointsPerGroup];
        int32_t counts[kTerrainMaxGroups];
        Vector3 normals[kTerrainMaxGroups];
        EXPECT_EQ(ClusterContactsByNormal(indices, counts, normals, points, 3), k.groups) << k.degrees;
        EXPECT_EQ(counts[0], k.groups == 1 ? 3 : 2) << k.degrees;
        EXPECT_EQ(indices[0][1], k.groups == 1 ? 1 : 2) << k.degrees;
    }
}

TEST_F(TerrainWorld, AJointToTheWorldWithoutContactsKeepsTheBodyOffTheTerrain) {
    Floor(1, 50.0f);
    Body* b = Box(Vector3(0, 0, 0.95f));
    Joint* j = world->CreateJoint();
    ASSERT_NE(j, nullptr);
    // A null second body attaches the joint to the world, which is what makes its contact flag
    // count for the terrain.
    j->AttachBodies(b, nullptr);
    j->flags &= ~kJointContactsAllowed;
    GenerateTerrainContacts(*world);
    EXPECT_EQ(world->GetContactCount(), 0);
    // Setting the bit again is enough to bring the contact back: the flag is read each time
    // contacts are generated.
    j->flags |= kJointContactsAllowed;
    GenerateTerrainContacts(*world);
    EXPECT_EQ(world->GetContactCount(), 1);
}

TEST_F(TerrainWorld, ARejectingResponseLeavesNoContactsAndTheResponseSeesThePoints) {
    Floor(1, 50.0f);
    Body* b = Box(Vector3(3, 7, 0.95f));
    // Gives the points a relative velocity to report. The floor is at rest, so it equals the
    // body's own.
    b->linearVelocity = Vector3(1, 0, 0);
    world->SetPairResponse(0, 1, Reject);
    GenerateTerrainContacts(*world);
    EXPECT_EQ(world->GetContactCount(), 0);
    // The response runs before the points are grouped into records, so here each point still
    // carries the full limit of 6 rather than the quarter, 1.5, that it has in a four-point
    // record.
    world->SetPairResponse(0, 1, Capture);
    GenerateTerrainContacts(*world);
    ASSERT_EQ(s_seen.size(), 4u);
    for (const ContactPoint& p : s_seen) {
        EXPECT_EQ(p.secondBody, b);
        EXPECT_EQ(p.firstBody, nullptr);
        EXPECT_EQ(p.mesh, placed[0]);
        EXPECT_EQ(p.meshGroup, 0);
        EXPECT_NEAR(p.relativeVelocity.x, 1.0f, 1e-5f);
        EXPECT_NEAR(p.frictionLimit, 6.0f, 1e-4f) << "the full limit before grouping";
    }
}

TEST_F(TerrainWorld, MoreThanThirtyTwoPointsWarnAndAreCut) {
    // 64 quads make 128 triangles, all of them under the box, which spans -1.15 to 1.25 on both
    // axes.
    Floor(8, 1.0f, kAllEdges);
    Body* b = Box(Vector3(0.05f, 0.05f, 0.95f), 2.4f);
    // The name is set because the warning quotes it.
    b->SetName("heavy");
    world->SetPairResponse(0, 1, Capture);
    GenerateTerrainContacts(*world);
    // Two limits apply in turn: the points are cut to the capacity per body before the response
    // sees them, and the record then keeps at most kMaxPoints of those.
    EXPECT_LE(s_seen.size(), static_cast<size_t>(kTerrainPointsPerBody));
    EXPECT_STREQ(GetLastPhysicsWarning(), "WARNING: Terrain too complicated for body heavy, generated 32 points.\n");
    ASSERT_EQ(world->GetContactCount(), 1);
    EXPECT_LE(world->GetContact(0)->PointCount(), Contact::kMaxPoints);
}

TEST_F(TerrainWorld, WithNoRecordLeftTheBodyIsFrozenAndStopped) {
    // The capacity is read when a world is created, so the one from SetUp has to be replaced.
    // Floor comes after that because it registers its mesh with the current world; TearDown
    // destroys the new one.
    desc.maxContacts = 0;
    MultibodySystem::Destroy(world);
    world = MultibodySystem::Create(&desc);
    Floor(1, 50.0f);
    Body* b = Box(Vector3(0, 0, 0.95f));
    // Both velocities start out non-zero, so that finding them at zero proves the stop.
    b->linearVelocity = Vector3(0, 0, -2);
    b->angularVelocity = Vector3(0.1f, 0, 0);
    GenerateTerrainContacts(*world);
    // With no record nothing would hold the body up, so it is frozen in place instead of sinking
    // through the floor.
    EXPECT_TRUE(b->flags & kBodyFrozen);
    EXPECT_EQ(b->linearVelocity.z, 0.0f);
    EXPECT_EQ(b->angularVelocity.x, 0.0f);
    EXPECT_STREQ(GetLastPhysicsWarning(), "WARNING: Out of space for Contacts!\n");
}

TEST_F(TerrainWorld, BoxContactsOnTwoCoplanarTrianglesGiveTheFourCornersOnly) {
    // The box straddles the inner diagonal; with no real edges nothing comes from it.
    const CollisionMesh* mesh = Floor(1, 5.0f);
    Geometry* g = world->CreateGeometry();
    // The bottom lies at 0.9 - 1 = -0.1 and the box spans -0.7 to 1.3 on x and -1.2 to 0.8 on y,
    // well inside the floor, so only its own corners can touch.
    g->InitBox(Vector3(2, 2, 2), Vector3(0.3f, -0.2f, 0.9f));
    const ContactBox box = ContactBoxOfGeometry(*g);
    MeshContactPoint points[16];
    const int32_t n = mesh->BoxContacts(points, 16, box, 255);
    ASSERT_EQ(n, 4);
    for (int32_t i = 0; i < n; ++i) {
        // The corners lie at 0.3 - 1 and 0.3 + 1 on x, so each is exactly 1 away from the centre;
        // y works the same way around -0.2.
        EXPECT_NEAR(std::fabs(points[i].position.x - 0.3f), 1.0f, 1e-4f) << i;
        EXPECT_NEAR(std::fabs(points[i].position.y + 0.2f), 1.0f, 1e-4f) << i;
        EXPECT_NEAR(points[i].depth, -0.1f, 1e-4f);
        EXPECT_GE(points[i].faceIndex, 0);
    }
    EXPECT_EQ(mesh->BoxContacts(points, 3, box, 255), 3) << "never past the capacity";

    // Tilted about x, the box meets the floor along its lowest edge, where its
    // own orientation puts it.
    qel::Quat tilt;
    qel::QuatFromAxisAngle(tilt, Vector3(1, 0, 0), 0.3f);
    Geometry* tilted = world->CreateGeometry();
    tilted->InitBox(Vector3(2, 2, 2), Vector3(0.3f, -0.2f, 1.2f), tilt);
    float lowestY = 0.0f, lowestZ = 1e9f;
    // Four corners are enough: the box turns about x, so both ends of an edge along x share the
    // same y and z.
    for (float y : {-1.0f, 1.0f})
        for (float z : {-1.0f, 1.0f}) {
            const Vector3 corner = qel::QuatRotated(tilt, Vector3(1, y, z)) + tilted->worldPosition;
            if (corner.z < lowestZ) {
                lowestZ = corner.z;
                lowestY = corner.y;
            }
        }
    // Makes sure that the tilt is what causes the contact. Upright, the bottom would be at 1.2 - 1
    // = 0.2, above the floor; turned by 0.3 radians, the lowest edge is 0.955 + 0.296 = 1.251
    // below the centre, at about -0.051.
    ASSERT_LT(lowestZ, 0.0f);
    const int32_t m = mesh->BoxContacts(points, 16, ContactBoxOfGeometry(*tilted), 255);
    ASSERT_GE(m, 2);
    for (int32_t i = 0; i < m; ++i) {
        EXPECT_NEAR(points[i].position.y, lowestY, 1e-3f) << i;
        EXPECT_NEAR(points[i].depth, lowestZ, 1e-3f) << i;
    }
}

// ---- the sphere-triangle test and moving geometries ----

TEST(SphereTriangle, RegionsAndTheirFlags) {
    const Vector3 t0(0, 0, 0), t1(10, 0, 0), t2(0, 10, 0);
    const float r = 2.0f;
    // depth is compared only where result is 1; in the other rows it is a filler. The two rows
    // past edge T0-T1 share one centre and differ only in flags, which shows that bit 0x08 admits
    // that edge.
    struct Case {
        const char* what;
        Vector3 centre;
        uint8_t flags;
        int32_t result;
        float depth;
    } cases[] = {
        {"over the face at 0.9 r", {3, 3, 0.9f * r}, 0, 1, -0.1f * r},
        {"behind the face", {3, 3, -0.5f}, kSphereTriangleAllFeatures, 0, 0},
        {"beyond r", {3, 3, r + 0.01f}, kSphereTriangleAllFeatures, 0, 0},
        {"past edge T0-T1, flag clear", {5, -1, 1}, 0x30, 0, 0},
        {"past edge T0-T1, flag set", {5, -1, 1}, 0x08, 1, std::sqrt(2.0f) - r},
        {"past vertex T1, its edges clear", {11, -1, 0}, 0x20, 0, 0},
    };
    for (const Case& c : cases) {
        MeshContactPoint p;
        // A marker value, to show that a miss leaves the output untouched.
        p.depth = 123.0f;
        EXPECT_EQ(SphereTriangleContact(p, c.centre, r, t0, t1, t2, c.flags), c.result) << c.what;
        if (c.result == 1) {
            // Depth is the distance minus the radius. Over the face that is 1.8 - 2 = -0.2; past
            // the edge the centre is 1 below in y and 1 above in z, so it is 1.414 - 2 = -0.586.
            EXPECT_NEAR(p.depth, c.depth, 1e-4f) << c.what;
        } else {
            EXPECT_EQ(p.depth, 123.0f) << c.what << ": nothing written";
        }
    }
    MeshContactPoint p;
    ASSERT_EQ(SphereTriangleContact(p, Vector3(3, 3, 1.8f), r, t0, t1, t2, 0), 1);
    EXPECT_NEAR(p.normal.z, 1.0f, 1e-5f);
    // The position is the nearest point on the triangle, not the sphere's centre or its lowest
    // point.
    EXPECT_NEAR(p.position.x, 3.0f, 1e-3f);
    EXPECT_NEAR(p.position.z, 0.0f, 1e-3f);
    // T0 is passed twice, so the triangle has no area and no normal; the test must give up even
    // with all features allowed.
    EXPECT_EQ(SphereTriangleContact(p, Vector3(1, 1, 0.5f), r, t0, t0, t2, kSphereTriangleAllFeatures), 0)
        << "a degenerate triangle";
}

// Adds a geometry without a body whose path runs from previousPosition to worldPosition. The
// moving and mesh-contact flags are set on it before GeometryMeshContacts is called.
struct MovingSphere : TerrainWorld {
    Geometry* Sphere(float r, const Vector3& from, const Vector3& to) {
        Geometry* g = world->CreateGeometry();
        g->InitSphere(r, to);
        g->SetFlags(kGeomFlagMoving | kGeomFlagMeshContacts);
        g->previousPosition = from;
        g->worldPosition = to;
        return g;
    }
};

TEST_F(MovingSphere, TouchingAFaceAtTheStartStopsTheSweep) {
    // A floor and, in a later mesh, a wall ahead on the path facing the sphere.
    Floor(1, 10.0f);
    meshes.push_back(std::make_unique<TestMesh>());
    TestMesh& m = *meshes.back();
    m.AddTriangle({-10, 8, -5}, {0, 8, -5}, {-5, 8, 10});
    m.BuildTree(8);
    placed.push_back(&m.Finish());
    // Floor registered only its own mesh, so the group is set again with both. The floor stays
    // first and is therefore looked at before the wall.
    world->SetMeshGroup(0, placed.data(), 2);
    world->SetPairResponse(0, 1, Capture);
    // The path goes from y = 3 to y = 9.5 and would cross the wall at y = 8. At z = 0.5 the sphere
    // is already 0.5 deep in the floor where it starts.
    Geometry* g = Sphere(1.0f, Vector3(-5, 3, 0.5f), Vector3(-5, 9.5f, 0.5f));
    GeometryMeshContacts(*world, *g);
    ASSERT_EQ(s_seen.size(), 1u) << "the wall is not swept once the floor touches";
    EXPECT_NEAR(s_seen[0].normal.z, 1.0f, 1e-5f);
    EXPECT_NEAR(s_seen[0].depth, -0.5f, 1e-4f);
    EXPECT_EQ(s_seen[0].secondGeometry, g);
    EXPECT_EQ(s_seen[0].mesh, placed[0]);
}

TEST_F(MovingSphere, AFastSphereThroughAThinFloorIsCaught) {
    Floor(1, 20.0f);
    world->SetPairResponse(0, 1, Capture);
    // At both ends the sphere is 10 away from the floor with a radius of 1, so only the path
    // between them can reveal the hit.
    Geometry* g = Sphere(1.0f, Vector3(2, 8, 10), Vector3(2, 8, -10));
    GeometryMeshContacts(*world, *g);
    ASSERT_EQ(s_seen.size(), 1u);
    EXPECT_NEAR(s_seen[0].normal.z, 1.0f, 1e-4f);
    // A hit found along the path is reported at the moment of touching, with no depth, unlike the
    // overlap at the start in the test before.
    EXPECT_EQ(s_seen[0].depth, 0.0f);
    EXPECT_NEAR(s_seen[0].position.z, 0.0f, 1e-3f);
    // Without a response nothing is looked at.
    s_seen.clear();
    // The response is looked up before any geometry is tested, so the same sphere now yields
    // nothing.
    world->SetPairResponse(0, 1, nullptr);
    GeometryMeshContacts(*world, *g);
    EXPECT_TRUE(s_seen.empty());
}

// ---- the world's rays and sweeps ----

TEST_F(TerrainWorld, RaysAndSweepsThatCannotBeMeasuredHitNothing) {
    Geometry* g = world->CreateGeometry();
    g->InitBox(Vector3(2, 2, 2), Vector3(0, 0, 0));
    MultibodySystemImpl::RayHit hit;
    const float nan = std::nanf("");
    const float inf = INFINITY;
    // The tests cover NaN and infinity in the start and in the end alike: each makes the query
    // report a miss and leave the hit empty.
    EXPECT_FALSE(world->RayCast(hit, Vector3(0, 0, nan), Vector3(0, 0, -10), 3, nullptr, nullptr));
    EXPECT_FALSE(world->RayCast(hit, Vector3(0, 0, 10), Vector3(inf, 0, -10), 3, nullptr, nullptr));
    EXPECT_EQ(hit.geometry, nullptr);
    CollisionRayRecord record;
    record.start = Vector3(0, 0, 10);
    record.end = Vector3(0, nan, -10);
    EXPECT_FALSE(CollisionRayQuery(0xFFFFFFFFu, record, nullptr));
    EXPECT_EQ(record.hitKind, CollisionRayRecord::kHitNone);
    // The same ray with finite ends does hit the top of the box at z = 1, so the misses above come
    // from the bad numbers and not from the scene.
    ASSERT_TRUE(world->RayCast(hit, Vector3(0, 0, 10), Vector3(0, 0, -10), 3, nullptr, nullptr));
    EXPECT_EQ(hit.geometry, g);
    EXPECT_NEAR(hit.position.z, 1.0f, 1e-4f);

    Floor(1, 50.0f);
    Body* b = Box(Vector3(0, 0, 5));
    Geometry* bg = b->firstGeometry;
    GeometrySweepHit sweep;
    // Sweeping to the position the geometry already has gives no direction to test along, so it
    // counts as no hit.
    EXPECT_FALSE(SweepGeometry(*bg, bg->worldPosition, 0.5f, sweep)) << "no displacement";
    ASSERT_TRUE(SweepGeometry(*bg, Vector3(0, 0, -5), 0.5f, sweep));
    EXPECT_NEAR(sweep.normal.z, 1.0f, 1e-5f);
    EXPECT_NEAR(sweep.separation, -5.0f, 1e-4f);
}

TEST_F(TerrainWorld, ADroppedBoxRestsOnTheFloorMeshAndSleeps) {
    Floor(1, 500.0f);
    constexpr float kEdge = 60.0f;
    Body* b = Box(Vector3(0, 150, 600), kEdge);
    int32_t landed = -1, frame = 0;
    for (; frame < 400 && !b->IsAsleep(); ++frame) {
        world->Step(1.0f, 0);
        // At rest the centre is at 30. Below 15 the box would have sunk by half of its half edge,
        // which is taken as having fallen through.
        ASSERT_GT(b->position.z, kEdge * 0.25f) << "frame " << frame << ": through the floor";
        // Notes the first frame in which the centre is within 1 of its resting height; later
        // bounces don't change it.
        if (landed < 0 && b->position.z < kEdge * 0.5f + 1.0f) landed = frame;
    }
    // Must hold before the difference below is taken, since -1 would make the time to sleep one
    // frame longer than the whole run.
    ASSERT_GE(landed, 0);
    EXPECT_TRUE(b->IsAsleep());
    EXPECT_LE(frame - landed, 120);
    // Allows the box to settle up to 1.1 deep but at most 0.1 above the floor, so hovering is
    // judged more strictly than sinking.
    EXPECT_GT(b->position.z, kEdge * 0.5f - 1.1f);
    EXPECT_LT(b->position.z, kEdge * 0.5f + 0.1f);
    for (int32_t i = 0; i < 60; ++i) world->Step(1.0f, 0);
    EXPECT_TRUE(b->IsAsleep()) << "stays asleep";
}

// A convex shape against one large floor triangle: the contact lies under the
// shape, at half its depth, with the floor's normal, wherever on the
// triangle the shape stands.
TEST(ConvexShapeContact, TheContactLiesUnderTheShapeOnALargeTriangle) {
    const qel::GeomTriangle floor(Vector3(-500, -500, 0), Vector3(500, -500, 0), Vector3(0, 500, 0));
    // At y = 0 the triangle reaches from -250 to 250 on x, so all three places lie over its
    // inside. A contact taken from the middle of the triangle would pass at 0 and fail at 100 and
    // -200.
    for (float x : {0.0f, 100.0f, -200.0f}) {
        const qel::GeomSphere sphere(Vector3(x, 0, 25), 30.0f);
        Vector3 normal, position;
        float depth = 0.0f;
        ASSERT_TRUE(ConvexContact(normal, position, depth, floor, sphere, 0.001f, 20)) << x;
        EXPECT_NEAR(position.x, x, 1.0f) << x;
        EXPECT_NEAR(position.y, 0.0f, 1.0f) << x;
        // The sphere's lowest point is at 25 - 30 = -5, and the contact lies halfway between it
        // and the floor, at -2.5.
        EXPECT_NEAR(position.z, -2.5f, 0.1f) << x;
        EXPECT_NEAR(normal.z, 1.0f, 1e-3f) << x;
        EXPECT_NEAR(depth, -5.0f, 0.1f) << x;
    }
}

TEST_F(TerrainWorld, ADroppedConvexShapeRestsOnTheFloorMesh) {
    Floor(1, 500.0f);
    constexpr float kRadius = 30.0f;
    qel::GeomSphere shape(Vector3(), kRadius);
    Body* b = world->CreateBody();
    MassProperties m;
    m.InitSphere(2.0f, kRadius);
    b->SetMassProperties(m);
    Geometry* g = world->CreateGeometry();
    // The geometry is given a pointer to the shape, with no offset and no rotation, so the body's
    // position is also the centre of the sphere.
    g->InitShape(&shape, Vector3(), qel::kQuatIdentity);
    b->AddGeometry(g);
    b->SetPosition(Vector3(-200, 100, 200));
    for (int32_t frame = 0; frame < 300 && !b->IsAsleep(); ++frame) {
        world->Step(1.0f, 0);
        ASSERT_GT(b->position.z, kRadius * 0.5f) << "frame " << frame << ": through the floor";
    }
    // The loop above may also end at its limit of 300 steps, so only the resting height is
    // asserted here, not sleep.
    for (int32_t i = 0; i < 30; ++i) world->Step(1.0f, 0);
    EXPECT_NEAR(b->position.z, kRadius, 2.0f);
}

}  // namespace

namespace {

// ---- the game's segment test ----

std::vector<std::pair<Instance*, bool>> g_marks;

// A mesh owner record and its two flag bytes in the arena, as the level data holds them.
struct ArenaOwner {
    ArenaOwner(uint16_t word) {
        // The mesh refers to its owner, and the owner to its flag bytes, through Ref32, so both
        // blocks come from the default allocator and not from the stack.
        owner = static_cast<CollisionMeshOwner*>(qel::GetDefaultAllocator()->Alloc(sizeof(CollisionMeshOwner), qel::kMemTagMisc));
        bytes = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(16, qel::kMemTagMisc));
        *owner = CollisionMeshOwner{};
        std::memset(bytes, 0, 16);
        // Stores the word low byte first: 0x0800 becomes the bytes 0x00, 0x08.
        bytes[0] = static_cast<uint8_t>(word);
        bytes[1] = static_cast<uint8_t>(word >> 8);
        owner->flagBytes = qel::Ref32<const uint8_t>(bytes);
    }
    // Frees both blocks while an attached mesh may still refer to them, so that mesh must not be
    // queried afterwards.
    ~ArenaOwner() {
        qel::GetDefaultAllocator()->Free(bytes);
        qel::GetDefaultAllocator()->Free(owner);
    }
    // A copy would free the same two blocks a second time.
    ArenaOwner(const ArenaOwner&) = delete;
    ArenaOwner& operator=(const ArenaOwner&) = delete;
    void Attach(CollisionMesh& mesh) const { mesh.owner = qel::Ref32<void>(owner); }
    CollisionMeshOwner* owner;
    uint8_t* bytes;
};
void RecordMark(Instance* root, bool on) { g_marks.emplace_back(root, on); }

// These tests share the global system, so it is reset on both sides of each one. The marker goes
// back to null so that later casts don't record into g_marks, and the mesh and owner are still
// alive when TearDown drops them from the system.
struct SegmentCast : ::testing::Test {
    void SetUp() override {
        GetMultibodySystem().Reset();
        g_marks.clear();
        PHYSICS_SetInstanceTreeMarker(RecordMark);
    }
    void TearDown() override {
        PHYSICS_SetInstanceTreeMarker(nullptr);
        GetMultibodySystem().Reset();
    }
    // A floor at height 0 over [-10, 10]^2 with an owner of no flags.
    const CollisionMesh* Floor() {
        m.AddQuad(-10, -10, 10, 10, 0.0f, 0xFF);
        m.BuildTree(4);
        // Finish returns a const mesh, but the owner has to be written into it before it is
        // registered.
        CollisionMesh& mesh = const_cast<CollisionMesh&>(m.Finish());
        owner.Attach(mesh);
        placed = &mesh;
        // The list passed on is the single member placed, which lives as long as the fixture.
        GetMultibodySystem().SetMeshGroup(0, &placed, 1);
        return placed;
    }
    TestMesh m;
    ArenaOwner owner{0};
    const CollisionMesh* placed = nullptr;
};

// Mesh and geometry bits, class-1 geometries and boxes among them.
constexpr uint32_t kMeshAndGeometry = 0x1 | 0x2 | 0x80 | 0x40000 | 0x1000;

TEST_F(SegmentCast, FlagsWithoutTheTestBitClearTheHitAndLeaveNoMarks) {
    Floor();
    CollisionHit hit;
    // Stale values from an earlier cast, to show that the hit is cleared even when the flags ask
    // for no test at all.
    hit.kind = 7;
    hit.position = Vector3(1, 2, 3);
    Instance* someone = reinterpret_cast<Instance*>(&hit);   // never read: the marker only records it
    EXPECT_FALSE(CollisionRayCast(0u, Vector3(0, 0, 5), Vector3(0, 0, -5), hit, someone));
    EXPECT_EQ(hit.kind, CollisionHit::kNone);
    EXPECT_EQ(hit.position.z, 0.0f);
    // The instance is marked on entry and unmarked on every way out, the early one included; a
    // missing second call would leave it marked after the cast.
    ASSERT_EQ(g_marks.size(), 2u);
    EXPECT_TRUE(g_marks[0].second);
    EXPECT_FALSE(g_marks[1].second) << "unmarked on the way out";
    EXPECT_FALSE(CollisionRayCast(kMeshAndGeometry, Vector3(0, 0, NAN), Vector3(0, 0, -5), hit, nullptr));
}

TEST(SurfaceFlags, OnlyThePrimitiveRecordTheOwnerCarriesIsRead) {
    MultibodyDesc desc;
    MultibodySystemImpl* world = MultibodySystem::Create(&desc);
    // An owner's own record as short as the instance entries (8 bytes), on
    // the heap so that a read past it is caught.
    auto entry = std::make_unique<uint8_t[]>(8);
    std::memset(entry.get(), 0xFF, 8);
    uint8_t box[52] = {}, capsule[44] = {}, sphere[16] = {};
    box[48] = 0x21;
    // The two bytes at 32 form 0x0112, low byte first. The mask 0x0102 leaves 0x0102, which shows
    // that both bytes are read and that the mask is applied.
    capsule[32] = 0x12;
    capsule[33] = 0x01;
    sphere[0] = 0x40;
    struct Case {
        const char* what;
        uint8_t type;
        const uint8_t* record;
        uint16_t mask, flags;
    } cases[] = {
        {"box, no primitive record", Geometry::kTypeBox, nullptr, 0xFFFF, 0},
        {"capsule, no primitive record", Geometry::kTypeCapsule, nullptr, 0xFFFF, 0},
        {"box word at 48", Geometry::kTypeBox, box, 0xFFFF, 0x21},
        {"capsule word at 32", Geometry::kTypeCapsule, capsule, 0x0102, 0x0102},
        {"sphere word at 0", Geometry::kTypeSphere, sphere, 0x00FF, 0x40},
        {"a plane has no flag word here", Geometry::kTypePlane, box, 0xFFFF, 0},
    };
    // The geometry's type picks the offset of the word. The plane row passes the box record and
    // still expects 0, so having a record is not enough.
    for (const Case& c : cases) {
        Geometry* g = world->CreateGeometry();
        ASSERT_NE(g, nullptr);
        if (c.type == Geometry::kTypeBox) g->InitBox(Vector3(2, 2, 2), Vector3());
        else if (c.type == Geometry::kTypeCapsule) g->InitCapsule(1.0f, 2.0f, Vector3(), qel::kQuatIdentity);
        else if (c.type == Geometry::kTypeSphere) g->InitSphere(1.0f, Vector3());
        else g->InitPlane(Vector3(0, 0, 1, 0));
        GeometryOwner owner{nullptr, entry.get(), 0, nullptr, c.record};
        g->SetUserData(&owner);
        CollisionHit hit;
        hit.kind = CollisionHit::kGeometry;
        hit.geometry = g;
        // The result for a geometry depends on the second mask, so the rows vary only that one.
        EXPECT_EQ(hit.GetSurfaceFlags(0xFFFF, c.mask), c.flags) << c.what;
        // The owner is a local of this loop, so the geometry must let go of it before it goes out
        // of scope.
        g->SetUserData(nullptr);
        world->DestroyGeometry(g);
    }
    MultibodySystem::Destroy(world);
}

TEST_F(SegmentCast, TheNearerOfAFaceAndABoxWins) {
    Floor();
    CollisionHit hit;
    // The ray runs 10 down from z = 6 and reaches the floor at 0.6 of its length, which makes the
    // face the only candidate so far.
    ASSERT_TRUE(CollisionRayCast(kMeshAndGeometry, Vector3(1, 2, 6), Vector3(1, 2, -4), hit, nullptr));
    EXPECT_EQ(hit.kind, CollisionHit::kFace);
    EXPECT_EQ(hit.mesh, placed);
    EXPECT_EQ(hit.material, owner.owner);
    EXPECT_NEAR(hit.position.z, 0.0f, 1e-4f);
    ASSERT_NE(hit.face, nullptr);
    EXPECT_EQ(hit.GetSurfaceFlags(0xFFFF, 0xFFFF), hit.face->surfaceFlags);
    // A box whose top lies at 40% of the way, the face at 60%.
    Geometry* box = GetMultibodySystem().CreateGeometry();
    box->InitBox(Vector3(2, 2, 2), Vector3(1, 2, 1));
    ASSERT_TRUE(CollisionRayCast(kMeshAndGeometry, Vector3(1, 2, 6), Vector3(1, 2, -4), hit, nullptr));
    EXPECT_EQ(hit.kind, CollisionHit::kGeometry);
    EXPECT_EQ(hit.geometry, box);
    // The same hit object is used again, so the face from the first cast must be gone once a
    // geometry wins.
    EXPECT_EQ(hit.face, nullptr);
    EXPECT_NEAR(hit.position.z, 2.0f, 1e-4f);
    EXPECT_EQ(hit.GetSurfaceFlags(0xFFFF, 0xFFFF), 0) << "no owner record";
    uintptr_t owners[4];
    // The world's box query reports geometries only, so the floor mesh, which also crosses this
    // range, is not counted.
    EXPECT_EQ(GetMultibodySystem().QueryBox(Vector3(0, 1, 0), Vector3(1, 3, 1), owners, 4), 1);
    // The value that comes back for a geometry is the pointer to the geometry itself.
    EXPECT_EQ(owners[0], reinterpret_cast<uintptr_t>(box));
    // Geometry bits alone, and mesh bits alone.
    ASSERT_TRUE(CollisionRayCast(0x1 | 0x80, Vector3(5, 5, 6), Vector3(5, 5, -4), hit, nullptr) == false);
    // The box stands in the way here, but without 0x80 it is passed over and the face behind it is
    // returned.
    ASSERT_TRUE(CollisionRayCast(0x1 | 0x2, Vector3(1, 2, 6), Vector3(1, 2, -4), hit, nullptr));
    EXPECT_EQ(hit.kind, CollisionHit::kFace);
}

TEST(FilterRayMeshWords, OwnerFlagsAgainstRayFlags) {
    struct Case {
        uint16_t word;
        uint32_t flags;
        bool taken;
    } cases[] = {
        {0, 0x1, true},
        {0, 0x20000001, false},           // bit 29 alone takes no mesh
        {0, 0x30000001, true},            // unless bit 28 is set
        {0x0008, 0x1, false},             // word bit 3: never
        {0x0800, 0x4, false},             // ray bit 2 against word bit 11
        {0x0800, 0x8, true},
        {0x0100, 0x4000, false},          // ray bit 14 against word bits 8 or 9
        {0x0200, 0x4001, false},
        {0x4000, 0x10000, false},         // ray bit 16 against word bit 14
        {0x2000, 0x8000, false},          // ray bit 15 against word bit 13
        {0x8000, 0x2000000, false},       // ray bit 25 against word bit 15
        {0x0400, 0x8, false},             // ray bit 3 against word bit 10
    };
    // Each row gets a fresh mesh whose owner carries the word under test. Most words exclude a
    // mesh only together with a certain ray bit: 0x0800 is refused for ray flag 0x4 and taken for
    // 0x8.
    for (const Case& c : cases) {
        TestMesh m;
        m.AddQuad(0, 0, 1, 1, 0.0f);
        m.BuildTree(4);
        CollisionMesh& mesh = const_cast<CollisionMesh&>(m.Finish());
        const ArenaOwner owner(c.word);
        owner.Attach(mesh);
        EXPECT_EQ(FilterRayMesh(&mesh, c.flags), c.taken) << std::hex << c.word << " " << c.flags;
    }
    // A null mesh is let through like one whose word is 0, so a caller can't take true as proof
    // that there is a mesh.
    EXPECT_TRUE(FilterRayMesh(nullptr, 0x1)) << "no owner: no flags";
}

}  // namespace

