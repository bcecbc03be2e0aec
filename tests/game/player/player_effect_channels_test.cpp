// The slow-motion meter and the time channels: the fill by the rate of the
// moment with its level events, the drain and the stop, the suppress
// property, the stillness events, event 510, and the two global time scales
// aimed by the highest set channel.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "core/tracker/game_tracker.h"
#include "game/player/player_components.h"
#include "game/player/player_events.h"
#include "game/statecontrol/sc_shared_routines.h"
#include "game/player/time_scales.h"
#include "instance/record/instance_pool.h"
#include "render/layer/fx_instance.h"
#include "player_activity_fixture.h"

namespace {

// Runs the player's effect channels on tuning that a test can change, with the animation events,
// the game clock and both time scales put in a known state first. A test sets the meter and the
// flags directly, calls Update, Fill, Spend or Stop, then reads the events, the flags and the
// ramps that ApplyTimeChannels aimed. Frame times count thirtieths of a second, so a rate of 10 a
// second adds 1.0 in Update(3.0f).
class MeterChannels : public PlayerActivities {
protected:
    void SetUp() override {
        PlayerActivities::SetUp();
        spec.meterTuning.maximum = 100.0f;
        // The three fill rates differ so that the gain alone tells which one was used: over three
        // frame units the base gives 1, hanging 4 and the bonus 2.
        spec.meterTuning.baseFillRate = 10.0f;
        spec.meterTuning.hangFillRate = 40.0f;
        spec.meterTuning.bonusFillRate = 20.0f;
        spec.meterTuning.bonusTime = 6.0f;
        spec.meterTuning.drainRate = 30.0f;
        spec.meterTuning.readyLevel = 50.0f;
        spec.meterTuning.highLevel = 90.0f;
        spec.meterTuning.lowLevel = 10.0f;
        spec.meterTuning.percentMark = 25.0f;
        // Reload reaches the channels through the player, so it can run before the channels
        // pointer is set on the next line.
        Reload();
        channels = player->m_effectChannels;
        channels->instance = instance;
        channels->meter = 0.0f;
        channels->flags = 0;
        player->animEvents.Clear();
        gGT.gameTimeMs = 10000;
        gGT.currentCinematic = nullptr;
        TIME_ResetScales();
    }
    void TearDown() override {
        // The data came from m_data, which goes away with the fixture, so the pointer is dropped
        // while the player still exists. The base's TearDown has to come last for the same reason.
        channels->data = nullptr;
        player->m_support = nullptr;
        player->m_flags = 0;
        TIME_ResetScales();
        PlayerActivities::TearDown();
    }
    // The channels work from the loaded data and not from spec, so a test that changes spec must
    // call this before the change counts.
    void Reload() { player->m_effectChannels->data = m_data.Load(spec); }
    // The player's animation events since the last call.
    std::vector<int32_t> Events() {
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < player->animEvents.Count(); ++i) ids.push_back(player->animEvents[i].event);
        // Reading empties the list, so two calls in a row never report the same event twice. Some
        // tests call Events() only to throw away what a set-up step raised.
        player->animEvents.Clear();
        return ids;
    }
    datagen::PlayerDataSpec spec;
    SCTestData m_data;
    PlayerEffectChannels* channels = nullptr;
};

using Ids = std::vector<int32_t>;

// The handlers are plain function pointers and cannot carry state, so they share this list. It
// outlives a test and must be cleared before use.
std::vector<std::pair<const Instance*, int32_t>> g_heard;
uintptr_t AnswersStopQuery(Instance*, int32_t query) { return query == 372 ? 1 : 0; }
uintptr_t Hear(Instance* instance, int32_t message, uintptr_t) {
    g_heard.emplace_back(instance, message);
    return 0;
}

