// The light pass of a render over the demo units: which lights reach the
// view, the entities each lights and which throw its shadow, the directional
// lights' walk and the sun shadow light, and the light cell walks' caches.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "datagen/level_writer.h"
#include "render/backend/pc_light.h"
#include "render/scene/drawable.h"
#include "render/scene/scene.h"
#include "render/scene/scene_block_fixture.h"
#include "render/scene/scene_cell.h"
#include "render/scene/scene_cell_group.h"
#include "render/scene/scene_entity.h"
#include "render/scene/scene_light.h"
#include "render/scene/scene_light_fixture.h"
#include "render/scene/scene_terrain_callback.h"
#include "render/scene/world_scene.h"

namespace {

using qel::PCRenderLight;
using qel::SceneCell;
using qel::SceneEntity;
using qel::SceneLight;
using qel::Vector4;

// Refuses the lights it is told to and remembers, at each question, which
// light the scene had made its sun shadow light.
class LightFilter final : public qel::ISceneTerrainCallback {
public:
    bool PrepareTerrainEntry(const qel::SceneTerrainQuery&, qel::TerrainDrawInfo&) override { return true; }
    bool AcceptTerrainEntry(const qel::SceneTerrainQuery&) override { return true; }
    bool PrepareLight(qel::ISceneLight* light) override {
        asked.push_back(light);
        sunAtAsk.push_back(world->m_sunShadowLight);
        for (qel::ISceneLight* r : refused)
            if (r == light) return false;
        return true;
    }
    qel::Scene* world = nullptr;
    std::vector<qel::ISceneLight*> refused;
    std::vector<qel::ISceneLight*> asked;
    std::vector<qel::IRenderLight*> sunAtAsk;
};

std::vector<SceneLight*> Lights(const SceneEntity* entity) {
    std::vector<SceneLight*> out;
    for (int32_t i = 0; i < entity->m_frameLights.count; ++i) out.push_back(entity->m_frameLights[i]);
    return out;
}

class LightPass : public WorldSceneTest {
protected:
    void SetUp() override {
        WorldSceneTest::SetUp();
        start = Add(datagen::DemoStartSceneBlock());
        corridor = Add(datagen::DemoCorridorSceneBlock());
        corridor->Translate(Vector4(0, 500, 0, 0));
        main = start->GetCell(0);
        side = start->GetCell(1);
    }
    void TearDown() override {
        world->SetTerrainCallback(nullptr);
        WorldSceneTest::TearDown();
    }
    // A light of the pass (lighting mode 2) unless `mode` says otherwise.
    SceneLight* Light(uint32_t kind, float x, float y, float z, float range, int32_t mode = 2) {
        resources.push_back(std::make_unique<RecordResource>(kind, range));
        SceneLight* light = world->CreateSceneLight(resources.back().get());
        light->SetLightingMode(mode);
        light->SetMatrix(At(x, y, z));
        return light;
    }
    // Gives the light a render light of its own, owned by it, that casts
    // shadows when asked.
    PCRenderLight* GiveRenderLight(SceneLight* light, bool shadows) {
        auto* render = new PCRenderLight(nullptr, nullptr);
        light->m_renderLightObject = render;
        light->m_renderLight = render;
        light->m_castsShadows = shadows ? 1 : 0;
        return render;
    }
    SceneEntity* Entity(float x, float y, float z, float radius, uint32_t drawFlags = qel::kDrawFlagLit,
                        LitBall** drawable = nullptr) {
        auto* ball = new LitBall(radius, drawFlags);
        if (drawable != nullptr) *drawable = ball;
        SceneEntity* entity = world->CreateEntity();
        entity->SetMatrix(At(x, y, z));
        entity->SetDrawable(ball);
        return entity;
    }
    void Render() { world->Render(FixedLightView(), nullptr, 0); }

