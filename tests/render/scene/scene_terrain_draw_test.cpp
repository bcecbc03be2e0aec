// Drawing a terrain entry: which nodes are seen, which lie before a
// reflection plane, and the per-node masks of the lights that light and
// shadow them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/debug/debug_channel.h"
#include "render/backend/pc_light.h"
#include "render/scene/occlusion_tree.h"
#include "render/scene/scene.h"
#include "render/scene/scene_light.h"
#include "render/scene/scene_terrain_callback.h"
#include "render/scene/scene_terrain_entry.h"
#include "render/scene/world_scene.h"
#include "render/scene/stub_terrain.h"

using qel::PCRenderLight;
using qel::SceneLight;
using qel::TerrainEntry;
using qel::TerrainNode;
using qel::TerrainNodeLights;
using qel::Vector3;
using qel::Vector4;

namespace {

// A terrain that keeps what its last draw was handed.
class RecordingTerrain final : public StubTerrain {
public:
    using StubTerrain::StubTerrain;
    // Everything is copied, because the lights and node records are borrowed for the call and the
    // frame heap is back at its earlier mark once the entry's draw returns. `inputs` carries no
    // count of its own: it holds one record per node, in node order, so the node list gives the
    // length.
    void Draw(PCRenderLight* const* lights, int32_t count, const qel::Matrix4* world, const TerrainNodeLights* inputs,
              bool lightOnly) override {
        ++draws;
        drawnLights.assign(lights, lights + count);
        drawnWorld = *world;
        records.assign(inputs, inputs + m_nodes.size());
        drawnLightOnly = lightOnly;
    }

