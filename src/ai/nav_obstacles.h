// Box obstacles of the navigation adapter: objects that enemies must walk
// around hand their box here, and it becomes a kit obstacle that blocks the
// areas it overlaps from the kit's next update. Main thread only.
#pragma once
#include <cstdint>

#include "objects/family/nav_obstacle.h"
#include "platform/nav/nav_kit.h"

struct NavBoxObstacle {
    NavObstacleBox box;
    NavObstacleParams params;
    NavObstacleHandle kitObstacle = 0;   // 0 while the kit is not running
};

// A new obstacle from the box and parameter record (null when none can be kept).
NavBoxObstacle* NAV_CreateBoxObstacle(const NavObstacleBox& box, const NavObstacleParams& params);
void NAV_DestroyBoxObstacle(NavBoxObstacle* obstacle);
int32_t NAV_CountBoxObstacles();
// Makes these the object families' obstacle calls.
void NAV_InstallObstacleHooks();
