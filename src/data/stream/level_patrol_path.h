// An enemy's patrol path as the level data carries it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"

// An enemy's patrol path, named by its intro's overrides block (a Ref32 at
// payload offset 44 of kind 1026): its placement in the unit, the point the
// enemy starts at and its points (x, y, z, spare) in the path's frame, and
// optionally what the patrol does at each point. 80 bytes.
//
// The waypoint values: the path's default kind (applies where a point's own
// kind is 0 or below), the path's key (chooses the patrol tuning's movement
// entry; 0 the default), and per point its kind and three animation values
// (value B an animation id of the enemy's table, negative: pick from the
// patrol tuning's list; value A its duration, -1 until it ends).
struct LevelPatrolPointValues {
    int16_t valueA;   // 0
    int16_t valueB;   // 2
    int16_t valueC;   // 4
    int8_t kind;      // 6
    uint8_t flag;     // 7
};
static_assert(sizeof(LevelPatrolPointValues) == 8);
inline constexpr uint32_t kLevelPatrolMaxPoints = 16;
struct LevelPatrolWaypointValues {
    int8_t defaultKind;                                    // 0
    uint8_t reserved1[3];
    uint32_t key;                                          // 4
    LevelPatrolPointValues points[kLevelPatrolMaxPoints];  // 8
};
static_assert(sizeof(LevelPatrolWaypointValues) == 136);
static_assert(offsetof(LevelPatrolWaypointValues, points) == 8);

struct LevelPatrolPath {
    float matrix[16];            // 0: rows 0-2 the axes, row 3 the translation
    uint32_t pointCount;         // 64
    int32_t startIndex;          // 68
    qel::Ref32<float> points;    // 72: pointCount x 4 floats
    qel::Ref32<LevelPatrolWaypointValues> values;   // 76: 0 = none (default kind -1, no animations)
};
static_assert(sizeof(LevelPatrolPath) == 80);
static_assert(offsetof(LevelPatrolPath, points) == 72 && offsetof(LevelPatrolPath, values) == 76);
