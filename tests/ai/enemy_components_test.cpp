// Enemy data components: the chain readers walk, the selection by key and by
// damage with its health bands and damage ranges, the variant groups, and the
// load check of the object data.
#include "ai/enemy_components.h"

#include <gtest/gtest.h>

#include <string>

#include "ai/enemy_data_block.h"
#include "ai/enemy_object_check.h"
#include "ai/enemy_fixture.h"
#include "datagen/demo_enemy.h"
#include "core/math/random.h"
#include "game/combat/health_component.h"
#include "game/combat/instance_health.h"
#include "instance/record/instance.h"

namespace {

using datagen::EnemyComponentSetSpec;
using datagen::EnemyDataSpec;

// Set 0: the default, with a weapon; 1: the health fraction 0 to 0.5; 2: a
// hit of type 3 between 10 and 50; 3: 0 to 50 hit points; 4: never by key.
EnemyDataSpec Sets() {
    EnemyDataSpec data;
    EnemyComponentSetSpec base;
    EnemyWeaponComponent weapon{};
    weapon.dropChance = 50;
    base.weapon = weapon;
    EnemyComponentSetSpec fraction;
    fraction.key = 1;
    // A maximum of 0.5 is taken as a share of full health, while the 50 of the set with key 3 is
    // taken as hit points. The same field serves both, and the size of the bound decides.
    fraction.healthBandMax = 0.5f;
    fraction.setFlags = kEnemySetNeedsHealthBand;
    // This is an index into the sets of this spec, not a key. It makes set 1 continue in set 0, so
    // a component missing from set 1 is looked up there.
    fraction.next = 0;
    fraction.partMask = 0x2;
    fraction.animEvent = 9;
    EnemyComponentSetSpec hit;
    hit.key = 2;
    // The set needs a matching hit to be chosen by damage, and drops the enemy's current target
    // when it is applied.
    hit.setFlags = kEnemySetNeedsDamage | kEnemySetClearsTarget;
    hit.damageRanges = {EnemyDamageRange{10.0f, 50.0f, 3}};
    EnemyComponentSetSpec points;
    points.key = 3;
    points.healthBandMax = 50.0f;
    points.setFlags = kEnemySetNeedsHealthBand;
    EnemyComponentSetSpec hidden;
    hidden.key = 4;
    // The key 4 exists in the array, but this flag keeps a lookup by key from finding it, so
    // asking for 4 ends at the default set just as an unknown key does.
    hidden.selectFlags = kEnemySetNotByKey;
    data.sets = {base, fraction, hit, points, hidden};
    return data;
}

// Gives each test a full-health enemy with set 0 applied. Tests that look at the event log, the
// permit or the random numbers reset or copy them first, because this setup has already run a
// selection.
class EnemyComponents : public ::testing::Test {
protected:
    void SetUp() override {
        INSTANCE_CreateHealthComponentWith(enemy.instance, 100, 100);
        // Forced, so that set 0 is really applied whatever key the selector starts with; an
        // unforced request for the current key does nothing.
        enemy.block->selector.SelectByKey(enemy.instance, 0, true);
    }
    // Runs while the enemy member still exists, since gtest calls TearDown before it destroys the
    // fixture. The instance is therefore still there to give up its health component.
    void TearDown() override { INSTANCE_DestroyHealthComponent(enemy.instance); }
    // Writes the fields directly, so that a case can set up any pair, including a maximum of 0,
    // without damage or healing code running in between.
    void Health(int32_t value, int32_t maximum) {
        enemy.instance->health->m_health = value;
        enemy.instance->health->m_maximum = maximum;
    }
    EnemyComponentSelector& Selector() { return enemy.block->selector; }
    EnemyTestObject object{Sets()};
    // A fresh pool for the enemy's instance.
    EnemyTestInstance enemy{(INSTANCE_InitPool(), object)};
};

TEST_F(EnemyComponents, SelectionByKeyTakesTheArraysSetOrTheDefault) {
    EXPECT_EQ(Selector().current, object.Set(0));
    Selector().SelectByKey(enemy.instance, 1, false);
    EXPECT_EQ(Selector().current, object.Set(1));
    EXPECT_EQ(Selector().currentKey, 1);
    // A set that is not chosen by key, or a key no set has: the default set.
    Selector().SelectByKey(enemy.instance, 4, false);
    EXPECT_EQ(Selector().current, object.Set(0));
    EXPECT_EQ(Selector().currentKey, 0);
    // The chain: set 1 leaves its weapon to set 0.
    Selector().SelectByKey(enemy.instance, 1, false);
    // Set 1 has no weapon of its own, so the current set's weapon must be the very record stored
    // in set 0, not a copy. The head bone is in neither set of the chain, which ends the walk with
    // null.
    EXPECT_EQ(GetWeaponComponent(enemy.instance), ENEMY_FindComponent(object.Set(0), kEnemySlotWeapon));
    EXPECT_NE(GetWeaponComponent(enemy.instance), nullptr);
    EXPECT_EQ(GetHeadBoneComponent(enemy.instance), nullptr);
}

TEST_F(EnemyComponents, AForcedReselectionRollsTheWeaponDropAgain) {
    for (int32_t roll = 0; roll < 8; ++roll) {
        // Copies the generator's state so that the test can draw the same number that the
        // selection is about to draw. Below 50 after the remainder by 100 matches the drop chance
        // of 50 in set 0.
        qel::RandomGenerator next = qel::GlobalRandomGenerator();
        const bool drops = next.Next() % 100u < 50u;
        Selector().SelectByKey(enemy.instance, 0, true);
        EXPECT_EQ(enemy.block->flags.Test(kEnemyFlagDropsWeapon), drops) << roll;
        // Both generators are drawn once more. They agree only if the selection took exactly one
        // number: none or two would leave the global one at another place in the sequence. The
        // extra draw is made on every round.
        EXPECT_EQ(qel::GlobalRandomGenerator().Next(), next.Next()) << "one number drawn";
    }
    // The current key again, not forced: nothing happens, nothing is drawn.
    const qel::RandomGenerator before = qel::GlobalRandomGenerator();
    // Here the copy is not advanced before the comparison, so equal numbers mean that the
    // selection drew nothing at all.
    Selector().SelectByKey(enemy.instance, 0, false);
    qel::RandomGenerator copy = before;
    EXPECT_EQ(qel::GlobalRandomGenerator().Next(), copy.Next());
}

TEST_F(EnemyComponents, ApplyingASetRunsItsMaskEventAndTargetClear) {
    // Empties the log of whatever the selection in SetUp may have written, so that the count of 1
    // belongs to the set applied next.
    INSTANCE_ClearEventLog();
    Selector().Apply(enemy.instance, object.Set(1));
    const InstanceEventLog& log = INSTANCE_GetEventLog();
    ASSERT_EQ(log.count, 1);
    EXPECT_EQ(log.calls[0].eventId, 9);
    EXPECT_EQ(log.calls[0].subId, 255);
    // The set's part mask may show up in either field, so the two are joined and only the fact
    // that something was recorded is checked.
    EXPECT_NE(enemy.instance->partMasks[0] | enemy.instance->hiddenParts, 0u);
    Instance* target = INSTANCE_Alloc();
    enemy.block->targeting.current.SetInstance(target, 100.0f);
    // The target and the permit are both set beforehand, so that the checks show them being
    // cleared. Set 2 normally needs damage, but Apply takes the set it is given without testing
    // its conditions.
    Selector().advancePermit = 1;
    Selector().Apply(enemy.instance, object.Set(2));
    EXPECT_EQ(enemy.block->targeting.CurrentTarget(), nullptr);
    EXPECT_EQ(Selector().advancePermit, 0);
    EXPECT_EQ(Selector().currentKey, 2);
}

// Each case starts from the default set and states which set one hit must select. When several
// sets fit equally well, the earlier in the array wins: 40 of 100 satisfies the fraction band of
// set 1 and the hit point band of set 3, and set 1 is taken.
TEST_F(EnemyComponents, DamageChoosesBySetScores) {
    struct Case {
        int32_t health, maximum;
        uint32_t type;
        float amount;
        int32_t chosen;   // -1: the default stays
    };
    const Case cases[] = {
        {100, 100, 3, 30.0f, 2},   // inside the range
        {100, 100, 3, 60.0f, -1},  // above it
        {100, 100, 4, 30.0f, -1},  // another type
        {40, 100, 9, 5.0f, 1},     // 0.4 of the maximum and 40 hit points: the earlier set
        {45, 50, 9, 5.0f, 3},      // 0.9 of the maximum, but 45 hit points
        {30, 200, 9, 5.0f, 1},     // fraction 0.15 and 30 points: both, the earlier
        {60, 100, 9, 5.0f, -1},    // neither
        {10, 0, 9, 5.0f, -1},      // no maximum: no band
    };
    for (const Case& c : cases) {
        // Going back to set 0 also takes the permit down again. Without that, a permit left by the
        // previous case would let any damage range pass and change the outcome of the next one.
        Selector().Apply(enemy.instance, object.Set(0));
        Health(c.health, c.maximum);
        Selector().SelectForDamage(enemy.instance, c.type, c.amount);
        const EnemyComponentSet* expected = object.Set(c.chosen < 0 ? 0 : static_cast<uint32_t>(c.chosen));
        EXPECT_EQ(Selector().current, expected) << c.health << "/" << c.maximum << " " << c.type << " " << c.amount;
        // Applying a set leaves the permit at 0, yet it is 1 after a successful choice by damage.
        // The selection must therefore raise it after applying the set, and an order the other way
        // round would lose it.
        EXPECT_EQ(Selector().advancePermit, c.chosen < 0 ? 0 : 1);
    }
    // While the permit is set any range test passes.
    Health(100, 100);
    Selector().SelectForDamage(enemy.instance, 3, 30.0f);
    // Clears both the set and the permit left by the hit above, so that the next line is what
    // raises the permit for the last call.
    Selector().Apply(enemy.instance, object.Set(0));
    Selector().advancePermit = 1;
    // Neither type 7 nor the amount 999 fits the range of set 2, which is for type 3 from 10 to
    // 50. Full health of 100 out of 100 keeps both banded sets out, so only the raised permit can
    // make set 2 win.
    Selector().SelectForDamage(enemy.instance, 7, 999.0f);
    EXPECT_EQ(Selector().current, object.Set(2));
}

// With 30 of 100 the fraction is 0.3, inside 0.2 to 0.5 and outside 0 to 0.2. Dividing the
// integers would give 0 and turn both answers round. With an upper bound of 100 the same health is
// compared as 30 hit points.
TEST(EnemyHealthBand, TheFractionIsTakenInFloatingPoint) {
    INSTANCE_InitPool();
    Instance* instance = INSTANCE_Alloc();
    // Must come before the health component is created: an instance without one is in no band,
    // even in a band that starts at 0.
    EXPECT_FALSE(EnemyComponentSelector::HealthInBand(instance, 0.0f, 0.5f)) << "no health";
    INSTANCE_CreateHealthComponentWith(instance, 30, 100);
    EXPECT_TRUE(EnemyComponentSelector::HealthInBand(instance, 0.2f, 0.5f));
    EXPECT_FALSE(EnemyComponentSelector::HealthInBand(instance, 0.0f, 0.2f));
    EXPECT_TRUE(EnemyComponentSelector::HealthInBand(instance, 0.0f, 100.0f)) << "hit points";
    EXPECT_FALSE(EnemyComponentSelector::HealthInBand(instance, 40.0f, 100.0f));
    INSTANCE_DestroyHealthComponent(instance);
}

TEST(EnemyVariantGroupTable, EnemiesSpreadOverTheVariantsOfTheirGroup) {
    // The table is shared by the whole program, so the test empties it first and again at the end.
    // The numbers below depend on no other group being present.
    EnemyVariantGroups::Clear();
    EXPECT_EQ(EnemyVariantGroups::Acquire(50, 3), 0);
    EXPECT_EQ(EnemyVariantGroups::Acquire(50, 3), 1);
    EXPECT_EQ(EnemyVariantGroups::Acquire(50, 3), 2);
    // All three variants have one user at this point. Giving back variant 1 leaves counts of 1, 0,
    // 1, so it is handed out next; after that the counts are level again and the lowest index
    // wins.
    EnemyVariantGroups::Release(50, 1);
    EXPECT_EQ(EnemyVariantGroups::Acquire(50, 3), 1) << "the torn-down enemy's variant goes to the next";
    EXPECT_EQ(EnemyVariantGroups::Acquire(50, 3), 0) << "the least used, lowest first";
    // Group 0 means no group, and a group without variants has nothing to give. Both answer -1 and
    // take up no place in the table, which matters for the count of groups further down.
    EXPECT_EQ(EnemyVariantGroups::Acquire(0, 3), -1);
    EXPECT_EQ(EnemyVariantGroups::Acquire(51, 0), -1);
    // A group never reaches past its 16 counters.
    for (int32_t i = 0; i < 40; ++i) {
        // The group asks for 100 variants, far more than there are counters. Forty requests go
        // round more than twice, so an index at or past the limit would have to appear if the
        // variant count were not cut down.
        const int32_t v = EnemyVariantGroups::Acquire(60, 100);
        EXPECT_GE(v, 0);
        EXPECT_LT(v, EnemyVariantGroups::kCounters);
    }
    // Groups 50 and 60 are still in use, so 61 and 62 fill the third and fourth places and 63
    // finds none left.
    EXPECT_EQ(EnemyVariantGroups::Acquire(61, 2), 0);
    EXPECT_EQ(EnemyVariantGroups::Acquire(62, 2), 0);
    EXPECT_EQ(EnemyVariantGroups::Acquire(63, 2), -1) << "a fifth group";
    // The last use given back frees the group.
    EnemyVariantGroups::Release(61, 0);
    EXPECT_EQ(EnemyVariantGroups::Acquire(63, 2), 0);
    // These are the values an enemy without a variant holds, a -1 from a failed request or group
    // 0. Giving them back must be harmless, so that teardown needs no test of its own.
    EnemyVariantGroups::Release(50, -1);
    EnemyVariantGroups::Release(0, 0);
    EnemyVariantGroups::Clear();
}

// ---- the load check ----

std::string CheckAfter(void (*damage)(EnemyTestObject&)) {
    // Builds a new object for every call, because the damage is written into its bytes and would
    // otherwise carry over to the next case. An accepted object gives an empty string, so a single
    // comparison covers both the verdict and the reason.
    EnemyTestObject object{Sets()};
    damage(object);
    std::string why;
    return ENEMY_CheckObjectData(object.Record(), object.Bytes(), object.Size(), &why) ? "" : why;
}

// A reference to the section's last four bytes: anything longer leaves it.
template <class T>
qel::Ref32<T> NearEnd(EnemyTestObject& object) {
    // One four-byte reference still fits there, so a list of one entry can be placed in this word
    // and be inside the section while a full record cannot.
    return qel::Ref32<T>::FromOffset(qel::ArenaOffsetOf(object.Bytes() + object.Size() - 4));
}
// The object hands out its sets as const; the tests need to write into them to make the damage.
EnemyComponentSet* MutableSet(EnemyTestObject& object, uint32_t i) { return const_cast<EnemyComponentSet*>(object.Set(i)); }

TEST(EnemyObjectCheck, RecordsLeavingTheSectionOrLoopingChainsAreRefused) {
    EXPECT_EQ(CheckAfter([](EnemyTestObject&) {}), "");
    struct Case {
        void (*damage)(EnemyTestObject&);
        const char* reason;
    };
    // Each entry changes as little as possible in otherwise valid data, so the reason names the
    // one check that is meant to refuse it. The loop case joins set 0 to set 1, which already
    // continues in set 0.
    const Case cases[] = {
        {[](EnemyTestObject& o) { o.Record()->setCount = 255; }, "component set array outside the object"},
        {[](EnemyTestObject& o) { o.Record()->defaultSet = NearEnd<EnemyComponentSet>(o); }, "component set outside the object"},
        {[](EnemyTestObject& o) { MutableSet(o, 0)->next = o.Record()->sets.Get()[1]; }, "component set chain loops"},
        {[](EnemyTestObject& o) { MutableSet(o, 2)->damageRangeCount = 1000000; }, "damage ranges outside the object"},
        {[](EnemyTestObject& o) {
             // One entry, in the section's last word, naming that word as a shape.
             MutableSet(o, 3)->hurtCount = 1;
             // The list itself passes, being one reference of four bytes in the last word. That
             // reference then names a shape record at the same place, which is longer than four
             // bytes, so the refusal has to come from the check of the entry and not of the list.
             MutableSet(o, 3)->hurtList = NearEnd<qel::Ref32<EnemyAttachedShapeRecord>>(o);
             *MutableSet(o, 3)->hurtList.Get() = NearEnd<EnemyAttachedShapeRecord>(o);
         }, "hurt list entry outside the object"},
        {[](EnemyTestObject& o) { MutableSet(o, 4)->slots[0] = NearEnd<void>(o); }, "component outside the object"},
        {[](EnemyTestObject& o) { o.Record()->hurtShapeCount = 3; }, "hurt shapes outside the object"},
        {[](EnemyTestObject& o) {
             o.Record()->hitShapeCount = 1;
             o.Record()->hitShapes = NearEnd<EnemyAttachedShapeRecord>(o);
         }, "hit shapes outside the object"},
        {[](EnemyTestObject& o) { o.Record()->modelSetupList = NearEnd<void>(o); }, "model setup list outside the object"},
        // Sense parameters are read to their 72nd byte.
        {[](EnemyTestObject& o) { MutableSet(o, 4)->slots[(kEnemySlotSenseMode0 - kEnemyFirstSlot) / 4] = NearEnd<void>(o); },
         "component outside the object"},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckAfter(c.damage), c.reason);
}

TEST(EnemyObjectCheck, MovementDefinitionsAndTheirRecordsMustLieInside) {
    // A puppet component followed by a movement definition of its own and
    // room for a corner record.
    datagen::EnemyDataSpec data = datagen::DemoEnemyData();
    // The three parts share one zeroed block of bytes, so the definition starts right after the
    // component and the corner record right after the definition. The size must cover all three,
    // as the cases write to each of them by address.
    data.sets[0].otherSlots[kEnemySlotPuppetBehavior] =
        std::vector<uint8_t>(sizeof(EnemyPuppetComponent) + sizeof(EnemyMoveDef) + kEnemyCornerRecordBytes, 0);
    struct Case {
        void (*damage)(EnemyTestObject&, EnemyPuppetComponent&, EnemyMoveDef&);
        const char* reason;
    };
    const Case cases[] = {
        {[](EnemyTestObject&, EnemyPuppetComponent&, EnemyMoveDef&) {}, ""},
        {[](EnemyTestObject& o, EnemyPuppetComponent& p, EnemyMoveDef&) { p.walkMoveDef = NearEnd<void>(o); },
         "movement definition outside the object"},
        {[](EnemyTestObject& o, EnemyPuppetComponent&, EnemyMoveDef& d) {
             d.animRecord = qel::Ref32<const uint8_t>::FromOffset(NearEnd<void>(o).Offset());
         }, "movement animation set outside the object"},
        {[](EnemyTestObject& o, EnemyPuppetComponent&, EnemyMoveDef& d) {
             d.cornerRecord = qel::Ref32<const uint8_t>::FromOffset(NearEnd<void>(o).Offset());
         }, "movement corner record outside the object"},
        {[](EnemyTestObject&, EnemyPuppetComponent&, EnemyMoveDef& d) {
             // This offset lies 16 below the top of the 32-bit range, so adding a record size of
             // 16 or more in 32 bits would wrap to a small number. The record must be refused all
             // the same.
             d.moveAttacks = qel::Ref32<const EnemyMoveAttackRecord>::FromOffset(0xFFFFFFF0u);
         }, "moving-attack record outside the object"},
        // The jump table follows the definition; its count and every landing
        // record (of the three fixed entries and of the table) are checked.
        {[](EnemyTestObject&, EnemyPuppetComponent&, EnemyMoveDef& d) { d.jumpEntryCount = 100000; },
         "jump entries outside the object"},
        {[](EnemyTestObject&, EnemyPuppetComponent&, EnemyMoveDef& d) { d.jumpEntryCount = -1; },
         "jump entries outside the object"},
        {[](EnemyTestObject& o, EnemyPuppetComponent&, EnemyMoveDef& d) {
             d.jumpUp.landing = qel::Ref32<const uint8_t>::FromOffset(NearEnd<void>(o).Offset());
         }, "jump landing record outside the object"},
        // A corner record's four definitions are jump entries: their landing
        // records are checked too.
        {[](EnemyTestObject&, EnemyPuppetComponent&, EnemyMoveDef& d) {
             // Points at the zeroed room behind the definition, which lies inside the object. Its
             // landing references are all zero, which the check accepts, so the case shows that a
             // corner record in the right place is not refused.
             d.cornerRecord = qel::Ref32<const uint8_t>(reinterpret_cast<const uint8_t*>(&d + 1));
         }, ""},
        {[](EnemyTestObject& o, EnemyPuppetComponent&, EnemyMoveDef& d) {
             auto* corner = reinterpret_cast<uint8_t*>(&d + 1);
             d.cornerRecord = qel::Ref32<const uint8_t>(corner);
             // Damages the last of the four definitions, so a check that stopped after the first
             // few would miss it.
             reinterpret_cast<JumpEntry*>(corner + kEnemyCornerDefinitionOffsets[3])->landing =
                 qel::Ref32<const uint8_t>::FromOffset(NearEnd<void>(o).Offset());
         }, "jump landing record outside the object"},
    };
    for (const Case& c : cases) {
        EnemyTestObject object{data};
        auto* puppet = const_cast<EnemyPuppetComponent*>(
            ENEMY_FindComponentAs<EnemyPuppetComponent>(object.Set(0), kEnemySlotPuppetBehavior));
        ASSERT_NE(puppet, nullptr);
        auto* def = reinterpret_cast<EnemyMoveDef*>(reinterpret_cast<uint8_t*>(puppet) + sizeof *puppet);
        // The definition is reached only through this reference; without it the check would never
        // visit the definition and the damage made there would go unnoticed. It is set once the
        // object is built, since the address is not known earlier.
        puppet->runMoveDef = qel::Ref32<void>(def);
        // Runs after the definition has been linked, so that a case may change either the
        // component or the definition and have both looked at.
        c.damage(object, *puppet, *def);
        std::string why;
        const bool ok = ENEMY_CheckObjectData(object.Record(), object.Bytes(), object.Size(), &why);
        EXPECT_EQ(ok ? "" : why, c.reason);
    }
}

TEST(EnemyObjectCheck, IdleListsAndPostureRecordsMustLieInside) {
    datagen::EnemyDataSpec data = datagen::DemoEnemyData();
    datagen::EnemyComponentSetSpec::IdleAnims idle;
    // Two entries with different weights, so that reading back a weight of 3 from index 1 shows
    // that the list was stored in order with its full entry size.
    idle.entries = {EnemyWeightedAnimEntry{{1, 0}, 1, 3, 1, 1, {}}, EnemyWeightedAnimEntry{{1, 0}, 3, 0, 0, 1, {}}};
    data.sets[0].idleAnims = idle;
    data.sets[0].posture = EnemyPostureRecord{{1, 0}, 0, {1, 0}, {}, 0.0f};
    std::string why;
    {
        EnemyTestObject object{data};
        EXPECT_TRUE(ENEMY_CheckObjectData(object.Record(), object.Bytes(), object.Size(), &why)) << why;
        const EnemyIdleAnimRecord* record = ENEMY_FindComponentAs<EnemyIdleAnimRecord>(object.Set(0), kEnemySlotIdleAnims);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->list.count, 2u);
        EXPECT_EQ(record->list.Entries()[1].weight, 3u);
    }
    // A count that runs past the object.
    data.sets[0].idleAnims->count = 100000;
    EnemyTestObject longer{data};
    EXPECT_FALSE(ENEMY_CheckObjectData(longer.Record(), longer.Bytes(), longer.Size(), &why));
    EXPECT_EQ(why, "idle animation entries outside the object");
    // A posture record in the section's last word.
    data.sets[0].idleAnims->count.reset();
    EnemyTestObject cut{data};
    // Slot numbers advance by 4, the size of a reference, so the distance from the first slot is
    // divided by 4 to get the index into the array.
    MutableSet(cut, 0)->slots[(kEnemySlotPosture - kEnemyFirstSlot) / 4] = NearEnd<void>(cut);
    EXPECT_FALSE(ENEMY_CheckObjectData(cut.Record(), cut.Bytes(), cut.Size(), &why));
    EXPECT_EQ(why, "component outside the object");
}

