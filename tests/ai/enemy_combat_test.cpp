// An enemy's combat record (its data block's) and the melee services over it.
#include "ai/enemy_combat.h"

#include <gtest/gtest.h>

#include "ai/enemy_callbacks.h"
#include "ai/enemy_fixture.h"
#include "ai/enemy_object_data.h"
#include "ai/target_slot_manager.h"
#include "instance/record/instance.h"

namespace {

// The melee services live in one shared table that outlives a test, so the fixture resets it on
// both sides of every test: before, so that nothing installed elsewhere is seen, and after, so
// that what a test installs does not leak out.
class EnemyCombatRecords : public ::testing::Test {
protected:
    void SetUp() override { GetEnemyMeleeServices() = EnemyMeleeServices{}; }
    void TearDown() override { GetEnemyMeleeServices() = EnemyMeleeServices{}; }
    EnemyTestObject object{datagen::EnemyDataSpec{}};
};

TEST_F(EnemyCombatRecords, AnEnemysRecordIsItsBlocksAndJoinsCombatWhenRegistered) {
    INSTANCE_InitPool();
    EnemyTestInstance enemy(object);
    // The second argument false leaves the instance without a data block, and so without a combat
    // record. It stands for the instances that the lookups must answer with null.
    EnemyTestInstance bare(object, false);
    EXPECT_EQ(EnemyCombat::Of(enemy.instance), &enemy.block->combat);
    EXPECT_EQ(EnemyCombat::Of(bare.instance), nullptr) << "no block";
    EXPECT_EQ(EnemyCombat::Of(nullptr), nullptr);
    EXPECT_FALSE(enemy.block->combat.IsListed()) << "not at construction";
    // Joining the list is a separate step from building the block, so the check just above must
    // come before this call and the list check after it.
    enemy.block->combat.Register();
    EXPECT_EQ(enemy.block->combat.list, FindEnemyProcessList("Combat", 1));
}

TEST_F(EnemyCombatRecords, TheMeleeServicesAnswerFromTheRecords) {
    INSTANCE_InitPool();
    EnemyTestInstance enemy(object);
    EnemyTestInstance bare(object, false);
    Instance* b = INSTANCE_Alloc();
    // Installing has to come before the calls below, because SetUp has just emptied the table and
    // its entries are called through directly.
    EnemyCombat_InstallMeleeServices();
    const EnemyMeleeServices& s = GetEnemyMeleeServices();
    ASSERT_NE(s.positionRecord, nullptr);
    EXPECT_EQ(s.positionRecord(bare.instance), nullptr) << "no record";
    EXPECT_FALSE(s.mayFight(bare.instance));
    EXPECT_EQ(s.positionRecord(enemy.instance), &enemy.block->combat.position);
    EXPECT_TRUE(s.mayFight(enemy.instance));
    // The flag is changed after the first answer and without installing again: the service must
    // read the record at the time of the call, not keep an answer from the installation.
    enemy.block->combat.mayFight = 0;
    EXPECT_FALSE(s.mayFight(enemy.instance));
    EXPECT_TRUE(s.isValidMeleeTarget(enemy.instance, b));
    // Nothing but this flag changes between the accepted and the refused call, so the refusal can
    // only come from the target being marked killed.
    b->flags |= kInstanceFlagKilled;
    EXPECT_FALSE(s.isValidMeleeTarget(enemy.instance, b)) << "a killed target";
    EXPECT_FALSE(s.isValidMeleeTarget(enemy.instance, nullptr));
    EXPECT_EQ(s.trySlotChoice, nullptr) << "the slots' own choice";
}

}  // namespace

