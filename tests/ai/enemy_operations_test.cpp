// The escapes an enemy is asked for: the panic dive's buckets by where the
// threat stands, the side its course rules out, the landing rays that leave
// only a dive with room; the sidestep's need of a target and its rays.
#include "ai/enemy_operations.h"

#include <gtest/gtest.h>

#include <set>

#include "ai/enemy_data_block.h"
#include "ai/enemy_fixture.h"
#include "ai/enemy_attack_announcement.h"
#include "ai/enemy_messages.h"
#include "ai/enemy_senses.h"
#include "ai/enemy_services.h"
#include "ai/state/enemy_state_reactions.h"
#include "core/math/quat.h"
#include "core/math/random.h"
#include "datagen/demo_enemy.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"

namespace {

using qel::Vector3;

// Sets an enemy facing -y in a physics world of its own and asks it for escapes: a panic dive, a
// sidestep, a fall or being vaulted over. A successful call leaves a request on state layer 0,
// which the tests read by its state name and its switch data. Walls added to the world block the
// landing rays, and Clear withdraws the request between tries. The world is put in the global
// gMultibodySystem for the length of a test, so SetUp and TearDown have to stay a pair.
class EnemyOperationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = gMultibodySystem;
        gMultibodySystem = world;
        enemy.instance->position = Vector3(0.0f, 0.0f, 0.0f);
        enemy.instance->rotation = Vector3(0.0f, 0.0f, 0.0f);   // facing -y
        threat = INSTANCE_Alloc();
        for (EnemyDiveChoice& dive : component.dives) dive = EnemyDiveChoice{1, 900};   // no animation: reach only
        // The walls at 250 stand within this reach, so they block a dive to their side.
        component.diveReach = 300;
    }
    void TearDown() override {
        // The requests are dropped while the enemy still exists, as their payloads point at things
        // the test owns.
        Machine().current[0] = nullptr;
        Machine().pending[0] = nullptr;
        Machine().pendingPriority[0] = -1;
        Machine().payloadPresent = 0;
        // The global goes back first, so it never points at a destroyed world.
        gMultibodySystem = saved;
        MultibodySystem::Destroy(world);
    }
    EnemyStateMachine& Machine() { return enemy.block->stateMachine; }
    // A wall 100 thick across the way at `x`/`y` from the enemy, tall enough
    // for the raised rays.
    void Wall(float x, float y) {
        Geometry* g = world->CreateGeometry();
        qel::Quat q;
        qel::QuatFromAxisAngle(q, Vector3(0.0f, 0.0f, 1.0f, 0.0f), 0.0f);
        // One of x and y is expected to be zero; the other one picks the thin axis. The box takes
        // half sizes: Wall(-250, 0) fills x from -300 to -200 and z from -300 to 500.
        const bool acrossX = x != 0.0f;
        g->InitBox(Vector3(acrossX ? 50.0f : 2000.0f, acrossX ? 2000.0f : 50.0f, 400.0f), Vector3(x, y, 100.0f), q);
    }
    // The bucket the "PanicDive" request carries, or -1 when none is pending.
    int32_t PendingBucket() {
        const EnemyState* pending = Machine().pending[0];
        // The name is compared before the cast because other states carry other switch data on the
        // same layer.
        if (pending == nullptr || std::string(pending->name) != "PanicDive") return -1;
        return static_cast<const EnemyPanicSwitchData*>(Machine().GetPendingSwitchData(0).data)->bucket;
    }
    // All three fields go together, so that the next try starts without a request and a refused
    // one cannot be mistaken for the last success.
    void Clear() {
        Machine().pending[0] = nullptr;
        Machine().pendingPriority[0] = -1;
        Machine().payloadPresent = 0;
    }

    MultibodySystemImpl* world = MultibodySystem::Create(nullptr);
    MultibodySystemImpl* saved = nullptr;
    EnemyTestObject object{datagen::DemoEnemyData()};
    // The comma expression fills the instance pool before the enemy takes an instance from it. The
    // object is declared above because the enemy is built from it.
    EnemyTestInstance enemy{(INSTANCE_InitPool(), object)};
    Instance* threat = nullptr;
    EnemyThreatReactionComponent component{};
};

