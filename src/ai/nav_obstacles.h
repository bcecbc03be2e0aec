// Box obstacles of the navigation adapter: objects that enemies must walk
// around hand their footprint box here. Least form until the path-finding kit
// routes around obstacles: the adapter keeps the boxes and counts them.
// Main thread only.
#pragma once
#include <cstdint>

#include "objects/family/nav_obstacle.h"

struct NavBoxObstacle {
    NavObstacleBox box;
    NavObstacleParams params;
};

// A new obstacle from the box and parameter record (null when none can be kept).
NavBoxObstacle* NAV_CreateBoxObstacle(const NavObstacleBox& box, const NavObstacleParams& params);
void NAV_DestroyBoxObstacle(NavBoxObstacle* obstacle);
int32_t NAV_CountBoxObstacles();
// Makes these the object families' obstacle calls.
void NAV_InstallObstacleHooks();
