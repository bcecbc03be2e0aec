// A pointer slot of a data layout: a 32-bit offset from the engine arena base,
// 0 for null. Fix-ups write an offset where a 32-bit build wrote an address.
//
// Targets must come from an engine allocator (GetDefaultAllocator() or an
// allocator built on it): only those lie in the arena. Storing any other address
// is fatal. In sanitizer builds plain operator new is the system allocator, so
// allocate Ref32 targets through the engine allocators explicitly.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/memory/arena.h"

namespace qel {

template <class T>
class Ref32 {
public:
    constexpr Ref32() = default;
    constexpr Ref32(std::nullptr_t) {}
    explicit Ref32(T* p) : m_offset(ArenaOffsetOf(p)) {}

    // An offset as read from data: 0 is null; checked when dereferenced.
    static constexpr Ref32 FromOffset(uint32_t offset) {
        Ref32 r;
        r.m_offset = offset;
        return r;
    }

    Ref32& operator=(T* p) {
        m_offset = ArenaOffsetOf(p);
        return *this;
    }
    Ref32& operator=(std::nullptr_t) {
        m_offset = 0;
        return *this;
    }

    uint32_t Offset() const { return m_offset; }
    T* Get() const { return static_cast<T*>(ArenaPointer(m_offset)); }
    T* operator->() const { return Get(); }
    std::add_lvalue_reference_t<T> operator*() const { return *Get(); }
    explicit operator bool() const { return m_offset != 0; }
    bool IsNull() const { return m_offset == 0; }

    friend bool operator==(Ref32 a, Ref32 b) { return a.m_offset == b.m_offset; }
    friend bool operator==(Ref32 a, std::nullptr_t) { return a.m_offset == 0; }

private:
    uint32_t m_offset = 0;
};

static_assert(sizeof(Ref32<int>) == 4 && alignof(Ref32<int>) == 4);
static_assert(std::is_trivially_copyable_v<Ref32<int>>);

}  // namespace qel
