/*
 * Builds trees of splitting planes that record what a viewer can see, and checks their answers for
 * spheres, boxes and point sets. A volume walks down from the root: a solid leaf hides it, an open
 * leaf shows it, and a solid leaf with a depth plane hides only what lies beyond that plane. Trees
 * start from a view, a light position or nodes set by hand, and are then narrowed by occluders,
 * portals or a clip plane. Where whole trees are compared, a fixed grid of spheres is asked. The
 * allocator can refuse blocks and is declared before the trees that use it.
 */
#include "render/scene/occlusion_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include "datagen/arena_occluder.h"
#include "render/scene/cell_group_data.h"
#include "render/scene/render_view_desc.h"
#include "render/scene/scene_cell.h"

namespace {

using qel::CellPortal;
using qel::CullingBox;
using qel::CullingVolume;
using qel::Matrix4;
using qel::OccluderData;
using qel::OcclusionPolygon;
using qel::OcclusionTree;
using qel::OcclusionTreeNode;
using qel::RenderViewDesc;
using qel::Vector3;

// General-heap node blocks that can be refused after a number of blocks.
class TestAllocator : public qel::CullingAllocator {
public:
    // A refusal both returns null and empties the record, so no old block is left in it. A budget
    // of 2 grants two blocks, counts down to 0 and then refuses; -1 is left untouched and sets no
    // limit.
    void* Allocate(qel::CullingArrayRecord& array, size_t elementSize, int32_t count, int32_t) override {
        if (budget == 0) {
            array = {};
            return nullptr;
        }
        if (budget > 0) --budget;
        array.data = ::operator new(elementSize * static_cast<size_t>(count), std::align_val_t{16});
        array.capacity = count;
        ++live;
        return array.data;
    }
    void Free(qel::CullingArrayRecord& array) override {
        ::operator delete(array.data, std::align_val_t{16});
        --live;
    }
    int budget = -1;  // allocations left; -1 without limit
    int live = 0;
};

CullingVolume Sphere(const Vector3& c, float r) {
    CullingVolume v;
    v.kind = qel::kCullingVolumeSphere;
    v.rows[0] = Vector3(c.x, c.y, c.z, r);
    return v;
}

CullingVolume Box(const Vector3& c, float h) {
    CullingVolume v;
    v.kind = qel::kCullingVolumeOrientedBox;
    // The first three rows are the box's axes scaled by its half size and the fourth is its
    // centre, so h = 2 gives sides of length 4.
    v.rows[0] = Vector3(h, 0, 0);
    v.rows[1] = Vector3(0, h, 0);
    v.rows[2] = Vector3(0, 0, h);
    v.rows[3] = c;
    return v;
}

using MeshStorage = datagen::ArenaOccluder;
using datagen::ArenaBoxOccluder;

// A camera at `eye` looking along +y, right +x, up +z (or the mirrored
// handedness with right -x).
RenderViewDesc View(const Vector3& eye, bool mirrored = false) {
    RenderViewDesc view;
    view.nearPlane = 1.0f;
    view.farPlane = 100.0f;
    // Half of 1.2 radians has the tangent 0.684, so the view reaches 0.684 times the depth to each
    // side, for example 13.7 at y = 20. Positions in the tests below depend on this.
    view.fieldOfView = 1.2f;
    view.aspect = 1.0f;
    const float rx = mirrored ? -1.0f : 1.0f;
    // The rows are right, up, forward and eye position. Mirroring negates the right row alone,
    // which flips the handedness while the visible region stays the same.
    view.camera.m[0][0] = rx, view.camera.m[0][1] = 0, view.camera.m[0][2] = 0;
    view.camera.m[1][0] = 0, view.camera.m[1][1] = 0, view.camera.m[1][2] = 1;
    view.camera.m[2][0] = 0, view.camera.m[2][1] = 1, view.camera.m[2][2] = 0;
    view.camera.m[3][0] = eye.x, view.camera.m[3][1] = eye.y, view.camera.m[3][2] = eye.z, view.camera.m[3][3] = 1;
    return view;
}

void ForEachNode(const OcclusionTreeNode* node, const std::function<void(const OcclusionTreeNode&)>& visit) {
    if (node == nullptr) return;
    visit(*node);
    if (!node->IsLeaf()) {
        ForEachNode(node->negative, visit);
        ForEachNode(node->positive, visit);
    }
}

// A grid of spheres around the view's axis; the answers of the tree.
std::vector<bool> Answers(const OcclusionTree& tree, const Vector3& offset = Vector3()) {
    // The grid has 13 * 15 * 5 = 975 spheres in a fixed order, so two results can be compared as
    // whole vectors. The offset moves the grid along with a shifted tree.
    std::vector<bool> out;
    for (int x = -12; x <= 12; x += 2)
        for (int y = -2; y <= 40; y += 3)
            for (int z = -8; z <= 8; z += 4)
                out.push_back(tree.Intersects(Sphere(Vector3(x + offset.x, y + offset.y, z + offset.z), 0.5f), false));
    return out;
}

CellPortal Portal(std::vector<qel::CellVector>& storage) {
    CellPortal p;
    // The portal points into the caller's vector, which must outlive it and must not grow
    // meanwhile.
    p.vertices = storage.data();
    p.vertexCount = static_cast<uint32_t>(storage.size());
    // The bounds start inside out so that the first vertex sets both. A window at depth 10 from -1
    // to 1 gives centre (0, 10, 0) and half extents (1, 0, 1).
    Vector3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
    for (const auto& v : storage) {
        lo = Vector3(std::min(lo.x, v.v[0]), std::min(lo.y, v.v[1]), std::min(lo.z, v.v[2]));
        hi = Vector3(std::max(hi.x, v.v[0]), std::max(hi.y, v.v[1]), std::max(hi.z, v.v[2]));
    }
    p.centre = qel::Vector4((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2, 0);
    p.halfExtents = qel::Vector4((hi.x - lo.x) / 2, (hi.y - lo.y) / 2, (hi.z - lo.z) / 2, 0);
    return p;
}

// A square window in the plane y = depth, wound like the view's corners.
std::vector<qel::CellVector> Window(float depth, float x0, float x1, float z0, float z1) {
    return {{{x0, depth, z0, 1}}, {{x1, depth, z0, 1}}, {{x1, depth, z1, 1}}, {{x0, depth, z1, 1}}};
}

TEST(OcclusionTree, PointLightTreeSeesEveryVolumeUntilSomethingIsInserted) {
    TestAllocator heap;
    OcclusionTree tree(Vector3(1, 2, 3), true, &heap);
    CullingVolume unbounded;
    unbounded.kind = qel::kCullingVolumeUnbounded;
    CullingVolume cone;
    qel::BuildCone(cone, Vector3(5, 5, 5), Vector3(9, 5, 5), 2.0f, 0.5f);
    const Vector3 points[3] = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)};
    EXPECT_TRUE(tree.Intersects(Sphere(Vector3(-50, 7, 0), 1), false));
    EXPECT_TRUE(tree.Intersects(Box(Vector3(0, -90, 3), 2), false));
    EXPECT_TRUE(tree.Intersects(cone, false));
    EXPECT_TRUE(tree.Intersects(unbounded, false));
    EXPECT_TRUE(tree.IntersectsPointSet({points, 3}, false));
    EXPECT_EQ(tree.m_flags, qel::kOcclusionTreePerspective);
    EXPECT_EQ(tree.m_clipPlane.z, -1.0f);
}

