// An engagement point (interaction) record of an object's data: where a
// player may stand to use the object, what it must carry, how it lines up
// and the marker effect shown while it is the player's choice. An object
// offers a list of them by answering query 85 with EngagementProperties
// {word, entries, count}. Lengths are data units (x 3.1605 in the world),
// angles degrees. Read in place; 148 bytes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"

inline constexpr int32_t kEngageShapeSphere = 0;
inline constexpr int32_t kEngageShapeCylinder = 1;
inline constexpr int32_t kEngageShapeSector = 2;
inline constexpr uint32_t kEngageApproachMarker = 1;    // stand off from a marker
inline constexpr uint32_t kEngageApproachSurface = 2;   // stand off from the contact surface
inline constexpr uint32_t kEngageApproachFrame = 3;     // stand in a marker's frame

struct EngagementPointRecord {
    uint32_t kind;                 // 0: 0 an empty slot
    int32_t marker;                // 4: the shape's and approach's frame; -1 the object's own
    uint32_t alwaysSensed;         // 8: non-zero: sensed without the volume test
    uint32_t noRay;                // 12: non-zero: the object is sensed without sight rays
    int32_t shape;                 // 16: kEngageShape...
    float centre[3];               // 20: shape centre in the marker frame
    float radius;                  // 32
    float height;                  // 36: cylinder height, centred on the centre
    float sectorAngle;             // 40: sector centre angle
    float sectorHalfWidth;         // 44
    uint32_t approach;             // 48: kEngageApproach...
    uint32_t approachWord;         // 52: modes 1 and 3 the marker id; mode 2 the stand-off (a float)
    float approachValues[3];       // 56: mode 1 the stand-off; mode 3 the offset in the marker frame
    uint8_t reserved68[12];
    uint32_t facingsOnly;          // 80: non-zero: only the facings are computed
    uint8_t reserved84[20];
    uint32_t clearance;            // 104: non-zero: the clearance test applies (modes 2 and 3)
    qel::Ref32<uint16_t> required; // 108: object ids of which the player must carry one
    uint32_t requiredCount;        // 112: 0 none needed
    uint16_t effectObject;         // 116: the marker effect's object id; 0 none
    uint16_t pad118;
    float effectOffset[3];         // 120
    uint32_t effectLocal;          // 132: non-zero: the offset turns with the object
    uint8_t reserved136[12];
};
static_assert(sizeof(EngagementPointRecord) == 148);
static_assert(offsetof(EngagementPointRecord, shape) == 16 && offsetof(EngagementPointRecord, approach) == 48);
static_assert(offsetof(EngagementPointRecord, facingsOnly) == 80 && offsetof(EngagementPointRecord, clearance) == 104);
static_assert(offsetof(EngagementPointRecord, required) == 108 && offsetof(EngagementPointRecord, effectObject) == 116);
static_assert(offsetof(EngagementPointRecord, effectOffset) == 120 && offsetof(EngagementPointRecord, effectLocal) == 132);
