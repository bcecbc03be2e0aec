// Monitor and mirror pictures on the null device: a live monitor as its
// instance's drawable (its scene entity's, drawn as the instance, deleted
// with it), the monitors-drawn list
// (once a monitor, never from mirror views), killed monitors leaving both
// lists with their target released a pass later, camera monitors without a
// camera, the mirrored view and its texture matrix, and a mirror's fade.
#include <gtest/gtest.h>

#include <cmath>
#include <new>

#include "core/tracker/game_tracker.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_kill.h"
#include "render/backend/null_system_fixture.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_render_target.h"
#include "render/layer/instance_entities.h"
#include "render/layer/monitor_drawable.h"
#include "render/layer/monitor_pictures.h"
#include "render/layer/render_layer.h"
#include "render/scene/render_view_desc.h"
#include "render/scene/scene_cell_group.h"
#include "render/scene/scene.h"
#include "render/scene/world_scene.h"

namespace {

using qel::MonitorDrawable;

class MonitorPictures : public testing_gfx::NullSystemTest {
protected:
    void SetUp() override {
        Use({qel::gfx::DefaultNullAdapter()});
        ASSERT_NE(Acquire(), nullptr);
        ASSERT_TRUE(manager->Init(nullptr, testing_gfx::ValidSettings(*manager)));
        ASSERT_TRUE(qelRenderLayer::GetInstance()->Init(nullptr));
        device = qel::GetPCRenderDevice();
        ASSERT_TRUE(SCENE_InitWorldScene({}));
        view.fieldOfView = 1.0f;
        view.camera.m[3][2] = 15.0f;
        for (int i = 0; i < 3; ++i) owners[i].serial = 10 + i;
    }
    void TearDown() override {
        qel::MONITOR_ClearList();
        qel::MONITOR_ReleaseQueuedTargets();
        qel::MONITOR_ClearDrawn();
        SCENE_SetViewMaskPreset(0);
        DestroyScene();
        ShutdownRenderDevice();
        NullSystemTest::TearDown();
    }
    MonitorDrawable* Monitor(Instance* owner) {
        auto* monitor = new (std::nothrow) MonitorDrawable(owner);
        qel::MONITOR_Append(monitor);
        return monitor;
    }
    // One view: its scene begun and the picture pass run first.
    int32_t Pass() {
        device->BeginFrame(0.0f);
        device->BeginScene(view, nullptr, nullptr, nullptr);
        device->SetFogParams(100.0f, 2000.0f, 0.25f, 0.5f, 0.75f, true);
        const int32_t rendered = qel::DrawMonitorPictures(nullptr);
        // The view keeps its fog whatever the pictures used.
        EXPECT_EQ(device->StateBlock().fogEnabled, 1u);
        EXPECT_EQ(device->StateBlock().fogEnd, 2000.0f);
        device->EndScene();
        device->EndFrame();
        return rendered;
    }

