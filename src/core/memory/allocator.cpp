/*
 * Builds the process-wide allocator registry on first use and keeps the doubly linked list of live
 * allocators. The first call to Get places the game heap and the stack allocator in static storage
 * and publishes the heap for GetDefaultAllocator, while other threads wait. Allocators link and
 * unlink themselves under the same spin lock that protects the storage area. The base class also
 * supplies checks that walk live blocks through NextBlock and BlockPointer, which derived
 * allocators may override.
 */
#include "core/memory/allocator.h"

#include <sched.h>

#include <cstdlib>
#include <new>

#include "core/fatal/fatal_error.h"
#include "core/debug/debug_channels.h"
#include "core/memory/allocator_channel.h"
#include "core/memory/arena.h"
#include "core/memory/fixed_allocator.h"
#include "core/memory/game_heap.h"
#include "core/memory/stack_allocator.h"

namespace qel {

namespace detail {
constinit std::atomic<Allocator*> g_defaultAllocator{nullptr};
constinit std::atomic<OSHeapWithSmallPoolAllocator*> g_gameHeap{nullptr};
constinit std::atomic<unsigned char> g_allocatorGuardByte{0};
constinit uintptr_t g_arenaBase = 0;
constinit size_t g_arenaSize = 0;
// Defined beside the global operator new so that linking the registry links the
// replacement too.
extern const int g_globalNewLinked;

// Callers pass 0 for the half they do not have: ArenaOffsetOf reports an address, ArenaPointer an
// offset.
void ArenaRangeError(uintptr_t address, uint64_t offset) {
    FatalError("Arena reference out of range (address 0x%llx, offset 0x%llx)",
               static_cast<unsigned long long>(address), static_cast<unsigned long long>(offset));
}
}  // namespace detail

size_t ArenaReservationFromText(const char* text) {
    constexpr size_t kDefault = OSHeap::kDefaultReservation;
    constexpr size_t kMaxMegabytes = OSHeap::kMaxReservation >> 20;
    // Plain decimal digits only (surrounding blanks allowed): a sign, a unit or
    // anything else is not a size. Digits are read with the value clamped as it
    // grows, so no count of them can wrap it.
    if (!text) return kDefault;
    while (*text == ' ' || *text == '\t') ++text;
    if (*text < '0' || *text > '9') return kDefault;
    size_t megabytes = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        megabytes = megabytes * 10 + size_t(*text - '0');
        // Once past the limit the value sticks at 3841, so the next step is at most 38419: "50000"
        // goes 5, 50, 500, 3841, 3841 and ends as 3840.
        if (megabytes > kMaxMegabytes) megabytes = kMaxMegabytes + 1;
    }
    while (*text == ' ' || *text == '\t') ++text;
    if (*text != '\0') return kDefault;
    if (megabytes > kMaxMegabytes) megabytes = kMaxMegabytes;
    const size_t bytes = megabytes << 20;
    // The setting can only raise the reservation: 100 still yields the 256 MB default, 512 yields
    // 536870912 bytes.
    return bytes > kDefault ? bytes : kDefault;
}

