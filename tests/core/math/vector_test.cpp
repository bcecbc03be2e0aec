#include "core/math/random.h"
#include "core/math/scalar.h"
#include "core/math/vector.h"
#include "core/math/vector_history.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

using namespace qel;

namespace {
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kPiF = 3.1415927f;
const float kHalfPiF = 1.5707964f;

void ExpectLanes(const Vector3& v, float x, float y, float z, float w) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
    EXPECT_FLOAT_EQ(v.w, w);
}
}  // namespace

TEST(Vector3, ThreeValueSettersClearW) {
    Vector3 v(1, 2, 3, 9);
    Vector3Set(v, 4, 5, 6);
    ExpectLanes(v, 4, 5, 6, 0);
    Vector3 dst(0, 0, 0, 7);
    Vector3CopyXYZ(dst, Vector3(1, 2, 3, 8));
    ExpectLanes(dst, 1, 2, 3, 7);
    Vector3 heading(0, 0, 5, 7);
    Vector3FromHeading(heading, kHalfPiF);
    EXPECT_NEAR(heading.x, 1.0f, 1e-7);
    EXPECT_NEAR(heading.y, 0.0f, 1e-7);
    EXPECT_EQ(heading.z, 0.0f);
    EXPECT_EQ(heading.w, 7.0f) << "w untouched";
}

TEST(Vector3, FourLaneOperationsCarryW) {
    Vector3 v(1, 2, 3, 4);
    Vector3Scale(v, 2);
    ExpectLanes(v, 2, 4, 6, 8);
    Vector3AddInPlace(v, Vector3(1, 1, 1, 1));
    ExpectLanes(v, 3, 5, 7, 9);
    Vector3Negate(v, v);
    ExpectLanes(v, -3, -5, -7, -9);
    Vector3Abs(v, v);
    ExpectLanes(v, 3, 5, 7, 0);
}

TEST(Vector3, CrossProductAliasingAndW) {
    Vector3 a(1, 0, 0, 5), b(0, 1, 0, 6);
    Vector3Cross(a, a, b);
    ExpectLanes(a, 0, 0, 1, 0);
    Vector3 c(2, 3, 4), d(5, 6, 7);
    Vector3Cross(d, c, d);
    ExpectLanes(d, 3 * 7 - 4 * 6, 4 * 5 - 2 * 7, 2 * 6 - 3 * 5, 0);
}

