// The general-purpose heap under every heap allocator: boundary-tagged chunks
// with 32-bit header words, exact-size small bins, size-sorted large bins with a
// bin-block bitmap, a last-remainder chunk and a top chunk grown and trimmed
// through the virtual Extend. A heap has no lock: one thread at a time.
//
// Chunk layout (32-bit words; the block handed out is the chunk address + 8):
//   word 0  previous chunk's size (valid only while that chunk is free)
//   word 1  this chunk's size | bit 0 "previous chunk in use"
//   word 2,3 in a free chunk: bin links, stored as 32-bit offsets from the heap's
//            link base so the 16-byte minimum chunk holds them on a 64-bit host
//   word 4,5 in a free chunk of a sorted bin (512 bytes and up): for the first
//            chunk of each size in the bin, links to the first chunks of the next
//            smaller and the next larger size, so that sorted inserts and
//            first-fit searches step over whole runs of one size; kNotGroupHead
//            in word 4 of the others
// A chunk of size S has S - 4 usable bytes (it borrows the next chunk's word 0).
#pragma once
#include <cstddef>
#include <cstdint>

// Functions that read or write chunk headers and free chunks: in sanitizer
// builds that memory is marked unaddressable (heap_poison.h), and these inline
// copies may be the ones the linker keeps from an instrumented file.
#define QEL_HEAP_RAW __attribute__((no_sanitize_address))

namespace qel {

class Heap {
public:
    static constexpr uint32_t kMinChunk = 16;
    static constexpr uint32_t kTrimThreshold = 131072;
    static constexpr uint32_t kTopPad = 0;
    static constexpr uint32_t kBinCount = 128;
    static constexpr uint32_t kGranularity = 4096;
    // Extend's failure value and the break base before the first extension.
    static constexpr uintptr_t kNoBreak = ~uintptr_t(0);
    // Largest request served; larger ones (negative as signed 32-bit) give null.
    static constexpr size_t kMaxRequest = 0x7FFFFFFF;

    virtual ~Heap() = default;
    Heap(const Heap&) = delete;
    Heap& operator=(const Heap&) = delete;

    // Bytes the heap can ever hold.
    virtual size_t GetCapacity() const = 0;
    // delta 0: the current break. delta > 0: makes delta more bytes available at
    // the break and returns the old break, or kNoBreak. delta < 0: gives memory
    // back and returns the new break, or kNoBreak when it would pass the start.
    virtual uintptr_t Extend(intptr_t delta) = 0;

    // A block of at least size bytes aligned to GetAlignment(), or null. Never reports.
    void* Allocate(size_t size);
    // Null is ignored.
    void Release(void* block);
    // A block aligned to the given power of two (at least 16 when above the heap's own).
    void* AllocateAligned(size_t alignment, size_t size);
    // Null block: Allocate. Returns the block (moved or not) or null, in which case
    // the old block stays valid and unchanged.
    void* Reallocate(void* block, size_t size);
    // Gives whole pages at the top back through Extend; true when it did.
    bool Trim(size_t pad);

    // True only for the start of a live block. Walks the heap: diagnostics only.
    bool IsAllocatedBlock(const void* address) const;
    // The next live block after the given one (null: after the first block);
    // null at the top.
    void* NextAllocatedBlock(const void* block) const;

    // Usable bytes of a block handed out (chunk size - 4).
    QEL_HEAP_RAW static size_t UsableSize(const void* block) { return ChunkSizeOf(ChunkOf(block)) - 4; }
    QEL_HEAP_RAW static uint32_t ChunkSizeOfBlock(const void* block) { return ChunkSizeOf(ChunkOf(block)); }
    // Whether the block's chunk carries the in-use bit (in the next chunk's header).
    static bool IsBlockInUse(const void* block);
    // The chunk size a request needs in this heap; false when it cannot be served.
    bool RequestToChunkSize(size_t size, uint32_t* chunkSize) const;

