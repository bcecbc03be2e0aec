// The head look: the look-at point within its radius and range, the linger
// after leaving it, the shared blend time and the fade when nothing is wanted.
#include <gtest/gtest.h>

#include <cmath>

#include "anim/anim_component.h"
#include "anim/bone_controllers.h"
#include "game/player/player_aim.h"
#include "game/player/player_object_data.h"
#include "game/player/sc_test_data.h"
#include "player_activity_fixture.h"
#include "game/statecontrol/sc_activities.h"

namespace {

constexpr uint8_t kHead = 1;
constexpr uint8_t kLookKind = kBoneControllerLocalRotation;

class PlayerHeadLookTest : public PlayerActivities {
protected:
    void SetUp() override {
        PlayerActivities::SetUp();
        BoneControllerPool_Setup();
        g_playerLookBlendTime = 1.0f;
        PlayerLookTuning look{};
        look.headBone = kHead;
        look.neckBone = 0;
        look.turnStep = 5.0f;
        look.blendTime = 8;
        look.pointCone[0] = 80.0f;
        look.pointCone[1] = 60.0f;
        look.minPointDistance = 500.0f;
        look.pitchLimit = 40.0f;
        look.yawLimit = 70.0f;
        datagen::PlayerDataSpec spec;
        spec.lookTuning = {look};
        tuned.Load(spec);
        // The fixture's data (with its agents) takes the look tuning laid out here.
        data = const_cast<PlayerObjectData*>(agent->objectData);
        data->lookTuning = tuned.Data()->lookTuning;
        Equip(instance, bones);
        player->lookAt = Player::LookAt{};
        player->moveRecordFlags = 0;
        player->lookLinger = 0.0f;
    }
    void TearDown() override {
        data->lookTuning = qel::Ref32<PlayerLookTuning>();
        Unequip(instance);
        PlayerActivities::TearDown();
    }
    // An animation processor and two bones facing -y, the head at height 100.
    static void Equip(Instance* on, qel::Matrix4 (&matrices)[3]) {
        for (qel::Matrix4& m : matrices) qel::Matrix4SetIdentity(m);
        qel::Matrix4SetTranslation(matrices[2], qel::Vector3(on->position.x, on->position.y, 100.0f));
        on->boneMatrices = &matrices[1];
        on->boneCountOverride = 2;
        on->anim = AnimComponent::Create(1, on);
    }
    static void Unequip(Instance* on) {
        AnimComponent::Destroy(on->anim);
        on->anim = nullptr;
        on->boneMatrices = nullptr;
        on->boneCountOverride = 0;
    }
    // Message 116's look-at: the point, its radius and its linger time.
    void LookAt(const qel::Vector3& point, float radius, float linger) {
        player->lookAt.point = qel::Vector4(point.x, point.y, point.z, 0.0f);
        player->lookAt.parameters[0] = radius;
        player->lookAt.parameters[1] = linger;
        player->lookAt.flags |= 0x1;
    }
    static const BoneController* Controller(Instance* on) {
        return FindBoneController(kHead, kLookKind, on->anim->GetProcessor(0)->activeControllers);
    }
    bool Looking() const { return instance->anim->GetProcessor(0)->IsBoneControllerActive(kHead, kLookKind); }

