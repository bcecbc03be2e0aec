/*
 * Boundary-tag heap in the style of dlmalloc, built on a break that grows and shrinks like sbrk. A
 * request becomes a chunk size, then goes through the bins, the last remainder and the top chunk
 * in that order, and the break moves only when the top is too small. Release merges a chunk with
 * its free neighbours at once, so no two free chunks lie side by side. The base class keeps the
 * bookkeeping, and the two heaps at the end supply the memory, one from reserved address space and
 * one from a block given to it. Nothing here takes a lock, so callers must serialise access to a
 * heap.
 */
#include "core/memory/heap.h"

#include "core/memory/heap_poison.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qel {

namespace {

// At 504 the index would be 63 and the next bin 64, the first one that holds a range of sizes.
// Below it, both the exact bin and its neighbour hold one size each.
constexpr uint32_t kSmallRequestLimit = 504;  // below: exact small bins, no size walk
constexpr uint32_t kSmallBinLimit = 512;      // below: small bins spaced 8 bytes

// Works only when to is a power of two.
inline uintptr_t RoundUp(uintptr_t v, uintptr_t to) { return (v + to - 1) & ~(to - 1); }

// The loop stops at 0x80000000, since another shift would turn p into 0. Zero gives 1.
uint32_t RoundUpPow2(uint32_t v) {
    uint32_t p = 1;
    while (p < v && p < 0x80000000u) p <<= 1;
    return p;
}

}  // namespace

// Alignment is raised to at least 8 and to a power of two, because it is used as a bit mask
// throughout. The heap starts with a placeholder top and owns no memory yet.
Heap::Heap(uint32_t granularity, uint32_t alignment, uintptr_t trackingBase, bool trimEnabled)
    : m_granularity(granularity), m_alignment(RoundUpPow2(alignment < 8 ? 8 : alignment)),
      m_trackingBase(trackingBase), m_trimEnabled(trimEnabled) {
    m_top = InitialTop();
}

// Called by the derived constructors once their break and link base are set, because it ends up in
// their Extend. The block marks where the heap walks begin; if it cannot be allocated, the walks
// find nothing.
void Heap::AllocateFirstBlock() {
    m_firstBlock = Allocate(4);
    if (m_firstBlock) m_firstBlockEnd = static_cast<uint8_t*>(m_firstBlock) + UsableSize(m_firstBlock);
}

// Spacing widens with size, and the constants make the ranges join without a gap: 504 gives 63,
// 512 gives 56 + 8 = 64, 2559 gives 56 + 39 = 95 and 2560 gives 91 + 5 = 96. Everything beyond the
// last range shares bin 126.
uint32_t Heap::BinIndex(uint32_t size) {
    const uint32_t s9 = size >> 9;
    if (s9 == 0) return size >> 3;
    if (s9 <= 4) return 56 + (size >> 6);
    if (s9 <= 20) return 91 + (size >> 9);
    if (s9 <= 84) return 110 + (size >> 12);
    if (s9 <= 340) return 119 + (size >> 15);
    if (s9 <= 1364) return 124 + (size >> 18);
    return 126;
}

// Adds the 4 bytes a used chunk costs and rounds up to the alignment: with alignment 16, a request
// of 100 becomes (100 + 4 + 15) & ~15 = 112. A request of 0 still gets a minimum chunk. The sum is
// done in 64 bits so it cannot wrap.
bool Heap::RequestToChunkSize(size_t size, uint32_t* chunkSize) const {
    if (size > kMaxRequest) return false;
    uint64_t nb = (uint64_t(size) + 4 + m_alignment - 1) & ~uint64_t(m_alignment - 1);
    if (nb < kMinChunk) nb = kMinChunk;
    // Room for the top's minimum remainder and the extension pad must stay in 32 bits.
    if (nb > kMaxRequest - 2 * uint64_t(m_granularity) - m_alignment) return false;
    *chunkSize = static_cast<uint32_t>(nb);
    return true;
}

// A chunk does not record its own state: the low bit of the head that follows it tells whether it
// is in use.
bool Heap::IsBlockInUse(const void* block) {
    Chunk* c = ChunkOf(block);
    return InUseAt(c, ChunkSizeOf(c));
}

