// An enemy takes a hit: the entry its data chooses (bone groups, angle
// bands, damage kinds and ranges, last bone-specific else first generic),
// the bark, the threshold, the hit and move-hit requests with their per-kind
// cooldown, the animation-event entry, the launch, the alerting of its
// neighbours, the hit filter, and the typed requests of the reactions.
#include "ai/enemy_hit_reaction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ai/enemy_callbacks.h"
#include "ai/enemy_object_check.h"
#include "ai/enemy_reaction_fixture.h"
#include "ai/enemy_requests.h"
#include "ai/enemy_senses.h"
#include "ai/state/enemy_hit_services.h"
#include "game/combat/damage.h"
#include "game/combat/health_component.h"
#include "instance/messages/instance_sound_set.h"

namespace {

using namespace enemy_reaction;
using HitEntrySpec = datagen::EnemyComponentSetSpec::HitReactionEntry;

// Angles are degrees away from the front, so 0 to 90 is the front half and 90 to 180 the back.
// Kind 0 accepts every damage kind, and an entry for the generic list leaves the groups empty. The
// cooldown of 10 is why the tests advance by 11 before they repeat a hit of the same kind.
HitEntrySpec HitBand(float nearAngle, float farAngle, std::vector<uint8_t> groups = {}, int32_t kind = 0) {
    HitEntrySpec e;
    e.entry.nearAngle = nearAngle;
    e.entry.farAngle = farAngle;
    e.entry.damageKind = kind;
    e.entry.cooldown = 10.0f;
    e.boneGroups = std::move(groups);
    return e;
}

// Bones 0-4 are of groups 0, 2, 2, 5 and 6. Bone-specific: 0 and 1 answer
// group 2 from the front (1 only damage kind 4), 2 answers group 5 from the
// front once 30 damage came within 100 units, 3 answers group 6 with
// animation event 77. Generic: 0 any band for 50 to 100 damage, 1 from
// behind, 2 any band.
datagen::EnemyComponentSetSpec::HitReactions ReactionHits() {
    datagen::EnemyComponentSetSpec::HitReactions h;
    h.defaultEntry = HitBand(0.0f, 180.0f);
    // The index is the bone and the value its group, so bone 3 is in group 5. Bones from 5 on lie
    // past the table and have no group.
    h.boneTable = {0, 2, 2, 5, 6};
    HitEntrySpec threshold = HitBand(0.0f, 90.0f, {5});
    threshold.entry.flags = kHitReactionThreshold;
    threshold.entry.threshold = 30;
    threshold.entry.thresholdWindow = 100.0f;
    HitEntrySpec event = HitBand(0.0f, 180.0f, {6});
    event.entry.kind = kHitReactionAnimEvent;
    event.entry.animEvent = 77;
    // Order matters: the last bone-specific entry that passes wins. The kind 4 entry therefore has
    // to follow the one for any kind, or it would never be chosen.
    h.boneSpecific = {HitBand(0.0f, 90.0f, {2}), HitBand(0.0f, 90.0f, {2}, 4), threshold, event};
    HitEntrySpec big = HitBand(0.0f, 180.0f);
    big.entry.minDamage = 50.0f;
    big.entry.maxDamage = 100.0f;
    // Here the first entry that passes wins, so the narrow one for 50 to 100 damage stands before
    // the two that take any amount.
    h.generic = {big, HitBand(90.0f, 180.0f), HitBand(0.0f, 180.0f)};
    // The attacker stands 100 units from the enemy by default, inside this distance. The ambush
    // test for far players moves it to 400.
    h.ambushDistance = 150.0f;
    h.ambushDuration = 20.0f;
    return h;
}

// Runs hits against one enemy whose data holds the given reactions. Derived fixtures pass their
// own reactions to the constructor and keep the same hit filter and helpers.
class HitTest : public ReactionTest {
protected:
    explicit HitTest(const datagen::EnemyComponentSetSpec::HitReactions& hits = ReactionHits())
        : ReactionTest(Data(hits)) {}
    // Static because it is called to build the argument of the base class constructor, before the
    // fixture itself exists.
    static datagen::EnemyDataSpec Data(const datagen::EnemyComponentSetSpec::HitReactions& hits) {
        EnemyReactionParams params{};
        datagen::EnemyDataSpec data = ReactionData(params, &hits);
        // The false makes this a deny list: damage kind 5 is filtered and other kinds pass.
        data.sets[0].hitFilter = datagen::EnemyComponentSetSpec::HitFilter{false, {5}};
        return data;
    }
    // Set, Specific and Generic point into the loaded object data, so the tests can compare
    // entries by address. Two entries with equal contents still count as different.
    const EnemyHitReactionDef* Set() { return GetHitReactionSet(enemy.instance); }
    const EnemyHitReactionEntry* Specific(int32_t i) { return &Set()->boneSpecific.Get()[i]; }
    const EnemyHitReactionEntry* Generic(int32_t i) { return &Set()->generic.Get()[i]; }

