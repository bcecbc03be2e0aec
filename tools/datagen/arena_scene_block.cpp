/*
 * Writes a scene block through the section layout, copies it into arena memory and resolves its
 * references there. Fixups are applied to the copy because the stored words depend on where the
 * block lands.
 */
#include "datagen/arena_scene_block.h"

#include <cstring>

#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "datagen/res_writer.h"
#include "datagen/section_layout.h"

namespace datagen {

ArenaSceneBlock::ArenaSceneBlock(const SceneBlockSpec& spec) {
    SectionLayout layout;
    const uint32_t root = WriteSceneBlock(layout, spec);
    const ResSectionSpec section = layout.Section(0, 0);
    const size_t size = section.data.size();
    // An empty section still gets a 4-byte block.
    m_block = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(size != 0 ? size : 4, qel::kMemTagMisc));
    std::memcpy(m_block, section.data.data(), size);
    for (const auto& fixup : section.table0) {
        // Both fixup offsets are in bytes from the block's start, whereas patchWord in table4
        // counts 4-byte words.
        const uint32_t word = qel::ArenaOffsetOf(m_block + fixup.targetOffset);
        std::memcpy(m_block + fixup.patchOffset, &word, 4);
    }
    // Resources named by id are not loaded here: none, as the loader leaves
    // a resource it cannot find.
    for (const auto& fixup : section.table4) std::memset(m_block + size_t{fixup.patchWord} * 4, 0, 4);
    data = reinterpret_cast<qel::CellGroupData*>(m_block + root);
}

ArenaSceneBlock::~ArenaSceneBlock() { qel::GetDefaultAllocator()->Free(m_block); }

}  // namespace datagen