// Fd leads towards smaller chunks and Bk towards larger ones. In sorted bins the first chunk of
// each run of equal sizes also links to the neighbouring runs, and the others carry kNotGroupHead.
// The bin's block bit stays set even if this empties the bin; the scan in AllocateChunk clears it
// later.
void Heap::UnlinkFromBin(Chunk* c, uint32_t index) {
    Bin& bin = m_bins[index];
    const uint32_t fd = Fd(c);
    const uint32_t bk = Bk(c);
    if (bk) Fd(FromLink(bk)) = fd; else bin.first = fd;
    if (fd) Bk(FromLink(fd)) = bk; else bin.last = bk;
    if (index < kFirstSortedBin || NextGroup(c) == kNotGroupHead) return;
    // The first chunk of a size run leaves: the next one of its size takes its
    // place in the run links, or the run is gone.
    const uint32_t next = NextGroup(c);
    const uint32_t prev = PrevGroup(c);
    // With chunks A and B of 1040 bytes followed by C of 1024, removing A finds fd = B and next =
    // C, so B becomes the head. If fd equals next, the run had only this chunk.
    if (fd && fd != next) {
        Chunk* heir = FromLink(fd);
        NextGroup(heir) = next;
        PrevGroup(heir) = prev;
        if (prev) NextGroup(FromLink(prev)) = fd;
        if (next) PrevGroup(FromLink(next)) = fd; else SmallestGroup(index) = fd;
        return;
    }
    if (prev) NextGroup(FromLink(prev)) = next;
    if (next) PrevGroup(FromLink(next)) = prev; else SmallestGroup(index) = prev;
}

// Best fit: returns a chunk of the smallest sufficient size, or null when even the largest is too
// small. With sizes 1056, 1040, 1040, 1024 and nb 1040, the walk goes from 1024 to the 1040 run
// and returns the chunk just before 1024. Taking a run's last chunk leaves its head, and so the
// run links, alone unless it is the only one.
Heap::Chunk* Heap::FirstFitFromSmallEnd(uint32_t index, uint32_t nb) {
    const Bin& bin = m_bins[index];
    if (!bin.first || ChunkSizeOf(FromLink(bin.first)) < nb) return nullptr;
    if (index < kFirstSortedBin) return FromLink(bin.last);  // one size a bin
    // The smallest run of at least nb bytes; a walk from the small end meets
    // its last chunk first.
    // (Every link followed here is set: the largest run is at least nb.)
    Chunk* run = At(SmallestGroup(index));
    while (ChunkSizeOf(run) < nb) run = At(PrevGroup(run));
    const uint32_t smaller = NextGroup(run);
    return smaller ? FromLink(Bk(At(smaller))) : FromLink(bin.last);
}

// The last remainder is free but sits in no bin, so unlinking it means only forgetting it. The
// chunk's head must still hold its old size here, because that size selects the bin.
void Heap::UnlinkFree(Chunk* c) {
    if (c == m_lastRemainder) {
        m_lastRemainder = nullptr;
        return;
    }
    UnlinkFromBin(c, BinIndex(ChunkSizeOf(c)));
}

// Only for chunks that are fully merged and have their size in the head, since later searches read
// it from there.
void Heap::FrontLink(Chunk* c, uint32_t size) {
    const uint32_t link = ToLink(c);
    // New chunks enter at the front and AllocateChunk takes from the back, so the chunk freed
    // longest ago is reused first.
    if (size < kSmallBinLimit) {
        const uint32_t index = size >> 3;
        Bin& bin = m_bins[index];
        MarkBinBlock(index);
        Bk(c) = 0;
        Fd(c) = bin.first;
        if (bin.first) Bk(FromLink(bin.first)) = link; else bin.last = link;
        bin.first = link;
        return;
    }
    const uint32_t index = BinIndex(size);
    Bin& bin = m_bins[index];
    if (!bin.first) {
        MarkBinBlock(index);
        Fd(c) = Bk(c) = 0;
        NextGroup(c) = PrevGroup(c) = 0;
        bin.first = bin.last = link;
        SmallestGroup(index) = link;
        return;
    }
    // Largest first: insert before the first chunk not larger than this one,
    // found by stepping over runs of one size. The ends answer most cases
    // without stepping: at least as large as the first goes in front, smaller
    // than the last goes behind it.
    const uint32_t largest = ChunkSizeOf(FromLink(bin.first));
    const uint32_t smallest = ChunkSizeOf(FromLink(bin.last));
    uint32_t fd;
    uint32_t fdSize = 0;
    if (size >= largest) {
        fd = bin.first;
        fdSize = largest;
    } else if (size < smallest) {
        fd = 0;
    } else {
        fd = bin.first;
        while (fd && size < (fdSize = ChunkSizeOf(FromLink(fd)))) fd = NextGroup(FromLink(fd));
    }
    // fd is 0 or the head of a run, so inserting in front of it never splits a run of equal sizes.
    const uint32_t bk = fd ? Bk(FromLink(fd)) : bin.last;
    Fd(c) = fd;
    Bk(c) = bk;
    if (fd) Bk(FromLink(fd)) = link; else bin.last = link;
    if (bk) Fd(FromLink(bk)) = link; else bin.first = link;

    if (fd && fdSize == size) {
        // Joins the run of its size, in front: it leads the run now.
        Chunk* old = FromLink(fd);
        // The old head hands its run links over and becomes an ordinary member; both neighbouring
        // runs must then point at the new head.
        const uint32_t next = NextGroup(old);
        const uint32_t prev = PrevGroup(old);
        NextGroup(c) = next;
        PrevGroup(c) = prev;
        NextGroup(old) = kNotGroupHead;
        if (prev) NextGroup(FromLink(prev)) = link;
        if (next) PrevGroup(FromLink(next)) = link; else SmallestGroup(index) = link;
        return;
    }
    // A run of its own between the larger runs and the one fd leads.
    const uint32_t prev = fd ? PrevGroup(FromLink(fd)) : SmallestGroup(index);
    NextGroup(c) = fd;
    PrevGroup(c) = prev;
    if (prev) NextGroup(FromLink(prev)) = link;
    if (fd) PrevGroup(FromLink(fd)) = link; else SmallestGroup(index) = link;
}

