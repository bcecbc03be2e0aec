// The ground steering: movement modes, the maximum speed, the per-frame
// steering toward a heading and the turn in place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "anim/anim_component.h"
#include "anim/anim_track.h"
#include "anim/bone_controllers.h"
#include "anim/animation_data.h"
#include "core/math/scalar.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"
#include "game/player/player_activity_fixture.h"
#include "game/statecontrol/sc_activities.h"

namespace {

constexpr float kPi = 3.14159265f;

class GroundSteering : public PlayerActivities {
protected:
    void SetUp() override {
        PlayerActivities::SetUp();
        // Mode changes depend on the mode being left, so each test starts from a known one.
        player->moveMode = 0;
    }
    void TearDown() override {
        // Only tests that called PlayTurn have a component. It is destroyed while m_anim, which
        // its track points to, still exists.
        if (instance->anim != nullptr) {
            AnimComponent::Destroy(instance->anim);
            instance->anim = nullptr;
        }
        PlayerActivities::TearDown();
    }
    // The first processor playing an animation that turns its root by `turn`
    // over `keys` frames of 100.
    AnimProcessor* PlayTurn(float turn, uint16_t keys) {
        // Call this once per test: instance->anim holds the single component that TearDown
        // destroys.
        instance->anim = AnimComponent::Create(2, instance);
        AnimProcessor* processor = instance->anim->GetProcessor(0);
        std::memset(&m_anim, 0, sizeof m_anim);
        m_anim.rootRotation[2] = turn;
        m_anim.keyCount = keys;
        m_anim.frameTime = 100;
        // The track borrows the fixture's animation, and its time of 0 leaves all the keys still
        // to play.
        processor->GetTrack(0)->animation = &m_anim;
        processor->GetTrack(0)->time = 0.0f;
        return processor;
    }

