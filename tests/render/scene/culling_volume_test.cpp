#include "render/scene/culling_volume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using qel::CullingVolume;
using qel::Matrix4;
using qel::Vector3;

CullingVolume Sphere(const Vector3& centre, float radius) {
    CullingVolume v;
    v.kind = qel::kCullingVolumeSphere;
    v.rows[0] = Vector3(centre.x, centre.y, centre.z, radius);
    return v;
}

// Fills the cone's derived-constant slots with markers: no routine here may touch them.
CullingVolume Cone(const Vector3& origin, const Vector3& axis, float farRadius, float length, float nearRadius) {
    CullingVolume v;
    v.kind = qel::kCullingVolumeCone;
    v.rows[0] = Vector3(origin.x, origin.y, origin.z, 0.0f);
    v.rows[1] = Vector3(axis.x, axis.y, axis.z, length);
    v.rows[2] = Vector3(farRadius, length, nearRadius, 11.0f);
    v.rows[3] = Vector3(12.0f, 13.0f, 14.0f, 15.0f);
    v.rows[4] = Vector3(16.0f, 17.0f, 18.0f, 19.0f);
    return v;
}

CullingVolume Capsule(const Vector3& start, const Vector3& axis, float radius, float length) {
    CullingVolume v;
    v.kind = qel::kCullingVolumeCapsule;
    v.rows[0] = Vector3(start.x, start.y, start.z, 0.0f);
    v.rows[1] = axis;
    v.rows[2] = Vector3(radius, length, 0.0f, 0.0f);
    return v;
}

CullingVolume Box(const Vector3& a0, const Vector3& a1, const Vector3& a2, const Vector3& centre) {
    CullingVolume v;
    v.kind = qel::kCullingVolumeOrientedBox;
    v.rows[0] = a0;
    v.rows[1] = a1;
    v.rows[2] = a2;
    v.rows[3] = centre;
    return v;
}

CullingVolume OfKind(uint32_t kind) {
    CullingVolume v;
    v.kind = kind;
    for (int i = 0; i < 5; ++i) v.rows[i] = Vector3(1.5f + i, -2.0f * i, 3.25f, 7.0f + i);
    return v;
}

