// What the enemy's messages start in its states: a hit staggers it with the
// panic left for the hit's end, a near threat starts a panic, an attached
// enemy hands its pushes on, a combat move throws it, a paired move makes it
// vaulted; and the hit-reaction record's table scales the damage it takes.
#include <gtest/gtest.h>

#include <limits>

#include "ai/enemy_callbacks.h"
#include "ai/enemy_components.h"
#include "ai/enemy_damage.h"
#include "ai/enemy_messages.h"
#include "ai/enemy_reaction_fixture.h"
#include "ai/state/enemy_hit_states.h"
#include "ai/state/enemy_state_reactions.h"
#include "ai/state/enemy_state_records.h"
#include "game/combat/damage.h"
#include "game/player/player_melee.h"

namespace {

using enemy_reaction::ReactionTest;
using qel::Vector3;

// Used both as the component's reach and to place the attacker outside it, at twice this distance.
constexpr float kThreatDistance = 500.0f;

// The demo enemy with its first component set changed so that the outcomes are fixed: a panic has
// one possible state, and two damage types get a multiplier by two different routes, a field of
// the table and an entry in the list.
datagen::EnemyDataSpec ReactingData() {
    datagen::EnemyDataSpec data = datagen::DemoEnemyData();
    datagen::EnemyComponentSetSpec& set = data.sets[0];
    // No behaviour takes hits for itself; every panic cowers.
    datagen::EnemyComponentSetSpec::ThreatReaction threat;
    threat.component.reactionChance = -1;
    threat.component.distance = kThreatDistance;
    threat.component.backupChance = -1;   // every roll past the dive's cowers
    // A full chance leaves the roll no other outcome, which is what lets the panic test expect
    // PanicIdle by name.
    threat.component.idleChance = 100;
    set.threatReaction = threat;
    datagen::EnemyComponentSetSpec::HitReactions hits;
    EnemyDamageModifierTable table;
    // Percentages: 50 halves the damage, and the 300 in the entry below triples it.
    table.type13 = 50;
    hits.damageModifiers = table;
    EnemyDamageModifierEntry entry;
    entry.damageType = 4;
    entry.multiplier = 300;
    hits.damageModifierEntries = {entry};
    set.hitReactions = hits;
    return data;
}

class EnemyStateReactions : public ReactionTest {
protected:
    EnemyStateReactions() : ReactionTest(ReactingData()) {}
    // The message carries its data as an address in an integer, so whatever data points to has to
    // live until the callback returns. The tests keep it in locals.
    bool Send(int32_t id, const void* data, Instance* sender = nullptr) {
        return ENEMY_MessageCallback(enemy.instance, EnemyMessage{sender, id, reinterpret_cast<uintptr_t>(data)});
    }
    // The payload and the data block are expected to point at this very record, so the tests
    // compare addresses and not contents.
    const EnemyThreatReactionComponent* Threat() {
        return ENEMY_FindComponentAs<EnemyThreatReactionComponent>(object.Set(0), kEnemySlotThreatReaction);
    }
};

}  // namespace

// One hit has two results: the Hit state is requested at once, while the panic is merely noted in
// the data block as a threat and a reaction record.
TEST_F(EnemyStateReactions, AHitStaggersTheEnemyAndLeavesThePanicForTheHitsEnd) {
    EnemyHitMessage hit;
    hit.hitter = attacker;
    hit.point = Vector3(0.0f, -50.0f, 100.0f, 0.0f);
    hit.kind = 2;
    Send(326, &hit, attacker);
    ASSERT_STREQ(Pending(), "Hit");
    const auto& payload = PendingPayload<EnemyHitSwitchData>();
    EXPECT_EQ(payload.attacker, attacker);
    EXPECT_EQ(payload.reactionRecord, ENEMY_GetHitReactionData(enemy.instance));
    EXPECT_EQ(payload.hitInfo.source.Get(), attacker) << "pushed away from the hitter";
    EXPECT_EQ(block().panicThreat.Get(), attacker);
    EXPECT_EQ(block().panicReactionData, Threat());

    // A dying enemy is not staggered.
    ClearStates();
    // Without this reset, the handle stored by the first hit would still be there and the last
    // check could not tell whether the second hit wrote it.
    block().panicThreat = qel::InstanceHandle{};
    Enter("Death");
    Send(326, &hit, attacker);
    EXPECT_STREQ(Pending(), "");
    EXPECT_EQ(block().panicThreat.Get(), nullptr);
}

TEST_F(EnemyStateReactions, ANearThreatStartsAPanicAndWaitsWhileAHitRuns) {
    const EnemyThreatMessage threat{attacker, 0x8};
    Send(222, &threat);
    ASSERT_STREQ(Pending(), "PanicIdle");
    EXPECT_EQ(PendingPayload<EnemyPanicSwitchData>().record, Threat());

    // The same message has another effect while Hit runs: no state is requested, and the threat
    // and its record are stored for later.
    Enter("Hit");
    Send(222, &threat);
    EXPECT_STREQ(Pending(), "") << "the hit's end runs it";
    EXPECT_EQ(block().panicThreat.Get(), attacker);
    EXPECT_EQ(block().panicReactionData, Threat());

    // Beyond the component's distance nothing panics.
    ClearStates();
    // 1000 units away against a reach of 500.
    attacker->position = Vector3(0.0f, -2.0f * kThreatDistance, 0.0f, 0.0f);
    Send(222, &threat);
    EXPECT_STREQ(Pending(), "");
}

