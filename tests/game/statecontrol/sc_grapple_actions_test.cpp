// The rope activities: the tug, the wall plant and run, the hang, the swing,
// the reels, the rappel and the release, and the grapple's aim.
#include "game/statecontrol/sc_grapple_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "anim/anim_component.h"
#include "anim/animation_data.h"
#include "core/math/scalar.h"
#include "datagen/animation_writer.h"
#include "game/gear/aim_pose_model.h"
#include "game/statecontrol/sc_grapple_actions.h"
#include "game/statecontrol/sc_grapple_animation.h"
#include "game/statecontrol/sc_grapple_common.h"
#include "physics/physics_proxy.h"
#include "game/player/player_accessors.h"

namespace {

TEST_F(RopeActions, TheTugEasesFromTheStartForceToTheEndForceAndKeepsIt) {
    rope.m_userBody = nullptr;
    tuning->tugForceStart = 100.0f;
    tuning->tugForceEnd = 20.0f;
    tuning->tugFrames = 4;
    tuning->userBodyMass = 5.0f;
    instance->position = Vector3(0.0f, 0.0f, 40.0f);
    player->m_tugFrames = player->m_tugFrames2 = 9;
    PSCAF_A_Grapple_TugStart(agent);
    ASSERT_NE(rope.m_userBody, nullptr) << "the user body is made";
    EXPECT_TRUE(world->IsLiveBody(rope.m_userBody));
    EXPECT_FLOAT_EQ(rope.m_userBody->GetMass(), 5.0f);
    EXPECT_FLOAT_EQ(rope.m_userBody->GetPosition().z, 40.0f);
    EXPECT_EQ(player->m_tugFrames, 0);
    EXPECT_EQ(player->m_tugFrames2, 0);
    EXPECT_EQ(Count(265), 1);
    const Body* made = rope.m_userBody;
    PSCAF_A_Grapple_TugStart(agent);
    EXPECT_EQ(rope.m_userBody, made) << "a second start keeps the body";

    // Frames 0..4 ease 100 -> 20; past the tug's frames the end force holds
    // and the counter goes on.
    const float expected[] = {100.0f, 88.28427f, 60.0f, 31.71573f, 20.0f, 20.0f, 20.0f};
    for (int i = 0; i < 7; ++i) {
        ClearForces();
        PSCAF_P_Grapple_Tug(agent);
        EXPECT_NEAR(AnchorPull(), expected[i], 1e-3f) << "frame " << i;
        EXPECT_LT(anchorBody->userForce.z, 0.0f) << "toward the player, below it";
    }
    EXPECT_EQ(player->m_tugFrames, 7);
    EXPECT_EQ(player->m_grappleFlags & 0x400u, 0u);

    // A tug of no frames pulls with the end force at once (no division).
    tuning->tugFrames = 0;
    player->m_tugFrames = 0;
    ClearForces();
    PSCAF_P_Grapple_Tug(agent);
    EXPECT_NEAR(AnchorPull(), 20.0f, 1e-4f);

    // Nothing to pull: the tug failed.
    rope.anchorBody = nullptr;
    PSCAF_P_Grapple_Tug(agent);
    EXPECT_EQ(player->m_grappleFlags & 0x400u, 0x400u);
}

// The body the player stands on is pulled from the player toward the rope
// while the hooked one is pulled toward the player.
TEST_F(RopeActions, TheTugPullsWhatThePlayerStandsOnTowardTheAnchor) {
    tuning->tugForceStart = tuning->tugForceEnd = 50.0f;
    tuning->tugFrames = 1;
    Instance platform;
    platform.serial = 4102;
    Body* under = MakeBody(Vector3(0.0f, 0.0f, -20.0f), 10.0f);
    platform.rigidBody = under;
    player->ridden.Set(&platform);
    PSCAF_P_Grapple_Tug(agent);
    EXPECT_NEAR(qel::Vector3Length(under->userForce), 50.0f, 1e-3f);
    EXPECT_GT(under->userForce.z, 0.0f) << "up the rope, toward the anchor";
    EXPECT_LT(anchorBody->userForce.z, 0.0f);
    player->ridden.Set(nullptr);
}

// A single-bone animation walking 30 forward over three keys.
struct RootWalk {
    RootWalk() {
        datagen::AnimationSpec spec;
        spec.keyCount = 3;
        spec.bones.resize(1);
        spec.bones[0].channels[7] = datagen::AnimChannelSpec{0, {-10.0f, -20.0f, -30.0f}, {}};
        const datagen::Bytes bytes = datagen::BuildAnimationData(spec);
        storage.resize((bytes.size() + 15) / 16);
        std::memcpy(storage.data(), bytes.data(), bytes.size());
    }
    AnimationData* Data() { return reinterpret_cast<AnimationData*>(storage.data()); }
    struct alignas(16) Block {
        uint8_t bytes[16];
    };
    std::vector<Block> storage;
};

// The wall plant's target is where the state's animation walks the player,
// turned onto the wall; the wall run aligns the root, over the animation, to
// the point off the wall by the animation's reach and the pad, and hands the
// stored run blend to the processor once.
TEST_F(RopeActions, TheWallPlantAndRunTakeTheirAnimationsRootMotion) {
    instance->anim = AnimComponent::Create(1, instance);
    AnimProcessor* processor = agent->Processor();
    ASSERT_NE(processor, nullptr);
    RootWalk walk;
    processor->GetTrack(0)->animation = walk.Data();
    ASSERT_EQ(processor->GetCurrentAnimData(), walk.Data());

    instance->position = Vector3(100.0f, 0.0f, 50.0f);
    player->m_grappleContact.found = 1;
    player->m_grappleContact.normal = qel::Vector4(1.0f, 0.0f, 0.0f, 0.0f);   // the wall faces +x
    PSCAF_A_Grapple_WallPlant(agent);
    EXPECT_NEAR(player->m_wallPlantTarget[0].x, 70.0f, 1e-3f) << "30 into the wall";
    EXPECT_NEAR(player->m_wallPlantTarget[0].y, 0.0f, 1e-3f);
    EXPECT_NEAR(player->m_wallPlantTarget[0].z, 50.0f, 1e-3f);
    EXPECT_FLOAT_EQ(player->m_wallPlantTarget[1].x, -1.0f);

    GrappleContact& wall = player->m_grappleContactAlt;
    wall.found = 1;
    wall.point = qel::Vector4(0.0f, 5.0f, 0.0f, 0.0f);
    wall.normal = qel::Vector4(1.0f, 0.0f, 0.0f, 0.0f);
    player->m_wallRunBlend = 0.4f;
    PSCAF_A_Grapple_WallRunStart(agent);
    EXPECT_EQ(processor->alignmentMode, 2);
    EXPECT_NEAR(processor->alignmentTargetTranslation.x, 30.0f + 15.8025f, 1e-3f);
    EXPECT_NEAR(processor->alignmentTargetTranslation.y, 5.0f, 1e-3f);
    EXPECT_NEAR(processor->alignmentTargetTranslation.z, 50.0f, 1e-3f) << "at the player's height";
    EXPECT_FLOAT_EQ(processor->alignmentTargetTime, walk.Data()->Duration());
    EXPECT_FLOAT_EQ(processor->blendParams[0], 0.4f);
    EXPECT_EQ(player->m_wallRunBlend, 0.0f);
    EXPECT_NEAR(PLAYER_Forward(instance).x, -1.0f, 1e-4f) << "facing the wall";

    // Nothing playing: the pad alone.
    processor->GetTrack(0)->animation = nullptr;
    PSCAF_A_Grapple_WallRunStart(agent);
    EXPECT_EQ(processor->blendParams[0], 0.0f) << "the blend was handed over once";
    AnimComponent::Destroy(instance->anim);
    instance->anim = nullptr;
}

TEST_F(RopeActions, TheHangHoldsTheBodyAgainstGravityAsPropertyTwoTwentyAsks) {
    tuning->hangGravityFactor = 1.0f;
    // Property 220: the lift cancels the world's gravity exactly.
    Bool(220, true);
    PSCAF_P_Grapple_Hang(agent);
    EXPECT_FLOAT_EQ(userBody->userForce.z, 3.0f * 2.0f);
    EXPECT_FLOAT_EQ(AnchorPull(), 2.0f) << "the hooked object is pulled with the body's mass";
    Step(1);
    EXPECT_NEAR(userBody->GetPosition().z, 0.0f, 1e-4f);
    EXPECT_NEAR(userBody->GetLinearVelocity().z, 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(instance->position.z, 0.0f) << "the player follows the body";

    // Without it the hang leaves one unit of gravity: the body sinks.
    Bool(220, false);
    PSCAF_P_Grapple_Hang(agent);
    EXPECT_FLOAT_EQ(userBody->userForce.z, (3.0f - 1.0f) * 2.0f);
    Step(1);
    EXPECT_LT(userBody->GetLinearVelocity().z, -0.5f);
}

TEST_F(RopeActions, AWallContactSurvivesFourMissedSupportProbesAndIsCopiedWhenFound) {
    player->m_grappleContact.found = 1;
    player->m_grappleContact.count = 0;
    player->m_grappleContact.normal = qel::Vector4(-1.0f, 0.0f, 0.0f, 0.0f);
    for (int miss = 1; miss <= 4; ++miss) {
        PSCAF_P_Grapple_Hang(agent);
        EXPECT_EQ(player->m_grappleContact.found, 1) << "miss " << miss;
        EXPECT_EQ(player->m_grappleContact.count, miss);
    }
    PSCAF_P_Grapple_Hang(agent);
    EXPECT_EQ(player->m_grappleContact.found, 0) << "the fifth miss drops it";

    // A wall within reach along the last normal's reverse: both records take it.
    WallFacingMinusX(60.0f);
    Place();
    player->m_grappleContact.found = 1;
    player->m_grappleContact.count = 3;
    PSCAF_P_Grapple_Hang(agent);
    EXPECT_EQ(player->m_grappleContact.found, 1);
    EXPECT_EQ(player->m_grappleContact.count, 0);
    EXPECT_FLOAT_EQ(player->m_grappleContact.point.x, 60.0f);
    EXPECT_EQ(player->m_grappleContactAlt.found, 1);
    EXPECT_FLOAT_EQ(player->m_grappleContactAlt.normal.x, -1.0f);
}

TEST_F(RopeActions, TheHangTurnsThePlayerAtMostItsRatePerFrame) {
    // Facing the wall (normal -x): the target yaw is a quarter turn away, the
    // wall rate is 24 degrees a frame.
    WallFacingMinusX(60.0f);
    Place();
    player->m_grappleContact.found = 1;
    player->m_grappleContact.normal = qel::Vector4(-1.0f, 0.0f, 0.0f, 0.0f);
    instance->rotation = Vector3(0.0f, 0.0f, 0.0f);
    PSCAF_P_Grapple_Hang(agent);
    EXPECT_NEAR(std::fabs(qel::AngleWrapPi(instance->rotation.z)), 0.41887903f, 1e-4f);
    EXPECT_NEAR(rope.m_userYaw, qel::AngleWrapTwoPi(instance->rotation.z + 3.1415927f), 1e-4f);
    // Free hang: 12 degrees a frame, pitch and roll stay within 50 degrees.
    player->m_grappleContact.found = 0;
    player->m_grappleBelowWall.found = 0;
    world->ClearMeshGroup(0);
    userBody->SetPosition(Vector3(400.0f, 0.0f, 0.0f));   // the rope leans 38.7 degrees
    rope.m_userYaw = 0.0f;
    instance->rotation = Vector3(0.0f, 0.0f, 1.0f);
    for (int i = 0; i < 40; ++i) PLAYER_GrappleAlignHang(instance, player);
    EXPECT_LE(std::fabs(instance->rotation.x), 0.87266463f + 1e-4f);
    EXPECT_LE(std::fabs(instance->rotation.y), 0.87266463f + 1e-4f);
    // Hanging straight down with the player already at the rope's yaw: no
    // turn, no tilt.
    userBody->SetPosition(Vector3(0.0f, 0.0f, 0.0f));
    for (float yaw : {0.5f, 2.0f, 4.0f}) {
        rope.m_userYaw = yaw;
        instance->rotation = Vector3(0.0f, 0.0f, yaw);
        PLAYER_GrappleAlignHang(instance, player);
        EXPECT_NEAR(qel::AngleWrapPi(instance->rotation.z - yaw), 0.0f, 1e-4f) << yaw;
        EXPECT_NEAR(instance->rotation.x, 0.0f, 1e-4f) << yaw;
        EXPECT_NEAR(instance->rotation.y, 0.0f, 1e-4f) << yaw;
    }
    instance->rotation = Vector3(0.0f, 0.0f, 1.0f);
    const float before = instance->rotation.z;
    rope.m_userYaw = 3.0f;
    PLAYER_GrappleAlignHang(instance, player);
    EXPECT_LE(std::fabs(qel::AngleWrapPi(instance->rotation.z - before)), 0.20943952f + 1e-4f);
}

TEST_F(RopeActions, TheSwingStartsAtTheEntryCapAndLaterFramesCapAtTheSwingCap) {
    tuning->swingEntrySpeedCap = 50.0f;
    tuning->swingSpeedCap = 80.0f;
    userBody->SetPosition(Vector3(300.0f, 0.0f, 100.0f));
    player->m_grappleContact.found = player->m_grappleContactAlt.found = 1;
    player->m_grappleContact.count = 3;
    player->m_swingInputState = 255;
    rope.m_reelSpeed = 7.0f;
    player->m_swingVelocity = qel::Vector4(0.0f, 200.0f, 0.0f, 0.0f);
    PSCAF_A_Grapple_Swing(agent);
    EXPECT_EQ(player->m_grappleFlags, 0x10800u);
    EXPECT_EQ(player->m_grappleContact.found, 0);
    EXPECT_EQ(player->m_grappleContact.count, 0);
    EXPECT_EQ(player->m_grappleContactAlt.found, 0);
    EXPECT_EQ(player->m_swingInputState, 0);
    EXPECT_FLOAT_EQ(rope.m_reelSpeed, 0.0f);
    EXPECT_NEAR(player->m_swingHorizDist, std::sqrt(300.0f * 300.0f + 400.0f * 400.0f), 1e-2f);
    EXPECT_NEAR(qel::Vector3Length(userBody->GetLinearVelocity()), 50.0f, 1e-3f);
    EXPECT_NEAR(userBody->GetLinearVelocity().y, 50.0f, 1e-3f);

    // A slower start keeps its speed.
    player->m_swingVelocity = qel::Vector4(0.0f, 30.0f, 0.0f, 0.0f);
    PSCAF_A_Grapple_Swing(agent);
    EXPECT_NEAR(userBody->GetLinearVelocity().y, 30.0f, 1e-4f);

    // A swing frame: faster than the swing cap is slowed to it; the player
    // closes in (horizontal 300 < 500), so 0x10000 is set.
    player->m_swingVelocity = qel::Vector4(0.0f, 120.0f, 0.0f, 0.0f);
    PSCAF_P_Grapple_Swing(agent);
    EXPECT_NEAR(userBody->GetLinearVelocity().y, 80.0f, 1e-3f);
    EXPECT_EQ(player->m_grappleFlags & 0x10000u, 0x10000u);
    EXPECT_FLOAT_EQ(player->m_swingHorizDist, 300.0f);
    // Not closing in: 0x10000 and 0x800 go.
    PSCAF_P_Grapple_Swing(agent);
    EXPECT_EQ(player->m_grappleFlags & (0x10000u | 0x800u), 0u);
    EXPECT_FLOAT_EQ(rope.m_turnRate, 0.0f);
    PSCAF_X_Grapple_Swing(agent);
    EXPECT_FLOAT_EQ(rope.m_reelSpeed, 0.0f);
}

TEST_F(RopeActions, PastTheOuterAngleTheSwingIsDampedOutwardAndTheReelWaits) {
    tuning->reelDelayAngle = 20;
    tuning->reelDelaySeconds = 1.5f;
    tuning->outerAngle = 30;
    tuning->outwardDamping = 0.5f;
    userBody->SetPosition(Vector3(-400.0f, 0.0f, 100.0f));   // 45 degrees out
    player->m_swingHorizDist = 100.0f;                          // moving away
    player->m_swingVelocity = qel::Vector4(10.0f, 0.0f, 0.0f, 0.0f);   // back toward the anchor's side
    PSCAF_P_Grapple_Swing(agent);
    EXPECT_EQ(rope.m_reelStartTick, 1000u + 1500u);
    EXPECT_EQ(player->m_grappleFlags & 0x2000u, 0x2000u);
    EXPECT_FLOAT_EQ(userBody->userForce.x, -5.0f);
    // Hanging nearly straight: no delay, no damping.
    ClearForces();
    userBody->SetPosition(Vector3(-10.0f, 0.0f, 0.0f));
    rope.m_reelStartTick = 0;
    PSCAF_P_Grapple_Swing(agent);
    EXPECT_EQ(rope.m_reelStartTick, 0u);
    EXPECT_EQ(player->m_grappleFlags & 0x2000u, 0u);
    EXPECT_FLOAT_EQ(userBody->userForce.x, 0.0f);
}

TEST_F(RopeActions, HoldingTheStickBackwardSetsTheBackwardStateOnce) {
    const float c = 0.5f;
    gGT.gameTimeMs = 100;
    PLAYER_TrackSwingInput(agent, -0.9f, 1.0f, c);
    EXPECT_EQ(player->m_swingInputState, 255);
    EXPECT_EQ(player->m_swingBackStart, 100u);
    gGT.gameTimeMs = 200;
    PLAYER_TrackSwingInput(agent, -0.9f, 1.0f, c);
    EXPECT_EQ(player->m_swingBackStart, 100u) << "a second frame does not move the start";
    // Forward: the backward state ends, the forward starts.
    gGT.gameTimeMs = 300;
    PLAYER_TrackSwingInput(agent, 0.9f, 1.0f, c);
    EXPECT_EQ(player->m_swingInputState, 1);
    EXPECT_EQ(player->m_swingBackEnd, 300u);
    EXPECT_EQ(player->m_swingForwardStart, 300u);
    // Inside the cone (|axial| = 1 - c is not past it), or no magnitude: none.
    gGT.gameTimeMs = 400;
    PLAYER_TrackSwingInput(agent, 0.5f, 1.0f, c);
    EXPECT_EQ(player->m_swingInputState, 0);
    EXPECT_EQ(player->m_swingForwardEnd, 400u);
    PLAYER_TrackSwingInput(agent, -1.0f, 0.0f, c);
    EXPECT_EQ(player->m_swingInputState, 0);
    EXPECT_EQ(player->m_swingBackStart, 100u);
}

TEST_F(RopeActions, TheSwingReelsOnlyWithPropertyTwoZeroEightAndAStickPastTheDeadZone) {
    tuning->rappelConeAngle = 30;
    tuning->swingConeAngle = 30;
    tuning->rappelSpeedIn = 4.0f;
    tuning->rappelSpeedOut = 6.0f;
    tuning->stickDeadZone = 0.3f;
    userBody->SetPosition(Vector3(0.0f, 0.0f, 0.0f));
    struct Case {
        bool property;
        float magnitude, screenY;
        float reel;
        uint32_t bits;
    } cases[] = {
        {false, 1.0f, 1.0f, 0.0f, 0},     // no property: never
        {false, 1.0f, -1.0f, 0.0f, 0},
        {true, 1.0f, 1.0f, 4.0f, 1},      // stick up: in
        {true, 1.0f, -1.0f, -6.0f, 2},    // stick down: out
        {true, 0.25f, 1.0f, 0.0f, 0},     // below the dead zone: no input
        {true, 0.3f, 1.0f, 0.0f, 0},      // at it: none either
    };
    for (const Case& k : cases) {
        Bool(208, k.property);
        player->m_grappleFlags = 0x3;
        rope.m_reelSpeed = 9.0f;
        Stick(0.0f, k.magnitude, k.screenY);   // along the facing
        PSCAF_P_Grapple_Swing(agent);
        EXPECT_NEAR(rope.m_reelSpeed, k.reel, 1e-4f) << k.property << " " << k.magnitude << " " << k.screenY;
        EXPECT_EQ(player->m_grappleFlags & 0x3u, k.bits) << k.property << " " << k.magnitude;
    }
}

TEST_F(RopeActions, TheTimedReelPullsInForItsFramesAndTheExitStopsIt) {
    tuning->reelFrames = 2;
    tuning->reelSpeed = 12.0f;
    player->m_reelFrames = 0;
    const float expected[] = {-12.0f, -12.0f, 0.0f, 0.0f};
    for (float e : expected) {
        PSCAF_P_Grapple_Reel(agent);
        EXPECT_FLOAT_EQ(rope.m_reelSpeed, e);
    }
    EXPECT_EQ(player->m_reelFrames, 4);
    rope.m_reelSpeed = 3.0f;
    PSCAF_X_Grapple_Reel(agent);
    EXPECT_FLOAT_EQ(rope.m_reelSpeed, 0.0f);
    // The damping pushes against the swing; its exit clears the state bits.
    tuning->dampingFactor = 0.25f;
    player->m_swingVelocity = qel::Vector4(8.0f, 0.0f, -4.0f, 0.0f);
    PSCAF_P_Grapple_Damp(agent);
    EXPECT_FLOAT_EQ(userBody->userForce.x, -2.0f);
    EXPECT_FLOAT_EQ(userBody->userForce.z, 1.0f);
    player->m_grappleFlags = 0xC001u;
    PSCAF_X_Grapple_Damp(agent);
    EXPECT_EQ(player->m_grappleFlags, 0x1u);
}

TEST_F(RopeActions, TheWallRappelStartsOncePerBodySetAlongTheWall) {
    tuning->wallRappelSpeedCap = 30.0f;
    player->m_grappleContact.found = 1;
    player->m_grappleContact.normal = qel::Vector4(-1.0f, 0.0f, 0.0f, 0.0f);
    userBody->SetPosition(Vector3(0.0f, -100.0f, 0.0f));
    player->m_swingVelocity = qel::Vector4(50.0f, 40.0f, 0.0f, 0.0f);
    player->m_grappleFlags = 0xFFu;
    player->m_grappleFlags2 = 7;
    rope.m_reelSpeed = 5.0f;
    rope.m_reelStartTick = 9;
    PSCAF_A_Grapple_WallRappelStart(agent);
    ASSERT_NE(rope.m_rappelBody, nullptr);
    EXPECT_NE(rope.m_rappelGeometry, nullptr);
    EXPECT_FLOAT_EQ(rope.m_rappelBody->GetPosition().y, -100.0f);
    // The velocity loses its part into the wall and is capped.
    EXPECT_NEAR(userBody->GetLinearVelocity().x, 0.0f, 1e-4f);
    EXPECT_NEAR(userBody->GetLinearVelocity().y, 30.0f, 1e-3f);
    EXPECT_EQ(player->m_grappleFlags, 0x1000u);
    EXPECT_EQ(player->m_grappleFlags2, 0u);
    EXPECT_FLOAT_EQ(rope.m_reelSpeed, 0.0f);
    EXPECT_EQ(rope.m_reelStartTick, 0u);
    // Anchor up, velocity +y, wall normal -x: (r x n') . v > 0 with n' = +x.
    // r = (0, 1, 5)/|.|, n' = (1, 0, 0): r x n' = (0, 5, -1)/|.|: side 2.
    EXPECT_EQ(player->m_swingSideCode, 2);
    player->m_swingVelocity = qel::Vector4(0.0f, -40.0f, 0.0f, 0.0f);
    // A second start while the set exists is refused with 269 / 15 to the item.
    Body* first = rope.m_rappelBody;
    PSCAF_A_Grapple_WallRappelStart(agent);
    EXPECT_EQ(rope.m_rappelBody, first);
    ASSERT_EQ(Count(269), 1);
    EXPECT_EQ(g_posted.back().to, &item);
    EXPECT_EQ(g_posted.back().data, 15u);
    EXPECT_EQ(player->m_swingSideCode, 1);

    // Placing turns the body to face along the direction with y up and stills it.
    rope.m_rappelBody->SetLinearVelocity(Vector3(5.0f, 5.0f, 5.0f));
    rope.PlaceWallRappelBody(Vector3(10.0f, 20.0f, 30.0f), Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(rope.m_rappelBody->GetPosition().x, 10.0f);
    EXPECT_FLOAT_EQ(qel::Vector3Length(rope.m_rappelBody->GetLinearVelocity()), 0.0f);
    const Vector3 z = rope.m_rappelBody->LocalToWorldVector(Vector3(0.0f, 0.0f, 1.0f));
    const Vector3 y = rope.m_rappelBody->LocalToWorldVector(Vector3(0.0f, 1.0f, 0.0f));
    EXPECT_NEAR(z.x, 1.0f, 1e-4f) << z.x << " " << z.y << " " << z.z;
    EXPECT_NEAR(y.z, 1.0f, 1e-4f) << y.x << " " << y.y << " " << y.z;
    // Released: the set is gone from the world and may start again.
    const int32_t bodies = world->GetBodyCount();
    rope.DestroyRappelBody();
    EXPECT_EQ(rope.m_rappelBody, nullptr);
    EXPECT_EQ(rope.m_rappelGeometry, nullptr);
    EXPECT_EQ(world->GetBodyCount(), bodies - 1);
    rope.DestroyRappelBody();   // twice is harmless
    PSCAF_A_Grapple_WallRappelStart(agent);
    EXPECT_NE(rope.m_rappelBody, nullptr);
    EXPECT_EQ(Count(269), 1);

    // Without bodies only the flags are set.
    rope.DestroyRappelBody();
    rope.m_userBody = nullptr;
    player->m_grappleFlags = 0x3u;
    PSCAF_A_Grapple_WallRappelStart(agent);
    EXPECT_EQ(rope.m_rappelBody, nullptr);
    EXPECT_EQ(player->m_grappleFlags, 0x1000u);
}

TEST_F(RopeActions, TheRopeCheckAndTheReleaseIntoFreeFall) {
    PSCAF_A_Grapple_CheckRope(agent);
    ASSERT_EQ(Count(269), 1);
    EXPECT_EQ(g_posted.back().to, instance);
    EXPECT_EQ(g_posted.back().data, 6u) << "no local network controller";
    InstanceNetworkController local;
    local.flags = InstanceNetworkController::kStateLocallyControlled;
    instance->netController = &local;
    PSCAF_A_Grapple_CheckRope(agent);
    EXPECT_EQ(g_posted.back().data, 7u);
    instance->netController = nullptr;
    rope.flags |= 0x2u;
    PSCAF_A_Grapple_CheckRope(agent);
    EXPECT_EQ(Count(269), 2) << "a checked rope posts nothing";

    player->m_swingVelocity = qel::Vector4(12.0f, -3.0f, 7.0f, 0.0f);
    player->velocitySpaceLocal = 0;
    PSCAF_A_Grapple_Release(agent);
    EXPECT_FLOAT_EQ(instance->motion[0], 12.0f);
    EXPECT_FLOAT_EQ(instance->motion[1], -3.0f);
    EXPECT_FLOAT_EQ(instance->motion[2], 7.0f);
    EXPECT_FLOAT_EQ(player->moveRequests[0].vector.z, -5.72443f);
    EXPECT_FLOAT_EQ(player->moveRequests[0].weight, 1.0f);
    EXPECT_EQ(player->velocitySpaceLocal, 1);
}

TEST_F(RopeActions, APartnerDrivenPlayerMovesNoRopeBodyAndOnlyMarksItsWallPlant) {
    PartnerDrives();
    tuning->tugFrames = 2;
    tuning->tugForceStart = tuning->tugForceEnd = 50.0f;
    tuning->swingEntrySpeedCap = 1.0f;
    Bool(220, true);
    player->m_swingVelocity = qel::Vector4(0.0f, 200.0f, 0.0f, 0.0f);
    player->m_grappleFlags = 0x7u;
    userBody->SetLinearVelocity(Vector3(0.0f, 9.0f, 0.0f));
    PSCAF_P_Grapple_Tug(agent);
    PSCAF_P_Grapple_Hang(agent);
    PSCAF_P_Grapple_Damp(agent);
    PSCAF_A_Grapple_Swing(agent);
    PSCAF_P_Grapple_Swing(agent);
    PSCAF_A_Grapple_WallRappelStart(agent);
    EXPECT_FLOAT_EQ(qel::Vector3Length(userBody->userForce), 0.0f);
    EXPECT_FLOAT_EQ(qel::Vector3Length(anchorBody->userForce), 0.0f);
    EXPECT_FLOAT_EQ(userBody->GetLinearVelocity().y, 9.0f);
    EXPECT_EQ(rope.m_rappelBody, nullptr);
    EXPECT_EQ(player->m_grappleFlags, 0x7u);
    PSCAF_A_Grapple_WallPlant(agent);
    EXPECT_EQ(player->m_wallPlantRemote, 1);
    PSCAF_X_Grapple_WallPlant(agent);
    EXPECT_EQ(player->m_wallPlantRemote, 0);
}

TEST_F(RopeActions, WithoutAnItemOrItsBodiesNothingMoves) {
    struct Setup {
        const char* what;
        bool item, hooked, userBody, anchorBody;
    } setups[] = {
        {"no item", false, false, true, true},
        {"nothing hooked", true, false, true, true},
        {"no user body", true, true, false, true},
    };
    tuning->tugForceStart = tuning->tugForceEnd = 50.0f;
    for (const Setup& s : setups) {
        Hold(s.item, s.hooked);
        rope.m_userBody = s.userBody ? userBody : nullptr;
        rope.anchorBody = s.anchorBody ? anchorBody : nullptr;
        ClearForces();
        userBody->SetLinearVelocity(Vector3(0.0f, 9.0f, 0.0f));
        player->m_swingVelocity = qel::Vector4(0.0f, 200.0f, 0.0f, 0.0f);
        PSCAF_P_Grapple_Hang(agent);
        PSCAF_P_Grapple_Swing(agent);
        PLAYER_GrappleAlignHang(instance, player);
        EXPECT_FLOAT_EQ(userBody->userForce.z, 0.0f) << s.what;
        EXPECT_FLOAT_EQ(qel::Vector3Length(anchorBody->userForce), 0.0f) << s.what;
        EXPECT_FLOAT_EQ(userBody->GetLinearVelocity().y, 9.0f) << s.what;
    }
}

// The aim pose model: every feature kind, the pair and triple terms in
// their order, and models whose data does not fit.
TEST(AimPoseModelTest, FeaturesAndTermsMultiplyTheCoefficients) {
    // Direction (3, 0, 4) normalises to (0.6, 0, 0.8).
    const Vector3 x(3.0f, 0.0f, 4.0f);
    struct Kind {
        uint8_t kind;
        float value;
    } kinds[] = {
        {0, 0.6f}, {1, 0.0f}, {2, 0.8f},
        {3, qel::AngleWrapPi(std::atan2(-0.0f, -0.6f) - 1.5707964f)},
        {4, qel::AngleWrapPi(std::atan2(-0.0f, -0.6f) - 1.5707964f)},
        {5, std::atan2(0.8f, 0.6f)}, {6, 0.5f},   // length 1 capped at 0.5
        {7, 0.0f}, {200, 0.0f},
    };
    for (const Kind& k : kinds) {
        AimPoseFeature f{k.kind, 2.0f};
        const float c[] = {0.25f, -1.0f, 1.0f, 3.0f};   // rows [1, f]
        AimPoseModel m;
        m.coefficients = c;
        m.rows = 2;
        m.featureCount = 1;
        m.list.features = &f;
        m.list.lengthCap = 0.5f;
        float out[2];
        ASSERT_TRUE(AimPoseModel::Evaluate(&m, x, out)) << int(k.kind);
        EXPECT_NEAR(out[0], 0.25f + 2.0f * k.value, 1e-5f) << int(k.kind);
        EXPECT_NEAR(out[1], -1.0f + 6.0f * k.value, 1e-5f) << int(k.kind);
    }
    // Two features, mode 2: rows 1, f1, f2, f1f1, f1f2, f2f2, f1f1f1, f1f1f2,
    // f1f2f2, f2f2f2 (10 rows); a coefficient of 1 in one row reads that term.
    const AimPoseFeature two[] = {{0, 1.0f}, {2, 1.0f}};
    const float f1 = 0.6f, f2 = 0.8f;
    const float terms[] = {1, f1, f2, f1 * f1, f1 * f2, f2 * f2, f1 * f1 * f1, f1 * f1 * f2, f1 * f2 * f2, f2 * f2 * f2};
    for (int row = 0; row < 10; ++row) {
        float c[20] = {};
        c[row * 2 + 1] = 1.0f;
        AimPoseModel m;
        m.coefficients = c;
        m.rows = 10;
        m.featureCount = 2;
        m.list.features = two;
        m.list.termMode = 2;
        float out[2];
        ASSERT_TRUE(AimPoseModel::Evaluate(&m, x, out));
        EXPECT_NEAR(out[1], terms[row], 1e-5f) << "row " << row;
        EXPECT_FLOAT_EQ(out[0], 0.0f);
        // Mode 1 stops after the pairs: the first six rows.
        m.list.termMode = 1;
        m.rows = 6;
        ASSERT_TRUE(AimPoseModel::Evaluate(&m, x, out));
        EXPECT_NEAR(out[1], row < 6 ? terms[row] : 0.0f, 1e-5f) << "mode 1 row " << row;
    }
    // A coefficient matrix shorter than the row, or no features: zero, no read past it.
    float c[4] = {1, 1, 1, 1};
    AimPoseModel shortModel;
    shortModel.coefficients = c;
    shortModel.rows = 2;
    shortModel.featureCount = 2;
    shortModel.list.features = two;
    float out[2] = {9.0f, 9.0f};
    EXPECT_FALSE(AimPoseModel::Evaluate(&shortModel, x, out));
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    shortModel.list.features = nullptr;
    shortModel.rows = 3;
    EXPECT_FALSE(AimPoseModel::Evaluate(&shortModel, x, out));
    EXPECT_FALSE(AimPoseModel::Evaluate(nullptr, x, out));
    // A zero direction is used as it is.
    const AimPoseFeature one{6, 1.0f};
    AimPoseModel lengthModel;
    lengthModel.coefficients = c;
    lengthModel.rows = 2;
    lengthModel.featureCount = 1;
    lengthModel.list.features = &one;
    ASSERT_TRUE(AimPoseModel::Evaluate(&lengthModel, Vector3(), out));
    EXPECT_FLOAT_EQ(out[0], 1.0f);
}

TEST(AimPoseModelTest, TheSetFindsTheFirstModelByAnimationOrDefaultKey) {
    AimPoseModel models[3];
    models[0].list.animationKey = 5;
    models[0].list.defaultKey = 2;
    models[1].list.animationKey = 7;
    models[1].list.defaultKey = 0;
    models[2].list.animationKey = 7;
    models[2].list.defaultKey = 0;
    AimPoseModelSet set{3, models};
    EXPECT_EQ(AimPoseModelSet::FindByAnim(&set, 7), &models[1]);
    EXPECT_EQ(AimPoseModelSet::FindByAnim(&set, 5), &models[0]);
    EXPECT_EQ(AimPoseModelSet::FindByAnim(&set, 6), nullptr);
    EXPECT_EQ(AimPoseModelSet::FindByKey(&set, 0), &models[1]);
    EXPECT_EQ(AimPoseModelSet::FindByKey(&set, 3), nullptr);
    for (int16_t count : {int16_t(0), int16_t(-1)}) {
        AimPoseModelSet empty{count, models};
        EXPECT_EQ(AimPoseModelSet::FindByAnim(&empty, 5), nullptr) << count;
        EXPECT_EQ(AimPoseModelSet::FindByKey(&empty, 2), nullptr) << count;
    }
    EXPECT_EQ(AimPoseModelSet::FindByKey(nullptr, 0), nullptr);
}

TEST(GrappleBlend, TheSideBlendNeverMovesMoreThanItsLimitAndRangesOfNoWidthGiveTheSlowSpeed) {
    const Vector3 n(-1.0f, 0.0f, 0.0f);       // the wall faces -x
    const Vector3 down(0.0f, 0.0f, -1.0f);    // the rope from the anchor down to the player
    // Moving along +y and -y: a quarter turn from the rope, opposite signs.
    const float plus = PLAYER_GrappleSideBlend(n, down, Vector3(0, 10, 0), 0.0f, 5.0f);
    const float minus = PLAYER_GrappleSideBlend(n, down, Vector3(0, -10, 0), 0.0f, 5.0f);
    EXPECT_NEAR(std::fabs(plus), 1.0f, 1e-5f);
    EXPECT_NEAR(minus, -plus, 1e-5f);
    // From -1 to the other side in steps of at most the limit.
    float b = -1.0f;
    const float target = plus;
    for (int i = 0; i < 20; ++i) {
        const float next = PLAYER_GrappleSideBlend(n, down, Vector3(0, plus > 0 ? 10.0f : -10.0f, 0), b, 0.15f);
        EXPECT_LE(std::fabs(next - b), 0.15f + 1e-6f) << i;
        b = next;
    }
    EXPECT_NEAR(b, target, 1e-5f);
    // The part of the velocity into the wall does not count; a zero velocity
    // (acos of nothing) gives 0 as the target.
    EXPECT_NEAR(PLAYER_GrappleSideBlend(n, down, Vector3(50, 10, 0), 0.0f, 5.0f), plus, 1e-5f);
    EXPECT_FLOAT_EQ(PLAYER_GrappleSideBlend(n, down, Vector3(), 0.4f, 5.0f), 0.0f);
    EXPECT_FLOAT_EQ(PLAYER_GrappleSideBlend(n, down, Vector3(7, 0, 0), 0.4f, 5.0f), 0.0f);
    EXPECT_FLOAT_EQ(PLAYER_GrappleSideBlend(n, down, Vector3(), 0.4f, 0.1f), 0.3f);
    // Without a wall the velocity is used as it is: moving down the rope is no angle.
    EXPECT_NEAR(PLAYER_GrappleSideBlend(Vector3(), down, Vector3(0, 0, -5), 0.0f, 5.0f), 0.0f, 1e-3f);

    struct Speed {
        float speed, bottom, top, expected;
    } speeds[] = {
        {0.0f, 0.0f, 100.0f, 0.5f}, {50.0f, 0.0f, 100.0f, 1.0f}, {100.0f, 0.0f, 100.0f, 1.5f},
        {400.0f, 0.0f, 100.0f, 1.5f}, {50.0f, 30.0f, 30.0f, 0.5f},   // no width: the slow speed
    };
    for (const Speed& s : speeds)
        EXPECT_FLOAT_EQ(PLAYER_GrappleRangeSpeed(s.speed, s.bottom, s.top, 0.5f, 1.5f), s.expected) << s.speed;
}

TEST_F(RopeActions, TheAimPointFollowsTheRopeTheRequestTheStickOrTheHeading) {
    Vector3 out;
    Hold(false, false);
    EXPECT_TRUE(qel::Vector3IsZero(PLAYER_GetGrappleAimPoint(out, instance))) << "no item";
    Hold(true, true);
    anchorBody->SetPosition(Vector3(10.0f, 20.0f, 500.0f));
    PLAYER_GetGrappleAimPoint(out, instance);
    EXPECT_FLOAT_EQ(out.y, 20.0f) << "the rope's end";
    // No live anchor: the state's request keeps the last point.
    rope.anchor.Set(nullptr);
    ASSERT_NE(player->m_targeting, nullptr);
    player->m_grappleAimPoint = Vector3(1.0f, 2.0f, 3.0f);
    player->m_targeting->SetFlag(11, true);
    PLAYER_GetGrappleAimPoint(out, instance);
    EXPECT_FLOAT_EQ(out.z, 3.0f);
    player->m_targeting->SetFlag(11, false);
    // An aim stick of exactly 0.25 is the heading.
    instance->rotation.z = 1.0f;
    InputController* c = gInputControllers[0];
    ASSERT_NE(c, nullptr);
    c->axes[2].value = 0.25f;
    player->aimAxisY = 0.0f;
    ASSERT_FLOAT_EQ(player->GetAimAxisX(), 0.25f);
    const Vector3 heading = instance->position + qel::Vector3ScaledXYZ(PLAYER_Forward(instance), 1580.25f);
    PLAYER_GetGrappleAimPoint(out, instance);
    EXPECT_NEAR(out.x, heading.x, 1e-2f);
    EXPECT_NEAR(out.y, heading.y, 1e-2f);
    // Past it the stick's direction on screen.
    c->axes[2].value = 0.3f;
    const Vector3 stick = player->m_targeting->ScreenToWorld(0.3f, 0.0f);
    ASSERT_GT(qel::Vector3Length(qel::Vector3DiffXYZ(stick, PLAYER_Forward(instance))), 0.01f);
    PLAYER_GetGrappleAimPoint(out, instance);
    EXPECT_NEAR(out.x, instance->position.x + stick.x * 1580.25f, 1e-2f);
    EXPECT_NEAR(out.y, instance->position.y + stick.y * 1580.25f, 1e-2f);
    c->axes[2].value = 0.0f;
}

TEST_F(RopeActions, TheAimPoseFallsBackToKeyZeroAndItsVerticalLimitToThePlayers) {
    // The aim point straight ahead and 45 degrees down from the eye.
    rope.anchor.Set(nullptr);
    Hold(true, false);
    instance->rotation.z = 0.0f;
    const AimPoseFeature x{0, 1.0f};
    const float c0[] = {0.0f, 0.0f, 0.5f, 0.0f};   // h = 0.5 x local x
    const float c1[] = {0.0f, 0.0f, 3.0f, 0.0f};   // h = 3 x local x (clamped to 1)
    AimPoseModel models[2];
    models[0].coefficients = c0;
    models[0].rows = 2;
    models[0].featureCount = 1;
    models[0].list.features = &x;
    models[0].list.animationKey = 9;
    models[0].list.defaultKey = 4;
    models[1] = models[0];
    models[1].coefficients = c1;
    models[1].list.animationKey = 3;
    models[1].list.defaultKey = 0;
    AimPoseModelSet set{2, models};
    player->m_targeting->SetFlag(11, true);
    const Vector3 local(1000.0f, 0.0f, 63.21f - 1000.0f);
    player->m_grappleAimPoint = instance->position + player->ToWorldAxes(local);
    float out[2] = {};
    ASSERT_TRUE(PLAYER_GrappleAimPoseValues(instance, &set, 9, 0.0f, 90.0f, out));
    EXPECT_NEAR(out[0], 0.5f * 0.70710677f, 1e-4f) << "the animation's model";
    EXPECT_NEAR(out[1], 0.5f, 1e-4f) << "45 degrees down of a 90-degree limit (the player's)";
    ASSERT_TRUE(PLAYER_GrappleAimPoseValues(instance, &set, 5, 30.0f, 90.0f, out));
    EXPECT_NEAR(out[0], 1.0f, 1e-5f) << "key 0's model, clamped";
    EXPECT_NEAR(out[1], 1.0f, 1e-4f) << "the item's 30 degrees, clamped";
    // Both limits 0: v = 0.
    ASSERT_TRUE(PLAYER_GrappleAimPoseValues(instance, &set, 9, 0.0f, 0.0f, out));
    EXPECT_FLOAT_EQ(out[1], 0.0f);
    // Neither the animation's model nor key 0: not used, values left.
    models[1].list.defaultKey = 1;
    out[0] = out[1] = 7.0f;
    EXPECT_FALSE(PLAYER_GrappleAimPoseValues(instance, &set, 5, 0.0f, 90.0f, out));
    EXPECT_FLOAT_EQ(out[0], 7.0f);
    // A zero target skips it too.
    player->m_grappleAimPoint = Vector3();
    EXPECT_FALSE(PLAYER_GrappleAimPoseValues(instance, &set, 9, 0.0f, 90.0f, out));
    player->m_targeting->SetFlag(11, false);
}

TEST_F(RopeActions, TheAimTrackSamplesTheSwingVelocityUnlessHeld) {
    userBody->SetLinearVelocity(Vector3(4.0f, 5.0f, 6.0f));
    player->m_swingVelocity = qel::Vector4(1.0f, 1.0f, 1.0f, 0.0f);
    player->m_grappleFlags = 0x400u;   // no grapple button held: let go
    upper->owner = instance;
    PSCAF_P_Grapple_AimTrack(upper);
    EXPECT_FLOAT_EQ(player->m_prevSwingVelocity.x, 1.0f);
    EXPECT_FLOAT_EQ(player->m_swingVelocity.y, 5.0f);
    EXPECT_EQ(player->m_grappleFlags & 0x400u, 0u);
    EXPECT_FLOAT_EQ(player->m_grappleAimPoint.z, 500.0f) << "the rope's end";
    Bool(219, true);
    userBody->SetLinearVelocity(Vector3(9.0f, 9.0f, 9.0f));
    PSCAF_P_Grapple_AimTrack(upper);
    EXPECT_FLOAT_EQ(player->m_swingVelocity.y, 5.0f) << "property 219 holds the sample";
    upper->owner = nullptr;
}

TEST_F(RopeActions, RaisingTheGrappleSwitchesOffItsTwoProxyPrims) {
    PhysicsProxy proxy;
    const int32_t a = proxy.AddAttachment(world->CreateGeometry());
    const int32_t b = proxy.AddAttachment(world->CreateGeometry());
    const int32_t kept = proxy.AddAttachment(world->CreateGeometry());
    instance->physicsProxy = &proxy;
    upper->owner = instance;
    player->m_grapplePrims[0] = a;
    player->m_grapplePrims[1] = -1;
    Hold(false, false);
    PSCAF_A_Grapple_AimStart(upper);
    EXPECT_EQ(player->m_grappleRaised, 0) << "no grapple";
    EXPECT_EQ(proxy.FindCollisionPrim(a)->disabled, 0);
    Hold(true, true);
    PSCAF_A_Grapple_AimStart(upper);
    EXPECT_EQ(player->m_grappleRaised, 1);
    EXPECT_EQ(proxy.FindCollisionPrim(a)->disabled, 1);
    EXPECT_EQ(proxy.FindCollisionPrim(b)->disabled, 0) << "index -1 names none";
    player->m_grapplePrims[1] = b;
    PSCAF_A_Grapple_AimStart(upper);
    EXPECT_EQ(proxy.FindCollisionPrim(b)->disabled, 1);
    EXPECT_EQ(proxy.FindCollisionPrim(kept)->disabled, 0);
    instance->physicsProxy = nullptr;
    upper->owner = nullptr;
}

TEST(GrappleVectors, AVectorTooShortOrBrokenToDivideByNormalisesToZero) {
    struct Case {
        Vector3 in, out;
    } cases[] = {
        {Vector3(3.0f, 4.0f, 0.0f, 7.0f), Vector3(0.6f, 0.8f, 0.0f)},   // w dropped
        {Vector3(0.0f, 0.0f, -2.0f), Vector3(0.0f, 0.0f, -1.0f)},
        {Vector3(), Vector3()},
        {Vector3(3e-22f, 4e-22f, 0.0f), Vector3()},   // its squared length is denormal
        {Vector3(INFINITY, 0.0f, 0.0f), Vector3()},
        {Vector3(NAN, 1.0f, 0.0f), Vector3()},
    };
    for (const Case& c : cases) {
        const Vector3 n = GrappleNormalised(c.in);
        EXPECT_NEAR(n.x, c.out.x, 1e-6f) << c.in.x << " " << c.in.y;
        EXPECT_NEAR(n.y, c.out.y, 1e-6f) << c.in.x << " " << c.in.y;
        EXPECT_NEAR(n.z, c.out.z, 1e-6f) << c.in.x << " " << c.in.y;
        EXPECT_EQ(n.w, 0.0f);
    }
    // The plane part keeps what lies across the normal.
    const Vector3 p = GrappleInPlane(Vector3(1.0f, 2.0f, 3.0f), Vector3(0.0f, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(p.x, 1.0f);
    EXPECT_FLOAT_EQ(p.y, 2.0f);
    EXPECT_FLOAT_EQ(p.z, 0.0f);
}

}  // namespace
