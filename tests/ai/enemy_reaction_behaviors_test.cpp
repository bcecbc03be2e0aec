// The reaction behaviours on the small state-test enemy: tearing off a stuck
// grenade, reacting to a player's death and stepping away from fire.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai/behavior/enemy_behavior_react_grenade_attach.h"
#include "ai/behavior/enemy_behavior_react_to_fire.h"
#include "ai/behavior/enemy_behavior_react_to_player_death.h"
#include "ai/behavior/enemy_behavior_react_to_player_death_react.h"
#include "ai/behavior/enemy_behavior_react_to_player_death_turn.h"
#include "ai/behavior/enemy_behavior_registry.h"
#include "ai/enemy_body_fixture.h"
#include "ai/enemy_messages.h"
#include "core/math/random.h"
#include "game/combat/damage.h"

namespace {

using namespace enemy_body;

// Calls the reaction behaviours directly instead of through a running behaviour tree: a test sends
// a message, moves the enemy clock, then reads the priority, the entry answer and the state left
// pending on layer 0. ReactionDefinition packs a player-death tuning as raw bytes into a slot of
// set 0, and the fixture makes that set the enemy's current one. The turn and react children share
// one parent, which keeps the reported death and the mark that the roll was taken. Asking a child
// whether it can enter may therefore change what the next call answers, so the order of the calls
// matters.
datagen::ObjectDefinitionSpec ReactionDefinition(uint32_t chance) {
    datagen::ObjectDefinitionSpec spec = BodyDefinition({Entry(kLoop, 1, -1)});
    EnemyPlayerDeathTuning tuning{};
    tuning.chance = chance;
    tuning.turns = Turns(false, true, false);
    tuning.minTurnDegrees = 30.0f;
    tuning.reactionAnim = kOnce;
    tuning.turnRate = 5.0f;
    tuning.minDistance = 100.0f;
    tuning.maxDistance = -1.0f;
    spec.enemyData->sets[0].otherSlots[kEnemySlotPlayerDeathReaction] = RecordBytes(tuning);
    return spec;
}

class ReactionBehaviorTest : public BodyTest {
protected:
    explicit ReactionBehaviorTest(uint32_t chance = 100) : reactionObject(ReactionDefinition(chance)) {
        // The enemy itself is built from another object, so its selector has to be pointed at the
        // set that carries the death tuning.
        block().selector.current = reactionObject.Set(0);
        // The children find their parent by its registered type.
        parent.SetTypeId(FindBehaviorType("ReactToPlayerDeath")->index);
        // The links are set by hand, and both children get the same parent, so a death sent to the
        // parent is seen by each of them.
        turn.lastChildOrParent = &parent;
        react.lastChildOrParent = &parent;
        player.instance->position = enemy.instance->position + qel::Vector3(0.0f, 1000.0f, 0.0f);
        player.instance->flags |= kInstanceFlagPlayer;
    }
    // Takes back the player mark set in the constructor. This body runs before the members are
    // destroyed, so the instance can still be reached.
    ~ReactionBehaviorTest() override { player.instance->flags &= ~kInstanceFlagPlayer; }
    // For a player's death the message data is the dead instance's own pointer, not the address of
    // a message struct.
    void PlayerDies() { parent.HandleMessage(enemy.instance, nullptr, 189, reinterpret_cast<uintptr_t>(player.instance)); }

