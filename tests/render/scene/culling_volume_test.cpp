/*
 * Checks how a culling volume, stored as a kind tag and five four-component rows, answers point,
 * overlap, interval and box queries, and how it moves. Builders near the top write the rows by
 * hand, so the expected layout of each kind can be read from them, while tests that need a cone's
 * derived constants build it through the library. Most tests walk a table of labelled cases and
 * print the label on failure. The expected values pin down which boundaries count as inside and
 * which kinds are answered without measuring. The last test sweeps a grid of boxes to compare two
 * ways of storing the same solid.
 */
#include "render/scene/culling_volume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using qel::CullingVolume;
using qel::Matrix4;
using qel::Vector3;

// Row 0 carries both parts of a sphere: the centre in x, y, z and the radius in w. A routine that
// moves a sphere must therefore leave w alone.
CullingVolume Sphere(const Vector3& centre, float radius) {
    CullingVolume v;
    v.kind = qel::kCullingVolumeSphere;
    v.rows[0] = Vector3(centre.x, centre.y, centre.z, radius);
    return v;
}

// Fills the cone's derived-constant slots with markers: no routine here may touch them.
CullingVolume Cone(const Vector3& origin, const Vector3& axis, float farRadius, float length, float nearRadius) {
    // The length goes in twice, as row 1's w and row 2's y. A cone from BuildCone holds the w of
    // end - origin in row 1 instead, so row 2's y is the dependable place to read it. With markers
    // in row 2's w and in rows 3 and 4, this cone suits tests that need no apex offset or
    // half-angle; the others use BuiltCone.
    CullingVolume v;
    v.kind = qel::kCullingVolumeCone;
    v.rows[0] = Vector3(origin.x, origin.y, origin.z, 0.0f);
    v.rows[1] = Vector3(axis.x, axis.y, axis.z, length);
    v.rows[2] = Vector3(farRadius, length, nearRadius, 11.0f);
    v.rows[3] = Vector3(12.0f, 13.0f, 14.0f, 15.0f);
    v.rows[4] = Vector3(16.0f, 17.0f, 18.0f, 19.0f);
    return v;
}

// The axis must be a unit vector, since the length is kept apart from it in row 2. The length runs
// from start to the far end of the axis and leaves out the rounded caps, so a capsule of radius 1
// and length 4 is 6 long from tip to tip in the point test.
CullingVolume Capsule(const Vector3& start, const Vector3& axis, float radius, float length) {
    CullingVolume v;
    v.kind = qel::kCullingVolumeCapsule;
    v.rows[0] = Vector3(start.x, start.y, start.z, 0.0f);
    v.rows[1] = axis;
    v.rows[2] = Vector3(radius, length, 0.0f, 0.0f);
    return v;
}

// The three axes carry the half extents in their lengths: (2, 0, 0) reaches 2 to either side of
// the centre. They are expected to be perpendicular to one another.
CullingVolume Box(const Vector3& a0, const Vector3& a1, const Vector3& a2, const Vector3& centre) {
    CullingVolume v;
    v.kind = qel::kCullingVolumeOrientedBox;
    v.rows[0] = a0;
    v.rows[1] = a1;
    v.rows[2] = a2;
    v.rows[3] = centre;
    return v;
}

// Fills each row with non-zero numbers that would mean something if read as another kind. Row 0 is
// (1.5, 0, 3.25) with w = 7, so an empty volume mistaken for a sphere would contain the points
// near it and fail its test.
CullingVolume OfKind(uint32_t kind) {
    CullingVolume v;
    v.kind = kind;
    for (int i = 0; i < 5; ++i) v.rows[i] = Vector3(1.5f + i, -2.0f * i, 3.25f, 7.0f + i);
    return v;
}

