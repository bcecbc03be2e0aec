// The allocator interface every engine allocator implements, the process-wide
// allocator registry and the memory-category tags passed with each request.
//
// GetDefaultAllocator() is valid at any time, including from static initialisers
// of any module and from the C++ runtime's own first allocations: the registry
// builds itself on first use without allocating.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace qel {

// Memory-category tag: names what a block is for, by index into the registry's
// category names. Allocators accept it and keep no record of it.
using MemTag = uint32_t;
constexpr MemTag kMemTagMisc = 0;
constexpr MemTag kMemTagDebug = 1;
constexpr MemTag kMemTagContainer = 2;
// The UI heap: widgets, their properties, timelines, animations, text
// renderers and the UI's string copies and list nodes.
constexpr MemTag kMemTagUI = 19;
constexpr MemTag kMemTagAlloc = 255;
constexpr uint32_t kMemCategoryCount = 256;

// Allocator families reported by GetKind.
constexpr int32_t kAllocatorKindHeap = 1;
constexpr int32_t kAllocatorKindFixed = 3;
constexpr int32_t kAllocatorKindStack = 4;

// Filled by GetOverhead: [0] bookkeeping bytes per block, [1] tracking header
// size, [2] and [3] allocator-specific figures. Diagnostics only.
struct AllocatorStats {
    uint32_t words[4] = {0, 0, 0, 0};
};

struct AllocGlobals;

class Allocator {
public:
    // Links the allocator at the end of the registry's list of live allocators.
    explicit Allocator(const char* name);
    // Unlinks it again. Deleting an allocator frees its object through the
    // default allocator (operator delete).
    virtual ~Allocator();
    Allocator(const Allocator&) = delete;
    Allocator& operator=(const Allocator&) = delete;

    virtual int32_t GetKind() const = 0;
    virtual uint32_t GetAlignment() const = 0;
    // The largest request that can still succeed.
    virtual size_t GetLargestFree() const = 0;
    // Bytes the allocator holds from the memory below it.
    virtual size_t GetTotalSize() const = 0;
    virtual void GetOverhead(AllocatorStats* stats) const = 0;
    virtual bool Contains(const void* address) const = 0;
    // True only for the start of a block currently handed out.
    virtual bool IsAllocatedBlock(const void* address) const = 0;
    // Walks the live blocks; slow, for diagnostics.
    virtual bool IsInsideAllocatedBlock(const void* address) const;
    // Usable bytes of a live block; 0 for anything else.
    virtual size_t GetBlockSize(const void* block) const = 0;
    virtual bool CanWalkBlocks() const { return true; }
    virtual bool CanTrackRange(uint32_t, uint32_t) const { return true; }
    // True when every live block's tag is below the registry's tag limit.
    virtual bool CheckTags() const;
    // A block of at least size bytes aligned to GetAlignment(), or null. The game
    // heap (the default allocator) never returns null: it ends the process.
    virtual void* Alloc(size_t size, MemTag tag) = 0;
    // Null is ignored.
    virtual void Free(void* block) = 0;
    virtual bool IsEmpty() const = 0;
    // Block walk: handle 0 starts, 0 ends. Allocators that cannot walk return 0.
    virtual uintptr_t NextBlock(uintptr_t handle) const;
    virtual void* BlockPointer(uintptr_t handle) const;
    virtual bool CanReportUsage() const { return true; }

    const char* GetName() const { return m_name; }
    Allocator* GetPrev() const { return m_prev; }
    Allocator* GetNext() const { return m_next; }

protected:
    const char* m_name;
    Allocator* m_prev = nullptr;
    Allocator* m_next = nullptr;
    AllocGlobals* m_globals = nullptr;
};

class GameHeapAllocator;
class OSHeapWithSmallPoolAllocator;
class StackAllocator;
class FixedAllocator;

// The allocator registry. One static instance, built by Get() on first use and
// never torn down; objects placed in its storage area live until the process ends.
struct AllocGlobals {
    static constexpr uint32_t kVersion = 5208;
    static constexpr size_t kStorageSize = 4096;

    // The registry, building it and the default allocators on the first call.
    static AllocGlobals* Get();

    // Rounds the block size up to a multiple of 4 and picks the largest power of
    // two dividing it (at least 4, at most maxAlignment) as the alignment; the
    // allocator lives in the registry's storage and is never destroyed.
    virtual FixedAllocator* CreateFixedAllocator(uint32_t blockSize, uint32_t initialCount,
                                                 uint32_t growthCount, uint32_t maxAlignment);

    // Room for an object in the storage area, or null when it no longer fits.
    void* Carve(size_t size, size_t alignment);

    uint32_t m_version = 0;
    uint32_t m_trackingFlags = 0;
    uint32_t m_tagLimit = 0;
    uintptr_t m_trackingBase = 0;
    uint32_t m_trackingHeaderSize = 0;
    uint32_t m_categoryCount = 0;
    Allocator* m_lastAllocator = nullptr;
    Allocator* m_defaultAllocator = nullptr;
    OSHeapWithSmallPoolAllocator* m_gameHeapAllocator = nullptr;
    StackAllocator* m_stackAllocator = nullptr;
    const char* m_categoryNames[kMemCategoryCount] = {};
    alignas(64) unsigned char m_storage[kStorageSize] = {};
    size_t m_storageUsed = 0;
};

// Takes the fatal path ("Mismatching allocator settings! Check compile flags!")
// when a registry handed over from elsewhere was built with other settings.
void CheckAllocatorSettings(const AllocGlobals& registry);

namespace detail {
// Set once the registry is built; the allocation path reads it without a call.
extern std::atomic<Allocator*> g_defaultAllocator;
Allocator* BuildDefaultAllocator();

// One guard in every unit that includes this header: the first one to run in
// static initialisation builds the registry, so it exists (and its exit-time
// destructor is registered) before any static of the engine allocates.
extern std::atomic<unsigned char> g_allocatorGuardByte;
struct AllocatorGuard {
    AllocatorGuard() noexcept {
        if (!g_allocatorGuardByte.load(std::memory_order_relaxed)) {
            g_allocatorGuardByte.store(1, std::memory_order_relaxed);
            AllocGlobals::Get();
        }
    }
};
[[maybe_unused]] static const AllocatorGuard s_allocatorGuard;
}  // namespace detail

// The allocator behind operator new, the containers and the subsystems. Safe to
// use from any thread.
inline Allocator* GetDefaultAllocator() {
    Allocator* a = detail::g_defaultAllocator.load(std::memory_order_acquire);
    return a ? a : detail::BuildDefaultAllocator();
}

// Name of a memory category; null for unnamed ones.
const char* GetMemCategoryName(MemTag tag);

}  // namespace qel
