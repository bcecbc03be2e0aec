// The navigation obstacle an object keeps while enemies must walk around it:
// a static box at rest, dropped when the object moves, and a moving box
// stretched along its velocity rebuilt at most once a second. The boxes go to
// the navigation adapter through hooks it installs (none installed: no
// obstacle is made). Main thread only.
#pragma once
#include <cstdint>

#include "core/math/quat.h"
#include "core/math/vector.h"

class Body;
struct Instance;

inline constexpr uint32_t kNavObstacleMoving = 0x1;
inline constexpr uint32_t kNavObstacleExists = 0x2;
inline constexpr uint32_t kNavObstacleHull = 0x4;
inline constexpr float kNavObstacleCheckInterval = 15.0f;    // frame units between rest checks
inline constexpr float kNavObstacleBuildInterval = 30.0f;    // frame units between moving rebuilds
inline constexpr float kNavObstacleTimeScale = 0.00003f;     // game-time microseconds to frame units
inline constexpr float kNavObstacleHullDrop = 300.0f;        // a hull box's bottom is lowered this far

struct NavObstacleRecord {
    uint64_t lastCheck = 0;
    uint64_t lastBuild = 0;
    float footprintSize = 0.0f;
    uint32_t flags = 0;
    int32_t obstacleId = -1;
    void* obstacle = nullptr;
};

// What the adapter receives: a box (centre, half extents, orientation), its
// velocity and the parameter record {id, 15.0, 255, 0, 0}.
struct NavObstacleBox {
    qel::Vector3 centre;
    qel::Vector3 halfExtents;
    qel::Quat orientation;
    qel::Vector3 velocity;
};
struct NavObstacleParams {
    int32_t id = -1;
    float radius = 15.0f;
    int32_t mask = 255;
    int32_t a = 0;
    int32_t b = 0;
};
struct NavObstacleHooks {
    void* (*create)(const NavObstacleBox& box, const NavObstacleParams& params) = nullptr;
    void (*destroy)(void* obstacle) = nullptr;
};
void NAVOBSTACLE_SetHooks(const NavObstacleHooks& hooks);
// A box obstacle through the installed hook (null without one); given back
// with the hook's destroy.
void* NAVOBSTACLE_CreateBox(const NavObstacleBox& box, const NavObstacleParams& params);

void NAVOBSTACLE_Init(NavObstacleRecord* record, Instance* instance, bool hullMode, int32_t obstacleId);
void NAVOBSTACLE_Update(NavObstacleRecord* record, Instance* instance);
void NAVOBSTACLE_Rebuild(NavObstacleRecord* record, Instance* instance, const qel::Vector3& velocity, int32_t obstacleId);
void NAVOBSTACLE_Destroy(NavObstacleRecord* record);

Body* PHYSOBJ_FindBody(Instance* instance);
bool PHYSOBJ_IsAtRest(Instance* instance);
qel::Vector3 PHYSOBJ_GetVelocity(Instance* instance);

// Ground-plane geometry of the hull footprint. ConvexHull2D: the monotone
// chain over (x, y) of the points (sorted by x, ties by y), counter-clockwise,
// without repeated points; returns the hull's point count.
int32_t ConvexHull2D(const qel::Vector3* points, int32_t count, qel::Vector3* hull);
// The smallest-area rectangle around the hull along one of its edges: its
// centre, half extents (x along the winning edge) and that edge's direction.
// Fewer than three distinct points give a degenerate rectangle, never NaN.
struct FootprintRectangle {
    qel::Vector3 centre;
    float halfWidth = 0.0f;
    float halfDepth = 0.0f;
    qel::Vector3 axis{1.0f, 0.0f, 0.0f};
};
FootprintRectangle MinAreaRectangle(const qel::Vector3* hull, int32_t count);
