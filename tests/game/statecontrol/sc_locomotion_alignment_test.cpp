// Agent 0's rows that line the body up: the sideways stick along the markup,
// the alignment to the player's target, the recovery countdown, the aim
// blends, the hand locks that let go off short segments and the landing's
// network hand-over.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "../../instance/markup_test_support.h"
#include "anim/anim_component.h"
#include "anim/anim_track.h"
#include "anim/animation_data.h"
#include "anim/limb_lock_controller.h"
#include "core/math/quat.h"
#include "game/player/player_movement.h"
#include "game/statecontrol/sc_shared_routines.h"
#include "instance/markup/markup_item.h"
#include "net/packets.h"
#include "game/player/player_activity_fixture.h"
#include "game/statecontrol/sc_activities.h"
#include "game/player/player_expr_table.h"
#include "instance/record/instance_motion.h"

namespace {

using qel::Vector3;
constexpr float kPi = 3.14159265f;

// Gives the base fixture's instance an animation component and lets each test drive an activity by
// hand, then read the result from `body`, the agent's motion record or the player. The base SetUp
// runs first because the instance, player and agent used here come from it, and TearDown goes the
// other way round.
class BodyAlignment : public PlayerActivities {
protected:
    void SetUp() override {
        PlayerActivities::SetUp();
        instance->anim = AnimComponent::Create(2, instance);
        body = instance->anim->GetProcessor(0);
        player->MoveInput()->owner = instance;
    }
    // Clears what the tests leave on the player and agent before the base fixture is torn down.
    // The support pointer goes to an item of `m_manager`, which dies with the fixture, and `anim`
    // is nulled after Destroy so that nothing reaches the destroyed component through the
    // instance.
    void TearDown() override {
        player->MoveInput()->owner = nullptr;
        player->m_support = nullptr;
        player->alignmentBlocked = 0;
        agent->motion = AgentMotion{};
        AnimComponent::Destroy(instance->anim);
        instance->anim = nullptr;
        PlayerActivities::TearDown();
    }
    // Registers one record built from the points and hands back the manager's first used item.
    // Callers take that as the item for the points just passed, so a test that adds several relies
    // on the newest being first.
    MarkupItem* Item(std::initializer_list<Vector3> points) {
        MarkupRecord* record = m_records.One(0, points);
        m_manager->AddMarkupRecords(record, 1, 0xFFFFFFFFu, nullptr);
        return m_manager->FirstUsed();
    }

