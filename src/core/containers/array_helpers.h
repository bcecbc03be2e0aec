// Small helpers built on DynArray and the default allocator.
#pragma once
#include <cstdint>

#include "core/containers/dyn_array.h"

struct Instance;

namespace qel {

// An owner instance with an array of instance references.
struct InstanceRefArray {
    Instance* owner = nullptr;
    DynArray<Instance*> refs;

    // Empties the array (giving back its storage), stores the owner and reserves
    // capacity references tagged kMemTagContainer.
    void Init(Instance* ownerInstance, int32_t capacity);
};

// A list of at most `limit` records with a companion array of 32-bit values.
// The record storage is reserved once, exactly, at construction.
template <class Record>
struct BoundedRecordList {
    DynArray<Record> records;
    int32_t limit;
    DynArray<uint32_t> companion;
    int32_t sizeFigure = 0;

    // Reserves exactly capacity records (none in use); with capacity 0 the tag
    // waits in the record array's data word.
    BoundedRecordList(int32_t capacity, MemTag tag) : records(tag), limit(capacity) { records.Reserve(capacity); }
    // Members go in reverse order: the companion's storage, then the records'.
};

// A BoundedRecordList with a bit buffer of (bitCount + 7) / 8 zeroed bytes.
template <class Record>
struct BoundedBitSet {
    BoundedRecordList<Record> list;
    uint32_t bitCount;
    uint32_t bitCountCopy;
    DynArray<uint8_t> bytes;

    BoundedBitSet(int32_t capacity, uint32_t bits, MemTag tag)
        : list(capacity, tag), bitCount(bits), bitCountCopy(bits) {
        bytes.Resize(static_cast<int32_t>((uint64_t{bits} + 7) / 8), 0);
    }
    int32_t ByteLength() const { return bytes.Count(); }
    // Members go in reverse order: the byte buffer, then the record storage.
};

// A pool of equal-sized items handed out by index: the free indices are kept in
// an array of 16-bit values.
struct IndexPool {
    uint16_t itemSize = 0;
    uint16_t inUse = 0;
    uint16_t capacity = 0;
    uint16_t* freeIndices = nullptr;
    void* items = nullptr;

    IndexPool() = default;
    IndexPool(const IndexPool&) = delete;
    IndexPool& operator=(const IndexPool&) = delete;
    ~IndexPool();

    // Allocates capacity items of itemSize bytes and capacity free indices
    // {0, 1, ..., capacity - 1}; none is in use. Returns the capacity.
    static uint16_t Init(IndexPool* pool, uint16_t capacity, uint16_t itemSize);
};

// A heap block with an owns flag.
struct OwnedBlock {
    void* block = nullptr;
    bool owns = false;

    // Frees the block when it is owned; with bit 0 of flags set also frees this
    // holder, which must then itself come from the default allocator.
    void Destroy(uint32_t flags);
};

// Deletes every pointer of the array, then gives back the array's storage.
template <class T>
void DeleteOwnedPointerArray(DynArray<T*>& array) {
    for (T* p : array) delete p;
    array = DynArray<T*>();
}

}  // namespace qel
