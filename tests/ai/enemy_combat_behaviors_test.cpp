// The combat branch of the enemy's tree and the attack choices it keeps: a
// small enemy with melee and ranged attack lists and close-combat timing,
// fighting a player target that offers target and combat slots and that the
// enemy senses, driven directly.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <map>
#include <vector>

#include "ai/behavior/enemy_attack_queries.h"
#include "ai/behavior/enemy_attack_request.h"
#include "ai/behavior/enemy_behavior_at_cover.h"
#include "ai/behavior/enemy_behavior_attack.h"
#include "ai/behavior/enemy_behavior_close.h"
#include "ai/behavior/enemy_behavior_close_combat.h"
#include "ai/behavior/enemy_behavior_combat.h"
#include "ai/behavior/enemy_behavior_idle.h"
#include "ai/behavior/enemy_behavior_ranged_combat.h"
#include "ai/behavior/enemy_behavior_reload.h"
#include "ai/enemy_body_fixture.h"
#include "ai/enemy_object_check.h"
#include "ai/enemy_operations.h"
#include "ai/enemy_senses.h"
#include "ai/enemy_targeting.h"
#include "ai/target_slot_manager.h"
#include "core/math/random.h"
#include "support/nav_kit_fixture.h"

namespace {

using namespace enemy_body;
using qel::Vector3;

// A melee attack anyone may make standing upright at a still target.
EnemyAttackDef Melee(int32_t weight) {
    // Zeroing the record leaves its flags at 0, so no flag rule can refuse the attack until a test
    // sets one.
    EnemyAttackDef def{};
    def.kind = kAttackKindMelee;
    def.weight = weight;
    def.tiltMin = 0.0f;
    def.tiltMax = 180.0f;
    // The four numbers are two bands of a lower and an upper bound, at indices 0 and 1 and at 2
    // and 3. Both become 0 to 1, so a target with speed 0 fits whichever band is consulted.
    for (int i = 0; i < 4; i += 2) {
        def.speedBands[i] = 0.0f;
        def.speedBands[i + 1] = 1.0f;
    }
    def.wrestleAnim = kNone;   // no marker list
    def.reloadAnim = kNone;
    def.slotClass = 1;
    // The second number is the reach, the one that Ranged replaces. At 1000 it covers the
    // fixture's player, who stands 500 ahead.
    def.arc = AttackArc{0, 1000, 1000, -1000, -90, 90};
    return def;
}

// A ranged attack position whose firing arc reaches `maxDistance` ahead.
EnemyAttackDef Ranged(int32_t weight, int16_t maxDistance) {
    // Starting from the melee record keeps the speed bands, tilt range and slot class the same, so
    // the kind and the reach are what sets a ranged entry apart.
    EnemyAttackDef def = Melee(weight);
    def.kind = kAttackKindRanged;
    def.arc = AttackArc{0, maxDistance, 1000, -1000, -90, 90};
    return def;
}

// The choices a fixture can make before its object data is built. The default weights add up to
// 40, and the middle entry with weight 0 can never be drawn, which lets a test see that the walk
// steps over it.
struct CombatSetup {
    std::vector<int32_t> meleeWeights{10, 0, 30};
    std::vector<EnemyAttackDef> ranged;
    bool attackTiming = true;
    // Zero chances and an empty delay range: by default the roll never succeeds and leaving the
    // branch causes no wait. A test that needs other chances writes them into the built object.
    EnemyCloseCombatEntry entry{{0, 0}, 0, 0, 0, 1};
    // Equal ends make the drawn delay certain, so tests can compare it with 5.
    EnemyDelayRange delay{5, 5};
    bool reload = false;
    bool sidestep = false;
};

// Attack records go into one shared list and the component set refers to them by index, melee
// entries first and ranged ones after them. Optional parts that the setup turns off are left out
// altogether, so that tests can reach the fallbacks for missing data.
datagen::ObjectDefinitionSpec CombatDefinition(const CombatSetup& setup) {
    datagen::ObjectDefinitionSpec spec = BodyDefinition({Entry(kLoop, 1, -1)});
    datagen::EnemyDataSpec& data = *spec.enemyData;
    datagen::EnemyComponentSetSpec& set = data.sets[0];
    for (const int32_t w : setup.meleeWeights) {
        // The size before the push is the index the new record is about to get. Swapping these two
        // lines would make each index point one past its record.
        set.meleeAttacks.push_back(static_cast<int32_t>(data.attacks.size()));
        data.attacks.push_back(datagen::EnemyAttackSpec{Melee(w)});
    }
    if (!setup.ranged.empty()) {
        set.rangedAttacks = datagen::EnemyComponentSetSpec::RangedAttacks{};
        for (const EnemyAttackDef& def : setup.ranged) {
            set.rangedAttacks->attacks.push_back(static_cast<int32_t>(data.attacks.size()));
            data.attacks.push_back(datagen::EnemyAttackSpec{def});
        }
    }
    if (setup.attackTiming)
        set.otherSlots[kEnemySlotAttackTiming] = RecordBytes(EnemyAttackTiming{20.0f, 7.0f, 0.0f, 0.0f, 0.0f});
    // The two idle lists differ in length, one entry for waiting on a target slot and two for the
    // default, so a test can tell from the count which list was picked.
    datagen::EnemyComponentSetSpec::CloseCombat close;
    close.delay = setup.delay;
    close.entry = setup.entry;
    datagen::EnemyComponentSetSpec::CombatIdleSet idles;
    idles.waitTargetSlot = datagen::EnemyComponentSetSpec::IdleAnims{};
    idles.waitTargetSlot->entries = {Entry(kOnce, 1, -1)};
    idles.defaultIdle = datagen::EnemyComponentSetSpec::IdleAnims{};
    idles.defaultIdle->entries = {Entry(kEmpty, 1, -1), Entry(kLoop, 1, -1)};
    close.idleSets[0] = idles;
    set.closeCombat = close;
    if (setup.reload) set.reload = kOnce;
    if (setup.sidestep) set.otherSlots[kEnemySlotSidestep] = RecordBytes(EnemySidestepComponent{200, 0.0f});
    data.navSettings = EnemyNavSettings{50.0f, 50.0f};
    return spec;
}

// The lookup is a plain function pointer with no room for context, so the current fixture passes
// its manager and player through these globals. They are valid between its constructor and its
// destructor.
TargetSlotManager* g_manager = nullptr;
const Instance* g_player = nullptr;
TargetSlotManager* LookupSlotManager(const Instance* instance) { return instance == g_player ? g_manager : nullptr; }

class CombatTest : public BodyTest {
protected:
    // The setup arrives as a constructor argument because the object is built in the initializer
    // list, before any SetUp could run. The body then moves the base fixture's enemy onto the
    // combat data and gives it a sensed player as its target.
    explicit CombatTest(const CombatSetup& setup = CombatSetup{}) : combatObject(CombatDefinition(setup)) {
        // The selected set and the object record are switched together, so that code going through
        // either one finds the same combat data.
        block().selector.current = combatObject.Set(0);
        enemy.instance->objectData = combatObject.Record();
        player = INSTANCE_Alloc();
        player->flags |= kInstanceFlagPlayer;
        player->position = Vector3(0.0f, -500.0f, 0.0f);
        manager.SetOwner(player);
        g_manager = &manager;
        g_player = player;
        TargetSlotManager_SetLookup(&LookupSlotManager);
        EnemySense& sense = block().senses.records[0];
        // Reset comes first, so that the flags, time and position written below are not lost to
        // it. The record then describes a player detected at this very moment.
        sense.Reset(player);
        sense.flags = kSenseDetected;
        sense.lastSeenTime = g_enemyTime;
        sense.targetPosition = player->position;
        block().targeting.current.Init(enemy.instance);
        block().targeting.current.type = EnemyTarget::kSensed;
        block().targeting.current.sense.Set(&sense);
    }
    // The reservation and the slot request are given up first, while the manager and the lookup
    // still work. Then the target lets go of the sense record before that record is reset, and the
    // lookup is removed last so that no later test reaches this fixture's manager.
    ~CombatTest() override {
        block().combat.reservation.Cancel();
        block().combat.slotRequest.Reset();
        block().targeting.current.Reset();
        block().senses.records[0].Reset(nullptr);
        TargetSlotManager_SetLookup(nullptr);
        g_manager = nullptr;
        g_player = nullptr;
    }
    // The slot constants are byte offsets and the table holds one reference per 4 bytes, so
    // subtracting the first offset and dividing by 4 gives the index.
    const EnemyAttackList& MeleeList() const {
        return *static_cast<const EnemyAttackList*>(
            combatObject.Set(0)->slots[(kEnemySlotMeleeAttacks - kEnemyFirstSlot) / 4].Get());
    }
    // Returns the record inside the object itself, so tests can compare it by address with the
    // definition stored in a request.
    const EnemyAttackDef* MeleeEntry(uint32_t i) const { return MeleeList().entries.Get()[i].Get(); }
    const EnemyAttackDef* RangedEntry(uint32_t i) const {
        const auto* list = static_cast<const EnemyRangedAttackList*>(
            combatObject.Set(0)->slots[(kEnemySlotRangedAttacks - kEnemyFirstSlot) / 4].Get());
        return list->entries.Get()[i].Get();
    }
    // The draw the next weighted choice over `sum` makes.
    static uint32_t NextDraw(uint64_t sum) {
        // Working on a copy leaves the global generator where it was, so the choice made next
        // draws the same number. This holds as long as nothing else draws in between and the sum
        // given here equals the one the choice uses.
        qel::RandomGenerator copy = qel::GlobalRandomGenerator();
        return static_cast<uint32_t>(copy.Next() % sum);
    }
    // The tests that call this do not advance the time afterwards, so the slot stays cooling until
    // Warm.
    void Cool(int32_t slot) { block().combat.SetAttackCooldown(slot, g_enemyTime, 100.0f, 100.0f); }
    void Warm() {
        for (EnemyCombat::AttackCooldown& c : block().combat.cooldowns) c = EnemyCombat::AttackCooldown{};
    }
    bool ChooseMelee(AttackRequest& request) {
        return ChooseMeleeAttack(enemy.instance, request, enemy.instance->position, player->position, false, false);
    }

