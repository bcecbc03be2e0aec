// The weather item pass: flakes while there are drops, else streaks through
// the weather vertex buffer, which never takes more than its lock.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "data/objects/loaded_section.h"
#include "data/stream/level_record.h"
#include "datagen/level_writer.h"
#include "instance/record/instance.h"
#include "render/backend/weather_vertex_buffer.h"
#include "render/layer/fx_draw_kinds.h"
#include "render/layer/fx_quad_record.h"
#include "render/layer/render_view.h"
#include "render/layer/weather_pass.h"

namespace {

// The source function takes no arguments, so the table, the source and the setting it serves live
// at file level, where tests fill them in.
WeatherParticle g_table[kWeatherPoolSize];
WeatherDrawSource g_source;
WeatherStreakSetting g_setting;

// Returns a copy, so changes to g_source show at the next call. The copy still points at g_table,
// though, so what the pass writes to an item lands in the table the test reads.
WeatherDrawSource TestSource() { return g_source; }

// Drops and streaks in front of the identity view (looking along +z).
WeatherParticle Item(uint8_t kind, int32_t x, int32_t y, int32_t z, int16_t life = 100) {
    WeatherParticle p{};
    p.position[0] = x;
    p.position[1] = y;
    p.position[2] = z;
    p.floor = kWeatherNoFloor;
    // A downward speed is needed for streaks: one with no fall is not drawn, as a test below
    // shows.
    p.velocity[2] = -12;
    p.life = life;
    p.kind = kind;
    return p;
}

class WeatherPass : public ::testing::Test {
protected:
    // The globals are shared by all tests here, so each starts with an empty table, a fresh source
    // with no setting, and the drawn count at 0. The old hooks are kept so that TearDown can put
    // them back.
    void SetUp() override {
        testing_fx::BeginEffectTest();
        std::memset(static_cast<void*>(g_table), 0, sizeof g_table);
        g_source = WeatherDrawSource{};
        g_source.items = g_table;
        g_setting = WeatherStreakSetting{};
        savedHooks = RENDER_GetViewHooks();
        RenderViewHooks hooks = savedHooks;
        // 256 virtual pixels per unit of x / depth: the screen edge at 45 degrees.
        hooks.ratio192 = [](const Player*) { return 256.0f; };
        RENDER_SetViewHooks(hooks);
        FX_SetWeatherSource(&TestSource);
        FX_ResetWeatherItemsDrawn();
    }
    void TearDown() override {
        // The source is taken away so that nothing asks for this table once the test is over.
        FX_SetWeatherSource(nullptr);
        RENDER_SetViewHooks(savedHooks);
        testing_fx::EndEffectTest();
    }
    RenderViewHooks savedHooks;
};

}  // namespace

TEST_F(WeatherPass, FlakesAreDrawnForTheDropsTheFlakeCountNamesAndCulledOnesLand) {
    g_table[3] = Item(kWeatherDrop, 0, 0, 1000);
    g_table[7] = Item(kWeatherDrop, 100, -50, 3000);
    g_table[9] = Item(kWeatherDrop, 0, 0, 20000);         // past the far limit
    g_table[9].floor = -40;
    g_table[11] = Item(kWeatherStreak, 0, 0, 1000);
    g_table[20] = Item(kWeatherDrop, 0, 0, 2000);         // past the flake count
    // The count is of drops, not of table places. The drops at 3, 7 and 9 use it up, the gaps and
    // the streak at 11 do not, and the one at 20 would be the fourth. The culled drop at 9 still
    // takes its share, so three are visited and two drawn.
    g_source.flakeCount = 3;
    g_source.streakCount = 1;
    FX_DrawWeather(nullptr, qel::Matrix4{}, nullptr);
    ASSERT_EQ(testing_fx::RecordedQuads().size(), 2u);
    EXPECT_EQ(FX_WeatherItemsDrawn(), 2);
    EXPECT_EQ(g_table[9].position[2], -40) << "a culled flake is moved to its ground";
    EXPECT_EQ(g_table[20].position[2], 2000);
    const testing_fx::RecordedQuad& q = testing_fx::RecordedQuads()[0];
    EXPECT_FLOAT_EQ(q.v[0].z, 1000.0f);
    EXPECT_EQ(q.v[0].colour, 0x80404040u) << "grey 64 with alpha 0x80";
    EXPECT_LT(q.v[0].x, q.v[1].x);
}

TEST_F(WeatherPass, AFlakeDimsNearItsGroundAndAtTheEndsOfItsLife) {
    // Full grey is 64. Being 64 above the ground halves it to 32, and so does a life of 1 or 296.
    // The two multiply, so both together give 16. At a life of 300 the grey is 0, yet the flake
    // still counts as drawn.
    const struct {
        int32_t aboveGround;
        int16_t life;
        uint32_t grey;
    } cases[] = {
        {500, 100, 64}, {64, 100, 32}, {500, 1, 32}, {500, 296, 32}, {64, 296, 16}, {500, 300, 0},
    };
    for (const auto& c : cases) {
        // Earlier quads are removed, so index 0 is the flake of this case.
        testing_fx::RecordedQuads().clear();
        g_table[0] = Item(kWeatherDrop, 0, 0, 1000, c.life);
        // The ground is placed under the flake's height of 1000: for 64 above ground it lies at
        // 936.
        g_table[0].floor = 1000 - c.aboveGround;
        g_source.flakeCount = 1;
        ASSERT_EQ(FX_DrawWeatherFlakes(nullptr), 1);
        EXPECT_EQ(testing_fx::RecordedQuads()[0].v[0].colour & 0xFFu, c.grey) << c.aboveGround << " " << c.life;
    }
}

