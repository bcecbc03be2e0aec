/*
 * Keeps a fixed window of vector samples with a ready-made average, and fills in blend records.
 * Reset seeds the window; each Add then writes the next slot in turn and refreshes the average, so
 * readers compute nothing.
 */
#include "core/math/vector_history.h"

namespace qel {

template <int32_t N>
void BasicVectorHistory<N>::ComputeAverage() {
    const uint32_t cap = static_cast<uint32_t>(capacity);
    // Comparing before adding keeps count + 1 from wrapping: with capacity 15, count 13 gives 14,
    // and 14 or more gives 15.
    uint32_t n = static_cast<uint32_t>(count) < cap - 1u ? static_cast<uint32_t>(count) + 1u : cap;
    // The window never reads beyond its storage, whatever the record holds.
    if (n > static_cast<uint32_t>(kMaxSamples)) n = kMaxSamples;
    Vector4 sum = base;
    for (uint32_t k = 0; k < n; ++k) {
        sum.x += samples[k].x;
        sum.y += samples[k].y;
        sum.z += samples[k].z;
        sum.w += samples[k].w;
    }
    const float divisor = static_cast<float>(n);
    average = Vector4(sum.x / divisor, sum.y / divisor, sum.z / divisor, sum.w / divisor);
}

template <int32_t N>
void BasicVectorHistory<N>::Reset(const Vector4& v) {
    base = v;
    average = v;
    for (Vector4& sample : samples) sample = v;
    count = 0;
}

template <int32_t N>
void BasicVectorHistory<N>::Add(const Vector4& sample) {
    // A record whose capacity left its storage writes inside it all the same.
    const int32_t cap = capacity > 0 && capacity <= kMaxSamples ? capacity : kMaxSamples;
    samples[static_cast<uint32_t>(count) % static_cast<uint32_t>(cap)] = sample;
    // Must run before the count grows, since the window size is taken as count + 1.
    ComputeAverage();
    ++count;
}

// The member bodies are visible only here, so another window size needs its own line.
template struct BasicVectorHistory<15>;
template struct BasicVectorHistory<20>;

void InitVectorBlendRecord(VectorBlendRecord& record, const Vector4& target, float parameter) {
    record.current = Vector4(0.0f, 0.0f, 0.0f, 0.0f);
    record.target = target;
    record.parameter = parameter;
    record.active = 1;
}

}  // namespace qel