void* Heap::Allocate(size_t size) {
    uint32_t nb;
    if (!RequestToChunkSize(size, &nb)) return nullptr;
    return AllocateChunk(nb);
}

// Takes a size already made by RequestToChunkSize. Returns null only when the top is too small and
// cannot be extended.
void* Heap::AllocateChunk(uint32_t nb) {
    uint32_t idx;
    if (nb < kSmallRequestLimit) {
        // An exact bin, or the next one (its chunks leave less than a minimum chunk).
        idx = nb >> 3;
        if (!m_bins[idx].last) ++idx;
        if (m_bins[idx].last) {
            Chunk* victim = FromLink(m_bins[idx].last);
            const uint32_t victimSize = ChunkSizeOf(victim);
            UnlinkFromBin(victim, idx);
            SetInUseAt(victim, victimSize);
            return BlockOf(victim);
        }
        idx = (nb >> 3) + 2;
    } else {
        idx = BinIndex(nb);
        // The search returns only chunks of at least nb bytes, smallest size first, so the first
        // one decides: it is used whole, or every fitting chunk in this bin is big enough to
        // split.
        for (Chunk* victim = FirstFitFromSmallEnd(idx, nb); victim; victim = FromLink(Bk(victim))) {
            const uint32_t victimSize = ChunkSizeOf(victim);
            const int64_t remainder = int64_t(victimSize) - nb;
            if (remainder >= kMinChunk) {
                --idx;  // too big: rescan this bin after the last remainder
                break;
            }
            if (remainder >= 0) {
                UnlinkFromBin(victim, idx);
                SetInUseAt(victim, victimSize);
                return BlockOf(victim);
            }
        }
        ++idx;
    }

    // Splitting the same remainder again keeps successive small requests next to each other. A
    // remainder of 256 bytes and an nb of 112 leave 144 bytes at victim + 112.
    if (Chunk* victim = m_lastRemainder) {
        const uint32_t victimSize = ChunkSizeOf(victim);
        const int64_t remainder = int64_t(victimSize) - nb;
        if (remainder >= kMinChunk) {
            Chunk* rest = victim + nb;
            // The low bit says the chunk before is in use, which holds because free neighbours are
            // always merged.
            Head(victim) = nb | 1u;
            m_lastRemainder = rest;
            Head(rest) = uint32_t(remainder) | 1u;
            SetFoot(rest, uint32_t(remainder));
            return BlockOf(victim);
        }
        // Too small to split, so it gives up its role: it is used whole if it fits, otherwise it
        // goes into a bin. From here on there is no last remainder, and the scan below may set a
        // new one without losing the old.
        m_lastRemainder = nullptr;
        if (remainder >= 0) {
            SetInUseAt(victim, victimSize);
            return BlockOf(victim);
        }
        FrontLink(victim, victimSize);
    }

    // Bin-block scan for the first big enough chunk in a possibly non-empty block.
    uint64_t block = idx < kBinCount ? uint64_t(1) << (idx / 4) : uint64_t(1) << 32;
    // Each bit stands for four bins. A mask at least as large as block must have a bit set at or
    // above it, so the search for the next set bit ends. For idx 70 with bit 17 clear, the scan
    // resumes at bin 72 with bit 18.
    if (block <= m_binBlocks) {
        if ((block & m_binBlocks) == 0) {
            idx = (idx & ~3u) + 4;
            block <<= 1;
            while ((block & m_binBlocks) == 0) {
                idx += 4;
                block <<= 1;
            }
        }
        for (;;) {
            uint32_t startIdx = idx;
            uint32_t q = idx;
            do {
                for (Chunk* victim = FirstFitFromSmallEnd(idx, nb); victim; victim = FromLink(Bk(victim))) {
                    const uint32_t victimSize = ChunkSizeOf(victim);
                    const int64_t remainder = int64_t(victimSize) - nb;
                    if (remainder >= kMinChunk) {
                        Chunk* rest = victim + nb;
                        UnlinkFromBin(victim, idx);
                        Head(victim) = nb | 1u;
                        m_lastRemainder = rest;
                        Head(rest) = uint32_t(remainder) | 1u;
                        SetFoot(rest, uint32_t(remainder));
                        return BlockOf(victim);
                    }
                    if (remainder >= 0) {
                        SetInUseAt(victim, victimSize);
                        UnlinkFromBin(victim, idx);
                        return BlockOf(victim);
                    }
                }
            } while ((++idx & 3u) != 0);

            // Clear the block's bit when every bin of it up to here is empty.
            do {
                // The bins just scanned hold only sizes above the request's own, so one without a
                // fit is empty. The bins of the block before the starting one are checked here: a
                // scan begun at bin 70 must also find 69 and 68 empty before the bit may go.
                if ((startIdx & 3u) == 0) {
                    m_binBlocks &= ~uint32_t(block);
                    break;
                }
                --startIdx;
                --q;
            } while (m_bins[q].first == 0);

            block <<= 1;
            if (block <= m_binBlocks && block != 0) {
                while ((block & m_binBlocks) == 0) {
                    idx += 4;
                    block <<= 1;
                }
            } else {
                break;
            }
        }
    }

    // The top chunk, keeping a remainder so the top always exists.
    int64_t remainder = int64_t(ChunkSizeOf(m_top)) - nb;
    if (remainder < kMinChunk) {
        // Gives no result of its own; the size of the top is measured again to see whether it
        // grew.
        ExtendTop(nb);
        remainder = int64_t(ChunkSizeOf(m_top)) - nb;
        if (remainder < kMinChunk) return nullptr;
    }
    Chunk* victim = m_top;
    Head(victim) = nb | 1u;
    m_top = victim + nb;
    Head(m_top) = uint32_t(remainder) | 1u;
    return BlockOf(victim);
}

