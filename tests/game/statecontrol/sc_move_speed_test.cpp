// The speed on foot: the stick's speed bands, the rate-or-speed reading of
// the target, the limited acceleration, the ramp and the helpers.
#include <gtest/gtest.h>

#include <cmath>

#include "core/math/matrix.h"
#include "anim/anim_component.h"
#include "core/math/quat.h"
#include "game/player/player_movement.h"
#include "instance/record/instance.h"
#include "objects/water/water_volume.h"
#include "game/player/player_activity_fixture.h"
#include "game/statecontrol/sc_activities.h"
#include "instance/record/instance_motion.h"

namespace {

class MoveSpeed : public PlayerActivities {
protected:
    void SetUp() override {
        PlayerActivities::SetUp();
        player->extraSpeed = 0.0f;
    }
    // A state whose speed mode 22 gives the fixed output `speed`.
    void TargetSpeed(float speed) {
        Value(152, 17, 22);
        Value(169, 2, 1);
        Float(144, speed);
    }
};

TEST(SpeedFromStick, TheBandBetweenTheBreakPointsAndBeyond) {
    struct Case {
        float a, b, c, d;
        bool fixed;
        float expected;
    } cases[] = {
        {0.2f, 0.8f, 0.5f, 0.0f, false, 150.0f},
        {0.2f, 0.8f, 0.1f, 0.0f, false, 100.0f},          // below the band: the low speed
        {0.2f, 0.8f, 1.0f, 0.0f, false, 100.0f + 100.0f * 0.8f / 0.6f},   // above: extrapolated
        {0.2f, 0.8f, 0.5f, 0.25f, true, 125.0f},          // the fixed place
        {0.0f, 0.0f, 0.5f, 0.0f, false, 200.0f},          // no width (break points missing): a step
        {0.0f, 0.0f, 0.0f, 0.0f, false, 100.0f},
    };
    for (const Case& c : cases) {
        const float speed = SpeedFromStick(c.a, c.b, c.c, c.d, c.fixed, 100.0f, 200.0f);
        EXPECT_FALSE(std::isnan(speed));
        EXPECT_NEAR(speed, c.expected, 1e-3f) << c.a << " " << c.b << " " << c.c;
    }
}

TEST_F(MoveSpeed, UpToTwoTheTargetIsARateAboveItASpeed) {
    // Without an animation of its own speed a rate multiplies nothing.
    TargetSpeed(2.0f);
    PSCAF_P_Move_Speed(agent);
    EXPECT_FLOAT_EQ(player->targetExtraSpeed, 0.0f);
    m_used = 0;
    TargetSpeed(2.01f);
    PSCAF_P_Move_Speed(agent);
    EXPECT_FLOAT_EQ(player->targetExtraSpeed, 2.01f);
}

TEST_F(MoveSpeed, TheExtraSpeedStepsAtItsRatesOrAtOnceWithoutThem) {
    TargetSpeed(100.0f);
    Float(142, 4.0f);
    PSCAF_P_Move_Speed(agent);
    EXPECT_FLOAT_EQ(player->extraSpeed, 4.0f);
    gGT.frameTime = 2.0f;
    PSCAF_P_Move_Speed(agent);
    EXPECT_FLOAT_EQ(player->extraSpeed, 12.0f) << "by the frame time";
    // Down: a positive deceleration counts negated; none reaches the target
    // in one frame.
    m_used = 0;
    agent->links[142].propertyValue = nullptr;
    TargetSpeed(10.0f);
    Float(143, 1.0f);
    PSCAF_P_Move_Speed(agent);
    EXPECT_FLOAT_EQ(player->extraSpeed, 10.0f);
    agent->links[143].propertyValue = nullptr;
    player->extraSpeed = 50.0f;
    PSCAF_P_Move_Speed(agent);
    EXPECT_FLOAT_EQ(player->extraSpeed, 10.0f);
    // A paused frame moves an up rate by nothing.
    Float(142, 4.0f);
    TargetSpeed(100.0f);
    gGT.frameTime = 0.0f;
    player->extraSpeed = 0.0f;
    PSCAF_P_Move_Speed(agent);
    EXPECT_FLOAT_EQ(player->extraSpeed, 100.0f) << "a zero product lets the whole difference through";
}

TEST_F(MoveSpeed, TheMoveRequestAlongTheMoveHeading) {
    TargetSpeed(10.0f);
    PSCAF_P_Move_Speed(agent);
    const Player::MoveRequest& r = player->moveRequests[2];
    EXPECT_EQ(r.kind, 2);
    EXPECT_FLOAT_EQ(player->moveVector.y, -1.0f) << "heading 0 moves along -y";
    // With no properties at all the target is the animation's own speed
    // (none here): standing still, nothing is asked for.
    for (int32_t id = 0; id < kLinkCount; ++id) agent->links[id].propertyValue = nullptr;
    player->extraSpeed = 0.0f;
    PSCAF_P_Move_Speed(agent);
    EXPECT_EQ(r.kind, 0);
    EXPECT_FLOAT_EQ(r.weight, 1.0f);
}

TEST_F(MoveSpeed, TheRampBringsTheSpeedAlongTheFacingUpButNotInAPausedFrame) {
    agent->motion.moveSpeed = 5.0f;
    Move_RampAdjust(instance, agent);
    EXPECT_FLOAT_EQ(agent->motion.moveSpeed, 5.0f) << "nothing without property 180";
    Float(180, 2.0f);
    Move_RampAdjust(instance, agent);
    EXPECT_FLOAT_EQ(agent->motion.moveSpeed, 10.0f);
    EXPECT_NEAR(INSTANCE_GetAcceleration(instance).y, -5.0f, 1e-5f) << "facing -y, from standing";
    gGT.frameTime = 0.0f;
    const qel::Vector3 before = INSTANCE_GetAcceleration(instance);
    Move_RampAdjust(instance, agent);
    EXPECT_FLOAT_EQ(INSTANCE_GetAcceleration(instance).y, before.y);
    EXPECT_FALSE(std::isnan(INSTANCE_GetAcceleration(instance).y));
}

TEST(MoveSpeedHelpers, RateItemsAndTheUprightMatrix) {
    const SCProperty floatItem{43, 12, 0}, intItem{43, 17, 0}, boolItem{43, 2, 1}, tuning{43, 42, 0};
    EXPECT_TRUE(SCPROPERTY_IsFloatLike(&floatItem));
    EXPECT_TRUE(SCPROPERTY_IsFloatLike(&tuning));
    EXPECT_FALSE(SCPROPERTY_IsFloatLike(&intItem));
    EXPECT_TRUE(IsAnimRateProperty(&intItem));
    EXPECT_FALSE(IsAnimRateProperty(&boolItem));
    EXPECT_FALSE(IsAnimRateProperty(nullptr));
    // A mirrored matrix (a left-handed set) gives the rotation of its upright
    // form.
    qel::Matrix4 m;
    qel::Matrix4SetIdentity(m);
    m.m[0][0] = -1.0f;
    qel::Quat q;
    OrientMatrixUpright(q, m);
    EXPECT_NEAR(std::fabs(q.w), 1.0f, 1e-5f);
}

TEST(MoveSpeedHelpers, StillWaterLiftsNothing) {
    EXPECT_FLOAT_EQ(WaterWaveLift(nullptr, qel::Vector3(1.0f, 2.0f, 0.0f)), 0.0f);
    WaterVolumeData still;
    EXPECT_FLOAT_EQ(WaterWaveLift(&still, qel::Vector3(1.0f, 2.0f, 0.0f)), 0.0f);
    WaterVolumeData waves;
    waves.waveRate = 1.0f;
    waves.waveHeight = 10.0f;
    waves.waveLength = 100.0f;
    const float lift = WaterWaveLift(&waves, qel::Vector3(10.0f, 20.0f, 0.0f));
    EXPECT_LE(lift, 0.0f);
    EXPECT_GE(lift, -20.0f);
}

}  // namespace

