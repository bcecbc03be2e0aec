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

// A record with three heap buffers, each with an owned flag.
struct ThreeBufferRecord {
    int32_t id = -1;
    uint8_t flags[13] = {};
    uint32_t word = 0;
    void* buffers[3] = {nullptr, nullptr, nullptr};
    bool owned[3] = {false, false, false};
    uint32_t trailing = 0;

    // Back to the empty record: identifier -1, flags and words cleared; each
    // buffer it owns is freed (through the default allocator), the others are
    // only forgotten.
    void Reset();
};

// Frees every non-null buffer of each record of [first, last) (owned or not:
// these records always own theirs) and clears it.
void ReleaseThreeBufferRange(ThreeBufferRecord* first, ThreeBufferRecord* last);

// A 64-byte record of words whose word 7 is a counted handle (a navigation area
// handle): copying the record moves the handle's reference with Handle's own
// assignment, which gives the old target up and takes the new one.
template <class Handle>
struct CountedRefRecord {
    uint32_t head[7] = {};
    Handle handle{};
    uint32_t tail[8] = {};

    // Words 0-6 and 8-15 copied, the handle assigned.
    void Assign(const CountedRefRecord& other) {
        if (this == &other) return;
        for (int i = 0; i < 7; ++i) head[i] = other.head[i];
        handle = other.handle;
        for (int i = 0; i < 8; ++i) tail[i] = other.tail[i];
    }
    // Assigns the default record (zero words, an empty handle) to every record.
    static void ClearRange(CountedRefRecord* first, CountedRefRecord* last) {
        const CountedRefRecord empty{};
        for (; first != last; ++first) first->Assign(empty);
    }
};

// Deletes every pointer of the array, then gives back the array's storage.
template <class T>
void DeleteOwnedPointerArray(DynArray<T*>& array) {
    for (T* p : array) delete p;
    array = DynArray<T*>();
}

}  // namespace qel
