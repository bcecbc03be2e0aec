// Temporary: a malloc-backed default allocator until the game heap lands.
#include "core/memory/allocator.h"

#include <cstdlib>
#include <malloc.h>
#include <new>

namespace qel {

namespace detail {
constinit std::atomic<Allocator*> g_defaultAllocator{nullptr};
}

namespace {
constinit AllocGlobals s_globals;

class TempHeap final : public Allocator {
public:
    TempHeap() : Allocator("Heap") {}
    int32_t GetKind() const override { return kAllocatorKindHeap; }
    uint32_t GetAlignment() const override { return 16; }
    size_t GetLargestFree() const override { return 0; }
    size_t GetTotalSize() const override { return 0; }
    void GetOverhead(AllocatorStats* s) const override { *s = AllocatorStats{}; }
    bool Contains(const void*) const override { return false; }
    bool IsAllocatedBlock(const void*) const override { return false; }
    size_t GetBlockSize(const void* b) const override { return b ? malloc_usable_size(const_cast<void*>(b)) : 0; }
    void* Alloc(size_t size, MemTag) override { return std::aligned_alloc(16, (size + 15) & ~size_t(15)); }
    void Free(void* b) override { std::free(b); }
    bool IsEmpty() const override { return false; }
};
}  // namespace

Allocator::Allocator(const char* name) : m_name(name) {
    AllocGlobals* g = AllocGlobals::Get();
    m_prev = g->m_lastAllocator;
    m_globals = g;
    if (m_prev) m_prev->m_next = this;
    g->m_lastAllocator = this;
}
Allocator::~Allocator() {
    if (m_next) m_next->m_prev = m_prev;
    if (m_prev) m_prev->m_next = m_next;
    if (m_globals && m_globals->m_lastAllocator == this) m_globals->m_lastAllocator = m_prev;
}
bool Allocator::IsInsideAllocatedBlock(const void*) const { return false; }
bool Allocator::CheckTags() const { return true; }
uintptr_t Allocator::NextBlock(uintptr_t) const { return 0; }
void* Allocator::BlockPointer(uintptr_t h) const { return reinterpret_cast<void*>(h); }

FixedAllocator* AllocGlobals::CreateFixedAllocator(uint32_t, uint32_t, uint32_t, uint32_t) { return nullptr; }
void* AllocGlobals::Carve(size_t size, size_t alignment) {
    size_t at = (m_storageUsed + alignment - 1) & ~(alignment - 1);
    m_storageUsed = at + size;
    return m_storage + at;
}

AllocGlobals* AllocGlobals::Get() {
    static bool built = false;
    if (!built) {
        built = true;
        s_globals.m_version = kVersion;
        s_globals.m_categoryCount = kMemCategoryCount;
        s_globals.m_categoryNames[0] = "Misc";
        s_globals.m_categoryNames[1] = "Debug";
        s_globals.m_categoryNames[2] = "Container";
        s_globals.m_categoryNames[255] = "Alloc";
        void* at = s_globals.Carve(sizeof(TempHeap), alignof(TempHeap));
        s_globals.m_defaultAllocator = new (at) TempHeap();
        detail::g_defaultAllocator.store(s_globals.m_defaultAllocator);
    }
    return &s_globals;
}

Allocator* detail::BuildDefaultAllocator() { return AllocGlobals::Get()->m_defaultAllocator; }
const char* GetMemCategoryName(MemTag tag) { return tag < kMemCategoryCount ? AllocGlobals::Get()->m_categoryNames[tag] : nullptr; }

}  // namespace qel

// Temporary arena: a plain reservation until the OS heap provides it.
#include "app/fatal/fatal_error.h"
#include <sys/mman.h>
namespace qel::detail {
uintptr_t g_arenaBase = reinterpret_cast<uintptr_t>(mmap(nullptr, 1u << 28, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
size_t g_arenaSize = 1u << 28;
void ArenaRangeError(uintptr_t address, uint64_t offset) {
    FatalError("Arena reference out of range (address %#llx, offset %#llx)", (unsigned long long)address, (unsigned long long)offset);
}
}  // namespace qel::detail