// A tree given only an allocator has no root, and a missing root reads as hidden. A tree whose
// allocation failed, tested further down, does the opposite and stays open.
TEST(OcclusionTree, TreeWithoutRootHidesEveryKind) {
    TestAllocator heap;
    OcclusionTree tree(&heap);
    CullingVolume cone;
    qel::BuildCone(cone, Vector3(5, 5, 5), Vector3(9, 5, 5), 2.0f, 0.5f);
    const Vector3 points[3] = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)};
    for (uint32_t kind : {qel::kCullingVolumeSphere, qel::kCullingVolumeOrientedBox, qel::kCullingVolumeUnbounded}) {
        CullingVolume v = kind == qel::kCullingVolumeOrientedBox ? Box(Vector3(), 1) : Sphere(Vector3(), 1);
        v.kind = kind;
        EXPECT_FALSE(tree.Intersects(v, false)) << kind;
    }
    EXPECT_FALSE(tree.Intersects(cone, false));
    EXPECT_FALSE(tree.IntersectsPointSet({points, 3}, false));
}

TEST(OcclusionTree, CapsuleEmptyAndTheBoxedKindsAreHidden) {
    TestAllocator heap;
    OcclusionTree tree(Vector3(), true, &heap);
    for (uint32_t kind : {qel::kCullingVolumeBoxedCone, qel::kCullingVolumeCapsule, qel::kCullingVolumeBoxedCylinder,
                          qel::kCullingVolumeEmpty}) {
        // The same sphere would be seen in this open tree, so the kind alone causes the refusal.
        // The light view volume treats a capsule the other way round and lets it through.
        CullingVolume v = Sphere(Vector3(0, 5, 0), 1);
        v.kind = kind;
        EXPECT_FALSE(tree.Intersects(v, false)) << kind;
    }
}

TEST(OcclusionTree, ViewTreeSidePlanesFaceOutwardsForEitherHandedness) {
    for (bool mirrored : {false, true}) {
        TestAllocator heap;
        OcclusionTree tree(&heap);
        tree.BuildFromView(View(Vector3(0, 0, 0), mirrored));
        int inner = 0;
        // The open side of these planes is where dot(plane, p) < w, and the outside hangs on the
        // positive child as a solid leaf. Planes turned the wrong way for one handedness would
        // hide the view itself.
        ForEachNode(tree.m_root, [&](const OcclusionTreeNode& node) {
            if (node.IsLeaf()) return;
            ++inner;
            // The axis of the view lies inside; points far to each side outside.
            EXPECT_LT(qel::Vector3Dot(node.plane, Vector3(0, 10, 0)), node.plane.w) << mirrored;
            EXPECT_TRUE(node.positive->IsSolid());
        });
        // Only the four sides become nodes. The far limit has to be kept apart from them: (0, 200,
        // 0) lies within the four sides and must still be hidden, as far is 100.
        EXPECT_EQ(inner, 4);
        EXPECT_TRUE(tree.Intersects(Sphere(Vector3(0, 20, 0), 1), false)) << mirrored;
        EXPECT_FALSE(tree.Intersects(Sphere(Vector3(40, 20, 0), 1), false)) << mirrored;
        EXPECT_FALSE(tree.Intersects(Sphere(Vector3(0, 20, -40), 1), false)) << mirrored;
        EXPECT_FALSE(tree.Intersects(Sphere(Vector3(0, 200, 0), 1), false)) << "beyond far";
        EXPECT_FALSE(tree.Intersects(Sphere(Vector3(0, -5, 0), 1), false)) << "behind the eye";
    }
}

