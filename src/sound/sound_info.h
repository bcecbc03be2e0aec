// The sound info: the record of the global bank "globalsoundinfo" that sets up
// the volume groups, the listener and the reverb. The demo builder writes it
// from this header and the sound layer reads it; this is the one definition.
//
// The bank is an object definition like every bank; its `ownTables` word
// (byte 28) references the record below. Little-endian, fixed width; every
// pointer slot is a Ref32 written by a table-0 fix-up of the bank's own
// section, and SoundInfo_Check refuses a bank whose counts or references
// leave the section, or whose groups do not form a tree.
//
// Sound info (60 bytes):
//   0   ref   global sound table: `globalSoundCount` i32 sound-definition ids
//   4   u32   group count
//   8   ref   group records (132 bytes each, SoundGroupRecord)
//   12  u32, 16 ref  the groups muted when a player falls to death (i32 each)
//   20  u32, 24 ref  the groups muted for a player's death
//   28  u32, 32 ref  the pausable groups (entries of 0 or less are skipped)
//   36  ref   group-index block (SoundGroupIndexBlock)
//   40  ref   the low-frequency level (f32) every new voice takes
//   44  ref   defaults block (SoundDefaultsBlock)
//   48  ref   the 15 reverb parameters (f32, the mixer's SFX reverb order)
//   52  u32   global sound count (entries of the global sound table)
//   56  ref   the switch-key table: u16 count, then count u16 object ids; an
//             instance's switch key is its object's index there (0 when
//             absent); none: every key is 0
//
// Group record (132 bytes): 0 the group's first block (its volume, pitch,
// factor, send and flags, changed at run time by the volume setters, fades,
// pauses and mutes), 20 its second block (data; the curve group's volume is
// written there), 40 its own 3D block, 68 its fallback 3D block, 104 the parent
// group's index (group 0 has none: -1; every other names an earlier group),
// 124 an optional effect definition (none: 0). Bytes 96-103, 108-123 and
// 128-131 are kept zero (the running tree lives beside the data).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/memory/ref32.h"

// The five combined values of a parameter node.
struct SoundValues {
    float volume = 1.0f;   // product
    float pitch = 0.0f;    // semitones, sum
    float factor = 1.0f;   // product (carried, read by nothing yet)
    float send = 1.0f;     // the effect send, product
    uint32_t flags = 0;    // or
};
static_assert(sizeof(SoundValues) == 20);

// Flag bits of SoundValues::flags.
inline constexpr uint32_t kSoundFlagPaused = 0x1;
inline constexpr uint32_t kSoundFlagMuteA = 0x2;
inline constexpr uint32_t kSoundFlagExclusive = 0x4;
inline constexpr uint32_t kSoundFlagMuted = 0x8;
inline constexpr uint32_t kSoundFlagSolo = 0x10;
inline constexpr uint32_t kSoundFlagCounted = 0x20;
inline constexpr uint32_t kSoundFlagUnderMusic = 0x40;   // an owner's: its group lies under the music group
inline constexpr uint32_t kSoundFlagMuteB = 0x80;
inline constexpr uint32_t kSoundFlagsPlayerMute = kSoundFlagMuteA | kSoundFlagMuteB;

// A 3D block as data: five values (negative or -1.0: unset), the volume-group
// index (0 or -1: unset) and the flag word (low byte the positioning mode, 0:
// unset; 0x100 3D on; 0x200 no propagation).
struct Sound3DData {
    float values[5];
    int32_t group;
    uint16_t flags;
    uint16_t pad;
};
static_assert(sizeof(Sound3DData) == 28);

inline constexpr uint16_t kSound3DOn = 0x100;
inline constexpr uint16_t kSoundNoPropagation = 0x200;

