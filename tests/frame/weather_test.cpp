/*
 * Drives the ambience and weather code one call at a time and checks what it leaves in shared
 * globals: the particle pool and counters in gWeather, the instance event log and the dynamic
 * light slots. The fixture supplies one ambience record, a light item, a viewer instance and a
 * first player whose camera the views use. Tests then set the mode globals and call a single spawn
 * or update step, or AMBIENCE_Update for a whole frame. Because nearly all state is global, SetUp
 * resets it and TearDown takes back the pointers and hooks it installed. Effects that need water,
 * such as streaks and splashes, get it from a water volume that lives for the length of the test.
 */
#include "frame/weather.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "camera/camera_view.h"
#include "core/math/random.h"
#include "core/tracker/game_tracker.h"
#include "core/util/global_byte_vars.h"
#include "data/res/dtp_data_section.h"
#include "data/res/resolve_section.h"
#include "frame/ambience.h"
#include "frame/dynamic_lights.h"
#include "frame/particle_frame.h"
#include "instance/record/instance.h"
#include "objects/water/water_volume.h"
#include "support/water_volume_fixture.h"
#include "datagen/light_writer.h"
#include "render/backend/formats/light_format.h"
#include "render/backend/pc_light.h"
#include "render/layer/dynamic_light.h"
#include "render/layer/particle_system.h"
#include "render/layer/render_layer.h"
#include "render/layer/render_view.h"
#include "render/layer/view_queries.h"
#include "game/player/global_player_block.h"
#include "game/player/player_render_view.h"
#include "support/test_players.h"
#include "sound/sound_system.h"

using namespace qel;

namespace {

LightDefinition g_lightItem{0, 1.0f};
bool g_lightLoaded = true;
// Answers only for id 5, the id SetUp puts in the ambience record. Clearing g_lightLoaded makes it
// return null, which is how an item that is still loading looks to the caller.
const LightDefinition* LightItem(uint32_t id) { return (g_lightLoaded && id == 5) ? &g_lightItem : nullptr; }

struct WeatherTest : ::testing::Test {
    AmbienceRecord ambience{};
    Instance viewer;
    std::unique_ptr<ParticleSystem> system = std::make_unique<ParticleSystem>();
    void SetUp() override {
        WEATHER_Reset();
        DynamicLight_ResetAll();
        ClearGlobalByteVars();
        INSTANCE_ClearEventLog();
        // A fixed seed makes the random wind and spawn positions the same in every run.
        SeedRand(1);
        gAmbienceModeA = gAmbienceModeB = gAmbienceModeC = 0;
        gAmbienceLightSwitch = 1;
        g_lightLoaded = true;
        std::memset(&ambience, 0, sizeof(ambience));
        // The light tests rely on these values: distance 100 and height 50 reappear as the
        // position of the placed light.
        ambience.flags = kAmbienceLightEnabled;
        ambience.lightItemId = 5;
        ambience.intensity = 2.0f;
        ambience.radius = 500.0f;
        ambience.distance = 100.0f;
        ambience.height = 50.0f;
        ambience.fadeInRate = 1.0f;
        AMBIENCE_SetDefault(&ambience);
        AMBIENCE_SetLightItemSource(&LightItem);
        viewer.serial = 1;
        // The views look through the first player's camera.
        test_players::SetPlayers(1);
        PLAYER_InstallRenderViewHooks();
        SetDefaultCameraTransform(kMatrix4Identity);
        SetViewerOverride(nullptr);
        system->wholeSteps = 1;
        system->halfSteps = 2;
        gParticleWholeFrames = 1;
    }
    void TearDown() override {
        // The view hooks go before the players are destroyed, since the views look through the
        // first player's camera.
        RENDER_SetViewHooks(RenderViewHooks{});
        PlayerManager::Destroy();
        // The ambience record is a member of the fixture, so the global default must not keep
        // pointing at it once the test ends.
        AMBIENCE_SetDefault(nullptr);
        AMBIENCE_SetLightItemSource(nullptr);
        WEATHER_Reset();
        DynamicLight_ResetAll();
        SetViewerOverride(nullptr);
    }
};

// The viewer override lies along +y, so the light lands 100 units that way and 50 up. A pending
// item must also leave the event log empty, which is why the count is exactly 1 after the
// successful call. Placement 1 changes the priority from 3 to 7, and with the light switch off no
// light is given at all.
TEST_F(WeatherTest, AddAmbienceLight_PendingItemAddsNothingLoadedItemPlacesTheLight) {
    g_lightLoaded = false;
    EXPECT_EQ(AddAmbienceLight(&viewer), nullptr);
    EXPECT_EQ(INSTANCE_GetEventLog().count, 0);

    g_lightLoaded = true;
    const Vector3 toward(0.0f, 10.0f, 0.0f);
    SetViewerOverride(&toward);
    InstanceDynamicLight* slot = AddAmbienceLight(&viewer);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->priority, 3);
    EXPECT_EQ(slot->source, kLightSourceInstance);
    EXPECT_NEAR(slot->position.y, 100.0f, 1e-4f);   // toward the viewer, in the plane
    EXPECT_NEAR(slot->position.z, 50.0f, 1e-4f);
    EXPECT_EQ(gAmbienceLight.lightId, slot->lightId);
    ASSERT_EQ(INSTANCE_GetEventLog().count, 1);
    EXPECT_EQ(INSTANCE_GetEventLog().calls[0].eventId, 48);
    EXPECT_NEAR(INSTANCE_GetEventLog().calls[0].position.z, 50.0f, 1e-4f);

