// The units' water surfaces: their records in the level data (an older,
// shorter record has none; a list past the data is refused), the list the
// render side keeps, and the two looks they give a view on the null device:
// the under-water tint and the blurred distortion seen from above.
#include "render/layer/water_surfaces.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/loaded_section.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "datagen/level_writer.h"
#include "instance/record/instance.h"
#include "render/backend/null_system_fixture.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_render_target.h"
#include "render/layer/basic_render_mesh.h"
#include "render/layer/render_layer.h"
#include "render/layer/render_view.h"
#include "render/layer/under_water_ray.h"
#include "render/layer/unit_render.h"
#include "render/layer/water_pass.h"
#include "render/scene/render_view_desc.h"
#include "render/scene/scene.h"
#include "render/scene/world_scene.h"

namespace {

// Fields not named here stay zero, so the surface stands at the origin. The box reaches 50 to each
// side of that place, the water runs from -100 up to 0, and the fade from 100 to 300. The tests'
// expected numbers are worked out from these values, so a change here has to be carried through to
// them.
LevelWaterSurface Surface(uint32_t flags) {
    LevelWaterSurface s{};
    s.flags = flags;
    s.nearFade = 100.0f;
    s.farFade = 300.0f;
    s.colour = 0x80FF0000u;
    s.boxMin[0] = s.boxMin[1] = s.boxMin[2] = -50.0f;
    s.boxMax[0] = s.boxMax[1] = s.boxMax[2] = 50.0f;
    s.bottom = -100.0f;
    s.top = 0.0f;
    s.meshSize[0] = s.meshSize[1] = 100.0f;
    s.meshCells[0] = 2;
    s.meshCells[1] = 3;
    s.values[2] = 0.35f;
    return s;
}

// The order matters: index 0 is the static surface the under-water tests use, index 1 the one
// drawn from above.
datagen::LevelSpec TwoSurfaces() {
    datagen::LevelSpec spec;
    spec.waterSurfaces = {Surface(kWaterSurfaceStatic), Surface(0)};
    return spec;
}

TEST(WaterSurfaceRecords, AnOlderRecordLoadsWithNoSurfacesAndOneRunningPastTheLevelIsRefused) {
    std::string why;
    LoadedSection good(datagen::BuildLevelSection(TwoSurfaces()));
    ASSERT_TRUE(LevelRecord_Check(good.As<LevelRecord>(), good.Size(), &why)) << why;
    const LevelList<LevelWaterSurface> list = LevelRecord_WaterSurfaces(good.As<LevelRecord>(), good.Size());
    ASSERT_EQ(list.count, 2u);
    EXPECT_EQ(list.first.Get()[1].meshCells[1], 3);

    // A record written before the list ends at 296 bytes: it loads, with no
    // surfaces, whatever follows it in memory.
    auto* older = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(sizeof(LevelRecord), qel::kMemTagMisc));
    std::memset(older, 0, sizeof(LevelRecord));
    reinterpret_cast<LevelRecord*>(older)->version = kLevelRecordVersion;
    // Everything past the shortest record is filled with 0xFF, so reading the list from there
    // would give a count that is not zero. The checks below pass only if the size given, and not
    // the struct's own size, decides which fields exist.
    std::memset(older + kLevelRecordShortestSize, 0xFF, sizeof(LevelRecord) - kLevelRecordShortestSize);
    EXPECT_TRUE(LevelRecord_Check(reinterpret_cast<LevelRecord*>(older), kLevelRecordShortestSize, &why)) << why;
    EXPECT_EQ(LevelRecord_WaterSurfaces(reinterpret_cast<LevelRecord*>(older), kLevelRecordShortestSize).count, 0u);
    // One byte less than the shortest record is the first size that has to be refused.
    EXPECT_FALSE(LevelRecord_Check(reinterpret_cast<LevelRecord*>(older), kLevelRecordShortestSize - 1, &why));
    EXPECT_EQ(why, "shorter than a level record");
    qel::GetDefaultAllocator()->Free(older);