TEST(EnemyObjectCheck, ASenseCategoryListBPastTheObjectIsRefused) {
    EnemyDataSpec data = Sets();
    SenseCategoryLists lists{};
    // The block holds just the header and no entries behind it, so a list B of 1000 entries has to
    // run past the end of the object.
    lists.countB = 1000;
    const auto* p = reinterpret_cast<const uint8_t*>(&lists);
    data.sets[0].otherSlots[kEnemySlotSenseCategories] = std::vector<uint8_t>(p, p + sizeof(lists));
    EnemyTestObject object{data};
    std::string why;
    EXPECT_FALSE(ENEMY_CheckObjectData(object.Record(), object.Bytes(), object.Size(), &why));
    EXPECT_EQ(why, "sense category list B outside the object");
}

TEST(EnemyObjectCheck, TheDemoEnemysDataPasses) {
    EnemyTestObject demo{datagen::DemoEnemyData()};
    std::string why;
    EXPECT_TRUE(ENEMY_CheckObjectData(demo.Record(), demo.Bytes(), demo.Size(), &why)) << why;
    // The passing check alone would not show that the records are linked as intended, so the links
    // are followed as well: two sets, the second continuing in the first, and the first as the
    // default.
    EXPECT_EQ(demo.Record()->setCount, 2);
    EXPECT_EQ(demo.Set(1)->next.Get(), demo.Set(0));
    EXPECT_EQ(demo.Record()->defaultSet.Get(), demo.Set(0));
}

