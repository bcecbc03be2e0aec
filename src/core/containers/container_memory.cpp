#include "core/containers/container_memory.h"

#include "app/fatal/fatal_error.h"

namespace qel::container_detail {

namespace {
AllocationObserver* s_observer = nullptr;
}

void SetAllocationObserver(AllocationObserver* observer) { s_observer = observer; }

void* AllocBlock(size_t bytes, MemTag tag) {
    void* block = GetDefaultAllocator()->Alloc(bytes, tag);
    if (block == nullptr && bytes != 0) {
        FatalError("Out of memory: a container could not get %zu bytes (category %u)", bytes, tag);
    }
    if (s_observer != nullptr) s_observer->OnAlloc(block, bytes, tag);
    return block;
}

void FreeBlock(void* block) {
    if (block == nullptr) return;
    if (s_observer != nullptr) s_observer->OnFree(block);
    GetDefaultAllocator()->Free(block);
}

void CountOverflow(const char* container, int64_t requested) {
    FatalError("%s cannot hold %lld elements (the limit is 2147483647)", container,
               static_cast<long long>(requested));
}

}  // namespace qel::container_detail