namespace {

constexpr uint32_t kStackFirstBlock = 32752;
constexpr uint32_t kStackGrowth = 16368;

enum : int { kRegistryUnbuilt = 0, kRegistryBuilding = 1, kRegistryBuilt = 2 };

// Constant initialisation lets the registry be used before any dynamic initialiser has run.
constinit AllocGlobals s_globals;
constinit AllocGlobals* s_currentRegistry = nullptr;
constinit AllocGlobals* s_localRegistry = nullptr;
constinit std::atomic<int> s_registryState{kRegistryUnbuilt};
// Set only on the thread inside BuildRegistry, so its nested Get calls return instead of waiting
// for themselves.
constinit thread_local bool t_buildingRegistry = false;
// Guards the allocator list and the storage area: allocators are built and
// destroyed on more than one thread here.
constinit std::atomic_flag s_registryLock = ATOMIC_FLAG_INIT;

struct RegistryLock {
    RegistryLock() {
        while (s_registryLock.test_and_set(std::memory_order_acquire)) sched_yield();
    }
    ~RegistryLock() { s_registryLock.clear(std::memory_order_release); }
};

// The registry is never torn down: its exit-time destructor does nothing.
void RegistryExitDestructor() {}

size_t ArenaReservationSetting() { return ArenaReservationFromText(std::getenv("VEMRA_ARENA_MB")); }

void BuildRegistry() {
    AllocGlobals& g = s_globals;
    g.m_version = AllocGlobals::kVersion;
    g.m_categoryCount = kMemCategoryCount;
    g.m_categoryNames[kMemTagMisc] = "Misc";
    g.m_categoryNames[kMemTagDebug] = "Debug";
    g.m_categoryNames[kMemTagContainer] = "Container";
    g.m_categoryNames[kMemTagUI] = "UI";
    g.m_categoryNames[kMemTagAlloc] = "Alloc";
    s_currentRegistry = &g;
    s_localRegistry = &g;
    std::atexit(&RegistryExitDestructor);

    if (!g.m_gameHeapAllocator) {
        void* at = g.Carve(sizeof(OSHeapWithSmallPoolAllocator), alignof(OSHeapWithSmallPoolAllocator));
        auto* heap = new (at) OSHeapWithSmallPoolAllocator(0, ArenaReservationSetting(), true);
        g.m_gameHeapAllocator = heap;
        // Plain variables: they must be written before the release store of g_defaultAllocator
        // below, whose acquire load in GetDefaultAllocator makes them visible to other threads.
        detail::g_arenaBase = heap->GetOSHeap().GetReservationBase();
        detail::g_arenaSize = heap->GetOSHeap().GetCapacity();
    }
    detail::g_gameHeap.store(g.m_gameHeapAllocator, std::memory_order_release);
    if (!g.m_defaultAllocator) g.m_defaultAllocator = g.m_gameHeapAllocator;
    detail::g_defaultAllocator.store(g.m_defaultAllocator, std::memory_order_release);
    if (!g.m_stackAllocator) {
        void* at = g.Carve(sizeof(StackAllocator), alignof(StackAllocator));
        g.m_stackAllocator = new (at) StackAllocator("Stack", kStackFirstBlock, kStackGrowth);
    }
}

}  // namespace

// BuildRegistry relies on this bound when it uses Carve's result directly; the 128 bytes on top
// allow for alignment padding.
static_assert(sizeof(OSHeapWithSmallPoolAllocator) + sizeof(StackAllocator) + 128 <= AllocGlobals::kStorageSize,
              "the registry's own allocators must fit its storage area");

void CheckAllocatorSettings(const AllocGlobals& registry) {
    if (registry.m_version != AllocGlobals::kVersion)
        FatalError("Mismatching allocator settings! Check compile flags!");
}

AllocGlobals* AllocGlobals::Get() {
    if (s_registryState.load(std::memory_order_acquire) == kRegistryBuilt) return s_currentRegistry;
    // Allocators constructed while the registry is being built ask for it too.
    if (t_buildingRegistry) return &s_globals;
    int expected = kRegistryUnbuilt;
    // One thread wins the exchange and builds; the rest yield until the state reads built, and
    // that acquire load shows them the finished registry.
    if (s_registryState.compare_exchange_strong(expected, kRegistryBuilding, std::memory_order_acq_rel)) {
        t_buildingRegistry = true;
        BuildRegistry();
        t_buildingRegistry = false;
        s_registryState.store(kRegistryBuilt, std::memory_order_release);
    } else {
        while (s_registryState.load(std::memory_order_acquire) != kRegistryBuilt) sched_yield();
    }
    if (s_currentRegistry != s_localRegistry) CheckAllocatorSettings(*s_currentRegistry);
    (void)detail::g_globalNewLinked;
    return s_currentRegistry;
}

void* AllocGlobals::Carve(size_t size, size_t alignment) {
    RegistryLock hold;
    // The alignment must be a power of two, and at most 64 to hold for the address too, as
    // m_storage is aligned to 64. With 100 bytes used and alignment 64, the object starts at (100
    // + 63) & ~63 = 128.
    const size_t at = (m_storageUsed + alignment - 1) & ~(alignment - 1);
    if (at + size > kStorageSize) return nullptr;
    m_storageUsed = at + size;
    return m_storage + at;
}

