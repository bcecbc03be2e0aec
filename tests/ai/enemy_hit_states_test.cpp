// The hit reactions on a small enemy whose hit-reaction record has two
// entries (kind 1 plays its directional animations, kind 9 knocks down),
// with a second enemy as attacker: the standing hit with its push, knock-down
// and follow-ups, the moving hit beside the main layer, the stun, and the
// enemy's side of the attacker's melee moves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "ai/enemy_body_fixture.h"
#include "ai/enemy_components.h"
#include "ai/enemy_fall_records.h"
#include "ai/enemy_hit_reaction.h"
#include "ai/enemy_object_check.h"
#include "ai/state/enemy_hit_services.h"
#include "ai/state/enemy_hit_states.h"
#include "ai/state/enemy_state_records.h"
#include "ai/state/enemy_state_registry.h"
#include "game/combat/health_component.h"
#include "instance/record/instance_motion.h"

namespace {

using enemy_body::BodyTest;
using enemy_body::kLoop;
using enemy_body::kNone;
using enemy_body::kOnce;
using qel::Vector3;

// The two references share their first value and differ in the second, so comparing whole
// references shows which direction was picked.
constexpr AnimRef kForward{kAnimPlayRequest, 0};
constexpr AnimRef kRight{kAnimPlayRequest, 1};

// Fixtures fill this by position, so the order of the fields matters: Options{true} turns on
// regeneration, while Options{false, false} leaves out the hit-reaction record. A new field
// belongs at the end, or those initialisers change their meaning.
struct Options {
    bool regenerates = false;
    bool withRecord = true;
    bool rightAnim = true;
    float stunPercent = 50.0f;
};

// Entry 0 of the generic list answers damage kind 1 and entry 1 answers kind 9. Tests reach into
// the list by these indices, so the order must stay.
datagen::EnemyComponentSetSpec::HitReactions Reactions(const Options& o) {
    using Spec = datagen::EnemyComponentSetSpec;
    Spec::HitReactions h;
    // Neither fallback gives an animation, so a directional hit has to choose from the front and
    // side references of its entry.
    h.header.fallbackFront = h.header.fallbackBack = kNone;
    h.header.stunAnim = kOnce;
    // The stun state scales the time that is left by this share: a stun of 4 units at 50 percent
    // ends after 2.
    h.header.stunPercent = o.stunPercent;
    h.header.stunTurnRate = 30.0f;
    h.header.defaultDuration = 3;
    // Differs from the 60 units waited without a record, so a wait that is over after 8.5 units
    // must have taken its time from here.
    h.header.waitTime = 8;
    // With this key in all alignment slots no paired alignment starts, and a wait for a melee hit
    // has to end by its time or by a message.
    for (int16_t& key : h.header.alignKeys) key = kHitReactionNoAlignment;
    Spec::HitReactionEntry stand;
    stand.entry.damageKind = 1;
    stand.entry.farAngle = 180.0f;
    stand.entry.front = kForward;
    stand.entry.sideA = o.rightAnim ? kRight : kNone;
    stand.entry.duration = 5;
    // The copy keeps the animations and the duration of the standing entry. Damage kind and
    // knock-down flag are the whole difference, so a different outcome comes from those two.
    Spec::HitReactionEntry knock = stand;
    knock.entry.damageKind = 9;
    knock.entry.flags = kHitReactionKnocksDown;
    h.generic = {stand, knock};
    return h;
}

// The death component is present with or without a hit-reaction record, because a knocked-down
// enemy without health goes on to a death state.
datagen::ObjectDefinitionSpec Definition(const Options& o) {
    datagen::ObjectDefinitionSpec spec = enemy_body::BodyDefinition({enemy_body::Entry(kLoop, 1, -1)});
    if (o.withRecord) spec.enemyData->sets[0].hitReactions = Reactions(o);
    datagen::EnemyComponentSetSpec::Death death;
    death.component.deathWait = 5;
    death.component.fadeTime = 4;
    death.component.quietImpulseLimit = death.component.quietDamageLimit = 1e9f;
    death.component.drownAnim = death.component.endAnim = kNone;
    // Both regeneration animations come and go together. The regeneration time and entry below are
    // set either way, so these two references decide between LandDeath and RegenerateDeath.
    death.component.regenerateDeathAnim = death.component.regenerateAnim = o.regenerates ? kOnce : kNone;
    death.component.regenerateTime = 20.0f;
    death.regenerations = {EnemyRegenerationEntry{0, 0}};
    spec.enemyData->sets[0].death = death;
    return spec;
}

// The base fixture owns the enemy and its state machine; this one gives them a component set with
// hit reactions, a health component and an attacker. A test requests a state with a payload, steps
// the machine, and reads the running or pending state, the motion and the flags.
class HitStateTest : public BodyTest {
protected:
    // Members are built in the order of their declaration, so hitObject must stay declared before
    // attacker, which is made from it.
    explicit HitStateTest(const Options& options = {}) : hitObject(Definition(options)), attacker(hitObject) {
        // Both instances switch to the set of hitObject. The enemy was created by the base
        // fixture, so without this it would keep the set it got there.
        block().selector.current = hitObject.Set(0);
        attacker.block->selector.current = hitObject.Set(0);
        health.m_owner = enemy.instance;
        health.m_health = health.m_maximum = 100;
        enemy.instance->health = &health;
        enemy.instance->position = Vector3(0.0f, 0.0f, 0.0f);
        enemy.instance->rotation = Vector3(0.0f, 0.0f, 0.0f);
        attacker.instance->position = Vector3(0.0f, -200.0f, 0.0f);   // straight ahead
        block().grounding.SetOnGround();
    }
    // The health component is a member of this class and is destroyed before the base fixture's
    // enemy, so the pointer to it has to go first.
    ~HitStateTest() override { enemy.instance->health = nullptr; }

