/*
 * Sets up and releases heap blocks through AllocBlock and FreeBlock. Since FreeBlock ignores null,
 * empty holders and pointers cleared after a free can go through the same paths again.
 */
#include "core/containers/array_helpers.h"

namespace qel {

void InstanceRefArray::Init(Instance* ownerInstance, int32_t capacity) {
    // Assigning a fresh array drops the old storage, so the capacity is 0 and Reserve allocates
    // with this tag instead of returning early.
    refs = DynArray<Instance*>(kMemTagContainer);
    owner = ownerInstance;
    refs.Reserve(capacity);
}

IndexPool::~IndexPool() {
    container_detail::FreeBlock(items);
    container_detail::FreeBlock(freeIndices);
}

uint16_t IndexPool::Init(IndexPool* pool, uint16_t capacity, uint16_t itemSize) {
    container_detail::FreeBlock(pool->items);
    container_detail::FreeBlock(pool->freeIndices);
    pool->items = nullptr;
    pool->freeIndices = nullptr;
    if (capacity != 0) {
        // Widened to size_t first: 65535 items of 65535 bytes would overflow a 32-bit int product.
        pool->items = container_detail::AllocBlock(size_t{capacity} * itemSize, kMemTagMisc);
        pool->freeIndices =
            static_cast<uint16_t*>(container_detail::AllocBlock(size_t{capacity} * sizeof(uint16_t), kMemTagMisc));
        for (uint16_t i = 0; i < capacity; ++i) pool->freeIndices[i] = i;
    }
    pool->itemSize = itemSize;
    pool->inUse = 0;
    pool->capacity = capacity;
    return capacity;
}

void ThreeBufferRecord::Reset() {
    id = -1;
    for (uint8_t& f : flags) f = 0;
    word = 0;
    for (int i = 0; i < 3; ++i) {
        if (owned[i]) container_detail::FreeBlock(buffers[i]);
        buffers[i] = nullptr;
        owned[i] = false;
    }
    trailing = 0;
}

void ReleaseThreeBufferRange(ThreeBufferRecord* first, ThreeBufferRecord* last) {
    for (; first != last; ++first) {
        for (void*& buffer : first->buffers) {
            // The owned flags keep their values; a later Reset then hands null to FreeBlock, which
            // does nothing.
            if (buffer) container_detail::FreeBlock(buffer);
            buffer = nullptr;
        }
    }
}

void OwnedBlock::Destroy(uint32_t flags) {
    if (owns) container_detail::FreeBlock(block);
    block = nullptr;
    owns = false;
    // Must come last: the holder's fields are gone after this.
    if (flags & 1u) container_detail::FreeBlock(this);
}

}  // namespace qel