// Three frame units are a tenth of a second: 1.0 of the meter at the base rate.
TEST_F(MeterChannels, TheMeterFillsAtTheBaseRateFiresItsLevelsOnceAndStopsAtItsMaximum) {
    // Each entry packs the event and its frame as id * 1000 + frame, so event 135 on frame 25 is
    // stored as 135025. Division and remainder take it apart again, which works while frames stay
    // below 1000.
    std::vector<int32_t> all;
    // At 1.0 a frame the meter is full near frame 100. The remaining twenty or so frames show that
    // it stays at the maximum and that no level event fires a second time.
    for (int32_t frame = 1; frame <= 120; ++frame) {
        channels->Update(3.0f);
        for (int32_t id : Events()) all.push_back(id * 1000 + frame);
        EXPECT_LE(channels->meter, 100.0f);
        // Checked in both directions on every frame: the flag must be clear below 50 as well as
        // set from 50 on.
        EXPECT_EQ((channels->flags & PlayerEffectChannels::kFlagReady) != 0, channels->meter >= 50.0f)
            << frame << " " << channels->meter;
    }
    // The mark at a quarter, the high level at 90 and the full meter at 100,
    // each on the frame it is first reached (rounding may move one a frame).
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0] / 1000, 135);
    EXPECT_NEAR(all[0] % 1000, 25, 1);
    EXPECT_EQ(all[1] / 1000, 129);
    EXPECT_NEAR(all[1] % 1000, 90, 1);
    EXPECT_EQ(all[2] / 1000, 126);
    EXPECT_NEAR(all[2] % 1000, 100, 1);
    EXPECT_EQ(channels->meter, 100.0f);
    EXPECT_EQ(Meter_Display().fraction, 1.0f) << "a full meter shows full";
}

TEST_F(MeterChannels, HangingAndTheBonusTimerChooseTheFillRate) {
    MarkupItem* anyItem = reinterpret_cast<MarkupItem*>(&spec);   // only its presence counts
    player->m_support = anyItem;
    channels->bonusTimer = 6.0f;
    // Fill is called directly, so only the choice of rate is tested, without the stops and timers
    // of Update. Hanging gives 40 a second for a tenth of a second, which is 4, and leaves the
    // bonus timer alone.
    channels->Fill(3.0f);
    EXPECT_FLOAT_EQ(channels->meter, 4.0f) << "hanging wins over the bonus";
    EXPECT_FLOAT_EQ(channels->bonusTimer, 6.0f);
    player->m_support = nullptr;
    // The bonus rate adds 20 * 0.1 = 2, taking the meter from 4 to 6. The timer loses the same 2
    // and goes from 6 to 4, so it measures meter gained and not seconds.
    channels->Fill(3.0f);
    EXPECT_FLOAT_EQ(channels->meter, 6.0f);
    EXPECT_FLOAT_EQ(channels->bonusTimer, 4.0f) << "the timer falls by the amount";
    channels->bonusTimer = 0.0f;
    channels->Fill(3.0f);
    EXPECT_FLOAT_EQ(channels->meter, 7.0f);
    // Reaching the maximum ends the bonus.
    channels->meter = 99.5f;
    channels->bonusTimer = 6.0f;
    // From 99.5 the bonus rate would reach 101.5, so the meter is cut to 100. The timer drops
    // straight from 6 to 0 instead of by the amount filled.
    channels->Fill(3.0f);
    EXPECT_EQ(channels->meter, 100.0f);
    EXPECT_EQ(channels->bonusTimer, 0.0f);
    // The meter was placed at 99.5 by hand, above the mark and the high level, so only the full
    // event is left to fire.
    EXPECT_EQ(Events(), Ids{126});
}

