/*
 * Checks the figures of the streaming budget and the life of the two heaps built from it. The
 * heaps are reached through global getters, which return null until creation and again after
 * destruction. Their memory comes from the game heap, so its count of bytes in use, taken before
 * and after, shows whether all of it returned.
 */
#include "core/memory/stream_heaps.h"

#include <gtest/gtest.h>

#include "core/memory/game_heap.h"

namespace qel {
namespace {

// The high budget is twice the low one: 2 * 54000 = 108000.
TEST(StreamHeaps, BudgetFiguresAndSizes) {
    EXPECT_EQ(GetStreamHeapBudget(false), 4452576u);
    EXPECT_EQ(GetStreamHeapBudget(true), 12321952u);
    const StreamBudget& b = GetStreamBudget();
    EXPECT_EQ(b.budgetLow, 54000u);
    EXPECT_EQ(b.ringBufferBytes, 11904u);
    EXPECT_EQ(b.voiceBufferBytes, 288000u);
    EXPECT_EQ(b.streamBufferBytes, 299936u);
    EXPECT_EQ(b.budgetHigh, 108000u);
}

TEST(StreamHeaps, CreateServeAndDestroyGiveEverythingBack) {
    auto* gameHeap = static_cast<OSHeapWithSmallPoolAllocator*>(AllocGlobals::Get()->m_gameHeapAllocator);
    const size_t inUseBefore = gameHeap->GetBytesInUse();
    EXPECT_EQ(GetMultiplexStreamHeap(), nullptr);
    ASSERT_TRUE(CreateStreamHeaps());
    ASSERT_NE(GetMultiplexStreamHeap(), nullptr);
    ASSERT_NE(GetStreamBufferHeap(), nullptr);
    EXPECT_EQ(GetMultiplexStreamHeap()->GetCapacity(), kMultiplexStreamHeapBytes);
    EXPECT_EQ(GetStreamBufferHeap()->GetCapacity(), kStreamBufferHeapBytes);

    // Creating again keeps the heaps it has.
    MemHeapAllocator* buffers = GetStreamBufferHeap();
    EXPECT_TRUE(CreateStreamHeaps());
    EXPECT_EQ(GetStreamBufferHeap(), buffers);

    // One stream buffer per stream, 2048-aligned; the heap holds 40 of them.
    int streams = 0;
    // Allocates until the heap returns null, so the loop both measures the capacity and shows that
    // running out is not fatal here.
    while (void* b = buffers->Alloc(GetStreamBudget().streamBufferBytes, kMemTagMisc)) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 2048, 0u);
        ++streams;
    }
    EXPECT_EQ(streams, 40);
    void* ring = GetMultiplexStreamHeap()->Alloc(GetStreamBudget().ringBufferBytes, kMemTagMisc);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ring) % 2048, 0u);

    // The 40 buffers and the ring are still allocated. Destroying the heaps must return their
    // whole memory regardless.
    DestroyStreamHeaps();
    EXPECT_EQ(GetMultiplexStreamHeap(), nullptr);
    EXPECT_EQ(GetStreamBufferHeap(), nullptr);
    EXPECT_EQ(gameHeap->GetBytesInUse(), inUseBefore);
    DestroyStreamHeaps();  // nothing left to release
}

}  // namespace
}  // namespace qel
