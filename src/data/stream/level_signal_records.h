// The level record's signals, area-blend environment and stream portals.
// level_record.h includes it; its layout rules hold here.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"

// Signals: an id and a flag word, the area blend a crossing applies, and the
// words the running game keeps in the record (zero in the file).
inline constexpr uint16_t kSignalFlagLoadWithUnit = 0x100;  // the neighbour loads with this unit
inline constexpr uint16_t kSignalFlagNoPortalCell = 0x200;  // never linked in the scene
inline constexpr uint16_t kSignalFlagUnitEnvironment = 0x800;  // blends the unit's own environment block
inline constexpr uint16_t kSignalStateCrossed = 0x1;        // crossed forwards this frame
struct LevelSignal {
    int16_t id;                // 0
    uint16_t flags;            // 2
    uint16_t state;            // 4: run time, kSignalState* bits
    int16_t portalIndex;       // 6: run time: the portal whose own signal this is; -1 none
    int32_t environmentKey;    // 8: area-blend block key applied without kSignalFlagUnitEnvironment
    int16_t unitFade;          // 12: fade distance with kSignalFlagUnitEnvironment
    int16_t fade;              // 14: fade distance otherwise
    int16_t portalUnit;        // 16: run time: that portal's neighbour unit id
    uint16_t pad;
};
static_assert(sizeof(LevelSignal) == 20);
static_assert(offsetof(LevelSignal, state) == 4);
static_assert(offsetof(LevelSignal, environmentKey) == 8);
static_assert(offsetof(LevelSignal, portalUnit) == 16);

// What a unit signal does to the instance it is applied to (the unit's
// enter and surface signals of its water, and the actions of crossed
// signals, found by their signal id): the area blend, messages 57, 29, 40
// and 58, the reverb, a global byte variable and the move into the unit
// the link names. 64 bytes.
inline constexpr uint16_t kUnitSignalPostMessage57 = 0x8000;
inline constexpr uint16_t kUnitSignalPostMessage29 = 0x4000;
inline constexpr uint16_t kUnitSignalOwnAreaBlend = 0x400;   // the level's own blend instead of the key
struct LevelUnitSignal {
    uint8_t reserved0[8];
    uint16_t signalId;          // 8
    uint16_t flags;             // 10: kUnitSignal...
    uint8_t reserved12[4];
    int32_t unitLink;           // 16: the unit the instance moves into; -1 none
    uint8_t reserved20[4];
    qel::Ref32<const uint8_t> payload;   // 24: message 58's payload (kUnitSignalPayloadSize bytes); 0 none
    int32_t reverbPreset;       // 28: -1 none
    float reverbValue;          // 32
    int32_t byteVarIndex;       // 36: 0 none
    uint32_t byteVarValue;      // 40
    uint8_t notify;             // 44: non-zero: message 40 to an object flagged for it
    uint8_t pad45[3];
    int32_t areaBlendKey;       // 48
    uint8_t reserved52[4];
    int16_t areaBlendFade;      // 56
    uint8_t pad58[6];
};
static_assert(sizeof(LevelUnitSignal) == 64);
static_assert(offsetof(LevelUnitSignal, signalId) == 8 && offsetof(LevelUnitSignal, flags) == 10 &&
              offsetof(LevelUnitSignal, unitLink) == 16 && offsetof(LevelUnitSignal, payload) == 24 &&
              offsetof(LevelUnitSignal, reverbPreset) == 28 && offsetof(LevelUnitSignal, byteVarIndex) == 36 &&
              offsetof(LevelUnitSignal, notify) == 44 && offsetof(LevelUnitSignal, areaBlendKey) == 48 &&
              offsetof(LevelUnitSignal, areaBlendFade) == 56);
inline constexpr uint32_t kUnitSignalPayloadSize = 16;

// A face of the level's signal geometry: a triangle (x, y, z, w corners) tied to
// a signal of the level's list. Crossed forwards when a segment passes from the
// side its winding faces (a, b, c counter-clockwise seen from there) to the
// other.
inline constexpr uint16_t kNoSignal = 0xFFFF;
struct LevelSignalFace {
    float corners[3][4];
    uint16_t signalIndex;      // 48: kNoSignal = plain collision face
    uint8_t pad[14];
};
static_assert(sizeof(LevelSignalFace) == 64);
static_assert(offsetof(LevelSignalFace, signalIndex) == 48);

// The unit's own area-blend environment: a count and its block, whose first
// word is the block key. The mode word is what the environment blend towards
// the unit takes besides the key.
struct LevelEnvironmentBlock {
    int32_t key;               // 0: 0 = none
    uint8_t enabled;           // 4
    uint8_t pad[3];
    int32_t mode;              // 8
    uint8_t pad12[4];
};
static_assert(sizeof(LevelEnvironmentBlock) == 16);
static_assert(offsetof(LevelEnvironmentBlock, mode) == 8);
struct LevelAreaBlend {
    uint32_t count;
    qel::Ref32<LevelEnvironmentBlock> block;   // 0 = none
};
static_assert(sizeof(LevelAreaBlend) == 8);

// A stream portal: where this unit meets a neighbour.
struct LevelPortal {
    char unitName[128];       // 0: the neighbour; cut at 128 when not terminated
    int16_t targetSignal;     // 128: signal id in the neighbour to hook to
    int16_t ownSignal;        // 130: this portal's signal id in this unit
    int16_t unitId;           // 132: the neighbour's unit id
    uint8_t pad0[2];
    float blendDistance;      // 136: how far before the portal the neighbour's environment blends in
    uint32_t link;            // 140: run time: the neighbour's slot index + 1 while loaded, else 0
    float position[4];        // 144: the portal's bounding box minimum
    float direction[4];       // 160: its bounding box maximum; moves with the position
    float corners[4][4];      // 176: the portal quad's corners c0 .. c3
    float normal[4];          // 240: the quad's unit normal
};
static_assert(sizeof(LevelPortal) == 256);
static_assert(offsetof(LevelPortal, targetSignal) == 128);
static_assert(offsetof(LevelPortal, ownSignal) == 130);
static_assert(offsetof(LevelPortal, unitId) == 132);
static_assert(offsetof(LevelPortal, blendDistance) == 136);
static_assert(offsetof(LevelPortal, link) == 140);
static_assert(offsetof(LevelPortal, normal) == 240);
static_assert(offsetof(LevelPortal, position) == 144);
static_assert(offsetof(LevelPortal, corners) == 176);
