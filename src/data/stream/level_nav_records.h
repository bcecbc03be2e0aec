// The level record's navigation images, link groups, jump helpers and map
// information.
// level_record.h includes it; its layout rules hold here.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"

// ---- Navigation data --------------------------------------------------------
// One of a unit's navigation images (platform/nav/nav_format.h), which the
// path-finding kit reads and writes in place while it holds it: the first
// entry is the unit's navigation graphs, the second its second resource
// (volume graphs).
struct LevelNavImage {
    qel::Ref32<uint8_t> image;   // 0: 0 = none
    uint32_t size;               // 4: bytes of the image, inside the level
    int32_t handle;              // 8: the kit's resource while it holds it; -1 as written
    uint32_t reserved;           // 12
};
static_assert(sizeof(LevelNavImage) == 16);

// A link group of the unit: a link from point 0 to point 1, or with four
// points from the segment 0-1 to the segment 2-3, in the unit's space.
struct LevelNavLinkPoint {
    float position[3];
    uint32_t enabled;            // 12: 0 = this end is off
};
static_assert(sizeof(LevelNavLinkPoint) == 16);
struct LevelNavLinkGroup {
    uint32_t pointCount;                 // 0: 2 to 4 (fewer: no link; more: the first 4)
    LevelNavLinkPoint points[4];         // 4
    uint8_t bidirectional;               // 68
    uint8_t pad69[3];
    uint8_t areaFilter[16];              // 72: non-zero byte i: areas with flag i are not used
    float cost;                          // 88
    uint32_t type;                       // 92: the movers that may take it; 0 every mover
    uint32_t params[2];                  // 96: the link's two parameters
    int32_t layer;                       // 104
    uint32_t link;                       // 108: the kit's link while the unit's data is held; 0 as written
};
static_assert(sizeof(LevelNavLinkGroup) == 112);
static_assert(offsetof(LevelNavLinkGroup, bidirectional) == 68 && offsetof(LevelNavLinkGroup, areaFilter) == 72 &&
              offsetof(LevelNavLinkGroup, cost) == 88 && offsetof(LevelNavLinkGroup, layer) == 104);

// A jump helper of the unit: a navigation shortcut the scripts switch on and
// off by id, through the link group it names.
struct LevelJumpHelper {
    uint16_t id;                 // 0: the id scripts name it by
    uint16_t pad2;
    int32_t linkGroup;           // 4: index into the unit's link groups; -1 none
    uint32_t enabled;            // 8: run time: 0 while switched off
    uint32_t reserved12;
};
static_assert(sizeof(LevelJumpHelper) == 16 && offsetof(LevelJumpHelper, linkGroup) == 4);

// What the menus read of a level: its level-progression index (a level of
// the current game mode's level table; -1 none), whether its map is off, and
// how a world position maps onto its map: ((x + offset[0]) x scale[0],
// -(y + offset[1]) x scale[1]).
struct LevelMapInfo {
    int32_t progressionIndex;                // 0
    uint8_t mapDisabled;                     // 4: not 0: the map is off
    uint8_t pad[3];
    float offset[2];                         // 8
    float scale[2];                          // 16
};
static_assert(sizeof(LevelMapInfo) == 24 && offsetof(LevelMapInfo, offset) == 8 && offsetof(LevelMapInfo, scale) == 16);