TEST(Vector3, IsZeroThresholdIsStrict) {
    struct Case { Vector3 v; bool zero; } cases[] = {
        {{6.2e-05f, 0, 0}, false},
        {{6.103515625e-05f, 0, 0}, false},
        {{-6.103515625e-05f, 0, 0}, false},
        {{6.1e-05f, -6.1e-05f, 0}, true},
        {{0, 0, 0, 5.0f}, true},   // w ignored
        {{kNaN, 0, 0}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(Vector3IsZero(c.v), c.zero) << c.v.x << " " << c.v.y;
    EXPECT_TRUE(Vector3IsZeroXY(Vector3(0, 0, 1)));
    EXPECT_FALSE(Vector4IsZero(Vector4(0, 0, 0, 1)));
}

TEST(Vector3, NormalizeScalesAllLanesAndNeverSpreadsNaN) {
    Vector3 v(3, 0, 4, 10);
    Vector3Normalize(v);
    ExpectLanes(v, 0.6f, 0, 0.8f, 2.0f);

    Vector3 xy(3, 4, 10, 2);
    Vector3NormalizeXY(xy);
    ExpectLanes(xy, 0.6f, 0.8f, 2.0f, 0.4f);

    // Lengths that cannot be inverted give the zero vector instead of NaN lanes.
    const Vector3 bad[] = {{0, 0, 0}, {kInf, 0, 0}, {kNaN, 1, 0}, {0, 0, 0, 3}};
    for (Vector3 b : bad) {
        Vector3Normalize(b);
        ExpectLanes(b, 0, 0, 0, 0);
    }
    Vector3 flat(0, 0, 5, 1);
    Vector3NormalizeXY(flat);
    ExpectLanes(flat, 0, 0, 0, 0);

    // A tiny but invertible length still normalises.
    Vector3 tiny(1e-20f, 0, 0);
    Vector3Normalize(tiny);
    EXPECT_NEAR(tiny.x, 1.0f, 1e-5);
}

TEST(Vector3, SafeNormalizeFallsBackToZero) {
    const Vector3 bad[] = {{0, 0, 0}, {kInf, 0, 0}, {kNaN, 0, 0}, {3.1622776e-20f, 0, 0} /* squared 1e-39 */};
    for (Vector3 b : bad) {
        EXPECT_FALSE(Vector3CanNormalize(b));
        Vector3SafeNormalize(b);
        ExpectLanes(b, 0, 0, 0, 0);
    }
    Vector3 good(0, 2, 0, 4);
    Vector3SafeNormalize(good);
    ExpectLanes(good, 0, 1, 0, 2);
    EXPECT_FALSE(Vector4IsFiniteNonZero(Vector4(0, 0, 0, 0)));
    EXPECT_TRUE(Vector4IsFiniteNonZero(Vector4(0, 0, 0, 1)));
}

TEST(Scalar, SignMinMaxClamp) {
    EXPECT_EQ(FloatSign(-0.0f), 1.0f);
    EXPECT_EQ(FloatSign(0.0f), 1.0f);
    EXPECT_EQ(FloatSign(-2.0f), -1.0f);
    EXPECT_EQ(FloatSign(kNaN), -1.0f);
    EXPECT_EQ(FloatMin3(3, -1, 2), -1);
    EXPECT_EQ(Max3f(3, -1, 2), 3);
    EXPECT_EQ(Max3f(-3, -1, -2), -1);
    EXPECT_EQ(FloatClamp(5, 0, 1), 1);
    EXPECT_EQ(FloatClamp(-5, 0, 1), 0);
    EXPECT_EQ(FloatClampToRange(-5, 0, 1), 0);
    EXPECT_EQ(FloatClampToRange(0.5f, 0, 1), 0.5f);
    EXPECT_TRUE(FloatNearlyEqual(1.0f, 1.0009f));
    EXPECT_FALSE(FloatNearlyEqual(1.0f, 1.0011f));
    EXPECT_FLOAT_EQ(SafeAcos(1.5f), 0.0f);
    EXPECT_FLOAT_EQ(SafeAsin(-2.0f), -kHalfPiF);
    EXPECT_EQ(FloatFloor(-1.5f), -2.0f);
}

TEST(Angle, WrapRanges) {
    struct Case { float in; float twoPi; float pi; } cases[] = {
        {0.0f, 0.0f, 0.0f},
        {kPiF, kPiF, kPiF},
        {-kPiF, kPiF, kPiF},
        {7.0f, 7.0f - 6.2831855f, 7.0f - 6.2831855f},
        {-1.0f, 6.2831855f - 1.0f, -1.0f},
        {4.0f, 4.0f, 4.0f - 6.2831855f},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(AngleWrapTwoPi(c.in), c.twoPi, 1e-6) << c.in;
        EXPECT_NEAR(AngleWrapPi(c.in), c.pi, 1e-6) << c.in;
    }
    for (float tiny : {-1e-9f, -1e-7f, -1e-30f}) {
        const float w = AngleWrapTwoPi(tiny);
        EXPECT_GE(w, 0.0f) << tiny;
        EXPECT_LT(w, 6.2831855f) << tiny << " stays below 2*pi";
    }
    EXPECT_EQ(AngleWrapPi(kPiF), kPiF) << "pi stays pi";
    EXPECT_EQ(AngleWrapPi(-kPiF), kPiF) << "-pi becomes pi";
    EXPECT_NEAR(AngleDifference(6.2f, 0.1f), 0.1f + 6.2831855f - 6.2f, 1e-6);
}

TEST(Angle, ApproachTakesTheShorterWayAndLandsExactly) {
    struct Case { float from, target, step, expected; } cases[] = {
        {0.1f, 6.2f, 0.05f, 0.05f},      // through 0
        {0.1f, 6.2f, 0.2f, 6.2f},        // within one step: lands on target
        {1.0f, 2.0f, 0.25f, 1.25f},
        {2.0f, 1.0f, 0.25f, 1.75f},
        {0.0f, 0.1f, 0.2f, 0.1f},
        {1.0f, 1.0f, 0.0f, 1.0f},        // no difference
        {0.1f, 6.2f, 0.15f, 6.2331857f}, // wraps below 0 into [0, 2pi)
    };
    for (const auto& c : cases) {
        float a = c.from;
        AngleApproach(a, c.target, c.step);
        EXPECT_NEAR(a, c.expected, 2e-6) << c.from << " -> " << c.target << " by " << c.step;
    }
    float unwrapped = 0.0f;
    AngleApproach(unwrapped, 7.0f, 1.0f);
    EXPECT_EQ(unwrapped, 7.0f) << "the target is taken as given, not re-wrapped";
}

TEST(FastAtan2, KnownValues) {
    EXPECT_NEAR(FastAtan2(1, 1), 0.78539816f, 1e-6);
    EXPECT_EQ(FastAtan2(0, -1), kPiF);
    EXPECT_EQ(FastAtan2(-1e-9f, -1), -kPiF);
    EXPECT_EQ(FastAtan2(0, 0), 0.0f);
    EXPECT_EQ(FastAtan2(0, 1), 0.0f);
    EXPECT_EQ(FastAtan2(1, 0), kHalfPiF);
    EXPECT_EQ(FastAtan2(-1, 0), -kHalfPiF);
    EXPECT_TRUE(std::isfinite(FastAtan2(1e-30f, -1e-30f)));
}

TEST(FastAtan2, TracksTheLibraryArctangentEverywhere) {
    // The polynomial is accurate to a few 1e-7 on every quadrant and octant.
    float worst = 0.0f;
    for (int i = 0; i < 3600; ++i) {
        const double a = -3.14159 + i * (6.28318 / 3600.0);
        for (float r : {0.001f, 1.0f, 250.0f}) {
            const float y = static_cast<float>(std::sin(a) * r), x = static_cast<float>(std::cos(a) * r);
            const float diff = std::fabs(FastAtan2(y, x) - static_cast<float>(std::atan2(y, x)));
            worst = std::max(worst, diff);
        }
    }
    EXPECT_LT(worst, 1e-6f);
}

TEST(Heading, FromHeadingYawAndPitch) {
    EXPECT_NEAR(Vector3YawFromTo(Vector3(0, 0, 0), Vector3(0, -1, 0)), 0.0f, 1e-7);
    EXPECT_NEAR(Vector3YawFromTo(Vector3(0, 0, 0), Vector3(1, 0, 0)), kHalfPiF, 1e-6);
    for (float h : {0.0f, 0.5f, 1.5f, 3.0f, 4.5f, 6.0f}) {
        Vector3 dir;
        Vector3FromHeading(dir, h);
        EXPECT_NEAR(Vector3ToYaw(dir), h, 2e-6) << h;
        EXPECT_NEAR(Vector3YawFromTo(Vector3(5, 5, 0), Vector3(5, 5, 0) + dir), h, 2e-6) << h;
    }
    EXPECT_NEAR(Vector3PitchAngle(Vector3(1, 0, 0)), 0.0f, 1e-7);
    EXPECT_NEAR(Vector3PitchAngle(Vector3(1, 0, -1)), 0.78539816f, 1e-6);
    const float up = Vector3PitchAngle(Vector3(1, 0, 1));
    EXPECT_NEAR(up, 6.2831855f - 0.78539816f, 1e-6) << "upward is just below 2*pi";
    EXPECT_FLOAT_EQ(Vector3PitchAngleBetween(Vector3(1, 1, 1), Vector3(2, 1, 0)), Vector3PitchAngle(Vector3(1, 0, -1)));
}

TEST(Vector3, RotateAboutZAndTriangleNormal) {
    Vector3 r;
    Vector3RotateAboutZ(r, Vector3(1, 0, 7, 9), kHalfPiF);
    EXPECT_NEAR(r.x, 0, 1e-7);
    EXPECT_NEAR(r.y, 1, 1e-7);
    EXPECT_EQ(r.z, 7);
    EXPECT_EQ(r.w, 9);
    const Vector3 tri[3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    Vector3 n;
    TriangleNormal(tri, n);
    ExpectLanes(n, 0, 0, 1, 0);
}

TEST(RandomGenerator, LaggedSumAndIndexWrap) {
    RandomGenerator g;
    for (int k = 1; k <= 55; ++k) g.table[k] = static_cast<uint32_t>(k);
    g.i = 2;
    g.j = 1;
    EXPECT_EQ(g.Next(), 3u);    // table[1] += table[2]
    EXPECT_EQ(g.j, 55);         // j wrapped; i not examined
    EXPECT_EQ(g.i, 1);
    EXPECT_EQ(g.Next(), 58u);   // table[55] += table[1]
    EXPECT_EQ(g.i, 55);         // i wrapped
    EXPECT_EQ(g.j, 54);
    g.table[54] = 0xFFFFFFFFu;
    g.table[55] = 2;
    EXPECT_EQ(g.Next(), 1u) << "32-bit wrap-around";
}

TEST(RandomSine, FollowsTheSharedSeed) {
    SetRandomSineSeed(0);
    const float first = RandomSine(10.0f, 20.0f);
    // seed 12345: (12345 >> 16) & 0x7FFF = 0, so u = 0 and sin(0) = 0.
    EXPECT_EQ(first, 10.0f);
    EXPECT_EQ(GetRandomSineSeed(), 12345u);
    for (int k = 0; k < 1000; ++k) {
        const float v = RandomSine(-1.0f, 3.0f);
        ASSERT_GE(v, -1.0f);
        ASSERT_LE(v, 3.0f);
    }
}

TEST(RandomSine, FifteenBitDrawsShareTheSeed) {
    SetRandomSineSeed(1);
    EXPECT_EQ(NextRandom15(), 16838u);
    EXPECT_EQ(GetRandomSineSeed(), 1103527590u);
    for (int k = 0; k < 1000; ++k) ASSERT_LE(NextRandom15(), 0x7FFFu);
}

TEST(Rand, GivesTheRunTimeSequenceWithinRandMax) {
    SeedRand(1);
    const int32_t expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    for (int32_t value : expected) EXPECT_EQ(Rand(), value);
    for (int k = 0; k < 1000; ++k) {
        const int32_t v = Rand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, kRandMax);
    }
}

TEST(VectorHistory, AverageCountsSamplesButNotTheBase) {
    VectorHistory h;
    h.capacity = 4;
    h.base = Vector4(4, 0, 0, 0);
    for (int k = 0; k < 4; ++k) h.samples[k] = Vector4(static_cast<float>(k + 1), 2, 0, 8);
    struct Case { int32_t count; float x; float y; } cases[] = {
        {0, (4 + 1) / 1.0f, 2.0f},                 // n = 1
        {2, (4 + 1 + 2 + 3) / 3.0f, 2.0f},        // n = 3
        {3, (4 + 1 + 2 + 3 + 4) / 4.0f, 2.0f},    // n = capacity
        {-1, (4 + 1 + 2 + 3 + 4) / 4.0f, 2.0f},   // unsigned: huge count -> capacity
    };
    for (const auto& c : cases) {
        h.count = c.count;
        h.ComputeAverage();
        EXPECT_FLOAT_EQ(h.average.x, c.x) << c.count;
    }
    h.capacity = 0;   // a broken record never reads beyond the window
    h.count = 100;
    h.ComputeAverage();
    EXPECT_TRUE(std::isfinite(h.average.x));
}

TEST(Interpolation, CosineEaseAndBlendRecord) {
    const float target = 10.0f;
    CosineInterpolation rec{2.0f, &target};
    EXPECT_FLOAT_EQ(InterpolateCosine(rec, 0.0f), 2.0f);
    EXPECT_FLOAT_EQ(InterpolateCosine(rec, 0.5f), 6.0f);
    EXPECT_FLOAT_EQ(InterpolateCosine(rec, 1.0f), 10.0f);
    VectorBlendRecord b;
    b.current = Vector4(1, 1, 1, 1);
    InitVectorBlendRecord(b, Vector4(1, 2, 3, 4), 0.25f);
    EXPECT_EQ(b.current.x, 0.0f);
    EXPECT_EQ(b.target.w, 4.0f);
    EXPECT_EQ(b.parameter, 0.25f);
    EXPECT_EQ(b.active, 1);
}

namespace {
// FastAtan2 step by step, every intermediate forced through a float store so
// nothing can be fused or kept wider than single precision.
float ReferenceFastAtan2(float y, float x) {
    const float ax = std::fabs(x), ay = std::fabs(y);
    const float big = ax >= ay ? ax : ay, small = ax >= ay ? ay : ax;
    volatile float diff = ax - ay;
    volatile float r = small / (big > 0.0001f ? big : 0.0001f);
    if ((std::signbit(y) != std::signbit(x)) != std::signbit(diff)) r = -r;
    const double h = diff >= 0.0f ? 1.0 : 0.0, l = std::signbit(x) ? 1.0 : 0.0;
    volatile float base = static_cast<float>((static_cast<double>(3.1415927f) * h * l + (1.0 - h) * static_cast<double>(1.5707964f)) *
                                             (std::signbit(y) ? -1.0 : 1.0));
    const float c[8] = {-0.0040540580f, 0.0218612288f, -0.0559098861f, 0.0964200441f,
                        -0.1390853351f, 0.1994653599f, -0.3332985605f, 0.9999993329f};
    volatile float r2 = r * r;
    volatile float p = c[0];
    for (int i = 1; i < 8; ++i) {
        volatile float product = r2 * p;
        p = c[i] + product;
    }
    volatile float scaled = r * p;
    return base + scaled;
}
}  // namespace

TEST(FastAtan2, BitExactWithoutFusedMultiplyAdd) {
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> d(-50.0f, 50.0f);
    for (int k = 0; k < 20000; ++k) {
        float y = d(rng), x = d(rng);
        if (k % 5 == 0) y *= 1e-6f;
        const float a = FastAtan2(y, x), b = ReferenceFastAtan2(y, x);
        ASSERT_EQ(std::bit_cast<uint32_t>(a), std::bit_cast<uint32_t>(b)) << y << ", " << x;
    }
}

// The first value wins whenever it is at most each of the others, ties
// included.
TEST(ScalarMin, FloatMin4TakesTheFirstWhenItIsTheLeastElseTheLeastOfTheRest) {
    struct Case {
        float a, b, c, d, expected;
    } cases[] = {
        {1, 1, 2, 3, 1},
        {1, 2, 3, 4, 1},
        {3, 1, 2, 0, 0},
        {2, 2, 2, 1, 1},
        {5, 4, 6, 7, 4},
    };
    for (const Case& k : cases)
        EXPECT_EQ(FloatMin4(k.a, k.b, k.c, k.d), k.expected) << k.a << " " << k.b << " " << k.c << " " << k.d;
}

// The pitch-and-yaw record between two points: pitch as the pitch test
// gives it, no roll, the heading from the first to the second; the Euler
// form of a direction is the same record against the origin.
TEST(Vector3PitchYaw, GivesThePitchBetweenNoRollAndTheHeadingFromTheFirstToTheSecond) {
    using namespace qel;
    const Vector3 from(10.0f, 0.0f, 0.0f, 0.0f), to(0.0f, 0.0f, 10.0f, 0.0f);
    Vector3 out(9.0f, 9.0f, 9.0f, 0.0f);
    Vector3PitchYaw(from, to, out);
    EXPECT_EQ(out.x, Vector3PitchAngleBetween(from, to));
    EXPECT_EQ(out.y, 0.0f);
    EXPECT_EQ(out.z, Vector3YawFromTo(from, to));
    Vector3 euler, viaOrigin;
    Vector3ToEulerYawPitch(from, euler);
    Vector3PitchYaw(from, Vector3(0.0f, 0.0f, 0.0f, 0.0f), viaOrigin);
    EXPECT_EQ(euler.x, viaOrigin.x);
    EXPECT_EQ(euler.z, viaOrigin.z);
    EXPECT_EQ(Vector3LengthSqXY(Vector3(3.0f, 4.0f, 100.0f, 7.0f)), 25.0f) << "z and w are not counted";
}
