/*
 * Holds the catalogue of debug channels that register at program start against a table in slot
 * order: name, parent and effective level. The later tests add channels to the same process-wide
 * registry, first right behind the catalogue and then until no slot is free. Since exact slots and
 * counts are expected, each test's channels must unregister when it ends.
 */
#include "core/debug/debug_channels.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using qel::DebugChannel;
using qel::DebugChannelAt;
using qel::DebugChannelLevel;

namespace {

// Parents are compared by name. An empty string therefore means the root channel, which has an
// empty name and sits in slot 25, while nullptr means no parent at all.
struct CatalogueEntry {
    const char* name;
    const char* parent;  // nullptr: no parent
    // A channel's own level wins over the inherited one: ScriptDebugger has 1 although its parent
    // ScriptOptional has 2.
    int level;           // effective level once every channel has registered
};

// Slot 1 first: the order in which the channels register.
const CatalogueEntry kCatalogue[] = {
    {"IKBlend", "", 1},
    {"IKSystem", "", 1},
    {"Cine", "", 1},
    {"Planner", "", 1},
    {"qelMovie", "", 1},
    {"Multicore", "", 1},
    {"ScriptLog", "ScriptCritical", 1},
    {"MultibodySystem", "", 1},
    {"CONTACTMANAGER", "", 2},
    {"Render", nullptr, 1},
    {"Resource", "", 1},
    {"qelScriptSection", "", 2},
    {"Save", "", 1},
    {"SceneLayer", "", 1},
    {"ScriptCritical", "", 1},
    {"ScriptOptional", "", 2},
    {"ScriptRemove", "", 2},
    {"ScriptBuildTiming", "", 2},
    {"ScriptDtpStructCreated", "", 2},
    {"ScriptDtpStructIgnored", "", 2},
    {"ScriptDebugger", "ScriptOptional", 1},
    {"MultiplexStream", "Sound", 1},
    {"Sound", "", 1},
    {"Allocator", "", 1},
    {"", nullptr, 1},
    {"CellPrediction", "SceneLayer", 1},
    {"Instance", "", 1},
    {"IntroDepsManager", "", 1},
    {"Markup", "", 1},
    {"Stream", "", 1},
    {"WayPoints", "", 1},
    {"Steam-Leaderboards", nullptr, 1},
    {"OnlineMP", "", 1},
    {"ReuseBuffer", "", 1},
    {"SplineVehicle", "", 1},
    {"PCAchievements", nullptr, 1},
    {"PCSAVE", nullptr, 1},
    {"Inventory", "", 1},
    {"Steering", "", 1},
    {"MarkUpDet", "", 1},
    {"MarkUpDetPotTarget", "MarkUpDet", 1},
    {"MarkUpDetSearch", "MarkUpDet", 1},
    {"MarkUpDetTests", "MarkUpDet", 1},
    {"MarkUpDetQuery", "MarkUpDet", 1},
    {"MarkUpDetHeuristics", "MarkUpDet", 1},
    {"Ladder", "StateControl", 1},
    {"Ledge", "StateControl", 1},
    {"Perch", "StateControl", 1},
    {"Pillar", "StateControl", 1},
    {"WallJump", "StateControl", 1},
    {"StateControl", "", 1},
    {"SC State", "StateControl", 1},
    {"SC Transition", "StateControl", 1},
    {"SC Property", "SC State", 1},
    {"SC Activity", "SC State", 1},
    {"SC Condition", "SC Transition", 1},
    {"SC EnumTree", "StateControl", 1},
    {"AsyncTaskMgr", "", 1},
    {"UILOG", "", 1},
    {"camera", "", 1},
};
// A channel added without a row here, or a row without a channel, stops the build before the loop
// below can run past the table.
static_assert(sizeof kCatalogue / sizeof kCatalogue[0] == kDebugChannelCatalogueSize);

TEST(DebugChannelCatalogue, EveryChannelHasItsSlotParentAndEffectiveLevel) {
    for (int32_t slot = 1; slot <= kDebugChannelCatalogueSize; ++slot) {
        // Slots count from 1 and the array from 0.
        const CatalogueEntry& expected = kCatalogue[slot - 1];
        SCOPED_TRACE(std::string("slot ") + std::to_string(slot) + " \"" + expected.name + "\"");
        const DebugChannel* channel = DebugChannelAt(slot);
        ASSERT_NE(channel, nullptr);
        EXPECT_STREQ(channel->m_name, expected.name);
        EXPECT_EQ(channel->m_index, slot);
        // The parent may sit in a later slot than its child: ScriptLog in slot 7 hangs under
        // ScriptCritical in slot 15. The links are therefore checked only now, when all of the
        // catalogue has registered.
        if (expected.parent == nullptr) {
            EXPECT_EQ(channel->m_parent, nullptr);
        } else {
            // ASSERT ends the test here, because the next line reads through the pointer.
            ASSERT_NE(channel->m_parent, nullptr);
            EXPECT_STREQ(channel->m_parent->m_name, expected.parent);
        }
        EXPECT_EQ(DebugChannelLevel(slot), expected.level);
    }
}

TEST(DebugChannelCatalogue, NoOtherSlotHoldsALevel) {
    EXPECT_EQ(qel::DebugChannelCount(), kDebugChannelCatalogueSize);
    // The catalogue starts at slot 1; slot 0 stays empty until the registry wraps.
    EXPECT_EQ(DebugChannelAt(0), nullptr);
    EXPECT_EQ(DebugChannelLevel(0), 0);
    // A channel left registered by another test would show up here as well.
    for (int32_t slot = kDebugChannelCatalogueSize + 1; slot < qel::kDebugChannelSlots; ++slot) {
        EXPECT_EQ(DebugChannelAt(slot), nullptr) << slot;
        EXPECT_EQ(DebugChannelLevel(slot), 0) << slot;
    }
}

TEST(DebugChannelCatalogue, ExternsNameTheCatalogueChannels) {
    // 25 and 59 are the positions of the root and UILOG in the table above, so moving a row
    // changes them.
    EXPECT_EQ(g_dcRoot.m_index, 25);
    EXPECT_STREQ(g_dcRoot.m_name, "");
    EXPECT_EQ(g_dcAllocator.m_parent, &g_dcRoot);
    EXPECT_EQ(g_dcSCCondition.m_parent, &g_dcSCTransition);
    EXPECT_EQ(g_dcUILog.m_index, 59);
}

TEST(DebugChannel, NewChannelsTakeTheNextSlotsAfterTheCatalogue) {
    DebugChannel a("A", &g_dcRoot, 0);
    DebugChannel b("B", &a, 4);
    DebugChannel c("C", &b, 0);
    EXPECT_EQ(a.m_index, kDebugChannelCatalogueSize + 1);
    EXPECT_EQ(b.m_index, kDebugChannelCatalogueSize + 2);
    EXPECT_EQ(c.m_index, kDebugChannelCatalogueSize + 3);
    EXPECT_EQ(DebugChannelLevel(a.m_index), 1) << "inherits the root's level";
    EXPECT_EQ(DebugChannelLevel(b.m_index), 4) << "its own level wins over the parent's";
    // The nearest level counts: c takes the 4 of b, not the root's 1.
    EXPECT_EQ(DebugChannelLevel(c.m_index), 4);
}

TEST(DebugChannel, AFullRegistryLeavesFurtherChannelsSilentAndWrapsToSlotZero) {
    // The registry keeps the address of each channel, so the channels live on the heap, where they
    // stay put while the vector grows.
    std::vector<std::unique_ptr<DebugChannel>> filler;
    while (qel::DebugChannelCount() < qel::kDebugChannelSlots)
        filler.push_back(std::make_unique<DebugChannel>("filler", nullptr, 1));
    EXPECT_EQ(filler.back()->m_index, 0) << "the last free slot after the wrap is slot 0";

    DebugChannel overflow("overflow", nullptr, 3);
    // With no slot free the channel gets index -1, and asking whether that index is enabled must
    // still work and say no.
    EXPECT_EQ(overflow.m_index, -1);
    EXPECT_EQ(qel::DebugChannelCount(), qel::kDebugChannelSlots);
    EXPECT_FALSE(qel::DebugChannelEnabled(overflow.m_index));
    // The channel that found no room has not pushed out any of the others.
    for (const auto& f : filler) EXPECT_EQ(DebugChannelAt(f->m_index), f.get());

    // Freeing one slot lets the next channel take it.
    const int32_t freed = filler[10]->m_index;
    // Destroying the channel frees its slot. It is the only free one, so the next channel must
    // land there wherever the search begins.
    filler[10].reset();
    DebugChannel late("late", nullptr, 2);
    EXPECT_EQ(late.m_index, freed);
    EXPECT_EQ(DebugChannelLevel(freed), 2);
}

}  // namespace
