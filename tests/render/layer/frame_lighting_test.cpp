// The frame's lighting: unit lights switched and faded by the camera's
// distance, the key light, the players' shader constants, the scene colour
// fades, the light-set curve and the cinematic light overrides, on a unit
// the data builder writes and the streaming code puts in the world scene.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "core/math/matrix.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/loaded_section.h"
#include "data/res/dtp_data_section.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "data/stream/unit_scene.h"
#include "datagen/level_writer.h"
#include "instance/record/instance.h"
#include "render/backend/formats/environment_format.h"
#include "render/layer/demo_render_items.h"
#include "render/layer/frame_lighting.h"
#include "render/layer/render_view.h"
#include "render/layer/screen_colour.h"
#include "render/scene/scene_block_fixture.h"
#include "render/scene/scene_light.h"
#include "render/scene/scene_light_fixture.h"
#include "render/scene/world_scene.h"
#include "support/refusing_allocator.h"

namespace {

// ---- Unit light fade and light distance ------------------------------------

LevelUnitLight FadingLight(float range, float width) {
    LevelUnitLight record = datagen::DemoDirectionalUnitLight(0);
    record.kind = 0;
    record.distanceFade = 1;
    record.range = range;
    record.fadeWidth = width;
    return record;
}

TEST(UnitLightFade, TheLightFadesOverItsWidthInsideRangePlusWidthLessE) {
    // Range 100, width 50: E = 25, outer 125, inner 75.
    struct Case {
        const char* what;
        float distance;
        bool on;
        float fade;
    } cases[] = {
        {"inside the inner distance", 60.0f, true, 1.0f},
        {"at the inner distance", 75.0f, true, 1.0f},
        {"half way through the width", 100.0f, true, 0.5f},
        {"just inside the outer distance", 124.0f, true, 0.02f},
        {"at the outer distance", 125.0f, false, 1.0f},
    };
    const LevelUnitLight record = FadingLight(100.0f, 50.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UnitLightState state = UnitLightStateAt(record, false, false, c.distance);
        EXPECT_EQ(state.on, c.on);
        EXPECT_EQ(state.lit, c.on);
        EXPECT_NEAR(state.fade, c.fade, 1e-5f);
    }
    // E is the smaller of range x 0.3 and width x 0.5: range 10, width 50
    // gives E = 3, outer 57, inner 7.
    EXPECT_NEAR(UnitLightStateAt(FadingLight(10.0f, 50.0f), false, false, 32.0f).fade, 0.5f, 1e-5f);
}

TEST(UnitLightFade, HiddenUnitsExcludedAndDisabledRecordsStayOff) {
    LevelUnitLight record = FadingLight(100.0f, 50.0f);
    record.distanceFade = 0;
    EXPECT_TRUE(UnitLightStateAt(record, false, false, 1e6f).on) << "no distance fade: on at any distance";
    EXPECT_FALSE(UnitLightStateAt(record, true, false, 0.0f).on) << "unit hidden";
    record.enabledAlternate = 0;
    EXPECT_TRUE(UnitLightStateAt(record, false, false, 0.0f).on);
    EXPECT_FALSE(UnitLightStateAt(record, false, true, 0.0f).on) << "off in the alternate lighting";
    record.excluded = 1;
    EXPECT_FALSE(UnitLightStateAt(record, false, false, 0.0f).lit) << "excluded";
}

TEST(LightDistance, MeasuresToTheLightsShapeByItsResourceKind) {
    ASSERT_TRUE(SCENE_InitWorldScene({}));
    qel::Scene* world = SCENE_GetWorldScene();
    RecordResource sphere(qel::kLightOmni, 1000.0f, 0.0f, 10.0f);
    RecordResource spot(qel::kLightSpot, 100.0f, 1.0f, 20.0f);
    RecordResource sun(qel::kLightDirectional, 100.0f, 0.0f, 20.0f);
    RecordResource other(7, 100.0f, 0.0f, 20.0f);
    struct Case {
        const char* what;
        qel::ILightResource* resource;
        qel::Vector3 point;
        float distance;
    } cases[] = {
        {"sphere: from its surface", &sphere, {30, 0, 0}, 20.0f},
        {"inside the sphere", &sphere, {5, 0, 0}, 0.0f},
        {"no resource: a point", nullptr, {30, 40, 0}, 50.0f},
        // The spot's axis runs 100 along z from the light; at s = 0.5 the
        // shape is 20 x 0.5 x 0.5 = 5 wide.
        {"beside the spot's axis", &spot, {30, 0, 50}, 25.0f},
        {"behind the spot", &spot, {0, 0, -40}, 40.0f},
        {"directional", &sun, {500, 0, 0}, 0.0f},
        {"other kinds: the radius", &other, {500, 0, 0}, 20.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qel::SceneLight* light = world->CreateSceneLight(c.resource);
        ASSERT_NE(light, nullptr);
        EXPECT_NEAR(LightDistance(*light, c.point), c.distance, 1e-4f);
        light->Release();
    }
    DestroyScene();
}

// ---- Unit lights and the key light -----------------------------------------

int s_player = 0;
qel::Vector3 s_camera;
Instance s_playerInstance;
Player* FirstPlayer() { return reinterpret_cast<Player*>(&s_player); }

// A unit in slot 0 with three lights: two directional ones (records 0 and 1,
// own colours red and green, own intensity 2 for the first) and a point light
// at the origin fading over range 100, width 50.
class FrameLightingTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(&gGT, 0, sizeof gGT);
        ASSERT_TRUE(SCENE_InitWorldScene({}));
        RENDER_ResetKeyLight();
        RENDER_ResetScreenColour();
        s_camera = qel::Vector3(100.0f, 0.0f, 0.0f);
        RenderViewHooks hooks;
        hooks.player = [](int32_t i) { return i == 0 ? FirstPlayer() : nullptr; };
        hooks.instanceOf = [](const Player* p) { return p == FirstPlayer() ? &s_playerInstance : nullptr; };
        hooks.cameraTransform = [](const Player*) {
            qel::Matrix4 m;
            m.m[3][0] = s_camera.x;
            m.m[3][1] = s_camera.y;
            m.m[3][2] = s_camera.z;
            return m;
        };
        RENDER_SetViewHooks(hooks);

        datagen::LevelSpec spec;
        spec.unitId = 5;
        spec.sceneBlock = RowOfCells(1, false);
        spec.cells.resize(1);
        LevelLight sun = datagen::DemoDirectionalLight();
        sun.matrix[3][0] = 500.0f;   // placed away: the key light keeps only its direction
        LevelLight point{};
        for (int i = 0; i < 4; ++i) point.matrix[i][i] = 1.0f;
        spec.lights = {sun, sun, point};
        LevelUnitLight red = datagen::DemoDirectionalUnitLight(0);
        red.ownColour = 1;
        red.colour[0] = 255;
        red.ownIntensity = 1;
        red.intensity = 2.0f;
        LevelUnitLight green = datagen::DemoDirectionalUnitLight(1);
        green.ownColour = 1;
        green.colour[1] = 255;
        LevelUnitLight fading = FadingLight(100.0f, 50.0f);
        fading.lightIndex = 2;
        spec.unitLights = {red, green, fading};
        m_level = std::make_unique<LoadedSection>(datagen::BuildLevelSection(spec));
        StreamUnit& unit = Unit();
        unit = StreamUnit{};
        unit.unitId = 5;
        unit.loadState = kStreamUnitLoaded;
        unit.flags = kStreamUnitSetUp;
        unit.level = m_level->As<LevelRecord>();
        PreStreamIn(&unit);
        ASSERT_NE(GetUnitCellGroupRecord(&unit), nullptr);
        ASSERT_EQ(GetUnitCellGroupRecord(&unit)->lights.size(), 3u);
        gGT.currentUnitId = 5;
        s_playerInstance = Instance{};
        s_playerInstance.streamUnitID = 5;
    }
    void TearDown() override {
        StreamOutUnit(&Unit());
        Unit() = StreamUnit{};
        RENDER_ResetKeyLight();
        RENDER_SetViewHooks(RenderViewHooks{});
        DestroyScene();
        std::memset(&gGT, 0, sizeof gGT);
    }
    static StreamUnit& Unit() { return *STREAM_GetUnitSlot(0); }
    static CellGroupUserData& State() { return *GetUnitCellGroupRecord(&Unit()); }
    static qel::SceneLight* Light(int i) { return State().lights[static_cast<size_t>(i)].light; }
    static LevelUnitLight& Record(int i) { return Unit().level->unitLights.Get()->first.Get()[i]; }
    static void Frame() {
        UpdateUnitLights(&Unit(), false);
        ApplyKeyLight();
    }