    ambience.placement = 1;
    EXPECT_EQ(AddAmbienceLight(&viewer)->priority, 7);
    gAmbienceLightSwitch = 0;
    EXPECT_EQ(AddAmbienceLight(&viewer), nullptr);
}

// Without a source of its own the ambience asks the data table: the light item
// gives a light only once it is loaded and has built its render light, and the
// light keeps a valid definition after the item has gone.
TEST_F(WeatherTest, AddAmbienceLight_TakesTheLightItemsRenderLightOnceBuilt) {
    InitResolveSections("");
    // Registration is tied to the object's lifetime: the handler lives on the stack, and a failed
    // ASSERT returns from the test early, yet the destructor still unregisters it and clears the
    // store.
    struct Handler : LightResourceType {
        Handler() { RegisterResourceTypeHandler(kLightItemSubType, this); }
        ~Handler() override {
            RegisterResourceTypeHandler(kLightItemSubType, nullptr);
            DTP_ClearStore();
        }
    } lights;
    AMBIENCE_SetLightItemSource(nullptr);
    auto* table = static_cast<DTPDataSection*>(GetSectionHandler(7));
    ASSERT_NE(table, nullptr);
    const std::vector<uint8_t> bytes = datagen::BuildLightRecord(datagen::PlainLightRecord(kLightOmni, 255, 0, 0, 0.5f, 1000.0f));
    const auto size = static_cast<uint32_t>(bytes.size());
    // Opens the resource and hands over all its bytes, but does not complete it. Until finish is
    // called the item counts as pending, even though its data has arrived.
    auto start = [&](uint32_t id, uint8_t subType) {
        bool skip = false;
        const int32_t h = table->StartTypedResource(id, subType, 0, size, &skip);
        table->HandleResourceData(h, bytes.data(), size, 0);
        return h;
    };
    // The record repeats the size, the section type 7 and the id that start used; completing the
    // load is the step after which the light item can give a light.
    auto finish = [&](int32_t h, uint32_t id) {
        ResSectionRecord record{};
        record.dataSize = size;
        record.type = 7;
        record.id = id;
        table->HandleResourceLoaded(h, record);
    };

    const int32_t item = start(5, kLightItemSubType);
    EXPECT_EQ(AddAmbienceLight(&viewer), nullptr) << "pending";
    finish(item, 5);
    InstanceDynamicLight* slot = AddAmbienceLight(&viewer);
    ASSERT_NE(slot, nullptr);
    ASSERT_NE(slot->definition, nullptr);
    EXPECT_EQ(slot->definition->kind, static_cast<int32_t>(kLightOmni));
    // The 0.5 passed to PlainLightRecord arrives as the definition's factor, and after the update
    // as the slot's intensity.
    EXPECT_FLOAT_EQ(slot->definition->intensityFactor, 0.5f);
    INSTANCE_UpdateDynamicLights(gGT);
    EXPECT_FLOAT_EQ(slot->intensity, 0.5f);

    // The same bytes under another sub-type are no light item.
    ambience.lightItemId = 6;
    finish(start(6, kLightItemSubType + 1), 6);
    EXPECT_EQ(AddAmbienceLight(&viewer), nullptr) << "not a light";

    ambience.lightItemId = 5;
    table->ReleaseResource(5);
    EXPECT_EQ(AddAmbienceLight(&viewer), nullptr) << "released";
    INSTANCE_UpdateDynamicLights(gGT);   // the earlier light still reads its definition
    EXPECT_FLOAT_EQ(slot->intensity, 0.5f);

    table->ReleaseResource(6);
}