TEST_F(MeterChannels, OverspendingLeavesExactlyZeroAndTheNextFrameStopsAsEmpty) {
    channels->flags = PlayerEffectChannels::kFlagActive;
    channels->meter = 30.0f;
    // Spend only lowers the meter and raises the level events; the ability stays active until the
    // next Update finds the meter empty.
    channels->Spend(500.0f);
    EXPECT_EQ(channels->meter, 0.0f);
    EXPECT_EQ(Events(), (Ids{127, 136})) << "below the low level and the mark";
    // Moves the scale away from 1 so that the way back has somewhere to start from.
    TIME_SetScale(kTimeScaleFirst, 0.25f);
    channels->Update(1.0f);
    EXPECT_EQ(Events(), (Ids{52, 128}));
    EXPECT_EQ(channels->flags & PlayerEffectChannels::kFlagActive, 0u);
    EXPECT_NE(channels->flags & PlayerEffectChannels::kFlagRanEmpty, 0u);
    EXPECT_EQ(channels->cooldown, 1000.0f);
    EXPECT_EQ(channels->stopTime, 10000u);
    EXPECT_EQ(channels->durations[0], -1.0f);
    EXPECT_EQ(TIME_GetRamp(kTimeScaleFirst)->target, 1.0f) << "no channel set: back to 1";
    // Not active any more: the next frames fill, and a stop does nothing.
    channels->Update(3.0f);
    // Exactly 1.0 after three frame units also shows that the stopping frame before it added
    // nothing to the meter.
    EXPECT_FLOAT_EQ(channels->meter, 1.0f);
    // The ability is no longer active, so a second stop must not raise event 52 again.
    channels->Stop();
    EXPECT_TRUE(Events().empty());
}

// The empty mark of a drained run does not outlive the refill: the next run,
// stopped with meter left, ends as an ordinary stop; a run that drains again
// ends empty again.
TEST_F(MeterChannels, AStopAfterTheMeterFilledAgainIsAnOrdinaryStop) {
    channels->flags = PlayerEffectChannels::kFlagActive;
    channels->meter = 0.0f;
    // An empty stop raises 52 and 128, an ordinary one 52 and 132; the second event is how the
    // tests below tell them apart.
    channels->Update(1.0f);
    EXPECT_EQ(Events(), (Ids{52, 128}));
    channels->Update(3.0f);
    EXPECT_FLOAT_EQ(channels->meter, 1.0f);
    EXPECT_EQ(channels->flags & PlayerEffectChannels::kFlagRanEmpty, 0u) << "the meter holds something again";
    Events();
    channels->flags |= PlayerEffectChannels::kFlagActive;
    // The meter holds 1.0 here. If the empty mark were still set from the first run, this stop
    // would report 128.
    channels->Stop();
    EXPECT_EQ(Events(), (Ids{52, 132}));
    channels->flags |= PlayerEffectChannels::kFlagActive;
    // Spending 5 of the 1.0 left brings the meter to zero again. The events of the spending are
    // thrown away so that the next check sees the stop alone.
    channels->Spend(5.0f);
    Events();
    channels->Update(1.0f);
    EXPECT_EQ(Events(), (Ids{52, 128}));
}

// The set-up's reset loads the ability's effect afresh for the object
// data's slow-motion effect object (none: no effect), and shows the meter's
// fraction.
TEST_F(MeterChannels, TheResetLoadsTheSlowMotionEffectAndShowsTheFraction) {
    spec.slowMotion = {PlayerSlowMotionTuning{77}};
    Reload();
    // Marks the old effect and the display with values that the reset must replace; without them a
    // reset that did nothing would pass.
    channels->loadedEffect.running = true;
    Meter_Display().fraction = 0.5f;
    channels->Reset();
    // The effect pointer leads to the channels' own loadedEffect, so the reset refills that object
    // in place and the pointer is null only when the data names no effect.
    ASSERT_EQ(channels->effect, &channels->loadedEffect);
    EXPECT_EQ(channels->loadedEffect.effectId, 77);
    EXPECT_FALSE(channels->loadedEffect.running) << "a new one";
    EXPECT_EQ(channels->meter, 0.0f);
    EXPECT_EQ(Meter_Display().fraction, 0.0f);
    spec.slowMotion.clear();
    Reload();
    channels->Reset();
    EXPECT_EQ(channels->effect, nullptr);
    EXPECT_EQ(channels->loadedEffect.effectId, 0);
}

