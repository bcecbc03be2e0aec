// Sound definitions: data-table items whose data begins with a sound value, the
// root of a tree of typed values that playing the sound turns into nodes.
// The demo builder writes them from this header and the sound layer reads
// them; this is the one definition.
//
// Little-endian, fixed width. Every pointer slot is a Ref32 written by a
// table-0 fix-up of the item's own section, so everything a definition names
// lies inside its item; readers check each slot against the item before they
// follow it (SoundValueCheck). Other definitions are named by item id.
//
// Sound value (8 bytes): 0 i32 node type, 4 ref the type's data. The data of
// each type, offsets from the data pointer:
//   0  time-in       0 f32 delay in seconds
//   1  reference     0 i32 definition id
//   2  wave          0 i32 wave id, 4 u8 priority (the wave's default priority
//                    becomes 255 - it), 6 u16 restart from the start when a
//                    virtual channel becomes audible again (not 0: on)
//   3  stream        0 ref the stream name (NUL-terminated), 4 u8 mode (2 and 1
//                    pass on, others as 0), 5 u8 distance cull, 6 i16 passed
//                    to the stream's open (its priority)
//   4  assignment    SoundAssignmentData (72 bytes)
//   5  envelope      0 ref child value, 4 i32 envelope count, 8 ref the
//                    envelope records (SoundEnvelopeRecord)
//   6  random choice 0 i32 count, 4 ref values, 12 i8 mode (0 weighted,
//                    1 weighted without repeats, 2 bag, 3 cycle), 16 i32 state
//                    (written at run time), 20 i32 weight count, 24 ref i32 weights
//   7  material list 4 i32 count, from 8 entries {i32 definition id, u16
//                    material, 2 bytes}; material 0 is the default
//   8  switch        0 i32 count, from 4 entries {i32 definition id, i32 key};
//                    key -1 is the default
//   9  reaction      0 ref child value, 4 u8 flags (bit 0: kill the child at
//                    zero volume), 5 u8 rule count, 8 ref the 28-byte rules
//   10 sequence      0 i32 count, 4 ref values, 12 i16 passes (0 = endless),
//                    14 u8 tail mode (1: an ending child finishes beside the next)
//   11 overlap       0 i32 count, 4 ref values, 12 f32 duration (-1 until every
//                    child ends, -2 never), 16 i32 command used for command 4,
//                    20 i32 delays present, 24 ref {base, spread} f32 pairs
//   12 effect        0 ref child value, 4 the effect definition (8 bytes)
//   13 oscillator    0 f32 rate in Hz, 4 f32 duration in seconds, 8 i32 waveform
// Any other type creates nothing.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"
#include "data/res/section_span.h"

struct SoundValue {
    int32_t type;
    qel::Ref32<uint8_t> data;
};
static_assert(sizeof(SoundValue) == 8);

enum SoundNodeType : int32_t {
    kSoundNodeTimeIn = 0,
    kSoundNodeReference = 1,
    kSoundNodeWave = 2,
    kSoundNodeStream = 3,
    kSoundNodeAssignment = 4,
    kSoundNodeEnvelope = 5,
    kSoundNodeRandom = 6,
    kSoundNodeMaterialList = 7,
    kSoundNodeSwitch = 8,
    kSoundNodeReaction = 9,
    kSoundNodeSequence = 10,
    kSoundNodeOverlap = 11,
    kSoundNodeEffect = 12,
    kSoundNodeOscillator = 13,
};
inline constexpr int32_t kSoundNodeTypeCount = 14;

struct SoundWaveData {
    int32_t waveId;
    uint8_t priority;
    uint8_t pad5;
    uint16_t restart;
};
static_assert(sizeof(SoundWaveData) == 8);

struct SoundStreamData {
    qel::Ref32<char> name;
    uint8_t mode;
    uint8_t distanceCull;
    int16_t priority;
};
static_assert(sizeof(SoundStreamData) == 8);

