// The animated projection of lights: the flash of the first frames, the two
// scrolled layers, and on the null device a light's projection drawn into a
// transient target each time the light is prepared, handed to its resource
// for that frame only, and never growing the frame's memory.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "render/backend/null_system_fixture.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_light.h"
#include "render/backend/pc_primitive.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_texture.h"
#include "render/layer/light_projection.h"
#include "render/layer/render_layer.h"
#include "render/layer/terrain_callbacks.h"
#include "render/scene/render_view_desc.h"
#include "render/scene/scene.h"
#include "render/scene/scene_light.h"
#include "render/scene/world_scene.h"

namespace {

// Pins the flash as one minus the elapsed frames over the length. Frame 11 is one frame into a
// flash of 4 that began at 10, so the grey is 1 - 1/4 = 0.75. Frame 14 is four frames in, and the
// flash is over.
TEST(LightProjection, TheFlashFadesFromWhiteOverItsLengthAndThenTheClearStaysBlack) {
    struct Case {
        uint32_t frame, start, length;
        bool flashing;
        float grey;
    } const cases[] = {
        {10, 10, 4, true, 1.0f},   {11, 10, 4, true, 0.75f}, {13, 10, 4, true, 0.25f},
        {14, 10, 4, false, 0.0f},  {500, 10, 4, false, 0.0f},
        {10, 10, 0, false, 0.0f},  // no flash at all
        {1, 0xFFFFFFFEu, 4, true, 0.25f},  // the frame counter wrapped since the start
    };
    // The wrapped case holds because the frames are unsigned: 1 - 0xFFFFFFFE is 3 in uint32_t,
    // three frames into a flash of 4, which leaves 0.25. A signed or widened difference would
    // break it.
    for (const Case& c : cases) {
        // Starts at -1, which is no valid grey, so a call that answers true without writing the
        // value fails the comparison.
        float grey = -1.0f;
        EXPECT_EQ(qel::LightProjectionFlash(c.frame, c.start, c.length, &grey), c.flashing) << c.frame;
        if (c.flashing) EXPECT_FLOAT_EQ(grey, c.grey) << c.frame;
    }
}

// The expected values fit a scroll of speed times t / 1000, wrapped into 0..1 before the offset is
// added. At t 1000 a speed of 1.5 scrolls to 0.5, and with an offset of 2 the result is 2.5, not
// wrapped again. A speed that is NaN or infinite must count as no scroll, or the coordinates would
// be unusable.
TEST(LightProjection, EachLayerCoversTheTargetWithItsScrolledCoordinates) {
    struct Case {
        float t;
        float speed[2];
        float offset[2];
        float a, b;
    } const cases[] = {
        {1000.0f, {0.25f, 1.5f}, {0.0f, 0.0f}, 0.25f, 0.5f},
        {1000.0f, {0.25f, 1.5f}, {0.125f, 2.0f}, 0.375f, 2.5f},  // the offset is added whole
        {1000.0f, {-0.25f, 0.0f}, {0.0f, 0.0f}, 0.75f, 0.0f},    // backwards scrolls stay in 0..1
        {1000.0f, {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()},
         {0.0f, 0.0f}, 0.0f, 0.0f},
    };
    // The order matters: the layers are drawn as a strip, whose triangles 0-1-2 and 1-2-3 cover
    // the whole square only when the corners run row by row.
    const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (const Case& c : cases) {
        qel::PrimitiveVertex v[4];
        qel::LightProjectionLayer(v, c.t, c.speed, c.offset);
        for (int i = 0; i < 4; ++i) {
            // Positions are plain corners and compare exactly, while the coordinates below come
            // out of float arithmetic and get a tolerance.
            EXPECT_EQ(v[i].x, corners[i][0]);
            EXPECT_EQ(v[i].y, corners[i][1]);
            EXPECT_EQ(v[i].color, 0xFFFFFFFFu);
            // The coordinate grows by one whole texture across the target, so a scrolled layer
            // runs past 1 and needs wrap addressing to stay filled.
            EXPECT_FLOAT_EQ(v[i].u, c.a + corners[i][0]) << c.speed[0];
            EXPECT_FLOAT_EQ(v[i].v, c.b + corners[i][1]) << c.speed[1];
        }
    }
}

class LightProjectionDevice : public testing_gfx::NullSystemTest {
protected:
    // The scene and the source texture need a working device, so they come after it. The fatal
    // asserts stop the setup at the first step that fails.
    void SetUp() override {
        Use({qel::gfx::DefaultNullAdapter()});
        ASSERT_NE(Acquire(), nullptr);
        ASSERT_TRUE(manager->Init(nullptr, testing_gfx::ValidSettings(*manager)));
        ASSERT_TRUE(qelRenderLayer::GetInstance()->Init(nullptr));
        device = qel::GetPCRenderDevice();
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(SCENE_InitWorldScene({}));
        // The start of the flash is kept outside the fixture and shared by the lights. It is reset
        // both here and in TearDown, or a start left by one test would decide how far the flash of
        // the next has run.
        qel::RENDER_ResetLightProjection();
        source = new qel::PCTexture();
        // Width and height differ so that a target made with the two swapped would be noticed.
        source->CreateBlank(64, 32, 1, 0, false);
        view.fieldOfView = 1.0f;
    }
    void TearDown() override {
        // Recorded frames are flushed before anything they may use is released. The lights go
        // while the scene that made them still exists, and the resources go after the lights built
        // on them.
        device->FlushFrames();
        for (qel::ISceneLight* light : lights) light->Release();
        DestroyScene();
        for (qel::PCLightResource* resource : resources) resource->Release();
        source->Release();
        qel::RENDER_ResetLightProjection();
        ShutdownRenderDevice();
        NullSystemTest::TearDown();
    }
    // A spot light whose record asks for the projection, from the source.
    qel::ISceneLight* Light(uint32_t flashFrames, bool animated = true) {
        // Value initialised, so the speeds and offsets not set below are zero: layer 0 scrolls
        // along u alone and layer 1 along v alone.
        qel::LightDataRecord record{};
        record.kind = qel::kLightSpot;
        record.range = 100.0f;
        record.animatedProjection = animated ? 1 : 0;
        record.flashFrames = flashFrames;
        record.layerSpeed[0][0] = 0.5f;
        record.layerSpeed[1][1] = 0.25f;
        record.layerOffset[0] = 0.5f;
        qel::PCLightResource* resource = device->CreateLightResource(record);
        // The source is set even when the record does not ask for the projection, so such a light
        // differs from the others by that flag alone.
        resource->SetAnimationSource(source);
        // The fixture keeps the resource and the light and releases both in TearDown; a test must
        // not release them itself.
        resources.push_back(resource);
        qel::ISceneLight* light = SCENE_GetWorldScene()->CreateLight(resource);
        lights.push_back(light);
        return light;
    }
    qel::PCLightResource* ResourceOf(qel::ISceneLight* light) {
        // The cast holds because the lights here are created from a PCLightResource.
        return static_cast<qel::PCLightResource*>(light->GetLightResource());
    }
    // Goes through the terrain callback instead of calling the projection directly. The answer
    // says whether the light is used, not whether anything was projected: it is true for a light
    // without a projection too.
    bool Prepare(qel::ISceneLight* light) { return qel::GameTerrainCallback::Instance().PrepareLight(light); }
    // One frame: the view's scene begun, `body` run in it, then drawn.
    template <typename F>
    void Frame(F body) {
        // The body runs between BeginScene and EndScene, and the flush at the end puts the frame's
        // calls in the log before Frame returns. A fatal assert in a lambda body leaves just that
        // lambda, so the scene and frame are still closed.
        device->BeginFrame(0.0f);
        device->BeginScene(view, nullptr, nullptr, nullptr);
        body();
        device->EndScene();
        device->EndFrame();
        device->FlushFrames();
    }
    // The arguments of every logged call named `name`.
    std::vector<std::vector<int64_t>> Calls(const std::string& name) const {
        std::vector<std::vector<int64_t>> out;
        for (const std::string& l : Log()) {
            // Searching backwards from position 0 can match at the start of the line alone. The
            // added space keeps "Clear" from matching a longer name that begins the same way.
            if (l.rfind(name + " ", 0) != 0) continue;
            std::istringstream in(l.substr(name.size()));
            std::vector<int64_t> args;
            // Read as double so that a fractional argument does not end the parse; the fraction is
            // then cut off. Reading stops at the first word that is not a number. A 32-bit colour
            // passes through double without loss.
            double v;
            while (in >> v) args.push_back(static_cast<int64_t>(v));
            out.push_back(args);
        }
        return out;
    }
    bool Cleared(uint32_t colour) const {
        // The colour is the second argument. Narrowing it to 32 bits makes -1 and 4294967295 both
        // equal 0xFFFFFFFF, so the sign it was logged with does not matter.
        for (const auto& c : Calls("Clear"))
            if (c.size() >= 2 && static_cast<uint32_t>(c[1]) == colour) return true;
        return false;
    }
    qel::PCRenderDevice* device = nullptr;
    qel::PCTexture* source = nullptr;
    qel::RenderViewDesc view;
    std::vector<qel::PCLightResource*> resources;
    std::vector<qel::ISceneLight*> lights;
};

TEST_F(LightProjectionDevice, APreparedLightProjectsATextureDrawnThisFrameFromTwoLayersOfItsSource) {
    qel::ISceneLight* light = Light(2);
    qel::PCLightResource* resource = ResourceOf(light);
    // Clears what the setup logged. The source is itself 64 by 32, so its own creation could
    // otherwise pass for that of the target.
    system_->Log().Clear();
    uint32_t frame = 0;
    Frame([&] {
        // Read inside the frame, since the resource hands out its projection by frame number.
        frame = device->GetFrameNumber();
        EXPECT_TRUE(Prepare(light));
        const qel::PCBaseTexture* projected = resource->ProjectedTextureFor(frame);
        ASSERT_NE(projected, nullptr);
        EXPECT_EQ(projected->GetAddressBits(), 3u) << "the layers wrap";
        auto* render = static_cast<qel::PCRenderLight*>(light->GetRenderLight());
        ASSERT_NE(render, nullptr);
        EXPECT_TRUE(render->HasProjectedTexture()) << "the light projects it this frame";
    });
    uint32_t start = 0;
    ASSERT_TRUE(qel::RENDER_LightProjectionStart(&start));
    EXPECT_EQ(start, frame);
    EXPECT_TRUE(Cleared(0xFFFFFFFFu)) << "the flash starts white";
    bool sourceSized = false;
    for (const auto& c : Calls("CreateTexture")) sourceSized |= c.size() >= 2 && c[0] == 64 && c[1] == 32;
    EXPECT_TRUE(sourceSized) << "the target has the source's size";
    const auto draws = Calls("DrawPrimitive");
    ASSERT_EQ(draws.size(), 2u) << "two layers";
    for (const auto& d : draws) EXPECT_EQ(d[0], 5) << "a strip";

    // The next frame's light answers nothing of the last frame's target.
    device->BeginFrame(0.0f);
    // Nothing is prepared in this frame, so the projection has to lapse by the change of frame
    // alone.
    EXPECT_EQ(resource->ProjectedTextureFor(device->GetFrameNumber()), nullptr);
    EXPECT_FALSE(static_cast<qel::PCRenderLight*>(light->GetRenderLight())->HasProjectedTexture());
    device->EndFrame();
    device->FlushFrames();

    // Past the flash the target is cleared to opaque black.
    system_->Log().Clear();
    // The flash is 2 frames long and began at the first frame. The empty frame above was the
    // second, so this one is two frames past the start and the flash is over.
    Frame([&] { Prepare(light); });
    EXPECT_TRUE(Cleared(0xFF000000u));
    EXPECT_FALSE(Cleared(0xFFFFFFFFu));
}

TEST_F(LightProjectionDevice, EveryLightSharesTheFirstUsesFlashAndLightsWithoutTheProjectionDrawNone) {
    // A length of 4 keeps the flash running into the second frame, where the shared start gives
    // 0.75 grey. A light that began a flash of its own would clear to white there.
    qel::ISceneLight* first = Light(4);
    qel::ISceneLight* plain = Light(4, false);
    Frame([&] { EXPECT_TRUE(Prepare(first)); });
    uint32_t start = 0;
    ASSERT_TRUE(qel::RENDER_LightProjectionStart(&start));
    qel::ISceneLight* later = Light(4);
    system_->Log().Clear();
    Frame([&] {
        EXPECT_TRUE(Prepare(plain)) << "a light is always used";
        EXPECT_EQ(ResourceOf(plain)->ProjectedTextureFor(device->GetFrameNumber()), nullptr);
        Prepare(later);
    });
    uint32_t again = 0;
    qel::RENDER_LightProjectionStart(&again);
    EXPECT_EQ(again, start) << "the start is the first use of any light";
    EXPECT_FALSE(Cleared(0xFFFFFFFFu)) << "a later light joins the flash where it is";
    // Two draws are the two layers of the later light; the plain one adds none.
    EXPECT_EQ(Calls("DrawPrimitive").size(), 2u);
}

TEST_F(LightProjectionDevice, TheTargetsOfEveryCallGoWithTheirFrameSoFramesDoNotGrowMemory) {
    // With no flash, each frame does the same work, so the counts below do not depend on when it
    // runs.
    qel::ISceneLight* a = Light(0);
    qel::ISceneLight* b = Light(0);
    // Each view prepares each light again: two views a frame.
    auto frame = [&] {
        Frame([&] {
            for (int view = 0; view < 2; ++view) {
                EXPECT_TRUE(Prepare(a));
                EXPECT_TRUE(Prepare(b));
            }
        });
    };
    // The first frames may create textures. Running them before the log is cleared leaves the
    // count to the steady state.
    frame();
    frame();
    system_->Log().Clear();
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_EQ(Calls("CreateTexture").size(), 0u) << "the targets' textures come back to the pool";
    // Four frames, four prepares in each (two views of two lights) and two layers per prepare: 32
    // draws. This shows the missing creations are reuse and not skipped work.
    EXPECT_EQ(Calls("DrawPrimitive").size(), 4u * 4u * 2u);
}

TEST_F(LightProjectionDevice, NoDeviceFrameOrNoSourceDrawsNothing) {
    qel::ISceneLight* light = Light(2);
    EXPECT_TRUE(Prepare(light)) << "outside a frame";
    EXPECT_FALSE(qel::RENDER_DrawLightProjection(light));
    uint32_t start = 0;
    // A call that draws nothing must not start the flash, or it could run out before any light
    // shows it.
    EXPECT_FALSE(qel::RENDER_LightProjectionStart(&start));
    // The source is taken away before a real frame begins, so the refusal inside it comes from the
    // missing source and not from the missing frame.
    ResourceOf(light)->SetAnimationSource(nullptr);
    Frame([&] {
        EXPECT_FALSE(qel::RENDER_DrawLightProjection(light));
    });
    // The log is not cleared in this test, so the count covers the attempts outside the frame as
    // well.
    EXPECT_EQ(Calls("DrawPrimitive").size(), 0u);
    EXPECT_FALSE(qel::RENDER_DrawLightProjection(nullptr));
}

}  // namespace
