// Cache hints for data another processor wrote last.
#pragma once

namespace qel {

// Asks for the cache line at `address` in the state that lets this processor
// write it. The compiler's write hint becomes a plain read prefetch for a
// baseline x86-64 build, which leaves the write to fetch the line a second
// time; PREFETCHW is understood by every 64-bit x86 that may run this (older
// ones treat its encoding as a no-op).
inline void PrefetchForWrite(const void* address) {
#if defined(__x86_64__)
    asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(address)));
#else
    __builtin_prefetch(address, 1);
#endif
}

}  // namespace qel