    std::unique_ptr<LoadedSection> m_level;
};

TEST_F(FrameLightingTest, TheFirstDirectionalLightIsTheKeyLightAndTheSecondIsOnlyColoured) {
    Frame();
    EXPECT_EQ(State().keyLight, Light(0));
    EXPECT_EQ(RENDER_GetKeyLight(), Light(0));
    EXPECT_TRUE(Light(0)->IsEnabled());
    EXPECT_EQ(RENDER_GetKeyLightSwitches(), 1u);
    const float red[4] = {1, 0, 0, 1};
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(State().keyColour[k], red[k]) << k;
    EXPECT_FLOAT_EQ(State().keyIntensity, 2.0f);
    // The key light takes its record's direction, not its placement.
    const qel::Matrix4& m = *Light(0)->GetMatrix();
    EXPECT_EQ(m.m[3][0], 0.0f);
    EXPECT_EQ(m.m[2][2], -1.0f);
    // The same key light next frame is no switch.
    Frame();
    EXPECT_EQ(RENDER_GetKeyLightSwitches(), 1u);
}

TEST_F(FrameLightingTest, AnExcludedKeyRecordHandsTheKeyToTheNextDirectionalLight) {
    Frame();
    Record(0).excluded = 1;
    Frame();
    EXPECT_EQ(RENDER_GetKeyLight(), Light(1));
    EXPECT_FALSE(Light(0)->IsEnabled()) << "the previous key light is switched off";
    EXPECT_TRUE(Light(1)->IsEnabled());
    EXPECT_EQ(RENDER_GetKeyLightSwitches(), 2u);
    const float green[4] = {0, 1, 0, 1};
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(State().keyColour[k], green[k]) << k;
    // A hidden unit keeps no key light; without a first player nothing is applied.
    Unit().hidden = 1;
    UpdateUnitLights(&Unit(), false);
    EXPECT_EQ(State().keyLight, nullptr);
    Unit().hidden = 0;
    RENDER_SetViewHooks(RenderViewHooks{});
    Frame();
    EXPECT_EQ(RENDER_GetKeyLightSwitches(), 2u);
}

