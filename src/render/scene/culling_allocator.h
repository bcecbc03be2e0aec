// Storage of the culling structures (view volumes, frame arrays, occlusion
// trees): an allocator interface that fills an array record, and the growable
// array every per-view list of the scene is. The scene's allocator hands out
// frame-heap storage that dies with the pass and frees nothing, so a
// FrameArray never outlives the pass it was grown in.
#pragma once
#include <cstddef>
#include <cstdint>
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

// {data, capacity, count} of plain elements (copied bytewise when it grows).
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

    // Gives the storage back; the array is empty afterwards.
    void Release(CullingAllocator& allocator) {
        if (storage.data) allocator.Free(storage);
        storage = CullingArrayRecord{};
        count = 0;
    }
};

}  // namespace qel
