// The engine arena: the address-space reservation behind the game heap. Every
// block the engine allocators hand out lives inside it, so a pointer slot in a
// data layout can hold a 32-bit offset from its base (see Ref32). It reserves
// 256 MB; VEMRA_ARENA_MB in the environment raises that (up to 3840), read once
// when the first allocation builds the registry.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/allocator.h"

namespace qel {

namespace detail {
extern uintptr_t g_arenaBase;  // written once, before the default allocator is published
extern size_t g_arenaSize;
[[noreturn]] void ArenaRangeError(uintptr_t address, uint64_t offset);
}  // namespace detail

// The arena size a VEMRA_ARENA_MB text asks for: decimal megabytes, used only
// to raise the 256 MB default and clamped to 3840. Null, empty, negative or
// non-numeric text gives the default.
size_t ArenaReservationFromText(const char* text);

// Base address and reserved size; valid from the first allocation on (calling
// them builds the default allocator when nothing has yet).
inline uintptr_t ArenaBase() {
    GetDefaultAllocator();
    return detail::g_arenaBase;
}
inline size_t ArenaSize() {
    GetDefaultAllocator();
    return detail::g_arenaSize;
}

inline bool ArenaContains(const void* p) {
    const uintptr_t base = ArenaBase();
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    return a >= base && a - base < detail::g_arenaSize;
}

// Offset of an address from the arena base; 0 for null. An address outside the
// arena takes the fatal path: it cannot be stored in 32 bits.
inline uint32_t ArenaOffsetOf(const void* p) {
    if (!p) return 0;
    const uintptr_t base = ArenaBase();
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    if (a < base || a - base >= detail::g_arenaSize) detail::ArenaRangeError(a, 0);
    return static_cast<uint32_t>(a - base);
}

// Address of an offset; null for 0. An offset past the reservation is fatal.
inline void* ArenaPointer(uint32_t offset) {
    if (offset == 0) return nullptr;
    const uintptr_t base = ArenaBase();
    if (offset >= detail::g_arenaSize) detail::ArenaRangeError(0, offset);
    return reinterpret_cast<void*>(base + offset);
}

}  // namespace qel
