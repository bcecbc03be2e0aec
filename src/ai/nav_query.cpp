/*
 * Answers nearest-area queries by asking the kit and then applying a distance limit, and runs the
 * kit's frame update followed by an optional trace of the players' positions. The stored area
 * filter word does not act on queries by itself: a caller has to put it into the filter it passes.
 */
#include "ai/nav_query.h"

#include "core/debug/trace.h"
#include "core/tracker/game_tracker.h"
#include "game/player/player_manager.h"
#include "instance/record/instance.h"
#include "instance/record/instance_handle.h"

namespace {
uint32_t s_areaFilter = 0;
}  // namespace

NavHandle NavMeshNearestPointWithin(const qel::Vector3& point, float, int32_t layer, const NavQueryFilter& filter) {
    NavSearchParams params;
    // Only the low 16 bits of the filter word reach the kit, and the filter's other fields are not
    // read here.
    params.areaFilter = static_cast<uint16_t>(filter.areaFilter);
    const float at[3] = {point.x, point.y, point.z};
    NavAreaRef area;
    float closest[3];
    if (!NAVKIT_ClosestArea(layer, at, params, area, closest)) return NavHandle();
    const float d[3] = {closest[0] - at[0], closest[1] - at[1], closest[2] - at[2]};
    // Squares are compared, which saves a root; the limit itself is already too far. A point 189
    // units away (35721) is taken, one 190 away (36100) is not.
    if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] >= kNavNearestWithinSq) return NavHandle();
    return NavHandle(area);
}

uint32_t ENEMY_GetAreaFilterWord() { return s_areaFilter; }
void ENEMY_SetAreaFilterWord(uint32_t word) { s_areaFilter = word; }

namespace {
constinit qel::InstanceHandle s_adapterHandles[kNavAdapterHandleCount];
}  // namespace

qel::InstanceHandle* NAV_GetAdapterHandle(int32_t index) {
    return index >= 0 && index < kNavAdapterHandleCount ? &s_adapterHandles[index] : nullptr;
}

namespace {

// Where each player stands on the navigation data, after the kit's update.
void TraceNavigation() {
    // Tested first, so the queries below cost nothing while the channel is off.
    if (!qel::TraceEnabled("navigation")) return;
    for (int32_t i = 0; i < PlayerManager::kMaxPlayers; ++i) {
        const Player* player = PlayerManager::GetPlayer(i);
        const Instance* character = player != nullptr ? player->m_instance : nullptr;
        // An empty player slot prints no line, while a player too far from layer 0's areas prints
        // "area -".
        if (character == nullptr) continue;
        const NavHandle area = NavMeshNearestPointWithin(character->position, 0.0f, 0, NavQueryFilter{});
        const NavAreaRef ref = area.Area();
        if (!ref.IsSet()) {
            qel::TracePrint("navigation", "pass %u player %d area -", gMainLoopPass, i);
            continue;
        }
        const float at[3] = {character->position.x, character->position.y, character->position.z};
        float point[3];
        NAVKIT_ClosestPointInArea(ref, at, point);
        qel::TracePrint("navigation", "pass %u player %d area %u point %.9g %.9g %.9g", gMainLoopPass, i, ref.area,
                        point[0], point[1], point[2]);
    }
}

}  // namespace

void NAV_UpdatePathFinding(float seconds) {
    NAVKIT_Update(seconds);
    TraceNavigation();
}

bool NAV_FindApproachSlotRecord(int32_t, int32_t, qel::Quat&, float&) { return false; }
