#include "camera/camera_curves.h"

namespace {

// x limited to 0..1; not a number reads as 0.
float CurveInput(float x) {
    if (!(x > 0.0f)) return 0.0f;   // negative, zero or not a number
    return x < 1.0f ? x : 1.0f;
}

// Value i of n at x interpolated toward value i + 1, truncated to a whole number.
template <class T>
int32_t Interpolate(const T* values, int32_t n, float x) {
    const float p = static_cast<float>(n - 1) * CurveInput(x);
    const int32_t i = static_cast<int32_t>(p);
    const int32_t next = i + 1 < n - 1 ? i + 1 : n - 1;
    const float a = static_cast<float>(values[i]);
    const float b = static_cast<float>(values[next]);
    return static_cast<int32_t>(a + (p - static_cast<float>(i)) * (b - a));
}

}  // namespace

float EvaluateByteCurve(const uint8_t* curve, int32_t n, float x) {
    if (curve == nullptr || n <= 0) return 0.0f;
    return static_cast<float>(static_cast<uint32_t>(Interpolate(curve, n, x)) & 0xFFu) / 255.0f;
}

float EvaluateWordCurve(const uint16_t* values, int32_t n, float x) {
    if (values == nullptr || n <= 0) return 0.0f;
    return static_cast<float>(Interpolate(values, n, x)) / 65535.0f;
}

void TenSampleAverage::Push(float value) {
    for (int32_t k = 0; k + 1 < kSamples; ++k) samples[k] = samples[k + 1];
    samples[kSamples - 1] = value;
}

float TenSampleAverage::Mean() const {
    float sum = 0.0f;
    for (float s : samples) sum += s;
    return sum / 10.0f;
}

void TenSampleAverage::Clear() { Fill(0.0f); }

void TenSampleAverage::Fill(float value) {
    for (float& s : samples) s = value;
}
