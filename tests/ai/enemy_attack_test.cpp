// The attack records and helpers on a small enemy whose data holds one melee
// and one ranged attack (written by the object-data writer and named by its
// patrol tuning), striking a target instance that has a health component.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "ai/behavior/enemy_behavior_patrol_attack.h"
#include "ai/behavior/enemy_patrol_helpers.h"
#include "ai/enemy_body_fixture.h"
#include "ai/enemy_object_check.h"
#include "ai/state/enemy_attack_family.h"
#include "ai/state/enemy_combat_helpers.h"
#include "ai/state/enemy_state_melee_windup.h"
#include "core/math/scalar.h"
#include "game/combat/health_component.h"
#include "game/combat/instance_health.h"
#include "instance/record/instance_pool.h"

namespace {

using namespace enemy_body;

// Victims start at 100 health, so one melee contact leaves 90, and one with a damage scale of 2
// leaves 80.
constexpr float kMeleeDamage = 10.0f;
constexpr float kRangedDamage = 4.0f;
// In front of the enemy (it faces -y): 50 to 400 away, any height band of
// +-200, within 60 degrees either side.
constexpr AttackArc kFrontArc{50, 400, 200, -200, -60, 60};

// Builds one object with two attacks that refer to each other by their index in data.attacks:
// melee is 0 and ranged is 1. The order of that list must match the follow-up and the patrol
// indices set here.
datagen::ObjectDefinitionSpec AttackDefinition() {
    datagen::ObjectDefinitionSpec spec = BodyDefinition({Entry(kLoop, 1, -1)});
    datagen::EnemyDataSpec& data = *spec.enemyData;
    datagen::EnemyAttackSpec melee;
    melee.definition = datagen::MakeEnemyAttackDef(kAttackKindMelee, kMeleeDamage, 3, kFrontArc);
    // The three normal delays are for the first stance, the time shared by all slots, and the
    // second stance. All differ, so a mixed-up delay shows in the cooldown test.
    melee.definition.cooldowns[0] = 30;
    melee.definition.cooldowns[1] = 5;
    melee.definition.cooldowns[2] = 60;
    // Only the first delay gets an alternate, so the other two must fall back to their normal
    // values.
    melee.definition.alternateCooldowns[0] = 90;
    melee.definition.slotHoldTime = 20.0f;
    melee.primitives = {2};
    melee.geometries = {0};
    // Only follow-up position 1 is filled, with attack 1, the ranged one. Position 0 stays empty
    // and must read back as null.
    melee.rangedFollowUps[1] = 1;
    datagen::EnemyAttackSpec ranged;
    ranged.definition = datagen::MakeEnemyAttackDef(kAttackKindRanged, kRangedDamage, 5, kFrontArc);
    // The finish time makes the end of the ranged attack go to FinishAttack, while the melee
    // attack, which has none, chains its follow-up.
    ranged.definition.finishDuration = 10;
    data.attacks = {melee, ranged};
    datagen::EnemyComponentSetSpec& set = data.sets[0];
    // The patrol tuning's kind 2 names the ranged attack and kind 3 the melee one. The fixture
    // finds both definitions through these two entries.
    set.patrol->attackKind2 = 1;
    set.patrol->attackKind3 = 0;
    return spec;
}

class AttackTest : public BodyTest {
protected:
    AttackTest() : attackObject(AttackDefinition()) {
        // The enemy was built by the base fixture on another object. Its selector must point at
        // this object's set before FindPatrolTuning is called, or the tuning found would not name
        // these attacks.
        block().selector.current = attackObject.Set(0);
        const PatrolTuning* tuning = FindPatrolTuning(enemy.instance);
        // Both pointers lead into the object's own data and stay valid only as long as
        // attackObject does.
        melee = static_cast<const EnemyAttackDef*>(tuning->attackKind3.Get());
        ranged = static_cast<const EnemyAttackDef*>(tuning->attackKind2.Get());
        // The enemy faces -y, so both victims stand in front of it and inside kFrontArc, at
        // distances 200 and 250.
        target = NewVictim(qel::Vector3(0.0f, -200.0f, 0.0f));
        other = NewVictim(qel::Vector3(0.0f, -250.0f, 0.0f));
        block().targeting.current.SetInstance(target, 100.0f);
    }
    // The targeting lets go of the target before the victims lose their health components.
    ~AttackTest() override {
        block().targeting.current.Reset();
        INSTANCE_DestroyHealthComponent(target);
        INSTANCE_DestroyHealthComponent(other);
    }
    // Victims are bare instances with a position and a health component; no enemy data is attached
    // to them.
    static Instance* NewVictim(const qel::Vector3& at) {
        Instance* victim = INSTANCE_Alloc();
        victim->position = at;
        INSTANCE_CreateHealthComponentWith(victim, 100, 100);
        return victim;
    }
    // A fresh component at full health, so repeats the component itself
    // would suppress show as damage.
    static int32_t Health(Instance* victim) { return victim->health->m_health; }
    static void Heal(Instance* victim) { INSTANCE_CreateHealthComponentWith(victim, 100, 100); }
    // The record is zeroed apart from its definition, so no hit is remembered and no flag is set.
    EnemyAttackData Data(const EnemyAttackDef* definition) {
        EnemyAttackData data{};
        data.definition = definition;
        return data;
    }