// Compares bytes, not numbers, so even a change from -0 to +0 counts. OfKind makes use of that:
// its row 0 has y = -2 x 0, which is -0.
bool SameBits(const CullingVolume& a, const CullingVolume& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

Vector3 Transformed(const Matrix4& m, const Vector3& p) {
    Vector3 out;
    qel::Matrix4TransformPoint(out, m, p);
    return out;
}

// A rotation about all three axes followed by a translation.
Matrix4 RotatedAndMoved() {
    // Both steps are rigid and keep distances. The tests that use this matrix depend on it,
    // because transforming a volume does not adjust its radii or lengths.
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

// A sphere takes in its own surface, while a box, capsule or cone leaves its surface out. The
// cases put points exactly on each boundary and just to one side, with coordinates that floats
// hold exactly where the boundary itself is meant.
TEST(CullingVolume, ContainsPoint_SurfacesAndEdgesByKind) {
    const CullingVolume sphere = Sphere(Vector3(1.0f, 2.0f, 3.0f), 2.0f);
    const CullingVolume box = Box(Vector3(2.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 0.0f, 3.0f),
                                  Vector3(0.0f, 0.0f, 0.0f));
    const CullingVolume capsule = Capsule(Vector3(0.0f, 0.0f, 0.0f), kUnitX, 1.0f, 4.0f);
    // The radius grows linearly from 1 at the origin to 2 at length 4, so at t = 2 it is 1 + 2 / 4
    // = 1.5. The pointed variant has radius 0 at its origin, and as the comparison is strict, 0 <
    // 0 leaves even the origin outside.
    const CullingVolume cone = Cone(Vector3(0.0f, 0.0f, 0.0f), kUnitZ, 2.0f, 4.0f, 1.0f);
    const CullingVolume pointedCone = Cone(Vector3(0.0f, 0.0f, 0.0f), kUnitZ, 2.0f, 4.0f, 0.0f);
    // Kinds with no point test, the unknown ones among them, answer true, so a point is kept
    // rather than culled by mistake. Empty is the exception: its probe is exactly the xyz of its
    // row 0 and must still be outside.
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
    // The segment handed to the cross product is the whole axis times its length, here (4, 0, 0).
    // The width of the band that counts as on the line therefore shrinks as the capsule gets
    // longer: 2^-23 is about 1.19e-7, and its root divided by 4 is about 8.6e-5.
    const CullingVolume thin = Capsule(Vector3(0.0f, 0.0f, 0.0f), kUnitX, 1e-5f, 4.0f);
    // |(4,0,0) x (-2,-5e-5,0)|^2 = 4e-8: on the line, although 5e-5 from the axis.
    EXPECT_TRUE(qel::CullingVolumeContainsPoint(thin, Vector3(2.0f, 5e-5f, 0.0f)));
    // |(4,0,0) x (-2,-1e-4,0)|^2 = 1.6e-7: off the line, and 1e-4 is beyond the radius.
    EXPECT_FALSE(qel::CullingVolumeContainsPoint(thin, Vector3(2.0f, 1e-4f, 0.0f)));
    // The rule holds only between the ends: beyond them the caps decide.
    EXPECT_FALSE(qel::CullingVolumeContainsPoint(thin, Vector3(4.0f + 2e-5f, 0.0f, 0.0f)));
    // The start behaves like the end: 2e-5 behind it is twice the radius of 1e-5, so the point is
    // outside although it lies exactly on the axis line.
    EXPECT_FALSE(qel::CullingVolumeContainsPoint(thin, Vector3(-2e-5f, 0.0f, 0.0f)));

    // A slanted axis whose foot of the perpendicular rounds: points on the line stay inside.
    const float k = 1.0f / std::sqrt(3.0f);
    const Vector3 axis(k, k, k);
    const CullingVolume slanted = Capsule(Vector3(1.0f, -2.0f, 0.5f), axis, 1e-6f, 9.0f);
    for (float t : {0.7f, 3.3f, 8.1f}) {
        // The coordinates reach about 5.7, where neighbouring floats are 4.8e-7 apart, so rounding
        // alone can use up much of the radius of 1e-6. The squared cross product stays near (9 x
        // 5e-7)^2 = 2e-11, far below the threshold, and that is what keeps these points inside.
        const Vector3 onLine = slanted.rows[0] + axis * t;
        EXPECT_TRUE(qel::CullingVolumeContainsPoint(slanted, onLine)) << t;
    }
}

// The caller has to account for scale itself: a transform carries positions and directions through
// the matrix but leaves radii and lengths as they were.
TEST(CullingVolume, Transform_ScaleDoesNotReachRadiusOrLength) {
    Matrix4 scale;
    qel::Matrix4MakeScale(scale, Vector3(3.0f, 3.0f, 3.0f));
    CullingVolume sphere = Sphere(Vector3(1.0f, -2.0f, 0.5f), 2.0f);
    qel::TransformCullingVolume(sphere, scale);
    EXPECT_EQ(sphere.rows[0].x, 3.0f);
    EXPECT_EQ(sphere.rows[0].y, -6.0f);
    EXPECT_EQ(sphere.rows[0].z, 1.5f);
    EXPECT_EQ(sphere.rows[0].w, 2.0f);
    // The point is 2.5 from the moved centre (3, -6, 1.5), outside the kept radius of 2. Had the
    // radius been scaled to 6, the point would be inside.
    EXPECT_FALSE(qel::CullingVolumeContainsPoint(sphere, Vector3(3.0f, -6.0f, 4.0f)));

    const CullingVolume cone = Cone(Vector3(1.0f, 0.0f, 0.0f), kUnitZ, 2.0f, 4.0f, 1.0f);
    CullingVolume moved = cone;
    qel::TransformCullingVolume(moved, scale);
    EXPECT_EQ(moved.rows[0].x, 3.0f);
    EXPECT_EQ(moved.rows[1].z, 3.0f);  // the axis is a direction: scaled, not renormalised
    EXPECT_EQ(moved.rows[1].w, cone.rows[1].w);
    // Row 2 holds the radii and the length, and rows 3 and 4 hold the markers, so a byte
    // comparison shows that none of them was recomputed or scaled.
    for (int row = 2; row < 5; ++row)
        EXPECT_EQ(std::memcmp(&moved.rows[row], &cone.rows[row], sizeof(Vector3)), 0) << row;
}

TEST(CullingVolume, TransformAndTranslate_LeaveOtherKindsUnchanged) {
    // A matrix that both turns and moves would alter any row treated as a point or a direction.
    // Kinds 7 and 11 stand for values without a meaning of their own.
    const Matrix4 m = RotatedAndMoved();
    for (uint32_t kind : {qel::kCullingVolumeEmpty, qel::kCullingVolumeUnbounded, qel::kCullingVolumeBoxedCone,
                          qel::kCullingVolumeBoxedCylinder, 7u, 11u}) {
        const CullingVolume before = OfKind(kind);
        CullingVolume v = before;
        qel::TransformCullingVolume(v, m);
        EXPECT_TRUE(SameBits(v, before)) << "transform, kind " << kind;
        // The same v goes on from the transform, so the second check covers both calls in a row.
        // The offset has a non-zero w of 8, which would show up if it were added to a fourth
        // component.
        qel::TranslateCullingVolume(v, Vector3(5.0f, 6.0f, 7.0f, 8.0f));
        EXPECT_TRUE(SameBits(v, before)) << "translate, kind " << kind;
    }
}

// Points on a surface are kept out because a rotation rounds coordinates, and a tiny shift there
// could flip the strict comparisons and fail the test for no real reason.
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
    // 0.36 + 0.64 = 1, so this is a unit vector without normalising. The oriented box below uses
    // the same direction: (1.6, 0, 1.2) and (-1.2, 0, 1.6) both have length 2, and their dot
    // product is -1.92 + 1.92 = 0.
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
        // The two copies start from the same volume, so a fault in the transform cannot hide or
        // cause one in the translation.
        CullingVolume world = c.volume;
        qel::TransformCullingVolume(world, m);
        CullingVolume shifted = c.volume;
        qel::TranslateCullingVolume(shifted, offset);
        // Counts how many probes the unmoved volume holds. For the sphere at (0.5, 0, 1) with
        // radius 1.5, the origin is sqrt(1.25) = 1.12 away and inside, while (4.5, 0.2, 0) is well
        // outside.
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
        // Row 4 holds no position or direction in any of these four kinds, so all of it has to
        // survive the transform unchanged; for the cone it is made of markers.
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

// The test is called with a first and b second, and functions such as SphereOverlapsCapsule expect
// the sphere first. A table must list each pair in the order its function wants.
void ExpectPairs(PairTest test, const std::vector<PairCase>& cases) {
    for (const PairCase& c : cases) EXPECT_EQ(test(c.a, c.b), c.overlap) << c.what;
}

// Two spheres overlap when their centres are closer than the sum of the radii, here 1 + 2 = 3, and
// exactly 3 counts as apart. This is stricter than the point test, which counts a point on a
// sphere's surface as inside.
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
    // The sphere's reach is its radius plus the capsule's: 1 + 1 = 2 from the side or from an end
    // point, and exactly 2 is apart. In the last case the line is only 0.95 away, but the end
    // point at x = 4 is sqrt(0.6^2 + 0.95^2) = 1.12 away, more than 1 + 0.1.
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
    // Box and spheres go through the same rotation, so the distances from the unturned cases carry
    // over and the same answers are expected. This shows that the box's own axes are used and not
    // the world's.
    qel::TransformCullingVolume(turned, turn);
    // The third half-axis is zero and so has no direction to normalise. The sphere must still be
    // measured from the plane of the box: at z = 0.5 a unit sphere cuts it, and at z = 1 it merely
    // touches.
    const CullingVolume flat = Box(Vector3(2.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f),
                                   Vector3(0.0f, 0.0f, 0.0f));
    // The corner cases tell a true distance from a per-axis check. From the corner (2, 1) the
    // centre (2.8, 1.8) is 0.8 away on x and on y, each less than the radius, yet sqrt(1.28) =
    // 1.13 is more than 1. For (2.6, 1.6) the distance is 0.85, so the sphere reaches the corner.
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

// The first box is replaced by the sphere through its corners, so an answer of true means that the
// boxes may overlap, not that they do.
TEST(CullingVolumeOverlap, BoxOverlapsBox_UsesTheFirstBoxsCornerSphere) {
    const CullingVolume unit = Box(kUnitX, Vector3(0.0f, 1.0f, 0.0f), kUnitZ, Vector3(0.0f, 0.0f, 0.0f));
    CullingVolume near = unit;
    near.rows[3] = Vector3(2.5f, 0.0f, 0.0f);  // a gap of 0.5, inside the corner sphere's reach of sqrt(3)
    CullingVolume far = unit;
    // The near side of this box is at x = 1.8, just past sqrt(3) = 1.73. In the previous case it
    // was at 1.5, within the sphere's reach although the boxes themselves are apart.
    far.rows[3] = Vector3(2.8f, 0.0f, 0.0f);
    ExpectPairs(qel::BoxOverlapsBox, {
        {"apart but within the corner sphere", unit, near, true},
        {"beyond the corner sphere", unit, far, false},
        {"same box", unit, unit, true},
    });
}

TEST(CullingVolumeOverlap, SphereOverlapsCone_EndsMantleAndNearSide) {
    // Beyond an end, the axial gap must be below r, and the distance to that end's centre below
    // the sum of the two radii. This errs towards overlap: the sphere at (2.9, 0, 4.5) is
    // sqrt(2.9^2 + 0.5^2) = 2.94 from the far centre, under 3, although the disc's rim is 1.03
    // away. Behind the origin, (1.8, 0, -0.9) is 2.01 away, just over 1 + 1.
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
    // Along its own axis the capsule spans 1 to 1 + 4 = 5 with no radius added, so the rounded
    // caps do not count here, unlike in the point and sphere tests. Across the axis the radius is
    // added in full: 2 - 0.5 to 2 + 0.5.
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
    // Looks for a direction whose rounded squared length exceeds 1, since not every normalised
    // vector has one. If the search came up empty, the checks below would pass without testing
    // anything, hence the assertion after it.
    bool found = false;
    for (int i = 1; i < 200 && !found; ++i) {
        axis = Vector3(static_cast<float>(i), 7.0f, 3.0f);
        qel::Vector3Normalize(axis);
        found = qel::Vector3Dot(axis, axis) > 1.0f;
    }
    ASSERT_TRUE(found);
    CullingVolume slanted = Capsule(Vector3(0.0f, 0.0f, 0.0f), axis, 0.5f, 4.0f);
    const qel::CullingInterval along = qel::CapsuleInterval(slanted, axis);
    // The capsule starts at the origin, so any leftover sideways extent would show as a minimum
    // below 0. The maximum is compared loosely because the length is multiplied by a dot product
    // slightly above 1.
    EXPECT_EQ(along.minimum, 0.0f);
    EXPECT_FLOAT_EQ(along.maximum, 4.0f);
}

// Goes through BuildCone, so the apex offset and the half-angle terms are real numbers, which the
// interval and box tests need. Radii that do not widen towards the end give another kind, so a
// caller that varies them should check the kind first.
CullingVolume BuiltCone(const Vector3& origin, const Vector3& end, float farRadius, float nearRadius) {
    CullingVolume v;
    qel::BuildCone(v, origin, end, farRadius, nearRadius);
    return v;
}

// A volume of each kind that has a test of its own, near the origin (all four
// overlap one another) or far from it.
std::vector<CullingVolume> TestedKinds(const Vector3& at) {
    // Each of the four contains the point at, which is why those built around one point all
    // overlap. The cone's origin is 1 behind it, where the radius is 0.5, and the radius at the
    // point is 0.5 + 1 / 3. The order of kinds is fixed, so equal indices in two lists mean equal
    // kinds.
    return {
        Sphere(at, 1.0f),
        BuiltCone(at - Vector3(0.0f, 0.0f, 1.0f), at + Vector3(0.0f, 0.0f, 2.0f), 1.5f, 0.5f),
        Capsule(at - Vector3(1.0f, 0.0f, 0.0f), kUnitX, 0.5f, 2.0f),
        Box(Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f), at),
    };
}

bool IsConeOrCapsule(uint32_t kind) { return kind == qel::kCullingVolumeCone || kind == qel::kCullingVolumeCapsule; }

TEST(CullingVolumeOverlap, Dispatch_RoutesPairsBothWaysRound) {
    const std::vector<CullingVolume> near = TestedKinds(Vector3(0.2f, 0.1f, 0.0f));
    const std::vector<CullingVolume> far = TestedKinds(Vector3(50.0f, -40.0f, 30.0f));
    // Running each kind against each other one gives both orders of every mixed pair, so a missing
    // or swapped route shows up. Of the 16 far pairs, the four made of cones and capsules are
    // expected to overlap in spite of the distance.
    for (const CullingVolume& a : near) {
        for (size_t j = 0; j < near.size(); ++j) {
            EXPECT_TRUE(qel::CullingVolumesOverlap(a, near[j])) << a.kind << " near " << near[j].kind;
            // Cones and capsules have no test against each other: always overlapping.
            const bool untested = IsConeOrCapsule(a.kind) && IsConeOrCapsule(far[j].kind);
            EXPECT_EQ(qel::CullingVolumesOverlap(a, far[j]), untested) << a.kind << " far " << far[j].kind;
        }
    }
}

TEST(CullingVolumeOverlap, Dispatch_EmptyUnboundedAndUnknownKinds) {
    // This list first holds just the kinds with a test of their own. The special kinds join it
    // after the first loop, whose expectations do not hold for them: unbounded against empty, for
    // instance, is false.
    std::vector<CullingVolume> all = TestedKinds(Vector3(0.0f, 0.0f, 0.0f));
    const CullingVolume empty = OfKind(qel::kCullingVolumeEmpty);
    const CullingVolume unbounded = OfKind(qel::kCullingVolumeUnbounded);
    const CullingVolume unknown = OfKind(7);
    for (const CullingVolume& b : all) {
        // An empty a meets only a cone, which has no test against it.
        EXPECT_EQ(qel::CullingVolumesOverlap(empty, b), b.kind == qel::kCullingVolumeCone) << b.kind;
        EXPECT_TRUE(qel::CullingVolumesOverlap(unbounded, b)) << b.kind;
        EXPECT_TRUE(qel::CullingVolumesOverlap(unknown, b)) << b.kind;
    }
    all.push_back(empty);
    all.push_back(unbounded);
    all.push_back(unknown);
    for (const CullingVolume& a : all) {
        // An empty second volume decides the answer before the first is looked at, even when that
        // one is unbounded or unknown. The order of arguments therefore matters: cone against
        // empty is false, while empty against cone is true.
        EXPECT_FALSE(qel::CullingVolumesOverlap(a, empty)) << a.kind;
        EXPECT_EQ(qel::CullingVolumesOverlap(a, unbounded), a.kind != qel::kCullingVolumeEmpty) << a.kind;
        // An unknown second kind overlaps even an empty first one, unlike the unbounded kind just
        // above.
        EXPECT_TRUE(qel::CullingVolumesOverlap(a, unknown)) << a.kind;
    }
}

// A box turned about all three axes, half extents 1, 2 and 3.
struct TurnedBox {
    // Holds the axes multiplied by the half extents, while the unit axes and extents are kept
    // beside it so that the test can place segments at exact distances from the faces.
    CullingVolume volume;
    Vector3 axes[3];  // unit
    float half[3] = {1.0f, 2.0f, 3.0f};
};

TurnedBox MakeTurnedBox(const Vector3& centre) {
    Matrix4 turn;
    qel::Matrix4BuildRotationXYZ(turn, Vector3(0.5f, -0.3f, 1.1f));
    TurnedBox box;
    // The rows of a rotation matrix are unit vectors perpendicular to one another, so they can
    // serve as box axes whichever way the matrix is applied to vectors. This would not hold if the
    // matrix also scaled.
    for (int i = 0; i < 3; ++i) box.axes[i] = Vector3(turn.m[i][0], turn.m[i][1], turn.m[i][2]);
    box.volume = Box(box.axes[0] * box.half[0], box.axes[1] * box.half[1], box.axes[2] * box.half[2], centre);
    return box;
}

// Each case places a segment (cone or capsule) of length 4 and radii up to 1
// relative to the turned box, so that exactly one axis tells them apart, or none.
TEST(CullingVolumeOverlap, BoxOverlapsConeAndCapsule_FourSeparatingAxes) {
    const Vector3 c(3.0f, -1.0f, 2.0f);
    const TurnedBox box = MakeTurnedBox(c);
    const float length = 4.0f;
    struct Segment {
        const char* what;
        Vector3 start;
        Vector3 axis;  // unit
        bool overlap;
    };
    std::vector<Segment> segments;
    for (int i = 0; i < 3; ++i) {
        // Beside box axis i, running along the next one: only axis i separates.
        const Vector3& along = box.axes[(i + 1) % 3];
        const Vector3 mid = c + box.axes[i] * (box.half[i] + 1.05f);
        // The offset of 1.05 leaves a gap of 0.05 beyond the largest radius of 1. Centring the
        // segment on the face makes its interval overlap the box's on the remaining axes, so a
        // routine that skipped axis i would report an overlap.
        segments.push_back({"beside a box axis", mid - along * (length * 0.5f), along, false});
        // True here means that no tested axis separates the two, not that they touch. For i = 2
        // the box reaches 1 along the cone's axis, where the cone's radius is 0.2 + 0.8 x 3 / 4 =
        // 0.8, yet the cone's axis runs 0.9 off the face.
        segments.push_back({"grazing a box face", c + box.axes[i] * (box.half[i] + 0.9f) - along * (length * 0.5f),
                            along, true});
    }
    // Past a corner along the box's diagonal: only the segment's own axis separates.
    Vector3 diagonal = box.axes[0] * box.half[0] + box.axes[1] * box.half[1] + box.axes[2] * box.half[2];
    // Must be taken before the vector is normalised, as its length is the distance from the centre
    // to the corner: sqrt(1 + 4 + 9) = 3.74.
    const float reach = qel::Vector3Length(diagonal);
    qel::Vector3Normalize(diagonal);
    const float boxOnDiagonal = (box.half[0] * box.half[0] + box.half[1] * box.half[1] + box.half[2] * box.half[2]) /
                                reach;  // |a0.d| + |a1.d| + |a2.d|
    // The box reaches 14 / 3.74 = 3.74 along the diagonal, so starting 0.05 further leaves a gap
    // on the segment's own axis alone. The next case starts 0.5 short of the corner and so begins
    // inside the box.
    segments.push_back({"past a corner, on its own axis", c + diagonal * (boxOnDiagonal + 0.05f), diagonal, false});
    segments.push_back({"into a corner", c + diagonal * (reach - 0.5f), diagonal, true});
    segments.push_back({"through the centre", c - box.axes[2] * 2.0f, box.axes[2], true});

    for (const Segment& s : segments) {
        const CullingVolume cone = BuiltCone(s.start, s.start + s.axis * length, 1.0f, 0.2f);
        // BuildCone can hand back another kind, and BoxOverlapsCone would then be reading rows
        // laid out differently. Stopping here gives a clearer failure than a wrong overlap answer.
        ASSERT_EQ(cone.kind, qel::kCullingVolumeCone);
        EXPECT_EQ(qel::BoxOverlapsCone(box.volume, cone), s.overlap) << "cone " << s.what;
        const CullingVolume capsule = Capsule(s.start, s.axis, 1.0f, length);
        EXPECT_EQ(qel::BoxOverlapsCapsule(box.volume, capsule), s.overlap) << "capsule " << s.what;
    }

    // Along its own axis the capsule ends flat: a box within its radius of the
    // end but beyond it does not overlap, unlike the rounded sphere test.
    const CullingVolume capsule = Capsule(Vector3(0.0f, 0.0f, 0.0f), kUnitX, 1.0f, 4.0f);
    // The box spans x from 4.25 to 4.75 and the flat end is at 4, so the capsule's axis separates
    // them. The sphere of radius 0.25 at the same centre is 0.5 from the end point, well within 1
    // + 0.25.
    const CullingVolume pastEnd =
        Box(Vector3(0.25f, 0.0f, 0.0f), Vector3(0.0f, 0.25f, 0.0f), kUnitZ * 0.25f, Vector3(4.5f, 0.0f, 0.0f));
    EXPECT_FALSE(qel::BoxOverlapsCapsule(pastEnd, capsule));
    EXPECT_TRUE(qel::SphereOverlapsCapsule(Sphere(Vector3(4.5f, 0.0f, 0.0f), 0.25f), capsule));
}

// The w components of origin and end are non-zero on purpose. The origin's w has to be cleared,
// while the difference 2 - 0.5 = 1.5 ends up beside the axis, so neither may be mistaken for a
// length.
TEST(CullingCone, BuildCone_DerivedConstants) {
    CullingVolume v;
    qel::BuildCone(v, Vector3(1.0f, 2.0f, 3.0f, 0.5f), Vector3(1.0f, 2.0f, 7.0f, 2.0f), 2.0f, 1.0f);
    ASSERT_EQ(v.kind, qel::kCullingVolumeCone);
    // The radius grows by 1 over a length of 4, so the squared cosine and sine of the half-angle
    // are 16/17 and 1/17. The apex lies 4 x 1 / (2 - 1) = 4 behind the origin, which puts the far
    // end 8 from it. Row 4 is that 8 times the cosine and the sine.
    const float expected[5][4] = {
        {1.0f, 2.0f, 3.0f, 0.0f},
        {0.0f, 0.0f, 1.0f, 1.5f},  // the axis, with the w of end - origin
        {2.0f, 4.0f, 1.0f, 4.0f},  // R, L, r0, a0 = L r0 / (R - r0)
        {16.0f, 4.0f, 16.0f / 17.0f, 1.0f / 17.0f},
        {std::sqrt(16.0f / 17.0f) * 8.0f, std::sqrt(1.0f / 17.0f) * 8.0f, 0.0f, 0.0f},
    };
    for (int row = 0; row < 5; ++row) {
        EXPECT_FLOAT_EQ(v.rows[row].x, expected[row][0]) << row;
        EXPECT_FLOAT_EQ(v.rows[row].y, expected[row][1]) << row;
        EXPECT_FLOAT_EQ(v.rows[row].z, expected[row][2]) << row;
        EXPECT_FLOAT_EQ(v.rows[row].w, expected[row][3]) << row;
    }
    // New radii keep the origin, the axis and r0.
    qel::SetConeRadii(v, 3.0f, 2.0f);
    // The second argument is the new length, so R = 3 and L = 2 from here on. The half-angle
    // becomes 45 degrees, since the radius grows by 2 over a length of 2, and the far end is 2 + 1
    // = 3 from the apex.
    ASSERT_EQ(v.kind, qel::kCullingVolumeCone);
    EXPECT_FLOAT_EQ(v.rows[2].w, 1.0f);  // 2 x 1 / (3 - 1)
    EXPECT_FLOAT_EQ(v.rows[3].z, 0.5f);  // 4 / (4 + 4)
    EXPECT_FLOAT_EQ(v.rows[4].x, std::sqrt(0.5f) * 3.0f);
    EXPECT_EQ(v.rows[1].z, 1.0f);
}

// Cones without a finite apex offset still cover the light's reach, with another kind.
TEST(CullingCone, BuildCone_WithoutFiniteApexCoversTheReach) {
    const Vector3 origin(1.0f, 2.0f, 3.0f);
    const Vector3 end(1.0f, 2.0f, 7.0f);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        Vector3 end;
        float farRadius, nearRadius;
        uint32_t kind;
        float radius;  // of the capsule or sphere
    };
    // The apex offset L r0 / (R - r0) divides by zero for equal radii and turns negative when the
    // cone narrows, so a capsule of the larger radius takes its place. In the thin case 1e19 x
    // 1e20 = 1e39 exceeds the largest float, about 3.4e38. Without a length there is no axis,
    // which leaves a sphere, and input that is not finite gives an unbounded volume, which culls
    // nothing.
    const Case cases[] = {
        {"equal radii", end, 1.5f, 1.5f, qel::kCullingVolumeCapsule, 1.5f},
        {"narrowing", end, 0.5f, 1.5f, qel::kCullingVolumeCapsule, 1.5f},
        {"negative near radius", end, 1.5f, -0.5f, qel::kCullingVolumeCapsule, 1.5f},
        // Radii a rounding step apart: the apex offset overflows.
        {"too thin to measure", Vector3(1.0f, 2.0f, 1e19f), std::nextafter(1e20f, 1e30f), 1e20f,
         qel::kCullingVolumeCapsule, std::nextafter(1e20f, 1e30f)},
        {"no length", origin, 2.0f, 1.0f, qel::kCullingVolumeSphere, 2.0f},
        {"no length, equal radii", origin, 2.0f, 2.0f, qel::kCullingVolumeSphere, 2.0f},
        {"far radius not finite", end, inf, 1.0f, qel::kCullingVolumeUnbounded, 0.0f},
        {"near radius not a number", end, 2.0f, nan, qel::kCullingVolumeUnbounded, 0.0f},
        {"end not finite", Vector3(1.0f, inf, 7.0f), 2.0f, 1.0f, qel::kCullingVolumeUnbounded, 0.0f},
    };
    for (const Case& c : cases) {
        CullingVolume v;
        qel::BuildCone(v, origin, c.end, c.farRadius, c.nearRadius);
        ASSERT_EQ(v.kind, c.kind) << c.what;
        // There is no radius or position to compare for an unbounded volume, and the table's
        // radius of 0 for it is a mere filler.
        if (c.kind == qel::kCullingVolumeUnbounded) continue;
        EXPECT_TRUE(Vector3Equal(v.rows[0], origin)) << c.what;
        if (c.end.z > 1e18f) {  // too large to measure points against
            EXPECT_EQ(v.rows[2].x, c.radius);
            continue;
        }
        // The radius sits in a different place for each kind: row 0's w for a sphere, row 2's x
        // for a capsule.
        if (c.kind == qel::kCullingVolumeSphere) {
            EXPECT_EQ(v.rows[0].w, c.radius) << c.what;
        } else {
            EXPECT_EQ(v.rows[2].x, c.radius) << c.what;
            EXPECT_FLOAT_EQ(v.rows[2].y, c.end.z - origin.z) << c.what;
            EXPECT_EQ(v.rows[1].z, 1.0f) << c.what;
        }
        // Both discs are covered: the near one at the origin, the far one at the end.
        const float side = 0.99f * c.radius;
        // A negative near radius describes no disc, so the check falls back to the origin itself.
        // For the narrowing case it is 0.99 x 1.5, which is covered only because the larger radius
        // was taken for the whole length.
        const float nearSide = 0.99f * std::fmax(c.nearRadius, 0.0f);
        EXPECT_TRUE(qel::CullingVolumeContainsPoint(v, c.end + Vector3(side, 0.0f, 0.0f) * 0.999f)) << c.what;
        EXPECT_TRUE(qel::CullingVolumeContainsPoint(v, origin + Vector3(0.0f, nearSide, 0.0f))) << c.what;
        // The sphere's centre is 0.5 beyond the radius and its own radius is 0.6, so it reaches
        // 0.1 into the volume beside the far end.
        EXPECT_TRUE(qel::CullingVolumesOverlap(Sphere(c.end + Vector3(0.0f, c.radius + 0.5f, 0.0f), 0.6f), v))
            << c.what;
    }
    // New radii turn a cylinder back into a cone.
    CullingVolume v;
    qel::BuildCone(v, origin, end, 1.5f, 1.5f);
    ASSERT_EQ(v.kind, qel::kCullingVolumeCapsule);
    qel::SetConeRadii(v, 2.5f, 4.0f);
    EXPECT_EQ(v.kind, qel::kCullingVolumeCone);
    // The result depends on the near radius of 1.5 having been kept in the capsule, as
    // SetConeRadii is given no near radius.
    EXPECT_FLOAT_EQ(v.rows[2].w, 6.0f);  // 4 x 1.5 / (2.5 - 1.5)
    // Without a finite origin there is nothing to measure new radii from.
    qel::BuildCone(v, Vector3(0.0f, std::numeric_limits<float>::infinity(), 0.0f), end, 2.0f, 1.0f);
    qel::SetConeRadii(v, 2.5f, 4.0f);
    // The new radii are finite, but the stored origin is not, so the volume has to go on culling
    // nothing instead of becoming a cone with unusable constants.
    EXPECT_EQ(v.kind, qel::kCullingVolumeUnbounded);
}

