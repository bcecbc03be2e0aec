// Scenes that take over what an earlier scene drew into a render target: the
// depth copied from the target hides what lies behind the target's geometry,
// and the colour copied from it replaces the clear. Drawn on OpenGL and read
// back from the presented picture.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "platform/gfx/gl_gfx.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_render_target.h"
#include "render/scene/render_view_desc.h"

namespace {

using namespace qel;

constexpr uint32_t kSize = 64;
using Rgb = std::array<int, 3>;

class SceneSourcesGl : public ::testing::Test {
protected:
    void SetUp() override {
        SetGfxSystemFactory([] { return gfx::CreateGlGfxSystem(); });
        manager = AcquireDeviceManager();
        if (!manager) {
            SetGfxSystemFactory(nullptr);
            GTEST_SKIP() << "no OpenGL context on this machine";
        }
        PCDeviceManager::Adapter& a = const_cast<PCDeviceManager::Adapter&>(manager->Adapters()[0]);
        a.resolutions = {
            {static_cast<int32_t>(kSize), static_cast<int32_t>(kSize), {{MakeFullscreenModeId(kSize, kSize, 60), 60}}}};
        PCDeviceManager::Settings s;
        s.fullscreenModeId = MakeFullscreenModeId(kSize, kSize, 60);
        ASSERT_TRUE(manager->CreateDevice(s));
        device = CreateRenderDevice(nullptr, kSize, kSize, false);
        ASSERT_NE(device, nullptr);
        view.fieldOfView = 1.0471976f;
        view.aspect = 1.0f;
        view.nearPlane = 1.0f;
        view.farPlane = 1000.0f;
    }
    void TearDown() override {
        if (target) target->Release();
        if (device) device->Release();
        while (GetDeviceManager()) GetDeviceManager()->Release();
        SetGfxSystemFactory(nullptr);
    }
    // An opaque quad over the view's columns from `left` to `right` (-1 to 1)
    // at `distance` in front of the camera.
    void Quad(float left, float right, float distance, uint32_t color) {
        const float half = distance * std::tan(view.fieldOfView * 0.5f);
        const float l = left * half, r = right * half;
        const PrimitiveVertex quad[4] = {{l, half, distance, color, 0, 0, 0, 0},
                                         {r, half, distance, color, 1, 0, 0, 0},
                                         {r, -half, distance, color, 1, 1, 0, 0},
                                         {l, -half, distance, color, 0, 1, 0, 0}};
        ASSERT_NE(device->DrawPrimitive(Matrix4{}, nullptr, quad, 1, kPrimNoCull | (kPrimKindQuads << kPrimKindShift), 0.0f),
                  nullptr);
    }
    RenderViewDesc Cleared(int32_t mode, float red, float green, float blue) const {
        RenderViewDesc v = view;
        v.clearMode = mode;
        const float clear[4] = {red, green, blue, 1.0f};
        std::memcpy(v.clearColor, clear, sizeof clear);
        return v;
    }
    // The pixels at a quarter and three quarters of the width, half height.
    std::array<Rgb, 2> LeftAndRight() {
        device->FlushFrames();
        uint32_t w = 0, h = 0;
        uint8_t* pixels = device->CaptureBackBuffer(w, h);
        if (!pixels) return {};
        auto at = [&](uint32_t x) {
            const uint8_t* p = pixels + (static_cast<size_t>(h / 2) * w + x) * 4;
            return Rgb{p[2], p[1], p[0]};
        };
        const std::array<Rgb, 2> out{at(w / 4), at(3 * w / 4)};
        device->FreeResourceData(pixels);
        return out;
    }
    PCDeviceManager* manager = nullptr;
    PCRenderDevice* device = nullptr;
    PCRenderTarget* target = nullptr;
    RenderViewDesc view;
};

TEST_F(SceneSourcesGl, TheDepthOfASourceHidesWhatLiesBehindItsGeometry) {
    target = static_cast<PCRenderTarget*>(device->CreateRenderTarget(
        kSize, kSize, kRenderTargetColor | kRenderTargetDepth | kRenderTargetPersistent));
    ASSERT_TRUE(device->BeginFrame(1.0f / 60.0f));
    device->BeginScene(Cleared(3, 0, 0, 0), nullptr, nullptr, nullptr);  // the main scene
    device->EndScene();
    // The target's depth: a wall 10 units away across the whole view.
    device->BeginScene(Cleared(3, 0, 0, 0), target, nullptr, nullptr);
    Quad(-1.0f, 1.0f, 10.0f, 0xFFFFFFFFu);
    device->EndScene();
    // Only the colour is cleared: the depth is the wall's. Yellow behind the
    // wall on the left, in front of it on the right.
    device->BeginScene(Cleared(1, 0.25f, 0.5f, 0.75f), nullptr, nullptr, target);
    Quad(-1.0f, 0.0f, 20.0f, 0xFFFFFF00u);
    Quad(0.0f, 1.0f, 5.0f, 0xFFFFFF00u);
    device->EndScene();
    device->EndFrame();
    const std::array<Rgb, 2> got = LeftAndRight();
    EXPECT_EQ(got[0], (Rgb{63, 127, 191})) << manager->Device()->LastError();
    EXPECT_EQ(got[1], (Rgb{255, 255, 0})) << manager->Device()->LastError();
}

TEST_F(SceneSourcesGl, TheColourOfASourceReplacesTheClear) {
    target = static_cast<PCRenderTarget*>(device->CreateRenderTarget(
        kSize, kSize, kRenderTargetColor | kRenderTargetPersistent));
    ASSERT_TRUE(device->BeginFrame(1.0f / 60.0f));
    device->BeginScene(Cleared(3, 0, 0, 0), nullptr, nullptr, nullptr);  // the main scene
    device->EndScene();
    device->BeginScene(Cleared(3, 0.25f, 0.5f, 0.75f), target, nullptr, nullptr);
    Quad(0.0f, 1.0f, 10.0f, 0xFFFFFF00u);
    device->EndScene();
    device->BeginScene(Cleared(3, 1, 0, 0), nullptr, target, nullptr);
    device->EndScene();
    device->EndFrame();
    const std::array<Rgb, 2> got = LeftAndRight();
    EXPECT_EQ(got[0], (Rgb{63, 127, 191})) << manager->Device()->LastError();
    EXPECT_EQ(got[1], (Rgb{255, 255, 0})) << manager->Device()->LastError();
}

}  // namespace
