/*
 * Drives the burn state machine through its entry points and checks the resulting state, the fuel
 * and the events its owner receives. Most tests build a Burnable, write a starting state straight
 * into its record, make one call and read the record back. Events travel from the burn code
 * through the instance's message handler into g_events, a list shared by the tests. The later
 * tests also touch process-wide data, the active effect list and the obstacle hooks, and must put
 * it back.
 */
#include "objects/family/burn_state.h"

#include <gtest/gtest.h>

#include <vector>

#include "instance/record/instance.h"
#include "instance/messages/instance_query.h"
#include "objects/family/nav_obstacle.h"
#include "objects/family/object_family.h"
#include "objects/family/reaction_component.h"
#include "objects/family/timed_area_effect.h"
#include "render/layer/fx_instance.h"

namespace {

// Burnable does not reset this list, so a test that compares it has to clear it just before the
// call under test.
std::vector<int32_t> g_events;
// The message id is tested before the cast because data is a BurnReactionMessage pointer for that
// one id. Other messages are ignored and answered with 0.
uintptr_t RecordReaction(Instance*, int32_t message, uintptr_t data) {
    if (message == kBurnMessageReaction) g_events.push_back(reinterpret_cast<const BurnReactionMessage*>(data)->event);
    return 0;
}

// An instance wired to a burn record that sits beside it. The constructor stores addresses of its
// own members, so a copy would still point into the original; build each one in place.
struct Burnable {
    Instance instance;
    BurnRecord burn;
    Burnable() {
        instance.serial = 3;
        instance.messageHandler = &RecordReaction;
        instance.burnRecord = &burn;
        burn.owner = &instance;
    }
    // Members die in reverse order, burn before instance, so the pointer is dropped first and the
    // instance never holds a dead record.
    ~Burnable() { instance.burnRecord = nullptr; }
};

constexpr int32_t kIgnite = kBurnEventIgnite, kFlare = kBurnEventFlare, kDown = kBurnEventBurnDown,
                  kOut = kBurnEventPutOut, kDouse = kBurnEventDouse;

}  // namespace

// Every listed (state, code) of the input table, and a few unlisted ones.
TEST(BurnState, TheInputTableMovesTheStateAndTellsTheOwner) {
    struct Case {
        int32_t state;
        int32_t code;
        int32_t after;
        std::vector<int32_t> events;
    };
    // Rows read state, code, state afterwards, events in order. {1, 3, 3, {kIgnite, kFlare}} means
    // code 3 in state 1 reports ignition, then the flare, and ends in state 3. Events and moves
    // are independent: {4, 3, 4, {kFlare}} reports without moving, and {4, 8, 6, {}} moves without
    // reporting.
    const Case cases[] = {
        {0, 0, 1, {}}, {0, 1, 0, {kIgnite}}, {0, 7, 0, {kDouse}}, {0, 5, 0, {}},
        {1, 1, 2, {kIgnite}}, {1, 2, 2, {kIgnite}}, {1, 3, 3, {kIgnite, kFlare}}, {1, 5, 4, {kDown}},
        {1, 7, 7, {kDouse}}, {1, 9, 0, {kOut}}, {1, 0, 1, {}},
        {2, 3, 3, {kFlare}}, {2, 5, 4, {kDown}}, {2, 7, 7, {kDouse}}, {2, 9, 0, {kOut}}, {2, 1, 2, {}},
        {3, 3, 3, {kFlare}}, {3, 5, 4, {kDown}}, {3, 7, 7, {kDouse}}, {3, 9, 0, {kOut}},
        {4, 0, 2, {kIgnite}}, {4, 1, 2, {kIgnite}}, {4, 3, 4, {kFlare}}, {4, 5, 5, {kDown}}, {4, 6, 6, {kOut}},
        {4, 7, 5, {kDouse}}, {4, 8, 6, {}}, {4, 9, 5, {kOut}},
        {5, 0, 1, {}}, {5, 5, 6, {kDown}}, {5, 6, 6, {kOut}}, {5, 9, 6, {kOut}}, {5, 7, 8, {kDouse}}, {5, 8, 8, {kDouse}},
        {6, 0, 1, {}}, {6, 7, 8, {kDouse}}, {6, 8, 8, {kDouse}}, {6, 5, 6, {}},
        {7, 8, 8, {}}, {7, 9, 8, {kOut}}, {7, 0, 7, {}},
        {8, 0, 8, {}},
    };
    for (const Case& c : cases) {
        // A new object per row keeps fuel, flames and state from leaking into the next case.
        Burnable b;
        b.burn.state = c.state;
        g_events.clear();
        BURN_Input(&b.instance, c.code);
        EXPECT_EQ(b.burn.state, c.after) << "state " << c.state << " code " << c.code;
        EXPECT_EQ(g_events, c.events) << "state " << c.state << " code " << c.code;
    }
}