// Points on the boundary of a cone's solid: the near disc's rim, the far rim
// and the far cap.
std::vector<Vector3> ConeBoundary(const CullingVolume& cone, int around = 180, int towardsRim = 12) {
    // Needs a cone built by BuildCone with a finite apex offset. The far end is taken as part of a
    // sphere around the apex, not as a flat disc. With radii 1 and 2 and length 4 that sphere has
    // radius 8, so the tip is at 4 along the axis but the rim is at 8 x 0.970 - 4 = 3.76, with a
    // radius of 1.94.
    const Vector3& origin = cone.rows[0];
    const Vector3& u = cone.rows[1];
    const float length = cone.rows[2].y, nearRadius = cone.rows[2].z, apexOffset = cone.rows[2].w;
    const float halfAngle = std::acos(std::sqrt(cone.rows[3].z));
    const Vector3 apex = origin - u * apexOffset;
    Vector3 t1;
    // The cross product with a parallel vector would be zero and could not be normalised, so the y
    // axis replaces the x axis when u runs close to x.
    qel::Vector3Cross(t1, u, std::fabs(u.x) < 0.9f ? kUnitX : Vector3(0.0f, 1.0f, 0.0f));
    qel::Vector3Normalize(t1);
    Vector3 t2;
    // Needs no normalising, as u and t1 are unit vectors at right angles.
    qel::Vector3Cross(t2, u, t1);
    std::vector<Vector3> points;
    for (int i = 0; i < around; ++i) {
        const float phi = static_cast<float>(i) * 6.2831853f / static_cast<float>(around);
        const Vector3 e = t1 * std::cos(phi) + t2 * std::sin(phi);
        points.push_back(origin + e * nearRadius);
        for (int j = 0; j <= towardsRim; ++j) {  // j = towardsRim: the far rim
            const float theta = halfAngle * static_cast<float>(j) / static_cast<float>(towardsRim);
            // Walks from the tip of the cap, where theta is 0, out to the rim at the half-angle,
            // keeping the distance from the apex constant.
            points.push_back(apex + (u * std::cos(theta) + e * std::sin(theta)) * (length + apexOffset));
        }
    }
    return points;
}