    int draws = 0;
    std::vector<PCRenderLight*> drawnLights;
    qel::Matrix4 drawnWorld;
    std::vector<TerrainNodeLights> records;
    bool drawnLightOnly = false;
};

// A cube-shaped node on the x axis, with y and z of its centre left at zero. `extent` is a half
// size: Node(-50, 40, ...) spans x from -90 to -10. `subtree` counts the node itself, so a leaf
// passes 1 and a root over two leaves passes 3, with the children listed after their parent.
TerrainNode Node(float x, float extent, uint16_t subtree, uint8_t children) {
    TerrainNode n{};
    n.centre[0] = x;
    for (float& e : n.extents) e = extent;
    n.subtreeSize = subtree;
    n.childCount = children;
    n.hasDraws = 1;
    return n;
}

// A root over two leaves, at x = -50 and x = 50.
std::vector<TerrainNode> RootAndTwoLeaves() { return {Node(0, 100, 3, 2), Node(-50, 40, 1, 0), Node(50, 40, 1, 0)}; }

// The debug sink is a plain function pointer and cannot carry state, so the text it receives
// gathers here. A test that reads it has to clear it first.
std::string g_log;
void Collect(const qel::DebugChannel*, const char* text) { g_log += text; }

// Tests call Place for a fresh terrain and draw record, Light for each light to offer, then Draw,
// and read the result from what the terrain recorded. `openTree` sees all the nodes used here and
// `blindTree` sees none, which selects between a normal and a light-only draw.
class TerrainDraw : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SCENE_InitWorldScene({}));
        world = SCENE_GetWorldScene();
        // With mask and value both zero the view filter lets an entry through whatever its own
        // view mask is, so a test has to set them to see it reject something.
        world->m_entityViewMask = 0;
        world->m_entityViewValue = 0;
        openTree = std::make_unique<qel::OcclusionTree>(Vector3(0, 0, -500), true, nullptr);
        // A tree whose root is a single solid leaf has no open space, so nothing tested against it
        // is seen.
        solid.flags = qel::kOcclusionNodeLeaf | qel::kOcclusionNodeSolid;
        blindTree = std::make_unique<qel::OcclusionTree>(nullptr);
        blindTree->m_root = &solid;
    }
    void TearDown() override {
        // The root is a member of the fixture and not a node the tree allocated, so it is detached
        // before the tree is destroyed.
        blindTree->m_root = nullptr;
        DestroyScene();
    }
    // An entry of the terrain, seen this frame, taking light-only passes.
    void Place(std::vector<TerrainNode> nodes) {
        // The new terrain starts with `draws` at zero, so a test that loops over cases can count
        // per case. The entry itself is reused: its box and its own light list keep what an
        // earlier call left there.
        terrain = std::make_unique<RecordingTerrain>(std::move(nodes));
        entry.terrain = terrain.get();
        // One reach mask per node is a precondition of drawing; an entry with fewer is refused.
        entry.nodeMasks.Resize(static_cast<int32_t>(terrain->GetNodeCount()), 0);
        info = qel::TerrainDrawInfo{};
        // With all bits set, the word meets the frame masks of any light that has at least one
        // bit. Tests of the mask check narrow it.
        info.word = 0xFFFFFFFFu;
        info.visible = 1;
        entry.drawInfo = &info;
    }
    // A dynamic light of this pass, reaching everything within `radius` of
    // the point, with its own render light.
    SceneLight* Light(Vector3 centre, float radius, bool shadows = false) {
        // The defaults make a light that a seen entry's draw takes, so a test can switch off one
        // property and know that this alone kept the light out. The light is also appended to
        // `lights`, so the order of calls decides which mask bit it gets.
        SceneLight* light = world->CreateSceneLight(nullptr);
        renders.push_back(std::make_unique<PCRenderLight>(nullptr, nullptr));
        light->m_renderLight = renders.back().get();
        light->m_lightBounds.kind = qel::kCullingVolumeSphere;
        light->m_lightBounds.rows[0] = Vector3(centre.x, centre.y, centre.z, radius);
        light->m_lightingMode = qel::kEntityDynamicLighting;
        light->m_lightPassStamp = world->m_renderPass;
        light->m_active = 1;
        light->m_visible = 1;
        light->m_frameMaskA = light->m_frameMaskB = 1;
        light->m_passCastsShadows = shadows ? 1 : 0;
        light->m_viewVolume.allocator = &world->m_frameAllocator;
        lights.push_back(light);
        return light;
    }
    // A null tree is passed as a count of zero, which stands for an entry that no view reached.
    void Draw(qel::OcclusionTree* tree, bool lightOnly = false) {
        qel::OcclusionTree* trees[1] = {tree};
        entry.Draw(*world, nullptr, nullptr, trees, tree != nullptr ? 1 : 0, lights.data(),
                   static_cast<int32_t>(lights.size()), lightOnly);
    }
    // Light i of the drawn list is bit i % 64 of word i / 64, so light 64 is bit 0 of word 1.
    uint64_t Lit(size_t node, int word) const { return terrain->records[node].lightMask[word]; }
    uint64_t Shadowed(size_t node, int word) const { return terrain->records[node].shadowMask[word]; }

    qel::Scene* world = nullptr;
    std::unique_ptr<RecordingTerrain> terrain;
    TerrainEntry entry;
    qel::TerrainDrawInfo info;
    qel::OcclusionTreeNode solid;
    std::unique_ptr<qel::OcclusionTree> openTree;
    std::unique_ptr<qel::OcclusionTree> blindTree;
    // Held by pointer so that the addresses stored in the scene lights stay valid while this
    // vector grows.
    std::vector<std::unique_ptr<PCRenderLight>> renders;
    std::vector<SceneLight*> lights;
};

TEST_F(TerrainDraw, ASeenEntryDrawsEveryNodeAtItsPositionAndLeavesTheHeapAsItWas) {
    Place(RootAndTwoLeaves());
    info.position[0] = 5.0f;
    info.position[2] = 7.0f;
    // Something is allocated first so that the mark is not zero. A draw that reset the whole heap,
    // rather than returning to where it began, would then be noticed.
    world->m_frameHeap.Alloc(64);
    const size_t used = world->m_frameHeap.Used();
    Draw(openTree.get());
    ASSERT_EQ(terrain->draws, 1);
    EXPECT_FALSE(terrain->drawnLightOnly);
    EXPECT_TRUE(terrain->drawnLights.empty());
    for (const TerrainNodeLights& in : terrain->records) EXPECT_EQ(in.visible, 1);
    EXPECT_EQ(terrain->drawnWorld.m[3][0], 5.0f);
    EXPECT_EQ(terrain->drawnWorld.m[3][2], 7.0f);
    EXPECT_EQ(world->m_frameHeap.Used(), used);
}

