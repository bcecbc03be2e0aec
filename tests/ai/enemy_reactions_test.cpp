// An enemy meets announced attacks: the rules that let an attack pass, the
// dive, guard response and evades of the evade path, the guard-break path
// with its alternative parameters, and being grappled.
#include "ai/enemy_reactions.h"

#include <gtest/gtest.h>

#include "ai/enemy_callbacks.h"
#include "ai/enemy_message.h"
#include "ai/enemy_reaction_fixture.h"

namespace {

using namespace enemy_reaction;

// The fields not set here stay zero from the value initialisation, so this set carries no chances,
// attack lock or sidestep chance. An attack that gets through still raises the meter and records a
// threat, but moves no guard.
EnemyReactionParams ReactionParamsBase() {
    EnemyReactionParams p{};
    p.range = 1000;
    p.evadeSize = 40;
    p.guardResponseValue = 12;
    return p;
}

// Chances {a, b, c} of attack kind 2.
EnemyReactionParams WithKind2Chances(int16_t a, int16_t b, int16_t c, int32_t guardCount = 0) {
    // Only the first three chances are filled, so kind 3 finds zeros even when all three are 101.
    // Kind 6 draws on these same three, as the evade variant 1 row shows. Rolls end at 100, so 101
    // wins with certainty and 0 rules a reaction out, which takes chance out of the tests.
    EnemyReactionParams p = ReactionParamsBase();
    p.chances[0] = a;
    p.chances[1] = b;
    p.chances[2] = c;
    p.guardResponseCount = guardCount;
    return p;
}

// ReactionTest is built from finished data, so the parameters have to come in through the
// constructor. Derived fixtures hand over their own set that way instead of changing it
// afterwards.
class EnemyReactionsTest : public ReactionTest {
protected:
    explicit EnemyReactionsTest(const EnemyReactionParams& params = ReactionParamsBase()) : ReactionTest(ReactionData(params)) {}
    EnemyAttackAnnouncement Attack(uint32_t flags = kAttackEvadable, int32_t kind = 2) const {
        EnemyAttackAnnouncement a;
        a.attacker = attacker;
        a.flags = flags;
        a.attackKind = kind;
        return a;
    }
    void React(uint32_t flags = kAttackEvadable, int32_t kind = 2) {
        ENEMY_ReactToIncomingAttack(enemy.instance, Attack(flags, kind));
    }
    // Searches all entries, because a threat may lie in any slot. An entry whose time has run out
    // does not count, even if it still names the attacker.
    bool Threatened() const {
        for (const RecentThreats::Entry& e : enemy.block->combat.recentThreats.entries)
            if (e.attacker.Get() == attacker && e.expiry.IsAfterNow()) return true;
        return false;
    }
};

// Each row breaks one condition for reacting. The reaction at the end is the control: it shows
// that the same setup does react once nothing stands in its way. It has to come last, since a
// recorded threat would make further attacks by this attacker pass for another reason.
TEST_F(EnemyReactionsTest, AttacksThatPassLeaveTheMeterAndThreatsAlone) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas capture nothing and receive the fixture as an
        // argument.
        void (*prepare)(EnemyReactionsTest&);
        uint32_t flags;
    };
    const Case cases[] = {
        {"immune to the attacker", [](EnemyReactionsTest& t) { t.Combat().immuneTo = t.attacker; }, kAttackEvadable},
        {"neither flag", [](EnemyReactionsTest&) {}, 0x4},
        {"no reaction parameters", [](EnemyReactionsTest& t) { t.block().selector.current = nullptr; }, kAttackEvadable},
    };
    for (const Case& c : cases) {
        // What a row prepared outlasts its round. Without this reset the second row would pass
        // through the immunity left by the first and prove nothing about the flags.
        Combat().meter = 0;
        Combat().immuneTo = nullptr;
        block().selector.current = object.Set(0);
        c.prepare(*this);
        React(c.flags);
        EXPECT_EQ(Combat().meter, 0) << c.name;
        EXPECT_FALSE(Threatened()) << c.name;
    }
    // The last row left the selector without parameters, so they are put back before the control.
    block().selector.current = object.Set(0);
    Combat().immuneTo = nullptr;
    React();
    EXPECT_EQ(Combat().meter, kHitGain);
    EXPECT_TRUE(Threatened());
}

