// Stream units: loading by name, the load-end steps, dumping and freeing,
// overlays, damaged level records and the unit dump queue.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "ai/planner_obstacles.h"
#include "core/fatal/fatal_error.h"
#include "ai/unit_nav_entries.h"
#include "data/stream/unit_effect_groups.h"
#include "instance/birth/instance_birth.h"
#include "instance/record/instance_pool.h"
#include "render/layer/fx_instance.h"
#include "../../instance/instance_test_support.h"
#include "render/layer/area_blend.h"
#include "datagen/scene_block_writer.h"
#include "stream_test_support.h"

namespace streamtest {
namespace {

// Smallest level the tests load: a unit id and one default cell. Tests add the records they need
// to the returned spec before writing it with WriteUnit or turning it into a section.
datagen::LevelSpec Level(int32_t id) {
    datagen::LevelSpec spec;
    spec.unitId = id;
    spec.cells.push_back({});
    return spec;
}

using StreamUnits = StreamTest;

// One cell of 10 x 10 x 10 whose partition holds it.
datagen::SceneBlockSpec RowOfOneCell() {
    // Cell and partition have to describe the same space: centre 5 with half extent 5 spans 0 to
    // 10 on each axis, which is the one box given to BoxBsp.
    datagen::SceneBlockSpec block;
    block.sceneName = "row";
    datagen::SceneCellSpec cell;
    cell.name = "c0";
    cell.centre = {5, 5, 5, 0};
    cell.halfExtents = {5, 5, 5, 0};
    block.cells = {cell};
    block.topLevelCount = 1;
    block.bsp = datagen::BoxBsp({{0, 0, 0, 10, 10, 10}});
    return block;
}

// Loads a unit without a portal, then asks for it again by name. The second request has to find
// the filled slot, add no reference to the file and still switch the current unit, so loading by
// name doubles as the way to make a loaded unit the main one.
TEST_F(StreamUnits, AMainUnitLoadsBecomesMainAndIsFoundAgainByName) {
    WriteUnit("hall", Level(12));
    StreamUnit* unit = LoadMain("hall");
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->loadState, kStreamUnitLoaded);
    EXPECT_EQ(unit->unitId, 12);
    EXPECT_EQ(gGT.currentUnitId, 12);
    EXPECT_STREQ(gGT.levelName, "hall");
    // The mask picks the three flags of interest and the comparison demands all of them; other
    // flags may be set without failing the test.
    EXPECT_EQ(unit->flags & (kStreamUnitSetUp | kStreamUnitMain | kStreamUnitStreamedIn),
              kStreamUnitSetUp | kStreamUnitMain | kStreamUnitStreamedIn);
    // The order matters here: the notifier hears that the data has arrived before it hears that
    // the unit is set up.
    EXPECT_EQ(notifier.events, (std::vector<std::string>{"loaded hall", "set up hall"}));
    EXPECT_EQ(STREAM_GetLevelWithID(12), unit->level);
    // The scene reads the group's user word as its cells' shared ambient
    // probe: the unit's id must not stand there.
    ASSERT_NE(unit->cellGroup, nullptr);
    EXPECT_EQ(unit->cellGroup->GetUserWord(), 0u);

    // The same name again (any case) starts no read and makes it the main unit.
    gGT.currentUnitId = 99;
    // The count is taken before the second request, so an extra hold on the file would show up as
    // a difference. The current id was set to 99 above to prove that the request itself puts 12
    // back.
    const int32_t refs = unit->resource->GetRefCount();
    EXPECT_EQ(STREAM_LoadUnit("HALL", nullptr, true), unit);
    EXPECT_EQ(unit->resource->GetRefCount(), refs);
    EXPECT_EQ(gGT.currentUnitId, 12);
}

// An optional part of the scene block may be bad without costing the whole unit. The same spec is
// written twice, first with a sound probe set and then with one wrong index, so the difference in
// dataWord comes from that index alone.
TEST_F(StreamUnits, AUnitWhoseProbeSetFailsItsCheckLoadsWithoutIt) {
    datagen::LevelSpec spec = Level(14);
    spec.sceneBlock = RowOfOneCell();
    datagen::SceneProbeSetSpec& set = spec.sceneBlock->probeSet;
    // One probe and two nodes, with node 0 naming node 1 as its child. Valid probe indices are
    // therefore just 0, which node 1 holds until the second half of the test sets it to 1.
    set.probes.resize(1);
    set.nodes.resize(2);
    set.nodes[0].children = {1};
    WriteUnit("lit", spec);
    StreamUnit* lit = LoadMain("lit");
    ASSERT_NE(lit, nullptr);
    EXPECT_EQ(lit->loadState, kStreamUnitLoaded);
    EXPECT_NE(lit->level->sceneBlock->dataWord, 0u) << "a sound set stays";

    set.nodes[1].probe = 1;   // past the block's one probe
    WriteUnit("dim", spec);
    // Emptied so that the check after the load speaks for "dim" alone: a dropped probe set is not
    // reported through the corrupt handler.
    Rejections().clear();
    StreamUnit* dim = LoadMain("dim");
    ASSERT_NE(dim, nullptr);
    EXPECT_EQ(dim->loadState, kStreamUnitLoaded) << "the unit is not refused";
    EXPECT_TRUE(Rejections().empty());
    EXPECT_EQ(dim->level->sceneBlock->dataWord, 0u) << "the set counts as absent";
}

TEST_F(StreamUnits, OnlyTheMainUnitsOwnEnvironmentStartsAtFullWeightWhenItLoads) {
    // The blend slots outlive a test and the fixture's Reset does not touch them, so they are
    // cleared here and again at the end. A leftover slot would otherwise be counted in `used`.
    ClearDataBlendSlots();
    datagen::LevelSpec hall = Level(12), yard = Level(13);
    hall.environmentKey = 41;
    yard.environmentKey = 42;
    WriteUnit("hall", hall);
    WriteUnit("yard", yard);
    ASSERT_NE(LoadMain("hall"), nullptr);
    ASSERT_NE(LoadNeighbour("yard", 13), nullptr);
    const AreaBlendSlot* slots = AreaBlend_GetSlots();
    int32_t used = 0;
    for (int32_t i = 0; i < kAreaBlendSlotCount; ++i) {
        // Key 0 marks a slot not in use. The slots are scanned rather than read at a fixed index,
        // so the test does not depend on which one the loader picks.
        if (slots[i].key == 0) continue;
        ++used;
        EXPECT_EQ(slots[i].key, 41);
        EXPECT_EQ(slots[i].unitId, 12);
        EXPECT_EQ(slots[i].weight, 1.0f);
    }
    EXPECT_EQ(used, 1) << "a neighbour's environment waits for its signal";
    ClearDataBlendSlots();
}

TEST_F(StreamUnits, DumpingAUnitStillLoadingFreesItsSlotAtOnce) {
    WriteUnit("hall", Level(12));
    // Calls STREAM_LoadUnit directly instead of LoadMain, because LoadMain drains the read stack
    // and the unit would already be loaded when it is dumped.
    StreamUnit* unit = STREAM_LoadUnit("hall", nullptr, true);
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(unit->loadState, kStreamUnitLoading);
    STREAM_DumpUnit(unit, true);
    EXPECT_EQ(unit->loadState, kStreamUnitFree);
    EXPECT_EQ(unit->resource, nullptr);
    m_stack.Drain();
    // This is the whole event list: the unit was never announced as loaded, so it gets the
    // separate "dumped while loading" notice and no ordinary "dumped". Checking after the drain
    // also shows that the abandoned read does not finish the load later.
    EXPECT_EQ(notifier.events, (std::vector<std::string>{"dumped while loading hall"}));
    EXPECT_EQ(FirstResolveObject(), nullptr);
}

TEST_F(StreamUnits, ADumpedUnitKeepsItsResourcesUntilTheNextFree) {
    WriteUnit("hall", Level(12));
    StreamUnit* unit = LoadMain("hall");
    ASSERT_EQ(unit->loadState, kStreamUnitLoaded);
    // Both pointers are taken before the dump, since freeing clears unit->level and the test must
    // look at the same file and the same record afterwards.
    ResolveObject* resource = unit->resource;
    const LevelRecord* level = unit->level;
    // A dump has two stages. This call takes the unit out of use: its state becomes
    // kStreamUnitFreeing and a lookup by name no longer finds it. STREAM_FreeUnitResources then
    // lets go of the file and returns the slot.
    STREAM_DumpUnit(unit, true);
    EXPECT_EQ(unit->loadState, kStreamUnitFreeing);
    EXPECT_EQ(notifier.events.back(), "dumped hall");
    EXPECT_EQ(STREAM_GetStreamUnitByName("hall"), nullptr);
    // The frame in flight may still read the level.
    EXPECT_EQ(FirstResolveObject(), resource);
    EXPECT_EQ(level->version, kLevelRecordVersion);
    STREAM_FreeUnitResources();
    EXPECT_EQ(unit->loadState, kStreamUnitFree);
    EXPECT_EQ(unit->level, nullptr);
    EXPECT_EQ(FirstResolveObject(), nullptr);
}

TEST_F(StreamUnits, AUnitLoadedAgainBeforeItsDumpIsFreedSharesTheHeldFile) {
    WriteUnit("hall", Level(12));
    StreamUnit* first = LoadMain("hall");
    STREAM_DumpUnit(first, false);
    // The slot being freed cannot be reused, so the same name gets a second slot. Its file is
    // still held by the first one, so the load ends inside this call and the state is already
    // kStreamUnitLoaded without a drain.
    StreamUnit* again = STREAM_LoadUnit("hall", nullptr, true);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, first);
    EXPECT_EQ(again->loadState, kStreamUnitLoaded);
    EXPECT_EQ(again->resource, first->resource);
    STREAM_FreeUnitResources();
    EXPECT_EQ(first->loadState, kStreamUnitFree);
    // Freeing the first slot drops just its own hold on the file. Reading the version through the
    // second unit shows that the shared data is still there.
    EXPECT_EQ(again->level->version, kLevelRecordVersion);
}

