/*
 * Hands out 16-byte aligned blocks from a caller's pool, or from the C heap when there is none,
 * and counts the bytes in use. MemAlloc takes the first free block that fits and splits off the
 * rest; MemFree puts it back in address order and joins it to its neighbours. One lock guards the
 * list and the counts.
 */
#include "platform/audio/audio_memory.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace qel::audio {
namespace {

// A first-fit free list, sorted by address so neighbours merge when freed.
// Each block starts with a 16-byte header holding its whole size.
struct FreeBlock {
    size_t size;
    // Lies in the block's own first bytes and means something only while the block is free.
    FreeBlock* next;
};
constexpr size_t kHeader = 16;
constexpr size_t kAlign = 16;

struct Pool {
    std::mutex lock;
    uint8_t* base = nullptr;
    size_t bytes = 0;
    FreeBlock* free = nullptr;
    int64_t current = 0;
    int64_t highest = 0;
};

Pool& P() {
    static Pool p;
    return p;
}

size_t RoundUp(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

// Called with the lock held. The sizes include headers and padding.
void Account(Pool& p, int64_t delta) {
    p.current += delta;
    if (p.current > p.highest) p.highest = p.current;
}

}  // namespace

void Memory_Initialize(void* pool, size_t bytes) {
    Pool& p = P();
    std::lock_guard<std::mutex> guard(p.lock);
    p.current = 0;
    p.highest = 0;
    p.free = nullptr;
    p.base = nullptr;
    p.bytes = 0;
    if (pool == nullptr || bytes < 64) return;
    // Align the start; the block list covers the rest.
    uint8_t* start = static_cast<uint8_t*>(pool);
    // The outer remainder turns a skip of 16 into 0 when the start is already aligned.
    const size_t skip = (kAlign - reinterpret_cast<uintptr_t>(start) % kAlign) % kAlign;
    p.base = start + skip;
    p.bytes = (bytes - skip) & ~(kAlign - 1);
    p.free = reinterpret_cast<FreeBlock*>(p.base);
    p.free->size = p.bytes;
    p.free->next = nullptr;
}

void Memory_GetStats(int64_t* current, int64_t* highest) {
    Pool& p = P();
    std::lock_guard<std::mutex> guard(p.lock);
    if (current) *current = p.current;
    if (highest) *highest = p.highest;
}

void* MemAlloc(size_t bytes) {
    Pool& p = P();
    std::lock_guard<std::mutex> guard(p.lock);
    // A request for 100 bytes needs 112 + 16 = 128.
    const size_t need = RoundUp(bytes) + kHeader;
    if (p.base == nullptr) {
        void* block = std::malloc(need);
        if (block == nullptr) return nullptr;
        *static_cast<size_t*>(block) = need;
        Account(p, static_cast<int64_t>(need));
        return static_cast<uint8_t*>(block) + kHeader;
    }
    // Points at whichever pointer leads to b, so the head and later blocks are unlinked alike.
    FreeBlock** link = &p.free;
    for (FreeBlock* b = p.free; b != nullptr; link = &b->next, b = b->next) {
        if (b->size < need) continue;
        // A smaller remainder stays with the block: 128 taken from 144 would leave 16, so all 144
        // are given and counted.
        if (b->size - need >= kHeader + kAlign) {
            auto* rest = reinterpret_cast<FreeBlock*>(reinterpret_cast<uint8_t*>(b) + need);
            rest->size = b->size - need;
            rest->next = b->next;
            *link = rest;
            b->size = need;
        } else {
            *link = b->next;
        }
        Account(p, static_cast<int64_t>(b->size));
        return reinterpret_cast<uint8_t*>(b) + kHeader;
    }
    // A full pool does not fall back to the heap.
    return nullptr;
}

void MemFree(void* block) {
    if (block == nullptr) return;
    Pool& p = P();
    std::lock_guard<std::mutex> guard(p.lock);
    uint8_t* start = static_cast<uint8_t*>(block) - kHeader;
    // Read before the free-list fields are written over the header.
    const size_t size = *reinterpret_cast<size_t*>(start);
    Account(p, -static_cast<int64_t>(size));
    // The address tells heap blocks from pool blocks.
    if (p.base == nullptr || start < p.base || start >= p.base + p.bytes) {
        std::free(start);
        return;
    }
    auto* freed = reinterpret_cast<FreeBlock*>(start);
    freed->size = size;
    FreeBlock* before = nullptr;
    FreeBlock* after = p.free;
    while (after != nullptr && after < freed) {
        before = after;
        after = after->next;
    }
    freed->next = after;
    if (before) before->next = freed;
    else p.free = freed;
    // The later neighbour is joined first, so the next step can take in all three: 64, 32 and 128
    // become 224.
    if (after && reinterpret_cast<uint8_t*>(freed) + freed->size == reinterpret_cast<uint8_t*>(after)) {
        freed->size += after->size;
        freed->next = after->next;
    }
    if (before && reinterpret_cast<uint8_t*>(before) + before->size == reinterpret_cast<uint8_t*>(freed)) {
        before->size += freed->size;
        before->next = freed->next;
    }
}

}  // namespace qel::audio