TEST_F(WeatherPass, WithoutDropsTheStreaksOfTheTableAreDrawnAndNothingWithoutASetting) {
    g_table[2] = Item(kWeatherStreak, 0, 0, 1000);
    g_table[5] = Item(kWeatherStreak, 10, 0, 1200);
    g_table[6] = Item(kWeatherStreak, 10, 0, 1200);
    g_table[6].velocity[2] = 0;                           // no fall: no streak
    g_source.streakCount = 3;
    // The flake count is 0, so the pass turns to streaks, but without a setting it draws none. The
    // counter therefore stays at 0, and the 2 read after the second call belongs to that call
    // alone.
    FX_DrawWeather(nullptr, qel::Matrix4{}, nullptr);
    EXPECT_EQ(FX_WeatherItemsDrawn(), 0);
    g_source.setting = &g_setting;
    FX_DrawWeather(nullptr, qel::Matrix4{}, nullptr);
    EXPECT_EQ(FX_WeatherItemsDrawn(), 2);
    EXPECT_TRUE(testing_fx::RecordedQuads().empty()) << "streaks go through the weather buffer, not screen quads";
}

TEST_F(WeatherPass, FiveHundredTwelveStreaksFitTheLockInBothSplits) {
    // Each place in the table holds a streak, spread sideways and in depth, all in front of the
    // view, so that none is culled and the buffer is used to its limit.
    for (int32_t i = 0; i < kWeatherPoolSize; ++i) g_table[i] = Item(kWeatherStreak, i - 256, 0, 1000 + i);
    g_source.streakCount = kWeatherPoolSize;
    g_source.setting = &g_setting;
    g_setting.textures[0] = 1;
    g_setting.textures[1] = 2;
    for (uint8_t flags : {uint8_t{0}, kWeatherStreakSplitHalf}) {
        g_setting.flags = flags;
        g_source.intensity = 1536;   // halfway through the second band
        EXPECT_EQ(FX_DrawWeatherStreaks(nullptr), kWeatherPoolSize) << int{flags};
        // A full table takes the whole buffer, byte for byte, with either split. A larger pool or
        // a larger vertex would need a larger buffer, since a lock beyond its size is refused.
        EXPECT_EQ(qel::GetWeatherVertexBuffer().LockedBytes(), qel::WeatherVertexBuffer::kBytes);
        // A buffer left locked would refuse the second round's lock, so each draw has to unlock
        // before it returns.
        EXPECT_FALSE(qel::GetWeatherVertexBuffer().IsLocked());
    }
}

TEST(WeatherVertexBuffer, ALockNeverHandsOutMoreThanItHoldsAndAQuadListNeverReadsPastIt) {
    qel::WeatherVertexBuffer buffer;
    EXPECT_EQ(buffer.Lock(qel::WeatherVertexBuffer::kBytes + 1, 0), nullptr);
    EXPECT_EQ(buffer.Lock(0, 0), nullptr);
    // The two refused locks before this did not leave the buffer locked, or this one would fail as
    // well. Asking for exactly the full size is allowed.
    void* memory = buffer.Lock(qel::WeatherVertexBuffer::kBytes, 0);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(buffer.Lock(16, 0), nullptr) << "locked twice";
    // Drawing while locked draws nothing.
    EXPECT_EQ(buffer.DrawQuadList(nullptr, 0, 1, nullptr, 0, 0), 0);
    buffer.Unlock();
    EXPECT_EQ(AcceptWhenZero(0), 1);
    EXPECT_EQ(AcceptWhenZero(3), 0);
    // Refused by the predicate, and past the memory locked: nothing (and no
    // device here either).
    EXPECT_EQ(buffer.DrawQuadList(nullptr, 0, 1, AcceptWhenZero, 1, 0), 0);
    EXPECT_EQ(buffer.DrawQuadList(nullptr, 2048, 1, nullptr, 0, 0), 0);
}

