// The panic states and their choice, and the nap state with the damage rule
// for sleepers, on the small state-test enemy.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ai/enemy_body_fixture.h"
#include "ai/enemy_components.h"
#include "ai/state/enemy_panic_reaction.h"
#include "ai/state/enemy_state_nap.h"
#include "ai/state/enemy_state_registry.h"
#include "core/math/random.h"
#include "core/memory/allocator.h"

namespace {

using namespace enemy_body;

constexpr float kPanicPi = 3.14159265358979f;

// The chances add up along one roll of 0 to 99. Dive takes rolls below its own chance, backup
// takes rolls up to and including dive + backup, and idle rolls up to and including the sum of all
// three. Backup plays the once clip and idle the looping one, so a test can tell the states apart
// by the clip alone.
EnemyThreatReactionComponent PanicRecord(int16_t dive, int16_t backup, int16_t idle) {
    EnemyThreatReactionComponent record{};
    record.diveChance = dive;
    record.backupChance = backup;
    record.idleChance = idle;
    // Each dive entry gets the same clip, so whichever bucket a test enters with, the dive plays
    // kOnce.
    for (EnemyDiveChoice& choice : record.dives) choice = EnemyDiveChoice{static_cast<int16_t>(kOnce.kind), 1};
    record.panicIdleAnim = kLoop;
    record.backupAnim = kOnce;
    record.panicTurns = Turns(false, false, false);
    // With no spread, panicEnd - panicStart is exactly 50, and the idle test can check the time
    // without knowing a roll.
    record.panicDurationMin = 50;
    record.panicDurationRange = 0;   // counts as 1: no spread
    record.turnIntervalMin = 100;
    return record;
}

// With chances 20, 30 and 30 the bounds are 20, 50 and 80. The dive bound is exclusive (19 dives,
// 20 backs up), while the other two are inclusive (50 still backs up, 80 still idles). Rolls 81 to
// 99 choose nothing, and 119 is taken as 19.
TEST(PanicChoice, TheRollPicksDiveBackupIdleOrNothingByTheChances) {
    const EnemyThreatReactionComponent record = PanicRecord(20, 30, 30);
    struct Case {
        uint32_t r;
        EnemyPanicChoice choice;
    } cases[] = {
        {0, EnemyPanicChoice::kDive},    {19, EnemyPanicChoice::kDive},  {20, EnemyPanicChoice::kBackup},
        {50, EnemyPanicChoice::kBackup}, {51, EnemyPanicChoice::kIdle},  {80, EnemyPanicChoice::kIdle},
        {81, EnemyPanicChoice::kNone},   {99, EnemyPanicChoice::kNone},  {119, EnemyPanicChoice::kDive},   // mod 100
    };
    for (const Case& c : cases) EXPECT_EQ(ENEMY_ChoosePanicReaction(record, c.r), c.choice) << c.r;
}

// An arena copy of a panic record (its attack references must point into
// the arena) with an attack definition for the dives to the side.
class PanicStateTest : public BodyTest {
protected:
    // The default record has a backup chance of 100, which covers each roll from 0 to 99. Tests
    // that want another reaction overwrite *record in place, so its address stays the same and can
    // be compared with the one in a payload.
    PanicStateTest() {
        record = static_cast<EnemyThreatReactionComponent*>(
            qel::GetDefaultAllocator()->Alloc(sizeof(EnemyThreatReactionComponent), qel::kMemTagMisc));
        *record = PanicRecord(0, 100, 0);
        attack = qel::GetDefaultAllocator()->Alloc(sizeof(EnemyAttackDef), qel::kMemTagMisc);
        // The definition can be all zero because the dive test compares its address, not its
        // content.
        std::memset(attack, 0, sizeof(EnemyAttackDef));
        record->diveAttacks[0] = static_cast<const EnemyAttackDef*>(attack);
        // The threat stands 500 units along +y from the enemy. The threat member is constructed
        // before this body runs, so its instance is already there.
        threat.instance->position = enemy.instance->position + qel::Vector3(0.0f, 500.0f, 0.0f);
    }
    // Both blocks were taken by hand in the constructor and belong to this fixture, so they are
    // given back here.
    ~PanicStateTest() override {
        qel::GetDefaultAllocator()->Free(record);
        qel::GetDefaultAllocator()->Free(attack);
    }
    // The slot's data is untyped. The cast holds while a panic state is the current one, so call
    // this after Enter and before another state is applied.
    EnemyPanicData& Data() { return *static_cast<EnemyPanicData*>(Machine().GetData(0)); }
    // An empty name stands for nothing pending, which lets the tests compare strings without a
    // null check.
    const char* Pending() { return Machine().pending[0] != nullptr ? Machine().pending[0]->name : ""; }
    // Pointer, priority and payload mark go together. Were the priority left behind, the next
    // request in a loop would be weighed against one that is gone.
    void Clear() {
        Machine().pending[0] = nullptr;
        Machine().pendingPriority[0] = -1;
        Machine().payloadPresent = 0;
    }
    // Takes the whole way into a state: request with payload, apply, then check that it became
    // current. The ASSERT macros leave this helper and not the calling test, so after a failure
    // the test still runs on.
    void Enter(const char* name, int32_t bucket = 0) {
        EnemyPanicSwitchData payload;
        payload.record = record;
        payload.bucket = bucket;
        ASSERT_TRUE(RequestWith(name, payload));
        Apply();
        ASSERT_STREQ(Machine().current[0]->name, name);
    }

