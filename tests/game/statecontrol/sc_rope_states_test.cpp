// The rope states' blends, play speeds and their own activities.
#include "game/statecontrol/sc_grapple_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "anim/anim_component.h"
#include "core/memory/allocator.h"
#include "game/statecontrol/sc_grapple_actions.h"
#include "game/statecontrol/sc_grapple_animation.h"
#include "game/statecontrol/sc_rope_activities.h"
#include "game/statecontrol/sc_activities.h"

namespace {

class RopeStates : public RopeActions {
protected:
    void SetUp() override {
        RopeActions::SetUp();
        instance->anim = AnimComponent::Create(2, instance);
        body = instance->anim->GetProcessor(0);
        layer = instance->anim->GetProcessor(1);
        body->blendParams[0] = body->blendParams[1] = 0.0f;
        layer->blendParams[0] = 0.0f;
        upper->owner = instance;
        swing = static_cast<PlayerSwingTuning*>(qel::GetDefaultAllocator()->Alloc(sizeof(PlayerSwingTuning), qel::kMemTagMisc));
        *swing = PlayerSwingTuning{};
        data->swingTuning = qel::Ref32<PlayerSwingTuning>(swing);
    }
    void TearDown() override {
        data->swingTuning = qel::Ref32<PlayerSwingTuning>();
        qel::GetDefaultAllocator()->Free(swing);
        upper->owner = nullptr;
        AnimComponent::Destroy(instance->anim);
        instance->anim = nullptr;
        RopeActions::TearDown();
    }
    void WallContact(const Vector3& normal) {
        player->m_grappleContact.found = 1;
        player->m_grappleContact.normal = qel::Vector4(normal.x, normal.y, normal.z, 0.0f);
    }
    void Velocity(const Vector3& v) { player->m_swingVelocity = qel::Vector4(v.x, v.y, v.z, 0.0f); }
    PlayerRemoteController& Remote(float b0, float b1) {
        PartnerDrives();
        auto* c = PlayerRemoteController::Cast(instance->netController);
        c->replicatedBlend[0] = b0;
        c->replicatedBlend[1] = b1;
        return *c;
    }

