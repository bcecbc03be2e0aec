// The upper-body aim: the turn-rate triple by aim kind, the pitch toward the
// camera's line of sight, the stick hold, recoil decay, the paused frame's
// rates and the aim frame cached once per frame.
#include <gtest/gtest.h>

#include <cmath>

#include "anim/anim_component.h"
#include "anim/bone_controllers.h"
#include "camera/camera_view.h"
#include "core/math/scalar.h"
#include "game/player/player_aim.h"
#include "game/player/player_object_data.h"
#include "net/packets.h"
#include "player_activity_fixture.h"

namespace {

constexpr float kPi = static_cast<float>(qel::kPi);
constexpr float kTurnUnit = static_cast<float>(qel::kTwoPi) / 4096.0f;
constexpr int16_t kPropertyAimKind = 152;
constexpr int16_t kTypeInt = 17;

class PlayerAimTest : public PlayerActivities {
protected:
    void SetUp() override {
        PlayerActivities::SetUp();
        data = const_cast<PlayerObjectData*>(agent->objectData);
        data->aimPitchLimits[0] = -60;
        data->aimPitchLimits[1] = 60;
        data->aimRecentreThreshold = 20.0f;
        // {acceleration, top speed, yaw rate}: free, weapon, heavy; recentre pair.
        const int16_t rates[kPlayerAimTurnRates] = {10, 100, 0, 20, 100, 0, 3, 100, 0, 7, 100};
        for (int32_t i = 0; i < kPlayerAimTurnRates; ++i) data->aimTurnRates[i] = rates[i];
        data->aimHideThreshold = 32767;
        data->recoilDecay = 27.0f;   // 0.9 a frame at frame time 1
        player->aim = PlayerAim{};
        LookDownBy(0.5f);
    }
    void TearDown() override {
        qel::Matrix4 identity;
        qel::Matrix4SetIdentity(identity);
        SetDefaultCameraTransform(identity);
        PlayerActivities::TearDown();
    }
    // The camera's forward pitched down by `angle`: the camera pitch c is `angle`.
    static void LookDownBy(float angle) {
        qel::Matrix4 m;
        qel::Matrix4SetIdentity(m);
        m.m[2][0] = 0.0f;
        m.m[2][1] = std::cos(angle);
        m.m[2][2] = -std::sin(angle);
        SetDefaultCameraTransform(m);
    }
    // The body's pitch p (the aim pitch negated), set as the last frame left it.
    void SetPitch(float p) {
        player->aim.pitchVector.x = -p;
        player->aim.lastPitch = -p;
    }
    float Pitch() const { return -player->aim.pitchVector.x; }

