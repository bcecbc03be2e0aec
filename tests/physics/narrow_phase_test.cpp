// The narrow phase: the pair table and its dispatch, the primitive contact
// tests, box against box and box against capsule.
#include <gtest/gtest.h>

#include <cmath>

#include "core/math/quat.h"
#include "physics/box_box.h"
#include "physics/geom.h"
#include "physics/geometry.h"
#include "physics/narrow_phase.h"

using qel::Vector3;

namespace {

constexpr float kTol = 1e-4f;

void ExpectVec(const Vector3& v, float x, float y, float z, float tol = kTol) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

qel::Quat AboutAxis(const Vector3& axis, float degrees) {
    qel::Quat q;
    qel::QuatFromAxisAngle(q, axis, degrees * 3.14159265f / 180.0f);
    return q;
}

Geometry Sphere(float r, const Vector3& at) {
    Geometry g;
    g.Init();
    g.InitSphere(r, at);
    return g;
}

Geometry Box(const Vector3& edges, const Vector3& at, const qel::Quat& q = qel::kQuatIdentity) {
    Geometry g;
    g.Init();
    g.InitBox(edges, at, q);
    return g;
}

Geometry Plane(const Vector3& n, float w) {
    Geometry g;
    g.Init();
    g.InitPlane(Vector3(n.x, n.y, n.z, w));
    return g;
}

}  // namespace

TEST(NarrowPhase, TheTableRoutesEitherOrderWithOppositeNormals) {
    const Geometry sphere = Sphere(1.0f, Vector3(0, 0, 1.5f));
    const Geometry box = Box(Vector3(2, 2, 2), Vector3(0, 0, 0));
    ContactPoint ab[4], ba[4];
    ab[0].feature = ba[0].feature = 7;
    ASSERT_EQ(CollideGeometries(ab, 4, sphere, box), 1);
    ASSERT_EQ(CollideGeometries(ba, 4, box, sphere), 1);
    ExpectVec(ab[0].normal, 0, 0, -1);
    ExpectVec(ba[0].normal, 0, 0, 1);
    ExpectVec(ab[0].position, ba[0].position.x, ba[0].position.y, ba[0].position.z);
    EXPECT_FLOAT_EQ(ab[0].depth, ba[0].depth);
    EXPECT_NEAR(ab[0].depth, -0.5f, kTol);
    EXPECT_EQ(ab[0].feature, 0xFFFFu);
    EXPECT_EQ(ba[0].feature, 0xFFFFu);

    const Geometry p1 = Plane(Vector3(0, 0, 1), 0.0f), p2 = Plane(Vector3(0, 0, 1), 1.0f);
    EXPECT_EQ(CollideGeometries(ab, 4, p1, p2), 0) << "plane against plane has no function";
    EXPECT_EQ(GetNarrowPhaseTable().entries[Geometry::kTypePlane][Geometry::kTypePlane].function, nullptr);
    // Every mixed entry is the mirror of its partner.
    const NarrowPhaseTable& t = GetNarrowPhaseTable();
    for (int a = 0; a < 5; ++a)
        for (int b = 0; b < 5; ++b)
            if (a != b && t.entries[a][b].function != nullptr) {
                EXPECT_EQ(t.entries[a][b].function, t.entries[b][a].function) << a << "," << b;
                EXPECT_NE(t.entries[a][b].swap, t.entries[b][a].swap) << a << "," << b;
            }
    // A filled entry is left alone.
    NarrowPhaseTable custom;
    custom.entries[0][0].function = &ContactSphereSphere;
    InitNarrowPhaseTable(custom);
    EXPECT_EQ(custom.entries[0][0].function, &ContactSphereSphere);
    EXPECT_EQ(custom.entries[0][1].function, &ContactBoxCapsule);
}

TEST(NarrowPhase, PairFunctionsNeverWritePastTheCapacity) {
    // A box resting flat on a box gives four points, a plane four, a capsule
    // two: each is cut to the room offered and the record after it is untouched.
    const Geometry lower = Box(Vector3(2, 2, 2), Vector3(0, 0, 0));
    const Geometry upper = Box(Vector3(2, 2, 2), Vector3(0, 0, 1.9f));
    const Geometry ground = Plane(Vector3(0, 0, 1), 1.5f);
    Geometry capsule;
    capsule.Init();
    capsule.InitCapsule(0.5f, 1.0f, Vector3(0, 0, 1.4f), AboutAxis(Vector3(0, 1, 0), 90.0f));
    struct Case {
        const Geometry* a;
        const Geometry* b;
        int full;
    } cases[] = {{&lower, &upper, 4}, {&lower, &ground, 4}, {&ground, &lower, 4}, {&lower, &capsule, 2}, {&capsule, &lower, 2}};
    for (const Case& c : cases) {
        ContactPoint out[5];
        EXPECT_EQ(CollideGeometries(out, 4, *c.a, *c.b), c.full);
        for (int cap = 0; cap < c.full; ++cap) {
            ContactPoint guard[5];
            guard[cap].depth = 99.0f;
            EXPECT_EQ(CollideGeometries(guard, cap, *c.a, *c.b), cap);
            EXPECT_EQ(guard[cap].depth, 99.0f) << "capacity " << cap;
        }
    }
}

