// The per-render occlusion pass over terrain entries, multi-cell items and
// the frame's entities.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <vector>

#include "core/memory/allocator.h"
#include "render/scene/drawable.h"
#include "render/scene/occlusion_tree.h"
#include "render/scene/scene.h"
#include "render/scene/scene_block_fixture.h"
#include "render/scene/scene_cell.h"
#include "render/scene/stub_terrain.h"
#include "render/scene/scene_cell_group.h"
#include "render/scene/scene_entity.h"
#include "render/scene/scene_terrain_callback.h"
#include "render/scene/scene_terrain_entry.h"
#include "render/scene/view_traversal.h"
#include "render/scene/world_scene.h"

namespace {

using qel::SceneCell;
using qel::TerrainEntry;

// A terrain of one node: a box of half size 1 around the given centre.
class OneNodeTerrain final : public StubTerrain {
public:
    OneNodeTerrain(float x, float y, float z) : StubTerrain({Node(x, y, z)}) {}

private:
    // Static, because it runs while the base class is still being constructed from its result.
    static qel::TerrainNode Node(float x, float y, float z) {
        qel::TerrainNode node{};
        node.centre[0] = x, node.centre[1] = y, node.centre[2] = z;
        for (float& e : node.extents) e = 1.0f;
        node.subtreeSize = 1;
        return node;
    }
};

// Stands in for the renderer's side of the pass. PrepareTerrainEntry decides whether an entry gets
// a record and where it is placed; AcceptTerrainEntry can still turn down a prepared entry.
class TestCallback final : public qel::ISceneTerrainCallback {
public:
    bool PrepareTerrainEntry(const qel::SceneTerrainQuery&, qel::TerrainDrawInfo& record) override {
        // Counted before the answer, so a refused entry counts as well.
        ++prepared;
        for (int i = 0; i < 3; ++i) record.position[i] = offset[i];
        return prepare;
    }
    bool AcceptTerrainEntry(const qel::SceneTerrainQuery&) override { return accept; }
    bool PrepareLight(qel::ISceneLight*) override { return true; }
    bool prepare = true;
    bool accept = true;
    float offset[3] = {0, 0, 0};
    int prepared = 0;
};

// Reports no bounds, so the answer of OnVisible is what the entity test depends on.
class ShyDrawable final : public qel::IDrawable {
public:
    explicit ShyDrawable(bool visible) : visible(visible) {}
    void Release() override {}
    bool GetBoundingSphere(qel::Vector4&, float&) override { return false; }
    bool GetBoundingBox(qel::Vector4&, qel::Vector4&) override { return false; }
    uint32_t GetDrawFlags() override { return 0; }
    uint32_t GetLightMask() override { return 0; }
    uint32_t GetViewMask() override { return 1; }
    bool OnVisible() override { return visible; }
    void Draw(const qel::Matrix4&, int32_t) override {}
    bool visible;
};

// Sets up by hand what a view traversal would leave behind: one visited cell with an occlusion
// tree for the view. The second cell is neither visited nor given a tree, and serves as the one
// that only lights reach.
class TerrainVisibility : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SCENE_InitWorldScene({}));
        world = SCENE_GetWorldScene();
        datagen::SceneBlockSpec spec = RowOfCells(2, false);
        // The eye is at y = -30, so the line to a terrain at the origin runs through this
        // occluder, while the line to one at x = 10 crosses y = -15 at x = 5 and passes beside it.
        spec.occluders = {{{0, -15, 0}, 3}};  // between the eye and the terrain
        spec.cells[0].occluders = {0};
        block = std::make_unique<SceneBlockFixture>(spec);
        group = world->AddCellGroup(block->Data());
        cell = group->GetCell(0);
        other = group->GetCell(1);
        world->m_frameHeap.Reset();
        traversal.visitedCells.Append(world->m_frameAllocator, cell);
        // A stamp equal to the current render pass marks the cell as visited, which keeps it from
        // being handled again as a light cell.
        cell->m_visitStamp = world->m_renderPass;
        // A view from y = -30 along +y towards the origin.
        qel::RenderViewDesc view;
        view.fieldOfView = 1.0f;
        view.nearPlane = 1.0f;
        view.farPlane = 200.0f;
        // Row 1 becomes +z as the up axis, row 2 becomes +y as the viewing direction, and row 3
        // holds the eye position.
        view.camera.m[1][1] = 0, view.camera.m[1][2] = 1;
        view.camera.m[2][1] = 1, view.camera.m[2][2] = 0;
        view.camera.m[3][1] = -30;
        tree.BuildFromView(view);
        cell->m_frameTree = &tree;
    }
    void TearDown() override {
        // The callback and the tree are members of this fixture, so the scene and the cell let go
        // of them before anything is destroyed.
        world->SetTerrainCallback(nullptr);
        cell->m_frameTree = nullptr;
        DestroyScene();
        for (OneNodeTerrain* t : terrains) {
            t->~OneNodeTerrain();
            qel::GetDefaultAllocator()->Free(t);
        }
        qel::GetDefaultAllocator()->Free(placements);
        block.reset();
    }
    TerrainEntry& AddTerrain(SceneCell* into, float x, float y, float z) {
        void* at = qel::GetDefaultAllocator()->Alloc(sizeof(OneNodeTerrain), 0);
        terrains.push_back(new (at) OneNodeTerrain(x, y, z));
        if (placements == nullptr)
            placements = static_cast<qel::TerrainPlacement*>(qel::GetDefaultAllocator()->Alloc(8 * 16, 0));
        qel::TerrainPlacement& p = placements[terrains.size() - 1];
        p = qel::TerrainPlacement{};
        p.terrain = qel::Ref32<void>(static_cast<qel::IRenderTerrain*>(terrains.back()));
        // Without lights the entry depends on visibility alone.
        p.flags = qel::kTerrainNoLights;
        into->AddTerrain(p, nullptr);
        return *into->m_terrainEntries[into->m_terrainEntries.Count() - 1];
    }

    qel::Scene* world = nullptr;
    std::unique_ptr<SceneBlockFixture> block;
    qel::SceneCellGroup* group = nullptr;
    SceneCell* cell = nullptr;
    SceneCell* other = nullptr;
    std::vector<OneNodeTerrain*> terrains;
    qel::TerrainPlacement* placements = nullptr;
    qel::DefaultCullingAllocator heap;
    // Takes the heap declared just above, so their order matters: the tree is built after the heap
    // and destroyed before it.
    qel::OcclusionTree tree{&heap};
    qel::ViewTraversal traversal;
    TestCallback callback;
};

