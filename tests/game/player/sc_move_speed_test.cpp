// The speed on foot: the stick's speed bands, the rate-or-speed reading of
// the target, the limited acceleration, the ramp and the helpers.
#include <gtest/gtest.h>

#include <cmath>

#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "game/player/player_movement.h"
#include "instance/instance.h"
#include "objects/water_volume.h"
#include "player_activity_fixture.h"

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