// The reactions come at 0, 29 and 31 units, and the meter reads one, one and two gains. The
// ignored attack at 29 does not renew the window: if it did, the window would run to 59 and the
// attack at 31 would be ignored as well.
TEST_F(EnemyReactionsTest, AnAttackerThatStruckWithinThirtyUnitsIsIgnored) {
    React();
    ASSERT_EQ(Combat().meter, kHitGain);
    Advance(29.0f);
    React();
    EXPECT_EQ(Combat().meter, kHitGain);
    Advance(2.0f);
    React();
    EXPECT_EQ(Combat().meter, 2 * kHitGain);
}

class AttackLockTest : public EnemyReactionsTest {
protected:
    // Static because it runs as an argument to the base constructor, before any part of the
    // fixture exists.
    static EnemyReactionParams Locked() {
        EnemyReactionParams p = ReactionParamsBase();
        p.attackLock = -1;
        return p;
    }
    AttackLockTest() : EnemyReactionsTest(Locked()) {}
};

TEST_F(AttackLockTest, ANegativeLockHoldsTheReactionWhileAttacking) {
    for (const char* state : {"Attack", "AttackTurn", "Fire"}) {
        Enter(state);
        React();
        EXPECT_EQ(Combat().meter, 0) << state;
    }
    // The current state is now Idle and only the pending slot names an attack. The lock must hold
    // here too, so attacking covers a state that has been requested but not yet entered.
    Enter("Idle");
    Machine().pending[0] = EnemyStateRegistry::FindState("FinishAttack");
    EXPECT_TRUE(ENEMY_IsAttacking(enemy.instance));
    React();
    EXPECT_EQ(Combat().meter, 0);
    // With no attack current or pending, the same negative lock lets the reaction through.
    Enter("Idle");
    React();
    EXPECT_EQ(Combat().meter, kHitGain);
}

// The evade path by the chances of attack kind 2 (every roll lies in 0..100).
struct EvadeCase {
    // Also becomes part of the test's name with its spaces turned into underscores, so it must be
    // unique in the suite and otherwise hold only letters, digits and underscores.
    const char* name;
    EnemyReactionParams params;
    int32_t kind;
    int32_t guardState;       // afterwards
    float spotX;              // of a move: the side it goes to
};

// ReactionTest already brings the GoogleTest base class, so only the parameter interface is added.
// GoogleTest sets the parameter before it constructs the fixture, which is why GetParam can be
// used in the constructor.
class EvadePathTest : public ReactionTest, public ::testing::WithParamInterface<EvadeCase> {
protected:
    EvadePathTest() : ReactionTest(ReactionData(GetParam().params)) {}
};

TEST_P(EvadePathTest, TheChancesChooseTheReaction) {
    const EvadeCase& c = GetParam();
    EnemyAttackAnnouncement attack;
    attack.attacker = attacker;
    attack.flags = kAttackEvadable;
    attack.attackKind = c.kind;
    ENEMY_ReactToIncomingAttack(enemy.instance, attack);
    const GuardState& guard = Combat().guard;
    EXPECT_EQ(guard.state, c.guardState);
    if (guard.state == 2) {
        EXPECT_EQ(guard.target.Get(), attacker);
        EXPECT_EQ(guard.expiry.Subtract(g_enemyTime), 7.0f);   // the kind-2 guard response count
    }
    if (guard.state == 1) {
        // Sideways off the line from the attacker, 40 units (the evade size).
        EXPECT_NEAR(guard.toPosition.x, c.spotX, 1e-3f);
        EXPECT_NEAR(guard.toPosition.y, 0.0f, 1e-3f);
        // The guard response value of the parameters travels with an evade as well, not only with
        // a guard response.
        EXPECT_EQ(guard.moveValue, 12.0f);
        EXPECT_EQ(guard.target.Get(), attacker);
    }
    EXPECT_EQ(Pending(), std::string());   // the dive has no landing search yet
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, EvadePathTest,
    ::testing::Values(EvadeCase{"guard response", WithKind2Chances(101, 0, 0, 7), 2, 2, 0.0f},
                      EvadeCase{"dive without a guard count", WithKind2Chances(101, 0, 0, 0), 2, 0, 0.0f},
                      EvadeCase{"evade variant 0", WithKind2Chances(0, 101, 0), 2, 1, -40.0f},
                      EvadeCase{"evade variant 1", WithKind2Chances(0, 0, 101), 6, 1, 40.0f},
                      EvadeCase{"kind 3 has no chances", WithKind2Chances(101, 101, 101, 7), 3, 0, 0.0f}),
    [](const ::testing::TestParamInfo<EvadeCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (ch == ' ') ch = '_';
        return name;
    });

