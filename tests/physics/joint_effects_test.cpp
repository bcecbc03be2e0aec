// The effect samples of joints: the key and point of every sample and the
// slide and turn values of each joint type.
#include <gtest/gtest.h>

#include <cmath>

#include "physics/body.h"
#include "physics/effect_sample.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"
#include "physics/pair_keys.h"

namespace {

using qel::Vector3;

// The float nearest 180 / pi. A hinge rate of 0.1 radians is therefore expected as about 5.7296 in
// a sample.
constexpr float kDegrees = 57.2957763671875f;

// Every test gets its own world and two bodies ten units apart on x. The world comes from a member
// initializer, which runs before SetUp, so SetUp can already create bodies in it.
class JointEffects : public ::testing::Test {
protected:
    void SetUp() override {
        a = world->CreateBody();
        b = world->CreateBody();
        a->SetPosition(Vector3(0.0f, 0.0f, 0.0f));
        b->SetPosition(Vector3(10.0f, 0.0f, 0.0f));
    }
    void TearDown() override { MultibodySystem::Destroy(world); }
    // The defaults take the point between the anchors and leave a rope's load as it is: offset 0
    // takes nothing off, scale 1 changes nothing.
    EffectSampleValues Sample(Joint* j, int32_t mode = 2, float ropeOffset = 0.0f, float ropeScale = 1.0f) {
        JointEffectRegistration r;
        r.joint = j;
        r.pointMode = mode;
        r.ropeOffset = ropeOffset;
        r.ropeScale = ropeScale;
        EffectSampleValues s;
        Joint::FillEffectSample(s, r);
        return s;
    }
    MultibodySystemImpl* world = MultibodySystem::Create(nullptr);
    Body* a = nullptr;
    Body* b = nullptr;
};

}  // namespace

TEST_F(JointEffects, EverySampleHasTheJointsKeyAndTheAnchorOfItsMode) {
    Joint* rope = world->CreateJoint();
    rope->InitRope(a, b, Vector3(1.0f, 0.0f, 0.0f), Vector3(9.0f, 0.0f, 0.0f), 0.0f);
    // Indexed by mode: 0 is the first anchor, 1 the second, 2 the middle of both, (1 + 9) / 2 = 5.
    const float x[] = {1.0f, 9.0f, 5.0f};
    for (int32_t mode = 0; mode < 3; ++mode) {
        const EffectSampleValues s = Sample(rope, mode);
        EXPECT_EQ(s.key, MakeJointKey(rope));
        EXPECT_NE(s.key & kJointKeyBit, 0u);
        EXPECT_NEAR(s.slidePoint.x, x[mode], 1e-4f) << "mode " << mode;
    }
    // A rope's slide is its load less the offset, scaled.
    rope->feedbackForce = Vector3(3.0f, 4.0f, 0.0f);
    // The load is the force's length, 5 for (3, 4, 0), so the slide is (5 - 1) * 2 = 8.
    const EffectSampleValues s = Sample(rope, 0, 1.0f, 2.0f);
    EXPECT_FLOAT_EQ(s.slideSpeed, 8.0f);
    EXPECT_EQ(s.slideWeight, 1.0f);
    EXPECT_EQ(s.hasSlide, 1);
    EXPECT_EQ(s.turnWeight, 0.0f) << "a rope has no turn";
}

TEST_F(JointEffects, EachTypeWritesItsOwnValues) {
    // An unloaded fixed joint still says it was sampled.
    Joint* fixed = world->CreateJoint();
    fixed->InitFixed(a, b, Vector3(5.0f, 0.0f, 0.0f));
    EffectSampleValues s = Sample(fixed);
    // Both values are zero while both weights are 1: a weight tells that the joint type has this
    // value, not that a load is present.
    EXPECT_EQ(s.slideSpeed, 0.0f);
    EXPECT_EQ(s.turnSpeed, 0.0f);
    EXPECT_EQ(s.hasSlide, 1);
    EXPECT_EQ(s.slideWeight, 1.0f);
    EXPECT_EQ(s.turnWeight, 1.0f);
    fixed->feedbackForce = Vector3(0.0f, 6.0f, 8.0f);
    fixed->feedbackTorque = Vector3(2.0f, 0.0f, 0.0f);
    s = Sample(fixed);
    // The length of (0, 6, 8) is 10.
    EXPECT_FLOAT_EQ(s.slideSpeed, 10.0f);
    EXPECT_FLOAT_EQ(s.turnSpeed, 2.0f) << "the torque's length, not in degrees";

    // A hinge turning gives its rate in degrees and no slide.
    Joint* hinge = world->CreateJoint();
    hinge->InitRevolute(a, b, Vector3(5.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f));
    b->SetAngularVelocity(Vector3(0.0f, 0.0f, 0.1f));
    s = Sample(hinge);
    // The first check leaves the sign open, the second ties it to HingeAngleRate. Body a stands
    // still, so b's spin is the whole rate.
    EXPECT_NEAR(std::fabs(s.turnSpeed), 0.1f * kDegrees, 1e-3f);
    EXPECT_FLOAT_EQ(s.turnSpeed, hinge->HingeAngleRate() * kDegrees);
    EXPECT_EQ(s.slideWeight, 0.0f);
    EXPECT_EQ(s.hasSlide, 1);

    // A link only has a key and a point.
    Joint* slider = world->CreateJoint();
    slider->InitPrismatic(a, b, Vector3(5.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f));
    Joint* link = world->CreateJoint();
    link->InitLink(hinge, slider, 1.0f);
    s = Sample(link);
    EXPECT_EQ(s.key, MakeJointKey(link));
    // The linked hinge is still turning here, yet none of its rate reaches the link's sample.
    EXPECT_EQ(s.hasSlide, 0);
    EXPECT_EQ(s.slideWeight, 0.0f);
    EXPECT_EQ(s.turnWeight, 0.0f);
}

TEST_F(JointEffects, AJointEventsSampleCarriesItsRate) {
    Joint* hinge = world->CreateJoint();
    hinge->InitRevolute(a, b, Vector3(5.0f, 1.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f));
    EffectSampleValues s;
    // The event's rate goes into the slide value without conversion, even for a hinge; mode 0
    // places the sample at the first anchor.
    EffectSample::FillFromJointEvent(s, hinge, 2.5f, 0);
    EXPECT_EQ(s.key, MakeJointKey(hinge));
    EXPECT_NEAR(s.slidePoint.y, 1.0f, 1e-4f);
    EXPECT_EQ(s.slideSpeed, 2.5f);
    EXPECT_EQ(s.slideWeight, 1.0f);
    EXPECT_EQ(s.hasSlide, 1);
    EffectSampleValues none;
    // A null joint is accepted and leaves the sample marked as having no slide.
    EffectSample::FillFromJointEvent(none, nullptr, 2.5f, 0);
    EXPECT_EQ(none.hasSlide, 0);
}