TEST(NarrowPhase, SphereAgainstBox) {
    ContactPoint c;
    // Centre exactly on the +x face: the inside branch, pushed through that face.
    ASSERT_EQ(CollideSphereBox(c, Vector3(1, 0, 0), 0.5f, Vector3(), qel::kQuatIdentity, Vector3(1, 1, 1)), 1);
    EXPECT_NEAR(c.depth, -0.5f, kTol);
    ExpectVec(c.normal, -1, 0, 0);
    ExpectVec(c.position, 1, 0, 0);
    // Equally far from +x and +y: x wins.
    ASSERT_EQ(CollideSphereBox(c, Vector3(0.5f, 0.5f, 0), 0.25f, Vector3(), qel::kQuatIdentity, Vector3(1, 1, 1)), 1);
    ExpectVec(c.normal, -1, 0, 0);
    EXPECT_NEAR(c.depth, -0.75f, kTol);
    // Outside a turned box: the surface point and the normal toward the box.
    const qel::Quat q = AboutAxis(Vector3(0, 0, 1), 90.0f);
    ASSERT_EQ(CollideSphereBox(c, Vector3(0, 2.5f, 0), 1.0f, Vector3(), q, Vector3(2, 1, 1)), 1);
    ExpectVec(c.position, 0, 2, 0);
    ExpectVec(c.normal, 0, -1, 0);
    EXPECT_NEAR(c.depth, -0.5f, kTol);
    EXPECT_EQ(CollideSphereBox(c, Vector3(0, 3.1f, 0), 1.0f, Vector3(), q, Vector3(2, 1, 1)), 0);
}

TEST(NarrowPhase, CapsuleSphereSpheresAndCapsules) {
    ContactPoint c;
    // Centre on the axis: normal (1, 0, 0), depth minus both radii.
    ASSERT_EQ(CollideCapsuleSphere(c, Vector3(0, 0, -1), Vector3(0, 0, 1), 0.5f, Vector3(0, 0, 0.3f), 0.25f), 1);
    ExpectVec(c.normal, 1, 0, 0);
    EXPECT_NEAR(c.depth, -0.75f, kTol);
    // Exactly touching.
    ASSERT_EQ(CollideCapsuleSphere(c, Vector3(0, 0, -1), Vector3(0, 0, 1), 0.5f, Vector3(1, 0, 0), 0.5f), 1);
    EXPECT_EQ(c.depth, 0.0f);
    ExpectVec(c.position, 0.5f, 0, 0);
    EXPECT_EQ(CollideCapsuleSphere(c, Vector3(0, 0, -1), Vector3(0, 0, 1), 0.5f, Vector3(1.01f, 0, 0), 0.5f), 0);
    // Past the end: the cap.
    ASSERT_EQ(CollideCapsuleSphere(c, Vector3(0, 0, -1), Vector3(0, 0, 1), 0.5f, Vector3(0, 0, 2.2f), 1.0f), 1);
    ExpectVec(c.normal, 0, 0, 1);
    EXPECT_NEAR(c.depth, -0.3f, kTol);

    ASSERT_EQ(CollideSphereSphere(c, Vector3(0, 0, 0), 1.0f, Vector3(0, 1.5f, 0), 1.0f), 1);
    ExpectVec(c.normal, 0, 1, 0);
    EXPECT_NEAR(c.depth, -0.5f, kTol);
    ExpectVec(c.position, 0, 0.75f, 0);
    ASSERT_EQ(CollideSphereSphere(c, Vector3(2, 2, 2), 1.0f, Vector3(2, 2, 2), 1.0f), 1);
    ExpectVec(c.normal, 1, 0, 0);
    ASSERT_EQ(CollideCapsuleCapsule(c, Vector3(-1, 0, 0), Vector3(1, 0, 0), 0.5f, Vector3(0, -1, 0.8f), Vector3(0, 1, 0.8f),
                                    0.5f),
              1);
    ExpectVec(c.normal, 0, 0, 1);
    EXPECT_NEAR(c.depth, -0.2f, kTol);
    ExpectVec(c.position, 0, 0, 0.4f);
}

