// The heading modes turn the player toward the stick, targets, points and
// stored headings at their rates, and the pushes decay or count down.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "anim/anim_component.h"
#include "anim/animation_data.h"
#include "core/math/scalar.h"
#include "datagen/object_writer.h"
#include "game/player/move_stick_filter.h"
#include "game/player/player_heading.h"
#include "game/player/player_object_data.h"
#include "player_activity_fixture.h"
#include "sc_test_data.h"

namespace {

constexpr float kTwoPi = static_cast<float>(qel::kTwoPi);
constexpr float kPi = static_cast<float>(qel::kPi);

class PlayerHeadingTest : public PlayerActivities {
protected:
    void SetUp() override {
        PlayerActivities::SetUp();
        data = const_cast<PlayerObjectData*>(agent->objectData);
        player->heading = PlayerHeading{};
        Stick(0.0f, 0.0f, 0.0f);
    }
    // The filter's stick: its world heading, magnitude and angle against the character.
    void Stick(float heading, float magnitude, float relative) {
        MoveStickFilter* f = player->MoveInput();
        f->wantedHeading = heading;
        f->magnitude = magnitude;
        f->relativeHeading = relative;
        // The facing record reads the stick's world heading, the stick seen
        // `relative` from where the character faces.
        f->stickWorldHeading = qel::AngleWrapTwoPi(instance->rotation.z + relative);
    }
    float Yaw() const { return instance->rotation.z; }

