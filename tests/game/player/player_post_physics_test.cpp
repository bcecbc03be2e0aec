// What carries the player and what happens after the physics step: the
// support velocity, the recorded positions, the proxy follow, the model
// height spring, warps and the camera edges.
#include <gtest/gtest.h>

#include "objects/water/water_volume.h"

#include <cmath>

#include "ai/character_motion.h"
#include "camera/camera_manager.h"
#include "camera/camera_view.h"
#include "core/math/matrix.h"
#include "game/player/inventory.h"
#include "game/player/player_accessors.h"
#include "game/player/player_targeting.h"
#include "game/player/player_movement.h"
#include "game/player/player_frame_steps.h"
#include "game/player/player_post_physics.h"
#include "game/statecontrol/sc_grapple_probes.h"
#include "objects/small/weapon_record.h"
#include "game/player/item_record.h"
#include "instance/record/instance_matrices.h"
#include "instance/markup/markup_item.h"
#include "net/packets.h"
#include "objects/water/water_volume.h"
#include "physics/body.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"
#include "physics/physics_proxy.h"
#include "player_motion_fixture.h"
#include "support/collision_mesh_fixture.h"
#include "instance/record/instance_motion.h"

namespace {

using PlayerSupport = PlayerMotionTest;

TEST_F(PlayerSupport, TheSupportVelocityTakesTheFirstCarrierAndDropsOneWithoutMatrices) {
    Instance ridden;
    ridden.serial = 3;
    // Alive but without bone matrices: the handle is dropped, the velocity
    // is zero and no later candidate (not even m_support) is asked.
    player->ridden.Set(&ridden);
    player->riddenBone = 2;
    MarkupItem item;
    item.owner = &ridden;
    player->m_support = &item;
    Player::SupportRef out;
    const qel::Vector3 none = player->GetSupportVelocity(&out, nullptr);
    EXPECT_EQ(player->ridden.Get(), nullptr);
    EXPECT_EQ(player->riddenBone, 0);
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(out.handle.Get(), nullptr);
    EXPECT_EQ(item.owner, &ridden) << "m_support was not asked";
    player->m_support = nullptr;

    // A body carries the point with its own velocity.
    Body body;
    body.Init(nullptr);
    body.SetLinearVelocity(qel::Vector3(1.0f, 0.0f, 0.0f));
    body.SetAngularVelocity(qel::Vector3(0.0f, 0.0f, 1.0f));
    qel::Matrix4 carrier[2][2];
    for (auto& b : carrier)
        for (qel::Matrix4& m : b) qel::Matrix4SetIdentity(m);
    ridden.boneMatrices = &carrier[0][1];
    ridden.prevBoneMatrices = &carrier[1][1];
    ridden.rigidBody = &body;
    player->ridden.Set(&ridden);
    instance->position = qel::Vector3(0.0f, 2.0f, 0.0f);
    Player::SupportRef passed;
    const qel::Vector3 v = player->GetSupportVelocity(&out, &passed);
    EXPECT_NEAR(v.x, -1.0f, 1e-5f) << "w x r + v at the player's position";
    EXPECT_EQ(out.handle.Get(), &ridden);
    EXPECT_EQ(passed.handle.Get(), &ridden) << "the record passed in names the support found";
    ridden.boneMatrices = ridden.prevBoneMatrices = nullptr;
}

// The world velocity is the player's own (turned into world axes while it
// is kept in local ones) plus the velocity of what carries it.
TEST_F(PlayerSupport, TheWorldVelocityAddsTheCarriersVelocity) {
    INSTANCE_SetVelocity(instance, qel::Vector3(0.0f, 3.0f, 0.0f));
    player->velocitySpaceLocal = 0;
    const qel::Vector3 own = player->GetWorldVelocity();
    EXPECT_FLOAT_EQ(own.y, 3.0f) << "nothing carries it";
    EXPECT_FLOAT_EQ(own.x, 0.0f);

    Instance ridden;
    ridden.serial = 3;
    Body body;
    body.Init(nullptr);
    body.SetLinearVelocity(qel::Vector3(4.0f, 0.0f, 0.5f));
    // The support needs both bone matrix sets to be taken.
    qel::Matrix4 matrices[2];
    ridden.boneMatrices = &matrices[0];
    ridden.prevBoneMatrices = &matrices[1];
    ridden.rigidBody = &body;
    player->ridden.Set(&ridden);
    const qel::Vector3 carried = player->GetWorldVelocity();
    EXPECT_FLOAT_EQ(carried.x, 4.0f);
    EXPECT_FLOAT_EQ(carried.y, 3.0f);
    EXPECT_FLOAT_EQ(carried.z, 0.5f);
    player->ridden.Set(nullptr);
    ridden.boneMatrices = ridden.prevBoneMatrices = nullptr;
    INSTANCE_SetVelocity(instance, qel::Vector3(0.0f, 0.0f, 0.0f));
}

TEST(BonePointVelocity, APointRidesTheBonesMoveAndATimeOfZeroGivesZero) {
    Instance carrier;
    qel::Matrix4 m[2][2];
    for (auto& b : m)
        for (qel::Matrix4& x : b) qel::Matrix4SetIdentity(x);
    carrier.boneMatrices = &m[0][1];
    carrier.prevBoneMatrices = &m[1][1];
    carrier.boneCountOverride = 1;
    // The bone turned a quarter about z and moved 2 along x over the frame.
    qel::Matrix4BuildRotationZYX(carrier.boneMatrices[0], qel::Vector3(0.0f, 0.0f, 1.57079633f));
    qel::Matrix4SetTranslation(carrier.boneMatrices[0], qel::Vector3(2.0f, 0.0f, 0.0f));
    const qel::Vector3 v = INSTANCE_GetBonePointVelocity(qel::Vector3(1.0f, 0.0f, 0.0f), &carrier, 0, 2.0f);
    // (1, 0) turned a quarter is (0, 1); plus the move: (2, 1) - (1, 0) over 2.
    EXPECT_NEAR(v.x, 0.5f, 1e-5f);
    EXPECT_NEAR(v.y, 0.5f, 1e-5f);
    for (float time : {0.0f, -1.0f, NAN}) {
        const qel::Vector3 z = INSTANCE_GetBonePointVelocity(qel::Vector3(1.0f, 0.0f, 0.0f), &carrier, 0, time);
        EXPECT_EQ(z.x, 0.0f) << time;
        EXPECT_EQ(z.y, 0.0f) << time;
    }
    EXPECT_EQ(INSTANCE_GetBonePointVelocity(qel::Vector3(), &carrier, 5, 1.0f).x, 0.0f) << "a bone past the count";
}

TEST_F(PlayerSupport, RecordedPositionsLookBackByTheClampedRingDepth) {
    for (int32_t i = 0; i < Player::kPositionRing; ++i)
        player->positionRing[i] = qel::Vector4(static_cast<float>(i), 0.0f, 0.0f, 0.0f);
    player->positionRingHead = 3;
    struct Case {
        float numerator, divisor, a, b;
        float expected;   // the ring index read
    } cases[] = {
        // c = (0 + b) x (1 x a) with the ring's start scales.
        {40.0f, 1.0f, 1.0f, 1.0f, 4.0f},     // c = 1, depth 40 -> 29 back: 3 - 29 + 30
        {-40.0f, 1.0f, 1.0f, 1.0f, 3.0f},    // a negative quotient: depth 0, the latest
        {40.0f, 0.0f, 1.0f, 1.0f, 3.0f},     // no divisor: the latest
        {10.0f, 1.0f, 0.5f, 1.0f, 28.0f},    // c = 0.5 of 10: 5 back, wrapped
        {10.0f, 1.0f, 5.0f, 1.0f, 23.0f},    // c clamped to 1
        {10.0f, 1.0f, 1.0f, -1.0f, 3.0f},    // c clamped to 0
    };
    for (const Case& c : cases) {
        datagen::PlayerDataSpec spec = datagen::DemoPlayerData();
        spec.movement.ringDepthNumerator = c.numerator;
        spec.movement.ringDepthDivisor = c.divisor;
        UseData(spec);
        EXPECT_EQ(player->GetRecordedPosition(c.a, c.b).x, c.expected) << c.numerator << "/" << c.divisor;
    }
}

TEST_F(PlayerSupport, SmallOrdersAndCodes) {
    // Quantised bytes for sending.
    PlayerLocalController controller;
    struct Case {
        float value;
        int8_t sent;
    } cases[] = {{0.999f, 126}, {0.9991f, 127}, {-1.0f, -127}, {-0.999f, -126}, {0.5f, 63}};
    for (const Case& c : cases) {
        controller.SetAimAxisX(c.value);
        controller.SetMoveAxisX(c.value);
        EXPECT_EQ(controller.sentAim[0], c.sent) << c.value;
        EXPECT_EQ(controller.sentMove[0], c.sent) << c.value;
    }
    // Without a stored aspect the inverse is 1, never infinity.
    EXPECT_EQ(GetInverseDisplayAspect(), 1.0f);
    EXPECT_EQ(PLAYER_MirrorLimbCode(48), 49);
    EXPECT_EQ(PLAYER_MirrorLimbCode(113), 112);
    EXPECT_EQ(PLAYER_MirrorLimbCode(54), 52);
    EXPECT_EQ(PLAYER_MirrorLimbCode(53), 53);
    // Turning: limited to the step, wrapped into [0, 2 pi).
    instance->rotation = qel::Vector3(0.1f, 0.2f, 0.1f, 5.0f);
    player->TurnToward(-0.5f, 0.25f);
    EXPECT_NEAR(instance->rotation.z, 6.28318531f - 0.15f, 1e-5f);
    EXPECT_EQ(instance->rotation.x, 0.1f);
    EXPECT_EQ(instance->rotation.w, 0.0f);
    // A warp request resets the movement and waits for the post-physics step.
    player->moveVector = qel::Vector4(1, 2, 3, 0);
    player->RequestWarp(qel::Vector3(5, 6, 7));
    EXPECT_EQ(player->moveVector.x, 0.0f);
    EXPECT_EQ(player->warpPending, 1);
    EXPECT_EQ(Count(469), 1);
    EXPECT_EQ(Count(262), 1);
    // The tuning float: debug override, global value, then the object data's.
    EXPECT_EQ(ResolveTuningFloatOverride(instance, nullptr), 0.0f) << "no data";
    UseData(datagen::DemoPlayerData());
    EXPECT_EQ(ResolveTuningFloatOverride(instance, nullptr), 1.0f);
    gTuningFloatGlobal = 3.0f;
    EXPECT_EQ(ResolveTuningFloatOverride(instance, nullptr), 3.0f);
    gTuningFloatDebugOverride = 2.0f;
    EXPECT_EQ(ResolveTuningFloatOverride(instance, nullptr), 2.0f);
    gTuningFloatDebugOverride = gTuningFloatGlobal = -1.0f;
    // Another instance's grapple record (query 393 of a player-family
    // instance) gives its own range only with its flag byte set, and only
    // below the debug override.
    static GrappleInfo info;
    info = GrappleInfo{};
    info.range = 7.0f;
    Instance other;
    other.flags |= kInstanceFlagPlayer;
    other.queryHandler = [](Instance*, int32_t q) -> uintptr_t {
        return q == 393 ? reinterpret_cast<uintptr_t>(&info) : 0;
    };
    EXPECT_EQ(ResolveTuningFloatOverride(instance, &other), 1.0f) << "flag byte clear: the data's default";
    info.useOwnRange = 1;
    EXPECT_EQ(ResolveTuningFloatOverride(instance, &other), 7.0f);
    gTuningFloatGlobal = 3.0f;
    EXPECT_EQ(ResolveTuningFloatOverride(instance, &other), 7.0f) << "before the global value";
    gTuningFloatDebugOverride = 2.0f;
    EXPECT_EQ(ResolveTuningFloatOverride(instance, &other), 2.0f);
    gTuningFloatDebugOverride = gTuningFloatGlobal = -1.0f;
    // The slow-move override decides while it is set; without it a water
    // volume flagged for slow moving does.
    Instance volume;
    WaterVolumeData water;
    WATER_SetVolumeData(&volume, &water);
    struct SlowCase {
        uint8_t override, value;
        bool inWater;
        uint32_t waterFlags;
        bool slow;
    };
    const SlowCase slowCases[] = {
        {1, 1, false, 0, true},
        {1, 0, true, kWaterFlagSlowMove, false},   // the override wins over the water
        {0, 1, false, 0, false},
        {0, 0, true, 0, false},
        {0, 0, true, kWaterFlagSlowMove, true},
        {0, 0, true, kWaterFlagReflection, false},
    };
    for (const SlowCase& c : slowCases) {
        player->SetSlowMoveOverride(c.override);
        player->SetSlowMoveOverrideValue(c.value);
        player->waterVolume = c.inWater ? &volume : nullptr;
        water.flags = c.waterFlags;
        EXPECT_EQ(Player_SlowMoveCondition(player), c.slow)
            << int(c.override) << " " << int(c.value) << " " << c.inWater << " " << c.waterFlags;
    }
    Instance dry;
    player->SetSlowMoveOverride(0);
    player->waterVolume = &dry;
    EXPECT_FALSE(Player_SlowMoveCondition(player)) << "a volume without water data";
    player->waterVolume = nullptr;
    WATER_SetVolumeData(&volume, nullptr);
    player->SetStrength(0.25f);
    EXPECT_EQ(player->m_strength, 0.25f);
    player->SetStrength(1.0f);
}

class PlayerPostPhysics : public PlayerMotionTest {
protected:
    void SetUp() override {
        PlayerMotionTest::SetUp();
        UseData(datagen::DemoPlayerData());
        body.Init(nullptr);
        proxy.body = &body;
        // A proxy with its motor joint, whose body the move places from
        // where the world step left it.
        motors.AttachBodies(&body, nullptr);
        proxy.joint = &motors;
        instance->physicsProxy = &proxy;
    }
    void TearDown() override {
        proxy.body = nullptr;
        proxy.joint = nullptr;
        PlayerMotionTest::TearDown();
    }
    PhysicsProxy proxy;
    Body body;
    Joint motors;
};

TEST_F(PlayerPostPhysics, ARagdollFrameRunsNothingAndLeavesTheFrameTime) {
    int32_t ragdoll = 0;
    instance->ragdoll = &ragdoll;
    gGT.frameTime = 1.0f;
    gGT.timeMultiplier = 0.5f;
    player->warpPending = 1;
    PLAYER_PostPhysics(instance);
    EXPECT_EQ(gGT.frameTime, 1.0f);
    EXPECT_EQ(player->warpPending, 1);
    EXPECT_EQ(Count(169), 0);
    instance->ragdoll = nullptr;
    PLAYER_PostPhysics(instance);
    EXPECT_EQ(gGT.frameTime, 1.0f) << "restored";
    EXPECT_EQ(player->warpPending, 0);
    EXPECT_EQ(Count(169), 1);
}

TEST_F(PlayerPostPhysics, TheProxyDisplacementHasADeadBandAndACap) {
    PlayerRemoteController remote;
    struct Case {
        float gap;
        bool partner;
        float moved;
    } cases[] = {
        {0.1f, false, 0.0f}, {0.2f, false, 0.2f}, {400.0f, false, 316.05f}, {400.0f, true, 0.0f}, {300.0f, true, 300.0f},
    };
    // A paused frame: the proxy's move takes the body nowhere, so what the
    // instance follows is where the world left the body.
    gGT.frameTime = 0.0f;
    for (const Case& c : cases) {
        instance->netController = c.partner ? &remote : nullptr;
        instance->position = qel::Vector3(0.0f, 0.0f, 0.0f);
        PlaceMatrices(instance->position);
        body.SetPosition(qel::Vector3(c.gap, 0.0f, 0.0f));
        player->FollowPhysicsProxy();
        EXPECT_NEAR(instance->position.x, c.moved, 1e-3f) << c.gap << " partner " << c.partner;
        EXPECT_NEAR(player->lastProxyDisplacement.x, c.moved, 1e-3f) << c.gap;
    }
    // Dead and waiting: nothing is followed.
    player->m_flags |= Player::kFlagDeadWaiting;
    instance->netController = nullptr;
    instance->position = qel::Vector3(0.0f, 0.0f, 0.0f);
    body.SetPosition(qel::Vector3(50.0f, 0.0f, 0.0f));
    player->FollowPhysicsProxy();
    EXPECT_EQ(instance->position.x, 0.0f);
}

// Bodies jointed to the proxy body move with the proxy's drive.
TEST_F(PlayerPostPhysics, BodiesJointedToTheProxyMoveWithItsDrive) {
    Body carried, motorBase;
    carried.Init(nullptr);
    motorBase.Init(nullptr);
    carried.SetPosition(qel::Vector3(100.0f, 0.0f, 0.0f));
    motorBase.SetPosition(qel::Vector3(-100.0f, 0.0f, 0.0f));
    Joint link, motor;
    link.AttachBodies(&carried, &body);
    motor.AttachBodies(&body, &motorBase);
    proxy.joint = nullptr;
    gGT.frameTime = 1.0f;
    gGT.timeMultiplier = 1.0f;
    instance->position = qel::Vector3(0.0f, 0.0f, 0.0f);
    PlaceMatrices(instance->position);
    body.SetPosition(instance->position + INSTANCE_GetProxyPoseOffset(instance));
    // The movement step has taken the character 5 along y: the drive takes
    // the body after it.
    instance->position = qel::Vector3(0.0f, 5.0f, 0.0f);
    INSTANCE_SetVelocity(instance, qel::Vector3(0.0f, 5.0f, 0.0f));
    player->velocitySpaceLocal = 0;
    const qel::Vector3 before = body.GetPosition();
    player->FollowPhysicsProxy();
    const qel::Vector3 moved = body.GetPosition() - before;
    ASSERT_GT(qel::Vector3Length(moved), 1.0f) << "the drive moved the proxy body";
    EXPECT_NEAR(carried.GetPosition().x, 100.0f + moved.x, 1e-4f);
    EXPECT_NEAR(carried.GetPosition().y, moved.y, 1e-4f);
    EXPECT_NEAR(motorBase.GetPosition().y, moved.y, 1e-4f) << "either end of a joint";

    proxy.joint = nullptr;
    link.DetachBodies();
    motor.DetachBodies();
}

// The edge probe reaches as far as its enabled rules look: from the probe
// length and the player's slope, each enabled rule widens the drop, rise,
// far drop and the slope (a cosine below 1 and above the current one).
TEST_F(PlayerPostPhysics, TheEdgeProbeLengthsComeFromTheEnabledRules) {
    datagen::PlayerDataSpec spec = datagen::DemoPlayerData();
    spec.movement.edgeProbeLength = 40;
    const auto rule = [](uint8_t enabled, float drop, float slope, float height, float farDrop) {
        EdgeRule r{};
        r.enabled = enabled;
        r.minimumDrop = drop;
        r.minimumGroundSlope = slope;
        r.maximumHeight = height;
        r.minimumFarDrop = farDrop;
        return r;
    };
    spec.edgeRules = {rule(1, 60.0f, 30.0f, 20.0f, 0.0f),     // drop and slope
                      rule(1, 10.0f, 0.0f, 250.0f, 90.0f),    // height and far drop; slope 0: cosine 1, kept
                      rule(1, 0.0f, 60.0f, 0.0f, 0.0f),       // a gentler cosine than the current: kept
                      rule(0, 900.0f, 10.0f, 900.0f, 900.0f)};   // disabled: nothing
    UseData(spec);
    player->m_slopeCos = std::cos(45.0f * 3.14159265f / 180.0f);
    EdgeProbeParams p = PLAYER_BuildEdgeProbeParams(player);
    EXPECT_FLOAT_EQ(p.drop, 600.0f) << "the largest drop, times 10";
    EXPECT_FLOAT_EQ(p.rise, 260.0f) << "the largest height, plus 10";
    EXPECT_FLOAT_EQ(p.farDrop, 90.0f);
    EXPECT_NEAR(p.slopeCos, std::cos(30.0f * 3.14159265f / 180.0f), 1e-5f);

    // Without rules: the probe length and the player's own slope.
    spec.edgeRules.clear();
    UseData(spec);
    p = PLAYER_BuildEdgeProbeParams(player);
    EXPECT_FLOAT_EQ(p.drop, 400.0f);
    EXPECT_FLOAT_EQ(p.rise, 50.0f);
    EXPECT_FLOAT_EQ(p.farDrop, 40.0f);
    EXPECT_NEAR(p.slopeCos, std::cos(45.0f * 3.14159265f / 180.0f), 1e-6f);
    const EdgeProbeParams none = PLAYER_BuildEdgeProbeParams(nullptr);
    EXPECT_EQ(none.drop, 0.0f);
}

TEST_F(PlayerPostPhysics, ThePlayerFallsOntoTheFloorWithItsProxy) {
    MultibodySystemImpl& world = GetMultibodySystem();
    world.Reset();
    testsupport::TestMesh floor;
    floor.AddQuad(-500.0f, -500.0f, 500.0f, 500.0f, 0.0f);
    floor.BuildTree(2);
    const CollisionMesh* mesh = &floor.Finish();
    world.SetMeshGroup(0, &mesh, 1);
    proxy.joint = nullptr;   // the drive itself places the body on the floor
    instance->position = qel::Vector3(0.0f, 0.0f, 100.0f);
    PLAYER_StartFreeMotion(instance, -5.72443f);
    body.SetPosition(instance->position);
    float lowest = instance->position.z;
    for (int32_t frame = 0; frame < 40; ++frame) {
        PlaceMatrices(instance->position);
        body.SetPosition(instance->position);   // where the pose puts the proxy each frame
        player->Move(0);
        PLAYER_PostPhysics(instance);
        lowest = std::fmin(lowest, instance->position.z);
        const float taken = std::sqrt(player->lastProxyDisplacement.x * player->lastProxyDisplacement.x +
                                      player->lastProxyDisplacement.y * player->lastProxyDisplacement.y +
                                      player->lastProxyDisplacement.z * player->lastProxyDisplacement.z);
        EXPECT_TRUE(taken == 0.0f || (taken > 0.1f && taken <= 316.05f)) << taken;
    }
    EXPECT_NEAR(instance->position.z, 0.0f, 1e-3f) << "it stands on the floor";
    EXPECT_GE(lowest, -1e-3f) << "never below it after the follow";
    EXPECT_NEAR(INSTANCE_GetVelocity(instance).z, 0.0f, 1e-3f) << "the floor stopped the fall";
    world.ClearMeshGroup(0);
    world.Reset();
}

TEST_F(PlayerPostPhysics, TheModelHeightSpringStaysInItsLimitsAndDecaysWhenOff) {
    Instance support;
    support.serial = 11;
    player->secondSupport.Set(&support);
    player->movingSupport = 1;
    instance->position = qel::Vector3(0.0f, 0.0f, 0.0f);
    // The support jumps 15 up every frame: the offset lags, never past -20.
    float offset = 0.0f;
    for (int32_t frame = 1; frame <= 30; ++frame) {
        const qel::Vector3 start = instance->position;
        instance->position.z += 15.0f;
        player->supportDisplacement = qel::Vector4(0, 0, 15.0f, 0);
        offset = player->SmoothModelHeight(start);
        ASSERT_GE(offset, -20.0f);
        ASSERT_LE(offset, 20.0f);
    }
    EXPECT_LT(offset, 0.0f) << "the model lags behind a rising support";
    // A rise above 20 in one frame switches it off: 0.75 a frame, then 0.
    player->heightSmoother.offset = -8.0f;
    player->supportDisplacement = qel::Vector4(0, 0, 25.0f, 0);
    EXPECT_FLOAT_EQ(player->SmoothModelHeight(instance->position), -6.0f);
    EXPECT_FLOAT_EQ(player->SmoothModelHeight(instance->position), -4.5f);
    player->heightSmoother.offset = 0.9f;
    EXPECT_EQ(player->SmoothModelHeight(instance->position), 0.0f);
    EXPECT_EQ(player->heightSmoother.active, 0);
    // A frame of no length keeps the spring.
    player->supportDisplacement = qel::Vector4(0, 0, 1.0f, 0);
    player->SmoothModelHeight(instance->position);
    const Player::HeightSmoother before = player->heightSmoother;
    gGT.frameTime = 0.0f;
    EXPECT_EQ(player->SmoothModelHeight(instance->position), before.offset);
    EXPECT_EQ(player->heightSmoother.velocity, before.velocity);
    gGT.frameTime = 1.0f;
    // Asymmetry with a limit of 0 makes k = 0: the plain spring runs, finite.
    datagen::PlayerDataSpec spec = datagen::DemoPlayerData();
    spec.movement.heightAsymmetry = 2.0f;
    spec.movement.heightUpperLimit = 0.0f;
    spec.movement.heightLowerLimit = 0.0f;
    UseData(spec);
    player->heightSmoother.offset = 1.0f;
    const float k0 = player->SmoothModelHeight(instance->position);
    EXPECT_TRUE(std::isfinite(k0));
    EXPECT_EQ(k0, 0.0f) << "limits of 0 hold it at 0";
    player->secondSupport = qel::InstanceHandle{};
}

TEST_F(PlayerPostPhysics, AWarpCompletesAfterThePhysicsStepAndIsAcknowledged) {
    PlayerLocalController local;
    instance->netController = &local;
    player->RequestWarp(qel::Vector3(100.0f, 50.0f, 10.0f));
    PLAYER_PostPhysics(instance);
    EXPECT_EQ(player->warpPending, 0);
    EXPECT_FLOAT_EQ(instance->position.x, 100.0f);
    EXPECT_FLOAT_EQ(body.GetPosition().x, 100.0f) << "the proxy body goes with it";
    EXPECT_TRUE(local.fullSendNext);
    EXPECT_FLOAT_EQ(local.sentPosition.x, 0.0f) << "recorded before the warp";
    // The partner's player: a far received position is jumped to, a near one
    // moves by the received velocity over the elapsed game time.
    PlayerRemoteController remote;
    remote.replicationState = 0;
    instance->position = qel::Vector3(0.0f, 0.0f, 0.0f);
    instance->prevPosition = instance->position;
    gGT.gameTimeMs = 1000;
    PlayerRemoteController_CorrectPosition(&remote, instance);
    EXPECT_EQ(instance->position.x, 0.0f) << "nothing received yet";
    remote.received = true;
    remote.receivedPosition = qel::Vector3(1000.0f, 0.0f, 0.0f);
    gGT.gameTimeMs = 1010;
    PlayerRemoteController_CorrectPosition(&remote, instance);
    EXPECT_EQ(instance->position.x, 1000.0f);
    remote.receivedPosition = qel::Vector3(1001.0f, 0.0f, 0.0f);
    remote.receivedVelocity = qel::Vector3(0.5f, 0.0f, 0.0f);
    instance->prevPosition = instance->position;
    gGT.gameTimeMs = 1014;
    PlayerRemoteController_CorrectPosition(&remote, instance);
    EXPECT_FLOAT_EQ(instance->position.x, 1001.0f) << "the step ends at the received position, never past it";
    // Short of the received position the copy moves by the whole step.
    remote.receivedPosition = qel::Vector3(1010.0f, 0.0f, 0.0f);
    instance->prevPosition = instance->position;
    gGT.gameTimeMs = 1018;
    PlayerRemoteController_CorrectPosition(&remote, instance);
    EXPECT_FLOAT_EQ(instance->position.x, 1003.0f);
    // Long frames on this machine: repeated updates with the velocity worked
    // out from the copy's place converge on a standing owner's position
    // instead of swinging round it.
    remote.receivedPosition = qel::Vector3(1100.0f, 0.0f, 0.0f);
    for (int update = 0; update < 6; ++update) {
        // Sender's 33 ms between updates, this machine's 250 ms frames.
        remote.receivedVelocity = (remote.receivedPosition - instance->position) * (1.0f / 33.0f);
        instance->prevPosition = instance->position;
        gGT.gameTimeMs += 250;
        PlayerRemoteController_CorrectPosition(&remote, instance);
        EXPECT_NEAR(instance->position.x, 1100.0f, 0.01f) << "update " << update;
    }
    // A velocity pointing away from the received position does not move it.
    remote.receivedVelocity = qel::Vector3(-1.0f, 0.0f, 0.0f);
    instance->prevPosition = instance->position;
    gGT.gameTimeMs += 10;
    PlayerRemoteController_CorrectPosition(&remote, instance);
    EXPECT_NEAR(instance->position.x, 1100.0f, 0.01f);
}

TEST_F(PlayerPostPhysics, ACameraEdgeCorrectionOfFiveHundredOrMoreIsDropped) {
    Player* first = PlayerManager::GetPlayer(0);
    // The first edge plane: x <= 10 in camera space (the default camera is
    // the identity, so camera space is world space).
    first->camera.planeNormals[PlayerCamera::kFirstEdgePlane] = qel::Vector4(1.0f, 0.0f, 0.0f, 0.0f);
    first->camera.planeOffsets[PlayerCamera::kFirstEdgePlane] = 10.0f;
    SetDefaultCameraTransform(qel::kMatrix4Identity);
    CameraManager manager;
    player->m_cameraManager = &manager;
    for (float x : {12.0f, 700.0f}) {
        instance->position = qel::Vector3(x, 0.0f, 0.0f);
        PlaceMatrices(instance->position);
        player->ProcessCollisionWithCameraEdges(qel::Vector3(0.0f, 0.0f, 0.0f));
        if (x < 500.0f)
            EXPECT_LT(instance->position.x, 10.0f) << "moved back inside the margin";
        else
            EXPECT_EQ(instance->position.x, 700.0f) << "dropped as a whole";
    }
    // A player that started the frame outside the view is not on the screen:
    // it is not pulled onto its edge.
    instance->position = qel::Vector3(30.0f, 0.0f, 0.0f);
    PlaceMatrices(instance->position);
    player->ProcessCollisionWithCameraEdges(qel::Vector3(20.0f, 0.0f, 0.0f));
    EXPECT_EQ(instance->position.x, 30.0f);
    // While the cinematic camera is current nothing is kept inside the view.
    manager.ActivateCinematicCamera(0);
    ASSERT_TRUE(manager.IsCinematicActive());
    instance->position = qel::Vector3(12.0f, 0.0f, 0.0f);
    PlaceMatrices(instance->position);
    player->ProcessCollisionWithCameraEdges(qel::Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(instance->position.x, 12.0f);
    manager.DeactivateCinematicCamera();
    player->m_cameraManager = nullptr;
    first->camera = PlayerCamera{};
}

}  // namespace

namespace {

uintptr_t AnswersItemRecord(Instance*, int32_t query) { return query == 55 ? 1 : 0; }
uintptr_t CountPosts(Instance* instance, int32_t message, uintptr_t) {
    ++instance->value1;
    return static_cast<uintptr_t>(message) + 1000;
}

// List 1 (the weapons) holds one entry, the pair, and it is current.
void PutOnlyEntryInList1(Inventory* inventory, Instance& first, Instance& second) {
    ItemEntry entry;
    entry.first.Set(&first);
    entry.second.Set(&second);
    inventory->lists[1].entries.Clear();
    inventory->lists[1].entries.Append(entry);
    inventory->lists[1].current = 0;
}

TEST_F(PlayerSupport, TheItemInHandIsTheCurrentEntryWhileTheTargetingSaysSo) {
    Instance first, second;
    first.serial = 21;
    second.serial = 22;
    first.messageHandler = second.messageHandler = &CountPosts;
    Inventory* inventory = player->m_inventory;
    ASSERT_NE(inventory, nullptr);
    ASSERT_NE(player->m_targeting, nullptr);
    ItemEntry entry;
    entry.first.Set(&first);
    entry.second.Set(&second);
    inventory->lists[2].entries.Append(entry);
    inventory->lists[2].current = 0;
    inventory->inUseList = 2;
    EXPECT_EQ(player->GetCurrentItemInstance(false), nullptr) << "no item in hand";
    player->m_targeting->SetFlag(4, true);
    EXPECT_EQ(player->GetCurrentItemInstance(false), &first);
    EXPECT_EQ(player->GetCurrentItemInstance(true), &second);
    EXPECT_EQ(player->GetCurrentWeaponInstance(false), nullptr) << "no item record";
    EXPECT_EQ(player->PostToHeldObject(7, 0), 0u);
    first.queryHandler = &AnswersItemRecord;
    EXPECT_EQ(player->GetCurrentWeaponInstance(true), &second);
    EXPECT_EQ(player->PostToHeldObject(7, 0), 1007u);
    EXPECT_EQ(first.value1, 1);
    // While aiming the message goes to the linked instance, then the player.
    player->m_targeting->aimWord = 1;
    player->m_linkedInstance.Set(&second);
    player->PostToHeldObject(8, 0);
    EXPECT_EQ(second.value1, 1);
    EXPECT_EQ(Count(8), 1);
    inventory->inUseList = 18;
    player->m_targeting->aimWord = 0;
    EXPECT_EQ(player->GetCurrentItemInstance(false), nullptr) << "a list outside 0-17";
    inventory->lists[2].entries.Clear();
}

TEST_F(PlayerSupport, TheWeaponListsSecondInstanceTheLinkedObjectsDataAndTheOwnersPlayerIndex) {
    Instance first, second;
    first.serial = 31;
    second.serial = 32;
    Inventory* inventory = player->m_inventory;
    ASSERT_NE(inventory, nullptr);
    PutOnlyEntryInList1(inventory, first, second);
    const int32_t savedWeaponList = inventory->weaponList;
    inventory->weaponList = -1;
    EXPECT_EQ(player->GetWeaponListSecondInstance(), nullptr) << "no weapon list";
    inventory->weaponList = 1;
    EXPECT_EQ(player->GetWeaponListSecondInstance(), &second);
    second.serial = 0;   // gone
    EXPECT_EQ(player->GetWeaponListSecondInstance(), nullptr) << "only a live instance";
    inventory->weaponList = savedWeaponList;
    inventory->lists[1].entries.Clear();

    uint8_t data[8] = {};
    first.objectData = data;
    player->m_linkedInstance.Set(nullptr);
    EXPECT_EQ(player->GetLinkedInstanceObjectData(), nullptr);
    player->m_linkedInstance.Set(&first);
    EXPECT_EQ(player->GetLinkedInstanceObjectData(), data);
    player->m_linkedInstance.Set(nullptr);

    EXPECT_EQ(PLAYER_IndexOfOwnerPlayer(instance), 0);
    EXPECT_EQ(PLAYER_IndexOfOwnerPlayer(&first), -1) << "no player in its slot";
    EXPECT_EQ(PLAYER_IndexOfOwnerPlayer(nullptr), -1);
}

// Two weapons in the hands share their count so that they differ by at most
// one; the one that had more keeps the larger half.
ItemUseData g_companionUse;
int32_t g_counts[2] = {};
uintptr_t WeaponAnswers(Instance* weapon, int32_t query) {
    if (query == 55) return weapon->value2 == 0 ? reinterpret_cast<uintptr_t>(&g_companionUse) : 0;
    if (query == 87) return static_cast<uintptr_t>(static_cast<uint32_t>(g_counts[weapon->value2]));
    return 0;
}

TEST_F(PlayerSupport, DualWeaponsShareTheirCountWithinOne) {
    Instance first, second;
    first.serial = 41;
    second.serial = 42;
    first.value2 = 0;
    second.value2 = 1;
    first.queryHandler = second.queryHandler = &WeaponAnswers;
    WeaponRecord r1, r2;
    WEAPON_SetRecord(&first, &r1);
    WEAPON_SetRecord(&second, &r2);
    Inventory* inventory = player->m_inventory;
    ASSERT_NE(inventory, nullptr);
    PutOnlyEntryInList1(inventory, first, second);
    const int32_t savedWeaponList = inventory->weaponList;
    inventory->weaponList = 1;
    g_companionUse.flags = ItemUseData::kFlagCompanion;

    struct Case {
        int32_t f, g;
        int32_t f1, g1;
    };
    const Case cases[] = {
        {5, 5, 5, 5}, {6, 5, 6, 5}, {4, 5, 4, 5},   // within one: kept
        {9, 2, 6, 5},   // the one with more keeps the larger half
        {2, 9, 5, 6},
        {10, 0, 5, 5},
        {0, 7, 3, 4},
        {-3, 4, 0, 1},  // a sum of 1: halves 1 and 0
    };
    for (const Case& c : cases) {
        g_counts[0] = c.f;
        g_counts[1] = c.g;
        r1.shotCounter = r2.shotCounter = -99;
        player->BalanceDualWeaponCounts();
        EXPECT_EQ(r1.shotCounter, c.f1) << c.f << " " << c.g;
        EXPECT_EQ(r2.shotCounter, c.g1) << c.f << " " << c.g;
    }

    // Nothing is balanced: without the companion flag, without a record on
    // either, or while the second hand counts as empty.
    g_counts[0] = 9;
    g_counts[1] = 2;
    const auto untouched = [&](const char* why) {
        r1.shotCounter = r2.shotCounter = -99;
        player->BalanceDualWeaponCounts();
        EXPECT_EQ(r1.shotCounter, -99) << why;
        EXPECT_EQ(r2.shotCounter, -99) << why;
    };
    g_companionUse.flags = 0;
    untouched("no companion flag");
    g_companionUse.flags = ItemUseData::kFlagCompanion;
    WEAPON_SetRecord(&second, nullptr);
    untouched("no second record");
    WEAPON_SetRecord(&second, &r2);
    player->aimBytes[2] = 1;
    player->m_actionByte = 0;
    untouched("second hand counted missing");
    player->m_actionByte = 3;
    player->BalanceDualWeaponCounts();
    EXPECT_EQ(r1.shotCounter, 6) << "the action byte keeps the second hand";
    player->aimBytes[2] = 0;
    player->m_actionByte = 0;
    inventory->weaponList = -1;
    untouched("no weapon list");

    inventory->weaponList = savedWeaponList;
    inventory->lists[1].entries.Clear();
    WEAPON_SetRecord(&first, nullptr);
    WEAPON_SetRecord(&second, nullptr);
}

// The collide handler asks the held object (query 382) for its own
// response (384) when the contact names another instance that takes part.
uintptr_t g_heldAsked = 0;
Instance* g_held = nullptr;
uintptr_t HeldOnly(Instance*, int32_t query) {
    return query == 382 ? reinterpret_cast<uintptr_t>(g_held) : 0;
}
uintptr_t CountsResponse(Instance*, int32_t query) {
    if (query == 384) ++g_heldAsked;
    return 0;
}

TEST_F(PlayerSupport, TheCollideHandlerAsksTheHeldObjectForItsResponseOnlyAgainstAnotherInstance) {
    Instance held, other;
    held.queryHandler = &CountsResponse;
    g_held = &held;
    g_heldAsked = 0;
    const InstanceQueryHandler savedQuery = instance->queryHandler;
    const InstanceContactRecord* savedContact = instance->contact;
    instance->queryHandler = &HeldOnly;
    InstanceContactRecord contact;
    instance->contact = &contact;
    PLAYER_Collide(instance);
    EXPECT_EQ(g_heldAsked, 0u) << "against a mesh: no other instance";
    contact.other = &other;
    PLAYER_Collide(instance);
    EXPECT_EQ(g_heldAsked, 1u);
    other.flags |= 0x80000u;
    PLAYER_Collide(instance);
    EXPECT_EQ(g_heldAsked, 1u) << "the other instance takes no part";
    other.flags &= ~0x80000u;
    g_held = nullptr;
    PLAYER_Collide(instance);
    EXPECT_EQ(g_heldAsked, 1u) << "nothing held";
    instance->contact = nullptr;
    PLAYER_Collide(instance);
    PLAYER_Collide(nullptr);
    EXPECT_EQ(g_heldAsked, 1u);
    instance->contact = savedContact;
    instance->queryHandler = savedQuery;
}

}  // namespace

namespace {

// The frame's offset moves the skeleton: every bone (and an attached
// instance's) by the horizontal offset and the height h, the root and world
// matrices with the instance; riding adds the riding height to h.
TEST_F(PlayerPostPhysics, TheBonesFollowTheInstanceByTheFramesOffsetAndTheModelHeight) {
    Instance child;
    qel::Matrix4 childBones[2];
    for (qel::Matrix4& m : childBones) qel::Matrix4SetIdentity(m);
    child.boneMatrices = &childBones[1];
    child.boneCountOverride = 1;
    instance->attachment.firstChild = &child;
    instance->position = qel::Vector3(0.0f, 0.0f, 0.0f);
    PlaceMatrices(instance->position);
    // The proxy pulls the player by (3, 0, 1): in a paused frame its move
    // leaves the body where the world put it.
    gGT.frameTime = 0.0f;
    body.SetPosition(qel::Vector3(3.0f, 0.0f, 1.0f));
    player->rideByte = 1;                                // riding: + 10 (the demo's riding height)
    PLAYER_PostPhysics(instance);
    EXPECT_FLOAT_EQ(instance->position.x, 3.0f);
    EXPECT_FLOAT_EQ(player->modelHeightOffset, 11.0f);
    EXPECT_FLOAT_EQ(instance->boneMatrices[2].m[3][0], 3.0f);
    EXPECT_FLOAT_EQ(instance->boneMatrices[2].m[3][2], 11.0f);
    EXPECT_FLOAT_EQ(child.boneMatrices[0].m[3][2], 11.0f) << "the attached instance moves too";
    EXPECT_FLOAT_EQ(instance->boneMatrices[0].m[3][2], 1.0f) << "the world matrix stands at the instance";
    EXPECT_FLOAT_EQ(instance->boneMatrices[-1].m[3][0], 3.0f) << "the root follows the offset";
    EXPECT_FLOAT_EQ(instance->boneMatrices[-1].m[3][2], 1.0f);
    EXPECT_EQ(Count(169), 1);
    instance->attachment.firstChild = nullptr;
}

}  // namespace

// The ground probe finds the floor within half a body radius of the feet
// (the demo body's radius is 30) and lets go of it once the player is higher.
TEST_F(PlayerSupport, TheGroundProbeMarksGroundWithinHalfARadius) {
    UseData(datagen::DemoPlayerData());
    testsupport::TestMesh floor;
    floor.AddQuad(-500.0f, -500.0f, 500.0f, 500.0f, 0.0f);
    floor.BuildTree(2);
    const CollisionMesh* mesh = &floor.Finish();
    GetMultibodySystem().Reset();
    GetMultibodySystem().SetMeshGroup(0, &mesh, 1);
    struct Case {
        float z;
        bool ground;
    } cases[] = {{5.0f, true}, {14.0f, true}, {16.0f, false}, {-10.0f, true}};
    for (const Case& c : cases) {
        instance->position = qel::Vector3(0.0f, 0.0f, c.z);
        PLAYER_UpdateGroundProbe(player);
        EXPECT_EQ((player->groundProbeResult & Player::kGroundProbeHit) != 0, c.ground) << c.z;
        if (c.ground) EXPECT_NEAR(player->groundPoint.z, 0.0f, 0.01f) << c.z;
    }
    // The instance's ground record keeps the last two frames' heights found;
    // a second probe in one frame replaces the frame's height.
    instance->ground = Instance::GroundRecord{};
    const int32_t savedFrame = gGT.gameplayFrameCounter;
    instance->position = qel::Vector3(0.0f, 0.0f, 5.0f);
    player->UpdateGroundProbe();
    EXPECT_TRUE(std::isnan(instance->ground.earlier));
    EXPECT_NEAR(instance->ground.later, 0.0f, 0.01f);
    player->UpdateGroundProbe();
    EXPECT_TRUE(std::isnan(instance->ground.earlier)) << "the same frame probed twice";
    ++gGT.gameplayFrameCounter;
    instance->position = qel::Vector3(0.0f, 0.0f, 100.0f);
    player->UpdateGroundProbe();
    EXPECT_NEAR(instance->ground.later, 0.0f, 0.01f) << "a miss keeps the record";
    EXPECT_TRUE(std::isnan(instance->ground.earlier)) << "a miss shifts nothing";
    ++gGT.gameplayFrameCounter;
    instance->position = qel::Vector3(0.0f, 0.0f, 3.0f);
    player->UpdateGroundProbe();
    EXPECT_NEAR(instance->ground.earlier, 0.0f, 0.01f);
    gGT.gameplayFrameCounter = savedFrame;

    // Outside the ground checks only the support is let go.
    player->movingSupport = 1;
    player->groundProbeResult = 0;
    const uint32_t flags3 = player->m_flags3;
    player->m_flags3 &= ~Player::kFlags3Event456;
    player->UpdateGroundProbe();
    EXPECT_EQ(player->movingSupport, 0);
    EXPECT_FALSE((player->groundProbeResult & Player::kGroundProbeHit) != 0) << "no probe ran";
    player->m_flags3 = flags3;
    player->movingSupport = 1;
    player->m_flags |= Player::kFlagDeadWaiting;
    player->UpdateGroundProbe();
    EXPECT_EQ(player->movingSupport, 0) << "dead and waiting";
    player->m_flags &= ~Player::kFlagDeadWaiting;
    GetMultibodySystem().ClearMeshGroup(0);
    GetMultibodySystem().Reset();
    player->groundProbeResult = 0;
}