TEST(NarrowPhase, PlanesAgainstBoxesSpheresCapsulesAndShapes) {
    ContactPoint c[4];
    // A box sunk 0.25 into the ground: the four bottom corners.
    ASSERT_EQ(CollideBoxPlane(c, Vector3(0, 0, 0.75f), qel::kQuatIdentity, Vector3(1, 1, 1), Vector3(0, 0, 1), 0.0f), 4);
    for (const ContactPoint& p : c) {
        EXPECT_NEAR(p.depth, -0.25f, kTol);
        ExpectVec(p.normal, 0, 0, -1);
        EXPECT_NEAR(p.position.z, -0.25f, kTol);
    }
    // Tilted: only the corners below the plane.
    EXPECT_EQ(CollideBoxPlane(c, Vector3(0, 0, 1.2f), AboutAxis(Vector3(0, 1, 0), 30.0f), Vector3(1, 1, 1),
                              Vector3(0, 0, 1), 0.0f),
              2);
    ASSERT_EQ(CollideSpherePlane(c[0], Vector3(0, 0, 0.5f), 1.0f, Vector3(0, 0, 1), 0.0f), 1);
    EXPECT_NEAR(c[0].depth, -0.5f, kTol);
    ExpectVec(c[0].position, 0, 0, -0.5f);
    EXPECT_EQ(CollideSpherePlane(c[0], Vector3(0, 0, 1.01f), 1.0f, Vector3(0, 0, 1), 0.0f), 0);
    EXPECT_EQ(CollideCapsulePlane(c, Vector3(0, 0, 0.3f), Vector3(0, 0, 3), 0.5f, Vector3(0, 0, 1), 0.0f), 1);
    EXPECT_NEAR(c[0].depth, -0.2f, kTol);

    // A shape straddling the plane touches it; wholly above or below, no contact.
    Geometry plane = Plane(Vector3(0, 0, 1), 0.0f);
    qel::GeomBox shape(Vector3(1, 1, 1));
    Geometry g;
    g.Init();
    g.InitShape(&shape, Vector3(0, 0, 0.5f), qel::kQuatIdentity);
    ASSERT_EQ(CollideShapePlane(c[0], g, plane), 1);
    EXPECT_NEAR(c[0].depth, -0.5f, kTol);
    ExpectVec(c[0].normal, 0, 0, -1);
    ExpectVec(c[0].position, 1, 1, -0.25f);
    for (float z : {1.5f, -1.5f}) {
        g.worldPosition = Vector3(0, 0, z);
        EXPECT_EQ(CollideShapePlane(c[0], g, plane), 0) << z;
    }
}

TEST(NarrowPhase, ClosestPointsOnSegmentsAndBoxes) {
    Vector3 p, n;
    float t = -1.0f;
    EXPECT_NEAR(ClosestPointOnSegment(&t, &p, Vector3(5, 1, 0), Vector3(0, 0, 0), Vector3(2, 0, 0)), 10.0f, kTol);
    EXPECT_EQ(t, 1.0f);
    EXPECT_NEAR(ClosestPointOnSegment(&t, nullptr, Vector3(1, 1, 0), Vector3(3, 3, 3), Vector3(3, 3, 3)), 17.0f, kTol);
    EXPECT_EQ(t, 0.0f) << "a point segment";
    // A point inside: itself, 0, (1, 0, 0).
    EXPECT_EQ(ClosestPointOnBox(p, n, Vector3(0.2f, 0.3f, -0.1f), Vector3(), qel::kQuatIdentity, Vector3(1, 1, 1)), 0.0f);
    ExpectVec(p, 0.2f, 0.3f, -0.1f);
    ExpectVec(n, 1, 0, 0);
    // Off an edge: the sum of the two faces.
    EXPECT_NEAR(ClosestPointOnBox(p, n, Vector3(2, 2, 0), Vector3(), qel::kQuatIdentity, Vector3(1, 1, 1)), 2.0f, kTol);
    ExpectVec(p, 1, 1, 0);
    ExpectVec(n, 0.70710678f, 0.70710678f, 0);
    EXPECT_NEAR(ClampToBox(p, Vector3(-3, 0.5f, 4), Vector3(-1, -1, -1), Vector3(1, 1, 1)), 13.0f, kTol);
    ExpectVec(p, -1, 0.5f, 1);
}