// Two ways for a load to give null: no file of that name, and no free slot. The first must also
// leave the table as it was, which the loop over the slots checks.
TEST_F(StreamUnits, AMissingFileOrAFullTableGivesNoSlot) {
    EXPECT_EQ(STREAM_LoadUnit("nowhere", nullptr, true), nullptr);
    for (int32_t i = 0; i < kStreamUnitSlotCount; ++i) EXPECT_EQ(STREAM_GetUnitSlot(i)->loadState, kStreamUnitFree);

    // The loop bound is inclusive, so one more file is written than there are slots. With 32 slots
    // the files are u0 to u32 with ids 1 to 33, and the failure to load u32 can only come from the
    // full table, as its file exists.
    for (int32_t i = 0; i <= kStreamUnitSlotCount; ++i) WriteUnit("u" + std::to_string(i), Level(i + 1));
    for (int32_t i = 0; i < kStreamUnitSlotCount; ++i)
        ASSERT_NE(STREAM_LoadUnit(("u" + std::to_string(i)).c_str(), nullptr, true), nullptr) << i;
    // Both ways into the table, a plain load and an overlay load, meet the same limit. The reads
    // are not drained before this point, so slots still loading count as taken.
    EXPECT_EQ(STREAM_LoadUnit("u32", nullptr, true), nullptr);
    EXPECT_EQ(STREAM_LoadOverlayUnit("u32", STREAM_GetUnitSlot(0)), nullptr);
    m_stack.Drain();
}

TEST_F(StreamUnits, AVersionDifferingInAnyBitIsRejectedBeforeAnythingMoves) {
    // One bit is flipped at a time, from the lowest to the highest, so a comparison that looked at
    // part of the word would let one through. With version 4c204bc, bit 0 gives 4C204BD, bit 16
    // gives 4C304BC and bit 31 gives 84C204BC.
    for (uint32_t bit : {0u, 7u, 16u, 31u}) {
        datagen::LevelSpec spec = Level(12);
        spec.version = kLevelRecordVersion ^ (1u << bit);
        spec.baseOffset[0] = 100.0f;
        LevelPlacement placement{};
        placement.position[0] = 150.0f;
        spec.placements.push_back(placement);
        WriteUnit("bad", spec);
        Rejections().clear();
        StreamUnit* unit = LoadMain("bad");
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->loadState, kStreamUnitFree) << bit;
        ASSERT_EQ(Rejections().size(), 1u) << bit;
        char expected[160];
        // The file's version is printed in capital hex digits while the code's own stands in the
        // text in small ones, so the text has to be matched exactly as written here.
        std::snprintf(expected, sizeof expected, "Wrong version number (%X) for unit bad, code is at version 4c204bc.\n",
                      spec.version);
        EXPECT_EQ(Rejections()[0], expected);
        // Neither the "loaded" nor the "set up" notice may go out for a refused unit, so listeners
        // never see a level that failed its version check.
        EXPECT_TRUE(notifier.events.empty());
        m_stack.Drain();
    }
}

TEST_F(StreamUnits, AWrongVersionEndsTheGameByDefault) {
    datagen::LevelSpec spec = Level(12);
    spec.version = kLevelRecordVersion + 1;
    WriteUnit("bad", spec);
    // Takes away the handler that SetUp installed, so that the built-in reaction to a corrupt
    // level runs. With the recording handler in place the load would return instead of ending the
    // process.
    STREAM_SetCorruptHandler(nullptr);
    // EXPECT_EXIT runs the statement in a child process and checks its exit code and its error
    // output. The test process itself lives on and goes through the normal TearDown.
    EXPECT_EXIT(LoadMain("bad"), ::testing::ExitedWithCode(kFatalExitCodeMainThread), "Wrong version number");
}

