// Writes sound definitions (sound/sound_definition.h): data-table items of
// sub-type 13 whose data begins with the root sound value, every pointer slot
// a table-0 fix-up inside the item.
#pragma once
#include <cstdint>
#include <vector>

#include "datagen/res_writer.h"
#include "sound/sound_definition.h"

namespace datagen {

inline constexpr uint8_t kSoundDefinitionSubType = 13;

// Builds one definition: each value writer appends a sound value (and its
// data) and returns the value's offset; Build puts the chosen root first.
class SoundDefinitionBuilder {
public:
    SoundDefinitionBuilder();
    // Each returns the offset of the new value.
    // A silent gap of `seconds` (type 0), with nothing after it.
    uint32_t TimeIn(float seconds);
    uint32_t Reference(int32_t definition);
    uint32_t Wave(int32_t waveId, uint8_t priority = 0, uint16_t restart = 0);
    uint32_t Stream(const char* name, uint8_t mode = 0, uint8_t distanceCull = 0, int16_t priority = 0);
    // An assignment of `child` with the data's fields (its child slot is set here).
    uint32_t Assignment(uint32_t child, SoundAssignmentData data);
    struct Key {
        float time, value;
        uint32_t flags = 0;
    };
    struct Envelope {
        uint16_t target = 0;
        uint8_t hold = 0;
        std::vector<Key> keys;
    };
    uint32_t EnvelopeOf(uint32_t child, const std::vector<Envelope>& envelopes);
    uint32_t Random(const std::vector<uint32_t>& values, int8_t mode, int32_t state = 0,
                    const std::vector<int32_t>& weights = {});
    struct MaterialEntry {
        int32_t definition;
        uint16_t material;
    };
    uint32_t MaterialList(const std::vector<MaterialEntry>& entries);
    struct SwitchEntry {
        int32_t definition;
        int32_t key;
    };
    uint32_t Switch(const std::vector<SwitchEntry>& entries);
    struct Rule {
        uint16_t word = 0;
        uint8_t disabled = 0;
        float inputMin = 0, inputMax = 1, outputLow = 0, outputHigh = 1;
        std::vector<float> points;   // x, y pairs
    };
    uint32_t Reaction(uint32_t child, uint8_t flags, const std::vector<Rule>& rules);
    uint32_t Sequence(const std::vector<uint32_t>& values, int16_t passes, uint8_t tailMode = 0);
    // delays: {base, spread} per value, or none.
    uint32_t Overlap(const std::vector<uint32_t>& values, float duration, int32_t endCommand = 4,
                     const std::vector<float>& delays = {});
    // An effect of `kind` over `child`; the block's bytes as the kind reads them.
    uint32_t Effect(uint32_t child, uint16_t kind, const std::vector<uint8_t>& block);
    uint32_t Oscillator(float rate, float seconds, int32_t waveform);
    // Values copied next to each other (the lists sequences, overlaps and
    // random choices point at); their offset.
    uint32_t List(const std::vector<uint32_t>& values);

    // Raw building blocks: bytes appended at a multiple of `align`, their offset.
    uint32_t Append(const void* bytes, size_t size, uint32_t align = 4);
    uint32_t Value(int32_t type, uint32_t dataOffset);
    void Pointer(uint32_t patchOffset, uint32_t targetOffset);
    void PutU32(uint32_t offset, uint32_t value);

    // The item (type 7, sub-type 13) with the value at `root` as its root.
    ResSectionSpec Build(uint32_t id, uint32_t root, uint8_t subType = kSoundDefinitionSubType) const;

private:
    Bytes m_bytes;
    std::vector<ResSectionSpec::Local> m_pointers;
};

// A definition that plays nothing for `seconds` and then ends: what tests
// start where a sound must live without a mixer voice.
ResSectionSpec BuildSilentSoundDefinition(uint32_t id, float seconds = 3600.0f);

// The demo's sound definitions, which travel with the start unit:
// "demo_tone", an assignment over a sequence of two passes of the 440 Hz wave
// (the start marker's trigger plays it at the player start), and "demo_ping",
// an assignment over the 880 Hz wave (the demo prop's one sound).
inline constexpr uint32_t kDemoToneSoundId = 0x0B01;
// "demo_speech": the streamed sound "demo_speech" (a type-3 node, priority 50),
// which the start marker's second trigger plays.
inline constexpr uint32_t kDemoSpeechSoundId = 0x0B02;
inline constexpr uint32_t kDemoPingSoundId = 0x0B03;
std::vector<ResSectionSpec> DemoSoundDefinitions();
// An assignment's data with neutral fields: volume 1, no spreads, delay,
// duration or limit, every 3D default unset, group 0, mode 0.
SoundAssignmentData NeutralAssignment();

}  // namespace datagen
