// Rendering a view of the scene: the view start, the camera walk through
// portals, the drawing of the entities it found with their lights, split
// masks and ambient probes, and the light-free PrepareView.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "render/backend/render_device.h"
#include "render/scene/drawable.h"
#include "render/scene/occlusion_tree.h"
#include "render/scene/recording_device.h"
#include "render/scene/scene.h"
#include "render/scene/scene_block_fixture.h"
#include "render/scene/scene_light_fixture.h"
#include "render/scene/scene_cell.h"
#include "render/scene/scene_cell_group.h"
#include "render/scene/scene_entity.h"
#include "render/scene/scene_light.h"
#include "render/scene/view_traversal.h"
#include "render/scene/world_scene.h"

namespace {

using qel::PCRenderLight;
using qel::Scene;
using qel::SceneCell;
using qel::SceneCellGroup;
using qel::SceneEntity;
using qel::Vector3;
using qel::Vector4;

// A sphere-bounded drawable that counts its draws.
class CountingDrawable final : public qel::IDrawable {
public:
    CountingDrawable(float radius, uint32_t drawFlags, uint32_t viewMask = 0)
        : radius(radius), drawFlags(drawFlags), viewMask(viewMask) {}
    void Release() override { delete this; }
    bool GetBoundingSphere(Vector4& c, float& r) override {
        c = Vector4(0, 0, 0, 0);
        r = radius;
        return true;
    }
    bool GetBoundingBox(Vector4&, Vector4&) override { return false; }
    uint32_t GetDrawFlags() override { return drawFlags; }
    uint32_t GetLightMask() override { return 1; }
    uint32_t GetViewMask() override { return viewMask; }
    void Draw(const qel::Matrix4&, int32_t flag) override {
        ++draws;
        lastFlag = flag;
    }
    float radius;
    uint32_t drawFlags;
    uint32_t viewMask;
    int draws = 0;
    int32_t lastFlag = 0;
};

qel::Matrix4 Translation(float x, float y, float z) {
    qel::Matrix4 m;
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

// The render layer's fixed view: the camera at `eye` looking along +z.
qel::RenderViewDesc FixedView(float x = 0, float y = 0, float z = 0) {
    qel::RenderViewDesc view;
    view.fieldOfView = 1.0471976f;
    view.aspect = 4.0f / 3.0f;
    view.nearPlane = 1.0f;
    view.farPlane = 10000.0f;
    view.camera = Translation(x, y, z);
    return view;
}

// A view from `eye` along +x (right -z, up +y).
qel::RenderViewDesc AlongX(float x, float y, float z) {
    qel::RenderViewDesc view = FixedView();
    view.camera.m[0][0] = 0, view.camera.m[0][2] = -1;
    view.camera.m[2][0] = 1, view.camera.m[2][2] = 0;
    view.camera.m[3][0] = x, view.camera.m[3][1] = y, view.camera.m[3][2] = z;
    return view;
}

// A square portal in the plane x = 10 facing -x (into a cell at x < 10),
// spanning y in [y0, y1] and z in [z0, z1], wound clockwise as seen from
// the side it faces.
datagen::ScenePortalSpec PortalAtTen(int32_t target, float y0, float y1, float z0, float z1) {
    datagen::ScenePortalSpec portal;
    portal.plane = {-1.0f, 0.0f, 0.0f, -10.0f};
    portal.vertices = {{10, y0, z0}, {10, y0, z1}, {10, y1, z1}, {10, y1, z0}};
    portal.targetCell = target;
    return portal;
}

class SceneRender : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SCENE_InitWorldScene({}));
        world = SCENE_GetWorldScene();
        world->m_renderDevice = &device;
    }
    void TearDown() override {
        world->m_renderDevice = nullptr;
        DestroyScene();
        blocks.clear();
    }
    SceneCellGroup* Add(const datagen::SceneBlockSpec& spec) {
        blocks.push_back(std::make_unique<SceneBlockFixture>(spec));
        return world->AddCellGroup(blocks.back()->Data());
    }
    CountingDrawable* Place(float x, float y, float z, float radius, uint32_t drawFlags = 0x40) {
        auto* drawable = new CountingDrawable(radius, drawFlags);
        SceneEntity* entity = world->CreateEntity();
        entity->SetMatrix(Translation(x, y, z));
        entity->SetDrawable(drawable);
        return drawable;
    }
    // The demo units as the game loads them.
    void AddDemoUnits() {
        start = Add(datagen::DemoStartSceneBlock());
        corridor = Add(datagen::DemoCorridorSceneBlock());
        corridor->Translate(Vector4(0, 500, 0, 0));
    }

    RecordingDevice device;
    Scene* world = nullptr;
    SceneCellGroup* start = nullptr;
    SceneCellGroup* corridor = nullptr;
    std::vector<std::unique_ptr<SceneBlockFixture>> blocks;
};

