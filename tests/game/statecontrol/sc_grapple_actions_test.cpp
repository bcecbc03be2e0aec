// The rope activities on a rope built by hand in a physics world: the
// grapple item (the player's query 382) answers its rope (383) and what the
// hook holds (389); the rope's user and anchor bodies are bodies of the
// world, which the tests step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "anim/anim_component.h"
#include "anim/animation_data.h"
#include "core/math/scalar.h"
#include "core/memory/allocator.h"
#include "datagen/animation_writer.h"
#include "game/gear/aim_pose_model.h"
#include "game/gear/grapple_rope.h"
#include "game/gear/grapple_rope_tension.h"
#include "game/traversal/markup_attach_helpers.h"
#include "game/player/player_targeting.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/statecontrol/sc_grapple_actions.h"
#include "game/statecontrol/sc_grapple_animation.h"
#include "game/statecontrol/sc_grapple_common.h"
#include "game/statecontrol/sc_grapple_probes.h"
#include "game/statecontrol/sc_rope_activities.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "physics/body.h"
#include "physics/multibody_system.h"
#include "physics/physics_proxy.h"
#include "game/player/player_activity_fixture.h"
#include "support/collision_mesh_fixture.h"
#include "game/gear/test_grapple_queries.h"
#include "game/player/test_player_object.h"
#include "game/statecontrol/sc_activities.h"
#include "game/player/player_accessors.h"

using qel::Vector3;

namespace {

struct Posted {
    const Instance* to;
    int32_t message;
    uintptr_t data;
};
std::vector<Posted> g_posted;

uintptr_t RecordMessage(Instance* to, int32_t message, uintptr_t data) {
    g_posted.push_back({to, message, data});
    return 0;
}

class RopeActions : public PlayerActivities {
protected:
    void SetUp() override {
        PlayerActivities::SetUp();
        PlaceTestPlayerObject(m_objectData, m_object, "rope_player");
        instance->object = &m_object;
        agent->objectData = PLAYER_GetObjectData(instance);
        ASSERT_NE(agent->objectData, nullptr);
        data = const_cast<PlayerObjectData*>(agent->objectData);
        tuning = &data->rope;
        m_savedQuery = instance->queryHandler;
        m_savedMessages = instance->messageHandler;
        instance->queryHandler = &GrappleTestPlayerQuery;
        instance->messageHandler = &RecordMessage;
        item.queryHandler = &GrappleTestItemQuery;
        item.messageHandler = &RecordMessage;
        hooked.serial = 4101;
        world = &GetMultibodySystem();
        world->Reset();
        userBody = MakeBody(Vector3(0.0f, 0.0f, 0.0f), 2.0f);
        anchorBody = MakeBody(Vector3(0.0f, 0.0f, 500.0f), 4.0f);
        rope.m_userBody = userBody;
        rope.anchorBody = anchorBody;
        rope.user = instance;
        rope.anchor.Set(&hooked);
        Hold(true, true);
        g_posted.clear();
        gGT.gameTimeMs = 1000;
    }
    void TearDown() override {
        rope.DestroyRappelBody();
        world->ClearMeshGroup(0);
        world->Reset();
        Hold(false, false);
        DestroyNetworkManager();
        instance->queryHandler = m_savedQuery;
        instance->messageHandler = m_savedMessages;
        instance->netController = nullptr;
        instance->object = nullptr;
        PlayerActivities::TearDown();
    }
    Body* MakeBody(const Vector3& at, float mass) {
        Body* body = world->CreateBody();
        MassProperties m;
        m.InitSphere(mass, 10.0f);
        body->SetMassProperties(m);
        body->SetPosition(at);
        return body;
    }
    void Hold(bool withItem, bool withHooked) {
        g_grappleAnswers.item = withItem ? &item : nullptr;
        g_grappleAnswers.rope = withItem ? &rope : nullptr;
        g_grappleAnswers.hooked = withHooked ? &hooked : nullptr;
    }
    // The player driven from the partner's machine in an online session.
    void PartnerDrives() {
        CreateNetworkManager()->SetSession(true, false, 1);
        m_remote.flags = InstanceNetworkController::kStateRemoteControlled;
        instance->netController = &m_remote;
    }
    void Face(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3) {
        if (m_meshes.empty()) m_meshes.push_back(std::make_unique<testsupport::TestMesh>());
        m_meshes.back()->AddTriangle(p0, p1, p2);
        m_meshes.back()->AddTriangle(p0, p2, p3);
    }
    // A wall at x facing -x (the player stands on the -x side).
    void WallFacingMinusX(float x) { Face({x, -2000, -2000}, {x, -2000, 2000}, {x, 2000, 2000}, {x, 2000, -2000}); }
    void Place() {
        m_placed.clear();
        for (auto& m : m_meshes) {
            m->BuildTree(4);
            m_placed.push_back(&m->Finish());
        }
        world->SetMeshGroup(0, m_placed.data(), static_cast<int32_t>(m_placed.size()));
    }
    void Step(int frames) {
        for (int i = 0; i < frames; ++i) world->Step(1.0f, 0);
    }
    void ClearForces() { userBody->userForce = anchorBody->userForce = Vector3(); }
    float AnchorPull() const { return qel::Vector3Length(anchorBody->userForce); }
    void Stick(float heading, float magnitude, float screenY) {
        MoveStickFilter& s = player->m_stateControl->moveStick;
        s.stickWorldHeading = heading;
        s.magnitude = magnitude;
        s.x = 0.0f;
        s.y = screenY;
    }
    int32_t Count(int32_t message) const {
        int32_t n = 0;
        for (const Posted& p : g_posted) n += p.message == message ? 1 : 0;
        return n;
    }

