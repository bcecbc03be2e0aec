// Family questions about objects and instances.
#include <gtest/gtest.h>

#include "core/tracker/game_tracker.h"
#include "data/objects/object_tracker.h"
#include "instance/record/instance.h"
#include "objects/family/family_queries.h"
#include "data/objects/object_data.h"

namespace {

// OBJECT_IsSpecialFamily can be satisfied in two ways: through family 47, which needs a matching
// tag, or through flag 0x4, which counts even when the tag is wrong.
TEST(FamilyQueries, FamilyNeedsTheTagAndTheIdentifier) {
    ObjectData data;
    data.familyId = 47;
    EXPECT_TRUE(OBJECT_HasFamily(&data, 47));
    EXPECT_FALSE(OBJECT_HasFamily(&data, 46));
    EXPECT_FALSE(OBJECT_HasFamily(nullptr, 47));
    Instance instance;
    instance.objectData = &data;
    EXPECT_TRUE(OBJECT_IsSpecialFamily(&instance));
    data.tag = 0xBEEF;   // not a family header
    EXPECT_FALSE(OBJECT_HasFamily(&data, 47));
    EXPECT_FALSE(OBJECT_IsSpecialFamily(&instance));
    data.flags = 0x4;
    EXPECT_TRUE(OBJECT_IsSpecialFamily(&instance));
}

TEST(FamilyQueries, DelayElapsedAfterNineTenthsOrWithNoTimeAtAll) {
    ObjectData data;
    data.delay = 30.0f;   // one second: 27 frames = 900 ms
    FamilyStampRecord stamp{1000};
    Instance instance;
    instance.objectData = &data;
    instance.familyData = &stamp;
    InstanceExtraBlock extra{&instance};
    instance.extra = &extra;
    const uint32_t saved = gGT.gameTimeMs;
    struct Case {
        uint32_t now;
        bool elapsed;
    } cases[] = {{1000, true}, {1500, false}, {1890, false}, {1934, true}, {999, true} /* wrapped: far past */};
    // The age is taken from the stamp of 1000: at 1890 it is 890 ms, short of 900, and at 1934 it
    // is 934. An age of exactly 0 counts as elapsed. At 999 the unsigned difference wraps to
    // 4294967295 ms and counts as long past.
    for (const Case& c : cases) {
        gGT.gameTimeMs = c.now;
        EXPECT_EQ(INSTANCE_FamilyDelayElapsed(&instance), c.elapsed) << c.now;
    }
    gGT.gameTimeMs = saved;
    instance.extra = nullptr;
    EXPECT_FALSE(INSTANCE_FamilyDelayElapsed(&instance));
}

TEST(FamilyQueries, SettingByteLandsInTheHeaderAndNullIsIgnored) {
    ObjectData data;
    data.flags = 0x5;
    // The flags and the tag share the header with the setting, so their unchanged values show that
    // the write does not spill over.
    OBJECT_SetSettingByte(&data, 0xA7);
    OBJECT_SetSettingByte(nullptr, 1);
    EXPECT_EQ(data.setting, 0xA7);
    EXPECT_EQ(data.flags, 0x5);
    EXPECT_EQ(data.tag, kObjectDataTag);
}

TEST(FamilyQueries, TestMaskFiltersDropsExcludedOnTriggerAndIsAlwaysMarked) {
    ObjectData data;
    data.flags = 0x4;
    // Borrows the tracker's last slot. The tracker is shared between tests, so the whole entry is
    // copied and put back at the end.
    ObjectTrackerEntry* entry = ObjectTracker_GetEntry(kObjectTrackerSize - 1);
    const ObjectTrackerEntry saved = *entry;
    entry->objectId = 4321;
    entry->state = kObjectStateLoaded;
    entry->objectData = &data;
    constexpr uint32_t kAll = kObjectTestLoaded | kObjectTestFamilyData | kObjectTestFlagBit2;
    struct Case {
        int32_t id;
        uint32_t filter, excluded, triggers, expected;
    } cases[] = {
        {4321, 0xFFFFFFFF, 0, 0, kAll | kObjectTestMarked},
        {4321, kObjectTestLoaded | kObjectTestFlagBit2, 0, 0, kObjectTestLoaded | kObjectTestFlagBit2 | kObjectTestMarked},
        {4321, kAll, kObjectTestFamilyData, kObjectTestFlagBit2, kObjectTestLoaded | kObjectTestFlagBit2 | kObjectTestMarked},
        // the trigger was filtered away: nothing is dropped
        {4321, kObjectTestLoaded | kObjectTestFamilyData, kObjectTestFamilyData, kObjectTestFlagBit2,
         kObjectTestLoaded | kObjectTestFamilyData | kObjectTestMarked},
        {4322, 0xFFFFFFFF, 0, 0, kObjectTestMarked},   // not loaded
        {0, 0xFFFFFFFF, 0, 0, kObjectTestMarked},
        {-7, 0xFFFFFFFF, 0, 0, kObjectTestMarked},
    };
    for (const Case& c : cases) {
        // The filter applies first, then the excluded bits are dropped if a trigger bit survived
        // it, and the mark is added last. In the third row flag bit 2 survives, so the family-data
        // bit goes; in the second row the filter leaves the mark out and it is still set.
        EXPECT_EQ(OBJECT_GetTestMask(c.id, c.filter, c.excluded, c.triggers), c.expected)
            << c.id << " " << c.filter << " " << c.excluded << " " << c.triggers;
    }
    *entry = saved;
}

}  // namespace