TEST(EnemyObjectCheck, TheDefinitionCheckNamesTheEnemyData) {
    // Hooks the enemy check into the general definition check. The hook is global, so the test
    // takes it out at its end; otherwise later tests would run their definitions through it too.
    ENEMY_InstallObjectDataCheck();
    EnemyTestObject good{Sets()};
    std::string why;
    EXPECT_TRUE(ObjectDefinition_Check(good.Definition(), good.Size(), &why)) << why;
    EnemyTestObject bad{Sets()};
    // The set continues in itself, the shortest possible loop. The prefix in the expected reason
    // is added on the way through the definition check and is absent when the enemy check is
    // called directly.
    MutableSet(bad, 1)->next = bad.Record()->sets.Get()[1];
    EXPECT_FALSE(ObjectDefinition_Check(bad.Definition(), bad.Size(), &why));
    EXPECT_EQ(why, "enemy data: component set chain loops");
    // Without the magic the data is birth's to refuse.
    bad.Record()->magic = 0;
    // The loop is still in the data and only the magic has changed, so passing shows that the
    // magic is looked at before any set is followed.
    EXPECT_TRUE(ObjectDefinition_Check(bad.Definition(), bad.Size(), &why)) << why;
    ObjectDefinition_SetClassDataCheck(nullptr);
}

}  // namespace

