// Object data for the limb tests in one arena block, so every reference is a
// Ref32.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/memory/allocator.h"

struct Blob {
    uint8_t* base;
    size_t used = 0;
    Blob() {
        base = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(kSize, qel::kMemTagMisc));
        std::memset(base, 0, kSize);
    }
    ~Blob() { qel::GetDefaultAllocator()->Free(base); }
    Blob(const Blob&) = delete;
    Blob& operator=(const Blob&) = delete;
    template <class T>
    T* New(size_t n = 1) {
        used = (used + 15) & ~size_t{15};
        T* p = reinterpret_cast<T*>(base + used);
        used += sizeof(T) * n;
        return p;
    }
    static constexpr size_t kSize = 1 << 14;
};
