// The pelvis controller (lean, foot-lock correction, weight ramp) and the
// spine bend over three bones.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "anim/anim_component.h"
#include "anim/bone_controllers.h"
#include "core/math/euler.h"
#include "game/player/pelvis_controller.h"
#include "game/player/player_object_data.h"
#include "player_activity_fixture.h"

namespace {

// Steps the pelvis controller by hand and reads back the bone matrix it produces, then checks the
// spine bend that shares the same tuning data. Set-up gives the player's instance an animation
// component, names bone 3 as the pelvis and makes x the lean axis. Most tests enable the
// controller, force its weight to 1 to skip the ramp, and call Update with a resting bone. The
// frame time is 1 unless a test changes it, so one Update stands for one frame. The spine tests go
// through the agent's functions and look at the bone controllers these install.
class Pelvis : public PlayerActivities {
protected:
    void SetUp() override {
        PlayerActivities::SetUp();
        BoneControllerPool_Setup();
        instance->anim = AnimComponent::Create(2, instance);
        body = instance->anim->GetProcessor(0);
        data = const_cast<PlayerObjectData*>(agent->objectData);
        data->pelvisLeanAxis[0] = 1.0f;
        data->pelvisBone = 3;
        pelvis = PLAYER_GetPelvis(agent);
    }
    void TearDown() override {
        *pelvis = PelvisController{};
        AnimComponent::Destroy(instance->anim);
        instance->anim = nullptr;
        PlayerActivities::TearDown();
    }
    // The bone at rest: no rotation, at (0, 0, 100).
    qel::Matrix4 Rest() const {
        qel::Matrix4 m;
        qel::Matrix4FromQuatAndPosition(m, qel::kQuatIdentity, qel::Vector3(0.0f, 0.0f, 100.0f));
        return m;
    }
    // The absolute value makes q and -q, which are the same rotation, give the same angle, so the
    // direction of a lean is lost: -0.3 reads as 0.3. The cap at 1 keeps acos from returning NaN
    // when rounding pushes w just above it.
    static float RotationAngle(const qel::Matrix4& m) {
        qel::Quat q;
        qel::QuatFromMatrix4(q, m);
        return 2.0f * std::acos(std::fmin(std::fabs(q.w), 1.0f));
    }

