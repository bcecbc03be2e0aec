// Scalar helpers, angle wrapping and the polynomial arctangent. Angles are radians.
#pragma once
#include <cmath>
#include <cstdint>

namespace qel {

// pi, pi/2 and 2*pi as the doubles nearest to their float values, as every angle
// routine uses them.
inline constexpr double kPi = static_cast<double>(3.1415927f);
inline constexpr double kHalfPi = static_cast<double>(1.5707964f);
inline constexpr double kTwoPi = static_cast<double>(6.2831855f);

inline float FloatAbs(float x) { return std::fabs(x); }
float FloatFloor(float x);
// 1 for x >= 0 (also -0), -1 otherwise and for NaN.
inline float FloatSign(float x) { return (x > 0.0f || x == 0.0f) ? 1.0f : -1.0f; }
inline float FloatMin(float a, float b) { return a > b ? b : a; }
inline float FloatMax(float a, float b) { return b > a ? b : a; }
inline float FloatMin3(float a, float b, float c) { return FloatMin(FloatMin(a, b), c); }
// a when it is at most each of the others (they are then not looked at further).
inline float FloatMin4(float a, float b, float c, float d) {
    return a <= b && a <= c && a <= d ? a : FloatMin3(b, c, d);
}
inline float Max3f(float a, float b, float c) { return FloatMax(FloatMax(a, b), c); }
inline float FloatClamp(float x, float lo, float hi) { return FloatMax(lo, FloatMin(x, hi)); }
inline float FloatClampToRange(float x, float lo, float hi) { return lo > x ? lo : FloatMin(hi, x); }
// Within 0.001.
inline bool FloatNearlyEqual(float a, float b) { return FloatAbs(a - b) < 0.001f; }
float SafeAcos(float x);                   // argument clamped into [-1, 1]
float SafeAsin(float x);

float AngleWrapTwoPi(float a);             // [0, 2*pi)
float AngleWrapPi(float a);                // (-pi, pi]
float AngleDifference(float a, float b);   // AngleWrapPi(b - a)
// Moves angle toward target by step the shorter way round; lands exactly on
// target (unwrapped) when within one step.
void AngleApproach(float& angle, float target, float step);

// Eight-term polynomial arctangent of y/x in (-pi, pi]; finite near the origin.
float FastAtan2(float y, float x);

// Cosine ease used as the interpolation callback of user-interface timelines.
struct CosineInterpolation {
    float start = 0.0f;
    const float* target = nullptr;
};
float InterpolateCosine(const CosineInterpolation& record, float t);

// A float truncated toward zero into int32 range: values past it take the
// nearest end, NaN gives 0 (a plain cast of either is undefined).
inline int32_t TruncateToInt32Saturated(float f) {
    if (!(f == f)) return 0;
    if (f >= 2147483648.0f) return INT32_MAX;
    if (f <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(f);
}

}  // namespace qel
