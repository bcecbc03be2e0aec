// The grapple-rope ribbon.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/tracker/game_tracker.h"
#include "render/layer/fx_draw_kinds.h"
#include "render/layer/rope_ribbon.h"

namespace {

std::vector<qel::PrimitiveVertex> g_ropeCorners;
void RecordRopeQuad(const qel::PrimitiveVertex* corners, uint32_t, uint32_t) {
    g_ropeCorners.insert(g_ropeCorners.end(), corners, corners + 4);
}

class RopeRibbons : public ::testing::Test {
protected:
    void SetUp() override {
        g_ropeCorners.clear();
        RENDER_SetRopeQuadHook(&RecordRopeQuad);
        gGT.gameMode = kGameModeRunning;
        rope.flags = kRopeActive;
        rope.hasGrappleEnd = true;
        rope.hasHolder = true;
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
    RopeDrawInput off = rope;
    off.flags = 0;
    EXPECT_EQ(DrawRope(off, &view), 0);
    off = rope;
    off.hasHolder = false;
    EXPECT_EQ(DrawRope(off, &view), 0);
    EXPECT_TRUE(g_ropeCorners.empty());
}

TEST_F(RopeRibbons, PausedLightningKeepsItsMidpointAndRunningLightningMovesIt) {
    qel::Vector3 jitter(1.5f, -2.0f, 0.5f);
    rope.flags |= kRopeLightning;
    rope.jitter = &jitter;
    gGT.gameMode = kGameModePausedMenu;
    EXPECT_EQ(DrawRope(rope, &view), 6);   // c, four curve points, K, h: six segments
    EXPECT_FLOAT_EQ(jitter.x, 1.5f);
    EXPECT_FLOAT_EQ(jitter.y, -2.0f);
    gGT.gameMode = kGameModeRunning;
    bool moved = false;
    for (int32_t i = 0; i < 4 && !moved; ++i) {
        DrawRope(rope, &view);
        moved = jitter.x != 1.5f || jitter.y != -2.0f;
        // m = 0.05 x the rope's length.
        EXPECT_LE(std::fabs(jitter.x), 2.5f);
    }
    EXPECT_TRUE(moved);
}

TEST(RopeRibbonSteps, TheTexturePositionWrapsPastThreeAndOffsetsTakeWholeHalvedUnits) {
    EXPECT_NEAR(RopeRibbon_NextTexturePosition(2.9f, 0.2f, 1.0f), 0.1f, 1e-5f);
    EXPECT_FLOAT_EQ(RopeRibbon_NextTexturePosition(1.0f, 50.0f, 100.0f), 1.5f);
    const struct {
        float product;
        int32_t units;
    } cases[] = {{0.4f, 0}, {2.6f, 1}, {-2.6f, -1}, {0.0f, 0}, {5.0f, 3}, {-5.0f, -3}};
    for (const auto& c : cases) EXPECT_EQ(RibbonOffsetUnits(c.product), c.units) << c.product;
    qel::Vector3 out;
    const qel::Vector3 p0(0.0f, 0.0f, 0.0f), p1(1.0f, 2.0f, 0.0f), p2(4.0f, 0.0f, 0.0f);
    QuadraticThroughThree(p0, p1, out, 0.5f, p2);
    EXPECT_FLOAT_EQ(out.x, 1.0f);
    EXPECT_FLOAT_EQ(out.y, 2.0f);
    QuadraticThroughThree(p0, p1, out, 1.0f, p2);
    EXPECT_FLOAT_EQ(out.x, 4.0f);
}