void Heap::NoteCommitted() {
    if (m_committed > m_peakCommitted) m_peakCommitted = m_committed;
}

// Grows the top by at least nb plus kTopPad and a minimum chunk. On failure the top stays too
// small, and that is how AllocateChunk learns of it.
void Heap::ExtendTop(uint32_t nb) {
    Chunk* oldTop = m_top;
    uint32_t oldTopSize = ChunkSizeOf(oldTop);
    const bool initial = TopIsInitial();
    const uintptr_t oldEnd = reinterpret_cast<uintptr_t>(oldTop) + oldTopSize;

    uintptr_t amount = uintptr_t(nb) + kTopPad + kMinChunk;
    if (m_breakBase != kNoBreak) amount = RoundUp(amount, m_granularity);

    const uintptr_t brk = Extend(static_cast<intptr_t>(amount));
    if (brk == kNoBreak) return;
    if (brk < oldEnd && !initial) return;  // memory we cannot join to the heap

    m_committed += amount;
    // The usual case: the new memory starts where the top ends, so the top just gets longer.
    if (brk == oldEnd && !initial) {
        Head(m_top) = uint32_t(oldTopSize + amount) | 1u;
        NoteCommitted();
        return;
    }

    if (m_breakBase == kNoBreak)
        m_breakBase = brk;
    else
        m_committed += brk - oldEnd;

    // The first chunk's block must be aligned; the next break ends on a granule.
    const uintptr_t misalign = (brk + m_trackingBase + 8) & (m_alignment - 1);
    // With brk on a 16-byte boundary, alignment 16 and tracking base 0, the first block would fall
    // at brk + 8. So misalign is 8, the chunk starts at brk + 8 and its block at brk + 16. The
    // tracking base is counted in because alignment applies to the address plus that base.
    uintptr_t correction = misalign ? m_alignment - misalign : 0;
    const uintptr_t alignedBrk = brk + correction;
    correction += RoundUp(alignedBrk + amount, m_granularity) - (alignedBrk + amount);

    // Returns the break before this second step, even for a correction of 0, so the end of the
    // heap is newBrk + correction; the size of the new top relies on that.
    const uintptr_t newBrk = Extend(static_cast<intptr_t>(correction));
    if (newBrk == kNoBreak) {
        NoteCommitted();
        return;
    }
    m_committed += correction;

    m_top = reinterpret_cast<Chunk*>(alignedBrk);
    Head(m_top) = uint32_t(newBrk - alignedBrk + correction) | 1u;

    if (!initial) {
        // The new memory does not follow the old top: fence the old top off.
        if (oldTopSize < kMinChunk) {
            Head(m_top) = 1u;  // no usable space: the request fails
            NoteCommitted();
            return;
        }
        // Twelve bytes are kept back for the 4-byte fence chunk and the header of the gap chunk
        // behind it.
        oldTopSize = (oldTopSize - 12) & ~(m_alignment - 1);
        SetHeadSize(oldTop, oldTopSize);
        Chunk* fence = oldTop + oldTopSize;
        // Both the fence and the gap count as in use, so releasing the old top cannot merge across
        // them. The gap's size reaches exactly to the new top, which keeps walks by chunk size
        // unbroken.
        Head(fence) = 4u | 1u;
        Chunk* gap = fence + 4;
        Head(gap) = uint32_t(reinterpret_cast<uintptr_t>(m_top) - reinterpret_cast<uintptr_t>(gap)) | 1u;
        if (oldTopSize >= kMinChunk) ReleaseChunk(oldTop);
    }
    NoteCommitted();
}