class SlopeSpeed : public MoveSpeed {
protected:
    void SetUp() override {
        MoveSpeed::SetUp();
        for (Player::MoveRequest& r : player->moveRequests) r = Player::MoveRequest{};
        instance->anim = AnimComponent::Create(1, instance);
        body = instance->anim->GetProcessor(0);
    }
    void TearDown() override {
        AnimComponent::Destroy(instance->anim);
        instance->anim = nullptr;
        agent->objectData = nullptr;
        player->slopeMode = 0;
        player->MoveInput()->magnitude = 0.0f;
        player->MoveInput()->owner = nullptr;
        PlayerActivities::TearDown();
    }
    // The move direction `degrees` off the vertical, ahead along -y.
    void Direction(float degrees) {
        const float r = degrees * kPi / 180.0f;
        player->moveVector = qel::Vector4(0.0f, -std::sin(r), std::cos(r), 0.0f);
    }
    // Bands 20 / 40 / 60 degrees and the four modes' output pairs.
    void Bands(float lower = 20.0f, float middle = 40.0f, float upper = 60.0f) {
        Float(91, lower);
        Float(127, middle);
        Float(92, upper);
        Float(144, 1.0f);
        Float(145, 2.0f);
        Float(146, 10.0f);
        Float(147, 30.0f);
        Float(148, 100.0f);
        Float(149, 200.0f);
        Float(150, 1000.0f);
        Float(151, 2000.0f);
    }
    const Player::MoveRequest& Request() const { return player->moveRequests[2]; }

    static constexpr float kPi = 3.14159265f;
    AnimProcessor* body = nullptr;
};

