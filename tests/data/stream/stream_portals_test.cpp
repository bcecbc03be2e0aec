// Hooking units at their stream portals and moving units and the world.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "physics/physics_world.h"
#include "render/layer/unit_render.h"
#include "render/scene/cell_group_data.h"
#include "stream_test_support.h"

namespace streamtest {
namespace {

// The level gets one default cell and nothing else, so each test adds just the portals, boxes or
// placements it needs before it writes the unit.
datagen::LevelSpec Level(int32_t id) {
    datagen::LevelSpec spec;
    spec.unitId = id;
    spec.cells.push_back({});
    return spec;
}

// A portal of `spec` toward unit `id` named `name`, with its own signal.
void AddPortal(datagen::LevelSpec& spec, const char* name, int16_t id, int16_t own, int16_t target, float x,
               uint16_t signalFlags = kSignalFlagLoadWithUnit) {
    // The signal is added along with the portal, so the `own` id the portal carries is found in
    // the same level. Portals keep the order of the calls, which matters to tests that read
    // `portals.first` or index 1.
    spec.signals.push_back(datagen::SignalOf(own, signalFlags));
    spec.portals.push_back({name, id, target, own, {x, 0, 0}});
}

using StreamPortals = StreamTest;

TEST_F(StreamPortals, ANeighbourOfTheMainUnitMovesSoThatThePortalsMeetAndBothLink) {
    datagen::LevelSpec m = Level(1);
    AddPortal(m, "b", 2, 10, 20, 100.0f);
    datagen::LevelSpec b = Level(2);
    AddPortal(b, "m", 1, 20, 10, 0.0f);
    WriteUnit("m", m);
    WriteUnit("b", b);
    CreateNetworkManager();
    StreamUnit* mu = LoadMain("m");
    StreamUnit* bu = LoadNeighbour("b", 2);
    ASSERT_EQ(bu->loadState, kStreamUnitLoaded);
    // The neighbour moves by the main unit's portal position minus its own: 100 - 0 = 100.
    EXPECT_EQ(bu->cellGroup->GetOffset()->x, 100.0f);
    // The partner of a session receives the offset the unit moved by.
    EXPECT_EQ(GetNetworkManager()->LookupUnitRecord(2)[0], 100.0f);
    // The manager goes only after its record for unit 2 has been read; the remaining checks look
    // at the units alone.
    DestroyNetworkManager();
    // The level data moves together with the cell group: this portal was written at x 0 and now
    // stands at 100, where the main unit's portal is.
    EXPECT_EQ(bu->level->portals.first->position[0], 100.0f);
    EXPECT_EQ(notifier.relocations, 1);
    // A link holds the slot index plus one, so that 0 is left over to mean "not linked". A unit in
    // slot 0 is therefore linked as 1.
    EXPECT_EQ(mu->level->portals.first->link, static_cast<uint32_t>(STREAM_GetUnitSlotIndex(bu) + 1));
    EXPECT_EQ(bu->level->portals.first->link, static_cast<uint32_t>(STREAM_GetUnitSlotIndex(mu) + 1));
    EXPECT_FALSE(STREAM_IsRelocationPending(bu));

    // Dumping the neighbour clears the links that point at it.
    STREAM_DumpUnit(bu, false);
    EXPECT_EQ(mu->level->portals.first->link, 0u);
}

// A unit of one cell spanning x from `lo` to `hi`, 20 wide in y and z, with
// a portal toward unit `id` at x `at` whose 10 x 10 quad stands at x 100.
datagen::LevelSpec CellAndPortal(int32_t self, float lo, float hi, const char* name, int16_t id, int16_t own,
                                 int16_t target, float at) {
    datagen::LevelSpec spec;
    spec.unitId = self;
    datagen::LevelCellSpec cell;
    cell.boxMin[0] = lo;
    cell.boxMax[0] = hi;
    // Axis 0 is set from `lo` and `hi` above, so this loop starts at 1 and fills y and z.
    for (int k = 1; k < 3; ++k) cell.boxMin[k] = -10.0f, cell.boxMax[k] = 10.0f;
    spec.cells.push_back(cell);
    AddPortal(spec, name, id, own, target, at);
    const float quad[4][3] = {{100, -5, -5}, {100, 5, -5}, {100, 5, 5}, {100, -5, 5}};
    // The corners go into `portals.back()`, so this has to follow AddPortal. They do not depend on
    // `at`, which sets the portal's position and with it how far the hook moves the neighbour.
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 3; ++k) spec.portals.back().corners[c][k] = quad[c][k];
    return spec;
}

TEST_F(StreamPortals, TheCellsOfTwoHookedUnitsAreLinkedBothWaysUntilEitherGoes) {
    struct Case {
        bool renderSide;   // the game's render side releases the links at a dump
        bool mainFirst;    // the main unit goes before its neighbour
    } const cases[] = {{true, false}, {true, true}, {false, false}, {false, true}};
    int n = 0;
    for (const Case& c : cases) {
        // Each case uses its own unit names, so a load cannot pick up a unit of the case before.
        // The counter is raised right after this, so failure messages number the cases from 1
        // while the names start at m0 and b0.
        const std::string m = "m" + std::to_string(n), b = "b" + std::to_string(n);
        ++n;
        if (c.renderSide) RENDER_InstallStreamUnitHooks();
        WriteUnit(m, CellAndPortal(1, 0, 100, b.c_str(), 2, 10, 20, 99));
        // The cell starts at 100.5, half a unit past the quad at x 100, so it need not touch the
        // portal to be linked. A quarter of the 10 x 10 quad's side gives a reach of 2.5. The hook
        // moves this unit by 99 - 101 = -2.
        WriteUnit(b, CellAndPortal(2, 100.5f, 200, m.c_str(), 1, 20, 10, 101));
        StreamUnit* mu = LoadMain(m);
        StreamUnit* bu = LoadNeighbour(b, 2);
        ASSERT_EQ(bu->loadState, kStreamUnitLoaded);
        qel::SceneCell* mine = mu->cellGroup->GetCell(0);
        qel::SceneCell* theirs = bu->cellGroup->GetCell(0);
        EXPECT_TRUE(mine->IsLinkedTo(theirs)) << n;
        EXPECT_TRUE(theirs->IsLinkedTo(mine)) << n;
        // The count is per direction: one entry for the main unit's cell and one for the
        // neighbour's make 2 for a single pair.
        EXPECT_EQ(STREAM_CellLinkCount(), 2);
        const qel::SceneLinkData link{qel::kSceneLinkCells, {qel::Ref32<void>(mine), qel::Ref32<void>(theirs)}};
        EXPECT_TRUE(SCENE_GetWorldScene()->AreLinked(link));
        // Hooked again (found by name while loaded), nothing is listed twice.
        LevelPortal portal{};
        portal.unitId = 2;
        STREAM_FindUnitByName(b.c_str(), &portal);
        EXPECT_EQ(STREAM_CellLinkCount(), 2);

        // Whichever goes, the cell that stays no longer names a cell of it.
        qel::SceneCell* stays = c.mainFirst ? theirs : mine;
        STREAM_DumpUnit(c.mainFirst ? mu : bu, false);
        // The check reads the cell that stays, because the other one belongs to the unit just
        // dumped. It has to hold with and without the render hooks installed.
        EXPECT_EQ(stays->GetNeighbourCount(), 0u) << n;
        EXPECT_EQ(STREAM_CellLinkCount(), 0) << n;
        STREAM_DumpUnit(c.mainFirst ? bu : mu, false);
        // The hooks are global and would carry over into the next case. The last two cases depend
        // on running without them, so both are cleared at the end of each round.
        StreamUnitGameHooks& hooks = STREAM_GameUnitHooks();
        hooks.initUnitRender = nullptr;
        hooks.releaseUnitRender = nullptr;
    }
}

TEST_F(StreamPortals, TwoPortalsToOneNeighbourRelocateItOnce) {
    datagen::LevelSpec m = Level(1);
    AddPortal(m, "b", 2, 10, 20, 100.0f);
    // This pair alone would ask for a move of 50 - 0 = 50, which conflicts with the 100 of the
    // first pair. The first portal decides, and the second must not move the unit again.
    AddPortal(m, "b", 2, 11, 21, 50.0f);
    datagen::LevelSpec b = Level(2);
    AddPortal(b, "m", 1, 20, 10, 0.0f);
    AddPortal(b, "m", 1, 21, 11, 0.0f);
    WriteUnit("m", m);
    WriteUnit("b", b);
    LoadMain("m");
    StreamUnit* bu = LoadNeighbour("b", 2);
    EXPECT_EQ(bu->cellGroup->GetOffset()->x, 100.0f);
    EXPECT_EQ(notifier.relocations, 1);
    // Both pairs name signals that exist on the other side (20 and 21, 10 and 11), so the conflict
    // in position is not reported as a failed hook.
    EXPECT_TRUE(Rejections().empty());
}

TEST_F(StreamPortals, ANeighbourOfANonMainUnitLinksButMovesOnlyWhenItsLevelAsks) {
    for (bool placed : {false, true}) {
        datagen::LevelSpec m = Level(1);
        AddPortal(m, "n", 2, 10, 20, 0.0f);
        datagen::LevelSpec n = Level(2);
        AddPortal(n, "m", 1, 20, 10, 0.0f);
        // This is the second portal of n, after the one to the main unit, which is why its link is
        // read at index 1 below. It stands at x 40 and the matching portal of c at 0, so placing c
        // means a move of 40.
        AddPortal(n, "c", 3, 21, 30, 40.0f);
        datagen::LevelSpec c = Level(3);
        AddPortal(c, "n", 2, 30, 21, 0.0f);
        // The flag belongs to the unit that is being placed, not to the neighbour it is placed by.
        // Without it c still links to n but stays at offset 0.
        if (placed) c.flags |= kLevelFlagPlaceByNeighbour;
        WriteUnit("m", m);
        WriteUnit("n", n);
        WriteUnit("c", c);
        LoadMain("m");
        StreamUnit* nu = LoadNeighbour("n", 2);
        StreamUnit* cu = LoadNeighbour("c", 3);
        ASSERT_EQ(cu->loadState, kStreamUnitLoaded);
        EXPECT_EQ(cu->cellGroup->GetOffset()->x, placed ? 40.0f : 0.0f) << placed;
        EXPECT_EQ(cu->level->portals.first->link, static_cast<uint32_t>(STREAM_GetUnitSlotIndex(nu) + 1)) << placed;
        EXPECT_EQ(nu->level->portals.first.Get()[1].link, static_cast<uint32_t>(STREAM_GetUnitSlotIndex(cu) + 1)) << placed;
        // Both portals between m and n stand at x 0, so n has no move to make, and loading c must
        // not give it one either.
        EXPECT_EQ(nu->cellGroup->GetOffset()->x, 0.0f);
        // Each round needs an empty stream, so the fixture is torn down and set up again by hand.
        // The calls stay balanced with the framework's own SetUp before the test and TearDown
        // after it.
        TearDown();
        SetUp();
    }
}

TEST_F(StreamPortals, AMissingSignalStopsTheHookOnlyWhenItMustPlaceTheUnit) {
    datagen::LevelSpec m = Level(1);
    AddPortal(m, "b", 2, 10, 20, 100.0f);
    datagen::LevelSpec b = Level(2);
    // Unit b looks for signal 99 in m, which has just signal 10. The other direction is sound: m
    // looks for signal 20, and b has it.
    AddPortal(b, "m", 1, 20, 99, 0.0f);
    WriteUnit("m", m);
    WriteUnit("b", b);
    LoadMain("m");
    StreamUnit* bu = LoadNeighbour("b", 2);
    // The fixture collects the failure and the load goes on. Without a handler the same failure
    // ends the process, as AMissingSignalEndsTheGameByDefault checks.
    ASSERT_FALSE(Rejections().empty());
    EXPECT_EQ(Rejections()[0], "Can't find signal99 in unit m.\nUnit b is trying to hook up to it at signal20\n");
    // The main unit's own portal still places it in the second pass.
    EXPECT_EQ(bu->cellGroup->GetOffset()->x, 100.0f);

    // A detached unit is never hooked.
    Rejections().clear();
    bu->flags |= kStreamUnitDetached;
    STREAM_HookUnitSignals(bu, STREAM_GetStreamUnitWithID(1));
    // Signal 99 is still missing, so a hook that got as far as looking it up would be reported
    // again. The empty list shows that the flag stops the hook before that.
    EXPECT_TRUE(Rejections().empty());
}

TEST_F(StreamPortals, ADetachedUnitIsMovedFarAwayWhenItLoadsAndIsNotHooked) {
    datagen::LevelSpec m = Level(1);
    AddPortal(m, "d", 2, 10, 20, 100.0f);
    datagen::LevelSpec d = Level(2);
    AddPortal(d, "m", 1, 20, 10, 0.0f);
    WriteUnit("m", m);
    WriteUnit("d", d);
    StreamUnit* mainUnit = LoadMain("m");
    LevelPortal portal{};
    portal.unitId = 2;
    StreamUnit* unit = STREAM_LoadUnit("d", &portal, true);
    ASSERT_NE(unit, nullptr);
    // The flag has to be set between the load request and the drain, since the drain finishes the
    // load and the choice between hooking and moving away is made there.
    unit->flags |= kStreamUnitDetached;   // set while its file is read
    ASSERT_TRUE(m_stack.Drain());
    ASSERT_EQ(unit->loadState, kStreamUnitLoaded);
    const LevelPortal& own = *unit->level->portals.first;
    // The portal was written at the origin, so its position now equals the whole move, including
    // the negative z.
    EXPECT_EQ(own.position[0], 32000.0f);
    EXPECT_EQ(own.position[1], 32000.0f);
    EXPECT_EQ(own.position[2], -32000.0f);
    EXPECT_EQ(unit->cellGroup->GetOffset()->x, 32000.0f);
    EXPECT_EQ(own.link, 0u) << "not hooked to the main unit";
    EXPECT_EQ(mainUnit->level->portals.first->link, 0u);
    EXPECT_FALSE(STREAM_IsRelocationPending(unit));
}

TEST_F(StreamPortals, AMissingSignalEndsTheGameByDefault) {
    datagen::LevelSpec m = Level(1);
    AddPortal(m, "b", 2, 10, 20, 100.0f);
    datagen::LevelSpec b = Level(2);
    AddPortal(b, "m", 1, 20, 99, 0.0f);
    WriteUnit("m", m);
    WriteUnit("b", b);
    LoadMain("m");
    // A null handler brings back the default, which ends the process. It is set after the main
    // unit has loaded, so just the neighbour's hook runs under it.
    STREAM_SetHookFailureHandler(nullptr);
    // The load runs in a child process, so the exit with code 3 does not end the test run. The
    // text is matched against what the child writes to stderr.
    EXPECT_EXIT(LoadNeighbour("b", 2), ::testing::ExitedWithCode(3), "Can't find signal99 in unit m");
}

TEST_F(StreamPortals, RelocatingByTheCurrentWorldShiftDoesNothing) {
    WriteUnit("m", Level(1));
    StreamUnit* unit = LoadMain("m");
    qel::SceneEntity* entity = SCENE_GetWorldScene()->CreateEntity();
    const float shift[3] = {10.0f, 0.0f, 0.0f};
    RelocateWorld(shift);
    // The world's shift moves the scene's entities and groups.
    EXPECT_EQ(entity->GetMatrix()->m[3][0], 10.0f);
    EXPECT_EQ(unit->cellGroup->GetOffset()->x, 10.0f);
    // Taking the flush also clears it. Whatever the world's shift left is dropped here, so the
    // next check sees what the unit's own move asks for.
    STREAM_TakeStaticLightFlush();
    // RelocateUnit takes the total shift wanted, not a step. The group already stands at 10, so 10
    // changes nothing, and 15 further down leads to 15 and not to 25.
    RelocateUnit(unit, shift);
    EXPECT_EQ(unit->cellGroup->GetOffset()->x, 10.0f);
    EXPECT_FALSE(STREAM_TakeStaticLightFlush());
    const float more[3] = {15.0f, 0.0f, 0.0f};
    RelocateUnit(unit, more);
    EXPECT_EQ(unit->cellGroup->GetOffset()->x, 15.0f);
    entity->Release();
    EXPECT_TRUE(STREAM_TakeStaticLightFlush());
    const float zero[3] = {0, 0, 0};
    STREAM_RelocateUnit(unit, zero);
    // The count covers the whole test, so neither RelocateWorld nor RelocateUnit reached the
    // notifier, and neither did a zero offset.
    EXPECT_EQ(notifier.relocations, 0);
}

TEST_F(StreamPortals, UnitDataMovesWithBoxesByWholeUnitsAndNoPlaneHeightsKept) {
    struct Case {
        float offset[3];
        // The offset loses its fraction toward zero before it is added: -2.7 becomes -2 and 10
        // becomes 8, where cutting the sum 7.3 would give 7. Likewise -0.5 becomes 0 and leaves
        // 10, not 9.
        int16_t expected[3];
    } cases[] = {{{2.7f, -2.7f, 0.0f}, {12, 8, 10}}, {{-0.5f, 0.9f, 3.0f}, {10, 10, 13}}};
    for (const Case& c : cases) {
        for (float height : {kLevelNoHeightHigh, kLevelNoHeightLow, 7.0f}) {
            datagen::LevelSpec spec = Level(1);
            spec.boxes.push_back({{10, 10, 10}, {20, 20, 20}, {}});
            spec.heightPlane = height;
            WriteUnit("m", spec);
            StreamUnit* unit = LoadMain("m");
            ASSERT_EQ(unit->loadState, kStreamUnitLoaded);
            STREAM_RelocateUnit(unit, c.offset);
            for (int k = 0; k < 3; ++k) EXPECT_EQ(unit->level->boxes.first->min[k], c.expected[k]) << k;
            // A real height follows the z offset, so 7 becomes 10 in the second case. The two "no
            // height" values must stay exactly as they are, or they would turn into ordinary
            // heights.
            EXPECT_EQ(unit->level->heightPlane, height == 7.0f ? 7.0f + c.offset[2] : height);
            // Every round writes the same unit name again, so the unit and its resources have to
            // go, and the queued work has to run, before the next round loads the new file.
            STREAM_DumpUnit(unit, false);
            STREAM_FreeUnitResources();
            m_stack.Drain();
        }
    }
}

TEST_F(StreamPortals, OverlayLevelDataMovesWithItsParent) {
    WriteUnit("base", Level(1));
    datagen::LevelSpec over = Level(5);
    LevelPlacement placement{};
    placement.position[0] = 3.0f;
    over.placements.push_back(placement);
    WriteUnit("top_base", over);
    StreamUnit* base = LoadMain("base");
    StreamUnit* overlay = STREAM_LoadOverlayUnit("top_base", base);
    // The overlay's file is read through the stack, so its level can be looked at only after the
    // drain.
    m_stack.Drain();
    ASSERT_EQ(overlay->loadState, kStreamUnitLoaded);
    const float offset[3] = {0.0f, 6.0f, 0.0f};
    STREAM_RelocateUnit(base, offset);
    EXPECT_EQ(overlay->level->placements.first->position[1], 6.0f);
    // One call on the base moves both units, and each one is notified: one for the base and one
    // for the overlay.
    EXPECT_EQ(notifier.relocations, 2);
}

struct NavMove {
    ResolveObject* resources;
    int32_t unitId;
    float offset[3];
};
// The hook below captures nothing, so what it sees has to go through a static list. The list
// outlives the test and is cleared at the start for that reason.
std::vector<NavMove>& NavMoves() {
    static std::vector<NavMove> moves;
    return moves;
}

TEST_F(StreamPortals, TheUnitsNavigationDataMovesWithItAndAZeroOffsetMovesNothing) {
    NavMoves().clear();
    STREAM_GameUnitHooks().relocateNavigation = [](ResolveObject* resources, int32_t unitId, const float offset[3]) {
        // The three offset values are copied, because the hook gets a pointer to the caller's
        // array.
        NavMoves().push_back({resources, unitId, {offset[0], offset[1], offset[2]}});
    };
    WriteUnit("m", Level(7));
    StreamUnit* unit = LoadMain("m");
    ASSERT_NE(unit, nullptr);
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    STREAM_RelocateUnit(unit, zero);
    EXPECT_TRUE(NavMoves().empty());
    const float offset[3] = {1.0f, -2.0f, 3.0f};
    STREAM_RelocateUnit(unit, offset);
    ASSERT_EQ(NavMoves().size(), 1u);
    EXPECT_EQ(NavMoves()[0].resources, unit->resource);
    EXPECT_EQ(NavMoves()[0].unitId, 7);
    EXPECT_EQ(NavMoves()[0].offset[1], -2.0f);
    // The hook is global, so it is removed here to keep later tests from adding to the list.
    STREAM_GameUnitHooks().relocateNavigation = nullptr;
}

TEST_F(StreamPortals, InstancesOfTheUnitMoveWithIt) {
    WriteUnit("m", Level(1));
    StreamUnit* unit = LoadMain("m");
    Instance inside, outside;
    // Instances are matched by unit id: 1 is the id in the written level, while 2 belongs to no
    // unit loaded here.
    inside.streamUnitID = 1;
    outside.streamUnitID = 2;
    INSTANCE_AddActive(&inside);
    INSTANCE_AddActive(&outside);
    const float offset[3] = {1.0f, 2.0f, 3.0f};
    STREAM_RelocateUnit(unit, offset);
    EXPECT_EQ(inside.position.y, 2.0f);
    // The earlier position moves by the same offset as the current one, so the relocation does not
    // look like a movement of the instance.
    EXPECT_EQ(inside.previousPosition.z, 3.0f);
    EXPECT_EQ(inside.relocated, 1);
    EXPECT_EQ(outside.position.y, 0.0f);
    // The active list holds pointers to these locals, so both must leave it before the test
    // returns.
    INSTANCE_RemoveActive(&inside);
    INSTANCE_RemoveActive(&outside);
}

}  // namespace
}  // namespace streamtest