namespace {

// Builds data with a single component set. Target slots and meter tuning are each added only on
// request, so a test can compare an enemy that has the component with one that falls back to the
// defaults. The meter numbers differ from one another, so a mixed-up field shows in the sums.
datagen::EnemyDataSpec CombatData(bool slots, bool meter) {
    datagen::EnemyDataSpec data;
    data.sets.resize(1);
    if (slots) data.sets[0].otherSlots[kEnemySlotTargetSlots] = RecordBytes(EnemyTargetSlotComponent{1});
    if (meter) {
        EnemyMeterParams params{};
        params.maximum = 500;
        params.threshold = 200;
        params.senseGain = 30;
        params.hitGain = 40;
        data.sets[0].otherSlots[kEnemySlotMeter] = RecordBytes(params);
    }
    return data;
}

class EnemyCombatBookkeeping : public ::testing::Test {
protected:
    void SetUp() override { INSTANCE_InitPool(); }
    // Points the selector straight at set 0 without going through a selection, so none of the
    // effects of applying a set (part mask, event, target clear) take place. Tests do this before
    // they register the record or read its meter, as those depend on the current set.
    static void Select(EnemyTestInstance& enemy, const EnemyTestObject& object) {
        enemy.block->selector.current = object.Set(0);
    }
};

TEST_F(EnemyCombatBookkeeping, GuardNodesStopAtSixAndWhileLocked) {
    EnemyTestObject object{CombatData(false, false)};
    EnemyTestInstance enemy(object);
    EnemyCombat& combat = enemy.block->combat;
    // The limits run 5, 7, 9, 11, 13, 15, 17 against a constant value of 10. Node 0 therefore gets
    // radius 10 from the value, and node 5 gets 15 from its limit. The seventh, which would have
    // had 17, finds six nodes already stored.
    for (int32_t i = 0; i < 7; ++i) combat.AddGuardNode(qel::Vector3(static_cast<float>(i), 0.0f, 0.0f), 10, 5 + i * 2);
    EXPECT_EQ(combat.GuardNodeCount(), 6) << "the seventh is ignored";
    EXPECT_EQ(combat.guardZones.circles[0].outerRadius, 10) << "max(value, limit)";
    EXPECT_EQ(combat.guardZones.circles[5].outerRadius, 15);
    combat.ClearGuardNodes();
    // The lock is set after the clear, since clearing also takes the lock off; in the other order
    // the next node would be accepted.
    combat.guardNodesLocked = 1;
    combat.AddGuardNode(qel::Vector3(), 1, 1);
    EXPECT_EQ(combat.GuardNodeCount(), 0) << "locked";
    combat.ClearGuardNodes();
    combat.AddGuardNode(qel::Vector3(), 1, 1);
    EXPECT_EQ(combat.GuardNodeCount(), 1) << "clearing unlocks";
    // Message 282 clears them too; 228 sets the patrol mode.
    combat.guardNodesLocked = 1;
    // One node from the step above is still stored and the lock is on again, so the message has to
    // undo both for the two checks to hold.
    ENEMY_MessageCallback(enemy.instance, EnemyMessage{nullptr, 282, 0});
    EXPECT_EQ(combat.GuardNodeCount(), 0);
    EXPECT_EQ(combat.guardNodesLocked, 0);
    ENEMY_MessageCallback(enemy.instance, EnemyMessage{nullptr, 228, 3});
    EXPECT_EQ(enemy.block->patrolPath.Mode(), 3);
}

TEST_F(EnemyCombatBookkeeping, TheMeterStaysWithinItsMaximum) {
    EnemyTestObject plain{CombatData(false, false)};
    EnemyTestObject tuned{CombatData(false, true)};
    EnemyTestInstance a(plain), b(tuned);
    Select(a, plain);
    Select(b, tuned);
    EnemyCombat& defaults = a.block->combat;
    EnemyCombat& combat = b.block->combat;
    EXPECT_EQ(defaults.GetMeterMaximum(), 2000);
    // Half of the default maximum of 2000 is 1000. That is exactly the threshold named in the next
    // check, so reaching the threshold already counts as above it.
    defaults.AddMeterPercent(50.0f);
    EXPECT_EQ(defaults.meter, 1000);
    EXPECT_TRUE(defaults.IsMeterAboveThreshold()) << "1000 without meter data";
    defaults.AddMeterPercent(-30.0f);
    EXPECT_EQ(defaults.meter, 1000) << "a negative percent adds nothing";
    // 400 percent of 2000 would add 8000 to the 1000 already there; the sum is cut to the maximum.
    defaults.AddMeterPercent(400.0f);
    EXPECT_EQ(defaults.meter, 2000);
    defaults.OnAnimHit();
    EXPECT_EQ(defaults.meter, 2000) << "no gain without meter data";

    EXPECT_EQ(combat.GetMeterMaximum(), 500);
    // Stops 10 short of the threshold of 200, so that the single sense event that follows carries
    // the meter across it.
    combat.AddToMeter(190);
    EXPECT_FALSE(combat.IsMeterAboveThreshold());
    // The event adds the tuned gain of 30 once, 190 to 220. The argument 2 does not multiply it,
    // or the meter would read 250.
    combat.NoticeSenseEvent(2);
    EXPECT_EQ(combat.meter, 220);
    EXPECT_TRUE(combat.IsMeterAboveThreshold());
    combat.OnAnimHit();
    EXPECT_EQ(combat.meter, 260);
    combat.AddToMeter(10000);
    EXPECT_EQ(combat.meter, 500);
    combat.SetMeterFull(false);
    EXPECT_EQ(combat.meter, 0);
    combat.SetMeterFull(true);
    EXPECT_EQ(combat.meter, 500);
}

TEST_F(EnemyCombatBookkeeping, OnlyAnEnemyOfferingSlotsGetsAManager) {
    EnemyTestObject plain{CombatData(false, false)};
    EnemyTestObject offering{CombatData(true, false)};
    EnemyTestInstance a(plain), b(offering);
    Select(a, plain);
    Select(b, offering);
    // The sets are selected before this call because whether the enemy offers slots is read from
    // its current set. With no slot component there, the record is listed but gets no manager.
    a.block->combat.Register();
    b.block->combat.Register();
    EXPECT_EQ(a.block->combat.slotManager, nullptr);
    EXPECT_EQ(GetTargetSlotManager(a.instance), nullptr);
    a.block->combat.Update();   // nothing to drive
    ASSERT_NE(b.block->combat.slotManager, nullptr);
    EXPECT_EQ(GetTargetSlotManager(b.instance), b.block->combat.slotManager);
    EXPECT_EQ(b.block->combat.slotManager->Owner(), b.instance);
    EXPECT_EQ(b.block->combat.slotManager->NavLayer(), &b.block->navLayer);
    // Binding again clears the holders' reservations around it and resets
    // the listed requests.
    TargetSlotManager& manager = *b.block->combat.slotManager;
    TargetSlotReservation& r = a.block->combat.reservation;
    EXPECT_EQ(r.holder.Get(), a.instance);
    // Every field is first moved away from its reset value, so that each check after the rebinding
    // proves a write and not a leftover default.
    r.target.Set(b.instance);
    r.state = 2;
    r.flag = 1;
    manager.AddHolder(a.instance);
    a.block->combat.slotRequest.slotClass = 3;
    manager.ListRequest(a.instance);
    // The owner passed is the one already bound. Binding is still a full reset: holders and
    // requests are emptied, and the records of the enemies that were listed are changed as well.
    manager.SetOwner(b.instance);
    EXPECT_EQ(r.target.Get(), nullptr);
    EXPECT_EQ(r.state, 0);
    EXPECT_EQ(r.flag, 0);
    // Unlike the state and the flag, the result of a reset reservation is 3 and not zero, so code
    // that tests it must not take zero for the idle value.
    EXPECT_EQ(r.result, 3);
    EXPECT_EQ(a.block->combat.slotRequest.slotClass, -1);
    EXPECT_EQ(manager.HolderCount(), 0);
    EXPECT_EQ(manager.RequestCount(), 0);
}

TEST_F(EnemyCombatBookkeeping, AGuardNodeFromScriptNeedsItsUnitLoaded) {
    EnemyTestObject object{CombatData(false, false)};
    EnemyTestInstance enemy(object);
    // The capture must exist before the script call, as it collects the line that the refusal
    // writes. The check for exactly one line also proves that the refusal is reported once.
    EnemyLineCapture lines;
    EXPECT_FALSE(ENEMY_ScriptGuardNode(enemy.instance, "nowhere", 0, 10, 20));
    EXPECT_EQ(enemy.block->combat.GuardNodeCount(), 0);
    ASSERT_EQ(EnemyLineCapture::Lines().size(), 1u);
    EXPECT_NE(EnemyLineCapture::Lines()[0].find(".GuardNode(nowhere,...): unit is not loaded"), std::string::npos)
        << EnemyLineCapture::Lines()[0];
    qel::Vector3 at;
    // A null unit is answered with false. The position is not checked, so a caller should use it
    // only after a true result.
    EXPECT_FALSE(GuardNodePosition(nullptr, 0, at));
}

}  // namespace
