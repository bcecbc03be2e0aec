// Small records that smooth vectors over time.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

namespace qel {

// A window of up to 15 samples plus a base sample, and their running average.
struct VectorHistory {
    static constexpr int32_t kMaxSamples = 15;

    Vector4 base;
    Vector4 average;
    Vector4 samples[kMaxSamples];
    int32_t capacity = kMaxSamples;   // at most 15
    int32_t count = 0;

    // average = (base + samples[0..n-1]) / n, n = count + 1 while the window
    // fills, else the capacity. The base is summed but not counted.
    void ComputeAverage();
};

struct VectorBlendRecord {
    Vector4 current;
    Vector4 target;
    float parameter = 0.0f;
    int32_t active = 0;
};

// current = 0, target copied, parameter stored, active = 1.
void InitVectorBlendRecord(VectorBlendRecord& record, const Vector4& target, float parameter);

}  // namespace qel