    AnimProcessor* body = nullptr;
    AnimProcessor* layer = nullptr;
    PlayerSwingTuning* swing = nullptr;
};

TEST_F(RopeStates, TheWallRunSpeedsFollowTheSwingAlongTheWall) {
    swing->wallRunRange[1] = 80.0f;
    swing->wallRunSpeeds[0] = 0.5f;
    swing->wallRunSpeeds[1] = 1.5f;
    Velocity(Vector3(30.0f, 40.0f, 0.0f));
    PSCAF_P_Grapple_WallRunSpeed(agent);
    EXPECT_FLOAT_EQ(body->GetPlaybackRate(), 0.5f + 50.0f / 80.0f) << "no wall: the whole velocity";
    WallContact(Vector3(1.0f, 0.0f, 0.0f));
    PSCAF_P_Grapple_WallRunSpeed(agent);
    EXPECT_FLOAT_EQ(body->GetPlaybackRate(), 1.0f) << "the part into the wall does not count";
    swing->wallRunRange[0] = swing->wallRunRange[1];
    PSCAF_P_Grapple_WallRunSpeed(agent);
    EXPECT_FLOAT_EQ(body->GetPlaybackRate(), 0.5f) << "a range of no width: the slow speed";
}

TEST_F(RopeStates, TheWallRunBlendsMoveAtMostTheirLimitAndAPartnersPlayerTakesItsValues) {
    // The player hangs below the anchor against a wall facing -x and swings
    // along +y or -y: the targets are the two ends of the blend.
    swing->blendRateLimit = 0.25f;
    swing->ropeWalkRange[1] = 100.0f;
    swing->ropeWalkSpeeds[0] = 1.0f;
    swing->ropeWalkSpeeds[1] = 2.0f;
    WallContact(Vector3(-1.0f, 0.0f, 0.0f));
    Velocity(Vector3(50.0f, -50.0f, 0.0f));
    PSCAF_P_Grapple_WallRunBlend(agent);
    const float first = body->blendParams[0];
    EXPECT_FLOAT_EQ(std::fabs(first), 0.25f);
    EXPECT_FLOAT_EQ(body->GetPlaybackRate(), 1.5f) << "the speed along the wall";
    for (int i = 0; i < 10; ++i) PSCAF_P_Grapple_WallRunBlend(agent);
    EXPECT_FLOAT_EQ(body->blendParams[0], first * 4.0f);
    Velocity(Vector3(0.0f, 50.0f, 0.0f));
    float previous = body->blendParams[0];
    for (int i = 0; i < 12; ++i) {
        PSCAF_P_Grapple_WallRunBlend(agent);
        EXPECT_LE(std::fabs(body->blendParams[0] - previous), 0.25f + 1e-6f) << i;
        previous = body->blendParams[0];
    }
    EXPECT_FLOAT_EQ(body->blendParams[0], -first * 4.0f) << "from one end to the other";

    // The upper body's wall run measures the facing and takes its own speeds.
    swing->upperWallRunRange[1] = 100.0f;
    swing->upperWallRunSpeeds[0] = 2.0f;
    swing->upperWallRunSpeeds[1] = 4.0f;
    PSCAF_P_Grapple_WallRunUpper(upper);
    EXPECT_FLOAT_EQ(std::fabs(layer->blendParams[0]), 0.25f);
    EXPECT_FLOAT_EQ(layer->GetPlaybackRate(), 3.0f);

    // Without the user body the blends stay.
    rope.m_userBody = nullptr;
    body->blendParams[0] = 0.6f;
    PSCAF_P_Grapple_WallRunBlend(agent);
    EXPECT_FLOAT_EQ(body->blendParams[0], 0.6f);
    rope.m_userBody = userBody;

    Remote(0.7f, 0.1f);
    Velocity(Vector3(0.0f, 20.0f, 0.0f));
    for (auto* activity : {&PSCAF_P_Grapple_WallRunBlend, &PSCAF_P_Grapple_LateralBlendStep}) {
        body->blendParams[0] = 0.0f;
        activity(agent);
        EXPECT_FLOAT_EQ(body->blendParams[0], 0.7f);
    }
    EXPECT_FLOAT_EQ(body->GetPlaybackRate(), 1.2f) << "the partner's player: the speed from the swing";
    PSCAF_P_Grapple_WallRunUpper(upper);
    EXPECT_FLOAT_EQ(layer->blendParams[0], 0.7f);
}

TEST_F(RopeStates, TheLateralBlendScalesTheSwingAlongTheWallBelow) {
    swing->lateralFullScale = 40.0f;
    swing->blendRateLimit = 0.1f;
    player->m_grappleBelowWall.found = 1;
    player->m_grappleBelowWall.normal = qel::Vector4(-1.0f, 0.0f, 0.0f, 0.0f);
    Velocity(Vector3(0.0f, 20.0f, 0.0f));
    body->blendParams[0] = 0.3f;
    PSCAF_A_Grapple_LateralBlend(agent);
    EXPECT_FLOAT_EQ(body->blendParams[0], 0.3f) << "without property 53 the entry leaves it";
    Bool(53, true);
    PSCAF_A_Grapple_LateralBlend(agent);
    const float entry = body->blendParams[0];
    EXPECT_FLOAT_EQ(std::fabs(entry), 0.5f) << "20 of a full scale of 40, at once";
    Velocity(Vector3(0.0f, -100.0f, 0.0f));
    PSCAF_P_Grapple_LateralBlendStep(agent);
    EXPECT_FLOAT_EQ(body->blendParams[0], entry - std::copysign(0.1f, entry)) << "per frame by the limit";
    // No wall below: the target is 0; a full scale of 0 gives 0 as well.
    player->m_grappleBelowWall.found = 0;
    body->blendParams[0] = 0.05f;
    PSCAF_P_Grapple_LateralBlendStep(agent);
    EXPECT_FLOAT_EQ(body->blendParams[0], 0.0f);
    player->m_grappleBelowWall.found = 1;
    swing->lateralFullScale = 0.0f;
    PSCAF_A_Grapple_LateralBlend(agent);
    EXPECT_FLOAT_EQ(body->blendParams[0], 0.0f);
}

TEST_F(RopeStates, HangingOnSetsTheAnchorsByteAndLettingGoClearsIt) {
    // The rope hangs from this player itself (a player instance): the byte
    // is that of the player at the rope's user end.
    const uint32_t flags = instance->flags;
    instance->flags |= kInstanceFlagPlayer;
    g_grappleAnswers.hooked = instance;
    rope.anchor.Set(instance);
    data->ropeAttachOffset[2] = 12.0f;
    PhysicsProxy proxy;
    const int32_t prim = proxy.AddAttachment(world->CreateGeometry());
    proxy.FindCollisionPrim(prim)->Disable();
    instance->physicsProxy = &proxy;
    player->m_grapplePrims[0] = prim;
    player->m_grappleFlags = 0x4000u;
    player->m_hangByte = 1;
    PSCAF_Rope_Hang(agent);
    EXPECT_EQ(player->m_hangActive, 1);
    EXPECT_EQ(player->m_hangByte, 0);
    EXPECT_EQ(player->m_grappleFlags, 0u);
    EXPECT_EQ(rope.user, instance);
    EXPECT_FLOAT_EQ(rope.userOffset.z, 12.0f);
    EXPECT_EQ(Count(267), 1);
    EXPECT_EQ(proxy.FindCollisionPrim(prim)->disabled, 0) << "the proxy prim is collidable again";
    EXPECT_EQ(player->m_ropePartnerAnchor, 1);

    player->m_keepHanging = 1;
    PSCAF_Rope_Unhang(agent);
    EXPECT_EQ(rope.user, nullptr);
    EXPECT_EQ(Count(268), 1);
    EXPECT_EQ(proxy.FindCollisionPrim(prim)->disabled, 1);
    EXPECT_EQ(player->m_ropePartnerAnchor, 0);
    EXPECT_EQ(Count(274), 0) << "kept hanging: no end message";
    player->m_keepHanging = 0;
    PSCAF_Rope_Unhang(agent);
    EXPECT_EQ(Count(274), 1);

    // Set on the landing state's start, cleared by its landing check; an
    // anchor that is no player has no byte to set.
    rope.user = instance;
    PSCAF_Rope_SetPartnerAnchor(agent);
    EXPECT_EQ(player->m_ropePartnerAnchor, 1);
    PSCAF_Rope_LandCheck(agent);
    EXPECT_EQ(player->m_ropePartnerAnchor, 0);
    instance->flags &= ~kInstanceFlagPlayer;
    PSCAF_Rope_SetPartnerAnchor(agent);
    EXPECT_EQ(player->m_ropePartnerAnchor, 0);
    instance->flags = flags;
    instance->physicsProxy = nullptr;
}

TEST_F(RopeStates, TheHangRappelsFromTheTugsBodySoReelingChangesTheRopesLength) {
    g_grappleLengthOverride = 1000.0f;
    gGT.frameTime = 1.0f;
    const int32_t bodies = world->GetBodyCount();
    PSCAF_Rope_Hang(agent);
    ASSERT_NE(rope.flags & kGrappleRopeFlagRappelling, 0u);
    EXPECT_EQ(rope.m_userBody, userBody) << "the tug's user body, not a second one";
    ASSERT_NE(rope.m_ropeJoint, nullptr);
    EXPECT_EQ(world->GetBodyCount(), bodies + 1) << "only the rappel body is new";
    EXPECT_NEAR(rope.m_ropeJoint->GetRopeLength(), 500.0f, 1e-2f) << "the free rope from the anchor to the user";

    // The swing's stick pays out and pulls in through the rope's own update.
    struct Reel {
        float speed;
        float length;
    } reels[] = {{-20.0f, 520.0f}, {-20.0f, 540.0f}, {30.0f, 510.0f}, {0.0f, 510.0f}};
    for (const Reel& r : reels) {
        rope.m_reelSpeed = r.speed;
        rope.Update();
        EXPECT_NEAR(rope.m_ropeJoint->GetRopeLength(), r.length, 1e-2f) << r.speed;
        EXPECT_NEAR(rope.m_totalLength, r.length, 1e-2f) << r.speed;
    }

    // A wall rappel under way takes the rappel's set along the wall.
    player->m_grappleContact.found = 1;
    player->m_grappleContact.normal = qel::Vector4(-1.0f, 0.0f, 0.0f, 0.0f);
    Body* rappel = rope.m_rappelBody;
    PSCAF_A_Grapple_WallRappelStart(agent);
    EXPECT_EQ(rope.m_rappelBody, rappel);
    EXPECT_EQ(Count(269), 0);

    // Letting go ends the rappel; the body the swing states hang from stays.
    PSCAF_Rope_Unhang(agent);
    EXPECT_EQ(rope.flags & kGrappleRopeFlagRappelling, 0u);
    EXPECT_EQ(rope.m_ropeJoint, nullptr);
    EXPECT_EQ(rope.m_rappelBody, nullptr);
    EXPECT_EQ(rope.m_userBody, userBody);
    EXPECT_EQ(world->GetBodyCount(), bodies);

    // Without a tug's body the hang builds its own and its end frees it.
    rope.m_userBody = nullptr;
    PSCAF_Rope_Hang(agent);
    ASSERT_NE(rope.m_userBody, nullptr);
    EXPECT_STREQ(rope.m_userBody->GetName(), "[GrappleRope] User Body");
    EXPECT_NE(rope.m_ropeJoint, nullptr);
    // While that set stands nobody else hangs on.
    Instance other;
    other.messageHandler = &RecordMessage;
    EXPECT_FALSE(rope.AttachUser(&other, Vector3()));
    EXPECT_EQ(Count(269), 1);
    PSCAF_Rope_Unhang(agent);
    EXPECT_EQ(rope.m_userBody, nullptr);
    EXPECT_EQ(world->GetBodyCount(), bodies) << "the hang's own body went with it";
    rope.m_userBody = userBody;
    g_grappleLengthOverride = -1.0f;
}

TEST_F(RopeStates, ARopeWithAnotherUserRefusesTheHang) {
    Instance other;
    rope.user = &other;
    PSCAF_Rope_Hang(agent);
    EXPECT_EQ(rope.user, &other);
    ASSERT_EQ(Count(269), 1);
    EXPECT_EQ(g_posted.back().to, instance);
    EXPECT_EQ(g_posted.back().data, 15u);
    EXPECT_EQ(Count(267), 0);
    rope.user = instance;
}

TEST_F(RopeStates, AReplicaMovesNoRopeBodyAndTakesItsBlendsFromItsController) {
    Remote(0.4f, -0.6f);
    rope.user = nullptr;
    data->ropePushOffImpulse = 100.0f;
    swing->swingLimit = 10.0f;
    player->m_swingPlane.valid = 1;
    player->m_swingPlane.normal = qel::Vector4(1.0f, 0.0f, 0.0f, 0.0f);
    userBody->SetPosition(Vector3(0.0f, 300.0f, 0.0f));
    player->m_ropeStick = qel::Vector4(0.0f, 50.0f, 0.0f, 0.0f);
    for (auto* activity : {&PSCAF_Rope_Hang, &PSCAF_Rope_PushOff, &PSCAF_Rope_Swing, &PSCAF_Rope_EndReel,
                           &PSCAF_Rope_Unhang, &PSCAF_Rope_EndSwing})
        activity(agent);
    EXPECT_EQ(rope.user, nullptr);
    EXPECT_EQ(rope.m_userBody, userBody);
    EXPECT_TRUE(world->IsLiveBody(userBody));
    EXPECT_TRUE(qel::Vector3IsZero(userBody->GetLinearVelocity()));
    EXPECT_TRUE(qel::Vector3IsZero(userBody->userForce));
    EXPECT_EQ(player->m_grappleFlags & 0xC000u, 0u);
    PSCAF_Rope_HangBlend(agent);
    EXPECT_FLOAT_EQ(body->blendParams[0], 0.4f);
    EXPECT_FLOAT_EQ(body->blendParams[1], -0.6f);
    body->blendParams[0] = 0.0f;
    PSCAF_Rope_SwingAnim(agent);
    EXPECT_FLOAT_EQ(body->blendParams[0], 0.4f);
}

TEST_F(RopeStates, TheSwingLatchesOncePerSideUntilBackInsideTheReleaseAngle) {
    // The swing plane is the y-z plane; the player swings out along y.
    swing->swingLimit = 30.0f;
    swing->latchReleaseAngle = 10.0f;
    swing->limitPushBack = 2.0f;
    player->m_swingPlane.valid = 1;
    player->m_swingPlane.normal = qel::Vector4(1.0f, 0.0f, 0.0f, 0.0f);
    struct Frame {
        float y;              // the user body's y under the anchor 500 up
        uint32_t latched;     // the latch bits after the frame
        bool pushed;          // pushed back this frame
    } frames[] = {
        {400.0f, 0x8000u, true},    // 38.7 degrees: latched, pushed back
        {450.0f, 0x8000u, false},   // still out: no second latch or push
        {200.0f, 0x8000u, false},   // 21.8: inside the limit, outside the release
        {50.0f, 0u, false},         // 5.7: released
        {400.0f, 0x8000u, true},    // out again: latches again
        {0.0f, 0u, false},          // through the middle
        {-400.0f, 0x4000u, true},   // the other side latches on its own
    };
    for (const Frame& f : frames) {
        // The stick leans toward the anchor's side of the swing.
        player->m_ropeStick = qel::Vector4(0.0f, f.y > 0.0f ? -20.0f : 20.0f, 0.0f, 0.0f);
        userBody->SetPosition(Vector3(0.0f, f.y, 0.0f));
        userBody->userForce = Vector3();
        PSCAF_Rope_Swing(agent);
        EXPECT_EQ(player->m_grappleFlags & 0xC000u, f.latched) << f.y;
        EXPECT_EQ(!qel::Vector3IsZero(userBody->userForce), f.pushed) << f.y;
        if (f.pushed) {
            EXPECT_FLOAT_EQ(userBody->userForce.y, -2.0f * player->m_ropeStick.y) << f.y;
        }
    }
    PSCAF_Rope_EndSwing(agent);
    EXPECT_EQ(player->m_grappleFlags, 0u);
}

TEST_F(RopeStates, TheStickClimbsTheRopeOnlyWithPropertyTwoZeroEight) {
    swing->climbCone = 30.0f;
    swing->climbRates[0] = 2.0f;
    swing->climbRates[1] = 3.0f;
    swing->swingLimit = 80.0f;
    swing->stickDeadZone = 5.0f;
    player->m_swingPlane.valid = 1;
    player->m_swingPlane.normal = qel::Vector4(1.0f, 0.0f, 0.0f, 0.0f);
    instance->rotation.z = 0.0f;   // facing -y
    struct Case {
        bool property;
        Vector3 stick;
        float rate;
        uint32_t bits;
    } cases[] = {
        {false, Vector3(0.0f, -10.0f, 0.0f), 0.0f, 0u},   // no property: never climbs
        {true, Vector3(0.0f, -10.0f, 0.0f), 20.0f, 1u},   // along the facing: up
        {true, Vector3(0.0f, 10.0f, 0.0f), -30.0f, 2u},   // against it: down
        {true, Vector3(10.0f, 0.0f, 0.0f), 0.0f, 0u},     // across: outside the cone
        {true, Vector3(0.0f, -4.0f, 0.0f), 0.0f, 0u},     // inside the dead zone: no input
        {true, Vector3(0.0f, -6.0f, 0.0f), 12.0f, 1u},    // just past it
    };
    for (const Case& c : cases) {
        Bool(208, c.property);
        rope.climbRate = 0.0f;
        player->m_grappleFlags = 0;
        player->m_ropeStick = qel::Vector4(c.stick.x, c.stick.y, c.stick.z, 0.0f);
        PSCAF_Rope_Swing(agent);
        EXPECT_NEAR(rope.climbRate, c.rate, 1e-4f) << c.stick.y;
        EXPECT_EQ(player->m_grappleFlags & 3u, c.bits) << c.stick.y;
    }
    PSCAF_Rope_EndSwing(agent);
    EXPECT_FLOAT_EQ(rope.climbRate, 0.0f);
}

TEST_F(RopeStates, TheRopeBlendsAndRatesKeepToTheirRangesWithZeroWidths) {
    // The stick's play speed over the stick speed range; a range of no
    // width gives the lower rate.
    data->ropeStickPlayRates[0] = 0.5f;
    data->ropeStickPlayRates[1] = 1.5f;
    swing->stickSpeeds[0] = 0.0f;
    swing->stickSpeeds[1] = 40.0f;
    player->m_ropeStick = qel::Vector4(0.0f, 20.0f, 0.0f, 0.0f);
    PSCAF_Rope_StickRate(agent);
    EXPECT_FLOAT_EQ(body->GetPlaybackRate(), 1.0f);
    swing->stickSpeeds[1] = 0.0f;
    PSCAF_Rope_StickRate(agent);
    EXPECT_FLOAT_EQ(body->GetPlaybackRate(), 0.5f);
    PSCAF_ResetPlaybackRate(agent);
    EXPECT_FLOAT_EQ(body->GetPlaybackRate(), 1.0f);

    // The hang blend: the stick half-way to full along the facing's side.
    data->ropeBlendStep = 1.0f;
    instance->rotation.z = 0.0f;   // facing -y
    player->m_ropeStick = qel::Vector4(79.0125f * 0.5f, 0.0f, 0.0f, 0.0f);
    PSCAF_Rope_HangBlend(agent);
    EXPECT_NEAR(std::fabs(body->blendParams[0]), 0.5f, 1e-5f);
    EXPECT_NEAR(body->blendParams[1], 0.0f, 1e-5f);
    player->m_ropeStick = qel::Vector4(0.0f, -200.0f, 0.0f, 0.0f);
    data->ropeBlendStep = 0.2f;
    body->blendParams[0] = body->blendParams[1] = 0.0f;
    PSCAF_Rope_HangBlend(agent);
    EXPECT_NEAR(body->blendParams[1], 0.2f, 1e-5f) << "toward 1 by the step";

    // The climb blend without a reference speed: q = 0, the lower rate.
    Body* end = MakeBody(Vector3(0.0f, 0.0f, 300.0f), 1.0f);
    end->SetLinearVelocity(Vector3(0.0f, 0.0f, 50.0f));
    rope.endBody = end;
    swing->climbAngleLimit = 45.0f;
    data->ropeClimbBlendStep = 2.0f;
    data->ropeClimbPlayRates[0] = 0.8f;
    data->ropeClimbPlayRates[1] = 1.6f;
    PSCAF_Rope_ClimbAnim(agent);
    EXPECT_FLOAT_EQ(body->blendParams[0], -1.0f) << "the end straight above: past the limit";
    EXPECT_FLOAT_EQ(body->blendParams[1], 1.0f);
    EXPECT_FLOAT_EQ(body->GetPlaybackRate(), 0.8f);
    data->ropeClimbReferenceSpeed = 100.0f;
    PSCAF_Rope_ClimbAnim(agent);
    EXPECT_FLOAT_EQ(body->blendParams[1], 0.5f);
    EXPECT_FLOAT_EQ(body->GetPlaybackRate(), 1.2f);
    rope.endBody = nullptr;
}

TEST_F(RopeStates, PushingOffTurnsTheUserBodyAwayFromTheFacing) {
    data->ropePushOffImpulse = 30.0f;
    instance->rotation.z = 0.0f;   // facing -y
    PSCAF_Rope_PushOff(agent);
    EXPECT_NEAR(userBody->GetLinearVelocity().y, 30.0f / 2.0f, 1e-4f);
    // The end of the reel frees the user body.
    PSCAF_Rope_EndReel(agent);
    EXPECT_EQ(rope.m_userBody, nullptr);
    EXPECT_FALSE(world->IsLiveBody(userBody));
    EXPECT_EQ(Count(266), 1);
    PSCAF_Rope_Fire(upper);
    ASSERT_GE(g_posted.size(), 2u);
    EXPECT_EQ(g_posted[g_posted.size() - 2].message, 272);
    EXPECT_EQ(g_posted.back().message, 261);
    EXPECT_EQ(g_posted.back().to, &item);
    userBody = nullptr;
}

TEST_F(RopeStates, ThePumpPushesAcrossTheRopeByItsLengthBandAndTheBrakeWaitsForItsFrames) {
    Bool(209, true);
    player->m_swingPlane.valid = 1;
    player->m_swingPlane.normal = qel::Vector4(1.0f, 0.0f, 0.0f, 0.0f);
    data->ropeLengthBands[0] = 300.0f;
    data->ropeLengthBands[1] = 600.0f;
    const float forces[6] = {1.0f, 2.0f, 10.0f, 40.0f, 100.0f, 200.0f};
    std::copy(forces, forces + 6, swing->pumpForces);
    player->m_ropeStick = qel::Vector4(0.0f, 20.0f, 0.0f, 0.0f);   // across the plane, negative side
    struct Case {
        float length, ropeLength, factor;
    } cases[] = {
        {150.0f, 1000.0f, 1.5f},    // half-way through the first band
        {500.0f, 1000.0f, 30.0f},   // two thirds through the second
        {800.0f, 1000.0f, 150.0f},  // half-way from the second break to the rope's length
        {800.0f, 600.0f, 100.0f},   // a last band of no width: its first force
    };
    for (const Case& c : cases) {
        anchorBody->SetPosition(Vector3(0.0f, 0.0f, c.length));
        rope.m_totalLength = c.ropeLength;
        userBody->userForce = Vector3();
        PSCAF_Rope_Swing(agent);
        // Along the rope x the facing (-y): -x for the negative pump.
        EXPECT_NEAR(userBody->userForce.x, -2.0f * c.factor, 1e-3f) << c.length;
        EXPECT_EQ(player->m_grappleFlags & 0x180u, 0x100u) << c.length;
    }
    Bool(209, false);
    userBody->userForce = Vector3();
    PSCAF_Rope_Swing(agent);
    EXPECT_TRUE(qel::Vector3IsZero(userBody->userForce)) << "property 209 false: no pump";

    // Without input (inside the dead zone) the brake waits its frames, then
    // pushes against the stick while it agrees with the swing.
    anchorBody->SetPosition(Vector3(0.0f, 0.0f, 500.0f));
    userBody->SetPosition(Vector3(0.0f, 100.0f, 0.0f));
    swing->stickDeadZone = 1.0f;
    swing->brakeFrames = 2;
    swing->brakeForce = 10.0f;
    player->m_ropeStick = qel::Vector4(0.0f, -0.5f, 0.0f, 0.0f);
    player->m_swingBrakeFrames = 0;
    for (int frame = 1; frame <= 3; ++frame) {
        userBody->userForce = Vector3();
        userBody->SetLinearDamping(0.0f);
        PSCAF_Rope_Swing(agent);
        EXPECT_FLOAT_EQ(userBody->userForce.y, frame < 3 ? 0.0f : 5.0f) << frame;
        EXPECT_FLOAT_EQ(userBody->GetLinearDamping(), frame < 3 ? 0.0f : 0.02f) << frame;
    }
    player->m_grappleFlags |= 0x10000u;   // hold: no brake
    userBody->userForce = Vector3();
    PSCAF_Rope_Swing(agent);
    EXPECT_TRUE(qel::Vector3IsZero(userBody->userForce));
}

TEST_F(RopeStates, TheTurnTowardTheSwingPlaneTakesItsNewYawWithinItsBound) {
    // The plane's normal reversed (the plane is set): the player turns to +y.
    player->m_swingPlane.valid = 1;
    player->m_swingPlane.normal = qel::Vector4(0.0f, -1.0f, 0.0f, 0.0f);
    const float yaw = qel::Vector3ToYaw(Vector3(0.0f, 1.0f, 0.0f));
    PSCAF_Rope_BeginTurn(agent);
    EXPECT_EQ(player->moveMode, kMoveModeTurnInPlace);
    EXPECT_FLOAT_EQ(agent->motion.targetHeading, yaw);
    struct Case {
        float speed, angle, delta, speedAfter, angleAfter;
    } cases[] = {
        {100.0f, 1.0f, 0.5f, 150.0f, 1.5f},
        {400.0f, 0.5f, 0.5f, 456.8889f, 1.0f},   // the bound: speed + 56.8889
        {100.0f, 1.0f, 0.05f, 100.0f, 1.0f},     // too small a change
        {100.0f, 1.0f, 1.6f, 100.0f, 1.0f},      // a quarter turn or more
        {100.0f, 1.0f, -0.5f, 100.0f, 1.0f},     // against a positive turn: a whole turn more
        {100.0f, -1.0f, -0.5f, 150.0f, -1.5f},
    };
    for (const Case& c : cases) {
        player->targetSpeed = c.speed;
        player->turnTargetAngle = c.angle;
        agent->motion.targetHeading = yaw - c.delta;
        PSCAF_Rope_Turn(agent);
        EXPECT_NEAR(player->targetSpeed, c.speedAfter, 1e-3f) << c.delta;
        EXPECT_NEAR(player->turnTargetAngle, c.angleAfter, 1e-5f) << c.delta;
    }
    // The published steering vector leans toward the plane's way.
    EXPECT_GT(g_scSteeringVector.y * std::cos(instance->rotation.z), 0.0f);
    // No plane direction: no turn.
    player->m_swingPlane.normal = qel::Vector4();
    player->turnTargetAngle = 1.0f;
    agent->motion.targetHeading = yaw - 0.5f;
    PSCAF_Rope_Turn(agent);
    EXPECT_FLOAT_EQ(player->turnTargetAngle, 1.0f);
}

TEST_F(RopeStates, RecallingTheRopeAsksItsOwnersItemForTheHolsterAnimation) {
    ItemRecord record;
    record.drawAnim = 4;
    record.holsterAnim = 9;
    g_grappleAnswers.record = &record;
    item.parent = instance;
    std::vector<ItemAnimRequestData> requests;
    auto recall = [&](Agent* a) {
        g_posted.clear();
        PSCAF_Rope_Recall(a);
        requests.clear();
        for (const Posted& p : g_posted)
            if (p.message == kItemMessageAnimRequest && p.to == &item && p.data != 0)
                requests.push_back(*reinterpret_cast<const ItemAnimRequestData*>(p.data));
        return g_posted.size();
    };
    ASSERT_EQ(recall(upper), 1u);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].flags[0], 0);
    EXPECT_EQ(requests[0].flags[1], 0);
    EXPECT_EQ(requests[0].flags[2], 0) << "played out";
    EXPECT_EQ(requests[0].owner, instance);
    EXPECT_EQ(requests[0].anim, 9);
    // A rope born to another player, one without its record and a replica's
    // rope are left alone.
    Instance other;
    item.parent = &other;
    EXPECT_EQ(recall(upper), 0u);
    item.parent = instance;
    g_grappleAnswers.record = nullptr;
    EXPECT_EQ(recall(upper), 0u);
    g_grappleAnswers.record = &record;
    PartnerDrives();
    EXPECT_EQ(recall(upper), 0u);
    item.parent = nullptr;
    g_grappleAnswers.record = nullptr;
}

