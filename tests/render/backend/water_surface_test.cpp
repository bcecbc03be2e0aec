// Water ripple maps: when a surface gets ripples at all, how disturbances
// land in the height field, how one step spreads and damps them, and what
// the slope texture receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "null_system_fixture.h"
#include "render/backend/formats/texture_format.h"
#include "render/backend/frame_heap.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_texture.h"
#include "render/backend/pc_water_surface.h"
#include "render/scene/render_view_desc.h"

namespace {

using namespace qel;

// 512 units a side gives a 10 x 10 grid with kx = 10 / 512, exact in binary,
// so a disturbance at the origin lands exactly on cell (5, 5).
constexpr float kSide = 512.0f;

class WaterSurfaceTest : public testing_gfx::NullSystemTest {
protected:
    void SetUp() override { Start(gfx::DefaultNullAdapter()); }
    void Start(gfx::NullAdapter adapter, bool waterFx = true) {
        Use({std::move(adapter)});
        ASSERT_NE(Acquire(), nullptr);
        auto settings = testing_gfx::ValidSettings(*manager);
        settings.enableWaterFX = waterFx ? 1 : 0;
        ASSERT_TRUE(manager->Init(nullptr, settings));
        device = CreateRenderDevice(nullptr, 64, 64, false);
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override {
        for (PCWaterSurface* s : surfaces) s->Release();
        if (device) {
            device->FlushFrames();
            device->Release();
        }
        NullSystemTest::TearDown();
    }
    // Damping, speed and scale in the owner's units (x 0.001, x 5, x 0.5).
    PCWaterSurface* Make(float sideX, float sideY, float damping = 0.0f, float speed = 0.0f, float scale = 2.0f) {
        const float size[4] = {sideX, sideY, 0.0f, 0.0f};
        PCWaterSurface* s = device->CreateWaterSurface(size, damping, speed, scale);
        surfaces.push_back(s);
        return s;
    }
    static float Height(const PCWaterSurface* s, int x, int y) { return s->CurrentHeights()[y * s->GridWidth() + x]; }
    // One step with the given disturbances around origin (0, 0).
    static bool Step(PCWaterSurface* s, std::vector<WaterDisturbance> d, uint32_t timeMs) {
        WaterDisturbanceRecord r{s, d.data(), static_cast<int32_t>(d.size()), {0, 0, 0, 0}, nullptr};
        return s->Simulate(r, timeMs);
    }
    // Cells that are not 0, as (x, y) pairs.
    static std::vector<std::pair<int, int>> Moved(const PCWaterSurface* s) {
        std::vector<std::pair<int, int>> out;
        for (int y = 0; y < s->GridHeight(); ++y)
            for (int x = 0; x < s->GridWidth(); ++x)
                if (Height(s, x, y) != 0.0f) out.emplace_back(x, y);
        return out;
    }
    PCRenderDevice* device = nullptr;
    std::vector<PCWaterSurface*> surfaces;
};

TEST(WaterGrid, SideIsAFiftiethOfTheExtentCappedAndZeroBelowOneCell) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float extent;
        int32_t side;
    } cases[] = {{100.0f, 2},  {1000.0f, 20}, {49.9f, 0},     {0.0f, 0}, {-500.0f, 0},
                 {19200.0f, 384}, {1e9f, 384}, {inf, 384}, {-inf, 0}, {std::nanf(""), 0}};
    for (const auto& c : cases) EXPECT_EQ(PCWaterSurface::GridSide(c.extent), c.side) << c.extent;
}

TEST_F(WaterSurfaceTest, RipplesNeedTheSettingAndTheFormatElseTheDefaultTextureIsHandedOut) {
    PCWaterSurface* on = Make(kSide, kSide);
    ASSERT_NE(on->CurrentHeights(), nullptr);
    EXPECT_EQ(on->GridWidth(), 10);
    EXPECT_NE(on->GetRippleTexture(), device->GetBuiltinTexture(PCRenderDevice::kWhite));
    EXPECT_EQ(on->GetRippleTexture()->GetWidth(), 10u);
    // Too small for one cell: no texture, and a step does nothing.
    PCWaterSurface* tiny = Make(40.0f, kSide);
    EXPECT_EQ(tiny->GetRippleTexture(), device->GetBuiltinTexture(PCRenderDevice::kWhite));
    EXPECT_FALSE(Step(tiny, {{0, 0, 0, 1}}, 1000));
}

TEST_F(WaterSurfaceTest, NoRipplesWhenTheSettingIsOff) {
    TearDown();
    surfaces.clear();
    Start(gfx::DefaultNullAdapter(), false);
    PCWaterSurface* s = Make(kSide, kSide);
    EXPECT_EQ(s->GetRippleTexture(), device->GetBuiltinTexture(PCRenderDevice::kWhite));
    EXPECT_EQ(s->CurrentHeights(), nullptr);
    EXPECT_FALSE(Step(s, {{0, 0, 0, 1}}, 1000));
}

