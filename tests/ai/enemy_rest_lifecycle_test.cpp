// The peaceful and lifecycle behaviours on a small enemy, driven directly
// (the active leaf set by hand where it matters), and the two states that
// hand the body over: Puppet and HostAnimation.
#include <gtest/gtest.h>

#include "ai/behavior/enemy_behavior_close_combat.h"
#include "ai/behavior/enemy_behavior_death.h"
#include "ai/behavior/enemy_behavior_despawn.h"
#include "ai/behavior/enemy_behavior_idle.h"
#include "ai/behavior/enemy_behavior_nap_nap.h"
#include "ai/behavior/enemy_behavior_nap_wake.h"
#include "ai/behavior/enemy_behavior_puppet.h"
#include "ai/behavior/enemy_behavior_ranged_combat.h"
#include "ai/behavior/enemy_behavior_spawn.h"
#include "ai/behavior/enemy_behavior_stunned.h"
#include "ai/enemy_body_fixture.h"
#include "ai/enemy_services.h"
#include "ai/state/enemy_state_puppet.h"
#include "ai/state/enemy_state_registry.h"
#include "core/tracker/game_tracker.h"
#include "game/combat/health_component.h"
#include "game/combat/instance_health.h"
#include "instance/record/instance_pool.h"

namespace {

using namespace enemy_body;

// The body enemy with a nap tuning, a spawn tuning with spawn and despawn
// animations, and a puppet tuning, as the tests ask.
datagen::ObjectDefinitionSpec LifeDefinition(bool nap, bool puppet) {
    datagen::ObjectDefinitionSpec spec = BodyDefinition({Entry(kLoop, 1, -1)});
    datagen::EnemyComponentSetSpec& set = spec.enemyData->sets[0];
    if (nap) {
        std::vector<uint8_t> bytes(sizeof(EnemyNapComponent), 0);
        const AnimRef wake = kOnce;
        // Writes the wake animation at byte 4 of the nap component. All its other bytes stay zero,
        // so a change to that layout has to be followed here.
        std::memcpy(bytes.data() + 4, &wake, 4);
        set.otherSlots[kEnemySlotNapBehavior] = bytes;
    }
    // Eight zero bytes: the puppet tests need the slot to be filled, not any value in it.
    if (puppet) set.otherSlots[kEnemySlotPuppetBehavior] = std::vector<uint8_t>(8, 0);
    EnemySpawnComponent spawn{};
    spawn.spawnAnim = kOnce;
    spawn.despawnAnim = kLoop;
    spawn.despawnValue = 0x1234;
    // These limits decide the despawn test: 50 away is near enough, 500 is too far, and a turn of
    // one radian, about 57 degrees, exceeds the 30 allowed.
    spawn.despawnMaxHorizontal = 100.0f;
    spawn.despawnMaxVertical = 100.0f;
    spawn.despawnMaxFacingDegrees = 30.0f;
    set.spawn = spawn;
    return spec;
}

class LifeTest : public BodyTest {
protected:
    explicit LifeTest(bool nap = true, bool puppet = false)
        : life(LifeDefinition(nap, puppet)) {
        // The base fixture has set up the enemy with its own data by now. Pointing the selector at
        // this set makes the behaviours read the nap, spawn and puppet tunings instead.
        block().selector.current = life.Set(0);
    }
    ~LifeTest() override {
        // The tests make a behaviour on their own stack the active leaf. It is gone when this
        // destructor runs, so the pointer is dropped before the base class tears the enemy down.
        Context().activeLeaf = nullptr;
        INSTANCE_DestroyHealthComponent(enemy.instance);
        // The tracker is global, so a puppeting flag left behind would reach the tests that
        // follow.
        gGT.stateFlags &= ~kStateFlagEnemiesPuppeted;
    }
    // Creates the component on first use and then writes the number directly, so setting 0 runs no
    // damage or death handling. A test can therefore see which behaviour notices it.
    void Health(int32_t health) {
        if (enemy.instance->health == nullptr) enemy.instance->health = INSTANCE_CreateHealthComponentWith(enemy.instance, 100, 100);
        enemy.instance->health->m_health = health;
    }
    EnemyTestObject life;
};

class NoNapTest : public LifeTest {
protected:
    NoNapTest() : LifeTest(false, false) {}
};

TEST_F(NoNapTest, WithoutANapTuningTheEnemyNeverNaps) {
    EnemyBehavior_Nap_Nap nap;
    nap.Init(enemy.instance);
    // Forced asleep, so the refusal can only come from the absent tuning and not from the enemy
    // being awake. The wake request below is set by hand for the same reason.
    nap.awake = 0;
    EXPECT_EQ(nap.GetPriority(enemy.instance), -1);
    EnemyBehavior_Nap_Wake wake;
    wake.wakeRequested = 1;
    EXPECT_FALSE(wake.CanEnter(enemy.instance)) << "no wake animation either";
}

// Goes through the sleep in order: awake, deep sleep, woken by 244, ordinary sleep, woken by a
// hit. The priority reads -1 while the behaviour does not want to run and -2 while it does. Each
// step starts from the fields that the one before it left, so the order matters.
TEST_F(LifeTest, NapWakeTriggersAndDeepSleep) {
    EnemyBehavior_Nap_Nap nap;
    nap.Init(enemy.instance);
    EXPECT_EQ(nap.awake, 1) << "placed awake";
    EXPECT_EQ(nap.GetPriority(enemy.instance), -1);
    Context().activeLeaf = &nap;
    // 220 puts it to sleep; without a wake value the sleep is deep.
    block().napRecord.threshold = 0.0f;
    // The result is false although the message put the enemy to sleep: it tells whether the
    // message was used up, not whether it had an effect.
    EXPECT_FALSE(nap.HandleMessage(enemy.instance, nullptr, 220, 0));
    EXPECT_EQ(nap.awake, 0);
    EXPECT_EQ(nap.deepSleep, 1);
    EXPECT_EQ(nap.GetPriority(enemy.instance), -2);
    EXPECT_TRUE(nap.CanContinue(enemy.instance));
    // These stimuli do not get through a deep sleep, even with the nap as the active leaf.
    for (int32_t id : {193, 498}) {
        EXPECT_FALSE(nap.HandleMessage(enemy.instance, nullptr, id, 0));
        EXPECT_EQ(nap.awake, 0) << id;
    }
    EXPECT_FALSE(nap.HandleMessage(enemy.instance, nullptr, 244, 0));
    EXPECT_EQ(nap.awake, 0) << "244 wakes only with a positive wake value";
    // The wake value is read when a message arrives. Raising it now lets 244 end the deep sleep
    // that began while it was 0, and makes the next 220 start an ordinary one.
    block().napRecord.threshold = 2.0f;
    nap.HandleMessage(enemy.instance, nullptr, 244, 0);
    EXPECT_EQ(nap.deepSleep, 0);
    EXPECT_EQ(nap.awake, 1);
    // An ordinary sleep: a stimulus wakes it while it is the active leaf.
    nap.HandleMessage(enemy.instance, nullptr, 220, 0);
    EXPECT_EQ(nap.deepSleep, 0);
    Context().activeLeaf = nullptr;
    nap.HandleMessage(enemy.instance, nullptr, 193, 0);
    EXPECT_EQ(nap.awake, 0) << "not the active leaf";
    // A hit while not the active leaf: handled, nothing changes.
    EXPECT_TRUE(nap.HandleMessage(enemy.instance, nullptr, 285, 0));
    EXPECT_EQ(nap.awake, 0);
    Context().activeLeaf = &nap;
    // With 50 health left the hit does not kill, which is the condition for waking.
    Health(50);
    EXPECT_TRUE(nap.HandleMessage(enemy.instance, nullptr, 285, 0));
    EXPECT_EQ(nap.awake, 1) << "a hit that does not kill wakes it";
    uint32_t answer = 0;
    EXPECT_TRUE(nap.HandleQuery(&answer, enemy.instance, 399, 0));
    EXPECT_EQ(answer, 1u);
    EXPECT_FALSE(nap.HandleQuery(&answer, enemy.instance, 398, 0));

    // The wake-up animation after 244.
    EnemyBehavior_Nap_Wake wake;
    // A separate behaviour keeps its own wake request: 244 sets it, CanEnter depends on it, and
    // Activate uses it up, so one message allows one wake-up animation.
    wake.Init(enemy.instance);
    EXPECT_FALSE(wake.CanEnter(enemy.instance));
    EXPECT_FALSE(wake.HandleMessage(enemy.instance, nullptr, 244, 0));
    EXPECT_TRUE(wake.CanEnter(enemy.instance));
    wake.Enter(enemy.instance);
    EXPECT_EQ(Machine().pending[0], EnemyStateRegistry::FindState("Animation"));
    EXPECT_EQ(static_cast<const EnemyAnimationSwitchData*>(Machine().payload[0].Data())->anim->id, kOnce.id);
    wake.Activate(enemy.instance, &wake, true);
    EXPECT_EQ(wake.wakeRequested, 0);
}

TEST_F(LifeTest, IdleTakesItsModeFromTheBranchAboveIt) {
    EnemyBehavior_RangedCombat ranged;
    EnemyBehavior_CloseCombat close;
    EnemyBehavior_Idle idle;
    // These nodes are built directly and not by the registry, so their type ids are given by hand.
    // The search through the branch recognises its ancestors by them.
    ranged.SetTypeId(45);
    close.SetTypeId(10);
    // One row is a chain of up to two ancestors above the idle node. Ranged combat at either level
    // gives mode 1, even with close combat between or above; close combat alone gives 2, and no
    // ancestor gives 0.
    struct {
        EnemyBehavior* above;
        EnemyBehavior* top;
        int32_t mode;
    } cases[] = {{&close, &ranged, 1}, {&ranged, &close, 1}, {&close, nullptr, 2}, {nullptr, nullptr, 0}};
    for (const auto& c : cases) {
        idle.lastChildOrParent = c.above;
        if (c.above != nullptr) c.above->lastChildOrParent = c.top;
        // Ends the chain. In the second row close combat is on top, but the first row linked it to
        // ranged combat; without this line the two would point at each other and the chain would
        // have no end.
        if (c.top != nullptr) c.top->lastChildOrParent = nullptr;
        // Init reads the links, so it has to run again after each change to them.
        idle.Init(enemy.instance);
        EXPECT_EQ(idle.idleMode, c.mode);
    }
    idle.Enter(enemy.instance);
    ASSERT_EQ(Machine().pending[0], EnemyStateRegistry::FindState("Idle"));
    EXPECT_EQ(static_cast<const EnemyIdleSwitchData*>(Machine().payload[0].Data())->animList,
              GetIdleAnimComponent(enemy.instance));
}

TEST_F(LifeTest, AKillDuringTheSpawnAnimationTakesEffectWhenSpawnExits) {
    EnemyBehavior_Spawn spawn;
    EXPECT_EQ(spawn.GetPriority(enemy.instance), -1) << "no spawn due";
    block().spawnData.spawnKind = 1;
    EXPECT_EQ(spawn.GetPriority(enemy.instance), -2);
    spawn.Enter(enemy.instance);
    EXPECT_EQ(Machine().pending[0], EnemyStateRegistry::FindState("Animation"));
    // The spawning flag belongs to the activation, not to the request made in Enter, and it is
    // what keeps the kill back below.
    spawn.Activate(enemy.instance, &spawn, true);
    EXPECT_TRUE(block().flags.Test(kEnemyFlagSpawning));
    Health(0);
    spawn.Update(enemy.instance);
    EXPECT_EQ(enemy.instance->flags & kInstanceFlagKilled, 0u) << "not during the spawn";
    // A drowning reported during the spawn is only noted in a flag, which Exit then clears.
    spawn.HandleMessage(enemy.instance, nullptr, 206, 0);
    EXPECT_TRUE(block().flags.Test(kEnemyFlagDrownDeath));
    // Exit finds the health at 0 and requests Death in place of the spawn animation. It also sets
    // the spawn kind to -1, so the behaviour does not come up a second time.
    EXPECT_TRUE(spawn.Exit(enemy.instance, &spawn, true, true, nullptr, true));
    EXPECT_EQ(Machine().pending[0], EnemyStateRegistry::FindState("Death")) << "dies as the spawn ends";
    EXPECT_EQ(block().spawnData.spawnKind, -1);
    EXPECT_FALSE(block().flags.Test(kEnemyFlagSpawning));
    EXPECT_FALSE(block().flags.Test(kEnemyFlagDrownDeath));
    EXPECT_EQ(spawn.GetPriority(enemy.instance), -1) << "never again";
}

TEST_F(LifeTest, DeathWaitsForADiveOrAFallToEnd) {
    EnemyBehavior_Death death;
    Health(10);
    EXPECT_EQ(death.GetPriority(enemy.instance), -1) << "alive";
    Health(0);
    // Request only fills the pending slot and Apply makes that state current. The two are separate
    // here because a pending fall must hold death back as much as a current one does.
    ASSERT_TRUE(Request("PanicDive"));
    Apply();
    EXPECT_EQ(death.GetPriority(enemy.instance), -1) << "during the dive";
    // Marks the dive as finished, so that the fall can follow it.
    ENEMY_MarkStateLayerDone(enemy.instance, 0);
    ASSERT_TRUE(Request("Fall"));
    EXPECT_EQ(death.GetPriority(enemy.instance), -1) << "a fall is pending";
    Apply();
    EXPECT_EQ(death.GetPriority(enemy.instance), -1) << "falling";
    // A fall lets go only into a landing, and a landing into getting up.
    ASSERT_TRUE(Request("Land"));
    Apply();
    ASSERT_TRUE(Request("Getup"));
    Apply();
    ENEMY_MarkStateLayerDone(enemy.instance, 0);
    ASSERT_TRUE(Request("Idle"));
    Apply();
    EXPECT_EQ(death.GetPriority(enemy.instance), -2);
    death.Enter(enemy.instance);
    EXPECT_EQ(Machine().pending[0], EnemyStateRegistry::FindState("Death"));
    // The behaviour only requests the state. The killed flag appears when the Death state is
    // actually entered.
    Apply();
    EXPECT_NE(enemy.instance->flags & kInstanceFlagKilled, 0u) << "the death state takes it away";
}

TEST_F(LifeTest, StunnedHoldsWhileTheStunLasts) {
    EnemyBehavior_Stunned stunned;
    EXPECT_EQ(stunned.GetPriority(enemy.instance), -1);
    // Five units ahead of the game time. The value of 150 in the payload is therefore not the time
    // left in the stun.
    block().stunUntil = EnemyGameTime().Plus(5u);
    EXPECT_EQ(stunned.GetPriority(enemy.instance), -2);
    stunned.Enter(enemy.instance);
    ASSERT_EQ(Machine().pending[0], EnemyStateRegistry::FindState("Stunned"));
    const auto* payload = static_cast<const EnemyStunnedSwitchData*>(Machine().payload[0].Data());
    EXPECT_EQ(payload->word, 0);
    EXPECT_FLOAT_EQ(payload->value, 150.0f);
}

TEST_F(LifeTest, APuppetMessageWithoutTuningKeepsTheHold) {
    EnemyBehavior_Puppet puppet;
    puppet.Init(enemy.instance);
    EXPECT_EQ(puppet.GetPriority(enemy.instance), -1);
    EXPECT_FALSE(puppet.CanEnter(enemy.instance));
    // This flag alone asks for the hold, at a priority of 1000, and needs no puppet tuning.
    block().flags.Set(kEnemyFlagDisabled);
    EXPECT_EQ(puppet.GetPriority(enemy.instance), 1000);
    const int32_t words[4] = {1, 2, 0, 7};
    EXPECT_FALSE(puppet.HandleMessage(enemy.instance, nullptr, 109, reinterpret_cast<uintptr_t>(words)));
    EXPECT_EQ(puppet.mode, 0) << "no puppet tuning";
    puppet.Enter(enemy.instance);
    EXPECT_EQ(Machine().pending[0], EnemyStateRegistry::FindState("Puppet"));
    // Takes the enemy's own flag away, so the next answer depends on the game-wide flag alone.
    block().flags.Clear(kEnemyFlagDisabled);
    gGT.stateFlags |= kStateFlagEnemiesPuppeted;
    EXPECT_TRUE(puppet.CanEnter(enemy.instance)) << "the game puppets every enemy";
}

class PuppetTuningTest : public LifeTest {
protected:
    PuppetTuningTest() : LifeTest(false, true) {}
};

TEST_F(PuppetTuningTest, WalkAndRunMessagesMoveThePuppet) {
    EnemyBehavior_Puppet puppet;
    puppet.Init(enemy.instance);
    // The last word becomes the puppet's priority, 7 here.
    const int32_t words[4] = {1, 2, 0, 7};
    EXPECT_TRUE(puppet.HandleMessage(enemy.instance, nullptr, 133, reinterpret_cast<uintptr_t>(words)));
    EXPECT_EQ(puppet.mode, 1);
    EXPECT_EQ(puppet.puppetPriority, 7);
    EXPECT_EQ(puppet.GetPriority(enemy.instance), 7);
    gGT.stateFlags |= kStateFlagEnemiesPuppeted;
    // The game-wide hold adds its 1000 to the message's priority: 1000 + 7.
    EXPECT_EQ(puppet.GetActivePriority(enemy.instance), 1007);
    puppet.Relocate(qel::Vector3(10.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(puppet.goalPoint.x, 10.0f);
    // The move that is accepted has used the path probe up: idle again, its
    // goal kept as the previous one.
    PathProbe& probe = block().routeRequest;
    // Puts a finished path search for the same goal in place by hand, so Enter can start the move
    // at once instead of waiting for a route.
    probe.goal = qel::Vector3(10.0f, 0.0f, 0.0f);
    probe.state = PathProbe::kDone;
    puppet.Enter(enemy.instance);
    EXPECT_EQ(Machine().pending[0], EnemyStateRegistry::FindState("MoveIdle"));
    EXPECT_EQ(probe.state, PathProbe::kIdle);
    EXPECT_FLOAT_EQ(probe.previousGoal.x, 10.0f);
    EXPECT_FLOAT_EQ(static_cast<const EnemyMoveSwitchData*>(Machine().payload[0].Data())->goalPoint.x, 10.0f);
    // Leaving returns the mode to 0, so an old movement order does not outlast the behaviour.
    EXPECT_TRUE(puppet.Exit(enemy.instance, &puppet, false, false, nullptr, true));
    EXPECT_EQ(puppet.mode, 0);
}

TEST_F(LifeTest, DespawnWaitsForItsOwnAnimation) {
    EnemyBehavior_Despawn despawn;
    EXPECT_EQ(despawn.GetPriority(enemy.instance), -1) << "no request";
    block().despawn.flag = 1;
    block().despawn.destination = qel::Vector3(0.0f, 50.0f, 0.0f);
    block().despawn.orientation = qel::kQuatIdentity;
    EXPECT_EQ(despawn.GetPriority(enemy.instance), -2) << "near, facing the same way";
    block().despawn.destination = qel::Vector3(0.0f, 500.0f, 0.0f);
    EXPECT_EQ(despawn.GetPriority(enemy.instance), -1) << "too far";
    block().despawn.destination = qel::Vector3(0.0f, 50.0f, 0.0f);
    // Only the facing differs from the accepted case. It is set back before Enter.
    enemy.instance->rotation.z = 1.0f;
    EXPECT_EQ(despawn.GetPriority(enemy.instance), -1) << "facing away";
    enemy.instance->rotation.z = 0.0f;
    despawn.Enter(enemy.instance);
    ASSERT_EQ(Machine().pending[0], EnemyStateRegistry::FindState("Animation"));
    EXPECT_EQ(static_cast<const EnemyAnimationSwitchData*>(Machine().payload[0].Data())->duration, 666666);

    Context().activeLeaf = &despawn;
    // Slot 0 shows the spawn animation while the despawn animation is the looping one. The message
    // is used up, but the enemy stays and its request stands.
    Slot0().current = EnemyAnimDriver::Request{static_cast<int16_t>(kOnce.kind), static_cast<int16_t>(kOnce.id)};
    EXPECT_TRUE(despawn.HandleMessage(enemy.instance, nullptr, 21, 0)) << "another animation's end";
    EXPECT_EQ(enemy.instance->flags & kInstanceFlagKilled, 0u);
    EXPECT_EQ(block().despawn.flag, 1);
    // Now the slot shows the despawn animation itself, so its end removes the enemy and clears the
    // request.
    Slot0().current = EnemyAnimDriver::Request{static_cast<int16_t>(kLoop.kind), static_cast<int16_t>(kLoop.id)};
    EXPECT_TRUE(despawn.HandleMessage(enemy.instance, nullptr, 24, 0));
    EXPECT_NE(enemy.instance->flags & kInstanceFlagKilled, 0u);
    EXPECT_EQ(block().despawn.flag, 0);
}

// ---- the states ----

TEST_F(BodyTest, AHostAnimationEndsAtItsDurationThoughItStillPlays) {
    EnemyHostAnimationSwitchData payload{};
    payload.duration = 30;
    ASSERT_TRUE(RequestWith("HostAnimation", payload));
    Frame();
    EXPECT_TRUE(block().animDriver.hostFlags & EnemyAnimDriver::kHostAnimationWithPayload);
    // Hit has priority 4, which cannot displace a state held at 7.
    EXPECT_FALSE(Request("Hit")) << "priority 7";
    Advance(29.0f);
    Frame();
    // A pending priority of -1 means that nothing is requested. One unit later, at exactly 30, the
    // state asks for its own end at priority 0 and is left on the following frame.
    EXPECT_EQ(Machine().pendingPriority[0], -1);
    Advance(1.0f);
    // A tilt given while the state still runs, to show that leaving it levels the body.
    enemy.instance->rotation.x = 0.5f;
    Frame();
    EXPECT_EQ(Machine().pendingPriority[0], 0) << "the stop at 30";
    Frame();
    EXPECT_TRUE(ENEMY_IsInState(enemy.instance, "(none)"));
    EXPECT_EQ(enemy.instance->rotation.x, 0.0f) << "levelled on leaving";

    // Untimed with an end report: ends once the animation does.
    payload.duration = -1;
    payload.reportEnd = 1;
    ASSERT_TRUE(RequestWith("HostAnimation", payload));
    Frame();
    EXPECT_EQ(Machine().current[0]->CurrentPriority(enemy.instance, 0), 1);
    Frame();
    EXPECT_EQ(Machine().pendingPriority[0], -1);
    // The state does not use the message up, yet the end still reaches it: the stop is requested
    // on the next frame.
    EXPECT_FALSE(Message(21)) << "never handled";
    Frame();
    EXPECT_TRUE(Ended());
    EXPECT_EQ(Machine().pendingPriority[0], 0);
}

TEST_F(BodyTest, APuppetHoldsOnlyWhileRequestedAndRestoresItsProxyOnce) {
    ASSERT_TRUE(Request("Puppet"));
    // Set before the first frame, so the state finds its hold requested from the moment it is
    // entered.
    block().flags.Set(kEnemyFlagDisabled);
    Frame();
    EXPECT_TRUE(block().flags.Test(kEnemyFlagProxyOff)) << "the proxy is put aside";
    EXPECT_EQ(Played(), kLoop) << "an idle animation";
    EXPECT_FALSE(Request("Hit")) << "held at 6";
    // Message 136 carries the address of an animation reference, which replaces the idle animation
    // without leaving the state.
    const AnimRef scripted = kOnce;
    EXPECT_FALSE(Message(136, reinterpret_cast<uintptr_t>(&scripted)));
    EXPECT_EQ(Played(), kOnce);
    EXPECT_TRUE(Message(21));
    // The hold at 6 comes from the flag and not from the state. With the flag gone even Idle, at
    // priority 0, is accepted, and leaving brings the proxy back.
    block().flags.Clear(kEnemyFlagDisabled);
    EXPECT_TRUE(Request("Idle")) << "not held: anything replaces it";
    Frame();
    EXPECT_FALSE(block().flags.Test(kEnemyFlagProxyOff));
    // A second leaving finds the flag clear and restores nothing.
    EnemyState_Puppet::s_state.Exit(enemy.instance, 0, nullptr, nullptr);
    EXPECT_FALSE(block().flags.Test(kEnemyFlagProxyOff));
}

}  // namespace