    AnimationData m_anim{};
};

TEST_F(GroundSteering, SettingTheCurrentModeOnlyClearsTheKeepAnimationByte) {
    player->moveMode = 1;
    player->targetSpeed = 5.0f;
    player->keepAnimation = 1;
    player->velocityRecord = qel::Vector4(1.0f, 2.0f, 3.0f, 4.0f);
    // Entering mode 1 from another mode would set the speed to 0, as the 0->1 row of the next test
    // shows. The speed staying at 5 proves that the call stopped short of that.
    SetPlayerMoveMode(player, 1);
    EXPECT_EQ(player->keepAnimation, 0);
    EXPECT_FLOAT_EQ(player->targetSpeed, 5.0f);
    EXPECT_FLOAT_EQ(player->velocityRecord.x, 1.0f);
}

TEST_F(GroundSteering, EachNewModeStartsFromItsOwnVelocityWords) {
    struct Case {
        int32_t from, to;
        float velocityX, velocityZ, side, speed;
        uint8_t modeByte;
    } cases[] = {
        {1, 0, 0.0f, 0.0f, 0.0f, 7.0f, 0},   // standing zeroes the record's x and z and the sides
        {0, 1, 1.0f, 3.0f, 5.0f, 0.0f, 0},   // steering starts from speed 0
        {0, 13, 1.0f, 3.0f, 5.0f, 0.0f, 0},
        {0, 2, 1.0f, 3.0f, 5.0f, 7.0f, 1},
        {0, 6, 1.0f, 3.0f, 5.0f, 7.0f, 1},
        {8, 4, 0.0f, 3.0f, 0.0f, 7.0f, 0},   // leaving 8 for another than 2 and 6
        {8, 2, 1.0f, 3.0f, 5.0f, 7.0f, 1},
    };
    // Every input is refilled for each row, since the call changes them in place. For 8->4 the
    // record's x goes from 1 to 0 and the sides from 5 to 0, while z stays 3 and the speed 7; 8->2
    // keeps all four and also the mode byte.
    for (const Case& c : cases) {
        player->moveMode = c.from;
        player->velocityRecord = qel::Vector4(1.0f, 2.0f, 3.0f, 4.0f);
        player->sideVelocity[0] = player->sideVelocity[1] = 5.0f;
        player->targetSpeed = 7.0f;
        player->moveModeByte = 1;
        instance->rotation.z = 0.75f;
        SetPlayerMoveMode(player, c.to);
        EXPECT_EQ(player->moveMode, c.to);
        EXPECT_FLOAT_EQ(player->velocityRecord.x, c.velocityX) << c.from << "->" << c.to;
        EXPECT_FLOAT_EQ(player->velocityRecord.z, c.velocityZ) << c.from << "->" << c.to;
        EXPECT_FLOAT_EQ(player->sideVelocity[1], c.side) << c.from << "->" << c.to;
        EXPECT_FLOAT_EQ(player->targetSpeed, c.speed) << c.from << "->" << c.to;
        EXPECT_EQ(player->moveModeByte, c.modeByte) << c.from << "->" << c.to;
    }
    // Every row uses the same rotation, so one check after the loop is enough.
    EXPECT_FLOAT_EQ(player->headingSnapshot, 0.75f) << "mode 13 took the instance heading";
}

TEST_F(GroundSteering, LeavingASteeringModeLetsGoOfTheSteeringBone) {
    AnimProcessor* processor = PlayTurn(0.0f, 10);
    // The pool is set up before the first controller is added.
    BoneControllerPool_Setup();
    ASSERT_NE(processor->AddBoneController(0, 14), nullptr);
    player->moveMode = 1;
    // Differs from the instance's rotation, so the checks below show that leaving mode 1 copies
    // the desired heading into both the rotation and the snapshot.
    player->desiredHeading = 1.25f;
    SetPlayerMoveMode(player, 10);
    EXPECT_FALSE(processor->IsBoneControllerActive(0, 14)) << "released at once";
    EXPECT_NE(FindBoneController(0, 14, processor->inactiveControllers), nullptr);
    EXPECT_FLOAT_EQ(instance->rotation.z, 1.25f);
    EXPECT_FLOAT_EQ(player->headingSnapshot, 1.25f);
    // Leaving a carry mode fades it out instead.
    ASSERT_TRUE(processor->EnableBoneController(0, 14));
    player->moveMode = 2;
    SetPlayerMoveMode(player, 0);
    // Unlike the immediate release, the controller must still be on the active list here, with the
    // fade of 600 running on it.
    const BoneController* c = FindBoneController(0, 14, processor->activeControllers);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->flags & kBoneControllerFadingOut, 0);
    EXPECT_NE(c->flags & kBoneControllerBlending, 0);
    EXPECT_FLOAT_EQ(c->blendDuration, 600.0f);
    // Ends the fade the test started, so the controller is not left active when TearDown destroys
    // the component.
    processor->ReleaseBoneControllerNow(0, 14);
}

// A cap counts only when it is above 0 and below the maximum: with a maximum of 300, a cap of 100
// gives 100 and 400 gives 300, while 0, -5 and NaN all give 300. Asked for the cap alone, the
// function hands back the raw value, even a negative one or NaN, and 0 when the property is not
// there.
TEST_F(GroundSteering, TheMaximumSpeedAndItsCap) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        bool hasCap;
        float cap, expected, capOnly;
    } cases[] = {
        {false, 0.0f, 300.0f, 0.0f},   {true, 0.0f, 300.0f, 0.0f},    // a cap of 0 leaves the maximum
        {true, 100.0f, 100.0f, 100.0f}, {true, 400.0f, 300.0f, 400.0f},
        {true, -5.0f, 300.0f, -5.0f},  {true, nan, 300.0f, nan},
    };
    for (const Case& c : cases) {
        m_used = 0;
        // Emptied for each row, so that a row without a cap does not inherit the one before it.
        agent->links[193].propertyValue = nullptr;
        Float(197, 300.0f);
        if (c.hasCap) Float(193, c.cap);
        EXPECT_FLOAT_EQ(PSCAF_GetMaxSpeed(agent, false), c.expected) << c.cap;
        const float capOnly = PSCAF_GetMaxSpeed(agent, true);
        // NaN is not equal to itself, so an equality check would fail even on the right result.
        if (std::isnan(c.capOnly))
            EXPECT_TRUE(std::isnan(capOnly));
        else
            EXPECT_FLOAT_EQ(capOnly, c.capOnly);
    }
}