    PlayerObjectData* data = nullptr;
};

TEST_F(PlayerHeadingTest, TargetHeadingModesTakeTheDefaultRateOf256OnFirstUse) {
    // Mode 5 turns to the stored heading, a quarter turn away: 22.5 degrees a frame.
    player->SetFacingMode(5);
    player->heading.facePoint = qel::Vector4(0.0f, 0.0f, kPi / 2.0f, 0.0f);
    PLAYER_UpdateHeading(player);
    EXPECT_FLOAT_EQ(player->heading.turnRate, 256.0f);
    EXPECT_NEAR(Yaw(), 22.5f * kPi / 180.0f, 1e-5f);
    for (int32_t i = 0; i < 3; ++i) PLAYER_UpdateHeading(player);
    EXPECT_NEAR(Yaw(), kPi / 2.0f, 1e-5f);
    // Mode 4 faces the point.
    player->SetFacingMode(4);
    instance->rotation.z = 0.0f;
    player->heading.facePoint = qel::Vector4(0.0f, -100.0f, 0.0f, 0.0f);
    const float wanted = qel::Vector3YawFromTo(instance->position, qel::Vector3(0.0f, -100.0f, 0.0f));
    for (int32_t i = 0; i < 16; ++i) PLAYER_UpdateHeading(player);
    EXPECT_NEAR(qel::AngleWrapPi(Yaw() - wanted), 0.0f, 1e-5f);
}

TEST_F(PlayerHeadingTest, ModeThreeAtRateZeroTurnsTowardTheTargetByAnEighthOfPi) {
    Instance target{};
    target.serial = 5;
    target.position = qel::Vector3(-100.0f, 0.0f, 0.0f);
    player->m_targeting->currentTarget.Set(&target);
    player->SetFacingMode(3);
    const float wanted = qel::Vector3YawFromTo(instance->position, target.position);
    PLAYER_UpdateHeading(player);
    player->m_targeting->currentTarget.Set(nullptr);
    EXPECT_FLOAT_EQ(player->heading.turnRate, 256.0f);
    EXPECT_NEAR(std::fabs(qel::AngleWrapPi(Yaw())), 22.5f * kPi / 180.0f, 1e-5f);
    EXPECT_LT(std::fabs(qel::AngleWrapPi(wanted - Yaw())), std::fabs(qel::AngleWrapPi(wanted)));
}

TEST_F(PlayerHeadingTest, ModeNineStopsWithinAThousandthAndClearsItsRate) {
    player->SetFacingMode(9);
    player->heading.turnRate = 64.0f;   // 0.0982 radians a frame
    player->heading.turnTarget = 0.3f;
    PLAYER_UpdateHeading(player);
    EXPECT_GT(Yaw(), 0.0f);
    EXPECT_FLOAT_EQ(player->heading.turnRate, 64.0f);
    for (int32_t i = 0; i < 5; ++i) PLAYER_UpdateHeading(player);
    EXPECT_FLOAT_EQ(Yaw(), 0.3f);
    EXPECT_FLOAT_EQ(player->heading.turnRate, 0.0f);
    // Within 0.001 nothing turns; the rate clears at once.
    instance->rotation.z = 0.3f - 0.001f;
    player->heading.turnRate = 64.0f;
    PLAYER_UpdateHeading(player);
    EXPECT_FLOAT_EQ(Yaw(), 0.3f - 0.001f);
    EXPECT_FLOAT_EQ(player->heading.turnRate, 0.0f);
    // Without a rate it never turns (no default).
    player->heading.turnTarget = 2.0f;
    PLAYER_UpdateHeading(player);
    EXPECT_FLOAT_EQ(Yaw(), 0.3f - 0.001f);
}

TEST_F(PlayerHeadingTest, ModeTenTurnsByTheRemainingAmountAndUsesItUp) {
    player->SetFacingMode(10);
    player->heading.turnRate = 256.0f;   // pi/8 a frame
    player->heading.turnTarget = -0.5f;
    instance->rotation = qel::Vector3(0.1f, 0.2f, 1.0f, 0.7f);
    PLAYER_UpdateHeading(player);
    EXPECT_NEAR(Yaw(), 1.0f - kPi / 8.0f, 1e-5f);
    EXPECT_NEAR(player->heading.turnTarget, -0.5f + kPi / 8.0f, 1e-5f);
    EXPECT_FLOAT_EQ(instance->rotation.x, 0.1f);
    EXPECT_FLOAT_EQ(instance->rotation.w, 0.0f);
    for (int32_t i = 0; i < 3; ++i) PLAYER_UpdateHeading(player);
    EXPECT_NEAR(Yaw(), 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(player->heading.turnTarget, 0.0f);
    EXPECT_FLOAT_EQ(player->heading.turnRate, 0.0f);
}

TEST_F(PlayerHeadingTest, ModeFourteenTurnsOnlyForSideAnglesStrictlyInsideItsRange) {
    player->SetFacingMode(14);
    struct Case {
        float angle;
        bool turns;
    };
    const Case cases[] = {{0.349066f, false}, {2.79253f, false}, {-2.79253f, false}, {0.35f, true},
                          {-1.5f, true},      {2.79f, true},     {0.2f, false},      {3.0f, false}};
    for (const Case& c : cases) {
        instance->rotation.z = 0.0f;
        player->heading.turnRate = 128.0f;
        Stick(1.0f, 1.0f, c.angle);
        PLAYER_UpdateHeading(player);
        EXPECT_EQ(Yaw() != 0.0f, c.turns) << "angle " << c.angle;
    }
    // A pushed stick is needed even at a side angle.
    instance->rotation.z = 0.0f;
    Stick(1.0f, 0.0f, 1.5f);
    PLAYER_UpdateHeading(player);
    EXPECT_FLOAT_EQ(Yaw(), 0.0f);
}

TEST_F(PlayerHeadingTest, StickModesWaitForTheStickAndTakeTheObjectTurnRate) {
    data->maxMoveSpeed = 512;   // pi/4 a frame
    player->SetFacingMode(1);
    instance->rotation.z = -kTwoPi;   // brought into 0..2pi first
    PLAYER_UpdateHeading(player);
    EXPECT_FLOAT_EQ(Yaw(), -kTwoPi);
    EXPECT_FLOAT_EQ(player->heading.turnRate, 0.0f);
    Stick(1.0f, 1.0f, 1.0f);
    EXPECT_EQ(PLAYER_UpdateHeading(player), kPlayerHeadingTurning);
    EXPECT_FLOAT_EQ(player->heading.turnRate, 512.0f);
    EXPECT_NEAR(Yaw(), kPi / 4.0f, 1e-5f);
    // Mode 13 turns away from the stick.
    player->SetFacingMode(13);
    instance->rotation.z = 0.0f;
    Stick(0.5f, 1.0f, 0.5f);
    for (int32_t i = 0; i < 5; ++i) PLAYER_UpdateHeading(player);
    EXPECT_NEAR(std::fabs(qel::AngleWrapPi(Yaw() - 0.5f)), kPi, 1e-5f);
    // An idle stick answers 0.
    Stick(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(PLAYER_UpdateHeading(player), 0);
}

TEST_F(PlayerHeadingTest, TurnInPlaceFacesTheTurnPointWhileTheStickRests) {
    data->maxMoveSpeed = 256;
    player->SetFacingMode(16);
    player->heading.turnPoint = qel::Vector4(100.0f, 0.0f, 0.0f, 0.0f);
    const float toPoint = qel::AngleWrapTwoPi(qel::Vector3YawFromTo(instance->position, qel::Vector3(100.0f, 0.0f, 0.0f)));
    for (int32_t i = 0; i < 8; ++i) PLAYER_UpdateHeading(player);
    EXPECT_NEAR(Yaw(), toPoint, 1e-5f);
    // Mode 17 with the stick pushed: away from the stick's heading.
    player->SetFacingMode(17);
    instance->rotation.z = 0.0f;
    Stick(0.5f, 1.0f, 0.5f);
    for (int32_t i = 0; i < 8; ++i) PLAYER_UpdateHeading(player);
    EXPECT_NEAR(Yaw(), qel::AngleWrapTwoPi(0.5f + kPi), 1e-5f);
}

TEST_F(PlayerHeadingTest, ModesThatHoldLeaveTheYawAndSevenClearsTheRate) {
    Stick(1.0f, 1.0f, 1.0f);
    for (int32_t mode : {7, 11, 15}) {
        player->SetFacingMode(mode);
        player->heading.turnRate = 100.0f;
        instance->rotation.z = 0.25f;
        PLAYER_UpdateHeading(player);
        EXPECT_FLOAT_EQ(Yaw(), 0.25f) << mode;
        EXPECT_FLOAT_EQ(player->heading.turnRate, mode == 7 ? 0.0f : 100.0f) << mode;
    }
    EXPECT_NEAR(PLAYER_HeadingDifference(0.1f, kTwoPi - 0.1f), 0.2f, 1e-6f);
}

TEST_F(PlayerHeadingTest, ModeTwelveTurnsAtThePaceOfTheTurningAnimation) {
    datagen::PlayerDataSpec spec;
    spec.turnAnims = {PlayerTurnAnimEntry{7, 0, 9}};
    SCTestData table(spec);
    data->turnAnimTable = table.Data()->turnAnimTable;
    instance->anim = AnimComponent::Create(1, instance);
    AnimProcessor* processor = instance->anim->GetProcessor(0);
    AnimationData animation{};
    animation.keyCount = 20;
    animation.frameTime = 100;
    processor->GetTrack(0)->animation = &animation;
    processor->currentEntry = 7;
    processor->GetTrack(0)->time = 400.0f;   // frame 4: 6 frames left of the window
    player->SetFacingMode(12);
    Stick(0.6f, 1.0f, 0.6f);
    // 0.6 to turn over 6 frames: 0.1 a frame, the target heading and the yaw alike.
    EXPECT_NEAR(PLAYER_AnimTurnRate(player, 0.6f, 0.5f), 0.1f, 1e-6f);
    EXPECT_NEAR(PLAYER_AnimTurnRate(player, 6.0f, 0.5f), 0.5f, 1e-6f) << "never above the largest rate";
    PLAYER_UpdateHeading(player);
    EXPECT_NEAR(player->heading.turnTarget, 0.1f, 1e-6f);
    EXPECT_NEAR(Yaw(), 0.1f, 1e-6f);
    // Outside the entry's window, or in another mode, the animation sets no pace.
    processor->GetTrack(0)->time = 1200.0f;
    EXPECT_EQ(PLAYER_AnimTurnRate(player, 0.6f, 0.5f), 0.0f);
    processor->GetTrack(0)->time = 400.0f;
    player->SetFacingMode(9);
    EXPECT_EQ(PLAYER_AnimTurnRate(player, 0.6f, 0.5f), 0.0f);
    processor->GetTrack(0)->animation = nullptr;
    AnimComponent::Destroy(instance->anim);
    instance->anim = nullptr;
    data->turnAnimTable = decltype(data->turnAnimTable)();
}

// Pushes: the sums over frames of each decay code and the shove's count.
class PlayerPushTest : public PlayerHeadingTest {
protected:
    qel::Vector3 Sum(PlayerPush& push) {
        qel::Vector3 out;
        PLAYER_SumPushesWorld(player, instance, out, &push, 1);
        return out;
    }
};

TEST_F(PlayerPushTest, ImpulsesDecayByTheirValueCode) {
    struct Case {
        float value;
        float secondX;   // what the second update adds
    };
    const Case cases[] = {{0.5f, 50.0f}, {2048.0f, 50.0f}, {5000.0f, 100.0f}, {1.0f, 100.0f}};
    for (const Case& c : cases) {
        PlayerPush push{qel::Vector4(100.0f, 0.0f, 0.0f, 0.0f), kPlayerPushSegmentImpulse, c.value};
        EXPECT_FLOAT_EQ(Sum(push).x, 100.0f) << c.value;
        EXPECT_FLOAT_EQ(Sum(push).x, c.secondX) << c.value;
    }
    // A vector that decays to nothing empties the record.
    PlayerPush tiny{qel::Vector4(1e-30f, 0.0f, 0.0f, 0.0f), kPlayerPushSegmentImpulse, 0.5f};
    for (int32_t i = 0; i < 200 && tiny.value != 0.0f; ++i) Sum(tiny);
    EXPECT_FLOAT_EQ(tiny.value, 0.0f);
}

TEST_F(PlayerPushTest, AShoveOfThreeAppliesOnExactlyThreeUpdates) {
    PlayerPush push{qel::Vector4(0.0f, 7.0f, 0.0f, 0.0f), kPlayerPushShove, 3.0f};
    std::vector<float> sums;
    for (int32_t i = 0; i < 5; ++i) sums.push_back(Sum(push).y);
    EXPECT_EQ(sums, (std::vector<float>{7.0f, 7.0f, 7.0f, 0.0f, 0.0f}));
    EXPECT_FLOAT_EQ(push.value, 0.0f);
}

TEST_F(PlayerPushTest, LocalAndWorldSumsTurnTheirOwnKindBySegment) {
    // The reference segment turned a quarter turn: x goes to y.
    qel::Matrix4 bones[2];
    for (qel::Matrix4& m : bones) qel::Matrix4SetIdentity(m);
    bones[1].m[0][0] = 0.0f, bones[1].m[0][1] = 1.0f;
    bones[1].m[1][0] = -1.0f, bones[1].m[1][1] = 0.0f;
    instance->boneMatrices = &bones[1];
    PlayerPush pushes[2] = {{qel::Vector4(10.0f, 0.0f, 0.0f, 0.0f), kPlayerPushImpulse, 5000.0f},
                            {qel::Vector4(0.0f, 0.0f, 3.0f, 0.0f), kPlayerPushSegmentImpulse, 5000.0f}};
    qel::Vector3 world, local;
    PLAYER_SumPushesWorld(player, instance, world, pushes, 2);
    PLAYER_SumPushesLocal(player, instance, local, pushes, 2);
    instance->boneMatrices = nullptr;
    EXPECT_FLOAT_EQ(world.x, 0.0f);
    EXPECT_FLOAT_EQ(world.y, 10.0f);
    EXPECT_FLOAT_EQ(world.z, 3.0f);
    EXPECT_FLOAT_EQ(local.x, 10.0f);
    EXPECT_FLOAT_EQ(local.y, 0.0f);
    EXPECT_FLOAT_EQ(local.z, 3.0f);
    // Empty, valueless and zero records add nothing.
    PlayerPush skipped[3] = {{qel::Vector4(1.0f, 1.0f, 1.0f, 0.0f), 0, 1.0f},
                             {qel::Vector4(1.0f, 1.0f, 1.0f, 0.0f), kPlayerPushShove, 0.0f},
                             {qel::Vector4(), kPlayerPushShove, 2.0f}};
    PLAYER_SumPushesWorld(player, instance, world, skipped, 3);
    EXPECT_FLOAT_EQ(world.x + world.y + world.z, 0.0f);
    EXPECT_FLOAT_EQ(skipped[2].value, 2.0f);
}

TEST_F(PlayerHeadingTest, TurnInPlaceTowardAHeadingStraightBehindKeepsOneWay) {
    data->maxMoveSpeed = 256;   // pi/8 a frame
    player->SetFacingMode(16);
    // The stick held back against the body's own heading: each frame it asks
    // for the half turn from wherever the player faces, and the player spins
    // one way rather than rocking on the rounding of the half turn.
    const float step = kPi / 8.0f;
    for (int32_t frame = 1; frame <= 24; ++frame) {
        const float before = Yaw();
        Stick(qel::AngleWrapTwoPi(before + kPi), 1.0f, kPi);
        PLAYER_UpdateHeading(player);
        EXPECT_NEAR(qel::AngleWrapPi(Yaw() - before), step, 1e-4f) << "frame " << frame;
    }
    // A heading just off the half turn still goes the shorter way.
    struct Case {
        float off, sense;
    } cases[] = {{0.01f, -1.0f}, {-0.01f, 1.0f}};
    for (const Case& c : cases) {
        instance->rotation.z = 1.0f;
        Stick(qel::AngleWrapTwoPi(1.0f + kPi + c.off), 1.0f, kPi + c.off);
        PLAYER_UpdateHeading(player);
        EXPECT_NEAR(qel::AngleWrapPi(Yaw() - 1.0f), c.sense * step, 1e-4f) << c.off;
    }
}

}  // namespace
