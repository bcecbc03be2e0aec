// Fixed-size and stack allocators, and the registry's fixed-allocator factory.
#include <gtest/gtest.h>

#include <vector>

#include "core/memory/allocator.h"
#include "core/memory/fixed_allocator.h"
#include "core/memory/heap_allocator.h"
#include "core/memory/stack_allocator.h"

namespace qel {
namespace {

TEST(FixedAllocator, BlockSizeAndAlignmentFollowTheRequest) {
    struct Case {
        uint32_t size, alignment;
        uint32_t blockSize, resultAlignment;
    };
    const Case cases[] = {
        {3, 0, 8, 8},        // below 8 becomes 8; a power of two below the default alignment takes its own
        {16, 0, 16, 16},     {176, 0, 176, 16}, {20, 0, 32, 16}, {12, 4, 12, 4},
        {10, 4, 12, 4},      {64, 32, 64, 32},  {100, 64, 128, 64},
    };
    for (const Case& c : cases) {
        FixedAllocator fixed(c.size, 4, 0, c.alignment);
        EXPECT_EQ(fixed.GetBlockSizeValue(), c.blockSize) << c.size << "/" << c.alignment;
        EXPECT_EQ(fixed.GetAlignment(), c.resultAlignment) << c.size << "/" << c.alignment;
        for (int i = 0; i < 4; ++i) {
            void* b = fixed.Alloc(c.size, kMemTagMisc);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % c.resultAlignment, 0u);
        }
    }
}

TEST(FixedAllocator, WithoutGrowthRunsOutAndReusesFreedBlock) {
    FixedAllocator fixed(176, 300, 0, 0);
    EXPECT_EQ(fixed.GetKind(), kAllocatorKindFixed);
    EXPECT_EQ(fixed.GetFreeBytes(), 300u * 176);
    std::vector<void*> blocks;
    for (int i = 0; i < 300; ++i) blocks.push_back(fixed.Alloc(176, kMemTagMisc));
    for (void* b : blocks) ASSERT_NE(b, nullptr);
    EXPECT_EQ(fixed.Alloc(176, kMemTagMisc), nullptr);
    EXPECT_EQ(fixed.GetFreeBytes(), 0u);
    fixed.Free(blocks[123]);
    EXPECT_EQ(fixed.Alloc(1, kMemTagMisc), blocks[123]);
    fixed.Free(nullptr);
    EXPECT_EQ(fixed.GetFreeCount(), 0u);
}

TEST(FixedAllocator, GrowsByItsGrowthCountWhenDry) {
    FixedAllocator fixed(16, 100, 100, 0);
    std::vector<void*> blocks;
    for (int i = 0; i < 100; ++i) blocks.push_back(fixed.Alloc(16, kMemTagMisc));
    const void* first = fixed.GetNewestChunkFirstBlock();
    void* grown = fixed.Alloc(16, kMemTagMisc);
    ASSERT_NE(grown, nullptr);
    EXPECT_NE(fixed.GetNewestChunkFirstBlock(), first);
    EXPECT_EQ(fixed.GetFreeBytes(), 99u * 16);
    EXPECT_TRUE(fixed.Contains(grown));
    EXPECT_TRUE(fixed.Contains(blocks[0]));
}

TEST(FixedAllocator, FreshChunkHandsOutAscendingAddresses) {
    FixedAllocator fixed(48, 50, 0, 16);
    uintptr_t last = 0;
    for (int i = 0; i < 50; ++i) {
        const auto b = reinterpret_cast<uintptr_t>(fixed.Alloc(48, kMemTagMisc));
        if (i) {
            EXPECT_EQ(b, last + 48);
        }
        last = b;
    }
}

TEST(FixedAllocator, RequestAboveBlockSizeFailsEvenWithFreeBlocks) {
    FixedAllocator fixed(16, 10, 10, 0);
    EXPECT_EQ(fixed.Alloc(17, kMemTagMisc), nullptr);
    EXPECT_EQ(fixed.GetFreeCount(), 10u);
}

TEST(FixedAllocator, IsAllocatedBlockOnlyForHandedOutBlockStarts) {
    FixedAllocator fixed(32, 8, 0, 0);
    void* a = fixed.Alloc(32, kMemTagMisc);
    void* b = fixed.Alloc(32, kMemTagMisc);
    fixed.Free(b);
    int outside = 0;
    EXPECT_TRUE(fixed.IsAllocatedBlock(a));
    EXPECT_FALSE(fixed.IsAllocatedBlock(b));
    EXPECT_FALSE(fixed.IsAllocatedBlock(static_cast<uint8_t*>(a) + 16));
    EXPECT_FALSE(fixed.IsAllocatedBlock(&outside));
    EXPECT_FALSE(fixed.IsInsideAllocatedBlock(a));  // it does not walk
}

TEST(FixedAllocator, WithoutInitialCountHoldsNothingUntilItGrows) {
    FixedAllocator fixed(24, 0, 4, 0);
    EXPECT_TRUE(fixed.IsEmpty());
    EXPECT_EQ(fixed.GetTotalSize(), 0u);
    ASSERT_NE(fixed.Alloc(24, kMemTagMisc), nullptr);
    EXPECT_FALSE(fixed.IsEmpty());
    EXPECT_GE(fixed.GetTotalSize(), 4u * fixed.GetBlockSizeValue());
}

TEST(FixedAllocator, ParentWithoutMemoryLeavesItUnchanged) {
    std::vector<uint8_t> memory(64 * 1024);
    MemHeapAllocator parent(memory.data(), memory.size(), 16);
    FixedAllocator fixed(64, 0, 10000, 0, &parent);  // a growth step larger than the parent
    EXPECT_EQ(fixed.Alloc(64, kMemTagMisc), nullptr);
    EXPECT_TRUE(fixed.IsEmpty());
    FixedAllocator small(64, 10, 0, 0, &parent);
    EXPECT_NE(small.Alloc(64, kMemTagMisc), nullptr);
}

TEST(FixedAllocator, ChunkHeaderLeavesRoomForLargerAlignment) {
    EXPECT_EQ(ChunkHeaderSizeFor(32, 16, 16), 32u);
    EXPECT_EQ(ChunkHeaderSizeFor(32, 8, 16), 32u);
    EXPECT_EQ(ChunkHeaderSizeFor(32, 64, 16), 32u + 48u);
    FixedAllocator fixed(128, 5, 0, 128);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(reinterpret_cast<uintptr_t>(fixed.Alloc(1, kMemTagMisc)) % 128, 0u);
}

TEST(CreateFixedAllocator, RoundsSizeAndDerivesAlignment) {
    struct Case {
        uint32_t size, maxAlignment;
        uint32_t blockSize, alignment;
    };
    const Case cases[] = {{10, 16, 12, 4}, {48, 8, 48, 8}, {64, 16, 64, 16}, {1, 16, 8, 4}, {24, 64, 24, 8}};
    for (const Case& c : cases) {
        FixedAllocator* fixed = AllocGlobals::Get()->CreateFixedAllocator(c.size, 2, 0, c.maxAlignment);
        ASSERT_NE(fixed, nullptr);
        EXPECT_EQ(fixed->GetBlockSizeValue(), c.blockSize) << c.size;
        EXPECT_EQ(fixed->GetAlignment(), c.alignment) << c.size;
    }
}

TEST(CreateFixedAllocator, KeepsWorkingPastTheStorageArea) {
    for (int i = 0; i < 80; ++i) {
        FixedAllocator* fixed = AllocGlobals::Get()->CreateFixedAllocator(32, 1, 0, 16);
        ASSERT_NE(fixed, nullptr);
        EXPECT_NE(fixed->Alloc(32, kMemTagMisc), nullptr);
    }
    EXPECT_LE(AllocGlobals::Get()->m_storageUsed, AllocGlobals::kStorageSize);
}

TEST(StackAllocator, BumpsByAlignmentUnits) {
    StackAllocator stack("Stack", 32752, 16368);
    EXPECT_EQ(stack.GetKind(), kAllocatorKindStack);
    EXPECT_TRUE(stack.IsEmpty());
    auto* zero = static_cast<uint8_t*>(stack.Alloc(0, kMemTagMisc));
    auto* a = static_cast<uint8_t*>(stack.Alloc(16, kMemTagMisc));
    auto* b = static_cast<uint8_t*>(stack.Alloc(16, kMemTagMisc));
    auto* c = static_cast<uint8_t*>(stack.Alloc(17, kMemTagMisc));
    auto* d = static_cast<uint8_t*>(stack.Alloc(1, kMemTagMisc));
    EXPECT_EQ(a - zero, 16);
    EXPECT_EQ(b - a, 16);
    EXPECT_EQ(d - c, 32);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(zero) % stack.GetAlignment(), 0u);
    EXPECT_TRUE(stack.Contains(c));
    EXPECT_FALSE(stack.Contains(d + 16));  // above the top
    EXPECT_FALSE(stack.IsAllocatedBlock(a));
    EXPECT_EQ(stack.GetBlockSize(a), 0u);
    stack.Free(a);
    EXPECT_FALSE(stack.IsEmpty());
}

