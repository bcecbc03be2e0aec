/*
 * Two fixed tables own what is put in them: file objects are deleted, buffers go back to the
 * default allocator. A setter takes ownership even when it refuses the slot, so the caller must
 * not use the pointer afterwards in that case.
 */
#include "data/res/resource_files.h"

#include "core/memory/allocator.h"

namespace {

ResourceFileObject* s_files[kResourceFileSlots] = {};
void* s_buffers[kResourceBufferSlots] = {};

bool InTable(int32_t slot, int32_t size) { return slot >= 0 && slot < size; }

void FreeBuffer(void** slot) {
    if (*slot) qel::GetDefaultAllocator()->Free(*slot);
    *slot = nullptr;
}

}  // namespace

ResourceFileObject* GetResourceFileObject(int32_t slot) {
    return InTable(slot, kResourceFileSlots) ? s_files[slot] : nullptr;
}

void* GetResourceBuffer(int32_t slot) { return InTable(slot, kResourceBufferSlots) ? s_buffers[slot] : nullptr; }

void SetResourceFileObject(int32_t slot, ResourceFileObject* object) {
    if (!InTable(slot, kResourceFileSlots)) {
        delete object;
        return;
    }
    // Storing the object already there must not delete it, or the slot would keep a dangling
    // pointer.
    if (s_files[slot] != object) delete s_files[slot];
    s_files[slot] = object;
}

void SetResourceBuffer(int32_t slot, void* block) {
    if (!InTable(slot, kResourceBufferSlots)) {
        if (block) qel::GetDefaultAllocator()->Free(block);
        return;
    }
    if (s_buffers[slot] != block) FreeBuffer(&s_buffers[slot]);
    s_buffers[slot] = block;
}

void DestroyResourceFiles() {
    for (ResourceFileObject*& file : s_files) {
        ResourceFileObject* object = file;
        // Cleared before the delete, so a destructor that looks the slot up finds null.
        file = nullptr;
        delete object;
    }
    for (void*& buffer : s_buffers) FreeBuffer(&buffer);
}
