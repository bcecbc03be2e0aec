// The jump helpers: a "jumphelper" value resolves its unit and, for an index
// below the unit's count, its helper; switching goes by the helper's id
// through the loaded units' lists, never through what a value resolved.
#include <gtest/gtest.h>

#include <cstring>

#include "ai/jump_helpers.h"
#include "core/memory/allocator.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"

namespace {

// Borrows stream unit slot 6 for a loaded unit 41 whose level holds two helpers, with ids 5 and 9.
// The helpers' ids differ from their indices 0 and 1, so a mix-up of the two lookups shows.
class JumpHelpers : public ::testing::Test {
protected:
    void SetUp() override {
        level = static_cast<LevelRecord*>(qel::GetDefaultAllocator()->Alloc(sizeof(LevelRecord), qel::kMemTagMisc));
        // Zeroed first, so the lists and fields not set below read as empty.
        std::memset(level, 0, sizeof(LevelRecord));
        helpers = static_cast<LevelJumpHelper*>(qel::GetDefaultAllocator()->Alloc(2 * sizeof(LevelJumpHelper), qel::kMemTagMisc));
        std::memset(helpers, 0, 2 * sizeof(LevelJumpHelper));
        helpers[0] = {5, 0, -1, 0, 0};
        helpers[1] = {9, 0, -1, 1, 0};
        level->jumpHelpers.count = 2;
        level->jumpHelpers.first = qel::Ref32<LevelJumpHelper>(helpers);
        unit = STREAM_GetUnitSlot(6);
        // The whole slot is copied because it belongs to the global unit table, not to this test.
        saved = *unit;
        unit->unitId = 41;
        unit->loadState = kStreamUnitLoaded;
        unit->level = level;
        unit->levelSize = sizeof(LevelRecord);
    }
    // The slot gets its old record back before the level is freed, so the unit table does not keep
    // a pointer to freed memory.
    void TearDown() override {
        *unit = saved;
        qel::GetDefaultAllocator()->Free(helpers);
        qel::GetDefaultAllocator()->Free(level);
    }
    LevelRecord* level = nullptr;
    LevelJumpHelper* helpers = nullptr;
    StreamUnit* unit = nullptr;
    StreamUnit saved;
};

TEST_F(JumpHelpers, AValueResolvesOnlyAHelperBelowItsUnitsCount) {
    struct Case {
        uint32_t unitId, index;
        bool unit;
        int32_t helper;   // -1: none
    } cases[] = {{41, 0, true, 0}, {41, 1, true, 1}, {41, 2, true, -1}, {42, 0, false, -1}};
    for (const Case& c : cases) {
        NtJumpHelper value;
        // The unit id sits in the low 16 bits and the index above them: unit 41 with index 1 is 41
        // + 65536 = 65577.
        value.pair = c.unitId | (c.index << 16);
        value.Resolve();
        // Unit and helper resolve separately. For index 2 the unit is found but the helper stays
        // null, so a set unit slot does not promise a helper.
        EXPECT_EQ(value.unitSlot != 0, c.unit) << c.unitId << "/" << c.index;
        EXPECT_EQ(value.helper.Get(), c.helper < 0 ? nullptr : &helpers[c.helper]) << c.unitId << "/" << c.index;
    }
    // A record written before the list has no helpers.
    unit->levelSize = offsetof(LevelRecord, jumpHelpers);
    NtJumpHelper early;
    // Index 0 of unit 41, which resolved in the table above. Only the level's size has changed: it
    // now ends where the helper list would begin, so the list must not be read.
    early.pair = 41;
    early.Resolve();
    EXPECT_EQ(early.helper.Get(), nullptr);
}

TEST_F(JumpHelpers, SwitchingFindsTheHelperByIdAndDoesNothingForAnUnknownOne) {
    EXPECT_TRUE(JUMPHELPER_FindById(9, false));
    EXPECT_EQ(helpers[1].enabled, 0u);
    EXPECT_TRUE(JUMPHELPER_FindById(5, true));
    EXPECT_EQ(helpers[0].enabled, 1u);
    // No helper has id 7, so the call reports false and leaves both switches alone: one on, one
    // off, a sum of 1.
    EXPECT_FALSE(JUMPHELPER_FindById(7, true));
    EXPECT_EQ(helpers[0].enabled + helpers[1].enabled, 1u) << "nothing else switched";
    // The helpers are still in memory and still linked; the load state alone keeps them out of the
    // search.
    unit->loadState = 0;
    EXPECT_FALSE(JUMPHELPER_FindById(5, false)) << "a unit that is not loaded has no helpers to switch";
}

}  // namespace
