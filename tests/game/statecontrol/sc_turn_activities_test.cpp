// Agent 0's facing and turn states: the turn on the spot, toward the move
// direction, the support attach turn and its settle, and the shared turn
// start.
#include <gtest/gtest.h>

#include <cmath>

#include "anim/anim_component.h"
#include "anim/anim_track.h"
#include "core/math/scalar.h"
#include "game/player/move_stick_filter.h"
#include "game/player/player_heading.h"
#include "game/player/player_object_data.h"
#include "game/statecontrol/sc_turn_move_activities.h"
#include "instance/markup/markup_item.h"
#include "game/player/player_activity_fixture.h"
#include "game/statecontrol/sc_activities.h"

namespace {

constexpr float kPi = 3.14159265f;
// A pace of 0.1 radians a frame, in 4096ths of a turn.
constexpr float kTenthPace = 0.1f * 4096.0f / (2.0f * kPi);

class Turns : public PlayerActivities {
protected:
    void SetUp() override {
        PlayerActivities::SetUp();
        instance->anim = AnimComponent::Create(2, instance);
        body = instance->anim->GetProcessor(0);
        data = const_cast<PlayerObjectData*>(agent->objectData);
        data->maxMoveSpeed = 12;   // the object's turn pace
        player->m_support = &m_item;
    }
    void TearDown() override {
        body->transition.chain = nullptr;
        player->m_support = nullptr;
        AnimComponent::Destroy(instance->anim);
        instance->anim = nullptr;
        PlayerActivities::TearDown();
    }
    // The processor blends between animations (root motion through a fade).
    bool Transitioning() {
        AnimTrack* track = body->GetTrack(body->currentTrack);
        if (track == nullptr) return false;
        track->flags |= 0x200;   // the track moves the root
        body->transition.chain = &m_chain;
        return PSCAF_InTransition(agent);
    }

    // The player moves along `heading` (its stored movement vector, flat).
    void MoveAlong(float heading) {
        qel::Vector3 d;
        qel::Vector3FromHeading(d, heading);
        player->moveVector = qel::Vector4(d.x, d.y, 0.0f, 0.0f);
    }

