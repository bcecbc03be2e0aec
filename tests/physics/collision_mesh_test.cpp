#include "physics/collision_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/containers/scratch.h"
#include "core/memory/allocator.h"
#include "physics/physics_warning.h"
#include "support/collision_mesh_fixture.h"

using qel::Vector3;

namespace {

using testsupport::TestMesh;

CollisionMeshNode Inner(uint8_t axis, float leftMax, float rightMin, int32_t link) {
    CollisionMeshNode n{};
    n.axis = axis;
    n.leftMax = leftMax;
    n.rightMin = rightMin;
    n.link = link;
    return n;
}
CollisionMeshNode Leaf(int32_t first, uint8_t count) {
    CollisionMeshNode n{};
    n.link = first;
    n.faceCount = count;
    return n;
}

struct CollisionMeshTest : ::testing::Test {
    void SetUp() override {
        ClearPhysicsWarning();
        SetCollisionQueryBodyName(nullptr);
        scratchFree = qel::ScratchStack_FreeBytes();
    }
    void TearDown() override {
        // Every query gives its scratch back.
        EXPECT_EQ(qel::ScratchStack_FreeBytes(), scratchFree);
        SetCollisionQueryBodyName(nullptr);
        ClearPhysicsWarning();
    }
    uint32_t scratchFree = 0;
};

// A 4 x 4 grid of 10-unit quads (32 faces) on z = 0 over [0, 40] x [0, 40].
void AddGrid(TestMesh& m, uint8_t category = 1) {
    for (int32_t j = 0; j < 4; ++j)
        for (int32_t i = 0; i < 4; ++i) m.AddQuad(10.0f * i, 10.0f * j, 10.0f * (i + 1), 10.0f * (j + 1), 0.0f, category);
}

TEST_F(CollisionMeshTest, QueryFaces_ReturnsFacesOfOverlappingCellsByMaskSkippingIgnoredOnes) {
    TestMesh m;
    AddGrid(m);
    m.Source(5).faceFlags = kCollisionFaceIgnored;
    m.Source(6).categoryMask = 2;
    m.BuildTree(2);
    const Vector3 origin(1000.0f, -500.0f, 20.0f);
    const CollisionMesh& mesh = m.Finish(origin);
    int32_t out[64];

    struct Case {
        const char* what;
        Vector3 lo, hi;
        uint32_t mask;
        int32_t expected;
    };
    const Case cases[] = {
        {"everything, category 1", {-1, -1, -1}, {41, 41, 1}, 0x01, 30},   // not 5 (ignored), not 6 (category 2)
        {"everything, both categories", {-1, -1, -1}, {41, 41, 1}, 0xFF, 31},
        {"mask 0", {-1, -1, -1}, {41, 41, 1}, 0x00, 0},
        {"only the low 8 bits of the mask", {-1, -1, -1}, {41, 41, 1}, 0x100, 0},
        {"box above the mesh", {-1, -1, 2}, {41, 41, 3}, 0xFF, 0},
    };
    for (const Case& c : cases) {
        const int32_t n = mesh.QueryFaces(out, 64, c.lo + origin, c.hi + origin, c.mask);
        EXPECT_EQ(n, c.expected) << c.what;
        for (int32_t i = 0; i < n; ++i) EXPECT_NE(mesh.FaceAt(out[i])->surfaceFlags, 5) << c.what;
    }
    // A small box in the corner cell gets that cell's faces and none far away.
    const int32_t n = mesh.QueryFaces(out, 64, Vector3(1, 1, -1) + origin, Vector3(2, 2, 1) + origin, 0xFF);
    const std::vector<int32_t> ids = m.Ids(out, n);
    EXPECT_TRUE(std::find(ids.begin(), ids.end(), 0) != ids.end());
    EXPECT_TRUE(std::find(ids.begin(), ids.end(), 1) != ids.end());
    for (int32_t id : ids) EXPECT_LT(id, 16) << "face of the far half";
    EXPECT_EQ(GetLastPhysicsWarning(), std::string());
}

TEST_F(CollisionMeshTest, QueryFaces_BoxTouchingTheBoundsExactlyOverlaps) {
    TestMesh m;
    AddGrid(m);
    m.BuildTree(4);
    const Vector3 origin(100.0f, 200.0f, 300.0f);
    const CollisionMesh& mesh = m.Finish(origin);
    int32_t out[64];
    // box.min.x == boundsMax.x: the box touches the x = 40 edge.
    EXPECT_GT(mesh.QueryFaces(out, 64, Vector3(40, 0, -1) + origin, Vector3(50, 10, 1) + origin, 1), 0);
    EXPECT_TRUE(mesh.BoundsOverlap(Vector3(40, 0, -1), Vector3(50, 10, 1)));
    // box.max.z == boundsMin.z.
    EXPECT_GT(mesh.QueryFaces(out, 64, Vector3(0, 0, -5) + origin, Vector3(40, 40, 0) + origin, 1), 0);
    // Just beyond.
    EXPECT_EQ(mesh.QueryFaces(out, 64, Vector3(40.01f, 0, -1) + origin, Vector3(50, 10, 1) + origin, 1), 0);
    EXPECT_FALSE(mesh.BoundsOverlap(Vector3(40.01f, 0, -1), Vector3(50, 10, 1)));
}

TEST_F(CollisionMeshTest, QueryFaces_FullOutputWarnsOnlyWhenNodesStillWait) {
    TestMesh m;
    for (int32_t j = 0; j < 10; ++j)
        for (int32_t i = 0; i < 10; ++i) m.AddQuad(i, j, i + 1, j + 1, 0.0f);   // 200 faces
    m.BuildTree(4);
    const CollisionMesh& mesh = m.Finish();
    std::vector<int32_t> out(256, -1);
    const Vector3 lo(-1, -1, -1), hi(11, 11, 1);

    SetCollisionQueryBodyName("crate 7");
    EXPECT_EQ(mesh.QueryFaces(out.data(), 128, lo, hi, 0xFF), 128);
    EXPECT_EQ(out[128], -1);
    EXPECT_EQ(GetLastPhysicsWarning(), std::string("WARNING: too many collision faces near crate 7"));
    EXPECT_EQ(GetPhysicsWarningCountdown(), 1);

    ClearPhysicsWarning();
    SetCollisionQueryBodyName(nullptr);
    EXPECT_EQ(mesh.QueryFaces(out.data(), 128, lo, hi, 0xFF), 128);
    EXPECT_EQ(GetLastPhysicsWarning(), std::string("WARNING: too many collision faces in query"));

    // Filled by the last node visited: nothing waits, no warning.
    ClearPhysicsWarning();
    EXPECT_EQ(mesh.QueryFaces(out.data(), 200, lo, hi, 0xFF), 200);
    EXPECT_EQ(GetLastPhysicsWarning(), std::string());
    std::vector<int32_t> ids = m.Ids(out.data(), 200);
    for (int32_t i = 0; i < 200; ++i) ASSERT_EQ(ids[i], i);

    EXPECT_EQ(mesh.QueryFaces(out.data(), 0, lo, hi, 0xFF), 0);
    EXPECT_EQ(GetLastPhysicsWarning(), std::string());
}

TEST_F(CollisionMeshTest, GetFaceVertices_CopiesFloatVerticesAndConvertsCompressedOnes) {
    for (bool compressed : {false, true}) {
        TestMesh m;
        m.AddTriangle({-3, 7, 120}, {32767, -32768, 0}, {1, 2, 3});
        m.BuildTree(4);
        const CollisionMesh& mesh = m.Finish(Vector3(50, 50, 50), compressed);
        Vector3 v[3];
        mesh.GetFaceVertices(*mesh.FaceAt(0), v);
        // Relative to the origin; compressed values are whole units with w = 0.
        EXPECT_EQ(v[0].x, -3.0f);
        EXPECT_EQ(v[0].y, 7.0f);
        EXPECT_EQ(v[0].z, 120.0f);
        EXPECT_EQ(v[0].w, compressed ? 0.0f : 9.0f);
        EXPECT_EQ(v[1].x, 32767.0f);
        EXPECT_EQ(v[1].y, -32768.0f);
        EXPECT_EQ(v[2].z, 3.0f);
    }
}

TEST_F(CollisionMeshTest, RayCast_FindsTheNearestFrontFaceOfThoseTheMaskTakes) {
    // Three stacked floors facing up at z = 0, 10 and 20, the middle one of
    // category 2, and a column of small faces to spread the tree.
    TestMesh m;
    m.AddQuad(0, 0, 20, 20, 0.0f);          // 0, 1
    m.AddQuad(0, 0, 20, 20, 10.0f, 2);      // 2, 3
    m.AddQuad(0, 0, 20, 20, 20.0f);         // 4, 5
    for (int32_t i = 0; i < 8; ++i) m.AddQuad(30, 2.0f * i, 32, 2.0f * i + 2, 5.0f);
    m.BuildTree(1);
    const Vector3 origin(-100.0f, 40.0f, 7.0f);
    const CollisionMesh& mesh = m.Finish(origin);

    struct Case {
        const char* what;
        Vector3 from, to;
        uint32_t mask;
        int32_t face;     // id, -1 none
        float z;          // hit height, relative
    };
    const Case cases[] = {
        {"down through all three", {5, 6, 30}, {5, 6, -5}, 0xFF, 4, 20.0f},
        {"mask 1, the top is nearest", {5, 6, 30}, {5, 6, -5}, 0x01, 4, 20.0f},
        {"from between the floors", {5, 6, 15}, {5, 6, -5}, 0xFF, 2, 10.0f},
        {"mask without category 2", {5, 6, 15}, {5, 6, -5}, 0x01, 0, 0.0f},
        {"from below: back faces", {5, 6, -5}, {5, 6, 30}, 0xFF, -1, 0.0f},
        {"stops short", {5, 6, 30}, {5, 6, 21}, 0xFF, -1, 0.0f},
        {"ends exactly on the top floor", {5, 6, 30}, {5, 6, 20}, 0xFF, 4, 20.0f},
        {"slanted onto the column", {29, 5, 12}, {33, 5, 0}, 0xFF, -2, 5.0f},
        {"outside the bounds", {50, 50, 30}, {50, 50, -5}, 0xFF, -1, 0.0f},
    };
    for (const Case& c : cases) {
        Vector3 point, normal;
        const CollisionFace* face = mesh.RayCast(point, normal, c.from + origin, c.to + origin, c.mask);
        if (c.face == -1) {
            EXPECT_EQ(face, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(face, nullptr) << c.what;
        if (c.face >= 0) {
            EXPECT_TRUE(face->surfaceFlags == c.face || face->surfaceFlags == c.face + 1) << c.what;
        } else {
            EXPECT_GE(face->surfaceFlags, 6) << c.what;
        }
        EXPECT_NEAR(point.z, c.z + origin.z, 1e-3f) << c.what;
        EXPECT_NEAR(normal.z, 1.0f, 1e-5f) << c.what;
        // The point lies on the segment, in world space.
        const float s = (point.z - (c.from.z + origin.z)) / (c.to.z - c.from.z);
        EXPECT_NEAR(point.x, c.from.x + origin.x + s * (c.to.x - c.from.x), 1e-3f) << c.what;
    }
}

TEST_F(CollisionMeshTest, RayCast_NeverHitsIgnoredFaces) {
    TestMesh m;
    m.AddQuad(0, 0, 20, 20, 0.0f);
    m.AddQuad(0, 0, 20, 20, 10.0f, 1, kCollisionFaceIgnored | 0x8);
    m.BuildTree(1);
    const CollisionMesh& mesh = m.Finish();
    Vector3 point, normal;
    const CollisionFace* face = mesh.RayCast(point, normal, Vector3(5, 6, 30), Vector3(5, 6, -5), 0xFF);
    ASSERT_NE(face, nullptr);
    EXPECT_LT(face->surfaceFlags, 2);
    EXPECT_NEAR(point.z, 0.0f, 1e-4f);
}

TEST_F(CollisionMeshTest, RayCast_SegmentLyingOnASplitPlaneVisitsBothChildren) {
    // Root split on x at 0: left leaf face A at z = 0, right leaf face B at
    // z = 5; both triangles reach across x = 0 (the tree is all the walk reads).
    TestMesh m;
    m.AddTriangle({-10, -10, 0}, {10, -10, 0}, {0, 10, 0}, 1);   // A
    m.AddTriangle({-10, -10, 5}, {10, -10, 5}, {0, 10, 5}, 2);   // B
    m.SetTree({Inner(0, 0.0f, 0.0f, 2), Leaf(0, 1), Leaf(1, 1)});
    const CollisionMesh& mesh = m.Finish();
    struct Case {
        float x;
        uint32_t mask;
        int32_t face;
    };
    const Case cases[] = {
        {0.0f, 1, 0},    // left child reached along the plane
        {0.0f, 2, 1},    // right child too
        {0.0f, 3, 1},    // B is nearer
        {0.5f, 1, -1},   // right of the plane: the left child is not visited
        {-0.5f, 2, -1},  // left of the plane: the right child is not visited
    };
    for (const Case& c : cases) {
        Vector3 point, normal;
        const CollisionFace* face = mesh.RayCast(point, normal, Vector3(c.x, 0, 10), Vector3(c.x, 0, -10), c.mask);
        if (c.face < 0) {
            EXPECT_EQ(face, nullptr) << c.x << "/" << c.mask;
        } else {
            ASSERT_NE(face, nullptr) << c.x << "/" << c.mask;
            EXPECT_EQ(face->surfaceFlags, c.face) << c.x << "/" << c.mask;
        }
    }
}

TEST_F(CollisionMeshTest, SegmentOverlapsBounds_SeparatesOnTheBoxAndTheCrossAxes) {
    TestMesh m;
    m.AddTriangle({0, 0, 0}, {10, 0, 0}, {0, 10, 10});
    m.BuildTree(1);
    const CollisionMesh& mesh = m.Finish();   // bounds [0, 10]^3
    struct Case {
        Vector3 a, b;
        bool overlaps;
    };
    const Case cases[] = {
        {{5, 5, 20}, {5, 5, -20}, true},     // straight through
        {{-5, 5, 5}, {15, 5, 5}, true},
        {{11, 5, 5}, {20, 5, 5}, false},     // its box misses on x
        {{-5, 11, 5}, {15, 11, 5}, false},   // misses on y
        // Diagonal past the corner: the boxes overlap, a cross axis separates.
        {{-6, 5, 5}, {5, -6, 5}, false},
        {{-4, 5, 5}, {5, -4, 5}, true},
    };
    for (const Case& c : cases) {
        const Vector3 lo(std::min(c.a.x, c.b.x), std::min(c.a.y, c.b.y), std::min(c.a.z, c.b.z));
        const Vector3 hi(std::max(c.a.x, c.b.x), std::max(c.a.y, c.b.y), std::max(c.a.z, c.b.z));
        EXPECT_EQ(SegmentOverlapsBounds(c.a, c.b - c.a, lo, hi, mesh), c.overlaps)
            << c.a.x << "," << c.a.y << " -> " << c.b.x << "," << c.b.y;
    }
}

// Whether running f wrote any scratch-stack byte past the first `used` bytes
// above the current top (the walks take their stacks there).
template <class F>
bool ScratchWrittenPast(uint32_t used, F f) {
    constexpr uint32_t kWatched = 16384;
    auto* p = static_cast<uint8_t*>(qel::ScratchStack_Alloc(kWatched));
    std::memset(p, 0xA5, kWatched);
    qel::ScratchStack_Free(kWatched);
    f();
    p = static_cast<uint8_t*>(qel::ScratchStack_Alloc(kWatched));
    bool written = false;
    for (uint32_t i = used; i < kWatched; ++i) written = written || p[i] != 0xA5;
    qel::ScratchStack_Free(kWatched);
    return written;
}

// Damaged trees from bad level data: the walks must end without leaving the
// node array's used part or the scratch they took.
TEST_F(CollisionMeshTest, DamagedTree_WalksEnd) {
    struct Case {
        const char* what;
        std::vector<CollisionMeshNode> nodes;
    };
    std::vector<Case> cases = {
        {"right link to itself", {Inner(0, 100, -100, 0), Leaf(0, 2)}},
        {"right link to the left child", {Inner(0, 100, -100, 1), Leaf(0, 2)}},
        {"right link backwards", {Inner(0, 100, -100, 2), Leaf(0, 1), Inner(0, 100, -100, -2), Leaf(1, 1)}},
        {"right link past the parent's range",
         {Inner(0, 100, -100, 3), Inner(0, 100, -100, 5), Leaf(0, 1), Leaf(1, 1)}},
        {"axis out of range", {Inner(7, 100, -100, 2), Leaf(0, 1), Leaf(1, 1)}},
        {"negative first face", {Inner(0, 100, -100, 2), Leaf(-5, 1), Leaf(1, 1)}},
    };
    // Every inner node's left child is the next node and its right child the
    // one after: read freely, the walk would branch exponentially.
    {
        std::vector<CollisionMeshNode> lattice;
        for (int32_t i = 0; i < 100; ++i) lattice.push_back(Inner(0, 100, -100, 2));
        lattice.push_back(Leaf(0, 1));
        lattice.push_back(Leaf(1, 1));
        cases.push_back({"overlapping subtrees", lattice});
    }
    // A healthy but very deep chain (each right child an inner node, each left
    // a leaf): the stack fills and further pushes are dropped, not written past.
    {
        std::vector<CollisionMeshNode> chain;
        for (int32_t i = 0; i < 400; ++i) {
            chain.push_back(Inner(0, 100, -100, 2));
            chain.push_back(Leaf(i % 2, 1));
        }
        chain.push_back(Leaf(0, 1));
        cases.push_back({"deeper than the stack", chain});
    }
    for (const Case& c : cases) {
        TestMesh m;
        m.AddTriangle({-10, -10, 0}, {10, -10, 0}, {0, 10, 0});
        m.AddTriangle({-10, -10, 5}, {10, -10, 5}, {0, 10, 5});
        m.SetTree(c.nodes);
        const CollisionMesh& mesh = m.Finish();
        std::vector<int32_t> out(1024, -1);
        int32_t n = 0;
        // A walk's stack is 256 entries: 2 KB for boxes, 4 KB for segments.
        EXPECT_FALSE(ScratchWrittenPast(2048, [&] {
            n = mesh.QueryFaces(out.data(), 1024, Vector3(-20, -20, -1), Vector3(20, 20, 6), 0xFF);
        })) << c.what;
        EXPECT_LE(n, 1024) << c.what;
        for (int32_t i = 0; i < n; ++i) EXPECT_TRUE(out[i] == 0 || out[i] == 1) << c.what;
        Vector3 point, normal;
        const CollisionFace* face = nullptr;
        EXPECT_FALSE(ScratchWrittenPast(4096, [&] {
            face = mesh.RayCast(point, normal, Vector3(0, 0, 10), Vector3(0, 0, -10), 0xFF);
        })) << c.what;
        if (face != nullptr) {
            EXPECT_TRUE(face == mesh.FaceAt(0) || face == mesh.FaceAt(1)) << c.what;
        }
        EXPECT_EQ(qel::ScratchStack_FreeBytes(), scratchFree) << c.what;
    }
}

}  // namespace