TEST_F(SceneRender, FromMainTheCorridorIsSeenThroughThePortalAndTheSideNever) {
    AddDemoUnits();
    CountingDrawable* inCorridor = Place(15, 0, 60, 5);   // where the demo square stands
    CountingDrawable* inSide = Place(-80, 0, 120, 5);
    CountingDrawable* inMain = Place(5, 0, 20, 2);
    for (int frame = 0; frame < 3; ++frame) world->Render(FixedView(), nullptr, 0);
    EXPECT_EQ(inCorridor->draws, 3) << "once per render";
    EXPECT_EQ(inSide->draws, 0);
    EXPECT_EQ(inMain->draws, 3);
    EXPECT_EQ(world->RenderCount(), 3u);
    EXPECT_EQ(world->EntitiesDrawn(), 6u);
    EXPECT_EQ(world->m_lastStartCell, start->GetCell(0));

    // With the portal closed the corridor goes too.
    start->GetCell(0)->m_portals[0].open = 0;
    world->Render(FixedView(), nullptr, 0);
    EXPECT_EQ(inCorridor->draws, 3);
    EXPECT_EQ(inMain->draws, 4);

    // After a render its frame lists are empty and a reflection plane set
    // for it is off again.
    qel::RenderViewDesc mirror = FixedView();
    mirror.clipPlane[2] = 1.0f;
    mirror.clipPlane[3] = 1000.0f;
    world->SetReflectionPlane(mirror, nullptr, nullptr, nullptr);
    ASSERT_TRUE(world->m_reflectionPlaneActive);
    world->Render(FixedView(), nullptr, 0);
    EXPECT_EQ(world->m_frameEntities.count, 0);
    EXPECT_EQ(world->m_frameLights.count, 0);
    EXPECT_EQ(world->m_frameDynamicDrawables.count, 0);
    EXPECT_FALSE(world->m_reflectionPlaneActive);
    EXPECT_FALSE(world->m_rendering);
}