TEST(BurnState, AFlareKeepsAtMostTheCeilingAndBurningDownEmptiesTheFuel) {
    Burnable b;
    BurnSettings s{};
    s.fuel = 100.0f;
    s.flareCeiling = 40.0f;
    BURN_Configure(&b.instance, &s);
    EXPECT_EQ(b.burn.current, 100.0f);
    // Set by hand because the settings carry no ignite flag. Code 3 then cuts the fuel from 100 to
    // the ceiling of 40, while code 5 below takes a second, equally full object to 0.
    b.burn.state = kBurnCatching;
    BURN_Input(&b.instance, 3);
    EXPECT_EQ(b.burn.current, 40.0f);
    Burnable down;
    BURN_Configure(&down.instance, &s);
    down.burn.state = kBurnCatching;
    BURN_Input(&down.instance, 5);
    EXPECT_EQ(down.burn.current, 0.0f);
}

TEST(BurnState, IgniteAtBirthAndTheFireMessage) {
    Burnable b;
    BurnSettings s{};
    s.flags = static_cast<int16_t>(kBurnIgniteAtBirth);
    BURN_Configure(&b.instance, &s);
    EXPECT_EQ(b.burn.state, kBurnCatching);
    EXPECT_TRUE(BURN_IsNotBurning(&b.instance));

    struct Case {
        int32_t state;
        int32_t value;
        int32_t after;
    };
    // The values line up with input codes in the first test's table: 1 gives the results of code 0
    // (5 to 1, 4 to 2), -1 those of code 7 (2 to 7, 4 to 5) and 0 those of code 9 (3 to 0, 5 to
    // 6).
    const Case cases[] = {{0, 1, 1}, {5, 1, 1}, {4, 1, 2}, {0, 2, 2},   // catching, then code 2 ignites
                          {0, -1, 0}, {2, -1, 7}, {4, -1, 5}, {6, -1, 8},
                          {3, 0, 0}, {4, 0, 5}, {5, 0, 6}, {7, 0, 8}, {8, 0, 8}};
    for (const Case& c : cases) {
        Burnable f;
        f.burn.state = c.state;
        BURN_FireMessage(&f.instance, c.value);
        EXPECT_EQ(f.burn.state, c.after) << "state " << c.state << " value " << c.value;
    }
    Burnable d;
    // The loop above has filled the list with its own events, so it is emptied before the single
    // douse.
    g_events.clear();
    BURN_FireMessage(&d.instance, -1);
    EXPECT_EQ(g_events, std::vector<int32_t>{kDouse}) << "dousing a cold object only tells it";

    Burnable q;
    // Columns are not burning, burning, out and spent. Each row holds exactly one 1, so the four
    // predicates split the states into 0-1, 2-4, 5-6 and 7-8 with no overlap.
    const int32_t expected[9][4] = {{1, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0},
                                    {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {0, 0, 0, 1}};
    for (int32_t st = 0; st <= 8; ++st) {
        q.burn.state = st;
        EXPECT_EQ(BURN_IsNotBurning(&q.instance), expected[st][0] != 0) << st;
        EXPECT_EQ(BURN_IsBurning(&q.instance), expected[st][1] != 0) << st;
        EXPECT_EQ(BURN_IsOut(&q.instance), expected[st][2] != 0) << st;
        EXPECT_EQ(BURN_IsSpent(&q.instance), expected[st][3] != 0) << st;
    }
}

TEST(BurnState, NeighboursHeatOnlyCatchesWhatIsColdAndInReach) {
    // cold stands 100 from the heat, exactly its own radius of 50 plus the 50 in the message, and
    // still catches. far and burning accept any heat, so distance and state, not their flags, must
    // be what stops them.
    Burnable hot, cold, far, burning;
    hot.burn.flags = kBurnCatchHot;
    hot.burn.state = kBurnBurning;
    cold.burn.flags = kBurnCatchHot;
    cold.burn.radius = 50.0f;
    cold.instance.position = qel::Vector3(100.0f, 0.0f, 0.0f);
    far.burn.flags = kBurnCatchAny;
    far.instance.position = qel::Vector3(1000.0f, 0.0f, 0.0f);
    burning.burn.flags = kBurnCatchAny;
    burning.burn.state = kBurnBurning;
    BurnHeatMessage heat{qel::Vector3(), &hot.instance, 50.0f};
    for (Burnable* b : {&cold, &far, &burning}) {
        ObjStateMessage m{kBurnMessageHeat, reinterpret_cast<uintptr_t>(&heat)};
        EXPECT_EQ(BURN_HandleMessage(&b->instance, &m), nullptr) << "consumed";
    }
    EXPECT_EQ(cold.burn.state, kBurnCatching);
    EXPECT_EQ(far.burn.state, kBurnNotBurning) << "out of reach";
    EXPECT_EQ(burning.burn.state, kBurnBurning) << "already burning";

    Burnable picky;   // catches only from hot neighbours: a plain one does nothing
    picky.burn.flags = kBurnCatchHot;
    // Unlike hot, this source lacks kBurnCatchHot, so the outcome depends on the flags of the
    // neighbour named in the message as well as on the receiver's.
    Burnable plain;
    plain.burn.state = kBurnBurning;
    BurnHeatMessage plainHeat{qel::Vector3(), &plain.instance, 50.0f};
    ObjStateMessage m{kBurnMessageHeat, reinterpret_cast<uintptr_t>(&plainHeat)};
    BURN_HandleMessage(&picky.instance, &m);
    EXPECT_EQ(picky.burn.state, kBurnNotBurning);
}

TEST(BurnState, TheSaveRecordRoundTrips) {
    Burnable b;
    b.burn.state = kBurnBurningDown;
    b.burn.current = 12.5f;
    // Query answers share one integer type: 23 yields the address of a save record, while 176 and
    // 332 below yield plain numbers.
    const auto* saved = reinterpret_cast<const BurnSaveRecord*>(BURN_Query(&b.instance, 23));
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->type, 2u);
    const BurnSaveRecord copy = *saved;
    Burnable restored;
    // The restore message points to two words, and the record's address goes in the second.
    const uintptr_t words[2] = {0, reinterpret_cast<uintptr_t>(&copy)};
    ObjStateMessage m{kBurnMessageRestore, reinterpret_cast<uintptr_t>(words)};
    EXPECT_EQ(BURN_HandleMessage(&restored.instance, &m), &m) << "not consumed";
    // The state is not restored verbatim: an object saved while burning down comes back as out,
    // yet keeps its 12.5 of fuel.
    EXPECT_EQ(restored.burn.state, kBurnOutAgain);
    EXPECT_EQ(restored.burn.current, 12.5f);
    EXPECT_EQ(BURN_Query(&restored.instance, 176), 0u);
    restored.burn.state = kBurnFlaring;
    EXPECT_EQ(BURN_Query(&restored.instance, 332), 2u);
    Instance none;
    EXPECT_EQ(BURN_Query(&none, 95), 0u) << "no record, no answers";
}

