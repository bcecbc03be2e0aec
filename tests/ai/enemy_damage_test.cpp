// Damage meeting an enemy: what cancels it, how the modifier table scales it,
// the kill's death payload, and a saved record brought back (its health
// fraction from a save file, its spawner found later, a dying enemy).
#include "ai/enemy_damage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "ai/enemy_birth.h"
#include "ai/enemy_callbacks.h"
#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_fixture.h"
#include "ai/enemy_process.h"
#include "ai/enemy_services.h"
#include "ai/state/enemy_state_records.h"
#include "data/stream/stream_unit.h"
#include "datagen/demo_enemy.h"
#include "game/combat/health_component.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "physics/multibody_system.h"

namespace {

// Calls the enemy's damage, kill and restore functions directly and reads what they leave in the
// damage record, the health component, the data block and the state machine's pending slot. The
// fixture births an enemy from demo data, next to two plain instances that act as sources of
// damage. The damage callback cancels a hit by writing into the record it was given, and the
// post-damage callback turns that record into a reward. A kill or a restored death queues a
// request, so PendingDeath is read before the pending switches are applied. The scaling test works
// on a table alone and needs no enemy.
class EnemyDamage : public ::testing::Test {
protected:
    // The pool comes first because the allocations draw on it, and the instance gets its object
    // and record before BirthEnemy is handed it. The attacker and the other instance are never
    // birthed, so they have no data block, which the kill test relies on.
    void SetUp() override {
        INSTANCE_InitPool();
        GetMultibodySystem();
        enemy = INSTANCE_Alloc();
        enemy->object = &object.entry;
        enemy->objectData = object.Record();
        BirthEnemy(enemy);
        block = ENEMY_GetData(enemy);
        attacker = INSTANCE_Alloc();
        other = INSTANCE_Alloc();
    }
    // Runs even when a test stopped at its check that the block exists, hence the test for null
    // before the teardown.
    void TearDown() override {
        if (ENEMY_GetData(enemy) != nullptr) ENEMY_Teardown(enemy);
    }
    // Builds a fresh record for each hit. The callback writes to amount and kind, so a reused
    // record would carry one hit's result into the next.
    qel::DamageCallbackData Hit(Instance* source, int32_t amount, int32_t type = 1) {
        qel::DamageCallbackData record;
        record.source = source;
        record.amount = amount;
        record.damageType = type;
        return record;
    }
    // The pending main-layer request's death payload, or null.
    const EnemyDeathSwitchData* PendingDeath() {
        const EnemyStateMachine& machine = block->stateMachine;
        // The payload is stored untyped, so the state's name is what makes the cast below valid.
        if (machine.pending[0] == nullptr || std::strcmp(machine.pending[0]->name, "Death") != 0) return nullptr;
        return static_cast<const EnemyDeathSwitchData*>(machine.GetPendingSwitchData(0).data);
    }

