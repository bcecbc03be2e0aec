// The colour transform of the post effects on OpenGL: a scene cleared to one
// colour and an environment record whose first colour transform regrades it,
// read back from the presented picture.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "datagen/environment_writer.h"
#include "platform/gfx/gl_gfx.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/post_effect_set.h"
#include "render/scene/render_view_desc.h"

namespace {

using namespace qel;

constexpr uint32_t kSize = 64;
using Rgb = std::array<int, 3>;

// Draws one frame cleared to `clear` (by default (63, 127, 191)) with
// `record` submitted at weight 1 and returns the centre pixel.
Rgb DrawWithRecord(PCRenderDevice* device, const EnvironmentRecord& record, float grey = -1.0f) {
    EXPECT_TRUE(device->BeginFrame(1.0f / 60.0f));
    RenderViewDesc view;
    view.clearMode = 3;
    const float clear[4] = {grey < 0.0f ? 0.25f : grey, grey < 0.0f ? 0.5f : grey, grey < 0.0f ? 0.75f : grey, 1.0f};
    std::memcpy(view.clearColor, clear, sizeof clear);
    device->BeginScene(view, nullptr, nullptr, nullptr);
    device->SubmitLight(record, 1.0f);
    device->EndScene();
    device->EndFrame();
    device->FlushFrames();
    uint32_t w = 0, h = 0;
    uint8_t* pixels = device->CaptureBackBuffer(w, h);
    if (!pixels) return {-1, -1, -1};
    const uint8_t* p = pixels + (static_cast<size_t>(h / 2) * w + w / 2) * 4;
    const Rgb rgb{p[2], p[1], p[0]};
    device->FreeResourceData(pixels);
    return rgb;
}

class PostEffectsGl : public ::testing::Test {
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
        s.enableFullscreenEffects = 1;
        s.enableDepthOfField = 1;
        ASSERT_TRUE(manager->CreateDevice(s));
        device = CreateRenderDevice(nullptr, kSize, kSize, true);
        ASSERT_NE(device, nullptr);
        ASSERT_NE(device->PostEffects(), nullptr);
        ASSERT_TRUE(device->PostEffects()->Enabled());
    }
    void TearDown() override {
        if (device) device->Release();
        while (GetDeviceManager()) GetDeviceManager()->Release();
        SetGfxSystemFactory(nullptr);
    }
    PCDeviceManager* manager = nullptr;
    PCRenderDevice* device = nullptr;
};

TEST_F(PostEffectsGl, TheFirstColourTransformRegradesThePicture) {

    EnvironmentRecord neutral = datagen::EmptyEnvironmentRecord();
    neutral.colorDof[0].enabled = 1;
    neutral.colorDof[0].hasFirstTransform = 1;
    datagen::NeutralTransform(neutral.colorDof[0].firstTransform);
    EnvironmentRecord whiteRed = neutral;
    std::memset(whiteRed.colorDof[0].firstTransform[0], 255, sizeof whiteRed.colorDof[0].firstTransform[0]);
    struct Case {
        const char* name;
        EnvironmentRecord record;
        Rgb expected;
    };
    const Case cases[] = {
        {"no record", datagen::EmptyEnvironmentRecord(), {63, 127, 191}},
        {"neutral transform", neutral, {63, 127, 191}},
        {"red and blue swapped", datagen::DemoEnvironmentRecord(), {191, 127, 63}},
        {"red table of 255s", whiteRed, {255, 255, 255}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DrawWithRecord(device, c.record), c.expected) << c.name << ": " << manager->Device()->LastError();
}

// The finishing glow adds a blurred copy of the picture x intensity / 2;
// intensities above 2 act as 2. A grey of 63 stays 63 through the blur.
TEST_F(PostEffectsGl, TheFinishGlowAddsTheBlurredPictureByIntensity) {
    struct Case {
        float intensity, blur;
        int expected;
    };
    const Case cases[] = {{1.0f, 0.0f, 94}, {2.0f, 2.5f, 126}, {3.0f, 1.0f, 126}, {0.0f, 0.0f, 63}};
    for (const Case& c : cases) {
        EnvironmentRecord record = datagen::EmptyEnvironmentRecord();
        record.finish.enabled = 1;
        record.finish.intensity = c.intensity;
        record.finish.blurRadius = c.blur;
        const Rgb rgb = DrawWithRecord(device, record, 0.25f);
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(rgb[channel], c.expected, 2) << "intensity " << c.intensity << " blur " << c.blur << ": "
                                                     << manager->Device()->LastError();
    }
}

// Depth of field with opacity 1 and a ramp of 255s draws the tinted blurred
// copy over the picture; a ramp of 0s leaves it.
TEST_F(PostEffectsGl, DepthOfFieldBlendsTheTintedBlurByTheRamp) {
    EnvironmentRecord record = datagen::EmptyEnvironmentRecord();
    EnvColorDofBlock& b = record.colorDof[0];
    b.enabled = 1;
    b.hasDepthOfField = 1;
    b.opacity = 1.0f;
    b.blurRadius = 1.0f;
    datagen::NeutralTransform(b.secondTransform);
    b.color[0] = b.color[1] = 255;  // tint blue and green kept, red dropped
    std::memset(b.dofRamp, 255, sizeof b.dofRamp);
    Rgb rgb = DrawWithRecord(device, record, 0.25f);
    EXPECT_NEAR(rgb[0], 0, 2) << manager->Device()->LastError();
    EXPECT_NEAR(rgb[1], 63, 2);
    EXPECT_NEAR(rgb[2], 63, 2);
    std::memset(b.dofRamp, 0, sizeof b.dofRamp);
    rgb = DrawWithRecord(device, record, 0.25f);
    EXPECT_EQ(rgb, (Rgb{63, 63, 63})) << manager->Device()->LastError();
}

}  // namespace
