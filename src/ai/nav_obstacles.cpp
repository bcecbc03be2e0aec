/*
 * Owns the box obstacles and pairs each with an obstacle in the kit. The records sit behind
 * unique_ptr, so the raw pointers handed out stay valid while the vector grows or closes a gap.
 * The installed hooks lead to the same create and destroy functions as direct calls.
 */
#include "ai/nav_obstacles.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {
std::vector<std::unique_ptr<NavBoxObstacle>> s_obstacles;
}

NavBoxObstacle* NAV_CreateBoxObstacle(const NavObstacleBox& box, const NavObstacleParams& params) {
    auto obstacle = std::make_unique<NavBoxObstacle>(NavBoxObstacle{box, params, 0});
    const float centre[3] = {box.centre.x, box.centre.y, box.centre.z};
    const float half[3] = {box.halfExtents.x, box.halfExtents.y, box.halfExtents.z};
    const float quat[4] = {box.orientation.x, box.orientation.y, box.orientation.z, box.orientation.w};
    obstacle->kitObstacle = NAVKIT_CreateBoxObstacle(centre, half, quat);
    s_obstacles.push_back(std::move(obstacle));
    return s_obstacles.back().get();
}

void NAV_DestroyBoxObstacle(NavBoxObstacle* obstacle) {
    const auto it = std::find_if(s_obstacles.begin(), s_obstacles.end(),
                                 [obstacle](const std::unique_ptr<NavBoxObstacle>& o) { return o.get() == obstacle; });
    // A pointer the list does not hold, null included, is only compared and never read.
    if (it == s_obstacles.end()) return;
    // The kit's handle lives in the record, so the kit obstacle goes before erase frees it.
    NAVKIT_DestroyObstacle((*it)->kitObstacle);
    s_obstacles.erase(it);
}

int32_t NAV_CountBoxObstacles() { return static_cast<int32_t>(s_obstacles.size()); }

void NAV_InstallObstacleHooks() {
    NavObstacleHooks hooks;
    hooks.create = [](const NavObstacleBox& box, const NavObstacleParams& params) -> void* {
        return NAV_CreateBoxObstacle(box, params);
    };
    hooks.destroy = [](void* obstacle) { NAV_DestroyBoxObstacle(static_cast<NavBoxObstacle*>(obstacle)); };
    NAVOBSTACLE_SetHooks(hooks);
}