TEST_F(TerrainDraw, EntriesThatMayNotBeDrawnAreNot) {
    struct Case {
        const char* what;
        void (*set)(TerrainEntry&, qel::TerrainDrawInfo&, qel::Scene&);
        bool lightOnly;
    } cases[] = {
        {"no draw record", [](TerrainEntry& e, qel::TerrainDrawInfo&, qel::Scene&) { e.drawInfo = nullptr; }, false},
        {"not seen and no light-only passes",
         [](TerrainEntry&, qel::TerrainDrawInfo& i, qel::Scene&) {
             i.visible = 0;
             i.flags = 0x2;
         },
         false},
        {"a light-only pass without light-only passes",
         [](TerrainEntry&, qel::TerrainDrawInfo& i, qel::Scene&) { i.flags = 0x2; }, true},
        {"its view mask fails the filter",
         [](TerrainEntry&, qel::TerrainDrawInfo& i, qel::Scene& s) {
             // The entry's mask 2 and the filter's mask 1 share no bit, so the masked result is 0
             // and differs from the wanted value 1.
             s.m_entityViewMask = 1;
             s.m_entityViewValue = 1;
             i.viewMask = 2;
         },
         false},
    };
    for (const Case& c : cases) {
        Place(RootAndTwoLeaves());
        // A shadow-casting light that reaches everything is offered, so a case cannot pass merely
        // because a light-only draw had no light to take.
        Light(Vector3(0, 0, 0), 1000.0f, true);
        c.set(entry, info, *world);
        Draw(openTree.get(), c.lightOnly);
        EXPECT_EQ(terrain->draws, 0) << c.what;
        // The filter belongs to the scene, which lives through all the cases, while Place renews
        // the draw record.
        world->m_entityViewMask = world->m_entityViewValue = 0;
    }
}

TEST_F(TerrainDraw, MasksThatDoNotCoverEveryNodeDrawNothingAndAreReportedOnce) {
    const qel::DebugSink previous = qel::SetDebugSink(&Collect);
    const int32_t threshold = qel::GetDebugLogThreshold();
    qel::SetDebugLogThreshold(100);
    g_log.clear();
    Place(RootAndTwoLeaves());
    // Two masks for three nodes: the third node would have no mask to read.
    entry.nodeMasks.Resize(2, 0);
    Draw(openTree.get());
    Draw(openTree.get());
    EXPECT_EQ(terrain->draws, 0);
    const size_t first = g_log.find("has 3 nodes but masks for 2");
    // This check has to come first in meaning: if the text were missing, find and rfind would both
    // return npos and the comparison below would still hold.
    EXPECT_NE(first, std::string::npos) << g_log;
    EXPECT_EQ(first, g_log.rfind("has 3 nodes but masks for 2")) << "reported once";
    qel::SetDebugLogThreshold(threshold);
    qel::SetDebugSink(previous);
}

TEST_F(TerrainDraw, WithoutRoomForTheNodeRecordsNothingIsDrawn) {
    Place(RootAndTwoLeaves());
    // Fill the heap to its end.
    while (world->m_frameHeap.Alloc(4096) != nullptr) {
    }
    // The large blocks stop with up to almost 4096 bytes left over, and the small ones use up that
    // rest. Each node record holds four 64-bit mask words, so three of them cannot fit.
    while (world->m_frameHeap.Alloc(16) != nullptr) {
    }
    const size_t used = world->m_frameHeap.Used();
    Draw(openTree.get());
    EXPECT_EQ(terrain->draws, 0);
    EXPECT_EQ(world->m_frameHeap.Used(), used);
}

TEST_F(TerrainDraw, UnseenEntriesAreDrawnLightOnlyWhenALightWasTakenAndOtherwiseNot) {
    Place(RootAndTwoLeaves());
    Draw(blindTree.get());
    EXPECT_EQ(terrain->draws, 0) << "no light: nothing to draw";
    Draw(nullptr);
    EXPECT_EQ(terrain->draws, 0) << "no tree at all";

    Light(Vector3(0, 0, 0), 1000.0f, false);
    Draw(blindTree.get());
    EXPECT_EQ(terrain->draws, 0) << "a light without shadows is not taken light-only";

    // This is the second light offered but the first one taken. Bits are given to taken lights, so
    // it gets bit 0 and the masks below read 1, not 2.
    SceneLight* shadowing = Light(Vector3(0, 0, 0), 1000.0f, true);
    Draw(blindTree.get());
    ASSERT_EQ(terrain->draws, 1);
    EXPECT_TRUE(terrain->drawnLightOnly);
    EXPECT_EQ(terrain->drawnLights, (std::vector<PCRenderLight*>{shadowing->m_renderLight}));
    for (size_t n = 0; n < 3; ++n) {
        EXPECT_EQ(terrain->records[n].visible, 0) << n;
        EXPECT_EQ(Lit(n, 0), 1u) << n;
        EXPECT_EQ(Shadowed(n, 0), 1u) << n;
    }
}

