// The registry's game heap as every container sees it: reallocation of nothing,
// the arena size setting, and (in AddressSanitizer builds) reports of reads and
// writes outside its blocks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "core/memory/arena.h"
#include "core/memory/game_heap.h"
#include "core/memory/ref32.h"

#if defined(__SANITIZE_ADDRESS__)
#define VEMRA_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEMRA_TEST_ASAN 1
#endif
#endif

namespace qel {
namespace {

OSHeapWithSmallPoolAllocator* DefaultHeap() { return static_cast<OSHeapWithSmallPoolAllocator*>(GetDefaultAllocator()); }

TEST(DefaultHeapDeathTest, ReallocOfNothingAllocatesWithoutHanging) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child gets 20 s: a heap that takes its own lock twice never answers,
    // and the watchdog's signal then fails the expectation.
    EXPECT_EXIT(
        {
            alarm(20);
            for (size_t size : {size_t{8}, size_t{100}, size_t{4000}, size_t{1} << 20}) {
                void* block = DefaultHeap()->Realloc(nullptr, size);
                if (!block || DefaultHeap()->GetBlockSize(block) < size) std::_Exit(1);
                std::memset(block, 0x5A, size);
                DefaultHeap()->Free(block);
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ArenaSetting, OnlyPlainNumbersRaiseTheArenaAndHugeOnesAreClamped) {
    constexpr size_t kDefault = size_t{256} << 20;
    constexpr size_t kMax = size_t{3840} << 20;
    struct Case {
        const char* text;
        size_t bytes;
    } cases[] = {
        {nullptr, kDefault},
        {"", kDefault},
        {"abc", kDefault},
        {"-1", kDefault},
        {"-4096", kDefault},
        {"+512", kDefault},
        {"512MB", kDefault},
        {"100", kDefault},  // only raises
        {"512", size_t{512} << 20},
        {" 1024 ", size_t{1024} << 20},
        {"3840", kMax},
        {"3841", kMax},
        {"17592186044416", kMax},           // 2^44: wrapped to 0 when shifted
        {"18446744073709551615", kMax},     // the largest 64-bit value
        {"99999999999999999999999999", kMax},
    };
    for (const Case& c : cases) EXPECT_EQ(ArenaReservationFromText(c.text), c.bytes) << (c.text ? c.text : "(null)");
}

#if defined(VEMRA_TEST_ASAN)

TEST(DefaultHeapPoisonDeathTest, ReadPastTheEndOfABlockIsReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto* block = static_cast<volatile uint8_t*>(GetDefaultAllocator()->Alloc(40, kMemTagMisc));
    block[39] = 1;  // the last byte asked for is usable
    EXPECT_DEATH((void)block[40], "use-after-poison");
    EXPECT_DEATH((void)block[-4], "use-after-poison");  // the chunk header
    GetDefaultAllocator()->Free(const_cast<uint8_t*>(block));
}

TEST(DefaultHeapPoisonDeathTest, UseAfterFreeIsReportedInEveryRoute) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (size_t size : {size_t{0}, size_t{12}, size_t{200}, size_t{3000}, size_t{1} << 20}) {
        auto* block = static_cast<volatile uint8_t*>(GetDefaultAllocator()->Alloc(size, kMemTagMisc));
        GetDefaultAllocator()->Free(const_cast<uint8_t*>(block));
        EXPECT_DEATH((void)block[0], "use-after-poison") << size;
    }
}

TEST(DefaultHeapPoison, BlocksKeepTheirSizeAndStayInTheArena) {
    Allocator* heap = GetDefaultAllocator();
    auto* block = static_cast<uint8_t*>(heap->Alloc(100, kMemTagMisc));
    EXPECT_EQ(heap->GetBlockSize(block), 100u);
    EXPECT_TRUE(ArenaContains(block));
    Ref32<uint8_t> ref(block);
    EXPECT_EQ(ref.Get(), block);
    std::memset(block, 7, 100);
    // Reallocation moves the bytes asked for, and the new red zone follows.
    auto* grown = static_cast<uint8_t*>(DefaultHeap()->Realloc(block, 300));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(heap->GetBlockSize(grown), 300u);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(grown[i], 7) << i;
    auto* shrunk = static_cast<uint8_t*>(DefaultHeap()->Realloc(grown, 10));
    EXPECT_EQ(heap->GetBlockSize(shrunk), 10u);
    EXPECT_EQ(shrunk[9], 7);
    heap->Free(shrunk);
}

#endif

}  // namespace
}  // namespace qel
