// Storage for the containers: every block comes from the default allocator.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/allocator.h"

namespace qel::container_detail {

// A block from the default allocator; never null (an allocator that returns
// null ends the process with an out-of-memory report naming the request).
void* AllocBlock(size_t bytes, MemTag tag);
void FreeBlock(void* block);

// Sees every block the containers take and give back, for tests and
// diagnostics; must not allocate. One at a time; null removes it.
class AllocationObserver {
public:
    virtual ~AllocationObserver() = default;
    virtual void OnAlloc(void* block, size_t bytes, MemTag tag) = 0;
    virtual void OnFree(void* block) = 0;
};
void SetAllocationObserver(AllocationObserver* observer);

// Ends the process: a container was asked to hold more elements than an int32
// count can describe.
[[noreturn]] void CountOverflow(const char* container, int64_t requested);

// The tag a first allocation passes on: the data word of an array that owns
// nothing, when that word is a category tag (lent storage passes 0).
inline MemTag TagFromWord(uintptr_t word) {
    return word < kMemCategoryCount ? static_cast<MemTag>(word) : kMemTagMisc;
}

}  // namespace qel::container_detail