    EnemyTestObject reactionObject;
    EnemyTestInstance player{object, false};
    EnemyBehavior_ReactToPlayerDeath parent;
    EnemyBehavior_ReactToPlayerDeath_Turn turn;
    EnemyBehavior_ReactToPlayerDeath_React react;
};

// Message 326 is reported as handled for kind 1, kind 2 and missing data alike, so the return
// value does not tell whether the reaction was armed. The entry answer and the panic record do:
// just kind 2 changes them.
TEST_F(ReactionBehaviorTest, AGrenadeArmsTheReactionOnlyWhenStuckByAttachKindTwo) {
    EnemyTestInstance grenade(object, false);
    EnemyBehavior_ReactGrenadeAttach attach;
    attach.Init(enemy.instance);
    block().panic.kind = EnemyPanicRecord::kDive;
    EnemyHitMessage stuck;
    stuck.hitter = grenade.instance;
    stuck.kind = 1;
    EXPECT_TRUE(attach.HandleMessage(enemy.instance, nullptr, 326, reinterpret_cast<uintptr_t>(&stuck))) << "swallowed";
    EXPECT_TRUE(attach.HandleMessage(enemy.instance, nullptr, 326, 0)) << "no data: swallowed";
    EXPECT_FALSE(attach.CanEnter(enemy.instance));
    EXPECT_EQ(block().panic.kind, EnemyPanicRecord::kDive) << "nothing cleared";
    stuck.kind = 2;
    EXPECT_TRUE(attach.HandleMessage(enemy.instance, nullptr, 326, reinterpret_cast<uintptr_t>(&stuck)));
    EXPECT_EQ(block().panic.kind, EnemyPanicRecord::kNone) << "the panic record is cleared";
    EXPECT_TRUE(attach.CanEnter(enemy.instance));
    attach.Enter(enemy.instance);
    ASSERT_NE(Machine().pending[0], nullptr);
    EXPECT_STREQ(Machine().pending[0]->name, "PanicRemoveAttachedGrenade");
    // An emptied handle stands in for a destroyed grenade. Entry is refused from then on, and
    // armed reads 0 after the refusal.
    attach.grenade = qel::InstanceHandle{};   // the grenade is gone
    EXPECT_FALSE(attach.CanEnter(enemy.instance));
    EXPECT_EQ(attach.armed, 0);
}

// Priority is -2 while the window is open and -1 otherwise. With the second death at 899, the next
// check falls at 1798, past the first window's end at 900 but inside the second's at 1799; two
// more seconds close it.
TEST_F(ReactionBehaviorTest, APlayersDeathOpensA900SecondWindowAndAnotherRestartsIt) {
    EXPECT_EQ(parent.GetPriority(enemy.instance), -1) << "no death yet";
    // An enemy's death notice under the same id names no player.
    uintptr_t notice[4] = {reinterpret_cast<uintptr_t>(enemy.instance), 0, 226, 0};
    // The data here is the address of a four-word notice, while the next call passes an instance
    // that the fixture never marks as a player. Neither may open the window.
    parent.HandleMessage(enemy.instance, nullptr, 189, reinterpret_cast<uintptr_t>(notice));
    parent.HandleMessage(enemy.instance, nullptr, 189, reinterpret_cast<uintptr_t>(enemy.instance));
    EXPECT_EQ(parent.GetPriority(enemy.instance), -1) << "no player died";
    PlayerDies();
    EXPECT_EQ(parent.GetPriority(enemy.instance), -2);
    // The player is 1000 units away, beyond the minimum of 100, and a maximum of -1 does not shut
    // that distance out.
    EXPECT_TRUE(parent.CanEnter(enemy.instance));
    Advance(899.0f);
    EXPECT_EQ(parent.GetPriority(enemy.instance), -2);
    PlayerDies();
    Advance(899.0f);
    EXPECT_EQ(parent.GetPriority(enemy.instance), -2) << "the second death restarted the window";
    Advance(2.0f);
    EXPECT_EQ(parent.GetPriority(enemy.instance), -1);
}

TEST_F(ReactionBehaviorTest, TheReactionIsRolledOnceForTheEnemyAndTheTurnFacesTheDeadPlayer) {
    PlayerDies();
    enemy.instance->rotation = qel::Vector3();   // facing -y, the player at +y: behind
    EXPECT_TRUE(turn.CanEnter(enemy.instance));
    turn.Enter(enemy.instance);
    ASSERT_NE(Machine().pending[0], nullptr);
    EXPECT_STREQ(Machine().pending[0]->name, "AnimTurn");
    const auto* payload = static_cast<const EnemyAnimTurnSwitchData*>(Machine().GetPendingSwitchData(0).data);
    EXPECT_GT(payload->direction.y, 0.0f);
    // The roll modulo 101 runs from 0 to 100, so a chance of 100 covers each outcome. This call
    // also uses up the roll, which is why the same question is answered with false just below.
    ASSERT_TRUE(react.CanEnter(enemy.instance)) << "a chance of 100 always reacts";
    EXPECT_EQ(parent.reacted, 1);
    EXPECT_FALSE(react.CanEnter(enemy.instance)) << "one roll per enemy";
    PlayerDies();
    EXPECT_FALSE(react.CanEnter(enemy.instance)) << "a second death rolls no more";
    // Clears the turn queued earlier, so the checks below can pass only on what the reaction
    // itself queues.
    Machine().pending[0] = nullptr;
    react.Enter(enemy.instance);
    ASSERT_NE(Machine().pending[0], nullptr);
    EXPECT_STREQ(Machine().pending[0]->name, "Animation");
    const auto* anim = static_cast<const EnemyAnimationSwitchData*>(Machine().GetPendingSwitchData(0).data);
    EXPECT_EQ(anim->point.y, player.instance->position.y) << "it faces the dead player";
    EXPECT_EQ(anim->turnRate, 5.0f);
}

// The chance goes through the base constructor because the definition is built in its initializer
// list, before a derived body could change it.
class ReactionNoChanceTest : public ReactionBehaviorTest {
protected:
    ReactionNoChanceTest() : ReactionBehaviorTest(0) {}
};

// The loop looks ahead through a copy of the global generator and advances the real one only past
// multiples of 101, such as 0 or 202. The death is sent before it, so nothing in the test draws
// between the loop and the roll.
TEST_F(ReactionNoChanceTest, AFailedRollIsFinalAndANearDeathIsIgnored) {
    // With chance 0 only a roll of 0 (mod 101) reacts: step the generator
    // until one that does not.
    PlayerDies();
    while (qel::RandomGenerator(qel::GlobalRandomGenerator()).Next() % 101u == 0) qel::GlobalRandomGenerator().Next();
    EXPECT_FALSE(react.CanEnter(enemy.instance));
    // Set after a failed roll too: the field records that the roll was taken, not that the enemy
    // reacted.
    EXPECT_EQ(parent.reacted, 1);
    EXPECT_FALSE(react.CanEnter(enemy.instance));
    player.instance->position = enemy.instance->position + qel::Vector3(0.0f, 50.0f, 0.0f);
    EXPECT_FALSE(parent.CanEnter(enemy.instance)) << "nearer than the minimum distance";
}

TEST_F(ReactionBehaviorTest, FireOfTypeNineFromASourceStartsATenSecondWindow) {
    EnemyBehavior_ReactToFire fire;
    EXPECT_EQ(fire.GetPriority(enemy.instance), -1);
    EnemyTestInstance torch(object, false);
    torch.instance->position = qel::Vector3(10.0f, 20.0f, 0.0f);
    DamageMessageData hit{};
    // The priority is the one expected after the message. The case that opens the window has to
    // come last, since one behaviour object serves all three and an open window would carry over
    // into the others.
    struct Case {
        Instance* source;
        int32_t type;
        int32_t priority;
    } cases[] = {{torch.instance, 8, -1}, {nullptr, 9, -1}, {torch.instance, 9, -2}};
    for (const Case& c : cases) {
        hit.source = c.source;
        hit.value = c.type;
        // False in each case, even when the window opens, so the damage message is not swallowed
        // as the grenade message is.
        EXPECT_FALSE(fire.HandleMessage(enemy.instance, nullptr, 285, reinterpret_cast<uintptr_t>(&hit)));
        EXPECT_EQ(fire.GetPriority(enemy.instance), c.priority) << c.type;
    }
    EXPECT_EQ(fire.fireSource.x, 10.0f);
    // The end is exclusive: at exactly 10 seconds the window is already closed.
    Advance(10.0f);
    EXPECT_EQ(fire.GetPriority(enemy.instance), -1);
    // Standing on the fire's source leaves no way to step away.
    fire.fireSource = enemy.instance->position;
    EXPECT_FALSE(fire.CanEnter(enemy.instance));
}

}  // namespace