// Damaged counts and references: each is refused naming the unit, before use.
TEST_F(StreamUnits, CountsAndReferencesOutsideTheLevelAreRefused) {
    // Each case takes a well-formed section and spoils one thing. A count or plain word is
    // overwritten in `data`. A reference is changed through `table0`, whose entries say which word
    // to patch (patchOffset) and what it shall point at (targetOffset). The reason is the text the
    // loader must report for that one fault.
    struct Case {
        const char* what;
        void (*damage)(datagen::ResSectionSpec&);
        const char* reason;
    } cases[] = {
        {"portal count", [](datagen::ResSectionSpec& s) { datagen::PutWord(s.data, offsetof(LevelRecord, portals), 0xFF); },
         "portals outside the level"},
        {"signal count", [](datagen::ResSectionSpec& s) { datagen::PutWord(s.data, offsetof(LevelRecord, signals), 0x7F00); },
         "signals outside the level"},
        // Signals hold 32-bit words: a list two bytes off their alignment is
        // refused rather than read unaligned.
        {"signals off their alignment",
         [](datagen::ResSectionSpec& s) {
             // A list in the level record is a count followed by its reference, so the word to
             // patch lies 4 bytes after the start of `signals`. The target is moved by 2 and the
             // count stays right, which leaves the alignment as the sole thing wrong.
             for (auto& f : s.table0)
                 if (f.patchOffset == offsetof(LevelRecord, signals) + 4) f.targetOffset += 2;
         },
         "signals outside the level"},
        {"cell count",
         [](datagen::ResSectionSpec& s) { datagen::PutWord(s.data, offsetof(LevelRecord, cells), 100000); },
         "cells outside the level"},
        {"negative point groups",
         [](datagen::ResSectionSpec& s) { datagen::PutWord(s.data, offsetof(LevelRecord, pointGroups), 0xFFFFFFFFu); },
         "point records outside the level"},
        {"boxes without a table",
         [](datagen::ResSectionSpec& s) { datagen::PutWord(s.data, offsetof(LevelRecord, boxes), 3); },
         "boxes outside the level"},
        {"cell naming a missing group",
         [](datagen::ResSectionSpec& s) {
             // The first cell record: where the list's reference leads.
             for (const auto& f : s.table0) {
                 if (f.patchOffset != offsetof(LevelRecord, cells) + offsetof(LevelList<LevelCell>, first)) continue;
                 // The level built for these cases names no stream groups, so index 3 has nothing
                 // to refer to.
                 datagen::PutWord(s.data, f.targetOffset + offsetof(LevelCell, streamGroup), 3);
             }
         },
         "cell stream group index out of range"},
        {"area blend reference out of the arena",
         [](datagen::ResSectionSpec& s) {
             datagen::PutWord(s.data,
                              offsetof(LevelRecord, settings) + offsetof(decltype(LevelRecord::settings), areaBlend),
                              0x6E750000u);
         },
         "area blend outside the level"},
        {"planner obstacles without a table",
         [](datagen::ResSectionSpec& s) { datagen::PutWord(s.data, offsetof(LevelRecord, plannerObstacles), 2); },
         "planner obstacles outside the level"},
        {"planner volumes without a table",
         [](datagen::ResSectionSpec& s) { datagen::PutWord(s.data, offsetof(LevelRecord, plannerVolumes), 3); },
         "planner volumes outside the level"},
        {"cinematic names without a table",
         [](datagen::ResSectionSpec& s) {
             // The fix-up is removed and the word set to 0, while the count of one name stays. The
             // break is needed, as erase invalidates the iterator that the loop would go on to
             // advance.
             for (auto it = s.table0.begin(); it != s.table0.end(); ++it)
                 if (it->patchOffset == offsetof(LevelRecord, cinematicNames) + 4) {
                     s.table0.erase(it);
                     break;
                 }
             datagen::PutWord(s.data, offsetof(LevelRecord, cinematicNames) + 4, 0);
         },
         "cinematic names outside the level"},
        // The list's one entry: a word no fix-up made.
        {"cinematic name reference",
         [](datagen::ResSectionSpec& s) {
             // Two steps, since the bad word sits one level deeper than the list. The first loop
             // finds where the name table lies in the section, and the second removes the fix-up
             // for the table's first entry. Only then does the word written below remain as the
             // entry's reference instead of being patched over.
             uint32_t table = 0;
             for (const auto& f : s.table0)
                 if (f.patchOffset == offsetof(LevelRecord, cinematicNames) + 4) table = f.targetOffset;
             for (auto it = s.table0.begin(); it != s.table0.end(); ++it)
                 if (it->patchOffset == table) {
                     s.table0.erase(it);
                     break;
                 }
             datagen::PutWord(s.data, table, 0xFFFFFF00u);
         },
         "cinematic name outside the level"},
        // A word no fix-up made: refused, never followed.
        {"level object settings reference",
         [](datagen::ResSectionSpec& s) { datagen::PutWord(s.data, offsetof(LevelRecord, levelObject), 0xFFFFFF00u); },
         "level object settings outside the level"},
        {"environment record reference",
         [](datagen::ResSectionSpec& s) { datagen::PutWord(s.data, offsetof(LevelRecord, environmentRecord), 0xFFFFFF00u); },
         "environment record outside the level"},
        {"unit light list reference",
         [](datagen::ResSectionSpec& s) { datagen::PutWord(s.data, offsetof(LevelRecord, unitLights), 0xFFFFFF00u); },
         "unit light list outside the level"},
        {"screen-overlay block reference",
         [](datagen::ResSectionSpec& s) { datagen::PutWord(s.data, offsetof(LevelRecord, screenOverlays), 0xFFFFFF00u); },
         "screen-overlay block outside the level"},
        {"record cut short", [](datagen::ResSectionSpec& s) { s.data.resize(40); s.table0.clear(); },
         "shorter than a level record"},
        // A word no fix-up made, far outside the arena: refused, never followed.
        {"area blend reference",
         [](datagen::ResSectionSpec& s) {
             datagen::PutWord(s.data, offsetof(LevelRecord, settings) + offsetof(LevelSettings, areaBlend), 0xFFFFFF00u);
         },
         "area blend outside the level"},
        // The intros follow the record; the first one's dependency list has
        // one entry.
        {"intro dependency count",
         [](datagen::ResSectionSpec& s) {
             // The first intro starts right behind the level record, so its fields are addressed
             // from sizeof(LevelRecord). The spec gives it one dependency, and 5000 runs far past
             // the end of the section.
             datagen::PutWord(s.data, sizeof(LevelRecord) + offsetof(LevelIntro, dependencyCount), 5000);
         },
         "intro dependencies outside the level"},
        {"negative intro dependency count",
         [](datagen::ResSectionSpec& s) {
             // All bits set is -1 as a signed count. A check that tested the upper bound alone
             // would take it for a small number.
             datagen::PutWord(s.data, sizeof(LevelRecord) + offsetof(LevelIntro, dependencyCount), 0xFFFFFFFFu);
         },
         "intro dependencies outside the level"},
        // The first intro's cue table has one entry.
        {"intro cue count",
         [](datagen::ResSectionSpec& s) {
             datagen::PutWord(s.data, sizeof(LevelRecord) + offsetof(LevelIntro, cueCount), 5000);
         },
         "intro cues outside the level"},
    };
    // The spec is built anew for each case, so no damage carries over. It holds one intro with a
    // dependency and a cue, one signal, one portal and one cinematic name, because a damaged
    // reference needs a list that has something in it.
    for (const Case& c : cases) {
        datagen::LevelSpec spec = Level(12);
        datagen::LevelIntroSpec intro;
        intro.uniqueId = 7;
        intro.dependencies = {8};
        intro.cues = {LevelIntroCueEntry{}};
        spec.intros.push_back(intro);
        spec.signals.push_back(datagen::SignalOf(1, 0));
        spec.portals.push_back({"next", 13, 1, 1, {0, 0, 0}});
        spec.cinematicNames = {"cine"};
        datagen::ResSectionSpec section = datagen::BuildLevelSection(spec);
        c.damage(section);
        ExpectRefusedUnit(section, c.reason, c.what);
        // Each round writes a different "bad.res". A file that is still held is shared with the
        // next load of the same name, so the old one must be let go or the next case would test
        // the previous damage.
        m_stack.Drain();
        restest::ReleaseAllResolveObjects();
    }
}

