// The ranged chain (Attack, AttackTurn, Fire, FinishAttack, Reload) on a
// small enemy with a ranged definition (aim time 6, 3 shots per burst, 4
// between shots, a burst window of 10) against a target instance straight
// ahead; the upper-body attacks on the same enemy with an upper-body
// definition of the test's own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ai/enemy_body_fixture.h"
#include "ai/enemy_aim.h"
#include "ai/enemy_messages.h"
#include "ai/enemy_senses.h"
#include "ai/state/enemy_ranged.h"
#include "ai/state/enemy_state_anim.h"
#include "ai/state/enemy_state_attack_turn.h"
#include "ai/state/enemy_state_finish_move_attack.h"
#include "ai/state/enemy_state_move_attack.h"
#include "ai/state/enemy_state_move_fire.h"
#include "ai/state/enemy_state_move_melee_attack.h"
#include "ai/state/enemy_state_registry.h"
#include "ai/state/enemy_upper_body.h"
#include "core/math/scalar.h"
#include "core/tracker/game_tracker.h"
#include "game/combat/health_component.h"
#include "game/combat/instance_health.h"
#include "instance/record/instance_pool.h"

namespace {

using namespace enemy_body;

// Everything a definition can play unset, so each test sets what it needs.
EnemyAttackDef RangedDef() {
    // The braces zero every field without an initializer of its own; the lines below then set what
    // has to differ, starting with the animations, which are marked as absent by kNone.
    EnemyAttackDef d{};
    for (AnimRef* a : {&d.reloadAnim, &d.aimAnim, &d.fireEnterAnim, &d.shotAnim, &d.finishAnim, &d.endFireAnim,
                       &d.windupAnim, &d.wrestleAnim, &d.brushedOffFront, &d.brushedOffRear, &d.startAnim})
        *a = kNone;
    d.turnAnims = Turns(false, false, false);
    d.kind = kAttackKindRanged;
    // Wide enough to take in the target the fixture places 300 units straight ahead.
    d.arc = AttackArc{0, 5000, 1000, -1000, -90, 90};
    d.turnRate = 10.0f;
    d.minAnimatedTurn = 45;
    d.fireMaxYaw = 20;
    d.aimTime = 6;
    // These three values give the burst its timing: shots at 0, 4 and 8 after Fire enters, and the
    // end 10 after the last, at 18.
    d.shotsPerBurst = 3;
    d.shotInterval = 4;
    d.burstWindow = 10;
    d.cooldowns[0] = 30;
    d.cooldowns[1] = 5;
    d.cooldowns[2] = 60;
    for (int32_t& c : d.alternateCooldowns) c = -1;
    d.aimHeightTolerance = -1.0f;
    d.hitAnimEvent = kEnemyNoAnimEvent;
    return d;
}

// A definition for the attacks of layer 1. The main animation exists and the alternate one does
// not, which the alternate-option test relies on. inArcTime also serves as the hit time of the
// melee swing, and damageAmount takes the target from 100 to 90.
EnemyMoveAttackDef UpperDef() {
    EnemyMoveAttackDef d{};
    d.fireAnim = kOnce;
    d.alternateAnim = kNone;
    d.startArc = d.fireArc = AttackArc{0, 5000, 1000, -1000, -90, 90};
    d.fireDuration = 20;
    d.inArcTime = 8;
    d.shotInterval = 5;
    d.finishDuration = 3;
    d.cooldowns[0] = 30;
    d.cooldowns[1] = 5;
    d.cooldowns[2] = 60;
    for (int32_t& c : d.alternateCooldowns) c = -1;
    d.hitAnimEvent = kEnemyNoAnimEvent;
    d.damageAmount = 10.0f;
    return d;
}

// Adds a living target and a fixed frame time to the body fixture, along with helpers that start
// an attack and read the state machine by state name. Tests alter their own copy of the definition
// before starting the attack.
class RangedChainTest : public BodyTest {
protected:
    RangedChainTest() {
        target = INSTANCE_Alloc();
        target->position = qel::Vector3(0.0f, -300.0f, 0.0f);
        // Equal positions mean a target at rest, so no lead is added to turns until a test moves
        // it.
        target->prevPosition = target->position;
        INSTANCE_CreateHealthComponentWith(target, 100, 100);
        block().targeting.current.SetInstance(target, 100.0f);
        m_frameTime = gGT.frameTime;
        // With a frame time of 1, the difference between position and prevPosition is the velocity
        // itself.
        gGT.frameTime = 1.0f;
    }
    ~RangedChainTest() override {
        // The enemy lets go of the target before the target's health component is destroyed. The
        // weapon handle is set by the derived fixture and released here.
        block().targeting.current.Reset();
        block().weapons[0].held = qel::InstanceHandle{};
        INSTANCE_DestroyHealthComponent(target);
        gGT.frameTime = m_frameTime;
    }
    void StartAttack(const EnemyAttackDef* d, int32_t slot = 3) {
        EnemyAttackSwitchData payload;
        payload.definition = d;
        payload.attackSlot = slot;
        // A failed ASSERT in a helper leaves the helper but not the test, which is why tests check
        // Current() again afterwards.
        ASSERT_TRUE(RequestWith("Attack", payload));
        Frame();
    }
    // The cast holds only while the record on layer 0 is one of the ranged chain's, so call it
    // after Attack has been entered and before Leave().
    EnemyAttackData& Data() { return *static_cast<EnemyAttackData*>(Machine().GetData(0)); }
    const char* Pending(int32_t layer = 0) {
        // A priority of -1 means that no switch is requested, whatever the pending pointer still
        // holds. The empty string in place of null lets callers pass the result to strcmp.
        return Machine().pendingPriority[layer] != -1 && Machine().pending[layer] != nullptr
                   ? Machine().pending[layer]->name
                   : "";
    }
    const char* Current(int32_t layer = 0) {
        return Machine().current[layer] != nullptr ? Machine().current[layer]->name : "";
    }
    // The main layer released and handed to Idle.
    void Leave() {
        // A request still waiting, such as the Fire that Attack asks for, is dropped first so that
        // it cannot compete with Idle.
        Machine().pendingPriority[0] = -1;
        ENEMY_MarkStateLayerDone(enemy.instance, 0);
        ASSERT_TRUE(Request("Idle"));
        Apply();
        Ended();
    }
    // Whether the cooldowns of the slot were written at the current time.
    bool CooledNow(int32_t slot) { return block().combat.cooldowns[slot].start == g_enemyTime; }
    void ForgetCooldowns(int32_t slot) { block().combat.cooldowns[slot] = EnemyCombat::AttackCooldown{}; }

