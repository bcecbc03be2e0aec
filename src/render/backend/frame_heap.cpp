#include "render/backend/frame_heap.h"

#include "core/debug/debug_channels.h"

namespace qel {

namespace {
constexpr size_t kBlockAlignment = 16;
}

FrameHeap::FrameHeap(uint32_t blockSize, bool chained, const char* name)
    : m_blockSize(blockSize ? blockSize : kDefaultBlockSize), m_chained(chained), m_name(name) {
    m_blocks.emplace_back(new uint8_t[m_blockSize + kBlockAlignment]);
}

uint8_t* FrameHeap::BlockBase(size_t index) const {
    const auto raw = reinterpret_cast<uintptr_t>(m_blocks[index].get());
    return reinterpret_cast<uint8_t*>((raw + kBlockAlignment - 1) & ~(kBlockAlignment - 1));
}

void* FrameHeap::Alloc(size_t size, size_t alignment) {
    if (alignment == 0 || (alignment & (alignment - 1)) != 0) alignment = kBlockAlignment;
    for (;;) {
        uint8_t* base = BlockBase(m_block);
        const auto at = reinterpret_cast<uintptr_t>(base) + m_used;
        const size_t pad = (alignment - at % alignment) % alignment;
        if (size <= m_blockSize && m_used + pad <= m_blockSize - size) {
            m_used += pad + size;
            return reinterpret_cast<void*>(at + pad);
        }
        if (!m_chained || size > m_blockSize) {
            QEL_DPRINTF(g_dcRender, "%s: frame heap full (%zu bytes asked, %zu of %u used)\n", m_name, size, m_used,
                        m_blockSize);
            return nullptr;
        }
        if (++m_block == m_blocks.size()) m_blocks.emplace_back(new uint8_t[m_blockSize + kBlockAlignment]);
        m_used = 0;
    }
}

void FrameHeap::Reset() {
    m_block = 0;
    m_used = 0;
}

}  // namespace qel