TEST_F(GroundSteering, AReversingTurnDropsTheSpeedWhileTheBlendFactorIsOn) {
    Float(197, 300.0f);
    Float(206, 0.5f);
    player->targetSpeed = 100.0f;
    // The first turn blends: (1 - 0.5) x 300 + 0.5 x 100 = 200. It also stores 0.5 as the last
    // heading delta, which the next call needs to see that the sign has changed.
    PSCAF_SteerToward(agent, 0.5f);
    EXPECT_FLOAT_EQ(player->targetSpeed, 200.0f) << "(1 - f) x maximum + f x target";
    EXPECT_FLOAT_EQ(agent->motion.lastHeadingDelta, 0.5f);
    // -0.5 against the stored 0.5 is a reversal, so the speed drops to 1 instead of being blended.
    PSCAF_SteerToward(agent, -0.5f);
    EXPECT_FLOAT_EQ(player->targetSpeed, 1.0f);
    EXPECT_FLOAT_EQ(agent->motion.lastHeadingDelta, -0.5f);
    // Without the factor the speed is left alone.
    agent->links[206].propertyValue = nullptr;
    player->targetSpeed = 50.0f;
    // This is a reversal too, from -0.5 to 0.5. The speed still stays at 50, so the drop depends
    // on property 206 and not on the turn alone.
    PSCAF_SteerToward(agent, 0.5f);
    EXPECT_FLOAT_EQ(player->targetSpeed, 50.0f);
}

TEST_F(GroundSteering, TheSmoothedDirectionMovesAQuarterAFrameAndIsPublishedInThePlayersFrame) {
    agent->motion.steering = qel::Vector4(0.0f, -1.0f, 0.0f, 0.0f);
    instance->rotation.z = kPi / 2.0f;   // facing +x
    // The direction moves a quarter of the way from (0, -1) to (1, 0) and is not made unit length
    // again: x = 0 + 0.25 x 1 and y = -1 + 0.25 x 1.
    PSCAF_SteerToward(agent, kPi / 2.0f);
    EXPECT_NEAR(agent->motion.steering.x, 0.25f, 1e-5f);
    EXPECT_NEAR(agent->motion.steering.y, -0.75f, 1e-5f);
    // Seen from the player, +x is straight ahead (-y) and -y is its right.
    qel::Vector3 ahead;
    qel::Vector3FromHeading(ahead, 0.0f);
    const qel::Vector3& s = g_scSteeringVector;
    // The dot product picks out the part straight ahead of the player. The world vector (0.25,
    // -0.75) has 0.25 along +x, the way the player faces, so the published vector must have 0.25
    // along heading 0.
    EXPECT_NEAR(s.x * ahead.x + s.y * ahead.y, 0.25f, 1e-5f);
    // A long frame reaches the heading at once, a paused one not at all.
    gGT.frameTime = 8.0f;
    // A quarter a frame over 8 frames would be 2, past the target, so the step has to stop at 1: x
    // lands on 1 and does not overshoot.
    PSCAF_SteerToward(agent, kPi / 2.0f);
    EXPECT_NEAR(agent->motion.steering.x, 1.0f, 1e-5f);
    gGT.frameTime = 0.0f;
    // The heading asked for is a new one, so x staying at 1 shows that a frame time of 0 gives a
    // step of 0.
    PSCAF_SteerToward(agent, 0.0f);
    EXPECT_NEAR(agent->motion.steering.x, 1.0f, 1e-5f);
}