struct SoundGroupRecord {
    SoundValues first;                 // 0
    SoundValues second;                // 20
    Sound3DData own3D;                 // 40
    Sound3DData fallback3D;            // 68
    uint32_t runtime96[2];             // 96
    int32_t parent;                    // 104
    uint32_t runtime108[4];            // 108
    qel::Ref32<uint16_t> effect;       // 124: an effect definition, present when its first word is not 0
    uint32_t runtime128;               // 128
};
static_assert(sizeof(SoundGroupRecord) == 132);
static_assert(offsetof(SoundGroupRecord, parent) == 104 && offsetof(SoundGroupRecord, effect) == 124);

struct SoundGroupIndexBlock {
    int32_t music;       // 0
    int32_t effects;     // 4
    int32_t voice;       // 8
    int32_t musicNamed;  // 12: its channel group is named "music"; the music group of music voices
    int32_t defaultGroup;   // 16: sounds that name none
    int32_t cinematic;   // 20
    int32_t spare;       // 24
    int32_t curve;       // 28: -1 for none
};
static_assert(sizeof(SoundGroupIndexBlock) == 32);

struct SoundDefaultsBlock {
    float maxDistance;       // 0: default largest audible distance
    float innerDistance;     // 4: full volume within
    float distanceShape;     // 8
    float spare12;
    float groupCurveShapeLinear;    // 16
    float groupCurveShapeMillibel;  // 20
    float spare24[2];
    float focusBlend;        // 32
    float earBlend;          // 36
    float rearLow;           // 40
    float rearHigh;          // 44
    float rearDistance;      // 48
    float distanceScale;     // 52
    float curveInputLinear;  // 56
    float curveInputMillibel;   // 60
    int32_t millibelCurve;   // 64
    uint16_t positioningMode;   // 68
    uint16_t spare70;
    float panLevel;          // 72: the default 3D pan level
};
static_assert(sizeof(SoundDefaultsBlock) == 76);
static_assert(offsetof(SoundDefaultsBlock, millibelCurve) == 64 && offsetof(SoundDefaultsBlock, panLevel) == 72);

inline constexpr int32_t kSoundReverbParameterCount = 15;

struct SoundInfo {
    qel::Ref32<int32_t> globalSounds;             // 0
    uint32_t groupCount;                          // 4
    qel::Ref32<SoundGroupRecord> groups;          // 8
    uint32_t fallCount;                           // 12
    qel::Ref32<int32_t> fallGroups;               // 16
    uint32_t deathCount;                          // 20
    qel::Ref32<int32_t> deathGroups;              // 24
    uint32_t pausableCount;                       // 28
    qel::Ref32<int32_t> pausableGroups;           // 32
    qel::Ref32<SoundGroupIndexBlock> indices;     // 36
    qel::Ref32<float> lfeLevel;                   // 40
    qel::Ref32<SoundDefaultsBlock> defaults;      // 44
    qel::Ref32<float> reverb;                     // 48: [15]
    uint32_t globalSoundCount;                    // 52
    qel::Ref32<uint16_t> switchKeys;              // 56
};
static_assert(sizeof(SoundInfo) == 60);
static_assert(offsetof(SoundInfo, indices) == 36 && offsetof(SoundInfo, reverb) == 48);

// Where the bank's own-tables word sits.
inline constexpr uint32_t kSoundInfoBankRecordOffset = 28;

// The sound info of a fixed-up bank of `size` bytes at `bank`, or null with
// `why` set: every table lies inside the bank, there is at least one group,
// each group's parent names an earlier group (group 0: -1), and every entry
// of the index block names a group (the curve group may be -1), every group's
// effect definition (with its parameters) and the switch-key table lie
// inside. The lists of muted and pausable groups may hold indices outside
// (they are skipped).
const SoundInfo* SoundInfo_Check(const void* bank, uint32_t size, std::string* why);
// The switch key of an object id in a checked sound info's table: its index,
// 0 when absent or without a table.
uint8_t SoundInfo_SwitchKey(const SoundInfo* info, int32_t objectId);
