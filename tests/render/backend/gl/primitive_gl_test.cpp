// A 3D primitive drawn by the render device's submission job on OpenGL: the
// vertices come from the frame's dynamic pool, the quad from the shared quad
// indices, and the colour from the vertices through the primitive shaders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <array>
#include <cstring>

#include "platform/gfx/gl_gfx.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_render_device.h"
#include "render/scene/render_view_desc.h"

namespace {

using namespace qel;

// Renders one frame on a device made through an OpenGL factory and judges it by three pixels of
// the captured picture. The frame goes through BeginFrame, BeginScene, DrawPrimitive, EndScene,
// EndFrame and FlushFrames before CaptureBackBuffer reads it. Teardown releases the device first,
// then the manager, then resets the factory.
constexpr uint32_t kSize = 64;

TEST(PrimitiveGl, AYellowQuadCoversTheMiddleOfTheView) {
    SetGfxSystemFactory([] { return gfx::CreateGlGfxSystem(); });
    PCDeviceManager* manager = AcquireDeviceManager();
    if (!manager) {
        // The skip returns from the test, so the factory is reset first; otherwise it would stay
        // set for the tests that follow.
        SetGfxSystemFactory(nullptr);
        GTEST_SKIP() << "no OpenGL context on this machine";
    }
    PCDeviceManager::Adapter& a = const_cast<PCDeviceManager::Adapter&>(manager->Adapters()[0]);
    a.resolutions = {{static_cast<int32_t>(kSize), static_cast<int32_t>(kSize), {{MakeFullscreenModeId(kSize, kSize, 60), 60}}}};
    PCDeviceManager::Settings s;
    s.fullscreenModeId = MakeFullscreenModeId(kSize, kSize, 60);
    ASSERT_TRUE(manager->CreateDevice(s));
    PCRenderDevice* device = CreateRenderDevice(nullptr, kSize, kSize, false);
    ASSERT_NE(device, nullptr);
    {
        ASSERT_TRUE(device->BeginFrame(1.0f / 60.0f));
        RenderViewDesc view;
        view.fieldOfView = 1.0471976f;
        view.aspect = 1.0f;
        view.nearPlane = 1.0f;
        view.farPlane = 1000.0f;
        view.clearMode = 3;
        const float clear[4] = {0.25f, 0.5f, 0.75f, 1.0f};
        std::memcpy(view.clearColor, clear, sizeof clear);
        device->BeginScene(view, nullptr, nullptr, nullptr);
        // The middle half of the view, 10 units in front of the camera.
        const float half = 0.5f * 10.0f * std::tan(view.fieldOfView * 0.5f);
        const uint32_t yellow = 0xFFFFFF00u;
        // At distance 10 the view reaches 10 * tan(30 degrees) = 5.77 to each side, so half is
        // 2.89 and the quad covers pixels 16 to 47 of 64 both ways.
        const PrimitiveVertex quad[4] = {{-half, half, 10, yellow, 0, 0, 0, 0},
                                         {half, half, 10, yellow, 1, 0, 0, 0},
                                         {half, -half, 10, yellow, 1, 1, 0, 0},
                                         {-half, -half, 10, yellow, 0, 1, 0, 0}};
        ASSERT_NE(device->DrawPrimitive(Matrix4{}, nullptr, quad, 1,
                                        kPrimAlwaysOnTop | kPrimNoCull | (kPrimKindQuads << kPrimKindShift), 0.0f),
                  nullptr);
        device->EndScene();
        device->EndFrame();
        device->FlushFrames();
        uint32_t w = 0, h = 0;
        uint8_t* pixels = device->CaptureBackBuffer(w, h);
        ASSERT_NE(pixels, nullptr) << manager->Device()->LastError();
        auto at = [&](uint32_t x, uint32_t y) {
            // Pixels are four bytes with blue first, so the indices run backwards to return red,
            // green, blue.
            const uint8_t* p = pixels + (static_cast<size_t>(y) * w + x) * 4;
            return std::array<int, 3>{p[2], p[1], p[0]};
        };
        EXPECT_EQ(at(w / 2, h / 2), (std::array<int, 3>{255, 255, 0})) << manager->Device()->LastError();
        // (1, 1) and (62, 62) lie outside the quad and keep the clear colour: 0.25, 0.5 and 0.75
        // times 255 are 63.75, 127.5 and 191.25, expected with the fraction cut off.
        EXPECT_EQ(at(1, 1), (std::array<int, 3>{63, 127, 191}));
        EXPECT_EQ(at(w - 2, h - 2), (std::array<int, 3>{63, 127, 191}));
        device->FreeResourceData(pixels);
    }
    device->Release();
    while (GetDeviceManager()) GetDeviceManager()->Release();
    SetGfxSystemFactory(nullptr);
}

}  // namespace
