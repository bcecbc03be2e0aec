// Storage for the containers: every block comes from the default allocator.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/allocator.h"

namespace qel::container_detail {

// Sees every block the containers take and give back, for tests and
// diagnostics; must not allocate. One at a time; null removes it.
class AllocationObserver {
public:
    virtual ~AllocationObserver() = default;
    virtual void OnAlloc(void* block, size_t bytes, MemTag tag) = 0;
    virtual void OnFree(void* block) = 0;
};
void SetAllocationObserver(AllocationObserver* observer);

// Read inline by every container allocation; set only through SetAllocationObserver.
extern AllocationObserver* g_allocationObserver;

// Ends the process with an out-of-memory report naming the request.
[[noreturn]] void OutOfMemory(size_t bytes, MemTag tag);

// A block from the default allocator; never null (an allocator that returns
// null ends the process with an out-of-memory report naming the request).
// Inline: the containers' growth paths are as short as operator new's.
inline void* AllocBlock(size_t bytes, MemTag tag) {
    void* block = GetDefaultAllocator()->Alloc(bytes, tag);
    if (block == nullptr && bytes != 0) [[unlikely]] OutOfMemory(bytes, tag);
    if (AllocationObserver* observer = g_allocationObserver) [[unlikely]] observer->OnAlloc(block, bytes, tag);
    return block;
}

inline void FreeBlock(void* block) {
    if (block == nullptr) return;
    if (AllocationObserver* observer = g_allocationObserver) [[unlikely]] observer->OnFree(block);
    GetDefaultAllocator()->Free(block);
}

// Ends the process: a container was asked to hold more elements than an int32
// count can describe.
[[noreturn]] void CountOverflow(const char* container, int64_t requested);

// The tag a first allocation passes on: the data word of an array that owns
// nothing, when that word is a category tag (lent storage passes 0).
inline MemTag TagFromWord(uintptr_t word) {
    return word < kMemCategoryCount ? static_cast<MemTag>(word) : kMemTagMisc;
}

}  // namespace qel::container_detail