TEST_F(RopeStates, TheTurnToTheSwingPlaneSpreadsOverTheWholeTurnAnimation) {
    // Ten frames of 100, half played: the whole duration less two frames
    // gives 8, what is left less two only 3.
    AnimationData anim{};
    anim.keyCount = 10;
    anim.frameTime = 100;
    body->GetTrack(0)->animation = &anim;
    body->GetTrack(0)->time = 500.0f;
    player->m_swingPlane.valid = 1;
    player->m_swingPlane.normal = qel::Vector4(0.0f, -1.0f, 0.0f, 0.0f);   // turns the player to +y
    instance->rotation = Vector3(0.0f, 0.0f, qel::Vector3ToYaw(Vector3(0.0f, 1.0f, 0.0f)) - 1.5707964f);
    PSCAF_Rope_BeginTurn(agent);
    EXPECT_NEAR(player->turnTargetAngle, 1.5707964f, 1e-5f);
    EXPECT_NEAR(player->targetSpeed, 1024.0f / 8.0f, 1e-2f) << "a quarter turn over 8 frames";
    // Without property 195 the turn takes the shortest time.
    Bool(195, false);
    PSCAF_Rope_BeginTurn(agent);
    EXPECT_NEAR(player->targetSpeed, 1024.0f, 1e-2f);
    body->GetTrack(0)->animation = nullptr;
}