    EnemyTestObject attackObject;
    const EnemyAttackDef* melee = nullptr;
    const EnemyAttackDef* ranged = nullptr;
    Instance* target = nullptr;
    Instance* other = nullptr;
};

TEST_F(AttackTest, DefinitionsAreReadInPlaceWithTheirListsAndFollowUps) {
    ASSERT_NE(melee, nullptr);
    ASSERT_NE(ranged, nullptr);
    EXPECT_EQ(melee->kind, kAttackKindMelee);
    EXPECT_EQ(ranged->kind, kAttackKindRanged);
    ASSERT_EQ(melee->primitiveCount, 1u);
    EXPECT_EQ(melee->primitives.Get()[0], 2);
    // A follow-up that the spec leaves out is written as a null reference, which is how code tells
    // that there is nothing to chain.
    EXPECT_TRUE(melee->rangedFollowUps[0].IsNull());
    EXPECT_EQ(melee->rangedFollowUps[1].Get(), ranged);
    EXPECT_TRUE(ranged->meleeFollowUp.IsNull());
}

TEST_F(AttackTest, AContactDamagesTheTargetUntilItIsHitAndAnyOtherInstanceOnce) {
    EnemyAttackData data = Data(melee);
    EXPECT_EQ(ENEMY_ApplyAttackHit(enemy.instance, target, data, 1.0f), target);
    EXPECT_EQ(Health(target), 90);
    // The two flags are bits 0 and 2, together 0x5. Hitting the target thus also selects the
    // alternate cooldowns.
    EXPECT_EQ(data.flags & (EnemyAttackData::kFlagTargetHit | EnemyAttackData::kFlagAlternateCooldowns), 0x5);
    Heal(target);
    ENEMY_ApplyAttackHit(enemy.instance, target, data, 1.0f);
    EXPECT_EQ(Health(target), 100) << "the target is hit once while the flag stays";

    // The target is guarded by its flag, while any other instance is guarded by the hit list. This
    // contact is the first for the other victim: 10 * 2 = 20 damage.
    ENEMY_ApplyAttackHit(enemy.instance, other, data, 2.0f);
    EXPECT_EQ(Health(other), 80) << "scaled by the target's damage scale";
    Heal(other);
    ENEMY_ApplyAttackHit(enemy.instance, other, data, 1.0f);
    EXPECT_EQ(Health(other), 100) << "an instance already on the hit list";
    EXPECT_TRUE(data.HasHit(other));

    // A melee swing clears the target-hit flag: the target is hit again.
    data.flags = 0;
    ENEMY_ApplyAttackHit(enemy.instance, target, data, 1.0f);
    EXPECT_EQ(Health(target), 90);
}

TEST_F(AttackTest, AHarmlessAttackDealsNothingAndAFullHitListCountsNoMore) {
    // A copy is changed, so the definition inside the object's data stays as written.
    EnemyAttackDef harmless = *melee;
    harmless.kind = kAttackKindHarmless;
    EnemyAttackData data = Data(&harmless);
    ENEMY_ApplyAttackHit(enemy.instance, target, data, 1.0f);
    ENEMY_ApplyAttackHit(enemy.instance, other, data, 1.0f);
    EXPECT_EQ(Health(target), 100);
    EXPECT_EQ(Health(other), 100);
    // A harmless contact does not count as a hit either, so it leaves the alternate cooldowns
    // unselected.
    EXPECT_EQ(data.flags, 0);

    EnemyAttackData full = Data(melee);
    // Fills every place with fresh instances, so the other victim is not on the list and has no
    // room to be added.
    for (int32_t i = 0; i < EnemyAttackData::kHitListCapacity; ++i) ASSERT_TRUE(full.AddHit(INSTANCE_Alloc()));
    // An instance that cannot be remembered is not damaged, since otherwise it could be hit again
    // by every further contact.
    ENEMY_ApplyAttackHit(enemy.instance, other, full, 1.0f);
    EXPECT_EQ(Health(other), 100);
    ENEMY_ApplyAttackHit(enemy.instance, target, full, 1.0f);
    EXPECT_EQ(Health(target), 90) << "the target needs no room on the list";
}

// A hold time of zero keeps the record's own mode 1 and delay 100. A negative one gives mode 2
// without expiry, and a positive one gives mode 2 with a delay in thousandths: 0.25 becomes 250.
TEST_F(AttackTest, HoldTimeDecidesTheDamageModeAndItsRepeatDelay) {
    struct Case {
        float hold;
        int32_t mode;
        int32_t expiryAfter;   // -1: never
    } cases[] = {
        {0.0f, 1, 100},     // the record's own mode and delay
        {-1.0f, 2, -1},
        {0.25f, 2, 250},
        {1.0e-8f, 1, 100},  // below the threshold counts as none
    };
    for (const Case& c : cases) {
        // A fresh component has no damage records, so the single record counted below comes from
        // this case.
        Heal(target);
        ENEMY_DealDamage(enemy.instance, target, 5.0f, 7, 0.0f, qel::Vector3(), c.hold, false);
        ASSERT_EQ(target->health->Damages().Count(), 1) << c.hold;
        const qel::DamageRecord& record = target->health->Damages()[0];
        EXPECT_EQ(record.mode, c.mode) << c.hold;
        if (c.expiryAfter < 0)
            EXPECT_EQ(record.expiry, -1) << c.hold;
        else
            EXPECT_EQ(record.expiry - static_cast<int32_t>(record.timeApplied), c.expiryAfter) << c.hold;
    }
}

// NaN, negative and zero amounts deal nothing. Huge and infinite ones are held to what an integer
// can carry and still kill. Fractions are cut off: 2.9 deals 2 and leaves 98.
TEST_F(AttackTest, AmountsFromDataAreHeldInsideTheIntegerRange) {
    struct Case {
        float amount;
        int32_t health;
    } cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), 100},
        {-3.0f, 100},
        {0.0f, 100},
        {1.0e20f, 0},
        {std::numeric_limits<float>::infinity(), 0},
        {2.9f, 98},
    };
    for (const Case& c : cases) {
        Heal(target);
        ENEMY_DealDamage(enemy.instance, target, c.amount, 7, 0.0f, qel::Vector3(), 0.0f, false);
        // Health may end below zero after a huge amount, so it is compared from zero upwards.
        EXPECT_EQ(std::max(Health(target), 0), c.health) << c.amount;
    }
}