    EnemyTestObject combatObject;
    Instance* player = nullptr;
    TargetSlotManager manager;
};

TEST_F(CombatTest, TheMeleeDrawFollowsTheRunningSumAndPassesACoolingEntryOn) {
    std::map<uint32_t, int> seen;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        qel::GlobalRandomGenerator().Seed(seed);
        // Has to be read before the choice, which uses up the draw.
        const uint32_t r = NextDraw(40);
        AttackRequest request;
        ASSERT_TRUE(ChooseMelee(request)) << r;
        // The running sums are 10, 10 and 40. Draws 0 to 9 stop at the first entry and 10 to 39 at
        // the third; the middle one adds nothing, so no draw can stop there.
        const uint32_t expected = r < 10 ? 0 : 2;
        EXPECT_EQ(request.definition, MeleeEntry(expected)) << "draw " << r;
        EXPECT_EQ(request.attackSlot, AttackRequest::kMeleeSlotBase + static_cast<int32_t>(expected));
        EXPECT_EQ(request.marker, AttackRequest::kNoMarker);
        ++seen[expected];
    }
    // Shows that the 60 seeds reached both sides of the boundary, so neither expectation above
    // went untested.
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[2], 0);
    // The entry drawn cools: the first passes the draw on to the third; the
    // third, with nothing after it, leaves the choice empty.
    for (const int32_t cooling : {0, 2}) {
        // Looks for a seed whose draw lands on the entry that is about to cool. Since NextDraw
        // works on a copy, the loop ends with the generator still at that seed and ChooseMelee
        // repeats the draw.
        for (uint32_t seed = 1;; ++seed) {
            qel::GlobalRandomGenerator().Seed(seed);
            if ((NextDraw(40) < 10) == (cooling == 0)) break;
        }
        Warm();
        Cool(AttackRequest::kMeleeSlotBase + cooling);
        AttackRequest request;
        const bool found = ChooseMelee(request);
        // The empty result with the third entry cooling shows that its weight stays in the sum. If
        // it were left out, the sum would be 10 and the first entry would be found.
        EXPECT_EQ(found, cooling == 0) << cooling;
        EXPECT_EQ(request.definition, cooling == 0 ? MeleeEntry(2) : nullptr) << cooling;
    }
}