// The interval holds every boundary point of the solid and reaches the
// extremes, in all five cases of the interval's construction.
TEST(CullingCone, ConeInterval_FiveCasesHoldTheSolid) {
    // This cone has squared cosine 16/17 = 0.94 and squared sine 0.06. The wide one grows by 5.5
    // over a length of 4, giving 16 / 46.25 = 0.35 and 0.65. The two orderings are both needed,
    // because cases 2 and 3 each exist for one of them.
    const CullingVolume narrow = BuiltCone(Vector3(1.0f, 2.0f, 3.0f), Vector3(1.0f, 2.0f, 7.0f), 2.0f, 1.0f);
    const CullingVolume wide = BuiltCone(Vector3(-2.0f, 0.5f, 1.0f), Vector3(-2.0f, 4.5f, 1.0f), 6.0f, 0.5f);
    ASSERT_GT(narrow.rows[3].z, narrow.rows[3].w);  // c2 > s2: half-angle below 45 degrees
    ASSERT_LT(wide.rows[3].z, wide.rows[3].w);
    struct Case {
        const char* what;
        const CullingVolume& cone;
        Vector3 direction;  // normalised below
        int branch;
    };
    const Case cases[] = {
        {"along the axis", narrow, Vector3(0.0f, 0.1f, 1.0f), 1},
        {"against the axis", wide, Vector3(0.1f, -1.0f, 0.0f), 1},
        {"narrow cone, outside its angle", narrow, Vector3(1.0f, 0.0f, 1.0f), 2},
        {"narrow cone, outside its angle, backwards", narrow, Vector3(0.0f, 1.0f, -1.0f), 2},
        {"wide cone, inside its angle", wide, Vector3(1.0f, 1.0f, 0.0f), 3},
        {"wide cone, inside its angle, backwards", wide, Vector3(0.0f, -1.0f, -1.0f), 3},
        {"across the axis", narrow, Vector3(1.0f, 1.0f, 0.0f), 4},
        {"across the axis, wide", wide, Vector3(0.0f, 0.0f, 1.0f), 4},
        {"narrow cone, nearly across", narrow, Vector3(1.0f, 0.0f, 0.1f), 5},
        {"wide cone, far from its axis", wide, Vector3(0.0f, -0.3f, 1.0f), 5},
    };
    for (const Case& c : cases) {
        Vector3 n = c.direction;
        qel::Vector3Normalize(n);
        const float s = qel::Vector3Dot(n, c.cone.rows[1]);
        const float c2 = c.cone.rows[3].z, s2 = c.cone.rows[3].w;
        // Works out which case a direction falls into, so that a change to the cones or directions
        // cannot silently leave one untested. For the direction (1, 0, 1), s * s = 0.5 lies
        // between 0.06 and 0.94 on the narrow cone, which is case 2. For (1, 1, 0) on the wide
        // cone it lies between 0.35 and 0.65, which is case 3. Squaring s lets backward directions
        // share the cases.
        const int branch = (s * s >= c2 && s * s >= s2)                    ? 1
                           : (c2 >= s2 && s * s >= s2 && s * s < c2)      ? 2
                           : (s2 > c2 && s * s >= c2 && s * s < s2)       ? 3
                           : s == 0.0f                                     ? 4
                                                                           : 5;
        EXPECT_EQ(branch, c.branch) << c.what;
        const qel::CullingInterval range = qel::ConeInterval(c.cone, n);
        float lo = 1e30f, hi = -1e30f;
        for (const Vector3& p : ConeBoundary(c.cone)) {
            lo = std::fmin(lo, qel::Vector3Dot(p, n));
            hi = std::fmax(hi, qel::Vector3Dot(p, n));
        }
        // Holding the solid is checked tightly, with 1e-4 for rounding, since an interval that is
        // too short would cull something visible. Closeness gets 0.01, because points sampled
        // every 2 degrees around the axis can miss the true extreme by a little.
        EXPECT_LE(range.minimum, lo + 1e-4f) << c.what;
        EXPECT_GE(range.maximum, hi - 1e-4f) << c.what;
        EXPECT_NEAR(range.minimum, lo, 0.01f) << c.what;
        EXPECT_NEAR(range.maximum, hi, 0.01f) << c.what;
    }
}