namespace {

int32_t FlamesOf(const Instance* owner) {
    int32_t n = 0;
    for (const FXInstance* e = gActiveEffects; e != nullptr; e = e->next)
        if (e->owner == owner && e->id == 1024 && e->active != 0) ++n;
    return n;
}

// Rereads the head on each pass, so it ends only because freeing an effect also unlinks it from
// the list.
void ClearEffects() {
    while (gActiveEffects != nullptr) FX_FreeInstance(gActiveEffects, nullptr);
}

}  // namespace

// Code 1 in state 0 lights the flames (two, in group 1024) but the state
// stays 0; an object with a reaction component shows no flames of its own;
// a model without a box primitive makes no obstacle.
TEST(BurnState, IgnitionStartsFlamesOnlyWithoutAReactionComponent) {
    // Static, so the hook can reach it without a capture. Its address serves as a non-null handle,
    // which would show up in the record's obstacle field if the hook ran.
    static int32_t created = 0;
    NavObstacleHooks hooks;
    hooks.create = [](const NavObstacleBox&, const NavObstacleParams&) -> void* {
        ++created;
        return &created;
    };
    NAVOBSTACLE_SetHooks(hooks);
    // FlamesOf matches owners by address, and an effect left by an earlier test could carry a
    // stack address that is now reused.
    ClearEffects();
    Burnable plain;
    g_events.clear();
    BURN_Input(&plain.instance, 1);
    EXPECT_EQ(plain.burn.state, kBurnNotBurning);
    EXPECT_EQ(FlamesOf(&plain.instance), 2);
    EXPECT_EQ(g_events, std::vector<int32_t>{kIgnite});
    EXPECT_EQ(plain.burn.obstacle, nullptr) << "no box primitive: no obstacle";
    EXPECT_EQ(created, 0);

    // Putting it out ends both flames.
    plain.burn.state = kBurnBurning;
    BURN_Input(&plain.instance, 9);
    EXPECT_EQ(FlamesOf(&plain.instance), 0);

    Burnable reacting;
    ReactionComponent component;
    reacting.instance.reaction = &component;
    BURN_Input(&reacting.instance, 1);
    EXPECT_EQ(FlamesOf(&reacting.instance), 0);
    // component is destroyed before reacting, so the link is cut while both are alive.
    reacting.instance.reaction = nullptr;
    ClearEffects();
    NAVOBSTACLE_SetHooks(NavObstacleHooks{});
}