    // Tests that dereference the result run with the default options, which include a record.
    const EnemyHitReactionDef* Record() { return ENEMY_GetHitReactionData(enemy.instance); }
    // A hit of `kind` that pushes along `push` (from the attacker through the
    // enemy when zero) by the given distance and time.
    EnemyHitSwitchData HitPayload(int32_t kind, int32_t distance = 0, int32_t time = 0, Vector3 push = Vector3()) {
        EnemyHitSwitchData p;
        p.attacker = attacker.instance;
        p.reactionRecord = Record();
        p.hitInfo.source.Set(attacker.instance);
        p.hitInfo.pushDirection = push;
        // A zero vector stands for no direction given. The flag carries that to the hit code,
        // which then derives the direction from the attacker's position.
        p.hitInfo.hasPushDirection = qel::Vector3IsZero(push) ? 0 : 1;
        // One number serves as hit type, filter key and damage kind, so HitPayload(9) reaches the
        // entry whose damageKind is 9 without setting anything else.
        p.hitInfo.hitType = p.hitInfo.filterKey = kind;
        p.hitInfo.record.damageKind = kind;
        p.hitInfo.pushDistance = distance;
        p.hitInfo.pushTime = time;
        return p;
    }
    // An empty layer reads as an empty string, so a test can check for no state with the same
    // string comparison it uses for a name.
    const char* Running(int32_t layer = 0) const {
        const EnemyState* s = enemy.block->stateMachine.current[layer];
        return s != nullptr ? s->name : "";
    }
    const char* PendingOn(int32_t layer = 0) const {
        const EnemyState* s = enemy.block->stateMachine.pending[layer];
        return s != nullptr ? s->name : "";
    }
    // Asks the running main state how it would rank a request, without making one. A state must be
    // running on layer 0, as the pointer is not checked. The answer -1 means refused.
    int32_t PriorityOf(const char* name) {
        return Machine().current[0]->RequestPriority(enemy.instance, 0, EnemyStateRegistry::FindState(name), nullptr);
    }