    // A hit travelling along +y (from an attacker in front) or -y (behind).
    static EnemyHitRecord Hit(bool fromFront, int8_t bone, int32_t kind = 1, float amount = 10.0f) {
        // A record for calling the selection directly, without the damage handling around it. A
        // negative bone gives the group itself, negated: -2 means group 2.
        EnemyHitRecord hit;
        hit.direction = qel::Vector3(0.0f, fromFront ? 1.0f : -1.0f, 0.0f, 0.0f);
        hit.directionValid = 1;
        hit.bone = bone;
        hit.damageKind = kind;
        hit.amount = amount;
        return hit;
    }
    // The same hit in the form the damage handler takes. The force supplies the direction of
    // travel, so a hit from the front pushes along +y.
    qel::DamageCallbackData Damage(bool fromFront, int8_t bone, int32_t kind = 1, int32_t amount = 10) {
        qel::DamageCallbackData d;
        d.source = attacker;
        d.amount = amount;
        d.damageType = kind;
        d.force = qel::Vector3(0.0f, fromFront ? 1.0f : -1.0f, 0.0f, 0.0f);
        d.hitBone = bone;
        return d;
    }
    bool Handle(const qel::DamageCallbackData& d, bool allow = true, uint32_t data = kHitDataDefault) {
        return ENEMY_HandleDamage(enemy.instance, d, allow, data);
    }
};

TEST_F(HitTest, TheEntryIsChosenByBoneGroupBandKindAndAmount) {
    struct Case {
        const char* name;
        EnemyHitRecord hit;
        const EnemyHitReactionEntry* expected;
    };
    EnemyHitRecord forced = Hit(true, 1);
    forced.forced = 1;
    // The vector says "from behind" but is marked invalid. Getting the front entry shows that the
    // vector is ignored rather than read.
    EnemyHitRecord undirected = Hit(false, 1);
    undirected.directionValid = 0;
    // With the default 10 damage, the first generic entry fails on its minimum of 50. A front hit
    // without a bone entry therefore passes over it and over the back-only one to Generic(2),
    // while 60 damage from behind passes all three and takes the first.
    const Case cases[] = {
        {"forced", forced, &Set()->defaultEntry},
        {"front, group 2", Hit(true, 1), Specific(0)},
        {"front, group 2, kind 4: the last that passes", Hit(true, 2, 4), Specific(1)},
        {"group given directly", Hit(true, -2), Specific(0)},
        {"behind: no front entry, the generic back one", Hit(false, 1), Generic(1)},
        {"behind, 60 damage: the first generic that passes", Hit(false, 1, 1, 60.0f), Generic(0)},
        {"front, group 0: no bone entry", Hit(true, 0), Generic(2)},
        {"a bone past the table has no group", Hit(true, 100), Generic(2)},
        {"no direction counts as from the front", undirected, Specific(0)},
    };
    const EnemyHitReactionEntry* chosen = nullptr;
    for (const Case& c : cases) {
        ENEMY_SelectHitReactionEntry(chosen, c.hit, Set(), enemy.instance);
        EXPECT_EQ(chosen, c.expected) << c.name;
    }
    // The last case left an entry in chosen, so the null checked next shows that a missing set
    // clears the output and does not just leave it alone.
    EXPECT_EQ(ENEMY_SelectHitReactionEntry(chosen, Hit(true, 1), nullptr, enemy.instance), 0);
    EXPECT_EQ(chosen, nullptr);
}

TEST_F(HitTest, BoneGroupsComeFromTheTableOrTheNegatedBone) {
    EXPECT_EQ(ENEMY_HitBoneGroup(Set(), 3), 5);
    EXPECT_EQ(ENEMY_HitBoneGroup(Set(), -7), 7);
    // Bone 5 is the first one past the five-entry table, and 127 is the largest value an int8_t
    // bone can hold.
    EXPECT_EQ(ENEMY_HitBoneGroup(Set(), 5), kHitBoneNoGroup);
    EXPECT_EQ(ENEMY_HitBoneGroup(Set(), 127), kHitBoneNoGroup);
    EXPECT_EQ(ENEMY_HitBoneGroup(nullptr, 0), kHitBoneNoGroup);
}

TEST_F(HitTest, TheBarkFollowsTheDamageKind) {
    const struct {
        int32_t kind;
        const char* bark;
    } cases[] = {{3, "heavy hit"}, {8, "heavy hit"}, {7, "explosion"}, {10, "explosion"}, {4, "light hit"},
                 {1, "light hit"}};
    for (const auto& c : cases) EXPECT_STREQ(ENEMY_HitBarkName(c.kind), c.bark) << c.kind;
    // Two different kinds, so the cooldown started by the first hit cannot hold back the second.
    // The log is cleared in each round to make the count of 1 belong to that hit.
    for (int32_t kind : {4, 7}) {
        INSTANCE_ClearSoundSetLog();
        Handle(Damage(true, 1, kind));
        EXPECT_EQ(INSTANCE_GetSoundSetLog().count, 1);
        EXPECT_EQ(INSTANCE_GetSoundSetLog().lastInstance, enemy.instance);
        EXPECT_STREQ(INSTANCE_GetSoundSetLog().lastName, ENEMY_HitBarkName(kind));
    }
}

TEST_F(HitTest, AHitRequestsTheHitStateOncePerCooldownOfItsKind) {
    EXPECT_TRUE(Handle(Damage(true, 1)));
    ASSERT_STREQ(Pending(), "Hit");
    const auto& payload = PendingPayload<EnemyHitSwitchData>();
    // Bone 1 is in group 2 and the hit comes from the front with kind 1, so the kind 4 entry drops
    // out and Specific(0) remains.
    EXPECT_EQ(block().hitReaction.lastEntry, Specific(0));
    EXPECT_EQ(payload.reactionRecord, Set());
    EXPECT_EQ(payload.hitInfo.hitType, 1);
    EXPECT_EQ(payload.attacker, attacker);
    EXPECT_EQ(block().lastHit.attacker.Get(), attacker);
    EXPECT_EQ(Combat().damageHistory.lastAttacker.Get(), attacker);

    // Drops the requested state but not the cooldown, so the refusal that follows comes from the
    // cooldown and not from a state still pending.
    ClearStates();
    EXPECT_FALSE(Handle(Damage(true, 1)));
    EXPECT_STREQ(Pending(), "");
    EXPECT_TRUE(Handle(Damage(true, 1, 2)));   // another kind has its own cooldown
    ClearStates();
    // One more than the entry's cooldown of 10, so kind 1 may react again.
    Advance(11.0f);
    EXPECT_TRUE(Handle(Damage(true, 1)));
    EXPECT_STREQ(Pending(), "Hit");
}

TEST_F(HitTest, AThresholdEntryWaitsForTheKindsSummedDamage) {
    // 20 is below the threshold of 30. The hit is refused outright and does not fall back to
    // Generic(2), which would have accepted it.
    EXPECT_FALSE(Handle(Damage(true, 3, 1, 20)));
    EXPECT_STREQ(Pending(), "");
    // 50 is within the window of 100, so the first 20 still counts: 20 + 20 = 40 reaches the
    // threshold of 30.
    Advance(50.0f);
    EXPECT_TRUE(Handle(Damage(true, 3, 1, 20)));
    EXPECT_EQ(block().hitReaction.lastEntry, Specific(2));
}

TEST_F(HitTest, AnAnimationEventEntryRunsItsEvent) {
    INSTANCE_ClearEventLog();
    // Bone 4 is in group 6, whose entry is of the animation event kind. The hit counts as handled,
    // but event 77 runs and no state is requested.
    EXPECT_TRUE(Handle(Damage(true, 4)));
    EXPECT_STREQ(Pending(), "");
    ASSERT_EQ(INSTANCE_GetEventLog().count, 1);
    EXPECT_EQ(INSTANCE_GetEventLog().calls[0].eventId, 77);
    EXPECT_EQ(INSTANCE_GetEventLog().calls[0].instance, enemy.instance);
}

TEST_F(HitTest, AnEnemyThatMayNotReactTakesAMoveHitUnlessAGrapplePulls) {
    // In this state the enemy may not take a full hit reaction. The hit goes to layer 1 as a
    // MoveHit and is pushed there, which leaves layer 0 to its own state.
    Enter("StandToCrouch");
    EXPECT_TRUE(Handle(Damage(true, 1)));
    ASSERT_STREQ(Pending(1), "MoveHit");
    const auto& payload = PendingPayload<EnemyMoveHitSwitchData>(1);
    EXPECT_EQ(payload.hitType, 1);
    EXPECT_EQ(payload.reactionRecord, Set());
    // The attacker is 100 units away on the -y side, and the payload can give that offset relative
    // to the enemy.
    EXPECT_FLOAT_EQ(payload.hitInfo.GetSourceOffset(enemy.instance).y, -100.0f);
    EXPECT_EQ(Machine().pendingMode[1], EnemyStateMachine::kPush);

    Enter("StandToCrouch");
    // Gets past the cooldown of the first hit, so that only the grapple flag can explain the
    // refusal.
    Advance(11.0f);
    block().flags.Set(kEnemyFlagGrapplePull);
    EXPECT_FALSE(Handle(Damage(true, 1)));
    EXPECT_STREQ(Pending(1), "");
    // The damage callback holds every reaction while the grapple pulls.
    Enter("Idle");
    qel::DamageCallbackData d = Damage(true, 1);
    ENEMY_PostDamageCallback(enemy.instance, &d);
    EXPECT_STREQ(Pending(), "");
    block().flags.Clear(kEnemyFlagGrapplePull);
    // The same damage at the same moment now gets its reaction, so the hit that was held back
    // started no cooldown.
    ENEMY_PostDamageCallback(enemy.instance, &d);
    EXPECT_STREQ(Pending(), "Hit");
}

// Passing false for allow rules out a reaction, which leaves the filter to decide. It records its
// verdict in hitFiltered, and the tests reset that field by hand between hits.
TEST_F(HitTest, WithoutAReactionTheHitFilterIsAsked) {
    // Damage kind 5 is on the deny list.
    Handle(Damage(true, 1, 5), false, 0);
    EXPECT_EQ(block().hitFiltered, 1);
    block().hitFiltered = 0;
    Handle(Damage(true, 1, 6), false, 0);
    EXPECT_EQ(block().hitFiltered, 0);
}

TEST_F(HitTest, TheHitFilterAllowsOrDeniesByKey) {
    // The filter only refers to the keys and does not own them, so the test frees them itself at
    // the end.
    auto* keys = static_cast<int32_t*>(qel::GetDefaultAllocator()->Alloc(2 * sizeof(int32_t), qel::kMemTagMisc));
    keys[0] = 3;
    keys[1] = 7;
    EnemyHitFilter filter{};
    filter.count = 2;
    filter.keys = qel::Ref32<int32_t>(keys);
    const struct {
        bool allow;
        int32_t key;
        int32_t index;
        uint8_t filtered;
    } cases[] = {{true, 7, 1, 0}, {true, 4, 2, 1}, {false, 3, 0, 1}, {false, 4, 2, 0}};
    // The result is the position of the key, or the count when it is absent: 7 is at index 1, and
    // 4 gives 2. An allow list filters what it does not find and a deny list what it finds, so the
    // same index can mean either verdict.
    for (const auto& c : cases) {
        filter.allowList = c.allow ? 1 : 0;
        block().hitFiltered = 0;
        EXPECT_EQ(ENEMY_MatchHitFilter(enemy.instance, c.key, &filter), c.index) << c.allow << " " << c.key;
        EXPECT_EQ(block().hitFiltered, c.filtered) << c.allow << " " << c.key;
    }
    // Without a filter the result is -1, which cannot be confused with a position or with the
    // count.
    EXPECT_EQ(ENEMY_MatchHitFilter(enemy.instance, 3, nullptr), -1);
    qel::GetDefaultAllocator()->Free(keys);
}

TEST_F(HitTest, APlayerWithinTheAmbushDistanceStartsAnAmbush) {
    attacker->flags |= kInstanceFlagPlayer;
    Handle(Damage(true, 1));
    const AmbushWindow& ambush = Combat().ambush;
    EXPECT_EQ(ambush.player.Get(), attacker);
    // The window is as long as the set's ambushDuration of 20.
    EXPECT_FLOAT_EQ(ambush.end.Subtract(ambush.start), 20.0f);
    EXPECT_EQ(ambush.reactionEntry, Specific(0));
    ASSERT_NE(block().senses.FindSenseTracking(attacker), nullptr);

    // Detected by now: no second ambush, but a sense event for the others.
    block().senses.FindSenseTracking(attacker)->flags |= kSenseDetected;
    // Emptied by hand so that only a new ambush could fill it again.
    Combat().ambush.player = qel::InstanceHandle{};
    const int64_t events = ENEMY_CountSenseEvents();
    // Past the cooldown, so the second hit gets a full reaction and the missing ambush is due to
    // the detection.
    Advance(11.0f);
    Handle(Damage(true, 1));
    EXPECT_EQ(Combat().ambush.player.Get(), nullptr);
    EXPECT_EQ(ENEMY_CountSenseEvents(), events + 1);
}

TEST_F(HitTest, TheStoodOnPlatformAndFarPlayersStartNoAmbush) {
    attacker->flags |= kInstanceFlagPlayer;
    // The player is now also what the enemy stands on. That stops both the ambush and the sense
    // tracking, although the distance of 100 would allow them.
    block().grounding.stoodOn.Set(attacker);
    Handle(Damage(true, 1));
    EXPECT_EQ(Combat().ambush.player.Get(), nullptr);
    EXPECT_EQ(block().senses.FindSenseTracking(attacker), nullptr);
    block().grounding.stoodOn = qel::InstanceHandle{};
    // 400 is beyond the ambush distance of 150. Only the ambush is lost: the enemy still begins to
    // track the player.
    attacker->position = qel::Vector3(0.0f, -400.0f, 0.0f, 0.0f);
    Advance(11.0f);
    Handle(Damage(true, 1));
    EXPECT_EQ(Combat().ambush.player.Get(), nullptr);
    EXPECT_NE(block().senses.FindSenseTracking(attacker), nullptr);
}

// ---- launches ----

datagen::EnemyComponentSetSpec::HitReactions LaunchHits(float elevation, uint32_t flags = kHitReactionLaunches) {
    datagen::EnemyComponentSetSpec::HitReactions h;
    HitEntrySpec launch = HitBand(0.0f, 180.0f);
    launch.entry.flags = flags;
    launch.entry.launchDistance = 200.0f;
    // Equal minimum and maximum clamp the launch to exactly this elevation, whatever the direction
    // of the hit.
    launch.entry.launchMinAngle = elevation;
    launch.entry.launchMaxAngle = elevation;
    h.generic = {launch};
    // Damage kind 2 has its own launch gravity of 4. Kinds not listed use the default, which the
    // launch test expects to be 3.
    h.gravities = {EnemyLaunchGravity{2, 4.0f}};
    return h;
}

// The speed is the square root of gravity times distance over the sine of twice the elevation. At
// 45 degrees that sine is 1, so 3 and 100 give the root of 300, about 17.32. The refused angles
// are straight up, flat, downward and past vertical, where the sine is not positive and there is
// no usable root.
TEST(EnemyLaunchSpeed, NeedsAPositiveSineOfTwiceTheElevation) {
    float speed = 0.0f;
    EXPECT_TRUE(ENEMY_LaunchSpeed(3.0f, 100.0f, 0.7853982f, speed));
    EXPECT_NEAR(speed, std::sqrt(300.0f), 1e-3f);
    for (float elevation : {1.5707964f, 0.0f, -0.5f, 2.0f}) EXPECT_FALSE(ENEMY_LaunchSpeed(3.0f, 100.0f, elevation, speed));
}

class LaunchTest : public HitTest, public ::testing::WithParamInterface<float> {
protected:
    LaunchTest() : HitTest(LaunchHits(GetParam())) {}
};

// Runs once per elevation in the suite below. At 90 degrees no launch speed exists, so the entry
// falls back to an ordinary Hit request instead of being lost.
TEST_P(LaunchTest, TheEnemyIsLaunchedUnlessTheElevationIsStraightUp) {
    const float elevation = GetParam();
    for (int32_t kind : {2, 1}) {
        ClearStates();
        Advance(11.0f);
        EXPECT_TRUE(Handle(Damage(true, 0, kind)));
        if (elevation >= 90.0f) {
            EXPECT_STREQ(Pending(), "Hit") << kind;
            continue;
        }
        ASSERT_STREQ(Pending(), "Fall") << kind;
        const auto& fall = PendingPayload<EnemyFallSwitchData>();
        // Kind 2 is in the gravity list and kind 1 is not, so the loop covers both the listed
        // value and the default.
        const float gravity = kind == 2 ? 4.0f : 3.0f;
        EXPECT_EQ(fall.overridePresent, 1);
        // The payload holds gravity as a signed acceleration along z, so the positive launch
        // gravity appears negated.
        EXPECT_FLOAT_EQ(fall.gravityOverride, -gravity);
        const qel::Vector3& v = fall.velocity;
        // At 45 degrees the speed is the root of gravity times 200: about 28.28 for gravity 4 and
        // 24.49 for gravity 3.
        EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), std::sqrt(gravity * 200.0f), 1e-2f);
        // Along the hit (+y), at the clamped elevation.
        EXPECT_NEAR(std::atan2(v.z, v.y) * 57.29578f, elevation, 1e-2f);
        EXPECT_NEAR(v.x, 0.0f, 1e-4f);
    }
}

