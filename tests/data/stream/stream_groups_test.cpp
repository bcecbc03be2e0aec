// Stream groups chosen by the cell player 0 stands in, and the streaming
// callback that keeps their list consistent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tracker/game_tracker.h"
#include "data/stream/unit_scene.h"
#include "render/scene/scene.h"
#include "render/scene/scene_cell_group.h"
#include "render/scene/scene_light.h"
#include "render/scene/world_scene.h"
#include "render/layer/unit_render.h"
#include "stream_test_support.h"
#include "support/refusing_allocator.h"

namespace streamtest {
namespace {

class StreamGroups : public StreamTest {
protected:
    // Unit 1: cell "west" (x 0..100) names group "a" and, through an item,
    // group "b"; cell "east" (x 100..200) names "c" and "b"; cell "north" names
    // nothing of its own.
    StreamUnit* LoadCells() {
        datagen::LevelSpec spec;
        spec.unitId = 1;
        spec.streamGroups = {"a", "b", "c"};
        datagen::LevelCellSpec west;
        west.boxMin[0] = 0;
        west.boxMax[0] = 100;
        west.streamGroup = 0;
        west.items = {{1, 1}};   // requested under the unit's key
        west.name = "west";
        // A copy of west keeps whatever isn't set again, here the item for group b; north has to
        // clear the items for that reason. The half unit between the boxes of west and east keeps
        // a position from lying in both.
        datagen::LevelCellSpec east = west;
        east.boxMin[0] = 100.5f;
        east.boxMax[0] = 200;
        east.streamGroup = 2;
        east.name = "east";
        datagen::LevelCellSpec north = west;
        north.boxMin[0] = 300;
        north.boxMax[0] = 400;
        north.streamGroup = -1;
        north.items.clear();
        north.name = "north";
        spec.cells = {west, east, north};
        WriteUnit("cells", spec);
        for (const char* g : {"a", "b", "c"}) m_stack.Write(std::string("StreamGroups/") + g + ".res", datagen::BuildStreamGroupFile(1));
        return LoadMain("cells");
    }
    // Gives the list in its stored order, so a test also sees where an entry moved. The text a+b-
    // means that a is loaded and b is listed but not loaded.
    static std::string Names() {
        std::string out;
        for (int32_t i = 0; i < STREAM_StreamGroupCount(); ++i) {
            const StreamGroupEntry* e = STREAM_StreamGroupAt(i);
            out += e->group->name;
            out += e->loaded ? "+" : "-";
        }
        return out;
    }
};

TEST_F(StreamGroups, ANewCellRequestsItsGroupsAndDumpsOnlyThoseItNoLongerNames) {
    StreamUnit* unit = LoadCells();
    ASSERT_EQ(unit->loadState, kStreamUnitLoaded);
    const float west[3] = {50, 0, 0};
    STREAM_UpdateStreamGroups(unit, west);
    EXPECT_EQ(Names(), "a-b-");
    EXPECT_FALSE(STREAM_AllStreamGroupsLoaded());
    m_stack.Drain();
    EXPECT_EQ(Names(), "a+b+");
    EXPECT_TRUE(STREAM_AllStreamGroupsLoaded());
    ResolveObject* kept = STREAM_StreamGroupAt(1)->resource;

    // Moving inside the cell changes nothing.
    const float stillWest[3] = {90, 0, 0};
    STREAM_UpdateStreamGroups(unit, stillWest);
    EXPECT_EQ(Names(), "a+b+");

    // East: "a" goes (the last entry moves into its place), "b" stays loaded.
    const float east[3] = {150, 0, 0};
    // New groups are requested before old ones are dumped: a, b becomes a, b, c, and c then fills
    // the place of a, giving c, b. Dumping first would give b, c.
    STREAM_UpdateStreamGroups(unit, east);
    EXPECT_EQ(Names(), "c-b+");
    EXPECT_EQ(STREAM_StreamGroupAt(1)->resource, kept);
    m_stack.Drain();
    EXPECT_EQ(Names(), "c+b+");

    // A cell without groups of its own dumps them all.
    const float north[3] = {350, 0, 0};
    STREAM_UpdateStreamGroups(unit, north);
    EXPECT_EQ(Names(), "");
    // An empty list counts as loaded, so a wait for the groups of such a cell ends at once.
    EXPECT_TRUE(STREAM_AllStreamGroupsLoaded());
}

// A group whose file is empty or missing never loads; it is told apart from
// one still on its way, so that a level load waiting for every group can end
// on it, and it goes with its entry.
TEST_F(StreamGroups, AGroupWhoseFileCannotBeReadIsReportedUntilItIsDumped) {
    StreamUnit* unit = LoadCells();
    m_stack.Write("StreamGroups/a.res", {});
    char file[512] = {};
    const float west[3] = {50, 0, 0};
    STREAM_UpdateStreamGroups(unit, west);
    m_stack.Drain();
    EXPECT_EQ(Names(), "a-b+");
    EXPECT_FALSE(STREAM_AllStreamGroupsLoaded());
    ASSERT_TRUE(STREAM_FailedStreamGroupFile(file, sizeof file));
    EXPECT_NE(std::string(file).find("StreamGroups\\a.res"), std::string::npos) << file;
    const float north[3] = {350, 0, 0};
    STREAM_UpdateStreamGroups(unit, north);
    EXPECT_FALSE(STREAM_FailedStreamGroupFile(file, sizeof file));
}

TEST_F(StreamGroups, FrozenGroupsAndPositionsOutsideEveryCellChooseNothing) {
    StreamUnit* unit = LoadCells();
    const float nowhere[3] = {-50, 0, 0};
    STREAM_UpdateStreamGroups(unit, nowhere);
    EXPECT_EQ(Names(), "");
    STREAM_FreezeStreamGroups(true);
    const float west[3] = {50, 0, 0};
    STREAM_UpdateStreamGroups(unit, west);
    EXPECT_EQ(Names(), "");
    STREAM_FreezeStreamGroups(false);
    // The same position chooses now, so the frozen call did not note west as the current cell; had
    // it done so, this call would see no change and request nothing.
    STREAM_UpdateStreamGroups(unit, west);
    EXPECT_EQ(Names(), "a-b-");
}

TEST_F(StreamGroups, AUnitStreamingOutRemovesEveryGroupItRequestedInOneCall) {
    StreamUnit* unit = LoadCells();
    LevelStreamGroup other{};
    std::snprintf(other.name, sizeof other.name, "x");
    other.hasResource = 1;
    const float west[3] = {50, 0, 0};
    STREAM_UpdateStreamGroups(unit, west);
    STREAM_RequestStreamGroup(&other, 9);   // another unit's group (its file never comes)
    // Group c is asked for under key 1, the unit's own id, though west doesn't name it. The key
    // decides what goes when the unit streams out, so c is removed as well, while x under key 9
    // stays.
    LevelStreamGroup* c = unit->level->streamGroups.first.Get() + 2;
    STREAM_RequestStreamGroup(c, 1);
    m_stack.Drain();
    ASSERT_EQ(Names(), "a+b+x-c+");
    ASSERT_NE(STREAM_GetCurrentStreamingCell(), nullptr);

    // The order a, b, x, c puts the removal to the test. When a goes, the last entry moves into
    // its place, so that place has to be looked at again before a walk goes on, or c could stay
    // listed.
    GetCSPCallback()->UnitStreamedOut(unit);
    EXPECT_EQ(Names(), "x-");
    EXPECT_EQ(STREAM_GetCurrentStreamingCell(), nullptr);
}

// Tells the game's callback and keeps the names of the groups dumped.
class TellingCallback final : public StreamingCallback {
public:
    void UnitStreamedIn(StreamUnit* unit) override { GetCSPCallback()->UnitStreamedIn(unit); }
    void UnitStreamedOut(StreamUnit* unit) override { GetCSPCallback()->UnitStreamedOut(unit); }
    void StreamGroupLoaded(LevelStreamGroup* group) override { GetCSPCallback()->StreamGroupLoaded(group); }
    void StreamGroupDumped(LevelStreamGroup* group) override {
        dumped += group->name;
        GetCSPCallback()->StreamGroupDumped(group);
    }
    std::string dumped;
};

// Compares addresses only and doesn't read through object, so it may be asked about a file that
// has already been freed.
bool Live(const ResolveObject* object) {
    for (const ResolveObject* o = FirstResolveObject(); o != nullptr; o = o->GetNext())
        if (o == object) return true;
    return false;
}

TEST_F(StreamGroups, ADumpedUnitReleasesItsGroupsFilesAndCancelsAReadStillGoing) {
    // The render hooks are put in before the load, so that they are in place both when the unit
    // comes in and when it is dumped. The two unit render hooks are set to null at the end, which
    // keeps them from running in later tests.
    RENDER_InstallStreamUnitHooks();
    StreamUnit* unit = LoadCells();
    const float west[3] = {50, 0, 0};
    STREAM_UpdateStreamGroups(unit, west);
    m_stack.Drain();
    // Group "c" again under another key: its read is still going at the dump.
    STREAM_RequestStreamGroup(unit->level->streamGroups.first.Get() + 2, 7);
    ASSERT_EQ(Names(), "a+b+c-");
    std::vector<ResolveObject*> files;
    for (int32_t i = 0; i < STREAM_StreamGroupCount(); ++i) files.push_back(STREAM_StreamGroupAt(i)->resource);
    for (ResolveObject* f : files) ASSERT_NE(f, nullptr);
    ASSERT_TRUE(files[2]->IsLoading());
    TellingCallback told;
    STREAM_SetStreamingCallback(&told);

    STREAM_DumpUnit(unit, false);
    EXPECT_EQ(Names(), "") << "no group of a level that is gone stays listed";
    EXPECT_EQ(told.dumped, "ab") << "a read still going is cancelled without a notice";
    for (ResolveObject* f : files) EXPECT_FALSE(Live(f)) << "its file is released";
    // The local callback is replaced before it goes out of scope; a notice sent later would
    // otherwise reach an object that no longer exists.
    STREAM_SetStreamingCallback(GetCSPCallback());
    StreamUnitGameHooks& hooks = STREAM_GameUnitHooks();
    hooks.initUnitRender = nullptr;
    hooks.releaseUnitRender = nullptr;
    m_stack.Drain();
}

TEST_F(StreamGroups, AGroupWithoutANameIsListedButReadsNoFile) {
    LevelStreamGroup unnamed{};
    // With hasResource set, the empty name is what keeps a file from being read. The entry is
    // still made, and asking again with the same group and key returns it.
    unnamed.hasResource = 1;
    StreamGroupEntry* entry = STREAM_RequestStreamGroup(&unnamed, 9);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->resource, nullptr);
    EXPECT_EQ(STREAM_StreamGroupCount(), 1);
    EXPECT_EQ(STREAM_RequestStreamGroup(&unnamed, 9), entry) << "asked again, the entry is reused";
    EXPECT_EQ(entry->resource, nullptr);
}

TEST_F(StreamGroups, CallbackNoticesForUnknownGroupsChangeNothingAndStreamingInChoosesAgain) {
    StreamUnit* unit = LoadCells();
    const float west[3] = {50, 0, 0};
    STREAM_UpdateStreamGroups(unit, west);
    LevelStreamGroup stranger{};
    GetCSPCallback()->StreamGroupLoaded(&stranger);
    GetCSPCallback()->StreamGroupDumped(&stranger);
    EXPECT_EQ(Names(), "a-b-");
    ASSERT_NE(STREAM_GetCurrentStreamingCell(), nullptr);

    // Dumping the current cell's own group forgets the cell.
    GetCSPCallback()->StreamGroupDumped(unit->level->streamGroups.first.Get());
    EXPECT_EQ(Names(), "b-");
    EXPECT_EQ(STREAM_GetCurrentStreamingCell(), nullptr);

    STREAM_UpdateStreamGroups(unit, west);
    ASSERT_NE(STREAM_GetCurrentStreamingCell(), nullptr);
    GetCSPCallback()->UnitStreamedIn(unit);
    EXPECT_EQ(STREAM_GetCurrentStreamingCell(), nullptr);
    m_stack.Drain();
}

TEST_F(StreamGroups, ZoneBitsNameTheFirstMatchingKindTwoEntry) {
    StreamUnit* unit = LoadCells();
    const LevelCell* east = unit->level->cells.first.Get() + 1;
    StreamZoneEntry* zones = STREAM_GetZoneTable();
    // The result is a bit at the entry's index: entries 4 and 6 both match, the lower wins, and
    // the answer is 1 << 4 = 16. Entry 2 stands before them and would win if its kind were
    // ignored. A position outside the cell or another unit id gives 0.
    zones[2] = {1, 0x13, {}, east};   // kind 3: not a cell zone
    zones[4] = {1, 0x02, {}, east};
    zones[6] = {1, 0x02, {}, east};
    const float inEast[3] = {150, 0, 0};
    const float inWest[3] = {50, 0, 0};
    EXPECT_EQ(STREAM_GetCellZoneBit(1, inEast), 1u << 4);
    EXPECT_EQ(STREAM_GetCellZoneBit(1, inWest), 0u);
    EXPECT_EQ(STREAM_GetCellZoneBit(2, inEast), 0u);
}

TEST_F(StreamGroups, AUnitWithoutCellsIsNonOccluding) {
    datagen::LevelSpec spec;
    spec.unitId = 4;
    WriteUnit("open", spec);
    StreamUnit* open = LoadMain("open");
    ASSERT_EQ(open->loadState, kStreamUnitLoaded);
    // A unit without cells still gets a record, and that record is marked non-occluding. The
    // second unit has cells and shows that the mark follows from their absence and isn't set for
    // every unit.
    EXPECT_TRUE(GetUnitCellGroupRecord(open)->nonOccluding);
    EXPECT_TRUE(GetUnitCellGroupRecord(open)->streamedIn);
    StreamUnit* cells = LoadCells();
    EXPECT_FALSE(GetUnitCellGroupRecord(cells)->nonOccluding);
}

}  // namespace
}  // namespace streamtest

