// The enemy's reaction timers: the four recent threats, the guard state's
// one-at-a-time starts, damage summed by kind within a window, the damage
// history's stamps and the ambush window.
#include "ai/enemy_reaction_timers.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ai/enemy_body_fixture.h"

namespace {

using namespace enemy_body;

// Checks the timing records in the enemy's combat block, and the threat kept in its targeting, by
// calling them directly and reading their fields. Time moves only when a test calls Advance, so a
// stamp taken right after a call equals the one the call used. The threat tests at the end work
// differently: they swap the enemy's current parameter set to turn damage threat on and off.
class ReactionTimersTest : public BodyTest {
protected:
    EnemyCombat& Combat() { return block().combat; }
};

// The entries form a ring: four adds bring next back to 0, and the fifth lands on entry 0 while
// entry 1 stays. Repeated adds of one attacker are not merged; each takes an entry of its own.
TEST_F(ReactionTimersTest, AFifthThreatOverwritesTheFirst) {
    EnemyTestInstance a(object, false), b(object, false);
    RecentThreats& threats = Combat().recentThreats;
    threats.Add(nullptr, 10.0f);
    EXPECT_EQ(threats.next, 0) << "nothing without an attacker";
    for (int32_t i = 0; i < 4; ++i) threats.Add(a.instance, 10.0f);
    EXPECT_EQ(threats.next, 0);
    threats.Add(b.instance, 30.0f);
    EXPECT_EQ(threats.entries[0].attacker.Get(), b.instance);
    EXPECT_EQ(threats.entries[1].attacker.Get(), a.instance);
    EXPECT_EQ(threats.entries[0].expiry.whole, EnemyGameTime().Plus(30u).whole);
}

// State 0 is idle, 1 a move and 2 a guard response. A start in state 1 or 2 is dropped without
// touching the fields, which is why toUnit still reads 8 after a second move that passed 0.
TEST_F(ReactionTimersTest, GuardStartsOnlyFromIdle) {
    GuardState& guard = Combat().guard;
    guard.StartMove(qel::Vector3(1, 2, 3), 4, qel::Vector3(5, 6, 7), 8, 2.5f, nullptr, nullptr, 20.0f);
    EXPECT_EQ(guard.state, 1);
    EXPECT_EQ(guard.toUnit, 8);
    guard.StartGuardResponse(enemy.instance, 5.0f);
    EXPECT_EQ(guard.state, 1) << "ignored during a move";
    guard.state = 2;
    guard.StartMove(qel::Vector3(), 0, qel::Vector3(), 0, 0.0f, nullptr, nullptr, 1.0f);
    EXPECT_EQ(guard.toUnit, 8) << "ignored during a guard response";
    guard.state = 0;
    guard.StartGuardResponse(enemy.instance, 5.0f);
    EXPECT_EQ(guard.state, 2);
    EXPECT_EQ(guard.target.Get(), enemy.instance);
}

// Kinds 0 and 21 are not summed and return 0. For kind 3 the hits of 10 and 15 lie 5 apart and
// give 25. The last comes 11 after the second and 16 after the first, beyond the window of 10
// either way, so the sum restarts at 4.
TEST_F(ReactionTimersTest, DamageAccumulatesByKindWithinItsWindow) {
    DamageByKind& damage = Combat().damageByKind;
    EXPECT_EQ(damage.Accumulate(0, 50, 10.0f), 0);
    EXPECT_EQ(damage.Accumulate(21, 50, 10.0f), 0);
    EXPECT_EQ(damage.Accumulate(3, 10, 10.0f), 10);
    Advance(5.0f);
    EXPECT_EQ(damage.Accumulate(3, 15, 10.0f), 25);
    Advance(11.0f);
    EXPECT_EQ(damage.Accumulate(3, 4, 10.0f), 4) << "past the window it starts again";
}

TEST_F(ReactionTimersTest, TheHistoryStampsFollowTheGapsBetweenDamages) {
    DamageHistory& history = Combat().damageHistory;
    EnemyTestInstance attacker(object, false);
    EnemyDamageHit hit;
    hit.source.Set(attacker.instance);
    hit.kind = 1;
    // The attacker is made the current target so that Record also stamps lastDamagedTime there.
    block().targeting.current.SetInstance(attacker.instance, 100.0f);
    history.Record(EnemyGameTime(), hit, &block().targeting);
    const GameTime first = EnemyGameTime();
    for (const GameTime& stamp : history.stamps) EXPECT_EQ(stamp, GameTime{}) << "long after the last (none)";
    EXPECT_EQ(history.lastAttacker.Get(), attacker.instance);
    EXPECT_EQ(block().targeting.current.lastDamagedTime, first);
    EXPECT_EQ(history.lastOtherKind, GameTime{}) << "kind 1 leaves the other stamp";
    Advance(12.0f);
    hit.kind = 2;
    // Targeting may be null: the history is still updated.
    history.Record(EnemyGameTime(), hit, nullptr);
    for (int32_t i = 0; i < DamageHistory::kStamps; ++i)
        EXPECT_EQ(history.stamps[i], i >= 2 ? EnemyGameTime() : GameTime{}) << "only 2 to 11, stamp " << i;
    EXPECT_EQ(history.lastOtherKind, EnemyGameTime());
    // A last stamp in the future fills all twelve.
    GameTime later = EnemyGameTime();
    later.Add(100u);
    // After the advance by 1 the last damage still lies 99 ahead of the clock, so the gap is
    // negative.
    history.lastDamage = later;
    Advance(1.0f);
    history.Record(EnemyGameTime(), hit, nullptr);
    for (const GameTime& stamp : history.stamps) EXPECT_EQ(stamp, EnemyGameTime());
    // The attacker is local to this test and goes before the fixture's block does, so the target
    // lets go of it here.
    block().targeting.current.Reset();
}

TEST_F(ReactionTimersTest, AmbushWindowAndCombatStart) {
    AmbushWindow& ambush = Combat().ambush;
    ambush.Start(EnemyGameTime(), 40.0f);
    EXPECT_EQ(ambush.end.whole, EnemyGameTime().Plus(40u).whole);
    // The second GameTime field holds whole units: 1000 plus the delay of 25 gives 1025.
    Combat().SetStartStamp(GameTime{0, 1000}, 25.0f);
    EXPECT_EQ(Combat().startStamp.whole, 1025u);
}

}  // namespace

