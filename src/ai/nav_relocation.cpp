#include "ai/nav_relocation.h"

namespace {
NavUnitMover s_mover = nullptr;
}  // namespace

void NAV_SetUnitMover(NavUnitMover mover) { s_mover = mover; }

void NAV_RelocateUnit(ResolveObject* resources, int32_t unitId, const float offset[3]) {
    if (s_mover == nullptr || resources == nullptr || offset == nullptr) return;
    if (offset[0] == 0.0f && offset[1] == 0.0f && offset[2] == 0.0f) return;
    s_mover(resources, unitId, offset);
}
