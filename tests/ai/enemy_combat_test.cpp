// An enemy's combat record (its data block's) and the melee services over it.
#include "ai/enemy_combat.h"

#include <gtest/gtest.h>

#include "ai/enemy_fixture.h"
#include "instance/record/instance.h"

namespace {

class EnemyCombatRecords : public ::testing::Test {
protected:
    void SetUp() override { GetEnemyMeleeServices() = EnemyMeleeServices{}; }
    void TearDown() override { GetEnemyMeleeServices() = EnemyMeleeServices{}; }
    EnemyTestObject object{datagen::EnemyDataSpec{}};
};

TEST_F(EnemyCombatRecords, AnEnemysRecordIsItsBlocksAndJoinsCombatWhenRegistered) {
    INSTANCE_InitPool();
    EnemyTestInstance enemy(object);
    EnemyTestInstance bare(object, false);
    EXPECT_EQ(EnemyCombat::Of(enemy.instance), &enemy.block->combat);
    EXPECT_EQ(EnemyCombat::Of(bare.instance), nullptr) << "no block";
    EXPECT_EQ(EnemyCombat::Of(nullptr), nullptr);
    EXPECT_FALSE(enemy.block->combat.IsListed()) << "not at construction";
    enemy.block->combat.Register();
    EXPECT_EQ(enemy.block->combat.list, FindEnemyProcessList("Combat", 1));
}

TEST_F(EnemyCombatRecords, TheMeleeServicesAnswerFromTheRecords) {
    INSTANCE_InitPool();
    EnemyTestInstance enemy(object);
    EnemyTestInstance bare(object, false);
    Instance* b = INSTANCE_Alloc();
    EnemyCombat_InstallMeleeServices();
    const EnemyMeleeServices& s = GetEnemyMeleeServices();
    ASSERT_NE(s.positionRecord, nullptr);
    EXPECT_EQ(s.positionRecord(bare.instance), nullptr) << "no record";
    EXPECT_FALSE(s.mayFight(bare.instance));
    EXPECT_EQ(s.positionRecord(enemy.instance), &enemy.block->combat.position);
    EXPECT_TRUE(s.mayFight(enemy.instance));
    enemy.block->combat.mayFight = 0;
    EXPECT_FALSE(s.mayFight(enemy.instance));
    EXPECT_TRUE(s.isValidMeleeTarget(enemy.instance, b));
    b->flags |= kInstanceFlagKilled;
    EXPECT_FALSE(s.isValidMeleeTarget(enemy.instance, b)) << "a killed target";
    EXPECT_FALSE(s.isValidMeleeTarget(enemy.instance, nullptr));
    EXPECT_EQ(s.trySlotChoice, nullptr) << "the slots' own choice";
}

}  // namespace
