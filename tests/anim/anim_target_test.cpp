// Anim targets: a random target applies one of its entries once; a target
// frees what it still holds.
#include "anim/anim_target.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/memory/allocator.h"

namespace {

std::vector<int32_t> g_applied;

void* Entry(int32_t value) {
    auto* block = static_cast<int32_t*>(qel::GetDefaultAllocator()->Alloc(sizeof(int32_t), qel::kMemTagMisc));
    *block = value;
    return block;
}

TEST(AnimTargetTest, ARandomTargetAppliesOneEntryOnceAndTargetsFreeTheirEntries) {
    ANIM_SetTargetEntryRoutine([](AnimProcessor*, const void* entry) { g_applied.push_back(*static_cast<const int32_t*>(entry)); });
    qel::RandomTarget target;
    for (int32_t v : {10, 20, 30}) target.entries.Append(Entry(v));
    target.Apply(nullptr);
    ASSERT_EQ(g_applied.size(), 1u);
    EXPECT_TRUE(g_applied[0] == 10 || g_applied[0] == 20 || g_applied[0] == 30);
    EXPECT_EQ(target.entries.Count(), 0) << "empty afterwards";
    EXPECT_GT(target.entries.Capacity(), 0) << "the storage stays";
    target.Apply(nullptr);
    EXPECT_EQ(g_applied.size(), 1u) << "a second apply does nothing";

    // Without a routine the entry is dropped, still once.
    ANIM_SetTargetEntryRoutine(nullptr);
    target.entries.Append(Entry(40));
    target.Apply(nullptr);
    EXPECT_EQ(target.entries.Count(), 0);

    // A target destroyed with entries frees them (the leak check sees any left).
    auto* plain = new qel::AnimTarget;
    plain->entries.Append(Entry(1));
    plain->entries.Append(Entry(2));
    plain->Apply(nullptr);
    EXPECT_EQ(plain->entries.Count(), 2) << "the base target applies nothing";
    delete plain;
    EXPECT_EQ(qel::AnimTarget_Empty().entries.Count(), 0);
}

}  // namespace
