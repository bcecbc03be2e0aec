// Terrain entries of a cell: the box and the chunks cut from a terrain's node
// hierarchy, the lights that reach its nodes, removal and group shifts.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/debug/debug_channel.h"
#include "core/memory/allocator.h"
#include "render/scene/scene.h"
#include "render/scene/scene_block_fixture.h"
#include "render/scene/scene_cell.h"
#include "render/scene/scene_cell_group.h"
#include "render/scene/scene_light.h"
#include "render/scene/world_scene.h"
#include "render/scene/stub_terrain.h"

using qel::SceneCell;
using qel::TerrainEntry;
using qel::TerrainNode;
using qel::Vector3;
using qel::Vector4;

namespace {

// A terrain that only has its node hierarchy.
using FakeTerrain = StubTerrain;

// Only the x of the centre is set, so y and z stay 0, and every extent is the same. `subtree`
// counts the node itself and is narrowed to 16 bits, so a test tree must stay below 65536 nodes.
TerrainNode Node(float x, float extent, uint32_t subtree, uint8_t children) {
    TerrainNode n{};
    n.centre[0] = x;
    for (float& e : n.extents) e = extent;
    n.subtreeSize = static_cast<uint16_t>(subtree);
    n.childCount = children;
    return n;
}

// A root of `childSizes.size()` children, each the head of a chain of its
// size in nodes.
std::vector<TerrainNode> Wide(const std::vector<uint32_t>& childSizes) {
    uint32_t total = 1;
    for (uint32_t s : childSizes) total += s;
    std::vector<TerrainNode> nodes{Node(0, 100, total, static_cast<uint8_t>(childSizes.size()))};
    for (size_t c = 0; c < childSizes.size(); ++c) {
        // Extents are half sizes, so with 40 the first child covers x -90 to -10 and the others 10
        // to 90. The gap lets a light reach one side only.
        const float x = c == 0 ? -50.0f : 50.0f;
        // Nodes are stored depth first: a node's child follows it directly, and its subtree size
        // is what is left of the chain. Wide({3, 3}) gives the root at 0, the left chain at 1 to 3
        // with sizes 3, 2, 1, and the right chain at 4 to 6.
        for (uint32_t left = childSizes[c]; left > 0; --left) nodes.push_back(Node(x, 40, left, left > 1 ? 1 : 0));
    }
    return nodes;
}

// A chain: every node has one child.
std::vector<TerrainNode> Chain(uint32_t length) {
    std::vector<TerrainNode> nodes;
    for (uint32_t i = 0; i < length; ++i) nodes.push_back(Node(0, 100, length - i, i + 1 < length ? 1 : 0));
    return nodes;
}

// The sink is a free function without access to a test's state, so the text gathers in a global
// that has to be emptied before each case.
std::string g_log;
void Capture(const qel::DebugChannel*, const char* text) { g_log += text; }

class TerrainEntries : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SCENE_InitWorldScene({}));
        block = std::make_unique<SceneBlockFixture>(RowOfCells(1, false));
        group = SCENE_GetWorldScene()->AddCellGroup(block->Data());
        cell = group->GetCell(0);
    }
    void TearDown() override {
        // The scene goes first, while the terrains its entries point at and the block its cell
        // came from still exist. The terrains were made by placement new, so each is destroyed by
        // hand before its memory is freed.
        DestroyScene();
        for (FakeTerrain* t : terrains) {
            t->~FakeTerrain();
            qel::GetDefaultAllocator()->Free(t);
        }
        qel::GetDefaultAllocator()->Free(placements);
        block.reset();
    }
    // A placement of a new terrain in the arena (the block refers to both).
    qel::TerrainPlacement& Placement(std::vector<TerrainNode> nodes, uint32_t flags = 0) {
        void* at = qel::GetDefaultAllocator()->Alloc(sizeof(FakeTerrain), 0);
        terrains.push_back(new (at) FakeTerrain(std::move(nodes)));
        // One array serves the whole test, so references returned earlier stay valid when more
        // placements are made. Its fixed size limits how many a test can ask for.
        if (placements == nullptr)
            placements = static_cast<qel::TerrainPlacement*>(qel::GetDefaultAllocator()->Alloc(8 * 16, 0));
        qel::TerrainPlacement& p = placements[terrains.size() - 1];
        p = qel::TerrainPlacement{};
        // The reference is untyped, so the pointer is converted to the interface first. A reader
        // that casts it back to IRenderTerrain then gets the right address even if the interface
        // does not start the object.
        p.terrain = qel::Ref32<void>(static_cast<qel::IRenderTerrain*>(terrains.back()));
        p.flags = flags;
        return p;
    }
    TerrainEntry& Last() { return *cell->m_terrainEntries[cell->m_terrainEntries.Count() - 1]; }
    qel::SceneLight* Light(Vector3 centre, float radius) {
        qel::SceneLight* light = SCENE_GetWorldScene()->CreateSceneLight(nullptr);
        light->m_lightBounds.kind = qel::kCullingVolumeSphere;
        // A sphere sits in one row: the centre in x, y and z, the radius in w.
        light->m_lightBounds.rows[0] = Vector3(centre.x, centre.y, centre.z, radius);
        return light;
    }

    std::unique_ptr<SceneBlockFixture> block;
    qel::SceneCellGroup* group = nullptr;
    SceneCell* cell = nullptr;
    std::vector<FakeTerrain*> terrains;
    qel::TerrainPlacement* placements = nullptr;
};