// Load steps and relocations write into the level's records; a record laid
// over another one's bytes would have its references rewritten after the check
// (a box's collision list over a placement's position: the next relocation
// turns the position into a count and a reference nobody checked).
TEST_F(StreamUnits, RecordsSharingBytesAreRefused) {
    // The section offset a table-0 fix-up at `patch` points at.
    auto target = [](const datagen::ResSectionSpec& s, size_t patch) {
        // Returns the target of the first matching fix-up. A missing one is recorded as a test
        // failure and the lambda goes on with 0, because ADD_FAILURE does not leave the function.
        for (const auto& f : s.table0)
            if (f.patchOffset == patch) return f.targetOffset;
        ADD_FAILURE() << "no fix-up at " << patch;
        return 0u;
    };
    // Section offsets of the first record of each list, gathered after the section is built. The
    // cases are plain functions without captures, so they get these offsets as an argument.
    struct At {
        uint32_t placement, box, groups, cell, markup, markerBlock;
    };
    struct Case {
        const char* what;
        void (*craft)(datagen::ResSectionSpec&, const At&);
    } cases[] = {
        {"a box's collision list over a placement's position",
         [](datagen::ResSectionSpec& s, const At& at) {
             // The reference is added without removing an old one, since the default box has no
             // collision list and so no fix-up for this word.
             s.table0.push_back({static_cast<uint32_t>(at.box + offsetof(LevelBox, collision)), at.placement});
         }},
        {"one point group's points over the next group",
         [](datagen::ResSectionSpec& s, const At& at) {
             // The first group really has points, so its fix-up is taken out before the new one
             // goes in; two entries patching one word would leave the result to their order. The
             // new target is one LevelPointGroup further on, which is the second group.
             const uint32_t points = static_cast<uint32_t>(at.groups + offsetof(LevelPointGroup, points));
             std::erase_if(s.table0, [&](const auto& f) { return f.patchOffset == points; });
             s.table0.push_back({points, static_cast<uint32_t>(at.groups + sizeof(LevelPointGroup))});
         }},
        {"cell references over the level's own header",
         [](datagen::ResSectionSpec& s, const At& at) {
             // One cross reference is claimed and its target is section offset 0, where the
             // LevelRecord itself begins. Both the count and the reference are well inside the
             // section, so a bounds check alone would accept them.
             s.data[at.cell + offsetof(LevelCell, crossRefCount)] = 1;
             s.table0.push_back({static_cast<uint32_t>(at.cell + offsetof(LevelCell, crossRefs)), 0});
         }},
        {"a markup record's polyline over a placement",
         [](datagen::ResSectionSpec& s, const At& at) {
             const uint32_t polyline = static_cast<uint32_t>(at.markup + offsetof(MarkupRecord, polyline));
             std::erase_if(s.table0, [&](const auto& f) { return f.patchOffset == polyline; });
             s.table0.push_back({polyline, at.placement});
         }},
        {"the markers over their own block",
         [](datagen::ResSectionSpec& s, const At& at) {
             // The block's reference to its markers is turned back on the block, so the first
             // marker and the block's own fields take the same bytes.
             const uint32_t markers = static_cast<uint32_t>(at.markerBlock + offsetof(LevelMarkerBlock, markers));
             std::erase_if(s.table0, [&](const auto& f) { return f.patchOffset == markers; });
             s.table0.push_back({markers, at.markerBlock});
         }},
    };
    for (const Case& c : cases) {
        // One record of each kind that a case needs as a source or a target. There are two point
        // groups so that the first has a neighbour to overlap, and the second may stay empty.
        datagen::LevelSpec spec = Level(12);
        spec.placements.push_back(LevelPlacement{});
        spec.boxes.push_back(LevelBox{});
        spec.pointGroups.push_back({{0, 0, 0}, {{1, 2, 3}}});
        spec.pointGroups.push_back({{0, 0, 0}, {}});
        spec.markup.push_back({MarkupRecord{}, {{0, 0, 0}, {1, 0, 0}}});
        spec.markers.push_back(LevelMarker{});
        datagen::ResSectionSpec section = datagen::BuildLevelSection(spec);
        // The +4 skips a list's count to reach its reference. markerBlock has no such step, as it
        // is a single reference and not a list.
        const At at{target(section, offsetof(LevelRecord, placements) + 4),
                    target(section, offsetof(LevelRecord, boxes) + 4),
                    target(section, offsetof(LevelRecord, pointGroups) + 4),
                    target(section, offsetof(LevelRecord, cells) + 4),
                    target(section, offsetof(LevelRecord, markupBoxes) + 4),
                    target(section, offsetof(LevelRecord, markerBlock))};
        c.craft(section, at);
        // All cases share one reason: the refusal names the overlap and not the kinds of record
        // involved.
        ExpectRefusedUnit(section, "records of the level share bytes", c.what);
        m_stack.Drain();
        restest::ReleaseAllResolveObjects();
    }
}

// A moving terrain group is followed every frame: a collision record placed
// past the section is refused when the unit loads, naming the unit.
TEST_F(StreamUnits, ATerrainGroupWhoseCollisionRecordLiesOutsideTheLevelIsRefused) {
    datagen::LevelSpec spec = Level(12);
    datagen::LevelTerrainGroupSpec group;
    group.linkIndex = 0;
    group.introUniqueId = 5;
    spec.terrainGroups.push_back(group);
    datagen::ResSectionSpec section = datagen::BuildLevelSection(spec);
    uint32_t groups = 0;
    // Finds where the terrain groups were placed by following the list's fix-up. The result can't
    // be 0 for a real list, as offset 0 belongs to the level record, so the assertion after the
    // loop catches a missing fix-up.
    for (const auto& f : section.table0)
        if (f.patchOffset == offsetof(LevelRecord, terrainGroups) + offsetof(LevelList<LevelTerrainGroup>, first))
            groups = f.targetOffset;
    ASSERT_NE(groups, 0u);
    // A word no fix-up made, far outside the arena.
    const uint32_t collision = static_cast<uint32_t>(groups + offsetof(LevelTerrainGroup, collision));
    // Exactly one entry must go. If none matched, the offset would be wrong and the test would
    // spoil some other word; if one were left, it would patch over the word written next.
    ASSERT_EQ(std::erase_if(section.table0, [&](const auto& f) { return f.patchOffset == collision; }), 1u);
    datagen::PutWord(section.data, collision, 0xFFFFFF00u);
    ExpectRefusedUnit(section, "terrain group collision record outside the level");
    m_stack.Drain();
}

// A file whose first section is a one-byte data-table item: the level is
// measured by the bytes at the item's data, not by its whole block (which
// counts the item's header too), so nothing past that byte is read.
TEST_F(StreamUnits, ALevelThatIsADataTableItemIsMeasuredByItsData) {
    datagen::ResSectionSpec section;
    section.type = 7;
    section.id = 5;
    section.data = {0xBC};
    ExpectRefusedUnit(section, "");
}

TEST_F(StreamUnits, PortalNamesWithoutTerminatorAreCut) {
    datagen::LevelSpec spec = Level(12);
    // The name is longer than the portal's field can hold, so it comes out of the file without an
    // end mark. After the load, strlen must stop at 127; without a terminator put in by the loader
    // it would run on into the fields behind the name.
    spec.portals.push_back({std::string(200, 'x'), 13, 1, 1, {0, 0, 0}});
    WriteUnit("hall", spec);
    StreamUnit* unit = LoadMain("hall");
    ASSERT_EQ(unit->loadState, kStreamUnitLoaded);
    EXPECT_EQ(std::strlen(unit->level->portals.first->unitName), 127u);
}

