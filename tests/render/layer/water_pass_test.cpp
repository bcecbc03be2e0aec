// The screen effects after a view on the null device: the screen quad's two
// forms, the near-surface rule of the water look, the level overlay's
// threshold and the sample pass's two alternating one-pixel targets.
#include <gtest/gtest.h>

#include <cmath>

#include "instance/instance.h"
#include "render/backend/formats/material_format.h"
#include "render/backend/null_system_fixture.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_material.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_render_target.h"
#include "render/layer/render_layer.h"
#include "render/layer/render_view.h"
#include "render/layer/water_pass.h"
#include "render/scene/render_view_desc.h"
#include "render/scene/scene.h"
#include "render/scene/world_scene.h"

namespace {

TEST(ScreenQuad, AViewSpaceQuadCoversTheFrustumWithRoomAndAScreenQuadTheScreen) {
    qel::RenderViewDesc view;
    view.nearPlane = 1.0f;
    view.fieldOfView = 1.0f;
    view.aspect = 2.0f;
    view.camera = qel::kMatrix4Identity;
    view.camera.m[3][0] = 40.0f;
    BasicRenderMesh::DrawVertex v[4];
    qel::Matrix4 world;
    EXPECT_EQ(qel::BuildScreenQuad(v, world, view, 5.0f, true), 0x20640u);
    const float z = 6.01f;
    const float h = std::tan(0.5f) * z * 1.1f;
    EXPECT_FLOAT_EQ(v[0].z, z);
    EXPECT_FLOAT_EQ(v[0].x, -2.0f * h);
    EXPECT_FLOAT_EQ(v[0].y, h);
    EXPECT_FLOAT_EQ(v[3].x, 2.0f * h);
    EXPECT_FLOAT_EQ(v[3].y, -h);
    EXPECT_EQ(world.m[3][0], 40.0f) << "placed by the camera";

    EXPECT_EQ(qel::BuildScreenQuad(v, world, view, 5.0f, false), 0x10020640u);
    EXPECT_EQ(world.m[3][0], 0.0f);
    const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].x, corners[i][0]);
        EXPECT_EQ(v[i].y, corners[i][1]);
        EXPECT_EQ(v[i].u, corners[i][0]);
        EXPECT_EQ(v[i].v, corners[i][1]);
        EXPECT_FLOAT_EQ(v[i].z, 5.01f);
    }
}

TEST(WaterLook, TheCameraIsNearTheSurfaceOnlyJustAboveItAndLookingSteeplyDown) {
    struct Case {
        float height, tilt;
        bool surface;
        bool near;
        float factor;
    } const cases[] = {
        {600.0f, 2.5f, true, false, 1.0f},  // the rule is strict
        {300.0f, 2.5f, true, true, 0.5f},
        {599.0f, 2.5f, true, true, 1.0f - 599.0f / 600.0f},
        {0.0f, 2.5f, true, false, 1.0f},
        {300.0f, 2.0f, true, false, 1.0f},
        {300.0f, 2.5f, false, false, 1.0f},
    };
    for (const Case& c : cases) {
        float factor = 1.0f;
        EXPECT_EQ(qel::WATER_NearSurface(c.height, c.tilt, c.surface, &factor), c.near) << c.height << " " << c.tilt;
        EXPECT_FLOAT_EQ(factor, c.factor) << c.height;
    }
}

class ScreenEffects : public testing_gfx::NullSystemTest {
protected:
    void SetUp() override {
        Use({qel::gfx::DefaultNullAdapter()});
        ASSERT_NE(Acquire(), nullptr);
        ASSERT_TRUE(manager->Init(nullptr, testing_gfx::ValidSettings(*manager)));
        ASSERT_TRUE(qelRenderLayer::GetInstance()->Init(nullptr));
        device = qel::GetPCRenderDevice();
        view.fieldOfView = 1.0f;
    }
    void TearDown() override {
        RenderViewHooks hooks = RENDER_GetViewHooks();
        hooks.sampleItemHeld = nullptr;
        RENDER_SetViewHooks(hooks);
        qel::DrawSamplePass(nullptr);
        qel::RENDER_ResetLevelOverlay();
        if (material != nullptr) material->Release();
        ShutdownRenderDevice();
        NullSystemTest::TearDown();
    }
    template <typename F>
    void InView(F body) {
        device->BeginFrame(0.0f);
        device->BeginScene(view, nullptr, nullptr, nullptr);
        body();
        device->EndScene();
        device->EndFrame();
    }
    qel::PCMaterial* Material() {
        auto* record = static_cast<qel::MaterialRecord*>(qel::AllocMaterialData(sizeof(qel::MaterialRecord)));
        *record = qel::MaterialRecord{};
        record->id = 1;
        material = new qel::PCMaterial();
        material->SetData(record, sizeof(qel::MaterialRecord));
        return material;
    }
    qel::PCRenderDevice* device = nullptr;
    qel::PCMaterial* material = nullptr;
    qel::RenderViewDesc view;
};