FixedAllocator* AllocGlobals::CreateFixedAllocator(uint32_t blockSize, uint32_t initialCount, uint32_t growthCount,
                                                   uint32_t maxAlignment) {
    // A size of 22 becomes 24, whose lowest set bit gives alignment 8; a maxAlignment of 4 would
    // cut that to 4. Size 0 has no set bit and is raised to 4.
    blockSize = (blockSize + 3) & ~3u;
    uint32_t alignment = blockSize & (~blockSize + 1);  // largest power of two dividing it
    if (alignment < 4) alignment = 4;
    if (maxAlignment < alignment) alignment = maxAlignment;
    // Past the storage area the allocator object comes from the default
    // allocator instead; like the others it is never destroyed.
    void* at = Carve(sizeof(FixedAllocator), alignof(FixedAllocator));
    if (!at) at = GetDefaultAllocator()->Alloc(sizeof(FixedAllocator), kMemTagAlloc);
    return new (at) FixedAllocator(blockSize, initialCount, growthCount, alignment);
}

// The slow path of GetDefaultAllocator while nothing is published. Called from within
// BuildRegistry, it gives null until m_defaultAllocator is set.
Allocator* detail::BuildDefaultAllocator() { return AllocGlobals::Get()->m_defaultAllocator; }

const char* GetMemCategoryName(MemTag tag) {
    return tag < kMemCategoryCount ? AllocGlobals::Get()->m_categoryNames[tag] : nullptr;
}

// ---------------------------------------------------------------------------

Allocator::Allocator(const char* name) : m_name(name) {
    // Fetched before the lock is taken: Get may build the registry, which takes the same
    // non-recursive lock in Carve and would spin forever.
    AllocGlobals* g = AllocGlobals::Get();
    RegistryLock hold;
    m_globals = g;
    m_prev = g->m_lastAllocator;
    m_next = nullptr;
    if (m_prev) m_prev->m_next = this;
    g->m_lastAllocator = this;
}

Allocator::~Allocator() {
    RegistryLock hold;
    if (m_next) m_next->m_prev = m_prev;
    if (m_prev) m_prev->m_next = m_next;
    if (m_globals && m_globals->m_lastAllocator == this) m_globals->m_lastAllocator = m_prev;
    m_prev = m_next = nullptr;
}

bool Allocator::IsInsideAllocatedBlock(const void* address) const {
    const auto* a = static_cast<const uint8_t*>(address);
    // Block ends are exclusive. An allocator that keeps the default NextBlock has nothing to
    // visit, so the answer is false.
    for (uintptr_t h = NextBlock(0); h; h = NextBlock(h)) {
        const auto* block = static_cast<const uint8_t*>(BlockPointer(h));
        if (a >= block && a < block + GetBlockSize(block)) return true;
    }
    return false;
}

bool Allocator::CheckTags() const {
    // False also means that the blocks could not be walked, not just that a bad tag was found.
    if (!CanWalkBlocks()) return false;
    const uint32_t flags = m_globals->m_trackingFlags;
    for (uintptr_t h = NextBlock(0); h; h = NextBlock(h)) {
        const auto* block = static_cast<const uint8_t*>(BlockPointer(h));
        uint32_t tag = 0;
        // The tag sits in the 4 bytes before the block, or 4 bytes further back when flag 1 is
        // set. With flag 2 clear no memory is read and tag 0 is tested, which passes for any limit
        // above 0.
        if (flags & 2u) tag = *reinterpret_cast<const uint32_t*>(block - ((flags & 1u) ? 8 : 4));
        if (tag >= m_globals->m_tagLimit) return false;
    }
    return true;
}

uintptr_t Allocator::NextBlock(uintptr_t) const { return 0; }

void* Allocator::BlockPointer(uintptr_t handle) const {
    return handle ? reinterpret_cast<void*>(handle + m_globals->m_trackingBase) : nullptr;
}

// ---------------------------------------------------------------------------

DebugChannel& AllocatorChannel() { return g_dcAllocator; }

}  // namespace qel