// The effect groups' centre is the mean of their points and their radius the
// farthest point plus the margin; a group without points keeps its centre and
// takes the margin.
TEST_F(StreamUnits, EffectGroupsGetCentreAndRadiusAndAnEmptyGroupKeepsItsCentre) {
    datagen::LevelSpec spec = Level(12);
    // The mean of (0,0,0), (4,0,0) and (2,3,0) is (2,1,0). The first two points lie sqrt(5) from
    // it and the third lies 2 away, so the radius is sqrt(5) plus the margin of 0.5, about 2.74.
    // The centre of 0 written in the spec is replaced.
    spec.pointGroups.push_back({{0, 0, 0}, {{0, 0, 0}, {4, 0, 0}, {2, 3, 0}}, 5, 0.5f});
    spec.pointGroups.push_back({{7, 8, 9}, {}, 0, 2.0f});
    spec.pointGroups.push_back({{1, 1, 1}, {}});
    WriteUnit("hall", spec);
    StreamUnit* unit = LoadMain("hall");
    ASSERT_EQ(unit->loadState, kStreamUnitLoaded);
    const LevelPointGroup* groups = unit->level->pointGroups.first.Get();
    EXPECT_FLOAT_EQ(groups[0].position[0], 2.0f);
    EXPECT_FLOAT_EQ(groups[0].position[1], 1.0f);
    EXPECT_FLOAT_EQ(groups[0].radius, std::sqrt(5.0f) + 0.5f);
    EXPECT_EQ(groups[0].unitId, 12);
    // With no points there is no mean to take, and dividing by the count would be a division by
    // zero, so the centre from the file has to survive. The radius is then the margin alone: 2 for
    // this group and 0 for the last, which gives none.
    EXPECT_EQ(groups[1].position[0], 7.0f);
    EXPECT_EQ(groups[1].position[2], 9.0f);
    EXPECT_EQ(groups[1].radius, 2.0f);
    EXPECT_EQ(groups[2].radius, 0.0f);
}

TEST_F(StreamUnits, ADeathResetRemakesTheActiveObstaclesAndSwitchesTheOthersOff) {
    datagen::LevelSpec spec = Level(12);
    LevelPlannerObstacle active{};
    active.flags = kLevelPlannerObstacleActive;
    // Three entries of which the first carries the active flag. That flag is the state a reset
    // returns to, whatever was switched in between.
    spec.plannerObstacles = {active, LevelPlannerObstacle{}, LevelPlannerObstacle{}};
    WriteUnit("hall", spec);
    StreamUnit* unit = LoadMain("hall");
    ASSERT_EQ(unit->loadState, kStreamUnitLoaded);
    const LevelPlannerObstacle* entries = unit->level->plannerObstacles.first.Get();
    ASSERT_NE(entries, nullptr);

    // Not registered with the planner: the reset changes nothing.
    UNIT_ResetNavEntries(unit);
    EXPECT_EQ(PLANNER_KitObstacleCount(), 0);

    const float offset[3] = {0.0f, 0.0f, 0.0f};
    PLANNER_RegisterUnitObstacles(unit, offset);
    EXPECT_EQ(PLANNER_RegistrationCount(), 3);
    EXPECT_EQ(PLANNER_KitObstacleCount(), 1) << "the active one is on from the start";
    // Swaps the two states, so the count is 1 both before and after the reset and can't tell on
    // its own which entry is on. Switching entry 1 off afterwards settles it: the count stays 1,
    // so the reset had already switched it off and brought entry 0 back.
    PLANNER_SwitchObstacle(&entries[0], false);
    PLANNER_SwitchObstacle(&entries[1], true);
    UNIT_ResetNavEntries(unit);
    EXPECT_EQ(PLANNER_KitObstacleCount(), 1);
    PLANNER_SwitchObstacle(&entries[1], false);
    EXPECT_EQ(PLANNER_KitObstacleCount(), 1) << "the one left on is the active one";
    // Takes the unit's entries out of the planner, both registrations and active obstacles, so
    // that none is left pointing at a level that TearDown is about to free.
    PLANNER_UnregisterUnitObstacles(unit);
    EXPECT_EQ(PLANNER_RegistrationCount(), 0);
    EXPECT_EQ(PLANNER_KitObstacleCount(), 0);
}

// A fresh instance pool and object 44, a carrier object without a model: its
// carriers take one bone per point.
void UseCarrierObject44() {
    // The object is static because the lookup set below hands out its address long after this
    // function has returned. Callers must undo the lookup and start the pool afresh when they are
    // done, or later tests would see object 44 and its carriers.
    INSTANCE_InitPool();
    static instance_test::TestObject carrierObject;
    carrierObject.def->modelCount = 0;
    carrierObject.def->models = qel::Ref32<qel::Ref32<ObjectModelHeader>>();
    INSTANCE_SetObjectLookup([](int32_t id) { return id == 44 ? &carrierObject.entry : nullptr; });
}

TEST_F(StreamUnits, AnEffectGroupStartsOnACarrierMadeOnceWithOneBonePerPoint) {
    // The pool and the lookup must be in place before the unit loads, since the load already tries
    // to start its effect groups. The first load runs with carrier object 0 to show that this
    // attempt then makes nothing.
    UseCarrierObject44();
    datagen::LevelSpec spec = Level(12);
    spec.pointGroups.push_back({{0, 0, 0}, {{0, 0, 0}, {4, 0, 0}, {2, 3, 0}}, 9, 0.5f});
    WriteUnit("hall", spec);

    // No carrier object named: nothing is made, nothing starts.
    GetFxCallLog() = FxCallLog{};
    UNIT_SetEffectCarrierObject(0);
    StreamUnit* unit = LoadMain("hall");
    ASSERT_EQ(unit->loadState, kStreamUnitLoaded);
    LevelPointGroup& group = unit->level->pointGroups.first.Get()[0];
    EXPECT_EQ(group.carrier, 0u);
    EXPECT_EQ(GetFxCallLog().createFromDtp, 0);

    UNIT_SetEffectCarrierObject(44);
    // The group has its effect but no carrier yet. A reset both makes the missing carrier and
    // starts the effect, so no reload is needed after the carrier object has been named.
    UNIT_ResetEffectGroups(unit);
    ASSERT_NE(group.carrier, 0u);
    // The group stores the pool slot plus one, which leaves 0 free to mean "no carrier". Slot 0 is
    // therefore stored as 1, and a reader has to subtract one before the lookup.
    Instance* carrier = INSTANCE_GetPoolRecord(static_cast<int32_t>(group.carrier) - 1);
    ASSERT_NE(carrier, nullptr);
    // The serial is kept beside the slot because pool records are reused. The slot alone could
    // lead to an instance that has since taken the carrier's place.
    EXPECT_EQ(carrier->serial, group.carrierSerial);
    EXPECT_NE(carrier->flags & kInstanceFlagKeepDisplay, 0u);
    ASSERT_EQ(INSTANCE_GetBoneCount(carrier), 3);
    // The current and the previous frame's matrices must agree from the start. Row 3 holds the
    // position. Bone 0 stands at the centre (2,1,0) and not at the first point (0,0,0); bones 1
    // and 2 stand at the second and third points.
    for (const qel::Matrix4* set : {carrier->boneMatrices, carrier->prevBoneMatrices}) {
        EXPECT_FLOAT_EQ(set[0].m[3][0], 2.0f);   // the group's centre
        EXPECT_FLOAT_EQ(set[0].m[3][1], 1.0f);
        EXPECT_FLOAT_EQ(set[1].m[3][0], 4.0f);   // then the points
        EXPECT_FLOAT_EQ(set[2].m[3][1], 3.0f);
    }
    EXPECT_EQ(GetFxCallLog().createFromDtp, 1);
    EXPECT_EQ(GetFxCallLog().lastEffectId, 9u);

    // While it lives the carrier is reused; once its record is recycled a new
    // one is made.
    UNIT_ResetEffectGroups(unit);
    EXPECT_EQ(INSTANCE_GetPoolRecord(static_cast<int32_t>(group.carrier) - 1), carrier);
    // The carrier is kept but the effect is started again, so the log grows with each reset, from
    // 1 to 2, while the slot stays the same.
    EXPECT_EQ(GetFxCallLog().createFromDtp, 2);
    const uint32_t oldSerial = group.carrierSerial;
    // Stands in for the pool recycling the record: the serial no longer matches the one the group
    // remembers, so the next reset must not use this record as its carrier. The old serial is
    // saved first because the reset overwrites it.
    carrier->serial = 0;
    UNIT_ResetEffectGroups(unit);
    EXPECT_NE(group.carrierSerial, oldSerial);
    EXPECT_NE(INSTANCE_GetPoolRecord(static_cast<int32_t>(group.carrier) - 1)->serial, 0u);

    UNIT_SetEffectCarrierObject(0);
    INSTANCE_SetObjectLookup(nullptr);
    INSTANCE_InitPool();
}

