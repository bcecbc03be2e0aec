// Convex shapes by their support mapping, the shape-node builder over loaded
// data, and the boolean and swept tests on pairs of shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "core/memory/allocator.h"
#include "physics/geom.h"
#include "physics/geom_portal.h"
#include "physics/shape_node.h"

using namespace qel;

namespace {

// The tolerance applies to each component rather than to the distance, and a NaN in either point
// fails the comparison.
bool Same(const Vector3& a, const Vector3& b, float eps = 1e-5f) {
    return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps;
}

// SupportPointWorld writes through its first argument; returning the point by value lets a query
// sit inside one expectation.
Vector3 World(const Geom& g, const Vector3& d) {
    Vector3 out;
    g.SupportPointWorld(out, d);
    return out;
}

// A block of shape nodes in the arena, as a model's collision data is loaded.
struct NodeBlock {
    explicit NodeBlock(int32_t count)
        : size(sizeof(ShapeNodeRecord) * static_cast<size_t>(count)),
          nodes(static_cast<ShapeNodeRecord*>(GetDefaultAllocator()->Alloc(size, kMemTagMisc))) {
        // No constructor runs on the raw block, so zeroing is what gives a known value to the
        // fields a test leaves unset.
        std::memset(static_cast<void*>(nodes), 0, size);
    }
    // Frees the records only. A shape made from them belongs to the pointer that Build returned.
    ~NodeBlock() { GetDefaultAllocator()->Free(nodes); }
    // Passes the start and byte size of the whole block, whichever node is the root, because child
    // references are checked against that range. A failed build gives an empty pointer.
    std::unique_ptr<Geom> Build(int32_t i = 0) const { return std::unique_ptr<Geom>(BuildGeomFromShapeNode(&nodes[i], nodes, size)); }
    static void Set(float (&t)[3], float x, float y, float z) {
        t[0] = x;
        t[1] = y;
        t[2] = z;
    }
    // Must stay declared above nodes: members are initialised in declaration order, and the
    // initialiser of nodes reads size.
    size_t size;
    ShapeNodeRecord* nodes;
};

}  // namespace

TEST(CollisionShapes, SupportPointsOfEachKindAndTheirTies) {
    const Vector3 zero(0, 0, 0);
    GeomBox box(Vector3(1, 2, 3));
    EXPECT_TRUE(Same(box.SupportPoint(zero), Vector3(1, 2, 3))) << "a zero direction: the all-positive corner";
    GeomRect rect(Vector3(1, 2, 9));
    // A rectangle is flat, so the third extent, 9, never shows up in the answer.
    EXPECT_TRUE(Same(rect.SupportPoint(zero), Vector3(1, 2, 0)));
    EXPECT_TRUE(Same(rect.SupportPoint(Vector3(-1, 1, -1)), Vector3(-1, 2, 0)));

    GeomSegment segment(Vector3(0, 0, 0), Vector3(0, 0, 2));
    // Both ends have a dot product of 0 with this direction, so the tie rule decides.
    EXPECT_TRUE(Same(segment.SupportPoint(Vector3(1, 0, 0)), Vector3(0, 0, 0))) << "perpendicular: pointA";
    EXPECT_TRUE(Same(segment.SupportPoint(Vector3(0, 0, 1)), Vector3(0, 0, 2)));

    GeomTriangle tri(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0));
    // The dot products are 0, 1 and 1: vertex1 and vertex2 tie, and the earlier one is kept.
    EXPECT_TRUE(Same(tri.SupportPoint(Vector3(1, 1, 0)), Vector3(1, 0, 0))) << "equal and positive: vertex1";
    EXPECT_TRUE(Same(tri.SupportPoint(Vector3(-1, -1, 0)), Vector3(0, 0, 0))) << "none above 0: vertex0";
    EXPECT_TRUE(Same(tri.SupportPoint(Vector3(0, 1, 0)), Vector3(0, 1, 0)));

    GeomDisc disc(Vector3(5, 0, 0), Vector3(1, 0, 0), 2.0f);
    EXPECT_TRUE(Same(World(disc, Vector3(1, 0, 0)), Vector3(5, 0, 0))) << "along its normal: its centre";
    // This direction lies in the disc's plane, so the answer is the centre moved by the radius: z
    // = 0 + 2.
    EXPECT_TRUE(Same(World(disc, Vector3(0, 0, 1)), Vector3(5, 0, 2)));

    GeomSphere sphere(Vector3(1, 1, 1), 2.0f);
    sphere.orientation = Quat(0.0f, 0.70710677f, 0.0f, 0.70710677f);
    // The direction has length 3 but counts only as a direction: z is 1 + 2 = 3, not 1 + 2 x 3.
    EXPECT_TRUE(Same(World(sphere, Vector3(0, 0, 3)), Vector3(1, 1, 3))) << "a sphere ignores its orientation";
    GeomPoint point(Vector3(4, 5, 6));
    EXPECT_TRUE(Same(World(point, Vector3(-1, 2, 0)), Vector3(4, 5, 6)));
}