    EnemyThreatReactionComponent* record = nullptr;
    void* attack = nullptr;
    EnemyTestInstance threat{object, false};
};

// The base yaw is 1.0, so the flight must go to about 2.571 or -0.571, a quarter turn to either
// side. The sixteen rounds run both records, giving 32 draws in which each side has to turn up at
// least once.
TEST_F(PanicStateTest, BackupAndIdleFleeAtRightAnglesToTheThreatToARandomSide) {
    // A backup chance of -1 lets no roll back away (with 0, a roll of 0
    // would: the backup's bound is inclusive).
    // A seed whose two lags start apart (with the default one the generator
    // only doubles its words and their lowest bit stays 0).
    const qel::RandomGenerator saved = qel::GlobalRandomGenerator();
    qel::GlobalRandomGenerator().Seed(100);
    bool left = false, right = false;
    for (int32_t i = 0; i < 16; ++i) {
        // In the second record the idle bound is 0 - 1 + 100 = 99, inclusive, so each roll from 0
        // to 99 still idles.
        for (const auto [chances, expected] : {std::pair{PanicRecord(0, 100, 0), "PanicBackup"},
                                              std::pair{PanicRecord(0, -1, 100), "PanicIdle"}}) {
            *record = chances;
            // Without this the name read below could be the one left by the round before.
            Clear();
            ASSERT_TRUE(ENEMY_TryPanicReaction(enemy.instance, threat.instance, record, 1.0f, 90.0f));
            ASSERT_STREQ(Pending(), expected);
            // The payload is untyped. The name check above has to come first, as it tells that
            // this is a panic request.
            const auto* payload = static_cast<const EnemyPanicSwitchData*>(Machine().GetPendingSwitchData(0).data);
            EXPECT_EQ(payload->record, record);
            // The absolute difference accepts both sides; the next line notes which one it was.
            EXPECT_NEAR(std::fabs(payload->fleeYaw - 1.0f), kPanicPi / 2.0f, 1e-5f);
            (payload->fleeYaw > 1.0f ? left : right) = true;
        }
    }
    // The generator is global, so its state goes back before later tests draw from it.
    qel::GlobalRandomGenerator() = saved;
    EXPECT_TRUE(left && right);
    *record = PanicRecord(0, -1, -1);
    Clear();
    // With both chances at -1 and no dive, no roll reaches a bound, so the outcome does not depend
    // on the seed.
    EXPECT_FALSE(ENEMY_TryPanicReaction(enemy.instance, threat.instance, record, 1.0f, 90.0f)) << "no chance: nothing";
    EXPECT_STREQ(Pending(), "");
}

// The first entry carries a payload and sets the end. The second is requested without one while
// the first still runs, and must keep that end instead of starting another 50 units.
TEST_F(PanicStateTest, PanicIdleWithoutPayloadKeepsTheOldEndAndPlaysAtOnce) {
    Enter("PanicIdle");
    const GameTime end = Data().panicEnd;
    EXPECT_FLOAT_EQ(end.Subtract(Data().panicStart), 50.0f);
    Advance(10.0f);
    Frame();
    Played();
    ASSERT_TRUE(Request("PanicIdle"));
    Apply();
    EXPECT_EQ(Data().panicEnd.Subtract(end), 0.0f) << "the panic keeps its end";
    // Entering again has cleared the started mark; the clip begins on the next Frame.
    EXPECT_EQ(Data().animStarted, 0);
    Frame();
    EXPECT_EQ(Played(), kLoop) << "no delay without a payload";
    // 10 units have passed already, so these 40 reach the full 50. The state lets go on the end
    // itself, not some time after it.
    Advance(40.0f);
    Frame();
    EXPECT_TRUE(Released()) << "the panic is over";
}

// Message 21 finishes the dive in both halves. What follows depends on the record's flags: a set
// bit for the bucket leads to Getup, otherwise the dive attack of that side is requested.
TEST_F(PanicStateTest, ADiveEndsInAGetupByItsBucketsBitOrInTheAttackOfItsSide) {
    // Bucket 3 lies within 2 to 4, so this flag covers it.
    record->panicFlags = kEnemyPanicGetupBuckets2To4;
    Enter("PanicDive", 3);
    EXPECT_EQ(Played(), kOnce);
    EXPECT_EQ(Data().animStarted, 1);
    EXPECT_TRUE(Message(21));
    EXPECT_STREQ(Pending(), "Getup");
    EXPECT_EQ(Data().animStarted, 0);

    record->panicFlags = 0;
    // The finished dive is still current. Dropping it by hand lets the second Enter begin from an
    // empty slot, with no old state to judge the request.
    Machine().current[0] = nullptr;
    Clear();
    block().targeting.current.type = EnemyTarget::kPoint;
    Enter("PanicDive", 3);
    EXPECT_TRUE(Message(21));
    ASSERT_STREQ(Pending(), "Attack");
    const auto* payload = static_cast<const EnemyAttackSwitchData*>(Machine().GetPendingSwitchData(0).data);
    EXPECT_EQ(payload->definition, static_cast<const EnemyAttackDef*>(attack)) << "the definition at +176";
    EXPECT_TRUE(Released());
}

// RequestPriority is asked directly and nothing is queued, so the dive stays current for the whole
// test. A request that may pass gets its state's own priority back, and a refused one gets -1.
TEST_F(PanicStateTest, WhileDivingOnlyDeathsAndAirborneStatesBeforeAKnockDownGetThrough) {
    Enter("PanicDive", 1);
    const EnemyState* dive = Machine().current[0];
    for (const auto [name, passes] : {std::pair{"Death", true}, std::pair{"Fall", true}, std::pair{"Getup", true},
                                      std::pair{"Hit", false}, std::pair{"Idle", false}}) {
        // The lookup is checked first because the expectation below reads the state's priority
        // through this pointer.
        const EnemyState* requested = EnemyStateRegistry::FindState(name);
        ASSERT_NE(requested, nullptr) << name;
        EXPECT_EQ(dive->RequestPriority(enemy.instance, 0, requested, nullptr), passes ? requested->priority : -1)
            << name;
    }
    // Fall passed in the loop above; once a knock-down is requested the same state is refused.
    Data().knockDownRequested = 1;
    EXPECT_EQ(dive->RequestPriority(enemy.instance, 0, EnemyStateRegistry::FindState("Fall"), nullptr), -1);
    // The knock-down mark is still set here, so it is the started mark alone that opens the dive
    // to ordinary states such as Idle.
    Data().animStarted = 0;
    EXPECT_EQ(dive->RequestPriority(enemy.instance, 0, EnemyStateRegistry::FindState("Idle"), nullptr),
              EnemyStateRegistry::FindState("Idle")->priority)
        << "once the dive is over";
}

// ---- Nap ----

datagen::ObjectDefinitionSpec NapDefinition(float maximum, bool killAsleep) {
    datagen::ObjectDefinitionSpec spec = BodyDefinition({Entry(kLoop, 1, -1)});
    datagen::EnemyComponentSetSpec& set = spec.enemyData->sets[0];
    // Health is optional in the spec. It is created when absent and otherwise kept, with just the
    // two nap fields replaced.
    if (!set.health) set.health = datagen::EnemyComponentSetSpec::Health{};
    set.health->napThreshold = maximum;
    set.health->killWhenHitAsleep = killAsleep;
    // The slot is a zeroed block of the component's size. Its napState reference is filled in by
    // the fixture, since that address is not known before the record is allocated.
    set.otherSlots[kEnemySlotNapBehavior] = std::vector<uint8_t>(sizeof(EnemyNapComponent), 0);
    return spec;
}

class NapStateTest : public BodyTest {
protected:
    // Derived fixtures choose the meter's maximum and the kill flag through these arguments. Both
    // go into the definition, which is built before the body runs.
    explicit NapStateTest(float maximum = 100.0f, bool killAsleep = false)
        : napObject(NapDefinition(maximum, killAsleep)) {
        // Points the enemy at the nap set, so that component lookups find the nap behaviour.
        block().selector.current = napObject.Set(0);
        napState = static_cast<EnemyNapStateRecord*>(
            qel::GetDefaultAllocator()->Alloc(sizeof(EnemyNapStateRecord), qel::kMemTagMisc));
        *napState = EnemyNapStateRecord{0, 10.0f, kLoop};
        // The lookup gives const data, but the test has to hang its own record into the component.
        auto* nap = const_cast<EnemyNapComponent*>(
            ENEMY_FindComponentAs<EnemyNapComponent>(napObject.Set(0), kEnemySlotNapBehavior));
        nap->napState = napState;
    }
    ~NapStateTest() override { qel::GetDefaultAllocator()->Free(napState); }
    float Meter() { return block().napMeter.GetValue(); }
    const char* Pending() { return Machine().pending[0] != nullptr ? Machine().pending[0]->name : ""; }