    uint32_t GetAlignment() const { return m_alignment; }
    uint32_t GetGranularity() const { return m_granularity; }
    size_t GetCommittedBytes() const { return m_committed; }
    size_t GetPeakCommittedBytes() const { return m_peakCommitted; }
    void* GetFirstBlock() const { return m_firstBlock; }
    void* GetFirstBlockEnd() const { return m_firstBlockEnd; }
    void* GetTopChunk() const { return m_top; }
    size_t GetTopSize() const { return ChunkSizeOf(m_top); }
    uintptr_t GetBreakBase() const { return m_breakBase; }
    uintptr_t GetTrackingBase() const { return m_trackingBase; }

protected:
    Heap(uint32_t granularity, uint32_t alignment, uintptr_t trackingBase, bool trimEnabled);

    // Chunks of this heap lie within 4 GB above the link base. Set before the
    // first extension.
    void SetLinkBase(uintptr_t regionStart) { m_linkBase = regionStart - 16; }
    // Allocates the 4-byte first block that heap walks start from; subclasses call
    // it at the end of their construction, once Extend works.
    void AllocateFirstBlock();

private:
    using Chunk = uint8_t;
    struct Bin {
        uint32_t first = 0;  // newest for small bins, largest for large bins
        uint32_t last = 0;   // the end allocation takes from
    };

    static constexpr uint32_t kFirstSortedBin = 64;  // bins of 512 bytes and up hold several sizes
    static constexpr uint32_t kNotGroupHead = ~0u;
    // Size-run links of a sorted bin's free chunk (see the layout above).
    static uint32_t& NextGroup(Chunk* c) { return *reinterpret_cast<uint32_t*>(c + 16); }
    static uint32_t& PrevGroup(Chunk* c) { return *reinterpret_cast<uint32_t*>(c + 20); }
    uint32_t& SmallestGroup(uint32_t index) { return m_smallestGroup[index - kFirstSortedBin]; }

    static Chunk* ChunkOf(const void* block) { return const_cast<Chunk*>(static_cast<const Chunk*>(block)) - 8; }
    static void* BlockOf(Chunk* c) { return c + 8; }
    QEL_HEAP_RAW static uint32_t& PrevSize(Chunk* c) { return *reinterpret_cast<uint32_t*>(c); }
    // Size words are read and written as relaxed atomics: a thread may read the
    // size of a block it owns while the lock holder flips that word's bit 0 for
    // the neighbouring chunk. Plain loads and stores on the usual targets.
    struct HeadRef {
        uint32_t* word;
        QEL_HEAP_RAW operator uint32_t() const { return __atomic_load_n(word, __ATOMIC_RELAXED); }
        QEL_HEAP_RAW HeadRef& operator=(uint32_t v) {
            __atomic_store_n(word, v, __ATOMIC_RELAXED);
            return *this;
        }
        QEL_HEAP_RAW HeadRef& operator|=(uint32_t v) { return *this = uint32_t(*this) | v; }
        QEL_HEAP_RAW HeadRef& operator&=(uint32_t v) { return *this = uint32_t(*this) & v; }
    };
    static HeadRef Head(Chunk* c) { return HeadRef{reinterpret_cast<uint32_t*>(c + 4)}; }
    static uint32_t& Fd(Chunk* c) { return *reinterpret_cast<uint32_t*>(c + 8); }
    static uint32_t& Bk(Chunk* c) { return *reinterpret_cast<uint32_t*>(c + 12); }
    QEL_HEAP_RAW static uint32_t ChunkSizeOf(const Chunk* c) {
        return __atomic_load_n(reinterpret_cast<const uint32_t*>(c + 4), __ATOMIC_RELAXED) & ~3u;
    }
    QEL_HEAP_RAW static bool PrevInUse(Chunk* c) { return uint32_t(Head(c)) & 1u; }
    QEL_HEAP_RAW static void SetHeadSize(Chunk* c, uint32_t s) { Head(c) = (uint32_t(Head(c)) & 1u) | s; }
    QEL_HEAP_RAW static void SetFoot(Chunk* c, uint32_t s) { PrevSize(c + s) = s; }
    QEL_HEAP_RAW static bool InUseAt(Chunk* c, uint32_t offset) { return uint32_t(Head(c + offset)) & 1u; }
    QEL_HEAP_RAW static void SetInUseAt(Chunk* c, uint32_t offset) { Head(c + offset) |= 1u; }
    QEL_HEAP_RAW static void ClearInUseAt(Chunk* c, uint32_t offset) { Head(c + offset) &= ~1u; }
    static uint32_t BinIndex(uint32_t size);