TEST(OcclusionTree, ShiftingTreeAndVolumesTogetherKeepsTheAnswersAndThePolytope) {
    TestAllocator heap;
    OcclusionTree tree(&heap);
    tree.BuildFromView(View(Vector3(0, 0, 0)));
    auto mesh = ArenaBoxOccluder(Vector3(0, 15, 0), Vector3(3, 1, 3));
    ASSERT_TRUE(tree.AddOccluder(*mesh->data));
    tree.SetClipPlane(Vector3(0, 1, 0, 5));
    qel::FrustumPolytope before, after;
    tree.BuildFrustumPolytope(before);
    const std::vector<bool> answers = Answers(tree);
    const Vector3 delta(7, -3, 11);
    tree.Shift(delta);
    EXPECT_EQ(Answers(tree, delta), answers);
    EXPECT_EQ(tree.m_shift.x, 7.0f);
    // Unlike the answers, the polytope does not follow the shift: its corners must stay where they
    // were.
    tree.BuildFrustumPolytope(after);
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(after.points[i].x, before.points[i].x, 1e-3f);
        EXPECT_NEAR(after.points[i].y, before.points[i].y, 1e-3f);
        EXPECT_NEAR(after.points[i].z, before.points[i].z, 1e-3f);
    }
}

TEST(OcclusionTree, CopyHasItsOwnPool) {
    TestAllocator heap;
    OcclusionTree source(&heap);
    source.BuildFromView(View(Vector3(0, 0, 0)));
    const std::vector<bool> answers = Answers(source);
    const uint32_t nodes = source.NodesInUse();
    OcclusionTree copy(source);
    EXPECT_EQ(Answers(copy), answers);
    auto mesh = ArenaBoxOccluder(Vector3(0, 15, 0), Vector3(3, 1, 3));
    ASSERT_TRUE(copy.AddOccluder(*mesh->data));
    // Without a change in the copy's answers, the unchanged source below would prove nothing about
    // separate pools.
    EXPECT_NE(Answers(copy), answers);
    EXPECT_EQ(Answers(source), answers);
    EXPECT_EQ(source.NodesInUse(), nodes);
}

// A volume is hidden only if it lies wholly within the occluder's shadow and wholly beyond its
// depth plane. The visible cases fail at least one of the two: the large sphere starts at y = 30 -
// 14.5 = 15.5, and the one at x = 9 stands beside the shadow.
TEST(OcclusionTree, OccluderHidesWhatLiesBehindIt) {
    TestAllocator heap;
    OcclusionTree tree(&heap);
    tree.BuildFromView(View(Vector3(0, 0, 0)));
    auto mesh = ArenaBoxOccluder(Vector3(0, 15, 0), Vector3(3, 1, 3));
    ASSERT_TRUE(tree.AddOccluder(*mesh->data));
    EXPECT_FALSE(tree.Intersects(Sphere(Vector3(0, 30, 0), 1), false)) << "wholly behind";
    EXPECT_TRUE(tree.Intersects(Sphere(Vector3(0, 30, 0), 14.5f), false)) << "reaches in front of the depth plane";
    EXPECT_TRUE(tree.Intersects(Sphere(Vector3(0, 10, 0), 1), false)) << "in front";
    EXPECT_TRUE(tree.Intersects(Sphere(Vector3(9, 30, 0), 1), false)) << "beside the shadow";
    EXPECT_FALSE(tree.Intersects(Box(Vector3(0, 40, 0), 2), false));
    const Vector3 behind[2] = {Vector3(0, 25, 0), Vector3(1, 26, 1)};
    EXPECT_FALSE(tree.IntersectsPointSet({behind, 2}, false));
}

TEST(OcclusionTree, OccluderSeenEdgeOnOrFromInsideAddsNothing) {
    TestAllocator heap;
    OcclusionTree tree(&heap);
    tree.BuildFromView(View(Vector3(0, 0, 0)));
    const uint32_t nodes = tree.NodesInUse();
    // The eye at the origin is inside this box, so no face is turned towards it and there is no
    // outline to cast a shadow.
    auto around = ArenaBoxOccluder(Vector3(0, 0, 0), Vector3(2, 2, 2));
    EXPECT_FALSE(tree.AddOccluder(*around->data));
    // A two-sided square in the plane z = 0, seen from within that plane.
    const std::vector<Vector3> faces = {Vector3(0, 0, 1, 0), Vector3(0, 0, -1, 0)};
    const std::vector<Vector3> corners = {Vector3(-1, 9, 0), Vector3(1, 9, 0), Vector3(1, 11, 0), Vector3(-1, 11, 0)};
    const std::vector<qel::OccluderEdge> edges = {{{0, 1}, {0, 1}}, {{1, 2}, {0, 1}}, {{2, 3}, {0, 1}},
                                                  {{3, 0}, {0, 1}}};
    // The last list names the edges meeting at each vertex: vertex 0 ends edges 0 and 3. The eye
    // lies in the plane of both faces, at distance 0, and that must not count as seeing one.
    MeshStorage flat(faces, edges, corners, {{0, 3}, {0, 1}, {1, 2}, {2, 3}});
    EXPECT_FALSE(tree.AddOccluder(*flat.data));
    EXPECT_EQ(tree.NodesInUse(), nodes);
}