void Heap::Release(void* block) {
    if (!block) return;
    ReleaseChunk(ChunkOf(block));
}

// The chunk must be in use. Releasing 48 bytes between free chunks of 64 and 32 leaves one free
// chunk of 144.
void Heap::ReleaseChunk(Chunk* p) {
    const uint32_t hd = Head(p);
    uint32_t size = hd & ~3u;
    Chunk* next = p + size;
    const uint32_t nextSize = ChunkSizeOf(next);

    // A chunk that borders the top is absorbed by it and enters no bin. Once the top reaches
    // kTrimThreshold, part of it goes back to the memory source.
    if (next == m_top) {
        size += nextSize;
        if (!(hd & 1u)) {
            const uint32_t prevSize = PrevSize(p);
            p -= prevSize;
            size += prevSize;
            UnlinkFree(p);
        }
        Head(p) = size | 1u;
        m_top = p;
        if (size >= kTrimThreshold) Trim(kTopPad);
        return;
    }

    Head(next) = nextSize;  // clears "previous in use": p is free

    bool isLastRemainder = false;
    if (!(hd & 1u)) {
        // The previous size is valid only because that chunk is free: a used chunk's data may
        // cover the word.
        const uint32_t prevSize = PrevSize(p);
        p -= prevSize;
        size += prevSize;
        if (p == m_lastRemainder)
            isLastRemainder = true;
        else
            UnlinkFree(p);
    }
    if (!InUseAt(next, nextSize)) {
        size += nextSize;
        // A merge that takes in the last remainder becomes the last remainder itself, so it must
        // not be put in a bin as well.
        if (!isLastRemainder && next == m_lastRemainder) {
            isLastRemainder = true;
            m_lastRemainder = p;
        } else {
            UnlinkFree(next);
        }
    }
    Head(p) = size | 1u;
    SetFoot(p, size);
    if (!isLastRemainder) FrontLink(p, size);
}

// Gives back whole granules from the end of the top, keeping at least pad and a minimum chunk.
// With a granule of 4096, a top of 20480 and a pad of 4096, extra is 3 granules or 12288 bytes,
// and 8192 stay.
bool Heap::Trim(size_t pad) {
    if (!m_trimEnabled || TopIsInitial()) return false;
    const int64_t topSize = ChunkSizeOf(m_top);
    const int64_t gran = m_granularity;
    const int64_t extra = ((topSize - int64_t(pad) - kMinChunk + gran - 1) / gran - 1) * gran;
    if (extra < gran) return false;

    // Only memory that ends at the current break can be given back, so the top must end exactly
    // there.
    const uintptr_t current = Extend(0);
    if (current != reinterpret_cast<uintptr_t>(m_top) + uintptr_t(topSize)) return false;

    if (Extend(-static_cast<intptr_t>(extra)) == kNoBreak) {
        // Learn what is left and make the top end there.
        const uintptr_t now = Extend(0);
        const int64_t left = int64_t(now) - int64_t(reinterpret_cast<uintptr_t>(m_top));
        // The failed call may have lowered the break all the same, so the size of the top is taken
        // from where the break is now.
        if (left >= kMinChunk) {
            m_committed = now - m_breakBase;
            Head(m_top) = uint32_t(left) | 1u;
        }
        return false;
    }
    Head(m_top) = uint32_t(topSize - extra) | 1u;
    m_committed -= size_t(extra);
    return true;
}

