// The global table of resource-file objects (14 slots) and the resource buffer
// table (128 default-allocator blocks). Slots are filled by whoever opens such
// a file or buffer; the shutdown deletes and frees whatever is left.
#pragma once
#include <cstdint>

constexpr int32_t kResourceFileSlots = 14;
constexpr int32_t kResourceBufferSlots = 128;

// A resource-file object kept in the table; deleted through its destructor.
class ResourceFileObject {
public:
    virtual ~ResourceFileObject() = default;
};

// Null for a slot outside the table.
ResourceFileObject* GetResourceFileObject(int32_t slot);
void* GetResourceBuffer(int32_t slot);
// Hand an object or block over (one already there goes first). Outside the
// table nothing is kept: the object is deleted, the block freed.
void SetResourceFileObject(int32_t slot, ResourceFileObject* object);
void SetResourceBuffer(int32_t slot, void* block);

// Deletes every object of the file table and clears its slot, then frees each
// buffer of the buffer table and clears it.
void DestroyResourceFiles();
