// Lays out the records of one resource section and the table-0 fixups that turn
// their Ref32 slots into references between them.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "datagen/res_writer.h"

namespace datagen {

class SectionLayout {
public:
    // Appends `n` bytes at the next multiple of `align`; returns their offset.
    uint32_t Add(const void* bytes, size_t n, uint32_t align = 4);
    uint32_t Reserve(size_t n, uint32_t align = 4);
    template <class T>
    uint32_t AddRecord(const T& record) {
        return Add(&record, sizeof record, 4);
    }
    template <class T>
    uint32_t AddArray(const std::vector<T>& records, uint32_t align = 4) {
        return records.empty() ? Reserve(0, align) : Add(records.data(), records.size() * sizeof(T), align);
    }
    // The 32-bit slot at `patchOffset` will reference `targetOffset`.
    void Ref(uint32_t patchOffset, uint32_t targetOffset) { m_fixups.push_back({patchOffset, targetOffset}); }
    // The 32-bit slot at `patchOffset` (4-byte aligned) holds the id of a
    // resource of section `type`, loaded before this section: it will
    // reference that resource (table 4).
    void RefById(uint32_t patchOffset, uint8_t type) { m_byId.push_back({patchOffset / 4, type}); }
    template <class T>
    void Put(uint32_t offset, const T& value) {
        std::memcpy(m_data.data() + offset, &value, sizeof value);
    }
    template <class T>
    T Get(uint32_t offset) const {
        T value;
        std::memcpy(&value, m_data.data() + offset, sizeof value);
        return value;
    }

    Bytes& Data() { return m_data; }
    const std::vector<ResSectionSpec::Local>& Fixups() const { return m_fixups; }
    // A section of `type` with these bytes and fixups.
    ResSectionSpec Section(uint8_t type, uint32_t id) const;

private:
    Bytes m_data;
    std::vector<ResSectionSpec::Local> m_fixups;
    std::vector<ResSectionSpec::ById> m_byId;
};

}  // namespace datagen