TEST(OcclusionTree, OccluderBehindAnEarlierOneOrTheSameOneAgainAddsNothing) {
    TestAllocator heap;
    OcclusionTree tree(&heap);
    tree.BuildFromView(View(Vector3(0, 0, 0)));
    auto nearMesh = ArenaBoxOccluder(Vector3(0, 15, 0), Vector3(4, 1, 4));
    auto farMesh = ArenaBoxOccluder(Vector3(0, 40, 0), Vector3(2, 1, 2));
    ASSERT_TRUE(tree.AddOccluder(*nearMesh->data));
    const uint32_t nodes = tree.NodesInUse();
    const std::vector<bool> answers = Answers(tree);
    // The far box stands inside the shadow already cast, so it hides nothing new. Nodes taken
    // while trying have to be given back, or the count would grow with such calls.
    EXPECT_FALSE(tree.AddOccluder(*farMesh->data));
    EXPECT_FALSE(tree.AddOccluder(*nearMesh->data));
    EXPECT_EQ(tree.NodesInUse(), nodes);
    EXPECT_EQ(Answers(tree), answers);
}

TEST(OcclusionTree, SimplifyLeavesNoInnerNodeWithTwoEqualLeaves) {
    TestAllocator heap;
    OcclusionTree tree(&heap);
    tree.BuildFromView(View(Vector3(0, 0, 0)));
    std::vector<std::unique_ptr<MeshStorage>> meshes;
    for (int i = 0; i < 6; ++i)
        meshes.push_back(ArenaBoxOccluder(Vector3(-10.0f + 4.0f * i, 20.0f + 3.0f * i, (i % 3 - 1) * 3.0f), Vector3(2, 1, 2)));
    for (const auto& m : meshes) tree.AddOccluder(*m->data);
    ForEachNode(tree.m_root, [](const OcclusionTreeNode& node) {
        if (node.IsLeaf() || !node.negative->IsLeaf() || !node.positive->IsLeaf()) return;
        const OcclusionTreeNode& a = *node.negative;
        const OcclusionTreeNode& b = *node.positive;
        // Two leaves are equal if both flags agree and, where there is a depth plane, its bytes do
        // too. Without the flag the plane has no part in the answer and is not compared.
        const bool same = a.IsSolid() == b.IsSolid() && a.HasDepthPlane() == b.HasDepthPlane() &&
                          (!a.HasDepthPlane() || std::memcmp(&a.plane, &b.plane, sizeof a.plane) == 0);
        EXPECT_FALSE(same);
    });
}

TEST(OcclusionTree, BrokenOccluderMeshStopsAndAddsNothing) {
    TestAllocator heap;
    OcclusionTree tree(&heap);
    tree.BuildFromView(View(Vector3(0, 0, 0)));
    const uint32_t nodes = tree.NodesInUse();
    // Face 0 faces the eye, face 1 away; vertex 1 sends the walk from edge 0
    // into edges 1 and 2, which lead only to each other.
    const std::vector<Vector3> faces = {Vector3(0, -1, 0, -10), Vector3(0, 1, 0, 10)};
    const std::vector<Vector3> vertices = {Vector3(-1, 10, 0), Vector3(1, 10, 0), Vector3(0, 10, 1)};
    // The three edges join both faces. From the origin the dot products are 0: above -10, so face
    // 0 is seen, and below 10, so face 1 is not, which puts the three edges on the outline.
    const std::vector<qel::OccluderEdge> edges = {{{0, 1}, {0, 1}}, {{1, 2}, {0, 1}}, {{2, 1}, {0, 1}}};
    // Vertex 1 lists edge 1 before edge 0. The walk takes edges 0, 1 and 2 and is back at vertex 1
    // without meeting vertex 0 again, so it needs another way to end than the loop closing.
    MeshStorage broken(faces, edges, vertices, {{0}, {1, 0}, {1, 2}});
    OcclusionPolygon polygon;
    EXPECT_FALSE(tree.ExtractSilhouette(*broken.data, polygon));
    EXPECT_FALSE(tree.AddOccluder(*broken.data));
    EXPECT_EQ(tree.NodesInUse(), nodes);
}

