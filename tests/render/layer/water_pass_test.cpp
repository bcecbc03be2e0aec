// The screen effects after a view on the null device: the screen quad's two
// forms, the near-surface rule of the water look, the level overlay's
// threshold and the sample pass's two alternating one-pixel targets.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "instance/record/instance.h"
#include "data/objects/loaded_section.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "datagen/level_writer.h"
#include "render/backend/formats/material_format.h"
#include "render/backend/material_section.h"
#include "render/backend/null_system_fixture.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_material.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_render_target.h"
#include "render/backend/post_effects.h"
#include "render/layer/instance_drawable.h"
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
    // The camera is moved off the origin so that the world matrix shows whether it was taken from
    // the camera.
    view.camera.m[3][0] = 40.0f;
    BasicRenderMesh::DrawVertex v[4];
    qel::Matrix4 world;
    EXPECT_EQ(qel::BuildScreenQuad(v, world, view, 5.0f, true), 0x20640u);
    // The depth is near plane + distance + 0.01 = 1 + 5 + 0.01.
    const float z = 6.01f;
    // Half the view height at that depth, with a tenth added so the quad's edges stay outside the
    // picture: 0.5463 x 6.01 x 1.1 is about 3.61. The half width is that times the aspect of 2,
    // about 7.22.
    const float h = std::tan(0.5f) * z * 1.1f;
    EXPECT_FLOAT_EQ(v[0].z, z);
    EXPECT_FLOAT_EQ(v[0].x, -2.0f * h);
    EXPECT_FLOAT_EQ(v[0].y, h);
    EXPECT_FLOAT_EQ(v[3].x, 2.0f * h);
    EXPECT_FLOAT_EQ(v[3].y, -h);
    EXPECT_EQ(world.m[3][0], 40.0f) << "placed by the camera";

    // The screen form leaves out the camera and the near plane: the world matrix has no offset and
    // the depth is just 5 + 0.01. Its return value differs from the other form's only in the bit
    // 0x10000000.
    EXPECT_EQ(qel::BuildScreenQuad(v, world, view, 5.0f, false), 0x10020640u);
    EXPECT_EQ(world.m[3][0], 0.0f);
    // The corners go left to right, then top to bottom, and the texture coordinates equal the
    // positions.
    const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].x, corners[i][0]);
        EXPECT_EQ(v[i].y, corners[i][1]);
        EXPECT_EQ(v[i].u, corners[i][0]);
        EXPECT_EQ(v[i].v, corners[i][1]);
        EXPECT_FLOAT_EQ(v[i].z, 5.01f);
    }
}

// The factor is 1 - height / 600, so 300 gives 0.5 and 599 gives about 0.0017. Both ends are
// excluded: 600 and 0 count as not near. A tilt of 2.0 is too flat where 2.5 is enough, and
// without a surface the height does not matter.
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
        // Preset to 1, the value expected whenever the camera is not near the surface.
        float factor = 1.0f;
        EXPECT_EQ(qel::WATER_NearSurface(c.height, c.tilt, c.surface, &factor), c.near) << c.height << " " << c.tilt;
        EXPECT_FLOAT_EQ(factor, c.factor) << c.height;
    }
}