TEST(BoxBox, FaceContactsOfStackedCubes) {
    const Vector3 h(1, 1, 1);
    struct Case {
        float dz;
        float depth;
    } cases[] = {{1.9f, -0.1f}, {2.0f, 0.0f}};
    for (const Case& cs : cases) {
        ContactPoint c[4];
        int32_t code = 0;
        ASSERT_EQ(CollideBoxBox(c, h, h, Vector3(), Vector3(0, 0, cs.dz), qel::kQuatIdentity, qel::kQuatIdentity, &code), 4);
        EXPECT_EQ(code, 3);
        for (const ContactPoint& p : c) {
            ExpectVec(p.normal, 0, 0, 1);
            EXPECT_NEAR(p.depth, cs.depth, kTol);
            EXPECT_NEAR(std::fabs(p.position.x), 1.0f, kTol);
            EXPECT_NEAR(std::fabs(p.position.y), 1.0f, kTol);
            EXPECT_NEAR(p.position.z, 1.0f, kTol) << "on the lower cube's top face";
        }
    }
    ContactPoint c[4];
    EXPECT_EQ(CollideBoxBox(c, h, h, Vector3(), Vector3(0, 0, 2.01f), qel::kQuatIdentity, qel::kQuatIdentity), 0);
    // Coincident cubes: the first axis stays chosen and faces -x.
    int32_t code = 0;
    ASSERT_EQ(CollideBoxBox(c, h, h, Vector3(), Vector3(), qel::kQuatIdentity, qel::kQuatIdentity, &code), 4);
    EXPECT_EQ(code, 1);
    for (const ContactPoint& p : c) {
        ExpectVec(p.normal, -1, 0, 0);
        EXPECT_NEAR(p.depth, -2.0f, kTol);
        EXPECT_NEAR(p.position.x, -1.0f, kTol);
    }
}

TEST(BoxBox, ARotatedCubeOnACubeKeepsFourOfTheOctagon) {
    const Vector3 h(1, 1, 1);
    ContactPoint c[4];
    int32_t code = 0;
    const int32_t n = CollideBoxBox(c, h, h, Vector3(), Vector3(0, 0, 1.9f), qel::kQuatIdentity,
                                    AboutAxis(Vector3(0, 0, 1), 45.0f), &code);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(code, 3);
    for (const ContactPoint& p : c) {
        EXPECT_NEAR(p.position.z, 1.0f, kTol);
        EXPECT_NEAR(p.depth, -0.1f, kTol);
        // Every kept point is a vertex of the octagon: on the lower cube's outline.
        EXPECT_TRUE(std::fabs(std::fabs(p.position.x) - 1.0f) < kTol || std::fabs(std::fabs(p.position.y) - 1.0f) < kTol);
    }
}

TEST(BoxBox, EdgeContacts) {
    // Crossed edges: one box turned about x, the other about y, meeting edge to edge.
    const Vector3 h(1, 1, 1);
    const float reach = std::sqrt(2.0f);
    ContactPoint c[4];
    int32_t code = 0;
    ASSERT_EQ(CollideBoxBox(c, h, h, Vector3(), Vector3(0, 0, 2.0f * reach - 0.1f), AboutAxis(Vector3(1, 0, 0), 45.0f),
                            AboutAxis(Vector3(0, 1, 0), 45.0f), &code),
              1);
    EXPECT_GE(code, 7);
    ExpectVec(c[0].normal, 0, 0, 1, 1e-3f);
    EXPECT_NEAR(c[0].depth, -0.1f, 1e-3f);
    ExpectVec(c[0].position, 0, 0, reach - 0.05f, 1e-3f);

    // Parallel lines: alpha 0 and beta the projection on line B.
    const Vector3 m = LineClosestApproachMidpoint(Vector3(0, 0, 1), Vector3(1, 0, 0), Vector3(3, 0, 0), Vector3(1, 0, 0));
    ExpectVec(m, 0, 0, 0.5f);
    const Vector3 x = LineClosestApproachMidpoint(Vector3(0, 0, 1), Vector3(1, 0, 0), Vector3(2, 5, 0), Vector3(0, 1, 0));
    ExpectVec(x, 2, 0, 0.5f);
}

TEST(BoxBox, PolygonClip) {
    const Vector3 square[4] = {Vector3(-1, -1, 0), Vector3(1, -1, 0), Vector3(1, 1, 0), Vector3(-1, 1, 0)};
    Vector3 out[5];
    // Corner cut: five vertices, starting with the last input vertex.
    const int32_t n = ClipPolygonToPlane(out, square, 4, Vector3(0.70710678f, 0.70710678f, 0), 0.70710678f);
    ASSERT_EQ(n, 5);
    ExpectVec(out[0], -1, 1, 0);
    Vector3 seg[3];
    const Vector3 line[2] = {Vector3(-2, 0, 0), Vector3(2, 0, 0)};
    ASSERT_EQ(ClipPolygonToPlane(seg, line, 2, Vector3(1, 0, 0), 1.0f), 2);
    ExpectVec(seg[1], 1, 0, 0);
    EXPECT_EQ(ClipPolygonToPlane(seg, line, 1, Vector3(1, 0, 0), -3.0f), 0);
}