    EnemyTestObject napObject;
    EnemyNapStateRecord* napState = nullptr;
};

// Falling from the maximum of 100 to 0 takes the nap time of 10, which is 10 per unit of time. One
// update with an interval of 2 takes 20 off, so 60 becomes 40.
TEST_F(NapStateTest, TheMeterFallsByTheIntervalTimesTheMaximumOverTheNapTime) {
    block().napMeter.Add(enemy.instance, 60.0f);
    ASSERT_TRUE(Request("Nap"));
    Apply();
    EXPECT_EQ(Played(), kLoop);
    Machine().updateInterval = 2.0f;
    Frame();
    EXPECT_NEAR(Meter(), 60.0f - 2.0f * 100.0f / 10.0f, 1e-3f) << "10 x the interval per update";
    // Takes off far more than the 40 left, to show that the meter stops at 0.
    block().napMeter.Add(enemy.instance, -1000.0f);
    EXPECT_EQ(Meter(), 0.0f) << "asleep at 0, never below";
}

// The refill mark is 0.99 x 100 = 99. At 99.5 a falling meter jumps back to 100, while 98 just
// loses 100 / 100000 = 0.001. A fall time of 0 switches the fall off, and the refill with it.
TEST_F(NapStateTest, AMeterRaisedNearlyFullIsRefilledOnlyWhenItFalls) {
    struct Case {
        float time, start, expected;
    } cases[] = {
        {1.0e5f, 99.5f, 100.0f},   // falls: above 0.99 of the maximum it refills (and wakes the enemy)
        {0.0f, 99.5f, 99.5f},      // time 0: no fall and no wake of its own
        {1.0e5f, 98.0f, -1.0f},    // below the mark: it only falls
    };
    for (const Case& c : cases) {
        // The component refers to this record, so changing it here reaches the next entry into the
        // state.
        napState->fallTime = c.time;
        // Filling up first gives each case the same base: from 100, adding 99.5 - 100 = -0.5
        // leaves 99.5 whatever the case before left behind.
        block().napMeter.Refill(enemy.instance);
        block().napMeter.Add(enemy.instance, c.start - 100.0f);
        Machine().current[0] = nullptr;
        ASSERT_TRUE(Request("Nap"));
        Apply();
        Machine().updateInterval = 1.0f;
        Frame();
        // A negative expected value means that no exact figure is asked for, just a fall.
        if (c.expected >= 0.0f) EXPECT_NEAR(Meter(), c.expected, 1e-3f) << c.time << " " << c.start;
        else EXPECT_LT(Meter(), c.start);
    }
}

// The meter is at 0, so the enemy sleeps, and the kill flag is off. The cosine of the tilt
// decides: 0 gives 1 and 0.5 gives 0.878, both above the bound of 0.154, so neither falls.
TEST_F(NapStateTest, AHitOnASleeperWakesItAndTipsOverOnlyOneLyingAlmostFlat) {
    struct Case {
        float tilt;
        bool falls;
    } cases[] = {{0.0f, false}, {0.5f, false}, {1.45f, true}};   // cos 1.45 = 0.12 < cos(30 rad) = 0.154
    for (const Case& c : cases) {
        Machine().pending[0] = nullptr;
        enemy.instance->rotation = qel::Vector3(c.tilt, 0.0f, 0.0f);
        ENEMY_HandleNapDamage(enemy.instance, qel::Vector3(0.0f, 1.0f, 0.0f));
        if (!c.falls) {
            EXPECT_STREQ(Pending(), "") << c.tilt;
            continue;
        }
        ASSERT_STREQ(Pending(), "Fall") << c.tilt;
        const auto* fall = static_cast<const EnemyFallSwitchData*>(Machine().GetPendingSwitchData(0).data);
        // Checks the length of the horizontal push, not its direction.
        EXPECT_NEAR(std::hypot(fall->velocity.x, fall->velocity.y), 15.8025f, 1e-4f);
        EXPECT_EQ(fall->velocity.z, 0.0f);
    }
    enemy.instance->rotation = qel::Vector3();
}

class NapKillTest : public NapStateTest {
protected:
    NapKillTest() : NapStateTest(100.0f, true) {}
};

// The order matters: 5 of 100 already counts as awake and the hit does nothing, then taking the 5
// away puts the enemy to sleep and the same hit kills it.
TEST_F(NapKillTest, ASleeperWithTheKillFlagDiesAndAnAwakeOneIsLeftAlone) {
    block().napMeter.Add(enemy.instance, 5.0f);
    ENEMY_HandleNapDamage(enemy.instance, qel::Vector3(0.0f, 1.0f, 0.0f));
    EXPECT_STREQ(Pending(), "") << "awake: nothing here";
    block().napMeter.Add(enemy.instance, -5.0f);
    ENEMY_HandleNapDamage(enemy.instance, qel::Vector3(0.0f, 1.0f, 0.0f));
    EXPECT_STREQ(Pending(), "Death");
}

// The kill flag is on, so if this enemy were taken for a sleeper the hit would leave Death
// pending.
class NapNoSleeperTest : public NapStateTest {
protected:
    NapNoSleeperTest() : NapStateTest(std::nanf(""), true) {}
};

TEST_F(NapNoSleeperTest, AMaximumThatIsNotANumberIsNoSleeper) {
    EXPECT_EQ(NapMeter::GetMax(enemy.instance), 0.0f);
    ENEMY_HandleNapDamage(enemy.instance, qel::Vector3(0.0f, 1.0f, 0.0f));
    EXPECT_STREQ(Pending(), "");
}

}  // namespace
