// Small records that smooth vectors over time.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

namespace qel {

// A window of up to N samples plus a base sample, and their running average.
template <int32_t N>
struct BasicVectorHistory {
    static constexpr int32_t kMaxSamples = N;

    Vector4 base;
    Vector4 average;
    Vector4 samples[kMaxSamples];
    int32_t capacity = kMaxSamples;   // at most N
    int32_t count = 0;

    // average = (base + samples[0..n-1]) / n, n = count + 1 while the window
    // fills, else the capacity. The base is summed but not counted.
    void ComputeAverage();
    // Base, average and every sample := v; count 0.
    void Reset(const Vector4& v);
    // The sample goes to slot count modulo the capacity, the average is
    // recomputed, then the count grows.
    void Add(const Vector4& sample);
};

extern template struct BasicVectorHistory<15>;
extern template struct BasicVectorHistory<20>;

// The player's and the targeting's histories.
using VectorHistory = BasicVectorHistory<15>;

struct VectorBlendRecord {
    Vector4 current;
    Vector4 target;
    float parameter = 0.0f;
    int32_t active = 0;
};

// current = 0, target copied, parameter stored, active = 1.
void InitVectorBlendRecord(VectorBlendRecord& record, const Vector4& target, float parameter);

}  // namespace qel