class ScreenEffects : public testing_gfx::NullSystemTest {
protected:
    // The order matters: the device manager has to be acquired and initialised before the render
    // layer, and the device pointer is fetched only once both are up.
    void SetUp() override {
        Use({qel::gfx::DefaultNullAdapter()});
        ASSERT_NE(Acquire(), nullptr);
        ASSERT_TRUE(manager->Init(nullptr, testing_gfx::ValidSettings(*manager)));
        ASSERT_TRUE(qelRenderLayer::GetInstance()->Init(nullptr));
        device = qel::GetPCRenderDevice();
        view.fieldOfView = 1.0f;
    }
    // Everything that holds device resources is let go before the device shuts down. The hook is
    // removed first, so the sample pass that follows finds no held item and gives up its targets.
    void TearDown() override {
        RenderViewHooks hooks = RENDER_GetViewHooks();
        hooks.sampleItemHeld = nullptr;
        RENDER_SetViewHooks(hooks);
        qel::DrawSamplePass(nullptr);
        qel::RENDER_ResetLevelOverlay();
        // A handle of 0 means the test loaded no material.
        if (handle != 0) section.ReleaseResource(handle);
        ShutdownRenderDevice();
        NullSystemTest::TearDown();
    }
    // Runs the body inside an open frame and scene, the state in which the drawing functions are
    // called.
    template <typename F>
    void InView(F body) {
        device->BeginFrame(0.0f);
        device->BeginScene(view, nullptr, nullptr, nullptr);
        body();
        device->EndScene();
        device->EndFrame();
    }
    // A loaded material under kMaterial, as a unit's resources give it.
    uint32_t Material() {
        bool skip = false;
        handle = section.StartResource(kMaterial, 0, sizeof(qel::MaterialRecord), &skip);
        qel::MaterialRecord record{};
        record.id = kMaterial;
        section.HandleResourceData(handle, &record, sizeof record, 0);
        ResSectionRecord end{};
        end.id = kMaterial;
        section.HandleResourceEnd(handle, end);
        EXPECT_NE(qel::FindRenderMaterial(kMaterial), nullptr);
        return kMaterial;
    }
    static constexpr uint32_t kMaterial = 0x0E7A0001u;
    MaterialSection section;
    int32_t handle = 0;
    qel::PCRenderDevice* device = nullptr;
    qel::RenderViewDesc view;
};

TEST_F(ScreenEffects, TheLevelOverlayIsDrawnFromAnIntensityOfOneMillionthWithAMaterial) {
    qel::LevelScreenOverlay& overlay = qel::RENDER_GetLevelOverlay();
    struct Case {
        float intensity;
        // The threshold applies to the size of the intensity, so -0.5 is drawn, and it is
        // inclusive, so exactly one millionth is drawn while 0.0000009 is not.
        bool drawn;
    } const cases[] = {{0.0000009f, false}, {0.000001f, true}, {-0.5f, true}, {0.0f, false}};
    // The material is loaded before the loop, which leaves the intensity as the only thing that
    // decides.
    overlay.materialId = Material();
    for (const Case& c : cases) {
        overlay.intensity = c.intensity;
        InView([&] { EXPECT_EQ(qel::DrawLevelOverlay(), c.drawn) << c.intensity; });
    }
    overlay.materialId = 0;
    overlay.intensity = 1.0f;
    InView([&] { EXPECT_FALSE(qel::DrawLevelOverlay()) << "no material"; });
    // The intensity is 1 here, so only the failed lookup of the id can stop the drawing.
    overlay.materialId = kMaterial + 1;
    InView([&] { EXPECT_FALSE(qel::DrawLevelOverlay()) << "a material not loaded"; });
}

// The level start takes the overlay from the block of the unit it starts
// in; a unit without a block leaves none.
TEST_F(ScreenEffects, TheLevelStartTakesTheOverlayFromItsUnitsBlock) {
    datagen::LevelSpec spec;
    LevelScreenOverlayBlock block{};
    // The values all differ, so a field copied from the wrong place in the block would show up.
    block.value = 0.25f;
    block.materialId = Material();
    block.intensity = 0.5f;
    block.position[0] = 3.0f;
    block.position[1] = 4.0f;
    block.colour = 0x80FF0000u;
    block.flags = 1;
    for (int k = 0; k < 8; ++k) block.values[k] = static_cast<float>(k + 1);
    spec.screenOverlay = block;
    LoadedSection with(datagen::BuildLevelSection(spec));
    std::string why;
    ASSERT_TRUE(LevelRecord_Check(with.As<LevelRecord>(), with.Size(), &why)) << why;
    // The unit is handed over directly and sits in no stream slot. It only points at the level
    // data, so the section has to outlive its use.
    StreamUnit unit;
    unit.level = with.As<LevelRecord>();
    unit.levelSize = with.Size();
    qel::RENDER_ResetLevelOverlay(&unit);
    const qel::LevelScreenOverlay& overlay = qel::RENDER_GetLevelOverlay();
    EXPECT_EQ(overlay.materialId, kMaterial);
    EXPECT_EQ(overlay.intensity, 0.5f);
    EXPECT_EQ(overlay.position[1], 4.0f);
    EXPECT_EQ(overlay.colour, 0x80FF0000u);
    EXPECT_EQ(overlay.flags, 1);
    EXPECT_EQ(overlay.values[7], 8.0f);
    InView([&] { EXPECT_TRUE(qel::DrawLevelOverlay()); });

    // The second level is built from the same spec without the block. The overlay still holds the
    // first level's values at this point, so the reset has to clear them, not merely skip the
    // copy.
    spec.screenOverlay.reset();
    LoadedSection without(datagen::BuildLevelSection(spec));
    unit.level = without.As<LevelRecord>();
    qel::RENDER_ResetLevelOverlay(&unit);
    EXPECT_EQ(qel::RENDER_GetLevelOverlay().materialId, 0u);
    EXPECT_EQ(qel::RENDER_GetLevelOverlay().intensity, 0.0f);
    InView([&] { EXPECT_FALSE(qel::DrawLevelOverlay()); });
    // A null unit is accepted and gives the same result as a unit without a block.
    qel::RENDER_ResetLevelOverlay(nullptr);
    EXPECT_EQ(qel::RENDER_GetLevelOverlay().materialId, 0u);
}