    EnemyTestObject hitObject;
    EnemyTestInstance attacker;
    qel::HealthComponent health;
};

// The push brakes evenly to a stop: the start speed is 2 * 120 / 6 = 40 and the acceleration -40 /
// 6 = -6.6667. Over 6 units that covers 40 * 6 - 6.6667 * 36 / 2 = 120.
TEST_F(HitStateTest, APushOf120In6SlidesTheEnemy120AndStopsThere) {
    Machine().updateInterval = 1.0f;   // one frame a unit, as the running game steps
    ASSERT_TRUE(RequestWith("Hit", HitPayload(1, 120, 6, Vector3(0.0f, 1.0f, 0.0f))));
    Apply();
    ASSERT_STREQ(Running(), "Hit");
    EXPECT_EQ(Played(), kForward);
    const Vector3 v = INSTANCE_GetStoredVelocity(enemy.instance);
    const Vector3 a = INSTANCE_GetAcceleration(enemy.instance);
    EXPECT_NEAR(v.y, 40.0f, 1e-3f);
    EXPECT_NEAR(a.y, -6.6667f, 1e-3f);
    // Eight steps are two more than the push lasts. If the braking were not cleared after the
    // sixth, the enemy would slide back by 6.6667 * 4 / 2, about 13 units, and miss the 120.
    for (int32_t unit = 0; unit < 8; ++unit) {
        Machine().BeginUpdate(enemy.instance, Context());
        Machine().EndUpdate(enemy.instance, Context());
        // Set again on each pass, so that the next update sees a step of one unit whatever the
        // last one left here.
        Machine().updateInterval = 1.0f;
        Advance(1.0f);
    }
    EXPECT_NEAR(enemy.instance->position.y, 120.0f, 0.05f);
    EXPECT_NEAR(enemy.instance->position.x, 0.0f, 1e-3f);
    EXPECT_NEAR(INSTANCE_GetStoredVelocity(enemy.instance).y, 0.0f, 1e-4f);
    // The reaction timers of hit type 1 hold timer 1 only, for the entry's 5 units.
    EXPECT_FALSE(block().hitReaction.cooldownUntil[1].Less(block().hitReaction.cooldownUntil[0]));
}

TEST_F(HitStateTest, AnUnboundedPushFromTheDataIsNoPush) {
    // The record is read-only to the game code, so the test casts that away. The edit stays in
    // this test, because each test builds its own fixture and object.
    auto& entry = const_cast<EnemyHitReactionEntry&>(Record()->generic.Get()[0]);
    const float inf = std::numeric_limits<float>::infinity();
    // The start speed is twice the distance over the time, so the three pairs would give an
    // infinite speed, a speed of zero and a value that is not a number.
    for (const auto& [distance, time] : {std::pair{inf, 6.0f}, std::pair{120.0f, inf}, std::pair{inf, inf}}) {
        entry.pushDistance = distance;
        entry.pushTime = time;
        // Motion is cleared before each pair, so a bad value left by one cannot fail the next.
        INSTANCE_SetVelocity(enemy.instance, Vector3());
        INSTANCE_SetAcceleration(enemy.instance, Vector3());
        // The payload carries no distance or time of its own, which leaves the entry's values to
        // be used.
        ASSERT_TRUE(RequestWith("Hit", HitPayload(1)));
        Frame();
        const Vector3 v = INSTANCE_GetStoredVelocity(enemy.instance);
        const Vector3 a = INSTANCE_GetAcceleration(enemy.instance);
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(a.x) && std::isfinite(a.y))
            << distance << " " << time;
        EXPECT_EQ(v.y, 0.0f) << distance << " " << time;
        // Taking the state off the layer by hand spares the next request from having to pass the
        // priority check of the running Hit.
        Machine().current[0] = nullptr;
    }
}