TEST_F(FrameLightingTest, APointLightIsSwitchedByTheCamerasDistance) {
    struct Case {
        const char* what;
        float x;
        bool on;
    } cases[] = {{"inside the outer distance", 100.0f, true},
                 {"beyond it", 200.0f, false},
                 {"back inside", 10.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_camera = qel::Vector3(c.x, 0.0f, 0.0f);
        Frame();
        EXPECT_EQ(Light(2)->IsEnabled(), c.on);
    }
    // Suppressed lights are left as they are.
    Unit().lightsSuppressed = 1;
    s_camera = qel::Vector3(500.0f, 0.0f, 0.0f);
    Frame();
    EXPECT_TRUE(Light(2)->IsEnabled());
}

TEST_F(FrameLightingTest, TheStartUnitsSpotIsAUnitLightThatLightsAndShadowsEveryEntityBit) {
    // The start unit as the data builder writes it, in place of the fixture's.
    StreamOutUnit(&Unit());
    m_level = std::make_unique<LoadedSection>(datagen::BuildLevelSection(datagen::DemoStartLevel()));
    Unit().unitId = 5;
    Unit().level = m_level->As<LevelRecord>();
    PreStreamIn(&Unit());
    ASSERT_NE(GetUnitCellGroupRecord(&Unit()), nullptr);
    ASSERT_EQ(State().lights.size(), 3u);
    const LevelUnitLight& record = Record(1);
    ASSERT_EQ(record.lightIndex, 2);
    qel::SceneLight* spot = Light(2);
    // Its lit (A) and shadow (B) masks both hold every lit-entity bit, which
    // the demo square and the caster ask for.
    EXPECT_EQ(spot->GetMaskA() & 0xFFFFu, 0xFFFFu);
    EXPECT_EQ(spot->GetMaskB() & 0xFFFFu, 0xFFFFu);
    // In the demo view's axes as the device sees them (the demo's pieces
    // stand in front of the settled game camera, y up): above the camera by
    // the square's height, aimed down at the square's centre (right of the
    // view's axis).
    const qel::Matrix4 view = demo_render::DemoViewDeviceFrame();
    qel::Matrix4 toView, m;
    qel::Matrix4InvertRigid(toView, view);
    qel::Matrix4Multiply(m, toView, *spot->GetMatrix());
    EXPECT_NEAR(m.m[3][1], 20.0f, 1e-3f);
    EXPECT_GT(m.m[2][2], 0.0f);
    EXPECT_LT(m.m[2][1], 0.0f);
    EXPECT_NEAR(m.m[2][0] / m.m[2][2], demo_render::kSquareAcross / demo_render::kSquareDepth, 1e-4f);
    EXPECT_NEAR(m.m[2][1] / m.m[2][2], -demo_render::kSquareHeight / demo_render::kSquareDepth, 1e-4f);
    EXPECT_NEAR(m.m[0][0] * m.m[2][0] + m.m[0][1] * m.m[2][1] + m.m[0][2] * m.m[2][2], 0.0f, 1e-5f)
        << "its axes square to each other";
    // Range 1,000 and width 200: E = 100, outer 1,100. Without its item the
    // light is a point at (0, 20, 0) of the view's axes.
    struct Case {
        const char* what;
        float z;
        bool on;
    } cases[] = {{"at the camera", 0.0f, true},
                 {"inside the fade", -1000.0f, true},
                 {"past the outer distance", -1200.0f, false},
                 {"back at the camera", 0.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qel::Matrix4TransformPoint(s_camera, view, qel::Vector3(0.0f, 20.0f, c.z));
        Frame();
        EXPECT_EQ(spot->IsEnabled(), c.on);
    }
    // The spot is no directional light: the key light stays the unit's sun.
    EXPECT_EQ(RENDER_GetKeyLight(), Light(1));
}

TEST_F(FrameLightingTest, ADumpedUnitsKeyLightIsForgottenNotSwitched) {
    Frame();
    ASSERT_NE(RENDER_GetKeyLight(), nullptr);
    StreamOutUnit(&Unit());
    Unit() = StreamUnit{};
    ApplyKeyLight();
    EXPECT_EQ(RENDER_GetKeyLight(), nullptr);
}

TEST_F(FrameLightingTest, AUnitLightAddressesItsOwnLightWhenAnEarlierOneCouldNotBeMade) {
    StreamOutUnit(&Unit());
    {
        testsupport::RefuseFirstBlockOfSize refusing(sizeof(qel::SceneLight));
        PreStreamIn(&Unit());
        ASSERT_EQ(refusing.refused, 1);
    }
    ASSERT_EQ(State().lights.size(), 3u);
    ASSERT_EQ(Light(0), nullptr);
    ASSERT_NE(Light(1), nullptr);
    // The second sun's record aims elsewhere, so the key light shows whose
    // direction it took.
    Unit().level->lights.first.Get()[1].matrix[2][2] = 0.5f;
    Frame();
    // The red record's light is missing: the green one's sun is the key light.
    EXPECT_EQ(RENDER_GetKeyLight(), Light(1));
    const float green[4] = {0, 1, 0, 1};
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(State().keyColour[k], green[k]) << k;
    EXPECT_EQ(Light(1)->GetMatrix()->m[2][2], 0.5f);
    // The fading record still switches the point light by the distance.
    s_camera = qel::Vector3(200.0f, 0.0f, 0.0f);
    Frame();
    EXPECT_FALSE(Light(2)->IsEnabled());
    s_camera = qel::Vector3(10.0f, 0.0f, 0.0f);
    Frame();
    EXPECT_TRUE(Light(2)->IsEnabled());
}

// ---- Shader constants and scene colours ------------------------------------

std::map<int32_t, std::vector<float>> s_registers;
void Capture(int32_t reg, const float v[4]) { s_registers[reg] = {v[0], v[1], v[2], v[3]}; }

TEST_F(FrameLightingTest, OnePlayerFillsRegistersZeroAndOne) {
    s_playerInstance.position = qel::Vector3(1.0f, 2.0f, 3.0f);
    s_playerInstance.rotation.z = 0.5f;
    RenderViewHooks hooks = RENDER_GetViewHooks();
    hooks.biasedViewDirection = [](const Player*, float out[4]) {
        out[0] = 0.0f;
        out[1] = 0.0f;
        out[2] = 1.0f;
        out[3] = 0.0f;
        return true;
    };
    hooks.healthFraction = [](const Instance*) { return 0.25f; };
    hooks.counterFraction = [](const Player*) { return 0.75f; };
    RENDER_SetViewHooks(hooks);
    LevelUnitEnvironment environment = datagen::DemoUnitEnvironment();
    environment.colourWord = 0x80FF0000u;
    environment.colourValue = 0.5f;
    datagen::LevelSpec spec;
    spec.unitId = 5;
    spec.environmentRecord = environment;
    LoadedSection level(datagen::BuildLevelSection(spec));
    LevelRecord* record = level.As<LevelRecord>();
    Unit().level = record;
    s_registers.clear();
    SetPlayerShaderConstants(FirstPlayer(), &Capture);
    Unit().level = m_level->As<LevelRecord>();
    const std::vector<float> player = {1.0f, 2.0f, 3.0f, 0.5f};
    EXPECT_EQ(s_registers[0], player);
    EXPECT_EQ(s_registers[1], player) << "one player fills register 1 too";
    EXPECT_EQ(s_registers[2], (std::vector<float>{0.25f, 0.0f, 0.75f, 0.0f})) << "the missing player's entries are 0";
    EXPECT_EQ(s_registers[5], (std::vector<float>{1, 1, 1, 1}));
    EXPECT_EQ(s_registers[10], (std::vector<float>{0, 0, 1, 0}));
    ASSERT_EQ(s_registers[11].size(), 4u);
    const float environmentColour[4] = {1.0f, 0.0f, 0.0f, 0.5f};   // w: the environment's value
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(s_registers[11][k], environmentColour[k]) << k;
    EXPECT_EQ(s_registers[7], (std::vector<float>{0, 0, 0, 0})) << "no screen-overlay block";

    s_registers.clear();
    SetPlayerShaderConstants(nullptr, &Capture);
    EXPECT_EQ(s_registers[10], (std::vector<float>{0, -1, 0, 0}));
    EXPECT_EQ(s_registers[11], (std::vector<float>{1, 1, 1, 1}));
}

TEST_F(FrameLightingTest, AColourFadeMovesByItsShareOfTheRemainingTime) {
    RENDER_BlendScreenColour(1, 0.0f, 0.5f, 1.0f, 0.5f);
    s_registers.clear();
    UpdateSceneColours(nullptr, 0.1f, &Capture);
    // One fifth of the way from white.
    const std::vector<float> fifth = {0.8f, 0.9f, 1.0f, 1.0f};
    ASSERT_EQ(s_registers[9].size(), 4u);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(s_registers[9][k], fifth[k], 1e-6f) << k;
    EXPECT_EQ(s_registers[8], (std::vector<float>{1, 1, 1, 1}));
    float table[4];
    RENDER_GetColourChannelTableEntry(1, table);
    EXPECT_NEAR(table[0], 0.8f, 1e-6f) << "the unit lights read the new colour";
    EXPECT_NEAR(RENDER_GetEffectColour(1)[0], 0.8f, 1e-6f);
    EXPECT_FLOAT_EQ(RENDER_GetSampleColourTable()[0], 1.0f) << "no cinematic: white";
    // The override colour is both effect colours.
    RENDER_SetScreenColourOverride(0.1f, 0.2f, 0.3f);
    UpdateSceneColours(nullptr, 0.1f, &Capture);
    EXPECT_FLOAT_EQ(RENDER_GetEffectColour(0)[2], 0.3f);
    EXPECT_FLOAT_EQ(RENDER_GetEffectColour(1)[2], 0.3f);
    RENDER_ClearScreenColourOverride();
    // The unit lights are tinted by their channel.
    RENDER_BlendScreenColour(0, 0.5f, 0.5f, 0.5f, 0.0f);
    RENDER_GetScreenColourChannel(0)->remaining = 0.1f;
    UpdateSceneColours(nullptr, 1.0f, &Capture);
    UpdateUnitLights(&Unit(), false);
    EXPECT_FLOAT_EQ(State().keyColour[0], 0.5f);
}

// ---- The light-set curve and the cinematic lights --------------------------

TEST(LightSetCurve, EntriesFollowTheCurveAndNonFiniteValuesBecomeZero) {
    static qel::EnvironmentRecord set;
    std::memset(&set, 0, sizeof set);
    // a 2, b 1, c 1: k = 4, r = 0.4, t = 0.4, B = 2 / 1.4, C = 2 / 0.6.
    BuildLightSetCurve(set, 2.0f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(set.scene.curveK, 4.0f);
    EXPECT_NEAR(set.scene.secondRange[0], 2.0f / 1.4f * 3.1605f, 1e-4f);
    EXPECT_NEAR(set.scene.secondRange[1], 2.0f / 0.6f * 3.1605f, 1e-4f);
    EXPECT_NEAR(set.scene.secondTable[0], 255, 1);   // 255 less rounding, truncated
    EXPECT_NEAR(set.scene.secondTable[128], 102, 1);
    EXPECT_FLOAT_EQ((BuildLightSetCurve(set, 2.0f, 8.0f, 1.0f), set.scene.curveK), 0.5f);

    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        float a, b, c;
    } cases[] = {{"b 0", 2, 0, 1}, {"c 0", 2, 1, 0}, {"a = c", 1, 1, 1}, {"a 0 (E 0)", 0, 1, 1},
                 {"b negative", 2, -1, 1}, {"infinite a", inf, 1, 1}, {"NaN b", 2, std::nanf(""), 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::memset(&set, 0xAB, sizeof set.scene);
        BuildLightSetCurve(set, c.a, c.b, c.c);
        EXPECT_GE(set.scene.curveK, 0.0f);
        EXPECT_LE(set.scene.curveK, 4.0f);
        EXPECT_TRUE(std::isfinite(set.scene.secondRange[0]) && std::isfinite(set.scene.secondRange[1]));
    }
    // Every entry of a zero b is 0 rather than an infinity's conversion.
    BuildLightSetCurve(set, 2.0f, 0.0f, 1.0f);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(set.scene.secondTable[i], 0) << i;
}

class CinematicLightsTest : public ::testing::Test {
protected:
    void SetUp() override { DTP_ClearStore(); }
    void TearDown() override { DTP_ClearStore(); }
    void Load(uint32_t id, uint32_t size) {
        std::vector<uint8_t> bytes(size, 0);
        bool skip = false;
        const int32_t h = table.StartTypedResource(id, qel::kEnvironmentItemSubType, 0, size, &skip);
        table.HandleResourceData(h, bytes.data(), size, 0);
        ResSectionRecord record{};
        record.dataSize = size;
        record.type = 7;
        record.id = id;
        table.HandleResourceLoaded(h, record);
    }
    static void Submit(const qel::EnvironmentRecord& set, float weight) {
        submitted.push_back({set.scene.curveK, weight});
    }
    DTPDataSection table;
    static std::vector<std::pair<float, float>> submitted;
};
std::vector<std::pair<float, float>> CinematicLightsTest::submitted;

TEST_F(CinematicLightsTest, FlagsSubmitTheKeySetWithItsCurveAndThePlainSetAtWeightOne) {
    Load(1, sizeof(qel::EnvironmentRecord));
    Load(2, sizeof(qel::EnvironmentRecord));
    Load(3, 1000);
    // Frame 1: channel 11 (flags 0x60) and a, b, c blended at t = 0.5.
    float channels[16][4] = {};
    channels[11][0] = channels[11][1] = 96.0f;
    channels[12][0] = 2.0f, channels[12][1] = 2.0f;
    channels[13][0] = 0.5f, channels[13][1] = 1.5f;   // b = 1
    channels[14][0] = channels[14][1] = 1.0f;
    CinematicLightOverride c;
    c.channels = channels;
    c.channelCount = 16;
    c.base = 1;
    c.t = 0.5f;
    c.hasRecord = true;
    c.keyLightSet = 1;
    c.plainLightSet = 2;
    struct Case {
        const char* what;
        int32_t keySet, plainSet, channelCount;
        std::vector<std::pair<float, float>> want;
    } cases[] = {
        {"both sets", 1, 2, 16, {{4.0f, 1.0f}, {0.0f, 1.0f}}},
        {"no key set", -1, 2, 16, {{0.0f, 1.0f}}},
        {"a short item is skipped", 3, 3, 16, {}},
        {"channels past the array read nothing", 1, 2, 11, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        submitted.clear();
        c.keyLightSet = k.keySet;
        c.plainLightSet = k.plainSet;
        c.channelCount = k.channelCount;
        ApplyCinematicLights(c, &Submit);
        EXPECT_EQ(submitted, k.want);
    }
}

}  // namespace