TEST(StackAllocator, LargeRequestGetsABlockOfItsOwnSize) {
    StackAllocator stack("Stack", 32752, 16368);
    stack.Alloc(100, kMemTagMisc);
    auto* big = static_cast<uint8_t*>(stack.Alloc(100000, kMemTagMisc));
    ASSERT_NE(big, nullptr);
    big[99999] = 1;
    EXPECT_TRUE(stack.Contains(big + 99999));
    // The new block is full: the next request takes another growth block.
    auto* next = static_cast<uint8_t*>(stack.Alloc(16, kMemTagMisc));
    EXPECT_TRUE(next < big || next >= big + 100000);
    EXPECT_GE(stack.GetTotalSize(), 100000u + 16368u);
}

TEST(StackAllocator, WithoutGrowthCannotAllocate) {
    StackAllocator stack("Fixed", 0, 0);
    EXPECT_EQ(stack.Alloc(8, kMemTagMisc), nullptr);
    EXPECT_TRUE(stack.IsEmpty());
}

TEST(StackAllocator, RegistryStackHasItsSizes) {
    StackAllocator* stack = AllocGlobals::Get()->m_stackAllocator;
    ASSERT_NE(stack, nullptr);
    EXPECT_STREQ(stack->GetName(), "Stack");
    EXPECT_EQ(stack->GetFirstBlockSize(), 32752u);
    EXPECT_EQ(stack->GetGrowthSize(), 16368u);
    EXPECT_EQ(stack->GetAlignment(), GetDefaultAllocator()->GetAlignment());
}

}  // namespace
}  // namespace qel
