#include "physics/submerged_volume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

using namespace qel;

namespace {

constexpr Vector3 kUp{0.0f, 0.0f, 1.0f};

void ExpectNearVector(const Vector3& got, const Vector3& want, float tolerance) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

Vector3 Normalized(const Vector3& v) {
    Vector3 out;
    Vector3GetNormalized(v, out);
    return out;
}

TEST(TetraVolumeTest, SignFollowsWindingAndCornerSumIsAccumulated) {
    // The unit tetrahedron: volume 1/6, so six times it is 1.
    const Vector3 apex(0.0f, 0.0f, 0.0f);
    const Vector3 a(1.0f, 0.0f, 0.0f);
    const Vector3 b(0.0f, 1.0f, 0.0f);
    const Vector3 c(0.0f, 0.0f, 1.0f);

    Vector3 acc(1.0f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(TetraVolume(acc, apex, a, b, c), 1.0f);
    ExpectNearVector(acc, Vector3(2.0f, 2.0f, 2.0f), 1e-6f);  // added to, not overwritten

    Vector3 flipped(0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(TetraVolume(flipped, apex, a, c, b), -1.0f);
    ExpectNearVector(flipped, Vector3(-1.0f, -1.0f, -1.0f), 1e-6f);

    // Moved away from the origin: same volume, the corner sum carries the move.
    const Vector3 t(5.0f, -3.0f, 2.0f);
    Vector3 moved(0.0f, 0.0f, 0.0f);
    EXPECT_NEAR(TetraVolume(moved, apex + t, a + t, b + t, c + t), 1.0f, 1e-4f);
    ExpectNearVector(moved, t * 4.0f + Vector3(1.0f, 1.0f, 1.0f), 1e-3f);
}

// A triangle on the plane x = 1 fanned to the origin, with the water surface at
// z = s: the result is a pyramid of height 1 over the under-water part of the
// triangle, so six times its volume is twice that part's area and its centroid
// is 3/4 of the way to the part's centroid.
TEST(ClippedTriangleVolumeTest, EachCrossingCaseGivesThePyramidOverTheWetPart) {
    constexpr float s = 0.5f;
    // Two corners at z = 0, one at z = 2 (counter-clockwise seen from +x); the
    // wet part is the triangle without its top (2 - s)^2 / 2.
    const Vector3 lowA(1.0f, 0.0f, 0.0f), lowB(1.0f, 2.0f, 0.0f), high(1.0f, 0.0f, 2.0f);
    const float twoWetArea = 2.0f - (2.0f - s) * (2.0f - s) * 0.5f;
    const float topArea = (2.0f - s) * (2.0f - s) * 0.5f;
    const float twoWetY = (2.0f * (2.0f / 3.0f) - topArea * ((2.0f - s) / 3.0f)) / twoWetArea;
    const float twoWetZ = (2.0f * (2.0f / 3.0f) - topArea * ((2.0f * s + 2.0f) / 3.0f)) / twoWetArea;
    // One corner at z = 0, two at z = 2; the wet part is the triangle
    // (0, 0), (0, s), (s, s) in (y, z).
    const Vector3 top0(1.0f, 0.0f, 2.0f), bottom(1.0f, 0.0f, 0.0f), top1(1.0f, 2.0f, 2.0f);
    const float oneWetArea = s * s * 0.5f;

    struct Case {
        const char* name;
        Vector3 p0, p1, p2;
        float area, centroidY, centroidZ;
    };
    const Case cases[] = {
        {"p0 and p2 under", lowB, high, lowA, twoWetArea, twoWetY, twoWetZ},
        {"p0 above, p2 under", high, lowA, lowB, twoWetArea, twoWetY, twoWetZ},
        {"p0 under, p2 above", bottom, top1, top0, oneWetArea, s / 3.0f, 2.0f * s / 3.0f},
        {"only p1 under", top0, bottom, top1, oneWetArea, s / 3.0f, 2.0f * s / 3.0f},
    };
    const Vector3 apex(0.0f, 0.0f, 0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vector3 acc(0.0f, 0.0f, 0.0f);
        const float v6 = ClippedTriangleVolume(acc, apex, c.p0, c.p1, c.p2, c.p0.z - s, c.p1.z - s, c.p2.z - s);
        EXPECT_NEAR(v6, 2.0f * c.area, 1e-5f);
        ExpectNearVector(acc * (0.25f / v6), Vector3(0.75f, 0.75f * c.centroidY, 0.75f * c.centroidZ), 1e-5f);
    }
}

TEST(BoxSubmergedVolumeTest, UprightBoxAgainstTheSurface) {
    // Everything about a box of centre (1, 2, 3); the plane is z = surface.
    struct Case {
        const char* name;
        Vector3 size;
        float surface;
        float volume;
        Vector3 centre;
    };
    const Case cases[] = {
        {"half under", Vector3(2, 2, 2), 3.0f, 4.0f, Vector3(1, 2, 2.5f)},
        {"every corner deeper than 0.28", Vector3(2, 2, 2), 4.3f, 8.0f, Vector3(1, 2, 3)},
        // Top corners only 0.1 under: clipped like any other immersion, every
        // face whole, so the twelve triangles must close the box.
        {"every corner under, top ones shallow", Vector3(2, 2, 2), 4.1f, 8.0f, Vector3(1, 2, 3)},
        {"bottom dips 0.2: dry", Vector3(2, 2, 2), 2.2f, 0.0f, Vector3(0, 0, 0)},
        {"bottom dips 0.3", Vector3(2, 2, 2), 2.3f, 1.2f, Vector3(1, 2, 2.15f)},
        // Deep enough corners, but a six-fold volume below 0.28^3.
        {"thin rod dips 0.3: dry", Vector3(0.01f, 0.01f, 2), 2.3f, 0.0f, Vector3(0, 0, 0)},
        {"above the water", Vector3(2, 2, 2), 1.0f, 0.0f, Vector3(0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vector3 centre(9.0f, 9.0f, 9.0f);
        const float volume = BoxSubmergedVolume(centre, Vector3(1, 2, 3), kQuatIdentity, c.size, kUp, c.surface);
        EXPECT_NEAR(volume, c.volume, 1e-4f);
        ExpectNearVector(centre, c.centre, 1e-4f);
    }

    // A tilted surface through the centre and exactly through two corners,
    // (1, -1, -1) and (-1, 1, 1) from the centre: some triangles start at a
    // corner on the surface with their other two on either side. The box is
    // symmetric about its centre, so exactly half of it is wet.
    const Vector3 n = Normalized(Vector3(1, -2, 3));
    const Vector3 position(1, 2, 3);
    Vector3 centre;
    EXPECT_NEAR(BoxSubmergedVolume(centre, position, kQuatIdentity, Vector3(2, 2, 2), n, Vector3Dot(n, position)),
                4.0f, 1e-4f);
    EXPECT_LT(Vector3Dot(n, centre - position), -0.1f);
}

// Rotated boxes and tilted planes checked against a fine grid of sample points
// placed through the box in world space: every corner count from one to all
// eight (deep and shallow) is met, so every clipping case and the winding of
// all twelve triangles take part.
TEST(BoxSubmergedVolumeTest, RotatedBoxMatchesSampledVolume) {
    struct Case {
        const char* name;
        Vector3 position, size, axis;
        float angle;
        Vector3 n;
    };
    const Case cases[] = {
        {"cube 45 degrees about x", Vector3(0, 0, 0.3f), Vector3(2, 2, 2), Vector3(1, 0, 0), 0.785398f, kUp},
        {"oblong, skew axis", Vector3(5, -2, 1), Vector3(1, 2, 3), Normalized(Vector3(1, 2, 3)), 0.645772f, kUp},
        {"tilted plane", Vector3(-3, 4, 2), Vector3(3, 2.5f, 2), Normalized(Vector3(0.2f, 1, 0.5f)), 0.5f,
         Normalized(Vector3(0.3f, -0.4f, 0.866f))},
        // Unrotated, so that at level 0 the surface runs exactly through two
        // corners (x - 2y + 3z = 0 at (1, -1, -1) and (-1, 1, 1)): a triangle
        // with one corner on the surface and the other two on either side.
        {"surface through corners", Vector3(0, 0, 0), Vector3(2, 2, 2), Vector3(0, 0, 1), 0.0f,
         Normalized(Vector3(1, -2, 3))},
        {"corner down", Vector3(0, 0, 0), Vector3(1.5f, 1.5f, 1.5f), Normalized(Vector3(1, -1, 0)), 0.955317f, kUp},
    };
    // Surface heights as fractions of the box's half extent along n, from its
    // centre: -0.75 wets one corner region, 1.1 covers every corner but the top
    // ones by less than 0.28.
    constexpr float kLevels[] = {-0.75f, -0.4f, 0.0f, 0.35f, 0.7f, 1.1f};
    constexpr int32_t kLevelCount = sizeof(kLevels) / sizeof(kLevels[0]);
    constexpr int32_t kGrid = 100;

    for (const Case& c : cases) {
        Quat q;
        QuatFromAxisAngle(q, c.axis, c.angle);
        Vector3 axes[3];
        QuatRotateVector(q, axes[0], Vector3(1, 0, 0));
        QuatRotateVector(q, axes[1], Vector3(0, 1, 0));
        QuatRotateVector(q, axes[2], Vector3(0, 0, 1));
        const float reach = 0.5f * (c.size.x * std::fabs(Vector3Dot(axes[0], c.n)) +
                                    c.size.y * std::fabs(Vector3Dot(axes[1], c.n)) +
                                    c.size.z * std::fabs(Vector3Dot(axes[2], c.n)));
        const double base = Vector3Dot(c.n, c.position);
        double surface[kLevelCount];
        for (int32_t k = 0; k < kLevelCount; ++k) {
            surface[k] = base + kLevels[k] * reach;
        }
        // Even the shallowest level must wet a corner past the 0.28 test.
        ASSERT_GT((1.0f + kLevels[0]) * reach, 0.28f) << c.name;

        // Midpoints of a kGrid^3 grid over the box, in double.
        int64_t count[kLevelCount] = {};
        double sum[kLevelCount][3] = {};
        for (int32_t i = 0; i < kGrid; ++i) {
            const double u = ((i + 0.5) / kGrid - 0.5) * c.size.x;
            for (int32_t j = 0; j < kGrid; ++j) {
                const double v = ((j + 0.5) / kGrid - 0.5) * c.size.y;
                for (int32_t l = 0; l < kGrid; ++l) {
                    const double t = ((l + 0.5) / kGrid - 0.5) * c.size.z;
                    const double p[3] = {c.position.x + u * axes[0].x + v * axes[1].x + t * axes[2].x,
                                         c.position.y + u * axes[0].y + v * axes[1].y + t * axes[2].y,
                                         c.position.z + u * axes[0].z + v * axes[1].z + t * axes[2].z};
                    const double height = p[0] * c.n.x + p[1] * c.n.y + p[2] * c.n.z;
                    for (int32_t k = 0; k < kLevelCount; ++k) {
                        if (height < surface[k]) {
                            ++count[k];
                            sum[k][0] += p[0];
                            sum[k][1] += p[1];
                            sum[k][2] += p[2];
                        }
                    }
                }
            }
        }

        const float boxVolume = c.size.x * c.size.y * c.size.z;
        const float span = Vector3Length(c.size);
        for (int32_t k = 0; k < kLevelCount; ++k) {
            SCOPED_TRACE(testing::Message() << c.name << ", level " << kLevels[k]);
            ASSERT_GT(count[k], 0);
            const double sampled = boxVolume * static_cast<double>(count[k]) / (double(kGrid) * kGrid * kGrid);
            const Vector3 sampledCentre(static_cast<float>(sum[k][0] / count[k]),
                                        static_cast<float>(sum[k][1] / count[k]),
                                        static_cast<float>(sum[k][2] / count[k]));
            Vector3 centre;
            const float volume =
                BoxSubmergedVolume(centre, c.position, q, c.size, c.n, static_cast<float>(surface[k]));
            EXPECT_NEAR(volume, sampled, 0.005 * boxVolume);
            ExpectNearVector(centre, sampledCentre, 0.005f * span);
        }
    }
}

TEST(SphereSubmergedVolumeTest, CapsAndWholeBall) {
    const Vector3 c(0.0f, 0.0f, 0.0f);
    Vector3 centre(9.0f, 9.0f, 9.0f);
    EXPECT_NEAR(SphereSubmergedVolume(centre, c, 1.0f, kUp, 0.0f), 2.0944f, 1e-4f);
    ExpectNearVector(centre, Vector3(0.0f, 0.0f, -0.375f), 1e-5f);

    const Vector3 p(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(SphereSubmergedVolume(centre, p, 1.0f, kUp, 2.0f), 0.0f);  // touching from above
    ExpectNearVector(centre, Vector3(0.0f, 0.0f, 0.0f), 0.0f);
    EXPECT_NEAR(SphereSubmergedVolume(centre, p, 2.0f, kUp, 5.0f), 4.18879045f * 8.0f, 1e-4f);
    ExpectNearVector(centre, p, 0.0f);
}

// The caps below and above the same plane make up the ball: their volumes add
// to 4/3 pi r^3 and their volume-weighted centres to the ball's centre.
TEST(SphereSubmergedVolumeTest, OppositeCapsMakeTheWholeBall) {
    const Vector3 ball(1.0f, -2.0f, 0.5f);
    const Vector3 n = Normalized(Vector3(0.2f, 0.5f, 0.8f));
    constexpr float r = 2.0f;
    for (const float e : {-1.5f, -0.6f, 0.0f, 0.9f, 1.9f}) {
        SCOPED_TRACE(e);
        const float w = Vector3Dot(n, ball) - e;
        Vector3 below, above;
        const float vBelow = SphereSubmergedVolume(below, ball, r, n, w);
        const float vAbove = SphereSubmergedVolume(above, ball, r, n * -1.0f, -w);
        EXPECT_NEAR(vBelow + vAbove, 4.18879045f * r * r * r, 1e-4f);
        ExpectNearVector((below * vBelow + above * vAbove) * (1.0f / (vBelow + vAbove)), ball, 1e-4f);
        // The wet cap lies below the ball's centre along n.
        EXPECT_LT(Vector3Dot(n, below - ball), 0.0f);
    }
}

}  // namespace