TEST_F(CombatTest, TheRetryTimeFollowsTheAttackTiming) {
    AttackRequest request;
    GameTime expected = g_enemyTime;
    expected.Add(20.0f);
    ASSERT_TRUE(ChooseMelee(request));
    EXPECT_EQ(request.retryTime, expected) << "the first float after a choice";
    Warm();
    // With all three slots cooling no draw can find an entry, which brings the other retry delay
    // into play.
    for (int32_t i = 0; i < 3; ++i) Cool(AttackRequest::kMeleeSlotBase + i);
    AttackRequest none;
    EXPECT_FALSE(ChooseMelee(none));
    // Starts again from the current time; adding to the earlier value would give 27 instead of 7.
    expected = g_enemyTime;
    expected.Add(7.0f);
    EXPECT_EQ(none.retryTime, expected) << "the second float after none";
}

class NoTimingTest : public CombatTest {
protected:
    // Static because it runs as the argument of the base constructor, before any part of this
    // fixture exists.
    static CombatSetup Untimed() {
        CombatSetup s;
        s.attackTiming = false;
        return s;
    }
    NoTimingTest() : CombatTest(Untimed()) {}
};

TEST_F(NoTimingTest, WithoutAttackTimingTheChoiceIsMadeAgainNinetyUnitsLater) {
    AttackRequest request;
    ASSERT_TRUE(ChooseMelee(request));
    GameTime expected = g_enemyTime;
    expected.Add(90.0f);
    EXPECT_EQ(request.retryTime, expected);
}

// Object data weights that a 32-bit sum would wrap or drive negative.
class HugeWeightTest : public CombatTest {
protected:
    static CombatSetup Huge() {
        CombatSetup s;
        // Twice INT_MAX is 4294967294, which a signed 32-bit sum would hold as -2. The -5 between
        // them checks that a negative weight takes nothing off the sum.
        s.meleeWeights = {INT_MAX, -5, INT_MAX};
        s.ranged = {Ranged(INT_MAX, 1000), Ranged(INT_MAX, 1000)};
        return s;
    }
    HugeWeightTest() : CombatTest(Huge()) {}
};

TEST_F(HugeWeightTest, HugeAndNegativeWeightsStillDrawAnEntryOfTheList) {
    // Keyed by definition, so the size of each map is the number of different entries drawn. A
    // size of 2 at the end means both large entries came up and neither swallowed the whole range.
    std::map<const EnemyAttackDef*, int> melee, ranged;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        qel::GlobalRandomGenerator().Seed(seed);
        AttackRequest request;
        ASSERT_TRUE(ChooseMelee(request)) << seed;
        EXPECT_NE(request.definition, MeleeEntry(1)) << "a negative weight is never drawn";
        ++melee[request.definition];
        AttackRequest shot;
        shot.ranged = true;
        ASSERT_TRUE(ChooseRangedAttack(enemy.instance, enemy.instance->position, enemy.instance->rotation,
                                       player->position, shot))
            << seed;
        ++ranged[shot.definition];
    }
    EXPECT_EQ(melee.size(), 2u);
    EXPECT_EQ(ranged.size(), 2u);
}

class RangedTest : public CombatTest {
protected:
    // The reaches of 100 and 1000 lie on either side of the 500 to the player, so just one entry
    // matches while both are in the list.
    static CombatSetup TwoPositions() {
        CombatSetup s;
        // The first cannot reach the target 500 ahead, the second can.
        s.ranged = {Ranged(10, 100), Ranged(30, 1000)};
        s.reload = true;
        return s;
    }
    RangedTest() : CombatTest(TwoPositions()) {}
};