TEST(OcclusionTree, SplitKeepsAPolygonWithinTheToleranceWhole) {
    OcclusionPolygon square;
    square.count = 4;
    square.vertices[0] = Vector3(0, 0, 0);
    square.vertices[1] = Vector3(1, 0, 0);
    square.vertices[2] = Vector3(1, 1, 0);
    square.vertices[3] = Vector3(0, 1, 0);
    square.SetAllEdgeBits();
    OcclusionPolygon negative, positive;
    // Touching within tolerance at x = 1: nothing crosses.
    OcclusionTree::SplitPolygon(square, Vector3(1, 0, 0, 1.000001f), negative, positive);
    // The corners at x = 1 are only 0.000001 short of the plane, which counts as lying on it, and
    // the others decide the side. The square is passed on whole and no sliver appears on the other
    // side.
    EXPECT_EQ(negative.count, 4);
    EXPECT_TRUE(positive.Empty());
    OcclusionTree::SplitPolygon(square, Vector3(1, 0, 0, -0.000001f), negative, positive);
    EXPECT_EQ(positive.count, 4);
    EXPECT_TRUE(negative.Empty());
    // A real cut: the edge along the cut carries no outline bit.
    OcclusionTree::SplitPolygon(square, Vector3(1, 0, 0, 0.5f), negative, positive);
    ASSERT_EQ(negative.count, 4);
    ASSERT_EQ(positive.count, 4);
    int clear = 0;
    // Edge bits mark edges of the original outline, so the negative half has three set and one
    // clear.
    for (int i = 0; i < 4; ++i) clear += negative.EdgeBit(i) ? 0 : 1;
    EXPECT_EQ(clear, 1);
    // A cut through a vertex snaps to it.
    OcclusionTree::SplitPolygon(square, Vector3(1, -1, 0, 0.0f), negative, positive);
    // The line x = y runs through corners 0 and 2. Both triangles share them, giving 3 + 3 = 6;
    // extra crossing points beside a corner would raise the sum.
    EXPECT_EQ(negative.count + positive.count, 6);
}

// A regular polygon of n vertices in the plane y = depth around the axis.
std::vector<qel::CellVector> Circle(int n, float depth, float radius) {
    std::vector<qel::CellVector> out;
    for (int i = 0; i < n; ++i) {
        const float a = 2.0f * 3.14159265f * static_cast<float>(i) / static_cast<float>(n);
        out.push_back({{radius * std::cos(a), depth, radius * std::sin(a), 1}});
    }
    return out;
}

TEST(OcclusionTree, CutOfAFullPolygonNeverWritesPastItsRoom) {
    std::vector<qel::CellVector> ring = Circle(64, 10, 5);
    OcclusionPolygon polygon;
    polygon.count = 64;
    for (int i = 0; i < 64; ++i) polygon.vertices[i] = Vector3(ring[i].v[0], ring[i].v[1], ring[i].v[2]);
    polygon.SetAllEdgeBits();
    OcclusionPolygon negative, positive;
    // Cuts off vertex 0 alone: the rest keeps 63 vertices and gains two.
    OcclusionTree::SplitPolygon(polygon, Vector3(1, 0, 0, 4.99f), negative, positive);
    // The neighbours of vertex 0 lie at x = 5 * cos(5.6 degrees) = 4.976, below the cut at 4.99,
    // so only vertex 0 goes and 63 + 2 = 65 remain. The count reports the number needed, and Fits
    // tells that it exceeds the room.
    EXPECT_EQ(negative.count, 65);
    EXPECT_FALSE(negative.Fits());
    EXPECT_EQ(positive.count, 3);

    // As a portal: the view through it still sees what lies behind its middle.
    TestAllocator heap;
    OcclusionTree view(&heap);
    RenderViewDesc desc = View(Vector3(0, 0, 0));
    desc.fieldOfView = 0.8f;  // the ring reaches past the view's sides
    view.BuildFromView(desc);
    const CellPortal portal = Portal(ring);
    const CellPortal* portals[1] = {&portal};
    OcclusionTree child(&heap);
    EXPECT_TRUE(child.ClipThroughPortals(view, portals, 1, nullptr));
    EXPECT_TRUE(child.Intersects(Sphere(Vector3(0, 30, 0), 1), false));
}