TEST_F(SceneRender, TheViewStartFindsItsStartCellOrFallsBack) {
    // A row of two cells along x whose partition leaves the space around
    // them to no cell, and the corridor unit where it was written (nowhere
    // near the row).
    datagen::SceneBlockSpec spec = RowOfCells(2, false);
    spec.bsp = datagen::BoxBsp({{0, 0, 0, 10, 10, 10}, {10, 0, 0, 20, 10, 10}});
    SceneCellGroup* row = Add(spec);
    corridor = Add(datagen::DemoCorridorSceneBlock());
    SceneCell* c0 = row->GetCell(0);
    SceneCell* c1 = row->GetCell(1);
    SceneCell* root = world->GetCellGroup(0)->GetCell(0);
    auto startFrom = [&](const qel::RenderViewDesc& view, SceneCell* const* cells, int32_t count) {
        world->m_view = view;
        qel::ViewTraversal traversal;
        traversal.startCells = cells;
        traversal.startCount = count;
        EXPECT_TRUE(world->StartView(traversal));
        EXPECT_NE(traversal.tree, nullptr);
        return traversal;
    };

    // A caller's start cells win, and the last start cell stays.
    qel::ViewTraversal t = startFrom(FixedView(5, 5, 5), &c1, 1);
    EXPECT_EQ(t.startCell, c1);
    EXPECT_EQ(world->m_lastStartCell, nullptr);

    // An eye in no cell: the root cell, then the last start cell.
    t = startFrom(FixedView(90000, 0, 0), nullptr, 0);
    EXPECT_EQ(t.startCell, root);
    EXPECT_TRUE(t.fallbackUsed);
    t = startFrom(FixedView(5, 5, 5), nullptr, 0);
    EXPECT_EQ(t.startCell, c0);
    EXPECT_FALSE(t.fallbackUsed);
    EXPECT_EQ(world->m_lastStartCell, c0);
    t = startFrom(FixedView(90000, 0, 0), nullptr, 0);
    EXPECT_EQ(t.startCell, c0);
    EXPECT_TRUE(t.fallbackUsed);

    // A current group that finds nothing falls back although the row holds the eye.
    world->SetCurrentCellGroup(corridor);
    world->m_lastStartCell = c1;
    t = startFrom(FixedView(5, 5, 5), nullptr, 0);
    EXPECT_EQ(t.startCell, c1);
    EXPECT_TRUE(t.fallbackUsed);
    // A current group without a partition starts from its first cell.
    world->SetCurrentCellGroup(world->GetCellGroup(1));
    t = startFrom(FixedView(5, 5, 5), nullptr, 0);
    EXPECT_EQ(t.startCell, world->GetCellGroup(1)->GetCell(0));
    world->SetCurrentCellGroup(nullptr);

    // The widening is applied to each render's own copy.
    world->Render(FixedView(), nullptr, 0);
    world->Render(FixedView(), nullptr, 0);
    EXPECT_FLOAT_EQ(world->m_view.fieldOfView, 1.0471976f * 1.05f);
}

TEST_F(SceneRender, AClipPlaneThatLeavesNothingOfTheViewRejectsIt) {
    // An orthographic view whose eight corners all lie at z = 100.
    struct Case {
        const char* what;
        float plane[4];
        bool keeps;
    } cases[] = {{"behind the camera", {0, 0, 1, 0}, true},
                 {"facing away", {0, 0, -1, 0}, false},
                 {"every corner exactly on it", {0, 0, -1, 100}, false},
                 {"just beyond the corners, facing them", {0, 0, -1, 100.5f}, true}};
    for (const Case& c : cases) {
        qel::RenderViewDesc view;
        view.fieldOfView = 0.0f;
        view.nearPlane = 100.0f;
        view.farPlane = 100.0f;
        view.clipPlaneEnabled = 1;
        std::memcpy(view.clipPlane, c.plane, sizeof c.plane);
        world->m_view = view;
        qel::ViewTraversal traversal;
        EXPECT_EQ(world->StartView(traversal), c.keeps) << c.what;
        if (!c.keeps) EXPECT_EQ(traversal.tree, nullptr) << c.what;
    }
}

// c0 holds the eye; portals at x = 10 lead to c1 and c2 in the given order.
class PortalRuns : public SceneRender {
protected:
    void Build(const std::vector<int32_t>& targets) {
        datagen::SceneBlockSpec spec = RowOfCells(3, true, 0.0f, "runs");
        const float step = 4.0f / static_cast<float>(targets.size());
        for (size_t i = 0; i < targets.size(); ++i) {
            const float z0 = 3.0f + step * static_cast<float>(i);
            spec.cells[0].portals.push_back(PortalAtTen(targets[i], 3.0f, 7.0f, z0, z0 + step));
        }
        group = Add(spec);
    }
    int Visits(int cell) { return group->GetCell(cell)->m_frameQueries.count; }
    void RenderFrom(float x) {
        SceneCell* c0 = group->GetCell(0);
        world->Render(AlongX(x, 5, 5), &c0, 1);
    }
    SceneCellGroup* group = nullptr;
};

