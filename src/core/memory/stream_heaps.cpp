/*
 * Builds two heaps over fixed-size blocks and keeps each block and its heap object in file-level
 * pointers. Creation skips what those pointers already hold, and destruction clears them so that
 * the heaps can be built again. The budget figures are zero until GetStreamHeapBudget runs, which
 * both creation paths see to.
 */
#include "core/memory/stream_heaps.h"

#include <new>

#include "core/memory/allocator.h"
#include "core/memory/game_heap.h"

namespace qel {

namespace {
StreamBudget s_budget;
void* s_multiplexBlock = nullptr;
MemHeapAllocator* s_multiplexHeap = nullptr;
void* s_bufferBlock = nullptr;
MemHeapAllocator* s_bufferHeap = nullptr;
}  // namespace

uint32_t GetStreamHeapBudget(bool large) {
    // The figures are tied by value: 11904 + 288000 + 32 = 299936, and 108000 is twice 54000.
    s_budget.budgetLow = 54000;
    s_budget.ringBufferBytes = 11904;
    s_budget.voiceBufferBytes = 288000;
    s_budget.streamBufferBytes = 299936;
    s_budget.budgetHigh = 108000;
    return large ? kStreamBufferHeapBytes : kMultiplexStreamHeapBytes;
}

const StreamBudget& GetStreamBudget() { return s_budget; }

bool CreateStreamHeaps() {
    if (!s_multiplexHeap) {
        const uint32_t size = GetStreamHeapBudget(false);
        if (!s_multiplexBlock) s_multiplexBlock = GetDefaultAllocator()->Alloc(size, kMemTagMisc);
        s_multiplexHeap = new (std::nothrow) MemHeapAllocator(s_multiplexBlock, size, kStreamHeapAlignment);
    }
    // The return value is true whatever this gives; test GetStreamBufferHeap for null to learn the
    // outcome.
    CreateStreamBufferHeap();
    return true;
}

bool CreateStreamBufferHeap() {
    GetStreamHeapBudget(true);
    if (s_bufferHeap) return true;
    GameHeapAllocator* gameHeap = AllocGlobals::Get()->m_gameHeapAllocator;
    // A block left from an attempt that could not create the heap object is used again.
    if (!s_bufferBlock) s_bufferBlock = gameHeap->AllocAligned(kStreamHeapAlignment, kStreamBufferHeapBytes, kMemTagMisc);
    if (!s_bufferBlock) return false;
    s_bufferHeap = new (std::nothrow) MemHeapAllocator(s_bufferBlock, kStreamBufferHeapBytes, kStreamHeapAlignment);
    return s_bufferHeap != nullptr;
}

void DestroyStreamBufferHeap() {
    // The heap object goes first because it works over the block freed next.
    delete s_bufferHeap;
    GetDefaultAllocator()->Free(s_bufferBlock);
    s_bufferHeap = nullptr;
    s_bufferBlock = nullptr;
}

void DestroyStreamHeaps() {
    DestroyStreamBufferHeap();
    delete s_multiplexHeap;
    GetDefaultAllocator()->Free(s_multiplexBlock);
    s_multiplexHeap = nullptr;
    s_multiplexBlock = nullptr;
}

MemHeapAllocator* GetMultiplexStreamHeap() { return s_multiplexHeap; }
MemHeapAllocator* GetStreamBufferHeap() { return s_bufferHeap; }

}  // namespace qel