// A file's carrier words are not the game's: they load as no carrier, and a
// group holding any word at all starts on a carrier of its own.
TEST_F(StreamUnits, AnEffectGroupsCarrierWordsFromTheFileAreDropped) {
    UseCarrierObject44();
    // A live instance that has nothing to do with the group. The file is made to name its slot and
    // its matching serial, so a loader that kept those words would pass every later check and play
    // the effect on the wrong instance.
    Instance* unrelated = INSTANCE_Alloc();
    ASSERT_NE(unrelated, nullptr);
    datagen::LevelSpec spec = Level(12);
    spec.pointGroups.push_back({{0, 0, 0}, {{0, 0, 0}, {4, 0, 0}}, 9, 0.5f});
    datagen::ResSectionSpec section = datagen::BuildLevelSection(spec);
    uint32_t groups = 0;
    // The carrier words have no place in the level spec, so they are written straight into the
    // built section, at the group's offset as found through the list's fix-up.
    for (const auto& f : section.table0)
        if (f.patchOffset == offsetof(LevelRecord, pointGroups) + 4) groups = f.targetOffset;
    ASSERT_NE(groups, 0u);
    datagen::PutWord(section.data, groups + offsetof(LevelPointGroup, carrier),
                     static_cast<uint32_t>(INSTANCE_GetSlot(unrelated)) + 1);
    datagen::PutWord(section.data, groups + offsetof(LevelPointGroup, carrierSerial), unrelated->serial);
    datagen::ResFileSpec file;
    file.sections.push_back(section);
    m_stack.Write("hall.res", datagen::BuildResFile(file));
    StreamUnit* unit = LoadMain("hall");
    ASSERT_EQ(unit->loadState, kStreamUnitLoaded);
    LevelPointGroup& group = unit->level->pointGroups.first.Get()[0];
    // The carrier object has not been named yet, so the load makes no carrier of its own and the
    // zeros show that the file's words were dropped.
    EXPECT_EQ(group.carrier, 0u);
    EXPECT_EQ(group.carrierSerial, 0u);

    UNIT_SetEffectCarrierObject(44);
    // None of these leads to a pool slot. Read as signed numbers, the first two are negative; the
    // third, less one, is far beyond any pool. A range check that missed the sign or the upper end
    // would index outside the records.
    for (uint32_t word : {0x80000000u, 0xFFFFFFFFu, 0x7FFFFFFFu}) {
        group.carrier = word;
        UNIT_StartEffectGroup(&group, 9);
        Instance* carrier = INSTANCE_GetPoolRecord(static_cast<int32_t>(group.carrier) - 1);
        ASSERT_NE(carrier, nullptr) << word;
        EXPECT_NE(carrier, unrelated) << word;
        EXPECT_EQ(carrier->serial, group.carrierSerial) << word;
    }
    UNIT_SetEffectCarrierObject(0);
    INSTANCE_SetObjectLookup(nullptr);
    INSTANCE_InitPool();
}

// Level for the next two tests. Path 0 has three nodes and path 1 none; terrain group 0 has no
// surface of its own and group 1 has a water surface. With the base offset of 100, the path's
// origin of 150 becomes 50 once the level is rebased.
datagen::LevelSpec LevelWithPathAndSurfaces(int32_t id) {
    datagen::LevelSpec spec = Level(id);
    spec.baseOffset[0] = 100.0f;
    spec.intros.resize(1);   // a level's positions are rebased only when it has intros
    spec.intros[0].uniqueId = 1;
    spec.defaultSurface = LevelSurfaceDescriptor{0, {1.0f, 2.0f, 3.0f}};
    datagen::LevelTerrainGroupSpec plain, water;
    water.surface = LevelSurfaceDescriptor{kSurfaceWater, {4.0f, 5.0f, 6.0f}};
    spec.terrainGroups = {plain, water};
    datagen::LevelPathSpec path;
    path.position[0] = 150.0f;
    path.nodes = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    spec.paths = {path, datagen::LevelPathSpec{}};
    return spec;
}

TEST_F(StreamUnits, GroupsWithoutASurfaceShareTheDefaultAndPathsGetFreshNodeReferences) {
    WriteUnit("hall", LevelWithPathAndSurfaces(12));
    StreamUnit* unit = LoadMain("hall");
    ASSERT_EQ(unit->loadState, kStreamUnitLoaded);
    const LevelRecord* level = unit->level;
    const LevelTerrainGroup* groups = level->terrainGroups.first.Get();
    // The group's reference is filled with the address of the default, not with a copy, so a
    // change to the default descriptor would show in the groups that share it.
    EXPECT_EQ(groups[0].surface, level->defaultSurface);
    ASSERT_NE(groups[1].surface.Get(), nullptr);
    EXPECT_EQ(groups[1].surface->flags, kSurfaceWater) << "a group's own descriptor stays";
    EXPECT_EQ(groups[1].surface->water[2], 6.0f);

    LevelPath& path = level->paths.first.Get()[0];
    EXPECT_EQ(path.position[0], 50.0f) << "the origin moves by the base offset";
    // A node takes four floats, so reference n points 4 * n floats into the node array. Reference
    // 2 leads to float 8, the x of the third node, which is 3.
    for (int32_t n = 0; n < path.nodeCount; ++n) EXPECT_EQ(path.nodeRefs.Get()[n].Get(), path.nodes.Get() + 4 * n);
    EXPECT_EQ(path.nodeRefs.Get()[2].Get()[0], 3.0f);

    // The same data loaded again (its file still held) gets the table afresh.
    path.nodeRefs.Get()[1] = nullptr;
    // The unit is dumped but not freed, so the next load takes the same data from memory, as the
    // check on the level pointer confirms. The entry cleared just above must be filled in again,
    // because the load steps run anew on data that has already been through them.
    STREAM_DumpUnit(unit, false);
    StreamUnit* again = LoadMain("hall");
    ASSERT_EQ(again->level, level);
    EXPECT_EQ(path.nodeRefs.Get()[1].Get(), path.nodes.Get() + 4);

    // A level without a default leaves groups without one as they are.
    datagen::LevelSpec bare = LevelWithPathAndSurfaces(13);
    // The surface is removed from the spec and not set to zeros: a descriptor of zeros would still
    // be one that the groups could share.
    bare.defaultSurface.reset();
    WriteUnit("yard", bare);
    StreamUnit* yard = LoadNeighbour("yard", 13);
    ASSERT_EQ(yard->loadState, kStreamUnitLoaded);
    EXPECT_TRUE(yard->level->terrainGroups.first.Get()[0].surface.IsNull());

    // Without intros nothing is rebased and the table stays as written.
    datagen::LevelSpec noIntros = LevelWithPathAndSurfaces(14);
    // Same level, but without the intro that the helper adds. The path keeps its 150 although the
    // base offset is still 100, and the node references stay null, so code that reads nodeRefs
    // can't rely on them in a level without intros.
    noIntros.intros.clear();
    WriteUnit("shed", noIntros);
    StreamUnit* shed = LoadNeighbour("shed", 14);
    ASSERT_EQ(shed->loadState, kStreamUnitLoaded);
    const LevelPath& still = shed->level->paths.first.Get()[0];
    EXPECT_EQ(still.position[0], 150.0f);
    EXPECT_TRUE(still.nodeRefs.Get()[0].IsNull());
}

