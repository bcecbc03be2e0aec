// Terrain: the checks Resolve makes of the blob, the group order, the node
// walk into items and drawables, and what the drawables send to the device.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/memory/arena.h"
#include "datagen/terrain_writer.h"
#include "null_system_fixture.h"
#include "render/backend/frame_heap.h"
#include "render/backend/pc_captured_model.h"
#include "render/backend/pc_material.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_render_terrain.h"
#include "render/scene/pc_scene.h"

namespace {

using namespace qel;
using datagen::TerrainSpec;

// Bits 0, 30 and 31 of the material's pass word. With blend mode 0, a group using it lands on the
// depth list (0) and the lit list (1).
constexpr uint32_t kLitOpaque = 1u | (1u << 30) | (1u << 31);

// A spec of `nodes` nodes (each its own subtree) drawing group 0 with one
// entry over the first triangle.
TerrainSpec Spec(uint32_t nodes = 1) {
    TerrainSpec spec = datagen::DemoTerrainSpec(1, 2, -10.0f, 10.0f, -5.0f, 5.0f, 50.0f);
    // Added nodes are copies of node 0, so their draw lists are equal and item counts grow evenly:
    // two entries per node make 6 items for three nodes.
    spec.nodes.resize(nodes, spec.nodes[0]);
    return spec;
}

// Builds a render device on the null system and turns terrain specs into resolved terrains.
// Materials and terrains made by the helpers are kept in lists and released by TearDown, so a test
// releases nothing itself.
class TerrainTest : public testing_gfx::NullSystemTest {
protected:
    void SetUp() override {
        Use({gfx::DefaultNullAdapter()});
        ASSERT_NE(Acquire(), nullptr);
        ASSERT_TRUE(manager->Init(nullptr, testing_gfx::ValidSettings(*manager)));
        device = CreateRenderDevice(nullptr, 64, 64, false);
        ASSERT_NE(device, nullptr);
    }
    // Terrains go before materials because their group states point at them, and frames are
    // flushed before the device is released. gtest calls this even when an ASSERT in SetUp failed,
    // hence the check of device.
    void TearDown() override {
        for (PCRenderTerrain* t : terrains) t->Release();
        for (PCMaterial* m : materials) m->Release();
        if (device) {
            device->FlushFrames();
            device->Release();
        }
        NullSystemTest::TearDown();
    }
    // The defaults give a lit opaque material. Ids count up from 500, so no two materials of a
    // test share one.
    PCMaterial* Material(uint32_t passWord = kLitOpaque, int32_t blend = 0, uint32_t flags = 0) {
        auto* record = static_cast<MaterialRecord*>(AllocMaterialData(sizeof(MaterialRecord)));
        *record = MaterialRecord{};
        record->id = 500 + static_cast<uint32_t>(materials.size());
        record->passWord = passWord;
        record->blendMode = blend;
        record->flags = flags;
        auto* m = new PCMaterial();
        m->SetData(record, sizeof(MaterialRecord));
        materials.push_back(m);
        return m;
    }
    // The blob as the loader leaves it: words 1-3 and the material entries
    // relocated (texture entries stay 0: not loaded). `damage` edits the bytes first.
    PCRenderTerrain* Terrain(const TerrainSpec& spec, const std::vector<PCMaterial*>& table,
                             const std::function<void(datagen::TerrainBlob&)>& damage = nullptr) {
        datagen::TerrainBlob blob = datagen::BuildTerrainBlob(spec);
        // The first word of the table is skipped; the entries follow it, 4 bytes each.
        for (size_t i = 0; i < spec.textureIds.size(); ++i) datagen::PutWord(blob.data, blob.textureTablePos + 4 + 4 * i, 0);
        // Damage comes before relocation, so a test case still sees plain positions and offsets,
        // not arena offsets.
        if (damage) damage(blob);
        PCRenderTerrain* terrain = device->CreateTerrain(static_cast<uint32_t>(blob.data.size()));
        terrain->SetSourceName("test.res");
        terrain->ReceiveData(blob.data.data(), static_cast<uint32_t>(blob.data.size()), 0);
        uint8_t* data = terrain->GetData();
        // memcpy lets a word be written at any byte position without alignment or aliasing
        // trouble.
        auto put = [&](uint32_t pos, uint32_t value) { std::memcpy(data + pos, &value, 4); };
        // Turns a position in the blob into an arena offset. A position outside the blob is left
        // as it is, so that Resolve meets the bad value itself; the first damage case, which
        // writes 0x7FFFFFF to word 1, depends on this.
        auto relocate = [&](uint32_t word) {
            uint32_t pos;
            std::memcpy(&pos, data + word * 4, 4);
            put(word * 4, pos < blob.data.size() ? ArenaOffsetOf(data + pos) : pos);
        };
        relocate(1);
        relocate(2);
        relocate(3);
        // The cast to IMaterial* comes before the offset is taken, because a base class pointer
        // can differ from the object's own address. Entries without a material in the table become
        // 0.
        for (size_t i = 0; i < spec.materialIds.size(); ++i)
            put(blob.materialTablePos + 4 + static_cast<uint32_t>(i) * 4,
                i < table.size() ? ArenaOffsetOf(static_cast<IMaterial*>(table[i])) : 0);
        // Resolve reads the relocated words, so it must come after all of them are in place.
        terrain->Resolve();
        terrains.push_back(terrain);
        return terrain;
    }
    // Begins a frame and a scene with an identity camera; the caller draws.
    PCScene* Begin() {
        // The scene exists only after BeginScene, so the order is frame, scene, then the lookup.
        device->BeginFrame(0.0f);
        RenderViewDesc view;
        device->BeginScene(view, nullptr, nullptr, nullptr);
        return device->CurrentScene();
    }
    void End() {
        device->EndScene();
        device->EndFrame();
    }
    // Collects the drawables in list order. The cast is unchecked and holds only because these
    // tests put nothing but terrain on the lists.
    static std::vector<PCTerrainDrawable*> Drawables(DrawList& list) {
        std::vector<PCTerrainDrawable*> out;
        for (DrawListNode* n = list.First(); n; n = n->next) out.push_back(static_cast<PCTerrainDrawable*>(n->drawable));
        return out;
    }
    PCRenderDevice* device = nullptr;
    std::vector<PCMaterial*> materials;
    std::vector<PCRenderTerrain*> terrains;
};

// Only the first mask word is filled, so bit n of the argument is light n, up to 63. The shadow
// mask stays zero.
TerrainNodeLights Visible(uint64_t lights = 0) {
    TerrainNodeLights in{};
    in.visible = 1;
    in.lightMask[0] = lights;
    return in;
}

TEST_F(TerrainTest, ResolvePlacesRowsBuffersAndStatesAndAnswersTheSmallOperations) {
    PCMaterial* material = Material();
    PCRenderTerrain* terrain = Terrain(Spec(), {material});
    ASSERT_TRUE(terrain->IsUsable()) << terrain->UnusableReason();
    EXPECT_EQ(terrain->GetNodeCount(), 1u);
    ASSERT_NE(terrain->GetNodes(), nullptr);
    EXPECT_EQ(terrain->GetNodes()[0].hasDraws, 1);
    const TerrainGroupRow& group = terrain->GroupRows()[0];
    // Resolve replaces the material's table index in the row by its arena offset; the group state
    // beside it holds the same material as a pointer.
    EXPECT_EQ(group.material, ArenaOffsetOf(static_cast<IMaterial*>(material)));
    EXPECT_EQ(group.textures[0], 0u);  // not loaded
    EXPECT_EQ(group.textures[1], 0u);  // -1: none
    EXPECT_EQ(terrain->GroupStates()[0].material, static_cast<IMaterial*>(material));
    EXPECT_EQ(terrain->GroupStates()[0].fade, 1.0f);
    const TerrainVertexBufferRow& row = terrain->VertexBufferRows()[0];
    ASSERT_NE(terrain->VertexBuffer(row), nullptr);
    // 6 vertices and 12 indices: the strip is two quads, or four triangles.
    EXPECT_EQ(terrain->VertexBuffer(row)->GetVertexCount(), 6u);
    EXPECT_EQ(terrain->Format(row)->stride0, 20);
    EXPECT_NE(terrain->Format(row)->hash, 0u);
    ASSERT_NE(terrain->IndexBuffer(), nullptr);
    EXPECT_EQ(terrain->IndexBuffer()->GetIndexCount(), 12u);
    float lo[4], hi[4];
    terrain->GetBounds(lo, hi);
    // The bounds are the values Spec passes to DemoTerrainSpec: -10 to 10 and -5 to 5.
    EXPECT_EQ(lo[0], -10.0f);
    EXPECT_EQ(hi[1], 5.0f);

    // Constants 0-7 and state words 0-8 only.
    const float value[4] = {1, 2, 3, 4};
    // 8 and -1 lie just outside the range. Storage for constants appears with the first valid
    // index, so Constants() still being null proves that both were ignored.
    terrain->SetConstant(8, value);
    terrain->SetConstant(-1, value);
    EXPECT_EQ(terrain->Constants(), nullptr);
    terrain->SetConstant(7, value);
    ASSERT_NE(terrain->Constants(), nullptr);
    // Constant 7 starts at float 7 x 4 = 28.
    EXPECT_EQ(terrain->Constants()[28], 1.0f);
    terrain->SetGroupStateWord(9, 77);
    terrain->SetGroupStateWord(-1, 77);
    // State word 5 is the render flags and word 0 the first texture. An offset that names nothing
    // turns the texture into null.
    terrain->SetGroupStateWord(5, 0x40);
    EXPECT_EQ(terrain->GroupStates()[0].renderFlags, 0x40u);
    terrain->SetGroupStateWord(0, 0xFFFFFFFFu);  // names nothing in the arena
    EXPECT_EQ(terrain->GroupStates()[0].textures[0], nullptr);
    terrain->SetUserWord(9);
    EXPECT_EQ(terrain->GetUserWord(), 9u);
}

// Every count and offset is checked against the data; a failure leaves the
// terrain unusable with its reason, and every operation then does nothing.
TEST_F(TerrainTest, DamagedDataLeavesTheTerrainUnusable) {
    using Blob = datagen::TerrainBlob;
    auto header = [](Blob& b) { return b.headerPos; };
    // Writes one header member. Offsets in the header count from the header itself, so the cases
    // below add header(b) to what word returns.
    auto field = [header](Blob& b, size_t member, uint32_t value) {
        datagen::PutWord(b.data, header(b) + member, value);
    };
    auto word = [header](Blob& b, size_t member) {
        uint32_t v;
        std::memcpy(&v, b.data.data() + header(b) + member, 4);
        return v;
    };
    struct Case {
        const char* what;
        std::function<void(Blob&)> damage;
        const char* reason;
    } cases[] = {
        {"header slot past the data", [](Blob& b) { datagen::PutWord(b.data, 4, 0x7FFFFFF); },
         "the header slot names no header inside the data"},
        {"node count", [&](Blob& b) { field(b, offsetof(TerrainHeader, nodeCount), 100000); },
         "the nodes lie outside the data"},
        {"subtree of 0",
         [&](Blob& b) { b.data[header(b) + word(b, offsetof(TerrainHeader, nodes)) + 28] = 0; },
         "a node's subtree leaves the nodes"},
        {"subtree past the nodes",
         [&](Blob& b) { b.data[header(b) + word(b, offsetof(TerrainHeader, nodes)) + 28] = 2; },
         "a node's subtree leaves the nodes"},
        {"1,025 groups", [&](Blob& b) { field(b, offsetof(TerrainHeader, groupCount), 1025); },
         "more than 1024 primitive groups"},
        {"index count", [&](Blob& b) { field(b, offsetof(TerrainHeader, indexCount), 0x40000000); },
         "the index data lies outside the data"},
        {"format count", [&](Blob& b) { field(b, offsetof(TerrainHeader, formatCount), 50); },
         "a vertex format lies outside the data"},
        {"vertex count x stride",
         [&](Blob& b) {
             // 0x10000000 vertices of 20 bytes need more than 32 bits, so the size check has to
             // hold for a product that large.
             const uint32_t rows = header(b) + word(b, offsetof(TerrainHeader, vertexBufferRows));
             datagen::PutWord(b.data, rows + offsetof(TerrainVertexBufferRow, vertexCount), 0x10000000);
         },
         "vertex data lies outside the data"},
        {"format index",
         [&](Blob& b) {
             // The blob has a single format, number 0, so 1 is the first that does not exist.
             const uint32_t rows = header(b) + word(b, offsetof(TerrainHeader, vertexBufferRows));
             datagen::PutWord(b.data, rows + offsetof(TerrainVertexBufferRow, format), 1);
         },
         "a vertex buffer names a format that does not exist"},
        {"material index",
         [&](Blob& b) { datagen::PutWord(b.data, header(b) + word(b, offsetof(TerrainHeader, groupRows)), 1); },
         "a group's material lies outside the material table"},
        {"texture index",
         [&](Blob& b) {
             datagen::PutWord(b.data, header(b) + word(b, offsetof(TerrainHeader, groupRows)) + 20, 1);
         },
         "a group's texture lies outside the texture table"},
        {"entry group",
         [&](Blob& b) {
             // Two steps lead to the list: drawLists locates a table of offsets, and its first
             // word locates list 0, both counted from the header. The first entry starts 4 bytes
             // into the list, with its group at +4, its index count at +6 and its first index at
             // +8.
             const uint32_t list = header(b) + word(b, word(b, offsetof(TerrainHeader, drawLists)));
             b.data[list + 4] = 1;
         },
         "a draw entry names a group that does not exist"},
        {"part of a triangle",
         [&](Blob& b) {
             const uint32_t list = header(b) + word(b, word(b, offsetof(TerrainHeader, drawLists)));
             // 5 is not a multiple of 3.
             b.data[list + 6] = 5;
         },
         "a draw entry holds part of a triangle"},
        {"entry past the indices",
         [&](Blob& b) {
             const uint32_t list = header(b) + word(b, word(b, offsetof(TerrainHeader, drawLists)));
             // The buffer holds 12 indices, so an entry starting at 9 has room for a single
             // triangle.
             datagen::PutWord(b.data, list + 8, 9);
         },
         "a draw entry reaches past the index data"},
        {"index past the vertices",
         [&](Blob& b) {
             const uint32_t indices = header(b) + word(b, offsetof(TerrainHeader, indexData));
             // With 6 vertices the valid indices are 0 to 5.
             b.data[indices] = 6;
         },
         "a draw entry's index lies past its vertex buffer"},
        // Group rows are rewritten in place: laid over the nodes they would
        // change a subtree size after its check.
        {"group rows over the nodes",
         [&](Blob& b) { field(b, offsetof(TerrainHeader, groupRows), word(b, offsetof(TerrainHeader, nodes))); },
         "parts of the data that are rewritten overlap others"},
    };
    for (const Case& c : cases) {
        // Each case starts from a new blob, so no damage carries over to the next one.
        PCRenderTerrain* terrain = Terrain(Spec(), {Material()}, c.damage);
        EXPECT_FALSE(terrain->IsUsable()) << c.what;
        EXPECT_EQ(terrain->UnusableReason(), c.reason) << c.what;
        EXPECT_EQ(terrain->GetNodes(), nullptr) << c.what;
        EXPECT_EQ(terrain->GetNodeCount(), 0u) << c.what;
        const float value[4] = {};
        terrain->SetConstant(0, value);
        EXPECT_EQ(terrain->Constants(), nullptr) << c.what;
        PCScene* scene = Begin();
        // The node is marked visible, so only the unusable state can keep the lists empty.
        const TerrainNodeLights in = Visible();
        terrain->Draw(nullptr, 0, nullptr, &in, false);
        for (int l = 0; l < PCScene::kListCount; ++l) EXPECT_EQ(scene->m_lists[l].Count(), 0) << c.what;
        End();
    }
    // A texture of -1 is none, not an index.
    PCRenderTerrain* plain = Terrain(Spec(), {Material()});
    EXPECT_TRUE(plain->IsUsable()) << plain->UnusableReason();
}

TEST_F(TerrainTest, GroupsThatCannotBatchGetTheirOwnBatchAndRanksFollowTheBatches) {
    TerrainSpec spec = Spec();
    spec.buffers.push_back(spec.buffers[0]);
    // Two ids give the material table two entries; a group's material is an index into it, so 1
    // means the blended one.
    spec.materialIds = {2, 3};
    datagen::TerrainGroupSpec g0, g1, g2;
    g0.vertexBuffer = 1;
    g1.material = 1;  // blended: unbatchable
    g2.vertexBuffer = 0;
    spec.groups = {g0, g1, g2};
    PCRenderTerrain* terrain = Terrain(spec, {Material(), Material(kLitOpaque, 4)});
    ASSERT_TRUE(terrain->IsUsable()) << terrain->UnusableReason();
    // Batch ids and ranks are worked out by this call, so the rows are read only after it.
    terrain->EnsureGroupOrder();
    const TerrainGroupRow* rows = terrain->GroupRows();
    EXPECT_EQ(rows[0].batchId, 1);
    // Batchable groups take their vertex buffer's number, 0 or 1 here. Adding the buffer count of
    // 2 to the group index keeps a lone group's id clear of those numbers.
    EXPECT_EQ(rows[1].batchId, 1 + 2);  // group index + buffer count
    EXPECT_EQ(rows[2].batchId, 0);
    // Ranks follow ascending batch ids: 0 (group 2), 1 (group 0), 3 (group 1).
    EXPECT_EQ(rows[2].orderRank, 0);
    EXPECT_EQ(rows[0].orderRank, 1);
    EXPECT_EQ(rows[1].orderRank, 2);
}

TEST_F(TerrainTest, TwoNodesWithTheSameLightsAndGroupMakeOneLitDrawable) {
    PCRenderTerrain* terrain = Terrain(Spec(2), {Material()});
    ASSERT_TRUE(terrain->IsUsable()) << terrain->UnusableReason();
    PCScene* scene = Begin();
    const TerrainNodeLights inputs[2] = {Visible(), Visible()};
    terrain->Draw(nullptr, 0, nullptr, inputs, false);
    const auto lit = Drawables(scene->m_lists[1]);
    ASSERT_EQ(lit.size(), 1u);
    EXPECT_EQ(lit[0]->itemCount, 4u);  // two entries per node
    // An empty light mask leaves the light set null, yet the drawable is not flagged as unlit.
    EXPECT_FALSE(lit[0]->noLights);
    EXPECT_EQ(lit[0]->lightSet, nullptr);
    const auto depth = Drawables(scene->m_lists[0]);
    ASSERT_EQ(depth.size(), 1u);
    EXPECT_EQ(depth[0]->itemCount, 4u);
    EXPECT_EQ(scene->m_lists[3].Count(), 0);
    End();
}

// Every visible node of a deeper terrain is drawn, without lights; without
// node records nothing is.
TEST_F(TerrainTest, EveryVisibleNodeIsDrawn) {
    PCRenderTerrain* terrain = Terrain(Spec(3), {Material()});
    PCScene* scene = Begin();
    terrain->Draw(nullptr, 0, nullptr, nullptr, false);
    EXPECT_TRUE(Drawables(scene->m_lists[1]).empty());
    const TerrainNodeLights inputs[3] = {Visible(), Visible(), Visible()};
    terrain->Draw(nullptr, 0, nullptr, inputs, false);
    const auto lit = Drawables(scene->m_lists[1]);
    ASSERT_EQ(lit.size(), 1u);
    // Three nodes with two entries each, still in one drawable.
    EXPECT_EQ(lit[0]->itemCount, 6u);
    End();
}

// A node hands its drawn groups' triangles to a capture; a group that is
// never drawn adds nothing.
TEST_F(TerrainTest, CaptureNodeHandsOverTheDrawnGroupsTriangles) {
    Matrix4 projection;  // the demo strip's bounds onto [0, 1]
    // Vectors are rows, with the offset in row 3: x = -10 gives -10 / 40 + 0.5 = 0.25 and x = 10
    // gives 0.75.
    projection.m[0][0] = 1.0f / 40.0f;
    projection.m[1][1] = 1.0f / 20.0f;
    projection.m[2][2] = 1.0f / 100.0f;
    projection.m[3][0] = projection.m[3][1] = 0.5f;
    PCRenderTerrain* terrain = Terrain(Spec(), {Material()});
    CapturedModel capture(projection);
    terrain->CaptureNode(&capture, 0);
    terrain->CaptureNode(&capture, 5);  // no such node
    // Four triangles with three vertices each. Vertices are written out per triangle, not shared
    // as the 6 in the buffer are, and node 5 has added none.
    EXPECT_EQ(capture.Vertices().size(), 12u);
    TerrainSpec hidden = Spec();
    hidden.groups[0].flags = kTerrainGroupNeverDrawn;
    CapturedModel none(projection);
    Terrain(hidden, {Material()})->CaptureNode(&none, 0);
    EXPECT_TRUE(none.Vertices().empty());
}

TEST_F(TerrainTest, AGroupThatIsNeverDrawnGivesNoItems) {
    TerrainSpec spec = Spec();
    spec.groups[0].flags = kTerrainGroupNeverDrawn;
    PCRenderTerrain* terrain = Terrain(spec, {Material()});
    PCScene* scene = Begin();
    const TerrainNodeLights in = Visible();
    terrain->Draw(nullptr, 0, nullptr, &in, false);
    // All lists are checked, since a hidden group must not slip into the depth or extra passes
    // either.
    for (int l = 0; l < PCScene::kListCount; ++l) EXPECT_EQ(scene->m_lists[l].Count(), 0) << l;
    End();
}

// Blended groups draw one by one on the translucent list, sorted by depth.
TEST_F(TerrainTest, BlendedGroupsGoToTheSpecialListOneDrawableEach) {
    PCRenderTerrain* terrain = Terrain(Spec(), {Material(kLitOpaque, 5, 0x2)});
    PCScene* scene = Begin();
    const TerrainNodeLights in = Visible();
    // Set before Draw, because the sort depth is fixed when the drawable is made.
    terrain->SetForeground(true);
    terrain->Draw(nullptr, 0, nullptr, &in, false);
    const auto special = Drawables(scene->m_lists[3]);
    // The two entries stay apart, one item each, where an opaque material would merge them into
    // one drawable.
    ASSERT_EQ(special.size(), 2u);
    EXPECT_EQ(special[0]->itemCount, 1u);
    EXPECT_GT(special[0]->sortDepth, 1e9f);  // foreground
    EXPECT_EQ(scene->m_lists[4].Count(), 2);  // flag bit 1: the extra pass too
    EXPECT_EQ(scene->m_lists[1].Count(), 0);
    EXPECT_EQ(scene->m_lists[0].Count(), 0);
    End();
}

// An invisible node whose subtree has no shadow bits is skipped whole, even
// where a node inside it carries shadow bits of its own.
TEST_F(TerrainTest, AnInvisibleSubtreeWithoutShadowBitsIsSkippedInOneStep) {
    TerrainSpec spec = Spec(4);
    // Node 0 covers nodes 0 to 2 and node 1 covers 1 and 2. Skipping node 0 moves on by 3,
    // straight to node 3.
    spec.nodes[0].subtreeSize = 3;
    spec.nodes[1].subtreeSize = 2;
    PCRenderTerrain* terrain = Terrain(spec, {Material()});
    PCScene* scene = Begin();
    TerrainNodeLights inputs[4] = {{}, {}, {}, Visible()};
    inputs[2].shadowMask[0] = 1;  // inside node 0's subtree; no light table: nothing casts anyway
    terrain->Draw(nullptr, 0, nullptr, inputs, false);
    const auto lit = Drawables(scene->m_lists[1]);
    ASSERT_EQ(lit.size(), 1u);
    EXPECT_EQ(lit[0]->itemCount, 2u);  // node 3 alone
    End();
}

TEST_F(TerrainTest, LightMaskBitsPastTheLightCountSelectNothing) {
    PCRenderTerrain* terrain = Terrain(Spec(), {Material()});
    PCScene* scene = Begin();
    // Bit 40 is set but only 3 lights are announced, and the light table is null. The bit has to
    // be dropped before any light is looked up.
    const TerrainNodeLights in = Visible(uint64_t{1} << 40);
    terrain->Draw(nullptr, 3, nullptr, &in, false);
    const auto lit = Drawables(scene->m_lists[1]);
    ASSERT_EQ(lit.size(), 1u);
    EXPECT_EQ(lit[0]->lightSet, nullptr);
    End();
}

TEST_F(TerrainTest, AFullFrameHeapDrawsNothingThatFrame) {
    PCRenderTerrain* terrain = Terrain(Spec(), {Material()});
    PCScene* scene = Begin();
    FrameHeap* heap = device->CurrentFrameHeap();
    // Halving the size each time the heap refuses uses up the remains of every block, until not
    // even 16 bytes can be had.
    for (size_t size = FrameHeap::kDefaultBlockSize; size >= 16; size /= 2)
        while (heap->Alloc(size)) {
        }
    const TerrainNodeLights in = Visible();
    // Without memory for its items, Draw has to leave the lists untouched and not queue a partly
    // built drawable.
    terrain->Draw(nullptr, 0, nullptr, &in, false);
    EXPECT_EQ(scene->m_lists[0].Count(), 0);
    EXPECT_EQ(scene->m_lists[1].Count(), 0);
    End();
}

TEST_F(TerrainTest, EntriesThatFollowEachOtherDrawAsOneCall) {
    std::vector<std::pair<uint32_t, uint32_t>> calls;
    // The fields are group, index count and first index. a ends at 0 + 300, where b starts, so
    // they join; b ends at 600 while c starts at 900, so c stays alone.
    const TerrainDrawEntry a{0, 300, 0}, b{0, 300, 300}, c{0, 3, 900};
    const TerrainDrawEntry* items[] = {&a, &b, &c};
    TerrainMergeRuns(items, 3, &calls);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], std::make_pair(0u, 600u));  // 200 triangles
    EXPECT_EQ(calls[1], std::make_pair(900u, 3u));
}