TEST_F(AttackTest, CooldownsFillTheSlotsTableAndTheSharedTime) {
    // Taken once, so that all expected times count from the same moment as the cooldowns do.
    const GameTime now = g_enemyTime;
    auto after = [&](float units) {
        GameTime t = now;
        t.Add(units);
        return t;
    };
    // Slot 128 lies past the table: only the shared time moves.
    const EnemyCombat::AttackCooldown before = block().combat.cooldowns[EnemyCombat::kAttackSlots - 1];
    // The delays come in pairs of normal and alternate value, and -1 as the alternate means that
    // there is none. The last slot is compared before and after to show that a slot past the table
    // does not spill into it.
    ENEMY_ApplyAttackCooldowns(enemy.instance, 128, false, 30, -1, 5, -1, 60, -1);
    EXPECT_EQ(block().combat.nextAttackTime, after(5.0f));
    EXPECT_EQ(block().combat.cooldowns[EnemyCombat::kAttackSlots - 1].firstReady, before.firstReady);
    // A slot without an entry of its own answers with the shared time, here 5 units from now.
    EXPECT_EQ(EnemyCombat_GetAttackCooldown(enemy.instance, 128), after(5.0f));

    // The alternates replace what they give; -1 keeps the normal value.
    EnemyAttackData data = Data(melee);
    // An ordinary slot inside the table, so its own entry is filled this time.
    data.attackSlot = 61;
    data.flags = EnemyAttackData::kFlagAlternateCooldowns;
    ENEMY_ApplyAttackDataCooldowns(enemy.instance, data);
    // The alternate 90 replaces the normal 30. The second stance has no alternate and keeps its
    // 60.
    EXPECT_EQ(block().combat.cooldowns[61].firstReady, after(90.0f));
    EXPECT_EQ(block().combat.cooldowns[61].secondReady, after(60.0f));
    EXPECT_EQ(EnemyCombat_GetAttackCooldown(enemy.instance, 61), after(90.0f));
    // The stance flag picks which of the slot's two times is reported: 90 before it is set and 60
    // after.
    block().flags.Set(kEnemyFlagSecondStance);
    EXPECT_EQ(EnemyCombat_GetAttackCooldown(enemy.instance, 61), after(60.0f));
    block().flags.Clear(kEnemyFlagSecondStance);

    // A negative second delay readies the second stance with the first.
    block().combat.SetAttackCooldown(3, now, 12.0f, -1.0f);
    EXPECT_EQ(block().combat.cooldowns[3].secondReady, after(12.0f));
}