TEST_F(RangedTest, TheRangedWalkTakesOffEveryEntryMatchingOrNot) {
    // The sum counts the second entry only (30); the walk subtracts the
    // first's 10 as well, so a draw of at most 10 picks the first entry.
    std::map<int, int> seen;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        qel::GlobalRandomGenerator().Seed(seed);
        const uint32_t r = NextDraw(30);
        AttackRequest request;
        request.ranged = true;
        ASSERT_TRUE(ChooseRangedAttack(enemy.instance, enemy.instance->position, enemy.instance->rotation,
                                       player->position, request));
        // Draw 10 still goes to the first entry, because 10 - 10 leaves 0 and that is enough here.
        // The melee walk differs: there a draw of 10 already passes an entry of weight 10.
        const int expected = r <= 10 ? 0 : 1;
        EXPECT_EQ(request.definition, RangedEntry(static_cast<uint32_t>(expected))) << "draw " << r;
        EXPECT_EQ(request.attackSlot, AttackRequest::kRangedSlotBase + expected);
        ++seen[expected];
    }
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
    // Nothing in any arc: no choice.
    AttackRequest far;
    // At 5000 the target is beyond both reaches, so no weight enters the sum and the request is
    // left without a definition.
    EXPECT_FALSE(ChooseRangedAttack(enemy.instance, enemy.instance->position, enemy.instance->rotation,
                                    Vector3(0.0f, -5000.0f, 0.0f), far));
    EXPECT_EQ(far.definition, nullptr);
}

TEST_F(CombatTest, TheSpeedBandDependsOnWhetherTheTargetComesCloser) {
    EnemyAttackDef def = Melee(1);
    // Approaching band [0, 1), the other [5, 6): a still target's speed 0 is
    // only inside the approaching one.
    def.speedBands[2] = 5.0f;
    def.speedBands[3] = 6.0f;
    const Vector3 at = enemy.instance->position;
    EXPECT_FALSE(IsAttackApplicable(enemy.instance, at, player->position, &def, false))
        << "a still target at a distance uses [560, 564)";
    EXPECT_TRUE(IsAttackApplicable(enemy.instance, at, at, &def, false))
        << "a still target at the enemy's own position uses [552, 556)";
    // The stored velocity is per thirtieth of a second: -5.5 / 30 times 30 is 5.5 a second, inside
    // the band from 5 to 6. The player is on the -y side, so moving along -y takes it away from
    // the enemy.
    player->motion[kInstanceMotionVelocity + 1] = -5.5f / 30.0f;   // moving away at 5.5 a second
    EXPECT_TRUE(IsAttackApplicable(enemy.instance, at, player->position, &def, false));
    // The target stands still again, so that the reversed band alone decides the next result.
    player->motion[kInstanceMotionVelocity + 1] = 0.0f;
    def.speedBands[0] = 1.0f;
    def.speedBands[1] = 0.0f;
    EXPECT_FALSE(IsAttackApplicable(enemy.instance, at, at, &def, false)) << "a reversed band admits nothing";
}

TEST_F(CombatTest, TargetPositionsByKindWithTheirFallbacks) {
    EnemyTarget point;
    point.Init(enemy.instance);
    point.type = EnemyTarget::kPoint;
    point.point = Vector3(12.0f, 34.0f, 56.0f);
    const Vector3 p = point.GetPosition();
    EXPECT_FLOAT_EQ(p.x, 12.0f);
    EXPECT_FLOAT_EQ(p.y, 34.0f);
    EXPECT_FLOAT_EQ(p.z, 56.0f);
    // A sensed target whose handle has expired: its record has no holder.
    EnemyTarget lost;
    lost.Init(enemy.instance);
    lost.type = EnemyTarget::kSensed;
    // The record is assigned directly instead of through Set, so the handle is not tied to the
    // record's present holder and no instance comes back.
    lost.sense.record = &block().senses.records[0];
    EXPECT_EQ(lost.GetInstance(), nullptr);
    const Vector3 ahead = lost.GetPosition();
    EXPECT_FLOAT_EQ(ahead.x, enemy.instance->position.x);
    EXPECT_FLOAT_EQ(ahead.y, enemy.instance->position.y - 0.790125f) << "just ahead along its facing, -y";
    // The history is consulted before the point ahead of the enemy: the same lost target now
    // reports 7 where it gave the enemy's own x before.
    block().tacticTracker.targetHistory[0] = Vector3(7.0f, 8.0f, 9.0f);
    block().tacticTracker.targetHistoryIndex = 0;
    EXPECT_FLOAT_EQ(lost.GetPosition().x, 7.0f) << "the tactic tracker's newest point";
    // Puts the index back, so the point written here no longer counts as the newest.
    block().tacticTracker.targetHistoryIndex = -1;
}

TEST(MarkupMasks, APairRefusesMaskAAndAdmitsByMaskBOnlyWhenItRestricts) {
    // The volume passed is null throughout, so the bits are judged as if no volume were there. A
    // match in mask A refuses, while a restricting mask B admits on a match: the unmatched bit
    // 0x10 is therefore allowed in A and refused in B.
    const struct {
        uint32_t a, b;
        bool allowed;
    } cases[] = {
        {0, 0, true},           // nothing restricted
        {0x1, 0, false},        // mask A matches everything
        {0x2, 0, false},        // mask A: no volume
        {0x10, 0, true},        // mask A: type 13, which no volume is
        {0, 0x8, true},         // mask B: no volume or type 14
        {0, 0x10, false},       // mask B: only type 13
        {0, 0x4 | 0x10, true},  // bit 0x4 in mask B restricts nothing
        {0, 0x400, false},      // horizontal enough needs a volume
    };
    for (const auto& c : cases)
        EXPECT_EQ(MarkupMaskAllows(nullptr, c.a, c.b), c.allowed) << std::hex << c.a << " " << c.b;
    // The bits are tried from the lowest up and the first that applies decides, so the same 0x4
    // loses to 0x2 but wins over 0x8.
    EXPECT_TRUE(MarkupMaskMatches(nullptr, 0x2 | 0x4)) << "0x2 matches before 0x4 refuses";
    EXPECT_FALSE(MarkupMaskMatches(nullptr, 0x4 | 0x8)) << "0x4 refuses before 0x8 matches";
}

