// Writes sound definitions (sound/sound_definition.h): data-table items of
// sub-type 13 whose data begins with the root sound value, every pointer slot
// a table-0 fix-up inside the item.
#pragma once
#include <cstdint>
#include <vector>

#include "datagen/res_writer.h"

namespace datagen {

inline constexpr uint8_t kSoundDefinitionSubType = 13;

// Builds one definition: each value writer appends a sound value (and its
// data) and returns the value's offset; Build puts the chosen root first.
class SoundDefinitionBuilder {
public:
    SoundDefinitionBuilder();
    // A silent gap of `seconds` (type 0), with nothing after it.
    uint32_t TimeIn(float seconds);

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

}  // namespace datagen