TEST_F(EnemyOperationsTest, TheThreatsPlaceChoosesTheBucketAndEitherDiveWithRoom) {
    struct Case {
        const char* where;
        Vector3 threat;
        // A set, since the order is left to chance: {7, 3} and {3, 7} expect the same thing.
        std::set<int32_t> buckets;
    };
    const Case cases[] = {
        {"ahead", Vector3(0.0f, -500.0f, 0.0f), {7, 3}},
        {"behind", Vector3(0.0f, 500.0f, 0.0f), {3, 7}},
        {"on the +x side", Vector3(-500.0f, 0.0f, 0.0f), {1, 5}},
        {"on the -x side", Vector3(500.0f, 0.0f, 0.0f), {5, 1}},
    };
    // A fixed seed makes the forty picks of each row the same on each run.
    qel::GlobalRandomGenerator().Seed(7);
    for (const Case& c : cases) {
        threat->position = c.threat;
        std::set<int32_t> seen;
        for (int32_t i = 0; i < 40; ++i) {
            Clear();
            ASSERT_TRUE(ENEMY_TryPanicDive(90.0f, enemy.instance, threat, &component, nullptr, 0.0f)) << c.where;
            seen.insert(PendingBucket());
        }
        EXPECT_EQ(seen, c.buckets) << c.where;
    }
    // The last try of the loop is not cleared, so its request can still be read here.
    const EnemyPanicSwitchData* payload =
        static_cast<const EnemyPanicSwitchData*>(Machine().GetPendingSwitchData(0).data);
    EXPECT_EQ(payload->fleeYaw, 90.0f);
    EXPECT_EQ(payload->record, &component);
}

TEST_F(EnemyOperationsTest, OnlyTheDiveWithRoomToLandIsTaken) {
    // Ahead: bucket 7 dives toward -x (facing - a quarter turn), 3 toward +x.
    threat->position = Vector3(0.0f, -500.0f, 0.0f);
    Wall(-250.0f, 0.0f);   // the -x side is blocked within the reach of 300
    // The pick between the two dives is random, so it is repeated: whenever the blocked bucket 7
    // comes up first, the request still has to end as 3.
    for (int32_t i = 0; i < 20; ++i) {
        Clear();
        ASSERT_TRUE(ENEMY_TryPanicDive(1.0f, enemy.instance, threat, &component, nullptr, 0.0f));
        EXPECT_EQ(PendingBucket(), 3);
    }
    // Now both landing places are walled off, and a refusal must leave nothing pending.
    Wall(250.0f, 0.0f);
    Clear();
    EXPECT_FALSE(ENEMY_TryPanicDive(1.0f, enemy.instance, threat, &component, nullptr, 0.0f)) << "no room either way";
    EXPECT_EQ(PendingBucket(), -1);
}

TEST_F(EnemyOperationsTest, MissingDivesCourseAndThreatRuleADiveOut) {
    threat->position = Vector3(0.0f, -500.0f, 0.0f);
    EXPECT_FALSE(ENEMY_TryPanicDive(1.0f, enemy.instance, threat, nullptr, nullptr, 0.0f)) << "no component";
    // With both at one point the vector to the threat has no length, so no bucket can be chosen
    // from it.
    threat->position = enemy.instance->position;
    EXPECT_FALSE(ENEMY_TryPanicDive(1.0f, enemy.instance, threat, &component, nullptr, 0.0f)) << "no direction";
    threat->position = Vector3(0.0f, -500.0f, 0.0f);
    // A course along +x past a threat ahead (the threat on the course's
    // right) keeps only the first dive, bucket 7; along -x only the second.
    const Vector3 course(1.0f, 0.0f, 0.0f, 0.0f), back(-1.0f, 0.0f, 0.0f, 0.0f);
    // Without a course either bucket may come up, so the repeats show that the course, and not
    // luck, fixes the side.
    for (int32_t i = 0; i < 10; ++i) {
        Clear();
        ASSERT_TRUE(ENEMY_TryPanicDive(1.0f, enemy.instance, threat, &component, &course, 0.0f));
        EXPECT_EQ(PendingBucket(), 7);
        Clear();
        ASSERT_TRUE(ENEMY_TryPanicDive(1.0f, enemy.instance, threat, &component, &back, 0.0f));
        EXPECT_EQ(PendingBucket(), 3);
    }
    // An entry of -1 marks a dive the enemy does not have. Bucket 3 is still there, but the course
    // rules it out, so it is not used as a substitute.
    component.dives[kEnemyDiveBucket7].entry = -1;
    Clear();
    EXPECT_FALSE(ENEMY_TryPanicDive(1.0f, enemy.instance, threat, &component, &course, 0.0f)) << "the kept dive is none";
    component.dives[kEnemyDiveBucket3].entry = -1;
    EXPECT_FALSE(ENEMY_TryPanicDive(1.0f, enemy.instance, threat, &component, nullptr, 0.0f)) << "both are none";
    // Opposite means four buckets on, within 1 to 8: 2 + 4 = 6, and 8 wraps round to 4. Bucket 0
    // has no opposite and stays 0.
    EXPECT_EQ(ENEMY_OppositeDiveBucket(2), 6);
    EXPECT_EQ(ENEMY_OppositeDiveBucket(8), 4);
    EXPECT_EQ(ENEMY_OppositeDiveBucket(0), 0);
}