// Property 194 alone sets the byte and 195 alone clears it. With both or neither, the byte keeps
// what it had, which is why the row with both is run from 1 and from 0.
TEST_F(GroundSteering, TheKeepAnimationByteFollowsTheTwoSteeringProperties) {
    struct Case {
        bool p, q;
        uint8_t before, after;
    } cases[] = {
        {false, true, 1, 0}, {true, false, 0, 1}, {true, true, 1, 1}, {true, true, 0, 0}, {false, false, 1, 1},
    };
    for (const Case& c : cases) {
        m_used = 0;
        Bool(194, c.p);
        Bool(195, c.q);
        player->keepAnimation = c.before;
        PSCAF_SteerToward(agent, 0.0f);
        // The cast prints the byte as a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(player->keepAnimation, c.after) << c.p << c.q << int(c.before);
    }
}

TEST_F(GroundSteering, ATurnCoveredByItsAnimationHasNoSpeed) {
    PlayTurn(1.0f, 10);
    instance->rotation.z = 0.5f;
    // The heading is absolute. From 0.5 to 1.5 leaves a turn of 1, and the animation's root turns
    // by exactly 1, so nothing remains for the speed to cover.
    PSCAF_BeginTurn(agent, 1.5f, false, true, false);
    EXPECT_EQ(player->moveMode, kMoveModeTurnInPlace);
    EXPECT_NEAR(player->turnTargetAngle, 0.0f, 1e-6f);
    EXPECT_NEAR(player->targetSpeed, 0.0f, 1e-3f);
    EXPECT_FLOAT_EQ(agent->motion.targetHeading, 1.5f);
    EXPECT_FLOAT_EQ(g_scTurnTimer, kSCTurnTimerStarted);
}

TEST_F(GroundSteering, TheTurnSpeedSpreadsTheTurnOverWhatTheAnimationHasLeft) {
    // Ten frames left, less two: a quarter turn over 8 frames is 128 a frame.
    PlayTurn(0.0f, 10);
    // This animation does not turn the root, so the whole quarter turn is left to the speed. The
    // speed counts 1024 units to a quarter turn, 4096 to a full one.
    PSCAF_BeginTurn(agent, kPi / 2.0f, false, true, false);
    EXPECT_NEAR(player->targetSpeed, 1024.0f / 8.0f, 1e-2f);
    // Without the remaining time (or with nothing playing) the time is one
    // frame, and a cap limits the speed.
    PSCAF_BeginTurn(agent, kPi / 2.0f, false, false, false);
    // The same 1024 units over a single frame. The cap of 500 set next cuts this value, not the
    // 128 above.
    EXPECT_NEAR(player->targetSpeed, 1024.0f, 1e-2f);
    Float(193, 500.0f);
    PSCAF_BeginTurn(agent, kPi / 2.0f, false, false, false);
    EXPECT_FLOAT_EQ(player->targetSpeed, 500.0f);
}

TEST_F(GroundSteering, AStickPointBehindTurnsTheLongWayAboutToItsSide) {
    // The target is a little to the left, the stick point behind on the right.
    player->stickPoint = qel::Vector4(-10.0f, 100.0f, 0.0f, 0.0f);
    // Heading 0 faces -y, so a y of 100 lies behind, and a positive turn goes toward +x. With the
    // point at x = -10 the turn goes the other way round instead: 0.5 - 2 pi, about -5.78. Only
    // the sign of x differs in the second half, where 0.5 is kept.
    PSCAF_BeginTurn(agent, 0.5f, false, false, true);
    EXPECT_NEAR(player->turnTargetAngle, 0.5f - 2.0f * kPi, 1e-5f);
    // On the same side the turn stays short.
    player->stickPoint = qel::Vector4(10.0f, 100.0f, 0.0f, 0.0f);
    PSCAF_BeginTurn(agent, 0.5f, false, false, true);
    EXPECT_NEAR(player->turnTargetAngle, 0.5f, 1e-5f);
}