TEST_F(TerrainVisibility, NoRecordWithoutCallbackOrWhenPrepareRefuses) {
    TerrainEntry& entry = AddTerrain(cell, 10, 0, 0);
    world->UpdateTerrainVisibility(traversal);
    EXPECT_EQ(entry.drawInfo, nullptr) << "no callback";
    world->SetTerrainCallback(&callback);
    callback.prepare = false;
    world->UpdateTerrainVisibility(traversal);
    // One call, not two: the first pass had no callback to ask.
    EXPECT_EQ(callback.prepared, 1);
    EXPECT_EQ(entry.drawInfo, nullptr);
}

TEST_F(TerrainVisibility, MainModeTestsTheCellTreeWithItsOccluders) {
    world->SetTerrainCallback(&callback);
    TerrainEntry& open = AddTerrain(cell, 10, 0, 0);
    TerrainEntry& hidden = AddTerrain(cell, 0, 0, 0);
    // At y = -100 this one lies 70 units behind the eye.
    TerrainEntry& outside = AddTerrain(cell, 0, -100, 0);
    cell->m_occludersApplied = 1;  // the occluders are pending
    world->UpdateTerrainVisibility(traversal);
    // The pass applies pending occluders before it tests the entries and then clears the mark;
    // otherwise `hidden` would come out visible.
    EXPECT_EQ(cell->m_occludersApplied, 0);
    ASSERT_NE(open.drawInfo, nullptr);
    EXPECT_EQ(open.drawInfo->visible, 1);
    EXPECT_EQ(open.drawInfo->flags, 0x3);
    EXPECT_EQ(open.drawInfo->viewMask, 0xFFFFFFFFu);
    // A prepared entry keeps its record even when it fails the test, so a non-null drawInfo alone
    // does not mean that the terrain is seen.
    ASSERT_NE(hidden.drawInfo, nullptr);
    EXPECT_EQ(hidden.drawInfo->visible, 0) << "behind the cell's occluder";
    ASSERT_NE(outside.drawInfo, nullptr);
    EXPECT_EQ(outside.drawInfo->visible, 0) << "behind the eye";

    // The callback moves the terrain beside the occluder; then turns it down.
    callback.offset[0] = 10;
    // The offset is added to the node's box, which takes `hidden` from x = 0 to x = 10, the place
    // where `open` was seen in the first pass.
    world->UpdateTerrainVisibility(traversal);
    EXPECT_EQ(hidden.drawInfo->visible, 1);
    callback.accept = false;
    world->UpdateTerrainVisibility(traversal);
    EXPECT_EQ(open.drawInfo->visible, 0);
}