TEST_F(StreamUnits, NodeReferencesAndSurfacesOutsideTheLevelAreRefused) {
    // Re-points (or, with kDrop, removes) the fix-up at `patch`.
    constexpr uint32_t kDrop = 0xFFFFFFFFu;
    // Works on the first fix-up that patches the given word and returns at once, since erasing
    // shifts the entries behind it. The result tells the caller whether there was one, so a case
    // can't pass without having changed anything.
    auto repoint = [](datagen::ResSectionSpec& s, size_t patch, uint32_t to) {
        for (size_t i = 0; i < s.table0.size(); ++i) {
            if (s.table0[i].patchOffset != patch) continue;
            if (to == kDrop) s.table0.erase(s.table0.begin() + static_cast<std::ptrdiff_t>(i));
            else s.table0[i].targetOffset = to;
            return true;
        }
        return false;
    };
    // Gives 0 when no fix-up matches, without reporting it. The offsets built from a wrong 0 would
    // then most likely match no entry, and the assertion on repoint below would stop the test.
    auto target = [](const datagen::ResSectionSpec& s, size_t patch) {
        for (const auto& f : s.table0)
            if (f.patchOffset == patch) return f.targetOffset;
        return 0u;
    };
    struct Case {
        const char* what;
        int field;   // 0 the first path's node references, 1 the default surface, 2 the water group's surface
        bool drop;
        const char* reason;
    } cases[] = {
        {"nodes without references", 0, true, "path nodes without their node references"},
        {"references past the end", 0, false, "path node references outside the level"},
        {"default surface past the end", 1, false, "default surface outside the level"},
        {"group surface past the end", 2, false, "terrain group surface outside the level"},
    };
    for (const Case& c : cases) {
        datagen::ResSectionSpec section = datagen::BuildLevelSection(LevelWithPathAndSurfaces(12));
        const uint32_t paths = target(section, offsetof(LevelRecord, paths) + 4);
        const uint32_t groups = target(section, offsetof(LevelRecord, terrainGroups) + 4);
        // Indexed by Case::field, so the order must follow the numbers given there. The last entry
        // steps over one whole LevelTerrainGroup to reach the second group, as the first has no
        // surface fix-up to re-point.
        const size_t patches[] = {paths + offsetof(LevelPath, nodeRefs), offsetof(LevelRecord, defaultSurface),
                                  groups + sizeof(LevelTerrainGroup) + offsetof(LevelTerrainGroup, surface)};
        // Eight bytes before the end: room for part of the record, not all of it.
        const uint32_t end = static_cast<uint32_t>(section.data.size() - 8);
        ASSERT_TRUE(repoint(section, patches[c.field], c.drop ? kDrop : end)) << c.what;
        ExpectRefusedUnit(section, c.reason, c.what);
        m_stack.Drain();
        restest::ReleaseAllResolveObjects();
    }
}

TEST_F(StreamUnits, HeightPlaneResolvesToItsNoPlaneValueOrMovesWithTheBase) {
    struct Case {
        float height;
        uint32_t flags;
        float expected;
    } cases[] = {{0.0f, 0, kLevelNoHeightLow}, {0.0f, kLevelFlagNoPlaneAbove, kLevelNoHeightHigh}, {5.0f, 0, 5.0f}};
    for (const Case& c : cases) {
        datagen::LevelSpec spec = Level(12);
        spec.heightPlane = c.height;
        spec.flags = c.flags;
        WriteUnit("hall", spec);
        StreamUnit* unit = LoadMain("hall");
        ASSERT_EQ(unit->loadState, kStreamUnitLoaded);
        EXPECT_EQ(unit->level->heightPlane, c.expected);
        STREAM_DumpUnit(unit, false);
        // The dump alone would keep the file held, and the next round's "hall" would be served
        // from it with the old height. Freeing makes the next load read the file just written.
        STREAM_FreeUnitResources();
        m_stack.Drain();
    }
}

TEST_F(StreamUnits, AnOverlayRequestStartsWhenAUnitItEndsWithLoads) {
    WriteUnit("base", Level(12));
    WriteUnit("extra_base", Level(40));
    UnitOverlayList* list = STREAM_GetUnitDumpQueue()->RegisterList(1);
    // The request's name ends in the name of the unit that sets it off: loading "base" starts
    // "extra_base". The second request matches too but has no file, so its unit stays null and it
    // must not keep the first from starting.
    list->requests.push_back({kOverlayRequestStart | kOverlayRequestClearHold, nullptr, "extra_base"});
    list->requests.push_back({kOverlayRequestStart, nullptr, "ghost_base"});   // no file

    StreamUnit* base = LoadMain("base");
    ASSERT_EQ(base->loadState, kStreamUnitLoaded);
    // The overlay slot is there as soon as the base unit is in, though its own read may still be
    // going on. That is why its loaded state is checked only after another drain.
    StreamUnit* overlay = list->requests[0].unit;
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(list->requests[1].unit, nullptr);
    EXPECT_EQ(overlay->parent, base);
    EXPECT_EQ(overlay->overlayHold, 0);
    // Back at -1, the value it has in a new queue, so no unit is marked as loading once the
    // requests have been started.
    EXPECT_EQ(STREAM_GetUnitDumpQueue()->loadingUnitId, -1);
    m_stack.Drain();
    EXPECT_EQ(overlay->loadState, kStreamUnitLoaded);
    // An overlay shares its parent's cell group and places itself by it.
    EXPECT_EQ(overlay->cellGroup, nullptr);
    EXPECT_EQ(overlay->level->baseOffset[0], -base->cellGroup->GetOffset()->x);

    // Wanted marks reach the overlays of the marked unit.
    STREAM_NewPass();
    // The mark is given for id 12 while the overlay has id 40, so it reaches the overlay through
    // its parent. Without that, the next sweep would dump an overlay whose base unit is still
    // wanted.
    STREAM_MarkUnitWanted(12);
    EXPECT_EQ(base->wantedStamp, STREAM_GetPassCounter());
    EXPECT_EQ(overlay->wantedStamp, STREAM_GetPassCounter());
}

TEST_F(StreamUnits, TheAdjacencySweepDumpsOnlyUnwantedAttachedUnits) {
    WriteUnit("a", Level(1));
    WriteUnit("b", Level(2));
    WriteUnit("c", Level(3));
    StreamUnit* a = LoadMain("a");
    StreamUnit* b = LoadNeighbour("b", 2);
    StreamUnit* c = LoadNeighbour("c", 3);
    // Set by hand: c is not wanted either, so this flag is all that sets it apart from b when the
    // sweep runs.
    c->flags |= kStreamUnitDetached;
    // A new pass moves the counter on, which makes the stamps from earlier passes stale. Marking
    // must come after it and the sweep after the marking, or wanted units would be taken for
    // unwanted ones.
    STREAM_NewPass();
    STREAM_MarkUnitWanted(1);
    STREAM_DumpUnwantedUnits();
    EXPECT_EQ(a->loadState, kStreamUnitLoaded);
    EXPECT_EQ(b->loadState, kStreamUnitFreeing);
    EXPECT_EQ(c->loadState, kStreamUnitLoaded);

    // Unlike the sweep, this takes wanted and detached units as well. The unit b is left out of
    // the check below because the sweep has already dumped it.
    STREAM_DumpAllLevels(nullptr, true);
    for (StreamUnit* u : {a, c}) EXPECT_EQ(u->loadState, kStreamUnitFreeing);
}