TEST(CollisionShapes, AWrapOfOneBoxAnswersTheFartherPlaceAndTiesGoToTheFirst) {
    GeomBox box(Vector3(1, 1, 1));
    GeomWrap wrap(&box, Vector3(0, 0, 0), &box, Vector3(10, 0, 0));
    // The two places reach x = 1 and x = 11, so the second wins. The zero y and z lanes pick the
    // box's positive corner.
    EXPECT_TRUE(Same(World(wrap, Vector3(1, 0, 0)), Vector3(11, 1, 1)));
    EXPECT_TRUE(Same(World(wrap, Vector3(-1, 0, 0)), Vector3(-1, 1, 1)));
    EXPECT_TRUE(Same(World(wrap, Vector3(0, 1, 0)), Vector3(1, 1, 1))) << "a tie: the first place";
    Vector3 c;
    wrap.GetCenter(c);
    // Midway between the two places: (0 + 10) / 2.
    EXPECT_TRUE(Same(c, Vector3(5, 0, 0)));
    wrap.ClearChildren();   // borrowed: not destroyed with the wrap

    // A sweep of a sphere along a segment is a capsule.
    GeomSweep capsule(new GeomSphere(Vector3(), 1.0f), new GeomSegment(Vector3(0, 0, -2), Vector3(0, 0, 2)));
    // A sweep adds the support points of its children: 1 from the sphere and 2 from the segment.
    EXPECT_TRUE(Same(World(capsule, Vector3(0, 0, 1)), Vector3(0, 0, 3)));
    // The segment is perpendicular to this direction and answers its pointA, z = -2, to which the
    // sphere adds x = 1.
    EXPECT_TRUE(Same(World(capsule, Vector3(1, 0, 0)), Vector3(1, 0, -2)));
}

TEST(CollisionShapes, NodesBuildTheirShapesFromTheParametersAtSixteen) {
    NodeBlock block(4);
    ShapeNodeRecord& seg = block.nodes[0];
    seg.kind = kShapeNodeSegment;
    seg.parameterWord = 0xDEADBEEF;
    NodeBlock::Set(seg.position, 1, 0, 0);
    NodeBlock::Set(seg.second, 0, 0, 2);
    std::unique_ptr<Geom> built = block.Build(0);
    ASSERT_NE(built, nullptr);
    Vector3 c;
    built->GetCenter(c);
    // The segment runs from the zeroed first to (0, 0, 2), so its middle is (0, 0, 1); the node's
    // position then adds (1, 0, 0).
    EXPECT_TRUE(Same(c, Vector3(1, 0, 1)));
    EXPECT_EQ(seg.parameterWord, 0xDEADBEEFu) << "loaded data is only read";

    // A sweep of a sphere (node 2) and a box (node 3).
    ShapeNodeRecord& sweep = block.nodes[1];
    sweep.kind = kShapeNodeSweep;
    sweep.left = Ref32<ShapeNodeRecord>(&block.nodes[2]);
    sweep.right = Ref32<ShapeNodeRecord>(&block.nodes[3]);
    NodeBlock::Set(sweep.position, 0, 0, 5);
    block.nodes[2].kind = kShapeNodeSphere;
    NodeBlock::Set(block.nodes[2].first, 0.5f, 0, 0);
    block.nodes[3].kind = kShapeNodeBox;
    NodeBlock::Set(block.nodes[3].second, 1, 1, 1);
    built = block.Build(1);
    ASSERT_NE(built, nullptr);
    // Along z the sphere gives its radius 0.5, the box its half extent 1 and the node's position
    // 5, in all 6.5.
    EXPECT_TRUE(Same(World(*built, Vector3(0, 0, 1)), Vector3(1, 1, 5 + 1.5f))) << "zero lanes take the box's positive corner";
}