    PlayerObjectData* data = nullptr;
    PlayerRopeTuning* tuning = nullptr;
    Instance item, hooked;
    GrappleRope rope;
    Body* userBody = nullptr;
    Body* anchorBody = nullptr;
    MultibodySystemImpl* world = nullptr;

private:
    SCTestData m_objectData;
    ObjectTrackerEntry m_object;
    PlayerRemoteController m_remote;
    InstanceQueryHandler m_savedQuery = nullptr;
    InstanceMessageHandler m_savedMessages = nullptr;
    std::vector<std::unique_ptr<testsupport::TestMesh>> m_meshes;
    std::vector<const CollisionMesh*> m_placed;
};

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


// ---- The rope's tension ----

class RopeTension : public RopeActions {
protected:
    void SetUp() override {
        RopeActions::SetUp();
        hooked.rigidBody = anchorBody;
        endBody = MakeBody(Vector3(0.0f, 100.0f, 300.0f), 1.0f);
        for (int i = 0; i < 3; ++i) {
            nodes[i].body = MakeBody(Vector3(0.0f, i == 0 ? 0.0f : 100.0f, 100.0f * static_cast<float>(i + 1)), 1.0f);
            nodes[i].prev = i > 0 ? &nodes[i - 1] : nullptr;
            nodes[i].next = i < 2 ? &nodes[i + 1] : nullptr;
        }
        rope.nodes = nodes;
        rope.m_wrapNodes = nodes;
        rope.nodeCount = 2;   // node 2 lies past what the record holds
        rope.endBody = endBody;
    }
    void TearDown() override {
        rope.nodes = rope.m_wrapNodes = nullptr;
        rope.nodeCount = 0;
        hooked.rigidBody = nullptr;
        RopeActions::TearDown();
    }
    static Vector3 Unit(const Vector3& v) {
        Vector3 out;
        qel::Vector3GetNormalized(v, out);
        return out;
    }
    static void ExpectForce(const Body* body, const Vector3& expected, const char* what) {
        EXPECT_NEAR(body->userForce.x, expected.x, 1e-4f) << what;
        EXPECT_NEAR(body->userForce.y, expected.y, 1e-4f) << what;
        EXPECT_NEAR(body->userForce.z, expected.z, 1e-4f) << what;
    }
    Body* Node(int i) const { return nodes[i].body; }