TEST_F(StreamUnits, AbortingAnAreaLoadReleasesOnlyAReadStillGoing) {
    WriteUnit("a", Level(1));
    WriteUnit("b", Level(2));
    StreamUnit* a = LoadMain("a");
    // Left without a drain, so b is still being read while a has finished. The two aborts then
    // meet one unit of each kind.
    StreamUnit* b = STREAM_LoadUnit("b", nullptr, true);
    ASSERT_NE(b, nullptr);
    STREAM_AbortAreaLoad("a");
    EXPECT_NE(a->resource, nullptr);
    // The capital letter is on purpose: the name is matched without regard to case, as in
    // STREAM_LoadUnit.
    STREAM_AbortAreaLoad("B");
    EXPECT_EQ(b->resource, nullptr);
    m_stack.Drain();
}

TEST_F(StreamUnits, TheDumpQueueStartsEmptyDumpsQueuedUnitsAndFlushesItsLists) {
    UnitDumpQueue* queue = STREAM_GetUnitDumpQueue();
    ASSERT_NE(queue, nullptr);
    EXPECT_TRUE(queue->lists.empty());
    EXPECT_TRUE(queue->dumpList.empty());
    EXPECT_EQ(queue->loadingUnitId, -1);

    WriteUnit("a", Level(1));
    StreamUnit* a = LoadMain("a");
    // Queued twice to show that a repeated request is harmless: the unit ends up in
    // kStreamUnitFreeing and the queue is empty after one run.
    queue->QueueDump(a);
    queue->QueueDump(a);
    DumpQueuedUnits();
    EXPECT_EQ(a->loadState, kStreamUnitFreeing);
    EXPECT_TRUE(queue->IsEmpty());

    static int dropped = 0;
    static int flushed = 0;
    // The counters are static so that the lambdas can reach them without captures. They are set to
    // 0 here because a static keeps its value when the test is run again in the same process.
    dropped = flushed = 0;
    // Registers two lists under the same id, one clean and one dirty. Destroying the queue drops
    // both, so `dropped` reaches 2, but flushes just the dirty one, so `flushed` reaches 1.
    for (bool dirty : {false, true}) {
        UnitOverlayList* list = queue->RegisterList(3);
        list->dirty = dirty;
        list->onDropped = [](UnitOverlayList*) { ++dropped; };
        list->onFlushed = [](UnitOverlayList*) { ++flushed; };
    }
    // Taking the pending mark also clears it. Whatever the earlier steps left is removed here, so
    // the mark read after DestroyUnitDumpQueue must have been set by that call.
    STREAM_TakeDumpPending();
    DestroyUnitDumpQueue();
    EXPECT_EQ(STREAM_GetUnitDumpQueue(), nullptr);
    EXPECT_EQ(dropped, 2);
    EXPECT_EQ(flushed, 1);
    EXPECT_TRUE(STREAM_TakeDumpPending());
    DumpQueuedUnits();   // no queue: nothing happens
    // Puts back the queue that SetUp made, since TearDown still dumps units and destroys a queue
    // after this.
    CreateUnitDumpQueue();
}

// The demo's start unit as datagen writes it: its wind field is live once the
// unit is in, and the level names its ambience object and weather settings.
TEST_F(StreamUnits, DemoStartUnitBringsItsWindAmbienceAndWeather) {
    const datagen::LevelSpec spec = WithoutRenderResources(datagen::DemoStartLevel());
    WriteUnit("obn_1_aa_beginning", spec);
    // The level names its stream groups and the load asks for their files, so a small one is
    // written for each name before the unit is loaded.
    for (const std::string& g : spec.streamGroups)
        m_stack.Write("StreamGroups/" + g + ".res", datagen::BuildStreamGroupFile(1));
    StreamUnit* unit = LoadMain("obn_1_aa_beginning");
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(unit->loadState, kStreamUnitLoaded);
    // The region set is global and Reset empties it before the test, so a count of 1 is this
    // unit's own field. The owner is the unit's id, which is how the field is found again when the
    // unit goes.
    ASSERT_EQ(qel::gVectorFieldSet.regionCount, 1);
    EXPECT_EQ(qel::gVectorFieldSet.regions[0].owner, spec.unitId);
    EXPECT_EQ(qel::gVectorFieldSet.regions[0].Kind(), qel::kVectorFieldUnit);
    EXPECT_EQ(qel::gVectorFieldSet.regions[0].ElementCount(), 1);
    const auto* level = static_cast<const LevelRecord*>(STREAM_GetLevelWithID(spec.unitId));
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->ambienceObjectId, 4);
    ASSERT_FALSE(level->weather.IsNull());
    EXPECT_EQ(level->weather->flashMax, 300);
    EXPECT_TRUE(Rejections().empty());
}

TEST_F(StreamUnits, EnvironmentBlocksAreRegisteredByUnitAndRemovedWhenItIsDumped) {
    datagen::LevelSpec spec = Level(12);
    spec.environmentElements = 2;
    WriteUnit("windy", spec);
    StreamUnit* unit = LoadMain("windy");
    ASSERT_EQ(unit->loadState, kStreamUnitLoaded);
    EXPECT_EQ(qel::gVectorFieldSet.regionCount, 1);
    EXPECT_EQ(qel::gVectorFieldSet.regions[0].owner, 12);
    // The region goes at the dump itself and does not wait for STREAM_FreeUnitResources, so
    // nothing samples the field of a unit that is already on its way out.
    STREAM_DumpUnit(unit, false);
    EXPECT_EQ(qel::gVectorFieldSet.regionCount, 0);
}

}  // namespace
}  // namespace streamtest

namespace streamtest {
namespace {

// The hooks are lambdas without captures and can't hold a list of their own, so they share this
// one. It outlives a test, and the test clears it before each step it wants to look at.
std::vector<std::string>& HookCalls() {
    static std::vector<std::string> calls;
    return calls;
}

TEST_F(StreamTest, UnitHooksRunAtLoadEndAndDumpAndSetUpOffSkipsTheRequests) {
    StreamUnitHooks hooks;
    hooks.requestObjects = [](StreamUnit* u) { HookCalls().push_back(std::string("request ") + u->name); };
    hooks.releaseObjects = [](StreamUnit* u) { HookCalls().push_back(std::string("release ") + u->name); };
    hooks.queueSavedInstances = [](StreamUnit* u) { HookCalls().push_back(std::string("queue ") + u->name); };
    hooks.applySavedUnit = [](StreamUnit* u) { HookCalls().push_back(std::string("apply ") + u->name); };
    hooks.saveUnit = [](StreamUnit* u) { HookCalls().push_back(std::string("save ") + u->name); };
    STREAM_SetUnitHooks(hooks);
    HookCalls().clear();
    WriteUnit("a", Level(1));
    WriteUnit("b", Level(2));
    StreamUnit* a = LoadMain("a");
    // The full list in order: objects are requested first, then the saved instances are queued,
    // and the saved unit state is applied last.
    EXPECT_EQ(HookCalls(), (std::vector<std::string>{"request a", "queue a", "apply a"}));
    HookCalls().clear();
    STREAM_DumpUnit(a, true);
    // Saving comes before releasing, while the unit's objects are still there to be saved.
    EXPECT_EQ(HookCalls(), (std::vector<std::string>{"save a", "release a"}));

    HookCalls().clear();
    // The last argument is false here, which turns off the requests and the queueing but not the
    // applying of saved state. In the same way, the false given to STREAM_DumpUnit below leaves
    // out the save and still releases the objects.
    StreamUnit* b = STREAM_LoadUnit("b", nullptr, false);
    m_stack.Drain();
    EXPECT_EQ(HookCalls(), (std::vector<std::string>{"apply b"}));
    HookCalls().clear();
    STREAM_DumpUnit(b, false);
    EXPECT_EQ(HookCalls(), (std::vector<std::string>{"release b"}));
    // The hooks stay installed beyond the test, so empty ones are put in place to keep later tests
    // from adding to the list.
    STREAM_SetUnitHooks(StreamUnitHooks{});
}

}  // namespace
}  // namespace streamtest
