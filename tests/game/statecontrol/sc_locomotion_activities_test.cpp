// Agent 0's locomotion blends and rates: the fall blend, the rate from a
// blend, the turn blend and the torso twist, and the shared helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "anim/anim_component.h"
#include "anim/anim_track.h"
#include "anim/animation_data.h"
#include "anim/anim_processor.h"
#include "core/math/quat.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"
#include "core/tracker/game_tracker.h"
#include "game/player/player_movement.h"
#include "net/packets.h"
#include "game/player/player_activity_fixture.h"
#include "game/statecontrol/sc_activities.h"
#include "instance/record/instance_motion.h"

namespace {

constexpr float kPi = 3.14159265f;

class Locomotion : public PlayerActivities {
protected:
    void SetUp() override {
        PlayerActivities::SetUp();
        instance->anim = AnimComponent::Create(2, instance);
        body = instance->anim->GetProcessor(0);
    }
    void TearDown() override {
        AnimComponent::Destroy(instance->anim);
        instance->anim = nullptr;
        PlayerActivities::TearDown();
    }

    AnimProcessor* body = nullptr;
};

TEST_F(Locomotion, TheRowsAreOnAgentZero) {
    EXPECT_EQ(agent->links[8].activities[kSCPerFrame], &PSCAF_FallBlend);
    EXPECT_EQ(agent->links[9].activities[kSCExit], &PSCAF_ClearBodyBlends);
    EXPECT_EQ(agent->links[21].activities[kSCExit], &PSCAF_TurnBlendExit);
    EXPECT_EQ(agent->links[27].activities[kSCEnter], &PSCAF_KeepAnimation);
    EXPECT_EQ(agent->links[35].activities[kSCAfterEnter], &PSCAF_LimitAnimRate);
    EXPECT_EQ(agent->links[49].activities[kSCAfterEnterShared], &PSCAF_ReleaseMarkup);
    EXPECT_EQ(agent->links[49].activities[kSCExit], &PSCAF_ReleaseMarkup);
    EXPECT_EQ(agent->links[49].activities[kSCAfterEnter], nullptr);
    EXPECT_EQ(agent->links[66].activities[kSCPerFrame], &PSCAF_P_Move_Speed);
    EXPECT_EQ(agent->links[100].activities[kSCAfterEnter], &PSCAF_TurnToInput);
    EXPECT_EQ(agent->links[111].activities[kSCExit], &PSCAF_SetVelocityX);
}

TEST_F(Locomotion, TheFallBlendGrowsOverAThousandUnitsOfFall) {
    struct Case {
        float startZ, z, expected;
    } cases[] = {
        {0.0f, 100.0f, 0.0f},     // higher ground than the fall's start
        {0.0f, -500.0f, 0.5f},
        {0.0f, -1000.0f, 1.0f},
        {200.0f, -2000.0f, 1.0f},
    };
    for (const Case& c : cases) {
        player->m_fallStartZ = c.startZ;
        instance->position.z = c.z;
        PSCAF_FallBlend(agent);
        EXPECT_FLOAT_EQ(body->blendParams[0], c.expected) << c.z;
    }
    PSCAF_ClearBodyBlends(agent);
    EXPECT_FLOAT_EQ(body->blendParams[0], 0.0f);
}

TEST_F(Locomotion, TheRateFollowsTheBlendOnlyWithItsProperty) {
    body->SetPlaybackRate(0.7f);
    body->blendParams[0] = 0.25f;
    PSCAF_RateFromBlend(agent);
    EXPECT_FLOAT_EQ(body->GetPlaybackRate(), 0.7f) << "property 39 absent: the rate is left alone";
    Float(39, 3.0f);
    PSCAF_RateFromBlend(agent);
    EXPECT_FLOAT_EQ(body->GetPlaybackRate(), 0.75f * 2.0f + 1.0f);
    m_used = 0;
    Float(39, 0.5f);
    body->SetPlaybackRate(0.7f);
    PSCAF_RateFromBlend(agent);
    EXPECT_FLOAT_EQ(body->GetPlaybackRate(), 0.7f) << "below 1 nothing";
}

TEST_F(Locomotion, TheRateLimitIsRaisedOnlyOnAnActiveLimiterUnlessItHolds) {
    struct Case {
        uint8_t active, hold;
        float limit, x, expected;
    } cases[] = {
        {0, 0, 0.1f, 4.0f, 0.1f},    // an idle limiter is left alone
        {1, 0, 0.1f, 4.0f, 0.25f},   // 1/x above the limit raises it
        {1, 0, 0.5f, 4.0f, 0.5f},    // ... below it keeps the limit
        {1, 1, 0.5f, 4.0f, 0.25f},   // a holding limiter takes it either way
        {1, 0, 0.1f, 0.5f, 1.0f},    // x below 1 limits to 1, never 1/x
        {1, 0, 0.1f, 0.0f, 1.0f},    // ... nor a division by zero
    };
    for (const Case& c : cases) {
        body->rateLimiter = AnimProcessor::RateLimiter{c.active, c.hold, c.limit};
        Player_SetAnimRateLimit(player, c.x);
        EXPECT_FLOAT_EQ(body->rateLimiter.limit, c.expected) << int(c.active) << int(c.hold) << " x " << c.x;
    }
    // The state's start: without a track speed it spreads over three frames.
    body->rateLimiter = AnimProcessor::RateLimiter{1, 0, 0.0f};
    PSCAF_LimitAnimRate(agent);
    EXPECT_FLOAT_EQ(body->rateLimiter.limit, 1.0f / 3.0f);
    Player_SetAnimRateLimit(nullptr, 4.0f);   // no player: nothing to limit
}

TEST_F(Locomotion, TheProcessorsAlignmentTargetBecomesThePlayers) {
    EXPECT_EQ(agent->links[31].activities[kSCEnter], &PSCAF_StoreAlignmentTarget);
    qel::Quat quarter;
    QuatFromAxisAngle(quarter, qel::Vector3(0.0f, 0.0f, 1.0f), kPi / 2.0f);
    body->SetTranslationRotationTarget(quarter, qel::Vector3(10.0f, 20.0f, 30.0f), 50.0f);
    PSCAF_StoreAlignmentTarget(agent);
    EXPECT_FLOAT_EQ(player->alignmentPosition.y, 20.0f);
    EXPECT_FLOAT_EQ(player->alignmentOrientation.w, quarter.w);
    EXPECT_NEAR(player->alignmentYaw, kPi / 2.0f, 1e-5f);
    // The twist that follows the alignment turns toward that yaw.
    Float(21, 90.0f);
    Float(22, 1.0f);
    Float(23, 1.0f);
    Value(24, 17, 7);
    PSCAF_TorsoTwist(agent);
    EXPECT_NEAR(agent->motion.twist, kPi / 2.0f, 1e-5f);
}

TEST_F(Locomotion, TheAnimationsRootMotionIsStretchedByItsReachProperty) {
    EXPECT_EQ(agent->links[83].activities[kSCAfterEnter], &PSCAF_ReachPastAnimation);
    AnimationData anim{};
    anim.rootTranslation[1] = -100.0f;   // 100 forward
    anim.keyCount = 10;
    anim.frameTime = 100;
    body->GetTrack(0)->animation = &anim;
    SCState state{};
    state.animation.id = 3;
    agent->current = &state;
    instance->position = qel::Vector3(5.0f, 0.0f, 0.0f);
    instance->rotation.z = kPi / 2.0f;   // facing +x
    // Without the property, or with it as a bool, nothing is aimed at.
    PSCAF_ReachPastAnimation(agent);
    EXPECT_EQ(body->alignmentMode, 0);
    Bool(164, true);
    PSCAF_ReachPastAnimation(agent);
    EXPECT_EQ(body->alignmentMode, 0);
    Float(164, 20.0f);
    PSCAF_ReachPastAnimation(agent);
    EXPECT_NEAR(body->alignmentTargetTranslation.x, 5.0f + 100.0f + 20.0f, 1e-3f);
    EXPECT_NEAR(body->alignmentTargetTranslation.y, 0.0f, 1e-3f);
    EXPECT_FLOAT_EQ(body->alignmentTargetTime, anim.Duration());
    // A state that plays no animation, or one that goes nowhere, is left.
    struct Case {
        uint16_t id;
        float forward;
    } cases[] = {{kSCStateNoAnimation, -100.0f}, {3, 0.0f}};
    for (const Case& c : cases) {
        body->alignmentTargetTranslation = qel::Vector3(0.0f, 0.0f, 0.0f);
        state.animation.id = c.id;
        anim.rootTranslation[1] = c.forward;
        PSCAF_ReachPastAnimation(agent);
        EXPECT_FLOAT_EQ(body->alignmentTargetTranslation.x, 0.0f) << c.id << " " << c.forward;
    }
    body->GetTrack(0)->animation = nullptr;
    agent->current = nullptr;
}

TEST_F(Locomotion, LeavingOrReenteringTheStateReleasesTheMarkup) {
    MarkupItem item{};
    player->m_support = &item;
    player->supportPosition = 2.5f;
    PSCAF_ReleaseMarkup(agent);
    EXPECT_EQ(player->m_support, nullptr);
    EXPECT_EQ(player->previousSupport, &item);
    EXPECT_FLOAT_EQ(player->previousSupportPosition, 2.5f) << "the place along it becomes the previous one";
    PSCAF_ReleaseMarkup(agent);   // nothing held: nothing to release
    EXPECT_EQ(player->m_support, nullptr);
    EXPECT_EQ(player->previousSupport, nullptr) << "nothing held: no previous item either";
    MarkupItem disabled{};
    disabled.flags = kMarkupFlagDisabled;
    player->m_support = &disabled;
    PSCAF_ReleaseMarkup(agent);
    EXPECT_EQ(player->m_support, nullptr) << "leaving the state lets go of any item";
    EXPECT_EQ(player->previousSupport, &disabled);
    player->previousSupport = nullptr;
}

TEST_F(Locomotion, TheTurnBlendFollowsTheStickAndDecaysWithoutItsLimits) {
    // The stick a quarter turn to the left.
    player->MoveInput()->owner = instance;
    player->MoveInput()->SetStick(-1.0f, 0.0f);
    player->MoveInput()->stickWorldHeading = kPi / 2.0f;
    Float(18, 45.0f);
    Float(19, 1.0f);
    Float(20, 0.5f);
    PSCAF_TurnBlend(agent);
    EXPECT_NEAR(agent->motion.smoothedTurn, 0.5f * kPi / 4.0f, 1e-5f);
    EXPECT_NEAR(body->blendParams[1], 0.5f, 1e-5f);
    // A gain that is not positive drives it back to 0 at the smoothing rate.
    m_used = 1;
    Float(19, 0.0f);
    PSCAF_TurnBlend(agent);
    EXPECT_NEAR(agent->motion.smoothedTurn, 0.25f * kPi / 4.0f, 1e-5f);
    for (int32_t i = 0; i < 40; ++i) PSCAF_TurnBlend(agent);
    EXPECT_NEAR(agent->motion.smoothedTurn, 0.0f, 1e-5f);
    PSCAF_TurnBlendExit(agent);
    EXPECT_FLOAT_EQ(agent->motion.smoothedTurn, 0.0f);
    player->MoveInput()->owner = nullptr;
}

TEST_F(Locomotion, TheTorsoTwistFlagStaysClearWithinATouch) {
    player->MoveInput()->owner = instance;
    player->MoveInput()->stickWorldHeading = 0.005f;
    Float(21, 60.0f);
    Float(22, 1.0f);
    Float(23, 1.0f);
    PSCAF_TorsoTwist(agent);
    EXPECT_EQ(player->twistFlag, 0);
    EXPECT_FLOAT_EQ(agent->motion.twist, 0.0f);
    player->MoveInput()->stickWorldHeading = 0.5f;
    PSCAF_TorsoTwist(agent);
    EXPECT_EQ(player->twistFlag, 1);
    EXPECT_NEAR(agent->motion.twist, 0.5f, 1e-5f);
    EXPECT_NEAR(player->torsoTwist.values[1], 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(player->torsoTwist.values[2], -1.221049f);
    EXPECT_FLOAT_EQ(player->torsoTwist.values[3], 1.227185f);
    player->MoveInput()->owner = nullptr;
}

TEST(LocomotionHelpers, HeightFractionArrayItemsAndTheSubtraction) {
    const qel::Vector3 from(0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(HeightFraction(10.0f, 10.0f, from, qel::Vector3(0.0f, 0.0f, 50.0f)), 0.0f) << "b <= a";
    EXPECT_FLOAT_EQ(HeightFraction(0.0f, 100.0f, from, qel::Vector3(0.0f, 0.0f, 50.0f)), 0.5f);
    EXPECT_FLOAT_EQ(HeightFraction(0.0f, 100.0f, from, qel::Vector3(0.0f, 0.0f, 500.0f)), 1.0f);
    const uint8_t items[64] = {};
    EXPECT_EQ(ArrayItemOrNull(items, 2, 32, 1), &items[32]) << "32-byte entries";
    EXPECT_EQ(ArrayItemOrNull(items, 2, 32, 2), nullptr);
    EXPECT_EQ(ArrayItemOrNull(items, 2, 32, -1), nullptr);
    qel::Vector4 out;
    Vector4Sub(qel::Vector4(1.0f, 2.0f, 3.0f, 4.0f), qel::Vector4(5.0f, 5.0f, 5.0f, 5.0f), out);
    EXPECT_FLOAT_EQ(out.x, 4.0f);
    EXPECT_FLOAT_EQ(out.w, 1.0f);
    // A path point: time along the direction from the base's second vector.
    const qel::Vector3 base[2] = {qel::Vector3(9.0f, 9.0f, 9.0f), qel::Vector3(1.0f, 2.0f, 3.0f)};
    qel::Vector3 point;
    TrajectoryPoint(point, base, 2.0f, qel::Vector3(0.0f, 1.0f, -1.0f));
    EXPECT_FLOAT_EQ(point.x, 1.0f);
    EXPECT_FLOAT_EQ(point.y, 4.0f);
    EXPECT_FLOAT_EQ(point.z, 1.0f);
}

// Row 48's start carries the next track by the room ahead; none, no offset.
TEST_F(Locomotion, RoomAheadStartsTheNextTrackThatFarAlongX) {
    for (const float room : {40.0f, 0.0f}) {
        agent->traversal.roomAhead = room;
        PSCAF_A_Markup_RoomAheadAlign(agent);
        qel::Quat q;
        qel::Vector3 t;
        ANIM_TakeNextTrackAlignment(q, t);
        EXPECT_FLOAT_EQ(t.x, room);
        EXPECT_FLOAT_EQ(t.y, 0.0f);
    }
}

// Row 55's start ends the jump's counters and launch, then blends by the
// target; row 68 turns to the goal heading at its end and runs the
// landing's timer and frames each frame.
TEST_F(Locomotion, TheJumpsEndClearsItsStateAndTheLandingTurnsToItsGoal) {
    MarkupItem item{};
    player->m_jumpTarget.item = &item;
    player->m_jumpTarget.launchVector = qel::Vector4(1.0f, 2.0f, 3.0f, 0.0f);
    agent->motion.animEventCounter = 5;
    body->blendParams[0] = 0.5f;
    PSCAF_A_Jump_EndAndBlend(agent);
    EXPECT_EQ(agent->motion.animEventCounter, 0);
    EXPECT_FLOAT_EQ(player->m_jumpTarget.launchVector.y, 0.0f);
    EXPECT_FLOAT_EQ(body->blendParams[0], 0.0f) << "with a target";
    player->m_jumpTarget.item = nullptr;
    PSCAF_A_Jump_EndAndBlend(agent);
    EXPECT_FLOAT_EQ(body->blendParams[0], 1.0f);

    agent->motion.targetHeading = 1.25f;
    PSCAF_X_Land_GoalHeading(agent);
    EXPECT_FLOAT_EQ(instance->rotation.z, 1.25f);
    EXPECT_FLOAT_EQ(player->desiredHeading, 1.25f);

    const float dt = gGT.frameTime;
    const struct {
        int32_t descriptor, frames;
    } cases[] = {{18, 1}, {7, 9}};
    for (const auto& c : cases) {
        agent->motion.timer = 2.0f;
        agent->motion.alignFrames = 9;
        player->m_jumpTargetId = c.descriptor;
        PSCAF_P_Land_InAir(agent);
        EXPECT_FLOAT_EQ(agent->motion.timer, 2.0f + dt);
        EXPECT_EQ(agent->motion.alignFrames, c.frames) << c.descriptor;
    }
}

Instance* g_trigger = nullptr;
Instance* g_triggerLinks = nullptr;
uintptr_t PlayerQueries(Instance*, int32_t query) {
    return query == kQueryAchievementTrigger ? reinterpret_cast<uintptr_t>(g_trigger) : 0;
}
uintptr_t TriggerQueries(Instance*, int32_t query) {
    return query == kQueryTriggerLinked ? reinterpret_cast<uintptr_t>(g_triggerLinks) : 0;
}

// The landing's achievement comes once, only in a trigger linking this
// player while it moves, and is given to every player.
TEST_F(Locomotion, TheLandingAchievementComesOnceInATriggerLinkingTheMovingPlayer) {
    Instance trigger;
    trigger.queryHandler = &TriggerQueries;
    g_trigger = &trigger;
    instance->queryHandler = &PlayerQueries;
    ACHIEVEMENT_ResetCounts();
    const int32_t players = PlayerManager::GetPlayerCount();
    const struct {
        Instance* links;
        float speed;
        int32_t given;
    } cases[] = {{nullptr, 5.0f, 0}, {instance, 0.0f, 0}, {instance, 5.0f, 1}, {instance, 5.0f, 1}};
    for (const auto& c : cases) {
        g_triggerLinks = c.links;
        INSTANCE_SetVelocity(instance, qel::Vector3(c.speed, 0.0f, 0.0f));
        PSCAF_LandingExit(agent);
        EXPECT_EQ(ACHIEVEMENT_TimesGiven(kLandingAchievement), c.given * players) << c.speed;
    }
    instance->queryHandler = nullptr;
    g_trigger = g_triggerLinks = nullptr;
    player->landingAchievementGiven = 0;
    ACHIEVEMENT_ResetCounts();
}

// Row 29 takes its point by property 87: the landing, the attach point less
// the offset, the markup frame's point, the landing before the rope's end;
// no point (or no property) leaves the processor alone.
TEST_F(Locomotion, TheJumpsRootAlignmentTakesThePointItsPropertyNames) {
    EXPECT_EQ(agent->links[29].activities[kSCAfterEnter], &PSCAF_JumpRootAlign);
    MarkupItem item{};
    player->m_jumpTarget.point = qel::Vector4(10.0f, 20.0f, 30.0f, 1.0f);
    player->attachOffset = qel::Vector4(1.0f, 2.0f, 3.0f, 0.0f);
    player->attachPoint = qel::Vector4(7.0f, 8.0f, 9.0f, 1.0f);
    qel::Vector3 out;
    EXPECT_FALSE(PSCAF_JumpAlignTarget(agent, out)) << "no property 87";
    const struct {
        uint32_t value;
        MarkupItem* jump;
        MarkupItem* support;
        bool found;
        float x;
    } cases[] = {
        {142, nullptr, nullptr, true, 10.0f}, {143, nullptr, nullptr, false, 0.0f},
        {143, &item, nullptr, true, 9.0f},    {145, nullptr, nullptr, false, 0.0f},
        {145, nullptr, &item, true, 7.0f},    {146, &item, nullptr, true, 10.0f},
        {146, nullptr, nullptr, false, 0.0f},  // no target, no rope
        {144, nullptr, nullptr, false, 0.0f},  // no rope
    };
    for (const auto& c : cases) {
        m_used = 0;
        Value(87, 36, c.value);
        player->m_jumpTarget.item = c.jump;
        player->m_support = c.support;
        out = qel::Vector3(-1.0f, -1.0f, -1.0f);
        EXPECT_EQ(PSCAF_JumpAlignTarget(agent, out), c.found) << c.value;
        if (c.found) EXPECT_FLOAT_EQ(out.x, c.x) << c.value;
    }
    player->m_jumpTarget.item = nullptr;
    player->m_support = nullptr;
}

// Row 52: the owner's bit 0 asks for the prompt; the start shows it (the
// request used up, a horizontal support's blend at 0); the blend comes in
// over the object data's frames only while a prompt is shown, at once for 0
// frames; the exit takes it away.
TEST_F(Locomotion, TheButtonPromptIsAskedShownBlendedInAndRemoved) {
    EXPECT_EQ(agent->links[52].activities[kSCEnter], &PSCAF_E_Prompt_Request);
    Instance owner;
    MarkupItem item{};
    item.owner = &owner;
    item.flags = 0x1000000u;
    player->m_attachRecord.item = &item;
    player->m_support = &item;
    PSCAF_E_Prompt_Request(agent);
    EXPECT_EQ(player->promptRequested, 0) << "the owner does not ask";
    owner.flags = 0x1;
    PSCAF_E_Prompt_Request(agent);
    EXPECT_EQ(player->promptRequested, 1);
    body->blendParams[0] = 0.7f;
    PSCAF_A_Prompt_Show(agent);
    EXPECT_EQ(player->promptRequested, 0);
    EXPECT_EQ(player->promptActive, 1);
    EXPECT_FLOAT_EQ(body->blendParams[0], 0.0f);

    PSCAF_P_Prompt_Blend(agent);
    EXPECT_FLOAT_EQ(body->blendParams[0], 0.0f) << "no prompt instance shown";
    Instance shown;
    shown.serial = 77;
    agent->motion.prompt.instance.Set(&shown);
    agent->motion.prompt.state = 2;
    auto* bytes = reinterpret_cast<uint8_t*>(const_cast<PlayerObjectData*>(agent->objectData));
    const int16_t frames = 4;
    std::memcpy(bytes + 1996, &frames, 2);
    PSCAF_P_Prompt_Blend(agent);
    EXPECT_FLOAT_EQ(body->blendParams[0], 0.25f);
    const int16_t none = 0;
    std::memcpy(bytes + 1996, &none, 2);
    PSCAF_P_Prompt_Blend(agent);
    EXPECT_FLOAT_EQ(body->blendParams[0], 1.0f) << "no frames: at once, never past 1";
    agent->motion.prompt.instance.Set(nullptr);   // not killed: the stand-in is no pool instance
    PSCAF_X_Prompt_Remove(agent);
    EXPECT_EQ(player->promptActive, 0);
    EXPECT_EQ(agent->motion.prompt.state, 0);
    EXPECT_FLOAT_EQ(body->blendParams[0], 0.0f);
    PSCAF_B_Prompt_Show(agent);
    EXPECT_EQ(player->promptActive, 0) << "continued start: nothing asked";
    player->m_attachRecord.item = nullptr;
    player->m_support = nullptr;
}

}  // namespace