    PlayerObjectData* data = nullptr;
};

TEST_F(PlayerAimTest, TheTurnRateTripleFollowsTheAimKind) {
    struct Case {
        int32_t kind;   // -1: no property
        uint32_t flags;
        float acceleration;
    };
    const Case cases[] = {
        {-1, 0, 10.0f},                      // free aim
        {-1, kPlayerAimWeaponNoKind, 20.0f},  // a weapon without a kind
        {22, 0, 10.0f}, {24, 0, 10.0f},
        {25, 0, 3.0f},                       // heavy, even without a weapon
        {7, 0, 20.0f},
    };
    for (const Case& c : cases) {
        agent->links[kPropertyAimKind].propertyValue = nullptr;
        if (c.kind >= 0) Value(kPropertyAimKind, kTypeInt, static_cast<uint32_t>(c.kind));
        player->aim = PlayerAim{};
        player->aim.flags = c.flags;
        SetPitch(0.1f);
        player->UpdateAim();
        EXPECT_FLOAT_EQ(player->aim.pitchSpeed, c.acceleration) << "kind " << c.kind;
        EXPECT_NEAR(Pitch(), 0.1f + c.acceleration * kTurnUnit, 1e-6f) << "kind " << c.kind;
    }
}

TEST_F(PlayerAimTest, ThePitchClimbsToTheCameraPitchWithoutPassingIt) {
    SetPitch(0.0f);
    for (int32_t i = 0; i < 200; ++i) player->UpdateAim();
    EXPECT_NEAR(Pitch(), 0.5f, 1e-5f);
    // Past the highest pitch the camera is not followed.
    LookDownBy(1.4f);
    for (int32_t i = 0; i < 200; ++i) player->UpdateAim();
    EXPECT_NEAR(Pitch(), 60.0f * kPi / 180.0f, 1e-5f);
    EXPECT_FLOAT_EQ(player->aim.pitchVector.y, 0.0f);
    EXPECT_FLOAT_EQ(player->aim.pitchVector.z, 0.0f);
}

TEST_F(PlayerAimTest, StickDrivenAimWithTheRecentreClearHoldsThePitch) {
    data->aimInputMode = 3;
    player->aim.recentrePitch = 0.5f;   // the camera has not moved off it
    SetPitch(0.2f);
    for (int32_t i = 0; i < 10; ++i) player->UpdateAim();
    EXPECT_FLOAT_EQ(Pitch(), 0.2f);
    EXPECT_EQ(player->aim.recentre, 0);
    // A camera that moved past the threshold asks for a recentre, and the
    // stick then leads the pitch toward the lowest pitch.
    LookDownBy(-0.5f);
    player->UpdateAim();
    EXPECT_EQ(player->aim.recentre, 1);
    EXPECT_LT(Pitch(), 0.2f);
}

TEST_F(PlayerAimTest, RecoilDecaysAndEndsExactlyAtZeroBelowItsCut) {
    SetPitch(0.5f);   // on the camera pitch: the body holds
    player->aim.recoil = 0.02f;
    player->UpdateAim();
    EXPECT_NEAR(player->aim.recoil, 0.018f, 1e-7f);
    EXPECT_NEAR(player->aim.pitchVector.x, -(0.5f + 0.018f), 1e-6f);
    // The kick stays in the body's pitch, which the aim then brings back.
    player->UpdateAim();   // 0.0162 is below 0.0174533
    EXPECT_EQ(player->aim.recoil, 0.0f);
    EXPECT_GT(Pitch(), 0.5f);
    EXPECT_LT(Pitch(), 0.518f);
    for (int32_t i = 0; i < 5; ++i) player->UpdateAim();
    EXPECT_NEAR(Pitch(), 0.5f, 1e-6f);
}

TEST_F(PlayerAimTest, APausedFrameReportsZeroRatesNotNaN) {
    data->aimTurnRates[kPlayerAimFreeRates + 2] = 100;
    player->MoveInput()->wantedHeading = 1.0f;
    SetPitch(0.1f);
    gGT.frameTime = 0.0f;
    player->UpdateAim();
    EXPECT_EQ(agent->motion.yawRate, 0.0f);
    EXPECT_EQ(agent->motion.pitchRate, 0.0f);
    gGT.frameTime = 1.0f;
    player->UpdateAim();
    EXPECT_NEAR(agent->motion.yawRate, 100.0f * kTurnUnit, 1e-6f);
    EXPECT_NEAR(instance->rotation.z, 100.0f * kTurnUnit, 1e-6f);
    EXPECT_TRUE(std::isfinite(agent->motion.pitchRate));
    EXPECT_NE(agent->motion.pitchRate, 0.0f);
}

TEST_F(PlayerAimTest, TheUpperBodyBendsThroughItsAddedRotationController) {
    BoneControllerPool_Setup();
    instance->anim = AnimComponent::Create(2, instance);
    data->upperBodyBone = 2;
    SetPitch(0.1f);
    player->UpdateAim();
    AnimProcessor* body = instance->anim->GetProcessor(0);
    EXPECT_TRUE(body->IsBoneControllerActive(2, kBoneControllerAddedRotation));
    const BoneController* c = FindBoneController(2, kBoneControllerAddedRotation, body->activeControllers);
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->blendDuration, 400.0f);
    EXPECT_EQ(c->ownerWord, 3u);
    AnimComponent::Destroy(instance->anim);
    instance->anim = nullptr;
}

