// An enemy's patrol path as the level data carries it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"

// An enemy's patrol path, named by its intro's overrides block (a Ref32 at
// payload offset 44 of kind 1026): its placement in the unit, the point the
// enemy starts at and its points (x, y, z, spare) in the path's frame. 80 bytes.
struct LevelPatrolPath {
    float matrix[16];            // 0: rows 0-2 the axes, row 3 the translation
    uint32_t pointCount;         // 64
    int32_t startIndex;          // 68
    qel::Ref32<float> points;    // 72: pointCount x 4 floats
    uint32_t reserved76;
};
static_assert(sizeof(LevelPatrolPath) == 80);
static_assert(offsetof(LevelPatrolPath, points) == 72);