TEST_F(WaterSurfaceTest, NoRipplesWithoutASampleableTwoChannelFormat) {
    TearDown();
    surfaces.clear();
    gfx::NullAdapter adapter = gfx::DefaultNullAdapter();
    auto& formats = adapter.textureFormats;
    formats.erase(std::remove(formats.begin(), formats.end(), gfx::kFmtG16R16), formats.end());
    Start(adapter);
    PCWaterSurface* s = Make(kSide, kSide);
    EXPECT_EQ(s->GetRippleTexture(), device->GetBuiltinTexture(PCRenderDevice::kWhite));
}

TEST_F(WaterSurfaceTest, TheRippleMapFollowsTheDeviceThroughARecreation) {
    PCWaterSurface* s = Make(kSide, kSide);
    ASSERT_TRUE(Step(s, {{0, 0, 0, 0.2f}}, 100));
    ASSERT_FALSE(Moved(s).empty());
    // What the device manager's walk calls on a lost and a re-made device.
    s->OnLostDevice();
    EXPECT_EQ(s->GetRippleTexture(), device->GetBuiltinTexture(PCRenderDevice::kWhite));
    EXPECT_EQ(s->CurrentHeights(), nullptr);
    EXPECT_FALSE(Step(s, {{0, 0, 0, 0.2f}}, 200));
    ASSERT_TRUE(s->OnResetDevice());
    ASSERT_NE(s->CurrentHeights(), nullptr);
    EXPECT_NE(s->GetRippleTexture(), device->GetBuiltinTexture(PCRenderDevice::kWhite));
    EXPECT_TRUE(Moved(s).empty());  // the new height field starts flat
}

// The table of the step's cases. Scale argument 2 gives a disturbance scale
// of 1, so a strength is the amount splatted.
TEST_F(WaterSurfaceTest, StepCases) {
    {
        SCOPED_TRACE("damping 1000 flattens the surface in one step");
        PCWaterSurface* s = Make(kSide, kSide, 1000.0f);
        ASSERT_TRUE(Step(s, {{0, 0, 0, 0.5f}, {40, 40, 0, -0.7f}}, 100));
        EXPECT_TRUE(Moved(s).empty());
        const uint32_t* slopes = s->LastSlopes();
        for (int i = 0; i < 100; ++i) EXPECT_EQ(slopes[i], 0x80008000u) << i;
    }
    {
        SCOPED_TRACE("100 x 100 units: a 2 x 2 grid, all border");
        PCWaterSurface* s = Make(100.0f, 100.0f);
        ASSERT_EQ(s->GridWidth(), 2);
        ASSERT_EQ(s->GridHeight(), 2);
        ASSERT_TRUE(Step(s, {{0, 0, 0, 1.0f}, {-10, -10, 0, 1.0f}}, 100));
        EXPECT_TRUE(Moved(s).empty());
        for (int i = 0; i < 4; ++i) EXPECT_EQ(s->LastSlopes()[i], 0x80008000u);
    }
    {
        SCOPED_TRACE("a disturbance on a border cell changes only its interior neighbours");
        // Grid position (0.625, 4.375) (exact in binary): cell (0, 4) on the
        // left border; of the four corners only (1, 4) and (1, 5) are inside.
        PCWaterSurface* s = Make(kSide, kSide);
        ASSERT_TRUE(Step(s, {{-224.0f, -32.0f, 0, 0.2f}}, 100));
        // Speed 0, damping 0: a step doubles what was splatted (2h - 0).
        const std::vector<std::pair<int, int>> expect = {{1, 4}, {1, 5}};
        EXPECT_EQ(Moved(s), expect);
        EXPECT_FLOAT_EQ(Height(s, 1, 4), 2.0f * 0.2f * 0.625f * 0.625f);
        EXPECT_FLOAT_EQ(Height(s, 1, 5), 2.0f * 0.2f * 0.625f * 0.375f);
    }
    {
        SCOPED_TRACE("a very high speed is held to coefficient 0.49");
        PCWaterSurface* s = Make(kSide, kSide, 0.0f, 1e6f);
        ASSERT_TRUE(Step(s, {{0, 0, 0, 0.5f}}, 100));
        EXPECT_FLOAT_EQ(Height(s, 5, 5), (2.0f - 4.0f * 0.49f) * 0.5f);
        for (auto [x, y] : {std::pair{4, 5}, {6, 5}, {5, 4}, {5, 6}}) EXPECT_FLOAT_EQ(Height(s, x, y), 0.49f * 0.5f);
        EXPECT_EQ(Height(s, 4, 4), 0.0f);
    }
    {
        SCOPED_TRACE("sums are clamped to [-1, 1] and bad disturbances are dropped");
        PCWaterSurface* s = Make(kSide, kSide);
        const float nan = std::nanf("");
        ASSERT_TRUE(Step(s,
                         {{0, 0, 0, 0.8f},
                          {0, 0, 0, 0.8f},
                          {nan, 0, 0, 1.0f},
                          {1e30f, 0, 0, 1.0f},
                          {-1e30f, -1e30f, 0, 1.0f},
                          {100, 100, 0, nan}},
                         100));
        // Clamped to 1 at the splat, doubled by the step and clamped again.
        EXPECT_EQ(Height(s, 5, 5), 1.0f);
        EXPECT_EQ(Moved(s).size(), 1u);
    }
}

