// The four area-blend slots the render layer fades between while it prepares a
// view: each holds an environment data block (by key and unit) with its weight.
// The streaming code activates slots; the render layer reads them.
#pragma once
#include <cstdint>

struct AreaBlendSlot {
    float weight = 0.0f;
    float startWeight = 0.0f;
    float previousWeight = 0.0f;
    float fadeDistance = 0.0f;   // 0 = not fading
    int32_t key = 0;             // 0 = free slot
    int32_t unitId = 0;
    // The render layer's fade state: a positional slot's centre and radius
    // (0: a global slot; -1: expired) and the weight its light set was drawn
    // with last.
    float position[3] = {};
    float radius = 0.0f;
    float effectiveWeight = 0.0f;
    float spare = 0.0f;
};
static_assert(sizeof(AreaBlendSlot) == 48);

constexpr int32_t kAreaBlendSlotCount = 4;
AreaBlendSlot* AreaBlend_GetSlots();
// Zeroes every slot's weights, fade distance, key and unit id, and the summary
// values.
void ClearDataBlendSlots();