    WrapNode nodes[3];
    Body* endBody = nullptr;
};

TEST_F(RopeTension, TheEndTheHeldNodesAndTheExtraBodyArePulledTowardTheirNeighbours) {
    // The user (no bones, no markers) stands at the origin; nodes at (0, 0,
    // 100) and (0, 100, 200); the end at (0, 100, 300).
    Body* extra = MakeBody(Vector3(50.0f, 0.0f, 0.0f), 1.0f);
    anchorBody->Sleep();
    ASSERT_TRUE(GrappleRope_ApplyTension(&rope, 10.0f, extra));
    EXPECT_FALSE(anchorBody->IsAsleep()) << "the anchor is woken";
    ExpectForce(endBody, Vector3(0.0f, 0.0f, -10.0f), "the end toward the last node");
    ExpectForce(extra, Vector3(0.0f, 0.0f, 10.0f), "the extra body from the user toward the first node");
    const Vector3 n0 = Unit(Vector3(0.0f, 100.0f, 100.0f)) + Vector3(0.0f, 0.0f, -1.0f);
    ExpectForce(Node(0), qel::Vector3ScaledXYZ(n0, 10.0f), "node 0 toward node 1 and the user");
    const Vector3 n1 = Vector3(0.0f, 0.0f, 1.0f) + Unit(Vector3(0.0f, -100.0f, -100.0f));
    ExpectForce(Node(1), qel::Vector3ScaledXYZ(n1, 10.0f), "node 1 toward the end and node 0");
    ExpectForce(Node(2), Vector3(), "the node past the record's count is not walked");

    // The anchor's own body as the extra body stays asleep.
    anchorBody->Sleep();
    ASSERT_TRUE(GrappleRope_ApplyTension(&rope, 10.0f, anchorBody));
    EXPECT_TRUE(anchorBody->IsAsleep());

    // Without nodes the end pulls toward the user; a proxy's body serves as
    // the anchor's.
    rope.nodeCount = 0;
    endBody->userForce = Vector3();
    PhysicsProxy proxy;
    proxy.body = anchorBody;
    hooked.rigidBody = nullptr;
    hooked.physicsProxy = &proxy;
    ASSERT_TRUE(GrappleRope_ApplyTension(&rope, 2.0f, nullptr));
    ExpectForce(endBody, qel::Vector3ScaledXYZ(Unit(Vector3(0.0f, -100.0f, -300.0f)), 2.0f), "toward the user");
    hooked.physicsProxy = nullptr;
}

TEST_F(RopeTension, WithoutItsEndOrAnAnchorBodyNothingIsPulledAndAStrayLinkIsNotFollowed) {
    struct Case {
        const char* what;
        bool endBody, anchor, anchorBody;
    } cases[] = {
        {"no end body", false, true, true},
        {"no anchor", true, false, true},
        {"an anchor without a body", true, true, false},
    };
    for (const Case& c : cases) {
        rope.endBody = c.endBody ? endBody : nullptr;
        rope.anchor.Set(c.anchor ? &hooked : nullptr);
        hooked.rigidBody = c.anchorBody ? anchorBody : nullptr;
        EXPECT_FALSE(GrappleRope_ApplyTension(&rope, 10.0f, userBody)) << c.what;
        for (const Body* b : {endBody, Node(0), Node(1), userBody}) ExpectForce(b, Vector3(), c.what);
    }
    rope.endBody = endBody;
    rope.anchor.Set(&hooked);
    hooked.rigidBody = anchorBody;
    // Node 0's link leads out of the record's array: the chain ends there
    // and node 0's next neighbour is the end.
    WrapNode stray;
    stray.body = MakeBody(Vector3(0.0f, 0.0f, 50.0f), 1.0f);
    nodes[0].next = &stray;
    ASSERT_TRUE(GrappleRope_ApplyTension(&rope, 10.0f, nullptr));
    ExpectForce(stray.body, Vector3(), "the stray node");
    ExpectForce(Node(1), Vector3(), "a node the chain no longer reaches");
    const Vector3 n0 = Unit(Vector3(0.0f, 100.0f, 200.0f)) + Vector3(0.0f, 0.0f, -1.0f);
    ExpectForce(Node(0), qel::Vector3ScaledXYZ(n0, 10.0f), "node 0 toward the end and the user");
    ExpectForce(endBody, qel::Vector3ScaledXYZ(Unit(Vector3(0.0f, -100.0f, -200.0f)), 10.0f), "the end to node 0");
    nodes[0].next = &nodes[1];
}

TEST_F(RopeTension, TheTimedReelPullsTheRopeTautAndMarksAFailure) {
    auto* record = static_cast<PlayerSwingTuning*>(qel::GetDefaultAllocator()->Alloc(sizeof(PlayerSwingTuning), qel::kMemTagMisc));
    *record = PlayerSwingTuning{};
    record->reelTension[0] = 10.0f;
    record->reelTension[1] = 30.0f;
    data->swingTuning = qel::Ref32<PlayerSwingTuning>(record);
    tuning->reelFrames = 2;
    rope.nodeCount = 0;
    player->m_reelFrames = 0;
    const float expected[] = {10.0f, 20.0f, 30.0f, 30.0f};
    for (float e : expected) {
        endBody->userForce = Vector3();
        PSCAF_P_Grapple_Reel(agent);
        EXPECT_NEAR(qel::Vector3Length(endBody->userForce), e, 1e-4f);
    }
    EXPECT_EQ(player->m_grappleFlags & 0x400u, 0u);
    rope.endBody = nullptr;
    PSCAF_P_Grapple_Reel(agent);
    EXPECT_EQ(player->m_grappleFlags & 0x400u, 0x400u) << "no end body: the reel failed";
    data->swingTuning = qel::Ref32<PlayerSwingTuning>();
    qel::GetDefaultAllocator()->Free(record);
}

// ---- The rope states' blends, play speeds and their own activities ----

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
