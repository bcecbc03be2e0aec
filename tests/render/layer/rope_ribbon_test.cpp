// The grapple-rope ribbon.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "../backend/null_system_fixture.h"
#include "core/tracker/game_tracker.h"
#include "datagen/material_writer.h"
#include "render/backend/material_section.h"
#include "render/backend/pc_primitive.h"
#include "render/backend/pc_render_device.h"
#include "render/scene/pc_scene.h"
#include "render/scene/render_view_desc.h"
#include "render/layer/fx_draw_kinds.h"
#include "render/layer/rope_ribbon.h"

namespace {

std::vector<qel::PrimitiveVertex> g_ropeCorners;
// Appends four corners per quad, so quad n starts at index 4n.
void RecordRopeQuad(const qel::PrimitiveVertex* corners, uint32_t, uint32_t) {
    g_ropeCorners.insert(g_ropeCorners.end(), corners, corners + 4);
}

class RopeRibbons : public ::testing::Test {
protected:
    void SetUp() override {
        g_ropeCorners.clear();
        // The hook, the game mode and the view matrix are global state, which is why TearDown puts
        // all three back.
        RENDER_SetRopeQuadHook(&RecordRopeQuad);
        gGT.gameMode = kGameModeRunning;
        rope.flags = kRopeActive;
        rope.hasGrappleEnd = true;
        rope.hasHolder = true;
        // A rope of 50 units along y at depth 100. The texture repeats every 100 units, so the far
        // end lands on v = 0.5.
        rope.start = qel::Vector3(0.0f, 0.0f, 100.0f);
        rope.holder = qel::Vector3(0.0f, 50.0f, 100.0f);
        rope.textureLength = 100.0f;
        rope.width = 8.0f;
    }
    void TearDown() override {
        RENDER_SetRopeQuadHook(nullptr);
        gGT.gameMode = kGameModeRunning;
        FX_SetViewMatrix(qel::Matrix4{});
    }
    RopeDrawInput rope;
    qel::Matrix4 view;
};

}  // namespace

TEST_F(RopeRibbons, ARopeWithoutAnchorsOrHandsDrawsOneQuadToTheEndAndOneOfZeroLengthThere) {
    qel::Vector4 end;
    // DrawRope writes the point where the rope ended through this pointer. Its return value is the
    // number of quads, hence eight corners for two.
    rope.lastEndPoint = &end;
    EXPECT_EQ(DrawRope(rope, &view), 2);
    ASSERT_EQ(g_ropeCorners.size(), 8u);
    EXPECT_FLOAT_EQ(end.z, 100.0f);
    // First quad: near corners at the start, far ones at the end, across x.
    EXPECT_FLOAT_EQ(g_ropeCorners[0].y, 0.0f);
    EXPECT_FLOAT_EQ(g_ropeCorners[2].y, 50.0f);
    EXPECT_NE(g_ropeCorners[0].x, g_ropeCorners[1].x);
    EXPECT_FLOAT_EQ(g_ropeCorners[2].v, 0.5f);   // 50 units of a 100-unit repeat
    // Second quad: all at the end, the texture not moved.
    for (int32_t k = 4; k < 8; ++k) EXPECT_FLOAT_EQ(g_ropeCorners[k].y, 50.0f) << k;
    EXPECT_FLOAT_EQ(g_ropeCorners[7].v, 0.5f);
}

TEST_F(RopeRibbons, NothingIsDrawnWithoutAViewAnActiveRopeOrItsEnds) {
    EXPECT_EQ(DrawRope(rope, nullptr), 0);
    // Each case changes one field of a fresh copy, so a result of 0 can be put down to that field
    // alone.
    RopeDrawInput off = rope;
    off.flags = 0;
    EXPECT_EQ(DrawRope(off, &view), 0);
    off = rope;
    off.hasHolder = false;
    EXPECT_EQ(DrawRope(off, &view), 0);
    EXPECT_TRUE(g_ropeCorners.empty());
}