    AnimProcessor* body = nullptr;
    PlayerObjectData* data = nullptr;
    PelvisController* pelvis = nullptr;
};

TEST_F(Pelvis, ALeanOfZeroOnAnInactiveControllerInstallsNothing) {
    // The order matters: a zero lean must find the controller inactive, since the next call with
    // 0.3 activates it and installs the callback.
    pelvis->SetLeanAngle(0.0f);
    EXPECT_EQ(pelvis->active, 0);
    EXPECT_FALSE(body->IsBoneControllerActive(3, PelvisController::kCallbackKind));
    pelvis->SetLeanAngle(0.3f);
    EXPECT_EQ(pelvis->active, 1);
    EXPECT_EQ(pelvis->firstFrame, 1);
    EXPECT_TRUE(body->IsBoneControllerActive(3, PelvisController::kCallbackKind));
    BoneController* c = FindBoneController(3, PelvisController::kCallbackKind, body->activeControllers);
    ASSERT_NE(c, nullptr);
    // The callback data carries the controller's own address, so the controller must stay where it
    // is while the bone callback is installed.
    EXPECT_EQ(c->callbackData, reinterpret_cast<uintptr_t>(pelvis));
    EXPECT_FLOAT_EQ(pelvis->leanAngle, 0.3f);
}

TEST_F(Pelvis, TheWeightRampsAndAtZeroTheBoneIsLeftAlone) {
    pelvis->Enable(true);
    qel::Matrix4 out = Rest();
    // Enable alone leaves the weight at 0, and at that weight Update tells the caller to leave the
    // bone as it is.
    EXPECT_EQ(pelvis->Update(Rest(), out), PelvisController::kLeaveBone);
    pelvis->enableRequest = 1;
    // The weight climbs by 0.2 a frame, so four frames give 0.8; the next four would reach 1.6 but
    // stop at 1.
    for (int32_t i = 0; i < 4; ++i) pelvis->Update(Rest(), out);
    EXPECT_NEAR(pelvis->weight, 0.8f, 1e-6f);
    for (int32_t i = 0; i < 4; ++i) pelvis->Update(Rest(), out);
    EXPECT_FLOAT_EQ(pelvis->weight, 1.0f);
}

TEST_F(Pelvis, OnlyALeanBeyondATouchRotatesTheBone) {
    struct Case {
        // The first two leans lie within the dead zone on either side of 0 and give no rotation;
        // the other two are applied in full.
        float lean, expected;
    } cases[] = {{0.005f, 0.0f}, {-0.005f, 0.0f}, {0.2f, 0.2f}, {-0.3f, 0.3f}};
    for (const Case& c : cases) {
        *pelvis = PelvisController{};
        pelvis = PLAYER_GetPelvis(agent);
        pelvis->Enable(true);
        pelvis->enableRequest = 1;
        pelvis->weight = 1.0f;
        pelvis->SetLeanAngle(c.lean);
        qel::Matrix4 out;
        pelvis->Update(Rest(), out);
        EXPECT_NEAR(RotationAngle(out), c.expected, 1e-4f) << c.lean;
        // The lean turns the bone about its own position, so the height of 100 must survive.
        EXPECT_NEAR(out.m[3][2], 100.0f, 1e-4f);
    }
}

TEST_F(Pelvis, ANaNLeanLeansNothing) {
    pelvis->Enable(true);
    pelvis->weight = 1.0f;
    pelvis->enableRequest = 1;
    pelvis->SetLeanAngle(std::numeric_limits<float>::quiet_NaN());
    // The NaN is dropped when the lean is set, before it can reach the stored angle and the
    // matrix.
    EXPECT_EQ(pelvis->leanAngle, 0.0f);
    qel::Matrix4 out;
    pelvis->Update(Rest(), out);
    for (const auto& row : out.m)
        for (float v : row) EXPECT_TRUE(std::isfinite(v));
}

TEST_F(Pelvis, AReleasedFootLockFallsBackAndTheOffsetDecays) {
    data->pelvisSmoothingRate = 0.5f;
    pelvis->Enable(true);
    pelvis->enableRequest = 1;
    pelvis->weight = 1.0f;
    // No foot is really locked here, so the first Update must put the mode back to 0 and let the
    // offset decay at the smoothing rate: half of -20 is -10.
    pelvis->footLockMode = 1;
    pelvis->verticalOffset = -20.0f;
    qel::Matrix4 out;
    pelvis->Update(Rest(), out);
    EXPECT_EQ(pelvis->footLockMode, 0);
    EXPECT_FLOAT_EQ(pelvis->verticalOffset, -10.0f);
    // Thirty more halvings take 10 down to about 1e-8, well within the tolerance.
    for (int32_t i = 0; i < 30; ++i) pelvis->Update(Rest(), out);
    EXPECT_NEAR(pelvis->verticalOffset, 0.0f, 1e-4f);
    // Blending out: a large offset decays by at most a third a frame; a
    // small one snaps to 0.
    pelvis->enableRequest = 0;
    pelvis->verticalOffset = 30.0f;
    gGT.frameTime = 2.0f;
    // The weight is set back to 1 before each blend-out step, so that every step starts from full
    // weight.
    pelvis->weight = 1.0f;
    pelvis->Update(Rest(), out);
    EXPECT_NEAR(pelvis->verticalOffset, 30.0f * 0.67f, 1e-4f);
    pelvis->verticalOffset = 0.5f;
    pelvis->weight = 1.0f;
    pelvis->Update(Rest(), out);
    EXPECT_EQ(pelvis->verticalOffset, 0.0f);
}

TEST_F(Pelvis, TheSpineWeightsAreNormalisedOrTakeTheDefaults) {
    // The first row is divided by its sum of 4. The others sum to 0 and -1, which cannot be
    // normalised, so the defaults 0.5, 0.3 and 0.2 are used.
    struct Case {
        float in[3], out[3];
    } cases[] = {
        {{2.0f, 1.0f, 1.0f}, {0.5f, 0.25f, 0.25f}},
        {{0.0f, 0.0f, 0.0f}, {0.5f, 0.3f, 0.2f}},
        {{1.0f, -2.0f, 0.0f}, {0.5f, 0.3f, 0.2f}},
    };
    for (const Case& c : cases) {
        for (int32_t i = 0; i < 3; ++i) data->spineWeights[i] = c.in[i];
        float w[3];
        SPINE_Weights(data, w);
        for (int32_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(w[i], c.out[i]) << c.in[0] << " " << i;
    }
}

TEST_F(Pelvis, TheBendIsClampedAndSpreadOverTheSpineBones) {
    const uint8_t bones[3] = {4, 5, 6};
    for (int32_t i = 0; i < 3; ++i) data->spineBones[i] = bones[i];
    data->spineWeights[0] = 2.0f;
    data->spineWeights[1] = data->spineWeights[2] = 1.0f;
    PSCAF_A_Spine_EnableBend(agent);
    for (uint8_t b : bones) EXPECT_TRUE(body->IsBoneControllerActive(b, kBoneControllerAddedRotation));
    // The bend is passed by address and clamped in place, so the caller sees 1 afterwards; the
    // twist is const and is not changed.
    float bend = 2.0f;
    const float twist = 0.4f;
    SPINE_ApplyBend(agent, &bend, &twist, -1.0f, 1.0f);
    EXPECT_FLOAT_EQ(bend, 1.0f);
    const BoneController* first = FindBoneController(4, kBoneControllerAddedRotation, body->activeControllers);
    ASSERT_NE(first, nullptr);
    // Weight 0.5: (-0.5, 0, 0.2) as the controller's canonical angles.
    qel::Vector3 expected(-0.5f, 0.0f, 0.2f);
    // The expected angles go through the same canonical form as the stored ones, otherwise equal
    // rotations could differ as numbers.
    qel::EulerAnglesCanonicalize(expected);
    EXPECT_NEAR(first->value.x, expected.x, 1e-6f);
    EXPECT_NEAR(first->value.y, expected.y, 1e-6f);
    EXPECT_NEAR(first->value.z, expected.z, 1e-6f);
    player->spineBendFlag = 1;
    PSCAF_X_Spine_FadeBend(agent);
    EXPECT_EQ(player->spineBendFlag, 0);
    EXPECT_FALSE(body->IsBoneControllerActive(4, kBoneControllerAddedRotation));
}

TEST_F(Pelvis, TuningThatIsNotFiniteTakesTheDefaults) {
    // A copy is mended, so the agent's own tuning keeps its values.
    PlayerObjectData copy = *data;
    copy.pelvisLeanAxis[1] = std::numeric_limits<float>::infinity();
    copy.pelvisGain = std::numeric_limits<float>::quiet_NaN();
    copy.spineWeights[2] = std::numeric_limits<float>::quiet_NaN();
    copy.pelvisSmoothingRate = 0.25f;
    EXPECT_TRUE(PLAYER_MendPelvisTuning(&copy));
    EXPECT_EQ(copy.pelvisLeanAxis[0], 1.0f);
    EXPECT_EQ(copy.pelvisLeanAxis[1], 0.0f);
    EXPECT_EQ(copy.pelvisGain, 0.0f);
    EXPECT_EQ(copy.spineWeights[2], 0.0f);
    EXPECT_EQ(copy.pelvisSmoothingRate, 0.25f);
    // The result tells whether anything had to be changed, so a second pass over mended data
    // returns false.
    EXPECT_FALSE(PLAYER_MendPelvisTuning(&copy));
}

}  // namespace
