// The view's environment blend across stream portals, the area-blend light
// weights and the weighted light-set queue, on units built by the data
// builder and placed in stream slots by the test.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/tracker/game_tracker.h"
#include "data/objects/loaded_section.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "datagen/level_writer.h"
#include "instance/record/instance.h"
#include "render/backend/formats/environment_format.h"
#include "render/layer/area_blend.h"
#include "render/layer/render_view.h"
#include "render/layer/screen_colour.h"
#include "render/layer/unit_environment.h"

namespace {

// Starts from the demo record and overrides only the red channel, the fog distances and the far
// clip, so two units built this way differ in just those four numbers and a blended value can be
// traced back to its weights.
LevelUnitEnvironment Environment(uint8_t red, float fogStart, float fogEnd, float farClip) {
    LevelUnitEnvironment e = datagen::DemoUnitEnvironment();
    e.fogColour[0] = red;
    e.fogStart = fogStart;
    e.fogEnd = fogEnd;
    e.farClip = farClip;
    return e;
}

// Two units in stream slots 0 and 1: home (id 1) with one portal into the
// neighbour (id 2). The portal is the square x, z in [-100, 100] on the plane
// y = 0, normal +y, blend distance 50.
class UnitEnvironmentTest : public ::testing::Test {
protected:
    // The sections are built first, then the portal is edited inside home's loaded data, and only
    // then are the units placed. The shared render state is cleared as well, because it lives
    // outside the fixture and would carry weights or a callback from one test into the next.
    void SetUp() override {
        datagen::LevelSpec home;
        home.unitId = 1;
        home.environmentRecord = Environment(100, 100.0f, 2000.0f, 12000.0f);
        home.portals = {{"neighbour", 2, 2, 1, {0, 0, 0}}};
        datagen::LevelSpec neighbour;
        neighbour.unitId = 2;
        neighbour.environmentRecord = Environment(200, 300.0f, 4000.0f, 8000.0f);
        // The stream slots keep a plain pointer into this section's data, so the fixture owns both
        // sections for the whole test. A local section would leave the slots pointing at freed
        // memory.
        m_home = std::make_unique<LoadedSection>(datagen::BuildLevelSection(home));
        m_neighbour = std::make_unique<LoadedSection>(datagen::BuildLevelSection(neighbour));
        LevelPortal& p = *Portal();
        // The corners run round the edge of the square, not row by row, so each neighbouring pair
        // in the array is one edge of the quad.
        const float corners[4][4] = {{-100, 0, -100, 1}, {100, 0, -100, 1}, {100, 0, 100, 1}, {-100, 0, 100, 1}};
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 4; ++k) p.corners[i][k] = corners[i][k];
        const float normal[4] = {0, 1, 0, 0};
        for (int k = 0; k < 4; ++k) p.normal[k] = normal[k];
        // The box is flat in y. Grown by the blend distance of 50 it spans y from -50 to 50 and x,
        // z from -150 to 150, which is why a viewer at y = 500 is outside it and one at x = 120 is
        // still inside.
        const float boxMin[3] = {-100, 0, -100}, boxMax[3] = {100, 0, 100};
        for (int k = 0; k < 3; ++k) {
            // For a portal, position holds the low corner of the box and direction the high
            // corner.
            p.position[k] = boxMin[k];
            p.direction[k] = boxMax[k];
        }
        p.blendDistance = 50.0f;
        p.link = 2;   // slot 1
        Place(0, m_home->As<LevelRecord>());
        Place(1, m_neighbour->As<LevelRecord>());
        gGT.currentUnitId = 1;
        ClearDataBlendSlots();
        ClearWeightedRenderQueue();
        SetEnvironmentCallback(nullptr);
        // The viewer belongs to home, so home is the unit every blend starts from and the
        // neighbour can only come in through the portal.
        m_instance.streamUnitID = 1;
    }
    // The slots are emptied while the sections still exist, since the fixture's members are
    // destroyed only after this returns. Fog override and view state are reset because each blend
    // leaves its result there.
    void TearDown() override {
        for (int32_t i = 0; i < 2; ++i) *STREAM_GetUnitSlot(i) = StreamUnit{};
        SetEnvironmentCallback(nullptr);
        ClearDataBlendSlots();
        ClearWeightedRenderQueue();
        RENDER_ClearFogOverride();
        RENDER_GetViewState() = RenderViewState{};
    }
    // Wipes the slot before filling it, so script fog or a blend weight from an earlier use can't
    // survive. The id comes from the record, which keeps lookups by unit id in step with the data.
    // The level is borrowed, not owned.
    static void Place(int32_t slot, LevelRecord* level) {
        StreamUnit& unit = *STREAM_GetUnitSlot(slot);
        unit = StreamUnit{};
        unit.unitId = level->unitId;
        unit.loadState = kStreamUnitLoaded;
        unit.flags = kStreamUnitSetUp;
        unit.level = level;
    }
    // Points into home's loaded section, so writing through it changes what the next blend reads.
    LevelPortal* Portal() const { return m_home->As<LevelRecord>()->portals.first.Get(); }
    StreamUnit& Home() const { return *STREAM_GetUnitSlot(0); }
    StreamUnit& Neighbour() const { return *STREAM_GetUnitSlot(1); }
    // Nothing is returned: the outcome of a blend is read from the weights in the unit slots, the
    // fog override and the view state.
    void BlendAt(float x, float y, float z) {
        m_instance.position = qel::Vector3(x, y, z);
        BlendEnvironment(&m_instance);
    }