TEST_F(TerrainVisibility, CellsOnlyLightsReachArePassive) {
    world->SetTerrainCallback(&callback);
    // Both entries sit at the same position, so the different results come from their cells:
    // `other` is prepared but never tested, and its record stays at visible 0.
    TerrainEntry& lit = AddTerrain(other, 10, 0, 0);
    TerrainEntry& seen = AddTerrain(cell, 10, 0, 0);
    traversal.lightCells.Append(world->m_frameAllocator, other);
    traversal.lightCells.Append(world->m_frameAllocator, cell);  // also visited: not tested again
    world->UpdateTerrainVisibility(traversal);
    ASSERT_NE(lit.drawInfo, nullptr);
    EXPECT_EQ(lit.drawInfo->visible, 0);
    ASSERT_NE(seen.drawInfo, nullptr);
    EXPECT_EQ(seen.drawInfo->visible, 1);
    // One call per entry, although `cell` is in both lists.
    EXPECT_EQ(callback.prepared, 2);
}

TEST_F(TerrainVisibility, EntitiesWhoseDrawablesDeclineLeaveTheFrameList) {
    static ShyDrawable shy(false), plain(true);  // outlive the scene whatever happens
    qel::SceneEntity* declining = world->CreateEntity();
    qel::SceneEntity* unflagged = world->CreateEntity();
    qel::SceneEntity* willing = world->CreateEntity();
    declining->m_drawable = &shy;
    declining->m_flags = 1;
    // Shares the declining drawable but has no flag set, so OnVisible does not decide about it and
    // it stays listed.
    unflagged->m_drawable = &shy;
    willing->m_drawable = &plain;
    willing->m_flags = 1;
    // The order matters for the result: removing the first of three moves `willing` from place 2
    // to place 0 and leaves `unflagged` at 1.
    for (qel::SceneEntity* e : {declining, unflagged, willing})
        world->m_frameEntities.Append(world->m_frameAllocator, e);
    world->UpdateTerrainVisibility(traversal);
    ASSERT_EQ(world->m_frameEntities.count, 2);
    EXPECT_EQ(world->m_frameEntities[0], willing) << "the last one moves into the freed place";
    EXPECT_EQ(world->m_frameEntities[1], unflagged);
    // Detaches the static drawables, so the entities no longer refer to them when the scene is
    // destroyed.
    for (qel::SceneEntity* e : {declining, unflagged, willing}) e->m_drawable = nullptr;
}

}  // namespace