TEST_F(TerrainEntries, ChunksAreSubtreesBelow2048NodesWithTheirAncestors) {
    // 1 + 100 + 50 = 151 nodes stay below 2048, so the whole tree is one chunk whose root has no
    // ancestors.
    cell->AddTerrain(Placement(Wide({100, 50})), nullptr);
    ASSERT_EQ(Last().chunks.Count(), 1);
    EXPECT_EQ(Last().chunks[0].ancestorCount, 0);
    EXPECT_EQ(Last().nodeMasks.Count(), 151);

    // 1 + 1500 + 1499 = 3000 nodes are too many for one chunk, so each child heads its own and
    // keeps node 0 as its ancestor.
    cell->AddTerrain(Placement(Wide({1500, 1499})), nullptr);
    TerrainEntry& wide = Last();
    ASSERT_EQ(wide.nodeMasks.Count(), 3000);
    ASSERT_EQ(wide.chunks.Count(), 2);
    for (const qel::TerrainChunk& chunk : wide.chunks) {
        EXPECT_EQ(chunk.ancestorCount, 1);
        EXPECT_EQ(chunk.ancestorIndices[0], 0u);
        EXPECT_LT(chunk.rootNode->subtreeSize, 2048);
        // The mask pair starts at an even index, so an odd root steps back by one: 1501 - 1 =
        // 1500.
        EXPECT_EQ(chunk.maskPair, &wide.nodeMasks[static_cast<int32_t>(chunk.rootIndex - chunk.oddIndex)]);
    }
    EXPECT_EQ(wide.chunks[0].rootIndex, 1u);
    EXPECT_EQ(wide.chunks[1].rootIndex, 1501u);
    EXPECT_EQ(wide.chunks[1].oddIndex, 1);
}

TEST_F(TerrainEntries, AHierarchyPastTheChunkRecordKeepsNoChunksAndIsReported) {
    const qel::DebugSink previous = qel::SetDebugSink(&Capture);
    const int32_t threshold = qel::GetDebugLogThreshold();
    // The sink and threshold are put back at the end. The test uses only EXPECT checks, so a
    // failing one still reaches those lines.
    qel::SetDebugLogThreshold(100);
    // Chain(3000) loses one node per level, so its first subtree below 2048 nodes has 953
    // ancestors. Seventy children of 40 nodes make 2801 nodes in all, so the root is too large and
    // the children would need a chunk each.
    struct Case {
        const char* what;
        std::vector<TerrainNode> nodes;
    } cases[] = {{"eleven ancestor levels", Chain(3000)},
                 {"65 chunks", Wide(std::vector<uint32_t>(70, 40))}};
    for (Case& c : cases) {
        g_log.clear();
        cell->AddTerrain(Placement(std::move(c.nodes)), nullptr);
        EXPECT_EQ(Last().chunks.Count(), 0) << c.what;
        EXPECT_NE(g_log.find("Terrain hierarchy past"), std::string::npos) << c.what << ": " << g_log;
        EXPECT_EQ(g_log.find("Terrain hierarchy past"), g_log.rfind("Terrain hierarchy past")) << "reported once";
    }
    qel::SetDebugLogThreshold(threshold);
    qel::SetDebugSink(previous);
}