bool SameBits(const CullingVolume& a, const CullingVolume& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

Vector3 Transformed(const Matrix4& m, const Vector3& p) {
    Vector3 out;
    qel::Matrix4TransformPoint(out, m, p);
    return out;
}

// A rotation about all three axes followed by a translation.
Matrix4 RotatedAndMoved() {
    Matrix4 m;
    qel::Matrix4BuildRotationXYZ(m, Vector3(0.4f, -1.1f, 2.3f));
    qel::Matrix4SetTranslation(m, Vector3(10.0f, -4.0f, 2.5f));
    return m;
}

const Vector3 kUnitX(1.0f, 0.0f, 0.0f);
const Vector3 kUnitZ(0.0f, 0.0f, 1.0f);

struct PointCase {
    const char* what;
    CullingVolume volume;
    Vector3 point;
    bool inside;
};

TEST(CullingVolume, ContainsPoint_SurfacesAndEdgesByKind) {
    const CullingVolume sphere = Sphere(Vector3(1.0f, 2.0f, 3.0f), 2.0f);
    const CullingVolume box = Box(Vector3(2.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 0.0f, 3.0f),
                                  Vector3(0.0f, 0.0f, 0.0f));
    const CullingVolume capsule = Capsule(Vector3(0.0f, 0.0f, 0.0f), kUnitX, 1.0f, 4.0f);
    const CullingVolume cone = Cone(Vector3(0.0f, 0.0f, 0.0f), kUnitZ, 2.0f, 4.0f, 1.0f);
    const CullingVolume pointedCone = Cone(Vector3(0.0f, 0.0f, 0.0f), kUnitZ, 2.0f, 4.0f, 0.0f);
    const std::vector<PointCase> cases = {
        {"sphere centre", sphere, Vector3(1.0f, 2.0f, 3.0f), true},
        {"sphere surface", sphere, Vector3(1.0f, 2.0f, 5.0f), true},
        {"sphere just beyond", sphere, Vector3(1.0f, 2.0f, 5.001f), false},
        {"box centre", box, Vector3(0.0f, 0.0f, 0.0f), true},
        {"box x face", box, Vector3(2.0f, 0.0f, 0.0f), false},
        {"box y face", box, Vector3(0.0f, -1.0f, 0.0f), false},
        {"box z face", box, Vector3(0.0f, 0.0f, 3.0f), false},
        {"box near a corner", box, Vector3(1.99f, 0.99f, -2.99f), true},
        {"capsule mantle", capsule, Vector3(2.0f, 1.0f, 0.0f), false},
        {"capsule inside mantle", capsule, Vector3(2.0f, 0.999f, 0.0f), true},
        {"capsule end cap surface", capsule, Vector3(5.0f, 0.0f, 0.0f), false},
        {"capsule inside end cap", capsule, Vector3(4.9f, 0.0f, 0.0f), true},
        {"capsule start cap surface", capsule, Vector3(-1.0f, 0.0f, 0.0f), false},
        {"capsule inside start cap", capsule, Vector3(-0.5f, 0.3f, 0.0f), true},
        {"cone origin, near radius 1", cone, Vector3(0.0f, 0.0f, 0.0f), true},
        {"cone origin, pointed", pointedCone, Vector3(0.0f, 0.0f, 0.0f), false},
        {"cone at t = length", cone, Vector3(0.0f, 0.0f, 4.0f), false},
        {"cone behind origin", cone, Vector3(0.0f, 0.0f, -0.001f), false},
        {"cone mantle at t = 2", cone, Vector3(1.5f, 0.0f, 2.0f), false},
        {"cone inside mantle at t = 2", cone, Vector3(0.0f, 1.49f, 2.0f), true},
        {"cone near disc rim", cone, Vector3(1.0f, 0.0f, 0.0f), false},
        {"empty", OfKind(qel::kCullingVolumeEmpty), Vector3(1.5f, 0.0f, 3.25f), false},
        {"unbounded", OfKind(qel::kCullingVolumeUnbounded), Vector3(1e30f, -1e30f, 0.0f), true},
        {"boxed cone", OfKind(qel::kCullingVolumeBoxedCone), Vector3(1e30f, 0.0f, 0.0f), true},
        {"boxed cylinder", OfKind(qel::kCullingVolumeBoxedCylinder), Vector3(1e30f, 0.0f, 0.0f), true},
        {"unknown kind 7", OfKind(7), Vector3(-1e30f, 0.0f, 0.0f), true},
        {"unknown kind 0xFFFFFFFF", OfKind(0xFFFFFFFFu), Vector3(0.0f, 0.0f, 1e30f), true},
    };
    for (const PointCase& c : cases)
        EXPECT_EQ(qel::CullingVolumeContainsPoint(c.volume, c.point), c.inside) << c.what;
}

// Close enough to the axis line (squared cross product of the segment and the
// offset below 2^-23) the point is its own closest point, however thin the capsule.
TEST(CullingVolume, ContainsPoint_CapsuleTakesPointsOnTheAxisLineAsOnIt) {
    const CullingVolume thin = Capsule(Vector3(0.0f, 0.0f, 0.0f), kUnitX, 1e-5f, 4.0f);
    // |(4,0,0) x (-2,-5e-5,0)|^2 = 4e-8: on the line, although 5e-5 from the axis.
    EXPECT_TRUE(qel::CullingVolumeContainsPoint(thin, Vector3(2.0f, 5e-5f, 0.0f)));
    // |(4,0,0) x (-2,-1e-4,0)|^2 = 1.6e-7: off the line, and 1e-4 is beyond the radius.
    EXPECT_FALSE(qel::CullingVolumeContainsPoint(thin, Vector3(2.0f, 1e-4f, 0.0f)));
    // The rule holds only between the ends: beyond them the caps decide.
    EXPECT_FALSE(qel::CullingVolumeContainsPoint(thin, Vector3(4.0f + 2e-5f, 0.0f, 0.0f)));
    EXPECT_FALSE(qel::CullingVolumeContainsPoint(thin, Vector3(-2e-5f, 0.0f, 0.0f)));

    // A slanted axis whose foot of the perpendicular rounds: points on the line stay inside.
    const float k = 1.0f / std::sqrt(3.0f);
    const Vector3 axis(k, k, k);
    const CullingVolume slanted = Capsule(Vector3(1.0f, -2.0f, 0.5f), axis, 1e-6f, 9.0f);
    for (float t : {0.7f, 3.3f, 8.1f}) {
        const Vector3 onLine = slanted.rows[0] + axis * t;
        EXPECT_TRUE(qel::CullingVolumeContainsPoint(slanted, onLine)) << t;
    }
}

TEST(CullingVolume, Transform_ScaleDoesNotReachRadiusOrLength) {
    Matrix4 scale;
    qel::Matrix4MakeScale(scale, Vector3(3.0f, 3.0f, 3.0f));
    CullingVolume sphere = Sphere(Vector3(1.0f, -2.0f, 0.5f), 2.0f);
    qel::TransformCullingVolume(sphere, scale);
    EXPECT_EQ(sphere.rows[0].x, 3.0f);
    EXPECT_EQ(sphere.rows[0].y, -6.0f);
    EXPECT_EQ(sphere.rows[0].z, 1.5f);
    EXPECT_EQ(sphere.rows[0].w, 2.0f);
    EXPECT_FALSE(qel::CullingVolumeContainsPoint(sphere, Vector3(3.0f, -6.0f, 4.0f)));

    const CullingVolume cone = Cone(Vector3(1.0f, 0.0f, 0.0f), kUnitZ, 2.0f, 4.0f, 1.0f);
    CullingVolume moved = cone;
    qel::TransformCullingVolume(moved, scale);
    EXPECT_EQ(moved.rows[0].x, 3.0f);
    EXPECT_EQ(moved.rows[1].z, 3.0f);  // the axis is a direction: scaled, not renormalised
    EXPECT_EQ(moved.rows[1].w, cone.rows[1].w);
    for (int row = 2; row < 5; ++row)
        EXPECT_EQ(std::memcmp(&moved.rows[row], &cone.rows[row], sizeof(Vector3)), 0) << row;
}

TEST(CullingVolume, TransformAndTranslate_LeaveOtherKindsUnchanged) {
    const Matrix4 m = RotatedAndMoved();
    for (uint32_t kind : {qel::kCullingVolumeEmpty, qel::kCullingVolumeUnbounded, qel::kCullingVolumeBoxedCone,
                          qel::kCullingVolumeBoxedCylinder, 7u, 11u}) {
        const CullingVolume before = OfKind(kind);
        CullingVolume v = before;
        qel::TransformCullingVolume(v, m);
        EXPECT_TRUE(SameBits(v, before)) << "transform, kind " << kind;
        qel::TranslateCullingVolume(v, Vector3(5.0f, 6.0f, 7.0f, 8.0f));
        EXPECT_TRUE(SameBits(v, before)) << "translate, kind " << kind;
    }
}

struct KindCase {
    const char* what;
    CullingVolume volume;
    std::vector<Vector3> points;  // inside and outside, none on a surface
};

std::vector<KindCase> MovableKinds() {
    const std::vector<Vector3> probes = {
        Vector3(0.0f, 0.0f, 0.0f),  Vector3(0.5f, 0.2f, 1.0f),  Vector3(1.2f, -0.3f, 2.5f),
        Vector3(-0.7f, 0.6f, 0.1f), Vector3(2.5f, 0.1f, -0.2f), Vector3(0.3f, 0.3f, 3.5f),
        Vector3(0.0f, 1.8f, 2.0f),  Vector3(-2.2f, 0.0f, 0.0f), Vector3(0.1f, -0.1f, -1.5f),
        Vector3(4.5f, 0.2f, 0.0f),  Vector3(1.0f, 1.0f, 1.0f),  Vector3(0.2f, 0.0f, 4.2f),
    };
    const Vector3 slant(0.6f, 0.0f, 0.8f);
    return {
        {"sphere", Sphere(Vector3(0.5f, 0.0f, 1.0f), 1.5f), probes},
        {"cone", Cone(Vector3(0.0f, 0.0f, -0.5f), slant, 2.0f, 4.0f, 0.5f), probes},
        {"capsule", Capsule(Vector3(-1.0f, 0.0f, 0.0f), slant, 1.0f, 3.0f), probes},
        {"oriented box",
         Box(Vector3(1.6f, 0.0f, 1.2f), Vector3(0.0f, 1.0f, 0.0f), Vector3(-1.2f, 0.0f, 1.6f), Vector3(0.5f, 0.0f, 1.0f)),
         probes},
    };
}

// Moving a volume and a point by the same rigid transform keeps the answer.
TEST(CullingVolume, TransformAndTranslate_MoveVolumeLikeItsPoints) {
    const Matrix4 m = RotatedAndMoved();
    const Vector3 offset(-3.5f, 7.25f, 1.0f);
    for (const KindCase& c : MovableKinds()) {
        CullingVolume world = c.volume;
        qel::TransformCullingVolume(world, m);
        CullingVolume shifted = c.volume;
        qel::TranslateCullingVolume(shifted, offset);
        int inside = 0;
        for (const Vector3& p : c.points) {
            const bool before = qel::CullingVolumeContainsPoint(c.volume, p);
            inside += before ? 1 : 0;
            EXPECT_EQ(qel::CullingVolumeContainsPoint(world, Transformed(m, p)), before)
                << c.what << " transformed at (" << p.x << ", " << p.y << ", " << p.z << ")";
            EXPECT_EQ(qel::CullingVolumeContainsPoint(shifted, p + offset), before)
                << c.what << " translated at (" << p.x << ", " << p.y << ", " << p.z << ")";
        }
        // The probes must tell inside from outside for the check to mean anything.
        EXPECT_GT(inside, 0) << c.what;
        EXPECT_LT(inside, static_cast<int>(c.points.size())) << c.what;
        // Radii, lengths and fourth components stay.
        for (int row = 0; row < 5; ++row) EXPECT_EQ(world.rows[row].w, c.volume.rows[row].w) << c.what << row;
        EXPECT_EQ(std::memcmp(&world.rows[4], &c.volume.rows[4], sizeof(Vector3)), 0) << c.what;
    }
}

struct PairCase {
    const char* what;
    CullingVolume a;
    CullingVolume b;
    bool overlap;
};

using PairTest = bool (*)(const CullingVolume&, const CullingVolume&);

void ExpectPairs(PairTest test, const std::vector<PairCase>& cases) {
    for (const PairCase& c : cases) EXPECT_EQ(test(c.a, c.b), c.overlap) << c.what;
}

TEST(CullingVolumeOverlap, SphereOverlapsSphere_TouchingIsApart) {
    const CullingVolume s = Sphere(Vector3(0.0f, 0.0f, 0.0f), 1.0f);
    ExpectPairs(qel::SphereOverlapsSphere, {
        {"touching", s, Sphere(Vector3(3.0f, 0.0f, 0.0f), 2.0f), false},
        {"just closer", s, Sphere(Vector3(2.999f, 0.0f, 0.0f), 2.0f), true},
        {"one inside the other", s, Sphere(Vector3(0.1f, 0.2f, 0.0f), 0.1f), true},
        {"far", s, Sphere(Vector3(0.0f, -10.0f, 0.0f), 2.0f), false},
    });
}

TEST(CullingVolumeOverlap, SphereOverlapsCapsule_RoundedEnds) {
    const CullingVolume k = Capsule(Vector3(0.0f, 0.0f, 0.0f), kUnitX, 1.0f, 4.0f);
    ExpectPairs(qel::SphereOverlapsCapsule, {
        {"touching the side", Sphere(Vector3(2.0f, 2.0f, 0.0f), 1.0f), k, false},
        {"into the side", Sphere(Vector3(2.0f, 1.99f, 0.0f), 1.0f), k, true},
        {"touching the end cap", Sphere(Vector3(6.0f, 0.0f, 0.0f), 1.0f), k, false},
        {"into the end cap", Sphere(Vector3(5.99f, 0.0f, 0.0f), 1.0f), k, true},
        {"touching the start cap", Sphere(Vector3(-2.0f, 0.0f, 0.0f), 1.0f), k, false},
        {"into the start cap", Sphere(Vector3(-1.99f, 0.0f, 0.0f), 1.0f), k, true},
        // Within reach of the axis line, but beyond the end: measured from the end point.
        {"beyond the end, off the cap", Sphere(Vector3(4.6f, 0.95f, 0.0f), 0.1f), k, false},
    });
}

TEST(CullingVolumeOverlap, SphereOverlapsBox_FacesCornersAndFlatBoxes) {
    const CullingVolume box = Box(Vector3(2.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 0.0f, 3.0f),
                                  Vector3(0.0f, 0.0f, 0.0f));
    Matrix4 turn;
    qel::Matrix4BuildRotationXYZ(turn, Vector3(0.0f, 0.0f, 0.7f));
    CullingVolume turned = box;
    qel::TransformCullingVolume(turned, turn);
    const CullingVolume flat = Box(Vector3(2.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f),
                                   Vector3(0.0f, 0.0f, 0.0f));
    ExpectPairs(qel::SphereOverlapsBox, {
        {"touching a face", Sphere(Vector3(3.0f, 0.0f, 0.0f), 1.0f), box, false},
        {"into a face", Sphere(Vector3(2.99f, 0.0f, 0.0f), 1.0f), box, true},
        {"near a corner", Sphere(Vector3(2.6f, 1.6f, 0.0f), 1.0f), box, true},
        {"beside a corner", Sphere(Vector3(2.8f, 1.8f, 0.0f), 1.0f), box, false},
        {"centre inside", Sphere(Vector3(0.5f, 0.5f, 2.5f), 0.01f), box, true},
        {"turned box, into a face", Sphere(Transformed(turn, Vector3(2.99f, 0.0f, 0.0f)), 1.0f), turned, true},
        {"turned box, beside a corner", Sphere(Transformed(turn, Vector3(2.8f, 1.8f, 0.0f)), 1.0f), turned, false},
        {"flat box, sphere across it", Sphere(Vector3(0.5f, 0.0f, 0.5f), 1.0f), flat, true},
        {"flat box, sphere touching it", Sphere(Vector3(0.5f, 0.0f, 1.0f), 1.0f), flat, false},
    });
}

TEST(CullingVolumeOverlap, BoxOverlapsBox_UsesTheFirstBoxsCornerSphere) {
    const CullingVolume unit = Box(kUnitX, Vector3(0.0f, 1.0f, 0.0f), kUnitZ, Vector3(0.0f, 0.0f, 0.0f));
    CullingVolume near = unit;
    near.rows[3] = Vector3(2.5f, 0.0f, 0.0f);  // a gap of 0.5, inside the corner sphere's reach of sqrt(3)
    CullingVolume far = unit;
    far.rows[3] = Vector3(2.8f, 0.0f, 0.0f);
    ExpectPairs(qel::BoxOverlapsBox, {
        {"apart but within the corner sphere", unit, near, true},
        {"beyond the corner sphere", unit, far, false},
        {"same box", unit, unit, true},
    });
}

TEST(CullingVolumeOverlap, SphereOverlapsCone_EndsMantleAndNearSide) {
    const CullingVolume k = Cone(Vector3(0.0f, 0.0f, 0.0f), kUnitZ, 2.0f, 4.0f, 1.0f);
    // At h = 2 the cone's radius is 1.5; a unit sphere meets the mantle at
    // 1.5 + sqrt(17) / 4 = 2.53 from the axis.
    ExpectPairs(qel::SphereOverlapsCone, {
        {"on the axis beyond the far end, within r", Sphere(Vector3(0.0f, 0.0f, 4.5f), 1.0f), k, true},
        {"on the axis beyond the far end, beyond r", Sphere(Vector3(0.0f, 0.0f, 5.01f), 1.0f), k, false},
        {"beyond the far end, within R + r of its centre", Sphere(Vector3(2.9f, 0.0f, 4.5f), 1.0f), k, true},
        {"beyond the far end, beyond R + r", Sphere(Vector3(3.0f, 0.0f, 4.5f), 1.0f), k, false},
        {"into the mantle", Sphere(Vector3(2.5f, 0.0f, 2.0f), 1.0f), k, true},
        {"beside the mantle", Sphere(Vector3(0.0f, 2.6f, 2.0f), 1.0f), k, false},
        {"behind the near end, beyond r", Sphere(Vector3(0.0f, 0.0f, -1.01f), 1.0f), k, false},
        {"behind the near end, into the near disc", Sphere(Vector3(0.5f, 0.0f, -0.9f), 1.0f), k, true},
        {"behind the near end, beyond r0 + r of the origin", Sphere(Vector3(1.8f, 0.0f, -0.9f), 1.0f), k, false},
        {"inside", Sphere(Vector3(0.0f, 0.3f, 1.0f), 0.1f), k, true},
    });
}

TEST(CullingVolumeOverlap, CapsuleInterval_FlatEndsAndRoundedAxes) {
    const CullingVolume k = Capsule(Vector3(1.0f, 2.0f, 3.0f), kUnitX, 0.5f, 4.0f);
    struct Case {
        Vector3 axis;
        float minimum, maximum;
    };
    const Case cases[] = {
        {kUnitX, 1.0f, 5.0f},
        {Vector3(-1.0f, 0.0f, 0.0f), -5.0f, -1.0f},
        {Vector3(0.0f, 1.0f, 0.0f), 1.5f, 2.5f},
        {Vector3(0.0f, 0.0f, -1.0f), -3.5f, -2.5f},
    };
    for (const Case& c : cases) {
        const qel::CullingInterval range = qel::CapsuleInterval(k, c.axis);
        EXPECT_EQ(range.minimum, c.minimum) << c.axis.x << c.axis.y << c.axis.z;
        EXPECT_EQ(range.maximum, c.maximum) << c.axis.x << c.axis.y << c.axis.z;
    }

    // A unit axis whose dot product with itself rounds above 1 measures no
    // sideways extent instead of giving NaN.
    Vector3 axis;
    bool found = false;
    for (int i = 1; i < 200 && !found; ++i) {
        axis = Vector3(static_cast<float>(i), 7.0f, 3.0f);
        qel::Vector3Normalize(axis);
        found = qel::Vector3Dot(axis, axis) > 1.0f;
    }
    ASSERT_TRUE(found);
    CullingVolume slanted = Capsule(Vector3(0.0f, 0.0f, 0.0f), axis, 0.5f, 4.0f);
    const qel::CullingInterval along = qel::CapsuleInterval(slanted, axis);
    EXPECT_EQ(along.minimum, 0.0f);
    EXPECT_FLOAT_EQ(along.maximum, 4.0f);
}

}  // namespace
