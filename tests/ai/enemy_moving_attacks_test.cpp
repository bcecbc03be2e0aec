// Moving attacks while an enemy walks: which of its three attacks is tried
// and what holds all of them back.
#include <gtest/gtest.h>

#include <cstring>

#include "ai/enemy_body_fixture.h"
#include "ai/state/enemy_moving_attacks.h"
#include "ai/state/enemy_state_flyer_move.h"
#include "core/memory/allocator.h"
#include "instance/record/instance_pool.h"
#include "platform/nav/nav_mover.h"

namespace {

using namespace enemy_body;
using qel::Vector3;

// Ahead of the enemy (it faces -y) within 1000, within 100 up or down.
constexpr AttackArc kAheadArc{0, 1000, 100, -100, -45, 45};

// Puts one enemy and one target together and asks ENEMY_TryMovingAttack whether a moving attack
// may start. A test places definitions in the block's three movingAttacks entries, sets the
// target's place and flags, calls Try, and then reads the request on state layer 1 through
// Pending1 and Payload1. The record, the definitions and the target belong to the fixture, so a
// test changes one of them at a time to see what holds the attack back.
class MovingAttacks : public BodyTest {
protected:
    MovingAttacks() {
        target = INSTANCE_Alloc();
        block().targeting.current.SetInstance(target, 1.0f);
        // Zeroing leaves attackDelay and the other fields at nothing, so the arc alone tells the
        // definitions' answers apart until a test sets more.
        for (EnemyMoveAttackDef& a : attacks) {
            std::memset(&a, 0, sizeof a);
            a.startArc = kAheadArc;
        }
        record = EnemyMoveAttackRecord{};
        // A zeroed record allows no attack, so without this every try would be refused.
        record.allow = 1;
    }
    ~MovingAttacks() override {
        // The target record lets go of the instance before the instance goes back to the pool.
        block().targeting.current.Reset();
        for (int32_t layer = 0; layer < EnemyStateMachine::kLayers; ++layer) Machine().pendingPriority[layer] = -1;
        INSTANCE_ReturnToPool(target);
    }
    const char* Pending1() const {
        const EnemyStateMachine& m = enemy.block->stateMachine;
        // The priority is looked at first because the tests withdraw a request by setting only the
        // priority to -1, which leaves the old state pointer in place. The empty string stands for
        // no request, as in the case table.
        return m.pendingPriority[1] != -1 && m.pending[1] != nullptr ? m.pending[1]->name : "";
    }
    const EnemyMoveAttackSwitchData& Payload1() {
        // Valid only while a moving attack is requested on layer 1, since the payload's bytes are
        // cast without a check.
        return *static_cast<const EnemyMoveAttackSwitchData*>(Machine().payload[1].Data());
    }
    bool Try(uint8_t flagByte = 0, bool enabled = true) {
        return ENEMY_TryMovingAttack(enemy.instance, &block().targeting.current, enabled, &record, flagByte);
    }