    qel::PCRenderDevice* device = nullptr;
    qel::RenderViewDesc view;
    Instance owners[3];
};

// The scene's path: the live monitor is what the instance's entity draws; it
// draws as the instance, lists itself for the next view and goes, list entry
// and picture target included, when the instance lets go of its drawable.
TEST_F(MonitorPictures, ALiveMonitorIsItsInstancesDrawableAndRegistersItsPictureForTheNextView) {
    Instance& owner = owners[0];
    MonitorDrawable* monitor = Monitor(&owner);
    monitor->m_live = true;
    MonitorDrawable* dark = Monitor(&owners[1]);   // its instance keeps its own drawable
    owner.drawable = monitor;
    qel::MONITOR_SetCurrent(monitor);
    ASSERT_EQ(qel::InstanceDrawable::FromDrawable(owner.drawable), monitor);
    CreateInstanceEntity(&owner);
    auto* entity = static_cast<qel::ISceneEntity*>(owner.sceneEntity);
    ASSERT_NE(entity, nullptr);
    ASSERT_EQ(entity->GetDrawable(), monitor);

    qel::Matrix4 world = qel::kMatrix4Identity;
    world.m[3][0] = 7.0f;
    struct Case {
        const char* what;
        int32_t preset;
        MonitorDrawable* drawn;
        int32_t instanceDraws, listed;
    } const cases[] = {
        {"a mirror view draws nothing", 1, monitor, 0, 0},
        {"an ordinary view draws the instance and lists it", 0, monitor, 1, 1},
        {"a second view lists it once", 0, monitor, 1, 1},
        {"a monitor shown by its own model is listed, not drawn as the instance", 0, dark, 0, 2},
    };
    for (const Case& c : cases) {
        owner.flags3 = 0;
        SCENE_SetViewMaskPreset(c.preset);
        const int32_t before = gGT.instanceDrawablesDrawn;
        (c.drawn == monitor ? entity->GetDrawable() : static_cast<qel::IDrawable*>(dark))->Draw(world, 0);
        SCENE_SetViewMaskPreset(0);
        EXPECT_EQ(gGT.instanceDrawablesDrawn - before, c.instanceDraws) << c.what;
        EXPECT_EQ((owner.flags3 & kInstanceFlag3DrawnThisView) != 0, c.drawn == monitor && c.instanceDraws != 0) << c.what;
        EXPECT_EQ(qel::MONITOR_DrawnCount(), c.listed) << c.what;
    }
    EXPECT_EQ(monitor->m_lastWorld.m[3][0], 7.0f);
    EXPECT_EQ(Pass(), 2);
    EXPECT_EQ(qel::MONITOR_DrawnCount(), 0);
    ASSERT_NE(monitor->m_renderTarget, nullptr);

    entity->SetDrawable(nullptr);
    entity->Release();
    owner.sceneEntity = nullptr;
    const int32_t live = qel::InstanceDrawable::LiveCount();
    INSTANCE_ReleaseDrawable(&owner);
    EXPECT_EQ(owner.drawable, nullptr);
    EXPECT_EQ(qel::InstanceDrawable::LiveCount(), live - 1);
    EXPECT_EQ(qel::MONITOR_Count(), 1);
    EXPECT_EQ(qel::MONITOR_Get(0), dark);
    EXPECT_EQ(qel::MONITOR_GetCurrent(), nullptr);
    EXPECT_EQ(qel::MONITOR_QueuedTargetCount(), 1);
}

TEST_F(MonitorPictures, AMonitorDrawnInThreeViewsIsListedOnceAndNeverFromMirrorViews) {
    MonitorDrawable* seen = Monitor(&owners[0]);
    MonitorDrawable* mirrored = Monitor(&owners[1]);
    qel::Matrix4 world = qel::kMatrix4Identity;
    for (int v = 0; v < 3; ++v) {
        world.m[3][0] = static_cast<float>(v);
        seen->Draw(world, 0);
    }
    SCENE_SetViewMaskPreset(1);
    mirrored->Draw(world, 0);
    SCENE_SetViewMaskPreset(0);
    ASSERT_EQ(qel::MONITOR_DrawnCount(), 1);
    EXPECT_EQ(qel::MONITOR_GetDrawn(0), seen);
    EXPECT_EQ(seen->m_lastWorld.m[3][0], 2.0f) << "the last draw's world";
    EXPECT_EQ(mirrored->m_lastWorld.m[3][0], 0.0f);
    EXPECT_EQ(Pass(), 1);
    EXPECT_EQ(qel::MONITOR_DrawnCount(), 0) << "the pass empties the list";
    ASSERT_NE(seen->m_renderTarget, nullptr);
    EXPECT_EQ(seen->m_renderTarget->GetWidth(), 75u) << "pixels, whatever the screen's size";
    EXPECT_EQ(seen->m_renderTarget->GetHeight(), 75u);
    EXPECT_EQ(mirrored->m_renderTarget, nullptr) << "not drawn: no picture, no target";
}

// A picture's scene renders under the mirror preset; the view gets back the
// masks it had, the open ones of the main views too, which no preset names.
TEST_F(MonitorPictures, APictureGivesTheViewBackTheMasksItHad) {
    MonitorDrawable* seen = Monitor(&owners[0]);
    seen->Draw(qel::kMatrix4Identity, 0);
    qel::Scene& world = *SCENE_GetWorldScene();
    world.SetViewMaskA(0);
    world.SetViewMaskB(0);
    world.SetViewMaskC(0);
    world.SetViewMaskD(0);
    EXPECT_EQ(Pass(), 1);
    EXPECT_EQ(world.m_lightViewMask, 0u);
    EXPECT_EQ(world.m_lightViewValue, 0u);
    EXPECT_EQ(world.m_entityViewMask, 0u);
    EXPECT_EQ(world.m_entityViewValue, 0u);
    EXPECT_EQ(SCENE_GetViewMaskPreset(), 0);
}

// The pass after its owner died the monitor leaves the drawn list and the
// registry and queues its target; the pass after that releases the target.
// A device that goes takes the other monitors' targets with it.
TEST_F(MonitorPictures, AKilledMonitorLeavesBothListsAndItsTargetIsReleasedAPassLater) {
    const int32_t before = qel::MONITOR_Count();
    MonitorDrawable* killed = Monitor(&owners[0]);
    MonitorDrawable* kept = Monitor(&owners[1]);
    killed->Draw(qel::kMatrix4Identity, 0);
    kept->Draw(qel::kMatrix4Identity, 0);
    ASSERT_EQ(Pass(), 2);
    ASSERT_NE(killed->m_renderTarget, nullptr);
    EXPECT_NE(killed->m_pictureWord, kept->m_pictureWord);
    EXPECT_EQ(qel::MONITOR_FindByPictureWord(kept->m_pictureWord), kept);

    owners[0].serial = 0;
    killed->Draw(qel::kMatrix4Identity, 0);
    kept->Draw(qel::kMatrix4Identity, 0);
    EXPECT_EQ(Pass(), 1) << "only the live monitor's picture";
    EXPECT_EQ(qel::MONITOR_Count(), before + 1);
    EXPECT_EQ(qel::MONITOR_Get(before), kept);
    EXPECT_EQ(qel::MONITOR_DrawnCount(), 0);
    EXPECT_EQ(qel::MONITOR_QueuedTargetCount(), 1);
    Pass();
    EXPECT_EQ(qel::MONITOR_QueuedTargetCount(), 0);

    ShutdownRenderDevice();
    EXPECT_EQ(kept->m_renderTarget, nullptr);
    ASSERT_TRUE(qelRenderLayer::GetInstance()->Init(nullptr));
    device = qel::GetPCRenderDevice();
    kept->Draw(qel::kMatrix4Identity, 0);
    EXPECT_EQ(Pass(), 1) << "a new target on the new device";
}

// Without its camera instance a camera monitor looks from the view it was
// seen in; with one, from the camera's place (where its unit stands in the
// world).
TEST_F(MonitorPictures, ACameraMonitorWithoutItsCameraKeepsTheViewsMatrix) {
    MonitorDrawable* monitor = Monitor(&owners[0]);
    qel::Matrix4 matrix = qel::kMatrix4Identity;
    matrix.m[3][1] = 9.0f;
    EXPECT_FALSE(qel::MonitorCameraMatrix(*monitor, matrix));
    EXPECT_EQ(matrix.m[3][1], 9.0f);
    monitor->Draw(qel::kMatrix4Identity, 0);
    EXPECT_EQ(Pass(), 1);

    owners[2].position = qel::Vector3(1.0f, 2.0f, 3.0f);
    monitor->m_handles[MonitorDrawable::kCameraHandle].Set(&owners[2]);
    ASSERT_TRUE(qel::MonitorCameraMatrix(*monitor, matrix));
    EXPECT_EQ(matrix.m[3][0], 1.0f);
    EXPECT_EQ(matrix.m[3][2], 3.0f);
    // A camera in a unit moved in the world looks from where the unit
    // stands: its unit's offset is added to its place (not to its axes).
    qel::SceneCellGroup* group = SCENE_GetWorldScene()->GetCellGroup(0);
    ASSERT_NE(group, nullptr);
    group->Translate(qel::Vector4(100.0f, -50.0f, 25.0f, 0.0f));
    StreamUnit& unit = *STREAM_GetUnitSlot(0);
    const StreamUnit saved = unit;
    unit = StreamUnit{};
    unit.unitId = 7;
    unit.loadState = kStreamUnitLoaded;
    unit.cellGroup = group;
    qel::Matrix4 bones[1] = {qel::kMatrix4Identity};
    bones[0].m[0][0] = 0.0f;
    bones[0].m[0][1] = 1.0f;
    bones[0].m[1][0] = -1.0f;
    bones[0].m[1][1] = 0.0f;
    bones[0].m[3][0] = 4.0f;
    owners[2].boneMatrices = bones;
    struct Case {
        const char* what;
        int32_t unitId;
        float at[3];
    } cases[] = {{"in the moved unit", 7, {104.0f, -48.0f, 28.0f}},
                 {"in a unit not loaded", 8, {4.0f, 2.0f, 3.0f}}};
    owners[2].position = qel::Vector3(1.0f, 2.0f, 3.0f);
    bones[0].m[3][1] = 2.0f;
    bones[0].m[3][2] = 3.0f;
    for (const Case& c : cases) {
        owners[2].streamUnitID = c.unitId;
        ASSERT_TRUE(qel::MonitorCameraMatrix(*monitor, matrix)) << c.what;
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(matrix.m[3][k], c.at[k]) << c.what << " " << k;
        EXPECT_EQ(matrix.m[0][1], 1.0f) << c.what << ": its axes as they were";
        EXPECT_EQ(matrix.m[1][0], -1.0f) << c.what;
    }
    owners[2].boneMatrices = nullptr;
    unit = saved;
    group->Translate(qel::Vector4(-100.0f, 50.0f, -25.0f, 0.0f));
    owners[2].serial = 0;
    EXPECT_FALSE(qel::MonitorCameraMatrix(*monitor, matrix)) << "the camera instance is gone";
}

// The camera instance's matrix is a game camera's (right, down, forward):
// the picture is taken with it turned as the views turn the game camera,
// so what stands above the camera is at the top of the picture and what
// stands to its right at the right.
TEST_F(MonitorPictures, ACameraMonitorsPictureIsTakenUprightFromItsCamera) {
    MonitorDrawable* monitor = Monitor(&owners[0]);
    qel::Matrix4 camera = qel::kMatrix4Identity;   // looking along +y, down -z
    const float rows[4][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, {4.0f, 5.0f, 6.0f}};
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 3; ++k) camera.m[r][k] = rows[r][k];
    owners[2].boneMatrices = &camera;
    qel::Matrix4 device = qel::kMatrix4Identity;
    EXPECT_FALSE(qel::MonitorDeviceCamera(*monitor, device)) << "no camera instance yet";
    EXPECT_EQ(device.m[3][0], 0.0f);
    monitor->m_handles[MonitorDrawable::kCameraHandle].Set(&owners[2]);
    ASSERT_TRUE(qel::MonitorDeviceCamera(*monitor, device));
    // The device's rows: right, up, forward, position.
    auto seen = [&](const float (&p)[3], int row) {
        float d = 0.0f;
        for (int k = 0; k < 3; ++k) d += (p[k] - device.m[3][k]) * device.m[row][k];
        return d;
    };
    const float above[3] = {4.0f, 15.0f, 9.0f}, right[3] = {7.0f, 15.0f, 6.0f};
    EXPECT_GT(seen(above, 1), 0.0f) << "above the camera: up on the picture";
    EXPECT_GT(seen(right, 0), 0.0f) << "right of the camera: right on the picture";
    EXPECT_GT(seen(above, 2), 0.0f) << "both ahead of it";
    EXPECT_EQ(device.m[3][1], 5.0f);
    owners[2].boneMatrices = nullptr;
}