// The hook lambda captures nothing and reads this flag, so the test can drop the item between
// frames.
bool s_held = false;

// With the item held each frame renders one target and hands on the other
// (last frame's) with strength 2.5; without it both targets go and the
// post effect gets nothing.
TEST_F(ScreenEffects, TheSamplePassAlternatesItsTwoPixelTargetsAndReleasesThemWithoutTheItem) {
    // The hooks are copied, changed in one place and set back as a whole, so the other hooks stay
    // as they were.
    RenderViewHooks hooks = RENDER_GetViewHooks();
    hooks.sampleItemHeld = [](const Instance*) { return s_held; };
    RENDER_SetViewHooks(hooks);
    Instance viewer;
    s_held = true;
    // The counter runs on across tests, so only its increase is checked.
    const uint64_t before = qel::RENDER_GetSamplePassState().passes;
    InView([&] { qel::DrawSamplePass(&viewer); });
    const qel::SamplePassState& state = qel::RENDER_GetSamplePassState();
    ASSERT_NE(state.targets[0], nullptr);
    ASSERT_NE(state.targets[1], nullptr);
    EXPECT_EQ(state.passes, before + 1);
    // After a pass, current is the index of the target just handed on, which is also the one the
    // next pass renders. The first frame renders 0 and hands on 1; the second renders 1 and hands
    // on 0, the picture made a frame earlier.
    EXPECT_EQ(state.current, 1);
    EXPECT_EQ(state.handedStrength, 2.5f);
    EXPECT_EQ(state.handedTexture, state.targets[1]->GetColorTexture()) << "the other target's picture";
    EXPECT_EQ(qel::ColourPostEffect_Input().texture, state.handedTexture) << "the colour post effect has it";
    EXPECT_EQ(qel::ColourPostEffect_Input().strength, 2.5f);
    InView([&] { qel::DrawSamplePass(&viewer); });
    EXPECT_EQ(state.current, 0);
    EXPECT_EQ(state.handedTexture, state.targets[0]->GetColorTexture());

    s_held = false;
    // One pass without the item is enough: both targets are released and the post effect's input
    // is emptied with them, so it can't keep a texture that is gone.
    InView([&] { qel::DrawSamplePass(&viewer); });
    EXPECT_EQ(state.targets[0], nullptr);
    EXPECT_EQ(state.targets[1], nullptr);
    EXPECT_EQ(state.handedTexture, nullptr);
    EXPECT_EQ(state.handedStrength, 0.0f);
    EXPECT_EQ(qel::ColourPostEffect_Input().texture, nullptr);
    EXPECT_EQ(qel::ColourPostEffect_Input().strength, 0.0f);
}

// The main views keep the world scene's masks open, which no preset names:
// the sample pass's own scene gives the view back its masks as they were, so
// the lights of the views after it still reach what they light.
TEST_F(ScreenEffects, TheSamplePassGivesTheViewBackTheMasksItHad) {
    ASSERT_TRUE(SCENE_InitWorldScene({}));
    qel::Scene& world = *SCENE_GetWorldScene();
    // With mask and value both 0 the view test lets everything through. These are the values the
    // pass has to put back.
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
    // Shows that the pass really ran; if it had been skipped, the masks would be unchanged for the
    // wrong reason.
    EXPECT_EQ(qel::RENDER_GetSamplePassState().passes, before + 1);
    // Copied out before the scene is destroyed, because world refers to that scene and can't be
    // read afterwards.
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
