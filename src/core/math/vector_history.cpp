#include "core/math/vector_history.h"

namespace qel {

void VectorHistory::ComputeAverage() {
    const uint32_t cap = static_cast<uint32_t>(capacity);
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

void InitVectorBlendRecord(VectorBlendRecord& record, const Vector4& target, float parameter) {
    record.current = Vector4(0.0f, 0.0f, 0.0f, 0.0f);
    record.target = target;
    record.parameter = parameter;
    record.active = 1;
}

}  // namespace qel
