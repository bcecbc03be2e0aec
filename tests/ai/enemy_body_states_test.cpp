// The states that move the body on the spot, driven by requests by name on a
// small enemy: Idle's timed, untimed and empty lists and its priority, the
// posture changes, the four turns and the scripted Animation with its facing
// turn.
#include <gtest/gtest.h>

#include <cstring>

#include "ai/enemy_body_fixture.h"
#include "ai/state/enemy_state_anim.h"
#include "ai/state/enemy_state_records.h"
#include "ai/state/enemy_state_registry.h"

namespace {

using namespace enemy_body;

constexpr float kPi = 3.14159265f;

// A unit vector for a heading in degrees. For an enemy with rotation 0 the angle is also the turn
// it needs: 90 is to its left, -90 to its right. The w is cleared so that it does not depend on
// what the helper leaves there.
qel::Vector3 Towards(float degrees) {
    qel::Vector3 d;
    qel::Vector3FromHeading(d, degrees * kPi / 180.0f);
    d.w = 0.0f;
    return d;
}

class TimedIdleTest : public BodyTest {
protected:
    // Weight 1 and a duration of 3 units. The duration is not negative, so the entry counts as
    // timed.
    TimedIdleTest() : BodyTest({Entry(kLoop, 1, 3)}) {}
};

TEST_F(TimedIdleTest, ATimedEntryChangesAtTheFirstUpdateAfterItsDuration) {
    // The request only fills the pending slot. The state is entered when the next Frame applies
    // it, so nothing has played before that.
    ASSERT_TRUE(Request("Idle"));
    Frame();
    EXPECT_EQ(Played(), kLoop) << "played as Idle enters";
    auto* data = static_cast<EnemyIdleData*>(Machine().GetData(0));
    EXPECT_EQ(data->animList, GetIdleAnimComponent(enemy.instance)) << "the enemy's own record without a payload";
    EXPECT_EQ(data->untimed, 0);
    // 2.5 units are short of 3, so no change. The next 0.5 reaches exactly 3, and that is already
    // enough.
    Advance(2.5f);
    Frame();
    EXPECT_EQ(Played().id, kAnimRefNone);
    Advance(0.5f);
    Frame();
    EXPECT_EQ(Played(), kLoop) << "at 3 units";
    EXPECT_TRUE(Message(21)) << "consumed";
    EXPECT_EQ(Played().id, kAnimRefNone) << "a timed entry does not change on its end";
    EXPECT_FALSE(Ended());
    EXPECT_FALSE(Message(24));
}

TEST_F(BodyTest, AnUntimedEntryChangesOnlyWhenItEnds) {
    ASSERT_TRUE(Request("Idle"));
    Frame();
    EXPECT_EQ(Played(), kLoop);
    Advance(10.0f);
    Frame();
    EXPECT_EQ(Played().id, kAnimRefNone);
    // Both 21 and 141 count as the end of an untimed entry. The list has a single entry, so the
    // change picks kLoop again and Idle goes on.
    EXPECT_TRUE(Message(21));
    EXPECT_EQ(Played(), kLoop);
    EXPECT_TRUE(Message(141));
    EXPECT_EQ(Played(), kLoop);
    EXPECT_FALSE(Ended());

    // Not interruptible (untimed) or busy: 3 is needed.
    auto* data = static_cast<EnemyIdleData*>(Machine().GetData(0));
    data->interruptible = 0;
    EXPECT_FALSE(Request("Attack")) << "priority 2";
    EXPECT_TRUE(Request("PanicIdle")) << "priority 3";
    // The accepted PanicIdle is still pending. Slot and priority are both put back, so that the
    // next requests are judged against Idle and not against PanicIdle.
    Machine().pending[0] = nullptr;
    Machine().pendingPriority[0] = -1;
    data->interruptible = 1;
    // A nonzero event byte makes Idle busy: Attack is refused although the entry is interruptible
    // again.
    block().animEventByte = 1;
    EXPECT_FALSE(Request("Attack"));
    block().animEventByte = 0;
    EXPECT_TRUE(Request("Attack"));
}

TEST_F(BodyTest, IdleWithAPayloadPlaysItsList) {
    struct Record {
        EnemyIdleAnimRecord head;
        // The entries have to lie directly behind the header, where the list expects as many as
        // list.count says.
        EnemyWeightedAnimEntry entries[1];
    };
    Record record{};
    record.head.list.count = 1;
    record.entries[0] = Entry(kOnce, 2, -1, false);
    EnemyIdleSwitchData payload{};
    // The payload holds only a pointer, and the state's data keeps using the record, so it must
    // live as long as Idle may read it.
    payload.animList = &record.head;
    ASSERT_TRUE(RequestWith("Idle", payload));
    Frame();
    EXPECT_EQ(Played(), kOnce);
    const auto* data = static_cast<const EnemyIdleData*>(Machine().GetData(0));
    EXPECT_EQ(data->interruptible, 0) << "an untimed entry keeps its flag";
    // The same 3 that turned Attack away above, this time from the entry's own flag and not from a
    // changed field.
    EXPECT_EQ(Machine().current[0]->CurrentPriority(enemy.instance, 0), 3);
}

class EmptyIdleTest : public BodyTest {
protected:
    // Neither entry can play: the first has an animation but weight 0, the second has weight 4 but
    // no animation.
    EmptyIdleTest() : BodyTest({Entry(kLoop, 0, 3), Entry(kNone, 4, -1)}) {}
};

TEST_F(EmptyIdleTest, NothingToPlayEndsAtTheFirstAnimationEnd) {
    ASSERT_TRUE(Request("Idle"));
    Frame();
    EXPECT_EQ(Played().id, kAnimRefNone);
    // Finding nothing to play does not end the state by itself. It waits for message 21 and only
    // then reports its end.
    EXPECT_FALSE(Ended());
    EXPECT_TRUE(Message(21));
    EXPECT_TRUE(Ended());
}

// The enemy on a second object whose idle record keeps facing the target;
// the first object's instance serves as the target.
class FacingIdleTest : public BodyTest {
protected:
    FacingIdleTest() : object2(BodyDefinition({Entry(kLoop, 1, -1)}, 1)), enemy2(object2, false) {}
    EnemyTestObject object2;
    EnemyTestInstance enemy2;
};

TEST_F(FacingIdleTest, IdleFacesItsTargetWithAnAnimatedTurn) {
    // Idle takes its record from the current component set, so the set with faceTarget 1 has to be
    // selected before the request.
    block().selector.current = object2.Set(0);
    ASSERT_TRUE(Request("Idle"));
    Frame();
    // Takes away the entry animation, so that the later check sees only the turn's.
    Played();
    // A target 90 degrees to the left: beyond the record's 45.
    const qel::Vector3 left = Towards(90.0f);
    enemy2.instance->position = qel::Vector3(left.x * 500.0f, left.y * 500.0f, 0.0f);
    block().targeting.current.SetInstance(enemy2.instance, 100.0f);
    Frame();
    // Idle's update only asks for the turn. Switches are applied at the start of a frame, so the
    // enemy is in AnimatedTurn one Frame later.
    EXPECT_EQ(Machine().pending[0], EnemyStateRegistry::FindState("AnimatedTurn"));
    EXPECT_EQ(Machine().pendingMode[0], EnemyStateMachine::kReplace);
    Frame();
    EXPECT_TRUE(ENEMY_IsInState(enemy.instance, "AnimatedTurn"));
    EXPECT_EQ(Played(), kOnce) << "the record's animated 90";
    EXPECT_TRUE(Message(21));
    EXPECT_TRUE(Ended()) << "no follow-up: the end is reported";
    // The target's instance belongs to this class and is destroyed before the base class's enemy,
    // so the enemy lets go of it first.
    block().targeting.current.Reset();
}

TEST_F(BodyTest, PostureChanges) {
    EnemyCrouchSwitchData payload{};
    payload.posture = GetPostureComponent(enemy.instance);
    ASSERT_NE(payload.posture, nullptr);
    ASSERT_TRUE(RequestWith("CrouchToStand", payload));
    // Set by hand because the enemy was never made to crouch. It stays 1 while the animation plays
    // and changes only when the end message arrives.
    block().crouched = 1;
    Frame();
    EXPECT_EQ(Played(), kLoop) << "the animation at byte 8";
    EXPECT_FALSE(Request("Attack")) << "priority 2 waits for the end";
    EXPECT_TRUE(Request("Hit")) << "priority 4";
    Machine().pending[0] = nullptr;
    Machine().pendingPriority[0] = -1;
    EXPECT_TRUE(Message(24));
    EXPECT_EQ(block().crouched, 0);
    EXPECT_TRUE(Ended());
    // Standing up ends by requesting no state at priority 0, which leaves the pending pointer
    // null. The next frame applies that and leaves the layer empty.
    EXPECT_EQ(Machine().pendingPriority[0], 0) << "the stop was taken on the released layer";
    EXPECT_EQ(Machine().pending[0], nullptr);
    Frame();
    EXPECT_TRUE(ENEMY_IsInState(enemy.instance, "(none)"));

    ASSERT_TRUE(RequestWith("StandToCrouch", payload));
    Frame();
    EXPECT_EQ(Played(), kOnce);
    EXPECT_TRUE(Message(21));
    EXPECT_EQ(block().crouched, 1);
    EXPECT_TRUE(Ended());
    // Crouching still demands priority 1 after its end, so its own stop at 0 and Idle are both
    // refused. The state stays until a stronger request such as AnimTurn replaces it.
    EXPECT_EQ(Machine().pendingPriority[0], -1) << "its own stop is refused (priority 1)";
    EXPECT_FALSE(Request("Idle"));
    EXPECT_TRUE(Request("AnimTurn", nullptr));
}

TEST_F(BodyTest, AnimTurnHaltsOnlyWithAHaltValue) {
    const TurnAnimSet set = Turns(false, true, false);
    EnemyAnimTurnSwitchData payload;
    // AnimTurn takes its animations from the first set. AnimatedTurn, further down, takes them
    // from the second, so the other pointer is null each time.
    payload.Init(&set, nullptr, Towards(90.0f), 0, 0, 0, nullptr);
    ASSERT_TRUE(RequestWith("AnimTurn", payload));
    Frame();
    EXPECT_EQ(Played(), kOnce);
    EXPECT_TRUE(Message(21));
    EXPECT_TRUE(Ended());
    EXPECT_EQ(Machine().pendingPriority[0], -1) << "halt 0: only the report";
    EXPECT_FALSE(Message(200));

    payload.haltValue = 7;
    // Releases the layer, so the finished turn does not compete with the new request.
    ENEMY_MarkStateLayerDone(enemy.instance, 0);
    ASSERT_TRUE(RequestWith("AnimTurn", payload));
    Frame();
    EXPECT_TRUE(Message(141));
    // A nonzero halt value makes the turn request MoveHalt on its end and pass the value along.
    // Message 141 ends the turn just as 21 does.
    EXPECT_EQ(Machine().pending[0], EnemyStateRegistry::FindState("MoveHalt"));
    EXPECT_EQ(static_cast<const EnemyMoveHaltSwitchData*>(Machine().payload[0].Data())->haltValue, 7);
    EXPECT_TRUE(Ended());
}

TEST_F(BodyTest, APushedAnimatedTurnGivesTheInterruptedStateItsDataBack) {
    ASSERT_TRUE(Request("SearchIdle"));
    Frame();
    auto* search = static_cast<uint8_t*>(Machine().GetData(0));
    // Makes sure the record on top is SearchIdle's before its first byte is overwritten.
    ASSERT_STREQ(Machine().TopRecord(0).tag, "EnemySearchIdleData");
    // A mark to recognise the data by: if coming back created new data instead of uncovering the
    // old, the byte would be different.
    search[0] = 0x5a;
    const TurnAnimSet set = Turns(false, true, false);
    EnemyAnimTurnSwitchData payload;
    payload.Init(nullptr, &set, Towards(-90.0f), 0, 0, 1, EnemyStateRegistry::FindState("SearchIdle"));
    // A push keeps SearchIdle's record below the turn's, so the depth goes to 1. A replace would
    // drop that record and the mark with it.
    ASSERT_TRUE(RequestWith("AnimatedTurn", payload, EnemyStateMachine::kPush));
    Frame();
    EXPECT_TRUE(ENEMY_IsInState(enemy.instance, "AnimatedTurn"));
    EXPECT_EQ(Machine().depth[0], 1u);
    EXPECT_EQ(block().locomotion.speedMode, 1) << "the turn holds the steering";
    EXPECT_EQ(Played(), kOnce);
    EXPECT_TRUE(Message(24));
    // The turn asks for the follow-up state named in its payload. Applying it returns to the
    // record below and the depth goes back to 0.
    EXPECT_EQ(Machine().pending[0], EnemyStateRegistry::FindState("SearchIdle"));
    Frame();
    EXPECT_TRUE(ENEMY_IsInState(enemy.instance, "SearchIdle"));
    EXPECT_EQ(Machine().depth[0], 0u);
    EXPECT_EQ(static_cast<uint8_t*>(Machine().GetData(0))[0], 0x5a) << "its own data, unchanged";
    EXPECT_EQ(block().locomotion.speedMode, 0);
}

TEST_F(BodyTest, SearchAndPanicTurnsHandOverToTheirFamilies) {
    // Only the 45 pair is present, and it serves a turn of 30 degrees.
    const TurnAnimSet set = Turns(true, false, false);
    EnemyAnimTurnSwitchData payload;
    payload.Init(&set, nullptr, Towards(30.0f), 0, 0, 0, nullptr);
    ASSERT_TRUE(RequestWith("PanicTurn", payload));
    Frame();
    EXPECT_EQ(Played(), kOnce);
    EXPECT_FALSE(Request("Attack")) << "priority 2 cannot interrupt a panic turn";
    EXPECT_TRUE(Message(21));
    // The payload names no follow-up, so PanicIdle comes from the turn state itself.
    EXPECT_EQ(Machine().pending[0], EnemyStateRegistry::FindState("PanicIdle"));
    Frame();
    ENEMY_MarkStateLayerDone(enemy.instance, 0);
    ASSERT_TRUE(RequestWith("SearchIdleTurn", payload));
    Frame();
    EXPECT_TRUE(Request("Idle")) << "any request interrupts a search turn";
    EXPECT_TRUE(Message(21));
    // The turn's own follow-up takes the place of the Idle accepted just before, which was still
    // pending.
    EXPECT_EQ(Machine().pending[0], EnemyStateRegistry::FindState("SearchIdle"));
}

// The scripted animation of a payload: kOnce for `duration` units, facing
// `point` at `rate` degrees per unit with the plain set.
EnemyAnimationSwitchData Scripted(int32_t duration, const TurnAnimSet* turns = nullptr,
                                  const qel::Vector3& point = qel::Vector3(), float rate = 0.0f) {
    EnemyAnimationSwitchData payload{};
    // Points at a constant with static storage, so the payload may be returned and kept. The turn
    // set is the caller's and has to outlive the state.
    payload.anim = &kOnce;
    payload.duration = duration;
    payload.turnSet = turns;
    payload.minAnimatedDegrees = 45.0f;
    payload.point = point;
    payload.turnRate = rate;
    return payload;
}

TEST_F(BodyTest, ATimedAnimationEndsAtItsDurationAnUntimedOneAtItsEnd) {
    ASSERT_TRUE(RequestWith("Animation", Scripted(0)));
    Frame();
    EXPECT_EQ(Played(), kOnce) << "the first update starts it";
    EXPECT_FALSE(Ended());
    EXPECT_FALSE(Message(21)) << "a timed animation leaves its end to others";
    // No time has passed, yet the animation ends: a duration of 0 is already over at the update
    // after the one that started it.
    Frame();
    EXPECT_TRUE(Ended()) << "duration 0: the next update";
    EXPECT_TRUE(Released());

    ENEMY_MarkStateLayerDone(enemy.instance, 0);
    // A negative duration means untimed: 50 units change nothing, and message 21, refused by the
    // timed animation above, now ends it.
    ASSERT_TRUE(RequestWith("Animation", Scripted(-1)));
    Frame();
    EXPECT_EQ(Played(), kOnce);
    Advance(50.0f);
    Frame();
    EXPECT_FALSE(Ended());
    EXPECT_TRUE(Message(21));
    EXPECT_TRUE(Ended());

    // Without an animation it ends at once.
    ENEMY_MarkStateLayerDone(enemy.instance, 0);
    EnemyAnimationSwitchData none = Scripted(10);
    // With no animation the duration of 10 is not waited for. The state ends in the very frame
    // that enters it.
    none.anim = nullptr;
    ASSERT_TRUE(RequestWith("Animation", none));
    Frame();
    EXPECT_TRUE(Ended());
    EXPECT_EQ(Played().id, kAnimRefNone);
}

TEST_F(BodyTest, AFarPointIsFacedWithAPushedTurnANearOneNotAtAll) {
    const TurnAnimSet turns = Turns(false, true, false);
    const qel::Vector3 far = Towards(120.0f);
    // 120 degrees is beyond the payload's minimum of 45, so a turn animation is used, and the set
    // offers only its 90 pair. The distance of 300 serves just to make a point out of the
    // direction.
    EnemyAnimationSwitchData payload = Scripted(5, &turns, qel::Vector3(far.x * 300.0f, far.y * 300.0f, 0.0f), 20.0f);
    // Set so that the checks after the turn can show that the whole request, not only its
    // animation, survives the detour.
    payload.alignment.mode = 2;
    payload.alignment.position = qel::Vector3(1.0f, 2.0f, 3.0f);
    ASSERT_TRUE(RequestWith("Animation", payload));
    Frame();
    EXPECT_EQ(Machine().pending[0], EnemyStateRegistry::FindState("AnimatedTurn"));
    EXPECT_EQ(Machine().pendingPriority[0], 5) << "its own facing turn gets through";
    // Pushed, because a replace would throw away the Animation state's data, which still has to
    // play afterwards.
    EXPECT_EQ(Machine().pendingMode[0], EnemyStateMachine::kPush);
    Frame();
    EXPECT_TRUE(ENEMY_IsInState(enemy.instance, "AnimatedTurn"));
    EXPECT_EQ(Played(), kOnce) << "the plain 90";
    EXPECT_TRUE(Message(21));
    Frame();
    EXPECT_TRUE(ENEMY_IsInState(enemy.instance, "Animation")) << "back in the follow-up";
    Frame();
    EXPECT_EQ(Played(), kOnce) << "played with the payload it was requested with";
    EXPECT_EQ(Slot0().alignment.mode, 2);
    EXPECT_FLOAT_EQ(Slot0().alignment.position.y, 2.0f);
    const auto* data = static_cast<const EnemyAnimationData*>(Machine().GetData(0));
    EXPECT_EQ(data->request.duration, 5);
    EXPECT_EQ(data->phase, EnemyAnimationData::kPlaying);

    // One degree off: no turn, the animation plays.
    ENEMY_MarkStateLayerDone(enemy.instance, 0);
    // The earlier turn may have left a rotation. From 0, Towards(1.0f) is exactly one degree off.
    enemy.instance->rotation.z = 0.0f;
    const qel::Vector3 near = Towards(1.0f);
    ASSERT_TRUE(RequestWith("Animation", Scripted(5, &turns, qel::Vector3(near.x * 300.0f, near.y * 300.0f, 0.0f), 20.0f)));
    // A facing turn would be requested in one frame and entered in the next, so three frames are
    // enough for it to show.
    for (int32_t i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(Played(), kOnce);
    EXPECT_TRUE(ENEMY_IsInState(enemy.instance, "Animation"));
    // Exactly 0: the enemy is not turned by the rate of 20 either, so an angle this small is left
    // as it is.
    EXPECT_EQ(enemy.instance->rotation.z, 0.0f);
}

}  // namespace
