// Agent 0's movement frames on markup: the turn-limit stack, the frame kinds
// of property 130, the side along a markup, the state timer, the model part
// bits and the game camera's modes.
#include <gtest/gtest.h>

#include <cmath>

#include "camera/camera_manager.h"
#include "core/options/game_options.h"
#include "game/player/move_stick_filter.h"
#include "game/player/player_object_data.h"
#include "game/statecontrol/sc_ride_actions.h"
#include "instance/markup/markup_item.h"
#include "game/player/player_activity_fixture.h"

namespace {

constexpr float kPi = 3.14159265f;

// Starts each test from the player set-up of the base fixture. The turn-limit count is zeroed so
// that tests can check absolute counts and read the pushed limit at index 0.
class FrameActivities : public PlayerActivities {
protected:
    void SetUp() override {
        PlayerActivities::SetUp();
        controller = player->MoveInput();
        // A fatal failure here leaves SetUp before the pointer is used, and gtest then skips the
        // test body.
        ASSERT_NE(controller, nullptr);
        controller->turnLimitCount = 0;
        // The agent holds its object data as const. The cast lets a test write a turn limit of its
        // own into it.
        data = const_cast<PlayerObjectData*>(agent->objectData);
    }
    void Kind(uint32_t kind) { Value(kSCPropertyMoveFrame, kSCPropertyTypeCode, kind); }
    MoveStickFilter* controller = nullptr;
    PlayerObjectData* data = nullptr;
};

TEST_F(FrameActivities, TheLimitStackNeverGoesBelowZeroNorPastItsCapacity) {
    MoveFrame_Pop(controller);
    EXPECT_EQ(controller->turnLimitCount, 0);
    for (int32_t i = 0; i < MoveStickFilter::kTurnLimits; ++i) EXPECT_TRUE(MoveFrame_PushLimit(controller, 0.1f * i));
    EXPECT_FALSE(MoveFrame_PushLimit(controller, 9.0f)) << "a full stack refuses";
    EXPECT_EQ(controller->turnLimitCount, MoveStickFilter::kTurnLimits);
    // With the stick at (0, 1), atan2(1, 0) is pi/2, so the offset expected after the pop is pi/2
    // - pi/2 = 0.
    controller->x = 0.0f;
    controller->y = 1.0f;
    MoveFrame_Pop(controller);
    EXPECT_EQ(controller->turnLimitCount, MoveStickFilter::kTurnLimits - 1);
    EXPECT_NEAR(controller->headingOffset, 0.0f, 1e-5f) << "pi/2 - atan2(1, 0)";
    EXPECT_FALSE(MoveFrame_PushLimit(nullptr, 1.0f));
}

TEST_F(FrameActivities, PropertyOneThirtyPicksTheFrameAndItsTurnLimit) {
    // Without property 130 (or with another type) nothing is pushed or popped.
    PSCAF_BeginMoveFrame(agent);
    EXPECT_EQ(controller->turnLimitCount, 0);
    // Kind 80 normally brings a 45 degree limit. Under type 17 the same value must be ignored, so
    // the type is checked before the kind.
    Value(kSCPropertyMoveFrame, 17, 80);
    PSCAF_BeginMoveFrame(agent);
    EXPECT_EQ(controller->turnLimitCount, 0);
    // The count starts at 1 because a pop on an empty stack changes nothing: a wrong pop from 0
    // would go unnoticed, while from 1 it would leave 0.
    controller->turnLimitCount = 1;
    PSCAF_EndMoveFrame(agent);
    EXPECT_EQ(controller->turnLimitCount, 1);
    controller->turnLimitCount = 0;

    // 0.25 radians is about 14.3 degrees and matches none of the other limits in the table. Even
    // the closest, 15 degrees (0.2618), differs by far more than the tolerance, so a match shows
    // where the limit came from.
    data->moveFrameTurnLimit = 0.25f;
    struct Case {
        uint32_t kind;
        float turnLimitDegrees;   // property 241; 0: absent
        float expected;
    };
    const Case cases[] = {
        {9, 0.0f, 0.25f},               // the object data's limit
        {9, 90.0f, kPi / 2.0f},
        {80, 0.0f, 45.0f * kPi / 180.0f},
        {99, 30.0f, 30.0f * kPi / 180.0f},
        {96, 0.0f, 15.0f * kPi / 180.0f},
        {7, 0.0f, 0.25f},               // any other kind
    };
    for (const Case& c : cases) {
        // The rows share one agent. Without this reset the 90 degrees of the second row would
        // still be there for kind 80, which must fall back to 45.
        agent->links[241].propertyValue = nullptr;
        if (c.turnLimitDegrees > 0.0f) Float(241, c.turnLimitDegrees);
        Kind(c.kind);
        PSCAF_BeginMoveFrame(agent);
        ASSERT_EQ(controller->turnLimitCount, 1) << c.kind;
        EXPECT_NEAR(controller->turnLimits[0], c.expected, 1e-5f) << c.kind;
        // The kind is still set here, since without property 130 the end activity pops nothing.
        // The pop brings the count back to 0 so the next row's limit lands at index 0 again.
        PSCAF_EndMoveFrame(agent);
        EXPECT_EQ(controller->turnLimitCount, 0) << c.kind;
    }
    // Kind 82 frames only on a markup.
    Kind(82);
    player->m_support = nullptr;
    PSCAF_BeginMoveFrame(agent);
    EXPECT_EQ(controller->turnLimitCount, 0);
}

TEST_F(FrameActivities, TheSideAlongAMarkupFollowsTheHeading) {
    struct Case {
        float segmentAngle;   // of the segment against the facing (radians)
        int32_t side;
        float angle;
    };
    // The player faces heading 0 (0, -1); a segment along it points the same way.
    const Case cases[] = {
        {0.0f, 1, 0.0f},
        {kPi, 2, kPi},
        {kPi / 2.0f, 0, kPi / 2.0f},
        {-kPi / 2.0f, 0, -kPi / 2.0f},
        {kPi / 4.0f, 7, 0.5f},   // 45 degrees: unchanged
    };
    for (const Case& c : cases) {
        // 7 and 0.5 are marker values that no choice produces, so a row that expects them proves
        // that nothing was written.
        player->markupSide = 7;
        player->markupSideAngle = 0.5f;
        qel::Vector3 d;
        qel::Vector3FromHeading(d, c.segmentAngle);
        player->segmentDirection = qel::Vector4(d.x, d.y, 0.0f, 0.0f);
        Markup_ChooseSide(agent);
        EXPECT_EQ(player->markupSide, c.side) << c.segmentAngle;
        // Only the size is compared, because a half turn may come out as +pi or -pi after
        // rounding. The next check covers the sign where it matters, telling +90 from -90 degrees.
        EXPECT_NEAR(std::fabs(player->markupSideAngle), std::fabs(c.angle), 1e-5f) << c.segmentAngle;
        if (c.side == 0) EXPECT_EQ(player->markupSideAngle > 0.0f, c.angle > 0.0f) << c.segmentAngle;
    }
}

TEST_F(FrameActivities, FollowingAMarkupChoosesTheSideAndFramesTheStickAlongIt) {
    qel::Vector3 d;
    // Heading 0 is (0, -1), so heading pi gives a segment of about (0, 1), opposite to where the
    // player looks.
    qel::Vector3FromHeading(d, kPi);   // a segment against the facing
    player->segmentDirection = qel::Vector4(d.x, d.y, 0.0f, 0.0f);
    player->markupSide = 7;
    const qel::Vector3 before = controller->frameRows[1];
    player->m_support = nullptr;
    PSCAF_FollowMarkup(agent);
    EXPECT_EQ(player->markupSide, 7) << "no markup: nothing";
    EXPECT_FLOAT_EQ(controller->frameRows[1].x, before.x);
    EXPECT_FLOAT_EQ(controller->frameRows[1].y, before.y);
    // A default item is enough: the direction comes from the player's segmentDirection, and the
    // support only has to be present.
    MarkupItem item;
    player->m_support = &item;
    PSCAF_FollowMarkup(agent);
    EXPECT_EQ(player->markupSide, 2);
    // Walking against the segment frames the stick along its reverse.
    EXPECT_NEAR(controller->frameRows[1].x, -d.x, 1e-5f);
    // The reverse of (0, 1) is (0, -1), so the stick frame ends up along the player's own facing.
    EXPECT_NEAR(controller->frameRows[1].y, -d.y, 1e-5f);
    // The item is a local, so the player must let go of it before it goes out of scope.
    player->m_support = nullptr;
}

TEST_F(FrameActivities, TheTimerRunsInSecondsUpToItsLimit) {
    Float(233, 0.05f);
    PSCAF_StartTimer(agent);
    EXPECT_FLOAT_EQ(agent->motion.timer, 0.05f);
    // The start activity loaded the timer from property 233. For the run activity the same
    // property is the limit, and the count goes up from 0.
    agent->motion.timer = 0.0f;
    gGT.timeMultiplier = 1.0f;
    PSCAF_RunTimer(agent);
    EXPECT_NEAR(agent->motion.timer, 0.033333f, 1e-5f);
    // The limit is tested before the step is added. 0.0333 is below 0.05, so this call still adds
    // 1/30 and reaches 0.0667; the next call finds the limit passed and adds nothing.
    PSCAF_RunTimer(agent);
    PSCAF_RunTimer(agent);
    EXPECT_NEAR(agent->motion.timer, 0.066666f, 1e-5f) << "it stops once past the limit";
}

TEST_F(FrameActivities, WithoutAGearItemBothPartBitsShowWhateverPropertyThreeThirtyTwoSays) {
    for (uint32_t mode : {0u, 200u, 201u, 202u, 5u}) {
        Value(332, 17, mode);
        agent->motion.setMask = 0;
        // The agent's clear mask names both bits and the part mask starts at 0, so the bits can
        // only show if the activity sets them itself.
        agent->motion.clearMask = 0x3;
        instance->partMasks[0] = 0;
        PSCAF_GearPartMasks(agent);
        EXPECT_EQ(instance->partMasks[0] & 0x3u, 0x3u) << mode;
        EXPECT_EQ(agent->motion.clearMask, 0x3u) << mode << ": the agent's masks stay";
    }
    // Clearing 0x1 from 0x3 leaves 0x2, and setting 0x4 gives 0x6. Bits that neither mask names
    // are kept.
    agent->motion.setMask = 0x4;
    agent->motion.clearMask = 0x1;
    instance->partMasks[0] = 0x3;
    PSCAF_ApplyPartMasks(agent);
    EXPECT_EQ(instance->partMasks[0], 0x6u);
}

TEST_F(FrameActivities, TheCameraModesAndTheLinkedRideReachTheirOwners) {
    CameraManager manager;
    player->m_cameraManager = &manager;
    PSCAF_CameraMode4(agent);
    EXPECT_EQ(manager.Game().GameCameraMode(), 4);
    // The upper agent reaches the same manager, because both agents belong to one player.
    PSCAF_CameraMode1(upper);
    EXPECT_EQ(manager.Game().GameCameraMode(), 1);
    PSCAF_A_Camera_Request(agent);
    EXPECT_EQ(manager.Game().GameCameraRequest(), 5);
    PSCAF_X_Camera_EndRequest(agent);
    EXPECT_EQ(manager.Game().GameCameraRequest(), 0);
    player->m_cameraManager = nullptr;

    SetGameOption(kGameOptionRiding, 0.0f, false);
    PSCAF_RideLinked(agent);
    EXPECT_EQ(GetGameOption(kGameOptionRiding), 1.0f);
    EXPECT_EQ(player->grappleTargetActive, 1);
    EXPECT_EQ(agent->stateCallback, &PSCAF_RideLinkedUpdate);
    // Leaving the ride undoes both effects of entering it, the game option and the grapple flag.
    PSCAF_X_Vehicle_Ride(agent);
    EXPECT_EQ(GetGameOption(kGameOptionRiding), 0.0f);
    EXPECT_EQ(player->grappleTargetActive, 0);
}

TEST_F(FrameActivities, TheLinkedRideFollowsWhatCarriesThePlayerAndEndsWhenItIsGone) {
    Instance ridden;
    // The link is taken while the serial is 77. Changing the serial later makes the link stale
    // without destroying the instance.
    ridden.serial = 77;
    player->m_linkedInstance.Set(&ridden);
    SetGameOption(kGameOptionRiding, 0.0f, false);
    PSCAF_RideLinked(agent);
    ASSERT_EQ(agent->stateCallback, &PSCAF_RideLinkedUpdate);
    // Linked but not carried: no follow-up.
    instance->rotation.z = 1.0f;
    // The heading differs from the instance's rotation of 1.0, so a copy made too early would show
    // up as 1.0 instead of 0.25.
    player->desiredHeading = 0.25f;
    EXPECT_FALSE(player->IsRidingLinked());
    PSCAF_RideLinkedUpdate(agent);
    EXPECT_FLOAT_EQ(player->desiredHeading, 0.25f);
    EXPECT_EQ(agent->stateCallback, &PSCAF_RideLinkedUpdate) << "the ride goes on while the instance lives";
    // Carried: the heading follows the ride's, wrapped into [0, 2 pi).
    Instance* savedParent = instance->attachment.parentInstance;
    // Being carried depends on the attachment parent as well as the link: the parent has to be the
    // linked instance itself.
    instance->attachment.parentInstance = &ridden;
    EXPECT_TRUE(player->IsRidingLinked());
    instance->rotation.z = -1.0f;
    PSCAF_RideLinkedUpdate(agent);
    // -1 is below the range, so one full turn is added: 6.2832 - 1 = 5.2832.
    EXPECT_NEAR(player->desiredHeading, 6.2831853f - 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(player->headingSnapshot, player->desiredHeading);
    EXPECT_EQ(player->grappleTargetActive, 1);
    // What it rode is gone: the ride ends and gives the actions back.
    ridden.serial = 78;
    EXPECT_FALSE(player->IsRidingLinked());
    PSCAF_RideLinkedUpdate(agent);
    EXPECT_EQ(agent->stateCallback, nullptr);
    EXPECT_EQ(player->grappleTargetActive, 0);
    EXPECT_EQ(GetGameOption(kGameOptionRiding), 0.0f);
    // The ridden instance is a local, so the attachment and the link are put back before it is
    // destroyed.
    instance->attachment.parentInstance = savedParent;
    instance->rotation.z = 0.0f;
    player->m_linkedInstance.Set(nullptr);
}

TEST_F(FrameActivities, TheRowsAreOnAgentZero) {
    // The push on entering and the pop on leaving sit on the same row, which keeps the limit stack
    // balanced over a state.
    EXPECT_EQ(agent->links[88].activities[kSCAfterEnter], &PSCAF_BeginMoveFrame);
    EXPECT_EQ(agent->links[88].activities[kSCExit], &PSCAF_EndMoveFrame);
    EXPECT_EQ(agent->links[89].activities[kSCPerFrame], &PSCAF_RunTimer);
    EXPECT_EQ(agent->links[176].activities[kSCEnter], &PSCAF_StoreEntryVelocity);
    EXPECT_EQ(agent->links[178].activities[kSCExit], &PSCAF_X_Use_Collect);
    EXPECT_EQ(agent->links[211].activities[kSCAfterEnterShared], &PSCAF_RideLinkedContinue);
    EXPECT_EQ(agent->links[216].activities[kSCPerFrame], &PSCAF_ProbeAhead);
    EXPECT_EQ(upper->links[217].activities[kSCAfterEnter], &PSCAF_CameraMode0);
    // This row has no exit activity, so leaving the state does not itself change the camera mode.
    EXPECT_EQ(upper->links[217].activities[kSCExit], nullptr);
}

}  // namespace
