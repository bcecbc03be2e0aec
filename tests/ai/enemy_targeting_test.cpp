// Whom an enemy fights: the scores of its sensed targets, the selection among
// its sense records, the override and the partner's notice; and what the
// tactic tracker makes of how the target moves.
#include "ai/enemy_targeting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "ai/behavior/enemy_behavior_patrol.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_fixture.h"
#include "ai/enemy_object_data.h"
#include "ai/enemy_tactic_tracker.h"
#include "core/tracker/game_tracker.h"
#include "data/stream/stream_unit.h"
#include "instance/record/instance.h"
#include "net/network_manager.h"
#include "net/packet_kinds.h"
#include "support/net_controllers.h"

using qel::Vector3;

namespace {

// The stream unit that the enemy and its targets stand in. SetUp marks it as loaded; one test
// moves a target to the next id, which is not.
constexpr int32_t kUnitId = 23;

// What a target answers, by query.
struct Answers {
    uintptr_t distant = 0;     // 350
    uintptr_t approach[4] = {0, 0, 0, 0};   // 106-109
    float pressureRefill = 0.0f;   // 342
    float pressureUnits = 0.0f;    // 343
};
// The query handler is a plain function pointer and cannot carry data of its own, so it looks up
// its answers here by instance. The table outlives each test and is cleared in SetUp, because the
// pool may hand out the same addresses again.
std::vector<std::pair<const Instance*, Answers>>& AnswerTable() {
    static std::vector<std::pair<const Instance*, Answers>> table;
    return table;
}
uintptr_t FloatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}
// An instance without a row, or a query that is not listed, answers 0.
uintptr_t TargetQuery(Instance* instance, int32_t query) {
    for (auto& [who, a] : AnswerTable()) {
        if (who != instance) continue;
        if (query == 350) return a.distant;
        // Query 106 reads approach[0] and query 109 reads approach[3].
        if (query >= 106 && query <= 109) return a.approach[query - 106];
        if (query == 342) return FloatBits(a.pressureRefill);
        if (query == 343) return FloatBits(a.pressureUnits);
    }
    return 0;
}

struct DataOptions {
    // These defaults give the plain case: a full circle, so no direction is penalised, and neither
    // the provocation nor the tactic record. Tests name just the fields they change, in the order
    // declared here, as designated initialisers require.
    float distance = 6000.0f;
    float arc = 360.0f;
    float penalty = 0.0f;
    bool provocation = false;
    bool tactic = false;
};

// Builds an enemy with a single component set whose slots hold the parameter structs as raw bytes.
// The two optional records are left out entirely unless asked for, because several tests depend on
// their absence.
datagen::EnemyDataSpec Data(const DataOptions& o) {
    SenseParams p{};
    p.zoneA = SenseZone{3000, 60, 45};
    p.notice = SenseZone{-1, -1, -1};
    p.targetingFalloff = o.distance;
    p.targetingArc = o.arc;
    p.targetingPenalty = o.penalty;
    datagen::EnemyDataSpec data;
    data.sets.resize(1);
    data.sets[0].otherSlots[kEnemySlotSenseMode0] = RecordBytes(p);
    if (o.provocation) {
        EnemyTargetingParams t{};
        t.decayRate = 1.0f;
        t.threatPerDamage = 1.0f;
        // With one threat per point of damage, 11 damage lies just above this threshold and a
        // level of 10 does not.
        t.threshold = 10.0f;
        t.damageThreat = 1;
        data.sets[0].otherSlots[kEnemySlotTargeting] = RecordBytes(t);
    }
    // A refill of 50 and a duration of 10; the tracker turns the duration into a decay of 1 / 10
    // per unit.
    if (o.tactic) data.sets[0].otherSlots[kEnemySlotTactic] = RecordBytes(EnemyTacticComponent{50.0f, 10.0f});
    return data;
}