TEST_F(PortalRuns, ARunOfPortalsToOneNeighbourIsOneVisit) {
    Build({1, 1});
    CountingDrawable* ahead = Place(15, 5, 5, 1);
    CountingDrawable* aside = Place(15, 9, -20, 1);
    RenderFrom(5);
    EXPECT_EQ(Visits(1), 1);
    EXPECT_EQ(Visits(2), 0);
    EXPECT_EQ(ahead->draws, 1) << "seen through the portals";
    EXPECT_EQ(aside->draws, 0) << "in the view, but not through the portals";
}

TEST_F(PortalRuns, PortalsToOneNeighbourSeparatedByAnotherTargetAreTwoVisits) {
    Build({1, 2, 1});
    RenderFrom(5);
    EXPECT_EQ(Visits(1), 2);
    EXPECT_EQ(Visits(2), 1);
}

TEST_F(PortalRuns, AnEyeExactlyAtTheMarginDoesNotTakeThePortal) {
    Build({1});
    qel::CellPortal& portal = group->GetCell(0)->m_portals[0];
    // n.eye - w for an eye at x = 0: -w.
    portal.plane = Vector4(-1, 0, 0, -0.0001f);
    RenderFrom(0);
    EXPECT_EQ(Visits(1), 0);
    portal.plane = Vector4(-1, 0, 0, -0.0002f);
    RenderFrom(0);
    EXPECT_EQ(Visits(1), 1);
}

TEST_F(PortalRuns, AFrameHeapWithoutRoomForAClipTreeVisitsWithTheCurrentTree) {
    Build({1});
    CountingDrawable* behind = Place(15, 5, 5, 1);
    SceneCell* c0 = group->GetCell(0);
    world->Render(AlongX(5, 5, 5), &c0, 1);
    ASSERT_EQ(behind->draws, 1);
    // Starve the heap at the walk: a visit that cannot copy or clip a tree
    // still sees what lies behind the portal.
    // The view's tree takes its nodes from the frame heap, as a render's does.
    world->m_frameHeap.Reset();
    qel::OcclusionTree tree(&world->m_frameAllocator);
    tree.BuildFromView(AlongX(5, 5, 5));
    while (world->m_frameHeap.Alloc(16) != nullptr) {
    }
    qel::CellWalkLists walk;
    walk.eye = Vector4(5, 5, 5, 0);
    walk.frameEntities = &world->m_frameEntities;
    walk.frameLights = &world->m_frameLights;
    qel::FrameArray<SceneCell*> visited;
    walk.visitedCells = &visited;
    ++world->m_renderPass;
    world->m_frameEntities.Forget();
    c0->WalkPortals(walk, &tree);
    EXPECT_EQ(group->GetCell(1)->m_visitStamp, world->m_renderPass) << "the target was visited";
    EXPECT_EQ(world->m_frameEntities.count, 0) << "no room to list it, and nothing written through null";
    world->m_frameHeap.Reset();
}