INSTANTIATE_TEST_SUITE_P(Elevations, LaunchTest, ::testing::Values(45.0f, 90.0f));

class DeadLaunchTest : public HitTest {
protected:
    DeadLaunchTest() : HitTest(LaunchHits(45.0f)) {}
};

// Zero health makes the enemy dead. The entry has kHitReactionLaunches as its only flag, which is
// not enough for a dead enemy, so no Fall may be requested.
TEST_F(DeadLaunchTest, ADeadEnemyIsLaunchedOnlyByAnEntryThatAllowsIt) {
    qel::HealthComponent health;
    health.m_health = 0;
    health.m_maximum = 10;
    enemy.instance->health = &health;
    qel::DamageCallbackData d = Damage(true, 0);
    Handle(d);
    EXPECT_STRNE(Pending(), "Fall");
    // The health component is a local of this test, so the enemy must let go of it before
    // TearDown.
    enemy.instance->health = nullptr;
}

// ---- the request operations ----

TEST_F(HitTest, EachRequestNamesItsStateAndPayloadType) {
    // One request operation and what it must leave in the state machine. The lambdas capture
    // nothing, so they convert to plain function pointers. Layer 0 is the default and only MoveHit
    // uses layer 1.
    struct Case {
        const char* state;
        const char* payloadType;
        uint32_t size;
        bool (*request)(Instance*);
        int32_t layer = 0;
    };
    const Case cases[] = {
        {"MoveHit", "EnemyMoveHitSwitchData", sizeof(EnemyMoveHitSwitchData),
         [](Instance* e) { return ENEMY_RequestMoveHit(e, EnemyMoveHitSwitchData{}, 0); }, 1},
        {"Land", "EnemyLandSwitchData", sizeof(EnemyLandSwitchData),
         [](Instance* e) { return ENEMY_RequestLand(e, "Land", 1, 0); }},
        {"GrappledTugged", "EnemyGrappledTuggedSwitchData", sizeof(EnemyGrappledTuggedSwitchData),
         [](Instance* e) { return ENEMY_RequestGrappledTugged(e, nullptr, 3); }},
        {"CornerWalk", "EnemyMoveCornerMoveSwitchData", sizeof(EnemyMoveCornerMoveSwitchData),
         [](Instance* e) { return ENEMY_RequestCornerMove(e, 0, "CornerWalk", EnemyMoveCornerMoveSwitchData{}, 0); }},
        {"JumpStart", "EnemyMoveSpecialMoveSwitchData", sizeof(EnemyMoveSpecialMoveSwitchData),
         [](Instance* e) { return ENEMY_RequestSpecialMove(e, 0, "JumpStart", EnemyMoveSpecialMoveSwitchData{}, 0); }},
        {"MeleeWindup", "EnemyAttackSwitchData", sizeof(EnemyAttackSwitchData),
         [](Instance* e) { return ENEMY_RequestAttack(e, 3, "Attack", EnemyAttackSwitchData{}, 0); }},
        {"Hit", "EnemyHitSwitchData", sizeof(EnemyHitSwitchData),
         [](Instance* e) { return ENEMY_RequestHit(e, EnemyHitSwitchData{}, 0); }},
        {"SearchIdle", "EnemySearchIdleSwitchData", sizeof(EnemySearchIdleSwitchData),
         [](Instance* e) { return ENEMY_RequestSearchIdle(e, EnemySearchIdleSwitchData{}, 0); }},
    };
    for (const Case& c : cases) {
        ClearStates();
        ASSERT_TRUE(c.request(enemy.instance)) << c.state;
        EXPECT_STREQ(Pending(c.layer), c.state);
        // The payload is stored with its type name and size. Both are checked, since a reader
        // relies on them to take the stored bytes as the right type.
        EXPECT_STREQ(Machine().payload[c.layer].tag, c.payloadType) << c.state;
        EXPECT_EQ(Machine().payload[c.layer].size, c.size) << c.state;
    }
    EXPECT_FALSE(ENEMY_RequestHit(nullptr, EnemyHitSwitchData{}, 0));
    // Kinds 1 and 3 lead to MeleeWindup and kind 2 to Attack, whatever name is passed in. Kind 4
    // uses the caller's name, here Fire.
    EXPECT_STREQ(ENEMY_AttackStateName(1, "Fire"), "MeleeWindup");
    EXPECT_STREQ(ENEMY_AttackStateName(2, "Fire"), "Attack");
    EXPECT_STREQ(ENEMY_AttackStateName(4, "Fire"), "Fire");
}

}  // namespace