TEST(BoxCapsule, FlatOnTopGivesTwoPointsUnderTheEnds) {
    const Vector3 h(2, 2, 1);
    const float r = 0.5f;
    ContactPoint c[2];
    int32_t code = -2;
    const Vector3 s(-1, 0.5f, 1.4f), e(1, 0.5f, 1.4f);
    ASSERT_EQ(CollideBoxCapsule(c, Vector3(), qel::kQuatIdentity, h, s, e, r, &code), 2);
    EXPECT_EQ(code, 2);
    for (int i = 0; i < 2; ++i) {
        ExpectVec(c[i].normal, 0, 0, 1);
        EXPECT_NEAR(c[i].depth, 1.4f - 1.0f - r, kTol);
        EXPECT_NEAR(c[i].position.z, 1.0f, kTol);
    }
    EXPECT_NEAR(c[0].position.x, -1.0f, kTol);
    EXPECT_NEAR(c[1].position.x, 1.0f, kTol);
    // Crossing the +x edge: the clip keeps the part inside the outline, the
    // second point sits on the border.
    ASSERT_EQ(CollideBoxCapsule(c, Vector3(), qel::kQuatIdentity, h, Vector3(1, 0, 1.4f), Vector3(3, 0, 1.4f), r, &code),
              2);
    EXPECT_EQ(code, 2);
    EXPECT_NEAR(c[1].position.x, 2.0f, kTol);
    // A face case that clips everything away falls back to the nearer end.
    ASSERT_EQ(CollideBoxCapsule(c, Vector3(), qel::kQuatIdentity, h, Vector3(2.2f, 0, 1.2f), Vector3(4, 0, 1.2f), r, &code),
              1);
    EXPECT_EQ(code, 0);
    ExpectVec(c[0].position, 2, 0, 1);
    EXPECT_NEAR(c[0].normal.x, 0.70710678f, kTol);
    // Moved into world space with the box.
    const qel::Quat q = AboutAxis(Vector3(0, 0, 1), 90.0f);
    ASSERT_EQ(CollideBoxCapsule(c, Vector3(10, 0, 0), q, h, Vector3(10, -1, 1.4f), Vector3(10, 1, 1.4f), r), 2);
    EXPECT_NEAR(c[0].position.x, 10.0f, kTol);
    ExpectVec(c[0].normal, 0, 0, 1);
}

TEST(BoxCapsule, DegenerateAndParallelSegments) {
    const Vector3 h(1, 1, 1);
    ContactPoint c[2], s;
    int32_t code = 0;
    // Length 0: a sphere at the start, normal from the box toward it.
    ASSERT_EQ(CollideBoxCapsule(c, Vector3(), qel::kQuatIdentity, h, Vector3(0, 0, 1.3f), Vector3(0, 0, 1.3f), 0.5f, &code),
              1);
    EXPECT_EQ(code, -1);
    ASSERT_EQ(CollideSphereBox(s, Vector3(0, 0, 1.3f), 0.5f, Vector3(), qel::kQuatIdentity, h), 1);
    ExpectVec(c[0].normal, 0, 0, 1);
    EXPECT_FLOAT_EQ(c[0].depth, s.depth);
    // A segment parallel to x: the x edge axis has length 0 and is never chosen.
    ASSERT_GT(CollideBoxCapsule(c, Vector3(), qel::kQuatIdentity, h, Vector3(-0.5f, 1.2f, 1.2f), Vector3(0.5f, 1.2f, 1.2f),
                                0.5f, &code),
              0);
    EXPECT_NE(code, 3);
    // Shallow touch over a corner region resolves on a face axis.
    ASSERT_GT(CollideBoxCapsule(c, Vector3(), qel::kQuatIdentity, h, Vector3(0.9f, 0.9f, 1.3f), Vector3(0.9f, 0.9f, 4.0f),
                                0.5f, &code),
              0);
    EXPECT_EQ(code, 2);
    // Separated.
    EXPECT_EQ(CollideBoxCapsule(c, Vector3(), qel::kQuatIdentity, h, Vector3(-1, 0, 1.6f), Vector3(1, 0, 1.6f), 0.5f), 0);
}