    std::unique_ptr<LoadedSection> m_home;
    std::unique_ptr<LoadedSection> m_neighbour;
    Instance m_instance;
};

TEST_F(UnitEnvironmentTest, ThePortalBlendWeighsTheNeighbourByHowNearTheViewerStands) {
    struct Case {
        const char* what;
        float position[3];
        uint8_t neighbourState;
        float neighbourWeight;   // after the scaling by 1 / W
        float fogRed;
        float farClip;
    } cases[] = {
        // Out of the box grown by B: the home unit's own values, W = 1.
        {"far from the portal", {0, 500, 0}, kStreamUnitLoaded, 0.0f, 100.0f, 12000.0f},
        // On the plane inside the quad: w = 1, W = 2, the average.
        {"on the portal", {0, 0, 0}, kStreamUnitLoaded, 0.5f, 150.0f, 10000.0f},
        // Half the blend distance before the plane: w = 0.5, W = 1.5.
        {"half way in", {0, 25, 0}, kStreamUnitLoaded, 1.0f / 3.0f, 400.0f / 3.0f, 32000.0f / 3.0f},
        // Beside the quad but within B of its edge x = 100: e = 50 - 20.
        {"beside the quad", {120, 0, 0}, kStreamUnitLoaded, 0.6f / 1.6f, (100.0f + 0.6f * 200.0f) / 1.6f,
         (12000.0f + 0.6f * 8000.0f) / 1.6f},
        // A neighbour still loading adds nothing.
        {"neighbour loading", {0, 0, 0}, kStreamUnitLoading, 0.0f, 100.0f, 12000.0f},
    };
    // Nothing is cleared between cases, so each blend has to write both weights afresh: the last
    // case expects 0 where the one before left 0.375.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Neighbour().loadState = c.neighbourState;
        BlendAt(c.position[0], c.position[1], c.position[2]);
        EXPECT_NEAR(Neighbour().blendWeight, c.neighbourWeight, 1e-5f);
        // The weights are shares of one. Beside the quad w = 30 / 50 = 0.6 and W = 1.6, so the
        // neighbour gets 0.375 and home 0.625; red is 62.5 + 75 = 137.5 and the far clip 7500 +
        // 3000 = 10500.
        EXPECT_NEAR(Home().blendWeight, 1.0f - c.neighbourWeight, 1e-5f);
        const FogOverride& fog = RENDER_GetFogOverride();
        EXPECT_TRUE(fog.on);
        EXPECT_NEAR(fog.colour[0], c.fogRed, 1e-3f);
        EXPECT_NEAR(RENDER_GetViewState().farDistance, c.farClip, 1e-2f);
        // The same red is kept on two scales: 0 to 255 in the fog override, 0 to 1 in the view
        // state.
        EXPECT_NEAR(RENDER_GetViewState().environmentColour[0], c.fogRed / 255.0f, 1e-5f);
    }
}