TEST_F(WeatherPass, NothingIsDrawnForAPlayerWhoseCameraIsUnderWater) {
    // The lambdas capture nothing; they can use these locals because they are static. The matrix
    // has to be static for another reason too: its hook returns its address.
    static bool underWater = false;
    static int cameraManager = 0;
    static const qel::Matrix4 identity{};
    RenderViewHooks hooks = RENDER_GetViewHooks();
    hooks.cameraManagerOf = [](const Player*) { return reinterpret_cast<CameraManager*>(&cameraManager); };
    hooks.cameraUnderWater = [](CameraManager*) { return underWater; };
    hooks.playerViewMatrix = [](const Player*) { return &identity; };
    RENDER_SetViewHooks(hooks);
    int playerStorage = 0;
    // The viewer and its extra block point at each other, so the block starts without an instance
    // and gets it once the viewer exists.
    InstanceExtraBlock extra{nullptr, reinterpret_cast<Player*>(&playerStorage)};
    Instance viewer;
    viewer.flags = kInstanceFlagPlayer;
    viewer.extra = &extra;
    extra.instance = &viewer;
    g_table[0] = Item(kWeatherDrop, 0, 0, 1000);
    g_source.flakeCount = 1;
    // The same drop is drawn twice, and only the water differs. The second round shows that the
    // scene does give a flake, so the 0 of the first is due to the camera being under water.
    for (const bool under : {true, false}) {
        SCOPED_TRACE(under ? "under water" : "above water");
        underWater = under;
        testing_fx::RecordedQuads().clear();
        FX_ResetWeatherItemsDrawn();
        FX_DrawWeather(nullptr, qel::Matrix4{}, &viewer);
        EXPECT_EQ(testing_fx::RecordedQuads().size(), under ? 0u : 1u);
        EXPECT_EQ(FX_WeatherItemsDrawn(), under ? 0 : 1);
    }
}

TEST_F(WeatherPass, EachFlakePassDrawsWithTheNextFrameOfTheFlakeFrameSet) {
    g_table[3] = Item(kWeatherDrop, 0, 0, 1000);
    g_source.flakeCount = 1;
    const uint32_t frames[2] = {0x901, 0x902};
    g_source.flakeFrames = frames;
    g_source.flakeFrameCount = 2;
    // The frame moves on once per pass and starts again after the last: three passes over two
    // frames use 0x901, 0x902 and 0x901.
    for (int pass = 0; pass < 3; ++pass) FX_DrawWeatherFlakes(nullptr);
    ASSERT_EQ(testing_fx::RecordedQuads().size(), 3u);
    EXPECT_EQ(testing_fx::RecordedQuads()[0].texture, 0x901u);
    EXPECT_EQ(testing_fx::RecordedQuads()[1].texture, 0x902u);
    EXPECT_EQ(testing_fx::RecordedQuads()[2].texture, 0x901u);
}

TEST(WeatherSettings, ALevelsStreakSettingAndFlakeFramesAreReadBackAndCheckedAtLoad) {
    datagen::LevelSpec spec;
    spec.weather = LevelWeather{0, 90, 300, 8.0f, 6000, 9000, {}, 0, {}};
    // The weather record above gives no frames and a count of 0; the count of 2 read back comes
    // from this list when the level is built.
    spec.weatherFlakeFrames = {0x750, 0x751};
    LevelWeatherStreaks streaks{};
    const float bands[4] = {0.0f, 1.0f, 2.0f, 4.0f};
    std::memcpy(streaks.bands, bands, sizeof bands);
    streaks.textures[1] = 0x754;
    streaks.fadeDistance = 4096.0f;
    streaks.flags = kLevelWeatherStreaksSplitHalf;
    spec.weatherStreaks = streaks;
    std::string why;
    {
        LoadedSection section(datagen::BuildLevelSection(spec));
        ASSERT_TRUE(LevelRecord_Check(section.As<LevelRecord>(), section.Size(), &why)) << why;
        const LevelWeather* weather = section.As<LevelRecord>()->weather.Get();
        ASSERT_NE(weather, nullptr);
        ASSERT_EQ(weather->flakeFrameCount, 2u);
        EXPECT_EQ(weather->flakeFrames.Get()[1], 0x751u);
        ASSERT_NE(weather->streaks.Get(), nullptr);
        EXPECT_EQ(weather->streaks->textures[1], 0x754u);
        EXPECT_FLOAT_EQ(weather->streaks->fadeDistance, 4096.0f);
    }
    // Each case breaks one rule of a level that passed above. The bands have to rise, and 0.5
    // after 1 does not.
    struct Case {
        const char* what;
        void (*spoil)(LevelWeather&);
        const char* why;
    };
    const Case cases[] = {
        {"flake frames past the end", [](LevelWeather& w) { w.flakeFrameCount = 100000; },
         "weather flake frames outside the level"},
        {"falling bands", [](LevelWeather& w) { w.streaks->bands[2] = 0.5f; }, "weather streak bands that do not rise"},
        {"a fade distance that is not a number",
         [](LevelWeather& w) { w.streaks->fadeDistance = std::numeric_limits<float>::quiet_NaN(); },
         "weather streak setting with a number that is not finite"},
    };
    // The level is rebuilt each time, so one case's damage does not reach the next. The reasons
    // differ from case to case, so text left over from the one before cannot pass for the right
    // answer.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadedSection section(datagen::BuildLevelSection(spec));
        c.spoil(*section.As<LevelRecord>()->weather.Get());
        EXPECT_FALSE(LevelRecord_Check(section.As<LevelRecord>(), section.Size(), &why));
        EXPECT_EQ(why, c.why);
    }
}