TEST(OcclusionTree, PortalNarrowsTheViewToWhatPassesThroughIt) {
    TestAllocator heap;
    OcclusionTree view(&heap);
    view.BuildFromView(View(Vector3(0, 0, 0)));
    std::vector<qel::CellVector> window = Window(10, -1, 1, -1, 1);
    const CellPortal portal = Portal(window);
    const CellPortal* portals[1] = {&portal};
    OcclusionTree child(&heap);
    OcclusionTree unionTree(&heap);
    // The union starts as one solid leaf, hiding everything, and the clip opens in it what passes
    // the portal. Eye and flags are copied by hand because no build call sets them here.
    unionTree.m_root = unionTree.AllocNode();
    unionTree.m_root->flags = qel::kOcclusionNodeLeaf | qel::kOcclusionNodeSolid;
    unionTree.m_flags = view.m_flags;
    unionTree.m_eye = view.m_eye;
    EXPECT_TRUE(child.ClipThroughPortals(view, portals, 1, &unionTree));
    // Seen from the origin, a window reaching 1 to each side at depth 10 reaches 3 at depth 30, so
    // a sphere at x = 10 with radius 1 misses it.
    EXPECT_TRUE(child.Intersects(Sphere(Vector3(0, 30, 0), 1), false));
    EXPECT_FALSE(child.Intersects(Sphere(Vector3(10, 30, 0), 1), false));
    EXPECT_TRUE(unionTree.Intersects(Sphere(Vector3(0, 30, 0), 1), false));
    EXPECT_FALSE(unionTree.Intersects(Sphere(Vector3(10, 30, 0), 1), false));
    EXPECT_TRUE(child.m_flags & qel::kOcclusionTreeExtentsValid);
    EXPECT_NEAR(child.m_extents[1], 0.1f, 1e-4f);

    // A second portal beside the first keeps what the first one opened.
    std::vector<qel::CellVector> second = Window(10, 2, 4, -1, 1);
    const CellPortal other = Portal(second);
    const CellPortal* both[2] = {&portal, &other};
    // The child is reused, so the clip has to replace its former content. The second window spans
    // x = 6 to 12 at depth 30 and shows the sphere at 9, while nothing opens at -9.
    EXPECT_TRUE(child.ClipThroughPortals(view, both, 2, nullptr));
    EXPECT_TRUE(child.Intersects(Sphere(Vector3(0, 30, 0), 1), false));
    EXPECT_TRUE(child.Intersects(Sphere(Vector3(9, 30, 0), 1), false));
    EXPECT_FALSE(child.Intersects(Sphere(Vector3(-9, 30, 0), 1), false));
}

TEST(OcclusionTree, PortalInSolidSourceSpaceGivesASolidRoot) {
    TestAllocator heap;
    OcclusionTree view(&heap);
    view.BuildFromView(View(Vector3(0, 0, 0)));
    std::vector<qel::CellVector> window = Window(10, 30, 32, -1, 1);  // far outside the view's side
    const CellPortal portal = Portal(window);
    const CellPortal* portals[1] = {&portal};
    OcclusionTree child(&heap);
    // At depth 10 the view ends at x = 6.84, so a window from 30 to 32 is out of sight. False
    // reports that nothing is visible, yet the tree gets a solid leaf as its root and not a null
    // one.
    EXPECT_FALSE(child.ClipThroughPortals(view, portals, 1, nullptr));
    ASSERT_NE(child.m_root, nullptr);
    EXPECT_TRUE(child.m_root->IsLeaf() && child.m_root->IsSolid());
}

TEST(OcclusionTree, ClipPlaneCutsUnlessSkipped) {
    TestAllocator heap;
    OcclusionTree tree(Vector3(), true, &heap);
    tree.SetClipPlane(Vector3(0, 1, 0, 5));
    Vector3 plane;
    EXPECT_TRUE(tree.GetClipPlane(plane));
    // The plane keeps y >= 5. This sphere ends at y = 3 and is cut; the one at 4.5 reaches 5.5 and
    // is still partly kept. Passing true as the second argument leaves the plane out of the test.
    const CullingVolume cut = Sphere(Vector3(0, 2, 0), 1);
    EXPECT_FALSE(tree.Intersects(cut, false));
    EXPECT_TRUE(tree.Intersects(cut, true));
    EXPECT_TRUE(tree.Intersects(Sphere(Vector3(0, 4.5f, 0), 1), false));
}

// One plane x = 0: solid on the negative side, open on the positive one.
struct HalfSpaceTree {
    TestAllocator heap;
    OcclusionTree tree{Vector3(), true, &heap};
    HalfSpaceTree() {
        OcclusionTreeNode* root = tree.m_root;
        root->plane = Vector3(1, 0, 0, 0);
        // Clearing the flags turns the root from a leaf into an inner node. The root pointer is
        // used again after AllocNode, so nodes must keep their address when others are handed out.
        root->flags = 0;
        root->negative = tree.AllocNode();
        root->negative->flags = qel::kOcclusionNodeLeaf | qel::kOcclusionNodeSolid;
        root->positive = tree.AllocNode();
        root->positive->flags = qel::kOcclusionNodeLeaf;
    }
};

TEST(OcclusionTree, VolumeTouchingANodePlaneIsTestedOnOneSideOnly) {
    HalfSpaceTree h;
    // A distance equal to the radius counts as lying on one side. Visiting both children would
    // find the open one and report the sphere as seen.
    EXPECT_FALSE(h.tree.Intersects(Sphere(Vector3(-1, 0, 0), 1), false)) << "touches from the solid side";
    EXPECT_TRUE(h.tree.Intersects(Sphere(Vector3(1, 0, 0), 1), false));
    h.tree.m_root->negative->flags = qel::kOcclusionNodeLeaf;
    h.tree.m_root->positive->flags = qel::kOcclusionNodeLeaf | qel::kOcclusionNodeSolid;
    EXPECT_FALSE(h.tree.Intersects(Sphere(Vector3(1, 0, 0), 1), false)) << "touches from the solid side";
}