struct SoundAssignmentData {
    qel::Ref32<SoundValue> child;   // 0
    float delayBase, delaySpread;   // 4
    float volumeBase, volumeSpread; // 12
    float pitchBase, pitchSpread;   // 20: semitones
    float send;                     // 28
    float panAngle;                 // 32: degrees, positioning mode 6
    float durationBase, durationSpread;   // 36: 0 = none
    float value4, value5, value3, value1, value2;   // 44: the 3D values' defaults
    int32_t group;                  // 64: volume-group index
    uint8_t maxLive;                // 68: 0 = no limit
    uint8_t liveCount;              // 69: written at run time
    uint8_t pad70;
    uint8_t modeAndFlags;           // 71: bits 0-6 positioning mode, bit 7 no propagation
};
static_assert(sizeof(SoundAssignmentData) == 72);
static_assert(offsetof(SoundAssignmentData, value4) == 44 && offsetof(SoundAssignmentData, group) == 64 &&
              offsetof(SoundAssignmentData, liveCount) == 69 && offsetof(SoundAssignmentData, modeAndFlags) == 71);

// A key: its time from the envelope's start, its value, and its flags (bit 0
// loop start, bit 1 loop end).
struct SoundEnvelopeKey {
    float time;
    float value;
    uint32_t flags;
};
static_assert(sizeof(SoundEnvelopeKey) == 12);
inline constexpr uint32_t kSoundKeyLoopStart = 0x1;
inline constexpr uint32_t kSoundKeyLoopEnd = 0x2;

// A key list: two loop indices (found again from the key flags when a node
// is built), the key count, then the keys.
struct SoundEnvelopeKeys {
    int32_t loopStart;
    int32_t loopEnd;
    int32_t keyCount;
    // SoundEnvelopeKey keys[keyCount] follow
};
static_assert(sizeof(SoundEnvelopeKeys) == 12);

// target: 0 volume, 1 pitch, 2 the third factor, 3 the effect send; hold: no
// jump to the loop end when the sound is told to end.
struct SoundEnvelopeRecord {
    uint16_t target;
    uint8_t hold;
    uint8_t pad3;
    qel::Ref32<SoundEnvelopeKeys> keys;
};
static_assert(sizeof(SoundEnvelopeRecord) == 8);

struct SoundEnvelopeData {
    qel::Ref32<SoundValue> child;
    int32_t count;
    qel::Ref32<SoundEnvelopeRecord> records;
};
static_assert(sizeof(SoundEnvelopeData) == 12);

struct SoundRandomData {
    int32_t count;                  // 0
    qel::Ref32<SoundValue> values;  // 4
    uint32_t pad8;
    int8_t mode;                    // 12
    uint8_t pad13[3];
    int32_t state;                  // 16: the last pick (modes 1 and 3) or the bag's mask (mode 2)
    int32_t weightCount;            // 20
    qel::Ref32<int32_t> weights;    // 24
};
static_assert(sizeof(SoundRandomData) == 28);
static_assert(offsetof(SoundRandomData, mode) == 12 && offsetof(SoundRandomData, weights) == 24);

struct SoundMaterialEntry {
    int32_t definition;
    uint16_t material;
    uint16_t pad;
};
static_assert(sizeof(SoundMaterialEntry) == 8);
struct SoundMaterialListData {
    uint32_t pad0;
    int32_t count;
    // SoundMaterialEntry entries[count] follow
};
static_assert(sizeof(SoundMaterialListData) == 8);

struct SoundSwitchEntry {
    int32_t definition;
    int32_t key;
};
static_assert(sizeof(SoundSwitchEntry) == 8);
struct SoundSwitchData {
    int32_t count;
    // SoundSwitchEntry entries[count] follow
};
static_assert(sizeof(SoundSwitchData) == 4);