// While the enemy lies down, Hit ranks requests by what can start from the ground: Attack gets -1,
// Death and Getup get 5.
TEST_F(HitStateTest, AKnockedDownEnemyTakesOnlyTheStatesOfTheGround) {
    ASSERT_TRUE(RequestWith("Hit", HitPayload(9)));
    Frame();
    ASSERT_STREQ(Running(), "Hit");
    EXPECT_TRUE(block().flags.Test(kEnemyFlagKnockedDown));
    EXPECT_EQ(PriorityOf("Attack"), -1);
    EXPECT_EQ(PriorityOf("Death"), 5);
    EXPECT_EQ(PriorityOf("Getup"), 5);
    // The start value 7 is neither of the answers 0 and 1, so a query that returned true without
    // writing would be noticed.
    uint32_t answer = 7;
    EXPECT_TRUE(Machine().current[0]->Query(&answer, enemy.instance, 0, 351));
    EXPECT_EQ(answer, 0u);
    // The reaction ends with its animation; with health left the enemy gets up.
    EXPECT_TRUE(Message(21));
    // A frame applies pending switches before it updates the state. The Getup that this update
    // requests is therefore still pending afterwards, and it takes the next frame to start it and
    // clear the flag.
    Frame();
    EXPECT_STREQ(PendingOn(), "Getup");
    Frame();
    EXPECT_FALSE(block().flags.Test(kEnemyFlagKnockedDown));
}

class HitRegenerateTest : public HitStateTest {
protected:
    // The single value lands in the first field, regenerates; the hit-reaction record stays.
    HitRegenerateTest() : HitStateTest(Options{true}) {}
};

// With no health left, the end of the reaction leads to a death state in place of Getup. The kind
// of death depends on whether the death component has regeneration animations, and here it has
// none.
TEST_F(HitStateTest, AKnockedDownEnemyWithoutHealthAndRegenerationDiesWhereItLies) {
    health.m_health = 0;
    ASSERT_TRUE(RequestWith("Hit", HitPayload(9)));
    Frame();
    Message(21);
    Frame();
    EXPECT_STREQ(PendingOn(), "LandDeath");
}

// The steps are those of the test before; the fixture's regeneration animations alone change the
// outcome.
TEST_F(HitRegenerateTest, AKnockedDownEnemyWithoutHealthThatRegeneratesRegenerates) {
    health.m_health = 0;
    ASSERT_TRUE(RequestWith("Hit", HitPayload(9)));
    Frame();
    Message(21);
    Frame();
    EXPECT_STREQ(PendingOn(), "RegenerateDeath");
}

// Without the record the states fall back on built-in values, so the stun and melee wait tests use
// this fixture as well.
class HitWithoutAnimationTest : public HitStateTest {
protected:
    HitWithoutAnimationTest() : HitStateTest(Options{false, false}) {}
};

TEST_F(HitWithoutAnimationTest, AHitWithoutAnAnimationEndsAtItsFirstUpdate) {
    // No record: no entry, no animation; the jump flag marks the bare hit.
    ASSERT_TRUE(RequestWith("Hit", HitPayload(1)));
    // One frame both starts the hit and updates it. With no animation to wait for, that first
    // update already releases the layer.
    Frame();
    EXPECT_EQ(Played().id, kAnimRefNone);
    EXPECT_TRUE(Released());
    EXPECT_EQ(block().jumpFlag, 1);
    uint32_t answer = 7;
    EXPECT_TRUE(Machine().current[0]->Query(&answer, enemy.instance, 0, 352));
    EXPECT_EQ(answer, 1u);
}

TEST_F(HitStateTest, AnEntryWithACounterAttackTurnsTheReactionIntoAMeleeAttack) {
    // Entry 0 is the one HitPayload(1) reaches, so the counter attack has to be written there.
    auto& entry = const_cast<EnemyHitReactionEntry&>(Record()->generic.Get()[0]);
    entry.counterAttack = 1;
    entry.flags |= kHitReactionFollowUp;
    block().targeting.current.SetInstance(attacker.instance, 1.0f);
    ASSERT_TRUE(RequestWith("Hit", HitPayload(1)));
    Frame();
    ASSERT_STREQ(Running(), "Hit");
    // The message makes the request at once: MeleeAttack is pending before another frame has run.
    EXPECT_TRUE(Message(515));
    EXPECT_STREQ(PendingOn(), "MeleeAttack");
    // Once the counter is asked for only it and a vault may follow.
    EXPECT_EQ(PriorityOf("MeleeAttack"), 5);
    EXPECT_EQ(PriorityOf("Vaulted"), 5);
    EXPECT_EQ(PriorityOf("Idle"), -1);
    Frame();
    EXPECT_STREQ(Running(), "MeleeAttack");
    EXPECT_EQ(block().jumpFlag, 0);
    // The target names the attacker, which is destroyed before the base fixture's enemy, so it is
    // dropped while both still exist.
    block().targeting.current.Reset();
}