TEST_F(ScreenEffects, TheLevelOverlayIsDrawnFromAnIntensityOfOneMillionthWithAMaterial) {
    qel::LevelScreenOverlay& overlay = qel::RENDER_GetLevelOverlay();
    struct Case {
        float intensity;
        bool drawn;
    } const cases[] = {{0.0000009f, false}, {0.000001f, true}, {-0.5f, true}, {0.0f, false}};
    overlay.material = Material();
    for (const Case& c : cases) {
        overlay.intensity = c.intensity;
        InView([&] { EXPECT_EQ(qel::DrawLevelOverlay(), c.drawn) << c.intensity; });
    }
    overlay.material = nullptr;
    overlay.intensity = 1.0f;
    InView([&] { EXPECT_FALSE(qel::DrawLevelOverlay()) << "no material"; });
}

bool s_held = false;

// With the item held each frame renders one target and hands on the other
// (last frame's) with strength 2.5; without it both targets go and the
// post effect gets nothing.
TEST_F(ScreenEffects, TheSamplePassAlternatesItsTwoPixelTargetsAndReleasesThemWithoutTheItem) {
    RenderViewHooks hooks = RENDER_GetViewHooks();
    hooks.sampleItemHeld = [](const Instance*) { return s_held; };
    RENDER_SetViewHooks(hooks);
    Instance viewer;
    s_held = true;
    const uint64_t before = qel::RENDER_GetSamplePassState().passes;
    InView([&] { qel::DrawSamplePass(&viewer); });
    const qel::SamplePassState& state = qel::RENDER_GetSamplePassState();
    ASSERT_NE(state.targets[0], nullptr);
    ASSERT_NE(state.targets[1], nullptr);
    EXPECT_EQ(state.passes, before + 1);
    EXPECT_EQ(state.current, 1);
    EXPECT_EQ(state.handedStrength, 2.5f);
    EXPECT_EQ(state.handedTexture, state.targets[1]->GetColorTexture()) << "the other target's picture";
    InView([&] { qel::DrawSamplePass(&viewer); });
    EXPECT_EQ(state.current, 0);
    EXPECT_EQ(state.handedTexture, state.targets[0]->GetColorTexture());

    s_held = false;
    InView([&] { qel::DrawSamplePass(&viewer); });
    EXPECT_EQ(state.targets[0], nullptr);
    EXPECT_EQ(state.targets[1], nullptr);
    EXPECT_EQ(state.handedTexture, nullptr);
    EXPECT_EQ(state.handedStrength, 0.0f);
}

// The main views keep the world scene's masks open, which no preset names:
// the sample pass's own scene gives the view back its masks as they were, so
// the lights of the views after it still reach what they light.
TEST_F(ScreenEffects, TheSamplePassGivesTheViewBackTheMasksItHad) {
    ASSERT_TRUE(SCENE_InitWorldScene({}));
    qel::Scene& world = *SCENE_GetWorldScene();
    world.SetViewMaskA(0);
    world.SetViewMaskB(0);
    world.SetViewMaskC(0);
    world.SetViewMaskD(0);
    RenderViewHooks hooks = RENDER_GetViewHooks();
    hooks.sampleItemHeld = [](const Instance*) { return true; };
    RENDER_SetViewHooks(hooks);
    Instance viewer;
    const uint64_t before = qel::RENDER_GetSamplePassState().passes;
    InView([&] { qel::DrawSamplePass(&viewer); });
    EXPECT_EQ(qel::RENDER_GetSamplePassState().passes, before + 1);
    const uint32_t masks[4] = {world.m_lightViewMask, world.m_lightViewValue, world.m_entityViewMask,
                               world.m_entityViewValue};
    DestroyScene();
    EXPECT_EQ(masks[0], 0u);
    EXPECT_EQ(masks[1], 0u);
    EXPECT_EQ(masks[2], 0u);
    EXPECT_EQ(masks[3], 0u);
    EXPECT_EQ(SCENE_GetViewMaskPreset(), 0);
}

}  // namespace