TEST_F(RopeRibbons, PausedLightningKeepsItsMidpointAndRunningLightningMovesIt) {
    // The rope input only points at the jitter, so the midpoint survives from one draw to the next
    // and the test can see whether a draw changed it.
    qel::Vector3 jitter(1.5f, -2.0f, 0.5f);
    rope.flags |= kRopeLightning;
    rope.jitter = &jitter;
    gGT.gameMode = kGameModePausedMenu;
    EXPECT_EQ(DrawRope(rope, &view), 6);   // c, four curve points, K, h: six segments
    EXPECT_FLOAT_EQ(jitter.x, 1.5f);
    EXPECT_FLOAT_EQ(jitter.y, -2.0f);
    gGT.gameMode = kGameModeRunning;
    bool moved = false;
    // Up to four draws may pass before the midpoint has to differ, and the loop stops at the first
    // change. The bound of 2.5 is 0.05 x 50 units.
    for (int32_t i = 0; i < 4 && !moved; ++i) {
        DrawRope(rope, &view);
        moved = jitter.x != 1.5f || jitter.y != -2.0f;
        // m = 0.05 x the rope's length.
        EXPECT_LE(std::fabs(jitter.x), 2.5f);
    }
    EXPECT_TRUE(moved);
}

TEST(RopeRibbonSteps, TheTexturePositionWrapsPastThreeAndOffsetsTakeWholeHalvedUnits) {
    // 2.9 + 0.2 / 1.0 is 3.1, and 3 is taken off to leave 0.1. The second case adds 50 / 100 to
    // 1.0 and stays below the wrap.
    EXPECT_NEAR(RopeRibbon_NextTexturePosition(2.9f, 0.2f, 1.0f), 0.1f, 1e-5f);
    EXPECT_FLOAT_EQ(RopeRibbon_NextTexturePosition(1.0f, 50.0f, 100.0f), 1.5f);
    // The expected values fit halving and then rounding to the nearest whole number, with halves
    // going away from zero: 5.0 becomes 2.5 and then 3, 2.6 becomes 1.3 and then 1. Negative
    // products mirror the positive ones.
    const struct {
        float product;
        int32_t units;
    } cases[] = {{0.4f, 0}, {2.6f, 1}, {-2.6f, -1}, {0.0f, 0}, {5.0f, 3}, {-5.0f, -3}};
    for (const auto& c : cases) EXPECT_EQ(RibbonOffsetUnits(c.product), c.units) << c.product;
    qel::Vector3 out;
    const qel::Vector3 p0(0.0f, 0.0f, 0.0f), p1(1.0f, 2.0f, 0.0f), p2(4.0f, 0.0f, 0.0f);
    // The curve passes through the middle point at 0.5 and reaches the last point at 1.
    QuadraticThroughThree(p0, p1, out, 0.5f, p2);
    EXPECT_FLOAT_EQ(out.x, 1.0f);
    EXPECT_FLOAT_EQ(out.y, 2.0f);
    QuadraticThroughThree(p0, p1, out, 1.0f, p2);
    EXPECT_FLOAT_EQ(out.x, 4.0f);
}