TEST_F(TerrainDraw, LightsTakeTheNextBitAndNoMoreThan128AreTaken) {
    Place(RootAndTwoLeaves());
    for (int i = 0; i < 130; ++i) Light(Vector3(0, 0, 0), 1000.0f);
    // One light that reaches only the right leaf, as light 64.
    lights.insert(lights.begin() + 64, Light(Vector3(50, 0, 0), 20.0f));
    lights.pop_back();
    Draw(openTree.get());
    ASSERT_EQ(terrain->draws, 1);
    // More lights are offered than the two 64-bit words of a node's mask can name, so the list is
    // cut at 128.
    ASSERT_EQ(terrain->drawnLights.size(), 128u);
    EXPECT_EQ(terrain->drawnLights[64], lights[64]->m_renderLight);
    EXPECT_EQ(Lit(2, 0), ~uint64_t{0});
    EXPECT_EQ(Lit(2, 1), ~uint64_t{0});
    EXPECT_EQ(Lit(1, 0), ~uint64_t{0}) << "light 0 and the others of the low word";
    EXPECT_EQ(Lit(1, 1), ~uint64_t{1}) << "light 64 is bit 0 of the upper word and misses the left leaf";
    EXPECT_EQ(Lit(0, 1) & 1u, 1u) << "the root holds both leaves";
}

TEST_F(TerrainDraw, OnlyTheLightsTheDrawMayUseAreTaken) {
    struct Case {
        const char* what;
        void (*set)(SceneLight&);
    } cases[] = {
        {"inactive", [](SceneLight& l) { l.m_active = 0; }},
        {"not visible in the pass", [](SceneLight& l) { l.m_visible = 0; }},
        {"no render light", [](SceneLight& l) { l.m_renderLight = nullptr; }},
        {"its render light takes shadow boxes", [](SceneLight& l) { l.m_renderLight->SetUsesShadowBoxes(true); }},
        {"its masks miss the entry's word",
         [](SceneLight& l) { l.m_frameMaskA = l.m_frameMaskB = 2; }},
        {"a static light of the pass, not the entry's", [](SceneLight& l) { l.m_lightingMode = 0; }},
    };
    for (const Case& c : cases) {
        Place(RootAndTwoLeaves());
        // Narrowed to bit 0 so that a light with frame masks of 2 shares no bit with the entry;
        // the word set by Place would match it.
        info.word = 1;
        lights.clear();
        SceneLight* light = Light(Vector3(0, 0, 0), 1000.0f);
        c.set(*light);
        Draw(openTree.get());
        // The entry is seen, so it is drawn even without a light; the case shows in the empty
        // light list and not in the draw count.
        ASSERT_EQ(terrain->draws, 1) << c.what;
        EXPECT_TRUE(terrain->drawnLights.empty()) << c.what;
    }
}

TEST_F(TerrainDraw, AShadowVolumeAwayFromTheEntryLightsItsNodesWithoutShadowingThem) {
    Place(RootAndTwoLeaves());
    // Half axes of 100 give a box that reaches from -100 to 100 along x, clear of a volume that
    // starts at 1000.
    entry.box[0] = Vector4(100, 0, 0, 0);
    entry.box[1] = Vector4(0, 100, 0, 0);
    entry.box[2] = Vector4(0, 0, 100, 0);
    SceneLight* light = Light(Vector3(0, 0, 0), 1000.0f, true);
    // A shadow volume that lies wholly at x >= 1000.
    ASSERT_TRUE(light->m_viewVolume.axes.Append(world->m_frameAllocator, Vector3(1, 0, 0, 0)));
    // Each interval bounds the volume along the axis at the same index, so the two lists grow
    // together. A volume without axes bounds nothing, which is why the shadowing lights of the
    // other tests reach every node.
    ASSERT_TRUE(light->m_viewVolume.extents.Append(world->m_frameAllocator, qel::CullingInterval{1000.0f, 2000.0f}));
    Draw(openTree.get());
    ASSERT_EQ(terrain->draws, 1);
    for (size_t n = 0; n < 3; ++n) {
        EXPECT_EQ(Lit(n, 0), 1u) << n;
        EXPECT_EQ(Shadowed(n, 0), 0u) << n;
    }
    // Moved over the entry, it shadows every node (the box lies wholly inside).
    light->m_viewVolume.extents[0] = qel::CullingInterval{-1000.0f, 1000.0f};
    Draw(openTree.get());
    for (size_t n = 0; n < 3; ++n) EXPECT_EQ(Shadowed(n, 0), 1u) << n;
}

