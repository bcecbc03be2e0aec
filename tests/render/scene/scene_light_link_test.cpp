/*
 * Builds small scenes of cells joined by portals and checks which cells and entities a light links
 * to, and what relinks it. A static light (mode 0) walks from its start cell through open portals.
 * A cell it reaches gives it a light table entry, whose index is the light's bit in the block
 * masks, and lit entities there become its receivers. A light in the dynamic mode takes the cells
 * its volume reaches instead. Moving a light, enabling a cell or changing a portal relinks at
 * once, or queues the light during a deferral; fields written directly need Relink(true).
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "datagen/level_writer.h"
#include "render/backend/pc_light.h"
#include "render/scene/drawable.h"
#include "render/scene/occlusion_tree.h"
#include "render/scene/scene.h"
#include "render/scene/scene_block_fixture.h"
#include "render/scene/scene_cell.h"
#include "render/scene/scene_cell_group.h"
#include "render/scene/scene_dynamic_portal.h"
#include "render/scene/scene_entity.h"
#include "render/scene/scene_light.h"
#include "render/scene/scene_light_fixture.h"
#include "render/scene/world_scene.h"

using qel::SceneCell;
using qel::SceneCellGroup;
using qel::SceneLight;

namespace {

// Looks from the light's side. Checks on the cell's side use FindLightEntry, which finds no entry
// for a light in the dynamic mode even in a cell listed here.
bool Lit(const SceneLight* light, const SceneCell* cell) {
    for (const SceneCell* c : light->m_cells)
        if (c == cell) return true;
    return false;
}

// Joins the two 32-bit halves, the first one low, so {1, 2} becomes 0x200000001. A relink changes
// the stamp, which lets a test see that one took place even when the resulting links are the same.
uint64_t Stamp(const SceneLight* light) {
    return light->m_linkStamp[0] | (static_cast<uint64_t>(light->m_linkStamp[1]) << 32);
}

// Stops at 1000, so a list linked into a ring gives a wrong count and not an endless loop.
int PendingCount(const qel::Scene* scene) {
    int n = 0;
    for (const SceneLight* l = scene->m_pendingLights; l != nullptr && n < 1000; l = l->m_nextPending) ++n;
    return n;
}

class LightLinking : public WorldSceneTest {
protected:
    // The resource's Release does nothing; resources owns it and keeps it alive while the light
    // uses it.
    SceneLight* Light(float x, float y, float z, float range) {
        resources.push_back(std::make_unique<RecordResource>(qel::kLightOmni, range));
        SceneLight* light = world->CreateSceneLight(resources.back().get());
        light->SetMatrix(At(x, y, z));
        // A static light: it walks from its cell.
        light->SetLightingMode(0);
        return light;
    }
    // Mode 0 and the ball's lit flag make the entity one that static lights link to. The matrix is
    // set before the drawable, so the first filing, and the linking that comes with it, happens at
    // the final place.
    qel::SceneEntity* Entity(float x, float y, float z, float radius) {
        qel::SceneEntity* entity = world->CreateEntity();
        entity->SetLightingMode(0);
        entity->SetMatrix(At(x, y, z));
        entity->SetDrawable(new LitBall(radius));
        return entity;
    }
    // Two cells of 10 along x, c0 with a portal at x = 10 into c1.
    SceneCellGroup* TwoRooms() {
        // c1 has no portal back, so light passes from c0 to c1 but a light in c1 does not reach
        // c0.
        datagen::SceneBlockSpec spec = RowOfCells(2, true);
        spec.cells[0].portals = {PortalAtX(10.0f, true, 1)};
        return Add(spec);
    }

    // Group a: a0 [0, 10] with portals at x = 8 into a1 and into group b's
    // cell; group b's one cell holds every point below x = 20.
    void TwoGroups(SceneCellGroup*& a, SceneCellGroup*& b) {
        // Both portals of a0 lie in the plane x = 8, two units inside the cell, so a light in a0
        // can stand on either side of them. The first names its target by index within the group,
        // the second by name in group b, which is not there yet when a is added; its target is
        // filled in once b arrives.
        datagen::SceneBlockSpec spec = RowOfCells(2, true, 0.0f, "a");
        datagen::ScenePortalSpec toB = PortalAtX(8.0f, true);
        toB.targetName = "b:xc0";
        spec.cells[0].portals = {PortalAtX(8.0f, true, 1), toB};
        a = Add(spec);
        b = Add(RowOfCells(1, true, 10.0f, "b"));
    }

    std::vector<std::unique_ptr<RecordResource>> resources;
};

TEST_F(LightLinking, TheDemoLightReachesMainAndTheCorridorButNotTheSideOrTheSubCell) {
    // The light is placed before the corridor's unit arrives, as in the
    // game: the portal that finds its target then lets the light through.
    SceneCellGroup* start = Add(datagen::DemoStartSceneBlock());
    // While the corridor is missing, the portal towards it has no target and the walk ends in
    // main.
    SceneLight* light = Light(-300, -300, 0, 1000);
    EXPECT_EQ(light->m_cells.Count(), 1);
    SceneCellGroup* corridorGroup = Add(datagen::DemoCorridorSceneBlock());
    corridorGroup->Translate(qel::Vector4(0, 500, 0, 0));
    SceneCell* main = start->FindCellByName("main");
    SceneCell* side = start->FindCellByName("side");
    SceneCell* alcove = start->FindCellByName("alcove");
    SceneCell* corridor = corridorGroup->FindCellByName("corridor");
    ASSERT_TRUE(main && side && alcove && corridor);
    qel::SceneEntity* inMain = Entity(-250, -250, 0, 5);
    // About 372 from the light, well inside its range of 1000. Distance alone would light this
    // entity; it stays dark because no portal leads to its cell.
    qel::SceneEntity* inSide = Entity(-115, 0, 120, 5);
    EXPECT_EQ(inMain->m_staticLights.Count(), 1) << "filed after the light: linked by its block";
    EXPECT_EQ(light->m_startCell, main);
    EXPECT_TRUE(Lit(light, main));
    EXPECT_TRUE(Lit(light, corridor));
    EXPECT_FALSE(Lit(light, side)) << "no portal leads there";
    EXPECT_FALSE(Lit(light, alcove)) << "beyond the range";
    EXPECT_EQ(light->m_cells.Count(), 2);
    EXPECT_EQ(world->LitCellCount(), 2);

    // Main's grid blocks carry the light's bit; the lit entity in main is a
    // receiver, the one in the side cell is not.
    const int32_t bit = main->FindLightEntry(light);
    ASSERT_GE(bit, 0);
    // A block holds the bit in its full or its partial mask, depending on how far the light covers
    // it. Joining both over all blocks shows that the light's bit is set somewhere and that no
    // other bit is.
    uint64_t any = 0;
    for (uint32_t i = 0; i < main->m_blockCount; ++i)
        any |= main->m_blocks[i].m_fullLightMask | main->m_blocks[i].m_partialLightMask;
    EXPECT_EQ(any, uint64_t{1} << bit);
    ASSERT_EQ(inMain->m_staticLights.Count(), 1);
    EXPECT_EQ(inMain->m_staticLights[0], light);
    EXPECT_EQ(inSide->m_staticLights.Count(), 0);
    EXPECT_EQ(light->m_receivers.Count(), 1);

    // Removing the light clears every bit it set and every link.
    SceneLight* other = Light(-310, -300, 0, 1000);
    const int32_t otherBit = main->FindLightEntry(other);
    ASSERT_NE(otherBit, bit);
    light->Release();
    for (uint32_t i = 0; i < main->m_blockCount; ++i) {
        const uint64_t masks = main->m_blocks[i].m_fullLightMask | main->m_blocks[i].m_partialLightMask;
        EXPECT_EQ(masks & (uint64_t{1} << bit), 0u) << "block " << i;
    }
    EXPECT_EQ(main->FindLightEntry(light), -1);
    EXPECT_EQ(corridor->FindLightEntry(light), -1);
    // What is left belongs to the second light: one light in main and one link in the entity.
    EXPECT_EQ(main->m_lights.Count(), 1);
    ASSERT_EQ(inMain->m_staticLights.Count(), 1);
    EXPECT_EQ(inMain->m_staticLights[0], other);
    other->Release();
}

// Trees belong to a light's entry in a cell and record through which openings it was reached. The
// two portals lead into the same cell at z 1 to 4 and z 6 to 9, so c1 collects two trees. The
// start cell is lit without restriction and has none.
TEST_F(LightLinking, TwoPortalsGiveTwoTreesAndAnUnrestrictedVisitDropsThem) {
    datagen::SceneBlockSpec spec = RowOfCells(2, true);
    datagen::ScenePortalSpec low = PortalAtX(10.0f, true, 1);
    low.vertices = {{10, 2, 1}, {10, 2, 4}, {10, 8, 4}, {10, 8, 1}};
    datagen::ScenePortalSpec high = PortalAtX(10.0f, true, 1);
    high.vertices = {{10, 2, 6}, {10, 2, 9}, {10, 8, 9}, {10, 8, 6}};
    spec.cells[0].portals = {low, high};
    SceneCellGroup* group = Add(spec);
    SceneCell* c1 = group->GetCell(1);
    SceneLight* light = Light(5, 5, 5, 100);
    light->m_castsShadows = 1;
    // Setting the field directly relinks nothing, so the walk has to be run again before trees can
    // appear.
    light->Relink(true);
    const int32_t entry = c1->FindLightEntry(light);
    ASSERT_GE(entry, 0);
    EXPECT_EQ(c1->m_lightTable[entry].trees.Count(), 2) << "one narrowed tree per portal";
    EXPECT_EQ(group->GetCell(0)->m_lightTable[group->GetCell(0)->FindLightEntry(light)].trees.Count(), 0);

    // A null tree means the cell is reached without restriction. That covers whatever the narrowed
    // trees let through, so they are dropped.
    c1->LinkLight(light, nullptr, nullptr);
    EXPECT_EQ(c1->m_lightTable[entry].trees.Count(), 0) << "reached unrestricted";
    qel::OcclusionTree* tree = light->CreateRootTree(false);
    ASSERT_NE(tree, nullptr);
    // The test's own reference, which keeps the tree alive across the call. A count of 1
    // afterwards shows that LinkLight did not keep the tree.
    tree->AddRef();
    c1->LinkLight(light, tree, nullptr);
    EXPECT_EQ(c1->m_lightTable[entry].trees.Count(), 0) << "an unrestricted light takes no tree";
    EXPECT_EQ(tree->GetRefCount(), 1);
    tree->Release();

    // A shadow-casting walk that has no tree to narrow (none could be made)
    // goes on unrestricted rather than clipping with nothing.
    c1->RemoveLight(light);
    SceneCell* c0 = group->GetCell(0);
    c0->LinkLightThroughPortal(&c0->m_portals[0], light, nullptr);
    // Looked up again, because the index from before the removal no longer stands for this link.
    const int32_t again = c1->FindLightEntry(light);
    ASSERT_GE(again, 0);
    EXPECT_EQ(c1->m_lightTable[again].trees.Count(), 0);
    light->Release();
}

// The point x = 9 lies in a0 but behind the portal plane at x = 8, so the walk cannot go through
// to a1. Group b's cell also holds the point and is the light's second cell, which is why it is
// lit all the same. At x = 5 the light is in front of both portals and passes through each.
TEST_F(LightLinking, ALightBehindAPortalPlaneCrossesOnlyIntoItsSecondCell) {
    SceneCellGroup* groupA = nullptr;
    SceneCellGroup* groupB = nullptr;
    TwoGroups(groupA, groupB);
    SceneCell* a0 = groupA->GetCell(0);
    SceneCell* a1 = groupA->GetCell(1);
    SceneCell* b0 = groupB->GetCell(0);
    // The cases depend on the named portal having found its cell, so the test ends here if it has
    // not.
    ASSERT_EQ(a0->m_portals[1].target, b0);

    struct Case {
        float x;
        bool a1Lit;
        bool b0Lit;
    };
    const Case cases[] = {{9.0f, false, true}, {5.0f, true, true}};
    for (const Case& c : cases) {
        SceneLight* light = Light(c.x, 5, 5, 100);
        // Both groups hold the light's position. The home group settles that the walk starts in a0
        // and makes b0 the second cell.
        light->SetHomeCellGroup(groupA);
        EXPECT_EQ(light->m_startCell, a0) << c.x;
        EXPECT_EQ(light->m_secondCell, b0) << c.x;
        EXPECT_EQ(Lit(light, a1), c.a1Lit) << c.x;
        EXPECT_EQ(Lit(light, b0), c.b0Lit) << c.x;
        light->Release();
    }
}

TEST_F(LightLinking, TheWalkStopsAtClosedPortalsDisabledCellsAndCellsBeingVisited) {
    SceneCellGroup* group = TwoRooms();
    SceneCell* c0 = group->GetCell(0);
    SceneCell* c1 = group->GetCell(1);
    SceneLight* light = Light(5, 5, 5, 100);
    ASSERT_TRUE(Lit(light, c1));

    // The field is written directly, so nothing is relinked until the call below. SetEnabled
    // further down relinks by itself and needs no such call.
    c0->m_portals[0].open = 0;
    light->Relink(true);
    EXPECT_FALSE(Lit(light, c1)) << "closed portal";
    c0->m_portals[0].open = 1;

    c1->SetEnabled(false);
    EXPECT_FALSE(Lit(light, c1)) << "disabled target";
    c1->SetEnabled(true);
    EXPECT_TRUE(Lit(light, c1)) << "enabling relinks the lights that open onto it";

    // The walk sets this mark on a cell while it is inside it, and a marked cell is not entered.
    // That keeps portals that lead back to an earlier cell from sending the walk round in circles.
    c1->m_visiting = 1;
    light->Relink(true);
    EXPECT_FALSE(Lit(light, c1)) << "being visited";
    c1->m_visiting = 0;
    light->Relink(true);
    EXPECT_TRUE(Lit(light, c1));
    // The walk takes its own mark off again when it leaves; a mark left behind would shut the cell
    // to later walks.
    EXPECT_EQ(c0->m_visiting, 0);
    light->Release();
}

// With no limit the light reaches a0, a1 and b0. The start cell mode keeps a0 alone, and the own
// group mode keeps a1 but not b0.
TEST_F(LightLinking, CellModesKeepTheWalkInTheStartCellOrItsGroup) {
    SceneCellGroup* groupA = nullptr;
    SceneCellGroup* groupB = nullptr;
    TwoGroups(groupA, groupB);
    SceneLight* light = Light(5, 5, 5, 100);
    light->SetHomeCellGroup(groupA);
    ASSERT_EQ(light->m_cells.Count(), 3);

    light->SetCellMode(qel::kLightCellModeStartCell);
    light->Relink(true);
    EXPECT_EQ(light->m_cells.Count(), 1);
    EXPECT_TRUE(Lit(light, groupA->GetCell(0)));

    light->SetCellMode(qel::kLightCellModeOwnGroup);
    light->Relink(true);
    EXPECT_TRUE(Lit(light, groupA->GetCell(1)));
    EXPECT_FALSE(Lit(light, groupB->GetCell(0)));
    light->Release();
}

// At x = 15 with range 12 the light spans 3 to 27 and so touches c0, c1 and c2. The cells have no
// portals, so a walk would have stayed in c1.
TEST_F(LightLinking, ALightOfThePassTakesTheCellsItsBoundsReachAtMostEighty) {
    SceneCellGroup* group = Add(RowOfCells(100, true));
    SceneLight* light = Light(15, 5, 5, 12);
    light->SetLightingMode(qel::kEntityDynamicLighting);
    EXPECT_EQ(light->m_startCell, group->GetCell(1));
    EXPECT_EQ(light->m_cells.Count(), 3) << "c0 to c2 by the volume, no walk";
    EXPECT_EQ(group->GetCell(1)->FindLightEntry(light), -1) << "no light table entry";
    // The volume now covers all 100 cells, and the list stops at 80.
    light->SetRange(5000);
    EXPECT_EQ(light->m_cells.Count(), 80);
    // The start cell mode counts for this kind of light too and overrides the volume.
    light->SetCellMode(qel::kLightCellModeStartCell);
    light->Relink(true);
    ASSERT_EQ(light->m_cells.Count(), 1);
    EXPECT_EQ(light->m_cells[0], group->GetCell(1));
    light->Release();
    for (uint32_t i = 0; i < group->GetCellCount(); ++i) EXPECT_EQ(group->GetCell(i)->m_lights.Count(), 0);
}

// A block's masks have 64 bits and a table index is a bit number, so a cell can take 64 static
// lights. The next one gets neither an entry nor a place in its own cell list, and the 64 before
// it keep theirs.
TEST_F(LightLinking, ASixtyFifthLightInOneCellIsRefusedAndTheOthersStay) {
    SceneCellGroup* group = Add(RowOfCells(1, true));
    SceneCell* cell = group->GetCell(0);
    qel::SceneEntity* entity = Entity(5, 5, 5, 1);
    std::vector<SceneLight*> lights;
    for (int i = 0; i < qel::kCellMaxLightEntries + 1; ++i) lights.push_back(Light(5, 5, 5, 3));
    SceneLight* extra = lights.back();
    EXPECT_EQ(cell->m_lightTable.Count(), qel::kCellMaxLightEntries);
    EXPECT_EQ(cell->FindLightEntry(extra), -1);
    EXPECT_EQ(extra->m_cells.Count(), 0);
    for (int i = 0; i < qel::kCellMaxLightEntries; ++i) EXPECT_EQ(cell->FindLightEntry(lights[i]), i);
    // Range 3 from the middle of a 10-wide cell does not fill its block, as the corners are about
    // 8.7 away. The lights are therefore partial, and 64 of them set every bit.
    EXPECT_EQ(cell->m_blocks[0].m_partialLightMask, ~uint64_t{0});
    EXPECT_EQ(entity->m_staticLights.Count(), qel::kCellMaxLightEntries);

    // A freed entry takes the refused light at its next relink.
    lights[7]->Release();
    extra->Relink(true);
    EXPECT_EQ(cell->FindLightEntry(extra), 7);
    for (size_t i = 0; i < lights.size(); ++i)
        if (i != 7) lights[i]->Release();
}

// 192 lights are involved, three times what one cell can hold, so a list sized for a single cell
// would leave some out.
TEST_F(LightLinking, EnablingACellRelinksEveryLightThatOpensOntoItHoweverMany) {
    // c0 and c2 open onto c1; 64 lights in each of the three cells.
    datagen::SceneBlockSpec spec = RowOfCells(3, true);
    spec.cells[0].portals = {PortalAtX(10.0f, true, 1)};
    // c2 lies on the far side of x = 20, so its portal takes false where c0's takes true.
    spec.cells[2].portals = {PortalAtX(20.0f, false, 1)};
    SceneCellGroup* group = Add(spec);
    std::vector<SceneLight*> lights;
    // The lights stand at x = 5, 15 and 25 with range 2 and do not even reach a portal plane. They
    // are relinked because of the cell they are in, not because of what they touch.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < qel::kCellMaxLightEntries; ++i) lights.push_back(Light(10.0f * c + 5.0f, 5, 5, 2));
    group->GetCell(1)->SetEnabled(false);
    // The stamps are taken after the cell was disabled, so relinks caused by disabling are not
    // counted.
    std::vector<uint64_t> before;
    for (SceneLight* l : lights) before.push_back(Stamp(l));
    group->GetCell(1)->SetEnabled(true);
    int relinked = 0;
    for (size_t i = 0; i < lights.size(); ++i) relinked += Stamp(lights[i]) != before[i] ? 1 : 0;
    EXPECT_EQ(relinked, 3 * qel::kCellMaxLightEntries);
    for (SceneLight* l : lights) l->Release();
}

TEST_F(LightLinking, DynamicPortalsReevaluateTheLightsTheyLetThrough) {
    SceneCellGroup* group = Add(RowOfCells(3, true));
    SceneCell* c0 = group->GetCell(0);
    SceneCell* c1 = group->GetCell(1);
    SceneLight* light = Light(5, 5, 5, 100);
    ASSERT_FALSE(Lit(light, c1));

    // Bad polygons give no portal.
    const qel::Vector4 line[3] = {{10, 0, 0, 0}, {10, 5, 0, 0}, {10, 10, 0, 0}};
    const qel::Vector4 square[4] = {{10, 2, 2, 0}, {10, 2, 8, 0}, {10, 8, 8, 0}, {10, 8, 2, 0}};
    EXPECT_EQ(c0->AddDynamicPortal(c1, square, 2), nullptr);
    EXPECT_EQ(c0->AddDynamicPortal(c1, line, 3), nullptr);
    EXPECT_EQ(c0->AddDynamicPortal(c1, nullptr, 4), nullptr);
    EXPECT_EQ(c0->GetDynamicPortalCount(), 0u);

    qel::SceneDynamicPortal* portal = c0->AddDynamicPortal(c1, square, 4);
    ASSERT_NE(portal, nullptr);
    EXPECT_TRUE(portal->IsOpen());
    // The first two edges of the square are (0, 0, 6) and (0, 6, 0), and their cross product
    // points along -x, back into c0. With normal (-1, 0, 0) a point at x = 10 gives -10, which is
    // the plane's w.
    EXPECT_NEAR(portal->m_record.plane.x, -1.0f, 1e-6f);
    EXPECT_NEAR(portal->m_record.plane.w, -10.0f, 1e-5f);
    EXPECT_TRUE(Lit(light, c1)) << "an open portal relinks at once";
    ASSERT_EQ(c1->m_incomingPortals.Count(), 1);

    // During a deferral a light is queued and not relinked, so the length of the queue tells which
    // lights a portal call picked. A flush then works the queue off, and a new deferral is begun
    // before the next check.
    world->BeginDeferredLightRelink();
    portal->SetTargetCell(c1);
    EXPECT_EQ(PendingCount(world), 0) << "the same target again";
    world->FlushStaticLightData(false);

    c1->SetEnabled(false);
    world->FlushStaticLightData(false);
    world->BeginDeferredLightRelink();
    // The light is queued even though the disabled target keeps it from shining through; closing
    // does not look at the target's state.
    portal->SetOpen(false);
    EXPECT_EQ(PendingCount(world), 1) << "closing re-evaluates with a disabled target";
    world->FlushStaticLightData(false);
    world->BeginDeferredLightRelink();
    portal->SetOpen(true);
    EXPECT_EQ(PendingCount(world), 0) << "opening onto a disabled cell does not";
    world->FlushStaticLightData(false);
    // The portal was opened while c1 was disabled and queued nothing then. Enabling the cell is
    // what brings the light through.
    c1->SetEnabled(true);
    EXPECT_TRUE(Lit(light, c1));

    // A light far from the portal is never re-evaluated by it.
    SceneLight* far = Light(1, 1, 1, 2);
    world->BeginDeferredLightRelink();
    portal->SetOpen(false);
    EXPECT_EQ(PendingCount(world), 1);
    EXPECT_EQ(world->m_pendingLights, light);
    world->FlushStaticLightData(false);
    EXPECT_FALSE(Lit(light, c1));

    // Retargeting moves the light's reach along with it.
    portal->SetOpen(true);
    EXPECT_TRUE(Lit(light, c1));
    SceneCell* c2 = group->GetCell(2);
    // The portal leaves c1's incoming list and joins that of c2. The light has to be walked again
    // for both, to leave the old target and to reach the new one.
    portal->SetTargetCell(c2);
    EXPECT_FALSE(Lit(light, c1));
    EXPECT_TRUE(Lit(light, c2));
    EXPECT_EQ(c1->m_incomingPortals.Count(), 0);
    portal->SetTargetCell(c1);

    // Destruction leaves the target's incoming list and the owner's portals.
    EXPECT_TRUE(Lit(light, c1));
    portal->Release();
    EXPECT_EQ(c0->GetDynamicPortalCount(), 0u);
    EXPECT_EQ(c1->m_incomingPortals.Count(), 0);
    EXPECT_FALSE(Lit(light, c1)) << "an open portal's destruction re-evaluates";
    far->Release();
    light->Release();
}

// A full flush drops all links and builds them again. The counts of exactly 1 matter: links added
// on top of old ones would show as 2.
TEST_F(LightLinking, AFullFlushRebuildsEveryLinkAndEndsTheDeferral) {
    SceneCellGroup* group = TwoRooms();
    qel::SceneEntity* entity = Entity(15, 5, 5, 1);
    SceneLight* light = Light(5, 5, 5, 100);
    ASSERT_EQ(entity->m_staticLights.Count(), 1);
    world->BeginDeferredLightRelink();
    // Moving the light during the deferral queues it. The flush must empty that queue as well as
    // rebuild, or the light would still be marked as pending afterwards.
    light->SetMatrix(At(6, 5, 5));
    ASSERT_EQ(PendingCount(world), 1);
    world->FlushStaticLightData(true);
    EXPECT_FALSE(world->m_deferLightRelink);
    EXPECT_EQ(world->m_pendingLights, nullptr);
    // The light's own flag has to be cleared along with the list; left set, it would say the light
    // is queued when it is not.
    EXPECT_EQ(light->m_pending, 0);
    ASSERT_EQ(entity->m_staticLights.Count(), 1) << "linked again, once";
    EXPECT_EQ(light->m_receivers.Count(), 1);
    EXPECT_TRUE(Lit(light, group->GetCell(1)));
    EXPECT_EQ(group->GetCell(1)->m_lights.Count(), 1);

    // Without a deferral a partial flush rebuilds everything too.
    world->FlushStaticLightData(false);
    EXPECT_EQ(entity->m_staticLights.Count(), 1);
    // The rebuilt light takes one entry again, so repeated flushes do not make the table grow.
    EXPECT_EQ(group->GetCell(0)->m_lightTable.Count(), 1);
    light->Release();
    EXPECT_EQ(entity->m_staticLights.Count(), 0);
}

}  // namespace
