// The two heaps sound streaming allocates from, built by game initialisation and
// released by the shutdown path. Game thread only.
#pragma once
#include <cstdint>

#include "core/memory/heap_allocator.h"

namespace qel {

// Figures the sound stream handler reads, written by GetStreamHeapBudget and
// CreateStreamBufferHeap.
struct StreamBudget {
    uint32_t budgetLow = 0;          // 54000
    uint32_t ringBufferBytes = 0;    // 11904: ring buffer of one stream
    uint32_t voiceBufferBytes = 0;   // 288000: voice buffer of one stream
    uint32_t streamBufferBytes = 0;  // 299936: one stream's buffer in the stream buffer heap
    uint32_t budgetHigh = 0;         // 108000
};

constexpr uint32_t kMultiplexStreamHeapBytes = 4452576;
constexpr uint32_t kStreamBufferHeapBytes = 12321952;
constexpr uint32_t kStreamHeapAlignment = 2048;

// Writes the budget figures; returns the multiplex stream heap's size (large:
// the stream buffer heap's).
uint32_t GetStreamHeapBudget(bool large);
const StreamBudget& GetStreamBudget();

// Builds the multiplex stream heap over a block of the default allocator, then
// the stream buffer heap. Heaps that exist already are kept. Returns true.
bool CreateStreamHeaps();
// Builds the stream buffer heap over a 2048-aligned block of the game heap;
// true when it exists afterwards.
bool CreateStreamBufferHeap();
// Deletes both heaps and frees their blocks; safe when they do not exist.
void DestroyStreamHeaps();
void DestroyStreamBufferHeap();

// Null while not built.
MemHeapAllocator* GetMultiplexStreamHeap();
MemHeapAllocator* GetStreamBufferHeap();

}  // namespace qel