TEST_F(WaterSurfaceTest, WavesTravelAndTheSlopesGoToTheTexture) {
    PCWaterSurface* s = Make(kSide, kSide, 0.0f, 0.0f);
    ASSERT_TRUE(Step(s, {{0, 0, 0, 0.25f}}, 100));
    ASSERT_FLOAT_EQ(Height(s, 5, 5), 0.5f);
    const uint32_t* slopes = s->LastSlopes();
    // Slope scale: min(1 x 0.75 / (2 kx), 0.25) = 0.25. Left of the peak the
    // x slope (left - right) is negative; above it the y slope (up - down).
    const uint32_t low = static_cast<uint32_t>(static_cast<int32_t>(32768.0f + 32767.0f * 0.25f * -0.5f));
    const uint32_t high = static_cast<uint32_t>(static_cast<int32_t>(32768.0f + 32767.0f * 0.25f * 0.5f));
    EXPECT_EQ(slopes[5 * 10 + 4], low | (32768u << 16));
    EXPECT_EQ(slopes[6 * 10 + 5], 32768u | (high << 16));
    EXPECT_EQ(slopes[5 * 10 + 5], 0x80008000u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(slopes[i], 0x80008000u);
        EXPECT_EQ(slopes[i * 10], 0x80008000u);
    }
    // Without a speed nothing spreads and each step goes on with the cell's
    // own velocity: 2 x current - previous.
    ASSERT_TRUE(Step(s, {}, 200));
    EXPECT_FLOAT_EQ(Height(s, 5, 5), 0.75f);  // 2 x 0.5 - 0.25
    ASSERT_TRUE(Step(s, {}, 300));
    EXPECT_FLOAT_EQ(Height(s, 5, 5), 1.0f);
    ASSERT_TRUE(Step(s, {}, 400));
    EXPECT_EQ(Height(s, 5, 5), 1.0f);  // held at 1
    EXPECT_EQ(Moved(s).size(), 1u);
}

TEST_F(WaterSurfaceTest, OnlyTheFirstRecordOfAFrameIsSimulated) {
    PCWaterSurface* s = Make(kSide, kSide);
    // Directly: a second record at the same time finds no advance.
    ASSERT_TRUE(Step(s, {{0, 0, 0, 0.1f}}, 100));
    EXPECT_FALSE(Step(s, {{0, 0, 0, 0.1f}}, 100));
    EXPECT_FLOAT_EQ(Height(s, 5, 5), 0.2f);

    // Through a frame: records are pushed at the head, so the job meets the
    // later one first and drops the earlier one's disturbances.
    PCWaterSurface* t = Make(kSide, kSide);
    // The same point against two origins: grid x 2.5 (cells 2 and 3) and 5.
    const float originA[4] = {128, 0, 0, 0}, originB[4] = {0, 0, 0, 0};
    const WaterDisturbance d{0, 0, 0, 0.1f};
    ASSERT_TRUE(device->BeginFrame(0.5f));
    RenderViewDesc view;
    device->BeginScene(view, nullptr, nullptr, nullptr);
    t->AddDisturbances(&d, 1, originA);
    t->AddDisturbances(&d, 1, originB);
    device->EndScene();
    device->EndFrame();
    device->FlushFrames();
    EXPECT_EQ(Height(t, 2, 5), 0.0f);
    EXPECT_EQ(Height(t, 3, 5), 0.0f);
    EXPECT_FLOAT_EQ(Height(t, 5, 5), 0.2f);
}

TEST_F(WaterSurfaceTest, AFullFrameHeapDropsThatFramesDisturbances) {
    PCWaterSurface* s = Make(kSide, kSide);
    const float origin[4] = {0, 0, 0, 0};
    const WaterDisturbance d{0, 0, 0, 0.1f};
    ASSERT_TRUE(device->BeginFrame(0.5f));
    s->AddDisturbances(&d, 0, origin);  // nothing to keep
    s->AddDisturbances(nullptr, 1, origin);
    EXPECT_EQ(device->WaterRecords(), nullptr);
    FrameHeap* heap = device->CurrentFrameHeap();
    for (size_t size = FrameHeap::kDefaultBlockSize; size >= 16; size /= 2)
        while (heap->Alloc(size)) {
        }
    s->AddDisturbances(&d, 1, origin);
    EXPECT_EQ(device->WaterRecords(), nullptr);
    device->EndFrame();
    device->FlushFrames();
    EXPECT_TRUE(Moved(s).empty());
}

}  // namespace