    qel::SceneCellGroup* start = nullptr;
    qel::SceneCellGroup* corridor = nullptr;
    SceneCell* main = nullptr;
    SceneCell* side = nullptr;
    std::vector<std::unique_ptr<RecordResource>> resources;
};

TEST_F(LightPass, EachPassLightLightsTheEntitiesItReachesInViewOnceAndAnotherLightAgain) {
    SceneLight* a = Light(qel::kSceneLightPoint, 0, 0, 10, 100);
    SceneLight* b = Light(qel::kSceneLightPoint, 10, 0, 20, 100);
    SceneLight* far = Light(qel::kSceneLightPoint, 0, 0, -900, 50);
    SceneEntity* near = Entity(5, 0, 20, 2);
    SceneEntity* unlit = Entity(-5, 0, 20, 2, 0x20);
    for (int frame = 0; frame < 2; ++frame) {
        Render();
        EXPECT_EQ(Lights(near), (std::vector<SceneLight*>{a, b})) << "frame " << frame;
        EXPECT_TRUE(Lights(unlit).empty());
        EXPECT_TRUE(a->m_needed && b->m_needed);
        EXPECT_FALSE(far->m_visible) << "behind the camera";
        EXPECT_EQ(main->m_passLights.count, 2);
    }
}

TEST_F(LightPass, ATerrainCallbackIsAskedForEveryLightAndARefusedOneLightsNothing) {
    SceneLight* a = Light(qel::kSceneLightPoint, 0, 0, 10, 100);
    SceneLight* b = Light(qel::kSceneLightPoint, 10, 0, 20, 100);
    SceneEntity* near = Entity(5, 0, 20, 2);
    LightFilter filter;
    filter.world = world;
    filter.refused = {a};
    world->SetTerrainCallback(&filter);
    Render();
    EXPECT_EQ(filter.asked, (std::vector<qel::ISceneLight*>{a, b}));
    EXPECT_EQ(Lights(near), (std::vector<SceneLight*>{b}));
    EXPECT_EQ(main->m_passLights.count, 1) << "the refused light reached no cell";
}

TEST_F(LightPass, ALightThatReachesNoPartOfTheViewDropsWhatItsWalkQueued) {
    // A pass light standing in "side", which the camera never sees: its
    // bounds reach "main", so the camera walk lists it, but its walk finds no
    // way out of "side" (no portal, no link) and no view there.
    qel::SceneMultiCellItem item;
    item.terrain.box[0] = Vector4(10, 0, 0, 0);
    item.terrain.box[1] = Vector4(0, 10, 0, 0);
    item.terrain.box[2] = Vector4(0, 0, 10, 0);
    item.terrain.box[3] = Vector4(-115, 0, 120, 0);
    side->m_spanningObjects.Append(&item);
    SceneLight* light = Light(qel::kSceneLightPoint, -115, 0, 120, 1000);
    ASSERT_EQ(light->m_startCell, side);
    SceneEntity* near = Entity(5, 0, 20, 2);
    Render();
    EXPECT_TRUE(light->m_visible);
    EXPECT_FALSE(light->m_needed);
    EXPECT_EQ(item.litByLast, 1) << "the walk reached the item";
    // The pass dropped the entry its walk queued; the item keeps the light it
    // gathered, so the light-only draw of "side" queues it once more.
    EXPECT_EQ(item.frameLights.count, 1);
    EXPECT_EQ(item.queued, 1);
    EXPECT_TRUE(Lights(near).empty()) << "its walk never reached \"main\"";
    side->m_spanningObjects.Clear();
}

TEST_F(LightPass, AStaticLightLightsItsRecordsEntitiesOnceAndOnlyWhenAVisitedCellNeedsIt) {
    // Static lights walk from their cell when placed; the pass only takes
    // the entities of their records (lighting mode 2 ones) when needed.
    SceneLight* seen = Light(qel::kSceneLightPoint, 0, 0, 10, 100, 0);
    SceneLight* hidden = Light(qel::kSceneLightPoint, -115, 0, 120, 20, 0);
    SceneEntity* near = Entity(5, 0, 20, 2);
    SceneEntity* inSide = Entity(-115, 0, 125, 2);
    // The entity stands in the record's blocks twice over.
    const int32_t index = main->FindLightEntry(seen);
    ASSERT_GE(index, 0);
    qel::CellLightEntry& entry = main->m_lightTable[index];
    ASSERT_FALSE(entry.fullBlocks.IsEmpty() && entry.partialBlocks.IsEmpty());
    qel::DynArray<qel::SceneCellBlock*>& blocks = entry.fullBlocks.IsEmpty() ? entry.partialBlocks : entry.fullBlocks;
    blocks.Append(blocks[0]);
    Render();
    EXPECT_TRUE(seen->m_needed);
    EXPECT_EQ(Lights(near), (std::vector<SceneLight*>{seen})) << "linked once";
    EXPECT_FALSE(hidden->m_needed) << "no visited cell needs it";
    EXPECT_TRUE(Lights(inSide).empty());
    blocks.Resize(blocks.Count() - 1);
}

TEST_F(LightPass, ShadowCastersOutOfViewThrowTheShadowOnlyFromInsideTheLightsViewVolume) {
    // A point light behind the camera: between it and the view a caster
    // can shadow what the view sees; behind the light or far to its side
    // nothing it throws reaches the view.
    SceneLight* light = Light(qel::kSceneLightPoint, 0, 0, -100, 1000);
    PCRenderLight* render = GiveRenderLight(light, true);
    const uint32_t casts = qel::kDrawFlagLit | qel::kDrawFlagCastsShadows;
    LitBall *betweenDrawable = nullptr, *behindDrawable = nullptr, *asideDrawable = nullptr;
    SceneEntity* between = Entity(0, 0, -50, 2, casts, &betweenDrawable);
    SceneEntity* behind = Entity(0, 0, -300, 2, casts, &behindDrawable);
    SceneEntity* aside = Entity(600, 0, -50, 2, casts, &asideDrawable);
    SceneEntity* seen = Entity(5, 0, 20, 2, casts);
    Render();
    EXPECT_TRUE(light->m_needed);
    EXPECT_GT(light->m_viewVolume.AxisCount(), 0) << "rebuilt for the view";
    ASSERT_EQ(between->m_frameShadowLights.count, 1);
    EXPECT_EQ(between->m_frameShadowLights[0], render);
    EXPECT_EQ(betweenDrawable->draws, 1) << "drawn for the shadow, not seen";
    EXPECT_TRUE(Lights(between).empty()) << "not seen, so not lit";
    EXPECT_EQ(behind->m_frameShadowLights.count, 0);
    EXPECT_EQ(behindDrawable->draws, 0);
    EXPECT_EQ(aside->m_frameShadowLights.count, 0);
    EXPECT_EQ(asideDrawable->draws, 0);
    EXPECT_EQ(seen->m_frameShadowLights.count, 1) << "a seen caster is never culled";
    EXPECT_EQ(Lights(seen), (std::vector<SceneLight*>{light}));
}

TEST_F(LightPass, OnlyTheFirstDirectionalLightIsTheSunAndARouteToItsCellIsNeeded) {
    SceneLight* sun = Light(qel::kSceneLightDirectional, 0, 0, 0, 100);
    SceneLight* second = Light(qel::kSceneLightDirectional, 0, 0, 0, 100);
    SceneLight* lost = Light(qel::kSceneLightDirectional, -115, 0, 120, 100);
    GiveRenderLight(sun, false);
    GiveRenderLight(second, false);
    ASSERT_EQ(sun->m_startCell, main);
    ASSERT_EQ(lost->m_startCell, side);
    SceneEntity* near = Entity(5, 0, 20, 2);
    LightFilter filter;
    filter.world = world;
    world->SetTerrainCallback(&filter);
    Render();
    ASSERT_FALSE(filter.sunAtAsk.empty());
    EXPECT_EQ(filter.sunAtAsk[0], sun->m_renderLightObject);
    EXPECT_EQ(world->m_sunShadowLight, nullptr) << "forgotten when the render ends";
    EXPECT_TRUE(sun->m_needed && second->m_needed);
    EXPECT_FALSE(lost->m_needed) << "no route from the visited cells reaches \"side\"";
    EXPECT_EQ(Lights(near), (std::vector<SceneLight*>{sun, second}));
}

TEST_F(LightPass, PartlyCoveredEntitiesTakeEachLightOnceAndANewLightAfresh) {
    // The walk's caches by hand: one visit per light of the same cell.
    SceneLight* a = Light(qel::kSceneLightPoint, 0, 0, 10, 100);
    SceneLight* b = Light(qel::kSceneLightPoint, 10, 0, 20, 100);
    SceneEntity* near = Entity(5, 0, 20, 2);
    Render();  // leaves the pass's state behind: the entity seen, both lights reset
    qel::FrameArray<SceneEntity*> casters;
    qel::FrameArray<SceneCell*> cells;
    for (SceneLight* light : {a, a, b}) {
        const int32_t before = casters.count;
        main->VisitForLight(light, nullptr, casters, cells, nullptr);
        int32_t listed = 0;
        for (int32_t i = before; i < casters.count; ++i) listed += casters[i] == near;
        EXPECT_EQ(listed, light == a && before != 0 ? 0 : 1) << "light " << (light == a ? "a" : "b");
    }
    EXPECT_EQ(main->m_mark, 0) << "unmarked when the visit ends";
}

TEST_F(LightPass, ALightOfCellModeTwoNeverLeavesItsStartCell) {
    // A light in "main" just before the portal; the demo square's place in
    // the corridor beyond it.
    struct Case {
        uint32_t mode;
        bool reachesCorridor;
    } cases[] = {{qel::kLightCellModeFree, true}, {qel::kLightCellModeStartCell, false}};
    SceneEntity* beyond = Entity(15, 0, 60, 5);
    for (const Case& c : cases) {
        SceneLight* light = Light(qel::kSceneLightPoint, 0, 0, 30, 100);
        light->SetCellMode(c.mode);
        light->Relink(true);
        ASSERT_EQ(light->m_startCell, main);
        Render();
        EXPECT_EQ(Lights(beyond).size(), c.reachesCorridor ? 1u : 0u) << "mode " << c.mode;
        light->Release();
    }
}

TEST_F(LightPass, AnEntityTakesAtMostItsRoomOfLights) {
    SceneEntity* near = Entity(5, 0, 20, 2);
    std::vector<SceneLight*> lights;
    for (int i = 0; i < qel::Scene::kMaxEntityLights + 5; ++i)
        lights.push_back(Light(qel::kSceneLightPoint, 0, 0, 10 + 0.01f * static_cast<float>(i), 100));
    Render();
    ASSERT_EQ(near->m_frameLights.count, qel::Scene::kMaxEntityLights);
    EXPECT_EQ(near->m_frameLights[qel::Scene::kMaxEntityLights - 1], lights[qel::Scene::kMaxEntityLights - 1])
        << "the first ones in pass order are kept";
}

// The local light walk on hand-made cells, outside a render.
class LightWalk : public WorldSceneTest {
protected:
    SceneLight* Light(float x, float y, float z, float range) {
        resources.push_back(std::make_unique<RecordResource>(qel::kSceneLightPoint, range));
        SceneLight* light = world->CreateSceneLight(resources.back().get());
        light->SetMatrix(At(x, y, z));
        return light;
    }
    // Walks the light from its start cell in a fresh pass; the cells it
    // reached.
    std::vector<SceneCell*> Walk(SceneLight* light) {
        world->m_frameHeap.Reset();
        ++world->m_renderPass;
        light->ResetForPass(world->m_renderPass);
        qel::FrameArray<SceneEntity*> casters;
        qel::FrameArray<SceneCell*> cells;
        light->m_startCell->VisitForLight(light, nullptr, casters, cells, nullptr);
        std::vector<SceneCell*> out;
        for (int32_t i = 0; i < cells.count; ++i) out.push_back(cells[i]);
        return out;
    }
    std::vector<std::unique_ptr<RecordResource>> resources;
};

TEST_F(LightWalk, ALightOnAPortalsPlanePassesOnlyIntoItsSecondCell) {
    // Group a: a0 [0, 10] with portals at x = 8 into a1 and into group b's
    // cell, which holds every point below x = 20.
    datagen::SceneBlockSpec spec = RowOfCells(2, true, 0.0f, "a");
    datagen::ScenePortalSpec toB = PortalAtX(8.0f, true);
    toB.targetName = "b:xc0";
    spec.cells[0].portals = {PortalAtX(8.0f, true, 1), toB};
    qel::SceneCellGroup* a = Add(spec);
    qel::SceneCellGroup* b = Add(RowOfCells(1, true, 10.0f, "b"));
    struct Case {
        const char* what;
        float x;
        std::vector<SceneCell*> reached;
    } cases[] = {{"on the plane", 8.0f, {a->GetCell(0), b->GetCell(0)}},
                 {"in front of it", 7.9f, {a->GetCell(0), a->GetCell(1), b->GetCell(0)}}};
    for (const Case& c : cases) {
        SceneLight* light = Light(c.x, 5, 5, 3);
        ASSERT_EQ(light->m_startCell, a->GetCell(0)) << c.what;
        ASSERT_EQ(light->m_secondCell, b->GetCell(0)) << c.what;
        std::vector<SceneCell*> reached = Walk(light);
        std::sort(reached.begin(), reached.end());
        std::vector<SceneCell*> expected = c.reached;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(reached, expected) << c.what;
        light->Release();
    }
}

TEST_F(LightWalk, TheExteriorCellIsWalkedOnFromOnlyWhenTheLightStartsThere) {
    // c0 - exterior - c1, linked; the light's reach covers all three.
    qel::SceneCellGroup* row = Add(RowOfCells(2, true));
    SceneCell* c0 = row->GetCell(0);
    SceneCell* c1 = row->GetCell(1);
    SceneCell* exterior = qel::SCENE_GetExteriorCell(world);
    ASSERT_NE(exterior, nullptr);
    c0->UpdateLink(exterior, true);
    exterior->UpdateLink(c1, true);
    SceneLight* light = Light(5, 5, 5, 1000);
    struct Case {
        const char* what;
        SceneCell* start;
        bool reachesC1;
    } cases[] = {{"from a cell of the unit", c0, false}, {"from the exterior cell", exterior, true}};
    for (const Case& c : cases) {
        light->m_startCell = c.start;
        std::vector<SceneCell*> reached = Walk(light);
        EXPECT_EQ(std::count(reached.begin(), reached.end(), exterior), 1) << c.what;
        EXPECT_EQ(std::count(reached.begin(), reached.end(), c1), c.reachesC1 ? 1 : 0) << c.what;
    }
    c0->UpdateLink(exterior, false);
    exterior->UpdateLink(c1, false);
}

}  // namespace
