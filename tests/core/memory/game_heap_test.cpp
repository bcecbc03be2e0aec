// The game heap's routing, pools, reallocation and statistics on private
// instances, and the registry's instance under concurrent use.
#include "core/memory/game_heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/debug/debug_channel.h"
#include "core/memory/allocator_channel.h"

namespace qel {
namespace {

std::unique_ptr<OSHeapWithSmallPoolAllocator> MakeGameHeap() {
    return std::make_unique<OSHeapWithSmallPoolAllocator>(0, 64u << 20);
}

// Captures the "Allocator" channel's diagnostics for the length of a test.
class AllocatorDiagnostics {
public:
    AllocatorDiagnostics() {
        s_lines.clear();
        m_oldThreshold = GetDebugLogThreshold();
        m_oldLevel = DebugChannelLevel(AllocatorChannel().m_index);
        SetDebugLogThreshold(1);
        AllocatorChannel().PropagateLevel(1);
        m_oldSink = SetDebugSink(&Capture);
    }
    ~AllocatorDiagnostics() {
        SetDebugSink(m_oldSink);
        AllocatorChannel().PropagateLevel(m_oldLevel);
        SetDebugLogThreshold(m_oldThreshold);
    }
    const std::vector<std::string>& Lines() const { return s_lines; }
    size_t CountContaining(const char* text) const {
        size_t n = 0;
        for (const auto& line : s_lines) n += line.find(text) != std::string::npos;
        return n;
    }

private:
    static void Capture(const DebugChannel* channel, const char* text) {
        if (channel == &AllocatorChannel()) s_lines.emplace_back(text);
    }
    static inline std::vector<std::string> s_lines;
    DebugSink m_oldSink;
    int32_t m_oldThreshold;
    int32_t m_oldLevel;
};

enum class Where { Pool0, Pool1, OSHeap };

Where Owner(const OSHeapWithSmallPoolAllocator& heap, const void* block) {
    if (heap.GetPool0() && heap.GetPool0()->Contains(block)) return Where::Pool0;
    if (heap.GetPool1() && heap.GetPool1()->Contains(block)) return Where::Pool1;
    return Where::OSHeap;
}

TEST(GameHeap, PoolsAppearOnTheFirstSmallRequest) {
    auto heap = MakeGameHeap();
    EXPECT_EQ(heap->GetPool0(), nullptr);
    void* big = heap->Alloc(5000, kMemTagMisc);
    EXPECT_EQ(heap->GetPool0(), nullptr);
    void* small = heap->Alloc(8, kMemTagMisc);
    ASSERT_NE(heap->GetPool0(), nullptr);
    ASSERT_NE(heap->GetPool1(), nullptr);
    EXPECT_EQ(heap->GetPool0()->GetBlockSizeValue(), 16u);
    EXPECT_EQ(heap->GetPool0()->GetFreeCount(), OSHeapWithSmallPoolAllocator::kPool0BlockCount - 1);
    EXPECT_EQ(heap->GetPool1()->GetCapacity(), OSHeapWithSmallPoolAllocator::kPool1Bytes);
    EXPECT_EQ(heap->GetPool1()->GetAlignment(), 16u);
    // Both pools' memory comes from the OS heap itself.
    EXPECT_TRUE(heap->Contains(heap->GetPool0()->GetNewestChunkFirstBlock()));
    heap->Free(small);
    heap->Free(big);
}

TEST(GameHeap, RequestsRouteBySizeAndFreeReturnsThemWhereTheyCameFrom) {
    auto heap = MakeGameHeap();
    struct Case {
        size_t size;
        Where where;
    };
    const Case cases[] = {{0, Where::Pool0},     {1, Where::Pool0},      {16, Where::Pool0},
                          {17, Where::Pool1},    {1000, Where::Pool1},   {2048, Where::Pool1},
                          {2049, Where::OSHeap}, {100000, Where::OSHeap}};
    for (const Case& c : cases) {
        void* block = heap->Alloc(c.size, kMemTagMisc);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(Owner(*heap, block), c.where) << "size " << c.size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
        EXPECT_GE(heap->GetBlockSize(block), c.size);
        EXPECT_TRUE(heap->IsAllocatedBlock(block));
        const uint32_t pool0Free = heap->GetPool0()->GetFreeCount();
        const size_t pool1InUse = heap->GetPool1()->GetBytesInUse();
        const int32_t osLive = heap->GetLiveBlockCount();
        heap->Free(block);
        EXPECT_FALSE(heap->IsAllocatedBlock(block)) << "size " << c.size;
        EXPECT_EQ(heap->GetPool0()->GetFreeCount(), pool0Free + (c.where == Where::Pool0));
        EXPECT_EQ(heap->GetPool1()->GetBytesInUse() < pool1InUse, c.where == Where::Pool1);
        EXPECT_EQ(heap->GetLiveBlockCount(), osLive - (c.where == Where::OSHeap));
    }
    // What stays live in the OS heap is the pools' own memory.
    EXPECT_EQ(heap->GetLiveBlockCount(), 2);
}

TEST(GameHeap, FullPoolZeroOverflowsIntoPoolOneWithOneDiagnostic) {
    auto heap = MakeGameHeap();
    AllocatorDiagnostics diagnostics;
    std::vector<void*> blocks;
    for (uint32_t i = 0; i < OSHeapWithSmallPoolAllocator::kPool0BlockCount; ++i) {
        blocks.push_back(heap->Alloc(16, kMemTagMisc));
        ASSERT_EQ(Owner(*heap, blocks.back()), Where::Pool0);
    }
    EXPECT_EQ(diagnostics.CountContaining("out of space"), 0u);
    void* overflow1 = heap->Alloc(16, kMemTagMisc);
    void* overflow2 = heap->Alloc(8, kMemTagMisc);
    EXPECT_EQ(Owner(*heap, overflow1), Where::Pool1);
    EXPECT_EQ(Owner(*heap, overflow2), Where::Pool1);
    ASSERT_EQ(diagnostics.CountContaining("out of space"), 1u);
    EXPECT_EQ(diagnostics.CountContaining("Small block allocator 0 is out of space.\n"), 1u);
    // A freed pool-0 block is used again before pool 1.
    heap->Free(blocks[5]);
    EXPECT_EQ(heap->Alloc(16, kMemTagMisc), blocks[5]);
}

TEST(GameHeap, FullPoolOneOverflowsIntoOSHeapWithOneDiagnostic) {
    auto heap = MakeGameHeap();
    AllocatorDiagnostics diagnostics;
    std::vector<void*> blocks;
    for (;;) {
        void* b = heap->Alloc(2000, kMemTagMisc);
        if (Owner(*heap, b) != Where::Pool1) {
            blocks.push_back(b);
            break;
        }
        blocks.push_back(b);
    }
    EXPECT_GT(blocks.size(), 4000u);
    EXPECT_EQ(Owner(*heap, heap->Alloc(2000, kMemTagMisc)), Where::OSHeap);
    ASSERT_EQ(diagnostics.CountContaining("Small block allocator 1 is out of space - tried alloc 2000, free space "), 1u);
    // After a release pool 1 serves again.
    heap->Free(blocks[3]);
    EXPECT_EQ(heap->Alloc(1500, kMemTagMisc), blocks[3]);
}

TEST(GameHeap, ReallocOfPoolZeroBlock) {
    auto heap = MakeGameHeap();
    auto freshBlock = [&] {
        auto* block = static_cast<uint8_t*>(heap->Alloc(16, kMemTagMisc));
        for (int i = 0; i < 16; ++i) block[i] = uint8_t(0xA0 + i);
        return block;
    };
    // Up to 16 bytes: the same block.
    uint8_t* block = freshBlock();
    EXPECT_EQ(heap->Realloc(block, 8), block);
    EXPECT_EQ(heap->Realloc(block, 16), block);
    // 0 or more than 16 bytes: a new block holding the first 16 bytes.
    for (size_t size : {size_t(0), size_t(100)}) {
        auto* moved = static_cast<uint8_t*>(heap->Realloc(block, size));
        ASSERT_NE(moved, block) << size;
        ASSERT_GE(heap->GetBlockSize(moved), 16u);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(moved[i], uint8_t(0xA0 + i));
        EXPECT_FALSE(heap->IsAllocatedBlock(block));
        block = freshBlock();
    }
}

TEST(GameHeap, ReallocOfFullPoolZeroBlockIntoTwelveBytesCopiesWhatFits) {
    auto heap = MakeGameHeap();
    std::vector<void*> blocks;
    for (uint32_t i = 0; i < OSHeapWithSmallPoolAllocator::kPool0BlockCount; ++i)
        blocks.push_back(heap->Alloc(16, kMemTagMisc));
    auto* full = static_cast<uint8_t*>(blocks[0]);
    std::memset(full, 0xAB, 16);
    // Pool 0 is full, so size 0 goes to pool 1: a 16-byte chunk with 12 usable bytes.
    const size_t topBefore = heap->GetPool1()->GetHeap()->GetTopSize();
    auto* moved = static_cast<uint8_t*>(heap->Realloc(full, 0));
    ASSERT_EQ(Owner(*heap, moved), Where::Pool1);
    EXPECT_EQ(heap->GetBlockSize(moved), 12u);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(moved[i], 0xAB);
    // The chunk behind it (pool 1's top) is untouched.
    EXPECT_EQ(heap->GetPool1()->GetHeap()->GetTopSize(), topBefore - 16);
    void* next = heap->Alloc(100, kMemTagMisc);
    EXPECT_TRUE(heap->GetPool1()->IsAllocatedBlock(next));
    EXPECT_TRUE(heap->GetPool1()->IsAllocatedBlock(moved));
}

TEST(GameHeap, ReallocOfPoolOneBlock) {
    auto heap = MakeGameHeap();
    auto* block = static_cast<uint8_t*>(heap->Alloc(1000, kMemTagMisc));
    const size_t usable = heap->GetBlockSize(block);
    for (size_t i = 0; i < usable; ++i) block[i] = uint8_t(i * 7);
    // Staying at 2048 or less: pool 1 answers.
    auto* grown = static_cast<uint8_t*>(heap->Realloc(block, 1800));
    ASSERT_EQ(Owner(*heap, grown), Where::Pool1);
    for (size_t i = 0; i < usable; ++i) ASSERT_EQ(grown[i], uint8_t(i * 7));
    // Past 2048: the OS heap, keeping every usable byte.
    const size_t grownUsable = heap->GetBlockSize(grown);
    for (size_t i = 0; i < grownUsable; ++i) grown[i] = uint8_t(i * 3);
    auto* large = static_cast<uint8_t*>(heap->Realloc(grown, 5000));
    ASSERT_EQ(Owner(*heap, large), Where::OSHeap);
    for (size_t i = 0; i < grownUsable; ++i) ASSERT_EQ(large[i], uint8_t(i * 3));
    EXPECT_FALSE(heap->IsAllocatedBlock(grown));
}

TEST(GameHeap, StatisticsFollowOSHeapBlocks) {
    auto heap = MakeGameHeap();
    EXPECT_EQ(heap->GetKind(), kAllocatorKindHeap);
    EXPECT_EQ(heap->GetAlignment(), 16u);
    EXPECT_EQ(heap->GetCapacity(), 64u << 20);
    EXPECT_EQ(heap->GetGranularity(), 4096u);
    AllocatorStats stats;
    heap->GetOverhead(&stats);
    EXPECT_EQ(stats.words[0], 4u);
    EXPECT_EQ(stats.words[1], 0u);
    const size_t before = heap->GetBytesInUse();
    void* a = heap->Alloc(5000, kMemTagMisc);
    EXPECT_EQ(heap->GetBytesInUse(), before + heap->GetBlockSize(a) + 4);
    EXPECT_EQ(heap->GetLargestFree(), heap->GetCapacity() - heap->GetTotalSize());
    void* r = heap->Realloc(a, 20000);
    EXPECT_EQ(heap->GetBytesInUse(), before + heap->GetBlockSize(r) + 4);
    EXPECT_EQ(heap->Realloc(r, size_t(1) << 35), nullptr);
    EXPECT_EQ(heap->GetBytesInUse(), before + heap->GetBlockSize(r) + 4);
    EXPECT_TRUE(heap->IsInsideAllocatedBlock(static_cast<uint8_t*>(r) + 100));
    heap->Free(r);
    EXPECT_EQ(heap->GetBytesInUse(), before);
    EXPECT_TRUE(heap->IsEmpty());
}

TEST(GameHeap, PrivateInstanceReturnsNullWhenOutOfMemory) {
    auto heap = MakeGameHeap();
    EXPECT_EQ(heap->Alloc(size_t(100) << 20, kMemTagMisc), nullptr);
    EXPECT_EQ(heap->AllocAligned(4096, size_t(100) << 20, kMemTagMisc), nullptr);
    EXPECT_NE(heap->Alloc(100, kMemTagMisc), nullptr);
}

TEST(GameHeap, PrivateInstanceIsSafeUnderConcurrentUse) {
    auto heap = MakeGameHeap();
    std::atomic<int> failures{0};
    auto worker = [&](unsigned seed) {
        std::mt19937 rng(seed);
        std::vector<std::pair<uint8_t*, size_t>> live;
        for (int i = 0; i < 20000; ++i) {
            if (live.size() < 64 && (rng() & 1)) {
                const size_t size = (rng() % 3 == 0) ? rng() % 6000 : rng() % 40;
                auto* b = static_cast<uint8_t*>(heap->Alloc(size, kMemTagMisc));
                std::memset(b, int(seed), size);
                live.emplace_back(b, size);
            } else if (!live.empty()) {
                auto [b, size] = live.back();
                live.pop_back();
                for (size_t k = 0; k < size; ++k)
                    if (b[k] != uint8_t(seed)) ++failures;
                heap->Free(b);
            }
        }
        for (auto [b, size] : live) heap->Free(b);
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t) threads.emplace_back(worker, t + 1);
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(heap->GetLiveBlockCount(), 2);  // the pools' own memory
    EXPECT_EQ(heap->GetPool1()->GetLiveBlockCount(), 0);
    EXPECT_EQ(heap->GetPool0()->GetFreeCount(), OSHeapWithSmallPoolAllocator::kPool0BlockCount);
}

TEST(GameHeap, DefaultAllocatorIsSafeWithBlocksFreedOnOtherThreads) {
    Allocator* heap = GetDefaultAllocator();
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    // Each thread hands its blocks to the next one to check and free.
    std::vector<std::vector<std::pair<uint8_t*, size_t>>> handoff(kThreads);
    std::vector<std::mutex> locks(kThreads);
    std::atomic<int> failures{0};
    auto worker = [&](int id) {
        std::mt19937 rng(id);
        for (int i = 0; i < kRounds; ++i) {
            const size_t size = (rng() % 4 == 0) ? rng() % 3000 : rng() % 24;
            auto* b = static_cast<uint8_t*>(heap->Alloc(size, kMemTagMisc));
            std::memset(b, id + 1, size);
            {
                std::lock_guard<std::mutex> hold(locks[(id + 1) % kThreads]);
                handoff[(id + 1) % kThreads].emplace_back(b, size);
            }
            if (i % 16 == 0) {
                std::vector<std::pair<uint8_t*, size_t>> mine;
                {
                    std::lock_guard<std::mutex> hold(locks[id]);
                    mine.swap(handoff[id]);
                }
                const uint8_t expected = uint8_t((id + kThreads - 1) % kThreads + 1);
                for (auto [p, n] : mine) {
                    for (size_t k = 0; k < n; ++k)
                        if (p[k] != expected) ++failures;
                    heap->Free(p);
                }
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(worker, t);
    for (auto& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t)
        for (auto [p, n] : handoff[t]) heap->Free(p);
    EXPECT_EQ(failures.load(), 0);
}

TEST(GameHeap, ThreadCacheGivesBlocksBackWhenItsThreadEnds) {
    auto* heap = static_cast<OSHeapWithSmallPoolAllocator*>(AllocGlobals::Get()->m_gameHeapAllocator);
    heap->ReleaseThreadCache();
    std::thread([&] {
        void* warm = heap->Alloc(8, kMemTagMisc);  // makes sure the pools exist
        heap->Free(warm);
    }).join();
    const size_t freeBefore = heap->GetUsage().pool0FreeBlocks;
    std::thread([&] {
        std::vector<void*> blocks;
        for (int i = 0; i < 200; ++i) blocks.push_back(heap->Alloc(8, kMemTagMisc));
        for (void* b : blocks) heap->Free(b);  // held by this thread's cache
    }).join();
    // Everything the thread took is back (thread start-up blocks may add a few).
    EXPECT_GE(heap->GetUsage().pool0FreeBlocks, freeBefore);
}

TEST(GameHeap, ThreadCacheGivesPoolOneBlocksBackWhenItsThreadEnds) {
    auto* heap = static_cast<OSHeapWithSmallPoolAllocator*>(AllocGlobals::Get()->m_gameHeapAllocator);
    heap->ReleaseThreadCache();
    std::thread([&] {
        void* warm = heap->Alloc(8, kMemTagMisc);
        heap->Free(warm);
    }).join();
    const size_t inUseBefore = heap->GetPool1()->GetBytesInUse();
    std::thread([&] {
        // More blocks of each size than the per-size caches hold, so most of
        // them wait to go back to the pool in batches.
        std::vector<void*> blocks;
        for (int i = 0; i < 600; ++i) blocks.push_back(heap->Alloc(200 + 300 * (i % 6), kMemTagMisc));
        for (void* b : blocks) heap->Free(b);
    }).join();
    EXPECT_LE(heap->GetPool1()->GetBytesInUse(), inUseBefore);
}


// What a leak report sees of the game heap: the blocks each part holds, counted
// by the parts' statistics and by walking them.
// What a leak report sees of the game heap: the blocks each part holds, counted
// by the parts' statistics and by walking them. Holds nothing of the heap's
// itself, so taking it changes nothing it counts.
struct HeapCensus {
    static constexpr int kMax = OSHeapWithSmallPoolAllocator::kMaxSmallArenas;
    int arenas = 0;
    int32_t osLive = 0;
    size_t pool0Free = 0;
    std::array<int32_t, kMax> arenaLive{};
    std::array<size_t, kMax> arenaBytes{};
    std::array<int32_t, kMax> arenaWalked{};

    static HeapCensus Take(OSHeapWithSmallPoolAllocator& heap) {
        heap.ReleaseThreadCache();  // the calling thread's cache holds nothing of what is counted
        HeapCensus c;
        c.osLive = heap.GetLiveBlockCount();
        c.pool0Free = heap.GetUsage().pool0FreeBlocks;
        c.arenas = heap.GetSmallArenaCount();
        for (int i = 0; i < c.arenas; ++i) {
            const MemHeapAllocator* arena = heap.GetSmallArena(i);
            c.arenaLive[i] = arena->GetLiveBlockCount();
            c.arenaBytes[i] = arena->GetBytesInUse();
            for (uintptr_t h = arena->NextBlock(0); h; h = arena->NextBlock(h)) ++c.arenaWalked[i];
        }
        return c;
    }
};

OSHeapWithSmallPoolAllocator& RegistryHeap() {
    return *static_cast<OSHeapWithSmallPoolAllocator*>(AllocGlobals::Get()->m_gameHeapAllocator);
}

// Lets a group of threads wait for one another.
class Gate {
public:
    explicit Gate(int count) : m_left(count) {}
    void ArriveAndWait() {
        std::unique_lock<std::mutex> hold(m_lock);
        if (--m_left == 0) m_open.notify_all();
        m_open.wait(hold, [&] { return m_left == 0; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_open;
    int m_left;
};

TEST(GameHeapThreads, BlocksFreedOnAnotherThreadGoBackToTheArenaTheyCameFromAndNothingLeaks) {
    OSHeapWithSmallPoolAllocator& heap = RegistryHeap();
    constexpr int kProducers = 3;
    constexpr int kBlocks = 3000;
    struct Block {
        uint8_t* p;
        size_t size;
        uint8_t fill;
    };
    const HeapCensus before = HeapCensus::Take(heap);
    int failures = 0;
    std::array<bool, OSHeapWithSmallPoolAllocator::kMaxSmallArenas> arenaUsed{};
    {
        std::vector<std::vector<Block>> made(kProducers);
        Gate allAllocated(kProducers + 1);
        Gate allFreed(kProducers + 1);
        std::vector<std::thread> producers;
        for (int t = 0; t < kProducers; ++t) {
            producers.emplace_back([&, t] {
                std::mt19937 rng(t + 11);
                for (int i = 0; i < kBlocks; ++i) {
                    // Every route: pool 0, the arenas and the OS heap.
                    const size_t size = i % 50 == 0 ? 5000 : (i % 7 == 0 ? 1 + rng() % 16 : 17 + rng() % 2032);
                    auto* p = static_cast<uint8_t*>(heap.Alloc(size, kMemTagMisc));
                    const uint8_t fill = uint8_t(t * 31 + i);
                    std::memset(p, fill, size);
                    made[t].push_back({p, size, fill});
                }
                // Alive until every block is gone, so each producer keeps its arena.
                allAllocated.ArriveAndWait();
                allFreed.ArriveAndWait();
            });
        }
        allAllocated.ArriveAndWait();
        std::thread consumer([&] {
            for (const auto& blocks : made) {
                for (const Block& b : blocks) {
                    for (size_t k = 0; k < b.size; ++k) failures += b.p[k] != b.fill;
                    for (int a = 0; a < heap.GetSmallArenaCount(); ++a)
                        if (heap.GetSmallArena(a)->Contains(b.p)) arenaUsed[a] = true;
                    heap.Free(b.p);
                }
            }
        });
        consumer.join();
        allFreed.ArriveAndWait();
        for (auto& t : producers) t.join();
    }
    EXPECT_EQ(failures, 0);
    // Producers that ran at once allocated from arenas of their own.
    EXPECT_GE(std::count(arenaUsed.begin(), arenaUsed.end(), true), 2);
    const HeapCensus after = HeapCensus::Take(heap);
    // Arenas made on the way keep their record and their memory as OS-heap blocks.
    EXPECT_EQ(after.osLive, before.osLive + (after.arenas - before.arenas) * 2);
    EXPECT_EQ(after.pool0Free, before.pool0Free);
    EXPECT_EQ(after.arenaLive, before.arenaLive);
    EXPECT_EQ(after.arenaBytes, before.arenaBytes);
    EXPECT_EQ(after.arenaWalked, before.arenaWalked);
    for (int i = 0; i < after.arenas; ++i) EXPECT_EQ(after.arenaWalked[i], after.arenaLive[i]) << "arena " << i;
}

TEST(GameHeapThreads, AThreadThatEndsHoldingCachedBlocksGivesBackEveryOne) {
    OSHeapWithSmallPoolAllocator& heap = RegistryHeap();
    // Makes sure the pools and an arena for a second thread exist before counting.
    std::thread([&] { heap.Free(heap.Alloc(100, kMemTagMisc)); }).join();
    const HeapCensus before = HeapCensus::Take(heap);
    int32_t heldAtExit = 0;
    std::thread([&] {
        std::vector<void*> blocks;
        // More than the caches keep of each route, so blocks end up in the
        // per-size caches, in the batch waiting to go back and in the pools.
        for (int i = 0; i < 4000; ++i) {
            const size_t size = i % 3 == 0 ? 8 : (i % 40 == 0 ? 4000 : 17 + (i * 37) % 2000);
            blocks.push_back(heap.Alloc(size, kMemTagMisc));
        }
        for (size_t i = 0; i < blocks.size(); i += 2) heap.Free(blocks[i]);
        for (size_t i = 1; i < blocks.size(); i += 2) heap.Free(blocks[i]);
        // A few more, freed one by one: they stay in the per-size caches.
        blocks.clear();
        for (int i = 0; i < 40; ++i) blocks.push_back(heap.Alloc(100 + 40 * i, kMemTagMisc));
        for (void* b : blocks) heap.Free(b);
        for (int i = 0; i < heap.GetSmallArenaCount(); ++i) heldAtExit += heap.GetSmallArena(i)->GetLiveBlockCount();
    }).join();
    const HeapCensus after = HeapCensus::Take(heap);
    int32_t liveBefore = 0;
    for (int i = 0; i < before.arenas; ++i) liveBefore += before.arenaLive[i];
    EXPECT_GT(heldAtExit, liveBefore) << "the thread ended with blocks in its caches";
    EXPECT_EQ(after.arenas, before.arenas) << "the ended thread's arena was reused";
    EXPECT_EQ(after.osLive, before.osLive);
    EXPECT_EQ(after.pool0Free, before.pool0Free);
    EXPECT_EQ(after.arenaLive, before.arenaLive);
    EXPECT_EQ(after.arenaBytes, before.arenaBytes);
    EXPECT_EQ(after.arenaWalked, before.arenaWalked);
}

TEST(GameHeapThreads, ThreadsThatComeAndGoShareTheArenasTheyLeave) {
    OSHeapWithSmallPoolAllocator& heap = RegistryHeap();
    std::thread([&] { heap.Free(heap.Alloc(100, kMemTagMisc)); }).join();
    const int arenas = heap.GetSmallArenaCount();
    for (int round = 0; round < 20; ++round) {
        std::thread([&] {
            std::vector<void*> blocks;
            for (int i = 0; i < 200; ++i) blocks.push_back(heap.Alloc(64 + i, kMemTagMisc));
            for (void* b : blocks) heap.Free(b);
        }).join();
    }
    EXPECT_EQ(heap.GetSmallArenaCount(), arenas);
    EXPECT_LE(heap.GetSmallArenaCount(), OSHeapWithSmallPoolAllocator::kMaxSmallArenas);
}

}  // namespace
}  // namespace qel