TEST_F(EnemyStateReactions, AnAttachedEnemyHandsItsPushesToWhatHoldsIt) {
    EnemyTestInstance holder(object);
    // The holder is a second enemy on the same data. Its component set is selected by hand here.
    holder.block->selector.current = object.Set(0);
    enemy.instance->attachment.parentInstance = holder.instance;
    EnemyPushMessage push;
    push.a = Vector3(1.0f, 2.0f, 3.0f, 0.0f);
    push.b = Vector3(0.0f, 0.0f, 5.0f, 0.0f);
    push.kind = EnemyPushMessage::kKindPush;
    Send(43, &push);
    // The kind picks the list: a push goes to listA, kind 0 to listB. Both messages carry the same
    // vectors, so the two lists can be told apart by what they keep.
    push.kind = 0;
    Send(43, &push);
    EXPECT_EQ(block().pushes.countA + block().pushes.countB, 0) << "the attached enemy keeps none";
    ASSERT_EQ(holder.block->pushes.countA, 1);
    EXPECT_EQ(holder.block->pushes.listA[0].point.y, 2.0f);
    ASSERT_EQ(holder.block->pushes.countB, 1);
    // The length of b, which is (0, 0, 5).
    EXPECT_FLOAT_EQ(holder.block->pushes.listB[0].length, 5.0f);

    // A push that is not finite reaches nobody.
    push.b.z = std::numeric_limits<float>::infinity();
    push.kind = EnemyPushMessage::kKindPush;
    Send(43, &push);
    EXPECT_EQ(holder.block->pushes.countA, 1);
    // The holder is a local and ends with this test, while the enemy belongs to the fixture and
    // lives longer, so the link is cut first.
    enemy.instance->attachment.parentInstance = nullptr;
}

TEST_F(EnemyStateReactions, ACombatMoveThrowsTheEnemyAlongItsMotion) {
    const Vector3 motion(0.0f, 30.0f, 20.0f, 0.0f);   // behind it: it faces -y
    Send(522, &motion);
    ASSERT_STREQ(Pending(), "Fall");
    const auto& fall = PendingPayload<EnemyFallSwitchData>();
    EXPECT_EQ(fall.velocity.y, 30.0f);
    EXPECT_EQ(fall.variant, 1) << "thrown backwards";

    // The admission test: not while attached or already falling, nor dying
    // when the move forbids it (the demo's does).
    const void* move = GetCombatMoveComponent(enemy.instance);
    ClearStates();
    // The test passes with no state running, so the refusals after Enter come from the state and
    // not from the move.
    EXPECT_TRUE(ENEMY_CombatMoveTest(enemy.instance, move));
    Enter("Fall");
    EXPECT_FALSE(ENEMY_CombatMoveTest(enemy.instance, move));
    Enter("Death");
    EXPECT_FALSE(ENEMY_CombatMoveTest(enemy.instance, move));
    EXPECT_FALSE(ENEMY_CombatMoveTest(enemy.instance, nullptr));
    ClearStates();
    // A single NaN component makes the start fail before anything is requested.
    const Vector3 wild(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 0.0f);
    EXPECT_FALSE(ENEMY_StartCombatMove(enemy.instance, wild, move, false));
    EXPECT_STREQ(Pending(), "");
}

// Follows the fields of a paired move into the Vaulted payload: the player becomes the vaulter,
// the kind the key and the blend time the align time.
TEST_F(EnemyStateReactions, APairedMoveMakesItsPartnerVaultedByThePlayer) {
    PairedMoveData request;
    request.target = enemy.instance;
    request.player = attacker;
    request.playerPosition = Vector3(0.0f, -100.0f, 0.0f, 0.0f);
    request.targetRotation = Vector3(0.0f, 0.0f, 0.0f, 0.0f);
    request.blendTime = 6.0f;
    request.kind = 11;
    Send(192, &request, attacker);
    ASSERT_STREQ(Pending(), "Vaulted");
    const auto& vaulted = PendingPayload<EnemyVaultedSwitchData>();
    EXPECT_EQ(vaulted.vaulter, attacker);
    EXPECT_EQ(vaulted.key, 11);
    EXPECT_EQ(vaulted.alignTime, 6.0f);
    EXPECT_EQ(vaulted.useOwnAnim, 1);
    // The player's position of -100 in the request is not taken over as the enemy's.
    EXPECT_EQ(vaulted.position.y, enemy.instance->position.y) << "the partner turns where it stands";
    // The payload holds the rotation as a quaternion; zero angles give the identity, whose w is 1.
    EXPECT_FLOAT_EQ(vaulted.rotation.w, 1.0f);

    ClearStates();
    // The message still reaches this enemy, but the move names someone else as its target.
    request.target = attacker;
    Send(192, &request, attacker);
    EXPECT_STREQ(Pending(), "") << "another partner's move";
}

TEST_F(EnemyStateReactions, TheHitReactionRecordsTableScalesTheDamageTaken) {
    struct Case {
        int32_t damageType;
        int32_t amount;
    } cases[] = {{13, 20}, {4, 120}, {2, 40}};
    // From 40 damage: type 13 gives 40 * 50 / 100 = 20, type 4 gives 40 * 300 / 100 = 120, and
    // type 2 has no multiplier and stays at 40.
    for (const Case& c : cases) {
        qel::DamageCallbackData record;
        record.damageType = c.damageType;
        record.amount = 40;
        // The callback writes the scaled amount back into the record, so each case needs a new
        // one.
        ENEMY_DamageCallback(enemy.instance, &record);
        EXPECT_EQ(record.amount, c.amount) << "type " << c.damageType;
    }
}