// Allocates enough to find an aligned spot inside, then releases the unused lead and tail.
// Alignments up to the heap's own need none of this. Those above 1 GB return null, and others are
// rounded up to a power of two.
void* Heap::AllocateAligned(size_t alignment, size_t size) {
    if (alignment <= m_alignment) return Allocate(size);
    if (alignment < kMinChunk) alignment = kMinChunk;
    if (alignment > (size_t(1) << 30)) return nullptr;
    alignment = RoundUpPow2(uint32_t(alignment));

    uint32_t nb;
    if (!RequestToChunkSize(size, &nb)) return nullptr;
    if (uint64_t(nb) + alignment + kMinChunk > kMaxRequest) return nullptr;
    uint8_t* m = static_cast<uint8_t*>(Allocate(nb + alignment + kMinChunk));
    if (!m) return nullptr;
    Chunk* p = ChunkOf(m);

    const uintptr_t mem = reinterpret_cast<uintptr_t>(m) + m_trackingBase;
    if (mem % alignment != 0) {
        // An aligned spot at least a minimum chunk in; the lead goes back.
        uintptr_t aligned = ((mem + alignment - 1) & ~uintptr_t(alignment - 1)) - m_trackingBase;
        Chunk* brk = reinterpret_cast<Chunk*>(aligned) - 8;
        // The lead becomes a chunk of its own, so it needs the minimum size; the extra alignment
        // bytes requested above leave room to step to the next spot. With alignment 64 and
        // tracking base 0, a block at 1040 has its chunk at 1032; the aligned block is 1088, its
        // chunk 1080 and the lead 48.
        if (brk - p < int64_t(kMinChunk)) brk += alignment;
        const uint32_t lead = uint32_t(brk - p);
        const uint32_t newSize = ChunkSizeOf(p) - lead;
        // The new chunk is marked as following a used one, which is true until the lead is
        // released; that release clears the bit and stores the lead's size.
        Head(brk) = newSize | 1u;
        SetInUseAt(brk, newSize);
        SetHeadSize(p, lead);
        ReleaseChunk(p);
        p = brk;
    }

    const int64_t remainder = int64_t(ChunkSizeOf(p)) - nb;
    if (remainder >= kMinChunk) {
        Chunk* rest = p + nb;
        Head(rest) = uint32_t(remainder) | 1u;
        SetHeadSize(p, nb);
        ReleaseChunk(rest);
    }
    return BlockOf(p);
}

// Expects p to span newSize bytes already, with absorbed neighbours unlinked and the data in
// place. A surplus below kMinChunk stays part of the block.
void* Heap::SplitAfterRealloc(Chunk* p, uint32_t newSize, uint32_t nb) {
    if (newSize - nb >= kMinChunk) {
        Chunk* rest = p + nb;
        const uint32_t restSize = newSize - nb;
        SetHeadSize(p, nb);
        Head(rest) = restSize | 1u;
        // The surplus is made to look like a used chunk, because ReleaseChunk expects one; it then
        // merges with a free chunk behind it.
        SetInUseAt(rest, restSize);
        ReleaseChunk(rest);
    } else {
        SetHeadSize(p, newSize);
        SetInUseAt(p, newSize);
    }
    return BlockOf(p);
}