TEST_F(PortalRuns, AnItemsTreeCopyThatCannotBeMadeIsNotListed) {
    Build({1});
    SceneCell* c0 = group->GetCell(0);
    qel::SceneMultiCellItem item;
    item.terrain.box[3] = Vector4(5, 5, 5, 0);
    c0->m_spanningObjects.Append(&item);
    world->m_frameHeap.Reset();
    qel::OcclusionTree tree(&world->m_frameAllocator);
    tree.BuildFromView(AlongX(1, 5, 5));
    qel::CellWalkLists walk;
    walk.eye = Vector4(1, 5, 5, 0);
    walk.frameEntities = &world->m_frameEntities;
    walk.frameLights = &world->m_frameLights;
    qel::FrameArray<SceneCell*> visited;
    walk.visitedCells = &visited;
    auto visit = [&] {
        ++world->m_renderPass;
        world->m_frameEntities.Forget();
        world->m_frameDynamicDrawables.Forget();
        c0->VisitForView(walk, &tree, nullptr);
    };
    visit();
    EXPECT_EQ(item.trees.count, 1);
    EXPECT_EQ(item.visible, 1);
    EXPECT_EQ(world->m_frameDynamicDrawables.count, 1);
    while (world->m_frameHeap.Alloc(16) != nullptr) {
    }
    visit();
    EXPECT_EQ(item.trees.count, 0) << "no copy, nothing listed";
    EXPECT_EQ(item.visible, 1) << "still seen";
    EXPECT_EQ(item.handled, 0);
    world->m_frameHeap.Reset();
    world->m_frameDynamicDrawables.Forget();
    c0->m_spanningObjects.Clear();
}

// A cell drawn for its lights only queues an overlapping item that a light
// reached in this pass, even when its terrain lists no light of its own;
// an item no light reached stays off the queue.
TEST_F(PortalRuns, ALightOnlyDrawQueuesAnItemLitThisPass) {
    Build({1});
    SceneCell* c0 = group->GetCell(0);
    qel::SceneMultiCellItem unlit, lit;
    c0->m_spanningObjects.Append(&unlit);
    c0->m_spanningObjects.Append(&lit);
    world->m_frameHeap.Reset();
    world->m_frameDynamicDrawables.Forget();
    ++world->m_renderPass;
    lit.ResetForPass(world->m_renderPass);
    SceneLight* light = world->CreateSceneLight(nullptr);
    ASSERT_TRUE(lit.frameLights.Append(world->m_frameAllocator, light));
    c0->Draw(nullptr, nullptr, nullptr, true);
    EXPECT_EQ(unlit.queued, 0);
    EXPECT_EQ(lit.queued, 1);
    ASSERT_EQ(world->m_frameDynamicDrawables.count, 1);
    EXPECT_EQ(world->m_frameDynamicDrawables[0], &lit);
    world->m_frameDynamicDrawables.Forget();
    world->m_frameHeap.Reset();
    c0->m_spanningObjects.Clear();
    light->Release();
}

TEST_F(SceneRender, SplitMasksFollowTheRectanglesStrictly) {
    SceneEntity* entity = world->CreateEntity();
    entity->SetDrawable(new CountingDrawable(2, 0x01));
    int stand = 0;
    world->m_sunShadowLight = reinterpret_cast<qel::IRenderLight*>(&stand);
    world->m_sunShadowData[0] = Vector4(1, 0, 0, 0);
    world->m_sunShadowData[1] = Vector4(0, 1, 0, 0);
    world->m_sunShadowData[2] = Vector4(0, 10, 0, 10);
    world->m_sunShadowData[3] = Vector4(10, 20, 0, 10);
    world->m_sunShadowData[4] = Vector4(0, 10, 10, 20);
    world->m_sunShadowData[5] = Vector4(100, 110, 100, 110);
    struct Case {
        const char* what;
        float x, y;
        uint32_t mask;
    } cases[] = {{"across the edge of 0 and 1", 10, 5, 3},
                 {"touching 0's edge exactly", 12, 5, 2},
                 {"in the corner of 0, 1 and 2", 10, 10, 7},
                 {"in none", 50, 50, 0}};
    for (const Case& c : cases) {
        entity->m_bounds.kind = qel::kCullingVolumeSphere;
        entity->m_bounds.rows[0] = Vector3(c.x, c.y, 0, 2);
        EXPECT_EQ(world->SunShadowSplitMask(*entity), c.mask) << c.what;
    }
    entity->m_bounds.kind = qel::kCullingVolumeCapsule;
    EXPECT_EQ(world->SunShadowSplitMask(*entity), 15u) << "neither a sphere nor a box";
    world->m_sunShadowLight = nullptr;
    EXPECT_EQ(world->SunShadowSplitMask(*entity), 0u) << "no sun shadow light";
}