// The mirrored view stands behind the plane looking back through it, and a
// point straight ahead of it lands in the middle of the picture.
TEST_F(MonitorPictures, TheMirroredViewLooksBackThroughThePlaneAndProjectsToThePicturesMiddle) {
    view.camera = qel::kMatrix4Identity;
    view.camera.m[3][2] = 15.0f;
    const float plane[4] = {0.0f, 0.0f, 1.0f, -10.0f};
    qel::Matrix4 mirrored, texture;
    qel::ReflectViewMatrix(mirrored, texture, plane, view);
    EXPECT_FLOAT_EQ(mirrored.m[3][2], 5.0f);
    EXPECT_FLOAT_EQ(mirrored.m[2][2], -1.0f) << "forward turned about the plane";
    EXPECT_FLOAT_EQ(mirrored.m[0][0], 1.0f);
    // A point 20 ahead of the mirrored camera, on its axis.
    const float p[4] = {0.0f, 0.0f, 5.0f - 20.0f, 1.0f};
    float q[4] = {};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) q[c] += p[r] * texture.m[r][c];
    ASSERT_GT(q[3], 0.0f);
    EXPECT_NEAR(q[0] / q[3], 0.5f, 1e-5f);
    EXPECT_NEAR(q[1] / q[3], 0.5f, 1e-5f);
}

