#include "datagen/sound_definition_writer.h"

#include <cstring>

#include "sound/sound_definition.h"

namespace datagen {

SoundDefinitionBuilder::SoundDefinitionBuilder() : m_bytes(sizeof(SoundValue), 0) {}

uint32_t SoundDefinitionBuilder::Append(const void* bytes, size_t size, uint32_t align) {
    while (m_bytes.size() % align != 0) m_bytes.push_back(0);
    const uint32_t at = static_cast<uint32_t>(m_bytes.size());
    const auto* p = static_cast<const uint8_t*>(bytes);
    if (p != nullptr) m_bytes.insert(m_bytes.end(), p, p + size);
    else m_bytes.resize(m_bytes.size() + size, 0);
    return at;
}

void SoundDefinitionBuilder::PutU32(uint32_t offset, uint32_t value) { PutWord(m_bytes, offset, value); }

void SoundDefinitionBuilder::Pointer(uint32_t patchOffset, uint32_t targetOffset) {
    m_pointers.push_back({patchOffset, targetOffset});
}

uint32_t SoundDefinitionBuilder::Value(int32_t type, uint32_t dataOffset) {
    const uint32_t at = Append(nullptr, sizeof(SoundValue));
    PutU32(at, static_cast<uint32_t>(type));
    Pointer(at + 4, dataOffset);
    return at;
}

uint32_t SoundDefinitionBuilder::TimeIn(float seconds) { return Value(0, Append(&seconds, 4)); }

ResSectionSpec SoundDefinitionBuilder::Build(uint32_t id, uint32_t root, uint8_t subType) const {
    ResSectionSpec s;
    s.type = 7;
    s.subType = subType;
    s.id = id;
    s.data = m_bytes;
    while (s.data.size() % 16 != 0) s.data.push_back(0);
    std::memcpy(s.data.data(), m_bytes.data() + root, sizeof(SoundValue));
    s.table0 = m_pointers;
    for (const ResSectionSpec::Local& p : m_pointers)
        if (p.patchOffset == root + 4) s.table0.push_back({4, p.targetOffset});
    return s;
}

ResSectionSpec BuildSilentSoundDefinition(uint32_t id, float seconds) {
    SoundDefinitionBuilder b;
    return b.Build(id, b.TimeIn(seconds));
}

}  // namespace datagen