    EnemyTestObject object{datagen::DemoEnemyData()};
    Instance* enemy = nullptr;
    EnemyDataBlock* block = nullptr;
    Instance* attacker = nullptr;
    Instance* other = nullptr;
};

TEST_F(EnemyDamage, AnInvulnerableEnemyAndOneThatDodgedItsAttackerTakeNothing) {
    ASSERT_NE(block, nullptr);
    const EnemyComponentSet* set = block->selector.current;
    block->flags.Set(kEnemyFlagInvulnerable);
    qel::DamageCallbackData record = Hit(attacker, 40);
    // The return value is true although the hit is cancelled: the cancelling shows in the amount,
    // not in the result.
    EXPECT_TRUE(ENEMY_DamageCallback(enemy, &record));
    EXPECT_EQ(record.amount, 0);
    EXPECT_EQ(block->selector.current, set) << "no set chosen";
    EXPECT_EQ(record.kind & 0x4u, 0u) << "stopped before the scaling";
    block->flags.Clear(kEnemyFlagInvulnerable);

    // The dodged attacker, until the immunity ends; anyone else meanwhile.
    block->combat.immuneTo = attacker;
    // The clock does not move in this test, so the next two hits both fall inside the immunity of
    // 10.
    block->combat.immuneUntil = EnemyGameTime().Plus(10u);
    record = Hit(attacker, 40);
    ENEMY_DamageCallback(enemy, &record);
    EXPECT_EQ(record.amount, 0);
    record = Hit(other, 40);
    ENEMY_DamageCallback(enemy, &record);
    EXPECT_EQ(record.amount, 40);
    EXPECT_EQ(record.kind & 0x4u, 0x4u) << "the death notice is the enemy's";
    // The attacker is still the one named in immuneTo, but an end equal to the current time
    // already counts as over, so both the source and the time must match for a hit to be
    // cancelled.
    block->combat.immuneUntil = EnemyGameTime();
    record = Hit(attacker, 40);
    ENEMY_DamageCallback(enemy, &record);
    EXPECT_EQ(record.amount, 40) << "the immunity is over";
}

// Multipliers are percentages and the first rule that applies wins: a matching entry, then the
// no-extra-reaction value, then the type's own field. Type 5 with an entry of 300 gives 40 x 300 /
// 100 = 120, although its no-extra-reaction flag alone would give 4.
TEST(EnemyDamageScale, TheTableScalesByEntryThenByTypeAndLeavesOtherTypes) {
    // The table as data holds it: its entries right after it.
    struct {
        EnemyDamageModifierTable table;
        EnemyDamageModifierEntry entries[1] = {{5, 300, 0, 0}};
    } data;
    EnemyDamageModifierTable& table = data.table;
    table.type13 = 50;
    table.type9 = 0;
    table.noExtraReaction = 10;
    // Tells the scaling how many entries follow the table, so it must agree with the array above.
    table.entryCount = 1;
    struct Case {
        int32_t type;
        bool noExtraReaction;
        const EnemyDamageModifierTable* table;
        float expected;
    };
    const Case cases[] = {
        {13, false, &table, 20.0f},   // halved
        {9, false, &table, 0.0f},
        {16, false, &table, 40.0f},   // its own multiplier, 100
        {2, false, &table, 40.0f},    // no multiplier of its own: unchanged
        {2, true, &table, 4.0f},      // the no-extra-reaction case before the types
        {5, true, &table, 120.0f},    // an entry naming the type first
        {13, false, nullptr, 40.0f},  // no table
    };
    for (const Case& c : cases) {
        qel::DamageCallbackData record;
        record.damageType = c.type;
        // Scaled in place, so it starts again from 40 for each case.
        float amount = 40.0f;
        ENEMY_ScaleDamageBy(&amount, c.table, record, c.noExtraReaction);
        EXPECT_FLOAT_EQ(amount, c.expected) << "type " << c.type;
    }
}

TEST_F(EnemyDamage, AKillEmptiesTheHealthAndAsksForDeathWithItsPayload) {
    ASSERT_NE(block, nullptr);
    const qel::Vector3 from(1.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(ENEMY_Kill(enemy, &from, 1, 0, 1, 25, false, attacker));
    EXPECT_LE(enemy->health->m_health, 0);
    const EnemyDeathSwitchData* death = PendingDeath();
    ASSERT_NE(death, nullptr);
    EXPECT_EQ(death->direction.x, -1.0f) << "reversed";
    EXPECT_EQ(death->deathKind, 25);
    EXPECT_EQ(death->special, 1);
    EXPECT_EQ(death->allowed, 0) << "not forced";
    EXPECT_EQ(death->impulse, 1);
    EXPECT_EQ(death->secondFlag, 1);
    EXPECT_EQ(death->killer.Get(), attacker);
    EXPECT_EQ(block->combat.lastAttacker.Get(), attacker);
    // The death state takes the enemy out of the world.
    block->stateMachine.ApplyPendingSwitches(enemy, block->behaviorContext);
    EXPECT_TRUE(enemy->flags & kInstanceFlagDying);

    // Without a block nothing happens.
    EXPECT_FALSE(ENEMY_Kill(other, nullptr, 0, 0, 0, 0, true, nullptr));
    EXPECT_FALSE(ENEMY_Kill(nullptr, nullptr, 0, 0, 0, 0, true, nullptr));
}

// Global because the message handler is a plain function pointer and cannot carry a test's own
// state.
std::vector<std::pair<int32_t, uintptr_t>> g_rewards;
uintptr_t HearReward(Instance*, int32_t message, uintptr_t data) {
    if (message == 216) g_rewards.emplace_back(message, data);
    return 0;
}

// The reward is amount / maximum, limited to 1, times the reward factor, times 1000. It goes to
// the player even when the source is something whose parent is the player, while lastAttacker
// keeps the direct source.
TEST_F(EnemyDamage, APlayerSourceIsRewardedItsShareUnlessTheMaximumIsZero) {
    ASSERT_NE(block, nullptr);
    auto* data = const_cast<EnemyObjectDataRecord*>(ENEMY_GetObjectDataRecord(enemy));
    ASSERT_NE(data, nullptr);
    const float factor = data->rewardFactor;
    data->rewardFactor = 2.0f;
    Instance* player = attacker;
    player->flags |= kInstanceFlagPlayer;
    player->messageHandler = &HearReward;
    Instance* shot = other;   // something the player birthed
    shot->parent = player;
    g_rewards.clear();
    struct Case {
        Instance* source;
        int32_t amount;
        int32_t maximum;
        std::vector<uintptr_t> rewards;
    };
    const Case cases[] = {
        {player, 25, 100, {500}},   // 0.25 x 2 x 1000
        {shot, 250, 100, {2000}},   // the share kept to 1
        {player, 25, 0, {}},        // no maximum: no share to give
    };
    for (const Case& c : cases) {
        g_rewards.clear();
        enemy->health->m_maximum = c.maximum;
        // Health differs from the maximum of 100 so the two cannot be confused: 25 damage gives a
        // share of 25 / 100, not 25 / 50.
        enemy->health->m_health = 50;
        qel::DamageCallbackData record = Hit(c.source, c.amount);
        ENEMY_PostDamageCallback(enemy, &record);
        std::vector<uintptr_t> got;
        for (const auto& r : g_rewards) got.push_back(r.second);
        // Comparing whole lists also catches a reward sent twice, or a reward of zero sent where
        // no message is due.
        EXPECT_EQ(got, c.rewards) << c.amount << " of " << c.maximum;
        EXPECT_EQ(block->combat.lastAttacker.Get(), c.source);
    }
    data->rewardFactor = factor;
    player->flags &= ~kInstanceFlagPlayer;
    player->messageHandler = nullptr;
    enemy->health->m_maximum = datagen::kDemoEnemyMaxHealth;
}

TEST_F(EnemyDamage, ASavedHealthFractionIsKeptToZeroToOne) {
    ASSERT_NE(block, nullptr);
    struct Case {
        float fraction;
        int32_t health;
    };
    const Case cases[] = {
        {0.5f, datagen::kDemoEnemyMaxHealth / 2},
        {std::numeric_limits<float>::quiet_NaN(), datagen::kDemoEnemyMaxHealth},
        {std::numeric_limits<float>::infinity(), datagen::kDemoEnemyMaxHealth},
        {1.5f, datagen::kDemoEnemyMaxHealth},
        {-2.0f, 0},
    };
    for (const Case& c : cases) {
        // Several cases expect full health, so without this reset one case's result could pass for
        // the next one's.
        enemy->health->m_health = 7;
        EnemySavedRecord record;
        record.healthFraction = c.fraction;
        ENEMY_ApplySavedState(enemy, record);
        EXPECT_EQ(enemy->health->m_health, c.health) << c.fraction;
        EXPECT_EQ(enemy->health->m_maximum, datagen::kDemoEnemyMaxHealth);
        EXPECT_EQ(enemy->health->m_damageCallback, &ENEMY_DamageCallback) << "kept through the set-up";
        EXPECT_EQ(enemy->health->m_postDamageCallback, &ENEMY_PostDamageCallback);
    }
    // A saved record of another kind changes nothing.
    EnemySavedRecord foreign;
    foreign.kind = 5;
    // A fraction of zero would empty the health if it were applied, so the 7 surviving below shows
    // that the record was ignored.
    foreign.healthFraction = 0.0f;
    enemy->health->m_health = 7;
    ENEMY_ApplySavedState(enemy, foreign);
    EXPECT_EQ(enemy->health->m_health, 7);
}

// An ID that cannot be resolved yet stays in pendingSpawnerIntro, and the spawn data sits in a
// process list at no cost. Each Update tries again; success fills the spawner handle, clears the
// ID and takes the entry off the list.
TEST_F(EnemyDamage, ASpawnerNotBornYetIsSearchedForUntilItIsFound) {
    ASSERT_NE(block, nullptr);
    EnemySavedRecord record;
    record.spawnerIntro = 4242;
    ENEMY_ApplySavedState(enemy, record);
    EnemySpawnData& spawn = block->spawnData;
    EXPECT_EQ(spawn.list, FindEnemyProcessList("FirstThings", 0));
    EXPECT_EQ(spawn.cost, 0.0f);
    spawn.Update();
    EXPECT_TRUE(spawn.IsListed()) << "not found: still searching";
    EXPECT_EQ(spawn.pendingSpawnerIntro, 4242);
    INSTANCE_RegisterUniqueID(other, 4242);
    spawn.Update();
    EXPECT_EQ(spawn.spawner.Get(), other);
    EXPECT_EQ(spawn.pendingSpawnerIntro, 0);
    EXPECT_FALSE(spawn.IsListed());
    // The registration was made by this test and not by the fixture, so it is taken back here.
    INSTANCE_UnregisterUniqueID(other);
}

TEST_F(EnemyDamage, ADyingSavedEnemyIsKilledOrRemoved) {
    ASSERT_NE(block, nullptr);
    EnemySavedRecord record;
    record.dying = 1;
    // The driver's flag 0x200 (set at birth for this enemy) holds it off.
    ASSERT_TRUE(block->animDriver.flags & EnemyAnimDriver::kFlagDefaultRate);
    ENEMY_RestoreDead(enemy, record);
    EXPECT_FALSE(block->flags.Test(kEnemyFlagRestoredDead));
    block->animDriver.flags &= ~EnemyAnimDriver::kFlagDefaultRate;
    enemy->flags |= kInstanceFlagHidden;
    ENEMY_ApplySavedState(enemy, record);
    EXPECT_TRUE(block->flags.Test(kEnemyFlagRestoredDead));
    ASSERT_NE(PendingDeath(), nullptr) << "killed, not forced";
    EXPECT_EQ(PendingDeath()->allowed, 0);
    EXPECT_FALSE(enemy->flags & kInstanceFlagHidden) << "shown";
    EXPECT_FALSE(enemy->flags & kInstanceFlagKilled);

    // Flag 0x80 asks for removal instead.
    block->stateMachine.pending[0] = nullptr;
    block->stateMachine.pendingPriority[0] = -1;
    enemy->flags |= 0x80;
    // The restored-dead flag is still set from the first restore and does not stop this call.
    ENEMY_RestoreDead(enemy, record);
    EXPECT_TRUE(enemy->flags & kInstanceFlagDying);
    EXPECT_TRUE(enemy->flags & kInstanceFlagKilled);
    enemy->flags &= ~(0x80u | kInstanceFlagKilled);
}

}  // namespace