TEST_F(PlayerAimTest, TheAimFrameIsBuiltOncePerFrame) {
    player->m_aimMode = 1;
    instance->position = qel::Vector3(10.0f, 20.0f, 30.0f);
    qel::Matrix4 first, second;
    player->ComputeAimMatrix(first);
    EXPECT_FLOAT_EQ(first.m[3][0], 10.0f);
    // Moved and turned within the same frame: the same frame comes back.
    instance->position = qel::Vector3(-5.0f, 0.0f, 0.0f);
    instance->rotation.z = 1.0f;
    player->ComputeAimMatrix(second);
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(first.m[r][k], second.m[r][k]);
    ++gGT.gameplayFrameCounter;
    player->ComputeAimMatrix(second);
    EXPECT_FLOAT_EQ(second.m[3][0], -5.0f);
    qel::Vector3 forward;
    player->GetAimForward(forward);
    EXPECT_NEAR(forward.x, std::sin(1.0f), 1e-5f);
    EXPECT_NEAR(forward.y, -std::cos(1.0f), 1e-5f);
}

TEST_F(PlayerAimTest, AForwardAlongTheUpAxisTakesTheBaseRightNotNaN) {
    player->m_aimMode = 3;
    player->aim.storedVector = qel::Vector4(0.0f, 0.0f, 5.0f, 0.0f);
    qel::Matrix4 m;
    player->ComputeAimMatrix(m);
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(m.m[r][k])) << r << k;
    EXPECT_FLOAT_EQ(m.m[2][2], 1.0f);
    EXPECT_FLOAT_EQ(m.m[0][0], 1.0f);   // the facing-0 base's first row
    EXPECT_FLOAT_EQ(m.m[1][1], 1.0f);   // up = f x right
}

TEST_F(PlayerAimTest, SmoothingTurnsTheForwardByAtMostItsFrameShare) {
    player->m_aimMode = 3;
    player->aim.smoothing = 1;
    player->aim.storedVector = qel::Vector4(0.0f, -1.0f, 0.0f, 0.0f);
    qel::Matrix4 m;
    player->ComputeAimMatrix(m);
    // A quarter turn asked for: 10 degrees a frame by default.
    player->aim.storedVector = qel::Vector4(1.0f, 0.0f, 0.0f, 0.0f);
    ++gGT.gameplayFrameCounter;
    player->ComputeAimMatrix(m);
    const float turned = std::atan2(m.m[2][0], -m.m[2][1]);
    EXPECT_NEAR(turned, 10.0f * kPi / 180.0f, 1e-4f);
}

TEST_F(PlayerAimTest, TheVerticalAimInputIsThePartnersValueOrRecordedForSending) {
    PlayerRemoteController controller;
    controller.replicatedAim[1] = 3.0f;
    instance->netController = &controller;
    EXPECT_EQ(player->ReadAimAxisY(), 1.0f) << "held to the axis range";
    EXPECT_EQ(player->GetAimAxisY(), 1.0f);
    controller.replicatedAim[1] = std::nanf("");
    EXPECT_EQ(player->ReadAimAxisY(), 0.0f);
    // A local player's controller reads no axis 3 here: 0 is recorded.
    PlayerLocalController own;
    instance->netController = &own;
    own.sentAim[1] = 99;
    EXPECT_EQ(player->ReadAimAxisY(), 0.0f);
    EXPECT_EQ(own.sentAim[1], 0);
    instance->netController = nullptr;
}

TEST_F(PlayerAimTest, TheSCPropertyReadersLeaveTheOutValueWithoutAProperty) {
    int32_t kind = -1;
    float smoothing = 4.0f;
    EXPECT_FALSE(player->GetSCPropertyInt(kPropertyAimKind, &kind, 2));
    EXPECT_EQ(kind, -1);
    EXPECT_FALSE(player->GetSCPropertyFloat(204, &smoothing, 0));
    EXPECT_EQ(smoothing, 4.0f);
    Value(kPropertyAimKind, kTypeInt, 25);
    EXPECT_TRUE(player->GetSCPropertyInt(kPropertyAimKind, &kind, 2));
    EXPECT_EQ(kind, 25);
    EXPECT_EQ(INSTANCE_GetWeaponKind(nullptr), 0);
}

}  // namespace