class EnemyTargetingTest : public ::testing::Test {
protected:
    // Resets everything the tests share: the pool, the answer table, the clock and the stream
    // unit. The clock starts away from zero, so a default time stamp does not read as the present
    // moment.
    void SetUp() override {
        INSTANCE_InitPool();
        AnswerTable().clear();
        g_enemyTime = GameTime{0, 2000};
        unit = STREAM_GetUnitSlot(6);
        unit->unitId = kUnitId;
        unit->loadState = kStreamUnitLoaded;
    }
    // The unit slot and the clocks are global, so they are returned to their plain state for
    // whatever test comes next.
    void TearDown() override {
        *unit = StreamUnit{};
        ResetEnemyClocks();
    }
    // An enemy at the origin facing +y.
    std::unique_ptr<EnemyTestInstance> Enemy(const EnemyTestObject& object) {
        // The enemy works on the data held by the object passed in, so the test has to keep that
        // object alive for as long as the enemy.
        auto enemy = std::make_unique<EnemyTestInstance>(object);
        Instance* e = enemy->instance;
        e->position = Vector3(0.0f, 0.0f, 0.0f);
        // Half a turn about z; without rotation an enemy faces -y.
        e->rotation = Vector3(0.0f, 0.0f, 3.14159265f);
        e->streamUnitID = kUnitId;
        // The set and the sense mode are chosen by hand, and together they lead to the record that
        // Data wrote, where the targeting distance, arc and penalty are read.
        enemy->block->selector.current = object.Set(0);
        enemy->block->senses.SetSenseMode(0);
        return enemy;
    }
    Instance* Target(const Vector3& at, Answers answers = {}) {
        Instance* t = INSTANCE_Alloc();
        t->position = at;
        // A target has to stand in a loaded unit to be chosen, so each one starts in the enemy's.
        t->streamUnitID = kUnitId;
        t->queryHandler = &TargetQuery;
        AnswerTable().push_back({t, answers});
        return t;
    }
    // Record i follows the target with these flags (hostile is added).
    static EnemySense& Follow(EnemyDataBlock* block, int32_t i, Instance* target, uint32_t flags, float weight = 1.0f) {
        // Fills the record directly instead of letting the senses run. The target's position is
        // copied, so moving the target later does not change the record, and the reference
        // returned lets a test alter the flags afterwards.
        EnemySense& record = block->senses.records[i];
        record.target.Set(target);
        record.flags = flags | kSenseHostile;
        record.categoryWeight = weight;
        record.targetPosition = target->position;
        return record;
    }
    StreamUnit* unit = nullptr;
};