    AnimProcessor* body = nullptr;
    PlayerObjectData* data = nullptr;
    MarkupItem m_item{};
    int32_t m_chain = 0;
};

TEST_F(Turns, TheRowsAreOnAgentZero) {
    EXPECT_EQ(agent->links[101].activities[kSCPerFrame], &PSCAF_P_Turn_InPlace);
    EXPECT_EQ(agent->links[101].activities[kSCAfterEnter], &PSCAF_TurnAround);
    EXPECT_EQ(agent->links[102].activities[kSCExit], &PSCAF_X_Turn_AttachHeading);
    EXPECT_EQ(agent->links[103].activities[kSCPerFrame], &PSCAF_P_Turn_ToMove);
    EXPECT_EQ(agent->links[105].activities[kSCPerFrame], &PSCAF_A_Turn_Around);
    EXPECT_EQ(agent->links[107].activities[kSCAfterEnter], &PSCAF_A_Turn_Stop);
    EXPECT_EQ(agent->links[108].activities[kSCAfterEnter], &PSCAF_A_Turn_Mode16);
    EXPECT_EQ(agent->links[109].activities[kSCPerFrame], &PSCAF_SteerToMovementInput);
}

TEST_F(Turns, TheAttachExitSnapsWithinTenDegreesAndTwoExitsRestoreTheSide) {
    Value(198, 36, 60);
    AttachHeading& block = agent->motion.attachHeading;
    struct Case {
        float heading, target, after;
    } cases[] = {
        {1.0f, 1.0f + 0.17f, 1.0f + 0.17f},   // inside 10 degrees: snapped
        {1.0f, 1.0f - 0.17f, 1.0f - 0.17f},
        {1.0f, 1.0f + 0.18f, 1.0f},           // outside: left where it is
    };
    for (const Case& c : cases) {
        instance->rotation.z = c.heading;
        block.target = c.target;
        PSCAF_X_Turn_AttachHeading(agent);
        EXPECT_FLOAT_EQ(instance->rotation.z, c.after) << c.target;
    }
    player->m_attachSide = 1;
    player->m_attachSideOffset = 0.0f;
    block.base = 0.5f;
    PSCAF_X_Turn_AttachHeading(agent);
    EXPECT_EQ(player->m_attachSide, 2);
    EXPECT_FLOAT_EQ(player->m_attachSideOffset, kPi);
    EXPECT_FLOAT_EQ(block.base, 0.5f + kPi);
    PSCAF_X_Turn_AttachHeading(agent);
    EXPECT_EQ(player->m_attachSide, 1);
    EXPECT_FLOAT_EQ(player->m_attachSideOffset, 0.0f);
    EXPECT_FLOAT_EQ(block.base, 0.5f);
    // Codes 54 and 56 keep the support's own settle: the side stays.
    for (uint32_t code : {54u, 56u}) {
        Value(198, 36, code);
        PSCAF_X_Turn_AttachHeading(agent);
        EXPECT_EQ(player->m_attachSide, 1) << code;
        EXPECT_FLOAT_EQ(block.base, 0.5f) << code;
    }
}

TEST_F(Turns, TheTurnPublishesItsHeadingAsSeenFromTheBodyForTheAnimationGraph) {
    struct Case {
        float yaw, heading;
    } cases[] = {{0.0f, 0.0f}, {0.0f, kPi / 2.0f}, {1.0f, 1.0f}, {1.0f, -2.0f}, {-3.0f, 3.0f}};
    for (const Case& c : cases) {
        for (int32_t mode : {0, 9, 13, 16}) {
            instance->rotation = qel::Vector3(0.0f, 0.0f, c.yaw);
            player->SetFacingMode(mode);
            g_scSteeringVector = qel::Vector3(9.0f, 9.0f, 9.0f);
            PLAYER_TurnTowards(agent, c.heading);
            qel::Vector3 expected;
            qel::Vector3FromHeading(expected, c.heading - c.yaw);
            EXPECT_NEAR(g_scSteeringVector.x, expected.x, 1e-5f) << c.yaw << " " << c.heading << " mode " << mode;
            EXPECT_NEAR(g_scSteeringVector.y, expected.y, 1e-5f) << c.yaw << " " << c.heading << " mode " << mode;
            EXPECT_NEAR(g_scSteeringVector.z, 0.0f, 1e-5f);
        }
    }
    // A heading that is no number publishes nothing.
    g_scSteeringVector = qel::Vector3(9.0f, 9.0f, 9.0f);
    PLAYER_TurnTowards(agent, std::nanf(""));
    EXPECT_EQ(g_scSteeringVector.x, 9.0f);
}

TEST_F(Turns, TheAttachEntryPicksItsHeadingByCode) {
    instance->rotation.z = 1.0f;
    struct Case {
        uint32_t code;
        float expected;
    } cases[] = {{58, 1.0f - kPi / 2.0f},
                 {59, std::fmod(1.0f - kPi + 2.0f * kPi, 2.0f * kPi)},
                 {70, 0.25f},
                 // The support's own headings: its attach heading.
                 {54, 2.0f},
                 {56, 2.0f},
                 {57, 2.0f}};
    for (const Case& c : cases) {
        player->m_attachRecord.heading = 2.0f;
        agent->motion.attachHeading = AttachHeading{0.0f, 0.25f};
        Value(198, 36, c.code);
        PSCAF_A_Turn_AttachHeading(agent);
        EXPECT_NEAR(agent->motion.attachHeading.target, c.expected, 1e-5f) << c.code;
    }
}

TEST_F(Turns, WithoutKeepingTheAnimationATransitionTurnsToPiWithoutADuration) {
    ASSERT_TRUE(Transitioning());
    Bool(194, false);
    player->SetFacingMode(9);
    player->m_turnDuration = 0.0f;
    PSCAF_A_Turn_ToMove(agent);
    EXPECT_FLOAT_EQ(player->m_turnTargetHeading, kPi);
    EXPECT_EQ(player->facingMode, 0);
    EXPECT_EQ(player->m_turnDuration, 0.0f);
    // Settled, the entry turns toward the move direction by mode 9.
    body->transition.chain = nullptr;
    instance->rotation.z = 0.5f;
    PSCAF_A_Turn_ToMove(agent);
    EXPECT_EQ(player->facingMode, 9);
    EXPECT_FLOAT_EQ(player->m_turnStartHeading, 0.5f);
    EXPECT_FLOAT_EQ(player->m_turnDuration, 12.0f);
    EXPECT_EQ(player->m_turnInPlace, 0);
}

TEST_F(Turns, TheTurnStartsSetTheirModesAndTheRangeClassifies) {
    PSCAF_A_Turn_Mode16(agent);
    EXPECT_EQ(player->facingMode, 16);
    PSCAF_A_Turn_Mode17(agent);
    EXPECT_EQ(player->facingMode, 17);
    EXPECT_FLOAT_EQ(player->m_turnDuration, 12.0f);
    player->m_pivot = 0;
    PSCAF_A_Turn_Pivot(agent);
    EXPECT_EQ(player->facingMode, 0);
    player->m_pivot = 1;
    PSCAF_A_Turn_Pivot(agent);
    EXPECT_EQ(player->facingMode, 14);
    // Settled with property 195 the on-the-spot turn takes mode 13; false
    // leaves the mode it has.
    player->SetFacingMode(10);
    Bool(195, false);
    PSCAF_P_Turn_InPlace(agent);
    EXPECT_EQ(player->facingMode, 10);
    Bool(195, true);
    PSCAF_P_Turn_InPlace(agent);
    EXPECT_EQ(player->facingMode, 13);

    struct Case {
        float value;
        uint32_t flags;
    } cases[] = {{5.0f, 0x4}, {15.0f, 0x8}, {25.0f, 0x0}};
    for (const Case& c : cases) {
        uint32_t flags = 0;
        PLAYER_ClassifyRange(flags, c.value, 10.0f, 0.0f, 12.0f, 20.0f);
        EXPECT_EQ(flags, c.flags) << c.value;
    }
}

// The turn states name a heading; the facing update must arrive there, at
// the pace the state gives the turn or at the mode's own rate.
TEST_F(Turns, TheNamedHeadingIsReachedByTheFacingModeOfEachTurn) {
    data->maxMoveSpeed = 256;   // the object's rate: pi/8 a frame
    Float(197, kTenthPace);     // the state's pace: 0.1 a frame
    MoveStickFilter* stick = player->MoveInput();
    struct Case {
        const char* name;
        void (*enter)(Agent*);
        int32_t mode;
        float stickHeading, stickMagnitude, stickAngle;
        float named;      // what the per-frame slot names each frame
        float expected;   // the yaw after the turn's 12 frames
        float halfway;    // the yaw after 6 (NaN: not checked)
    } cases[] = {
        // Mode 9 turns toward the move direction at the state's pace.
        {"to move", &PSCAF_A_Turn_ToMove, 9, 1.2f, 1.0f, 1.2f, 1.2f, 1.2f, 0.6f},
        // Modes 16 and 17 face the named heading while the stick rests.
        {"in place", &PSCAF_A_Turn_Mode16, 16, 0.0f, 0.0f, 0.0f, 2.0f, 2.0f, std::nanf("")},
        {"in place away", &PSCAF_A_Turn_Mode17, 17, 0.0f, 0.0f, 0.0f, -2.0f, 2.0f * kPi - 2.0f, std::nanf("")},
        // Mode 14 turns from a side stick the short way toward 1 + pi (-2.14)
        // at the state's pace; its per-frame slot names the heading it has.
        {"pivot", &PSCAF_A_Turn_Pivot, 14, 1.0f, 1.0f, 1.0f, 0.0f, -1.2f, -0.6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        instance->rotation.z = 0.0f;
        player->heading = PlayerHeading{};
        player->SetFacingMode(0);
        player->m_pivot = 1;
        stick->wantedHeading = c.stickHeading;
        stick->magnitude = c.stickMagnitude;
        stick->relativeHeading = c.stickAngle;
        stick->stickWorldHeading = qel::AngleWrapTwoPi(c.stickAngle);   // seen from the facing, 0
        player->moveVector = qel::Vector4(0.0f, 0.0f, 0.0f, 0.0f);
        if (c.mode == 9) MoveAlong(c.stickHeading);
        PLAYER_UpdateHeading(player);   // the facing record of the frame before
        c.enter(agent);
        ASSERT_EQ(player->facingMode, c.mode);
        for (int32_t frame = 1; frame <= 12; ++frame) {
            if (c.mode == 9) {
                PSCAF_P_Turn_ToMove(agent);
            } else if (c.mode == 14) {
                PSCAF_P_Turn_Pivot(agent);
            } else {
                PLAYER_TurnTowards(agent, c.named);
            }
            PLAYER_UpdateHeading(player);
            if (frame == 6 && !std::isnan(c.halfway)) {
                EXPECT_NEAR(std::fabs(qel::AngleWrapPi(instance->rotation.z - c.halfway)), 0.0f, 1e-4f);
            }
        }
        EXPECT_NEAR(std::fabs(qel::AngleWrapPi(instance->rotation.z - c.expected)), 0.0f, 1e-4f);
        if (c.mode != 14) {
            EXPECT_FLOAT_EQ(player->m_turnTargetHeading, qel::AngleWrapPi(c.named));
        }
    }
    // A heading that is not a number changes nothing.
    player->SetFacingMode(9);
    player->heading.turnTarget = 0.5f;
    PLAYER_TurnTowards(agent, std::nanf(""));
    EXPECT_FLOAT_EQ(player->heading.turnTarget, 0.5f);
    EXPECT_TRUE(std::isfinite(player->m_turnTargetHeading));
}

TEST_F(Turns, TheTurnTimeComesFromTheStateBeforeTheObject) {
    struct Case {
        float time, override;   // NaN: the state does not give it
        float expected;
    } cases[] = {
        {std::nanf(""), std::nanf(""), 12.0f},   // the object's pace
        {20.0f, std::nanf(""), 20.0f},
        {20.0f, 5.0f, 5.0f},                      // a positive override wins
        {20.0f, -1.0f, 20.0f},
        {-3.0f, std::nanf(""), 0.0f},             // a broken pace turns nothing
        {std::nanf(""), 300.0f, 300.0f},          // the override alone
    };
    for (const Case& c : cases) {
        agent->links[197].propertyValue = nullptr;
        agent->links[193].propertyValue = nullptr;
        if (!std::isnan(c.time)) Float(197, c.time);
        if (!std::isnan(c.override)) Float(193, c.override);
        EXPECT_FLOAT_EQ(PLAYER_GetTurnDuration(agent), c.expected) << c.time << " " << c.override;
    }
    // Without a pace mode 9 keeps its target but does not turn.
    data->maxMoveSpeed = 0;
    player->heading = PlayerHeading{};
    player->SetFacingMode(9);
    player->m_turnDuration = 0.0f;
    PLAYER_TurnTowards(agent, 1.0f);
    PLAYER_UpdateHeading(player);
    EXPECT_FLOAT_EQ(instance->rotation.z, 0.0f);
    EXPECT_FLOAT_EQ(player->heading.turnTarget, 1.0f);
}

// A state's property 197 and the object's 16-bit value at 656 are one turn
// speed (4096ths of a turn a frame): the ground turn's maximum speed, the
// stick modes' default rate and the facing turn's pace all read it, so a
// state that walks at 300 also turns its facing at 300, never over 300
// frames.
TEST_F(Turns, TheTurnSpeedOfTheStateOrTheObjectPacesTheFacingTurnAsItCapsTheGroundTurn) {
    data->maxMoveSpeed = 256;   // pi/8 a frame
    struct Case {
        float state;      // property 197 (NaN: the state gives none)
        float expected;   // the speed all read, 4096ths of a turn a frame
    } cases[] = {{std::nanf(""), 256.0f}, {300.0f, 300.0f}, {128.0f, 128.0f}};
    for (const Case& c : cases) {
        agent->links[197].propertyValue = nullptr;
        if (!std::isnan(c.state)) Float(197, c.state);
        EXPECT_FLOAT_EQ(PLAYER_GetTurnDuration(agent), c.expected) << c.state;
        EXPECT_FLOAT_EQ(PSCAF_GetMaxSpeed(agent, false), c.expected) << c.state;
        // The turn to move heads a quarter turn round at that pace.
        instance->rotation.z = 0.0f;
        player->heading = PlayerHeading{};
        player->SetFacingMode(0);
        MoveAlong(kPi / 2.0f);
        PSCAF_A_Turn_ToMove(agent);
        PSCAF_P_Turn_ToMove(agent);
        PLAYER_UpdateHeading(player);
        EXPECT_NEAR(instance->rotation.z, c.expected * 2.0f * kPi / 4096.0f, 1e-5f) << c.state;
        EXPECT_FLOAT_EQ(player->heading.turnRate, c.expected) << c.state;
    }
    // Without a state's speed the stick modes' default is the same rate.
    agent->links[197].propertyValue = nullptr;
    player->heading = PlayerHeading{};
    player->SetFacingMode(13);
    MoveStickFilter* stick = player->MoveInput();
    stick->wantedHeading = 1.0f;
    stick->magnitude = 1.0f;
    stick->relativeHeading = 1.0f;
    PLAYER_UpdateHeading(player);
    EXPECT_FLOAT_EQ(player->heading.turnRate, PLAYER_GetTurnDuration(agent));
}

TEST_F(Turns, AStickTurnReAimedEachFrameEasesOntoItsHeadingAndEndsThere) {
    // A stick turn from yaw 0 toward `heading`, paced by mode 9 from the
    // state's 0.1 a frame; from frame 5 the motion block names `moved`
    // instead (NaN: it stays). The pace follows what is left of the turn, so
    // it eases as the turn closes and grows (by at most one standard pace)
    // when the heading runs ahead.
    Float(197, kTenthPace);
    struct Case {
        const char* name;
        float heading, moved;
        float fastest;    // no step larger (radians)
        int32_t endsAt;   // the frame the yaw first stands on the final heading
    } cases[] = {
        // Twelve frames at the first pace would do; easing takes three times
        // as long.
        {"held, rightward", 1.2f, std::nanf(""), 0.1f, 37},
        {"held, leftward", -1.2f, std::nanf(""), 0.1f, 37},
        {"moved on the same way", 1.2f, 1.5f, 0.2f, 41},
        {"moved back a little", 1.2f, 0.9f, 0.1f, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        instance->rotation.z = 0.0f;
        player->heading = PlayerHeading{};
        player->SetFacingMode(9);
        player->m_turnStartHeading = 0.0f;
        player->m_turnDuration = PLAYER_GetTurnDuration(agent);
        player->turnTargetAngle = c.heading;
        agent->motion.targetHeading = c.heading;
        const float last = std::isnan(c.moved) ? c.heading : c.moved;
        const float sense = c.heading > 0.0f ? 1.0f : -1.0f;
        int32_t reached = 0;
        float previous = 1.0f;
        for (int32_t frame = 1; frame <= 80; ++frame) {
            if (frame == 5 && !std::isnan(c.moved)) agent->motion.targetHeading = c.moved;
            const float before = instance->rotation.z;
            PSCAF_P_Turn_Update(agent);
            PLAYER_UpdateHeading(player);
            const float step = qel::AngleWrapPi(instance->rotation.z - before) * sense;
            const float beyond = qel::AngleWrapPi(instance->rotation.z - last) * sense;
            // Never back, never faster than the pace allows, never past; once
            // the heading holds, no step is larger than the one before.
            EXPECT_GE(step, 0.0f) << "frame " << frame;
            EXPECT_LE(step, c.fastest + 1e-5f) << "frame " << frame;
            EXPECT_LE(beyond, 1e-5f) << "frame " << frame;
            if (frame > 6 && reached == 0) EXPECT_LE(step, previous + 1e-6f) << "frame " << frame;
            previous = step;
            if (reached == 0 && std::fabs(beyond) < 1e-4f) reached = frame;
        }
        EXPECT_EQ(reached, c.endsAt);
        EXPECT_NEAR(qel::AngleWrapPi(instance->rotation.z - last), 0.0f, 1e-4f) << "the turn ends and stays";
    }
}

TEST_F(Turns, AnotherFacingModeStartsAtItsOwnPaceAfterAnInterruptedTurn) {
    data->maxMoveSpeed = 256;   // the object's rate: pi/8 a frame
    Float(197, kTenthPace);     // the state's pace: 0.1 a frame
    // A paced turn to move is cut short after two frames at 0.1 a frame.
    player->heading = PlayerHeading{};
    MoveStickFilter* stick = player->MoveInput();
    stick->wantedHeading = 1.2f;
    stick->magnitude = 1.0f;
    stick->relativeHeading = 1.2f;
    MoveAlong(1.2f);
    PSCAF_A_Turn_ToMove(agent);
    for (int32_t frame = 0; frame < 2; ++frame) {
        PSCAF_P_Turn_ToMove(agent);
        PLAYER_UpdateHeading(player);
    }
    ASSERT_NEAR(instance->rotation.z, 0.2f, 1e-5f);
    ASSERT_GT(player->heading.turnRate, 0.0f);
    // The turn from the stick (13) then turns at the object's rate, not the
    // cut turn's: away from the stick, pi/8 in one frame.
    player->SetFacingMode(13);
    PLAYER_UpdateHeading(player);
    EXPECT_NEAR(std::fabs(qel::AngleWrapPi(instance->rotation.z - 0.2f)), kPi / 8.0f, 1e-4f);
    EXPECT_FLOAT_EQ(player->heading.turnRate, 256.0f);
    // The same mode again keeps its pace; mode 0 clears the turn values.
    player->SetFacingMode(13);
    EXPECT_FLOAT_EQ(player->heading.turnRate, 256.0f);
    player->heading.turnTarget = 0.7f;
    player->SetFacingMode(0);
    EXPECT_EQ(player->heading.turnRate, 0.0f);
    EXPECT_EQ(player->heading.turnTarget, 0.0f);
    EXPECT_EQ(player->facingMode, 0);
}

TEST_F(Turns, TheTurnToMoveHeadsWhereAMovingPlayerGoes) {
    MoveStickFilter* stick = player->MoveInput();
    stick->wantedHeading = -2.0f;   // the stick is not the move direction
    stick->magnitude = 1.0f;
    MoveAlong(1.2f);
    Float(199, 10.0f);   // the state's extra turn, degrees
    struct Case {
        float vx, vy;
        float expected;
    } cases[] = {
        {0.0f, 0.0f, 1.2f},                 // standing: the move direction's heading
        {0.6f, 0.6f, 1.2f},                 // slower than one unit a frame: still the move direction's
        {5.0f, 0.0f, kPi / 2.0f},           // under way toward +x
        {0.0f, 1.0f, kPi},                  // exactly one unit a frame toward +y
    };
    for (const Case& c : cases) {
        instance->motion[kInstanceMotionVelocity] = c.vx;
        instance->motion[kInstanceMotionVelocity + 1] = c.vy;
        instance->motion[kInstanceMotionVelocity + 2] = 0.0f;
        PSCAF_A_Turn_ToMove(agent);
        EXPECT_EQ(player->facingMode, 9);
        EXPECT_NEAR(qel::AngleWrapPi(player->m_turnTargetHeading - c.expected - 10.0f * kPi / 180.0f), 0.0f, 1e-5f)
            << c.vx << " " << c.vy;
    }
    for (int32_t i = 0; i < 3; ++i) instance->motion[kInstanceMotionVelocity + i] = 0.0f;
}

}  // namespace
