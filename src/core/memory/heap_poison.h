// Marking of engine-heap memory for AddressSanitizer. Builds with
// VEMRA_HEAP_POISON (the sanitizer builds) keep every byte of the game heap that
// is not part of a block handed out marked unaddressable: free chunks, chunk
// headers and a red zone behind each block. An instrumented read or write there
// is then reported as a use-after-poison, as it would be for a block of the
// sanitizer's own allocator.
//
// The code that manages the heap itself reads and writes that memory: the files
// holding it are compiled without address instrumentation (see CMakeLists.txt).
// Other builds compile every call here to nothing.
#pragma once
#include <cstddef>
#include <cstdint>

#if defined(VEMRA_HEAP_POISON)
// The sanitizer runtime's manual marking interface, declared weak so that a
// program linked without the runtime still links and marks nothing.
extern "C" {
void __asan_poison_memory_region(void const volatile* addr, size_t size) __attribute__((weak));
void __asan_unpoison_memory_region(void const volatile* addr, size_t size) __attribute__((weak));
void* __asan_region_is_poisoned(void* beg, size_t size) __attribute__((weak));
}
#endif

namespace qel::heap_poison {

#if defined(VEMRA_HEAP_POISON)
inline constexpr bool kEnabled = true;
inline bool Active() { return &__asan_poison_memory_region != nullptr; }
inline void Poison(const void* p, size_t n) {
    if (n && Active()) __asan_poison_memory_region(p, n);
}
inline void Unpoison(const void* p, size_t n) {
    if (n && Active()) __asan_unpoison_memory_region(p, n);
}
// Bytes from p up to the first marked one, at most n.
inline size_t AddressablePrefix(const void* p, size_t n) {
    if (!n || !Active()) return n;
    void* at = __asan_region_is_poisoned(const_cast<void*>(p), n);
    return at ? static_cast<size_t>(static_cast<const char*>(at) - static_cast<const char*>(p)) : n;
}
#else
inline constexpr bool kEnabled = false;
inline bool Active() { return false; }
inline void Poison(const void*, size_t) {}
inline void Unpoison(const void*, size_t) {}
inline size_t AddressablePrefix(const void*, size_t n) { return n; }
#endif

// Unaddressable bytes kept behind every block of a marking heap, so that a read
// or write just past the end of a block lands on marked memory.
inline constexpr size_t kRedZone = 16;

}  // namespace qel::heap_poison