TEST_F(MeterChannels, AnActiveAbilityDrainsAndStopsWhenThePlayerWaitsDeadOrACinematicRuns) {
    channels->flags = PlayerEffectChannels::kFlagActive;
    channels->meter = 80.0f;
    channels->Update(3.0f);
    EXPECT_FLOAT_EQ(channels->meter, 77.0f) << "30 a second for a tenth";
    EXPECT_TRUE(Events().empty());
    // Waiting dead ends the ability although plenty of meter is left, so the stop is the ordinary
    // one with 132.
    player->m_flags |= Player::kFlagDeadWaiting;
    channels->Update(3.0f);
    EXPECT_EQ(Events(), (Ids{52, 132}));
    EXPECT_EQ(channels->flags & PlayerEffectChannels::kFlagActive, 0u);
    player->m_flags = 0;
    channels->flags = PlayerEffectChannels::kFlagActive;
    int cinematic = 0;
    gGT.currentCinematic = &cinematic;
    channels->Update(3.0f);
    EXPECT_EQ(Events(), (Ids{52, 132}));
    // From 77 the two stopping frames together take off 2: one drain of 3 and one fill of 1.
    EXPECT_FLOAT_EQ(channels->meter, 75.0f) << "stopped first, then filled";
    // The pointer leads to a local variable and must not outlive this test.
    gGT.currentCinematic = nullptr;
}

TEST_F(MeterChannels, TheSuppressPropertyHoldsTheMeterStillFrameByFrame) {
    Bool(290, true);
    // Thirty frame units are a full second, which would add 10 if the property did not hold the
    // meter.
    channels->Update(30.0f);
    EXPECT_EQ(channels->meter, 0.0f);
    EXPECT_NE(channels->flags & PlayerEffectChannels::kFlagSuppressedByState, 0u);
    // Taking the value away is enough to release the meter, because the flag is worked out again
    // in each Update.
    agent->links[290].propertyValue = nullptr;
    channels->Update(30.0f);
    EXPECT_EQ(channels->flags & PlayerEffectChannels::kFlagSuppressedByState, 0u);
    EXPECT_FLOAT_EQ(channels->meter, 10.0f);
    // The scripts' suppress flag holds it too, and drains nothing.
    channels->flags |= PlayerEffectChannels::kFlagSuppressed | PlayerEffectChannels::kFlagActive;
    // With the ability active a second of draining would take 30 and empty the meter, and filling
    // would raise it to 20. Staying at 10 rules out both.
    channels->Update(30.0f);
    EXPECT_FLOAT_EQ(channels->meter, 10.0f);
}