    Instance* target = nullptr;
    EnemyMoveAttackDef attacks[3];
    EnemyMoveAttackRecord record;
};

TEST_F(MovingAttacks, TheFirstCandidateAloneIsConsidered) {
    struct Case {
        const char* name;
        bool first, second, melee;
        bool firstTimed;       // the first ranged attack's kind-1 timing still runs
        Vector3 targetAt;
        const char* state;     // requested on layer 1, "" none
        int32_t slot;
        uint8_t alternate;
    };
    const Vector3 ahead(0.0f, -500.0f, 0.0f), behind(0.0f, 500.0f, 0.0f);
    const Case cases[] = {
        {"first ranged in its arc", true, true, true, false, ahead, "MoveAttack", 1, 0},
        {"first ranged outside its arc: nothing else tried", true, true, true, false, behind, "", 0, 0},
        {"first ranged still timed: the second", true, true, false, true, ahead, "MoveAttack", 0, 1},
        {"melee alone", false, false, true, false, ahead, "MoveMeleeAttack", 2, 0},
        {"melee outside its arc", false, false, true, false, behind, "", 0, 0},
    };
    for (const Case& c : cases) {
        block().movingAttacks[0] = c.first ? &attacks[0] : nullptr;
        block().movingAttacks[1] = c.second ? &attacks[1] : nullptr;
        block().movingAttacks[2] = c.melee ? &attacks[2] : nullptr;
        // A stamp ten ahead of the current time is still running; a default GameTime clears it for
        // the other rows.
        block().combat.kindStamps[0][1] = c.firstTimed ? g_enemyTime.Plus(10) : GameTime{};
        target->position = c.targetAt;
        // Without this the request of the row before would still be seen in a row that expects
        // none.
        Machine().pendingPriority[1] = -1;
        EXPECT_EQ(Try(1), c.state[0] != '\0') << c.name;
        EXPECT_STREQ(Pending1(), c.state) << c.name;
        // A refused row wrote no payload, so the checks below would read what an earlier row left.
        if (c.state[0] == '\0') continue;
        EXPECT_EQ(Payload1().attackSlot, c.slot) << c.name;
        EXPECT_EQ(Payload1().alternateOption, c.alternate) << c.name;
        EXPECT_EQ(Payload1().throwOption, c.slot == 2 ? 0 : 1) << c.name;
        // The slot in the payload is not the index in movingAttacks: index 0 goes out as slot 1,
        // index 1 as slot 0, and index 2 as slot 2.
        const EnemyMoveAttackDef* expected = c.slot == 1 ? &attacks[0] : (c.slot == 0 ? &attacks[1] : &attacks[2]);
        EXPECT_EQ(Payload1().definition, expected) << c.name;
    }
    block().combat.kindStamps[0][1] = GameTime{};
}

TEST_F(MovingAttacks, HeldBackByTheRecordTheTargetAndTheStamp) {
    block().movingAttacks[0] = &attacks[0];
    // In the arc and in range, so each refusal below has a single cause.
    target->position = Vector3(0.0f, -500.0f, 0.0f);
    EXPECT_FALSE(Try(0, false)) << "not engaging while moving";
    record.allow = 0;
    EXPECT_FALSE(Try()) << "the record allows none";
    record.allow = 1;
    block().targeting.current.flags = 0x200;
    EXPECT_FALSE(Try()) << "the target takes no moving attacks";
    // The target's own stamp plus the attack's delay must lie in the past.
    block().targeting.current.flags = EnemyTarget::kTargetOwnStamp;
    block().targeting.current.attackStamp = g_enemyTime;
    // The stamp is now and the delay 5, so the attack is held until now + 5. The try at once
    // fails, and the one after an advance of 6 passes.
    attacks[0].attackDelay = 5;
    EXPECT_FALSE(Try());
    Advance(6.0f);
    EXPECT_TRUE(Try());
    EXPECT_STREQ(Pending1(), "MoveAttack");
    Machine().pendingPriority[1] = -1;
    // With the stamp flag gone and no request pending, the null target record is the only thing
    // left to refuse the attack.
    block().targeting.current.flags = 0;
    EXPECT_FALSE(ENEMY_TryMovingAttack(enemy.instance, nullptr, true, &record, 0)) << "no target record";
}

TEST_F(MovingAttacks, ResolveTakesTheDefinitionsThree) {
    // A pointer left in place beforehand shows that resolving without a record clears the entries
    // and does not just skip them.
    block().movingAttacks[0] = &attacks[2];
    ENEMY_ResolveMoveAttacks(enemy.instance, nullptr);
    for (const EnemyMoveAttackDef* a : block().movingAttacks) EXPECT_EQ(a, nullptr);

    // The record holds arena offsets and not pointers, so the definitions have to lie in the
    // allocator's memory and not on the stack. Only their addresses are compared, so zeroed
    // contents are enough.
    auto* bytes = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(sizeof(EnemyMoveAttackDef) * 2, qel::kMemTagMisc));
    std::memset(bytes, 0, sizeof(EnemyMoveAttackDef) * 2);
    EnemyMoveAttackRecord inArena{};
    // The second ranged reference stays zero, which has to resolve to null without shifting the
    // melee attack from index 2.
    inArena.firstRanged = qel::Ref32<const void>::FromOffset(qel::ArenaOffsetOf(bytes));
    inArena.melee = qel::Ref32<const void>::FromOffset(qel::ArenaOffsetOf(bytes + sizeof(EnemyMoveAttackDef)));
    ENEMY_ResolveMoveAttacks(enemy.instance, &inArena);
    EXPECT_EQ(static_cast<const void*>(block().movingAttacks[0]), bytes);
    EXPECT_EQ(block().movingAttacks[1], nullptr);
    EXPECT_EQ(static_cast<const void*>(block().movingAttacks[2]), bytes + sizeof(EnemyMoveAttackDef));
    qel::GetDefaultAllocator()->Free(bytes);
}

}  // namespace

namespace {

// The flyer's start keeps a mover that is near the enemy and sends it to the
// goal; one left more than 395.0625 away is made anew (this enemy has no
// mover settings, so it goes).
TEST_F(MovingAttacks, TheFlyersStartRemakesAMoverLeftFarBehind) {
    block().movingAttacks[0] = &attacks[0];
    EnemyMoveSwitchData payload;
    payload.goalPoint = Vector3(0.0f, -500.0f, 300.0f);
    struct Case {
        float away;
        bool kept;
    };
    // The cases lie on either side of the limit: 300 is below 395.0625 and 500 is above it.
    for (const Case c : {Case{300.0f, true}, Case{500.0f, false}}) {
        // Moved along x alone, so the distance to the enemy is exactly c.away.
        const float at[3] = {enemy.instance->position.x + c.away, enemy.instance->position.y,
                             enemy.instance->position.z};
        Mover3D* mover = NAVKIT_CreateMover3D(at, nullptr, nullptr, 0, NAVKIT_DefaultMoverSettings(), 0);
        ASSERT_NE(mover, nullptr);
        block().mover = mover;
        EnemyMoveData data{};
        ENEMY_StartFlyerMove(enemy.instance, 0, nullptr, payload, data);
        EXPECT_EQ(block().mover == mover, c.kept) << c.away;
        EXPECT_FLOAT_EQ(data.request.goalPoint.z, 300.0f);
        EXPECT_EQ(block().movingAttacks[0], nullptr) << "resolved from the (empty) definition";
        // The local pointer is followed only here; in the far case the start has already given
        // that mover up.
        if (c.kept) {
            EXPECT_FALSE(mover->IsIdle()) << "sent to the goal";
            float p[3];
            mover->GetPosition(p);
            EXPECT_FLOAT_EQ(p[0], enemy.instance->position.x) << "set down at the enemy";
        }
        NAVKIT_DestroyMover3D(block().mover);
        block().mover = nullptr;
        // The start cleared this entry, so it is filled again for the next case to show the
        // clearing anew.
        block().movingAttacks[0] = &attacks[0];
    }
}

}  // namespace
