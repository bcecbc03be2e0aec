/*
 * Exercises lookups over static collision meshes held in numbered groups: nearest-face ray casts,
 * box overlap queries, group assignment and clearing, and a combined ray query in which mesh faces
 * compete with placed geometries. The tests build flat floors, register their addresses through
 * SetMeshGroup, then query and compare. They share the one multibody system returned by
 * GetMultibodySystem, so it is reset around each test. The groups receive plain pointers while the
 * fixture owns the meshes, which therefore have to stay alive until the last query.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "physics/collision_mesh.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"
#include "support/collision_mesh_fixture.h"

using qel::Vector3;
using testsupport::TestMesh;

namespace {

struct MeshGroupTest : ::testing::Test {
    void SetUp() override { GetMultibodySystem().Reset(); }
    // Runs before the fixture's members are destroyed, so the reset comes while the registered
    // meshes still exist.
    void TearDown() override { GetMultibodySystem().Reset(); }

    // A 10 x 10 floor facing up at height z over [0, 10] x [0, 10].
    const CollisionMesh* Floor(float z, const Vector3& origin = Vector3()) {
        // Holding meshes by unique_ptr keeps their addresses fixed when the vector grows. A second
        // Floor call would otherwise invalidate the pointer returned by the first.
        meshes.push_back(std::make_unique<TestMesh>());
        TestMesh& m = *meshes.back();
        m.AddQuad(0, 0, 10, 10, z);
        m.BuildTree(4);
        return &m.Finish(origin);
    }
    std::vector<std::unique_ptr<TestMesh>> meshes;
};

TEST_F(MeshGroupTest, RayCastMeshes_NearestFaceWinsWhateverTheGroupOrder) {
    const CollisionMesh* low = Floor(1.0f);
    const CollisionMesh* high = Floor(5.0f);
    // The ray falls straight down 40 units, meeting z = 5 after 15 and z = 1 after 19, so the
    // higher floor is the nearer one.
    const Vector3 start(4, 6, 20), end(4, 6, -20);
    struct Case {
        int32_t lowGroup, highGroup;
    } cases[] = {{0, 3}, {3, 0}, {7, 7}};
    for (const Case& c : cases) {
        MultibodySystemImpl& world = GetMultibodySystem();
        // Drops the previous case's groups. Without it the third case would still find high in
        // group 0, at the same distance as the copy in group 7, and the group check could fail.
        world.Reset();
        if (c.lowGroup == c.highGroup) {
            // The farther mesh comes last here, and the first two cases try both group orders, so
            // keeping the first or the last hit instead of the nearest fails somewhere.
            const CollisionMesh* both[] = {high, low};
            world.SetMeshGroup(c.lowGroup, both, 2);
        } else {
            world.SetMeshGroup(c.lowGroup, &low, 1);
            world.SetMeshGroup(c.highGroup, &high, 1);
        }
        MultibodySystemImpl::MeshRayHit hit;
        ASSERT_TRUE(world.RayCastMeshes(hit, start, end, nullptr, 0, 0xFF)) << c.lowGroup << "," << c.highGroup;
        EXPECT_EQ(hit.mesh, high);
        EXPECT_EQ(hit.group, c.highGroup);
        ASSERT_NE(hit.face, nullptr);
        // Subtracting the array base turns the face pointer into an index, and FaceAt must lead
        // back to the same address. This shows that the hit refers to the mesh's own face storage,
        // not to a copy.
        EXPECT_EQ(hit.face, high->FaceAt(static_cast<int32_t>(hit.face - high->faces.Get())));
        EXPECT_FLOAT_EQ(hit.position.z, 5.0f);
        EXPECT_FLOAT_EQ(hit.normal.z, 1.0f);
    }
}

TEST_F(MeshGroupTest, RayCastMeshes_FilterAndModeSkipMeshesAndFaces) {
    const CollisionMesh* low = Floor(1.0f);
    const CollisionMesh* high = Floor(5.0f);
    MultibodySystemImpl& world = GetMultibodySystem();
    world.SetMeshGroup(0, &high, 1);
    world.SetMeshGroup(1, &low, 1);
    // A static can be read by the lambda without a capture, which keeps the lambda convertible to
    // a plain function pointer. It is assigned separately because a static initializer runs once
    // per process and would go stale if the test were repeated.
    static const CollisionMesh* rejected;
    rejected = high;
    auto filter = [](const CollisionMesh* mesh, uint32_t flags) { return flags != 0 && mesh != rejected; };
    MultibodySystemImpl::MeshRayHit hit;
    // The fifth argument reaches the filter as flags. With 1, high is refused although it is
    // nearer, and the ray goes on to low; with 0, both are refused.
    ASSERT_TRUE(world.RayCastMeshes(hit, Vector3(4, 6, 20), Vector3(4, 6, -20), filter, 1, 0xFF));
    EXPECT_EQ(hit.mesh, low);
    EXPECT_EQ(hit.group, 1);
    EXPECT_FALSE(world.RayCastMeshes(hit, Vector3(4, 6, 20), Vector3(4, 6, -20), filter, 0, 0xFF)) << "filter rejects all";
    EXPECT_FALSE(world.RayCastMeshes(hit, Vector3(4, 6, 20), Vector3(4, 6, -20), nullptr, 0, 0x02))
        << "faces of category 1 only";
    // The segment stops at z = 6, one unit above the higher floor.
    EXPECT_FALSE(world.RayCastMeshes(hit, Vector3(4, 6, 20), Vector3(4, 6, 6), nullptr, 0, 0xFF)) << "segment ends short";
}

TEST_F(MeshGroupTest, QueryMeshesInBox_TouchingCountsAndCapacityHolds) {
    // World boxes: a [0,10]^2 x [2,2]; b [20,30] x [0,10] x [0,0] (origin (20,0,0)).
    const CollisionMesh* a = Floor(2.0f);
    const CollisionMesh* b = Floor(0.0f, Vector3(20, 0, 0));
    MultibodySystemImpl& world = GetMultibodySystem();
    world.SetMeshGroup(2, &a, 1);
    world.SetMeshGroup(5, &b, 1);
    const CollisionMesh* out[4] = {};
    // Expected meshes are listed in result order, which follows the group number: a from group 2,
    // then b from group 5. In the first case the box meets a at the point (10, 10, 2) and b at
    // (20, 10, 0), so bounds compare inclusively.
    struct Case {
        Vector3 lo, hi;
        int32_t capacity;
        std::vector<const CollisionMesh*> expected;
    } cases[] = {
        {{10, 10, 0}, {20, 20, 2}, 4, {a, b}},     // touches a and b only on faces and edges
        {{10.01f, 0, 0}, {19.99f, 10, 5}, 4, {}},  // between them
        {{-5, -5, -5}, {50, 50, 5}, 1, {a}},       // capacity 1
        {{-5, -5, -5}, {50, 50, 5}, 0, {}},
        {{0, 0, 2.5f}, {40, 10, 9}, 4, {}},        // above both
    };
    for (const Case& c : cases) {
        // The return value counts entries written, not overlaps found: capacity 1 yields 1
        // although both meshes overlap. Entries past n may be left over from an earlier case.
        const int32_t n = world.QueryMeshesInBox(c.lo, c.hi, out, c.capacity);
        ASSERT_EQ(n, static_cast<int32_t>(c.expected.size()));
        for (int32_t i = 0; i < n; ++i) EXPECT_EQ(out[i], c.expected[i]);
    }
}

TEST_F(MeshGroupTest, SetMeshGroupClampsAndClearMeshGroupEmpties) {
    const CollisionMesh* floor = Floor(1.0f);
    MultibodySystemImpl& world = GetMultibodySystem();
    // The same mesh repeated; duplicates are kept as separate entries, which is why one floor can
    // fill both output slots below.
    std::vector<const CollisionMesh*> many(MultibodySystemImpl::maxMeshesPerGroup + 5, floor);
    world.SetMeshGroup(4, many.data(), static_cast<int32_t>(many.size()));
    EXPECT_EQ(world.meshGroups[4].count, MultibodySystemImpl::maxMeshesPerGroup);
    world.SetMeshGroup(5, many.data(), -3);
    EXPECT_EQ(world.meshGroups[5].count, 0);
    // These two indices lie one step outside either end of the valid range, 0 to kMaxMeshGroups -
    // 1.
    world.SetMeshGroup(MultibodySystemImpl::kMaxMeshGroups, many.data(), 1);  // out of range: ignored
    world.SetMeshGroup(-1, many.data(), 1);

    const CollisionMesh* out[2] = {};
    EXPECT_EQ(world.QueryMeshesInBox(Vector3(0, 0, 0), Vector3(10, 10, 10), out, 2), 2);
    world.ClearMeshGroup(4);
    EXPECT_EQ(world.meshGroups[4].count, 0);
    // Clearing must null the slots as well as zero the count.
    for (const CollisionMesh* m : world.meshGroups[4].meshes) EXPECT_EQ(m, nullptr);
    EXPECT_EQ(world.QueryMeshesInBox(Vector3(0, 0, 0), Vector3(10, 10, 10), out, 2), 0);
    MultibodySystemImpl::MeshRayHit hit;
    EXPECT_FALSE(world.RayCastMeshes(hit, Vector3(4, 6, 20), Vector3(4, 6, -20), nullptr, 0, 0xFF));
}

TEST_F(MeshGroupTest, CollisionRayQuery_MeshFaceHitAndTheNearerGeometryWins) {
    // The ray at (7, 3) crosses the quad's first triangle, (0,0)-(10,0)-(10,10),
    // which holds the points with x > y.
    const CollisionMesh* floor = Floor(2.0f);
    MultibodySystemImpl& world = GetMultibodySystem();
    world.SetMeshGroup(1, &floor, 1);
    constexpr uint32_t kParticleFlags = 0x10003;  // test and mesh (mode bit 0); no geometry bit
    // Geometry bit, class 1 and both shapes the filter asks for by type.
    constexpr uint32_t kWithGeometries = kParticleFlags | 0x80 | 0x40000 | 0x1000 | 0x800;
    // A primitive record whose fourth byte is its index.
    const uint8_t primitive[8] = {0, 0, 0, 7, 0, 0, 0, 0};
    Instance* someone = reinterpret_cast<Instance*>(0x1000);   // never read: no marker is installed
    GeometryOwner owned{someone, const_cast<uint8_t*>(primitive), 0, nullptr};
    // Has an owner but no primitive, separating a missing primitive (index -1, owner still
    // reported) from a missing record.
    GeometryOwner bare{someone, nullptr, 0, nullptr};
    enum Owner { kNoRecord, kWithPrimitive, kWithoutPrimitive };
    struct Case {
        uint32_t flags;
        float geometryZ;  // 0: no geometry
        uint8_t type;
        Owner owner;
        bool hit;
        int32_t kind;
        // A hit normally pulls the ray's end back to the contact point; -10 means the end was left
        // alone. Each shape reaches 1 above its centre, so one at z = 6 is hit at 7, before the
        // floor at 2, while the sphere at -3 tops out at -2, behind it.
        float endZ;
        int32_t primitiveIndex;
    } cases[] = {
        {kParticleFlags, 0.0f, 0, kNoRecord, true, CollisionRayRecord::kHitStaticFace, 2.0f, -1},
        {kParticleFlags & ~1u, 0.0f, 0, kNoRecord, false, CollisionRayRecord::kHitNone, -10.0f, -1},  // no test bit
        {0x00010001u, 0.0f, 0, kNoRecord, false, CollisionRayRecord::kHitNone, -10.0f, -1},            // no mesh bit
        {0x00000005u, 0.0f, 0, kNoRecord, false, CollisionRayRecord::kHitNone, -10.0f, -1},  // mode 0 takes no face
        {0x30000001u, 0.0f, 0, kNoRecord, true, CollisionRayRecord::kHitStaticFace, 2.0f, -1},  // bit 29: mode bit 0
        {0x20000001u, 0.0f, 0, kNoRecord, false, CollisionRayRecord::kHitNone, -10.0f, -1},  // 29 without 28: no mesh
        // Without a geometry bit a sphere above the floor is not tested.
        {kParticleFlags, 6.0f, Geometry::kTypeSphere, kWithPrimitive, true, CollisionRayRecord::kHitStaticFace, 2.0f, -1},
        {kWithGeometries, 6.0f, Geometry::kTypeSphere, kWithPrimitive, true, CollisionRayRecord::kHitSphere, 7.0f, 7},
        {kWithGeometries, 6.0f, Geometry::kTypeBox, kWithoutPrimitive, true, CollisionRayRecord::kHitBox, 7.0f, -1},
        {kWithGeometries, 6.0f, Geometry::kTypeCapsule, kWithPrimitive, true, CollisionRayRecord::kHitCapsule, 7.0f, 7},
        // A geometry without an owner record is named, but with kind 0, a
        // cleared normal and the end left.
        {kWithGeometries, 6.0f, Geometry::kTypeSphere, kNoRecord, true, CollisionRayRecord::kHitNone, -10.0f, -1},
        {kWithGeometries, -3.0f, Geometry::kTypeSphere, kWithPrimitive, true, CollisionRayRecord::kHitStaticFace, 2.0f, -1},
    };
    for (const Case& c : cases) {
        while (Geometry* g = world.FirstGeometry()) world.DestroyGeometry(g);
        Geometry* placed = nullptr;
        if (c.geometryZ != 0.0f) {
            placed = world.CreateGeometry();
            if (c.type == Geometry::kTypeBox)
                placed->InitBox(Vector3(2, 2, 2), Vector3(7, 3, c.geometryZ));
            else if (c.type == Geometry::kTypeCapsule)
                placed->InitCapsule(1.0f, 0.0f, Vector3(7, 3, c.geometryZ), qel::kQuatIdentity);
            else
                placed->InitSphere(1.0f, Vector3(7, 3, c.geometryZ));
            // The geometry is handed the address of a local record, so the records must outlive
            // it; the loop that ends the test destroys the last geometry first.
            if (c.owner != kNoRecord) placed->SetUserData(c.owner == kWithPrimitive ? &owned : &bare);
        }
        // Built anew for each case because the query writes its results, including the shortened
        // end, into the record.
        CollisionRayRecord ray;
        ray.start = Vector3(7, 3, 10);
        ray.end = Vector3(7, 3, -10);
        ray.mesh = floor;  // stale fields a geometry hit must clear
        ray.face = 5;
        ray.normal = Vector3(1, 1, 1);
        const bool hit = CollisionRayQuery(c.flags, ray, nullptr);
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << " geometry at " << c.geometryZ);
        EXPECT_EQ(hit, c.hit);
        // Not implied by the return value: a geometry without an owner record returns true with
        // kHitNone.
        EXPECT_EQ(ray.hitKind, c.kind);
        EXPECT_FLOAT_EQ(ray.end.z, c.endZ);
        EXPECT_EQ(ray.primitiveIndex, c.primitiveIndex);
        if (c.kind == CollisionRayRecord::kHitStaticFace) {
            EXPECT_EQ(ray.mesh, floor);
            // Here the face is an index, unlike the pointer in MeshRayHit, and primitive carries
            // the face's address. For a geometry hit, primitive carries the owner's record
            // instead.
            ASSERT_NE(floor->FaceAt(ray.face), nullptr);
            EXPECT_EQ(floor->FaceAt(ray.face)->surfaceFlags, 0) << "face 0 of the quad";
            EXPECT_EQ(ray.primitive, floor->FaceAt(ray.face));
            EXPECT_FLOAT_EQ(ray.normal.z, 1.0f);
            EXPECT_EQ(ray.geometry, nullptr);
            EXPECT_EQ(ray.owner, nullptr);
        } else if (c.hit) {
            EXPECT_EQ(ray.geometry, placed);
            EXPECT_EQ(ray.mesh, nullptr);
            EXPECT_EQ(ray.face, -1);
            EXPECT_EQ(ray.owner, c.owner == kNoRecord ? nullptr : someone);
            EXPECT_EQ(ray.primitive, c.owner == kWithPrimitive ? static_cast<const void*>(primitive) : nullptr);
            EXPECT_FLOAT_EQ(ray.normal.z, c.owner == kNoRecord ? 0.0f : 1.0f);
        } else {
            EXPECT_EQ(ray.geometry, nullptr);
            // The normal went in as (1, 1, 1), so zero shows that a miss resets it too.
            EXPECT_FLOAT_EQ(ray.normal.z, 0.0f) << "cleared";
        }
    }
    while (Geometry* g = world.FirstGeometry()) world.DestroyGeometry(g);
}

}  // namespace