TEST(AttackArcTest, TheArcBoundsDistanceHeightAndHeading) {
    // Arc angles are whole degrees while ArcRangeTest takes the heading in radians, so the cases
    // are written in degrees and converted at the call.
    constexpr float kDeg = 0.01745329238474369f;
    // The arc's numbers are minimum and maximum distance, upper and lower height, then minimum and
    // maximum angle. If the minimum angle is above the maximum, the arc runs across 180 degrees:
    // 170 to -170 holds 180 and -175 but not 0.
    struct Case {
        AttackArc arc;
        float d, h, headingDeg;
        bool inside;
    } cases[] = {
        {{0, 100, 50, -50, -45, 45}, 50.0f, 0.0f, 0.0f, true},
        {{0, 100, 50, -50, -45, 45}, 100.0f, 0.0f, 0.0f, false},   // bounds are strict
        {{0, 100, 50, -50, -45, 45}, 50.0f, 50.0f, 0.0f, false},
        {{0, 100, 50, -50, -45, 45}, 50.0f, 0.0f, 50.0f, false},
        {{0, 100, 50, -50, 30, 30}, 50.0f, 0.0f, 30.0f, false},     // equal angles contain nothing
        {{0, 100, 50, -50, 30, 30}, 50.0f, 0.0f, 0.0f, false},
        {{0, 100, 50, -50, 170, -170}, 50.0f, 0.0f, 180.0f, true},  // wrap-around arc
        {{0, 100, 50, -50, 170, -170}, 50.0f, 0.0f, -175.0f, true},
        {{0, 100, 50, -50, 170, -170}, 50.0f, 0.0f, 0.0f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ArcRangeTest(c.arc, c.d, c.h, c.headingDeg * kDeg), c.inside)
            << c.arc.minAngle << ".." << c.arc.maxAngle << " at " << c.headingDeg;
}

TEST(AttackArcTest, TheTargetIsSeenInTheAttackersFrame) {
    // Facing -y, a point ahead lies at heading 0; turned a quarter to the
    // left (yaw +90 degrees faces +x), the same point lies to its right.
    const AttackArc front{0, 500, 100, -100, -30, 30};
    // Left as constructed, the matrix stands for an unturned attacker, which faces -y.
    qel::Matrix4 facing;
    const qel::Vector3 ahead(0.0f, -200.0f, 0.0f);
    EXPECT_TRUE(IsTargetInArc(qel::Vector3(), facing, ahead, front));
    EXPECT_FALSE(IsTargetInArc(qel::Vector3(), facing, qel::Vector3(0.0f, 200.0f, 0.0f), front));
    qel::Matrix4 turned;
    // The second row becomes (-1, 0), so the forward direction, which is minus that row, points
    // along +x. The old point ahead is now 90 degrees off, well outside the 30 allowed, and (200,
    // 0, 0) takes its place.
    turned.m[0][0] = 0.0f;
    turned.m[0][1] = 1.0f;
    turned.m[1][0] = -1.0f;
    turned.m[1][1] = 0.0f;
    EXPECT_FALSE(IsTargetInArc(qel::Vector3(), turned, ahead, front));
    EXPECT_TRUE(IsTargetInArc(qel::Vector3(), turned, qel::Vector3(200.0f, 0.0f, 0.0f), front));
}

TEST_F(AttackTest, TheArcHitStrikesTheTargetOnlyInsideTheArc) {
    EnemyAttackData data = Data(melee);
    target->position = qel::Vector3(0.0f, 200.0f, 0.0f);   // behind
    // A miss must leave the record as it was. The same record is used again below, and a
    // target-hit flag set here would block that second strike.
    ENEMY_HitTargetIfInArc(enemy.instance, data);
    EXPECT_EQ(Health(target), 100);
    target->position = qel::Vector3(0.0f, -200.0f, 0.0f);
    ENEMY_HitTargetIfInArc(enemy.instance, data);
    EXPECT_EQ(Health(target), 90);
}

TEST_F(AttackTest, TheAttackFamilyKeepsItsRecordAcrossItsStates) {
    // Attack fresh from Idle starts from a zeroed record that its payload
    // fills.
    ASSERT_TRUE(Request("Idle"));
    // A request only marks a pending state and Apply carries out the switch, so the current state
    // is checked after Apply.
    Apply();
    EnemyAttackSwitchData payload;
    payload.definition = ranged;
    payload.attackSlot = 7;
    ASSERT_TRUE(RequestWith("Attack", payload));
    Apply();
    ASSERT_TRUE(ENEMY_IsInState(enemy.instance, "Attack"));
    // The record lives in the machine's storage for layer 0, and the states of the attack family
    // share its layout.
    auto* data = static_cast<EnemyAttackData*>(Machine().GetData(0));
    EXPECT_EQ(data->definition, ranged);
    EXPECT_EQ(data->attackSlot, 7);
    EXPECT_EQ(data->hitCount, 0);
    EXPECT_EQ(data->flags, EnemyAttackData::kFlagTrackOption) << "the payload's default track option";
    // The payload stays readable after the switch, so its fields can be compared with what was
    // sent.
    const auto* stored = static_cast<const EnemyAttackSwitchData*>(Machine().payload[0].Data());
    EXPECT_EQ(stored->definition, ranged);
    EXPECT_EQ(stored->attackSlot, 7);

    // What the attack leaves stays for Fire.
    data->AddHit(other);
    ASSERT_TRUE(Request("Fire"));
    Apply();
    ASSERT_TRUE(ENEMY_IsInState(enemy.instance, "Fire"));
    // Fetched again after the switch. The victim added during Attack is still on the list, so
    // going to Fire did not clear the record.
    data = static_cast<EnemyAttackData*>(Machine().GetData(0));
    EXPECT_EQ(data->definition, ranged);
    EXPECT_TRUE(data->HasHit(other));

    // Built from a shorter record, the payload keeps its defaults for the
    // rest (the machine itself refuses short requests).
    payload.marker = 4;
    payload.trackOption = 0;
    // The stated size of 8 bytes covers the definition only. Slot 7, marker 4 and track option 0
    // lie beyond it, so the buffer shows the defaults instead: slot 0, no marker and track option
    // 1.
    const EnemyStateSwitchRequest shortRequest{&payload, EnemyAttackSwitchData::kTypeName, 8};
    EnemyStateSwitchBuffer buffer;
    EnemyState_MeleeWindup::s_state.ConstructSwitchData(buffer, shortRequest);
    EXPECT_STREQ(buffer.tag, EnemyAttackSwitchData::kTypeName);
    stored = static_cast<const EnemyAttackSwitchData*>(buffer.Data());
    EXPECT_EQ(stored->definition, ranged);
    EXPECT_EQ(stored->marker, EnemyAttackSwitchData::kNoMarker);
    EXPECT_EQ(stored->trackOption, 1);
    EXPECT_EQ(stored->attackSlot, 0);
}

TEST_F(AttackTest, TheStrikingStatesTakeTheContactMessage) {
    EnemyAttackSwitchData payload;
    payload.definition = melee;
    ASSERT_TRUE(RequestWith("MeleeAttack", payload));
    Apply();
    // The contact takes its damage from the state's record and not from the payload, so the
    // definition is set there directly.
    static_cast<EnemyAttackData*>(Machine().GetData(0))->definition = melee;
    // The message carries the struck instance as its data word. The result is true because the
    // state handled it.
    EXPECT_TRUE(Message(kEnemyMessageAttackContact, reinterpret_cast<uintptr_t>(target)));
    EXPECT_EQ(Health(target), 90);
    // The two volume messages are checked only for being handled; neither deals damage here.
    EXPECT_TRUE(Message(kEnemyMessageAttackVolumesOn));
    EXPECT_TRUE(Message(kEnemyMessageAttackVolumesOff));
}

// True means that a follow-up was chained. False covers the other endings, including the one that
// requests FinishAttack, so a false result does not mean that no state is pending.
TEST_F(AttackTest, AFinishedAttackChainsItsFollowUpOrFinishes) {
    EnemyAttackData data = Data(melee);
    data.attackSlot = 61;
    EXPECT_TRUE(ENEMY_EndAttack(enemy.instance, data));
    ASSERT_NE(Machine().pending[0], nullptr);
    EXPECT_STREQ(Machine().pending[0]->name, "Attack");
    const auto* payload = static_cast<const EnemyAttackSwitchData*>(Machine().payload[0].Data());
    EXPECT_EQ(payload->definition, ranged);
    // The follow-up is given the slot of the attack it continues, 61, so its cooldowns go to the
    // same entry.
    EXPECT_EQ(payload->attackSlot, 61);
    EXPECT_EQ(payload->marker, EnemyAttackSwitchData::kNoMarker);
    // Apply uses up the pending state, so the next check sees only what the next call requests.
    Apply();

    // The ranged attack has a finish time: it finishes instead.
    EnemyAttackData finishing = Data(ranged);
    EXPECT_FALSE(ENEMY_EndAttack(enemy.instance, finishing));
    ASSERT_NE(Machine().pending[0], nullptr);
    EXPECT_STREQ(Machine().pending[0]->name, "FinishAttack");
    Apply();

    // Without a valid target nothing is chained.
    block().targeting.current.Reset();
    // This record holds the melee attack, which does have a follow-up, so the missing target is
    // the only reason for the refusal.
    EXPECT_FALSE(ENEMY_ChainFollowUpAttack(enemy.instance, data));
}

TEST_F(AttackTest, PatrolAttackStrikesFromAnAttackWaypointInRange) {
    PatrolWaypoint point;
    point.position = qel::Vector3();
    // The waypoint lies at the origin, and SelectPoint makes it the current one, whose move kind
    // decides the attack.
    block().patrolPath.AddWaypoint(point);
    block().patrolPath.SelectPoint(0);
    EnemyBehavior_PatrolAttack behavior;
    // Entry needs three things together: a waypoint of kind 2 or 3, the target inside that
    // attack's arc, and a stamp that has passed. Each refusing case breaks just one of them.
    struct Case {
        int8_t kind;
        float targetY;
        float stampUnits;   // the kind-0 stamp from now
        bool enters;
    } cases[] = {
        {3, -200.0f, -1.0f, true},  {2, -200.0f, -1.0f, true},
        {4, -200.0f, -1.0f, false},  // a plain waypoint
        {3, 200.0f, -1.0f, false},   // behind the enemy
        {3, -200.0f, 5.0f, false},   // the attack timing has not passed
    };
    for (const Case& c : cases) {
        block().patrolPath.waypointMoveKinds[0] = c.kind;
        target->position = qel::Vector3(0.0f, c.targetY, 0.0f);
        // The stamp is set to the present time for each case before the offset is added, since Add
        // would otherwise pile the offsets up.
        block().combat.kindStamps[0][0] = g_enemyTime;
        block().combat.kindStamps[0][0].Add(c.stampUnits);
        EXPECT_EQ(behavior.CanEnter(enemy.instance), c.enters) << int(c.kind) << " " << c.targetY;
    }
    // Kind 3 names the melee record, which starts with the windup.
    block().patrolPath.waypointMoveKinds[0] = 3;
    // CanEnter is not asked first. The last case left the stamp 5 units ahead, and Enter still
    // requests its state, so the conditions are checked by CanEnter alone.
    behavior.Enter(enemy.instance);
    ASSERT_NE(Machine().pending[0], nullptr);
    EXPECT_STREQ(Machine().pending[0]->name, "MeleeWindup");
    EXPECT_EQ(static_cast<const EnemyAttackSwitchData*>(Machine().payload[0].Data())->definition, melee);
    Apply();
    // Kind 2 names the ranged record, which has no windup and goes straight to Attack.
    block().patrolPath.waypointMoveKinds[0] = 2;
    behavior.Enter(enemy.instance);
    ASSERT_NE(Machine().pending[0], nullptr);
    EXPECT_STREQ(Machine().pending[0]->name, "Attack");
    Apply();
}

TEST(AttackGeometryTest, TheTurnAimsAtTheMiddleOfItsRange) {
    constexpr float kPi = 3.14159265f;
    // When the start lies above the end, the range runs upwards through 180 degrees. From -90 to
    // -170 it goes up to 190, so its middle is 50 degrees, or 0.8726646 radians; from 170 to -170
    // the middle is 180.
    struct Case {
        int16_t from, to;
        float middle;
    } cases[] = {{-30, 30, 0.0f}, {0, 90, kPi / 4.0f}, {170, -170, kPi}, {-90, -170, 0.8726646f}};
    for (const Case& c : cases) {
        EnemyAttackDef def{};
        def.turnAngleMin = c.from;
        def.turnAngleMax = c.to;
        const float got = ArcMiddleAngle(&def);
        // The difference is wrapped before it is compared, because pi and -pi are the same
        // direction and either may come back.
        EXPECT_NEAR(std::fabs(qel::AngleWrapPi(got - c.middle)), 0.0f, 1e-5f) << c.from << ".." << c.to;
    }
}

TEST(AttackGeometryTest, FractionsOfAWindowAreClampedAndAnEmptyWindowSteps) {
    const GameTime start{0, 100};
    const GameTime end{0, 110};
    // A GameTime is written as its fractional part, then its whole part, with 1 << 20 fractions to
    // one unit. So 1 << 19 is half a unit, and half a unit into a window of 10 gives 0.05. With
    // start equal to end there is nothing to divide by, so the result is 0 before that time and 1
    // from it on.
    struct Case {
        GameTime now;
        GameTime from, to;
        float fraction;
    } cases[] = {
        {{0, 105}, start, end, 0.5f},  {{0, 90}, start, end, 0.0f},   {{0, 120}, start, end, 1.0f},
        {{1u << 19, 100}, start, end, 0.05f},
        {{0, 99}, start, start, 0.0f}, {{0, 100}, start, start, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(GameTime::Fraction(c.now, c.from, c.to), c.fraction, 1e-6f) << c.now.whole;
}

TEST(AttackGeometryTest, AConeDirectionStaysWithinItsAngle) {
    const qel::Vector3 forward(0.0f, -1.0f, 0.0f);
    for (float angle : {0.0f, 5.0f, 30.0f}) {
        // The direction is random, so each angle is sampled twenty times. The angle is the
        // greatest distance from the forward direction, not the full width of the cone.
        for (int i = 0; i < 20; ++i) {
            const qel::Vector3 d = RandomDirectionInCone(forward, angle);
            EXPECT_NEAR(qel::Vector3Length(d), 1.0f, 1e-4f);
            // Rounding can push the dot product slightly above 1, where acos gives NaN, so it is
            // capped first. The factor turns radians into degrees.
            const float apart = std::acos(std::min(1.0f, qel::Vector3Dot(d, forward))) * 57.29578f;
            EXPECT_LE(apart, angle + 0.01f) << angle;
        }
    }
}

TEST_F(AttackTest, TheScootStepsShortOfThePointAtMostItsSpeed) {
    // The step is the smaller of speed times interval and the distance left before the stop
    // distance. With speed 10 and stop 95, only 100 - 95 = 5 remains, so the enemy ends at -5.
    struct Case {
        float interval, speed, stop;
        float endY;   // the enemy starts at 0 and the point lies at -100
    } cases[] = {
        {1.0f, 10.0f, 0.0f, -10.0f},   // limited by the speed
        {1.0f, 10.0f, 95.0f, -5.0f},   // the rest is shorter than a step
        {1.0f, 10.0f, 100.0f, 0.0f},   // not beyond the stop distance
        {0.0f, 10.0f, 0.0f, 0.0f},     // no update interval
    };
    for (const Case& c : cases) {
        // Each case starts again from the origin, since the call moves the enemy itself.
        enemy.instance->position = qel::Vector3();
        Machine().updateInterval = c.interval;
        ENEMY_ScootTowardPoint(enemy.instance, qel::Vector3(0.0f, -100.0f, 0.0f), c.speed, c.stop);
        EXPECT_NEAR(enemy.instance->position.y, c.endY, 1e-3f) << c.speed << " " << c.stop;
    }
}

// ---- the load check ----

TEST(AttackDataCheckTest, VolumeListsAndFollowUpsMustLieInsideTheObject) {
    // A follow-up offset from the object's start (0: as written).
    struct Case {
        const char* name;
        // Changes the attack's spec before the object is written, so the bad count becomes part of
        // the object's bytes.
        void (*spoil)(datagen::EnemyAttackSpec& melee);
        int64_t followUpFromEnd;   // 0: as written; else the object's size less this
        const char* reason;        // null: accepted
    } cases[] = {
        {"as written", nullptr, 0, nullptr},
        {"primitive count past the end", [](datagen::EnemyAttackSpec& a) { a.primitiveCount = 100000; }, 0,
         "attack volume list outside the object"},
        {"geometry count without a list",
         [](datagen::EnemyAttackSpec& a) {
             // The list is emptied but a count of 2 is still claimed, so the check meets a count
             // with no list behind it.
             a.geometries.clear();
             a.geometryCount = 2;
         },
         0, "attack volume list missing"},
        {"follow-up whose end lies past the object", nullptr, 100, "attack definition outside the object"},
        {"follow-up past the object", nullptr, -4, "attack definition outside the object"},
    };
    for (const Case& c : cases) {
        datagen::ObjectDefinitionSpec spec = AttackDefinition();
        // The first attack is the melee one, the same definition that kind 3 of the patrol tuning
        // leads to.
        if (c.spoil != nullptr) c.spoil(spec.enemyData->attacks[0]);
        EnemyTestObject object(spec);
        const auto* tuning = static_cast<const PatrolTuning*>(object.Set(0)->Slot(kEnemySlotPatrol));
        auto* melee = const_cast<EnemyAttackDef*>(static_cast<const EnemyAttackDef*>(tuning->attackKind3.Get()));
        if (c.followUpFromEnd != 0) {
            // A distance of 100 places the follow-up inside the object but too close to its end
            // for a whole definition. A distance of -4 places its start 4 bytes past the end. Both
            // must be refused, so checking the start alone is not enough.
            const int64_t offset = int64_t{qel::ArenaOffsetOf(object.Bytes())} + object.Size() - c.followUpFromEnd;
            // References are offsets from the arena's start and not from the object's, hence the
            // object's own offset in the sum. The mask rounds down to a multiple of 4 to keep the
            // definition aligned.
            melee->meleeFollowUp = qel::Ref32<const EnemyAttackDef>::FromOffset(static_cast<uint32_t>(offset & ~3));
        }
        std::string why;
        // The follow-up was changed in the finished object, so the check runs on the bytes as they
        // now stand.
        const bool ok = ENEMY_CheckObjectData(object.Record(), object.Bytes(), object.Size(), &why);
        EXPECT_EQ(ok, c.reason == nullptr) << c.name << ": " << why;
        if (c.reason != nullptr) EXPECT_EQ(why, c.reason) << c.name;
    }
}

}  // namespace
