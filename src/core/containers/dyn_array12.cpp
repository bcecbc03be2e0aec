/*
 * Copies deeply only in the constructor; the defaulted assignment shares the block, so just one of
 * two assigned arrays may call Free.
 */
#include "core/containers/dyn_array12.h"

#include <cstring>

#include "core/memory/allocator.h"

DynArray12::DynArray12(const DynArray12& source) : count(source.count), capacity(source.count) {
    if (source.count != 0) {
        const size_t bytes = static_cast<size_t>(source.count) * kElementBytes;
        storage = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(bytes, qel::kMemTagMisc));
        if (storage != nullptr && source.storage != nullptr) std::memcpy(storage, source.storage, bytes);
        if (storage == nullptr) count = capacity = 0;
    } else if (source.capacity == 0) {
        storage = source.storage;
    }
}

void DynArray12::Free() {
    // Capacity marks ownership: with capacity 0 a non-null pointer is borrowed and stays unfreed.
    if (capacity != 0 && storage != nullptr) qel::GetDefaultAllocator()->Free(storage);
    *this = DynArray12{};
}