TEST(CullingVolume, Intervals_SphereAndOrientedBox) {
    const qel::CullingInterval sphere = qel::SphereInterval(Sphere(Vector3(1.0f, 2.0f, 3.0f), 0.5f), kUnitZ);
    EXPECT_EQ(sphere.minimum, 2.5f);
    EXPECT_EQ(sphere.maximum, 3.5f);
    // Half-axes (2, 0, 0), (0, 1, 1), (0, 0, 3) along (1, 1, 0) (not unit): 2 + 1 + 0.
    const CullingVolume box =
        Box(Vector3(2.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 1.0f), Vector3(0.0f, 0.0f, 3.0f), Vector3(1.0f, 1.0f, 5.0f));
    const qel::CullingInterval boxRange = qel::OrientedBoxInterval(box, Vector3(1.0f, 1.0f, 0.0f));
    // The centre projects to 1 + 1 = 2, and the interval is 2 - 3 to 2 + 3. The direction is used
    // as given, so for one that is not a unit vector the results are scaled by its length.
    EXPECT_EQ(boxRange.minimum, -1.0f);
    EXPECT_EQ(boxRange.maximum, 5.0f);
    const qel::CullingInterval axisBox =
        qel::BoxInterval({Vector3(1.0f, 1.0f, 5.0f), Vector3(2.0f, 1.0f, 3.0f)}, Vector3(-1.0f, 0.0f, 1.0f));
    EXPECT_EQ(axisBox.minimum, -1.0f);  // 4 - (2 + 3)
    EXPECT_EQ(axisBox.maximum, 9.0f);
}