    uint32_t ToLink(Chunk* c) const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(c) - m_linkBase); }
    Chunk* FromLink(uint32_t link) const {
        return link ? reinterpret_cast<Chunk*>(m_linkBase + link) : nullptr;
    }
    // A link known to be set.
    Chunk* At(uint32_t link) const { return reinterpret_cast<Chunk*>(m_linkBase + link); }
    Chunk* InitialTop() { return reinterpret_cast<Chunk*>(m_initialTop); }
    bool TopIsInitial() const { return m_top == reinterpret_cast<const Chunk*>(m_initialTop); }

    // The chunk a walk from the bin's smallest end (bins are sorted, largest
    // first) meets first among those of at least nb bytes, or null when even
    // the largest is too small.
    Chunk* FirstFitFromSmallEnd(uint32_t index, uint32_t nb);
    void* AllocateChunk(uint32_t nb);
    void ReleaseChunk(Chunk* p);
    void UnlinkFromBin(Chunk* c, uint32_t index);
    // Takes a free chunk out of its bin, or clears the last remainder when it is that.
    void UnlinkFree(Chunk* c);
    void FrontLink(Chunk* c, uint32_t size);
    void MarkBinBlock(uint32_t index) { m_binBlocks |= 1u << (index / 4); }
    void ExtendTop(uint32_t nb);
    void NoteCommitted();
    // Splits a chunk grown in place to nb, releasing a tail of at least 16 bytes.
    void* SplitAfterRealloc(Chunk* p, uint32_t newSize, uint32_t nb);

    Bin m_bins[kBinCount];
    uint32_t m_smallestGroup[kBinCount - kFirstSortedBin] = {};  // first chunk of a sorted bin's smallest size
    uint32_t m_binBlocks = 0;
    Chunk* m_top;
    Chunk* m_lastRemainder = nullptr;
    alignas(8) uint32_t m_initialTop[4] = {0, 0, 0, 0};
    uint32_t m_granularity;
    uint32_t m_alignment;
    uintptr_t m_trackingBase;
    uintptr_t m_linkBase = 0;
    uintptr_t m_breakBase = kNoBreak;
    size_t m_peakCommitted = 0;
    size_t m_committed = 0;
    void* m_firstBlock = nullptr;
    void* m_firstBlockEnd = nullptr;
    bool m_trimEnabled;
};

// The heap over one address-space reservation, committing and decommitting pages
// as its break moves. The game heap's reservation is the engine arena.
class OSHeap final : public Heap {
public:
    static constexpr size_t kDefaultReservation = 268435456;  // 256 MB
    // Reservations are capped so every chunk stays within 32-bit link range.
    static constexpr size_t kMaxReservation = size_t(3840) << 20;

    // Reserves the address space; ends the process when it cannot ("Unable to
    // reserve %dMB of address space.").
    OSHeap(uintptr_t trackingBase, uint32_t alignmentRequest, size_t reservation = kDefaultReservation);
    ~OSHeap() override;

    size_t GetCapacity() const override { return m_reservationSize; }
    uintptr_t Extend(intptr_t delta) override;

    uintptr_t GetReservationBase() const { return m_reservationBase; }
    uintptr_t GetBreak() const { return m_break; }
    // End of the pages that are read-write now.
    uintptr_t GetCommittedEnd() const { return m_committedEnd; }
    // Marks pages unaddressable for the sanitizer as they are committed (see
    // heap_poison.h); what was committed before stays as it is.
    void SetPoisonCommitted(bool on) { m_poisonCommitted = on; }

private:
    bool m_poisonCommitted = false;
    uintptr_t m_break = 0;
    uintptr_t m_reservationBase = 0;
    size_t m_reservationSize = 0;
    uintptr_t m_committedEnd = 0;  // pages below this are read-write
};

// The heap over one memory block owned by its creator; only a break moves.
class MemBlockHeap final : public Heap {
public:
    // The block must be below 4 GB in size.
    MemBlockHeap(void* blockBase, size_t blockSize, uintptr_t trackingBase, uint32_t alignment);

    size_t GetCapacity() const override { return m_blockSize; }
    uintptr_t Extend(intptr_t delta) override;

    uintptr_t GetBlockBase() const { return m_blockBase; }

private:
    uintptr_t m_blockBase;
    uintptr_t m_break;
    size_t m_blockSize;
};

}  // namespace qel
