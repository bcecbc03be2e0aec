// The enemy steps of the gameplay frame: registries, damage over time, pending
// attachments and the combat variables.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "frame/enemy_phase_recorder.h"
#include "support/enemy_object.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_registry.h"
#include "ai/game_time.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "core/util/global_byte_vars.h"
#include "frame/damage_over_time.h"
#include "frame/enemy_steps.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "game/combat/damage.h"
#include "instance/record/instance_pool.h"

namespace {

// The handlers below are plain functions, so what they record and what they answer live in globals
// that SetUp puts back.
std::vector<float> g_damage;
uintptr_t g_state = 0x80;

uintptr_t TakeDamage(Instance*, int32_t message, uintptr_t data) {
    // The data word is a pointer to DamageMessageData for this message only, so the message is
    // tested before the cast.
    if (message == kInstanceMessageDamage) g_damage.push_back(reinterpret_cast<const DamageMessageData*>(data)->amount);
    return 0;
}
uintptr_t AnswerState(Instance*, int32_t query) { return query == kDamageOverTimeStateQuery ? g_state : 0; }

GameTime At(float units) {
    GameTime t;
    t.Add(units);
    return t;
}

// Runs the damage list against one pooled victim whose handlers write down each amount paid and
// answer the state query. The list and the game time are global, so both are cleared before each
// test.
class DamageOverTimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        INSTANCE_InitPool();
        GetDamageOverTimeList().Clear();
        GetCurrentGameTime() = GameTime{};
        g_damage.clear();
        g_state = 0x80;
        victim = INSTANCE_Alloc();
        victim->messageHandler = &TakeDamage;
        victim->queryHandler = &AnswerState;
    }
    void TearDown() override { GetDamageOverTimeList().Clear(); }
    // Advances the current game time and runs the list, as the frame does.
    void Frame(float units) {
        // The clock moves first, so Update sees the new time and a record can fall due within the
        // same call.
        GetCurrentGameTime().Add(units);
        GetDamageOverTimeList().Update();
    }
    Instance* victim = nullptr;
};

TEST_F(DamageOverTimeTest, ARecordDueInThePastPaysInTheNextFrame) {
    GetCurrentGameTime() = At(100.0f);
    DamageOverTime dot;
    dot.target.Set(victim);
    dot.rate = 2.0f;
    dot.nextTick = At(95.0f);
    dot.lastTick = At(90.0f);
    GetDamageOverTimeList().Add(dot);
    Frame(1.0f);
    ASSERT_EQ(g_damage.size(), 1u);
    // The pay covers the time since lastTick, not since the tick was due: 101 - 90 = 11 units at
    // rate 2, which is 22.
    EXPECT_FLOAT_EQ(g_damage[0], 2.0f * 11.0f);
    EXPECT_EQ(GetDamageOverTimeList().Count(), 1);
    Frame(1.0f);   // the next tick is 31 units after the one it paid (126)
    EXPECT_EQ(g_damage.size(), 1u);
}

TEST_F(DamageOverTimeTest, WithAnEndTheDamageTotalsRateTimesTheSpanUpToTheEnd) {
    DamageOverTime dot;
    dot.target.Set(victim);
    dot.rate = 0.5f;
    dot.lastTick = At(0.0f);
    dot.nextTick = At(0.0f);
    dot.hasEnd = 1;
    dot.endTime = At(100.0f);
    GetDamageOverTimeList().Add(dot);
    // Steps of 3 miss the end at 100: the 34th frame stands at 102, and the last payment has to be
    // cut so that the total is 50 and not 51. The limit of 200 frames makes a record that never
    // ends fail the count below instead of looping forever.
    for (int f = 0; f < 200 && GetDamageOverTimeList().Count() > 0; ++f) Frame(3.0f);
    EXPECT_EQ(GetDamageOverTimeList().Count(), 0);
    float total = 0.0f;
    for (float d : g_damage) total += d;
    EXPECT_NEAR(total, 0.5f * 100.0f, 1e-3f);
}