    SCTestData tuned;
    PlayerObjectData* data = nullptr;
    qel::Matrix4 bones[3];
};

TEST_F(PlayerHeadLookTest, APointAheadInsideTheRadiusIsLookedAtWithTheTuningsBlend) {
    LookAt(qel::Vector3(100.0f, -1000.0f, 150.0f), 5000.0f, 10.0f);
    player->UpdateLookAtTarget();
    EXPECT_EQ(player->moveRecordFlags & 0x1u, 0x1u);
    ASSERT_TRUE(Looking());
    EXPECT_FLOAT_EQ(g_playerLookBlendTime, 8.0f);
    EXPECT_FLOAT_EQ(Controller(instance)->blendDuration, 800.0f);
    // Looking on at the same point: the shared time counts down, never below 1.
    for (int32_t i = 0; i < 20; ++i) player->UpdateLookAtTarget();
    EXPECT_FLOAT_EQ(g_playerLookBlendTime, 1.0f);
}

TEST_F(PlayerHeadLookTest, PointsTooFarBehindOrOutOfConeAreNotLookedAt) {
    const qel::Vector3 points[] = {qel::Vector3(0.0f, -12000.0f, 100.0f), qel::Vector3(0.0f, -13000.0f, 100.0f),
                                   qel::Vector3(0.0f, 1000.0f, 100.0f), qel::Vector3(0.0f, -10.0f, 5000.0f)};
    for (const qel::Vector3& p : points) {
        LookAt(p, 100000.0f, 10.0f);
        player->UpdateLookAtTarget();
        EXPECT_FALSE(Looking()) << p.x << " " << p.y << " " << p.z;
    }
    // Just inside 12000 it is.
    LookAt(qel::Vector3(0.0f, -11999.0f, 0.0f), 100000.0f, 10.0f);
    player->UpdateLookAtTarget();
    EXPECT_TRUE(Looking());
}

TEST_F(PlayerHeadLookTest, LeavingTheRadiusLingersThenTheLookFades) {
    LookAt(qel::Vector3(0.0f, -300.0f, 100.0f), 400.0f, 3.0f);
    player->UpdateLookAtTarget();
    ASSERT_TRUE(Looking());
    instance->position = qel::Vector3(0.0f, 1000.0f, 0.0f);   // out of the radius; the point still ahead
    player->UpdateLookAtTarget();
    player->UpdateLookAtTarget();
    EXPECT_EQ(player->moveRecordFlags & 0x1u, 0x1u) << "lingers for 3 frames";
    player->UpdateLookAtTarget();
    EXPECT_EQ(player->moveRecordFlags & 0x1u, 0u);
    EXPECT_FALSE(Looking()) << "fading out";
    EXPECT_FLOAT_EQ(Controller(instance)->blendDuration, 900.0f);
    // Switching the look-at off clears the bit and the counter at once.
    player->lookAt.flags = 0;
    player->lookLinger = 5.0f;
    player->moveRecordFlags |= 0x1;
    player->UpdateLookAtTarget();
    EXPECT_EQ(player->moveRecordFlags & 0x1u, 0u);
    EXPECT_EQ(player->lookLinger, 0.0f);
}

TEST_F(PlayerHeadLookTest, TwoPlayersShareOneBlendTime) {
    test_players::SetPlayers(2);
    Player* other = PlayerManager::GetPlayer(1);
    delete other->m_stateControl;
    other->m_stateControl = new PlayerStateControl(nullptr, data);
    other->m_stateControl->Start(other);
    qel::Matrix4 otherBones[3];
    Equip(other->m_instance, otherBones);
    // The first player looks long enough for the shared time to reach 1.
    LookAt(qel::Vector3(0.0f, -1000.0f, 100.0f), 5000.0f, 10.0f);
    for (int32_t i = 0; i < 10; ++i) player->UpdateLookAtTarget();
    EXPECT_FLOAT_EQ(g_playerLookBlendTime, 1.0f);
    // The other starts a new look: the first player's next blend is slow again.
    other->lookAt.point = qel::Vector4(0.0f, -1000.0f, 100.0f, 0.0f);
    other->lookAt.parameters[0] = 5000.0f;
    other->lookAt.flags |= 0x1;
    other->UpdateLookAtTarget();
    player->UpdateLookAtTarget();
    EXPECT_FLOAT_EQ(Controller(instance)->blendDuration, 700.0f);
    Unequip(other->m_instance);
    delete other->m_stateControl;
    other->m_stateControl = nullptr;
}

// A point far ahead of the head (at height 100, facing -y) at yaw and pitch
// in degrees, as the neck's frame sees it.
qel::Vector3 PointAt(float yawDegrees, float pitchDegrees) {
    const float y = yawDegrees * 3.1415927f / 180.0f, p = pitchDegrees * 3.1415927f / 180.0f;
    return qel::Vector3(1000.0f * std::cos(p) * std::sin(y), -1000.0f * std::cos(p) * std::cos(y),
                        100.0f + 1000.0f * std::sin(p));
}

// The state's three limits (pitch up, pitch down, yaw; degrees, not
// positive: none) and the agent's look pitch offset, taken off first, shape
// the look before the data's own limits (pitch 40, yaw 70): the controller
// ends where a look straight at the limited angles would put it.
TEST_F(PlayerHeadLookTest, TheStatesLookLimitsAndThePitchOffsetComeBeforeTheDatasLimits) {
    const_cast<PlayerLookTuning*>(data->lookTuning.Get())->blendTime = 0;
    struct Case {
        const char* name;
        float up, down, side, offsetDegrees;
        float yaw, pitch;
        float wantYaw, wantPitch;
    };
    const Case cases[] = {
        {"pitch up", 20, 0, 0, 0, 0, 30, 0, 20},
        {"pitch down", 0, 10, 0, 0, 0, -30, 0, -10},
        {"yaw", 0, 0, 30, 0, 50, 0, 30, 0},
        {"not positive: no limit", -5, -5, -5, 0, 50, 30, 50, 30},
        {"the offset comes off first", 25, 0, 0, 10, 0, 30, 0, 20},
        {"the data's limit after", 60, 0, 0, 0, 0, 55, 0, 40},
    };
    auto look = [&](const qel::Vector3& point) {
        LookAt(point, 100000.0f, 10.0f);
        player->UpdateLookAtTarget();
        return Controller(instance) != nullptr ? Controller(instance)->targetRotation : qel::Quat{};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t id : {340, 341, 344}) agent->links[id].propertyValue = nullptr;
        m_used = 0;
        agent->motion.lookPitchOffset = 0.0f;
        const qel::Quat want = look(PointAt(c.wantYaw, c.wantPitch));
        if (c.up != 0.0f) Float(340, c.up);
        if (c.down != 0.0f) Float(341, c.down);
        if (c.side != 0.0f) Float(344, c.side);
        agent->motion.lookPitchOffset = c.offsetDegrees * 3.1415927f / 180.0f;
        const qel::Quat got = look(PointAt(c.yaw, c.pitch));
        ASSERT_TRUE(Looking());
        EXPECT_NEAR(player->lastLookPitch, c.wantPitch * 3.1415927f / 180.0f, 1e-4f);
        EXPECT_NEAR(got.x, want.x, 1e-4f);
        EXPECT_NEAR(got.y, want.y, 1e-4f);
        EXPECT_NEAR(got.z, want.z, 1e-4f);
        EXPECT_NEAR(got.w, want.w, 1e-4f);
    }
    agent->motion.lookPitchOffset = 0.0f;
}