TEST_F(CombatTest, ScoringRefusesByFlagsStanceAndTilt) {
    EnemyAttackDef def = Melee(25);
    // The score before any restriction. The cases below expect either this full 25 or 0, since a
    // rule refuses an attack outright rather than lowering its weight.
    EXPECT_EQ(ScoreMeleeAttack(enemy.instance, &def, false, false).weight, 25);
    // The second column says whether the attack is the one already held. The fixture's target is a
    // player and the enemy is not at cover, which settles the target and cover rows. With both
    // target flags set, meeting one of them is enough.
    const struct {
        uint32_t flags;
        bool current;
        int32_t weight;
    } flags[] = {
        {kAttackNotAsNewChoice, false, 0}, {kAttackNotAsNewChoice, true, 25},
        {kAttackNotAsCurrentChoice, true, 0}, {kAttackNeedsOtherTarget, false, 0},
        {kAttackNeedsPlayerTarget, false, 25}, {kAttackNeedsPlayerTarget | kAttackNeedsOtherTarget, false, 25},
        {kAttackNotOutsideCover, false, 0}, {kAttackNotAtCover, false, 25},
    };
    for (const auto& f : flags) {
        def.flags = f.flags;
        EXPECT_EQ(ScoreMeleeAttack(enemy.instance, &def, f.current, false).weight, f.weight) << std::hex << f.flags;
    }
    // The flags of the last row are cleared so that a refusal below can come from the stance or
    // the tilt alone.
    def.flags = 0;
    block().crouched = 1;
    EXPECT_EQ(ScoreMeleeAttack(enemy.instance, &def, false, false).weight, 0) << "the crouched group is 1";
    block().crouched = 0;
    def.tiltMin = 10.0f;
    EXPECT_EQ(ScoreMeleeAttack(enemy.instance, &def, false, false).weight, 0) << "upright is below the tilt range";
    EXPECT_EQ(ScoreMeleeAttack(enemy.instance, nullptr, false, false).weight, 0);
}

TEST_F(CombatTest, UpdatingARequestOnAPointChoosesAMeleeAttackWithoutSlots) {
    // The sensed target is released before the type changes, so the point target does not keep a
    // handle to the sense record.
    block().targeting.current.Reset();
    block().targeting.current.type = EnemyTarget::kPoint;
    block().targeting.current.point = Vector3(0.0f, -100.0f, 0.0f);
    AttackRequest request;
    request.owner = enemy.instance;
    UpdateAttackRequest(enemy.instance, request);
    ASSERT_NE(request.definition, nullptr);
    // The generator is not seeded here, so either entry with a positive weight may come up.
    EXPECT_TRUE(request.definition == MeleeEntry(0) || request.definition == MeleeEntry(2));
    const GameTime retry = request.retryTime;
    const EnemyAttackDef* held = request.definition;
    // No time has passed, so the held attack is returned without a new draw. The unchanged retry
    // time below confirms it, as a fresh draw could pick the same entry by chance.
    UpdateAttackRequest(enemy.instance, request);
    EXPECT_EQ(request.definition, held) << "kept until its retry time";
    EXPECT_EQ(request.retryTime, retry);
    ClearAttackRequest(request);
    EXPECT_EQ(request.definition, nullptr);
    EXPECT_EQ(request.marker, AttackRequest::kNoMarker);
    EXPECT_EQ(request.owner, enemy.instance) << "the owner stays";
}

TEST_F(CombatTest, ASenseIsLostAfterTheLargerOfTwiceItsHoldAndTheLostTime) {
    EnemySense& sense = block().senses.records[0];
    sense.lastSeenTime = g_enemyTime;
    Advance(299.0f);
    EXPECT_FALSE(EnemySense_IsLostTooLong(&sense)) << "300 without sense data";
    // 299 + 2 = 301, just past the limit of 300.
    Advance(2.0f);
    EXPECT_TRUE(EnemySense_IsLostTooLong(&sense));
    // Twice 200 is 400, which now outweighs the 300, so the same age of 301 no longer counts as
    // lost.
    sense.holdTime = 200.0f;
    EXPECT_FALSE(EnemySense_IsLostTooLong(&sense)) << "twice the hold time is longer";
    EXPECT_FALSE(EnemySense_IsLostTooLong(nullptr));
}

TEST_F(CombatTest, ASenseIsSeenRecentlyUntilItsMemoryEndsAndLostOnlyAfter) {
    EnemySense& sense = block().senses.records[0];
    sense.lastSeenTime = g_enemyTime;
    // With no hold time the limit of 300 applies. Both checks compare strictly: at 299 the sense
    // is recent, and at exactly 300 it is neither recent nor lost.
    sense.holdTime = 0.0f;
    Advance(299.0f);
    EXPECT_TRUE(EnemySense_IsSeenRecently(&sense));
    Advance(1.0f);
    EXPECT_FALSE(EnemySense_IsSeenRecently(&sense)) << "at the end itself neither";
    EXPECT_FALSE(EnemySense_IsLostTooLong(&sense));
    EXPECT_FALSE(EnemySense_IsSeenRecently(nullptr));
}