TEST_F(DamageOverTimeTest, RecordsEndWithTheirTargetOrItsState) {
    DamageOverTime whileState;
    whileState.target.Set(victim);
    whileState.mode = kDamageOverTimeWhileState;
    // A due time of 1000 keeps this record from paying, so its removal can only come from the
    // check on the state.
    whileState.nextTick = At(1000.0f);   // not due: only the checks run
    GetDamageOverTimeList().Add(whileState);
    Instance* other = INSTANCE_Alloc();
    DamageOverTime orphan;
    orphan.target.Set(other);
    orphan.nextTick = At(1000.0f);
    GetDamageOverTimeList().Add(orphan);

    Frame(1.0f);
    EXPECT_EQ(GetDamageOverTimeList().Count(), 2);
    INSTANCE_ReturnToPool(other);   // the target goes
    // The record refers to its target through a handle, which no longer finds the instance once
    // that is back in the pool.
    Frame(1.0f);
    EXPECT_EQ(GetDamageOverTimeList().Count(), 1);
    // The mask 0x780 spans the bits 0x80 to 0x400. The 0x80 answered so far lies inside it, and
    // 0x800 is the next bit above.
    g_state = 0x800;   // no longer any of 0x780
    Frame(1.0f);
    EXPECT_EQ(GetDamageOverTimeList().Count(), 0);
    EXPECT_TRUE(g_damage.empty());
}

TEST(CombatantList, CompactionKeepsTheOrderAndTellsEveryHolderItsIndex) {
    CombatantList& list = GetCombatantList();
    list = CombatantList{};
    Instance a, b, c;
    EnemyIndexHolder ha, hb, hc;
    // Every second place is empty, so each of the three instances has to move: from 1, 3 and 5 to
    // 0, 1 and 2.
    Instance* order[6] = {nullptr, &a, nullptr, &b, nullptr, &c};
    EnemyIndexHolder* holders[6] = {nullptr, &ha, nullptr, &hb, nullptr, &hc};
    for (int i = 0; i < 6; ++i) {
        list.entries[i] = order[i];
        list.companions[i].holder = holders[i];
        // The old place is kept as a tag, to show later which companion came along with which
        // entry.
        list.companions[i].words[0] = i;
    }
    // The bit belongs to b at place 3. It has to follow b to place 1, and place 3 must not keep
    // it.
    list.SetBit(3, true);
    list.count = 6;
    list.Compact();   // not flagged: nothing moves
    EXPECT_EQ(list.count, 6);
    list.flags |= CombatantList::kNeedsCompaction;
    list.Compact();
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(list.entries[0], &a);
    EXPECT_EQ(list.entries[1], &b);
    EXPECT_EQ(list.entries[2], &c);
    EXPECT_EQ(list.entries[3], nullptr);
    EXPECT_EQ(ha.index, 0);
    EXPECT_EQ(hb.index, 1);
    EXPECT_EQ(hc.index, 2);
    // The tag 3 at place 1 proves that b's companion data moved together with b.
    EXPECT_EQ(list.companions[1].words[0], 3);
    EXPECT_TRUE(list.Bit(1));
    EXPECT_FALSE(list.Bit(3));
    EXPECT_EQ(list.flags & CombatantList::kNeedsCompaction, 0u);
    // The list is global and still points at instances and holders that end with this test.
    list = CombatantList{};
}

// Stands in for an enemy's query handler. The engagement query is answered through gGT, not the
// return value: it adds one to the first combat counter and lowers the nearest threat distance to
// the instance's position.x if that is smaller.
uintptr_t Engaged(Instance* instance, int32_t query) {
    if (query != kEngagementQuery) return 1;
    gGT.combatCounters[0] += 1;
    if (gGT.nearestThreatDistanceSquared > instance->position.x) gGT.nearestThreatDistanceSquared = instance->position.x;
    return 0;
}

// Clears the two enemy tables, the byte variables and the whole game tracker first, because the
// publishing step and the handler both work on them.
class EnemySteps : public ::testing::Test {
protected:
    void SetUp() override {
        GetCombatantList() = CombatantList{};
        GetSecondEnemyTable() = SecondEnemyTable{};
        ClearGlobalByteVars();
        gGT = GameTracker{};
    }
    void TearDown() override { GetCombatantList() = CombatantList{}; }
    EnemyObject enemyObject;
    ObjectTrackerEntry plainObject;
};