TEST_F(SceneRender, SubmissionHandsLitEntitiesTheirPassLightsAndDrawsUnlitOnesWithout) {
    AddDemoUnits();
    // A light of the pass in "main" with a render light of its own.
    RecordResource resource(qel::kSceneLightPoint, 100.0f);
    qel::SceneLight* light = world->CreateSceneLight(&resource);
    PCRenderLight render(nullptr, nullptr);
    light->m_renderLight = &render;
    light->SetMatrix(At(0, 0, 25));
    CountingDrawable* lit = Place(5, 0, 20, 2, 0x40);
    CountingDrawable* unlit = Place(-5, 0, 20, 2, 0x20);
    world->Render(FixedView(), nullptr, 0);
    ASSERT_EQ(device.sets.size(), 2u);
    EXPECT_EQ(lit->draws, 1);
    EXPECT_EQ(lit->lastFlag, 1);
    EXPECT_EQ(unlit->draws, 1);
    const auto& first = device.sets[0];
    const auto& second = device.sets[1];
    const auto& litSet = first.lights.empty() ? second : first;
    const auto& unlitSet = first.lights.empty() ? first : second;
    EXPECT_EQ(litSet.lights, (std::vector<PCRenderLight*>{&render}));
    EXPECT_TRUE(litSet.shadows.empty()) << "the light casts no shadows";
    EXPECT_TRUE(litSet.visible);
    EXPECT_TRUE(unlitSet.lights.empty());
    EXPECT_EQ(litSet.split, 0u);
    EXPECT_FALSE(litSet.keeps);
    light->m_renderLight = nullptr;
    light->Release();
}

TEST_F(SceneRender, EntitiesThatAskForAProbeGetOneAtTheirBoundsCentre) {
    AddDemoUnits();
    qel::CellAmbientProbe probe;
    for (auto& c : probe.rgb) c[0] = c[1] = c[2] = 0.5f;
    start->GetCell(0)->m_ambientProbe = &probe;
    Place(5, 0, 20, 2, 0xC0);
    Place(-5, 0, 20, 2, 0x40);
    world->Render(FixedView(), nullptr, 0);
    // Only the entity that asked ("main" holds no terrain, so its drawing
    // stops before its probe): "main"'s probe, weighed with the corridor's
    // (none) behind the portal 20 ahead of the entity.
    ASSERT_EQ(device.probes.size(), 1u);
    EXPECT_FLOAT_EQ(device.probes[0][0], 0.5f / (1.0f + (1.0f - 20.0f / 1000.0f)));
    EXPECT_EQ(device.probes[0][3], 0.0f);
}

TEST_F(SceneRender, AnActiveReflectionPlaneTellsWhichEntitiesReachItsKeptSide) {
    // The clip plane z = 10 facing +z: what lies wholly below it is beyond.
    qel::RenderViewDesc mirror = FixedView();
    mirror.clipPlaneEnabled = 1;
    const float plane[4] = {0, 0, 1, -10};
    std::memcpy(mirror.clipPlane, plane, sizeof plane);
    struct Case {
        const char* what;
        uint32_t kind;
        float z;
        uint32_t flags;
        bool keeps;
    } cases[] = {{"a sphere above the plane", qel::kCullingVolumeSphere, 20, 0x02, true},
                 {"a sphere across it", qel::kCullingVolumeSphere, 9, 0x02, true},
                 {"a sphere wholly below it", qel::kCullingVolumeSphere, 5, 0x02, false},
                 {"an empty volume", qel::kCullingVolumeEmpty, 5, 0x02, true},
                 {"an unbounded volume", qel::kCullingVolumeUnbounded, 20, 0x02, false},
                 {"without the entity's flag", qel::kCullingVolumeSphere, 20, 0x00, false}};
    SceneEntity* entity = world->CreateEntity();
    entity->SetDrawable(new CountingDrawable(2, 0x40));
    for (const Case& c : cases) {
        device.sets.clear();
        world->SetReflectionPlane(mirror, nullptr, nullptr, nullptr);
        entity->SetFlags(c.flags, 0x02);
        entity->m_bounds.kind = c.kind;
        entity->m_bounds.rows[0] = Vector3(0, 0, c.z, 2);
        world->m_frameEntities.Forget();
        ASSERT_TRUE(world->m_frameEntities.Append(world->m_frameAllocator, entity));
        world->SubmitEntities();
        ASSERT_EQ(device.sets.size(), 1u) << c.what;
        EXPECT_EQ(device.sets[0].keeps, c.keeps) << c.what;
    }
    world->m_frameEntities.Forget();
    world->m_reflectionPlaneActive = false;
}