TEST_F(EnemyTargetingTest, TheScoreFallsWithDistanceOverTheTargetingDistance) {
    EnemyTestObject object{Data({})};
    auto enemy = Enemy(object);
    EnemyTestObject noDistance{Data({.distance = 0.0f})};
    auto plain = Enemy(noDistance);
    Instance* t = Target(Vector3(0.0f, 3000.0f, 0.0f));
    Instance* distant = Target(Vector3(0.0f, 3000.0f, 0.0f), Answers{.distant = 1});
    const Instance* e = enemy->instance;
    // The numbers fit 100 * (1 - d / (D * w)), held at 0 from below, with w at least 0.1. For D =
    // 6000: 3000 away with weight 2 gives 100 * (1 - 3000 / 12000) = 75, and 300 away with weight
    // 0 gives 100 * (1 - 300 / 600) = 50. The distance comes from the position passed in, not from
    // where the target stands.
    const struct {
        const Instance* enemy;
        Instance* target;
        float y;
        float weight;
        float score;
    } cases[] = {
        {e, t, 3000.0f, 1.0f, 50.0f},
        {e, t, 6000.0f, 1.0f, 0.0f},    // at the distance
        {e, t, 9000.0f, 1.0f, 0.0f},    // beyond it
        {e, t, 0.0f, 1.0f, 100.0f},     // at the enemy: nothing to normalise
        {e, t, 300.0f, 0.0f, 50.0f},    // a weight of 0 counts as 0.1
        {e, t, 300.0f, 0.05f, 50.0f},
        {e, t, 3000.0f, 2.0f, 75.0f},
        {e, distant, 30.0f, 1.0f, 50.0f},   // query 350: a hundred times farther
        {plain->instance, t, 31605.0f, 1.0f, 50.0f},   // a distance of 0 reads as none: 63210
        {nullptr, t, 3000.0f, 1.0f, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(EnemyTargeting::TargetScore(c.enemy, c.target, Vector3(0.0f, c.y, 0.0f), c.weight), c.score, 1e-3f)
            << c.y << " " << c.weight;
}

TEST_F(EnemyTargetingTest, ThePenaltyOutsideTheArcCanMakeAScoreNegative) {
    EnemyTestObject object{Data({.arc = 90.0f, .penalty = 100.0f})};
    auto enemy = Enemy(object);
    Instance* t = Target(Vector3());
    // Ahead: inside the arc; to the side: 45 degrees beyond it.
    EXPECT_NEAR(EnemyTargeting::TargetScore(enemy->instance, t, Vector3(0.0f, 3000.0f, 0.0f), 1.0f), 50.0f, 1e-3f);
    // An arc of 90 degrees reaches 45 to each side. A target at 90 degrees is 45 beyond it, or
    // 0.785 radians, and at 100 per radian the score is 50 - 78.5 = -28.5.
    EXPECT_NEAR(EnemyTargeting::TargetScore(enemy->instance, t, Vector3(3000.0f, 0.0f, 0.0f), 1.0f),
                50.0f - 0.7853982f * 100.0f, 1e-3f);
    // Such a record fills no bucket: nothing becomes current.
    t->position = Vector3(3000.0f, 0.0f, 0.0f);
    // The position was set before this call because Follow copies it into the record.
    Follow(enemy->block, 0, t, kSenseDetected | kSenseNoticed);
    enemy->block->targeting.Update();
    EXPECT_EQ(enemy->block->targeting.CurrentTarget(), nullptr);
}

TEST_F(EnemyTargetingTest, AProvokerAboveTheThresholdScores100UnlessItCountsAsDistant) {
    EnemyTestObject object{Data({.provocation = true})};
    auto enemy = Enemy(object);
    Instance* t = Target(Vector3());
    Instance* distant = Target(Vector3(), Answers{.distant = 1});
    EnemyTargeting& targeting = enemy->block->targeting;
    const Vector3 far(0.0f, 3000.0f, 0.0f);
    targeting.AddDamageThreat(t, 11.0f);
    EXPECT_FLOAT_EQ(EnemyTargeting::TargetScore(enemy->instance, t, far, 1.0f), 100.0f);
    // Exactly at the threshold, the ordinary score by distance applies again: 3000 of 6000 gives
    // 50.
    targeting.provocation = 10.0f;
    EXPECT_NEAR(EnemyTargeting::TargetScore(enemy->instance, t, far, 1.0f), 50.0f, 1e-3f) << "not above the threshold";
    targeting.provoker.Set(distant);
    targeting.provocation = 20.0f;
    // The level of 20 is well above the threshold, but a target that answers query 350 does not
    // get the fixed 100.
    EXPECT_LT(EnemyTargeting::TargetScore(enemy->instance, distant, far, 1.0f), 100.0f);
    // The level decays by the rate per unit at each turn; at 0 the provoker goes.
    targeting.lastDecayTime = g_enemyTime;
    g_enemyTime.Add(15u);
    targeting.Update();
    EXPECT_FLOAT_EQ(targeting.provocation, 5.0f);
    g_enemyTime.Add(5u);
    targeting.Update();
    EXPECT_FLOAT_EQ(targeting.provocation, 0.0f);
    EXPECT_EQ(targeting.provoker.Get(), nullptr);
}

// By distance alone the order would be reversed: at 100, 200 and 5000 units the scores are about
// 98, 97 and 17. Detection is asked first, then whether the record was searched, and the score
// comes last.
TEST_F(EnemyTargetingTest, OnlyDetectedRecordsBecomeCurrentAndAnUnsearchedOneBeatsASearchedOne) {
    EnemyTestObject object{Data({})};
    auto enemy = Enemy(object);
    EnemyDataBlock* block = enemy->block;
    Instance* noticed = Target(Vector3(0.0f, 100.0f, 0.0f));
    Instance* searched = Target(Vector3(0.0f, 200.0f, 0.0f));
    Instance* unsearched = Target(Vector3(0.0f, 5000.0f, 0.0f));
    Follow(block, 0, noticed, kSenseNoticed);
    Follow(block, 1, searched, kSenseDetected | kSenseNoticed | kSenseKnownSearched);
    Follow(block, 2, unsearched, kSenseDetected | kSenseNoticed);
    block->targeting.Update();
    EXPECT_EQ(block->targeting.CurrentTarget(), unsearched) << "whatever the scores";
    EXPECT_EQ(block->targeting.noticed.GetInstance(), noticed) << "the merely noticed one";
    // Without the hostile flag a record does not count.
    block->senses.records[2].flags &= ~kSenseHostile;
    // The current target is dropped so that the next choice is made from the records alone.
    block->targeting.current.Reset();
    block->targeting.Update();
    EXPECT_EQ(block->targeting.CurrentTarget(), searched);
}

TEST_F(EnemyTargetingTest, EqualScoresSwitchAndTheOverrideWinsTies) {
    EnemyTestObject object{Data({})};
    auto enemy = Enemy(object);
    EnemyDataBlock* block = enemy->block;
    EnemyTargeting& targeting = block->targeting;
    Instance* a = Target(Vector3(0.0f, 3000.0f, 0.0f));
    // To the side but just as far as a, and with a full-circle arc the side costs nothing, so both
    // score 50.
    Instance* b = Target(Vector3(3000.0f, 0.0f, 0.0f));
    Follow(block, 0, a, kSenseDetected | kSenseNoticed);
    targeting.Update();
    ASSERT_EQ(targeting.CurrentTarget(), a);
    // An equal score later in the records takes over.
    Follow(block, 1, b, kSenseDetected | kSenseNoticed);
    targeting.Update();
    EXPECT_EQ(targeting.CurrentTarget(), b);
    // The override ties the candidate's score: it wins.
    Instance* forced = Target(Vector3(0.0f, -100.0f, 0.0f));
    // The override competes with the score given here and not with one from its distance, which
    // would be about 98 at 100 units.
    targeting.SetOverrideInstance(forced, 50.0f);
    targeting.Update();
    EXPECT_EQ(targeting.CurrentTarget(), forced);
    EXPECT_EQ(targeting.current.type, EnemyTarget::kInstance);
    // An override in a unit that is not loaded is dropped, and the sensed
    // candidate it displaced with it.
    targeting.current.Reset();
    // The override setting itself survives this: once the target is back in the loaded unit and
    // switching is allowed, it is chosen again without another call.
    forced->streamUnitID = kUnitId + 1;
    targeting.Update();
    EXPECT_EQ(targeting.CurrentTarget(), nullptr);
    // No switching: nothing replaces the current target.
    forced->streamUnitID = kUnitId;
    // There is no current target at this point, so this also shows that turning switching off
    // keeps an empty choice empty.
    targeting.switchingEnabled = 0;
    targeting.Update();
    EXPECT_EQ(targeting.CurrentTarget(), nullptr);
    targeting.switchingEnabled = 1;
    targeting.Update();
    EXPECT_EQ(targeting.CurrentTarget(), forced);
}

TEST_F(EnemyTargetingTest, LosingDetectionDropsASensedTargetOnlyWhileSwitchingIsEnabled) {
    EnemyTestObject object{Data({})};
    auto enemy = Enemy(object);
    EnemyDataBlock* block = enemy->block;
    EnemyTargeting& targeting = block->targeting;
    Instance* a = Target(Vector3(0.0f, 3000.0f, 0.0f));
    EnemySense& record = Follow(block, 0, a, kSenseDetected | kSenseNoticed);
    targeting.Update();
    ASSERT_EQ(targeting.CurrentTarget(), a);
    // Set beforehand so that its clearing can be seen when the target is lost.
    block->stateMachine.lookControl = EnemyStateMachine::kLookAtTarget;
    // The record is still noticed and hostile. That is enough to keep it as the noticed target,
    // but not as the current one.
    record.flags &= ~kSenseDetected;
    targeting.switchingEnabled = 0;
    targeting.Update();
    EXPECT_EQ(targeting.CurrentTarget(), a);
    targeting.switchingEnabled = 1;
    targeting.Update();
    EXPECT_EQ(targeting.CurrentTarget(), nullptr);
    EXPECT_EQ(block->stateMachine.lookControl & EnemyStateMachine::kLookAtTarget, 0u) << "the look-at flag clears";
    EXPECT_EQ(targeting.noticed.GetInstance(), a) << "still noticed";
}

TEST_F(EnemyTargetingTest, ANewTargetRestartsTheTacticHistoryAndIsToldToThePartner) {
    EnemyTestObject object{Data({})};
    auto enemy = Enemy(object);
    EnemyDataBlock* block = enemy->block;
    Instance* a = Target(Vector3(0.0f, 3000.0f, 0.0f));
    NetworkManagerPC* network = CreateNetworkManager();
    network->SetSession(true, true, 1);
    // The sent packets are kept in a log, which TakeSentPackets hands over and empties. The last
    // check in this test therefore sees just what was sent after the first change.
    network->KeepSentLog(true);
    InstanceLocalController own, theirs;
    own.networkId = 0x1234;
    theirs.networkId = 0x0042;
    enemy->instance->localController = &own;
    a->localController = &theirs;
    EnemyTarget target;
    target.Init(enemy->instance);
    target.SetInstance(a, 100.0f);
    // The last argument suppresses sending, so this change is the one that is announced.
    EXPECT_TRUE(block->targeting.ChangeTarget(block->targeting.current, target, false));
    EXPECT_EQ(block->targeting.CurrentTarget(), a);
    // The whole history is filled with the new target's position, so no movement left over from an
    // earlier target can be read from it.
    for (const Vector3& p : block->tacticTracker.targetHistory) EXPECT_EQ(p.y, 3000.0f);
    EXPECT_EQ(block->tacticTracker.targetHistoryIndex, 0);
    int32_t sent = 0;
    for (const auto& p : network->TakeSentPackets()) {
        // The log may hold packets of other kinds; they are passed over and not counted.
        const auto* packet = dynamic_cast<const AITargetChangedPacket*>(p.get());
        if (packet == nullptr) continue;
        ++sent;
        EXPECT_EQ(packet->Record().enemyId.Get(), 0x1234);
        EXPECT_EQ(packet->Record().targetId.Get(), 0x0042);
    }
    EXPECT_EQ(sent, 1);
    // The partner's notice changes the target with sending suppressed; an
    // empty target sends nothing either.
    EXPECT_TRUE(block->targeting.ChangeTarget(block->targeting.current, target, true));
    block->targeting.ClearTarget();
    EXPECT_EQ(block->targeting.CurrentTarget(), nullptr);
    EXPECT_TRUE(network->TakeSentPackets().empty());
    // The controllers are locals of this test, so the instances let go of them before they end.
    enemy->instance->localController = nullptr;
    a->localController = nullptr;
    DestroyNetworkManager();
}

// ---- the tactic tracker ----

// The partner's AITargetChangedPacket: the enemy under the id takes the
// target under the other id, 0xFFFF clears it, and an enemy unknown here
// waits; nothing goes back.
TEST_F(EnemyTargetingTest, ThePartnersTargetChangeIsTakenAndNoTargetClearsIt) {
    EnemyTestObject object{Data({})};
    auto enemy = Enemy(object);
    EnemyDataBlock* block = enemy->block;
    Instance* a = Target(Vector3(0.0f, 3000.0f, 0.0f));
    NetworkManagerPC* network = CreateNetworkManager();
    network->SetSession(true, false, 1);
    network->KeepSentLog(true);
    ENEMY_InstallTargetPacketHandler();
    // Registers the two instances under the ids the packets will carry; the handler finds the
    // enemy and its target by these.
    test_net::FollowPartner(network, enemy->instance, 0x1234, NetworkControllerKind::kAI);
    test_net::FollowPartner(network, a, 0x0042);
    EXPECT_TRUE(AITargetChangedPacket(0x1234, 0x0042).Receive(nullptr));
    EXPECT_EQ(block->targeting.CurrentTarget(), a);
    EXPECT_TRUE(AITargetChangedPacket(0x1234, AITargetChangedPacket::kNoTarget).Receive(nullptr));
    EXPECT_EQ(block->targeting.CurrentTarget(), nullptr);
    EXPECT_FALSE(block->targeting.FirstTargetValid());
    EXPECT_FALSE(AITargetChangedPacket(0x7777, 0x0042).Receive(nullptr)) << "no such enemy yet: it waits";
    EXPECT_TRUE(network->TakeSentPackets().empty());
    // The handler is a static pointer and would stay installed for later tests.
    AITargetChangedPacket::s_receiveHandler = nullptr;
    // Both instances leave the manager before it is destroyed.
    network->RemoveInstance(enemy->instance, false);
    network->RemoveInstance(a, false);
    DestroyNetworkManager();
}

class EnemyTactics : public EnemyTargetingTest {
protected:
    // The enemy fights `t` through record 0 (detected and noticed).
    void Fight(EnemyDataBlock* block, Instance* t) {
        // Building the target from the sense record matters: the tracker follows a target through
        // its record, and a bare point target has none. Sending is suppressed, as these tests have
        // no network manager.
        EnemySense& record = Follow(block, 0, t, kSenseDetected | kSenseNoticed);
        EnemyTarget target;
        target.Init(block->owner.Get());
        target.SetFromSense(&record, 50.0f);
        block->targeting.ChangeTarget(block->targeting.current, target, true);
    }
    // Sets the two horizontal components and leaves the third as it is.
    static void Velocity(Instance* t, float x, float y) {
        t->motion[kInstanceMotionVelocity] = x;
        t->motion[kInstanceMotionVelocity + 1] = y;
    }
};

TEST_F(EnemyTactics, ANewTargetFillsTheHistoryAtOnePointAndReloadsThePressure) {
    EnemyTestObject object{Data({.tactic = true})};
    auto enemy = Enemy(object);
    EnemyTestObject plain{Data({})};
    auto other = Enemy(plain);
    // The target answers 7 and 2, but the first enemy has a tactic record, so those values must
    // not show up in its tracker.
    Instance* t = Target(Vector3(0.0f, 2500.0f, 0.0f), Answers{.pressureRefill = 7.0f, .pressureUnits = 2.0f});
    Fight(enemy->block, t);
    EnemyTacticTracker& tracker = enemy->block->tacticTracker;
    tracker.Update();
    for (const Vector3& p : tracker.targetHistory) EXPECT_EQ(p.y, 2500.0f);
    EXPECT_FLOAT_EQ(tracker.pressureRefill, 50.0f) << "the component's";
    EXPECT_FLOAT_EQ(tracker.pressureDecay, 0.1f);
    // Detected with no clear shot for over 3 units: the pressure refills.
    g_enemyTime.Add(4u);
    tracker.Update();
    EXPECT_FLOAT_EQ(tracker.pressure, 50.0f);
    // Without the component the target's answers give the values.
    Fight(other->block, t);
    other->block->tacticTracker.Update();
    EXPECT_FLOAT_EQ(other->block->tacticTracker.pressureRefill, 7.0f);
    // The target's 2 becomes a decay over 60 units.
    EXPECT_FLOAT_EQ(other->block->tacticTracker.pressureDecay, 1.0f / 60.0f);
}

// With neither the component nor an answer from the target, both values are 0. The decay is then
// marked as -1, so a pressure set by hand stays where it is.
TEST_F(EnemyTactics, WithoutPressureDataThePressureNeitherRefillsNorDecays) {
    EnemyTestObject object{Data({})};
    auto enemy = Enemy(object);
    Instance* t = Target(Vector3(0.0f, 2500.0f, 0.0f));
    Fight(enemy->block, t);
    EnemyTacticTracker& tracker = enemy->block->tacticTracker;
    tracker.pressure = 5.0f;
    tracker.Update();
    EXPECT_FLOAT_EQ(tracker.pressureDecay, -1.0f) << "a duration of 0 gives no decay";
    // A clear shot just now rules out the refill, so the turn after it would show a decay if there
    // were one.
    tracker.lastClearShotTime = g_enemyTime;
    g_enemyTime.Add(1u);
    tracker.Update();
    EXPECT_FLOAT_EQ(tracker.pressure, 5.0f);
}

TEST_F(EnemyTactics, CloseAndFarStopShortOfTheirDistances) {
    EnemyTestObject object{Data({})};
    auto enemy = Enemy(object);
    // Queries 106 and 109 answer yes, 107 and 108 no.
    Instance* t = Target(Vector3(0.0f, 1000.0f, 0.0f), Answers{.approach = {1, 0, 0, 1}});
    Fight(enemy->block, t);
    EnemyTacticTracker& tracker = enemy->block->tacticTracker;
    // Both limits are strict: 1000 is not yet close and 999 is, 3000 is not yet far and 3001 is.
    // The rows share one tracker, so the last one also shows that the close flag goes away again.
    const struct {
        float y;
        uint32_t set;
        uint32_t clear;
    } cases[] = {
        {1000.0f, 0, kTacticClose},
        {999.0f, kTacticClose, 0},
        {3000.0f, 0, kTacticFarAttack | kTacticFar109},
        {3001.0f, kTacticFarAttack | kTacticFar109, kTacticClose},
    };
    for (const auto& c : cases) {
        t->position = Vector3(0.0f, c.y, 0.0f);
        tracker.Update();
        EXPECT_EQ(tracker.tacticFlags & c.set, c.set) << c.y;
        EXPECT_EQ(tracker.tacticFlags & c.clear, 0u) << c.y;
    }
    // Higher bits than the recomputed ones are kept.
    tracker.tacticFlags |= 0x10000;
    tracker.Update();
    EXPECT_NE(tracker.tacticFlags & 0x10000, 0u);
}

TEST_F(EnemyTactics, ReversalsWithinTwoUnitsMakeAZigZagOnlyAboveSpeed10) {
    EnemyTestObject object{Data({})};
    auto enemy = Enemy(object);
    Instance* t = Target(Vector3(0.0f, 2500.0f, 0.0f));
    Fight(enemy->block, t);
    EnemyTacticTracker& tracker = enemy->block->tacticTracker;
    for (const float speed : {5.0f, 20.0f}) {
        uint32_t seen = 0;
        for (int32_t i = 0; i < 6; ++i) {
            Velocity(t, i % 2 == 0 ? speed : -speed, 0.0f);
            g_enemyTime.Add(1u);
            tracker.Update();
            // The flags are worked out anew at each update and the strafing side alternates, so
            // they are gathered over the whole run.
            seen |= tracker.tacticFlags;
        }
        if (speed > 10.0f) EXPECT_NE(seen & kTacticZigZag, 0u) << speed;
        else EXPECT_EQ(seen & kTacticZigZag, 0u) << speed;
        EXPECT_EQ(seen & (kTacticStrafeNegative | kTacticStrafePositive),
                  speed > 10.0f ? kTacticStrafeNegative | kTacticStrafePositive : 0u)
            << "strafing needs more than 10 across";
    }
    // Reversals three units apart do not count.
    tracker.reversalIndex = 0;
    for (GameTime& stamp : tracker.reversalTimes) stamp = GameTime{};
    uint32_t seen = 0;
    for (int32_t i = 0; i < 6; ++i) {
        Velocity(t, i % 2 == 0 ? 20.0f : -20.0f, 0.0f);
        // The same speed of 20 as before, but 3 units between reversals instead of 1.
        g_enemyTime.Add(3u);
        tracker.Update();
        seen |= tracker.tacticFlags;
    }
    EXPECT_EQ(seen & kTacticZigZag, 0u);
}

TEST_F(EnemyTactics, WithoutASensedTargetTheHistoryEnds) {
    EnemyTestObject object{Data({})};
    auto enemy = Enemy(object);
    EnemyTacticTracker& tracker = enemy->block->tacticTracker;
    EnemyTarget target;
    target.Init(enemy->instance);
    target.type = EnemyTarget::kPoint;
    target.point = Vector3(5.0f, 6.0f, 7.0f);
    // The target is a fixed point, so it gives a current position but has no record whose movement
    // could be followed.
    enemy->block->targeting.ChangeTarget(enemy->block->targeting.current, target, true);
    EXPECT_EQ(tracker.GetCurrentTargetPoint().y, 6.0f);
    tracker.Update();
    EXPECT_EQ(tracker.targetHistoryIndex, -1) << "a point target has no sense record";
    EXPECT_EQ(tracker.tacticFlags, 0u);
    // The enemy's own history goes on: it advances even when there is no target history to keep.
    EXPECT_EQ(tracker.ownHistoryIndex, 1);
}


// ---- the patrol path's turn ----

TEST_F(EnemyTargetingTest, ThePatrolTurnFollowsTheCurrentWaypointWhileABehaviourRuns) {
    EnemyTestObject object{Data({})};
    auto enemy = Enemy(object);
    EnemyPatrolPath& path = enemy->block->patrolPath;
    PatrolWaypoint w;
    path.AddWaypoint(w);
    path.SelectPoint(0);
    path.Update();
    EXPECT_EQ(path.patrolling, 0) << "no current behaviour: nothing happens";
    // A local object, so the pointer to it is taken out of the context again before the test ends.
    EnemyBehavior_Patrol behaviour;
    enemy->block->behaviorContext.currentBehavior = &behaviour;
    path.Update();
    EXPECT_EQ(path.patrolling, 1);
    // The behaviour still runs here; having no point selected is enough to end the patrol.
    path.SelectPoint(EnemyPatrolPath::kNone);
    path.Update();
    EXPECT_EQ(path.patrolling, 0);
    enemy->block->behaviorContext.currentBehavior = nullptr;
    ReleasePatrolPointClaims(enemy->instance);
}

}  // namespace