// A reaction rule (28 bytes). Word 0: low byte 0xFF a random rule, else bits
// 0-3 the input index (the owner's float inputs 0-6; 7-15 read 0), bits 8-11
// the target (0 volume, 1 pitch, 2 third factor, 3 send; pitch adds, the
// others multiply), bits 12-13 the sign mode (0: a negative input is negated;
// 2: always negated; 1 and 3: as is; still negative afterwards: cut), bit 14
// cut below the minimum (else clamp), bit 15 cut above the maximum (else
// clamp). Byte 2 bit 0: disabled. Then the input range, the output range and
// the curve's points {x, y} (none: the straight line).
struct SoundReactionRule {
    uint16_t word;
    uint8_t disabled;
    uint8_t pad3;
    float inputMin, inputMax;
    float outputLow, outputHigh;
    int32_t pointCount;
    qel::Ref32<float> points;
};
static_assert(sizeof(SoundReactionRule) == 28);

struct SoundReactionData {
    qel::Ref32<SoundValue> child;
    uint8_t flags;
    uint8_t ruleCount;
    uint16_t pad6;
    qel::Ref32<SoundReactionRule> rules;
};
static_assert(sizeof(SoundReactionData) == 12);
inline constexpr uint8_t kSoundReactionKillAtZero = 0x1;

struct SoundSequenceData {
    int32_t count;
    qel::Ref32<SoundValue> values;
    uint32_t pad8;
    int16_t passes;
    uint8_t tailMode;
    uint8_t pad15;
};
static_assert(sizeof(SoundSequenceData) == 16);

struct SoundOverlapData {
    int32_t count;
    qel::Ref32<SoundValue> values;
    uint32_t pad8;
    float duration;
    int32_t endCommand;
    int32_t delaysPresent;
    qel::Ref32<float> delays;       // count pairs {base, spread}
};
static_assert(sizeof(SoundOverlapData) == 28);

// An effect definition: its kind (1 chorus, 2 compressor, 3 distortion, 4 echo,
// 5 parametric equaliser, 6 flange, 7 high-pass, 8 low-pass, 9 normalise,
// 10 pitch shift, 11 reverb; others make no unit) and its parameter block
// (floats b0, b1 ... unless the kind reads bytes; SOUND_EffectParameterBytes).
struct SoundEffectDefinition {
    uint16_t kind;
    uint16_t pad;
    qel::Ref32<uint8_t> parameters;
};
static_assert(sizeof(SoundEffectDefinition) == 8);

struct SoundEffectData {
    qel::Ref32<SoundValue> child;
    SoundEffectDefinition effect;
};
static_assert(sizeof(SoundEffectData) == 12);

struct SoundOscillatorData {
    float rate;
    float duration;
    int32_t waveform;
};
static_assert(sizeof(SoundOscillatorData) == 12);

// The parameter block's size for an effect kind (0 for kinds that make no unit).
uint32_t SOUND_EffectParameterBytes(uint16_t kind);
// An effect definition whose parameter block (for its kind) lies in `span`.
bool SOUND_CheckEffectDefinition(const SoundEffectDefinition& effect, const SectionSpan& span);

// A value and the item it lies in (what its slots are checked against).
struct SoundValueRef {
    const SoundValue* value = nullptr;
    SectionSpan span;
    bool IsNull() const { return value == nullptr; }
};

// A definition found by its item id: its root value and the item's bytes.
struct SoundDefinition {
    int32_t id = -1;
    const SoundValue* value = nullptr;
    SectionSpan span;
    SoundValueRef Root() const { return SoundValueRef{value, span}; }
};

// The definition of a loaded item (at least a whole sound value), or false.
bool SOUND_FindDefinition(int32_t id, SoundDefinition* out);

// Whether a value's own slots hold together in its item: the value and its
// type's data inside, and every count, list, key list, rule, curve, name and
// parameter block the data names. `why` says what failed. Types outside 0-13
// pass (they create nothing).
bool SOUND_CheckValue(const SoundValueRef& value, const char** why);
// The value a checked reference slot names in the same item (null slot or
// outside: a null ref).
SoundValueRef SOUND_ValueAt(const SoundValueRef& within, qel::Ref32<SoundValue> slot);