TEST_F(CombatTest, CombatWaitsForEveryWeaponObjectAndNeedsASeenTarget) {
    EnemyBehavior_Combat combat;
    for (EnemyWeapon& w : block().weapons) w.objectId = -1;
    // Throughout these tests -2 comes from a behavior that is ready to run and -1 from one that is
    // not.
    EXPECT_EQ(combat.GetPriority(enemy.instance), -2);
    block().weapons[1].objectId = 7;
    EXPECT_EQ(combat.GetPriority(enemy.instance), -1) << "the second weapon has an id but no object yet";
    // Entry does not look at the weapons; an object still awaited is reported through the priority
    // alone.
    EXPECT_TRUE(combat.CanEnter(enemy.instance));
    block().senses.records[0].flags = 0;
    EXPECT_FALSE(combat.CanEnter(enemy.instance)) << "sensed but not seen";
    combat.Activate(enemy.instance, nullptr, true);
    EXPECT_EQ(block().senses.mode, 1);
    block().flags.Set(kEnemyFlagCombatMarker);
    // The last argument tells whether the behavior is really being left. When it is false, Exit
    // refuses and keeps the marker; when it is true, Exit restores the senses mode and clears the
    // marker.
    EXPECT_FALSE(combat.Exit(enemy.instance, nullptr, false, false, nullptr, false)) << "staying";
    EXPECT_TRUE(block().flags.Test(kEnemyFlagCombatMarker));
    EXPECT_TRUE(combat.Exit(enemy.instance, nullptr, false, false, nullptr, true));
    EXPECT_EQ(block().senses.mode, 0);
    EXPECT_FALSE(block().flags.Test(kEnemyFlagCombatMarker));
}

class CloseCombatTest : public CombatTest {
protected:
    explicit CloseCombatTest(const CombatSetup& s = CombatSetup{}) : CombatTest(s) {
        // The parent link is set before Init. The parent is declared ahead of the child and so is
        // destroyed after it, which keeps the link valid for the child's whole life.
        close.lastChildOrParent = &combat;
        close.Init(enemy.instance);
    }
    EnemyBehavior_Combat combat;
    EnemyBehavior_CloseCombat close;
};

// The mesh: a strip of three cells of 100 from the origin along +x.
TEST_F(CloseCombatTest, WithAFirstChanceOfZeroItEntersOnlyWithTheTargetInReach) {
    navtest::Kit kit;
    ASSERT_GE(kit.Add(datagen::NavGridGraph(0, 0, 3, 1, 100)), 0);
    // The middle of the first cell. The player is first put at x = 5000, far off a strip that ends
    // at 300, and then at 250, the middle of the third cell.
    enemy.instance->position = Vector3(50.0f, 50.0f, 0.0f);
    player->position = Vector3(5000.0f, 50.0f, 0.0f);
    EXPECT_EQ(close.GetPriority(enemy.instance), -2);
    EXPECT_FALSE(close.CanEnter(enemy.instance)) << "out of reach, and the roll never succeeds";
    player->position = Vector3(250.0f, 50.0f, 0.0f);
    // The sense record keeps its own copy of the position, so it is moved along with the player.
    block().senses.records[0].targetPosition = player->position;
    EXPECT_TRUE(close.CanEnter(enemy.instance)) << "in reach and inside the guard zone (none)";
    // Entry came from the reach and not from the roll, so the flag that selects the repeat chance
    // stays clear.
    EXPECT_FALSE(close.rollSucceeded);
    // One small circle far from both the enemy and the player. As soon as a zone exists, being in
    // reach is no longer enough.
    block().combat.guardZones.circleCount = 1;
    block().combat.guardZones.circles[0].centre = Vector3(5000.0f, 5000.0f, 0.0f);
    block().combat.guardZones.circles[0].radius = 10;
    block().combat.guardZones.circles[0].outerRadius = 10;
    Advance(2.0f);
    EXPECT_FALSE(close.CanEnter(enemy.instance)) << "in reach but outside the guard zone";
    block().combat.guardZones = EnemyGuardZones{};
}

TEST_F(CloseCombatTest, TheRepeatChanceFollowsASuccessAndTheFirstChanceAFailure) {
    // Out of reach: the roll decides. Chances of 100 or 0 make it certain.
    const struct {
        int32_t first, repeat;
        bool expected[3];
    } cases[] = {
        {100, 0, {true, false, true}},
        {0, 100, {false, false, false}},
        {100, 100, {true, true, true}},
    };
    // With 100/0 the first roll succeeds, the second uses the repeat chance of 0 and fails, and
    // the third is back at the first chance and succeeds. With 0/100 no roll ever succeeds, so the
    // repeat chance is never consulted.
    for (const auto& c : cases) {
        const auto* timing = static_cast<const EnemyCloseCombatTiming*>(
            combatObject.Set(0)->slots[(kEnemySlotCloseCombatTiming - kEnemyFirstSlot) / 4].Get());
        // The entry is edited inside the object this fixture owns, so the behavior reads the new
        // chances on its next roll.
        auto* entry = const_cast<EnemyCloseCombatEntry*>(timing->entry.Get());
        entry->firstChance = c.first;
        entry->repeatChance = c.repeat;
        // Puts the behavior back to its state before any roll: the first chance applies and the
        // next roll is due at once.
        close.rollSucceeded = false;
        close.nextRollTime = GameTime{};
        for (int roll = 0; roll < 3; ++roll) {
            EXPECT_EQ(close.CanEnter(enemy.instance), c.expected[roll]) << c.first << "/" << c.repeat << " " << roll;
            EXPECT_EQ(close.rollSucceeded, c.expected[roll]);
            Advance(2.0f);   // past the re-roll interval of 1
        }
    }
}

