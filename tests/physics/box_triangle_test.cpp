#include "physics/box_triangle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using qel::Vector3;

namespace {

constexpr uint8_t kAllEdges = kTriangleEdgeAB | kTriangleEdgeBC | kTriangleEdgeCA;

ContactBox MakeBox(const Vector3& position, const Vector3& halfExtents, const Vector3& angles = Vector3()) {
    ContactBox box;
    box.position = position;
    box.halfExtents = halfExtents;
    qel::Matrix4BuildRotationXYZ(box.rotation, angles);
    qel::Matrix4TransposeRotation(box.inverseRotation, box.rotation);
    return box;
}

std::vector<MeshContactPoint> Collide(const ContactBox& box, const Vector3 (&tri)[3], uint8_t faceFlags,
                                      int32_t capacity = 16) {
    std::vector<MeshContactPoint> out(static_cast<size_t>(capacity));
    BoxTriangleCollider collider;
    const int32_t n = collider.Collide(out.data(), capacity, box, tri, faceFlags);
    out.resize(static_cast<size_t>(n));
    return out;
}

bool Near(const Vector3& a, const Vector3& b, float tolerance = 1e-4f) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

// Every expected position is matched by exactly one point.
void ExpectPositions(const std::vector<MeshContactPoint>& points, const std::vector<Vector3>& expected) {
    ASSERT_EQ(points.size(), expected.size());
    std::vector<bool> used(points.size(), false);
    for (const Vector3& e : expected) {
        bool found = false;
        for (size_t i = 0; i < points.size() && !found; ++i) {
            if (!used[i] && Near(points[i].position, e)) found = used[i] = true;
        }
        EXPECT_TRUE(found) << "no point at " << e.x << ", " << e.y << ", " << e.z;
    }
}

// A large triangle in the plane z = height facing up.
struct Floor {
    Vector3 tri[3];
    explicit Floor(float height = 0.0f)
        : tri{{-10.0f, -10.0f, height}, {10.0f, -10.0f, height}, {0.0f, 10.0f, height}} {}
};

TEST(BoxTriangle, FlatBoxOnLargeTriangle_GivesTheFourFaceCornersWithTheTriangleNormal) {
    const Floor floor;
    const ContactBox box = MakeBox({0.0f, 0.0f, 0.2f}, {1.0f, 0.5f, 0.25f});
    const auto points = Collide(box, floor.tri, 0);
    // The corners sink 0.05 into the floor; the points are moved up onto it.
    ExpectPositions(points, {{1.0f, 0.5f, 0.0f}, {-1.0f, 0.5f, 0.0f}, {-1.0f, -0.5f, 0.0f}, {1.0f, -0.5f, 0.0f}});
    for (const MeshContactPoint& p : points) {
        EXPECT_TRUE(Near(p.normal, {0.0f, 0.0f, 1.0f}));
        EXPECT_NEAR(p.depth, -0.05f, 1e-5f);
    }
    EXPECT_EQ(Collide(box, floor.tri, 0, 3).size(), 3u) << "the output stops at its capacity";
}

TEST(BoxTriangle, RotatedAndMovedBox_PointsAndNormalComeBackInWorldSpace) {
    const Vector3 h{0.75f, 0.5f, 0.4f};
    const ContactBox box = MakeBox({12.0f, -7.0f, 3.0f}, h, {0.3f, -0.7f, 1.1f});
    qel::Matrix4 toWorld = box.rotation;
    qel::Matrix4SetTranslation(toWorld, box.position);
    // A floor under the box's -z face, 0.05 into it, built in box space.
    const Floor local(-h.z + 0.05f);
    Vector3 tri[3];
    for (int i = 0; i < 3; ++i) qel::Matrix4TransformPoint(tri[i], toWorld, local.tri[i]);

    const auto points = Collide(box, tri, 0);
    std::vector<Vector3> expected;
    for (float sx : {-1.0f, 1.0f})
        for (float sy : {-1.0f, 1.0f}) {
            Vector3 world;
            qel::Matrix4TransformPoint(world, toWorld, {sx * h.x, sy * h.y, -h.z + 0.05f});
            expected.push_back(world);
        }
    ExpectPositions(points, expected);
    Vector3 up;
    qel::Matrix4TransformVector(up, box.rotation, {0.0f, 0.0f, 1.0f});
    for (const MeshContactPoint& p : points) {
        EXPECT_TRUE(Near(p.normal, up));
        EXPECT_NEAR(p.depth, -0.05f, 1e-4f);
    }
}

TEST(BoxTriangle, BoxCentreBehindThePlane_GivesNothingHoweverDeep) {
    const Floor floor;
    const Vector3 h{2.0f, 2.0f, 5.0f};
    struct Case {
        float centreZ;
        size_t points;
    };
    for (const Case& c : {Case{0.01f, 4u}, Case{-0.01f, 0u}, Case{-3.0f, 0u}, Case{-4.99f, 0u}}) {
        SCOPED_TRACE(c.centreZ);
        EXPECT_EQ(Collide(MakeBox({0.0f, 0.0f, c.centreZ}, h), floor.tri, kAllEdges).size(), c.points);
    }
}

// Each separating axis family on its own: the separated placement gives no
// points, the same triangle moved to overlap gives some.
TEST(BoxTriangle, SeparatedOnAnyAxis_GivesNoPoints) {
    const ContactBox box = MakeBox({0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    struct Case {
        const char* name;
        Vector3 tri[3];
        Vector3 shift;   // moves the triangle to overlap
    };
    const Case cases[] = {
        {"triangle normal", {{-5.0f, -5.0f, -1.1f}, {5.0f, -5.0f, -1.1f}, {0.0f, 5.0f, -1.1f}}, {0.0f, 0.0f, 0.2f}},
        // Below y = -1.2 and tilted so that its plane cuts the box.
        {"box axis", {{-0.531f, -1.222f, 0.478f}, {-0.275f, -1.808f, 1.014f}, {-0.911f, -1.312f, 0.267f}},
         {0.0f, 0.4f, 0.0f}},
        // 0.11 clear of the box, yet no face axis (its own normal, the box
        // axes) separates them: only an edge-cross axis does.
        {"edge cross axis",
         {{2.237f, 2.225f, -0.975f}, {1.331f, 0.054f, -1.476f}, {-0.149f, -2.261f, -1.266f}},
         {0.0f, 0.0f, 0.3f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Collide(box, c.tri, kAllEdges).empty());
        const Vector3 moved[3] = {c.tri[0] + c.shift, c.tri[1] + c.shift, c.tri[2] + c.shift};
        EXPECT_FALSE(Collide(box, moved, kAllEdges).empty());
    }
}

TEST(BoxTriangle, DegenerateTriangle_GivesNoPoints) {
    const ContactBox box = MakeBox({0.0f, 0.0f, 0.2f}, {1.0f, 1.0f, 0.25f});
    const Vector3 a{-5.0f, -5.0f, 0.0f}, b{5.0f, -5.0f, 0.0f}, c{0.0f, 5.0f, 0.0f};
    const Vector3 cases[][3] = {{a, a, c}, {a, b, b}, {c, b, c}, {a, Vector3(0.0f, -5.0f, 0.0f), b}};
    for (const auto& tri : cases) EXPECT_TRUE(Collide(box, tri, kAllEdges).empty());
}

// Two coplanar triangles share the diagonal of a square (edge CA of the first,
// edge AB of the second); a box straddles it. Points on the diagonal appear only
// from a face that marks it as a real edge; the corners inside each triangle
// always do.
TEST(BoxTriangle, SharedEdgeOfCoplanarTriangles_GivesPointsOnlyWhereMarkedReal) {
    const Vector3 first[3] = {{-5.0f, -5.0f, 0.0f}, {5.0f, -5.0f, 0.0f}, {5.0f, 5.0f, 0.0f}};
    const Vector3 second[3] = {{-5.0f, -5.0f, 0.0f}, {5.0f, 5.0f, 0.0f}, {-5.0f, 5.0f, 0.0f}};
    const ContactBox box = MakeBox({0.0f, 0.0f, 0.45f}, {1.0f, 0.5f, 0.5f});
    struct Case {
        uint8_t firstFlags, secondFlags;
        size_t onSeam;   // per triangle
    };
    const Case cases[] = {
        {0, 0, 0},
        {kTriangleEdgeAB | kTriangleEdgeBC, kTriangleEdgeBC | kTriangleEdgeCA, 0},   // every other edge real
        {kTriangleEdgeCA, kTriangleEdgeAB, 2},
        {0xFF, 0xFF, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.firstFlags) << " " << int(c.secondFlags));
        for (int side = 0; side < 2; ++side) {
            const auto points = Collide(box, side == 0 ? first : second, side == 0 ? c.firstFlags : c.secondFlags);
            size_t onSeam = 0, corners = 0;
            for (const MeshContactPoint& p : points) {
                if (std::fabs(p.position.x - p.position.y) < 1e-4f) ++onSeam;
                if (std::fabs(std::fabs(p.position.x) - 1.0f) < 1e-4f) ++corners;
                EXPECT_TRUE(Near(p.normal, {0.0f, 0.0f, 1.0f}));
            }
            EXPECT_EQ(onSeam, c.onSeam);
            EXPECT_EQ(corners, 2u);
            EXPECT_EQ(points.size(), 2u + c.onSeam);
        }
    }
}

// A small triangle wholly under the box face: the clipped polygon is the
// triangle, each corner tagged with its two edges, and a corner stays when the
// face marks either of its edges as real.
TEST(BoxTriangle, TriangleCornerUnderBoxFace_KeptWhenEitherOfItsEdgesIsReal) {
    const Vector3 a{-0.3f, -0.3f, 0.0f}, b{0.3f, -0.3f, 0.0f}, c{0.0f, 0.3f, 0.0f};
    const Vector3 tri[3] = {a, b, c};
    const ContactBox box = MakeBox({0.0f, 0.0f, 0.45f}, {1.0f, 1.0f, 0.5f});
    struct Case {
        uint8_t flags;
        std::vector<Vector3> kept;
    };
    const Case cases[] = {
        {0, {}},
        {kTriangleEdgeAB, {a, b}},
        {kTriangleEdgeBC, {b, c}},
        {kTriangleEdgeCA, {c, a}},
        {kAllEdges, {a, b, c}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.flags));
        ExpectPositions(Collide(box, tri, k.flags), k.kept);
    }
}

// A box whose -x face just reaches (0.1) into a tilted triangle lying beside
// it while the triangle's plane cuts deep into the box. The box axis +x becomes
// the contact normal only when the triangle normal is deeper by the margins
// and the axis does not turn against the triangle normal beyond -0.1; without
// a kept point on that axis the triangle normal is used after all.
TEST(BoxTriangle, BoxAxisChosenOnlyWhenClearlyShallowerAndNotOpposed) {
    const ContactBox box = MakeBox({0.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 2.0f});
    struct Case {
        float tilt;      // triangle normal is (tilt, 0, 1) normalised
        float offset;    // distance of the box centre in front of the plane
        uint8_t flags;
        bool boxAxis;
    };
    const Case cases[] = {
        {0.3f, 0.5f, kAllEdges, true},
        {-0.05f, 0.5f, kAllEdges, true},     // dot with +x about -0.05
        {-0.2f, 0.5f, kAllEdges, false},     // dot about -0.196: opposed
        // Flat: the normal separation is offset - 2 against -0.1 on the axis, so
        // the axis needs offset - 2 + 1.0 < 1.2 x -0.1.
        {0.0f, 0.87f, kAllEdges, true},
        {0.0f, 0.89f, kAllEdges, false},
        {-0.05f, 0.5f, kTriangleEdgeBC | kTriangleEdgeCA, false},   // the axis points lie on edge AB
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tilt << " " << c.offset << " " << int(c.flags));
        const float length = std::sqrt(c.tilt * c.tilt + 1.0f);
        auto z = [&](float x) { return -c.offset * length - c.tilt * x; };
        const Vector3 tri[3] = {{-1.9f, -6.0f, z(-1.9f)}, {-1.9f, 6.0f, z(-1.9f)}, {-8.0f, 0.0f, z(-8.0f)}};
        const auto points = Collide(box, tri, c.flags);
        ASSERT_FALSE(points.empty());
        const Vector3 triangleNormal{c.tilt / length, 0.0f, 1.0f / length};
        for (const MeshContactPoint& p : points) {
            if (c.boxAxis) {
                EXPECT_TRUE(Near(p.normal, {1.0f, 0.0f, 0.0f}));
                EXPECT_NEAR(p.depth, -0.1f, 1e-5f);
                EXPECT_NEAR(p.position.x, -1.9f, 1e-5f);
            } else {
                EXPECT_TRUE(Near(p.normal, triangleNormal));
            }
        }
        if (c.boxAxis) {
            ExpectPositions(points, {{-1.9f, 2.0f, z(-1.9f)}, {-1.9f, -2.0f, z(-1.9f)}});
        }
    }
}

// The box features named by the face corners follow the documented numbering:
// corner i's leaving edge is corner i + 1's arriving edge, and it is the box
// edge between those two corners.
TEST(BoxTriangle, SelectBoxFace_GivesTheFaceOpposedToTheNormalWithItsEdges) {
    BoxTriangleCollider collider;
    collider.m_halfExtents = Vector3(1.0f, 2.0f, 3.0f);
    const Vector3 normals[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {0.3f, -0.2f, -0.9f}};
    for (const Vector3& n : normals) {
        SCOPED_TRACE(testing::Message() << n.x << " " << n.y << " " << n.z);
        collider.m_contactNormal = n;
        ClipVertex face[4];
        collider.SelectBoxFace(face);
        int axis = 2;
        if (std::fabs(n.x) > std::fabs(n.y) && std::fabs(n.x) > std::fabs(n.z))
            axis = 0;
        else if (std::fabs(n.y) > std::fabs(n.z))
            axis = 1;
        const float want = -(qel::Vector3Component(n, axis) > 0 ? 1.0f : -1.0f) *
                           qel::Vector3Component(collider.m_halfExtents, axis);
        for (int i = 0; i < 4; ++i) {
            const ClipVertex& p = face[i];
            const ClipVertex& q = face[(i + 1) % 4];
            EXPECT_EQ(qel::Vector3Component(p.position, axis), want);
            EXPECT_EQ(p.feature[kClipSideBox][1], q.feature[kClipSideBox][0]);
            EXPECT_EQ(p.feature[kClipSideTriangle][0], -1);
            EXPECT_EQ(p.feature[kClipSideTriangle][1], -1);
            int along = -1, differing = 0;
            for (int k = 0; k < 3; ++k) {
                if (qel::Vector3Component(p.position, k) != qel::Vector3Component(q.position, k)) {
                    along = k;
                    ++differing;
                }
            }
            ASSERT_EQ(differing, 1);
            const int next = (along + 1) % 3, after = (along + 2) % 3;
            const int id = 4 * along + (qel::Vector3Component(p.position, next) > 0 ? 1 : 0) +
                           (qel::Vector3Component(p.position, after) > 0 ? 2 : 0);
            EXPECT_EQ(p.feature[kClipSideBox][1], id);
        }
    }
}

// Clip against x <= 1 with feature 16 on the triangle side; input features sit
// on the box side as (arriving, leaving) edges, so where the plane's id lands and
// which neighbour's features a crossing inherits are both visible.
TEST(ClipPolygonAgainstPlane, KeepsInsideVerticesAndTagsCrossings) {
    struct V {
        float x, y;
        int16_t box0, box1, tri0, tri1;
    };
    struct Case {
        const char* name;
        std::vector<V> in;
        std::vector<V> out;
    };
    const Case cases[] = {
        {"all inside: starts with the last vertex",
         {{0, 0, 3, 0, -1, -1}, {0.5f, 0, 0, 1, -1, -1}, {0.5f, 0.5f, 1, 2, -1, -1}, {0, 0.5f, 2, 3, -1, -1}},
         {{0, 0.5f, 2, 3, -1, -1}, {0, 0, 3, 0, -1, -1}, {0.5f, 0, 0, 1, -1, -1}, {0.5f, 0.5f, 1, 2, -1, -1}}},
        {"all outside", {{2, 0, 2, 0, -1, -1}, {3, 0, 0, 1, -1, -1}, {3, 1, 1, 2, -1, -1}}, {}},
        {"crossing",
         {{0, 0, 3, 0, -1, -1}, {2, 0, 0, 1, -1, -1}, {2, 1, 1, 2, -1, -1}, {0, 1, 2, 3, -1, -1}},
         {{0, 1, 2, 3, -1, -1}, {0, 0, 3, 0, -1, -1}, {1, 0, 0, -1, -1, 16}, {1, 1, -1, 2, 16, -1}}},
        {"a vertex on the plane counts as inside and adds no crossing",
         {{1, 0, 2, 0, -1, -1}, {2, 0, 0, 1, -1, -1}, {2, 1, 1, 2, -1, -1}},
         {{1, 0, 2, 0, -1, -1}}},
        {"a zigzag crossing four times still gains one vertex at most",
         {{0, 0, 3, 0, -1, -1}, {2, 0, 0, 1, -1, -1}, {0, 1, 1, 2, -1, -1}, {2, 1, 2, 3, -1, -1}},
         {{1, 0.5f, -1, 3, 16, -1}, {0, 0, 3, 0, -1, -1}, {1, 0, 0, -1, -1, 16}, {1, 0.5f, -1, 1, 16, -1},
          {0, 1, 1, 2, -1, -1}}},
        {"segment leaving", {{0, 0, 5, 6, 8, 32}, {2, 0, 7, 9, 16, 8}}, {{0, 0, 5, 6, 8, 32}, {1, 0, 6, -1, 32, 16}}},
        {"segment entering", {{2, 0, 5, 6, 8, 32}, {0, 0, 7, 9, 32, 8}}, {{1, 0, -1, 7, 16, 32}, {0, 0, 7, 9, 32, 8}}},
        {"segment outside", {{2, 0, 5, 6, 8, 32}, {3, 0, 7, 9, 16, 8}}, {}},
        {"point inside", {{0.5f, 3, 1, 2, 8, 16}}, {{0.5f, 3, 1, 2, 8, 16}}},
        {"point outside", {{1.5f, 3, 1, 2, 8, 16}}, {}},
    };
    auto make = [](const V& v) {
        ClipVertex c;
        c.position = Vector3(v.x, v.y, 0.0f);
        c.feature[kClipSideBox][0] = v.box0;
        c.feature[kClipSideBox][1] = v.box1;
        c.feature[kClipSideTriangle][0] = v.tri0;
        c.feature[kClipSideTriangle][1] = v.tri1;
        return c;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ClipVertex> in;
        for (const V& v : c.in) in.push_back(make(v));
        std::vector<ClipVertex> out(in.size() + 1);
        const int32_t n = ClipPolygonAgainstPlane(out.data(), in.data(), static_cast<int32_t>(in.size()),
                                                  Vector3(1.0f, 0.0f, 0.0f), 1.0f, 16, kClipSideTriangle);
        ASSERT_EQ(n, static_cast<int32_t>(c.out.size()));
        for (int32_t i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            const ClipVertex want = make(c.out[i]);
            EXPECT_TRUE(Near(out[i].position, want.position, 1e-6f));
            EXPECT_EQ(out[i].feature[kClipSideBox][0], want.feature[kClipSideBox][0]);
            EXPECT_EQ(out[i].feature[kClipSideBox][1], want.feature[kClipSideBox][1]);
            EXPECT_EQ(out[i].feature[kClipSideTriangle][0], want.feature[kClipSideTriangle][0]);
            EXPECT_EQ(out[i].feature[kClipSideTriangle][1], want.feature[kClipSideTriangle][1]);
        }
    }
}

}  // namespace
