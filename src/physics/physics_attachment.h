// The record that ties an extra physical object to its owner: the attached
// object, the buffer it was built in and the buffer's entry count. Least form
// of the physical object layer's record.
#pragma once
#include <cstdint>

// Anything attached this way is deleted through its own destructor.
class PhysicsAttachedObject {
public:
    virtual ~PhysicsAttachedObject() = default;
};

struct PhysicsAttachment {
    PhysicsAttachedObject* attached = nullptr;   // owned; made with new
    void* buffer = nullptr;                      // owned; from the default allocator
    int32_t count = 0;
};

// Deletes the attached object and frees the buffer, leaving the record empty.
// Null, or an empty record, does nothing.
void ReleasePhysicsAttachment(PhysicsAttachment* record);