namespace streamtest {
namespace {

TEST(RelocateGlobals, MovesEveryListAndKeepsNoPlaneHeightsAndFixedBounds) {
    RelocationGlobals& g = STREAM_GetRelocationGlobals();
    MovingObjectRecord cachedMover{{1, 0, 0, 0}, kMovingObjectCachedTriples, {}};
    // The second flag overrides the first: both movers have cached triples, but this one's must
    // stay at 0 while the other's z becomes 3.
    MovingObjectRecord plainMover{{1, 0, 0, 0}, kMovingObjectCachedTriples | kMovingObjectNoCachedShift, {}};
    EmitterRecord high{{}, 0, kEmitterNoHeightHigh};
    EmitterRecord low{{}, 0, -kEmitterNoHeightHigh};
    EmitterRecord normal{{}, 0, 100.0f};
    EmitterRecord otherKind{{}, 1, 100.0f};
    float transform[4] = {0, 0, 0, 7};
    NodeRecord points{0, 0, {}, {1, 1, 1, 2, 2, 2}};
    // This node and the next differ in kind and flags, and just the flagged one moves. The first
    // node keeps its data as a list of points, so its six values are shifted in triples:
    // points[3], the x of the second, goes from 2 to 3.
    NodeRecord unattached{1, 0, {0, 0, 0}, {}};
    NodeRecord flagged{130, 0x20, {0, 0, 0}, {}};
    g.movingObjects = {&cachedMover, &plainMover};
    g.emitters = {&high, &low, &normal, &otherKind};
    g.effectKinds = {6, 2};
    g.transforms = {transform};
    g.nodes = {&points, &unattached, &flagged};
    g.boundsSwitches[0] = true;
    g.bounds = {{true, false, {0, 0}, {0, 1}}, {true, true, {0, 0}, {0, 1}}, {false, false, {0, 0}, {0, 1}}};

    const float offset[3] = {1, 2, 3};
    STREAM_RelocateGlobals(offset);
    EXPECT_EQ(cachedMover.position[0], 2.0f);
    EXPECT_EQ(cachedMover.cached[3][2], 3.0f);
    EXPECT_EQ(plainMover.cached[3][2], 0.0f);
    EXPECT_EQ(high.height, kEmitterNoHeightHigh);
    EXPECT_EQ(low.height, -kEmitterNoHeightHigh);
    EXPECT_EQ(normal.height, 103.0f);
    // The height moves with z for the first kind of emitter, 100 + 3 = 103, and stays at 100 for
    // this other kind.
    EXPECT_EQ(otherKind.height, 100.0f);
    EXPECT_EQ(normal.position[1], 2.0f);
    EXPECT_EQ(transform[2], 3.0f);
    // The offset touches the first three values; the fourth keeps its 7.
    EXPECT_EQ(transform[3], 7.0f);
    EXPECT_EQ(points.points[3], 3.0f);
    EXPECT_EQ(unattached.position[0], 0.0f);
    EXPECT_EQ(flagged.position[0], 1.0f);
    EXPECT_EQ(g.accumulatedOffset[2], 3.0f);
    EXPECT_EQ(g.bounds[0].position[1], 2.0f);
    // The second flag of a bounds entry marks it as fixed, so this one stays at 0 while entry 0,
    // otherwise alike, moves by the y offset.
    EXPECT_EQ(g.bounds[1].position[1], 0.0f);
    EXPECT_EQ(g.bounds[2].heightRange[0], 0.0f);
    // The lists hold pointers to this test's locals, so the globals are reset before those go out
    // of scope.
    g = RelocationGlobals{};
}

}  // namespace
}  // namespace streamtest