// ---- the moving hit ----

EnemyMoveHitSwitchData MoveHitPayload(const EnemyHitReactionDef* record, Vector3 direction, Instance* attacker) {
    // The record is a parameter so that a test can pass null. No push direction is set:
    // hitDirection selects the animation, while the push itself runs away from the attacker.
    EnemyMoveHitSwitchData p;
    p.attacker = attacker;
    p.reactionRecord = record;
    p.hitType = 1;
    p.hitDirection = direction;
    p.hitInfo.record.damageKind = 1;
    p.hitInfo.hitType = 1;
    p.hitInfo.pushDistance = 50;
    p.hitInfo.pushTime = 5;
    p.hitInfo.source.Set(attacker);
    return p;
}

TEST_F(HitStateTest, AMovingHitPicksItsAnimationByTheHitsDirection) {
    // Forward is (0, -1) and right (-1, 0) at yaw 0: f along forward, h along right.
    struct Case {
        float f, h;
        bool right;
        AnimRef expected;
    };
    // The larger component wins if it has an animation: with f 0.3 and h 0.8 the right one is
    // taken, and when that is missing the choice goes back to forward.
    const Case cases[] = {
        {1.0f, 0.0f, true, kForward},
        {0.3f, 0.8f, true, kRight},
        {0.3f, 0.8f, false, kForward},
    };
    const EnemyHitReactionEntry& entry = Record()->generic.Get()[0];
    for (const Case& c : cases) {
        // The choice works on a copy, because the record itself is used again below by the
        // requested MoveHit.
        EnemyHitReactionEntry copy = entry;
        if (!c.right) copy.sideA = kNone;
        int32_t slot = 0;
        // The direction is f * (0, -1) + h * (-1, 0), which is (-h, -f). The second case therefore
        // passes (-0.8, -0.3).
        const AnimRef* anim = ENEMY_ChooseDirectionalHitAnim(enemy.instance, &copy, Vector3(-c.h, -c.f, 0.0f), slot);
        ASSERT_NE(anim, nullptr) << c.f << " " << c.h;
        EXPECT_EQ(*anim, c.expected) << c.f << " " << c.h << " " << c.right;
        EXPECT_EQ(slot, 1);
    }
    // Played in slot 1 beside the main layer's state.
    Request("Idle");
    const EnemyMoveHitSwitchData payload = MoveHitPayload(Record(), Vector3(0.0f, 1.0f, 0.0f), attacker.instance);
    const EnemyStateSwitchRequest request = EnemyStateSwitchRequestFor(payload);
    ASSERT_TRUE(Machine().RequestNamedState(enemy.instance, Context(), 1, "MoveHit", &request, 0));
    Frame();
    ASSERT_STREQ(Running(1), "MoveHit");
    EXPECT_EQ(block().animDriver.processors[1].pending.animation, kForward.id);
}

TEST_F(HitStateTest, AMovingHitWithoutARecordPlaysNothingAndWaitsForItsEnd) {
    Request("Idle");
    const EnemyMoveHitSwitchData payload = MoveHitPayload(nullptr, Vector3(0.0f, 1.0f, 0.0f), attacker.instance);
    const EnemyStateSwitchRequest request = EnemyStateSwitchRequestFor(payload);
    ASSERT_TRUE(Machine().RequestNamedState(enemy.instance, Context(), 1, "MoveHit", &request, 0));
    Frame();
    ASSERT_STREQ(Running(1), "MoveHit");
    // Slot 0 belongs to the main layer, where Idle may play, so the check begins at slot 1.
    for (int32_t slot = 1; slot < EnemyAnimDriver::kProcessors; ++slot)
        EXPECT_EQ(block().animDriver.processors[slot].pending.animation, -1) << slot;
    // Without an animation the state has no time limit either: 20 units pass and it still runs,
    // until message 140 ends it.
    Advance(20.0f);
    Frame();
    EXPECT_STREQ(Running(1), "MoveHit");
    EXPECT_TRUE(Message(140));
    Frame();
    EXPECT_STREQ(Running(1), "");
    // A main-layer hit ends a moving hit that runs beside it.
    EXPECT_FALSE(EnemyStateRegistry::FindState("MoveHit")->CanRunOnLayer(enemy.instance, 0));
}