TEST_F(RopeStates, LettingTheRopeGoClearsTheSwingAndTellsTheRope) {
    player->m_grappleFlags = 0x8001u;
    player->m_swingCounter = 3;
    player->m_swingStickClass = 4;
    player->m_hangActive = 1;
    player->m_ropeLandingHit.found = 1;
    PSCAF_Rope_Release(upper);
    EXPECT_EQ(player->m_grappleFlags, 0u);
    EXPECT_EQ(player->m_swingCounter, 0);
    EXPECT_EQ(player->m_swingStickClass, 0);
    EXPECT_EQ(player->m_hangActive, 0);
    EXPECT_EQ(player->m_ropeLandingHit.found, 0);
    EXPECT_EQ(Count(269), 1) << "the rope not yet checked";
    EXPECT_EQ(Count(263), 1);
    EXPECT_EQ(Count(274), 1);
    rope.flags |= 0x2u;
    player->m_keepHanging = 1;
    PSCAF_Rope_Release(upper);
    EXPECT_EQ(Count(269), 1);
    EXPECT_EQ(Count(274), 1);
    rope.flags = 0;
    // The grapple in use (list 2) is let go with the rope; other gear stays.
    ASSERT_NE(player->m_inventory, nullptr);
    player->m_inventory->inUseList = 1;
    PSCAF_Rope_Release(upper);
    EXPECT_EQ(player->m_inventory->inUseList, 1);
    player->m_inventory->inUseList = 2;
    PSCAF_Rope_Release(upper);
    EXPECT_EQ(player->m_inventory->inUseList, -1);
    // The turn to the stick takes its yaw; no stick keeps it.
    player->m_ropeStick = qel::Vector4(0.0f, 5.0f, 0.0f, 0.0f);
    instance->rotation = Vector3(0.2f, 0.1f, 0.0f);
    PSCAF_TurnToStick(agent);
    EXPECT_FLOAT_EQ(instance->rotation.z, qel::Vector3ToYaw(Vector3(0.0f, 5.0f, 0.0f)));
    EXPECT_FLOAT_EQ(instance->rotation.x, 0.0f);
    player->m_ropeStick = qel::Vector4();
    PSCAF_TurnToStick(agent);
    EXPECT_FLOAT_EQ(instance->rotation.z, qel::Vector3ToYaw(Vector3(0.0f, 5.0f, 0.0f)));
}

}  // namespace