namespace streamtest {
namespace {

TEST(LightFlagWord, EachBoolByteSetsItsBitAndTheSharedBytesSetTheHighBits) {
    // Byte order isn't bit order. Bytes 0 to 3 set bits 3 down to 0, bytes 4 to 7 set bits 12 to
    // 15, and bytes 8 to 15 set bits 4 to 11. The bytes are set one at a time, so two that swapped
    // places would be noticed.
    const uint32_t expected[16] = {0x8,  0x4,  0x2,  0x1,  0x1000, 0x2000, 0x4000, 0x8000,
                                   0x10, 0x20, 0x40, 0x80, 0x100,  0x200,  0x400,  0x800};
    const uint8_t none[3] = {0, 0, 0};
    for (int i = 0; i < 16; ++i) {
        uint8_t block[16] = {};
        block[i] = 1;
        EXPECT_EQ(LightFlagWord(block, none), expected[i]) << i;
    }
    const uint8_t block[16] = {};
    const uint8_t shared[3] = {1, 1, 1};
    EXPECT_EQ(LightFlagWord(block, shared), 0x83000000u);
}

using StreamLights = StreamTest;

TEST_F(StreamLights, LightsAreMadeAtStreamInPlacedByTheGroupAndMoveWithTheUnit) {
    datagen::LevelSpec spec;
    spec.unitId = 1;
    spec.cells.push_back({});
    spec.baseOffset[0] = 10.0f;
    LevelLight cellLight{};
    cellLight.colourEnable = 1;
    cellLight.colour[0] = 255;
    cellLight.intensityEnable = 1;
    cellLight.intensity = 2.0f;
    // The cast flags run in blocks of 16 bytes. Byte 3 of the second block gives 0x1 by the table
    // in the test above, and the first block stays 0, so mask A is 0 and mask B is 1.
    cellLight.castFlags[16 + 3] = 1;   // second word, 0x1
    cellLight.firstOption = 1;
    cellLight.modeBytes[1] = 1;
    cellLight.matrix[3][0] = 5.0f;
    LevelLight placed = cellLight;
    placed.resourceKind = kLightResourcePlaced;
    placed.resourceAttenuation = 9;
    placed.disabled = 1;
    placed.lightItem = 0x0999;   // no such item: a light without a resource
    spec.lights = {cellLight, placed};
    WriteUnit("lit", spec);
    StreamUnit* unit = LoadMain("lit");
    ASSERT_EQ(unit->loadState, kStreamUnitLoaded);
    CellGroupUserData* record = GetUnitCellGroupRecord(unit);
    ASSERT_EQ(record->lights.size(), 2u);
    const UnitLight& a = record->lights[0];
    const UnitLight& b = record->lights[1];
    qel::Scene* scene = SCENE_GetWorldScene();
    const int32_t sceneLights = scene->GetLightCount();
    EXPECT_EQ(a.light->GetScene(), scene);
    EXPECT_TRUE(a.light->IsEnabled()) << "enabled once its record is applied";
    EXPECT_FALSE(b.light->IsEnabled()) << "switched off by a script";
    EXPECT_EQ(b.light->GetLightResource(), nullptr);
    EXPECT_EQ(a.light->GetLightingMode(), 0) << "a static light";
    EXPECT_EQ(a.light->GetMaskA(), 0u);
    EXPECT_EQ(a.light->GetMaskB(), 0x1u);
    EXPECT_EQ(a.light->GetFlags(), 2u);
    EXPECT_EQ(a.light->m_cellMode, qel::kLightCellModeOwnGroup);
    EXPECT_EQ(a.light->m_homeCellGroup, unit->cellGroup);
    // This is 5 from the light's matrix plus the unit's base offset of 10. The placed light keeps
    // its 5, because its position doesn't follow the unit; the relocation by 1 then moves the
    // first light to 16 and leaves the second.
    EXPECT_EQ(a.light->GetMatrix()->m[3][0], 15.0f);
    EXPECT_EQ(b.light->m_homeCellGroup, scene->GetCellGroup(0)) << "a placed light goes to the global group";
    EXPECT_EQ(b.attenuationWord, 9);
    EXPECT_EQ(b.light->GetMatrix()->m[3][0], 5.0f);

    const float offset[3] = {1.0f, 0.0f, 0.0f};
    STREAM_RelocateUnit(unit, offset);
    EXPECT_EQ(a.light->GetMatrix()->m[3][0], 16.0f);
    EXPECT_EQ(b.light->GetMatrix()->m[3][0], 5.0f);

    // The unit's sun-light record: none until one is given, then copied whole.
    qel::SunLightRecord sun;
    sun.level = 7.0f;
    EXPECT_FALSE(STREAM_GetUnitSunLight(unit, sun));
    EXPECT_EQ(sun.level, 7.0f) << "left untouched";
    record->sunLight.light = a.light;
    record->sunLight.level = 0.5f;
    ASSERT_TRUE(STREAM_GetUnitSunLight(unit, sun));
    EXPECT_EQ(sun.light, a.light);
    EXPECT_EQ(sun.level, 0.5f);

    // The view the blend reads: the unit the followed instance stands in,
    // else the current unit; nothing without a viewer or a loaded unit.
    qel::SunLightUnitView viewer;
    qel::DynArray<qel::SunLightUnitView> beyond;
    STREAM_SetSunLightViewer(nullptr);
    EXPECT_FALSE(STREAM_GatherSunLightView(viewer, beyond)) << "no player 0";
    STREAM_SetSunLightViewer([](int32_t& id) {
        id = 1;
        return true;
    });
    unit->blendWeight = 0.75f;
    ASSERT_TRUE(STREAM_GatherSunLightView(viewer, beyond));
    EXPECT_EQ(viewer.record.light, a.light);
    EXPECT_EQ(viewer.weight, 0.75f);
    EXPECT_EQ(beyond.Count(), 0);
    STREAM_SetSunLightViewer([](int32_t& id) {
        id = 99;
        return true;
    });
    // Unit 99 isn't loaded, and the query then falls back on the current unit, so that id has to
    // be changed as well before there is nothing to read. It is put back before the unit is
    // dumped.
    const int32_t current = gGT.currentUnitId;
    gGT.currentUnitId = 98;
    EXPECT_FALSE(STREAM_GatherSunLightView(viewer, beyond)) << "no loaded viewer unit";
    gGT.currentUnitId = current;
    STREAM_SetSunLightViewer(nullptr);
    // The record points at a light that the dump releases, so it is emptied first.
    record->sunLight = qel::SunLightRecord{};

    STREAM_DumpUnit(unit, false);
    EXPECT_EQ(scene->GetLightCount(), sceneLights - 2);
}

TEST_F(StreamLights, ALightThatCannotBeMadeKeepsItsPlaceSoTheOthersKeepTheirIndices) {
    datagen::LevelSpec spec;
    spec.unitId = 1;
    spec.cells.push_back({});
    LevelLight lost{};
    lost.matrix[3][0] = 1.0f;
    LevelLight placed = lost;
    placed.resourceKind = kLightResourcePlaced;
    placed.matrix[3][0] = 2.0f;
    LevelLight moving = lost;
    moving.matrix[3][0] = 3.0f;
    spec.lights = {lost, placed, moving};
    WriteUnit("gap", spec);
    qel::Scene* scene = SCENE_GetWorldScene();
    const int32_t sceneLights = scene->GetLightCount();

    StreamUnit* unit = nullptr;
    {
        // Blocks are told apart by size: the first one as large as a SceneLight is refused, which
        // is the first record's light. The inner scope ends the refusal before the rest of the
        // test goes on.
        testsupport::RefuseFirstBlockOfSize refusing(sizeof(qel::SceneLight));
        unit = LoadMain("gap");
        ASSERT_EQ(refusing.refused, 1);
    }
    ASSERT_EQ(unit->loadState, kStreamUnitLoaded);

    CellGroupUserData* record = GetUnitCellGroupRecord(unit);
    ASSERT_EQ(record->lights.size(), 3u) << "one entry per light record";
    EXPECT_EQ(record->lights[0].light, nullptr);
    ASSERT_NE(record->lights[1].light, nullptr);
    ASSERT_NE(record->lights[2].light, nullptr);
    EXPECT_EQ(record->lights[1].light->GetMatrix()->m[3][0], 2.0f);
    EXPECT_EQ(record->lights[1].light->m_homeCellGroup, scene->GetCellGroup(0));
    EXPECT_EQ(record->lights[2].light->GetMatrix()->m[3][0], 3.0f);
    EXPECT_EQ(scene->GetLightCount(), sceneLights + 2);

    // The relocation reads each entry against its own record: the placed
    // light stays, the unit's own light moves, the missing one is passed over.
    const float offset[3] = {10.0f, 0.0f, 0.0f};
    // Without the empty first entry the placed light would be matched with record 0, which belongs
    // to the unit, and would move to 2 + 10 = 12. As it is, it stays at 2 and the third goes from
    // 3 to 13.
    STREAM_RelocateUnit(unit, offset);
    EXPECT_EQ(record->lights[1].light->GetMatrix()->m[3][0], 2.0f);
    EXPECT_EQ(record->lights[2].light->GetMatrix()->m[3][0], 13.0f);

    // Streaming out releases the two lights that exist.
    STREAM_DumpUnit(unit, false);
    EXPECT_EQ(scene->GetLightCount(), sceneLights);
}

}  // namespace
}  // namespace streamtest