    // Each case damages one field of a sound level and names the exact reason expected, so a
    // refusal for some other cause does not pass.
    struct Case {
        const char* name;
        void (*spoil)(LevelRecord& level);
        const char* why;
    };
    // The counts try two kinds of overrun: 5000 is simply too many, while 0x7FFFFFFF times the
    // record size no longer fits in 32 bits and could wrap to a small number. The offset moved by
    // 2 breaks the four-byte alignment of the record's floats, and 65 cells is one more than the
    // 64 allowed.
    const Case cases[] = {
        {"count past the level", [](LevelRecord& l) { l.waterSurfaces.count = 5000; }, "water surfaces outside the level"},
        {"count that wraps", [](LevelRecord& l) { l.waterSurfaces.count = 0x7FFFFFFFu; },
         "water surfaces outside the level"},
        {"first past the level",
         [](LevelRecord& l) { l.waterSurfaces.first = qel::Ref32<LevelWaterSurface>::FromOffset(l.waterSurfaces.first.Offset() + 100000); },
         "water surfaces outside the level"},
        {"first not aligned",
         [](LevelRecord& l) { l.waterSurfaces.first = qel::Ref32<LevelWaterSurface>::FromOffset(l.waterSurfaces.first.Offset() + 2); },
         "water surfaces outside the level"},
        {"mesh too fine", [](LevelRecord& l) { l.waterSurfaces.first.Get()[0].meshCells[0] = 65; },
         "water surface mesh finer than 64 x 64"},
    };
    for (const Case& c : cases) {
        // The level is built anew for each case, so the damage of one does not carry into the
        // next. The reason is cleared too, or an old text could satisfy a check that wrote none.
        LoadedSection bad(datagen::BuildLevelSection(TwoSurfaces()));
        c.spoil(*bad.As<LevelRecord>());
        why.clear();
        EXPECT_FALSE(LevelRecord_Check(bad.As<LevelRecord>(), bad.Size(), &why)) << c.name;
        EXPECT_EQ(why, c.why) << c.name;
    }
}