    EnemyAttackDef ranged = RangedDef();
    Instance* target = nullptr;
    float m_frameTime = 0.0f;
};

TEST_F(RangedChainTest, AFreshAttackRequestsFireOnItsFirstUpdateAndTheBurstShootsThreeTimes) {
    StartAttack(&ranged);
    ASSERT_STREQ(Current(), "Attack");
    EXPECT_EQ(Data().definition, &ranged);
    EXPECT_EQ(Data().attackSlot, 3);
    EXPECT_STREQ(Pending(), "Fire") << "window A of a fresh record ended at 0";

    ForgetCooldowns(3);
    // Shots are counted through the sense events they raise, one for each shot.
    const int64_t before = ENEMY_CountSenseEvents();
    Frame();   // Fire enters and shoots at once (no first-shot delay)
    ASSERT_STREQ(Current(), "Fire");
    EXPECT_FALSE(CooledNow(3)) << "Attack hands over to Fire without cooldowns";
    EXPECT_EQ(ENEMY_CountSenseEvents(), before + 1);
    // The shot fired on entry is already taken off the burst of 3.
    EXPECT_EQ(Data().shotsLeft, 2);
    // The second and third shots come at 4 and 8, and the window then runs to 8 + 10 = 18. An
    // early finish fails inside the loop; a late one fails after it, because the next frame would
    // not yet be in FinishAttack.
    for (int32_t unit = 1; unit <= 18; ++unit) {
        Advance(1.0f);
        Frame();
        if (std::strcmp(Pending(), "FinishAttack") == 0) {
            EXPECT_EQ(unit, 18) << "the window runs 10 past the third shot at 8";
            break;
        }
    }
    EXPECT_EQ(ENEMY_CountSenseEvents(), before + 3) << "a shot every 4 units";
    EXPECT_EQ(block().reactionWord, 3);
    Frame();
    EXPECT_STREQ(Current(), "FinishAttack");
    EXPECT_TRUE(CooledNow(3)) << "Fire writes its cooldowns also into FinishAttack";
}

TEST_F(RangedChainTest, ABurstOfNoShotsNeverShootsAndFinishesAtTheWindowsEnd) {
    ranged.shotsPerBurst = 0;
    StartAttack(&ranged);
    const int64_t before = ENEMY_CountSenseEvents();
    Frame();
    ASSERT_STREQ(Current(), "Fire");
    // Without shots nothing pushes the window back, so it runs from Fire's entry: no finish
    // through unit 9, and one at 10.
    for (int32_t unit = 1; unit < 10; ++unit) {
        Advance(1.0f);
        Frame();
        ASSERT_STRNE(Pending(), "FinishAttack") << unit;
    }
    Advance(1.0f);
    Frame();
    EXPECT_STREQ(Pending(), "FinishAttack");
    EXPECT_EQ(ENEMY_CountSenseEvents(), before);
}

TEST_F(RangedChainTest, Message377EndsFireOnlyWithItsAnimation) {
    for (const bool withAnim : {false, true}) {
        ranged.endFireAnim = withAnim ? kOnce : kNone;
        StartAttack(&ranged);
        Frame();
        ASSERT_STREQ(Current(), "Fire");
        // Clears any request already waiting, so a FinishAttack seen below can only come from the
        // message.
        Machine().pendingPriority[0] = -1;
        Message(377);
        EXPECT_EQ(std::strcmp(Pending(), "FinishAttack") == 0, withAnim) << withAnim;
        Leave();
    }
}

// Attack finishes on a message with no data as well, while Fire needs one that names another
// instance. Neither reacts when the message names the enemy itself.
TEST_F(RangedChainTest, AVaultMessageFinishesTheAttackUnlessItNamesTheEnemyItself) {
    EnemyVaultMessage self, other;
    self.instance = enemy.instance;
    other.instance = target;
    struct Case {
        const char* state;
        const EnemyVaultMessage* data;
        bool handled;
    } cases[] = {
        {"Attack", &other, true}, {"Attack", nullptr, true}, {"Attack", &self, false},
        {"Fire", &other, true},   {"Fire", nullptr, false},  {"Fire", &self, false},
    };
    for (const Case& c : cases) {
        StartAttack(&ranged);
        // StartAttack ends in Attack with Fire requested, so one more frame brings the enemy into
        // Fire.
        if (std::strcmp(c.state, "Fire") == 0) Frame();
        ASSERT_STREQ(Current(), c.state);
        // Progress is forced to running so that a finished value afterwards can only be the
        // message's doing.
        Data().progress = EnemyAttackData::kRunning;
        EXPECT_EQ(Message(192, reinterpret_cast<uintptr_t>(c.data)), c.handled) << c.state;
        EXPECT_EQ(Data().progress == EnemyAttackData::kFinished, c.handled) << c.state;
        Leave();
    }
}

TEST_F(RangedChainTest, ReloadWithoutAnAnimationCompletesAsItEnters) {
    const AnimRef unset = kNone;
    // A null pointer and a pointer to an unset reference must both count as no animation; just the
    // third entry makes the state wait.
    const AnimRef* anims[] = {nullptr, &unset, &kOnce};
    for (const AnimRef* anim : anims) {
        // Set again on each pass, because completing the reload clears it.
        block().flags.Set(kEnemyFlagRangedReady);
        EnemyReloadSwitchData payload;
        payload.anim = anim;
        ASSERT_TRUE(RequestWith("Reload", payload));
        Apply();
        const bool waits = anim == &kOnce;
        EXPECT_EQ(block().flags.Test(kEnemyFlagRangedReady), waits);
        EXPECT_EQ(Ended(), !waits);
        if (waits) {
            EXPECT_TRUE(Message(21));
            EXPECT_FALSE(block().flags.Test(kEnemyFlagRangedReady)) << "the animation's end completes it";
            EXPECT_TRUE(Ended());
        }
        Leave();
    }
}

TEST_F(RangedChainTest, AttackTurnWritesCooldownsOnlyWhenTheChainEnds) {
    struct Case {
        const char* next;
        bool cooled;
    } cases[] = {{"Attack", false}, {"Fire", false}, {"Idle", true}};
    for (const Case& c : cases) {
        StartAttack(&ranged);
        EnemyAnimTurnSwitchData turn;
        // The 1 passed here makes the turn return to Fire, as the check on the data's flags
        // confirms. The second half of the test passes 0 and expects Attack.
        turn.Init(nullptr, &ranged.turnAnims, qel::Vector3(1.0f, 0.0f, 0.0f), 0, 1u, 0, nullptr);
        // The request has to replace, since StartAttack has left a request for Fire on the layer.
        ASSERT_TRUE(ENEMY_RequestAnimTurnByName(enemy.instance, "AttackTurn", turn, EnemyStateMachine::kReplace));
        Apply();
        ASSERT_STREQ(Current(), "AttackTurn");
        EXPECT_NE(Data().flags & EnemyAttackData::kFlagTurnReturnsToFire, 0);
        // Forgotten after AttackTurn has been entered, so that just the switch out of it is
        // judged.
        ForgetCooldowns(3);
        ENEMY_MarkStateLayerDone(enemy.instance, 0);
        ASSERT_TRUE(Request(c.next));
        Apply();
        EXPECT_EQ(CooledNow(3), c.cooled) << c.next;
        Leave();
    }
    // The turn's end goes back to Fire with flag 2, else to Attack.
    StartAttack(&ranged);
    EnemyAnimTurnSwitchData turn;
    turn.Init(nullptr, &ranged.turnAnims, qel::Vector3(1.0f, 0.0f, 0.0f), 0, 0u, 0, nullptr);
    ENEMY_RequestAnimTurnByName(enemy.instance, "AttackTurn", turn, EnemyStateMachine::kReplace);
    Apply();
    // Message 24 ends the turn, and the state it asks for next depends on the flag given at its
    // start.
    EXPECT_TRUE(Message(24));
    EXPECT_STREQ(Pending(), "Attack");
}

TEST_F(RangedChainTest, AHitOfType1SparesFiresCooldowns) {
    // Both hits interrupt Fire in the same way; type 1 leaves the slot's cooldowns unwritten and
    // type 0 has them written.
    for (const int32_t kind : {1, 0}) {
        StartAttack(&ranged);
        Frame();
        ASSERT_STREQ(Current(), "Fire");
        ForgetCooldowns(3);
        EnemyHitSwitchData hit;
        hit.hitInfo.hitType = kind;
        ASSERT_TRUE(RequestWith("Hit", hit, EnemyStateMachine::kReplace));
        Apply();
        EXPECT_EQ(CooledNow(3), kind != 1) << kind;
        Leave();
    }
}

TEST_F(RangedChainTest, FireTurnsTowardAPointTargetByRotationAndLeadsAMovingTargetWithAnAnimatedTurn) {
    ranged.turnAnims = Turns(false, true, false);
    // A fixed point 60 degrees to the left: no instance to lead.
    block().targeting.current.Reset();
    block().targeting.current.type = EnemyTarget::kPoint;
    // About 300 units away: the sideways part is 260 and the forward part 150, which makes 60
    // degrees. That is past both the 20 degrees of fireMaxYaw and the 45 of minAnimatedTurn.
    block().targeting.current.point = qel::Vector3(-260.0f, -150.0f, 0.0f);
    StartAttack(&ranged);
    // Whatever Attack has asked for is dropped and Fire requested by hand, so the turn is decided
    // in Fire.
    Machine().pendingPriority[0] = -1;
    ASSERT_TRUE(Request("Fire"));
    Apply();
    const float yawBefore = enemy.instance->rotation.z;
    // The turn by rotation needs a time step to work with, and this supplies one unit.
    Machine().updateInterval = 1.0f;
    Advance(1.0f);
    Frame();
    // The angle alone would allow an animated turn, but a bare point has no instance to take a
    // lead from, so the enemy rotates instead.
    EXPECT_STRNE(Pending(), "AttackTurn");
    EXPECT_NE(enemy.instance->rotation.z, yawBefore) << "turned by rotation";

    // A target instance moving sideways: an animated turn by the lead.
    Leave();
    // The first half has rotated the enemy, so it faces ahead again before the angle is measured
    // anew.
    enemy.instance->rotation.z = 0.0f;
    block().targeting.current.SetInstance(target, 100.0f);
    target->position = qel::Vector3(-260.0f, -150.0f, 0.0f);
    // The target moves 10 units further to the left per frame, the same way the enemy has to turn,
    // so the lead adds to the turn.
    target->prevPosition = qel::Vector3(-250.0f, -150.0f, 0.0f);
    StartAttack(&ranged);
    Machine().pendingPriority[0] = -1;
    ASSERT_TRUE(Request("Fire"));
    Frame();
    ASSERT_STREQ(Pending(), "AttackTurn");
    const auto* turn = static_cast<const EnemyAnimTurnSwitchData*>(Machine().payload[0].Data());
    EXPECT_EQ(turn->flags, 1u);
    EXPECT_EQ(turn->animatedSet, &Data().definition->turnAnims);
    EnemyAimInfo info;
    // Works out the expected turn from the same aim point the state uses. The yaw error is the
    // direction to that point less the enemy's facing, wrapped to half a turn either way, and the
    // height is left out.
    block().targeting.GetAimInfo(info, 0, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f);
    const float yawError = qel::AngleWrapPi(
        qel::Vector3ToYaw(qel::Vector3(info.aimPoint.x - enemy.instance->position.x,
                                       info.aimPoint.y - enemy.instance->position.y, 0.0f)) -
        enemy.instance->rotation.z);
    const float lead = ENEMY_LeadTurnAngle(target, enemy.instance->position, yawError);
    EXPECT_NEAR(ENEMY_YawTo(enemy.instance, turn->direction), lead, 1e-4f);
}

TEST_F(RangedChainTest, TheLeadTurnFollowsTheTargetsSidewaysMotionOnlyWhenItTurnsTheSameWay) {
    const qel::Vector3 at(0.0f, 0.0f, 0.0f);
    struct Case {
        qel::Vector3 position, previous;
        float frameTime, yawError, expected;
    } cases[] = {
        // Offset (0, -100), velocity (-10, 0): c = 0 x 0 - (-10) x (-100) = -1000.
        {{0.0f, -100.0f, 0.0f}, {10.0f, -100.0f, 0.0f}, 1.0f, -0.5f, -0.5f + (-1000.0f / 10000.0f) * 15.707963943481445f},
        {{0.0f, -100.0f, 0.0f}, {10.0f, -100.0f, 0.0f}, 1.0f, 0.5f, 0.5f},    // turning the other way
        {{0.0f, -100.0f, 0.0f}, {10.0f, -100.0f, 0.0f}, 0.0f, -0.5f, 0.0f},   // no frame time
        {{0.0f, 0.0f, 50.0f}, {10.0f, 0.0f, 50.0f}, 1.0f, -0.5f, 0.0f},       // straight above
    };
    for (const Case& c : cases) {
        target->position = c.position;
        target->prevPosition = c.previous;
        // The velocity is the change of position divided by the frame time, so zero has to be
        // caught. The fixture's destructor restores the saved value.
        gGT.frameTime = c.frameTime;
        EXPECT_NEAR(ENEMY_LeadTurnAngle(target, at, c.yawError), c.expected, 1e-5f) << c.yawError;
    }
    EXPECT_EQ(ENEMY_LeadTurnAngle(nullptr, at, 0.5f), 0.0f);
}

// ---- the upper body ----

class UpperBodyAttackTest : public RangedChainTest {
protected:
    // The base constructor has already aimed at the target directly; this replaces that with a
    // target known through a sense record. The main state is merely named as MoveToPosition, not
    // entered, which is enough for the upper-body states to accept running beside it.
    UpperBodyAttackTest() {
        // A sensed target through the first sense record.
        EnemySense& sense = block().senses.records[0];
        sense.target = qel::InstanceHandle{};
        sense.target.Set(target);
        sense.targetPosition = target->position;
        sense.knownPoint = sense.lastSeenPosition = target->position;
        block().targeting.current.Reset();
        block().targeting.current.type = EnemyTarget::kSensed;
        block().targeting.current.sense.Set(&sense);
        weapon = INSTANCE_Alloc();
        block().weapons[0].held.Set(weapon);
        Machine().current[0] = EnemyStateRegistry::FindState("MoveToPosition");
    }
    // The layer-1 state entered by hand (the main layer's walk is only
    // named), with the payload.
    void EnterUpper(const EnemyState& state, const EnemyMoveAttackSwitchData* payload = nullptr,
                    const EnemyMoveAttackData* keep = nullptr) {
        EnemyStateDataRecord& record = Machine().TopRecord(1);
        // The record is constructed once and reused on later entries. This is how MoveFire,
        // entered without a payload, still finds the definition that MoveAttack stored.
        if (record.tag == nullptr) state.ConstructData(record);
        // Copied in after construction, which would otherwise overwrite it, and before Enter, so
        // the state starts as if an earlier one had left this data.
        if (keep != nullptr) *static_cast<EnemyMoveAttackData*>(record.Data()) = *keep;
        Machine().current[1] = &state;
        EnemyStateSwitchRequest request;
        if (payload != nullptr) request = EnemyStateSwitchRequestFor(*payload);
        state.Enter(enemy.instance, 1, nullptr, payload != nullptr ? &request : nullptr);
    }
    // Calls the state directly, without the machine's own frame. A switch the state asks for stays
    // pending, and tests either read it or enter the next state by hand.
    void UpdateUpper() { Machine().current[1]->Update(enemy.instance, 1); }
    EnemyMoveAttackData& UpperData() { return *static_cast<EnemyMoveAttackData*>(Machine().GetData(1)); }
    int32_t Health() const { return target->health->m_health; }