// Tries the cheapest way first: the chunk itself, the space behind it, the space before it, then a
// new chunk. A null result leaves the old block untouched. Size 0 does not free the block but
// shrinks it to the smallest chunk.
void* Heap::Reallocate(void* block, size_t size) {
    uint32_t nb;
    if (!RequestToChunkSize(size, &nb)) return nullptr;
    if (!block) return AllocateChunk(nb);

    Chunk* oldP = ChunkOf(block);
    const uint32_t oldSize = ChunkSizeOf(oldP);
    uint32_t newSize = oldSize;
    if (oldSize >= nb) return SplitAfterRealloc(oldP, newSize, nb);

    Chunk* next = oldP + oldSize;
    uint32_t nextSize = 0;
    bool nextUsable = false;
    // The top is tested first because no chunk follows it whose head could tell its state.
    if (next == m_top || !InUseAt(next, ChunkSizeOf(next))) {
        nextSize = ChunkSizeOf(next);
        nextUsable = true;
        if (next == m_top) {
            // The top must keep a minimum chunk, so it needs that much more room than an ordinary
            // free neighbour.
            if (uint64_t(nextSize) + newSize >= uint64_t(nb) + kMinChunk) {
                newSize += nextSize;
                m_top = oldP + nb;
                Head(m_top) = (newSize - nb) | 1u;
                SetHeadSize(oldP, nb);
                return block;
            }
        } else if (uint64_t(nextSize) + newSize >= nb) {
            UnlinkFree(next);
            newSize += nextSize;
            return SplitAfterRealloc(oldP, newSize, nb);
        }
    }

    const size_t oldUsable = oldSize - 4;
    if (!PrevInUse(oldP)) {
        Chunk* prev = oldP - PrevSize(oldP);
        const uint32_t prevSize = ChunkSizeOf(prev);
        if (nextUsable) {
            if (next == m_top) {
                if (uint64_t(nextSize) + prevSize + newSize >= uint64_t(nb) + kMinChunk) {
                    // Unlinked before the data moves down, because the move overwrites the links
                    // kept in the free chunk. The ranges overlap when prev is smaller than the
                    // data, hence memmove.
                    UnlinkFree(prev);
                    newSize += prevSize + nextSize;
                    std::memmove(BlockOf(prev), block, oldUsable);
                    m_top = prev + nb;
                    Head(m_top) = (newSize - nb) | 1u;
                    SetHeadSize(prev, nb);
                    return BlockOf(prev);
                }
            } else if (uint64_t(nextSize) + prevSize + newSize >= nb) {
                UnlinkFree(next);
                UnlinkFree(prev);
                newSize += nextSize + prevSize;
                std::memmove(BlockOf(prev), block, oldUsable);
                return SplitAfterRealloc(prev, newSize, nb);
            }
        }
        if (uint64_t(prevSize) + newSize >= nb) {
            UnlinkFree(prev);
            newSize += prevSize;
            std::memmove(BlockOf(prev), block, oldUsable);
            return SplitAfterRealloc(prev, newSize, nb);
        }
    }

    void* fresh = AllocateChunk(nb);
    if (!fresh) return nullptr;
    Chunk* freshChunk = ChunkOf(fresh);
    if (freshChunk == oldP + oldSize) {
        // The top was extended right behind the old block: grow in place.
        newSize += ChunkSizeOf(freshChunk);
        return SplitAfterRealloc(oldP, newSize, nb);
    }
    // The new chunk is larger than the old one, so all the old data fits; the old chunk is
    // released only after the copy.
    std::memcpy(fresh, block, oldUsable);
    ReleaseChunk(oldP);
    return fresh;
}

// Cheap tests on alignment, range and the in-use bit come first. They can pass by chance for an
// address inside a block, so a walk from the first block has to meet the chunk exactly; the cost
// grows with the number of chunks.
bool Heap::IsAllocatedBlock(const void* address) const {
    const uintptr_t a = reinterpret_cast<uintptr_t>(address);
    if (((a + m_trackingBase) & (m_alignment - 1)) != 0) return false;
    if (m_breakBase == kNoBreak || !m_firstBlock) return false;
    const uintptr_t top = reinterpret_cast<uintptr_t>(m_top);
    if (a < m_breakBase + 8 || a >= top) return false;
    Chunk* c = ChunkOf(address);
    const uintptr_t end = reinterpret_cast<uintptr_t>(c) + ChunkSizeOf(c);
    if (end <= reinterpret_cast<uintptr_t>(c) || end > top) return false;
    if (!(uint32_t(Head(reinterpret_cast<Chunk*>(end))) & 1u)) return false;

    for (Chunk* w = ChunkOf(m_firstBlock); reinterpret_cast<uintptr_t>(w) < top;) {
        if (w == c) return true;
        const uint32_t s = ChunkSizeOf(w);
        // A size of 0 would keep the walk in place forever.
        if (s == 0) return false;
        w += s;
    }
    return false;
}

// Steps before it tests, so null starts behind the heap's own first block and never returns that
// block. Free chunks are skipped, and null marks the end.
void* Heap::NextAllocatedBlock(const void* block) const {
    if (!m_firstBlock) return nullptr;
    Chunk* c = ChunkOf(block ? block : m_firstBlock);
    for (;;) {
        const uint32_t s = ChunkSizeOf(c);
        if (s == 0) return nullptr;
        c += s;
        if (c >= m_top) return nullptr;
        if (ChunkSizeOf(c) == 4) {
            c += 4;  // fencepost: the gap chunk behind it is not a block either
            continue;
        }
        if (InUseAt(c, ChunkSizeOf(c))) return BlockOf(c);
    }
}

// ---------------------------------------------------------------------------

