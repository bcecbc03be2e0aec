// The per-frame bump allocator: memory handed out during a frame is never
// freed item by item; Reset gives all of it back at once. The render device
// keeps two and switches at every frame, so the frame the submission job
// draws stays untouched while the next one is built.
//
// One thread at a time; the owner switches heaps only after the job that read
// the other one has finished.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/debug/debug_channel.h"

namespace qel {

class FrameHeap {
public:
    static constexpr uint32_t kDefaultBlockSize = 10485760;
    static constexpr uint32_t kAlignment = 16;
    // A chained block starts with {next block, previous link}.
    static constexpr uint32_t kChainHeader = 16;

    // A block size of 0 takes kDefaultBlockSize. The first block comes from the
    // game heap at once. A chained heap adds blocks when one is full and keeps
    // them for later frames; an unchained heap fails instead.
    FrameHeap(uint32_t blockSize, bool chained, DebugChannel* channel, const char* name);
    FrameHeap(uint32_t blockSize, bool chained, const char* name) : FrameHeap(blockSize, chained, nullptr, name) {}
    ~FrameHeap();
    FrameHeap(const FrameHeap&) = delete;
    FrameHeap& operator=(const FrameHeap&) = delete;

    // 16-byte aligned memory of at least `size` bytes (the size is raised to a
    // multiple of 16), or null when the request cannot fit in a block. Never
    // wraps: a size near the top of the range fails.
    void* Alloc(size_t size) {
        // The common case inline: a small request with room in the current
        // block (the block's size bounds it, so it also fits the capacity).
        if (size - 1 < kInlineLimit && m_current) {
            const size_t rounded = (size + (kAlignment - 1)) & ~size_t{kAlignment - 1};
            if (m_used + rounded <= m_blockSize) {
                void* out = m_current + m_used;
                m_used += rounded;
                return out;
            }
        }
        return AllocSlow(size);
    }
    // The same with a power-of-two alignment; 16 and below is the plain form.
    void* Alloc(size_t size, size_t alignment) {
        return alignment <= kAlignment ? Alloc(size) : AllocAligned(size, alignment);
    }
    // Everything handed out since the last reset becomes free.
    void Reset();

    // Where the next allocation would start. Writing a mark back gives up
    // everything allocated since it was taken (nothing allocated before it);
    // a mark taken before the last Reset must not be written back.
    struct Mark {
        uint8_t* base = nullptr;
        size_t used = 0;
    };
    Mark GetMark() const { return {m_current, m_used}; }
    void ReleaseToMark(const Mark& mark) {
        m_current = mark.base;
        m_used = mark.used;
    }

    // The start of the next allocation, left free (a chained heap first moves
    // to its next block when this one has fewer than `size` bytes), or null
    // when no block has them. FreeInBlock counts the bytes from there on.
    void* Peek(size_t size);
    size_t FreeInBlock() const { return m_current ? m_blockSize - m_used : 0; }

    size_t BytesUsed() const { return m_used; }
    size_t Used() const { return m_used; }
    uint32_t BlockSize() const { return m_blockSize; }
    bool Chained() const { return m_chained; }
    const char* Name() const { return m_name; }
    uint32_t BlockCount() const;

private:
    static constexpr size_t kInlineLimit = 4096;
    void* AllocSlow(size_t size);
    void* AllocAligned(size_t size, size_t alignment);
    static void* NewBlock(uint32_t size);
    static void*& NextOf(void* block) { return *static_cast<void**>(block); }

    uint8_t* m_current = nullptr;  // block in use
    size_t m_used = 0;             // bytes used in it
    uint32_t m_blockSize = 0;
    bool m_chained = false;
    DebugChannel* m_channel = nullptr;
    const char* m_name = nullptr;
    uint8_t* m_first = nullptr;
};

}  // namespace qel