TEST_F(TerrainTest, TheRadixSortIsStableOverTwentyBitKeys) {
    // The result is a list of positions, not of keys. Equal keys keep their input order: 5 at
    // positions 1 then 4, 0x80200 at 0 then 2. 0x400 has its low ten bits clear, so a sort that
    // ignored the upper bits would put it before 5.
    const uint32_t keys[] = {0x80200, 5, 0x80200, 0xFFFFF, 5, 0x400, 0};
    uint32_t order[7], scratch[7];
    TerrainRadixSort(keys, 7, order, scratch);
    const uint32_t expected[] = {6, 1, 4, 5, 0, 2, 3};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(order[i], expected[i]) << i;
}

// On the null device: a material without an input signature draws with the
// solid-colour shaders in (0, 1, 1, 1); the demo's two entries are one call of
// four triangles.
TEST_F(TerrainTest, ADrawableWithoutASignatureDrawsSolidInOneMergedCall) {
    PCRenderTerrain* terrain = Terrain(Spec(), {Material()});
    PCScene* scene = Begin();
    const TerrainNodeLights in = Visible();
    terrain->Draw(nullptr, 0, nullptr, &in, false);
    const auto lit = Drawables(scene->m_lists[1]);
    ASSERT_EQ(lit.size(), 1u);
    // Terrain::Draw only queues; the device call comes from the drawable's own Draw. Comparing
    // with the count taken before shows that the merged entries made exactly one.
    const int before = CountPrefix("DrawIndexedPrimitive");
    lit[0]->Draw(512, nullptr);
    EXPECT_EQ(CountPrefix("DrawIndexedPrimitive"), before + 1);
    std::string draw, color;
    for (const std::string& line : Log()) {
        // Later lines overwrite earlier ones, so the last draw call and the last write to constant
        // 5 are kept.
        if (line.rfind("DrawIndexedPrimitive", 0) == 0) draw = line;
        if (line.rfind("SetPixelShaderConstantF 5 ", 0) == 0) color = line;
    }
    // The last argument of DrawIndexedPrimitive is the triangle count: 12 indices / 3 = 4.
    EXPECT_EQ(draw.substr(draw.rfind(' ') + 1), "4") << draw;
    EXPECT_EQ(color, "SetPixelShaderConstantF 5 0 1 1 1") << color;
    End();
}

}  // namespace