namespace {

// A null device in a drawn scene, with one material loaded as a level's
// material section gives it.
class RopeRibbonDevice : public testing_gfx::NullSystemTest {
protected:
    static constexpr uint32_t kMaterialId = 7;
    void SetUp() override {
        Use({qel::gfx::DefaultNullAdapter()});
        ASSERT_NE(Acquire(), nullptr);
        ASSERT_TRUE(manager->Init(nullptr, testing_gfx::ValidSettings(*manager)));
        device = qel::CreateRenderDevice(nullptr, 64, 64, false);
        ASSERT_NE(device, nullptr);
        datagen::MaterialSpec spec;
        spec.id = kMaterialId;
        spec.passWord = 1u | (1u << 30);
        const datagen::ResSectionSpec section = datagen::BuildMaterialSection(spec);
        bool skip = true;
        // The section is loaded in the order start, data, end, and only then is the base pointer
        // taken as the material. Tests compare drawn quads with this pointer.
        const int32_t h = materials.StartResource(kMaterialId, 7, static_cast<uint32_t>(section.data.size()), &skip);
        materials.HandleResourceData(h, section.data.data(), static_cast<uint32_t>(section.data.size()), 0);
        materials.HandleResourceEnd(h, ResSectionRecord{});
        material = static_cast<qel::PCMaterial*>(materials.GetBaseResourcePointer(h));
        // The frame and the scene stay open for the whole test, because Filed reads the quads from
        // the device's current scene.
        ASSERT_TRUE(device->BeginFrame(0.0f));
        qel::RenderViewDesc view;
        device->BeginScene(view, nullptr, nullptr, nullptr);
        gGT.gameMode = kGameModeRunning;
    }
    void TearDown() override {
        // TearDown also runs after an ASSERT has cut SetUp short, so the device can still be null
        // here.
        if (device) {
            device->EndScene();
            device->EndFrame();
            // Frames are flushed before the material is released, since filed quads point to it,
            // and the device goes after both.
            device->FlushFrames();
        }
        materials.ReleaseResource(static_cast<int32_t>(kMaterialId));
        if (device) device->Release();
        FX_SetViewMatrix(qel::Matrix4{});
        NullSystemTest::TearDown();
    }
    // The rope quads filed in the scene: those drawn through a material
    // (with it) and the plain ones.
    std::pair<std::vector<const qel::PCMaterial*>, int32_t> Filed() const {
        std::set<const qel::RenderDrawable*> seen;
        std::vector<const qel::PCMaterial*> withMaterial;
        int32_t plain = 0;
        qel::PCScene* scene = device->CurrentScene();
        for (int i = 0; i < qel::PCScene::kListCount; ++i)
            for (qel::DrawListNode* n = scene->m_lists[i].First(); n; n = n->next) {
                // A drawable can be reached from more than one list; the set makes it count once.
                if (!seen.insert(n->drawable).second) continue;
                if (auto* p = dynamic_cast<const qel::PCNGAPrimitive*>(n->drawable)) withMaterial.push_back(p->Material());
                if (dynamic_cast<const qel::PCPrimitive*>(n->drawable) != nullptr) ++plain;
            }
        return {withMaterial, plain};
    }
    qel::PCRenderDevice* device = nullptr;
    MaterialSection materials;
    qel::PCMaterial* material = nullptr;
};

}  // namespace

// The ribbon's material is a material resource id: a loaded one draws every
// quad through it; none, or an id nothing loaded, draws plain quads.
TEST_F(RopeRibbonDevice, AQuadGoesThroughTheRibbonsMaterialWhenItIsLoadedElseItIsDrawnPlain) {
    RopeDrawInput rope;
    rope.flags = kRopeActive;
    rope.hasGrappleEnd = rope.hasHolder = true;
    rope.start = qel::Vector3(0.0f, 0.0f, 100.0f);
    rope.holder = qel::Vector3(0.0f, 50.0f, 100.0f);
    const qel::Matrix4 view;
    rope.material = kMaterialId;
    ASSERT_EQ(DrawRope(rope, &view), 2);
    auto [through, plain] = Filed();
    // Both quads must carry the loaded material itself, including the one of zero length.
    EXPECT_EQ(through, (std::vector<const qel::PCMaterial*>{material, material}));
    EXPECT_EQ(plain, 0);
    for (const uint32_t id : {0u, 99u}) {
        rope.material = id;
        ASSERT_EQ(DrawRope(rope, &view), 2) << id;
    }
    // Filed scans the whole open scene again, so the first rope's two quads are still counted. The
    // two later ropes add two plain quads each, which makes four.
    std::tie(through, plain) = Filed();
    EXPECT_EQ(through.size(), 2u) << "no more through a material";
    EXPECT_EQ(plain, 4);
}