    AnimProcessor* body = nullptr;

private:
    MarkupRecords m_records;
    // Declared after `m_records` so that it is destroyed before them: members go in reverse order,
    // and the manager has been given pointers to those records.
    std::unique_ptr<VQMarkupManager> m_manager = std::make_unique<VQMarkupManager>();
};

TEST_F(BodyAlignment, TheRowsAreOnAgentZero) {
    EXPECT_EQ(agent->links[11].activities[kSCPerFrame], &PSCAF_SidewaysStick);
    EXPECT_EQ(agent->links[24].activities[kSCAfterEnter], &PSCAF_AlignToTarget);
    EXPECT_EQ(agent->links[24].activities[kSCAfterEnterShared], &PSCAF_AlignToTarget);
    EXPECT_EQ(agent->links[76].activities[kSCAfterEnter], &PSCAF_RecoveryStart);
    EXPECT_EQ(agent->links[76].activities[kSCPerFrame], &PSCAF_RecoveryUpdate);
    EXPECT_EQ(agent->links[86].activities[kSCExit], &PSCAF_ResetContacts);
    // Leaving the state forgets its contacts and their flags.
    agent->motion.contacts.entries[3].instance = instance;
    agent->motion.contacts.entries[0].point = qel::Vector4(1.0f, 2.0f, 3.0f, 0.0f);
    agent->motion.contacts.flags[1] = 1;
    // The entries and flags set above sit at different indices, so a reset that cleared just the
    // first slot would fail.
    PSCAF_ResetContacts(agent);
    EXPECT_EQ(agent->motion.contacts.entries[3].instance, nullptr);
    EXPECT_FLOAT_EQ(agent->motion.contacts.entries[0].point.x, 0.0f);
    EXPECT_EQ(agent->motion.contacts.flags[1], 0);
}

TEST_F(BodyAlignment, TheSidewaysStickIsTheStickAcrossTheMarkup) {
    // The item runs along +x; its side (up x run) is +y, heading pi.
    player->m_support = Item({Vector3(0, 0, 0), Vector3(100, 0, 0)});
    // The expected value is the cosine of the stick heading less the side's heading pi: pi gives
    // cos(0) = 1, 0 gives cos(pi) = -1 and pi/2 gives 0. Facing against the run and mirroring each
    // flip the sign, so together they cancel.
    struct Case {
        float stickHeading;
        float facing;
        bool mirrored;
        float expected;
    } cases[] = {
        {kPi, kPi / 2.0f, false, 1.0f},          // facing along the run, stick to its side
        {0.0f, kPi / 2.0f, false, -1.0f},        // stick to the other side
        {kPi / 2.0f, kPi / 2.0f, false, 0.0f},   // stick along the run
        {kPi, 3.0f * kPi / 2.0f, false, -1.0f},  // facing against the run: negated
        {kPi, kPi / 2.0f, true, -1.0f},          // mirrored: negated
        {kPi, 3.0f * kPi / 2.0f, true, 1.0f},    // both
    };
    for (const Case& c : cases) {
        player->MoveInput()->wantedHeading = c.stickHeading;
        instance->rotation.z = c.facing;
        if (c.mirrored)
            body->flags |= kAnimProcessorMirrored;
        else
            body->flags &= ~kAnimProcessorMirrored;
        PSCAF_SidewaysStick(agent);
        EXPECT_NEAR(body->blendParams[0], c.expected, 1e-5f) << c.stickHeading << " " << c.facing << " " << c.mirrored;
    }
    body->flags &= ~kAnimProcessorMirrored;
    // Without a current item the blend is left.
    player->m_support = nullptr;
    // 0.3 is none of the values the cases above produce, so a blend that was written can be told
    // from one left as it was.
    body->blendParams[0] = 0.3f;
    PSCAF_SidewaysStick(agent);
    EXPECT_FLOAT_EQ(body->blendParams[0], 0.3f);
}

TEST_F(BodyAlignment, TheRootLinesUpOverTheAnimationOrTheStatesFrames) {
    AnimationData anim{};
    anim.keyCount = 10;
    anim.frameTime = 100;
    // The track points at a local, so it is set back to null at the end of the test, before
    // TearDown destroys the component.
    body->GetTrack(0)->animation = &anim;
    player->alignmentPosition = Vector3(10.0f, 20.0f, 0.0f);
    qel::QuatFromEuler(player->alignmentOrientation, Vector3(0.0f, 0.0f, 1.0f));
    // A frame count of 0 or below aims at the animation's whole duration; a positive one is
    // multiplied by the frame time, so 4 frames of 100 give 400. Bool property 68 drops the
    // rotation, which turns mode 3 into mode 2.
    struct Case {
        int32_t frames;
        bool translationOnly;
        int32_t mode;   // 2 translation, 3 translation and rotation
        float time;
    } cases[] = {
        {0, false, 3, anim.Duration()},
        {0, true, 2, anim.Duration()},
        {-2, false, 3, anim.Duration()},
        {4, false, 3, 400.0f},
        {4, true, 2, 400.0f},
    };
    for (const Case& c : cases) {
        m_used = 0;
        Bool(68, c.translationOnly);
        agent->motion.alignFrames = c.frames;
        // Starting from 0 shows that the mode read below was set by this call and not by the case
        // before.
        body->alignmentMode = 0;
        PSCAF_AlignToTarget(agent);
        EXPECT_EQ(body->alignmentMode, c.mode) << c.frames << " " << c.translationOnly;
        EXPECT_FLOAT_EQ(body->alignmentTargetTime, c.time) << c.frames;
        EXPECT_FLOAT_EQ(body->alignmentTargetTranslation.x, 10.0f);
        EXPECT_FLOAT_EQ(body->alignmentTargetTranslation.y, 20.0f);
        if (c.mode == 3) EXPECT_NEAR(body->alignmentTargetRotation.z, player->alignmentOrientation.z, 1e-6f);
    }
    // Past the state's frames, or while blocked, nothing is aimed at.
    agent->motion.alignFrames = 1;
    // One frame of 100 ends before time 150, so the state's window has passed. The assertion after
    // it makes sure the processor really reports that time; otherwise the unchanged mode would
    // prove nothing.
    body->GetTrack(body->currentTrack)->time = 150.0f;
    ASSERT_GE(body->GetCurrentAnimTime(), 100.0f);
    body->alignmentMode = 0;
    PSCAF_AlignToTarget(agent);
    EXPECT_EQ(body->alignmentMode, 0);
    // With 0 frames the one-frame limit is gone, so the blocked flag alone accounts for the mode
    // staying 0.
    agent->motion.alignFrames = 0;
    player->alignmentBlocked = 1;
    PSCAF_AlignToTarget(agent);
    EXPECT_EQ(body->alignmentMode, 0);
    body->GetTrack(0)->animation = nullptr;
}

TEST_F(BodyAlignment, TheRecoveryCountdownRunsDownWithinTheObjectDatasTime) {
    // The limit is read from the object data, and the expectations are built from it, so the test
    // holds whatever value the data carries.
    const float limit = agent->objectData->recoveryTime;
    AgentMotion::Recovery& recovery = agent->motion.recovery;
    recovery.time = 3.0f;
    PSCAF_RecoveryStart(agent);
    EXPECT_FLOAT_EQ(recovery.time, limit) << "no rate: afresh";
    recovery.rate = 2.0f;
    recovery.time = 3.0f;
    // The rate is added to the time still left: 3 + 2 = 5.
    PSCAF_RecoveryStart(agent);
    EXPECT_FLOAT_EQ(recovery.time, 5.0f) << "a rate extends it";
    // The update takes the frame time off, never past 0, never above the limit.
    gGT.frameTime = 2.0f;
    struct Case {
        float time, expected;
    } cases[] = {{limit + 10.0f, std::fmax(limit, 0.0f)}, {1.0f, std::fmax(std::fmin(-1.0f, limit), 0.0f)}};
    // With a frame time of 2, limit + 10 becomes limit + 8 and is cut to the limit, while 1
    // becomes -1 and is raised to 0.
    for (const Case& c : cases) {
        recovery.time = c.time;
        PSCAF_RecoveryUpdate(agent);
        EXPECT_FLOAT_EQ(recovery.time, c.expected) << c.time;
        EXPECT_GE(recovery.time, 0.0f);
    }
}

TEST_F(BodyAlignment, TheAimBlendsFollowTheAimAxesAtTheirRates) {
    player->aimAxisY = 1.0f;
    body->blendParams[0] = 0.8f;
    body->blendParams[1] = 0.0f;
    // Without the rates nothing moves.
    AimBlend_Update(agent);
    EXPECT_FLOAT_EQ(body->blendParams[0], 0.8f);
    EXPECT_FLOAT_EQ(body->blendParams[1], 0.0f);
    Float(42, 0.5f);
    Float(51, 0.25f);
    // Each rate is a share of the distance left to the axis, not a fixed step: 0.8 loses half of
    // itself and gives 0.4, where a fixed step of 0.5 would give 0.3. The vertical blend covers a
    // quarter of the way from 0 to 1.
    AimBlend_Update(agent);
    // No aim input: the horizontal axis reads 0.
    EXPECT_FLOAT_EQ(body->blendParams[0], 0.4f);
    EXPECT_FLOAT_EQ(body->blendParams[1], 0.25f);
    gGT.frameTime = 8.0f;   // a rate past one frame's worth reaches the axis
    // The shares are now 0.5 x 8 = 4 and 0.25 x 8 = 2. Both are held at the whole distance, so the
    // blends land on 0 and 1 without overshooting.
    AimBlend_Update(agent);
    EXPECT_FLOAT_EQ(body->blendParams[0], 0.0f);
    EXPECT_FLOAT_EQ(body->blendParams[1], 1.0f);
    player->aimAxisY = 0.0f;
}

// A lock that counts its releases.
class CountingLock : public qel::GenericLimbLockController {
public:
    CountingLock(Instance* owner, const LimbLockDefinition* definition) : GenericLimbLockController(owner, definition) {}
    // Does not call the base, so a release only raises the count.
    void Release() override { ++released; }
    int32_t released = 0;
};

TEST_F(BodyAlignment, HandLocksLetGoOffShortSegments) {
    EXPECT_EQ(agent->links[62].activities[kSCPerFrame], &PSCAF_ShortSegmentLimbLocks);
    LimbLockDefinition hand{}, other{};
    hand.lockKind = 7;
    hand.flags = kLimbLockEnabled | kLimbLockAutoActivate;
    // Copied before the kind is changed, so the two definitions differ in nothing but the kind.
    other = hand;
    other.lockKind = 6;
    MarkupItem* longOne = Item({Vector3(0, 0, 0), Vector3(200, 0, 0)});
    MarkupItem* shortOne = Item({Vector3(0, 0, 0), Vector3(100, 0, 0)});
    // Segments of 100 and then 300. The player is placed at position 0, on the first one, whose
    // length alone would keep the lock as `shortOne` does; the release in the third case comes
    // from the player not being allowed to go on.
    MarkupItem* shortThenLong = Item({Vector3(0, 0, 0), Vector3(100, 0, 0), Vector3(400, 0, 0)});
    struct Case {
        MarkupItem* item;
        bool mayGoOn;
        int32_t expected;   // releases of the active kind-7 lock
    } cases[] = {
        {longOne, false, 1},
        {shortOne, false, 0},
        {shortThenLong, false, 1},   // more than one segment and the player may not go on
        {shortThenLong, true, 0},
        {nullptr, false, 0},         // no current item: nothing
    };
    for (const Case& c : cases) {
        CountingLock handLock(instance, &hand), otherLock(instance, &other), idleLock(instance, &hand);
        idleLock.Deactivate();
        // Drops anything Deactivate() may have counted, so that only releases by the activity
        // remain.
        idleLock.released = 0;
        ASSERT_TRUE(handLock.IsActive());
        qel::GenericLimbLockController* locks[] = {&handLock, &otherLock, &idleLock};
        // The array and its locks live for one pass of the loop. The next pass replaces the
        // pointer, and it is nulled after the last one so the player keeps no dangling locks.
        player->m_limbLocks = locks;
        player->m_limbLockCount = 3;
        player->m_limbLockDefinitions = nullptr;
        player->m_support = c.item;
        player->supportPosition = 0.0f;
        g_markupContinueAllowed = c.mayGoOn;
        PSCAF_ShortSegmentLimbLocks(agent);
        EXPECT_EQ(handLock.released, c.expected) << c.mayGoOn;
        EXPECT_EQ(otherLock.released, 0) << "another kind stays";
        EXPECT_EQ(idleLock.released, 0) << "an inactive lock stays";
    }
    // This is a global that TearDown does not reset, so it is put back here for the tests that
    // follow.
    g_markupContinueAllowed = false;
    player->m_limbLocks = nullptr;
    player->m_limbLockCount = 0;
}

TEST_F(BodyAlignment, TheLandingTakesTheReplicationOffItsCourseAndGivesItBack) {
    EXPECT_EQ(agent->links[74].activities[kSCAfterEnter], &PSCAF_LandingStart);
    EXPECT_EQ(agent->links[74].activities[kSCExit], &PSCAF_LandingExit);
    PlayerRemoteController remote;
    PlayerLocalController local;
    remote.flags = InstanceNetworkController::kStateRemoteControlled;
    // Starts from applying received data, so the ignoring seen below comes from the landing.
    remote.EnableApplyReceivedData(true);
    local.flags = InstanceNetworkController::kStateLocallyControlled;
    local.jumpSent = 1;
    // A remote-driven player stops applying what it receives while it lands.
    instance->netController = &remote;
    agent->motion.landingWord = 5;
    PSCAF_LandingStart(agent);
    EXPECT_EQ(agent->motion.landingWord, 0);
    EXPECT_TRUE(remote.ignoreReceived);
    EXPECT_EQ(remote.replicationState, 1);
    // The exit has to clear these, so each is given a nonzero value first. The velocity set with
    // them must turn up in `lastVelocity`.
    body->alignmentMode = 3;
    player->landingByte = 1;
    player->airborne = 1;
    INSTANCE_SetVelocity(instance, Vector3(1.0f, 2.0f, -30.0f));
    PSCAF_LandingExit(agent);
    EXPECT_FALSE(remote.ignoreReceived);
    EXPECT_EQ(remote.replicationState, PlayerRemoteController::kReplicationWaiting);
    EXPECT_EQ(body->alignmentMode, 0);
    EXPECT_EQ(player->landingByte, 0);
    EXPECT_EQ(player->airborne, 0);
    EXPECT_FLOAT_EQ(player->lastVelocity.z, -30.0f);
    // A locally controlled one stops sending and may send its next jump.
    instance->netController = &local;
    PSCAF_LandingStart(agent);
    EXPECT_EQ(local.sending, 0);
    EXPECT_EQ(local.jumpSent, 0);
    PSCAF_LandingExit(agent);
    EXPECT_EQ(local.sending, 1);
    // Without a controller only the player's own words change.
    instance->netController = nullptr;
    PSCAF_LandingStart(agent);
    PSCAF_LandingExit(agent);
    INSTANCE_SetVelocity(instance, Vector3(0.0f, 0.0f, 0.0f));
}

}  // namespace
