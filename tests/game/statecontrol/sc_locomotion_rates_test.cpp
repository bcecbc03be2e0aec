// The feet's rates of the climb and of the ammunition table's entry 4.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "anim/anim_component.h"
#include "anim/anim_track.h"
#include "anim/animation_data.h"
#include "datagen/animation_writer.h"
#include "game/player/player_activity_fixture.h"
#include "game/statecontrol/sc_activities.h"

namespace {

// An animation whose root walks `step` forward a key over three keys of 100.
struct WalkingAnimation {
    explicit WalkingAnimation(float step) {
        datagen::AnimationSpec spec;
        spec.keyCount = 3;
        spec.frameTime = 100;
        spec.bones.resize(1);
        spec.bones[0].channels[7] = datagen::AnimChannelSpec{0, {-step, -2.0f * step, -3.0f * step}, {}};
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

class FootRates : public PlayerActivities {
protected:
    void SetUp() override {
        PlayerActivities::SetUp();
        instance->anim = AnimComponent::Create(2, instance);
        body = instance->anim->GetProcessor(0);
        player->m_ammo = PlayerAmmo{};
        player->climbHeight = 0.0f;
    }
    void TearDown() override {
        AnimComponent::Destroy(instance->anim);
        instance->anim = nullptr;
        PlayerActivities::TearDown();
    }
    void Mode(int32_t mode) { Value(152, 17, static_cast<uint32_t>(mode)); }
    // The row of ammunition type 4 (none when `present` is false) and the
    // value a holder of none of its rounds plays at. Type 5 is held `held`
    // levels deep.
    void Entry4(bool present, int32_t value, float floatValue, float base) {
        rows[0] = PlayerAmmoTypeRow{};
        rows[0].type = 4;
        rows[0].capacity = value;
        rows[0].paramFloat = floatValue;
        rows[1] = PlayerAmmoTypeRow{};
        rows[1].type = 5;
        rows[1].capacity = 100;
        player->m_ammo.SetTypeTable(present ? rows : rows + 1, present ? 2 : 1);
        player->m_ammo.baseValues[4] = base;
    }
    PlayerAmmoTypeRow rows[2] = {};

    AnimProcessor* body = nullptr;
};

TEST_F(FootRates, TheRowsAreOnAgentZero) {
    EXPECT_EQ(agent->links[64].activities[kSCPerFrame], &PSCAF_ClimbPlaybackRate);
    EXPECT_EQ(agent->links[65].activities[kSCPerFrame], &PSCAF_AmmoPlaybackRate);
}

TEST_F(FootRates, TheClimbRateFollowsTheHeightBetweenTheBreakPoints) {
    struct Case {
        int32_t mode;
        float height;
        float expected;
    } cases[] = {
        // mode 22: the band from 153 - 156 = 10 to 157 + 154 = 50, outputs 144..145.
        {22, 30.0f, 1.5f},
        {22, 0.0f, 1.0f},     // below the band: limited to its start
        {22, 90.0f, 2.0f},    // above: limited to its end
        // mode 23: 154 - 157 = -10 to 158 + 155 = 100, outputs 146..147.
        {23, 45.0f, 3.5f},
        // 24 and 25: 155 - 158 = -20 to 1.
        {24, 1.0f, 8.0f},
        {25, -20.0f, 9.0f},
        {7, 30.0f, 1.0f},     // other modes
    };
    const float values[][2] = {{144, 1.0f}, {145, 2.0f}, {146, 3.0f}, {147, 4.0f}, {148, 5.0f}, {149, 8.0f},
                               {150, 9.0f}, {151, 12.0f}, {153, 15.0f}, {154, 20.0f}, {155, 40.0f},
                               {156, 5.0f}, {157, 30.0f}, {158, 60.0f}};
    for (const Case& c : cases) {
        m_used = 0;
        for (const auto& v : values) Float(static_cast<int16_t>(v[0]), v[1]);
        Mode(c.mode);
        player->climbHeight = c.height;
        agent->runTime = 40.0f;
        agent->motion.markTime = 3.0f;
        EXPECT_NEAR(PSCAF_ClimbRate(agent), c.expected, 1e-4f) << c.mode << " " << c.height;
        // The upper modes mark the run time; the lowest and the others leave
        // the mark where it was.
        const bool upper = c.mode >= 23 && c.mode <= 25;
        EXPECT_EQ(agent->motion.markTime, upper ? 40.0f : 3.0f) << c.mode;
    }
}

TEST_F(FootRates, ABandOfNoWidthStaysAtItsStart) {
    // Mode 22 with its break points missing, and with equal values.
    Mode(22);
    Float(144, 1.0f);
    Float(145, 3.0f);
    for (float height : {-5.0f, 0.0f, 5.0f}) {
        player->climbHeight = height;
        const float r = PSCAF_ClimbRate(agent);
        EXPECT_FALSE(std::isnan(r));
        EXPECT_FLOAT_EQ(r, 1.0f) << height;
    }
    Float(153, 10.0f);
    Float(157, 10.0f);   // 153 - 156 = 10 = 157 + 154
    player->climbHeight = 20.0f;
    EXPECT_FLOAT_EQ(PSCAF_ClimbRate(agent), 1.0f);
}

TEST_F(FootRates, TheClimbRateAddsToTheEntrysBaseOrMatchesTheAnimationsSpeed) {
    Entry4(true, 0, 0.0f, 0.25f);
    struct Case {
        float output;   // property 144: the climb rate of mode 22's empty band
        float expected;
    } cases[] = {{0.0f, 1.25f}, {1.5f, 1.75f}, {2.0f, 2.25f}};
    for (const Case& c : cases) {
        m_used = 0;
        Mode(22);
        Float(144, c.output);
        PSCAF_ClimbPlaybackRate(agent);
        EXPECT_FLOAT_EQ(body->GetPlaybackRate(), c.expected) << c.output;
    }
    // Above 2 the rate is a speed over the animation's own, limited to 0.5..2.
    WalkingAnimation walk(100.0f);
    body->GetTrack(0)->animation = walk.Data();
    const float k = body->GetCurrentAnimSpeed();
    ASSERT_GT(k, 20.0f);
    const float speeds[] = {k, k * 10.0f, 2.5f};   // in range, above and below it
    for (float speed : speeds) {
        m_used = 0;
        Mode(22);
        Float(144, speed);
        PSCAF_ClimbPlaybackRate(agent);
        const float expected = std::fmin(std::fmax(0.25f + speed / k, 0.5f), 2.0f);
        EXPECT_NEAR(body->GetPlaybackRate(), expected, 1e-4f) << speed;
    }
    // An animation that does not move forward cannot be matched: the feet
    // play at 1.
    m_used = 0;
    Mode(22);
    Float(144, 50.0f);
    WalkingAnimation back(-100.0f);
    body->GetTrack(0)->animation = back.Data();
    PSCAF_ClimbPlaybackRate(agent);
    EXPECT_FLOAT_EQ(body->GetPlaybackRate(), 1.0f);
    // Timings that multiply to 0 give the displacement alone, never a
    // division by 0.
    body->GetTrack(0)->animation = walk.Data();
    walk.Data()->frameTime = 0;
    PSCAF_ClimbPlaybackRate(agent);
    EXPECT_TRUE(std::isfinite(body->GetPlaybackRate()));
    EXPECT_GE(body->GetPlaybackRate(), 0.5f);
    EXPECT_LE(body->GetPlaybackRate(), 2.0f);
    body->GetTrack(0)->animation = nullptr;
}

TEST_F(FootRates, TheAmmunitionRateScalesEntry4WhileType5IsHeld) {
    struct Case {
        int32_t held;   // rounds of type 5
        bool row;       // the table has a row of type 4
        float expected;
    } cases[] = {
        {0, true, 0.5f + 1.0f},          // none held: the entry's base
        {3, true, 2.0f * 0.25f + 1.0f},  // held: value x float
        {3, false, 1.0f},                // no row of type 4: nothing to scale
    };
    for (const Case& c : cases) {
        Entry4(c.row, 2, 0.25f, 0.5f);
        player->m_ammo.base[5] = c.held;
        PSCAF_AmmoPlaybackRate(agent);
        EXPECT_FLOAT_EQ(body->GetPlaybackRate(), c.expected) << c.held << " " << c.row;
    }
    // Property 26 scales a numeric rate (at least 0.001) and leaves a bool.
    Entry4(true, 2, 0.25f, 0.5f);
    player->m_ammo.base[5] = 0;
    Float(26, 2.0f);
    PSCAF_AmmoPlaybackRate(agent);
    EXPECT_FLOAT_EQ(body->GetPlaybackRate(), 3.0f);
    Float(26, 0.0f);
    PSCAF_AmmoPlaybackRate(agent);
    EXPECT_FLOAT_EQ(body->GetPlaybackRate(), 1.5f * 0.001f);
    Bool(26, true);
    PSCAF_AmmoPlaybackRate(agent);
    EXPECT_FLOAT_EQ(body->GetPlaybackRate(), 1.5f);
    // The stride update takes the object data's values, 3644 first.
    EXPECT_FLOAT_EQ(player->stride[0], agent->objectData->strideValues[1]);
    EXPECT_FLOAT_EQ(player->stride[1], agent->objectData->strideValues[0]);
}

}  // namespace