TEST_F(WeatherTest, SetAmbienceModeC_ScalesAndClearsTheOtherModes) {
    struct Case {
        int32_t percent;
        int32_t c;
        bool othersCleared;
    };
    // A percentage becomes percent x 1024 / 100, rounded down: 33 gives 337.92 and so 337. Zero
    // switches mode C off and leaves the other modes as they were.
    const Case cases[] = {{0, 0, false}, {100, 1024, true}, {50, 512, true}, {33, 337, true}};
    for (const Case& k : cases) {
        // Set again for each case, because a non-zero percentage clears mode B and byte variable
        // 2.
        gAmbienceModeA = 0;
        gAmbienceModeB = 700;
        SetGlobalByteVar(2, 1);
        SetAmbienceModeC(k.percent);
        EXPECT_EQ(gAmbienceModeC, k.c) << k.percent;
        EXPECT_EQ(gAmbienceModeB, k.othersCleared ? 0 : 700) << k.percent;
        EXPECT_EQ(GetGlobalByteVar(2), k.othersCleared ? 0 : 1) << k.percent;
    }
}

TEST_F(WeatherTest, Vector3Copy_IgnoresANullDestination) {
    const float from[3] = {1.0f, 2.0f, 3.0f};
    float to[3] = {};
    Vector3Copy(to, from);
    EXPECT_EQ(to[2], 3.0f);
    // There is nothing to compare here: the call passes by returning without a write through the
    // null pointer.
    Vector3Copy(nullptr, from);
}

TEST_F(WeatherTest, WeatherAmbience_AllModesOffUpdateOnlyWindCountdownAndStream) {
    gWeather.intenseCountdown = 3;
    auto* stream = new MultiplexStreamImpl;   // never opened: it plays until stopped
    FX_SetMediaStream(stream);
    // The close count runs on across tests, so only its difference from this starting value means
    // anything.
    const int32_t closes = MultiplexStream_CloseCount();
    AMBIENCE_Update(system.get(), &viewer);
    EXPECT_EQ(FX_GetMediaStream(), stream) << "still playing: kept";
    stream->Stop();
    // Many frames are run so that the countdown of 3 has to stop at 0 instead of going negative,
    // the stopped stream has to be closed once and not on each frame, and the random wind has to
    // stay within its limits.
    for (int32_t frame = 0; frame < 200; ++frame) AMBIENCE_Update(system.get(), &viewer);
    EXPECT_EQ(gWeather.intenseCountdown, 0);
    EXPECT_EQ(FX_GetMediaStream(), nullptr);
    EXPECT_EQ(MultiplexStream_CloseCount(), closes + 1);
    EXPECT_EQ(gWeather.liveDrops + gWeather.liveStreaks, 0);
    // Getting the first slot shows that the pool was still empty. The call itself takes that slot,
    // so it must come after the frames.
    EXPECT_EQ(WEATHER_AllocParticle(), &gWeather.pool[0]);   // nothing was taken
    EXPECT_EQ(INSTANCE_GetEventLog().count, 0);
    EXPECT_GE(gWeather.windStrength, 10.0f);
    EXPECT_LE(gWeather.windStrength, 30.0f);
    EXPECT_GE(gWeather.windAngle, 768);
    EXPECT_LE(gWeather.windAngle, 1280);
    // The x and y parts must describe the same wind as the strength, so their length is compared
    // with it; the small tolerance covers rounding in the direction.
    const float length = std::sqrt(gWeather.windX * gWeather.windX + gWeather.windY * gWeather.windY);
    EXPECT_NEAR(length, gWeather.windStrength, 0.02f);
}

