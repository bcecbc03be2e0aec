// Global operator new and delete, every form, on the default allocator (the
// registry's game heap). Sanitizer builds keep the system allocator here so
// that the sanitizer sees every block.
#include <cstddef>
#include <new>

#include "core/memory/allocator.h"
#include "core/memory/game_heap.h"

namespace qel::detail {
extern const int g_globalNewLinked = 1;
}

#if !defined(VEMRA_SANITIZE)

namespace {

inline qel::OSHeapWithSmallPoolAllocator* GameHeap() {
    // The game heap itself, not the default allocator: another allocator may
    // stand in as the default for a while, and this path calls the game
    // heap's own entries, which no other allocator has.
    qel::OSHeapWithSmallPoolAllocator* heap = qel::detail::g_gameHeap.load(std::memory_order_acquire);
    return heap ? heap : qel::AllocGlobals::Get()->m_gameHeapAllocator;
}

inline void* AllocateDefault(std::size_t size) { return GameHeap()->AllocDefault(size); }

inline void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    const auto a = static_cast<std::size_t>(alignment);
    if (a <= 16) return GameHeap()->AllocDefault(size);
    return GameHeap()->AllocAligned(a, size, qel::kMemTagMisc);
}

inline void* TryAllocate(std::size_t size) noexcept { return GameHeap()->TryAlloc(size, qel::kMemTagMisc); }

inline void* TryAllocateAligned(std::size_t size, std::align_val_t alignment) noexcept {
    const auto a = static_cast<std::size_t>(alignment);
    if (a <= 16) return TryAllocate(size);
    return GameHeap()->TryAllocAligned(a, size);
}

inline void Release(void* block) noexcept { GameHeap()->FreeDefault(block); }

}  // namespace

void* operator new(std::size_t size) { return AllocateDefault(size); }
void* operator new[](std::size_t size) { return AllocateDefault(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return TryAllocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return TryAllocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return AllocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return AllocateAligned(size, a); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return TryAllocateAligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return TryAllocateAligned(size, a);
}

void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, std::size_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t) noexcept { Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete(void* block, std::align_val_t) noexcept { Release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { Release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { Release(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { Release(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { Release(block); }

#endif  // !VEMRA_SANITIZE