TEST_F(EnemySteps, WithoutEnemiesNothingIsEngagedAndNoThreatIsNear) {
    Instance notAnEnemy;
    notAnEnemy.object = &plainObject;
    // The handler would count this instance if it were asked, so the 0 below shows that an object
    // that is no enemy is never asked.
    notAnEnemy.queryHandler = &Engaged;
    GetCombatantList().entries[0] = &notAnEnemy;
    GetCombatantList().count = 1;
    // A stale value, to show that the variable is written even when there is nothing to report.
    SetGlobalByteVar(50, 9);
    ENEMY_PublishCombatVariables(gGT);
    EXPECT_EQ(GetGlobalByteVar(50), 0);
    EXPECT_EQ(GetGlobalByteVar(52), 255);
    EXPECT_FLOAT_EQ(gGT.nearestThreatDistanceSquared, kNoThreatDistanceSquared);
}

TEST_F(EnemySteps, EngagedVisibleEnemiesAndTheNearestThreatArePublished) {
    Instance near, far, hidden;
    for (Instance* e : {&near, &far, &hidden}) {
        e->object = &enemyObject.entry;
        e->queryHandler = &Engaged;
    }
    near.position.x = 160.0f * 160.0f;   // the handler reports x as the squared distance
    far.position.x = 1e9f;
    hidden.flags |= kInstanceFlagHidden;
    // At a squared distance of 1 it would be the nearest by far and make variable 52 come out as
    // 0, so the expected 1 shows that hidden enemies are left out.
    hidden.position.x = 1.0f;
    CombatantList& list = GetCombatantList();
    list.entries[0] = &far;
    // Place 1 stays null, so the walk has to step over gaps within the count.
    list.entries[2] = &near;
    list.entries[3] = &hidden;
    list.count = 4;
    ENEMY_PublishCombatVariables(gGT);
    EXPECT_EQ(GetGlobalByteVar(50), 2);
    EXPECT_EQ(GetGlobalByteVar(51), 2);
    EXPECT_EQ(GetGlobalByteVar(52), 1);   // 160 x 0.00625

    // At 40800 the code saturates to 255.
    near.position.x = 40800.0f * 40800.0f;
    // The square of 40800 is about 1.66e9, so far at its old 1e9 would now be the nearer one. The
    // 25600 from the first call must not survive either, so each publish has to begin from the
    // no-threat distance.
    far.position.x = 1e12f;
    ENEMY_PublishCombatVariables(gGT);
    EXPECT_EQ(GetGlobalByteVar(52), 255);
}