qel::CullingBox AxisBox(const Vector3& centre, float half) { return {centre, Vector3(half, half, half)}; }

TEST(CullingClassify, SphereAndKindsWithoutATest) {
    const CullingVolume sphere = Sphere(Vector3(0.0f, 0.0f, 0.0f), 2.0f);
    struct Case {
        const char* what;
        CullingVolume volume;
        qel::CullingBox box;
        int32_t result;
    };
    // Contact counts as partly inside here, unlike in the overlap tests. The box at (2.5, 2.5, 0)
    // has its nearest edge at (1.5, 1.5), 2.12 from the centre, so it is outside although it is
    // within 2 on each axis. Kinds without a box test, the oriented box among them, answer inside
    // even a million units away, while empty is outside even for a box around its stored point.
    const Case cases[] = {
        {"box touching the sphere at its radius", sphere, AxisBox(Vector3(3.0f, 0.0f, 0.0f), 1.0f),
         qel::kBoxPartlyInside},
        {"box just beyond the radius", sphere, AxisBox(Vector3(3.01f, 0.0f, 0.0f), 1.0f), qel::kBoxOutside},
        {"box beside a corner of the sphere's cube", sphere, AxisBox(Vector3(2.5f, 2.5f, 0.0f), 1.0f),
         qel::kBoxOutside},
        {"box around the centre reaching beyond", sphere, AxisBox(Vector3(0.5f, 0.0f, 0.0f), 2.0f),
         qel::kBoxPartlyInside},
        {"box inside", sphere, AxisBox(Vector3(0.5f, -0.5f, 0.2f), 0.5f), qel::kBoxInside},
        {"oriented box", OfKind(qel::kCullingVolumeOrientedBox), AxisBox(Vector3(1e6f, 0.0f, 0.0f), 1.0f),
         qel::kBoxInside},
        {"unbounded", OfKind(qel::kCullingVolumeUnbounded), AxisBox(Vector3(1e6f, 0.0f, 0.0f), 1.0f), qel::kBoxInside},
        {"unknown kind", OfKind(7), AxisBox(Vector3(-1e6f, 0.0f, 0.0f), 1.0f), qel::kBoxInside},
        {"empty", OfKind(qel::kCullingVolumeEmpty), AxisBox(Vector3(1.5f, 0.0f, 3.25f), 100.0f), qel::kBoxOutside},
    };
    for (const Case& c : cases) EXPECT_EQ(qel::ClassifyBoxAgainstVolume(c.volume, c.box), c.result) << c.what;
}