    EnemyMoveAttackDef upper = UpperDef();
    Instance* weapon = nullptr;
};

TEST_F(UpperBodyAttackTest, MoveFireShootsOnItsFirstUpdateWithASensedTarget) {
    EnemyMoveAttackSwitchData payload;
    payload.definition = &upper;
    EnterUpper(EnemyState_MoveAttack::s_state, &payload);
    UpdateUpper();
    EXPECT_STREQ(Pending(1), "MoveFire") << "the target lies in the start arc";
    EnterUpper(EnemyState_MoveFire::s_state);
    EXPECT_EQ(block().animDriver.processors[1].pending.animation, kOnce.id) << "its animation on slot 1";
    const int64_t before = ENEMY_CountSenseEvents();
    // The first shot comes on the first update. The second update, at the same time, adds none,
    // and the next is due once the interval of 5 has passed.
    UpdateUpper();
    EXPECT_EQ(ENEMY_CountSenseEvents(), before + 1);
    UpdateUpper();
    EXPECT_EQ(ENEMY_CountSenseEvents(), before + 1) << "the next shot waits for the interval";
    Advance(5.0f);
    UpdateUpper();
    EXPECT_EQ(ENEMY_CountSenseEvents(), before + 2);
}

TEST_F(UpperBodyAttackTest, MoveFireWithTheAlternateOptionAndNoAlternateAnimationStillRunsItsTimers) {
    EnemyMoveAttackData keep{};
    keep.definition = &upper;
    // Selects the alternate animation, which UpperDef leaves unset.
    keep.alternateOption = 1;
    block().targeting.current.Reset();   // no target: the fire duration rules
    // Wiped beforehand so that a -1 after entry shows that MoveFire requested nothing.
    block().animDriver.processors[1].pending = EnemyAnimDriver::Request{};
    EnterUpper(EnemyState_MoveFire::s_state, nullptr, &keep);
    EXPECT_EQ(block().animDriver.processors[1].pending.animation, -1) << "nothing plays";
    Machine().pendingPriority[1] = -1;
    // 19 units fall one short of the fire duration of 20; the single unit added below completes
    // it.
    Advance(19.0f);
    UpdateUpper();
    EXPECT_STREQ(Pending(1), "");
    Advance(1.0f);
    UpdateUpper();
    EXPECT_STREQ(Pending(1), "FinishMoveAttack") << "the fire duration of 20 ran out";
}

TEST_F(UpperBodyAttackTest, AFreshMoveMeleeAttackAsksToFinishOnItsFirstUpdate) {
    EnemyMoveAttackSwitchData payload;
    payload.definition = &upper;
    EnterUpper(EnemyState_MoveMeleeAttack::s_state, &payload);
    UpdateUpper();
    EXPECT_STREQ(Pending(1), "FinishMoveAttack") << "window A of a fresh record ended at 0";
}

TEST_F(UpperBodyAttackTest, MoveMeleeAttackDealsDamageOncePerSwingWindow) {
    block().targeting.current.SetInstance(target, 100.0f);
    EnemyMoveAttackData keep{};
    keep.definition = &upper;
    // Keeps window A open through the test; with a fresh record the state would ask to finish on
    // its first update.
    keep.windowAEnd = g_enemyTime.Plus(100u);   // left by an earlier upper-body state
    EnterUpper(EnemyState_MoveMeleeAttack::s_state, nullptr, &keep);
    Machine().pendingPriority[1] = -1;
    // Updates at times 0 to 7 must leave the health alone. The one after the loop, at 8, deals the
    // 10 damage.
    for (int32_t unit = 0; unit < 8; ++unit) {
        UpdateUpper();
        Advance(1.0f);
    }
    EXPECT_EQ(Health(), 100) << "the hit time is 8";
    UpdateUpper();
    EXPECT_EQ(Health(), 90);
    Advance(1.0f);
    UpdateUpper();
    // The message names the same target within the same swing, so it must not deal damage a second
    // time.
    EXPECT_FALSE(Machine().current[1]->HandleMessage(
        enemy.instance, 1, EnemyMessage{nullptr, 38, reinterpret_cast<uintptr_t>(target)}));
    EXPECT_EQ(Health(), 90) << "one hit per swing window";
    EXPECT_STREQ(Pending(1), "") << "window A still lasts";
}

TEST_F(UpperBodyAttackTest, TheUpperBodyStatesRunBesideTheirMainStates) {
    // Each row names a main state and tells which of the four upper-body states may run beside it.
    // The sets differ: Idle allows an attack to begin but not to fire, while FlyerMove allows just
    // the finish and the melee swing.
    struct Case {
        const char* main;
        bool attack, fire, finish, melee;
    } cases[] = {
        {"MoveToPosition", true, true, true, true},
        {"StepToPosition", true, true, true, true},
        {"Idle", true, false, false, false},
        {"FlyerMove", false, false, true, true},
        {"Attack", false, false, false, false},
    };
    for (const Case& c : cases) {
        Machine().current[0] = EnemyStateRegistry::FindState(c.main);
        ASSERT_NE(Machine().current[0], nullptr) << c.main;
        EXPECT_EQ(EnemyState_MoveAttack::s_state.CanRunOnLayer(enemy.instance, 1), c.attack) << c.main;
        EXPECT_EQ(EnemyState_MoveFire::s_state.CanRunOnLayer(enemy.instance, 1), c.fire) << c.main;
        EXPECT_EQ(EnemyState_FinishMoveAttack::s_state.CanRunOnLayer(enemy.instance, 1), c.finish) << c.main;
        EXPECT_EQ(EnemyState_MoveMeleeAttack::s_state.CanRunOnLayer(enemy.instance, 1), c.melee) << c.main;
        // These states belong to the upper body, so layer 0 is refused whatever the main state is.
        EXPECT_FALSE(EnemyState_MoveAttack::s_state.CanRunOnLayer(enemy.instance, 0));
    }
    // With the main layer empty only a running swing may go on.
    Machine().current[0] = nullptr;
    // Being the current state of layer 1 itself is what lets the swing go on; with MoveFire there
    // instead, the same question is answered no.
    Machine().current[1] = &EnemyState_MoveMeleeAttack::s_state;
    EXPECT_TRUE(EnemyState_MoveMeleeAttack::s_state.CanRunOnLayer(enemy.instance, 1));
    EXPECT_TRUE(EnemyState_MoveMeleeAttack::s_state.AllowsLayerChange(enemy.instance, 1));
    Machine().current[1] = &EnemyState_MoveFire::s_state;
    EXPECT_FALSE(EnemyState_MoveMeleeAttack::s_state.CanRunOnLayer(enemy.instance, 1));
    // The states were put on the layer by hand and not entered, so the layer is emptied before the
    // fixture goes.
    Machine().current[1] = nullptr;
}

TEST(DistanceLerp, BlendsTheValueBetweenTheNearAndFarDistances) {
    const qel::Vector3 from(0.0f, 0.0f, 0.0f);
    struct Case {
        // Between 100 and 200 the value moves in proportion: at 150 it is 10 + 0.5 x 10 = 15.
        // Outside that range it stays at the nearer end. The row with z = 900 would give 20 if
        // height counted, as the full distance is about 906.
        float x, z, expected;
    } cases[] = {{50.0f, 0.0f, 10.0f}, {100.0f, 900.0f, 10.0f}, {150.0f, 0.0f, 15.0f}, {200.0f, 0.0f, 20.0f},
                 {500.0f, 0.0f, 20.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(DistanceLerp(from, qel::Vector3(c.x, 0.0f, c.z), 10.0f, 20.0f, 100.0f, 200.0f), c.expected)
            << c.x << " (the height does not count)";
}

}  // namespace