TEST_F(EnemyOperationsTest, ASidestepNeedsATargetAndRoomAwayFromIt) {
    const int32_t sidestep[4] = {200, 0, 0, 0};   // the distance
    EXPECT_FALSE(ENEMY_TrySidestep(enemy.instance, 0, sidestep)) << "no target";
    EXPECT_EQ(Machine().pending[0], nullptr);
    threat->position = Vector3(0.0f, -500.0f, 0.0f);
    enemy.block->targeting.current.SetInstance(threat, 1.0f);
    // A standing target: the first heading points at it; a wall between
    // them leaves the heading half a turn round.
    Wall(0.0f, -150.0f);
    // The wall fills y from -200 to -100, within the step of 200 toward the target, so only the
    // heading away from it has room.
    ASSERT_TRUE(ENEMY_TrySidestep(enemy.instance, 1, sidestep));
    ASSERT_NE(Machine().pending[0], nullptr);
    EXPECT_STREQ(Machine().pending[0]->name, "Sidestep");
    const auto* payload = static_cast<const EnemySidestepSwitchData*>(Machine().GetPendingSwitchData(0).data);
    EXPECT_EQ(payload->facingTarget.Get(), threat);
    // The payload keeps the caller's pointer and not a copy, so the definition has to outlive the
    // request.
    EXPECT_EQ(payload->moveDef, sidestep);
    EXPECT_EQ(payload->counterAfter, 1);
    EXPECT_EQ(payload->facingKind, 1);
    EXPECT_EQ(payload->protectedStep, 1);
    EXPECT_EQ(payload->alignment.weight, -1.0f);
    Clear();
    // This one fills y from 100 to 200 and closes the remaining heading too.
    Wall(0.0f, 150.0f);
    EXPECT_FALSE(ENEMY_TrySidestep(enemy.instance, 0, sidestep)) << "walls both ways";
    // The target record lets go of the threat before the fixture is taken down.
    enemy.block->targeting.current.SetInstance(nullptr, 0.0f);
}

TEST_F(EnemyOperationsTest, AFallRequestCarriesItsVelocityVariantAndGravityOverride) {
    // Each argument has a value of its own where it can, so that a swapped component of the
    // velocity would show in the payload.
    ASSERT_TRUE(ENEMY_RequestFall(enemy.instance, Vector3(0.0f, 1.0f, -2.0f, 0.0f), 1, 1, -20.0f));
    ASSERT_NE(Machine().pending[0], nullptr);
    EXPECT_STREQ(Machine().pending[0]->name, "Fall");
    const auto* payload = static_cast<const EnemyFallSwitchData*>(Machine().GetPendingSwitchData(0).data);
    EXPECT_EQ(payload->velocity.y, 1.0f);
    EXPECT_EQ(payload->velocity.z, -2.0f);
    EXPECT_EQ(payload->variant, 1);
    EXPECT_EQ(payload->overridePresent, 1);
    EXPECT_EQ(payload->gravityOverride, -20.0f);
    EXPECT_EQ(payload->anim, nullptr);
}

TEST_F(EnemyOperationsTest, AVaultRequestCarriesTheRecordOnlyForTheEnemyItNames) {
    EnemyVaultMessage record;
    // Both fields name the threat at first; instance is the one vaulted over, so the request is
    // refused until it names this enemy.
    record.instance = threat;
    record.vaulter = threat;
    record.second = Vector3(1.0f, 2.0f, 3.0f, 0.0f);
    record.word2 = 9;
    EXPECT_FALSE(ENEMY_RequestVaulted(enemy.instance, record, 1)) << "another instance's vault";
    record.instance = enemy.instance;
    ASSERT_TRUE(ENEMY_RequestVaulted(enemy.instance, record, 1));
    ASSERT_NE(Machine().pending[0], nullptr);
    EXPECT_STREQ(Machine().pending[0]->name, "Vaulted");
    const auto* payload = static_cast<const EnemyVaultedSwitchData*>(Machine().GetPendingSwitchData(0).data);
    EXPECT_EQ(payload->vaulter, threat) << "the record's vaulter, not the enemy vaulted over";
    EXPECT_EQ(payload->position.z, 3.0f);
    EXPECT_EQ(payload->key, 9);
    EXPECT_EQ(payload->useOwnAnim, 1);
    EXPECT_EQ(payload->description, nullptr) << "the animation comes by the key";
    Clear();
    enemy.instance->netController = reinterpret_cast<InstanceNetworkController*>(&record);   // only its presence is read
    EXPECT_FALSE(ENEMY_RequestVaulted(enemy.instance, record, 0)) << "a networked copy";
    // The pointer leads to a local record, so it is taken out before the enemy is torn down.
    enemy.instance->netController = nullptr;
}

