/*
 * Keeps the observer pointer that the inline AllocBlock and FreeBlock read, and ends the process
 * when a container's request cannot be met.
 */
#include "core/containers/container_memory.h"

#include "core/fatal/fatal_error.h"

namespace qel::container_detail {

AllocationObserver* g_allocationObserver = nullptr;

// Only the pointer is stored, so the observer must outlive its registration.
void SetAllocationObserver(AllocationObserver* observer) { g_allocationObserver = observer; }

void OutOfMemory(size_t bytes, MemTag tag) {
    FatalError("Out of memory: a container could not get %zu bytes (category %u)", bytes, tag);
}

void CountOverflow(const char* container, int64_t requested) {
    FatalError("%s cannot hold %lld elements (the limit is 2147483647)", container,
               static_cast<long long>(requested));
}

}  // namespace qel::container_detail
