// An enemy's close-combat record and the melee services over the records.
#include "ai/enemy_combat.h"

#include <gtest/gtest.h>

#include "instance/record/instance.h"

namespace {

class EnemyCombatRecords : public ::testing::Test {
protected:
    void SetUp() override {
        EnemyCombat::DetachAll();
        GetEnemyMeleeServices() = EnemyMeleeServices{};
        a.serial = 301;
        b.serial = 302;
    }
    void TearDown() override {
        EnemyCombat::DetachAll();
        GetEnemyMeleeServices() = EnemyMeleeServices{};
    }
    Instance a, b;
};

TEST_F(EnemyCombatRecords, AnEnemyKeepsOneRecordUntilItIsDetached) {
    EXPECT_EQ(EnemyCombat::Of(&a), nullptr);
    EnemyCombat* record = EnemyCombat::Attach(&a);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(EnemyCombat::Of(&a), record);
    EXPECT_EQ(EnemyCombat::Attach(&a), record) << "one record per enemy";
    record->position.state = kMeleePositionWaiting;
    EXPECT_NE(EnemyCombat::Attach(&b), record);
    EnemyCombat::Detach(&a);
    EXPECT_EQ(EnemyCombat::Of(&a), nullptr);
    EXPECT_EQ(EnemyCombat::Attach(&a)->position.state, kMeleePositionNew) << "a new record starts afresh";
    a.serial = 0;   // gone: its record no longer answers
    EXPECT_EQ(EnemyCombat::Of(&a), nullptr);
    EXPECT_EQ(EnemyCombat::Attach(nullptr), nullptr);
}

TEST_F(EnemyCombatRecords, AFullTableRefusesAnotherEnemy) {
    static Instance many[EnemyCombat::kCapacity];
    for (int32_t i = 0; i < EnemyCombat::kCapacity; ++i) {
        many[i].serial = 1000 + static_cast<uint32_t>(i);
        ASSERT_NE(EnemyCombat::Attach(&many[i]), nullptr) << i;
    }
    EXPECT_EQ(EnemyCombat::Attach(&a), nullptr);
    EnemyCombat::Detach(&many[5]);
    EXPECT_NE(EnemyCombat::Attach(&a), nullptr) << "a freed place is reused";
}

TEST_F(EnemyCombatRecords, TheMeleeServicesAnswerFromTheRecords) {
    EnemyCombat_InstallMeleeServices();
    const EnemyMeleeServices& s = GetEnemyMeleeServices();
    ASSERT_NE(s.positionRecord, nullptr);
    EXPECT_EQ(s.positionRecord(&a), nullptr) << "no record";
    EXPECT_FALSE(s.mayFight(&a));
    EnemyCombat* record = EnemyCombat::Attach(&a);
    EXPECT_EQ(s.positionRecord(&a), &record->position);
    EXPECT_TRUE(s.mayFight(&a));
    record->mayFight = 0;
    EXPECT_FALSE(s.mayFight(&a));
    EXPECT_TRUE(s.isValidMeleeTarget(&a, &b));
    b.flags |= kInstanceFlagKilled;
    EXPECT_FALSE(s.isValidMeleeTarget(&a, &b)) << "a killed target";
    EXPECT_FALSE(s.isValidMeleeTarget(&a, nullptr));
    EXPECT_EQ(s.trySlotChoice, nullptr) << "the slots' own choice";
}

}  // namespace
