// The small shared pieces of the camera components: byte and word curves,
// the data-angle rule, the 0.25 s cross-fade and the ten-sample mean.
#pragma once
#include <cstdint>

// A response curve in data: 64 bytes, 0..255 meaning 0..1.
struct ByteCurve {
    uint8_t values[64];
};
static_assert(sizeof(ByteCurve) == 64);
inline constexpr int32_t kByteCurveSize = 64;

// The curve of n bytes at x (clamped to 0..1): the bytes around (n - 1) x
// interpolated, truncated to a whole byte, over 255. An input that is not a
// number reads as 0 (a zero dead zone divides 0 by 0), so the lookup never
// leaves the curve.
float EvaluateByteCurve(const uint8_t* curve, int32_t n, float x);
inline float EvaluateByteCurve(const ByteCurve& curve, float x) { return EvaluateByteCurve(curve.values, 64, x); }
// The same over n 16-bit values, over 65535.
float EvaluateWordCurve(const uint16_t* values, int32_t n, float x);

// Degrees to radians as the camera data uses them.
inline constexpr float kCameraDegrees = 0.0174533f;
// An orbit angle in data (degrees, 0 the orbit's default direction) in radians.
inline float CameraDataAngle(float degrees) { return (degrees + 90.0f) * kCameraDegrees; }

// Settings changes of the components cross-fade over this many seconds; the
// factor of a timer is min(timer x 4, 1).
inline constexpr float kCameraBlendTime = 0.25f;
inline float CameraBlendFactor(float timer) {
    const float f = timer * 4.0f;
    return f < 1.0f ? f : 1.0f;
}

// The components' sign: 0 counts as positive.
inline float CameraSign(float x) { return x >= 0.0f ? 1.0f : -1.0f; }

// The last ten samples and their mean.
struct TenSampleAverage {
    static constexpr int32_t kSamples = 10;
    float samples[kSamples] = {};

    // The oldest sample goes, the new one comes last.
    void Push(float value);
    float Mean() const;
    void Clear();
    // Every sample := value (the controllers' snap).
    void Fill(float value);
};