TEST(CollisionShapes, BadTreesBuildNothing) {
    NodeBlock block(3);
    for (int32_t i = 0; i < 3; ++i) block.nodes[i].kind = kShapeNodeWrap;
    // 0 -> 1 -> 0: a cycle.
    block.nodes[0].left = block.nodes[0].right = Ref32<ShapeNodeRecord>(&block.nodes[1]);
    block.nodes[1].left = block.nodes[1].right = Ref32<ShapeNodeRecord>(&block.nodes[0]);
    EXPECT_EQ(block.Build(0), nullptr) << "a cycle ends at the depth bound";

    block.nodes[2].kind = 42;
    EXPECT_EQ(block.Build(2), nullptr) << "unknown kind";

    // A composite whose right child is missing frees its built left one.
    block.nodes[1].kind = kShapeNodePoint;
    block.nodes[0].right = Ref32<ShapeNodeRecord>();
    EXPECT_EQ(block.Build(0), nullptr);

    // A child outside the block (the next node past its end).
    NodeBlock other(1);
    // The node itself is a valid point, so its address is the reason for the refusal.
    other.nodes[0].kind = kShapeNodePoint;
    block.nodes[0].right = Ref32<ShapeNodeRecord>(&other.nodes[0]);
    EXPECT_EQ(block.Build(0), nullptr);
    EXPECT_EQ(BuildGeomFromShapeNode(&block.nodes[0], block.nodes, sizeof(ShapeNodeRecord) - 1), nullptr);
}

TEST(CollisionShapes, PortalTestOfSpheresCentresAndTouch) {
    // The radii add up to 2. An exact touch at 2 does not count as overlap, while coincident
    // centres, which give no direction from one to the other, do.
    struct Case {
        float distance;
        bool overlap;
    } cases[] = {{1.99f, true}, {2.01f, false}, {2.0f, false}, {0.0f, true}};
    for (const Case& c : cases) {
        GeomSphere a(Vector3(0, 0, 0), 1.0f), b(Vector3(c.distance, 0, 0), 1.0f);
        EXPECT_EQ(MprIntersect(a, b, 0.01f, 20), c.overlap) << c.distance;
    }
    GeomBox a(Vector3(1, 1, 1)), b(Vector3(1, 1, 1));
    // The half extents add up to 2 on each axis and the offsets are 1.5, 1.2 and 0.3, so the boxes
    // overlap on all three. The later offset of 2.5 separates them along x.
    b.position = Vector3(1.5f, 1.2f, -0.3f);
    EXPECT_TRUE(MprIntersect(a, b, 0.01f, 20));
    b.position = Vector3(2.5f, 0.0f, 0.0f);
    EXPECT_FALSE(MprIntersect(a, b, 0.01f, 20));
    // Back to the overlapping place, so that the false answer is due to the iteration budget of 0.
    b.position = Vector3(1.5f, 1.2f, -0.3f);
    EXPECT_FALSE(MprIntersect(a, b, 0.01f, 0)) << "no budget: no answer of overlap";
}

TEST(CollisionShapes, ASweepFindsTheFirstTouchAndStartsInsideAtZero) {
    GeomSphere obstacle(Vector3(0, 0, 0), 1.0f);
    GeomSphere moving(Vector3(0, 0, 0), 1.0f);
    Vector3 normal, point;
    float fraction = -1.0f;
    // The shapes overlap at this place, yet a sweep without motion reports no hit.
    EXPECT_FALSE(SweepShapeAgainstShape(obstacle, moving, Vector3(0, 0, 0), Vector3(0, 0, 0), &normal, &point,
                                        &fraction, 0.001f, 40))
        << "start equal to end";
    ASSERT_TRUE(SweepShapeAgainstShape(obstacle, moving, Vector3(-10, 0, 0), Vector3(10, 0, 0), &normal, &point,
                                       &fraction, 0.001f, 40));
    // The spheres touch when their centres are 2 apart. The path is 20 long and reaches x = -2
    // after 8, so the fraction is 8 / 20 = 0.4.
    EXPECT_NEAR(fraction, 0.4f, 0.02f) << "touching at x = -2";
    EXPECT_NEAR(point.x, -1.0f, 0.05f);
    // Normal and point may be null when the caller wants just the fraction. The centres start 0.5
    // apart, well inside the touching distance of 2.
    ASSERT_TRUE(SweepShapeAgainstShape(obstacle, moving, Vector3(0.5f, 0, 0), Vector3(10, 0, 0), nullptr, nullptr,
                                       &fraction, 0.001f, 40));
    EXPECT_EQ(fraction, 0.0f) << "starting inside";
    // The path passes 5 from the obstacle's centre, beyond the touching distance of 2.
    EXPECT_FALSE(SweepShapeAgainstShape(obstacle, moving, Vector3(-10, 5, 0), Vector3(10, 5, 0), nullptr, nullptr,
                                        &fraction, 0.001f, 40));
}