// Fade distances 100 and 200 from the mirror's plane, strength 0.8: the
// strength handed on is (1 - fade) x 0.8, 0 past the far distance.
TEST_F(MonitorPictures, AMirrorsFadeFollowsTheViewersDistanceFromItsPlane) {
    MonitorDrawable* mirror = Monitor(&owners[0]);
    mirror->m_kind = qel::kMonitorMirror;
    mirror->m_definition.fadeNear = 100.0f;
    mirror->m_definition.fadeFar = 200.0f;
    mirror->m_definition.strength = 0.8f;
    const qel::Matrix4 at = qel::kMatrix4Identity;
    const float normal[3] = {0.0f, 0.0f, 1.0f};
    const float plane[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    struct Case {
        float x, z;
        float fade;
    } const cases[] = {
        {0.0f, 50.0f, 0.0f}, {500.0f, -150.0f, 0.5f}, {0.0f, 250.0f, 1.0f}, {0.0f, 200.0f, 1.0f},
    };
    Instance viewer;
    for (const Case& c : cases) {
        viewer.position = qel::Vector3(c.x, 0.0f, c.z);
        EXPECT_FLOAT_EQ(qel::ApplyMirrorParameters(*mirror, at, normal, plane, &viewer), c.fade) << c.z;
    }
    // Fade distances that meet: on or off at the far one, never a NaN.
    mirror->m_definition.fadeNear = mirror->m_definition.fadeFar = 100.0f;
    viewer.position = qel::Vector3(0.0f, 0.0f, 99.0f);
    EXPECT_EQ(qel::MirrorFade(*mirror, normal, at, &viewer), 0.0f);
    viewer.position = qel::Vector3(0.0f, 0.0f, 101.0f);
    EXPECT_EQ(qel::MirrorFade(*mirror, normal, at, &viewer), 1.0f);
    float unused[4];
    float n[3];
    qel::Matrix4 m;
    EXPECT_FALSE(qel::MirrorGeometry(*mirror, unused, n, m)) << "no display: no mirror";
    mirror->Draw(qel::kMatrix4Identity, 0);
    EXPECT_EQ(Pass(), 0) << "a mirror without its display draws no picture";
}

}  // namespace

