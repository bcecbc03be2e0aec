#include "ai/nav_query.h"

#include "instance/record/instance_handle.h"

namespace {
NavNearestFinder s_finder = nullptr;
uint32_t s_areaFilter = 0;
}  // namespace

NavHandle NavMeshNearestPointWithin(const qel::Vector3& point, float radius, int32_t layer,
                                    const NavQueryFilter& filter) {
    if (s_finder == nullptr) return NavHandle();
    return s_finder(point, radius, layer, filter);
}

void NAV_SetNearestFinder(NavNearestFinder finder) { s_finder = finder; }
uint32_t ENEMY_GetAreaFilterWord() { return s_areaFilter; }
void ENEMY_SetAreaFilterWord(uint32_t word) { s_areaFilter = word; }

namespace {
constinit qel::InstanceHandle s_adapterHandles[kNavAdapterHandleCount];
}  // namespace

qel::InstanceHandle* NAV_GetAdapterHandle(int32_t index) {
    return index >= 0 && index < kNavAdapterHandleCount ? &s_adapterHandles[index] : nullptr;
}

void NAV_UpdatePathFinding(float) {}