TEST_F(SlopeSpeed, TheBandOfTheMoveDirectionsAngleGivesTheSpeed) {
    struct Case {
        float lower, middle, upper, degrees, speed;
    } cases[] = {
        {20, 40, 60, 0.5f, 2.0f},     // straight up the vertical: mode 22 at its top
        {20, 40, 60, 30, 20.0f},      // mode 23 half way from lower to middle
        {20, 40, 60, 50, 150.0f},     // mode 24 half way from middle to upper
        {20, 40, 60, 90, 200.0f},     // level: past the upper angle, held at the top
        {40, 40, 40, 30, 10.0f},      // bands of no width are steps, never NaN
        {40, 40, 40, 90, 200.0f},
    };
    for (const Case& c : cases) {
        m_used = 0;
        Bands(c.lower, c.middle, c.upper);
        Direction(c.degrees);
        INSTANCE_SetVelocity(instance, qel::Vector3(0.0f, 0.0f, 0.0f));
        Move_SlopeSpeed(agent);
        // Without rates the whole change comes at once along the direction.
        const qel::Vector4& a = Request().vector;
        const float along = a.x * player->moveVector.x + a.y * player->moveVector.y + a.z * player->moveVector.z;
        EXPECT_FALSE(std::isnan(along)) << c.degrees;
        EXPECT_NEAR(along, c.speed, 1e-3f) << c.lower << " " << c.middle << " " << c.upper << " at " << c.degrees;
        EXPECT_EQ(Request().kind, 2);
        EXPECT_FLOAT_EQ(Request().weight, 1.0f);
        EXPECT_NEAR(body->blendParams[1], std::fmin(c.degrees / 50.0f, 1.0f), 1e-5f);
    }
    EXPECT_FLOAT_EQ(body->GetPlaybackRate(), 1.0f);
}

TEST_F(SlopeSpeed, TheChangeIsLimitedByTheRatesAndWaitsInAPausedFrame) {
    Bands();
    Float(142, 5.0f);
    Direction(90.0f);
    Move_SlopeSpeed(agent);
    EXPECT_NEAR(Request().vector.y, -5.0f, 1e-4f) << "at most the acceleration rate";
    // Already past the target: a positive deceleration counts negated, and
    // slope mode 1 scales speed and rates by the object data's factors.
    PlayerObjectData data{};
    data.slopeSpeedFactor = 0.5f;
    data.slopeRateFactor = 2.0f;
    agent->objectData = &data;
    player->slopeMode = 1;
    Float(143, 3.0f);
    INSTANCE_SetVelocity(instance, qel::Vector3(0.0f, -150.0f, 0.0f));
    Move_SlopeSpeed(agent);
    EXPECT_NEAR(Request().vector.y, 6.0f, 1e-4f) << "150 toward 100, by 2 x 3 a frame";
    // A paused frame asks for nothing and divides by nothing.
    gGT.frameTime = 0.0f;
    Move_SlopeSpeed(agent);
    EXPECT_EQ(Request().kind, 0);
    EXPECT_FLOAT_EQ(Request().weight, 1.0f);
    EXPECT_FLOAT_EQ(Request().vector.y, 0.0f);
}

TEST_F(SlopeSpeed, AStickToTheSidePushesSidewaysAndLeansTheBlend) {
    Bands();
    Float(153, 0.5f);
    Value(152, 17, 25);
    Direction(90.0f);
    MoveStickFilter* stick = player->MoveInput();
    stick->owner = instance;
    stick->magnitude = 1.0f;
    stick->stickWorldHeading = kPi / 2.0f;   // a quarter turn from the facing
    body->blendParams[0] = 0.0f;
    Move_SlopeSpeed(agent);
    // Mode 25 at t = cos(pi/2) = 0: its low speed, and the side push of 30
    // along the facing turned a quarter; the whole no longer than the step
    // of the speed (1000).
    const qel::Vector4& a = Request().vector;
    const float n = std::sqrt(1000.0f * 1000.0f + 30.0f * 30.0f);
    EXPECT_NEAR(a.y, -1000.0f * 1000.0f / n, 1e-2f);
    EXPECT_NEAR(a.x, 30.0f * 1000.0f / n, 1e-3f);
    EXPECT_NEAR(body->blendParams[0], -0.1f, 1e-5f) << "toward -1 (not mirrored) by 0.1 a frame";
    for (int32_t i = 0; i < 20; ++i) Move_SlopeSpeed(agent);
    EXPECT_NEAR(body->blendParams[0], -1.0f, 1e-5f);
    // Below the break point nothing pushes and the blend leans back.
    stick->magnitude = 0.4f;
    Move_SlopeSpeed(agent);
    EXPECT_NEAR(body->blendParams[0], -0.9f, 1e-5f);
    EXPECT_NEAR(Request().vector.x, 0.0f, 1e-3f);
}