namespace {

[[noreturn]] void ReportReserveFailure(size_t megabytes) {
    // The heap cannot serve the fatal-error path yet: report directly.
    char text[512];
    std::snprintf(text, sizeof text, "QEL: Unable to reserve %zuMB of address space.\n", megabytes);
    // Formatting on the stack and writing straight to the descriptor avoids the heap that failed
    // to start.
    const ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
    std::_Exit(-1);
}

}  // namespace

// Reserves address space without access rights; pages become usable only as Extend reaches them.
// The break and the link base must be set before the first block is allocated.
OSHeap::OSHeap(uintptr_t trackingBase, uint32_t alignmentRequest, size_t reservation)
    : Heap(kGranularity, alignmentRequest < 16 ? 16 : alignmentRequest, trackingBase, true) {
    if (reservation > kMaxReservation) reservation = kMaxReservation;
    reservation = RoundUp(reservation, kGranularity);
    void* base = mmap(nullptr, reservation, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) ReportReserveFailure(reservation >> 20);
    m_reservationBase = reinterpret_cast<uintptr_t>(base);
    m_reservationSize = reservation;
    m_break = m_reservationBase;
    m_committedEnd = m_reservationBase;
    SetLinkBase(m_reservationBase);
    AllocateFirstBlock();
}

OSHeap::~OSHeap() {
    if (m_reservationBase) munmap(reinterpret_cast<void*>(m_reservationBase), m_reservationSize);
}

// Growing returns the old break and shrinking returns the new one. A growth that fails leaves the
// break where it was.
uintptr_t OSHeap::Extend(intptr_t delta) {
    if (delta == 0) return m_break;
    const uintptr_t end = m_reservationBase + m_reservationSize;
    if (delta > 0) {
        const uintptr_t want = m_break + uintptr_t(delta);
        if (want < m_break || RoundUp(want, kGranularity) > end) return kNoBreak;
        const uintptr_t commitTo = RoundUp(want, kGranularity);
        // The break moves by bytes but access is opened by whole granules, so small steps within
        // an open granule need no system call.
        if (commitTo > m_committedEnd) {
            if (mprotect(reinterpret_cast<void*>(m_committedEnd), commitTo - m_committedEnd,
                         PROT_READ | PROT_WRITE) != 0)
                return kNoBreak;
            if (m_poisonCommitted)
                heap_poison::Poison(reinterpret_cast<void*>(m_committedEnd), commitTo - m_committedEnd);
            m_committedEnd = commitTo;
        }
        const uintptr_t old = m_break;
        m_break = want;
        return old;
    }
    const uintptr_t down = uintptr_t(-delta);
    auto decommit = [this](uintptr_t from) {
        if (from >= m_committedEnd) return;
        // Replacing the pages drops their contents and their commitment at once.
        mmap(reinterpret_cast<void*>(from), m_committedEnd - from, PROT_NONE,
             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        m_committedEnd = from;
    };
    // Asking for more than is held empties the heap and still reports failure, which is why Trim
    // reads the break again afterwards.
    if (down > m_break - m_reservationBase) {
        decommit(m_reservationBase);
        m_break = m_reservationBase;
        return kNoBreak;
    }
    m_break -= down;
    // Rounded up so that the granule the break lies in stays usable.
    decommit(RoundUp(m_break, kGranularity));
    return m_break;
}

// Works inside memory that belongs to the caller, and does not free it. The size is capped at the
// same limit as the OS heap.
MemBlockHeap::MemBlockHeap(void* blockBase, size_t blockSize, uintptr_t trackingBase, uint32_t alignment)
    : Heap(kGranularity, alignment, trackingBase, true),
      m_blockBase(reinterpret_cast<uintptr_t>(blockBase)),
      m_break(reinterpret_cast<uintptr_t>(blockBase)),
      m_blockSize(blockSize < OSHeap::kMaxReservation ? blockSize : OSHeap::kMaxReservation) {
    SetLinkBase(m_blockBase);
    AllocateFirstBlock();
}

uintptr_t MemBlockHeap::Extend(intptr_t delta) {
    if (delta == 0) return m_break;
    if (delta > 0) {
        // Compares with the bytes left instead of adding to the break, so a huge delta cannot wrap
        // around.
        if (uintptr_t(delta) > m_blockBase + m_blockSize - m_break) return kNoBreak;
        const uintptr_t old = m_break;
        m_break += uintptr_t(delta);
        return old;
    }
    // Unlike the OS heap, a shrink that goes too far is refused and changes nothing. Successful
    // shrinks only move the break; the pages stay with the block.
    if (uintptr_t(-delta) > m_break - m_blockBase) return kNoBreak;
    m_break -= uintptr_t(-delta);
    return m_break;
}

}  // namespace qel