TEST_F(HitStateTest, AMovingHitPushesWithALinkedObjectButNotWhileGettingUp) {
    // The push of a moving hit needs linked object data; a linked instance gives it.
    EnemyTestInstance linked(hitObject, false);
    block().linkedInstance.Set(linked.instance);
    struct Case {
        const char* main;
        bool pushes;
    };
    // The same hit is repeated over three main-layer states. Getup and Fall hold back the push,
    // though the MoveHit itself is accepted beside them.
    for (const Case& c : {Case{"Idle", true}, Case{"Getup", false}, Case{"Fall", false}}) {
        INSTANCE_SetVelocity(enemy.instance, Vector3());
        enemy.instance->rotation = Vector3();
        // Writing the state directly skips its entry code, so no animation or motion of its own
        // disturbs the velocity checked below.
        Machine().current[0] = EnemyStateRegistry::FindState(c.main);
        const EnemyMoveHitSwitchData payload = MoveHitPayload(Record(), Vector3(1.0f, 0.0f, 0.0f), attacker.instance);
        const EnemyStateSwitchRequest request = EnemyStateSwitchRequestFor(payload);
        ASSERT_TRUE(Machine().RequestNamedState(enemy.instance, Context(), 1, "MoveHit", &request, 0)) << c.main;
        // Only the switch is applied, with no update after it, so the velocity read below is the
        // one set on entry: 2 * 50 / 5 = 20.
        Machine().ApplyPendingSwitches(enemy.instance, Context());
        ASSERT_STREQ(Running(1), "MoveHit") << c.main;
        const auto* data = static_cast<const EnemyMoveHitData*>(Machine().GetData(1));
        EXPECT_EQ(data->pushRunning, c.pushes ? 1 : 0) << c.main;
        // Pushed away from the attacker ahead: along +y, 50 in 5 units.
        const Vector3 v = INSTANCE_GetStoredVelocity(enemy.instance);
        EXPECT_NEAR(v.y, c.pushes ? 20.0f : 0.0f, 1e-3f) << c.main;
        EXPECT_EQ(enemy.instance->rotation.z, 0.0f) << c.main;
        // Ends the MoveHit so that layer 1 is empty again for the next case.
        EXPECT_TRUE(Message(142));
        Machine().ApplyPendingSwitches(enemy.instance, Context());
        EXPECT_STREQ(Running(1), "") << c.main;
    }
    // The linked instance is local to this test, so the handle must not outlive it.
    block().linkedInstance = qel::InstanceHandle{};
}

// A table that does not fit is refused as a whole and not cut short: three entries in a section
// with room for two give a count of 0.
TEST(EnemyLinkedReactionTable, IsReadOnlyInsideTheLinkedObjectsSection) {
    constexpr uint32_t kSection = 64 + 2 * sizeof(EnemyLinkedReaction);
    auto* bytes = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(kSection, qel::kMemTagMisc));
    const uint32_t base = qel::ArenaOffsetOf(bytes);
    // In the first case the table ends exactly at the end of the section, which is allowed. In the
    // third it starts there, so even one entry is outside.
    const struct {
        int32_t count;
        uint32_t at;
        int32_t expected;
    } cases[] = {{2, 64, 2}, {3, 64, 0}, {1, kSection, 0}, {-1, 64, 0}};
    for (const auto& c : cases) {
        std::memset(bytes, 0, kSection);
        // The stored offset counts from the start of the arena, not of the section, hence the
        // added base. The buffer comes from the default allocator so that such an offset exists
        // for it.
        const uint32_t offset = base + c.at;
        std::memcpy(bytes + EnemyLinkedObjectData::kReactionCount, &c.count, 4);
        std::memcpy(bytes + EnemyLinkedObjectData::kReactions, &offset, 4);
        const EnemyLinkedObjectData view(bytes, bytes, kSection);
        EXPECT_EQ(view.ReactionCount(), c.expected) << c.count << " " << c.at;
    }
    qel::GetDefaultAllocator()->Free(bytes);
}