TEST_F(CloseCombatTest, MessagesAndLeavingSetTheReentryDelayAndTheRangedFlag) {
    // This message draws a re-entry delay from the close-combat range. The priority stays at -1
    // until the 5 units have passed and is -2 again at exactly 5.
    close.HandleMessage(enemy.instance, nullptr, 201, 0);
    EXPECT_EQ(close.reentryDelay, 5) << "a range of 5..5";
    EXPECT_EQ(close.GetPriority(enemy.instance), -1);
    Advance(5.0f);
    EXPECT_EQ(close.GetPriority(enemy.instance), -2);
    const EnemyAttackDef* named = MeleeEntry(2);
    // The message's last argument carries the address of an attack definition, which goes straight
    // into the request with slot 0 and without a weighted draw. Message 200 below empties the
    // request again.
    close.HandleMessage(enemy.instance, nullptr, 227, reinterpret_cast<uintptr_t>(named));
    EXPECT_EQ(close.attackRequest.definition, named);
    EXPECT_EQ(close.attackRequest.attackSlot, 0);
    close.HandleMessage(enemy.instance, nullptr, 200, 0);
    EXPECT_EQ(close.attackRequest.definition, nullptr);
    // Entering close combat clears the ranged flag and leaving sets it. The delay after leaving
    // comes from the entry record, 0 to 0, and replaces the 5 set earlier.
    close.Activate(enemy.instance, nullptr, true);
    EXPECT_FALSE(block().flags.Test(kEnemyFlagRangedReady));
    EXPECT_TRUE(close.Exit(enemy.instance, nullptr, false, false, nullptr, true));
    EXPECT_TRUE(block().flags.Test(kEnemyFlagRangedReady));
    EXPECT_EQ(close.reentryDelay, 0) << "the entry record's empty range";
}

class RangedBranchTest : public RangedTest {
protected:
    RangedBranchTest() {
        // Links the chain by hand: combat above ranged combat, and attack and reload below it. The
        // two children work on the request held by the ranged parent, so they need this link
        // before they are asked anything.
        ranged.lastChildOrParent = &combat;
        attack.lastChildOrParent = &ranged;
        reload.lastChildOrParent = &ranged;
        ranged.SetTypeId(45);
        ranged.Init(enemy.instance);
    }
    EnemyBehavior_Combat combat;
    EnemyBehavior_RangedCombat ranged;
    EnemyBehavior_Attack attack;
    EnemyBehavior_Reload reload;
};

TEST_F(RangedBranchTest, AttackRunsOnlyWhileTheRangedFlagIsClearAndReloadOnlyWhileSet) {
    // Entering is what fills the request that both children depend on, so this call has to come
    // first.
    ASSERT_TRUE(ranged.CanEnter(enemy.instance));
    ASSERT_NE(ranged.attackRequest.definition, nullptr);
    EXPECT_TRUE(ranged.attackRequest.ranged);
    // Slot class 1 needs no combat slot; the target 500 ahead is in every arc
    // that reaches it.
    const_cast<EnemyAttackDef*>(ranged.attackRequest.definition)->arc = AttackArc{0, 1000, 1000, -1000, -90, 90};
    EXPECT_EQ(attack.GetPriority(enemy.instance), -2);
    EXPECT_TRUE(attack.CanEnter(enemy.instance));
    EXPECT_EQ(reload.GetPriority(enemy.instance), -1) << "never while the flag is clear";
    // Activating the attack sets the flag, which turns the two priorities around: the attack drops
    // to -1 and the reload rises to -2. Leaving the attack further down clears the flag again.
    attack.Activate(enemy.instance, nullptr, true);
    EXPECT_TRUE(block().flags.Test(kEnemyFlagRangedReady));
    EXPECT_EQ(attack.GetPriority(enemy.instance), -1) << "never while the flag is set, even with a request";
    EXPECT_EQ(reload.GetPriority(enemy.instance), -2);
    EXPECT_EQ(reload.GetActivePriority(enemy.instance), -2);
    const auto* own =
        static_cast<const AnimRef*>(combatObject.Set(0)->slots[(kEnemySlotReload - kEnemyFirstSlot) / 4].Get());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(reload.GetReloadData(enemy.instance), own) << "the enemy's own reload when the attack names none";
    // Until now the attack named no reload and the slot of the component set was used. Naming one
    // on the definition makes it take precedence, and the pointer returned leads into the
    // definition itself.
    const_cast<EnemyAttackDef*>(ranged.attackRequest.definition)->reloadAnim = kLoop;
    EXPECT_EQ(reload.GetReloadData(enemy.instance), &ranged.attackRequest.definition->reloadAnim)
        << "the chosen attack's own reload first";
    EXPECT_TRUE(attack.Exit(enemy.instance, nullptr, false, false, nullptr, true));
    EXPECT_FALSE(block().flags.Test(kEnemyFlagRangedReady));
    // Suppressed attacks keep the branch out.
    block().flags.Set(kEnemyFlagAttacksSuppressed);
    EXPECT_FALSE(ranged.CanEnter(enemy.instance));
    block().flags.Clear(kEnemyFlagAttacksSuppressed);
    // A friendly in the line of fire holds the attack.
    block().senses.records[0].flags |= kSenseFriendlyInLine;
    // The bit was added to the detected flag and the suppression has been lifted, so this refusal
    // comes from the friendly alone.
    EXPECT_FALSE(attack.CanEnter(enemy.instance));
}