namespace {

// A monitor takes its kind and picture from the unit's camera view it
// shows; a field of view that makes no picture keeps the default, and a kind
// that is not a mirror's is a camera.
TEST(MonitorCameraViews, AMonitorTakesItsKindAndPictureFromItsCameraView) {
    struct Case {
        int32_t kind;
        float fieldOfView;
        int32_t monitorKind;
        float expectedFieldOfView;
    } const cases[] = {
        {kCameraViewCamera, 45.0f, qel::kMonitorCamera, 45.0f},
        {kCameraViewMirror, 45.0f, qel::kMonitorMirror, 45.0f},
        {7, 90.0f, qel::kMonitorCamera, 90.0f},
        {kCameraViewCamera, 0.0f, qel::kMonitorCamera, 60.0f},
        {kCameraViewCamera, 180.0f, qel::kMonitorCamera, 60.0f},
        {kCameraViewCamera, std::nanf(""), qel::kMonitorCamera, 60.0f},
    };
    for (const Case& c : cases) {
        LevelCameraView record{};
        record.kind = c.kind;
        record.fieldOfView = c.fieldOfView;
        record.fadeNear = 100.0f;
        record.fadeFar = 400.0f;
        record.strength = 0.5f;
        record.cameraId = 21;
        record.displayId = 22;
        record.ownView = 1;
        Instance owner;
        MonitorDrawable monitor(&owner);
        qel::MONITOR_ApplyCameraView(monitor, record);
        EXPECT_EQ(monitor.m_kind, c.monitorKind) << c.kind;
        EXPECT_EQ(monitor.m_definition.fieldOfView, c.expectedFieldOfView) << c.fieldOfView;
        EXPECT_EQ(monitor.m_definition.fadeFar, 400.0f);
        EXPECT_EQ(monitor.m_definition.strength, 0.5f);
        EXPECT_EQ(monitor.m_definition.cameraId, 21u);
        EXPECT_EQ(monitor.m_definition.displayId, 22u);
        EXPECT_TRUE(monitor.m_ownView);
    }
}

}  // namespace
