/*
 * Grows one byte buffer record by record and hands it over with the gathered fixups. Records are
 * named by offset because growth can move the buffer.
 */
#include "datagen/section_layout.h"

namespace datagen {

// With 5 bytes held and align 4, it pads to 8 and returns 8. An align of 0 is not allowed.
uint32_t SectionLayout::Reserve(size_t n, uint32_t align) {
    while (m_data.size() % align != 0) m_data.push_back(0);
    const uint32_t offset = static_cast<uint32_t>(m_data.size());
    m_data.resize(m_data.size() + n, 0);
    return offset;
}

uint32_t SectionLayout::Add(const void* bytes, size_t n, uint32_t align) {
    const uint32_t offset = Reserve(n, align);
    if (n) std::memcpy(m_data.data() + offset, bytes, n);
    return offset;
}

ResSectionSpec SectionLayout::Section(uint8_t type, uint32_t id) const {
    ResSectionSpec section;
    section.type = type;
    section.id = id;
    section.data = m_data;
    section.table0 = m_fixups;
    section.table4 = m_byId;
    return section;
}

}  // namespace datagen
