// Nearest-area queries against the navigation data the path-finding kit
// holds, as the enemy code and the occupancy map ask them, and the kit's
// per-frame update.
#pragma once
#include <cstdint>

#include "ai/area_handle.h"
#include "core/math/quat.h"
#include "core/math/vector.h"

// The counted reference to a navigation area the map's records keep.
using NavHandle = AreaHandle;

// What a nearest-point query accepts: the area filter (areas with any of its
// flags are not taken); the other words are the enemy code's.
struct NavQueryFilter {
    uint32_t layerMask = 255;
    uint32_t areaFilter = 0;   // the enemy code's current area filter word
    int32_t excludeArea = -1;
    bool strict = false;
    float minHeight = 0.0f;
};

// The closest area of `layer` to the point when the point lies within about
// 189.6 units of its closest point (squared distance below
// kNavNearestWithinSq); the empty handle otherwise. The float is not used.
inline constexpr float kNavNearestWithinSq = 35959.53875185549f;
NavHandle NavMeshNearestPointWithin(const qel::Vector3& point, float unused, int32_t layer, const NavQueryFilter& filter);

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

// The path-finding kit's per-frame update (frame time x 0.033, in seconds):
// its maintenance on the main thread.
void NAV_UpdatePathFinding(float seconds);

// The navigation record of an approach slot on `layer`: its orientation and
// radius. Least form: the kit keeps no slot records yet, so none is found
// (false, outputs untouched).
bool NAV_FindApproachSlotRecord(int32_t layer, int32_t slotIndex, qel::Quat& outOrientation, float& outRadius);