TEST_F(TerrainDraw, TheEntrysStaticLightsMarkTheNodesTheirReachBitsName) {
    Place(RootAndTwoLeaves());
    SceneLight* own = Light(Vector3(0, 0, 0), 1000.0f);
    own->m_lightingMode = 0;
    // Taken off the pass's list, so the light can reach the draw through the entry's own list
    // alone.
    lights.clear();
    entry.lights.Append(own);
    // Bit 0 of a node's mask stands for the entry's first light. The light's sphere covers all
    // three nodes, yet node 1 stays unlit: for the entry's own lights the stored bits decide, not
    // the bounds.
    entry.nodeMasks[0] = entry.nodeMasks[2] = 1;
    Draw(openTree.get());
    ASSERT_EQ(terrain->draws, 1);
    EXPECT_EQ(terrain->drawnLights, (std::vector<PCRenderLight*>{own->m_renderLight}));
    EXPECT_EQ(Lit(0, 0), 1u);
    EXPECT_EQ(Lit(1, 0), 0u);
    EXPECT_EQ(Lit(2, 0), 1u);
}

TEST_F(TerrainDraw, NodesOnTheKeptSideOfAnActiveReflectionPlaneAreMarked) {
    Place(RootAndTwoLeaves());
    // The plane x = 0 keeps what lies on its normal's side, x > 0.
    world->m_reflectionPlane = Vector4(1, 0, 0, 0);
    world->m_reflectionPlaneActive = true;
    Draw(openTree.get());
    ASSERT_EQ(terrain->draws, 1);
    // A node counts as kept as soon as part of it is on the normal's side. The root spans x from
    // -100 to 100, the left leaf -90 to -10 and the right leaf 10 to 90.
    EXPECT_EQ(terrain->records[0].subScene, 1) << "the root straddles the plane";
    EXPECT_EQ(terrain->records[1].subScene, 0) << "the left leaf lies behind it";
    EXPECT_EQ(terrain->records[2].subScene, 1);

    info.flags = 0x1;  // not tested against the plane
    Draw(openTree.get());
    for (const TerrainNodeLights& in : terrain->records) EXPECT_EQ(in.subScene, 0);
    world->m_reflectionPlaneActive = false;
}

TEST_F(TerrainDraw, TheSunMarksTheSplitsEachNodeOverlaps) {
    Place(RootAndTwoLeaves());
    SceneLight* sun = Light(Vector3(0, 0, 0), 1000.0f, true);
    // The split masks are filled for a directional light; Light on its own leaves the kind as it
    // was created.
    sun->m_kind = qel::kSceneLightDirectional;
    // Split axes x and y; split 0 over the left leaf, 1 over the right one,
    // 2 over both, 3 over neither.
    world->m_sunShadowData[0] = Vector4(1, 0, 0, 0);
    // Rows 0 and 1 are the axes that a node is projected on. Rows 2 to 5 each hold one split as
    // min and max along the first axis, then min and max along the second.
    world->m_sunShadowData[1] = Vector4(0, 1, 0, 0);
    world->m_sunShadowData[2] = Vector4(-95, -5, -50, 50);
    world->m_sunShadowData[3] = Vector4(5, 95, -50, 50);
    world->m_sunShadowData[4] = Vector4(-200, 200, -200, 200);
    world->m_sunShadowData[5] = Vector4(500, 600, 500, 600);
    Draw(openTree.get());
    ASSERT_EQ(terrain->draws, 1);
    // Bit i stands for split i. The root overlaps splits 0, 1 and 2, giving 1 + 2 + 4 = 7; the
    // left leaf overlaps 0 and 2, giving 5; the right leaf overlaps 1 and 2, giving 6.
    EXPECT_EQ(terrain->records[0].shadowKeyMask, 0x7);
    EXPECT_EQ(terrain->records[1].shadowKeyMask, 0x5);
    EXPECT_EQ(terrain->records[2].shadowKeyMask, 0x6);
    for (size_t n = 0; n < 3; ++n) {
        EXPECT_EQ(Lit(n, 0), 1u) << n;
        EXPECT_EQ(Shadowed(n, 0), 1u) << n;
    }
}

}  // namespace
