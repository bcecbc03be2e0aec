/*
 * Take and Give move one boundary, `taken`, through the index stack: entries from it on are free,
 * so both cost constant time and the index given back last goes out first.
 */
#include "core/memory/fixed_block_pool.h"

#include "core/memory/allocator.h"

namespace qel {

bool FixedBlockPool::Init(uint16_t blockCount, uint16_t size) {
    // Indices and block pointers from an earlier Init die here, even when this one then fails.
    Release();
    if (blockCount == 0 || size == 0) return false;
    Allocator* heap = GetDefaultAllocator();
    auto* stack = static_cast<uint16_t*>(heap->Alloc(sizeof(uint16_t) * blockCount, kMemTagMisc));
    auto* bytes = static_cast<uint8_t*>(heap->Alloc(static_cast<size_t>(blockCount) * size, kMemTagMisc));
    if (stack == nullptr || bytes == nullptr) {
        if (stack != nullptr) heap->Free(stack);
        if (bytes != nullptr) heap->Free(bytes);
        return false;
    }
    for (uint16_t i = 0; i < blockCount; ++i) stack[i] = i;
    indices = stack;
    buffer = bytes;
    blockSize = size;
    count = blockCount;
    taken = 0;
    return true;
}

void FixedBlockPool::Release() {
    Allocator* heap = GetDefaultAllocator();
    if (indices != nullptr) heap->Free(indices);
    if (buffer != nullptr) heap->Free(buffer);
    *this = FixedBlockPool{};
}

int32_t FixedBlockPool::Take() {
    if (indices == nullptr || taken >= count) return -1;
    // Widened from 16 bits, so no index can equal the -1 of an empty pool.
    return indices[taken++];
}

void FixedBlockPool::Give(uint16_t index) {
    if (indices == nullptr || taken == 0 || index >= count) return;
    // With 0, 1 and 2 taken, giving 0 writes it to slot 2, and the next Take returns 0.
    indices[--taken] = index;
}

FixedBlockPool& GetFixedBlockPool400() {
    static FixedBlockPool pool;
    return pool;
}

FixedBlockPool& GetFixedBlockPool112() {
    static FixedBlockPool pool;
    return pool;
}

}  // namespace qel