TEST_F(MeterChannels, AMaximumOfZeroKeepsTheMeterAndItsFractionAtZero) {
    spec.meterTuning.maximum = 0.0f;
    Reload();
    for (int32_t i = 0; i < 5; ++i) channels->Update(30.0f);
    EXPECT_EQ(channels->meter, 0.0f);
    // Dividing by a maximum of zero would give NaN, which equals nothing and would fail this
    // check.
    EXPECT_EQ(Meter_Display().fraction, 0.0f);
    EXPECT_TRUE(Events().empty()) << "never full";
    // Bad frame times fill nothing.
    spec.meterTuning.maximum = 100.0f;
    Reload();
    // A NaN or an infinity added once would stay in the meter through later additions, so bad
    // times must be turned away before the sum.
    for (float bad : {-5.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
        channels->Update(bad);
    EXPECT_EQ(channels->meter, 0.0f);
}

TEST_F(MeterChannels, StillnessWhileActiveFiresOnceAfterThreeSecondsAndMovingAgainFires134) {
    // A reference into the player's history, so each assignment below changes the speed that
    // CheckSpeedEvents reads.
    qel::Vector4& mean = player->secondHistory.average;
    channels->flags = PlayerEffectChannels::kFlagActive | PlayerEffectChannels::kFlagSuppressed;
    mean = qel::Vector4(20.0f, 0.0f, 0.0f, 0.0f);
    channels->CheckSpeedEvents();
    EXPECT_EQ(Events(), Ids{134}) << "from rest to moving";
    mean = qel::Vector4(3.0f, 4.0f, 0.0f, 0.0f);   // 5
    // The length of (3, 4) is 5, which counts as still, while 10 further down counts as moving.
    // The first still call only stamps the time.
    channels->CheckSpeedEvents();
    EXPECT_EQ(channels->stillSince, 10000);
    gGT.gameTimeMs = 13000;
    channels->CheckSpeedEvents();
    EXPECT_TRUE(Events().empty()) << "3000 ms is not more than 3000";
    gGT.gameTimeMs = 13001;
    channels->CheckSpeedEvents();
    // The second call at the same time must add nothing, since 133 fires once for a stretch of
    // stillness.
    channels->CheckSpeedEvents();
    EXPECT_EQ(Events(), Ids{133});
    mean = qel::Vector4(0.0f, 10.0f, 0.0f, 0.0f);
    channels->CheckSpeedEvents();
    EXPECT_EQ(Events(), Ids{134});
    // Not active: no stamp is kept.
    mean = qel::Vector4(0.0f, 0.0f, 0.0f, 0.0f);
    channels->flags = 0;
    // The speed is zero here, so only the inactive ability keeps the stamp at -1.
    channels->CheckSpeedEvents();
    EXPECT_EQ(channels->stillSince, -1);
}

TEST_F(MeterChannels, Event510SpendsItsAmountAndStartsTheBonusFill) {
    channels->meter = 70.0f;
    const PlayerEvent none{510, 0};
    // An amount of 0 is still consumed (the null result) but neither spends anything nor starts
    // the bonus.
    EXPECT_EQ(player->HandleStateControlEvent(&none), nullptr);
    EXPECT_EQ(channels->meter, 70.0f);
    EXPECT_EQ(channels->bonusTimer, 0.0f);
    const PlayerEvent spend{510, 40};
    EXPECT_EQ(player->HandleStateControlEvent(&spend), nullptr);
    EXPECT_FLOAT_EQ(channels->meter, 30.0f);
    // The timer is set to the tuning's bonusTime and not to the amount spent.
    EXPECT_EQ(channels->bonusTimer, 6.0f);
}

TEST_F(MeterChannels, TheHighestSetChannelAimsEachScaleOver33Frames) {
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, PlayerEffectChannels::Channel>> set;
        float gameSpeed, timeScale;
    };
    const Case cases[] = {
        {"none", {}, 1.0f, 1.0f},
        {"seventh over first", {{0, {0.5f, 0.5f}}, {6, {0.2f, 0.3f}}}, 0.2f, 0.3f},
        {"each scale on its own", {{1, {0.0f, 0.4f}}, {4, {0.6f, 0.0f}}}, 0.6f, 0.4f},
        {"negative is not set", {{2, {-1.0f, -1.0f}}}, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        // The channels keep their values between cases, so each case clears them all first.
        for (PlayerEffectChannels::Channel& ch : channels->channels) ch = PlayerEffectChannels::Channel{};
        for (const auto& [index, value] : c.set) channels->channels[index] = value;
        TIME_ResetScales();
        // Starting from 0.5 makes the start value differ from the default 1, which shows that the
        // ramp begins at the current scale.
        TIME_SetScale(kTimeScaleFirst, 0.5f);
        channels->ApplyTimeChannels();
        const TimeScaleRamp* speed = TIME_GetRamp(kTimeScaleFirst);
        const TimeScaleRamp* scale = TIME_GetRamp(kTimeScaleSecond);
        EXPECT_EQ(speed->target, c.gameSpeed) << c.name;
        EXPECT_EQ(scale->target, c.timeScale) << c.name;
        EXPECT_EQ(speed->startValue, 0.5f) << c.name << ": from the current value";
        // At 30 frames a second 33 frames last 33 * 1000 / 30 = 1100 ms.
        EXPECT_EQ(speed->duration, 1100.0f) << c.name << ": 33 frames";
        EXPECT_EQ(speed->startTime, 10000u);
    }
    // Halfway through, halfway there; at the end the target.
    TIME_UpdateScales(10550);
    // The last case aimed at 1 from 0.5, so 550 of its 1100 ms give 0.5 + 0.5 * 0.5 = 0.75.
    EXPECT_FLOAT_EQ(TIME_GetScale(kTimeScaleFirst), 0.75f);
    TIME_UpdateScales(11100);
    EXPECT_EQ(TIME_GetScale(kTimeScaleFirst), 1.0f);
}

// The frame timer reads both scales through the game's source, each moved
// along its ramp to the frame's game time first.
TEST_F(MeterChannels, TheFrameTimersSourceGivesBothScalesAlongTheirRamps) {
    channels->channels[3] = PlayerEffectChannels::Channel{0.5f, 0.25f};
    channels->ApplyTimeChannels(10000);
    float speed = 0.0f, scale = 0.0f;
    // Both ramps start at 1 and are half done: towards 0.5 that gives 0.75, towards 0.25 it gives
    // 0.625.
    TIME_ReadFrameScales(10550, &speed, &scale);
    EXPECT_FLOAT_EQ(speed, 0.75f);
    EXPECT_FLOAT_EQ(scale, 0.625f);
    TIME_ReadFrameScales(11100, &speed, &scale);
    EXPECT_EQ(speed, 0.5f);
    EXPECT_EQ(scale, 0.25f);
    // The outputs may be null; the ramps are moved all the same.
    TIME_ReadFrameScales(20000, nullptr, nullptr);
    EXPECT_EQ(TIME_GetScale(kTimeScaleSecond), 0.25f) << "held at the target";
}

TEST_F(MeterChannels, TheChannelTimerRunsOutOnTheRawFrameTimeAndAimsTheScalesAgain) {
    channels->channelTimer = 5.0f;
    // Writing a channel does not aim the scales by itself; that waits until the timer runs out.
    channels->channels[3] = PlayerEffectChannels::Channel{0.5f, 0.25f};
    channels->Update(3.0f);
    EXPECT_FLOAT_EQ(channels->channelTimer, 2.0f);
    EXPECT_EQ(TIME_GetRamp(kTimeScaleSecond)->duration, 0.0f) << "nothing aimed yet";
    // Only 2 of the timer is left for a frame of 3, so it ends at exactly 0 and not at -1.
    channels->Update(3.0f);
    EXPECT_EQ(channels->channelTimer, 0.0f);
    EXPECT_EQ(channels->durations[0], -1.0f);
    EXPECT_EQ(channels->durations[1], -1.0f);
    EXPECT_EQ(TIME_GetRamp(kTimeScaleSecond)->target, 0.25f);
    EXPECT_EQ(TIME_GetRamp(kTimeScaleFirst)->target, 0.5f);
}

TEST_F(MeterChannels, TheScriptsRequestReachesThePlayersSeventhChannel) {
    EXPECT_TRUE(PLAYER_SetScaleRequest(0, kScaleRequestScript, kTimeScaleSecond, 0.4f, 500));
    EXPECT_EQ(channels->channels[6].timeScale, 0.4f);
    EXPECT_EQ(channels->channels[6].gameSpeed, 0.0f);
    EXPECT_EQ(TIME_GetRamp(kTimeScaleSecond)->target, 0.4f);
    // The ramp starts at the time handed in with the request, not at the game clock's 10000.
    EXPECT_EQ(TIME_GetRamp(kTimeScaleSecond)->startTime, 500u);
    EXPECT_EQ(PLAYER_GetScaleRequest(0, kScaleRequestScript, kTimeScaleSecond), 0.4f);
    EXPECT_FALSE(PLAYER_SetScaleRequest(1, kScaleRequestScript, kTimeScaleSecond, 0.4f, 500)) << "no second player";
    EXPECT_FALSE(PLAYER_SetScaleRequest(0, 7, kTimeScaleSecond, 0.4f, 500));
}

TEST_F(MeterChannels, AStopTellsEveryInstanceThatAnswersQuery372) {
    // Starts from an empty pool, so that the only listeners are the two set up here. The pool is
    // emptied again at the end because their handlers belong to this test.
    INSTANCE_InitPool();
    Instance* listener = INSTANCE_Alloc();
    Instance* other = INSTANCE_Alloc();
    ASSERT_NE(listener, nullptr);
    ASSERT_NE(other, nullptr);
    listener->queryHandler = &AnswersStopQuery;
    listener->messageHandler = &Hear;
    // This one hears messages but has no query handler that answers 372, so the stop must pass it
    // by.
    other->messageHandler = &Hear;
    g_heard.clear();
    channels->flags = PlayerEffectChannels::kFlagActive;
    channels->meter = 60.0f;
    channels->Stop();
    ASSERT_EQ(g_heard.size(), 1u);
    EXPECT_EQ(g_heard[0].first, listener);
    EXPECT_EQ(g_heard[0].second, 512);
    INSTANCE_InitPool();
}

TEST_F(MeterChannels, TheEffectFollowsTheActiveAbilityAndIsFoundAgainByItsId) {
    PlayerEffect effect;
    effect.effectId = 0x123;
    FXInstance running;
    running.id = 0x123;
    FXInstance* savedHead = gActiveEffects;
    // The global list now holds a local object, so the saved head has to be put back before the
    // test ends.
    gActiveEffects = &running;
    channels->effect = &effect;
    // The suppress flag keeps the meter at 40 for the checks; without it one frame unit of
    // draining would take off 1.
    channels->flags = PlayerEffectChannels::kFlagActive | PlayerEffectChannels::kFlagSuppressed;
    channels->meter = 40.0f;
    channels->cooldown = 7.0f;
    instance->position = qel::Vector3(1.0f, 2.0f, 3.0f);
    channels->Update(1.0f);
    EXPECT_TRUE(effect.running);
    EXPECT_EQ(effect.effect, &running);
    EXPECT_EQ(effect.values[0], 40.0f);
    EXPECT_EQ(effect.values[1], 7.0f);
    EXPECT_EQ(effect.values[2], 40.0f);
    EXPECT_EQ(effect.position.z, 3.0f);
    // The effect itself stands at the player with the three values.
    EXPECT_EQ(running.place[0], 1.0f);
    EXPECT_EQ(running.place[1], 2.0f);
    EXPECT_EQ(running.place[2], 3.0f);
    EXPECT_EQ(running.parameters[0], 40.0f);
    EXPECT_EQ(running.parameters[1], 7.0f);
    EXPECT_EQ(running.parameters[2], 40.0f);
    // Moved on: it follows; an effect of another id is never taken.
    FXInstance other;
    other.id = 0x124;
    running.next = &other;
    instance->position = qel::Vector3(4.0f, 5.0f, 6.0f);
    channels->Update(1.0f);
    EXPECT_EQ(effect.effect, &running);
    EXPECT_EQ(running.place[0], 4.0f);
    EXPECT_EQ(running.place[2], 6.0f);
    EXPECT_EQ(other.place[0], 0.0f);
    running.next = nullptr;
    // Gone from the active list: nothing held; the ability stopped: the effect stops.
    gActiveEffects = nullptr;
    // The effect is looked up by id in each Update, so one that has left the list is let go
    // instead of being held by an old pointer.
    channels->Update(1.0f);
    EXPECT_EQ(effect.effect, nullptr);
    channels->flags = 0;
    channels->Update(1.0f);
    EXPECT_FALSE(effect.running);
    gActiveEffects = savedHead;
    channels->effect = nullptr;
}

}  // namespace