TEST(CullingClassify, ConeAndCapsule) {
    // Along +x from the origin: the cone from radius 1 to 3 over length 6
    // (apex 3 behind the origin), the capsule of radius 1 over length 6.
    const CullingVolume cone = BuiltCone(Vector3(0.0f, 0.0f, 0.0f), Vector3(6.0f, 0.0f, 0.0f), 3.0f, 1.0f);
    // The two share their axis and length so that their answers can be compared. The cone's radius
    // is 2 at x = 3, which is where the case across its mantle is centred.
    const CullingVolume capsule = Capsule(Vector3(0.0f, 0.0f, 0.0f), kUnitX, 1.0f, 6.0f);
    struct Case {
        const char* what;
        const CullingVolume& volume;
        qel::CullingBox box;
        int32_t result;
    };
    // The box at (0.5, 2, 2) has its nearest edge sqrt(2) x 1.6 = 2.26 from the axis, while the
    // cone's radius at the box's far side, x = 0.9, is 1.3. For the capsule the diagonal case
    // gives sqrt(2) x 0.8 = 1.13 against a radius of 1. The capsule ends flat here too: a box from
    // 6.1 on is outside.
    const Case cases[] = {
        {"cone: box on the axis inside", cone, AxisBox(Vector3(3.0f, 0.0f, 0.0f), 0.5f), qel::kBoxInside},
        {"cone: box across the mantle", cone, AxisBox(Vector3(3.0f, 2.0f, 0.0f), 0.5f), qel::kBoxPartlyInside},
        {"cone: box behind the origin", cone, AxisBox(Vector3(-0.6f, 0.0f, 0.0f), 0.5f), qel::kBoxOutside},
        {"cone: box beyond the far cap", cone, AxisBox(Vector3(6.6f, 0.0f, 0.0f), 0.5f), qel::kBoxOutside},
        {"cone: box beside it on y", cone, AxisBox(Vector3(3.0f, 4.0f, 0.0f), 0.5f), qel::kBoxOutside},
        // Within the cone's reach on x, y, z and its axis, but past the mantle
        // near the narrow end: only the mantle plane tells.
        {"cone: box beside the narrow end", cone, AxisBox(Vector3(0.5f, 2.0f, 2.0f), 0.4f), qel::kBoxOutside},
        {"cone: box holding the whole cone", cone, AxisBox(Vector3(3.0f, 0.0f, 0.0f), 10.0f), qel::kBoxPartlyInside},
        {"capsule: box on the axis inside", capsule, AxisBox(Vector3(3.0f, 0.2f, 0.0f), 0.5f), qel::kBoxInside},
        {"capsule: box across the side", capsule, AxisBox(Vector3(3.0f, 1.0f, 0.0f), 0.5f), qel::kBoxPartlyInside},
        {"capsule: box beyond the flat end", capsule, AxisBox(Vector3(6.6f, 0.0f, 0.0f), 0.5f), qel::kBoxOutside},
        {"capsule: box beside it on z", capsule, AxisBox(Vector3(3.0f, 0.0f, -1.6f), 0.5f), qel::kBoxOutside},
        // Within the capsule's reach on y and z, but off the round side diagonally.
        {"capsule: box off the round side", capsule, AxisBox(Vector3(3.0f, 1.1f, 1.1f), 0.3f), qel::kBoxOutside},
    };
    for (const Case& c : cases) EXPECT_EQ(qel::ClassifyBoxAgainstVolume(c.volume, c.box), c.result) << c.what;
}