TEST(OcclusionTree, ClassifyBoxSettlesAtTheSplittingNode) {
    HalfSpaceTree h;
    const OcclusionTreeNode* root = h.tree.m_root;
    const auto across = OcclusionTree::ClassifyBox(root, CullingBox{Vector3(0, 0, 0), Vector3(1, 1, 1)});
    // The results are 0 for hidden, 1 for split and 2 for visible. The node is the one whose plane
    // could not settle the box, here x = 0 with the box from -1 to 1.
    EXPECT_EQ(across.result, 1);
    EXPECT_EQ(across.node, root);
    EXPECT_EQ(OcclusionTree::ClassifyBox(root, CullingBox{Vector3(5, 0, 0), Vector3(1, 1, 1)}).result, 2);
    EXPECT_EQ(OcclusionTree::ClassifyBox(root, CullingBox{Vector3(-5, 0, 0), Vector3(1, 1, 1)}).result, 0);
    // A depth-plane leaf: hidden beyond x = -3 looking from +x.
    h.tree.m_root->negative->flags |= qel::kOcclusionNodeDepthPlane;
    h.tree.m_root->negative->plane = Vector3(1, 0, 0, -3);
    // The negative side now hides only x < -3. The three boxes span -6 to -4, -4 to -2 and -2.5 to
    // -0.5, so they lie beyond, across and in front of that plane.
    EXPECT_EQ(OcclusionTree::ClassifyBox(root, CullingBox{Vector3(-5, 0, 0), Vector3(1, 1, 1)}).result, 0);
    EXPECT_EQ(OcclusionTree::ClassifyBox(root, CullingBox{Vector3(-3, 0, 0), Vector3(1, 1, 1)}).result, 1);
    EXPECT_EQ(OcclusionTree::ClassifyBox(root, CullingBox{Vector3(-1.5f, 0, 0), Vector3(1, 1, 1)}).result, 2)
        << "wholly in front of the depth plane";
}

TEST(OcclusionTree, PolytopeOverlapsBoxByAxes) {
    TestAllocator heap;
    OcclusionTree tree(&heap);
    tree.BuildFromView(View(Vector3(0, 0, 0)));
    qel::FrustumPolytope polytope;
    EXPECT_EQ(tree.BuildFrustumPolytope(polytope), static_cast<void*>(&polytope + 1));
    // 2 means wholly inside, 1 overlapping and 0 apart. The second box runs from y = -1 to 3 and
    // so crosses the near plane at 1.
    EXPECT_EQ(OcclusionTree::PolytopeOverlapsBox(Box(Vector3(0, 20, 0), 1), polytope), 2);
    EXPECT_EQ(OcclusionTree::PolytopeOverlapsBox(Box(Vector3(0, 1, 0), 2), polytope), 1);
    EXPECT_EQ(OcclusionTree::PolytopeOverlapsBox(Box(Vector3(60, 20, 0), 2), polytope), 0);
    EXPECT_EQ(OcclusionTree::PolytopeOverlapsBox(Box(Vector3(0, 300, 0), 2), polytope), 0);
    // A thin rod lying across the frustum's edge through corner (-W, -H),
    // just outside it: no plane normal and no box axis parts them, the cross
    // axis of the rod and that edge does.
    const float w = std::tan(0.6f);
    Vector3 edge(-w, 1, -w);
    qel::Vector3Normalize(edge);
    // Taking the part along the edge off the outward diagonal leaves a direction square to the
    // edge. The cross product below then gives the rod's long direction, square to both.
    Vector3 out = Vector3(-1, 0, -1) - edge * qel::Vector3Dot(Vector3(-1, 0, -1), edge);
    qel::Vector3Normalize(out);
    Vector3 along;
    qel::Vector3Cross(along, edge, out);
    const float r = 0.70710678f, t = 0.1f;
    CullingVolume slab;
    slab.kind = qel::kCullingVolumeOrientedBox;
    slab.rows[0] = along * 30.0f;
    // The cross-section is turned by 45 degrees so that no box axis points along out. Its reach in
    // that direction is 2 * r * t = 0.14, less than the 0.5 by which the centre is moved out.
    slab.rows[1] = (out + edge) * (r * t);
    slab.rows[2] = (out - edge) * (r * t);
    slab.rows[3] = edge * 30.0f + out * 0.5f;
    slab.rows[3].w = 0.0f;
    EXPECT_EQ(OcclusionTree::PolytopeOverlapsBox(slab, polytope), 0);
    slab.rows[3] = edge * 30.0f - out * 0.5f;  // the same rod just inside
    slab.rows[3].w = 0.0f;
    EXPECT_EQ(OcclusionTree::PolytopeOverlapsBox(slab, polytope), 1);
}

