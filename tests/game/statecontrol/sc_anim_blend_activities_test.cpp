// The activities that feed the animation blends: the ground slope, the
// water depth, the jump target's distance, the swim stick and the mirror
// bits, and their shared helpers.
#include <gtest/gtest.h>

#include <cmath>

#include "anim/anim_component.h"
#include "game/player/player_object_data.h"
#include "instance/markup/markup_item.h"
#include "game/player/player_activity_fixture.h"
#include "game/statecontrol/sc_activities.h"
#include "game/player/player_accessors.h"

namespace {

constexpr float kDegrees = 3.14159265f / 180.0f;

// Gives the instance an animation component with two processors, 0 for the body and 1 for the
// layer over it, and a writable view of the agent's object data so that tests can set tuning
// values.
class AnimBlends : public PlayerActivities {
protected:
    void SetUp() override {
        // The base set-up must come first, because the lines below use its instance and agent.
        PlayerActivities::SetUp();
        instance->anim = AnimComponent::Create(2, instance);
        body = instance->anim->GetProcessor(0);
        layer = instance->anim->GetProcessor(1);
        // Blends start at zero, so the expected values don't depend on what the processor held
        // before.
        body->blendParams[0] = body->blendParams[1] = 0.0f;
        data = const_cast<PlayerObjectData*>(agent->objectData);
    }
    // The component is destroyed and its pointer cleared while the instance still exists, so the
    // base tear-down never meets a dangling pointer.
    void TearDown() override {
        AnimComponent::Destroy(instance->anim);
        instance->anim = nullptr;
        PlayerActivities::TearDown();
    }
    // The facing is row 1 of the root frame. Tests build normals and movements from it instead of
    // assuming a world axis.
    qel::Vector3 Forward() const {
        const qel::Matrix4 f = SC_InstanceRootFrame(instance);
        return qel::Vector3(f.m[1][0], f.m[1][1], f.m[1][2]);
    }