TEST_F(EnemySteps, PhasesRunInOrderWithPendingAttachmentsAndTheClocks) {
    Instance enemy, parent;
    enemy.object = &enemyObject.entry;
    enemy.attachment.ownerInstance = &enemy;
    EnemyDataBlock data(&enemy);
    data.attach.pendingParent = &parent;
    data.attach.segment = -3;   // marker 3
    enemy.familyData = &data;
    InstanceExtraBlock extra{&enemy};
    enemy.extra = &extra;
    GetCombatantList().entries[0] = &enemy;
    GetCombatantList().count = 1;
    EnemyIndexHolder holder;
    // The holder sits at place 1 behind an empty place 0. Renumbering must write 1 into it: the
    // entries are counted where they stand and not closed up.
    GetSecondEnemyTable().entries[1].holder = &holder;
    GetSecondEnemyTable().count = 2;
    GetSecondEnemyTable().needsRenumbering = 1;
    gGT.frameTime = 2.0f;
    // The game time is global and the fixture does not reset it, so the test measures a
    // difference.
    const GameTime before = GetCurrentGameTime();
    INSTANCE_InitPool();
    EnemyPhaseRecorder recorder(INSTANCE_Alloc());

    ENEMY_RunPhases01();
    for (int32_t phase = 2; phase < 5; ++phase) ENEMY_RunPhase(phase, gGT);   // 4 does nothing
    EXPECT_EQ(recorder.phases, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(holder.index, 1);
    EXPECT_EQ(GetSecondEnemyTable().needsRenumbering, 0);
    EXPECT_EQ(enemy.attachment.parentInstance, &parent);
    // The sign of the pending segment picks the mode: -3 becomes mode 1 with the positive segment
    // 3.
    EXPECT_EQ(enemy.attachment.mode, 1);
    EXPECT_EQ(enemy.attachment.segment, 3);
    // The request is cleared once it has been carried out, so it is not still pending in the next
    // frame.
    EXPECT_EQ(data.attach.pendingParent, nullptr);
    EXPECT_EQ(data.groundingUpdates, 1);
    // The frame time of 2 is added just once over all the phases.
    EXPECT_FLOAT_EQ(GetCurrentGameTime().Subtract(before), 2.0f);
}

constexpr uint32_t kMax = GameTime::kMaxWhole;
// Add keeps the fraction within 0xFFFFF, so this larger fraction on top of the highest whole
// compares above any stamp that Add can produce.
const GameTime kNever{0xFFFFFFFFu, kMax};   // written by hand: later than any clock value

TEST(GameTimeStamps, AddingAFloatTruncatesTheFractionAndCarriesIntoWhole) {
    struct Case {
        GameTime stamp;
        float amount;
        GameTime expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Infinity is ignored like NaN, unlike the large but finite 5.0e9, which drives the stamp to
    // its limit.
    const float inf = std::numeric_limits<float>::infinity();
    // One unit is 0x100000 ticks, so 0.5 is 0x80000. In the first row 0xFFFFF + 0x80000 =
    // 0x17FFFF, which leaves 0x7FFFF and carries 1 into whole, turning 5 into 6.
    const Case cases[] = {
        {{0xFFFFF, 5}, 0.5f, {0x7FFFF, 6}},                // the fraction's carry goes into whole
        {{0, 1000}, 2.25f, {0x40000, 1002}},
        {{0xC0000, 5}, 0.75f, {0x80000, 6}},
        {{0, 1000}, 2.5f, {0x80000, 1002}},
        {{0, 0}, 1.0f / 30.0f, {34952, 0}},                // 34952.535 ticks, truncated
        {{0x10, kMax - 1}, 3.0f, {0x10, kMax}},            // whole saturates instead of wrapping
        {{0, 1000}, 5.0e9f, {0, kMax}},
        {kNever, 1.0f, {0xFFFFF, kMax}},                   // stays past every clock value
        {{0x80000, 1002}, -2.5f, {0, 1000}},               // a negative amount steps back
        {{0x40000, 1}, -2.0f, {0, 0}},                     // ... and stops at zero
        {{0x40000, 1}, -5.0e9f, {0, 0}},
        {{3, 7}, nan, {3, 7}},                             // a broken frame time is ignored
        {{3, 7}, inf, {3, 7}},
        {{3, 7}, -inf, {3, 7}},
    };
    for (const Case& c : cases) {
        GameTime t = c.stamp;
        t.Add(c.amount);
        EXPECT_EQ(t.fraction, c.expected.fraction) << c.stamp.whole << "." << c.stamp.fraction << " + " << c.amount;
        EXPECT_EQ(t.whole, c.expected.whole) << c.stamp.whole << "." << c.stamp.fraction << " + " << c.amount;
    }
    // A step back undoes the same step forward exactly, and frame times add up.
    GameTime t{0, GameTime::kClockStartWhole};
    for (int i = 0; i < 30; ++i) t.Add(1.0f / 30.0f);
    // Each 1/30 loses its part of a tick, and 30 * 34952 = 1048560 is 16 ticks short of a full
    // unit, hence the tolerance.
    EXPECT_NEAR(t.Subtract(GameTime{0, GameTime::kClockStartWhole}), 1.0f, 1e-4f);
    t.Add(-0.3f);
    t.Add(0.3f);
    // Here the match is exact, because 0.3 is cut to the same number of ticks in both directions.
    EXPECT_EQ(t, (GameTime{30 * 34952, GameTime::kClockStartWhole}));
}

TEST(GameTimeStamps, AddingWholeUnitsSaturatesAndLeavesTheFraction) {
    struct Case {
        GameTime stamp;
        uint32_t n;
        uint32_t whole;
    };
    // The fraction of 5 has to survive every row, including those where whole stops at its limit.
    // A start of 0 plus kMax lands on the limit without passing it.
    const Case cases[] = {
        {{5, 1000}, 3, 1003},
        {{5, 0}, kMax, kMax},
        {{5, 1000}, kMax, kMax},
        {{5, kMax - 1}, 1, kMax},
        {{5, kMax - 2}, 1, kMax - 1},
        {{5, kMax}, 0, kMax},
    };
    for (const Case& c : cases) {
        const GameTime copy = c.stamp.Plus(c.n);
        EXPECT_EQ(copy.whole, c.whole) << c.stamp.whole << " + " << c.n;
        EXPECT_EQ(copy.fraction, 5u);
        GameTime t = c.stamp;
        // The unsigned argument selects the overload for whole units. It changes the stamp in
        // place and must agree with Plus, which left c.stamp untouched.
        t.Add(c.n);
        EXPECT_EQ(t, copy);
    }
}

TEST(GameTimeStamps, ComparisonsTakeWholeThenFractionUnsigned) {
    struct Case {
        GameTime a, b;
        bool less;
    };
    // Whole decides first: 7 with fraction 1 is less than 8 with fraction 0. The fraction counts
    // only when the wholes are equal, and two equal stamps are not less.
    const Case cases[] = {
        {{0, 7}, {1, 7}, true},   {{0, 7}, {0, 8}, true},         {{5, 7}, {5, 7}, false},
        {{1, 7}, {0, 7}, false},  {{1, 7}, {0, 8}, true},         {{0, 8}, {1, 7}, false},
        {{0, 1}, {0, 0x80000000u}, true},                        // whole is unsigned
        {{0xFFFFF, kMax}, kNever, true},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.a.whole) + "." + std::to_string(c.a.fraction) + " vs " +
                                 std::to_string(c.b.whole) + "." + std::to_string(c.b.fraction);
        EXPECT_EQ(c.a.Less(c.b), c.less) << what;
        // This must be the exact opposite of Less, which makes it true for equal stamps.
        EXPECT_EQ(c.a.GreaterOrEqual(c.b), !c.less) << what;
        EXPECT_EQ(c.a < c.b, c.less) << what;
        EXPECT_EQ(c.b > c.a, c.less) << what;
    }
}

TEST(GameTimeStamps, DifferencesAreTakenInSinglePrecision) {
    struct Case {
        GameTime a, b;
        float difference;
    };
    // Each stamp becomes a float before the subtraction. Near 1000 a float moves in steps of
    // 1/16384, which is 64 ticks, so the single tick in the fifth row vanishes.
    const Case cases[] = {
        {{0x80000, 1001}, {0, 1000}, 1.5f},
        {{0x80000, 1002}, {0, 1000}, 2.5f},
        {{0, 1000}, {0x80000, 1001}, -1.5f},
        {{0x1234, 1000}, {0x1234, 1000}, 0.0f},
        {{1, 1000}, {0, 1000}, 0.0f},                     // below a float's step at 1000
        {{0, 3000000000u}, {0, 0}, 3.0e9f},               // whole is unsigned
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.Subtract(c.b), c.difference) << c.a.whole << "." << c.a.fraction;
    }
    const GameTime later{0x80000, 1001};
    const GameTime earlier{0, 1000};
    EXPECT_EQ(later.SubtractScaled(earlier, 1.0f), 1.5f);
    // The difference is divided by the scale: 1.5 / 0.5 = 3, and 1.5 / 3 = 0.5 on the next line.
    EXPECT_EQ(later.SubtractScaled(earlier, 0.5f), 3.0f);
    EXPECT_EQ(later.SubtractScaled(earlier, 3.0f), 0.5f);
}

}  // namespace