TEST_F(RangedBranchTest, ACloseChildIsRefusedUnderAnAtCoverParentOnly) {
    EnemyBehavior_AtCover atCover;
    EnemyBehavior_Close closeChild;
    EnemyBehavior_Idle idle;
    // The rule depends on the types of parent and child, so both ids are set before it is asked.
    // The idle child under the same parent shows that the cover parent does not refuse children in
    // general.
    atCover.SetTypeId(0);
    closeChild.SetTypeId(9);
    EXPECT_TRUE(ranged.AllowChild(enemy.instance, &closeChild, false)) << "under Combat";
    ranged.lastChildOrParent = &atCover;
    EXPECT_FALSE(ranged.AllowChild(enemy.instance, &closeChild, false));
    EXPECT_TRUE(ranged.AllowChild(enemy.instance, &idle, false));
    // The cover parent is a local variable, so the link goes back to the fixture's own parent
    // before that object disappears.
    ranged.lastChildOrParent = &combat;
}

TEST_F(CloseCombatTest, TheCombatIdlesFollowTheSlotReservations) {
    // Selector 0 gives the enemy's own idles, 1 those for ranged combat and 2 those for close
    // combat.
    const EnemyIdleAnimRecord* own = GetCombatIdleData(0, enemy.instance);
    ASSERT_NE(own, nullptr);
    const EnemyIdleAnimRecord* close2 = GetCombatIdleData(2, enemy.instance);
    ASSERT_NE(close2, nullptr);
    EXPECT_NE(close2, own);
    EXPECT_EQ(close2->list.count, 2u) << "the close set's default idle";
    // State 1 marks a target slot reservation still waiting, which switches the close set from its
    // default list of two entries to the waiting list of one.
    block().combat.reservation.state = 1;
    const EnemyIdleAnimRecord* waiting = GetCombatIdleData(2, enemy.instance);
    EXPECT_EQ(waiting->list.count, 1u) << "waiting for a target slot";
    block().combat.reservation.state = 0;
    // The definition has idles for close combat alone, so the ranged selector falls back to the
    // enemy's own list.
    EXPECT_EQ(GetCombatIdleData(1, enemy.instance), own) << "no ranged set";
}

TEST_F(CombatTest, TheObjectCheckFollowsTheAttackListsAndTheCombatIdles) {
    std::string why;
    EXPECT_TRUE(ENEMY_CheckObjectData(combatObject.Record(), combatObject.Bytes(), combatObject.Size(), &why)) << why;
    // A list that claims more entries than the object holds.
    auto* list = const_cast<EnemyAttackList*>(&MeleeList());
    // The count is changed in the live object and put back at the end, so the data is consistent
    // again when the fixture is taken down.
    const uint32_t count = list->count;
    // Over a million entries, far more than the object's size can hold. The exact text of the
    // reason shows that this check refused it and not another one.
    list->count = 1u << 20;
    EXPECT_FALSE(ENEMY_CheckObjectData(combatObject.Record(), combatObject.Bytes(), combatObject.Size(), &why));
    EXPECT_EQ(why, "attack list entries outside the object");
    list->count = count;
}

TEST_F(CombatTest, AClearDirectionStartsFromTheSideTheTargetMovesTo) {
    // Nothing stands in the way: the first yaw tried is clear.
    struct Case {
        Vector3 motion;
        float side;
        Vector3 offset;   // with side angle pi/2
    } cases[] = {
        {Vector3(10.0f, 0.0f, 0.0f), 1.0f, Vector3(-300.0f, 0.0f, 0.0f)},
        {Vector3(-10.0f, 0.0f, 0.0f), -1.0f, Vector3(300.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        Vector3 offset;
        float side = 0.0f;
        // A quarter turn at a distance of 300 puts the whole offset on the x axis. A target moving
        // along +x gives side 1 and an offset of -300; the opposite motion flips both signs.
        ASSERT_TRUE(ENEMY_FindClearDirection(offset, side, c.motion, enemy.instance, player, 1.5707964f, 300, 0, 2));
        EXPECT_EQ(side, c.side);
        EXPECT_NEAR(offset.x, c.offset.x, 0.01f) << c.side;
        EXPECT_NEAR(offset.y, c.offset.y, 0.01f) << c.side;
    }
    Vector3 offset;
    float side = 0.0f;
    // Without a target instance no direction is looked for and the call fails.
    EXPECT_FALSE(ENEMY_FindClearDirection(offset, side, Vector3(), enemy.instance, nullptr, 0.0f, 300, 0, 2));
    EXPECT_FALSE(RequestSidestep(enemy.instance)) << "no sidestep data";
}

class SidestepTest : public CombatTest {
protected:
    static CombatSetup WithSidestep() {
        CombatSetup s;
        s.sidestep = true;
        return s;
    }
    SidestepTest() : CombatTest(WithSidestep()) {}
};

TEST_F(SidestepTest, WithoutATargetSlotTheSidestepIsProbedAndRequested) {
    ASSERT_TRUE(RequestSidestep(enemy.instance));
    // The sidestep is queued as a pending change of the state machine and recognised by its name;
    // the test does not run it.
    ASSERT_NE(Machine().pending[0], nullptr);
    EXPECT_STREQ(Machine().pending[0]->name, "Sidestep");
    // The sidestep data is still present, so the refusal below is due to the missing target alone.
    block().targeting.current.Reset();
    EXPECT_FALSE(RequestSidestep(enemy.instance)) << "no target instance";
}

}  // namespace