datagen::EnemyDataSpec WarnedData() {
    datagen::EnemyDataSpec data = datagen::DemoEnemyData();
    datagen::EnemyComponentSetSpec::ThreatReaction threat;
    threat.component.dodgeImmunity = 5;   // the kinds' own values replace it
    // The last number is the immunity kept after a dodge: 30 for kind 2 and none for kind 3. Kind
    // 1 has no entry here and falls back on the default chance.
    threat.attackKinds = {EnemyAttackKindReaction{2, {100, 0, 0}, 0, 30},
                          EnemyAttackKindReaction{3, {100, 0, 0}, 0, 0}};
    // The sidestep covers 200 and is allowed up to a range of 400, so the test's 300 passes and
    // its 500 does not.
    threat.sidestep = EnemySidestepComponent{200, 400.0f};
    data.sets[0].threatReaction = threat;
    return data;
}

TEST(EnemyAttackWarning, ADodgeNeedsSightTheChanceAndRangeAndOnlyAPositiveImmunityIsKept) {
    // The world holds no walls, so lack of room never explains a missing dodge.
    MultibodySystemImpl* world = MultibodySystem::Create(nullptr);
    MultibodySystemImpl* saved = gMultibodySystem;
    gMultibodySystem = world;
    EnemyTestObject object{WarnedData()};
    EnemyTestInstance enemy{(INSTANCE_InitPool(), object)};
    EnemyDataBlock& block = *enemy.block;
    // The reactions belong to a component set, so the enemy needs a current set for the warning to
    // find them.
    block.selector.current = object.Set(0);
    Instance* attacker = INSTANCE_Alloc();
    block.targeting.current.SetInstance(attacker, 1.0f);
    // The sense for the attacker has to exist before the loop, which switches its visible flag
    // from row to row.
    EnemySense* sense = ENEMY_EnsureSenseAlerted(&block.senses, attacker);
    ASSERT_NE(sense, nullptr);
    struct Case {
        const char* what;
        int32_t kind;
        bool visible;
        float distance;
        bool dodges;
        bool immune;
    };
    const Case cases[] = {
        {"kind 2 seen near", 2, true, 300.0f, true, true},
        {"kind 3: immunity 0", 3, true, 300.0f, true, false},
        {"kind 1: the default chance 0", 1, true, 300.0f, false, false},
        {"not in view", 2, false, 300.0f, false, false},
        {"beyond the sidestep's range", 2, true, 500.0f, false, false},
    };
    for (const Case& c : cases) {
        // The request and the immunity of one row would otherwise count as the result of the next.
        block.stateMachine.pending[0] = nullptr;
        block.stateMachine.pendingPriority[0] = -1;
        block.stateMachine.payloadPresent = 0;
        block.combat.immuneTo = nullptr;
        block.combat.immuneUntil = GameTime{};
        attacker->position = Vector3(0.0f, -c.distance, 0.0f);
        if (c.visible) sense->flags |= kSenseZoneVisible;
        else sense->flags &= ~kSenseZoneVisible;
        // The message passes the warning's address as an integer, so the warning has to live until
        // the handler returns.
        EnemyAttackWarning warning{attacker, c.kind};
        ENEMY_HandleAttackWarning(enemy.instance, reinterpret_cast<uintptr_t>(&warning));
        const bool sidestepped = block.stateMachine.pending[0] != nullptr &&
                                 std::string(block.stateMachine.pending[0]->name) == "Sidestep";
        EXPECT_EQ(sidestepped, c.dodges) << c.what;
        EXPECT_EQ(block.combat.immuneTo == attacker, c.immune) << c.what;
        // The end is 30 from now, the value of the kind, and not the 5 set on the component.
        if (c.immune) EXPECT_TRUE(block.combat.immuneUntil == EnemyGameTime().Plus(30u)) << c.what;
    }
    EXPECT_FALSE(ENEMY_HandleAttackWarning(enemy.instance, 0)) << "no warning";
    block.targeting.current.SetInstance(nullptr, 0.0f);
    block.stateMachine.pending[0] = nullptr;
    block.stateMachine.pendingPriority[0] = -1;
    block.stateMachine.payloadPresent = 0;
    // As in the fixture, the global is put back before the world it pointed at is destroyed.
    gMultibodySystem = saved;
    MultibodySystem::Destroy(world);
}

}  // namespace