    AnimProcessor* body = nullptr;
    AnimProcessor* layer = nullptr;
    PlayerObjectData* data = nullptr;
};

// Checks the wiring by link index and activity slot. The last row belongs to the upper agent, not
// the main one.
TEST_F(AnimBlends, TheRowsAreOnTheirAgents) {
    EXPECT_EQ(agent->links[5].activities[kSCPerFrame], &PSCAF_P_Ground_SlopeBlend);
    EXPECT_EQ(agent->links[5].activities[kSCAfterEnter], &PSCAF_StoreStartPosition);
    EXPECT_EQ(agent->links[14].activities[kSCEnter], &PSCAF_E_Jump_TargetHeightBlend);
    EXPECT_EQ(agent->links[14].activities[kSCPerFrame], &PSCAF_RateFromBlend);
    EXPECT_EQ(agent->links[15].activities[kSCExit], &PSCAF_X_Swim_ClearPitch);
    EXPECT_EQ(agent->links[17].activities[kSCEnterShared], &PSCAF_E_Jump_DistanceBlend);
    EXPECT_EQ(agent->links[18].activities[kSCPerFrame], &PSCAF_P_Anim_SaveBlend);
    EXPECT_EQ(upper->links[19].activities[kSCPerFrame], &PSCAF_P_Water_MirrorSync);
}

// Opposite signs add, so 0.5 and -0.2 give 0.3. With equal signs the value of larger magnitude is
// kept, sign included: -0.6 and -0.1 give -0.6.
TEST_F(AnimBlends, CombiningAxesAddsOpposedOnesAndOtherwiseTakesTheLarger) {
    struct Case {
        float a, b, expected;
    } cases[] = {
        {0.5f, -0.2f, 0.3f}, {0.5f, 0.7f, 0.7f}, {-0.6f, -0.1f, -0.6f}, {0.4f, -0.4f, 0.0f}, {0.0f, -0.3f, -0.3f},
    };
    for (const Case& c : cases) EXPECT_NEAR(SC_CombineAxes(c.a, c.b), c.expected, 1e-6f) << c.a << " " << c.b;
}

// Moves a value toward its target by at most one rate per call. With property 42 unset the rate is
// 0.2, so 0 goes to 0.2 on the way to 1, but stops exactly at -0.15 because that is nearer than
// one step. With the property at 0.5, 1 drops to 0.5.
TEST_F(AnimBlends, TheApproachMovesAtTheDefaultRateAndLandsOnTheTarget) {
    EXPECT_FLOAT_EQ(SC_ApproachByPropertyRate(agent, 0.0f, 42, 1.0f), 0.2f);
    EXPECT_FLOAT_EQ(SC_ApproachByPropertyRate(agent, 0.0f, 42, -0.15f), -0.15f);
    Float(42, 0.5f);
    EXPECT_FLOAT_EQ(SC_ApproachByPropertyRate(agent, 1.0f, 42, -1.0f), 0.5f);
}

// Two bits are rebuilt from the others on each update: 0x10 copies the taken bit 0x20, and 0x400
// is set when 0x20 and the requested bit 0x200 differ. Old values of 0x10 and 0x400 in the input
// therefore don't survive.
TEST_F(AnimBlends, TheMirrorBitsFollowTheTakenAndRequestedMirror) {
    struct Case {
        uint32_t in, out;
    } cases[] = {
        {0x20, 0x20 | 0x10 | 0x400},          // taken without a request
        {0x20 | 0x200, 0x20 | 0x10 | 0x200},  // taken as requested
        {0x10 | 0x400, 0x0},                  // stale copies cleared
        {0x200, 0x200 | 0x400},
    };
    for (const Case& c : cases) EXPECT_EQ(AnimFlags_UpdateMirror(c.in), c.out) << std::hex << c.in;
}

TEST_F(AnimBlends, StandingStillOnASlopeTheBlendComesFromTheNormal) {
    body->blendType = 7;
    const qel::Vector3 f = Forward();
    // Ground rising 10 degrees ahead: its normal leans back against the facing.
    const float s = std::sin(10.0f * kDegrees), c = std::cos(10.0f * kDegrees);
    player->groundNormal = qel::Vector4(-f.x * s, -f.y * s, c, 0.0f);
    // Storing the start at the current place means the activity sees no movement, which leaves the
    // ground normal to decide the blend.
    PSCAF_StoreStartPosition(agent);
    PSCAF_P_Ground_SlopeBlend(agent);
    // The blend is the sine of the slope over the sine of the full-blend angle, 45 degrees by
    // default: 0.1736 / 0.7071 is about 0.246.
    EXPECT_NEAR(body->blendParams[0], s / std::sin(45.0f * kDegrees), 1e-5f);
    // A full blend at 10 degrees by property 32.
    Float(32, 10.0f);
    PSCAF_P_Ground_SlopeBlend(agent);
    EXPECT_NEAR(body->blendParams[0], 1.0f, 1e-5f);
    // Another node type leaves the blend alone.
    body->blendType = 3;
    // Level ground would bring the blend to 0, so a value still at 1 proves that the activity
    // wrote nothing.
    player->groundNormal = qel::Vector4(0.0f, 0.0f, 1.0f, 0.0f);
    PSCAF_P_Ground_SlopeBlend(agent);
    EXPECT_NEAR(body->blendParams[0], 1.0f, 1e-5f);
}

TEST_F(AnimBlends, TheMovementEstimateRisesOnAClimbAndATeleportStartsItAfresh) {
    body->blendType = 23;
    const qel::Vector3 f = Forward();
    // The movement is measured from stored positions, so they must be set before the instance is
    // moved.
    PSCAF_StoreStartPosition(agent);
    // 40 forward and 40 up on level-looking ground: the motion says 45 degrees.
    instance->position = qel::Vector3(f.x * 40.0f, f.y * 40.0f, 40.0f);
    PSCAF_P_Ground_SlopeBlend(agent);
    EXPECT_NEAR(body->blendParams[0], -1.0f, 1e-5f);
    // 300 further forward: both samples become the new place, no movement.
    instance->position = qel::Vector3(f.x * 340.0f, f.y * 340.0f, 40.0f);
    PSCAF_P_Ground_SlopeBlend(agent);
    const qel::Vector3& p = instance->position;
    // Both samples have to move. If either kept the old place, the jump would count as movement on
    // a later update.
    for (const qel::Vector3* v : {&agent->motion.startPosition, &agent->motion.lastPosition}) {
        EXPECT_FLOAT_EQ(v->x, p.x);
        EXPECT_FLOAT_EQ(v->y, p.y);
        EXPECT_FLOAT_EQ(v->z, p.z);
    }
    EXPECT_FLOAT_EQ(body->blendParams[0], 0.0f);
}

// The fraction is (depth - low) / (high - low), held within 0 to 1. When both depths are equal it
// becomes a plain step: 1 when deeper, 0 at that depth or above it.
TEST_F(AnimBlends, TheWaterDepthBlendsBetweenTheDepthsAndNeverDividesByZero) {
    struct Case {
        float depth, lo, hi, expected;
    } cases[] = {
        {50.0f, 0.0f, 100.0f, 0.5f}, {-20.0f, 0.0f, 100.0f, 0.0f}, {300.0f, 0.0f, 100.0f, 1.0f},
        {80.0f, 60.0f, 60.0f, 1.0f},  // equal depths: deeper than them is all the way
        {60.0f, 60.0f, 60.0f, 0.0f},
        {40.0f, 60.0f, 60.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const float f = SC_WaterDepthFraction(c.depth, c.lo, c.hi);
        EXPECT_FLOAT_EQ(f, c.expected) << c.depth << " " << c.lo << " " << c.hi;
    }
    data->waterBlendDepthLow = data->waterBlendDepthHigh = 60.0f;
    // A water height of -80 reads as a depth of 80, past the shared limit of 60, so the blend is
    // full.
    player->waterSecondHeight = -80.0f;
    PSCAF_P_Water_DepthBlend(agent);
    EXPECT_FLOAT_EQ(body->blendParams[0], 1.0f);
    // Property 29 moves the low depth.
    data->waterBlendDepthHigh = 160.0f;
    // The property replaces the low depth of 60 from the data: 80 / 160 gives 0.5, where the data
    // alone would give (80 - 60) / 100, or 0.2.
    Float(29, 0.0f);
    PSCAF_P_Water_DepthBlend(agent);
    EXPECT_FLOAT_EQ(body->blendParams[0], 0.5f);
}

TEST_F(AnimBlends, TheDistanceBlendIsSignedOnlyWithABaseDistance) {
    static MarkupItem item{};
    player->m_jumpTarget.item = &item;
    player->attachPoint = qel::Vector4(0.0f, 0.0f, 0.0f, 1.0f);
    // The target lies 150 away horizontally and 100 up. The two parts are blended separately,
    // distance into parameter 0 and height into parameter 1.
    player->m_jumpTarget.point = qel::Vector4(150.0f, 0.0f, 100.0f, 1.0f);
    Float(31, 200.0f);
    Float(32, 400.0f);
    Float(34, 0.0f);
    Float(35, 200.0f);
    // Property 30 of 0: the unsigned blend from 31 to 32.
    Float(30, 0.0f);
    PSCAF_E_Jump_DistanceBlend(agent);
    // 150 is short of the 200 where the blend begins, so it stays at 0. The height takes its range
    // from properties 34 and 35: 100 / 200 gives 0.5.
    EXPECT_FLOAT_EQ(body->blendParams[0], 0.0f);
    EXPECT_FLOAT_EQ(body->blendParams[1], 0.5f);
    // With a base the blend measures from 31 over 32 - 30 and goes negative.
    Float(30, 300.0f);
    PSCAF_E_Jump_DistanceBlend(agent);
    // (150 - 200) / (400 - 300) gives -0.5.
    EXPECT_FLOAT_EQ(body->blendParams[0], -0.5f);
    player->m_jumpTarget.item = nullptr;
}

TEST_F(AnimBlends, TheSwimStickCombinesTheAxesAndTheSaveCopiesTheBlends) {
    player->aimAxisY = 1.0f;
    PSCAF_P_Swim_StickBlend(agent);
    // A full stick moves the blend only one step of 0.2 per call, not straight to 1.
    EXPECT_FLOAT_EQ(body->blendParams[1], 0.2f);
    // Differs from parameter 1, so a save that mixed up the two would show.
    body->blendParams[0] = 0.3f;
    PSCAF_P_Anim_SaveBlend(agent);
    EXPECT_FLOAT_EQ(body->previousBlendParams[0], 0.3f);
    EXPECT_FLOAT_EQ(body->previousBlendParams[1], 0.2f);
    PSCAF_A_Swim_ResetBlends(agent);
    EXPECT_FLOAT_EQ(body->blendParams[0], 0.0f);
    EXPECT_FLOAT_EQ(body->blendParams[1], 0.0f);
}

// The wanted step is the remaining pitch times the stiffness. From 0 toward 1 that is 0.5 radians,
// but the step may grow only by the stiffness times one degree, about 0.0087. Turning back toward
// -1 takes its whole step at once.
TEST_F(AnimBlends, TheSwimPitchHoldsBackOnlyAGrowingStep) {
    data->swimPitchStiffness = 0.5f;
    player->swimPitchTarget = 1.0f;
    SWIM_Steer(agent);
    EXPECT_NEAR(player->swimPitchStep, 0.5f * 0.0174533f, 1e-7f);
    player->swimPitchTarget = -1.0f;
    // Read before the second call, because steering changes the pitch and the expected step is
    // measured from the old one.
    const float before = player->swimPitch;
    SWIM_Steer(agent);
    EXPECT_NEAR(player->swimPitchStep, (-1.0f - before) * 0.5f, 1e-6f);
    // Clearing drops the target and the step but keeps the pitch reached so far.
    PSCAF_X_Swim_ClearPitch(agent);
    EXPECT_EQ(player->swimPitchTarget, 0.0f);
    EXPECT_EQ(player->swimPitchStep, 0.0f);
    EXPECT_NE(player->swimPitch, 0.0f);
}

// The body's mirror flag reaches the layer only past the swim depth of 100: a water height of -50
// leaves the layer unmirrored, and -120 mirrors it and marks the mirror as taken.
TEST_F(AnimBlends, TheUpperBodyMirrorsWithTheBodyOnlyInDeepWater) {
    data->swimDepth = 100;
    // The upper agent is tied to the instance for this test only, and released again before
    // tear-down.
    upper->owner = instance;
    body->flags |= kAnimProcessorUseMarkerB;
    player->waterReferenceHeight = -50.0f;
    PSCAF_P_Water_MirrorSync(upper);
    EXPECT_EQ(layer->flags & kAnimProcessorUseMarkerB, 0u);
    player->waterReferenceHeight = -120.0f;
    PSCAF_P_Water_MirrorSync(upper);
    EXPECT_NE(layer->flags & kAnimProcessorUseMarkerB, 0u);
    EXPECT_NE(layer->flags & kAnimProcessorMirrorTaken, 0u);
    upper->owner = nullptr;
}

}  // namespace