TEST_F(TerrainEntries, LightsMarkTheNodesTheyReach) {
    qel::SceneLight* near = Light(Vector3(-50, 0, 0), 10);
    qel::SceneLight* all = Light(Vector3(0, 0, 0), 1000);
    qel::SceneLight* away = Light(Vector3(5000, 0, 0), 10);
    // The lights are in the cell before the terrain is added, so AddTerrain itself has to find
    // them. Bit i of a node mask stands for entry.lights[i], here `near` for bit 0 and `all` for
    // bit 1.
    for (qel::SceneLight* l : {near, all, away}) cell->AddLight(l);
    cell->AddTerrain(Placement(Wide({3, 3})), nullptr);
    TerrainEntry& entry = Last();
    ASSERT_EQ(entry.lights.Count(), 2);
    EXPECT_EQ(entry.lights[0], near);
    EXPECT_EQ(entry.lights[1], all);
    // Partly inside: the root and the left child's subtree only.
    EXPECT_EQ(entry.nodeMasks[0], 0b11u);
    EXPECT_EQ(entry.nodeMasks[1], 0b11u);
    EXPECT_EQ(entry.nodeMasks[3], 0b11u);
    // Nodes 4 to 6 start at x = 10, while `near` ends at -50 + 10 = -40, so only the bit of `all`
    // is set.
    EXPECT_EQ(entry.nodeMasks[4], 0b10u);
    EXPECT_EQ(entry.nodeMasks[6], 0b10u);
    // A light already listed is not tested again.
    qel::TestLight(cell, near, entry, true);
    EXPECT_EQ(entry.lights.Count(), 2);
    qel::TestLight(cell, near, entry, false);
    EXPECT_EQ(entry.lights.Count(), 3) << "without the check it is added again";

    // A placement never lit keeps no lights.
    cell->AddTerrain(Placement(Wide({3, 3}), qel::kTerrainNoLights), nullptr);
    EXPECT_EQ(Last().lights.Count(), 0);
    for (qel::SceneLight* l : {near, all, away}) l->Release();
}

TEST_F(TerrainEntries, RemovalAndShiftsTouchOnlyTheirEntries) {
    const qel::TerrainPlacement& a = Placement(Wide({3}));
    const qel::TerrainPlacement& b = Placement(Wide({3}));
    cell->AddTerrain(a, nullptr);
    qel::Matrix4 moved;
    moved.m[3][0] = 7.0f;
    cell->AddTerrain(b, &moved);
    ASSERT_EQ(cell->m_terrainEntries.Count(), 2);
    EXPECT_EQ(cell->m_terrainEntries[1]->box[3].x, 7.0f) << "placed by the matrix";
    EXPECT_EQ(cell->m_terrainEntries[1]->inverseMatrix.m[3][0], -7.0f);
    // This address matches no entry's terrain, so both entries have to stay.
    cell->RemoveTerrain(terrains.back() + 1);   // not in the cell
    EXPECT_EQ(cell->m_terrainEntries.Count(), 2);

    group->Translate(Vector4(0, 3, 0, 0));
    EXPECT_EQ(cell->m_terrainEntries[0]->box[3].y, 3.0f);
    // Entry 0 moved with `group` above; naming another group must leave its y at 3 instead of 103.
    cell->ShiftTerrainOfGroup(SCENE_GetWorldScene()->GetCellGroup(0), Vector4(0, 100, 0, 0));
    EXPECT_EQ(cell->m_terrainEntries[0]->box[3].y, 3.0f) << "owned by another group: not moved";

    cell->RemoveTerrain(terrains[0]);
    ASSERT_EQ(cell->m_terrainEntries.Count(), 1);
    EXPECT_EQ(cell->m_terrainEntries[0]->terrain, terrains[1]);
}

}  // namespace