namespace {

// The body enemy whose targeting parameters give one threat per damage point.
datagen::ObjectDefinitionSpec ThreatDefinition(uint8_t enabled) {
    datagen::ObjectDefinitionSpec spec = BodyDefinition({Entry(kLoop, 1, -1)});
    // Value-initialized, so the parameters not set below are zero.
    EnemyTargetingParams params{};
    params.threatPerDamage = 1.0f;
    params.damageThreat = enabled;
    std::vector<uint8_t> bytes(sizeof params);
    std::memcpy(bytes.data(), &params, sizeof params);
    spec.enemyData->sets[0].otherSlots[kEnemySlotTargeting] = bytes;
    return spec;
}

class DamageThreatTest : public BodyTest {};

// One source is held at a time, and another's damage is set against it. A holds 10; B's 15 takes
// over with the 5 left. A's 3 then lowers B to 2 without replacing it, and B's own 4 adds up to 6.
TEST_F(DamageThreatTest, AnotherSourceTakesOverOnlyAboveTheHeldThreat) {
    EnemyTestObject threats(ThreatDefinition(1));
    block().selector.current = threats.Set(0);
    EnemyTestInstance a(object, false), b(object, false);
    EnemyTargeting& targeting = block().targeting;
    targeting.AddDamageThreat(a.instance, 10.0f);
    EXPECT_EQ(targeting.provoker.Get(), a.instance);
    targeting.AddDamageThreat(b.instance, 15.0f);
    EXPECT_EQ(targeting.provoker.Get(), b.instance);
    EXPECT_FLOAT_EQ(targeting.provocation, 5.0f);
    targeting.AddDamageThreat(a.instance, 3.0f);
    EXPECT_EQ(targeting.provoker.Get(), b.instance);
    EXPECT_FLOAT_EQ(targeting.provocation, 2.0f);
    targeting.AddDamageThreat(b.instance, 4.0f);
    EXPECT_FLOAT_EQ(targeting.provocation, 6.0f);

    EnemyTestObject off(ThreatDefinition(0));
    // Changing the set leaves the held threat alone, so the 6 from before must survive the ignored
    // 100.
    block().selector.current = off.Set(0);
    targeting.AddDamageThreat(a.instance, 100.0f);
    EXPECT_FLOAT_EQ(targeting.provocation, 6.0f) << "not enabled";
}

}  // namespace