TEST(EnemyObjectCheck, InvestigateSearchAndSidestepReferencesMustLieInside) {
    // The demo data's investigate tuning, a zeroed search tuning and a
    // sidestep, each then pointed past the section's end.
    datagen::EnemyDataSpec data = datagen::DemoEnemyData();
    // Zeroed records have no references set, and the first case, which damages nothing, shows that
    // such references are accepted.
    data.sets[0].otherSlots[kEnemySlotSearch] = std::vector<uint8_t>(sizeof(EnemySearchTuning), 0);
    data.sets[0].otherSlots[kEnemySlotSidestep] = std::vector<uint8_t>(sizeof(EnemySidestepComponent), 0);
    struct Case {
        uint32_t slot;
        // The component comes as an untyped pointer because the cases cover three record types.
        // Each function casts it to the type that belongs to the slot in its own entry, so the two
        // must be changed together.
        void (*damage)(EnemyTestObject&, void*);
        const char* reason;
    };
    const Case cases[] = {
        {kEnemySlotInvestigateBehavior, [](EnemyTestObject&, void*) {}, ""},
        {kEnemySlotInvestigateBehavior,
         [](EnemyTestObject& o, void* c) {
             static_cast<EnemyInvestigateTuning*>(c)->walkMoveDef = qel::Ref32<const void>::FromOffset(NearEnd<void>(o).Offset());
         },
         "movement definition outside the object"},
        {kEnemySlotInvestigateBehavior,
         [](EnemyTestObject& o, void* c) {
             static_cast<EnemyInvestigateTuning*>(c)->hitFilter =
                 qel::Ref32<const EnemyHitFilter>::FromOffset(NearEnd<void>(o).Offset());
         },
         "hit filter outside the object"},
        {kEnemySlotSearch,
         [](EnemyTestObject& o, void* c) {
             static_cast<EnemySearchTuning*>(c)->idle =
                 qel::Ref32<const EnemySearchIdleRecord>::FromOffset(NearEnd<void>(o).Offset());
         },
         "search record outside the object"},
        {kEnemySlotSidestep,
         [](EnemyTestObject& o, void* c) {
             static_cast<EnemySidestepComponent*>(c)->moveDef = qel::Ref32<const void>::FromOffset(NearEnd<void>(o).Offset());
         },
         "movement definition outside the object"},
    };
    for (const Case& c : cases) {
        EnemyTestObject object{data};
        void* component = const_cast<void*>(ENEMY_FindComponent(object.Set(0), c.slot));
        // Ends the test when the data lacks the slot, as the damage functions write through this
        // pointer without testing it.
        ASSERT_NE(component, nullptr) << c.slot;
        c.damage(object, component);
        std::string why;
        const bool ok = ENEMY_CheckObjectData(object.Record(), object.Bytes(), object.Size(), &why);
        EXPECT_EQ(ok ? "" : why, c.reason) << c.slot;
    }
}
