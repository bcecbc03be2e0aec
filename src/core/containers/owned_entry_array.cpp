#include "core/containers/owned_entry_array.h"

#include "core/memory/allocator.h"

namespace qel {

void OwnedEntryArray::FreeEntries(OwnedEntry* first, OwnedEntry* last) {
    for (OwnedEntry* e = first; e != nullptr && e < last; ++e)
        if (e->owned != 0 && e->pointer != nullptr) GetDefaultAllocator()->Free(e->pointer);
}

void OwnedEntryArray::Destroy(OwnedEntryArray* array, uint32_t flags) {
    if (array == nullptr) return;
    if (array->entries != nullptr && array->count > 0) FreeEntries(array->entries, array->entries + array->count);
    if (array->capacity != 0 && array->entries != nullptr) GetDefaultAllocator()->Free(array->entries);
    array->entries = nullptr;
    array->count = array->capacity = 0;
    if ((flags & 1u) != 0) GetDefaultAllocator()->Free(array);
}

}  // namespace qel