TEST_F(SceneRender, ALightListPastItsRoomIsCut) {
    AddDemoUnits();
    std::vector<int> stands(200);
    std::vector<PCRenderLight*> many;
    for (int& s : stands) many.push_back(reinterpret_cast<PCRenderLight*>(&s));
    SceneEntity* entity = world->CreateEntity();
    entity->SetMatrix(Translation(5, 0, 20));
    entity->SetDrawable(new CountingDrawable(2, 0x40));
    // Frame lights the light pass would give, more than a list holds.
    std::vector<qel::SceneLight*> lightEntities;
    for (int i = 0; i < 150; ++i) {
        qel::SceneLight* light = world->CreateSceneLight(nullptr);
        light->m_renderLight = many[static_cast<size_t>(i)];
        lightEntities.push_back(light);
    }
    // Submit by hand: the walk does not fill an entity's frame lights.
    world->m_frameEntities.Forget();
    ASSERT_TRUE(world->m_frameEntities.Append(world->m_frameAllocator, entity));
    entity->m_frameBits |= qel::kEntityFrameVisible;
    for (qel::SceneLight* light : lightEntities)
        ASSERT_TRUE(entity->m_frameLights.Append(world->m_frameAllocator, light));
    world->SubmitEntities();
    ASSERT_EQ(device.sets.size(), 1u);
    EXPECT_EQ(device.sets[0].lights.size(), static_cast<size_t>(Scene::kMaxEntityLights));
    EXPECT_EQ(device.sets[0].lights[0], many[0]);
    world->m_frameEntities.Forget();
    entity->m_frameLights.Forget();
}

TEST_F(SceneRender, PrepareViewDrawsWhatTheViewTouchesButNotDisabledOrFilteredEntities) {
    CountingDrawable* seen = Place(0, 0, 50, 2);
    CountingDrawable* behind = Place(0, 0, -50, 2);
    CountingDrawable* disabled = Place(0, 5, 50, 2);
    world->m_entities[world->m_entities.Count() - 1]->SetEnabled(false);
    auto* filtered = new CountingDrawable(2, 0x40, 1);
    SceneEntity* masked = world->CreateEntity();
    masked->SetMatrix(Translation(0, -5, 50));
    masked->SetDrawable(filtered);
    world->SetViewMaskC(1);
    world->SetViewMaskD(0);
    world->PrepareView(FixedView());
    EXPECT_EQ(seen->draws, 1);
    EXPECT_EQ(behind->draws, 0);
    EXPECT_EQ(disabled->draws, 0);
    EXPECT_EQ(filtered->draws, 0);
    ASSERT_EQ(device.sets.size(), 1u);
    EXPECT_TRUE(device.sets[0].lights.empty());
    EXPECT_EQ(device.sets[0].split, 0xFFFFFFFFu);
    EXPECT_EQ(world->EntitiesDrawn(), 0u) << "only renders count";
}

}  // namespace
