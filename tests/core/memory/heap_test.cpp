// The heap core on private instances: chunk sizing, bins, trimming, walks,
// reallocation and a randomised run against a model of live blocks.
#include "core/memory/heap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace qel {
namespace {

// The returned pointer owns the heap, so a test's blocks need no separate release before it ends.
// The default reservation of 64 MB is the ceiling the oversized-request test runs into; the
// randomised test asks for more.
std::unique_ptr<OSHeap> MakeOSHeap(size_t reservation = 64u << 20) {
    return std::make_unique<OSHeap>(0, 0, reservation);
}

// Everything the walk sees is consistent: every live block is found once, in
// address order, and nothing else.
void ExpectWalkMatches(const Heap& heap, const std::map<uintptr_t, size_t>& live) {
    // A null argument starts the walk and a null result ends it. Reporting a free chunk, skipping
    // a live one or visiting one twice makes the two lists differ.
    std::vector<uintptr_t> walked;
    for (void* b = heap.NextAllocatedBlock(nullptr); b; b = heap.NextAllocatedBlock(b))
        walked.push_back(reinterpret_cast<uintptr_t>(b));
    std::vector<uintptr_t> expected;
    // The map iterates by ascending key, which is what turns the comparison into a check of
    // address order too. Only the addresses are compared; the sizes in the map play no part here.
    for (const auto& [address, size] : live) expected.push_back(address);
    EXPECT_EQ(walked, expected);
}

TEST(Heap, ChunkSizeFollowsRequestWithFourBytesOfOverhead) {
    auto heap = MakeOSHeap();
    struct Case {
        size_t request;
        uint32_t chunk;
    };
    // The chunk is the request plus 4, rounded up to a multiple of 16 and never below 16. So 12
    // gives 16 exactly, 13 gives 17 and rounds to 32, and 2048 gives 2052 and rounds to 2064. The
    // pairs 12/13 and 28/29 sit on either side of a rounding step.
    const Case cases[] = {{0, 16}, {1, 16}, {12, 16}, {13, 32}, {28, 32}, {29, 48}, {500, 512}, {2048, 2064}};
    for (const Case& c : cases) {
        void* b = heap->Allocate(c.request);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(Heap::ChunkSizeOfBlock(b), c.chunk) << "request " << c.request;
        EXPECT_EQ(Heap::UsableSize(b), c.chunk - 4u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
        EXPECT_TRUE(Heap::IsBlockInUse(b));
    }
}

TEST(Heap, OversizedRequestsFailWithoutDisturbingTheHeap) {
    auto heap = MakeOSHeap();
    void* before = heap->Allocate(100);
    EXPECT_EQ(heap->Allocate(size_t(0x80000000)), nullptr);   // negative as signed 32-bit
    // The low 32 bits of this size are zero, so a size cut to 32 bits before the range check would
    // look like an empty request and succeed.
    EXPECT_EQ(heap->Allocate(size_t(1) << 40), nullptr);
    EXPECT_EQ(heap->Allocate(size_t(128) << 20), nullptr);     // beyond the 64 MB reservation
    void* after = heap->Allocate(100);
    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(heap->IsAllocatedBlock(before));
    EXPECT_TRUE(heap->IsAllocatedBlock(after));
}

TEST(Heap, FreshHeapWalkFindsNothingButFirstBlockExists) {
    auto heap = MakeOSHeap();
    EXPECT_NE(heap->GetFirstBlock(), nullptr);
    // The walk must report nothing although GetFirstBlock returns an address: having a first
    // position is not the same as having a live block there.
    EXPECT_EQ(heap->NextAllocatedBlock(nullptr), nullptr);
    EXPECT_EQ(heap->GetCommittedBytes() % Heap::kGranularity, 0u);
    EXPECT_GE(heap->GetCommittedBytes(), Heap::kGranularity);
}

TEST(Heap, ReleasedSmallChunkIsReusedExactly) {
    auto heap = MakeOSHeap();
    void* a = heap->Allocate(40);
    void* guard = heap->Allocate(40);  // keeps a away from the top
    heap->Release(a);
    // Both requests need a 48-byte chunk (40 + 4, rounded up), so the freed chunk fits with
    // nothing left over and has to be preferred to carving from the top.
    EXPECT_EQ(heap->Allocate(40), a);
    EXPECT_TRUE(heap->IsAllocatedBlock(guard));
}

TEST(Heap, SortedBinsServeTheSmallestFitAndOfEqualChunksTheOldestFreed) {
    auto heap = MakeOSHeap();
    // Chunks of 1040, 1072, 1040, 1024 and 1040 bytes share one sorted bin;
    // small blocks between them keep them apart.
    const size_t requests[] = {1036, 1068, 1036, 1020, 1036};
    void* chunk[5];
    for (int i = 0; i < 5; ++i) {
        chunk[i] = heap->Allocate(requests[i]);
        // The spacer after the last chunk matters as well: without it that chunk would border the
        // top and merge into it instead of going to the bin.
        ASSERT_NE(heap->Allocate(16), nullptr);
    }
    // Freed in index order, so among the 1040-byte chunks the oldest is 0, then 2, then 4. The
    // expectations below depend on this order.
    for (void* c : chunk) heap->Release(c);
    // The 1040-byte ones come back in the order they were freed, before the
    // larger one and never the smaller one.
    EXPECT_EQ(heap->Allocate(1036), chunk[0]);
    EXPECT_EQ(heap->Allocate(1036), chunk[2]);
    EXPECT_EQ(heap->Allocate(1036), chunk[4]);
    EXPECT_EQ(heap->Allocate(1020), chunk[3]);
    // Freed again in another order, they are served in that order; the 1072-
    // byte chunk still waits.
    heap->Release(chunk[4]);
    heap->Release(chunk[0]);
    heap->Release(chunk[2]);
    EXPECT_EQ(heap->Allocate(1036), chunk[4]);
    EXPECT_EQ(heap->Allocate(1036), chunk[0]);
    EXPECT_EQ(heap->Allocate(1036), chunk[2]);
    // Only the 1072-byte chunk is left in the group, and 1068 + 4 needs precisely that. Its
    // survival shows that the earlier 1036-byte requests did not split it.
    EXPECT_EQ(heap->Allocate(1068), chunk[1]);
}

TEST(Heap, NeighbouringFreeChunksCoalesce) {
    auto heap = MakeOSHeap();
    void* a = heap->Allocate(100);
    void* b = heap->Allocate(100);
    void* c = heap->Allocate(100);
    void* guard = heap->Allocate(16);
    heap->Release(a);
    heap->Release(c);
    heap->Release(b);  // joins a and c on both sides
    // A 100-byte request takes a 112-byte chunk, so the three merged make 336. This asks for 324
    // bytes, which with 4 of overhead is 328 and rounds to 336: it fits only if all three joined,
    // and then starts at a.
    void* big = heap->Allocate(3 * 112 - 4 - 8);
    EXPECT_EQ(big, a);
    EXPECT_TRUE(heap->IsAllocatedBlock(guard));
}

TEST(Heap, ReleaseBesideTopTrimsWholePagesPastThreshold) {
    auto heap = MakeOSHeap();
    void* keep = heap->Allocate(64);
    const size_t base = heap->GetCommittedBytes();
    void* big = heap->Allocate(600000);
    ASSERT_NE(big, nullptr);
    // Writing the full length proves that the memory counted as committed is really usable.
    std::memset(big, 0x5A, 600000);
    const size_t grown = heap->GetCommittedBytes();
    EXPECT_GE(grown, base + 600000);
    heap->Release(big);
    const size_t trimmed = heap->GetCommittedBytes();
    EXPECT_LT(trimmed, grown);
    EXPECT_EQ((grown - trimmed) % Heap::kGranularity, 0u);
    // What stays above the kept block is less than one granule plus a minimum chunk, so no further
    // whole granule could go back while still leaving a top chunk.
    EXPECT_LT(heap->GetTopSize(), Heap::kGranularity + Heap::kMinChunk);
    // The peak keeps the high-water mark and must not fall with the trim.
    EXPECT_EQ(heap->GetPeakCommittedBytes(), grown);
    EXPECT_TRUE(heap->IsAllocatedBlock(keep));
    // The trimmed pages come back on demand.
    void* again = heap->Allocate(600000);
    ASSERT_NE(again, nullptr);
    // Touching the whole block again would fault if the bookkeeping had grown but the pages had
    // not been committed anew.
    std::memset(again, 0x33, 600000);
}

TEST(Heap, TopBelowThresholdIsNotTrimmed) {
    auto heap = MakeOSHeap();
    void* a = heap->Allocate(50000);
    const size_t committed = heap->GetCommittedBytes();
    heap->Release(a);
    EXPECT_EQ(heap->GetCommittedBytes(), committed);
}

TEST(Heap, MemBlockHeapServesAgainAfterRunningFull) {
    std::vector<uint8_t> block(8u << 20);
    MemBlockHeap heap(block.data(), block.size(), 0, 16);
    std::vector<void*> live;
    for (;;) {
        void* b = heap.Allocate(1000);
        if (!b) break;
        live.push_back(b);
    }
    // A 1000-byte request takes 1008 bytes, and 8 MB holds about 8322 of those, so 8000 leaves
    // room for the heap's own overhead.
    ASSERT_GT(live.size(), 8000u);
    EXPECT_EQ(heap.Allocate(1000), nullptr);
    EXPECT_EQ(heap.Allocate(1000), nullptr);  // still consistent after the failure
    heap.Release(live[10]);
    heap.Release(live[11]);
    // The two released neighbours merge into 2016 bytes, and 2000 + 4 rounds to just that. With
    // the rest of the block full, this can succeed only through the merge.
    void* again = heap.Allocate(2000);
    EXPECT_EQ(again, live[10]);
    EXPECT_LE(heap.GetCommittedBytes(), block.size());
    for (void* b : live)
        if (b >= block.data() + block.size() || b < block.data()) ADD_FAILURE() << "block outside the memory block";
}

TEST(Heap, MemBlockHeapHonoursLargeAlignment) {
    std::vector<uint8_t> block(1u << 20);
    MemBlockHeap heap(block.data(), block.size(), 0, 2048);
    for (size_t request : {1u, 100u, 2044u, 2045u, 5000u}) {
        void* b = heap.Allocate(request);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 2048, 0u) << request;
        // Chunk sizes are multiples of the alignment too, so the block that follows lands aligned
        // as well. 2044 + 4 fills 2048 exactly, while 2045 spills over into a second 2048.
        EXPECT_EQ(Heap::ChunkSizeOfBlock(b) % 2048, 0u);
    }
}

TEST(Heap, AllocateAlignedGivesBackLeadAndTail) {
    auto heap = MakeOSHeap();
    std::map<uintptr_t, size_t> live;
    for (size_t alignment : {8u, 16u, 32u, 64u, 256u, 4096u, 65536u}) {
        heap->Allocate(24);  // shift the top so alignment is not free
        void* b = heap->AllocateAligned(alignment, 100);
        ASSERT_NE(b, nullptr);
        // Alignments below 16 still yield 16, the heap's ordinary block alignment.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % (alignment < 16 ? 16 : alignment), 0u) << alignment;
        EXPECT_GE(Heap::UsableSize(b), 100u);
        // The bound is 136 while a plain 100-byte request takes 112. Sizes step by 16, so 112 or
        // 128 passes, and a tail kept at 144 or more fails.
        EXPECT_LT(Heap::ChunkSizeOfBlock(b), 100u + 4 + 16 + 16);  // tail split off
        EXPECT_TRUE(heap->IsAllocatedBlock(b));
    }
}

// The cast wraps the values modulo 256. Starting from a different seed per test makes leftovers
// from other data unlikely to pass as the pattern.
void FillPattern(void* b, size_t n, uint8_t seed) {
    for (size_t i = 0; i < n; ++i) static_cast<uint8_t*>(b)[i] = uint8_t(seed + i);
}
bool HasPattern(const void* b, size_t n, uint8_t seed) {
    for (size_t i = 0; i < n; ++i)
        if (static_cast<const uint8_t*>(b)[i] != uint8_t(seed + i)) return false;
    return true;
}

// Each case starts on a fresh heap, so the neighbours are exactly the ones named.
TEST(Heap, ReallocateGrowsIntoFreeNextChunkInPlace) {
    auto heap = MakeOSHeap();
    void* a = heap->Allocate(100);
    void* next = heap->Allocate(200);
    void* guard = heap->Allocate(16);
    FillPattern(a, 100, 1);
    heap->Release(next);
    // The block has 112 bytes and the freed neighbour 208, together 320; 250 + 4 rounds to 256, so
    // the pair suffices without a move. The guard keeps the neighbour from merging into the top,
    // which would test another path.
    EXPECT_EQ(heap->Reallocate(a, 250), a);
    EXPECT_TRUE(HasPattern(a, 100, 1));
    EXPECT_TRUE(heap->IsAllocatedBlock(guard));
}

TEST(Heap, ReallocateMovesBackIntoFreePreviousChunk) {
    auto heap = MakeOSHeap();
    void* prev = heap->Allocate(300);
    void* b = heap->Allocate(100);
    void* guard = heap->Allocate(16);
    FillPattern(b, 100, 7);
    heap->Release(prev);
    // The new size needs 368 bytes (350 + 4, rounded up). The previous chunk has 304 and the block
    // 112, so neither is enough alone but the 416 together are. The block then starts where the
    // previous one did, and its contents must be carried down.
    void* moved = heap->Reallocate(b, 350);
    EXPECT_EQ(moved, prev);
    EXPECT_TRUE(HasPattern(moved, 100, 7));
    EXPECT_TRUE(heap->IsAllocatedBlock(guard));
}

TEST(Heap, ReallocateGrowsIntoTopAndShrinksInPlace) {
    auto heap = MakeOSHeap();
    void* t = heap->Allocate(64);
    FillPattern(t, 64, 9);
    // The block is the last one before the top, so growth can take memory from there and keep the
    // address.
    EXPECT_EQ(heap->Reallocate(t, 10000), t);
    EXPECT_TRUE(HasPattern(t, 64, 9));
    EXPECT_EQ(heap->Reallocate(t, 20), t);
    EXPECT_TRUE(HasPattern(t, 20, 9));
    // 20 + 4 rounds to 32, which shows that the surplus was split off and not merely left unused
    // inside the block.
    EXPECT_EQ(Heap::ChunkSizeOfBlock(t), 32u);
}

TEST(Heap, ReallocateCopiesWhenNeighboursAreInUse) {
    auto heap = MakeOSHeap();
    void* c = heap->Allocate(40);
    void* guard = heap->Allocate(40);
    FillPattern(c, 40, 3);
    // The guard blocks growth upwards and no free chunk lies in front, so the contents must be
    // copied to a new place and the old block released.
    void* copied = heap->Reallocate(c, 5000);
    EXPECT_NE(copied, c);
    EXPECT_TRUE(HasPattern(copied, 40, 3));
    EXPECT_FALSE(heap->IsAllocatedBlock(c));
    EXPECT_TRUE(heap->IsAllocatedBlock(guard));
    // A request that cannot be served leaves the block as it was.
    EXPECT_EQ(heap->Reallocate(copied, size_t(1) << 33), nullptr);
    EXPECT_TRUE(HasPattern(copied, 40, 3));
    EXPECT_TRUE(heap->IsAllocatedBlock(copied));
    // A null block makes Reallocate behave as a plain allocation.
    EXPECT_NE(heap->Reallocate(nullptr, 10), nullptr);
}

TEST(Heap, IsAllocatedBlockOnlyForLiveBlockStarts) {
    auto heap = MakeOSHeap();
    void* a = heap->Allocate(100);
    void* b = heap->Allocate(100);
    void* c = heap->Allocate(100);
    heap->Release(b);
    int outside = 0;
    EXPECT_TRUE(heap->IsAllocatedBlock(a));
    EXPECT_TRUE(heap->IsAllocatedBlock(c));
    EXPECT_FALSE(heap->IsAllocatedBlock(b));
    // This address has the right 16-byte alignment but lies inside a live block, so alignment
    // alone cannot decide; the next check covers a misaligned one.
    EXPECT_FALSE(heap->IsAllocatedBlock(static_cast<uint8_t*>(a) + 16));
    EXPECT_FALSE(heap->IsAllocatedBlock(static_cast<uint8_t*>(a) + 4));
    EXPECT_FALSE(heap->IsAllocatedBlock(&outside));
    EXPECT_FALSE(heap->IsAllocatedBlock(reinterpret_cast<void*>(heap->GetBreakBase())));
    // The top chunk lies inside the heap's range yet is not a block handed out to a caller.
    EXPECT_FALSE(heap->IsAllocatedBlock(heap->GetTopChunk()));
}

// A heap whose second piece of memory does not follow the first, as when
// someone else moved the break in between.
class SplitHeap final : public Heap {
public:
    // The extra granule in the buffer makes up for rounding the base up, so 4 MB remain behind the
    // rounded address wherever the vector's storage starts.
    SplitHeap() : Heap(kGranularity, 16, 0, false), m_memory((4u << 20) + kGranularity) {
        m_pieceBase[0] = (reinterpret_cast<uintptr_t>(m_memory.data()) + kGranularity - 1) & ~uintptr_t(kGranularity - 1);
        // The second piece starts 2 MB on, while the first is capped at 1 MB, so the two can never
        // touch. The extra 96 bytes are a multiple of 16, the block alignment.
        m_pieceBase[1] = m_pieceBase[0] + (2u << 20) + 96;
        m_break = m_pieceBase[0];
        SetLinkBase(m_pieceBase[0]);
        // This comes last because Extend reads m_break and m_pieceBase. A virtual call made from
        // the base constructor would not reach this class's Extend either.
        AllocateFirstBlock();
    }
    size_t GetCapacity() const override { return m_memory.size(); }
    // Returns the break as it was before the move, as sbrk does, or kNoBreak with the break
    // unmoved. Zero only queries, and a negative delta is refused, so this heap never gives memory
    // back.
    uintptr_t Extend(intptr_t delta) override {
        if (delta == 0) return m_break;
        if (delta < 0) return kNoBreak;
        // A piece may grow to 1 MB. The step that would pass this in the first piece jumps to the
        // second one, so the returned address is no longer the end of the previous memory; in the
        // second piece it fails instead.
        if (m_break - m_pieceBase[m_piece] + uintptr_t(delta) > (1u << 20)) {
            if (m_piece == 1) return kNoBreak;
            m_piece = 1;
            m_break = m_pieceBase[1];
        }
        const uintptr_t old = m_break;
        m_break += uintptr_t(delta);
        return old;
    }

private:
    std::vector<uint8_t> m_memory;
    uintptr_t m_pieceBase[2];
    uintptr_t m_break;
    int m_piece = 0;
};

TEST(Heap, NonContiguousMemoryIsFencedAndOldTopReused) {
    SplitHeap heap;
    std::map<uintptr_t, size_t> live;
    std::vector<void*> blocks;
    // Each block takes 40016 bytes, so 40 need about 1.6 MB: more than one piece holds, less than
    // both together.
    for (int i = 0; i < 40; ++i) {
        void* b = heap.Allocate(40000);
        ASSERT_NE(b, nullptr) << i;
        std::memset(b, i, 40000);
        live[reinterpret_cast<uintptr_t>(b)] = 40000;
        blocks.push_back(b);
    }
    // Some blocks live in each piece.
    const uintptr_t split = reinterpret_cast<uintptr_t>(heap.GetFirstBlock()) + (1u << 20);
    EXPECT_LT(reinterpret_cast<uintptr_t>(blocks.front()), split);
    EXPECT_GT(reinterpret_cast<uintptr_t>(blocks.back()), split);
    // Whatever the heap puts at the seam to fence off the gap must not show up as a live block, or
    // the walk would return more addresses than the model has.
    ExpectWalkMatches(heap, live);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(static_cast<uint8_t*>(blocks[i])[39999], uint8_t(i));
    // The old top was released into a bin: a request that fits it lands below the split.
    void* small = heap.Allocate(100);
    EXPECT_LT(reinterpret_cast<uintptr_t>(small), split);
    EXPECT_TRUE(heap.IsAllocatedBlock(blocks.back()));
}

TEST(Heap, RandomOperationsKeepBlocksIntactAndWalkConsistent) {
    // Half the steps allocate and three in ten release, so about 1200 blocks are live at the end.
    // At an average near 38 KB that is some 46 MB, and the larger reservation leaves room for
    // fragmentation.
    auto heap = MakeOSHeap(128u << 20);
    // The fixed seed makes a failing step number repeatable.
    std::mt19937 rng(1234);
    std::map<uintptr_t, size_t> live;
    std::map<uintptr_t, uint8_t> seeds;
    auto fill = [&](void* b, size_t n, uint8_t seed) {
        auto* p = static_cast<uint8_t*>(b);
        for (size_t i = 0; i < n; ++i) p[i] = uint8_t(seed ^ (i * 31));
    };
    auto check = [&](uintptr_t a) {
        const auto* p = reinterpret_cast<const uint8_t*>(a);
        // The subscript would insert a missing key, so only addresses already in the model may be
        // passed. The final loop relies on this as well, since it calls check while iterating over
        // the same map.
        const size_t n = live[a];
        const uint8_t seed = seeds[a];
        for (size_t i = 0; i < n; ++i)
            if (p[i] != uint8_t(seed ^ (i * 31))) return false;
        return true;
    };
    // The four ranges mix tiny, small, medium and large requests. Zero can come up in each of
    // them, and the assertions below then still demand a block, from Reallocate too.
    auto randomSize = [&]() -> size_t {
        switch (rng() % 4) {
            case 0: return rng() % 32;
            case 1: return rng() % 600;
            case 2: return rng() % 8000;
            default: return rng() % 300000;
        }
    };
    for (int step = 0; step < 6000; ++step) {
        const unsigned op = rng() % 10;
        if (op < 5 || live.empty()) {
            const size_t n = randomSize();
            void* b = (rng() % 8 == 0) ? heap->AllocateAligned(size_t(32) << (rng() % 6), n) : heap->Allocate(n);
            ASSERT_NE(b, nullptr);
            const uintptr_t a = reinterpret_cast<uintptr_t>(b);
            // An address that is still in the model would mean the heap handed out the same memory
            // twice.
            ASSERT_EQ(live.count(a), 0u);
            ASSERT_GE(Heap::UsableSize(b), n);
            live[a] = n;
            seeds[a] = uint8_t(rng());
            fill(b, n, seeds[a]);
        } else {
            auto it = live.begin();
            std::advance(it, rng() % live.size());
            const uintptr_t a = it->first;
            ASSERT_TRUE(check(a)) << "block corrupted at step " << step;
            if (op < 8) {
                heap->Release(reinterpret_cast<void*>(a));
                live.erase(a);
                seeds.erase(a);
            } else {
                const size_t n = randomSize();
                // Only the shorter of the old and new lengths has to survive. It is read here,
                // with the seed, because both entries are erased before the new ones go in.
                const size_t keep = std::min(n, live[a]);
                const uint8_t seed = seeds[a];
                void* moved = heap->Reallocate(reinterpret_cast<void*>(a), n);
                ASSERT_NE(moved, nullptr);
                // Erasing comes before inserting because the block may not have moved: with equal
                // addresses, the other order would delete the new entry.
                live.erase(a);
                seeds.erase(a);
                const uintptr_t m = reinterpret_cast<uintptr_t>(moved);
                // The length is first set to the kept part so that check looks only at bytes that
                // had to be preserved; afterwards the entry gets the full size and the pattern is
                // refilled to match.
                live[m] = keep;
                seeds[m] = seed;
                ASSERT_TRUE(check(m)) << "reallocation lost contents at step " << step;
                live[m] = n;
                fill(moved, n, seed);
            }
        }
        // A walk visits every live block, so it runs only at every 500th step.
        if (step % 500 == 0) ExpectWalkMatches(*heap, live);
    }
    for (const auto& [a, n] : live) EXPECT_TRUE(check(a));
    ExpectWalkMatches(*heap, live);
    // Releasing in address order leaves the map untouched, so iterating over it stays valid.
    for (const auto& [a, n] : live) heap->Release(reinterpret_cast<void*>(a));
    EXPECT_EQ(heap->NextAllocatedBlock(nullptr), nullptr);
    // With nothing live, the chunks should have merged back into the top and been trimmed, leaving
    // little of the many megabytes committed during the run.
    EXPECT_LT(heap->GetCommittedBytes(), 256u * 1024);
}

}  // namespace
}  // namespace qel
