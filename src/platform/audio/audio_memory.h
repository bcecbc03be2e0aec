// The mixer's memory: every block the mixer allocates comes from one pool the
// caller hands over before the system is created (Memory_Initialize), or from
// the C heap when none was given. Blocks are 16-byte aligned. Thread-safe.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace qel::audio {

// Takes `bytes` at `pool` as the mixer's whole memory (null: the C heap). Call
// only while no system exists.
void Memory_Initialize(void* pool, size_t bytes);
// Bytes allocated now and the most ever at once.
void Memory_GetStats(int64_t* current, int64_t* highest);

// Null when the pool has no room.
void* MemAlloc(size_t bytes);
void MemFree(void* block);

template <class T, class... A>
T* MemNew(A&&... args) {
    void* p = MemAlloc(sizeof(T));
    return p != nullptr ? new (p) T(std::forward<A>(args)...) : nullptr;
}

template <class T>
void MemDelete(T* object) {
    if (object == nullptr) return;
    object->~T();
    MemFree(object);
}

// A standard allocator over the pool, for the mixer's containers. Pool
// exhaustion throws std::bad_alloc, as the standard containers expect.
template <class T>
struct PoolAllocator {
    using value_type = T;
    PoolAllocator() = default;
    template <class U>
    PoolAllocator(const PoolAllocator<U>&) {}
    T* allocate(size_t n) {
        void* p = MemAlloc(n * sizeof(T));
        if (p == nullptr) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { MemFree(p); }
    template <class U>
    bool operator==(const PoolAllocator<U>&) const { return true; }
};

}  // namespace qel::audio