TEST_F(UnitEnvironmentTest, UnitFogTakesTheFarClipForAMissingEndAndKeepsTheStartBelowTheEnd) {
    struct Case {
        const char* what;
        float start, end, farClip;
        float wantStart, wantEnd;
    } cases[] = {
        {"plain", 100, 2000, 12000, 100, 2000},
        {"end 0 is the far clip", 100, 0, 12000, 100, 12000},
        {"end at the start", 500, 500, 12000, 499, 500},
        {"end below the start", 800, 300, 12000, 299, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The record is edited in place and read back through home's slot, so no blend is needed
        // here.
        LevelUnitEnvironment* e = m_home->As<LevelRecord>()->environmentRecord.Get();
        e->fogStart = c.start;
        e->fogEnd = c.end;
        e->farClip = c.farClip;
        // An end of 0 is replaced by the far clip first. A start that is not below the end then
        // becomes end - 1: 500 and 500 give 499, 800 and 300 give 299.
        const UnitFog fog = UnitFogValues(Home());
        EXPECT_EQ(fog.start, c.wantStart);
        EXPECT_EQ(fog.end, c.wantEnd);
        EXPECT_EQ(fog.farClip, c.farClip);
    }
    // The unit's script fog replaces the record's colour and distances, its
    // far distance the far clip as well.
    Home().fogOn = 1;
    Home().fogColour[0] = 9;
    Home().fogNear = 10.0f;
    Home().fogFar = 20.0f;
    // The last case left the record at 800, 300 and 12000, so 10 and 20 can only have come from
    // the script fog.
    const UnitFog fog = UnitFogValues(Home());
    EXPECT_EQ(fog.colour[0], 9.0f);
    EXPECT_EQ(fog.start, 10.0f);
    EXPECT_EQ(fog.end, 20.0f);
    EXPECT_EQ(fog.farClip, 20.0f);
}

TEST_F(UnitEnvironmentTest, ACallbackThatDropsTheFogFlagLeavesThePreviousFog) {
    BlendAt(0, 500, 0);
    ASSERT_EQ(RENDER_GetFogOverride().colour[0], 100.0f);
    // Changing the record after the first blend makes the two outcomes distinguishable: 100 is the
    // fog kept from before, 7 would be the fog of this blend.
    m_home->As<LevelRecord>()->environmentRecord->fogColour[0] = 7;
    // The callback receives the blend result by reference before it is applied, so clearing one
    // flag holds back the fog and nothing else.
    SetEnvironmentCallback([](EnvironmentBlendResult& r) { r.flags &= ~kEnvironmentApplyFog; });
    BlendAt(0, 500, 0);
    EXPECT_EQ(RENDER_GetFogOverride().colour[0], 100.0f);
    // The environment colour still follows the blend.
    EXPECT_NEAR(RENDER_GetViewState().environmentColour[0], 7.0f / 255.0f, 1e-6f);
}

TEST_F(UnitEnvironmentTest, AreaBlendSlotsShareTheWeightTheirPositionalSlotsLeave) {
    AreaBlendSlot* slots = AreaBlend_GetSlots();
    // A global slot alone takes its whole weight.
    slots[0].key = 11;
    // With no positional slot in use there is nothing to share with, so the full 1.0 is expected.
    slots[0].weight = 1.0f;
    BlendAt(0, 500, 0);
    EXPECT_EQ(slots[0].effectiveWeight, 1.0f);
    // A positional slot of radius 200 at distance 100 starting at 0.2:
    // weight 0.2 + 100 x 0.8 / 200 = 0.6; the global slot gets the 0.4 left.
    slots[1].key = 12;
    slots[1].radius = 200.0f;
    slots[1].startWeight = 0.2f;
    // The viewer stands at y = 500, which makes the distance 100, half the radius.
    slots[1].position[1] = 400.0f;
    BlendAt(0, 500, 0);
    EXPECT_NEAR(slots[1].effectiveWeight, 0.6f, 1e-6f);
    EXPECT_NEAR(slots[0].effectiveWeight, 0.4f, 1e-6f);
    // Leaving the positional slot's radius expires it at full weight and
    // empties the global slot.
    BlendAt(0, 700, 0);
    // At y = 700 the distance is 300, beyond the radius of 200. A radius of -1 marks the slot as
    // no longer positional, and a key of 0 marks a slot as empty.
    EXPECT_EQ(slots[1].radius, -1.0f);
    EXPECT_EQ(slots[1].effectiveWeight, 1.0f);
    EXPECT_EQ(slots[0].key, 0);
}

// What the chooser's hooks answer in the next case.
struct ChooserAnswers {
    bool cinematicPlays = false;
    // -1 stands for no unit, the same answer the hook gives when no cinematic plays.
    int32_t cinematicUnit = -1;
    Instance* firstPlayer = nullptr;
    int32_t towardsUnit = 0;   // 0: the camera finds none
};
// The hook lambdas capture nothing, so they read their answers from this variable, which each case
// refills.
ChooserAnswers s_answers;

TEST_F(UnitEnvironmentTest, TheEnvironmentUnitIsTheCinematicsThenTheFirstPlayersOrWhatTheCameraSees) {
    // Hooks and tracker are global and the fixture's TearDown does not restore them, so the test
    // puts both back at its end.
    const RenderViewHooks savedHooks = RENDER_GetViewHooks();
    const GameTracker savedGT = gGT;
    RenderViewHooks hooks;
    // The pointer value 1 is only a non-null token for "there is a player". It must not be
    // dereferenced; the next hook ignores it and returns the instance directly.
    hooks.player = [](int32_t index) { return index == 0 && s_answers.firstPlayer ? reinterpret_cast<Player*>(1) : nullptr; };
    hooks.instanceOf = [](const Player*) { return s_answers.firstPlayer; };
    hooks.cinematicUnitId = [] { return s_answers.cinematicPlays ? s_answers.cinematicUnit : -1; };
    hooks.unitTowardsInstance = [](const Instance*) { return STREAM_GetStreamUnitWithID(s_answers.towardsUnit); };
    RENDER_SetViewHooks(hooks);
    Instance player;
    player.streamUnitID = 1;
    struct Case {
        const char* what;
        bool cinematicPlays;
        int32_t cinematicUnit;
        bool debugCamera;
        bool players;
        int32_t viewUnit;
        int32_t towardsUnit;
        int32_t chosen;
    } cases[] = {
        {"the view's instance without players", false, -1, false, false, 2, 0, 2},
        {"the first player's, not the view's", false, -1, false, true, 2, 0, 1},
        {"the playing cinematic's unit", true, 2, false, true, 1, 0, 2},
        {"the cinematic's unit wins over the debug camera", true, 2, true, true, 1, 0, 2},
        {"a cinematic in an unloaded unit", true, 9, false, true, 2, 0, 1},
        {"a cinematic's unit but none plays", false, 2, false, true, 1, 0, 1},
        {"the unit the camera looks into", false, -1, false, true, 1, 2, 2},
        {"the debug camera takes the tracker's", false, -1, true, true, 2, 2, 1},
        {"an unloaded unit: the tracker's", false, -1, false, false, 9, 0, 1},
    };
    for (const Case& c : cases) {
        s_answers = ChooserAnswers{c.cinematicPlays, c.cinematicUnit, c.players ? &player : nullptr, c.towardsUnit};
        gGT.stateFlags = c.debugCamera ? kStateFlagDebugCamera : 0u;
        gGT.currentUnitId = 1;
        m_instance.streamUnitID = c.viewUnit;
        // When the view is in unit 2 the player is put in unit 1, so the chosen id shows which of
        // the two instances was followed. Otherwise both are in the same unit.
        player.streamUnitID = c.viewUnit == 2 ? 1 : c.viewUnit;
        // A playing cinematic's unit comes first if it is loaded, even over the debug camera. Unit
        // 9 is in no slot, so that case falls through to the player's unit 1. The debug camera
        // skips both the player and the unit the camera looks into, and takes the tracker's unit.
        const StreamUnit* unit = ChooseEnvironmentUnit(&gGT, &m_instance);
        ASSERT_NE(unit, nullptr) << c.what;
        EXPECT_EQ(unit->unitId, c.chosen) << c.what;
    }
    s_answers = ChooserAnswers{};
    gGT = savedGT;
    RENDER_SetViewHooks(savedHooks);
}

TEST(WeightedRenderQueue, HoldsFiveNonZeroEntriesAndSubmitsANegativeOneAsItsShare) {
    // Only the addresses of these records matter; the queue is checked for which set it holds, not
    // for its contents.
    static qel::EnvironmentRecord sets[6];
    ClearWeightedRenderQueue();
    AddWeightedRenderRequest(&sets[0], 0.0f);
    // A zero weight or a null set is dropped on adding and takes up no place.
    AddWeightedRenderRequest(nullptr, 1.0f);
    EXPECT_EQ(WeightedRenderQueueCount(), 0);
    // Six requests meet five places. The sixth is ignored and pushes nothing out, so the last
    // entry is still the fifth set.
    for (auto& set : sets) AddWeightedRenderRequest(&set, 0.5f);
    EXPECT_EQ(WeightedRenderQueueCount(), kWeightedRenderQueueSize);
    EXPECT_EQ(WeightedRenderQueueEntries()[4].lightSet, &sets[4]);

    static std::vector<std::pair<const qel::EnvironmentRecord*, float>> submitted;
    auto record = [](const qel::EnvironmentRecord& set, float w) { submitted.emplace_back(&set, w); };
    ClearWeightedRenderQueue();
    AddWeightedRenderRequest(&sets[0], -0.25f);
    AddWeightedRenderRequest(&sets[1], 1.0f);
    // The list is static so that the lambda can reach it without a capture, and it would otherwise
    // keep entries from an earlier run of this test.
    submitted.clear();
    // The negative weight goes out as its size, 0.25, and the positive one is scaled by what
    // remains: 1.0 x (1 - 0.25) = 0.75. Flushing also empties the queue.
    FlushWeightedRenderQueue(record);
    ASSERT_EQ(submitted.size(), 2u);
    EXPECT_EQ(submitted[0].first, &sets[0]);
    EXPECT_EQ(submitted[0].second, 0.25f);
    EXPECT_EQ(submitted[1].second, 0.75f);
    EXPECT_EQ(WeightedRenderQueueCount(), 0);
}

TEST(UnitEnvironmentRecord, UnitLightsNamingAMissingLevelLightAreRefused) {
    datagen::LevelSpec spec;
    spec.environmentRecord = datagen::DemoUnitEnvironment();
    LevelUnitLight light{};
    light.kind = kUnitLightDirectional;
    spec.unitLights = {light};
    // One level light makes 0 the only valid index for a unit light.
    spec.lights.resize(1);
    std::string why;
    {
        LoadedSection section(datagen::BuildLevelSection(spec));
        ASSERT_TRUE(LevelRecord_Check(section.As<LevelRecord>(), section.Size(), &why)) << why;
        EXPECT_EQ(section.As<LevelRecord>()->environmentRecord->fogColour[2], 191);
        EXPECT_EQ(section.As<LevelRecord>()->unitLights->count, 1u);
    }
    // Index 1 equals the number of lights and so is just past the end, the smallest index that has
    // to be refused.
    spec.unitLights[0].lightIndex = 1;
    LoadedSection section(datagen::BuildLevelSection(spec));
    EXPECT_FALSE(LevelRecord_Check(section.As<LevelRecord>(), section.Size(), &why));
    EXPECT_EQ(why, "unit light names a light the level does not have");
}

}  // namespace
