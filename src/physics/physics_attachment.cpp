/*
 * Tears down an attachment record; the fields are cleared as it goes, so releasing it again frees
 * nothing more.
 */
#include "physics/physics_attachment.h"

#include "core/memory/allocator.h"

void ReleasePhysicsAttachment(PhysicsAttachment* record) {
    if (record == nullptr) return;
    delete record->attached;
    record->attached = nullptr;
    if (record->buffer != nullptr) qel::GetDefaultAllocator()->Free(record->buffer);
    record->buffer = nullptr;
    record->count = 0;
}