TEST_F(WeatherTest, TheAmbienceStreamIsTheEffectStreamThatTheEffectResetClosesOnce) {
    // The effect reset closes a stream through this hook. It is removed at the end of the test,
    // since TearDown does not do so.
    FX_SetMediaStreamCloseHook(&MultiplexStream_Close);
    const int32_t closes = MultiplexStream_CloseCount();
    // Played out: the weather update closes it, and the reset finds nothing.
    auto* played = new MultiplexStreamImpl;
    played->Stop();   // played out
    FX_SetMediaStream(played);
    AMBIENCE_Update(system.get(), &viewer);
    FX_ResetAll();
    EXPECT_EQ(MultiplexStream_CloseCount(), closes + 1);
    // Still playing at a level change: the reset closes it, and the weather
    // update has nothing left to close.
    FX_SetMediaStream(new MultiplexStreamImpl);
    // From here the order is reversed: the reset comes first and the weather update must find no
    // stream, so the total rises by one again and not by two.
    FX_ResetAll();
    AMBIENCE_Update(system.get(), &viewer);
    EXPECT_EQ(MultiplexStream_CloseCount(), closes + 2);
    EXPECT_EQ(FX_GetMediaStream(), nullptr);
    FX_SetMediaStreamCloseHook(nullptr);
}

TEST_F(WeatherTest, TheEffectResetLeavesNoWeatherItem) {
    for (int32_t k = 0; k < 3; ++k) ASSERT_NE(WEATHER_AllocParticle(), nullptr);
    // The counters are set by hand to match the three slots taken above, so the reset has to clear
    // both them and the pool's mask.
    gWeather.liveDrops = 1;
    gWeather.liveStreaks = 2;
    FX_ResetAll();
    EXPECT_EQ(gWeather.liveDrops, 0);
    EXPECT_EQ(gWeather.liveStreaks, 0);
    for (uint32_t word : gWeather.mask) EXPECT_EQ(word, 0u);
    EXPECT_EQ(WEATHER_AllocParticle(), &gWeather.pool[0]);
}

TEST_F(WeatherTest, WeatherSpawnDrops_FasterViewerGetsFewerDrops) {
    struct Case {
        float climb;      // viewer height change since the last frame
        int32_t modeA;
        int32_t drops;
    };
    // With mode A at 1024 a still viewer gets the full 20 drops, a climb of 10/4096 costs 5 of
    // them and a climb of 1 costs all. In the low modes A / 2 is the tighter limit: 10 gives 5,
    // and 1 gives 0 by integer division.
    const Case cases[] = {
        {0.0f, 1024, 20},
        {10.0f / 4096.0f, 1024, 15},
        {1.0f, 1024, 0},
        {0.0f, 10, 5},    // the mode allows only A / 2
        {0.0f, 1, 0},
    };
    for (const Case& c : cases) {
        // Empties the pool and the counters, so that each case counts only its own drops.
        WEATHER_Reset();
        gAmbienceModeA = c.modeA;
        const Vector3 at(0.0f, 0.0f, c.climb);
        SetViewerOverride(&at);
        WEATHER_SpawnDrops(system.get(), &viewer);
        EXPECT_EQ(gWeather.liveDrops, c.drops) << c.climb << " / " << c.modeA;
    }
    for (int32_t i = 0; i < kWeatherPoolSize; ++i)
        if (gWeather.pool[i].kind == kWeatherDrop) {
            EXPECT_EQ(gWeather.pool[i].life, 300);
        }
}

TEST_F(WeatherTest, WeatherSpawn_FullPoolStopsSpawning) {
    for (int32_t i = 0; i < kWeatherPoolSize; ++i) ASSERT_NE(WEATHER_AllocParticle(), nullptr);
    EXPECT_EQ(WEATHER_AllocParticle(), nullptr);
    // At this mode a still viewer would get 20 drops, so a count of 0 is due to the full pool.
    gAmbienceModeA = 1024;
    WEATHER_SpawnDrops(system.get(), &viewer);
    EXPECT_EQ(gWeather.liveDrops, 0);
    testsupport::WaterVolumeFixture lake(Vector3(-1e6f, -1e6f, -1e6f), Vector3(1e6f, 1e6f, 1e6f), -100.0f);
    WEATHER_SpawnStreaks(system.get(), &viewer);
    EXPECT_EQ(gWeather.liveStreaks, 0);
}

TEST_F(WeatherTest, WeatherSpawnStreaks_ThirtyTwoPerFrameUnlessIntense) {
    // Streaks need a floor: a lake under the whole view.
    testsupport::WaterVolumeFixture lake(Vector3(-1e6f, -1e6f, -1e6f), Vector3(1e6f, 1e6f, 1e6f), -100.0f);
    gAmbienceModeB = 1024;
    WEATHER_SpawnStreaks(system.get(), &viewer);
    EXPECT_EQ(gWeather.liveStreaks, 32);
    // A non-zero countdown lifts the limit of 32 per call. The 32 streaks already there stay, and
    // the second call fills the rest of the pool.
    gWeather.intenseCountdown = 1;
    WEATHER_SpawnStreaks(system.get(), &viewer);
    EXPECT_EQ(gWeather.liveStreaks, kWeatherPoolSize);
    // One step of 1000 outlasts every streak, so all of them are given back in a single update.
    WEATHER_UpdateStreaks(1000);
    EXPECT_EQ(gWeather.liveStreaks, 0);
}

