// Propagation: 3D sounds heard along paths through the region graph, silent
// without one, at their own position with the no-propagation bit; a graph
// that does not hold together is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "data/objects/loaded_section.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "datagen/level_writer.h"
#include "sound/sound_geometry.h"
#include "sound/sound_params.h"
#include "sound/sound_propagation.h"
#include "sound/sound_voice.h"
#include "region_graph_fixture.h"

namespace {

// A voice, its node and its 3D block wired together by address: the node points at the block and
// the voice at the node. A copy would still point into the original, so the tests build each
// source in place and hand out the address of its voice.
struct Source {
    Sound3DBlock block;
    SoundParams node;
    SoundVoice voice;
    Source(float x, float audible, uint16_t extra = 0, float y = 0.0f) {
        block.flags = kSound3DOn | 1 | extra;
        block.values[0] = audible;
        block.position = qel::Vector4(x, y, 0.0f, 0.0f);
        node.own3D = &block;
        // This comes after the block is filled in and attached, so that what the node works out
        // can draw on the block's flags and audible distance.
        node.Recompute();
        voice.node = &node;
    }
};

}  // namespace

TEST(SoundPropagationGraph, AConnectedSourceIsHeardAlongItsPathAndAnUnconnectedOneIsNot) {
    Graph g(1);
    std::string why;
    ASSERT_TRUE(SOUND_CheckRegionGraph(g.unit, g.Begin(), Graph::kBytes, &why)) << why;
    SoundPropagation p;
    p.AddUnit(g.unit);
    // Both sources carry an audible distance of 1000, well over their 250 and 400 units from the
    // listener. Distance alone therefore cannot explain the silence of the far one.
    Source near(250.0f, 1000.0f), far(-400.0f, 1000.0f);
    p.Register(&near.voice);
    p.Register(&far.voice);
    // The listener's region and the paths are read after this call, so the sources have to be
    // registered before it.
    p.Update(qel::Vector4(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(p.listenerRegion.region, 0);
    qel::Vector4 direction;
    float distance = 0.0f;
    ASSERT_TRUE(p.GetVirtualPosition(&near.voice, &direction, &distance));
    EXPECT_NEAR(distance, 250.0f, 1e-3) << "through the portal's point at (100, 0, 0)";
    // The portal's point and the source both lie on the positive x axis, so the direction has x =
    // 1, and the two legs of 100 and 150 add up to 250.
    EXPECT_NEAR(direction.x, 1.0f, 1e-5);
    EXPECT_FALSE(p.GetVirtualPosition(&far.voice, nullptr, nullptr)) << "no path to region C: silent";
    // No update runs in between, so the same source with the same path goes from heard to not
    // heard by the switch alone.
    p.enabled = false;
    EXPECT_FALSE(p.GetVirtualPosition(&near.voice, nullptr, nullptr));
}

TEST(SoundPropagationGraph, ASourceUsesThreePathsAtMostAndOnlyWithinItsAudibleDistance) {
    Graph g(5);
    SoundPropagation p;
    p.AddUnit(g.unit);
    // The two sources share one position and differ only in audible distance. The portal's point
    // is 100 away, which 1000 covers and 50 does not.
    Source near(250.0f, 1000.0f), quiet(250.0f, 50.0f);
    p.Register(&near.voice);
    p.Register(&quiet.voice);
    p.Update(qel::Vector4(0.0f, 0.0f, 0.0f, 0.0f));
    const SoundPropagation::Record* r = p.RecordOf(&near.voice);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->paths.size(), 3u);
    EXPECT_EQ(r->paths[0].points.size(), 3u) << "listener, portal, source";
    EXPECT_EQ(p.RecordOf(&quiet.voice)->paths.size(), 0u) << "the portal lies beyond its audible distance";
    EXPECT_FLOAT_EQ(p.largestDistance, 1000.0f);
    // The value was the larger of 1000 and 50. Taking out the source that set it must bring it
    // down to 50, which a maximum that only ever grows would miss.
    p.Unregister(&near.voice);
    EXPECT_FLOAT_EQ(p.largestDistance, 50.0f) << "recomputed from the rest";
}

TEST(SoundPropagationGraph, APortalPointIsDroppedWhenTheStraightLineAlreadyPassesItsOpening) {
    // The line from the origin to (x, y) crosses the portal's plane at x = 100, at height 100 * y
    // / x: for (120, 80) that is 66.7, against an edge 50 from the point. The last two cases cross
    // at 50.005 and 50.02 and so bracket the tolerance.
    struct Case {
        float x, y;
        size_t points;
        const char* what;
    };
    const Case cases[] = {
        {300.0f, 90.0f, 2, "crosses at y 30, inside the opening: straight"},
        {120.0f, 80.0f, 3, "crosses at y 66.7, outside: bends at the point"},
        {200.0f, 100.01f, 2, "crosses 0.005 past the edge: within the tolerance"},
        {200.0f, 100.04f, 3, "crosses 0.02 past the edge: bends"},
    };
    for (const Case& c : cases) {
        Graph g(1);
        g.Open(0, 50.0f);
        SoundPropagation p;
        p.AddUnit(g.unit);
        Source source(c.x, 1000.0f, 0, c.y);
        p.Register(&source.voice);
        p.Update(qel::Vector4(0.0f, 0.0f, 0.0f, 0.0f));
        const SoundPropagation::Record* r = p.RecordOf(&source.voice);
        ASSERT_NE(r, nullptr);
        ASSERT_FALSE(r->paths.empty()) << c.what;
        EXPECT_EQ(r->paths[0].points.size(), c.points) << c.what << ": the first, cheapest route";
        // For (300, 90) the straight line is about 313.2 long and the way through the point about
        // 319.3, so a tolerance of 0.01 clearly tells a dropped point from a kept one.
        if (c.points == 2) EXPECT_NEAR(r->shortest, std::sqrt(c.x * c.x + c.y * c.y), 1e-2) << c.what;
    }
    // Without an opening the path always bends at the point.
    Graph g(1);
    SoundPropagation p;
    p.AddUnit(g.unit);
    // This is the position of the first case above, which went straight; here nothing has called
    // Open, and the path keeps its third point.
    Source source(300.0f, 1000.0f, 0, 90.0f);
    p.Register(&source.voice);
    p.Update(qel::Vector4(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(p.RecordOf(&source.voice)->paths[0].points.size(), 3u);
}

TEST(SoundPropagationGraph, BrokenGraphsAreRefused) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; each gets the
        // graph it changes as its argument.
        void (*spoil)(Graph&);
    };
    const Case cases[] = {
        {"a target past the regions", [](Graph& g) { g.portals[0].targetRegion = 3; }},
        {"a portal range past the items", [](Graph& g) { g.regions[1].portalCount = 9; }},
        {"a distance row leaving the section", [](Graph& g) { g.portals[0].distanceCount = 100000; }},
        {"a row of the wrong length", [](Graph& g) { g.portals[1].distanceCount = 0; }},
        {"a polygon leaving the section", [](Graph& g) { g.portals[0].polygonCount = 1000; }},
    };
    for (const Case& c : cases) {
        Graph g(1);
        // Each case spoils a graph of its own, so faults do not pile up. The same graph unspoiled
        // passes this check in the first test, which pins the refusal on the one changed field.
        c.spoil(g);
        std::string why;
        EXPECT_FALSE(SOUND_CheckRegionGraph(g.unit, g.Begin(), Graph::kBytes, &why)) << c.what;
    }
}

// The demo units' graph, as the level builder writes it, enters the manager
// at the unit's registry offset; a broken one leaves the unit without regions.
TEST(SoundPropagationUnits, TheDemoUnitsTwoRegionGraphIsEnteredAndABrokenOneRefused) {
    SOUND_CreatePropagation();
    // The manager lives through both passes and the unit id stays 42. The broken pass therefore
    // also expects the good graph of the first pass to be gone, not just the new one to be
    // refused.
    for (bool broken : {false, true}) {
        datagen::ResSectionSpec section = datagen::BuildLevelSection(datagen::DemoCorridorLevel());
        LoadedSection loaded(section);
        auto* level = loaded.As<LevelRecord>();
        ASSERT_EQ(level->soundItems[0].count, 2u);
        ASSERT_EQ(level->soundItems[1].count, 2u);
        // Item list 1 holds the portals. With two regions the valid targets are 0 and 1, so 7 is
        // out of range. The section is built anew in each pass, which keeps the damage to this
        // one.
        if (broken) reinterpret_cast<LevelSoundPortal*>(level->soundItems[1].first.Get())[0].targetRegion = 7;
        StreamUnit unit;
        unit.unitId = 42;
        unit.level = level;
        unit.levelSize = loaded.Size();
        SoundGeometryRegistry registry;
        SoundUnitGeometry geometry{};
        geometry.unitKey = 42;
        for (int k = 0; k < 2; ++k) {
            geometry.counts[k] = static_cast<int32_t>(level->soundItems[k].count);
            geometry.items[k] = level->soundItems[k].first.Get();
        }
        const float offset[3] = {0.0f, 500.0f, 0.0f};
        SOUND_RelocateUnitGeometry(registry, geometry, offset);
        SOUND_EnterRegionGraph(unit, registry);
        SoundPropagation* p = SOUND_GetPropagation();
        EXPECT_EQ(p->HasUnits(), !broken);
        if (!broken) {
            EXPECT_EQ(p->Locate(qel::Vector4(0.0f, 0.0f, 0.0f, 0.0f)).region, 0) << "y 0 - 500: the near region";
            // With the unit raised by 500, a query at y 1000 is looked up at 500 in the unit's own
            // space, which is in the far region.
            EXPECT_EQ(p->Locate(qel::Vector4(0.0f, 1000.0f, 0.0f, 0.0f)).region, 1);
        }
        // The record lies in the loaded section, so the unit lets go of it before both go out of
        // scope.
        unit.level = nullptr;
    }
    SOUND_DestroyPropagation();
}

// Loading a unit enters its graph at its base offset whether or not it is ever
// moved; dumping it takes the graph out and forgets the unit's moves, so a
// second load starts from the base offset again.
TEST(SoundPropagationUnits, AUnitsGraphEntersAtLoadAndLeavesAtDumpWithoutKeepingItsMoves) {
    SOUND_CreatePropagation();
    SOUND_InstallStreamUnitHooks();
    // This is a reference to the shared hook table, not a copy, so the table may be cleared only
    // after the last call through it.
    const StreamUnitGameHooks& hooks = STREAM_GameUnitHooks();
    ASSERT_NE(hooks.enterSoundGeometry, nullptr);
    datagen::LevelSpec spec = datagen::DemoCorridorLevel();
    spec.unitId = 43;
    datagen::ResSectionSpec section = datagen::BuildLevelSection(spec);
    LoadedSection loaded(section);
    auto* level = loaded.As<LevelRecord>();
    StreamUnit unit;
    unit.unitId = 43;
    unit.level = level;
    unit.levelSize = loaded.Size();
    SoundPropagation* p = SOUND_GetPropagation();
    // The second pass is the real check: if the move by 500 outlived the dump, y 600 would be
    // looked up as 100 and give region 0 straight after loading.
    for (int load = 0; load < 2; ++load) {
        hooks.enterSoundGeometry(&unit);
        ASSERT_TRUE(p->HasUnits()) << "load " << load;
        const float up[3] = {0.0f, 500.0f, 0.0f};
        EXPECT_EQ(p->Locate(qel::Vector4(0.0f, 600.0f, 0.0f, 0.0f)).region, 1) << "never moved: the base offset";
        hooks.relocateSoundGeometry(&unit, up);
        EXPECT_EQ(p->Locate(qel::Vector4(0.0f, 600.0f, 0.0f, 0.0f)).region, 0) << "moved up by 500";
        hooks.releaseSoundGeometry(&unit);
        EXPECT_FALSE(p->HasUnits());
    }
    unit.level = nullptr;
    // The hooks are global, so an empty set is put back to keep later tests from calling into the
    // propagation destroyed next.
    STREAM_GameUnitHooks() = StreamUnitGameHooks{};
    SOUND_DestroyPropagation();
}
