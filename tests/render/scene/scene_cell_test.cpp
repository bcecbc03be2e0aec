// Cells and cell groups built in place on units' scene blocks: grids,
// bounds, occluders and shifts, portals into other units by name, links,
// the BSP point and volume queries and the groups' registration in the scene.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "render/scene/scene.h"
#include "render/scene/scene_block_fixture.h"
#include "render/scene/scene_cell.h"
#include "render/scene/scene_cell_group.h"
#include "render/scene/world_scene.h"

using qel::CullingVolume;
using qel::Scene;
using qel::SceneCell;
using qel::SceneCellBlock;
using qel::SceneCellGroup;
using qel::Vector3;
using qel::Vector4;

namespace {

// The quad covers a whole 10 x 10 border between row cells. A target name is the unit, a colon,
// one further character and then the cell: "beta:xc0" leads to cell "c0" of "beta". For a target
// in the same unit, pass an empty name and set `targetCell` instead.
datagen::ScenePortalSpec PortalTo(const std::string& target, float x) {
    datagen::ScenePortalSpec portal;
    portal.plane = {1.0f, 0.0f, 0.0f, x};
    portal.vertices = {{x, 0, 0}, {x, 10, 0}, {x, 10, 10}, {x, 0, 10}};
    portal.targetName = target;
    return portal;
}

// The blocks stay in the fixture after their group is released, so a group can be built on the
// same data again. Blocks are numbered in the order of the Add calls, from 0.
class SceneCells : public WorldSceneTest {
protected:
    // The same data added again after its group went (a unit reloaded).
    SceneCellGroup* AddAgain(size_t block) { return world->AddCellGroup(blocks.at(block)->Data()); }

};

TEST_F(SceneCells, GridsTakeTheCellsBoundsAndZeroExtentsStayUnbounded) {
    datagen::SceneBlockSpec spec = RowOfCells(3, false);
    spec.cells[1].halfExtents = {0, 0, 0, 0};
    // The first three words are powers of two per axis: 1, 1, 0 gives 2 x 2 x 1 = 4 blocks.
    spec.cells[2].grid = {1, 1, 0, 2};
    spec.cells[2].centre = {100, 0, 0, 4};
    spec.cells[2].halfExtents = {20, 10, 5, 2};
    SceneCellGroup* group = Add(spec);

    // Grid word 0: one block equal to the bounds, w of the half extents 0.
    const SceneCell* plain = group->GetCell(0);
    EXPECT_EQ(plain->m_bounded, 1);
    ASSERT_EQ(plain->m_blockCount, 1u);
    EXPECT_EQ(plain->m_blocks[0].m_centre.x, 5.0f);
    EXPECT_EQ(plain->m_blocks[0].m_halfExtents.x, 5.0f);
    EXPECT_EQ(plain->m_blocks[0].m_halfExtents.w, 0.0f);

    const SceneCell* open = group->GetCell(1);
    // Zero extents do not mean a cell without blocks: it still gets one, with half extents of 1 in
    // place of 0.
    EXPECT_EQ(open->m_bounded, 0);
    ASSERT_EQ(open->m_blockCount, 1u);
    EXPECT_EQ(open->m_blocks[0].m_halfExtents.x, 1.0f);
    EXPECT_EQ(open->m_blocks[0].m_halfExtents.z, 1.0f);

    // 2 x 2 boxes: x index from bit 0, y index from bit 1.
    const SceneCell* grid = group->GetCell(2);
    ASSERT_EQ(grid->m_blockCount, 4u);
    const float centres[4][2] = {{90, -5}, {110, -5}, {90, 5}, {110, 5}};
    // The half extents 20 and 10 are halved to 10 and 5 around the centre (100, 0). Box 1 has only
    // bit 0 set and lies at x = 110, y = -5; box 2 has only bit 1 set and lies at x = 90, y = 5.
    // The w is not divided: it is 4 - 2 for all four.
    for (uint32_t j = 0; j < 4; ++j) {
        EXPECT_EQ(grid->m_blocks[j].m_centre.x, centres[j][0]) << j;
        EXPECT_EQ(grid->m_blocks[j].m_centre.y, centres[j][1]) << j;
        EXPECT_EQ(grid->m_blocks[j].m_centre.w, 2.0f) << "C.w - E.w";
        EXPECT_EQ(grid->m_blocks[j].m_halfExtents.x, 10.0f);
        EXPECT_EQ(grid->m_blocks[j].m_owner, grid);
    }

    // The offset is recorded for the group as a whole, even though the unbounded cell keeps its
    // built centre of 15.
    group->Translate(Vector4(1, 2, 3, 0));
    EXPECT_EQ(open->m_centre.x, 5.0f + 10.0f) << "an unbounded cell's centre stays";
    EXPECT_EQ(plain->m_centre.x, 6.0f);
    EXPECT_EQ(group->GetOffset()->z, 3.0f);
}

TEST_F(SceneCells, AnOccluderOfTwoCellsIsShiftedOnceByATranslation) {
    datagen::SceneBlockSpec spec = RowOfCells(2, true);
    spec.occluders = {{{5, 5, 5}, 2}};
    // Both cells list the same occluder, so a shift made once per cell would move it twice, to 25
    // instead of 15.
    spec.cells[0].occluders = {0};
    spec.cells[1].occluders = {0};
    SceneCellGroup* group = Add(spec);
    qel::OccluderData& o = *group->GetCell(0)->m_cellData->occluders.Get()[0];
    EXPECT_EQ(o.useMark, 0u) << "the build takes the occluders up and lets them go";
    // Taken before the move, because Translate changes the block's data in place.
    const float face = o.faces.Get()[0].v[3];
    const float vertex = o.vertices.Get()[0].v[0];
    group->Translate(Vector4(10, 0, 0, 0));
    EXPECT_EQ(o.centre[0], 15.0f);
    EXPECT_EQ(o.vertices.Get()[0].v[0], vertex + 10.0f);
    // A plane's distance grows by the shift along its normal: 10 times the normal's x. A face that
    // looks along y or z keeps its distance.
    EXPECT_EQ(o.faces.Get()[0].v[3], face + 10.0f * o.faces.Get()[0].v[0]);
    // The mark has to be back at 0, or the next walk over the occluders would find this one
    // already taken.
    EXPECT_EQ(o.useMark, 0u);
}

TEST_F(SceneCells, PortalsIntoOtherUnitsResolveByNameAndWaitForMissingUnits) {
    // The three portals name "beta" before it exists. Whether it has a cell "missing" cannot be
    // known yet, so that request waits with the other two.
    datagen::SceneBlockSpec alpha = RowOfCells(2, true, 0.0f, "alpha");
    alpha.cells[0].portals = {PortalTo("beta:xc0", 0.0f)};
    alpha.cells[1].portals = {PortalTo("beta:yc1", 20.0f), PortalTo("beta:zmissing", 20.0f)};
    SceneCellGroup* a = Add(alpha);
    // Two portals of different cells naming one missing unit share one node.
    ASSERT_NE(world->m_pendingLinks, nullptr);
    EXPECT_EQ(world->m_pendingLinks->next, nullptr);
    EXPECT_STREQ(world->m_pendingLinks->name, "beta");
    EXPECT_EQ(world->m_pendingLinks->requests.Count(), 3);
    EXPECT_EQ(a->GetCell(0)->m_portals[0].target, nullptr);

    // The cells start at x = 100 and touch none of alpha's: portals are joined by name alone, not
    // by place.
    datagen::SceneBlockSpec beta = RowOfCells(2, true, 100.0f, "beta");
    beta.cells[0].portals = {PortalTo("alpha:xc0", 100.0f)};
    SceneCellGroup* b = Add(beta);
    EXPECT_EQ(world->m_pendingLinks, nullptr) << "the node goes once its unit arrived";
    EXPECT_EQ(a->GetCell(0)->m_portals[0].target, b->GetCell(0));
    EXPECT_EQ(a->GetCell(1)->m_portals[0].target, b->GetCell(1));
    EXPECT_EQ(a->GetCell(1)->m_portals[1].target, nullptr) << "a cell the unit lacks: the request is dropped";
    EXPECT_EQ(b->GetCell(0)->m_portals[0].target, a->GetCell(0)) << "an arrived unit resolves at once";

    // Dumped: no portal leads into the old cells, and the requests wait again.
    b->Release();
    EXPECT_EQ(a->GetCell(0)->m_portals[0].target, nullptr);
    EXPECT_EQ(a->GetCell(1)->m_portals[0].target, nullptr);
    ASSERT_NE(world->m_pendingLinks, nullptr);
    // Two and not three: the request for the missing cell was dropped when beta arrived and does
    // not come back when it leaves.
    EXPECT_EQ(world->m_pendingLinks->requests.Count(), 2);
    // Reloaded from the same data: resolved again.
    SceneCellGroup* again = AddAgain(1);
    EXPECT_EQ(a->GetCell(0)->m_portals[0].target, again->GetCell(0));
    EXPECT_EQ(a->GetCell(1)->m_portals[0].target, again->GetCell(1));
    EXPECT_EQ(again->GetCell(0)->m_portals[0].target, a->GetCell(0));
    // The other way round too.
    a->Release();
    EXPECT_EQ(again->GetCell(0)->m_portals[0].target, nullptr);
    ASSERT_NE(world->m_pendingLinks, nullptr) << "the other unit's portal waits for alpha";
    EXPECT_STREQ(world->m_pendingLinks->name, "alpha");
}

TEST_F(SceneCells, NamesFindCellsUpToAColonAndOnlyBuiltInDataIsGlobal) {
    // Takes the built-in group's name on purpose, both in the data and through SetName: the name
    // must not be what makes a group global.
    datagen::SceneBlockSpec spec = RowOfCells(3, false, 0.0f, "Global Cellgroup");
    SceneCellGroup* group = Add(spec);
    group->SetName("Global Cellgroup");
    EXPECT_FALSE(group->IsGlobal());
    EXPECT_FALSE(group->IsExterior());
    // Slots 0 and 1 hold the scene's own groups, present before any unit is added.
    EXPECT_TRUE(world->GetCellGroup(0)->IsGlobal());
    EXPECT_STREQ(world->GetCellGroup(1)->SceneName(), "__external");
    struct Case {
        const char* name;
        int32_t cell;
    } cases[] = {{"c0", 0}, {"c2", 2}, {"c1:more", 1}, {"c1x", -1}, {"c", -1}, {"", -1}};
    for (const Case& c : cases) {
        // The text before the colon has to equal a cell's name in full: "c1x" is too long and "c"
        // too short, though both share a start with real names.
        SceneCell* found = group->FindCellByName(c.name);
        EXPECT_EQ(found, c.cell < 0 ? nullptr : group->GetCell(static_cast<uint32_t>(c.cell))) << c.name;
    }
    // Written straight into the block. The bound is not a plain count of cells: at 1 it already
    // hides "c0", the first cell, just as 0 does.
    group->m_data->header->nameSearchBound = 1;
    EXPECT_EQ(group->FindCellByName("c0"), nullptr);
    group->m_data->header->nameSearchBound = 0;
    EXPECT_EQ(group->FindCellByName("c0"), nullptr);
}

TEST_F(SceneCells, PointQueriesFollowTheBspAndAPointOnAPlaneGoesBack) {
    datagen::SceneBlockSpec spec = RowOfCells(3, true);
    // x > 20 holds a solid node: a child with leaf -2 ends the query.
    datagen::SceneBspNodeSpec solid;
    // The solid node's own plane would send (25, 5, 5) back to cell 2, as y = 5 is below 100. The
    // query gives null only if the leaf of -2 stops it before it enters this node.
    solid.plane = {0, 1, 0, 100};
    solid.backLeaf = 2;
    spec.bsp[1].front = 2;
    spec.bsp[1].frontLeaf = -2;
    spec.bsp.push_back(solid);
    SceneCellGroup* group = Add(spec);
    EXPECT_EQ(world->FindCell(Vector4(5, 5, 5, 0)), group->GetCell(0));
    EXPECT_EQ(world->FindCell(Vector4(10, 5, 5, 0)), group->GetCell(0)) << "on the plane: back";
    EXPECT_EQ(world->FindCell(Vector4(15, 5, 5, 0)), group->GetCell(1));
    EXPECT_EQ(world->FindCell(Vector4(25, 5, 5, 0)), nullptr) << "solid";
    // The query works in the group's shifted space: x = 5 in the world is now x = 15 in the data,
    // which is cell 1.
    group->Translate(Vector4(-10, 0, 0, 0));
    EXPECT_EQ(world->FindCell(Vector4(5, 5, 5, 0)), group->GetCell(1));
    // Only the units' groups are searched.
    group->Release();
    EXPECT_EQ(world->FindCell(Vector4(5, 5, 5, 0)), nullptr);
    // Without a BSP a group answers with its first cell anywhere.
    SceneCellGroup* plain = Add(RowOfCells(2, false, 0.0f, "plain"));
    // Far outside both cells, which cover x from 0 to 20, so the bounds are not consulted either.
    EXPECT_EQ(world->FindCell(Vector4(1e6f, 5, 5, 0)), plain->GetCell(0));
}

TEST_F(SceneCells, SubCellsAnswerPointAndVolumeQueriesInsideTheirParent) {
    // Cell 0 spans x 0..20 with sub-cell 2 for x > 15.
    datagen::SceneBlockSpec spec = RowOfCells(3, true);
    // Only cells 0 and 1 count as top level; cell 2 is reached through its parent.
    spec.topLevelCount = 2;
    spec.bsp = {spec.bsp[0]};
    // Only the plane moves; the bounds of cell 0 still end at x = 10. The points at 12 and 17 are
    // found all the same, since the query goes by the planes.
    spec.bsp[0].plane[3] = 20.0f;
    spec.bsp[0].frontLeaf = 1;
    spec.cells[0].firstSubCell = 2;
    spec.cells[0].subCellCount = 1;
    datagen::SceneBspNodeSpec inner;
    inner.plane = {1, 0, 0, 15};
    // The leaf counts from the parent's first sub-cell: 2 + 0 is cell 2.
    inner.frontLeaf = 0;
    spec.cells[0].bsp = {inner};
    SceneCellGroup* group = Add(spec);
    EXPECT_EQ(group->GetCell(2)->GetParent(), group->GetCell(0));
    EXPECT_EQ(group->FindCell(Vector4(17, 5, 5, 0)), group->GetCell(2));
    EXPECT_EQ(group->FindCell(Vector4(12, 5, 5, 0)), group->GetCell(0)) << "no sub-cell leaf: the cell itself";
    SceneCell* out[4];
    const Vector4 centre(16, 5, 5, 0);
    // A radius of 2 covers x from 14 to 18 and crosses the inner plane at 15, so both cells are
    // reported. With 0.5 it covers 15.5 to 16.5, stays on the sub-cell's side, and the parent is
    // left out.
    EXPECT_EQ(group->GetCellsInSphere(out, 4, &centre, 2.0f), 2u);
    EXPECT_EQ(out[0], group->GetCell(2)) << "the sub-cell, found while its parent is queried";
    EXPECT_EQ(out[1], group->GetCell(0));
    EXPECT_EQ(group->GetCellsInSphere(out, 4, &centre, 0.5f), 1u) << "inside the sub-cell only";
    EXPECT_EQ(out[0], group->GetCell(2));
}

TEST_F(SceneCells, MoreCellsThanCapacityCountAllWriteCapacityAndLeaveNoMark) {
    SceneCellGroup* group = Add(RowOfCells(6, true));
    SceneCell* out[3] = {nullptr, nullptr, nullptr};
    const Vector4 centre(30, 5, 5, 0);
    // The sphere covers the whole row from 0 to 60. The result is the number found, not the number
    // written, so a caller must limit it to the capacity before reading `out`.
    EXPECT_EQ(group->GetCellsInSphere(out, 2, &centre, 100.0f), 6u);
    EXPECT_NE(out[0], nullptr);
    EXPECT_NE(out[1], nullptr);
    EXPECT_EQ(out[2], nullptr) << "nothing past the capacity";
    // The marks must be cleared on all six, also on the four cells that found no room in the
    // array.
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(group->GetCell(i)->m_mark, 0) << i;
    // A cell reached through two leaves is reported once.
    CullingVolume sphere;
    // The row holds the centre and then the radius: x from 17 to 23 crosses only the plane at 20
    // and gives cells 1 and 2.
    sphere.rows[0] = Vector3(20, 5, 5, 3);
    uint32_t count = 0;
    SceneCell* all[8];
    EXPECT_FALSE(group->GetCellsFromVolume(sphere, all, &count, 8, 0));
    EXPECT_EQ(count, 2u);
    // Reaching past the last plane into no cell: outside.
    datagen::SceneBlockSpec open = RowOfCells(2, true, 0.0f, "open");
    // The one plane is at x = 10 and now has no cell in front of it. The sphere from 7 to 13 finds
    // cell 0 behind it and nothing beyond, so the result is true with a count of 1.
    open.bsp[0].frontLeaf = -1;
    SceneCellGroup* openGroup = Add(open);
    count = 0;
    sphere.rows[0] = Vector3(10, 5, 5, 3);
    EXPECT_TRUE(openGroup->GetCellsFromVolume(sphere, all, &count, 8, 0));
    EXPECT_EQ(count, 1u);
}

TEST_F(SceneCells, GridLeavesReportBlocksAndEntitiesFileIntoThem) {
    // One cell of 2 x 1 boxes; its BSP names box 1 for x > 5 and box 0 else.
    datagen::SceneBlockSpec spec = RowOfCells(1, true);
    spec.cells[0].grid = {1, 0, 0, 1};
    datagen::SceneBspNodeSpec split;
    split.plane = {1, 0, 0, 5};
    // The top bit marks the leaf as a grid box and the low bits give its index, here 1. The leaf
    // is signed, hence the cast. A leaf of -1 has the top bit set as well, so it has to be told
    // apart before the bit is looked at.
    split.frontLeaf = static_cast<int32_t>(0x80000001u);
    split.backLeaf = -1;
    spec.cells[0].bsp = {split};
    SceneCellGroup* group = Add(spec);
    SceneCell* cell = group->GetCell(0);
    ASSERT_EQ(cell->m_blockCount, 2u);
    SceneCellBlock* out[4];
    uint32_t count = 0;
    CullingVolume sphere;
    // Covers x from 4 to 6, across the split at 5, so both boxes are reached.
    sphere.rows[0] = Vector3(5, 5, 5, 1);
    group->GetBlocksFromVolume(sphere, out, &count, 4, 0);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(out[0], &cell->m_blocks[0]);
    EXPECT_EQ(out[1], &cell->m_blocks[1]);
    // Like the cells' marks, a box's mark must not outlast the query.
    EXPECT_EQ(cell->m_blocks[1].m_mark, 0);
}

TEST_F(SceneCells, LinkingTwiceLinksOnceAndALinkCountsFromEitherSide) {
    datagen::SceneBlockSpec spec = RowOfCells(3, false);
    spec.cells[0].linkedCells = {1};
    SceneCellGroup* group = Add(spec);
    SceneCell* a = group->GetCell(0);
    SceneCell* b = group->GetCell(1);
    SceneCell* c = group->GetCell(2);
    // The build has filled both sides with the cells themselves, which is why they compare equal
    // to the group's pointers.
    qel::SceneLinkData& data = *a->m_cellData->links.Get()[0];
    EXPECT_EQ(data.sides[0].Get(), a);
    EXPECT_EQ(data.sides[1].Get(), b);
    EXPECT_TRUE(world->AreLinked(data)) << "only a lists b";
    // The link is entered on the cell it leads to, although that cell lists nothing itself.
    EXPECT_EQ(b->m_incomingLinks.Count(), 1);

    // A link the data never held: the cell's own list grows, the data stays.
    qel::SceneLinkData extra{qel::kSceneLinkCells, {qel::Ref32<void>(a), qel::Ref32<void>(c)}};
    auto* link = static_cast<qel::SceneLinkData*>(qel::GetDefaultAllocator()->Alloc(sizeof extra, 0));
    *link = extra;
    EXPECT_FALSE(world->AreLinked(*link));
    // The second call must find the link in place and add nothing: a then holds b from its data
    // and c from here, so 2 and not 3.
    world->LinkCells(*link, true);
    world->LinkCells(*link, true);
    EXPECT_EQ(a->m_linkedCells.Count(), 2);
    EXPECT_EQ(c->m_linkedCells.Count(), 1);
    EXPECT_EQ(a->m_cellData->desc->linkedCount, 1u);
    EXPECT_TRUE(world->AreLinked(*link));
    // One call undoes both, as links are not counted. The link to b stays.
    world->LinkCells(*link, false);
    EXPECT_FALSE(world->AreLinked(*link));
    EXPECT_EQ(a->m_linkedCells.Count(), 1);
    // Freed only once the cells are unlinked.
    qel::GetDefaultAllocator()->Free(link);

    // A portal pair follows its open sides.
    datagen::SceneBlockSpec doors = RowOfCells(2, false, 0.0f, "doors");
    // With the name empty, the index picks cell 1 of the same unit.
    datagen::ScenePortalSpec door = PortalTo("", 10.0f);
    door.targetCell = 1;
    doors.cells[0].portals = {door};
    SceneCellGroup* d = Add(doors);
    qel::SceneLinkData& pair = *d->GetCell(0)->m_portals[0].link;
    // Only cell 0 has a portal here, so the pair's second side is empty and its state hangs on the
    // first alone.
    EXPECT_EQ(pair.sides[1].Get(), nullptr);
    EXPECT_TRUE(world->AreLinked(pair));
    // Unlinking closes the portal but does not take it out: cell 1 still counts it as incoming and
    // cell 0 still names cell 1 as its neighbour.
    world->LinkCells(pair, false);
    EXPECT_EQ(d->GetCell(0)->m_portals[0].open, 0);
    EXPECT_FALSE(world->AreLinked(pair));
    EXPECT_EQ(d->GetCell(1)->m_incomingPortals.Count(), 1);
    EXPECT_EQ(d->GetCell(0)->GetNeighbour(0), d->GetCell(1));
}

TEST_F(SceneCells, TheDemoUnitsCellsHoldTheirPlacesAndTheirPortalsMeet) {
    SceneCellGroup* start = Add(datagen::DemoStartSceneBlock());
    SceneCellGroup* corridor = Add(datagen::DemoCorridorSceneBlock());
    // Must come before the checks: the places in the table and the portal vertices below hold for
    // the corridor in its moved position.
    corridor->Translate(Vector4(0, 500, 0, 0));   // as the streaming hook moves it
    // A point in no cell reads "none", so a failed case shows a name instead of using a null
    // pointer.
    auto nameAt = [&](float x, float y, float z) {
        const SceneCell* cell = world->FindCell(Vector4(x, y, z, 0));
        return std::string(cell != nullptr ? cell->GetName() : "none");
    };
    struct Case {
        const char* what;
        float at[3];
        const char* cell;
    } cases[] = {{"the camera at the origin", {0, 0, 0}, "main"},
                 {"the player start", {0, -200, 0}, "main"},
                 {"the drop box", {0, 150, 600}, "main"},
                 {"the sound marker", {100, 200, 300}, "main"},
                 {"the portal plane", {0, 0, 40}, "main"},
                 {"the demo square, 15 right of the view's axis", {15, 0, 50}, "corridor"},
                 {"left of the corridor, before the side", {-10, 0, 50}, "main"},
                 {"left of the square", {-100, 0, 100}, "side"},
                 {"the hero's run past the start", {700, -200, 0}, "main"},
                 {"the yard's corner", {1990, 1990, 10}, "main"},
                 {"the alcove", {2800, 600, -500}, "alcove"}};
    for (const Case& c : cases) EXPECT_EQ(nameAt(c.at[0], c.at[1], c.at[2]), c.cell) << c.what;

    SceneCell* main = start->GetCell(0);
    SceneCell* hall = corridor->GetCell(0);
    // Stops the test before the portal is read if the cell has none.
    ASSERT_EQ(main->m_portalCount, 1u);
    EXPECT_EQ(main->m_portals[0].target, hall);
    EXPECT_EQ(hall->m_portals[0].target, main);
    // Each faces into its own cell, wound the other way round.
    EXPECT_LT(main->m_portals[0].plane.z, 0.0f);
    EXPECT_GT(hall->m_portals[0].plane.z, 0.0f);
    // Opposite winding pairs vertex 0 with 3 and 1 with 2. The comparison is exact, so the
    // translation must land the corridor's vertices on the very same floats.
    for (uint32_t v = 0; v < 4; ++v)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(main->m_portals[0].vertices[v].v[k], hall->m_portals[0].vertices[3 - v].v[k]) << v << " " << k;
    // Asks every cell of the unit for its neighbours; cell 1 is "side" and must not turn up as
    // one.
    for (uint32_t i = 0; i < start->GetCellCount(); ++i)
        for (uint32_t j = 0; j < start->GetCell(i)->GetNeighbourCount(); ++j)
            EXPECT_NE(start->GetCell(i)->GetNeighbour(j), start->GetCell(1)) << "nothing joins \"side\"";
    // "main"'s grid: an entity-sized sphere across x = 0 reaches two boxes.
    SceneCellBlock* blocks[8];
    uint32_t count = 0;
    CullingVolume sphere;
    // A radius of 5 covers x from -5 to 5 and crosses a border of the grid only there. Boxes 0 and
    // 1 differ in bit 0 of the index, which is the x bit.
    sphere.rows[0] = Vector3(0, -200, 0, 5);
    start->GetBlocksFromVolume(sphere, blocks, &count, 8, 0);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(blocks[0], &main->m_blocks[0]);
    EXPECT_EQ(blocks[1], &main->m_blocks[1]);
}

}  // namespace