// While what plays weighs against looking, no look starts and a running one
// fades out.
TEST_F(PlayerHeadLookTest, TheAnimationsLookSuppressWeightHoldsTheHeadStill) {
    AnimProcessor* processor = instance->anim->GetProcessor(0);
    processor->lookSuppressWeight = 0.5f;
    LookAt(qel::Vector3(0.0f, -1000.0f, 100.0f), 5000.0f, 10.0f);
    player->UpdateLookAtTarget();
    EXPECT_FALSE(Looking());
    processor->lookSuppressWeight = 0.0f;
    player->UpdateLookAtTarget();
    ASSERT_TRUE(Looking());
    processor->lookSuppressWeight = 1.0f;
    player->UpdateLookAtTarget();
    EXPECT_FALSE(Looking());
    EXPECT_FLOAT_EQ(Controller(instance)->blendDuration, 900.0f);
}

TEST_F(PlayerHeadLookTest, AZeroBlendTimeSetsTheLookAtOnceWithinTheLimits) {
    const_cast<PlayerLookTuning*>(data->lookTuning.Get())->blendTime = 0;
    // Far up and to the side: the pitch limit holds the head.
    LookAt(qel::Vector3(-400.0f, -300.0f, 600.0f), 5000.0f, 10.0f);
    player->UpdateLookAtTarget();
    ASSERT_TRUE(Looking());
    const BoneController* c = Controller(instance);
    EXPECT_EQ(c->blendDuration, 0.0f);
    EXPECT_FLOAT_EQ(g_playerLookBlendTime, 0.0f);
    EXPECT_TRUE(std::isfinite(c->targetRotation.x) && std::isfinite(c->targetRotation.w));
    EXPECT_LE(std::fabs(player->lastLookPitch), 40.0f * 3.1415927f / 180.0f + 1e-6f);
}

// Row 85 turns the head toward the aim point; a point at the head or no
// tuning turns nothing.
TEST_F(PlayerHeadLookTest, TheHeadAimsAtTheAimPointOnlyWithItsTuningAndAPointApart) {
    EXPECT_EQ(agent->links[85].activities[kSCAfterEnter], &PSCAF_HeadAim);
    EXPECT_EQ(agent->links[85].activities[kSCPerFrame], &PSCAF_HeadAim);
    player->aimPoint = qel::Vector3(instance->position.x, instance->position.y, 100.0f);
    EXPECT_FALSE(player->AimHeadAtAimPoint()) << "the point is the head";
    EXPECT_FALSE(Looking());
    player->aimPoint = qel::Vector3(3000.0f, -200.0f, 100.0f);
    PSCAF_HeadAim(agent);
    EXPECT_TRUE(Looking());
    const qel::Ref32<PlayerLookTuning> kept = data->lookTuning;
    data->lookTuning = qel::Ref32<PlayerLookTuning>();
    EXPECT_FALSE(player->AimHeadAtAimPoint());
    data->lookTuning = kept;
}

}  // namespace
