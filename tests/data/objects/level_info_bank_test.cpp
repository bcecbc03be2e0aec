// The level-info bank: the level set the demo builder writes is found through
// the bank's own-tables word, every count and reference is checked against
// the bank, and the shared readers answer 0 outside the set.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data/objects/level_info_bank.h"
#include "data/objects/object_definition.h"
#include "datagen/demo_data.h"
#include "datagen/level_info_writer.h"
#include "loaded_section.h"

namespace {

// Adds known values to the demo set for the tests to look for. The demo set must already have a
// first level with at least one part and two items, since they are indexed here.
datagen::LevelSetSpec TwoLevels() {
    datagen::LevelSetSpec spec = datagen::DemoLevelSet();
    // The first number of each hint is its text id; -1 is included to show that it is not turned
    // into the 0 given for a missing hint.
    spec.levels[0].hints = {{-1, 0, 7}, {12, 0, 9}};
    spec.levels[0].parts[0].pending = 1;
    spec.levels[0].items[1].objects = {{44, 1}, {45, 2}};
    spec.levels[0].menuKey = "yard";
    return spec;
}

// The installed set is a pointer into the bytes of m_loaded, not a copy. TearDown takes it out
// before the members are destroyed, so no reader is left with a freed section.
class LevelSetReaders : public ::testing::Test {
protected:
    void SetUp() override {
        m_section = datagen::BuildLevelInfoBankSection(1, TwoLevels());
        m_loaded = std::make_unique<LoadedSection>(m_section);
        std::string why;
        // The check returns the level set itself when it passes and null with a reason when it
        // fails, so its result can be installed directly.
        const LevelSetRecord* set = LevelInfoBank_Check(m_loaded->As<void>(), m_loaded->Size(), &why);
        ASSERT_NE(set, nullptr) << why;
        LevelSet_Install(0, set);
        // The readers take no bank argument; they answer from the set installed for the current
        // pack, so both calls are needed.
        ContentPack_SetCurrent(0);
    }
    void TearDown() override { LevelSet_Install(0, nullptr); }
    datagen::ResSectionSpec m_section;
    std::unique_ptr<LoadedSection> m_loaded;
};

TEST_F(LevelSetReaders, WrittenSetReadsBackAndAnswersNothingOutsideIt) {
    std::string why;
    ASSERT_TRUE(ObjectDefinition_Check(m_loaded->As<ObjectDefinition>(), m_loaded->Size(), &why)) << why;
    EXPECT_EQ(ContentPack_GetEntryCount(), 2);
    const LevelInfoRecord* one = LevelInfo_GetRecord(0);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->nameTextId, 6000);
    EXPECT_EQ(one->itemCount, 3);
    EXPECT_EQ(one->items.Get()[1].objects.count, 2u);
    EXPECT_EQ(one->items.Get()[1].objects.entries.Get()[1].object, 45);
    EXPECT_EQ(ContentPack_GetRowItemValue(0, 0), 3u);
    EXPECT_EQ(ContentPack_GetRowItemByte(0, 0), 1);
    EXPECT_EQ(LevelInfo_GetSubEntryCount(0), 1);
    // A text id stored as -1 stays -1.
    EXPECT_EQ(ContentPack_GetRowHintTextId(0, 0), -1);
    EXPECT_EQ(ContentPack_GetRowHintTextId(0, 1), 12);
    EXPECT_EQ(LevelInfo_GetOrderEntry(0), 0);
    EXPECT_EQ(LevelInfo_GetOrderEntry(1), 1);
    struct Case {
        // Level 2 is one past the last level and -1 lies below the first. The pairs {0, 1}, {0,
        // -1} and {1, 0} have a valid level but an entry it does not hold.
        int32_t level, entry;
    } outside[] = {{2, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 0}};
    for (const Case& c : outside) {
        EXPECT_EQ(ContentPack_GetRowItemValue(c.level, c.entry), 0u) << c.level << "/" << c.entry;
        EXPECT_EQ(ContentPack_GetRowItemByte(c.level, c.entry), 0) << c.level << "/" << c.entry;
    }
    // Level 0 has two hints, so index 2 is past them and gives 0, while a stored -1 came back as
    // -1 above.
    EXPECT_EQ(ContentPack_GetRowHintTextId(0, 2), 0);
    EXPECT_EQ(ContentPack_GetRowHintTextId(2, 0), 0);
    EXPECT_EQ(LevelInfo_GetRecord(2), nullptr);
    EXPECT_EQ(LevelInfo_GetSubEntryCount(-3), 0);
    // Outside the set the answer is -1 here, because 0 is a real level.
    EXPECT_EQ(LevelInfo_GetOrderEntry(2), -1);
    EXPECT_EQ(LevelInfo_GetOrderEntry(-1), -1);
    EXPECT_EQ(LevelInfo_FindInLevelSetList(1), 1);
    EXPECT_EQ(LevelInfo_FindInLevelSetList(0), 0);
    for (int32_t absent : {2, -1, 1 << 20}) EXPECT_EQ(LevelInfo_FindInLevelSetList(absent), -1) << absent;
    // Another pack's set is not the current one.
    ContentPack_SetCurrent(2);
    // No set was installed for pack 2, so the same calls that answered above now find nothing.
    // SetUp selects pack 0 again for the next test.
    EXPECT_EQ(ContentPack_GetEntryCount(), 0);
    EXPECT_EQ(LevelInfo_GetRecord(0), nullptr);
    EXPECT_EQ(LevelInfo_FindInLevelSetList(0), -1);
}

