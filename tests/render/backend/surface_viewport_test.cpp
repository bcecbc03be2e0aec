/*
 * Checks how a viewport given in fractions of a surface becomes whole pixels, how depth is shared
 * between foreground and scene, and the shader constants derived from both. It is plain
 * arithmetic, so no device is needed.
 */
#include "render/backend/surface_viewport.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

TEST(SurfaceViewport, FractionsAreClampedToTheSurface) {
    // The origin is clamped first and the size then cut to what remains: y 2.0 becomes 1.0, pixel
    // 720, which leaves a height of 0.
    struct Case {
        float x, y, w, h;
        uint32_t px, py, pw, ph;
    } cases[] = {
        {0.75f, 0.0f, 0.5f, 1.0f, 960, 0, 320, 720},  // width fraction 0.25
        {-1.0f, 2.0f, 1.0f, 1.0f, 0, 720, 1280, 0},
        {0.5f, 0.5f, 0.5f, 0.5f, 640, 360, 640, 360},
        {0.0f, 0.0f, -0.5f, 3.0f, 0, 0, 0, 720},
    };
    for (const Case& c : cases) {
        SurfaceViewport v;
        v.SetFractions(c.x, c.y, c.w, c.h, 1280, 720);
        EXPECT_EQ(v.x, c.px);
        EXPECT_EQ(v.y, c.py);
        EXPECT_EQ(v.width, c.pw);
        EXPECT_EQ(v.height, c.ph);
    }
}

TEST(SurfaceViewport, ForegroundOwnsTheLastTwoPercentOfDepth) {
    SurfaceViewport v;
    float lo, hi, c78[4];
    v.DepthRange(&lo, &hi);
    EXPECT_FLOAT_EQ(lo, 0.0f);
    EXPECT_FLOAT_EQ(hi, 0.98f);
    v.foreground = true;
    v.DepthRange(&lo, &hi);
    EXPECT_FLOAT_EQ(lo, 0.98f);
    EXPECT_FLOAT_EQ(hi, 1.0f);
    v.DepthRangeConstant(c78);
    // The constant holds the length of the range, then its start: 1.0 - 0.98 = 0.02.
    EXPECT_NEAR(c78[0], 0.02f, 1e-6f);
    EXPECT_FLOAT_EQ(c78[1], 0.98f);
    // The full range wins over the foreground flag, which is still set here.
    v.fullDepthRange = true;
    v.DepthRange(&lo, &hi);
    EXPECT_FLOAT_EQ(lo, 0.0f);
    EXPECT_FLOAT_EQ(hi, 1.0f);
    // Setting a depth range leaves the foreground; the maximum never drops below the minimum.
    v.fullDepthRange = false;
    v.SetDepth(0.6f, 0.2f);
    EXPECT_FALSE(v.foreground);
    EXPECT_FLOAT_EQ(v.minDepth, 0.6f);
    EXPECT_FLOAT_EQ(v.maxDepth, 0.6f);
    v.SetDepth(-1.0f, 5.0f);
    EXPECT_FLOAT_EQ(v.minDepth, 0.0f);
    EXPECT_FLOAT_EQ(v.maxDepth, 1.0f);
}

TEST(SurfaceViewport, PixelSizeConstantAndPercentTargets) {
    SurfaceViewport v;
    v.SetFractions(0, 0, 1, 1, 640, 360);
    float c51[4];
    v.PixelSizeConstant(c51);
    // Half a pixel comes first, a whole pixel last.
    EXPECT_FLOAT_EQ(c51[0], 0.5f / 640);
    EXPECT_FLOAT_EQ(c51[3], 1.0f / 360);
    EXPECT_EQ(RenderTargetExtent(50, 1280, true), 640u);
    EXPECT_EQ(RenderTargetExtent(50, 720, true), 360u);
    EXPECT_EQ(RenderTargetExtent(33, 100, true), 33u);
    // With true the first argument is a percentage of the second; with false it is the extent
    // itself.
    EXPECT_EQ(RenderTargetExtent(300, 720, false), 300u);
}

}  // namespace
}  // namespace qel