class ArcTest : public EnemyReactionsTest {
protected:
    // The middle chance of 101 makes an evade certain once the arc admits the attacker, so a guard
    // state of 0 can only mean that the reaction was stopped earlier.
    static EnemyReactionParams Narrow() {
        EnemyReactionParams p = WithKind2Chances(0, 101, 0);
        p.arc = 90.0f;
        return p;
    }
    ArcTest() : EnemyReactionsTest(Narrow()) {}
};

// The enemy faces along negative y. The dive and the last reaction use the same attacker position,
// so between those two only the state differs.
TEST_F(ArcTest, OutsideTheArcOrDivingNothingHappens) {
    attacker->position = qel::Vector3(0.0f, 100.0f, 0.0f, 0.0f);   // behind
    React();
    EXPECT_FALSE(Threatened());
    EXPECT_EQ(Combat().guard.state, 0);
    attacker->position = qel::Vector3(60.0f, -100.0f, 0.0f, 0.0f);  // 31 degrees off the facing
    Enter("PanicDive");
    React();
    EXPECT_FALSE(Threatened());
    Enter("Idle");
    React();
    EXPECT_TRUE(Threatened());
    EXPECT_EQ(Combat().guard.state, 1);
}

// The guard-break path: the normal parameters never dodge or sidestep; the
// alternative ones always sidestep.
class GuardBreakTest : public ReactionTest {
protected:
    // Both parameter sets get a range of 500, so the attacker placed 600 away is out of reach
    // whichever set is in use.
    static datagen::EnemyDataSpec Data() {
        EnemyReactionParams normal = ReactionParamsBase();
        normal.range = 500;
        datagen::EnemyDataSpec data = ReactionData(normal);
        EnemyReactionParams alternative = ReactionParamsBase();
        alternative.range = 500;
        alternative.sidestepChance = 100;
        data.sets[0].reaction->alternative = alternative;
        return data;
    }
    GuardBreakTest() : ReactionTest(Data()) {}
    void Break() {
        EnemyAttackAnnouncement attack;
        attack.attacker = attacker;
        attack.flags = kAttackGuardBreak;
        ENEMY_ReactToIncomingAttack(enemy.instance, attack);
    }
};

// The first break meets an idle guard and uses the normal parameters: the meter rises, but nothing
// moves. The second meets guard state 3, and the sidestep shows that the alternative set was
// taken.
TEST_F(GuardBreakTest, ABrokenGuardTakesTheAlternativeParameters) {
    Break();
    EXPECT_EQ(Combat().guard.state, 0);
    EXPECT_EQ(Combat().meter, kHitGain);

    // Steps past the thirty units in which a second attack by the same attacker would be ignored.
    Advance(31.0f);
    Combat().guard.state = 3;
    Break();
    // The guard started over, and the alternative's sidestep moved it at
    // angle 0: straight away from the attacker.
    EXPECT_EQ(Combat().guard.state, 1);
    EXPECT_NEAR(Combat().guard.toPosition.y, 40.0f, 1e-3f);
}

TEST_F(GuardBreakTest, TheGuardTargetAndFarAttackersAreIgnored) {
    // Ignores the expiry, unlike the check in the other fixture: here an ignored attack must leave
    // no entry at all.
    auto threatened = [this] {
        for (const RecentThreats::Entry& e : Combat().recentThreats.entries)
            if (e.attacker.Get() == attacker) return true;
        return false;
    };
    Combat().guard.target.Set(attacker);
    Break();
    EXPECT_FALSE(threatened());
    // Without clearing the target, the following breaks would be ignored because of it and the
    // range would go untested.
    Combat().guard.target = qel::InstanceHandle{};

    Combat().guard.state = 3;
    attacker->position = qel::Vector3(0.0f, -600.0f, 0.0f, 0.0f);
    Break();
    // The guard is reset although the attack is then dropped for its distance, so the reset comes
    // before the range check. Code that relies on guard state 3 must expect it to go even when no
    // reaction follows.
    EXPECT_EQ(Combat().guard.state, 0);   // started over, but out of range
    EXPECT_FALSE(threatened());

    // No time has to pass before this break, because the ignored ones recorded no threat.
    attacker->position = qel::Vector3(0.0f, -100.0f, 0.0f, 0.0f);
    Combat().guard.state = 3;
    Break();
    EXPECT_TRUE(threatened());
    EXPECT_EQ(Combat().guard.state, 1);
}