TEST_F(GroundSteering, TheInputTurnAndTheSteeringOfActivity100) {
    Float(197, 300.0f);
    // The stick pushed up asks for the heading the player faces.
    player->MoveInput()->SetHeadingReference(0.0f, false);
    player->MoveInput()->SetStick(0.0f, -1.0f);
    LinkEntry& row = agent->links[100];
    // Checked with ASSERT because the test goes on to call through these two entries. It also ties
    // the functions to row 100 of the link table.
    ASSERT_EQ(row.activities[kSCAfterEnter], &PSCAF_TurnToInput);
    ASSERT_EQ(row.activities[kSCPerFrame], &PSCAF_SteerToInput);
    row.activities[kSCAfterEnter](agent);
    EXPECT_EQ(player->moveMode, kMoveModeTurnInPlace);
    EXPECT_NEAR(player->turnTargetAngle, 0.0f, 1e-5f);
    // The per-frame entry replaces the turn in place with steering in the same call, and the speed
    // becomes the whole maximum, as property 206 is not set here.
    row.activities[kSCPerFrame](agent);
    EXPECT_EQ(player->moveMode, kMoveModeSteer);
    EXPECT_FLOAT_EQ(player->targetSpeed, 300.0f);
    // The turn around adds half a turn.
    PSCAF_TurnAround(agent);
    // Half a turn may come out as +pi or -pi, which end at the same heading, so only the size is
    // checked.
    EXPECT_NEAR(std::fabs(player->turnTargetAngle), kPi, 1e-5f);
}

TEST_F(GroundSteering, TrackingTheStickPointTurnsOnlyWhenItMoves) {
    Float(193, 40.0f);
    player->stickPoint = qel::Vector4(100.0f, 0.0f, 0.0f, 0.0f);
    // The point lies along +x, which is heading pi / 2. No maximum is set in property 197, so the
    // speed of 40 can only come from the cap.
    PSCAF_TrackStickPoint(agent);
    EXPECT_EQ(player->moveMode, kMoveModeTurnToPoint);
    EXPECT_NEAR(player->turnTargetAngle, kPi / 2.0f, 1e-5f);
    EXPECT_FLOAT_EQ(player->targetSpeed, 40.0f) << "the cap alone";
    // Put back to 0 as a marker: a second turn would set kMoveModeTurnToPoint again, so a mode
    // still at 0 means none was begun.
    player->moveMode = 0;
    PSCAF_TrackStickPoint(agent);
    EXPECT_EQ(player->moveMode, 0) << "the same heading again";
}

TEST_F(GroundSteering, TheExitAndEntryVelocityWords) {
    PSCAF_SetVelocityX(agent);
    EXPECT_FLOAT_EQ(player->velocityRecord.x, 1.570976f);
    // Run after the set, so that the 0 is the work of this call and not the value the record
    // started with.
    PSCAF_ClearVelocityX(agent);
    EXPECT_FLOAT_EQ(player->velocityRecord.x, 0.0f);
}

TEST_F(GroundSteering, TheSupportNormal) {
    player->groundNormal = qel::Vector4(0.0f, 0.6f, 0.8f, 0.0f);
    qel::Vector4 n;
    Player_GetSupportNormal(n, agent);
    EXPECT_FLOAT_EQ(n.y, 0.6f);
    // Off the ground for long: plain up.
    agent->motion.supportTimerRunning = 1;
    agent->motion.groundContactTick = 1000;
    // The limit is inclusive: 3300 ms after the last contact the normal is plain up, and at 3299
    // it is still the ground's.
    gGT.gameTimeMs = 1000 + 3300;
    Player_GetSupportNormal(n, agent);
    EXPECT_FLOAT_EQ(n.z, 1.0f);
    gGT.gameTimeMs = 1000 + 3299;
    Player_GetSupportNormal(n, agent);
    EXPECT_FLOAT_EQ(n.y, 0.6f);
    // On a segment markup: up without its part along the segment, scaled by
    // the segment's squared length.
    MarkupItem item{};
    item.flags = 0x800000;
    player->m_support = &item;
    player->segmentDirection = qel::Vector4(0.0f, 2.0f, 2.0f, 0.0f);
    // With s = (0, 2, 2), |s|^2 is 8 and up . s is 2, so the result is 8 x (0, 0, 1) - 2 x s = (0,
    // -4, 4). It is not of unit length, so a caller that needs a unit vector must normalize it.
    Player_GetSupportNormal(n, agent);
    EXPECT_NEAR(n.x, 0.0f, 1e-5f);
    EXPECT_NEAR(n.y, -4.0f, 1e-5f);
    EXPECT_NEAR(n.z, 4.0f, 1e-5f);
    EXPECT_FLOAT_EQ(n.w, 0.0f);
    // The item is a local of this test, so the player must let go of it before the test returns.
    player->m_support = nullptr;
}

