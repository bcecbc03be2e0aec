// Event table item handlers, the per-item value store and the condition
// program operations.
#include "anim/anim_tables.h"

#include <gtest/gtest.h>

#include "core/containers/rc_object.h"

namespace {

TEST(AnimEvent, ItemMarksFollowTheEventUnlessAConditionalEventLacksItsFlag) {
    AnimItem items[3];
    AnimProcessor processor;
    processor.items = items;
    processor.itemCount = 3;
    // Without kAnimEventApplies, events whose first field is 1 or 2 do nothing, while 0 and 3
    // still apply. Items 3 and -1 lie outside the array and belong to events that do not apply.
    struct Case {
        AnimEventRecord event;
        bool applies;
    } cases[] = {{{0, 0, 1}, true},   {{2, kAnimEventApplies, 2}, true}, {{2, 0, 0}, false},
                 {{1, 0, 3}, false},  {{1, 0, -1}, false},               {{3, 0, 0}, true}};
    for (const Case& c : cases) {
        // Starts with another bit set: 0x24 then shows that marking adds 0x20 and keeps 0x4, and
        // 0x4 after unmarking shows that 0x20 alone was cleared.
        for (AnimItem& item : items) item.flags = 0x4;
        EXPECT_EQ(AnimEvent_MarkItem(&processor, &c.event), c.applies) << &c - cases;
        for (int32_t i = 0; i < 3; ++i) {
            const bool marked = c.applies && i == c.event.item;
            EXPECT_EQ(items[i].flags, marked ? 0x24u : 0x4u) << &c - cases << "/" << i;
        }
        for (AnimItem& item : items) item.flags = 0x24;
        EXPECT_EQ(AnimEvent_UnmarkItem(&processor, &c.event), c.applies) << &c - cases;
        // Guards the index, as the events that do not apply include items 3 and -1.
        if (c.applies) {
            EXPECT_EQ(items[c.event.item].flags, 0x4u);
        }
    }
    EXPECT_FALSE(AnimEvent_MarkItem(nullptr, &cases[0].event));
    EXPECT_FALSE(AnimEvent_MarkItem(&processor, nullptr));

    // 0xFE has bit 0 alone clear and 0x01 has it alone set, so the answers depend on that bit. A
    // null pointer answers false.
    const uint8_t clear = 0xFE, set = 0x01;
    EXPECT_TRUE(AnimEvent_IsFlagBitClear(&clear));
    EXPECT_FALSE(AnimEvent_IsFlagBitClear(&set));
    EXPECT_FALSE(AnimEvent_IsFlagBitClear(nullptr));
}

TEST(AnimProcessor, FlaggedItemsAloneTakeTheValue) {
    // The last item has a second bit set, so the flag must be tested as a bit and not by equality.
    AnimItem items[3] = {{kAnimItemTakesValue, 1.0f}, {0x20, 2.0f}, {kAnimItemTakesValue | 0x20, 3.0f}};
    AnimProcessor processor;
    processor.items = items;
    processor.itemCount = 3;
    AnimProcessor_SetFlaggedItemValues(&processor, 9.0f);
    EXPECT_EQ(items[0].value, 9.0f);
    EXPECT_EQ(items[1].value, 2.0f);
    EXPECT_EQ(items[2].value, 9.0f);
    AnimProcessor_SetFlaggedItemValues(nullptr, 1.0f);
}

int g_released = 0;
// Counts destructions, which shows when the last reference is gone.
struct Held : qel::RCObject {
    ~Held() override { ++g_released; }
};

TEST(AnimCondition, StackOperationsResultSlotTimeRangeAndSlots) {
    AnimProcessor processor;
    processor.SetSectionTime(0, 5.0f);
    int target = 0;
    AnimConditionState state;
    state.processor = &processor;
    state.target = &target;

    EXPECT_FALSE(AnimCondition_PopResult(state)) << "nothing to pop";
    EXPECT_FALSE(state.resultSet);
    ASSERT_TRUE(AnimCondition_PushTarget(state));
    ASSERT_TRUE(AnimCondition_PopResult(state));
    EXPECT_TRUE(state.resultSet);
    EXPECT_EQ(state.result.pointer, &target);
    EXPECT_EQ(state.depth, 0);

    // The section's time is 5 and both bounds count as inside: 5 to 5 answers 1, 0 to 4.9 answers
    // 0. The playing case has to come last, because nothing stops the request it starts.
    struct Case {
        float lower, upper;
        bool requirePlaying, playing;
        float answer;
    } cases[] = {{4, 6, false, false, 1}, {5, 5, false, false, 1}, {6, 8, false, false, 0},
                 {0, 4.9f, false, false, 0}, {4, 6, true, false, 0}, {4, 6, true, true, 1}};
    for (const Case& c : cases) {
        if (c.playing) {
            processor.StartAnimRequest(0, 1, 0, 0);
            processor.SetSectionTime(0, 5.0f);
        }
        state.depth = 0;
        // The lower bound goes on first, so the upper one is on top. The operation takes both and
        // leaves one answer, hence depth 1.
        state.stack[state.depth++].number = c.lower;
        state.stack[state.depth++].number = c.upper;
        ASSERT_TRUE(AnimCondition_TimeInRange(state, c.requirePlaying));
        ASSERT_EQ(state.depth, 1);
        EXPECT_EQ(state.stack[0].number, c.answer) << &c - cases;
    }
    state.depth = 1;
    // With a bound missing it fails and takes nothing off the stack.
    EXPECT_FALSE(AnimCondition_TimeInRange(state, false)) << "one bound only";
    EXPECT_EQ(state.depth, 1);
    state.depth = AnimConditionState::kStackDepth;
    EXPECT_FALSE(AnimCondition_PushTarget(state)) << "full";

    g_released = 0;
    Held* held = new Held();
    // ReleaseSlot gives up this reference, which destroys the object, and clears the slot, so
    // releasing the slot again destroys nothing more.
    held->AddRef();
    state.slots[1] = held;
    EXPECT_TRUE(AnimCondition_ReleaseSlot(state, 1));
    EXPECT_EQ(g_released, 1);
    EXPECT_EQ(state.slots[1], nullptr);
    EXPECT_TRUE(AnimCondition_ReleaseSlot(state, 1)) << "an empty slot is fine";
    EXPECT_FALSE(AnimCondition_ReleaseSlot(state, AnimConditionState::kSlotCount));
    EXPECT_FALSE(AnimCondition_ReleaseSlot(state, -1));
    EXPECT_EQ(g_released, 1);
}

}  // namespace

TEST(AnimSetRemap, IndicesGoThroughTheGlobalRemapAndEverythingOutsideReadsZero) {
    const uint16_t remap[] = {2, 0xFFFF, 0, 9};
    const int32_t values[] = {10, 20, 30};
    const AnimSetValues set{values, 3};
    ANIM_SetValueRemapTable(remap, 4);
    // Index 0 maps to 2 and reads 30; index 2 maps to 0 and reads 10. Index 1 maps to 0xFFFF and 3
    // to 9, both past the three values, while 4 and -1 lie outside the remap table itself.
    struct Case {
        int32_t index, value;
    } cases[] = {{0, 30}, {1, 0}, {2, 10}, {3, 0}, {4, 0}, {-1, 0}};
    for (const Case& k : cases) EXPECT_EQ(AnimSet_GetRemappedValue(&set, k.index), k.value) << k.index;
    EXPECT_EQ(AnimSet_GetRemappedValue(nullptr, 0), 0);
    // Also takes the global table off remap, a local array, before that goes out of scope.
    ANIM_SetValueRemapTable(nullptr, 0);
    EXPECT_EQ(AnimSet_GetRemappedValue(&set, 0), 0) << "no table: every index maps to none";
}
