// Nearest-area queries against the navigation data, as the enemy code and the
// occupancy map ask them. Least form: no navigation data is loaded yet, so a
// query finds nothing unless a finder was installed (the navigation adapter,
// or a test's small hand-built world).
#pragma once
#include <cstdint>

#include "ai/area_handle.h"
#include "core/math/vector.h"

// The counted reference to a navigation area the map's records keep.
using NavHandle = AreaHandle;

// What a nearest-point query accepts.
struct NavQueryFilter {
    uint32_t layerMask = 255;
    uint32_t areaFilter = 0;   // the enemy code's current area filter word
    int32_t excludeArea = -1;
    bool strict = false;
    float minHeight = 0.0f;
};

// The nearest area of `layer` within `radius` of the point; empty when none.
NavHandle NavMeshNearestPointWithin(const qel::Vector3& point, float radius, int32_t layer,
                                    const NavQueryFilter& filter);

using NavNearestFinder = NavHandle (*)(const qel::Vector3& point, float radius, int32_t layer,
                                       const NavQueryFilter& filter);
// Installs the finder behind the query; null restores the empty answer.
void NAV_SetNearestFinder(NavNearestFinder finder);

// The enemy code's current area filter word (0 until the enemy code sets it).
uint32_t ENEMY_GetAreaFilterWord();
void ENEMY_SetAreaFilterWord(uint32_t word);

// The navigation adapter's five instance handles, empty before main.
namespace qel {
struct InstanceHandle;
}
constexpr int32_t kNavAdapterHandleCount = 5;
// The handle of an index; null outside 0..4.
qel::InstanceHandle* NAV_GetAdapterHandle(int32_t index);

// The path-finding kit's per-frame update (frame time x 0.033, in seconds).
// Least form: no navigation data is loaded, so the kit has nothing to update.
void NAV_UpdatePathFinding(float seconds);