// The move direction is the stored movement vector, not the ground's
// normal; it shares the support normal's two exceptions but takes its own
// vectors for them.
TEST_F(GroundSteering, TheMoveDirection) {
    player->groundNormal = qel::Vector4(0.0f, 0.6f, 0.8f, 0.0f);
    player->moveVector = qel::Vector4(0.6f, 0.0f, -0.8f, 0.5f);
    // Each source vector has its own values, so a wrong one shows in the result. The segment row
    // expects (-4, 0, 4) from this vector; segmentDirection would give (0, -4, 4).
    player->supportNormal = qel::Vector4(2.0f, 0.0f, 2.0f, 0.0f);
    player->segmentDirection = qel::Vector4(0.0f, 2.0f, 2.0f, 0.0f);
    MarkupItem item{};
    struct Case {
        const char* what;
        uint32_t supportFlags;   // ~0u: no support
        uint8_t timerRunning;
        uint32_t sinceContact;
        qel::Vector4 expected;
    } cases[] = {
        {"walking", ~0u, 0, 0, qel::Vector4(0.6f, 0.0f, -0.8f, 0.5f)},
        {"off the ground, not long", ~0u, 1, 3299, qel::Vector4(0.6f, 0.0f, -0.8f, 0.5f)},
        {"off the ground 3300 ms", ~0u, 1, 3300, qel::Vector4(0.0f, 0.0f, 1.0f, 0.0f)},
        {"a stopped timer keeps the move", ~0u, 0, 5000, qel::Vector4(0.6f, 0.0f, -0.8f, 0.5f)},
        {"a support of another kind", 0x400000, 0, 0, qel::Vector4(0.6f, 0.0f, -0.8f, 0.5f)},
        // Up without its part along the support normal, times |s|^2 = 8.
        {"a segment support", 0x800000, 1, 5000, qel::Vector4(-4.0f, 0.0f, 4.0f, 0.0f)},
    };
    // In the last row the timer has run for 5000 ms as well, yet the segment's vector is expected
    // and not plain up: a segment support goes before the time off the ground.
    for (const Case& c : cases) {
        player->m_support = c.supportFlags == ~0u ? nullptr : &item;
        item.flags = c.supportFlags;
        agent->motion.supportTimerRunning = c.timerRunning;
        agent->motion.groundContactTick = 1000;
        gGT.gameTimeMs = 1000 + c.sinceContact;
        // Filled with 9 so that a component the function leaves unwritten fails its check. The
        // function must also return the very vector it was given.
        qel::Vector4 d(9.0f, 9.0f, 9.0f, 9.0f);
        EXPECT_EQ(&PLAYER_GetMoveDirection(d, agent), &d);
        EXPECT_NEAR(d.x, c.expected.x, 1e-5f) << c.what;
        EXPECT_NEAR(d.y, c.expected.y, 1e-5f) << c.what;
        EXPECT_NEAR(d.z, c.expected.z, 1e-5f) << c.what;
        EXPECT_NEAR(d.w, c.expected.w, 1e-5f) << c.what;
    }
    player->m_support = nullptr;
    // With the support and the timer both cleared, the plain up below can only come from the
    // missing player.
    agent->motion.supportTimerRunning = 0;
    // No player: plain up.
    Player* own = agent->player;
    agent->player = nullptr;
    qel::Vector4 d;
    PLAYER_GetMoveDirection(d, agent);
    // Put back right after the call, before the checks, so that nothing later runs on an agent
    // without its player.
    agent->player = own;
    EXPECT_EQ(d.z, 1.0f);
    EXPECT_EQ(d.x, 0.0f);
}

}  // namespace