TEST(OcclusionTree, NodeBlockThatCannotBeHadLeavesOneOpenLeaf) {
    TestAllocator heap;
    OcclusionTree tree(&heap);
    tree.BuildFromView(View(Vector3(0, 0, 0)));
    tree.SetClipPlane(Vector3(0, 1, 0, 2));
    const float nearPlane = tree.m_near;
    const uint8_t flags = tree.m_flags;
    std::vector<std::unique_ptr<MeshStorage>> meshes;
    for (int i = 0; i < 40; ++i)
        meshes.push_back(ArenaBoxOccluder(Vector3(-12.0f + 0.6f * i, 15.0f + i, (i % 5 - 2) * 2.0f), Vector3(1, 0.5f, 1)));
    heap.budget = 0;  // the first block is full of the view; no other comes
    bool fellBack = false;
    for (const auto& m : meshes) {
        tree.AddOccluder(*m->data);
        // A tree that cannot get a node gives up its planes and becomes one open leaf. It then
        // shows too much, which costs only work, where a half-built tree could hide something
        // visible.
        if (tree.m_root->IsLeaf()) {
            fellBack = true;
            break;
        }
    }
    ASSERT_TRUE(fellBack);
    EXPECT_FALSE(tree.m_root->IsSolid());
    EXPECT_EQ(tree.m_flags, flags);
    EXPECT_EQ(tree.m_near, nearPlane);
    EXPECT_EQ(tree.m_clipPlane.w, 2.0f);
    EXPECT_TRUE(tree.Intersects(Sphere(Vector3(0, 50, 0), 1), false));

    // No block at all: the clip still reports something visible.
    TestAllocator none;
    none.budget = 0;
    OcclusionTree child(&none);
    std::vector<qel::CellVector> window = Window(10, -1, 1, -1, 1);
    const CellPortal portal = Portal(window);
    const CellPortal* portals[1] = {&portal};
    OcclusionTree view(&heap);
    heap.budget = -1;
    view.BuildFromView(View(Vector3(0, 0, 0)));
    EXPECT_TRUE(child.ClipThroughPortals(view, portals, 1, nullptr));
    EXPECT_TRUE(child.Intersects(Sphere(Vector3(0, 30, 0), 1), false));
    // Here the light tree cannot get even its first block, and it still answers visible, unlike a
    // tree that was given an allocator and not built.
    OcclusionTree light(Vector3(), true, &none);
    EXPECT_TRUE(light.Intersects(Sphere(Vector3(0, 30, 0), 1), false));
}

TEST(OcclusionTree, CasterTreeIsOpenEverywhere) {
    TestAllocator heap;
    OcclusionTree view(&heap);
    view.BuildFromView(View(Vector3(0, 0, 0)));
    qel::FrustumPolytope p;
    view.BuildFrustumPolytope(p);
    qel::FrustumHull hull;
    // Corners 0 to 3 form one end and 4 to 7 the other, with i joined to i + 4. The six face calls
    // below rely on this order.
    for (int i = 0; i < 8; ++i) hull.corners[i] = p.points[i];
    auto face = [&](int a, int b, int c) {
        Vector3 n;
        qel::Vector3Cross(n, hull.corners[b] - hull.corners[a], hull.corners[c] - hull.corners[a]);
        n.w = 0;
        qel::Vector3Normalize(n);
        // Outward: away from the hull's middle.
        Vector3 mid;
        for (const Vector3& v : hull.corners) mid = mid + v * 0.125f;
        if (qel::Vector3Dot(n, hull.corners[a] - mid) < 0) n = Vector3(-n.x, -n.y, -n.z);
        // The distance is taken after the flip so that it fits the final sign of the normal.
        n.w = qel::Vector3Dot(n, hull.corners[a]);
        return n;
    };
    hull.planes[0] = face(0, 1, 2);
    hull.planes[1] = face(4, 5, 6);
    hull.planes[2] = face(3, 0, 4);
    hull.planes[3] = face(0, 1, 5);
    hull.planes[4] = face(1, 2, 6);
    hull.planes[5] = face(2, 3, 7);
    OcclusionTree caster(&heap);
    caster.BuildCasterTree(hull, Vector3(0.3f, 0.2f, -0.93f), false);
    ASSERT_NE(caster.m_root, nullptr);
    // An inner root shows that planes were inserted, so the open answers below do not come from an
    // untouched leaf.
    EXPECT_FALSE(caster.m_root->IsLeaf()) << "a silhouette was found";
    EXPECT_TRUE(caster.Intersects(Sphere(Vector3(500, 0, 0), 1), false));
    EXPECT_TRUE(caster.Intersects(Sphere(Vector3(0, 20, 0), 1), false));
}

TEST(OcclusionTree, TransformFromMovesTheTreeRigidly) {
    TestAllocator heap;
    OcclusionTree source(&heap);
    source.BuildFromView(View(Vector3(0, 0, 0)));
    auto mesh = ArenaBoxOccluder(Vector3(0, 15, 0), Vector3(3, 1, 3));
    ASSERT_TRUE(source.AddOccluder(*mesh->data));
    Matrix4 move;  // a quarter turn about z, then a translation
    // Points are row vectors: x' = 5 - y, y' = x + 6 and z' = z + 7, so (0, 30, 0) moves to (-25,
    // 6, 7). The entries not set here must already be those of the identity.
    move.m[0][0] = 0, move.m[0][1] = 1;
    move.m[1][0] = -1, move.m[1][1] = 0;
    move.m[3][0] = 5, move.m[3][1] = 6, move.m[3][2] = 7;
    OcclusionTree moved(&heap);
    moved.TransformFrom(source, move);
    for (const Vector3& p : {Vector3(0, 30, 0), Vector3(0, 10, 0), Vector3(9, 30, 0), Vector3(40, 20, 0)}) {
        Vector3 q;
        qel::Matrix4TransformPoint(q, move, p);
        EXPECT_EQ(moved.Intersects(Sphere(q, 1), false), source.Intersects(Sphere(p, 1), false))
            << p.x << " " << p.y;
    }
}

}  // namespace