// ---- the load check of the reaction data ----

namespace {

// Builds a valid enemy, breaks it and returns the reason the load check gives, or an empty string
// if it passes. The damage function is called twice: first with a null object, when it may change
// the spec, then with the built object, when it may patch the finished bytes. Each case tests that
// pointer to pick its moment.
std::string CheckReactionData(void (*damage)(datagen::EnemyDataSpec&, EnemyTestObject*)) {
    datagen::EnemyComponentSetSpec::HitReactions hits = ReactionHits();
    EnemyReactionParams params{};
    datagen::EnemyDataSpec data = ReactionData(params, &hits);
    // The alternative parameters, the filter and the threat reaction are optional parts. They are
    // filled in here so that the cases below have something to break.
    data.sets[0].reaction->alternative = params;
    data.sets[0].hitFilter = datagen::EnemyComponentSetSpec::HitFilter{true, {1, 2}};
    data.sets[0].threatReaction = datagen::EnemyComponentSetSpec::ThreatReaction{
        {}, {EnemyAttackKindReaction{2, {50, 0, 0}, 0, 30}}, EnemySidestepComponent{200, 400.0f}};
    damage(data, nullptr);
    EnemyTestObject object{data};
    damage(data, &object);
    std::string why;
    return ENEMY_CheckObjectData(object.Record(), object.Bytes(), object.Size(), &why) ? "" : why;
}

template <class T>
T* MutableComponentOf(EnemyTestObject* object, uint32_t slot) {
    // The lookup returns a const pointer, but the bytes belong to the test's own object, so they
    // can be patched in place. The component must exist in set 0.
    return const_cast<T*>(ENEMY_FindComponentAs<T>(object->Set(0), slot));
}

}  // namespace