// ---- the stun ----

TEST_F(HitStateTest, AStunRescaledTo50PercentEndsAfterHalfOfWhatWasLeft) {
    // The stun has to be set before the state is requested, because the state rescales the
    // remaining time when it starts.
    block().combat.SetStun(attacker.instance, EnemyGameTime(), 4.0f);
    ASSERT_TRUE(Request("Stunned"));
    Frame();
    ASSERT_STREQ(Running(), "Stunned");
    EXPECT_EQ(Played(), kOnce);
    // Until the end a request of priority 2 is refused.
    EXPECT_FALSE(Request("Attack"));
    Advance(1.0f);
    Frame();
    EXPECT_FALSE(Released());
    EXPECT_FALSE(Request("Attack"));
    // This brings the time to 2 units, the rescaled end. Reaching it exactly is enough, unlike the
    // melee wait, which must be exceeded.
    Advance(1.0f);
    Frame();
    EXPECT_TRUE(Released());
    EXPECT_TRUE(Ended());
    EXPECT_TRUE(Request("Attack"));
}

TEST_F(HitWithoutAnimationTest, WithoutARecordTheStunKeepsItsTimeAndTurns12DegreesAUnit) {
    // The attacker stands to the side so that there is an angle left to turn through.
    attacker.instance->position = Vector3(-200.0f, 0.0f, 0.0f);   // to the right
    Machine().updateInterval = 1.0f;
    block().combat.SetStun(attacker.instance, EnemyGameTime(), 4.0f);
    // Saved before the state starts, to show that entering it leaves the end alone. Equality is
    // tested below as neither time being less than the other.
    const GameTime end = block().combat.stun.end;
    ASSERT_TRUE(Request("Stunned"));
    Frame();
    EXPECT_EQ(Played().id, kAnimRefNone);
    EXPECT_FALSE(end.Less(block().combat.stun.end) || block().combat.stun.end.Less(end));
    // Taken after the first frame, so the difference covers a single update of one unit: 12
    // degrees, about 0.209 radians. The sign of the turn is not compared.
    const float before = enemy.instance->rotation.z;
    Advance(1.0f);
    Frame();
    EXPECT_NEAR(std::fabs(enemy.instance->rotation.z - before), 12.0f * 0.0174533f, 1e-3f);
}

// ---- the melee moves ----

TEST_F(HitWithoutAnimationTest, WaitingForAMeleeHitWithoutDataWaits60Units) {
    EnemyWaitForMeleeSwitchData payload;
    payload.attacker = attacker.instance;
    ASSERT_TRUE(RequestWith("WaitForMeleeHit", payload));
    Frame();
    EXPECT_EQ(Played().id, kAnimRefNone);
    EXPECT_EQ(block().animDriver.paired.pending, 0);
    // Exactly 60 units are not yet enough; the wait ends once the time has passed them.
    Advance(60.0f);
    Frame();
    EXPECT_FALSE(Released());
    Advance(0.5f);
    Frame();
    EXPECT_TRUE(Released());
}

TEST_F(HitStateTest, AnAlignmentKeyOf666SkipsTheAlignmentAndTheWaitStillEnds) {
    EnemyWaitForMeleeSwitchData payload;
    payload.attacker = attacker.instance;
    ASSERT_TRUE(RequestWith("WaitForMeleeHit", payload));
    Frame();
    EXPECT_EQ(block().animDriver.paired.pending, 0);
    EXPECT_EQ(block().animDriver.paired.active, 0);
    // 219 from another instance is taken without ending the wait; from the attacker it ends it.
    uintptr_t other[1] = {reinterpret_cast<uintptr_t>(enemy.instance)};
    // The message's argument points to an array whose first word is the instance. The state
    // compares it with its attacker, and here it gets the enemy itself.
    EXPECT_TRUE(Message(219, reinterpret_cast<uintptr_t>(other)));
    EXPECT_FALSE(Released());
    Advance(8.5f);
    Frame();
    EXPECT_TRUE(Released());
}

