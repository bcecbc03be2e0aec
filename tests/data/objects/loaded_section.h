// A resource section as the loader leaves it, for tests of the layouts that
// read through Ref32 slots.
#pragma once
#include <cstdint>
#include <cstring>

#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "datagen/res_writer.h"

// A section's bytes copied into the arena with its table-0 fixups applied, as
// the resource loader leaves them; words that name resources of other
// sections (table 4) are none here, so they hold 0, as the loader leaves a
// resource it cannot find.
class LoadedSection {
public:
    explicit LoadedSection(const datagen::ResSectionSpec& section, size_t cut = 0) {
        m_size = static_cast<uint32_t>(section.data.size() - cut);
        m_data = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(m_size ? m_size : 4, qel::kMemTagMisc));
        std::memcpy(m_data, section.data.data(), m_size);
        for (const auto& f : section.table0) {
            if (f.patchOffset + 4 > m_size) continue;
            const uint32_t word = qel::ArenaOffsetOf(m_data + f.targetOffset);
            std::memcpy(m_data + f.patchOffset, &word, 4);
        }
        for (const auto& f : section.table4) {
            if (size_t{f.patchWord} * 4 + 4 > m_size) continue;
            std::memset(m_data + size_t{f.patchWord} * 4, 0, 4);
        }
    }
    ~LoadedSection() { qel::GetDefaultAllocator()->Free(m_data); }
    template <class T>
    T* As() const {
        return reinterpret_cast<T*>(m_data);
    }
    uint32_t Size() const { return m_size; }

private:
    uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
};

