// A unit's navigation data in its level record: the images and link groups
// lie inside the level or the level is refused, and a record that ends
// before the navigation block has none.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "data/objects/loaded_section.h"
#include "data/stream/level_record.h"
#include "datagen/level_writer.h"
#include "support/nav_kit_fixture.h"

namespace {

// Starts from the demo corridor and adds one link group of two points, a relocation and one jump
// helper. With a single group, 0 is the one valid link group index, which the jump helper case
// below relies on.
datagen::LevelSpec WithNavigation() {
    datagen::LevelSpec spec = datagen::DemoCorridorLevel();
    LevelNavLinkGroup group{};
    group.pointCount = 2;
    spec.navLinkGroups = {group};
    spec.navRelocation[2] = 5.0f;
    spec.jumpHelpers = {LevelJumpHelper{3, 0, 0, 0, 0}};
    return spec;
}

// Runs both demo units through the level check and then hands their image to the kit straight from
// the section's memory, without a copy made by the test.
TEST(NavLevelData, TheDemoUnitsCarryOneFloorGraphTheKitTakesInPlace) {
    for (const datagen::LevelSpec& spec : {datagen::DemoStartLevel(), datagen::DemoCorridorLevel()}) {
        LoadedSection section(datagen::BuildLevelSection(spec));
        std::string why;
        auto* level = section.As<LevelRecord>();
        ASSERT_TRUE(LevelRecord_Check(level, section.Size(), &why)) << why;
        const LevelList<LevelNavImage> images = LevelRecord_NavImages(level, section.Size());
        ASSERT_EQ(images.count, 1u);
        LevelNavImage& image = images.first.Get()[0];
        // The image is stored with handle -1, meaning it has not been added to the kit yet; adding
        // it gives a handle of 0 or more.
        EXPECT_EQ(image.handle, -1);
        // A new kit for each unit, so both graph counts start from nothing and must come out as 1
        // in both rounds.
        navtest::Kit kit;
        EXPECT_GE(NAVKIT_AddResource(image.image.Get(), image.size, nullptr, 0.0f, 0), 0);
        EXPECT_EQ(NAVKIT_GraphCount(), 1);
        EXPECT_EQ(NAVKIT_LayerGraphCount(0), 1);
        EXPECT_TRUE(kit.log.lines.empty());
    }
}

TEST(NavLevelData, ImagesAndLinkGroupsOutsideTheLevelAreRefused) {
    // One way to damage a good level and the message it must give. The texts are compared exactly,
    // so rewording a message of LevelRecord_Check means changing it here too.
    struct Case {
        const char* name;
        void (*spoil)(LevelRecord& level);
        const char* why;
    } const cases[] = {
        {"image count past the level", [](LevelRecord& l) { l.navImages.count = 100000; }, "navigation images outside the level"},
        {"image past the level",
         [](LevelRecord& l) { l.navImages.first.Get()[0].image = qel::Ref32<uint8_t>::FromOffset(l.navImages.first.Get()[0].image.Offset() + 1000000); },
         "navigation image outside the level"},
        {"image size past the level", [](LevelRecord& l) { l.navImages.first.Get()[0].size = 0x7FFFFFFF; },
         "navigation image outside the level"},
        {"link groups past the level", [](LevelRecord& l) { l.navLinkGroups.count = 0x10000000; },
         "navigation link groups outside the level"},
        {"jump helpers past the level", [](LevelRecord& l) { l.jumpHelpers.count = 0x10000000; },
         "jump helpers outside the level"},
        {"a jump helper naming a missing link group", [](LevelRecord& l) { l.jumpHelpers.first.Get()[0].linkGroup = 1; },
         "jump helper names a link group the level does not have"},
        {"an image over the record itself",
         [](LevelRecord& l) { l.navImages.first.Get()[0].image = qel::Ref32<uint8_t>(reinterpret_cast<uint8_t*>(&l)); },
         "records of the level share bytes"},
    };
    // Each case damages a freshly built section, so no damage carries over and the message belongs
    // to that one change.
    for (const Case& c : cases) {
        LoadedSection bad(datagen::BuildLevelSection(WithNavigation()));
        // The change is made to the built section in memory, after the writer has laid it out, so
        // the writer has no chance to correct or reject it.
        c.spoil(*bad.As<LevelRecord>());
        std::string why;
        EXPECT_FALSE(LevelRecord_Check(bad.As<LevelRecord>(), bad.Size(), &why)) << c.name;
        EXPECT_EQ(why, c.why) << c.name;
    }
    // The same level without damage passes, which shows that the refusals above come from the
    // changes and not from WithNavigation.
    LoadedSection good(datagen::BuildLevelSection(WithNavigation()));
    std::string why;
    ASSERT_TRUE(LevelRecord_Check(good.As<LevelRecord>(), good.Size(), &why)) << why;
    EXPECT_EQ(LevelRecord_NavLinkGroups(good.As<LevelRecord>(), good.Size()).count, 1u);
    EXPECT_EQ(good.As<LevelRecord>()->navRelocation[2], 5.0f);
    // The list accessors take the level size as well, since they return an empty list when the
    // record is too short to hold the navigation block.
    EXPECT_EQ(LevelRecord_JumpHelpers(good.As<LevelRecord>(), good.Size()).count, 1u);
}

TEST(NavLevelData, ARecordEndingBeforeTheNavigationBlockHasNone) {
    auto* older = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(sizeof(LevelRecord), qel::kMemTagMisc));
    // Bytes from navImages on stay 0xFF after the second memset. Code that read past the end of
    // the short record would see huge counts there rather than harmless zeros, and the check would
    // fail.
    std::memset(older, 0xFF, sizeof(LevelRecord));
    auto* level = reinterpret_cast<LevelRecord*>(older);
    std::memset(older, 0, offsetof(LevelRecord, navImages));
    level->version = kLevelRecordVersion;
    std::string why;
    // The size given ends exactly where the navigation block would start, so the record is
    // complete without it and the check passes.
    EXPECT_TRUE(LevelRecord_Check(level, offsetof(LevelRecord, navImages), &why)) << why;
    // One byte less than a full block still counts as no navigation: the block is taken whole or
    // not at all, and both lists then have count 0.
    EXPECT_FALSE(LevelRecord_HasNavigation(level, kLevelRecordNavigationEnd - 1));
    EXPECT_EQ(LevelRecord_NavImages(level, kLevelRecordNavigationEnd - 1).count, 0u);
    EXPECT_EQ(LevelRecord_NavLinkGroups(level, kLevelRecordNavigationEnd - 1).count, 0u);
    qel::GetDefaultAllocator()->Free(older);
}

}  // namespace
