#include "ai/nav_obstacles.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {
std::vector<std::unique_ptr<NavBoxObstacle>> s_obstacles;
}

NavBoxObstacle* NAV_CreateBoxObstacle(const NavObstacleBox& box, const NavObstacleParams& params) {
    s_obstacles.push_back(std::make_unique<NavBoxObstacle>(NavBoxObstacle{box, params}));
    return s_obstacles.back().get();
}

void NAV_DestroyBoxObstacle(NavBoxObstacle* obstacle) {
    const auto it = std::find_if(s_obstacles.begin(), s_obstacles.end(),
                                 [obstacle](const std::unique_ptr<NavBoxObstacle>& o) { return o.get() == obstacle; });
    if (it != s_obstacles.end()) s_obstacles.erase(it);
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