// The boxed cone and boxed cylinder built from a cone and a capsule answer as
// they do, and no box that holds a point of the solid is called outside.
TEST(CullingClassify, BoxedKindsMatchAndNoTouchingBoxIsOutside) {
    const Vector3 slant(0.6f, 0.0f, 0.8f);
    const Vector3 origin(1.0f, -1.0f, 0.5f);
    const CullingVolume cone = BuiltCone(origin, origin + slant * 5.0f, 2.0f, 0.5f);
    const CullingVolume capsule = Capsule(Vector3(-1.0f, 0.5f, 0.0f), slant, 1.0f, 4.0f);
    // The apex offset is 5 x 0.5 / (2 - 0.5) = 1.67, so the far end is 6.67 from the apex.
    const float a0 = cone.rows[2].w, reach = 5.0f + a0;

    CullingVolume boxedCone;
    boxedCone.kind = qel::kCullingVolumeBoxedCone;
    CullingVolume boxedCylinder;
    boxedCylinder.kind = qel::kCullingVolumeBoxedCylinder;
    const Vector3 world[3] = {kUnitX, Vector3(0.0f, 1.0f, 0.0f), kUnitZ};
    // Stores the solid's extent along each world axis, the minima in row 0 and the maxima in row
    // 1, one component for each axis.
    for (int i = 0; i < 3; ++i) {
        const qel::CullingInterval c = qel::ConeInterval(cone, world[i]);
        const qel::CullingInterval k = qel::CapsuleInterval(capsule, world[i]);
        qel::Vector3SetComponent(boxedCone.rows[0], i, c.minimum);
        qel::Vector3SetComponent(boxedCone.rows[1], i, c.maximum);
        qel::Vector3SetComponent(boxedCylinder.rows[0], i, k.minimum);
        qel::Vector3SetComponent(boxedCylinder.rows[1], i, k.maximum);
    }
    // The origin projects to 0.6 x 1 + 0.8 x 0.5 = 1, so the cone spans 1 to 6 along its own axis.
    // That range goes into the w components beside the world extents.
    const float from = qel::Vector3Dot(cone.rows[0], slant);
    boxedCone.rows[0].w = from;
    boxedCone.rows[1].w = from + 5.0f;
    // The boxed cone stores the apex where a plain cone stores its origin, so that distances and
    // angles can be measured from it directly.
    boxedCone.rows[2] = cone.rows[0] - slant * a0;
    boxedCone.rows[3] = slant;
    // The third value, 2 / 6.67 = 0.3, is the tangent of the half-angle, the same as the growth of
    // 1.5 over a length of 5. The first is the squared distance from the apex to the far end.
    boxedCone.rows[4] = Vector3(reach * reach, cone.rows[3].z, 2.0f / reach, a0);
    boxedCylinder.rows[2] = capsule.rows[0];
    boxedCylinder.rows[3] = slant;
    boxedCylinder.rows[4] = Vector3(4.0f, 1.0f, 1.0f, 0.0f);

    // The capsule's solid here is the flat-ended cylinder.
    std::vector<Vector3> cylinderPoints;
    // Steps of 0.5 cover the length of 4, both flat ends included.
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; j < 12; ++j)
            for (float r : {0.0f, 0.5f, 1.0f}) {
                const float phi = static_cast<float>(j) * 0.5235988f;
                // Both vectors are unit length and perpendicular to the slanted axis, as 0.8 x 0.6
                // - 0.6 x 0.8 = 0, so each r is a true distance from the axis. The angle phi
                // advances by 30 degrees.
                const Vector3 across =
                    Vector3(0.0f, 1.0f, 0.0f) * std::cos(phi) + Vector3(0.8f, 0.0f, -0.6f) * std::sin(phi);
                cylinderPoints.push_back(capsule.rows[0] + slant * (0.5f * static_cast<float>(i)) + across * r);
            }
    const std::vector<Vector3> conePoints = ConeBoundary(cone, 36, 4);

    int counts[2][3] = {};
    // Steps of 0.5 are exact in floats, so each loop reaches its upper bound. That makes 21 x 17 x
    // 19 positions with two sizes each, 13566 boxes in all.
    for (float x = -4.0f; x <= 6.0f; x += 0.5f)
        for (float y = -4.0f; y <= 4.0f; y += 0.5f)
            for (float z = -3.0f; z <= 6.0f; z += 0.5f) {
                // The small box can fit inside both solids. The large one is wider than the
                // capsule of radius 1 and cannot lie inside it, so it adds the outside and
                // straddling answers.
                for (float half : {0.3f, 1.2f}) {
                    const qel::CullingBox box = AxisBox(Vector3(x, y, z), half);
                    const int32_t byCone = qel::ClassifyBoxAgainstVolume(cone, box);
                    const int32_t byCapsule = qel::ClassifyBoxAgainstVolume(capsule, box);
                    // The answer is used as an index, so the three result constants have to stay
                    // within 0 to 2.
                    ++counts[0][byCone];
                    ++counts[1][byCapsule];
                    const auto where = [&] { return testing::Message() << x << " " << y << " " << z; };
                    // Asserts rather than expects, as one mismatch would otherwise repeat over
                    // thousands of boxes. The message is built only when the assertion fails.
                    ASSERT_EQ(qel::ClassifyBoxAgainstVolume(boxedCone, box), byCone) << where();
                    ASSERT_EQ(qel::ClassifyBoxAgainstVolume(boxedCylinder, box), byCapsule) << where();
                    // Strict comparisons, so a point exactly on a face does not count as held and
                    // a box that merely touches the solid may be called outside.
                    auto holds = [&box](const Vector3& p) {
                        return std::fabs(p.x - box.centre.x) < box.halfExtents.x &&
                               std::fabs(p.y - box.centre.y) < box.halfExtents.y &&
                               std::fabs(p.z - box.centre.z) < box.halfExtents.z;
                    };
                    // Just the outside answer is checked against the points, because it is the one
                    // that drops a box. Calling a box partly inside when it misses the solid costs
                    // work but loses nothing.
                    if (byCone == qel::kBoxOutside) {
                        for (const Vector3& p : conePoints) ASSERT_FALSE(holds(p)) << "cone " << where();
                    }
                    if (byCapsule == qel::kBoxOutside) {
                        for (const Vector3& p : cylinderPoints)
                            ASSERT_FALSE(holds(p)) << "capsule " << where();
                    }
                }
            }
    // The sweep meets all three answers for both volumes.
    for (int v = 0; v < 2; ++v)
        for (int r = 0; r < 3; ++r) EXPECT_GT(counts[v][r], 0) << v << " " << r;
}

}  // namespace