TEST_F(WeatherTest, WeatherAmbience_NoAmbienceRemovesTheFlashLightAtOnce) {
    InstanceDynamicLight* light = AddAmbienceLight(&viewer);
    ASSERT_NE(light, nullptr);
    // Sets up a flash in progress by hand: the weather finds its light by id, so the id must be
    // that of the slot just added.
    gWeather.flashLightId = light->lightId;
    gWeather.flashLightActive = 1;
    gWeather.flashPattern = 3;
    AMBIENCE_SetDefault(nullptr);
    AMBIENCE_Update(system.get(), &viewer);
    // A null instance marks the slot as free; the light is gone in the same update and does not
    // fade out.
    EXPECT_EQ(light->instance, nullptr);
    EXPECT_EQ(gWeather.flashLightActive, 0);
    EXPECT_EQ(gWeather.flashPattern, 0);
}

TEST_F(WeatherTest, WeatherUpdateFlash_PlaysThePatternAndEndsOutsideTheTable) {
    // An entry is the light's intensity in 4096ths: 2048 gives 0.5 and 4096 gives 1.0. Only entry
    // 26 differs, so an intensity of 1.0 proves that this entry was read.
    for (int16_t& entry : ambience.flashPatterns) entry = 2048;
    ambience.flashPatterns[26] = 4096;
    struct Case {
        int32_t pattern;
        int32_t position;
        bool ends;
        float intensity;
    };
    // Pattern 5 reads entry 26 - position: position 0 reads entry 26, and position 27 would read
    // entry -1, which ends the flash. Pattern 6 has positions 0 to 5, so 6 is the first one past
    // its end.
    const Case cases[] = {
        {5, 0, false, 1.0f},     // backwards from 26
        {5, 27, true, 0.0f},     // before the start of the table
        {2, 32, true, 0.0f},     // past its end
        {1, 50, false, 0.5f},    // wraps after 24
        {6, 6, true, 0.0f},      // six entries only
        {3, 4, false, 0.5f},
    };
    for (const Case& c : cases) {
        DynamicLight_ResetAll();
        InstanceDynamicLight* light = AddAmbienceLight(&viewer);
        gWeather.flashLightId = light->lightId;
        gWeather.flashLightActive = 1;
        gWeather.flashPattern = c.pattern;
        gWeather.flashPosition = c.position;
        // Each case runs a single update on a fresh light, so the entry at the given position is
        // what is checked. When a pattern ends, the same call clears flashPattern and frees the
        // light.
        WEATHER_UpdateFlash(ambience);
        SCOPED_TRACE(testing::Message() << "pattern " << c.pattern << " at " << c.position);
        EXPECT_EQ(gWeather.flashPattern == 0, c.ends);
        EXPECT_EQ(light->instance == nullptr, c.ends);
        if (!c.ends) {
            EXPECT_FLOAT_EQ(light->baseIntensity, c.intensity);
        }
    }
    // An entry of -1 ends it too.
    DynamicLight_ResetAll();
    // Pattern 2 at position 0 reads this entry. The position is inside the table, so the -1 alone
    // is what ends the flash.
    ambience.flashPatterns[0] = -1;
    gWeather.flashLightId = AddAmbienceLight(&viewer)->lightId;
    gWeather.flashLightActive = 1;
    gWeather.flashPattern = 2;
    gWeather.flashPosition = 0;
    WEATHER_UpdateFlash(ambience);
    EXPECT_EQ(gWeather.flashPattern, 0);
}