TEST(BurnState, PositionQueryFillsTheQueryBlock) {
    Burnable b;
    float block[4] = {};
    // INSTANCE_QueryWithData reaches the burn code through this handler, so the test covers the
    // data pointer's whole route.
    b.instance.queryHandler = [](Instance* i, int32_t q) { return BURN_Query(i, q); };
    EXPECT_EQ(INSTANCE_QueryWithData(&b.instance, 333, reinterpret_cast<uintptr_t>(block)), 1u);
    EXPECT_FLOAT_EQ(block[0], 1264.2f);
    EXPECT_FLOAT_EQ(block[1], 158.025f) << "the default vector";
    const float own[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    // The record keeps a pointer to the caller's four floats, so own must outlive the query. Until
    // it is set, the default vector is returned.
    b.burn.position = own;
    INSTANCE_QueryWithData(&b.instance, 333, reinterpret_cast<uintptr_t>(block));
    EXPECT_EQ(block[3], 4.0f);
    EXPECT_EQ(INSTANCE_QueryWithData(&b.instance, 333, 0), 0u) << "no block to fill";
}

// A burnable object's record comes with its fuel-timed area effect: idle,
// holding the burn settings' fuel, rates and reach, and freed with the record
// when the object's set-up is undone.
TEST(BurnState, TheRecordCarriesAnIdleAreaEffectOfTheSettingsAndFreesIt) {
    // A bare instance rather than a Burnable, since here the set-up call itself must create the
    // record.
    Instance instance;
    instance.serial = 4;
    PHYSOBJ_EnsureBurnRecord(&instance);
    ASSERT_NE(instance.burnRecord, nullptr);
    TimedAreaEffect* effect = instance.timedAreaEffect;
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->state, 0);
    // Dirtied on purpose, so that the zeros checked below prove that configuring resets the
    // effect.
    effect->state = 3;
    effect->totalTime = 9.0f;
    BurnSettings s{};
    // The values all differ, so a setting copied to the wrong field would fail a check.
    s.fuel = 80.0f;
    s.burn[0] = 2.0f;
    s.burn[1] = 0.5f;
    s.heat = 7.0f;
    s.flareCeiling = 20.0f;
    s.radius = 150.0f;
    BURN_Configure(&instance, &s);
    EXPECT_EQ(instance.timedAreaEffect, effect) << "configuring keeps the one record";
    EXPECT_EQ(effect->state, 0) << "idle again until lit";
    EXPECT_EQ(effect->totalTime, 0.0f);
    EXPECT_EQ(effect->fuel, 80.0f);
    EXPECT_EQ(effect->rate, 2.0f);
    EXPECT_EQ(effect->noticeInterval, 0.5f);
    EXPECT_EQ(effect->damagePerSecond, 7.0f);
    EXPECT_EQ(effect->lowThreshold, 20.0f);
    EXPECT_EQ(effect->radius, 150.0f);
    PHYSOBJ_EnsureBurnRecord(&instance);
    EXPECT_EQ(instance.timedAreaEffect, effect) << "a second call makes no second record";
    // Set before the call, because this flag makes the family set-up undo its work and release
    // both records.
    instance.flags |= kInstanceFlagTearingDown;
    PHYSOBJ_SetupFamily(&instance, nullptr);
    EXPECT_EQ(instance.burnRecord, nullptr);
    EXPECT_EQ(instance.timedAreaEffect, nullptr);
}
