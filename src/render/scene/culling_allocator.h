// Storage of the culling structures (view volumes, frame arrays, occlusion
// trees): an allocator interface that fills an array record, the general-heap
// allocator of the long-lived ones, and the growable array every per-view
// list of the scene is. The scene's allocator hands out frame-heap storage
// that dies with the pass and frees nothing, so a FrameArray grown through it
// never outlives the pass it was grown in.
#pragma once
#include <cstddef>
#include <cstdint>
#include <climits>
#include <cstring>
#include <type_traits>

namespace qel {

// The storage an allocator fills: data and the number of elements it holds.
struct CullingArrayRecord {
    void* data = nullptr;
    int32_t capacity = 0;
};

class CullingAllocator {
public:
    virtual ~CullingAllocator() = default;
    // Storage for at least `count` elements of `elementSize` bytes, 16-byte
    // aligned, stored with its capacity in `array` and returned. No room: null
    // is stored and returned. `tag` names what the storage is for; an
    // allocator may ignore it.
    virtual void* Allocate(CullingArrayRecord& array, size_t elementSize, int32_t count, int32_t tag) = 0;
    // Gives back storage Allocate filled `array` with.
    virtual void Free(CullingArrayRecord& array) = 0;
};

// Storage from the general heap (operator new), exactly `count` elements;
// Free deletes it. A request whose size does not fit the address range, or
// that asks for no element, gets no storage.
class DefaultCullingAllocator final : public CullingAllocator {
public:
    void* Allocate(CullingArrayRecord& array, size_t elementSize, int32_t count, int32_t tag) override;
    void Free(CullingArrayRecord& array) override;
};

// {data, capacity, count} of plain elements (copied bytewise when it grows).
// When the allocator cannot give it more room (a full frame heap) the array
// keeps its elements and storage and refuses the growth or the new element:
// Reserve and Append answer false and nothing is written through a null
// pointer. Callers treat false as "this pass goes without that element".
template <typename T>
struct FrameArray {
    static_assert(std::is_trivially_copyable_v<T>);

    CullingArrayRecord storage;
    int32_t count = 0;

    T* Data() const { return static_cast<T*>(storage.data); }
    int32_t Capacity() const { return storage.capacity; }
    T& operator[](int32_t i) const { return Data()[i]; }

    // Room for at least n elements, keeping the ones held. When the allocator
    // has no room the array stays as it was and the answer is false.
    bool Reserve(CullingAllocator& allocator, int32_t n, int32_t tag) {
        if (storage.capacity >= n) return true;
        CullingArrayRecord grown;
        if (!allocator.Allocate(grown, sizeof(T), n, tag) || grown.capacity < n) {
            if (grown.data) allocator.Free(grown);
            return false;
        }
        if (count > 0) std::memcpy(grown.data, storage.data, sizeof(T) * static_cast<size_t>(count));
        if (storage.data) allocator.Free(storage);
        storage = grown;
        return true;
    }

    // Appends a copy of value, doubling the capacity (1 when it has none) when
    // the array is full. False, and the array unchanged, when it cannot grow.
    bool Append(CullingAllocator& allocator, const T& value, int32_t tag = -1) {
        const T copy = value;  // value may lie in the storage that growing frees
        if (count >= storage.capacity) {
            const int32_t grown = storage.capacity == 0 ? 1 : storage.capacity > INT32_MAX / 2 ? INT32_MAX
                                                                                                : storage.capacity * 2;
            if (grown <= count || !Reserve(allocator, grown, tag)) return false;
        }
        Data()[count++] = copy;
        return true;
    }

    // Count to 0; the storage stays.
    void Clear() { count = 0; }
    // Forgets storage and elements without giving anything back: for storage
    // that dies on its own (the frame heap at the next pass).
    void Forget() {
        storage = CullingArrayRecord{};
        count = 0;
    }

    // Gives the storage back; the array is empty afterwards.
    void Release(CullingAllocator& allocator) {
        if (storage.data) allocator.Free(storage);
        storage = CullingArrayRecord{};
        count = 0;
    }
};

}  // namespace qel
