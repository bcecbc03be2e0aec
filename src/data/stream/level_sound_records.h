// The level record's sound markers with their triggers, and the sound
// geometry (regions and their portals).
// level_record.h includes it; its layout rules hold here.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"

// A sound marker: a point with its sounds and the trigger spheres around it.
// Each sound index has a sound id and a handle slot the running game fills.
struct LevelSoundHandleSlot {
    uint32_t owner;            // run time: the playing sound's owner + 1; 0 = none
    uint32_t serial;
};
static_assert(sizeof(LevelSoundHandleSlot) == 8);

// Trigger flags (word 0) and state (word 12).
inline constexpr uint32_t kTriggerArmed = 0x1;
inline constexpr uint32_t kTriggerKindMask = 0x6;        // 0 at once, 2 enter, 4 leave, 6 enter
inline constexpr uint32_t kTriggerActionShift = 3;       // bits 3-6
inline constexpr uint32_t kTriggerRepeatable = 0x1;
inline constexpr uint32_t kTriggerInside = 0x2;
inline constexpr uint32_t kTriggerFireCountShift = 2;    // bits 2-7
struct LevelSoundTrigger {
    uint32_t flags;            // 0
    float radius;              // 4
    uint32_t unused;           // 8
    uint32_t state;            // 12
    uint16_t stopParameter;    // 16: low byte: variable index; high byte (17): operand
    uint16_t soundCount;       // 18: entries of `sounds`
    qel::Ref32<int32_t> sounds;  // 20: sound indices of the marker; negative = none
};
static_assert(sizeof(LevelSoundTrigger) == 24);
static_assert(offsetof(LevelSoundTrigger, state) == 12);
static_assert(offsetof(LevelSoundTrigger, stopParameter) == 16);
static_assert(offsetof(LevelSoundTrigger, sounds) == 20);

struct LevelSoundMarker {
    float position[4];                           // 0
    qel::Ref32<LevelSoundHandleSlot> handles;    // 16: soundCount slots
    qel::Ref32<int32_t> soundIds;                // 20: soundCount ids
    int32_t triggerCount;                        // 24
    qel::Ref32<LevelSoundTrigger> triggers;      // 28
    int32_t soundCount;                          // 32: entries of handles and soundIds
    uint8_t pad[12];
};
static_assert(sizeof(LevelSoundMarker) == 48);
static_assert(offsetof(LevelSoundMarker, triggerCount) == 24);
static_assert(offsetof(LevelSoundMarker, soundCount) == 32);

// Sound geometry (soundItems): the unit's region graph for sound propagation.
// The 48-byte items are the regions, the 64-byte items their portals, in
// region order. Offsets are Ref32 into the level's own section; positions are
// the unit's own (the registry adds the unit's offset).
struct LevelSoundRegion {
    float centre[3];                    // 0: bounding sphere
    float radius;                       // 12
    qel::Ref32<float> planes;           // 16: planeCount x {nx, ny, nz, d}: inside where n.p + d <= 0
    uint32_t planeCount;                // 20
    uint32_t firstPortal;               // 24: index into the unit's portal items
    uint32_t portalCount;               // 28
    uint32_t reserved[4];               // 32
};
static_assert(sizeof(LevelSoundRegion) == 48);

struct LevelSoundPortal {
    float plane[4];                     // 0: {nx, ny, nz, d}
    float point[3];                     // 16: the reference point a path passes through
    float pad28;
    int32_t targetRegion;               // 32: a region of this unit, or -1: the region of a
                                        //     neighbouring unit's portal with the same id
    int32_t portalId;                   // 36
    qel::Ref32<float> distances;        // 40: the row of portal-to-portal distances: from this
                                        //     portal to each portal of its target region
    uint32_t distanceCount;             // 44: the target region's portal count
    qel::Ref32<float> polygon;          // 48: polygonCount x {x, y, z}: the opening, a convex
                                        //     polygon on the plane, vertices in order (none: a
                                        //     path always bends at the reference point)
    uint32_t polygonCount;              // 52
    uint32_t reserved[2];               // 56
};
static_assert(sizeof(LevelSoundPortal) == 64);
static_assert(offsetof(LevelSoundPortal, polygon) == 48 && offsetof(LevelSoundPortal, polygonCount) == 52);
