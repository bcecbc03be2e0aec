/*
 * Queues area effects in a fixed array of 16, which the take call copies out and empties; an
 * effect that comes while the array is full is dropped.
 */
#include "objects/family/area_effect.h"

#include <algorithm>

namespace {
AreaEffectRecord s_recorded[16];
int32_t s_recordedCount = 0;
}  // namespace

void ApplyAreaEffect(Instance* instance, const qel::Vector3& position, float extent, float radius, int32_t amount,
                     int32_t /*unused*/, int32_t kind) {
    // Written as a negated test so that a NaN extent is turned away too.
    if (!(extent > 0.0f) || s_recordedCount >= 16) return;
    s_recorded[s_recordedCount++] = AreaEffectRecord{instance, position, extent, radius, amount, kind};
}

int32_t AREAEFFECT_TakeRecorded(AreaEffectRecord* out, int32_t capacity) {
    const int32_t n = std::min(capacity, s_recordedCount);
    std::copy(s_recorded, s_recorded + n, out);
    s_recordedCount = 0;
    return n;
}