// The first case damages nothing and must pass, otherwise the refusals after it would prove
// nothing. The reasons are compared as whole strings, so a refusal by a different check also fails
// the test.
TEST(EnemyReactionDataCheck, ListsAndReferencesLeavingTheObjectAreRefused) {
    struct Case {
        void (*damage)(datagen::EnemyDataSpec&, EnemyTestObject*);
        const char* reason;
    };
    const Case cases[] = {
        {[](datagen::EnemyDataSpec&, EnemyTestObject*) {}, ""},
        {[](datagen::EnemyDataSpec& d, EnemyTestObject* o) {
             // Changed in the spec, before the object is built, so the builder itself writes the
             // oversized count.
             if (o == nullptr) d.sets[0].hitReactions->generic[1].groupCount = 100000;
         }, "hit reaction bone groups outside the object"},
        {[](datagen::EnemyDataSpec& d, EnemyTestObject* o) {
             if (o == nullptr) d.sets[0].hitReactions->boneTableCount = 100000;
         }, "hit reaction bone table outside the object"},
        {[](datagen::EnemyDataSpec&, EnemyTestObject* o) {
             if (o != nullptr) MutableComponentOf<EnemyHitReactionDef>(o, kEnemySlotHitReactions)->boneSpecificCount = 100000;
         }, "hit reaction entries outside the object"},
        {[](datagen::EnemyDataSpec&, EnemyTestObject* o) {
             // Five is only one above the limit of four, so this tests the limit itself and not
             // the bounds of the object.
             if (o != nullptr) MutableComponentOf<EnemyHitReactionDef>(o, kEnemySlotHitReactions)->gravityCount = 5;
         }, "more than four launch gravities"},
        {[](datagen::EnemyDataSpec&, EnemyTestObject* o) {
             if (o != nullptr) MutableComponentOf<EnemyHitFilter>(o, kEnemySlotHitFilter)->count = 100000;
         }, "hit filter keys outside the object"},
        {[](datagen::EnemyDataSpec&, EnemyTestObject* o) {
             // The reference points 4 bytes before the end. The start is inside the object but the
             // parameters run past it, so checking the start address alone would not catch this.
             if (o != nullptr)
                 MutableComponentOf<EnemyReactionParams>(o, kEnemySlotReaction)->alternative =
                     qel::Ref32<EnemyReactionParams>::FromOffset(qel::ArenaOffsetOf(o->Bytes() + o->Size() - 4));
         }, "alternative reaction parameters outside the object"},
        {[](datagen::EnemyDataSpec&, EnemyTestObject* o) {
             if (o != nullptr)
                 MutableComponentOf<EnemyThreatReactionComponent>(o, kEnemySlotThreatReaction)->attackKindCount = 100000;
         }, "threat reaction attack kinds outside the object"},
        {[](datagen::EnemyDataSpec&, EnemyTestObject* o) {
             // The same trick for the sidestep: a start within the object whose contents reach
             // beyond its last byte.
             if (o != nullptr)
                 MutableComponentOf<EnemyThreatReactionComponent>(o, kEnemySlotThreatReaction)->sidestep =
                     qel::Ref32<EnemySidestepComponent>::FromOffset(qel::ArenaOffsetOf(o->Bytes() + o->Size() - 4));
         }, "threat reaction sidestep outside the object"},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckReactionData(c.damage), c.reason);
}