TEST_F(HitStateTest, TheAttackersMessage219EndsTheWait) {
    EnemyWaitForMeleeSwitchData payload;
    payload.attacker = attacker.instance;
    ASSERT_TRUE(RequestWith("WaitForMeleeHit", payload));
    Frame();
    // The first word names the attacker, so the wait ends while the message is handled, with no
    // time passed and no further frame.
    uintptr_t words[1] = {reinterpret_cast<uintptr_t>(attacker.instance)};
    EXPECT_TRUE(Message(219, reinterpret_cast<uintptr_t>(words)));
    EXPECT_TRUE(Released());
    EXPECT_TRUE(Ended());
}

TEST_F(HitStateTest, AnAdrenalineHitWithoutAnAnimationFinishesOnItsFirstUpdate) {
    EnemyAdrenalineMeleeHitSwitchData payload;
    payload.attacker = attacker.instance;
    ASSERT_TRUE(RequestWith("AdrenalineMeleeHit", payload));
    Frame();
    ASSERT_STREQ(Running(), "AdrenalineMeleeHit");
    EXPECT_TRUE(Released());
    EXPECT_TRUE(Ended());
}

TEST_F(HitStateTest, AFinishingMoveWithoutAnAnimationFinishesAndClearsTheStun) {
    block().combat.SetStun(attacker.instance, EnemyGameTime(), 4.0f);
    Request("StunnedFinishingMove");
    // The switch is applied without an update, which leaves room to fill in the partner before the
    // first update runs.
    Apply();
    auto* data = static_cast<EnemyStunnedFinishingMoveData*>(Machine().GetData(0));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->anim, nullptr);
    data->partner = attacker.instance;
    Machine().BeginUpdate(enemy.instance, Context());
    Machine().EndUpdate(enemy.instance, Context());
    EXPECT_TRUE(Released());
    // The stun is examined after Idle has replaced the move: its source is empty and its end no
    // longer lies in the future.
    Request("Idle");
    Apply();
    EXPECT_EQ(block().combat.stun.source.Get(), nullptr);
    EXPECT_FALSE(EnemyGameTime().Less(block().combat.stun.end));
}

// ---- the load check ----

TEST(EnemyHitRecordCheck, ItemListsAndStandInRecordsOutsideTheObjectAreRefused) {
    struct Case {
        void (*damage)(EnemyHitReactionDef&);
        const char* reason;
    };
    // The first case changes nothing and must pass, which shows that the refusals below come from
    // the damage and not from the definition.
    const Case cases[] = {
        {[](EnemyHitReactionDef&) {}, ""},
        {[](EnemyHitReactionDef& r) { r.defaultEntry.itemCount = 100000; }, "hit reaction items outside the object"},
        {[](EnemyHitReactionDef& r) { const_cast<EnemyHitReactionEntry&>(r.generic.Get()[1]).itemCount = 7; },
         "hit reaction items outside the object"},
        {[](EnemyHitReactionDef& r) { r.napRecord = qel::Ref32<const EnemyHitReactionDef>::FromOffset(16); },
         "hit reaction record outside the object"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh object, since the damage is written into its data.
        EnemyTestObject object{Definition({})};
        c.damage(*const_cast<EnemyHitReactionDef*>(
            ENEMY_FindComponentAs<EnemyHitReactionDef>(object.Set(0), kEnemySlotHitReactions)));
        std::string why;
        const bool ok = ENEMY_CheckObjectData(object.Record(), object.Bytes(), object.Size(), &why);
        // On success an empty string is compared whatever the check left in why, so an empty
        // reason means accepted.
        EXPECT_EQ(ok ? std::string() : why, c.reason) << c.reason;
    }
}

}  // namespace
