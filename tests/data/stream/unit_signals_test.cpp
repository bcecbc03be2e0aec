// A level's unit signals: the start unit's surface signal is found by its
// place and its id; a place past the list or a payload outside the level is
// refused, and a record that ends before the list has none.
#include <gtest/gtest.h>

#include <string>

#include "data/objects/loaded_section.h"
#include "data/stream/level_record.h"
#include "datagen/level_writer.h"

namespace {

TEST(UnitSignals, TheStartUnitsSurfaceSignalIsFoundByItsPlaceAndItsId) {
    LoadedSection section(datagen::BuildLevelSection(datagen::DemoStartLevel()));
    auto* level = section.As<LevelRecord>();
    std::string why;
    // The lookups below take the same size as this check, and it is an assert so that they only
    // run on a level that has passed.
    ASSERT_TRUE(LevelRecord_Check(level, section.Size(), &why)) << why;
    const LevelUnitSignal* surface = LevelRecord_SurfaceSignal(level, section.Size());
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->reverbPreset, 2);
    EXPECT_EQ(surface->unitLink, -1);
    // The pointers are compared, so the id has to lead to the very record in the level that the
    // place led to.
    EXPECT_EQ(LevelRecord_FindUnitSignal(level, section.Size(), datagen::kDemoSurfaceSignalId), surface);
    EXPECT_EQ(LevelRecord_EnterSignal(level, section.Size()), nullptr) << "none given";
    EXPECT_EQ(LevelRecord_FindUnitSignal(level, section.Size(), 1), nullptr) << "the stream signal has no actions";
    // The size given stops right where the unitSignals field begins. The bytes behind it are
    // intact, but the size alone decides that the list is not there.
    EXPECT_EQ(LevelRecord_SurfaceSignal(level, offsetof(LevelRecord, unitSignals)), nullptr) << "an older record";
}

TEST(UnitSignals, APlacePastTheListOrAPayloadOutsideTheLevelIsRefused) {
    struct Case {
        const char* what;
        void (*damage)(LevelRecord* level);
    };
    const Case cases[] = {
        {"surface place past the list", [](LevelRecord* level) { level->surfaceSignal = 2; }},
        {"enter place past the list", [](LevelRecord* level) { level->enterSignal = 0xFFFFFFFFu; }},
        {"payload outside", [](LevelRecord* level) {
             // The list hands out const entries, hence the cast to damage one in place. The new
             // offset lies far beyond the level's end.
             const_cast<LevelUnitSignal*>(level->unitSignals.first.Get())->payload =
                 qel::Ref32<const uint8_t>::FromOffset(0xFFFFFF00u);
         }},
        {"signals outside", [](LevelRecord* level) { level->unitSignals.count = 1u << 30; }},
    };
    for (const Case& c : cases) {
        // The section is built anew for each case, so one case's damage never reaches the next and
        // a refusal comes from that single fault.
        LoadedSection section(datagen::BuildLevelSection(datagen::DemoStartLevel()));
        auto* level = section.As<LevelRecord>();
        c.damage(level);
        std::string why;
        EXPECT_FALSE(LevelRecord_Check(level, section.Size(), &why)) << c.what;
    }
}

}  // namespace
