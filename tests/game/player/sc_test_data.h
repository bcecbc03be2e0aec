// Player object data for tests: laid out by datagen's writer, copied into the
// engine arena and fixed up as the resource loader would.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "datagen/player_data_writer.h"
#include "game/player/player_object_data.h"

// Turns a spec or a finished layout into one allocated block whose inner references are arena
// offsets, and hands out the record inside it. Load lays out the spec and leaves the rest to
// Place, which frees the former block, copies the bytes and patches them. The object owns the
// block, so pointers from Data and Block end with the next Load or Place or with the object.
class SCTestData {
public:
    SCTestData() = default;
    explicit SCTestData(const datagen::PlayerDataSpec& spec) { Load(spec); }
    ~SCTestData() { Free(); }
    // A copy would hold the same m_block, and both destructors would free it.
    SCTestData(const SCTestData&) = delete;
    SCTestData& operator=(const SCTestData&) = delete;

    PlayerObjectData* Load(const datagen::PlayerDataSpec& spec) {
        datagen::SectionLayout layout;
        const uint32_t at = datagen::LayoutPlayerObjectData(layout, spec);
        return Place(layout, at);
    }
    // Places any layout; the record is at `at`.
    PlayerObjectData* Place(datagen::SectionLayout& layout, uint32_t at) {
        Free();
        const datagen::Bytes& bytes = layout.Data();
        m_size = static_cast<uint32_t>(bytes.size());
        m_block = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(m_size, qel::kMemTagMisc));
        std::memcpy(m_block, bytes.data(), m_size);
        for (const auto& f : layout.Fixups()) {
            // The target's address exists only once the block is allocated. Patching follows the
            // copy, which would otherwise overwrite the references.
            const uint32_t ref = qel::ArenaOffsetOf(m_block + f.targetOffset);
            std::memcpy(m_block + f.patchOffset, &ref, 4);
        }
        m_data = reinterpret_cast<PlayerObjectData*>(m_block + at);
        return m_data;
    }
    PlayerObjectData* Data() const { return m_data; }
    uint8_t* Block() const { return m_block; }
    uint32_t Size() const { return m_size; }

private:
    void Free() {
        if (m_block != nullptr) qel::GetDefaultAllocator()->Free(m_block);
        m_block = nullptr;
        m_data = nullptr;
    }
    uint8_t* m_block = nullptr;
    uint32_t m_size = 0;
    PlayerObjectData* m_data = nullptr;
};

// A state of a test graph.
inline datagen::SCStateSpec SCTestState(const std::string& name, std::vector<int16_t> transitions = {},
                                        int16_t parent = -1) {
    // Fields not set below keep the defaults of SCStateSpec.
    datagen::SCStateSpec s;
    s.name = name;
    s.transitions = std::move(transitions);
    s.parent = parent;
    return s;
}
