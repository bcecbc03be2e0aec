/*
 * Exercises two process-wide scratch allocators: a ring that hands out 16-byte-aligned slots and
 * starts again at its base when a request does not fit, and a stack whose bytes are given back by
 * count. The ring tests set the position first, because it is shared state that outlives a test.
 * The stack test expects an empty stack and leaves it empty again. Fatal overruns run in
 * death-test children, so the state they leave behind never reaches this process.
 */
#include "core/containers/scratch.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/fatal/fatal_error.h"

namespace qel {
namespace {

TEST(ScratchRing, RequestsAreRoundedToSixteenBytes) {
    ScratchRing_SetPosition(0);
    auto* a = static_cast<unsigned char*>(ScratchRing_Alloc(1));
    auto* b = static_cast<unsigned char*>(ScratchRing_Alloc(1));
    EXPECT_EQ(b - a, 16);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    // 17 bytes round up to 32, so this slot covers offsets 32 to 64 and the position ends at 64.
    EXPECT_EQ(ScratchRing_Alloc(17), b + 16);
    EXPECT_EQ(ScratchRing_Position(), 64u);
}

TEST(ScratchRing, WrapsToTheStartWhenARequestDoesNotFit) {
    // Offsets count from the ring's base. A position equal to the ring size is a legal state, left
    // by an exact fit; the wrap waits for the next request.
    struct Case {
        uint32_t position;
        size_t size;
        uint32_t resultOffset;
        uint32_t positionAfter;
    };
    // In the matrix row 48 bytes are left for a request of 64. The tail is skipped, not split,
    // because a caller gets one contiguous block.
    const Case cases[] = {
        {kScratchRingSize - 8, 16, 0, 16},                       // 8 bytes left: wraps
        {kScratchRingSize - 16, 16, kScratchRingSize - 16, kScratchRingSize},  // exactly fits
        {kScratchRingSize, 1, 0, 16},                            // full: wraps
        {kScratchRingSize - 48, 64, 0, 64},                      // a matrix wraps whole
        {0, kScratchRingSize, 0, kScratchRingSize},              // the whole ring
    };
    for (const Case& c : cases) {
        ScratchRing_SetPosition(c.position);
        void* p = ScratchRing_Alloc(c.size);
        EXPECT_EQ(static_cast<const unsigned char*>(p) - ScratchRing_Base(), c.resultOffset) << c.position;
        EXPECT_EQ(ScratchRing_Position(), c.positionAfter) << c.position;
    }
}

TEST(ScratchRing, FixedFormsFillTheirSlots) {
    ScratchRing_SetPosition(0);
    int target = 0;
    ScratchPair* pair = ScratchRing_AllocPair(&target, 7);
    EXPECT_EQ(pair->pointer, &target);
    EXPECT_EQ(pair->value, 7u);
    ScratchTriple* triple = ScratchRing_AllocTriple(&target, 1, 2);
    // The pair fills a single 16-byte slot, so the triple starts directly behind it.
    EXPECT_EQ(reinterpret_cast<unsigned char*>(triple) - reinterpret_cast<unsigned char*>(pair), 16);
    EXPECT_EQ(triple->b, 2u);
    ScratchQuad* quad = ScratchRing_AllocQuad(1, 2, 3, 4);
    EXPECT_EQ(quad->d, 4u);
    float* v3 = ScratchRing_AllocVector3(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(v3[2], 3.0f);
    const float v4[4] = {1, 2, 3, 4};
    EXPECT_EQ(ScratchRing_CopyVector4(v4)[3], 4.0f);
    // Differences are compared so that the earlier allocations need not be added up. This holds
    // because the test starts at 0 and stays far from the wrap.
    const uint32_t before = ScratchRing_Position();
    ScratchMessageData* msg = ScratchRing_AllocMessageData(0.5f, 1.5f, 3, &target, 4);
    EXPECT_EQ(ScratchRing_Position() - before, 32u);
    EXPECT_EQ(msg->pointer, &target);
    EXPECT_EQ(msg->d, 4);
    EXPECT_EQ(msg->b, 1.5f);

    float m[16];
    for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(i);
    const uint32_t beforeMatrix = ScratchRing_Position();
    EXPECT_EQ(ScratchRing_CopyMatrix(m)[15], 15.0f);
    EXPECT_EQ(ScratchRing_Position() - beforeMatrix, 64u);
    EXPECT_EQ(ScratchRing_CopyMatrix(nullptr), nullptr);
    EXPECT_EQ(ScratchRing_Position() - beforeMatrix, 64u) << "null takes no space";
}

TEST(ScratchRing, EventRecordsGetASlotTheirPointersFit) {
    ScratchRing_SetPosition(0);
    const float a[4] = {1, 2, 3, 4};
    const float b[4] = {5, 6, 7, 8};
    int data = 0;
    // The address of a local int serves as an instance pointer; the test only compares it and
    // never reads an Instance through it.
    auto* instance = reinterpret_cast<Instance*>(&data);
    InstanceEventData* e = InstanceEventData::CreateInScratch(instance, &data, a, b, -1, 9);
    // The record size is rounded up to the next multiple of 16: a size of 70, say, would give 85 /
    // 16 * 16 = 80. Using sizeof keeps the check right when the record's layout changes.
    EXPECT_EQ(ScratchRing_Position(), (sizeof(InstanceEventData) + 15) / 16 * 16);
    EXPECT_EQ(e->second[3], 8.0f);
    EXPECT_EQ(e->instance, instance);
    EXPECT_EQ(e->data, &data);
    EXPECT_EQ(e->a, -1);
    EXPECT_EQ(e->b, 9);
    // Null vectors are accepted and become zeros.
    InstanceEventData* zeros = InstanceEventData::CreateInScratch(nullptr, nullptr, nullptr, nullptr, 0, 0);
    EXPECT_EQ(zeros->first[0], 0.0f);

    // Init fills a record of the caller's, stale contents and all.
    InstanceEventData filled;
    std::memset(&filled, 0xAB, sizeof filled);
    auto* other = reinterpret_cast<Instance*>(&filled);
    // This form takes another instance instead of a value for b, so b must come out as 0. The 0xAB
    // fill exposes a field that Init forgets to write.
    InstanceEventData::Init(&filled, instance, &data, a, nullptr, 42, other);
    EXPECT_EQ(filled.first[0], a[0]);
    EXPECT_EQ(filled.second[2], 0.0f);
    EXPECT_EQ(filled.instance, instance);
    EXPECT_EQ(filled.other, other);
    EXPECT_EQ(filled.data, &data);
    EXPECT_EQ(filled.a, 42);
    EXPECT_EQ(filled.b, 0);
    // A null record must be ignored; the test passes here simply by getting past the call.
    InstanceEventData::Init(nullptr, instance, &data, a, b, 1, other);
}

TEST(ScratchStack, AllocationsAreReleasedLastInFirstOut) {
    // The checks below count from an empty stack, so there is no point in going on if something is
    // still allocated.
    ASSERT_EQ(ScratchStack_FreeBytes(), kScratchStackSize);
    auto* a = static_cast<unsigned char*>(ScratchStack_Alloc(100));
    auto* b = static_cast<unsigned char*>(ScratchStack_Alloc(50));
    // Unlike the ring, the stack does not round: 100 and 50 bytes take exactly 150.
    EXPECT_EQ(b - a, 100);
    EXPECT_EQ(ScratchStack_FreeBytes(), kScratchStackSize - 150);
    // Free takes a byte count and no pointer, so callers must give sizes back in the reverse order
    // of allocation.
    EXPECT_EQ(ScratchStack_Free(50), 50u);
    EXPECT_EQ(ScratchStack_Free(100), 100u);
    EXPECT_EQ(ScratchStack_FreeBytes(), kScratchStackSize);
    void* all = ScratchStack_Alloc(kScratchStackSize);
    EXPECT_EQ(all, a) << "the whole stack can be taken";
    ScratchStack_Free(kScratchStackSize);
}

TEST(ScratchDeath, OverrunsAreFatal) {
    EXPECT_EXIT(ScratchRing_Alloc(kScratchRingSize + 1), testing::ExitedWithCode(kFatalExitCodeMainThread),
                "Scratch ring request of 65537 bytes is larger than the ring");
    // After 65000 of 65536 bytes, 536 are left, too few for 600.
    EXPECT_EXIT(
        {
            ScratchStack_Alloc(65000);
            ScratchStack_Alloc(600);
        },
        testing::ExitedWithCode(kFatalExitCodeMainThread), "Scratch stack overflow: 600 bytes requested with 536 of 65536 free");
    // This child starts from the parent's empty stack, so only its own 10 bytes are in use.
    EXPECT_EXIT(
        {
            ScratchStack_Alloc(10);
            ScratchStack_Free(11);
        },
        testing::ExitedWithCode(kFatalExitCodeMainThread), "Scratch stack underflow: 11 bytes freed with only 10 in use");
}

}  // namespace
}  // namespace qel
