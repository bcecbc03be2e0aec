// The player's entry routine for random anim targets: installed with the
// player class handlers, walking an entry's step records by its count.
#include "game/player/player_anim_steps.h"

#include <gtest/gtest.h>

#include <cstring>

#include "anim/anim_component.h"
#include "anim/anim_target.h"
#include "core/memory/allocator.h"
#include "game/player/player_setup.h"

namespace {

// An entry block sized exactly for its records, as a target holds it.
void* Entry(int32_t count, int32_t records) {
    // The block ends right behind its last record, so a routine that walks one record too far
    // leaves the allocation and does not read harmless padding.
    const size_t size = sizeof(AnimStepEntry) + sizeof(AnimStepRecord) * static_cast<size_t>(records);
    void* block = qel::GetDefaultAllocator()->Alloc(size, qel::kMemTagMisc);
    std::memset(block, 0, size);
    static_cast<AnimStepEntry*>(block)->count = count;
    return block;
}

TEST(PlayerAnimSteps, TheClassHandlersInstallTheRoutineAndARandomTargetAppliesOneEntryThroughIt) {
    // Cleared first, so that a routine found afterwards can only have come from the class
    // handlers.
    ANIM_SetTargetEntryRoutine(nullptr);
    PLAYER_InstallClassHandlers();
    ASSERT_EQ(ANIM_GetTargetEntryRoutine(), &ApplyAnimStepRecords);

    AnimProcessor processor;
    qel::RandomTarget target;
    // The blocks pass to the target, whose Apply frees the ones it did not pick as well.
    for (int32_t n : {1, 2, 3}) target.entries.Append(Entry(n, n));
    target.Apply(&processor);
    EXPECT_EQ(target.entries.Count(), 0) << "one entry applied, then all freed";
    // The target is empty now, and applying it again must simply do nothing.
    target.Apply(&processor);
    EXPECT_EQ(target.entries.Count(), 0);
    ANIM_SetTargetEntryRoutine(nullptr);
}

TEST(PlayerAnimSteps, AnEntryAppliesExactlyItsCountOfRecords) {
    AnimProcessor processor;
    struct Case {
        int32_t count;
        int32_t expected;
    };
    for (const Case& c : {Case{3, 3}, Case{1, 1}, Case{0, 0}, Case{-4, 0}}) {
        // A count of -4 gets a block without records. Used as the size, the negative number would
        // turn into a huge unsigned one.
        void* block = Entry(c.count, c.count > 0 ? c.count : 0);
        EXPECT_EQ(PLAYER_ApplyAnimStepEntry(&processor, static_cast<const AnimStepEntry*>(block)), c.expected)
            << "count " << c.count;
        // Without a processor the result is 0 even for a count of 3.
        EXPECT_EQ(PLAYER_ApplyAnimStepEntry(nullptr, static_cast<const AnimStepEntry*>(block)), 0);
        qel::GetDefaultAllocator()->Free(block);
    }
    EXPECT_EQ(PLAYER_ApplyAnimStepEntry(&processor, nullptr), 0);
}

}  // namespace