// The pond covers 0 to 20 in x and y with its surface at 13; a dip of 0.5 gives 12.5. The point at
// x = 30 lies outside it and gets the same value as a world without water, which callers must tell
// apart from a real height.
TEST_F(WeatherTest, WeatherWaterHeightAt_SurfacePlusWavesOrTheNoWaterValue) {
    const Vector3 p(10.0f, 10.0f, 0.0f);
    EXPECT_EQ(WEATHER_WaterHeightAt(p), -16384000.0f);
    testsupport::WaterVolumeFixture pond(Vector3(0.0f, 0.0f, -50.0f), Vector3(20.0f, 20.0f, 50.0f), 13.0f);
    pond.Dip(0.5f);
    EXPECT_FLOAT_EQ(WEATHER_WaterHeightAt(p), 12.5f);
    EXPECT_EQ(WEATHER_WaterHeightAt(Vector3(30.0f, 10.0f, 0.0f)), -16384000.0f);
}

// The screen centre is (256, 224), and the third component is the depth along the view. The camera
// stands at x = 100, so a centre point 2000 deep comes out at x = 100 and z = 2000.
TEST_F(WeatherTest, WeatherScreenToWorld_CentreLiesOnTheViewAxis) {
    Matrix4 camera;
    Matrix4SetTranslation(camera, Vector3(100.0f, 0.0f, 0.0f));
    SetDefaultCameraTransform(camera);
    Vector3 out;
    WEATHER_ScreenToWorld(WeatherScreenPoint{256.0f, 224.0f, 2000.0f}, &viewer, out);
    EXPECT_EQ(out.x, 100.0f);
    EXPECT_EQ(out.z, 2000.0f);
    WEATHER_ScreenToWorld(WeatherScreenPoint{512.0f, 224.0f, 192.0f}, &viewer, out);
    // 256 screen units at a depth of the focal length, narrowed by the aspect
    // correction of the stored 4:3 ratio (13333: 1.000025).
    EXPECT_NEAR(out.x, 100.0f + 256.0f / 1.000025f, 1e-3f);
    // Without a view the point stays on the axis instead of dividing by zero.
    PlayerManager::GetPlayer(0)->camera.tanHalfFov = 0.0f;
    WEATHER_ScreenToWorld(WeatherScreenPoint{512.0f, 0.0f, 192.0f}, &viewer, out);
    EXPECT_EQ(out.x, 100.0f);
    PlayerManager::GetPlayer(0)->camera.tanHalfFov = 1.0f;
}

TEST_F(WeatherTest, WeatherUpdateSplashes_FireWaterEventsOverWater) {
    testsupport::WaterVolumeFixture lake(Vector3(-1e6f, -1e6f, -1e6f), Vector3(1e6f, 1e6f, 1e6f), -100.0f);
    gAmbienceModeB = 1024;
    // 4096 is a complete fade-in, so the number of splashes depends on mode B alone.
    gWeather.fadeIn = 4096.0f;
    WEATHER_UpdateSplashes(system.get(), &viewer);
    // n = 4096 x 1024 x 10 / 4194304 = 10, then 5 more for the second pass.
    EXPECT_EQ(INSTANCE_GetEventLog().count, 15);
    // The log keeps call i in slot i % 8: slot 0 holds call 8 (first pass),
    // slot 2 call 10 (the second pass's first).
    EXPECT_EQ(INSTANCE_GetEventLog().calls[0].eventId, 46);
    EXPECT_EQ(INSTANCE_GetEventLog().calls[2].eventId, 47);
    // The splash takes the height of the lake's surface, not that of the viewer.
    EXPECT_EQ(INSTANCE_GetEventLog().calls[2].position.z, -100.0f);
}

}  // namespace

namespace {

TEST_F(WeatherTest, WeatherGetIntensity_IsTheRainTimesItsFadeInAtLeastOneAndReachesThePlayer) {
    struct Case {
        int32_t modeB;
        float fadeIn;
        int32_t intensity;
    };
    // The result is 100 x (B / 1024) x (fade-in / 4096): 512 and 2048 give 100 x 0.5 x 0.5 = 25.
    // While mode B is on, a result that would be 0 is raised to 1, as in the last two cases; with
    // mode B at 0 it stays 0.
    const Case cases[] = {{0, 4096.0f, 0}, {1024, 4096.0f, 100}, {512, 2048.0f, 25}, {1, 1.0f, 1}, {1024, 0.0f, 1}};
    for (const Case& c : cases) {
        gAmbienceModeB = c.modeB;
        gWeather.fadeIn = c.fadeIn;
        EXPECT_EQ(WEATHER_GetIntensity(), c.intensity) << c.modeB << " " << c.fadeIn;
        EXPECT_EQ(PLAYER_WeatherIntensity(), c.intensity) << "the player code reads the same";
    }
    gAmbienceModeB = 0;
}

}  // namespace
