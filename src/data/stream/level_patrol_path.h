// An enemy's patrol path as the level data carries it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"

// An enemy's patrol path, named by its intro's overrides block (a Ref32 at
// payload offset 44 of kind 1026, its default path, or an entry of the
// alternatives list the Ref32 at payload offset 48 names): its placement in the unit, the point the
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

// The enemy's own patrol data: the payload of overrides kind 1026 is the
// model part (48 bytes) whose word 44 names the default path (path 0); a
// payload of 52 bytes or more adds at 48 the list of its alternatives (paths
// 1 to n, which scripts switch to). A path or list reference leaving the
// unit's data names none.
inline constexpr int32_t kIntroOverridePatrolPath = 1026;
inline constexpr uint32_t kPatrolPayloadDefaultPath = 44;
inline constexpr uint32_t kPatrolPayloadAlternatives = 48;
inline constexpr uint32_t kIntroPatrolPayloadBytes = 52;
struct LevelPatrolPathList {
    uint32_t count;                  // 0
    qel::Ref32<uint32_t> paths;      // 4: count Ref32 words, each a LevelPatrolPath
};
static_assert(sizeof(LevelPatrolPathList) == 8);
