/*
 * Owns the static slot array, hands out its address, and resets slots to their defaults, which
 * marks them free.
 */
#include "render/layer/area_blend.h"

namespace {
AreaBlendSlot s_slots[kAreaBlendSlotCount];
}  // namespace

AreaBlendSlot* AreaBlend_GetSlots() { return s_slots; }

void ClearDataBlendSlots() {
    for (AreaBlendSlot& slot : s_slots) slot = AreaBlendSlot{};
}