TEST(WaterSurfaceGeometry, TheDepthFractionRunsFromTheBottomToTheTopAndNeverDividesByZero) {
    // The fraction is the height above the bottom over the whole depth, held to 0 and 1: -50
    // between -100 and 0 gives 50 / 100 = 0.5. With bottom and top both 5 it becomes a step, 1 at
    // height 5 and 0 at height 4. With the top below the bottom, height -6 gives 0, although the
    // bare division, -11 / -10, would end up at 1.
    struct Case {
        float height, bottom, top, fraction;
    } const cases[] = {
        {-150.0f, -100.0f, 0.0f, 0.0f}, {-50.0f, -100.0f, 0.0f, 0.5f}, {10.0f, -100.0f, 0.0f, 1.0f},
        {5.0f, 5.0f, 5.0f, 1.0f},       {4.0f, 5.0f, 5.0f, 0.0f},      {-6.0f, 5.0f, -5.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(qel::WaterDepthFraction(c.height, c.bottom, c.top), c.fraction) << c.height << " " << c.top;
}

// The surfaces' place, the camera box and the parameter block's slots.
qel::Matrix4 s_camera = qel::kMatrix4Identity;
// The hook lambdas capture nothing, so the volume and viewer they hand back are kept in these
// file-level pointers, which a test can change between views.
Instance* s_volume = nullptr;
Instance* s_viewerForPass = nullptr;
// The int lends its address as a player that is not null. It is no Player, so nothing may read
// through the pointer; the hooks set in this fixture only accept or return it.
int s_playerToken = 0;
Player* ThePlayer() { return reinterpret_cast<Player*>(&s_playerToken); }

// Gives each test a null device, hooks that place the camera and the water, and a loaded unit with
// two surfaces. The surfaces are not in the list yet: a test adds them itself, directly or by
// making the unit's render side.
class WaterSurfaceViews : public testing_gfx::NullSystemTest {
protected:
    void SetUp() override {
        Use({qel::gfx::DefaultNullAdapter()});
        ASSERT_NE(Acquire(), nullptr);
        ASSERT_TRUE(manager->Init(nullptr, testing_gfx::ValidSettings(*manager)));
        ASSERT_TRUE(qelRenderLayer::GetInstance()->Init(nullptr));
        device = qel::GetPCRenderDevice();
        view.fieldOfView = 1.0f;
        // The hooks are shared by the whole program, so they are saved first and a changed copy is
        // installed; hooks not replaced here keep working as before.
        kept = RENDER_GetViewHooks();
        RenderViewHooks hooks = kept;
        hooks.player = [](int32_t i) -> Player* { return i == 0 ? ThePlayer() : nullptr; };
        hooks.cameraTransform = [](const Player*) { return s_camera; };
        hooks.waterVolume = [](const Player*) { return s_volume; };
        // The water's surface is at height 0, the same as the top in the surface records.
        hooks.waterSurface = [](const Player*) { return 0.0f; };
        RENDER_SetViewHooks(hooks);
        s_camera = qel::kMatrix4Identity;
        s_volume = nullptr;
        qel::WATER_GetViewState() = qel::WaterViewState{};
        section = std::make_unique<LoadedSection>(datagen::BuildLevelSection(TwoSurfaces()));
        unit.unitId = 1;
        unit.loadState = kStreamUnitLoaded;
        unit.level = section->As<LevelRecord>();
        unit.levelSize = section->Size();
    }
    void TearDown() override {
        // List entries point at the unit and its definitions, which belong to this fixture, so the
        // list is emptied before they go. The targets are forgotten once the device is shut down;
        // a test that expects no target at its start would otherwise find one left by an earlier
        // test.
        qel::WATER_ClearSurfaceList();
        RENDER_SetViewHooks(kept);
        ShutdownRenderDevice();
        qel::WATER_ForgetTargets();
        NullSystemTest::TearDown();
    }
    // Runs the body inside one frame and one scene. The camera is copied into the view at the
    // start, so CameraAt has to be called before InView for the view to see it. The body has
    // finished when this returns, so it may capture locals by reference.
    template <typename F>
    void InView(F body) {
        view.camera = s_camera;
        device->BeginFrame(0.0f);
        device->BeginScene(view, nullptr, nullptr, nullptr);
        body();
        device->EndScene();
        device->EndFrame();
    }
    // The index is the place in the list, which is the order in the level data as long as this
    // unit is the only one added. The list has to be filled first, since the index is not checked.
    qel::WaterSurfaceRenderer& Entry(int i) { return *qel::WATER_SurfaceList()[static_cast<size_t>(i)].renderer; }
    // The list holds definitions as const; the cast lets a test change the loaded data the
    // renderer reads. A position of 1000 set here, for example, comes back from
    // WaterSurfacePosition.
    LevelWaterSurface& Definition(int i) {
        return const_cast<LevelWaterSurface&>(*qel::WATER_SurfaceList()[static_cast<size_t>(i)].definition);
    }
    // The place is in the matrix's fourth row. The rest of the matrix is left alone, so the camera
    // keeps its direction.
    void CameraAt(float x, float y, float z) {
        s_camera.m[3][0] = x;
        s_camera.m[3][1] = y;
        s_camera.m[3][2] = z;
    }

    qel::PCRenderDevice* device = nullptr;
    qel::RenderViewDesc view;
    RenderViewHooks kept;
    std::unique_ptr<LoadedSection> section;
    StreamUnit unit;
    Instance viewer;
};

// A unit's surfaces join the list with a grid mesh each when its render side
// is made, and leave with it, their meshes through the deferred list.
TEST_F(WaterSurfaceViews, AUnitsSurfacesJoinTheListWithItsRenderSideAndLeaveWithIt) {
    // The flag is set first so that the clearing done by the load can be seen.
    qel::WATER_GetViewState().nearWater = true;
    STREAM_InitUnitRender(&unit);
    EXPECT_FALSE(qel::WATER_GetViewState().nearWater) << "a unit that loads clears the near-water flag";
    ASSERT_EQ(qel::WATER_SurfaceList().size(), 2u);
    EXPECT_EQ(qel::WATER_SurfaceList()[0].unit, &unit);
    ASSERT_NE(Entry(1).mesh, nullptr);
    // A grid of 2 by 3 cells has 3 by 4 corners, 12 vertices, and two triangles to each cell, 12
    // triangles.
    EXPECT_EQ(Entry(1).mesh->GetVertexCount(), 3 * 4);
    EXPECT_EQ(Entry(1).mesh->GetTriangleCount(), 2 * 2 * 3);
    STREAM_InitUnitRender(&unit);
    EXPECT_EQ(qel::WATER_SurfaceList().size(), 2u) << "made once";

    // The deferred list may already hold something, so the release is measured as a difference:
    // one mesh for each of the two surfaces.
    const int32_t queued = qel::RAY_FreeListCount();
    STREAM_ReleaseUnitRender(&unit);
    EXPECT_TRUE(qel::WATER_SurfaceList().empty());
    EXPECT_EQ(qel::RAY_FreeListCount(), queued + 2) << "the meshes wait until the submission is done with them";
}

TEST_F(WaterSurfaceViews, ASurfaceStandsAtItsPlaceAndTheCameraIsInItsBoxOnlyWithinEveryAxis) {
    ASSERT_EQ(qel::WATER_AddUnitSurfaces(&unit), 2);
    Definition(0).position[0] = 1000.0f;
    qel::WATER_SetCurrentUnitOffset(&unit);
    const qel::Vector3 at = qel::WaterSurfacePosition(Entry(0));
    EXPECT_EQ(at.x, 1000.0f);
    // The box follows the surface, so with the position at x = 1000 it spans 950 to 1050 there and
    // -50 to 50 on the other axes. The second case lies on the edge of all three and still counts
    // as inside; each of the last three is one unit out on a single axis.
    struct Case {
        float x, y, z;
        bool inside;
    } const cases[] = {
        {1000, 0, 0, true}, {1050, 50, -50, true}, {1051, 0, 0, false}, {1000, 0, 51, false}, {949, 0, 0, false},
    };
    for (const Case& c : cases) {
        CameraAt(c.x, c.y, c.z);
        EXPECT_EQ(qel::WaterSurfaceCameraInBox(Entry(0), ThePlayer()), c.inside) << c.x << " " << c.y << " " << c.z;
    }
    EXPECT_FALSE(qel::WaterSurfaceCameraInBox(Entry(0), nullptr));

    qel::WaterSurfaceParameters block;
    // The fade is set by hand because no view is drawn here to work it out; it comes back in
    // v[5][2].
    Entry(0).fade = 0.25f;
    qel::BuildWaterSurfaceParameters(block, Entry(0), qel::Vector3(1, 2, 3), 0.5f, 0.75f);
    // The colour is 0x80FF0000 with alpha in the top byte: red 0xFF becomes 1 and alpha 0x80
    // becomes 128 / 255.
    EXPECT_FLOAT_EQ(block.v[0][0], 1.0f) << "red";
    EXPECT_FLOAT_EQ(block.v[0][3], 128.0f / 255.0f) << "alpha";
    EXPECT_EQ(block.v[1][2], 0.35f);
    EXPECT_EQ(block.v[3][2], 3.0f);
    EXPECT_EQ(block.v[4][0], 1000.0f);
    EXPECT_EQ(block.v[5][0], 0.5f);
    EXPECT_EQ(block.v[5][1], 0.75f);
    EXPECT_EQ(block.v[5][2], 0.25f);
    EXPECT_EQ(block.v[9][1], 300.0f);
}

// From above: a surface is drawn only with the camera in its box (or when
// it is seen anywhere), faded by its distance from the viewer; without one
// drawn there is no blur and no composite.
TEST_F(WaterSurfaceViews, NoSurfaceDrawnFromAboveMeansNoBlurAndNoComposite) {
    ASSERT_EQ(qel::WATER_AddUnitSurfaces(&unit), 2);
    // A copy, not a reference, so these numbers stay as they were while the pass goes on counting.
    const qel::WaterPassCounts before = qel::WATER_GetPassCounts();
    // At x = 5000 the camera is outside both boxes, and it stays there for the whole test. What is
    // drawn later is therefore owed to the visible mark and not to the box.
    CameraAt(5000.0f, 0.0f, 0.0f);
    InView([&] { EXPECT_EQ(qel::DrawWaterDistortion(&viewer), 0); });
    EXPECT_EQ(qel::WATER_GetPassCounts().blurs, before.blurs);
    EXPECT_EQ(qel::WATER_GetPassCounts().composites, before.composites);
    EXPECT_EQ(qel::WATER_GetPassCounts().surfaceMeshes, before.surfaceMeshes) << "the static one is never drawn from above";
    EXPECT_EQ(qel::WATER_Target(0), nullptr) << "no target, no scene begun for nothing";

    // The fade is 1 up to 100 and falls to 0 at 300. At 200 it is (300 - 200) / (300 - 100) = 0.5.
    // At 300 it has reached 0, and a surface with no fade left is not drawn, so it costs no blur
    // either.
    struct Case {
        float distance;
        int drawn;
        float fade;
    } const cases[] = {{50.0f, 1, 1.0f}, {200.0f, 1, 0.5f}, {300.0f, 0, 0.0f}, {400.0f, 0, 0.0f}};
    Entry(1).visible = true;
    for (const Case& c : cases) {
        viewer.position = qel::Vector3(c.distance, 0.0f, 0.0f);
        const uint64_t blurs = qel::WATER_GetPassCounts().blurs;
        InView([&] { EXPECT_EQ(qel::DrawWaterDistortion(&viewer), c.drawn) << c.distance; });
        EXPECT_FLOAT_EQ(Entry(1).fade, c.fade) << c.distance;
        EXPECT_EQ(qel::WATER_GetPassCounts().blurs, blurs + static_cast<uint64_t>(c.drawn)) << c.distance;
    }
    ASSERT_NE(qel::WATER_Target(0), nullptr);
    ASSERT_NE(qel::WATER_Target(1), nullptr);
    EXPECT_EQ(qel::WATER_Target(0)->GetWidth(), 50u);
    EXPECT_EQ(qel::WATER_Target(1)->GetWidth(), 25u);

    // Equal fade distances give a step, not a division by zero.
    Definition(1).farFade = Definition(1).nearFade;
    // The viewer stands exactly at the distance where both fades now meet, where the plain formula
    // would be 0 / 0. That point still counts as near, so the fade is 1.
    viewer.position = qel::Vector3(100.0f, 0.0f, 0.0f);
    InView([&] { EXPECT_EQ(qel::DrawWaterDistortion(&viewer), 1); });
    EXPECT_EQ(Entry(1).fade, 1.0f);

    // The surface is still visible and the viewer has not moved since the last draw, so the
    // setting alone accounts for the 0.
    manager->CurrentSettings().enableWaterFX = 0;
    InView([&] { EXPECT_EQ(qel::DrawWaterDistortion(&viewer), 0) << "the setting is off"; });
}

// The targets' scenes select the ordinary-view preset; the view gets back the
// masks it had, open ones too, which no preset names.
TEST_F(WaterSurfaceViews, TheDistortionsTargetScenesGiveTheViewBackTheMasksItHad) {
    ASSERT_EQ(qel::WATER_AddUnitSurfaces(&unit), 2);
    ASSERT_TRUE(SCENE_InitWorldScene({}));
    qel::Scene& world = *SCENE_GetWorldScene();
    // Zero masks are the open ones. Had the view started with a preset's masks, setting that
    // preset again afterwards would look the same as restoring them.
    world.SetViewMaskA(0);
    world.SetViewMaskB(0);
    world.SetViewMaskC(0);
    world.SetViewMaskD(0);
    CameraAt(5000.0f, 0.0f, 0.0f);
    Entry(1).visible = true;
    viewer.position = qel::Vector3(50.0f, 0.0f, 0.0f);
    int32_t drawn = 0;
    InView([&] { drawn = qel::DrawWaterDistortion(&viewer); });
    // The world is a reference to the scene, so its masks are copied out before DestroyScene and
    // compared after it.
    const uint32_t masks[4] = {world.m_lightViewMask, world.m_lightViewValue, world.m_entityViewMask,
                               world.m_entityViewValue};
    DestroyScene();
    // Without a surface drawn no target scene would have run, and the masks would be unchanged for
    // that reason alone.
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(masks[0], 0u);
    EXPECT_EQ(masks[1], 0u);
    EXPECT_EQ(masks[2], 0u);
    EXPECT_EQ(masks[3], 0u);
}

// The under-water look of a static surface needs the near-water flag and a
// water volume; its mesh is drawn only with the camera below the top of a
// surface it is in, not when it is merely near the surface above it.
TEST_F(WaterSurfaceViews, TheUnderWaterLookNeedsTheFlagAndAVolumeAndDrawsTheMeshOnlyInTheWater) {
    ASSERT_EQ(qel::WATER_AddUnitSurfaces(&unit), 2);
    Definition(0).flags |= kWaterSurfaceFollowsPlayer;
    const qel::WaterSurfaceListEntry& entry = qel::WATER_SurfaceList()[0];
    qel::WaterViewState& state = qel::WATER_GetViewState();
    qel::WATER_SetCurrentUnitOffset(&unit);
    // Halfway between the bottom at -100 and the top at 0, hence the depth fraction of 0.5 below;
    // it is also just inside the box, which ends at -50.
    CameraAt(0.0f, 0.0f, -50.0f);
    Instance volume;
    // This reference follows the running counts, while the copy on the next line keeps the
    // starting values; the checks compare the two.
    const qel::WaterPassCounts& counts = qel::WATER_GetPassCounts();
    const qel::WaterPassCounts before = counts;
    // The conditions are met one at a time, first the flag and then the volume, so each refusal
    // has a single cause.
    InView([&] { EXPECT_FALSE(qel::WaterSurface_DrawUnderWaterView(Entry(0), entry, &viewer)) << "not near"; });
    state.nearWater = true;
    InView([&] { EXPECT_FALSE(qel::WaterSurface_DrawUnderWaterView(Entry(0), entry, &viewer)) << "no volume"; });
    s_volume = &volume;
    InView([&] { EXPECT_TRUE(qel::WaterSurface_DrawUnderWaterView(Entry(0), entry, &viewer)); });
    EXPECT_EQ(Entry(0).volume, &volume);
    EXPECT_FLOAT_EQ(state.depthFraction, 0.5f);
    EXPECT_EQ(counts.underWaterViews, before.underWaterViews + 1);
    EXPECT_EQ(counts.surfaceMeshes, before.surfaceMeshes + 1);
    EXPECT_NE(qel::WATER_Target(2), nullptr) << "the second small target";

    state.nearSurfaceFactor = 0.5f;
    InView([&] { EXPECT_TRUE(qel::WaterSurface_DrawUnderWaterView(Entry(0), entry, &viewer)); });
    EXPECT_EQ(counts.surfaceMeshes, before.surfaceMeshes + 1) << "near the surface above it: tint only";
    // The factor goes back to 1, which let the mesh be drawn in the first view, so this time only
    // the flag can hold it back.
    state.nearSurfaceFactor = 1.0f;
    Definition(0).flags |= kWaterSurfaceMeshOff;
    InView([&] { EXPECT_TRUE(qel::WaterSurface_DrawUnderWaterView(Entry(0), entry, &viewer)); });
    EXPECT_EQ(counts.surfaceMeshes, before.surfaceMeshes + 1) << "flagged off";
    // Three views succeeded and the two refused ones were not counted; the mesh was drawn in just
    // the first of the three.
    EXPECT_EQ(counts.underWaterViews, before.underWaterViews + 3);
}

// The view's pass: a static surface of the current unit gets the
// under-water look while the camera is in its water; the ones seen from
// above are drawn only while it is not; the flag follows the camera out.
TEST_F(WaterSurfaceViews, TheViewsPassPicksTheLookFromWhereTheCameraIs) {
    STREAM_InitUnitRender(&unit);
    ASSERT_EQ(qel::WATER_SurfaceList().size(), 2u);
    Definition(0).flags |= kWaterSurfaceFollowsPlayer;
    Entry(1).visible = true;
    // The tracker is a global that outlives the test, so the unit it named is put back at the end.
    const int32_t keptUnit = gGT.currentUnitId;
    gGT.currentUnitId = 1;
    Instance volume;
    s_volume = &volume;
    RenderViewHooks hooks = RENDER_GetViewHooks();
    // With no viewer instance, the first view shows that the under-water look does not depend on
    // one.
    hooks.instanceOf = [](const Player*) -> Instance* { return nullptr; };
    RENDER_SetViewHooks(hooks);
    const qel::WaterPassCounts& counts = qel::WATER_GetPassCounts();
    const qel::WaterPassCounts before = counts;

    // The near-water flag is not set by the test: the pass itself has to find the camera in the
    // water and raise it.
    CameraAt(0.0f, 0.0f, -50.0f);
    InView([&] { qel::DrawWaterSurfaces(ThePlayer()); });
    EXPECT_TRUE(qel::WATER_GetViewState().nearWater);
    EXPECT_EQ(counts.underWaterViews, before.underWaterViews + 1);
    EXPECT_EQ(counts.distortions, before.distortions) << "not from above while under water";

    // Far above the box the camera is out of the water. The other surface is marked visible, and
    // with the viewer at the origin, where the surface stands, it is not faded, so the look from
    // above is drawn once.
    CameraAt(0.0f, 0.0f, 2000.0f);
    viewer.position = qel::Vector3(0.0f, 0.0f, 0.0f);
    // The lambda captures nothing and so cannot reach the fixture's viewer; this pointer carries
    // it across.
    s_viewerForPass = &viewer;
    hooks.instanceOf = [](const Player*) -> Instance* { return s_viewerForPass; };
    RENDER_SetViewHooks(hooks);
    InView([&] { qel::DrawWaterSurfaces(ThePlayer()); });
    EXPECT_FALSE(qel::WATER_GetViewState().nearWater) << "out of the water again";
    EXPECT_EQ(counts.underWaterViews, before.underWaterViews + 1);
    EXPECT_EQ(counts.distortions, before.distortions + 1);
    gGT.currentUnitId = keptUnit;
}

}  // namespace
