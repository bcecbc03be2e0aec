/*
 * Rebuilds the subdivided tetrahedron in long double and compares it with g_normalTable entry by
 * entry. The loop order in BuildDirections is part of what is tested, because the position of a
 * direction in the vector is its table index. The subdivision ends at index 243; the cube
 * diagonals after it are spot-checked by literal rows. Two further tests bound the length error of
 * the entries and the index handling of LookupNormal.
 */
#include "core/math/normal_table.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

using namespace qel;

namespace {

using Dir = std::array<long double, 3>;

// Divides by the sine of the angle between a and b, so both must be unit length and neither equal
// nor opposite.
Dir Slerp(const Dir& a, const Dir& b, long double f) {
    const long double d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    const long double w = std::acos(d);
    const long double s = std::sin(w);
    const long double k0 = std::sin((1 - f) * w) / s, k1 = std::sin(f * w) / s;
    return {k0 * a[0] + k1 * b[0], k0 * a[1] + k1 * b[1], k0 * a[2] + k1 * b[2]};
}

// The subdivided tetrahedron in index order: corners, edge points, face points.
std::vector<Dir> BuildDirections() {
    const long double r2 = std::sqrt(2.0L), r23 = std::sqrt(2.0L / 3.0L);
    const Dir v[4] = {{0, 0, 1}, {-r2 / 3, -r23, -1.0L / 3}, {2 * r2 / 3, 0, -1.0L / 3}, {-r2 / 3, r23, -1.0L / 3}};
    std::vector<Dir> out(v, v + 4);
    // The direction of a pair matters: points are pushed starting near the first corner, so {3, 1}
    // is not the same as {1, 3}. The six edges fill indices 4 to 63.
    const int edges[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {2, 3}, {3, 1}};
    for (const auto& e : edges)
        for (int k = 1; k <= 10; ++k) out.push_back(Slerp(v[e[0]], v[e[1]], k / 11.0L));
    const int faces[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}};
    // Row r holds r - 1 interior points, 1 + 2 + ... + 9 = 45 per face, giving 4 + 60 + 180 = 244
    // in all. Row 1 has no interior and row 11 is an edge already stored.
    for (const auto& f : faces)
        for (int r = 2; r <= 10; ++r) {
            const Dir p = Slerp(v[f[0]], v[f[1]], r / 11.0L), q = Slerp(v[f[0]], v[f[2]], r / 11.0L);
            for (int k = 1; k < r; ++k) out.push_back(Slerp(p, q, static_cast<long double>(k) / r));
        }
    return out;
}

}  // namespace

TEST(NormalTable, ReproducesTheSubdivisionTruncatedTo4096ths) {
    const std::vector<Dir> dirs = BuildDirections();
    ASSERT_EQ(dirs.size(), 244u);
    for (size_t i = 0; i < dirs.size(); ++i) {
        const float lanes[3] = {g_normalTable[i].x, g_normalTable[i].y, g_normalTable[i].z};
        for (int c = 0; c < 3; ++c) {
            const long double scaled = dirs[i][c] * 4096.0L;
            // Truncation goes towards zero: -0.471405 * 4096 = -1930.87 becomes -1930, where floor
            // would give -1931. Multiples of 1/4096 of this size are exact in a float, so equality
            // can be strict.
            const float expected = static_cast<float>(std::trunc(scaled) / 4096.0L);
            EXPECT_EQ(lanes[c], expected) << "entry " << i << " lane " << c;
        }
        EXPECT_EQ(g_normalTable[i].w, 0.0f);
    }
}

TEST(NormalTable, TellingRowsAndCubeCorners) {
    // The columns are numerators over 4096. The cube corners are rounded, not truncated: 4096 /
    // sqrt(3) = 2364.8 is stored as 2365.
    struct Row { int index; int x, y, z; } rows[] = {
        {0, 0, 0, 4096}, {1, -1930, -3344, -1365}, {4, -353, -613, 4034}, {13, -2019, -3498, -677},
        {22, 4095, 0, 30}, {64, 364, -631, 4030}, {223, -23, -40, -4095}, {243, 3452, -4, -2203},
        {244, 2365, 2365, 2365}, {245, 2365, 2365, -2365}, {246, 2365, -2365, 2365}, {248, -2365, 2365, 2365},
        {251, -2365, -2365, -2365},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(g_normalTable[r.index].x, r.x / 4096.0f) << r.index;
        EXPECT_EQ(g_normalTable[r.index].y, r.y / 4096.0f) << r.index;
        EXPECT_EQ(g_normalTable[r.index].z, r.z / 4096.0f) << r.index;
    }
    EXPECT_NEAR(g_normalTable[1].x, -0.4711914f, 1e-7);
    EXPECT_NEAR(g_normalTable[1].y, -0.8164063f, 1e-7);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&g_normalTable[0]) % 16, 0u);
}

TEST(NormalTable, EntriesAreNearlyUnitLength) {
    float worst = 0;
    for (int i = 0; i < kNormalTableSize; ++i) {
        const Vector4& n = g_normalTable[i];
        worst = std::max(worst, std::fabs(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z) - 1.0f));
    }
    // Truncation takes less than 1/4096 off a lane, so the length is off by less than
    // sqrt(3)/4096, about 0.00042, under the limit of 0.00049.
    EXPECT_LT(worst, 1.0f / 2048.0f);
    EXPECT_GT(worst, 0.0f);
}

TEST(NormalTable, LookupBoundsTheIndex) {
    EXPECT_EQ(&LookupNormal(0), &g_normalTable[0]);
    EXPECT_EQ(&LookupNormal(251), &g_normalTable[251]);
    // 252 is the first index past the end. Indices outside the table yield the +Z direction.
    for (int32_t bad : {-1, 252, 32767, -32768}) {
        const Vector4& n = LookupNormal(bad);
        EXPECT_EQ(n.z, 1.0f) << bad;
        EXPECT_EQ(n.x, 0.0f);
    }
}
