/*
 * Shifts the navigation data of the stream units in use that belong to a resource file, directly
 * or through their parent, all by the same offset.
 */
#include "ai/nav_relocation.h"

#include "ai/nav_adapter.h"
#include "data/stream/stream_unit.h"

void NAV_RelocateUnit(ResolveObject* resources, int32_t, const float offset[3]) {
    if (resources == nullptr || offset == nullptr) return;
    if (offset[0] == 0.0f && offset[1] == 0.0f && offset[2] == 0.0f) return;
    for (int32_t i = 0; i < kStreamUnitSlotCount; ++i) {
        StreamUnit* unit = STREAM_GetUnitSlot(i);
        if (unit == nullptr || !unit->InUse()) continue;
        const bool own = unit->resource == resources;
        // An overlay is matched through its direct parent only.
        const bool overlay = unit->parent != nullptr && unit->parent->resource == resources;
        if (own || overlay) NAV_MoveUnitResources(unit, offset);
    }
}
