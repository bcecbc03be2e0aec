#include "core/math/scalar.h"

#include <bit>
#include <cmath>
#include <cstdint>

// Angles, the arctangent polynomial and Euler extraction must round the same way
// on every build; fast-math would reorder and fuse them.
#if defined(__FAST_MATH__)
#error "core maths must be built without fast-math"
#endif

namespace qel {

float FloatFloor(float x) { return static_cast<float>(std::floor(static_cast<double>(x))); }

float SafeAcos(float x) { return static_cast<float>(std::acos(static_cast<double>(FloatClamp(x, -1.0f, 1.0f)))); }

float SafeAsin(float x) { return static_cast<float>(std::asin(static_cast<double>(FloatClamp(x, -1.0f, 1.0f)))); }

float AngleWrapTwoPi(float a) {
    const double angle = a;
    const float wrapped = static_cast<float>(angle - kTwoPi * std::floor(angle / kTwoPi));
    // A tiny negative angle lands a hair below 2*pi and rounds up to it; that is 0.
    return wrapped >= kTwoPi ? 0.0f : wrapped;
}

float AngleWrapPi(float a) {
    const float wrapped = AngleWrapTwoPi(a);
    if (wrapped > kPi) return static_cast<float>(wrapped - kTwoPi);
    return wrapped;
}

float AngleDifference(float a, float b) { return AngleWrapPi(b - a); }

void AngleApproach(float& angle, float target, float step) {
    const float d = AngleWrapPi(target - angle);
    if (d == 0.0f || step > std::fabs(d)) {
        angle = target;
        return;
    }
    angle = AngleWrapTwoPi(d > 0.0f ? angle + step : angle - step);
}

namespace {
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }
constexpr uint32_t kSignBit = 0x80000000u;
}  // namespace

float FastAtan2(float y, float x) {
    const float ax = std::bit_cast<float>(Bits(x) & ~kSignBit);
    const float ay = std::bit_cast<float>(Bits(y) & ~kSignBit);
    // Non-negative floats order like their bit patterns (NaN included), so the
    // comparisons never depend on the floating-point compare flags.
    const bool xIsBig = Bits(ax) >= Bits(ay);
    const float big = xIsBig ? ax : ay;
    const float small = xIsBig ? ay : ax;
    const float divisor = Bits(big) > Bits(0.0001f) ? big : 0.0001f;
    const float diff = ax - ay;
    const uint32_t sign = (Bits(y) ^ Bits(x) ^ Bits(diff)) & kSignBit;
    const float r = std::bit_cast<float>(Bits(small / divisor) | sign);

    const double h = diff >= 0.0f ? 1.0 : 0.0;
    const double l = (Bits(x) & kSignBit) ? 1.0 : 0.0;
    const double ySign = (Bits(y) & kSignBit) ? -1.0 : 1.0;
    const float base = static_cast<float>((kPi * h * l + (1.0 - h) * kHalfPi) * ySign);

    constexpr float c7 = 0.9999993329f, c6 = -0.3332985605f, c5 = 0.1994653599f, c4 = -0.1390853351f;
    constexpr float c3 = 0.0964200441f, c2 = -0.0559098861f, c1 = 0.0218612288f, c0 = -0.0040540580f;
    const float r2 = r * r;
    float p = c1 + r2 * c0;
    p = c2 + r2 * p;
    p = c3 + r2 * p;
    p = c4 + r2 * p;
    p = c5 + r2 * p;
    p = c6 + r2 * p;
    p = c7 + r2 * p;
    p = r * p;
    return base + p;
}

float InterpolateCosine(const CosineInterpolation& record, float t) {
    const float target = record.target ? *record.target : record.start;
    const float c = static_cast<float>(std::cos(static_cast<double>(t) * kPi));
    return record.start + (1.0f - c) * 0.5f * (target - record.start);
}

}  // namespace qel