namespace streamtest {
namespace {

// A moved unit takes its terrain groups (both bounds), collision meshes and
// sound markers along; its slot's mesh group holds its collision meshes from
// its load to its dump.
TEST_F(StreamPortals, TerrainGroupsAndSoundMarkersMoveAndTheMeshGroupFollowsTheUnit) {
    InitPhysicsWorld();
    datagen::LevelSpec spec = Level(1);
    datagen::LevelTerrainGroupSpec solid;
    solid.boundMin[0] = 1.0f;
    solid.boundMax[0] = 2.0f;
    datagen::LevelTerrainGroupSpec open = solid;
    // The group without collision sits between two solid ones, so the loop below shows that it
    // moves too and that the group after it is not skipped.
    open.collision = false;
    spec.terrainGroups = {solid, open, solid};
    datagen::LevelSoundMarkerSpec marker;
    marker.position[0] = 5.0f;
    spec.soundMarkers = {marker};
    datagen::LevelCollisionMeshSpec mesh;
    mesh.vertices = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
    mesh.faces.resize(1);
    mesh.faces[0].vertex[1] = 1;
    mesh.faces[0].vertex[2] = 2;
    mesh.nodes.resize(1);
    mesh.nodes[0].faceCount = 1;
    spec.collisionMeshes = {mesh, mesh};
    WriteUnit("m", spec);
    StreamUnit* unit = LoadMain("m");
    ASSERT_EQ(unit->loadState, kStreamUnitLoaded);
    const int32_t slot = STREAM_GetUnitSlotIndex(unit);
    const LevelTerrainGroup* groups = unit->level->terrainGroups.first.Get();
    MultibodySystemImpl& world = GetMultibodySystem();
    const LevelCollisionMeshBlock* block = unit->level->collisionMeshes.Get();
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(world.meshGroups[slot].count, 2);
    // The group points at the meshes inside the level's own block, not at copies, so it must not
    // keep them once the unit's level is gone.
    EXPECT_EQ(world.meshGroups[slot].meshes[1], &block->meshes[1].mesh);
    // Another slot's group stays as it was through this unit's dump.
    const int32_t other = slot == 0 ? 1 : 0;
    // The other slot borrows the same mesh pointers with a count of 1. A dump that cleared by mesh
    // and not by slot would show up in the last checks.
    world.SetMeshGroup(other, world.meshGroups[slot].meshes, 1);

    const float offset[3] = {10.0f, -4.0f, 0.5f};
    STREAM_RelocateUnit(unit, offset);
    for (uint32_t i = 0; i < 3; ++i) {
        // The bounds on x go from 1 and 2 to 11 and 12. The y bound was left at 0 and becomes -4,
        // so both corners take the whole offset.
        EXPECT_EQ(groups[i].boundMin[0], 11.0f) << i;
        EXPECT_EQ(groups[i].boundMax[0], 12.0f) << i;
        EXPECT_EQ(groups[i].boundMax[1], -4.0f) << i;
    }
    EXPECT_EQ(block->meshes[0].mesh.origin[0], 10.0f) << "the meshes move with the unit";
    EXPECT_EQ(block->meshes[1].mesh.origin[2], 0.5f);
    const LevelSoundMarker& moved = *unit->level->soundMarkers.first.Get();
    EXPECT_EQ(moved.position[0], 15.0f);
    EXPECT_EQ(moved.position[1], -4.0f);
    EXPECT_EQ(moved.position[2], 0.5f);

    STREAM_DumpUnit(unit, false);
    EXPECT_EQ(world.meshGroups[slot].count, 0);
    EXPECT_EQ(world.meshGroups[slot].meshes[0], nullptr);
    EXPECT_EQ(world.meshGroups[other].count, 1);
    // The dump left this group alone, and it still points at meshes of the dumped unit, so it is
    // cleared by hand before the physics world shuts down.
    world.ClearMeshGroup(other);
    ShutdownPhysicsWorld();
}

}  // namespace
}  // namespace streamtest