// A size of zero, null parameters and a busy guard each make the call return false. The final
// success comes with all chances at zero, so ENEMY_TryEvade does not consult them: the roll is up
// to its caller.
TEST_F(EnemyReactionsTest, AnEvadeNeedsASizeAndAnIdleGuard) {
    EnemyReactionParams small = ReactionParamsBase();
    small.evadeSize = 0;
    EXPECT_FALSE(ENEMY_TryEvade(enemy.instance, attacker, &small, 0.0f, 0));
    EXPECT_FALSE(ENEMY_TryEvade(enemy.instance, attacker, nullptr, 0.0f, 0));
    const EnemyReactionParams params = ReactionParamsBase();
    Combat().guard.state = 2;
    EXPECT_FALSE(ENEMY_TryEvade(enemy.instance, attacker, &params, 0.0f, 0));
    Combat().guard.state = 0;
    EXPECT_TRUE(ENEMY_TryEvade(enemy.instance, attacker, &params, 0.0f, 0));
    EXPECT_EQ(Combat().guard.state, 1);
}

TEST_F(EnemyReactionsTest, TheMessageCallbackDeliversAnnouncedAttacksAndGrapples) {
    const EnemyAttackAnnouncement attack = Attack();
    // The message carries the announcement's address as an integer, so the announcement must
    // outlive the call.
    ENEMY_MessageCallback(enemy.instance, EnemyMessage{attacker, 325, reinterpret_cast<uintptr_t>(&attack)});
    EXPECT_EQ(Combat().meter, kHitGain);
    // A warning without reaction flags, as a vehicle sends it, passes.
    EnemyAttackAnnouncement warning;
    // A different attacker, so that the thirty-unit window opened by the first message cannot be
    // the reason why the warning passes.
    warning.attacker = INSTANCE_Alloc();
    ENEMY_MessageCallback(enemy.instance, EnemyMessage{nullptr, 325, reinterpret_cast<uintptr_t>(&warning)});
    EXPECT_EQ(Combat().meter, kHitGain);

    const EnemyGrappleNotice notice{attacker, 9};
    ENEMY_MessageCallback(enemy.instance, EnemyMessage{attacker, 354, reinterpret_cast<uintptr_t>(&notice)});
    EXPECT_NE(block().senses.FindSenseTracking(attacker), nullptr);
}

class GrappledTest : public ReactionTest {
protected:
    static datagen::EnemyDataSpec Data() {
        datagen::EnemyDataSpec data = ReactionData(ReactionParamsBase());
        // A zeroed component of the right size is enough: the grapple reaction asks for the
        // presence of fall data, and the test depends on none of its values.
        data.sets[0].otherSlots[kEnemySlotFall] = std::vector<uint8_t>(sizeof(EnemyFallComponent), 0);
        return data;
    }
    GrappledTest() : ReactionTest(Data()) {}
};

TEST_F(GrappledTest, WithFallDataTheEnemyIsTuggedAndSensesTheGrappler) {
    ENEMY_OnGrappled(enemy.instance, attacker, 9);
    EXPECT_TRUE(block().flags.Test(kEnemyFlagGrapplePull));
    EXPECT_STREQ(Pending(), "GrappledTugged");
    EXPECT_EQ(PendingPayload<EnemyGrappledTuggedSwitchData>().puller, attacker);
    // The 9 is passed through as a pointer value. The test compares it and does not dereference
    // it.
    EXPECT_EQ(PendingPayload<EnemyGrappledTuggedSwitchData>().grappleEnd, reinterpret_cast<Instance*>(9));
    EXPECT_NE(block().senses.FindSenseTracking(attacker), nullptr);
}

// The base data has no fall slot, so neither the pull flag nor a state request may appear. Sensing
// the grappler does not depend on that slot.
TEST_F(EnemyReactionsTest, WithoutFallDataAGrappleOnlyMakesTheGrapplerSensed) {
    ENEMY_OnGrappled(enemy.instance, attacker, 9);
    EXPECT_FALSE(block().flags.Test(kEnemyFlagGrapplePull));
    EXPECT_STREQ(Pending(), "");
    EXPECT_NE(block().senses.FindSenseTracking(attacker), nullptr);
}

}  // namespace