// A level's menu key word reads back whole; a level without one has none.
TEST_F(LevelSetReaders, TheMenuKeyWordReadsBack) {
    const LevelSetRecord* set = LevelSet_Get(0);
    ASSERT_NE(set, nullptr);
    ASSERT_GE(set->count, 2);
    EXPECT_STREQ(set->levels.Get()[0].menuKey.Get(), "yard");
    EXPECT_TRUE(set->levels.Get()[1].menuKey.IsNull());
}

TEST(ContentPackOffset, PacksOneToThreeShiftTheProgressEntry) {
    // Pack 1 adds 15, pack 2 adds 20 and pack 3 adds 25, so level 3 gives 18, 23 and 28. Packs 4
    // and -1 add nothing. A negative result becomes 0: level -30 in pack 1 would be -15.
    struct Case {
        int32_t level, pack, entry;
    } cases[] = {{3, 0, 3}, {3, 1, 18}, {3, 2, 23}, {3, 3, 28}, {3, 4, 3}, {3, -1, 3}, {-30, 1, 0}, {-1, 0, 0}};
    for (const Case& c : cases) EXPECT_EQ(ContentPack_OffsetIndex(c.level, c.pack), c.entry) << c.level << "/" << c.pack;
}

// Each count or reference that leaves the bank is refused before anything
// reads the set.
TEST(LevelInfoBankCheck, CountsAndReferencesOutsideTheBankAreRefused) {
    const datagen::ResSectionSpec section = datagen::BuildLevelInfoBankSection(1, TwoLevels());
    {
        // Drops all but the first 100 bytes, too few for the definition that has to be read before
        // the level set can be found.
        LoadedSection cut(section, section.data.size() - 100);
        std::string why;
        EXPECT_EQ(LevelInfoBank_Check(cut.As<void>(), cut.Size(), &why), nullptr);
        EXPECT_EQ(why, "too short for its object definition");
    }
    struct Case {
        const char* what;
        // Each case either raises one count while its reference stays good, or points one
        // reference at arena offset 4, away from the bank.
        void (*spoil)(LevelSetRecord* set);
        const char* why;
    } cases[] = {
        {"level count", [](LevelSetRecord* s) { s->count = 60000; }, "level records outside the bank"},
        {"order count", [](LevelSetRecord* s) { s->orderCount = 255; }, "level order outside the bank"},
        {"part count", [](LevelSetRecord* s) { s->levels.Get()[0].partCount = 5000; }, "level entries outside the bank"},
        {"hint count", [](LevelSetRecord* s) { s->levels.Get()[0].hintCount = 5000; }, "level entries outside the bank"},
        {"flags reference",
         [](LevelSetRecord* s) { s->levels.Get()[0].flags = qel::Ref32<LevelFlagEntry>::FromOffset(4); },
         "level entries outside the bank"},
        {"object list",
         [](LevelSetRecord* s) { s->levels.Get()[0].items.Get()[0].objects.count = 100000; },
         "object list outside the bank"},
        {"menu key", [](LevelSetRecord* s) { s->levels.Get()[0].menuKey = qel::Ref32<const char>::FromOffset(4); },
         "menu key outside the bank"},
    };
    for (const Case& c : cases) {
        LoadedSection s(section);
        // The own-tables word is an untyped reference; in this bank it leads to the level set.
        auto* set = static_cast<LevelSetRecord*>(s.As<ObjectDefinition>()->ownTables.Get());
        c.spoil(set);
        std::string why;
        EXPECT_EQ(LevelInfoBank_Check(s.As<void>(), s.Size(), &why), nullptr) << c.what;
        EXPECT_EQ(why, c.why) << c.what;
    }
    LoadedSection none(section);
    // A null own-tables word gets the same reason as a set that lies elsewhere.
    none.As<ObjectDefinition>()->ownTables = nullptr;
    std::string why;
    EXPECT_EQ(LevelInfoBank_Check(none.As<void>(), none.Size(), &why), nullptr);
    EXPECT_EQ(why, "level set outside the bank");
}

}  // namespace
