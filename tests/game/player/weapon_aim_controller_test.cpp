// The upper body's weapon aim: the eased switch between targets, the blend
// values of the aim animation kinds and the item path's stepped blend.
#include <gtest/gtest.h>

#include <cmath>

#include "anim/anim_component.h"
#include "game/player/inventory.h"
#include "game/player/player_blend_weights.h"
#include "game/player/player_manager.h"
#include "game/player/weapon_aim_controller.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "../../support/test_players.h"
#include "test_player_object.h"

namespace {

// Tests the weapon aim controller on a real player instance, first its parts and then the whole
// update. The fixture gives the player's instance a known serial and rotation, sets up two target
// instances and an item, and points a separate controller at the player. Tune supplies the aim
// limits through a generated player object, and Yawed supplies directions at known angles. The
// later tests put the item in inventory list 3 and watch how the blend parameters move. SetUp
// saves the instance fields it changes, and TearDown puts them back before the players are
// destroyed.
class WeaponAim : public ::testing::Test {
protected:
    void SetUp() override {
        INSTANCE_InitPool();
        test_players::SetPlayers(1);
        player = PlayerManager::GetPlayer(0);
        self = player->m_instance;
        savedSerial = self->serial;
        savedObject = self->object;
        savedRotation = self->rotation;
        self->serial = 55;
        self->rotation = qel::Vector3(0.0f, 0.0f, 0.0f);
        aim.owner = self;
        uint32_t serial = 400;
        // The serials become 401, 402 and 403. They are given before the handles are set, because
        // a handle stops resolving once its instance's serial differs from the one it was set
        // with.
        for (Instance* i : {&a, &b, &item}) i->serial = ++serial;
        a.position = qel::Vector3(100.0f, 0.0f, 0.0f);
        b.position = qel::Vector3(0.0f, 100.0f, 0.0f);
        ha.Set(&a);
        hb.Set(&b);
    }
    void TearDown() override {
        if (player->m_inventory != nullptr) {
            // The entries hold handles to the fixture's own item, so the list is emptied while
            // that item still exists.
            player->m_inventory->lists[3].entries.Clear();
            player->m_inventory->inUseList = -1;
        }
        self->serial = savedSerial;
        // Tune points the instance at an object inside the fixture, which is about to go away, so
        // the earlier pointer has to come back first.
        self->object = savedObject;
        self->rotation = savedRotation;
        PlayerManager::Destroy();
        INSTANCE_InitPool();
    }
    // Both yaw limits get the same value, so left and right behave alike, and factors of 1 leave
    // the angles unscaled.
    void Tune(float yawLimit, float pitchLimit) {
        datagen::PlayerDataSpec spec;
        spec.aimTuning.yawLimits[0] = spec.aimTuning.yawLimits[1] = yawLimit;
        spec.aimTuning.pitchLimit = pitchLimit;
        spec.aimTuning.yawFactor = spec.aimTuning.pitchFactor = 1.0f;
        PlaceTestPlayerObject(ownData, ownObject, "aimplayer", spec);
        self->object = &ownObject;
    }
    // A local direction `degrees` off the player's ahead (-y), to its left
    // for positive angles, raised by `up`.
    static qel::Vector3 Yawed(float degrees, float up = 0.0f) {
        // Converts degrees to radians. Yawed(30) gives about (0.5, -0.87, up). The horizontal part
        // has length 1, so up = 1 means a pitch of 45 degrees.
        const float r = degrees * 0.0174533f;
        return qel::Vector3(std::sin(r), -std::cos(r), up);
    }

    Player* player = nullptr;
    Instance* self = nullptr;
    Instance a, b, item;
    qel::InstanceHandle ha, hb;
    WeaponAimController aim;
    SCTestData ownData;
    ObjectTrackerEntry ownObject;
    uint32_t savedSerial = 0;
    const ObjectTrackerEntry* savedObject = nullptr;
    qel::Vector3 savedRotation;
};

TEST_F(WeaponAim, ASwitchEasesFromThePreviousTargetBySqrtOfTheTimeLeft) {
    const qel::Vector3 origin(0.0f, 0.0f, 0.0f);
    struct Case {
        const char* what;
        float timer, duration;
        bool previous;
        float x, y, timerAfter;
    } cases[] = {
        {"no time left: the new target at once", 0.0f, 6.0f, true, 100.0f, 0.0f, 0.0f},
        {"a negative timer reads as none", -2.0f, 6.0f, true, 100.0f, 0.0f, 0.0f},
        {"the full duration: the previous target", 6.0f, 6.0f, true, 0.0f, 100.0f, 6.0f},
        {"three quarters left: half way", 4.5f, 6.0f, true, 50.0f, 50.0f, 4.5f},
        {"past the duration: still the previous target", 12.0f, 6.0f, true, 0.0f, 100.0f, 12.0f},
        {"no duration: the new target at once", 3.0f, 0.0f, true, 100.0f, 0.0f, 3.0f},
        {"no previous target", 3.0f, 6.0f, false, 100.0f, 0.0f, 0.0f},
    };
    // With 4.5 of 6 left the expected share of the new target is sqrt(1 - 0.75) = 0.5, hence (50,
    // 50); a linear ease would give 0.25. The timer is passed by reference, and the last column
    // tells when it is cleared: for a negative value or a missing previous target, but not for a
    // zero duration.
    for (const Case& c : cases) {
        float timer = c.timer;
        qel::Vector3 out;
        ASSERT_TRUE(aim.DirectionToTarget(origin, out, ha, c.previous ? hb : qel::InstanceHandle{}, timer, c.duration))
            << c.what;
        EXPECT_NEAR(out.x, c.x, 1e-3f) << c.what;
        EXPECT_NEAR(out.y, c.y, 1e-3f) << c.what;
        // Guards the zero duration, where dividing the timer by it would give an infinity or NaN.
        EXPECT_TRUE(std::isfinite(out.x) && std::isfinite(out.y)) << c.what;
        EXPECT_FLOAT_EQ(timer, c.timerAfter) << c.what;
    }
    float timer = 3.0f;
    qel::Vector3 out;
    ASSERT_TRUE(aim.DirectionToTarget(origin, out, ha, ha, timer, 6.0f));
    EXPECT_FLOAT_EQ(out.x, 100.0f) << "the previous target is the same instance";
    // Easing from a target to itself is pointless, so the timer is cleared just as it is without a
    // previous target.
    EXPECT_FLOAT_EQ(timer, 0.0f);
    EXPECT_FALSE(aim.DirectionToTarget(origin, out, qel::InstanceHandle{}, hb, timer, 6.0f)) << "no target";
}

TEST_F(WeaponAim, TheDefaultBlendRunsFromOneAlongTheSideVectorToMinusOneAgainstIt) {
    // Yaw 0 faces -y; with the root upright the side vector f x u is -x.
    const qel::Vector3 s(-1.0f, 0.0f, 0.0f), f(0.0f, -1.0f, 0.0f);
    // This is (1, 0.5, 0): mostly against the side vector and partly backward.
    const qel::Vector3 behindSide(-s.x - 0.5f * f.x, -s.y - 0.5f * f.y, 0.0f);
    struct Case {
        const char* what;
        qel::Vector3 d;
        int32_t kind;
        float x, y;
    } cases[] = {
        {"along s", s, 0, 1.0f, 0.0f},
        {"along f", f, 0, 0.0f, 0.0f},
        {"against s", {1.0f, 0.0f, 0.0f}, 0, -1.0f, 0.0f},
        {"up: Y clamped", {0.0f, 0.0f, 1.0f}, 0, 0.0f, -1.0f},
        {"half down", {-1.0f, 0.0f, -0.5f}, 0, 1.0f - std::acos(1.0f / std::sqrt(1.25f)) / 1.5707964f,
         2.0f * 0.5f / std::sqrt(1.25f) > 1.0f ? 1.0f : 2.0f * 0.5f / std::sqrt(1.25f)},
        {"unnormalised", {-7.0f, 0.0f, 0.0f}, 0, 1.0f, 0.0f},
        {"zero: no NaN", {0.0f, 0.0f, 0.0f}, 0, 0.0f, 0.0f},
        {"behind, not kind 36", {0.0f, 1.0f, 0.0f}, 0, 0.0f, 0.0f},
        {"straight behind, kind 36: clamped", {0.0f, 1.0f, 0.0f}, 36, 1.5f, 0.0f},
        {"behind on the far side, kind 36", behindSide, 36,
         -(2.0f - (std::acos(1.0f / std::sqrt(1.25f)) / 1.5707964f - 1.0f + 1.0f) + 0.0f), 0.0f},
        {"ahead on the s side, kind 36", {-1.0f, -1.0f, 0.0f}, 36, 0.5f, 0.0f},
    };
    // The far-side case: X = 1 - acos(-1/sqrt(1.25)) / (pi/2), then 2 - |X| with its sign.
    const float farX = 1.0f - std::acos(-1.0f / std::sqrt(1.25f)) / 1.5707964f;
    // X falls from 1 along s to -1 against it by the angle over a quarter turn. Here that is 1 -
    // 2.678 / 1.571 = -0.705, and folding it for the rear gives -(2 - 0.705) = -1.295. This
    // replaces the value in the table, and the index 9 counts rows from zero, so a row inserted
    // earlier must move it.
    cases[9].x = std::copysign(2.0f - std::fabs(farX), farX);
    for (const Case& c : cases) {
        // Both outputs start at 9, outside the expected range, so a value the function fails to
        // write shows up as an error.
        float x = 9.0f, y = 9.0f;
        aim.BlendDefault(c.d, c.kind, x, y);
        EXPECT_NEAR(x, c.x, 1e-4f) << c.what;
        EXPECT_NEAR(y, c.y, 1e-4f) << c.what;
    }
}

TEST_F(WeaponAim, Kinds26And28ReadTheRootAndTheSecondBoneAxes) {
    qel::Matrix4 bones[2] = {qel::kMatrix4Identity, qel::kMatrix4Identity};
    // The root turned a quarter turn about z: its first row is +y, its second -x.
    bones[0].m[0][0] = 0.0f, bones[0].m[0][1] = 1.0f;
    bones[0].m[1][0] = -1.0f, bones[0].m[1][1] = 0.0f;
    // The pointer names the second matrix, so the root lies one element before it. The expected
    // values below follow bones[0], the turned matrix, which confirms that the root is read from
    // there.
    self->boneMatrices = &bones[1];
    float x = 0.0f, y = 0.0f;
    aim.BlendKind26(qel::Vector3(-1.0f, 0.0f, 0.0f), x, y);
    EXPECT_FLOAT_EQ(x, 1.0f) << "along the second row";
    EXPECT_FLOAT_EQ(y, 0.0f);
    aim.BlendKind26(qel::Vector3(0.0f, 1.0f, 0.0f), x, y);
    EXPECT_FLOAT_EQ(x, -0.5f) << "along the first row: negated";
    aim.BlendKind26(qel::Vector3(0.0f, 0.0f, 1.0f), x, y);
    EXPECT_FLOAT_EQ(x, 0.5f);
    EXPECT_FLOAT_EQ(y, -1.0f);
    // Without a second bone kind 28 reads the root's rows.
    aim.BlendKind28(qel::Vector3(0.0f, 1.0f, 0.0f), x, y);
    EXPECT_FLOAT_EQ(x, -1.0f);
    EXPECT_FLOAT_EQ(y, 0.0f);
    aim.BlendKind28(qel::Vector3(0.0f, 0.0f, 0.5f), x, y);
    EXPECT_FLOAT_EQ(y, -0.5f);
    qel::Vector3 local;
    aim.ToLocal(local, qel::Vector3(0.0f, 2.0f, 3.0f));
    // Each component is the dot product with one row of the root: (0, 2, 3) on (0, 1, 0) gives 2,
    // on (-1, 0, 0) gives 0, and on the untouched z row gives 3.
    EXPECT_FLOAT_EQ(local.x, 2.0f) << "the world direction on the root's axes";
    EXPECT_FLOAT_EQ(local.y, 0.0f);
    EXPECT_FLOAT_EQ(local.z, 3.0f);
    // The matrices are locals of this test, so the instance must not keep pointing at them.
    self->boneMatrices = nullptr;
}

TEST_F(WeaponAim, AnItemsBlendTargetsStopAtTheLimitsAndAZeroLimitGivesZero) {
    Tune(60.0f, 45.0f);
    struct Case {
        const char* what;
        qel::Vector3 local;
        int32_t kind;
        float x, y;
    } cases[] = {
        {"ahead", Yawed(0.0f), 21, 0.0f, 0.0f},
        {"30 to the left", Yawed(30.0f), 21, 0.5f, 0.0f},
        {"30 to the right", Yawed(-30.0f), 21, -0.5f, 0.0f},
        {"90 to the left: at the limit", Yawed(90.0f), 21, 1.0f, 0.0f},
        {"behind on the right: at the limit", Yawed(-170.0f), 21, -1.0f, 0.0f},
        {"kind 21 has no pitch", Yawed(0.0f, 1.0f), 21, 0.0f, 0.0f},
        {"45 up", Yawed(30.0f, 1.0f), 22, 0.5f, 1.0f},
        {"steeply down: at the limit", Yawed(0.0f, -3.0f), 23, 0.0f, -1.0f},
        {"kind 26 as 22", Yawed(-30.0f, 1.0f), 26, -0.5f, 1.0f},
        {"other kinds keep 0", Yawed(30.0f, 1.0f), 5, 0.0f, 0.0f},
    };
    // A target is the angle over its limit, held to the range -1 to 1: 30 of 60 degrees gives 0.5,
    // and 90 of 60 stops at 1. For pitch, a rise of 3 is about 72 degrees and stops at the 45
    // degree limit.
    for (const Case& c : cases) {
        float x = 9.0f, y = 9.0f;
        aim.ItemTargets(c.local, c.kind, x, y);
        EXPECT_NEAR(x, c.x, 1e-3f) << c.what;
        EXPECT_NEAR(y, c.y, 1e-3f) << c.what;
    }
    Tune(0.0f, 0.0f);
    float x = 9.0f, y = 9.0f;
    // A zero limit leaves nothing to divide by, so the target is 0 although the direction is 30
    // degrees aside and 45 up.
    aim.ItemTargets(Yawed(30.0f, 1.0f), 22, x, y);
    EXPECT_FLOAT_EQ(x, 0.0f) << "no yaw limit";
    EXPECT_FLOAT_EQ(y, 0.0f) << "no pitch limit";
}

TEST_F(WeaponAim, TheItemPathMovesTheProcessorsBlendAtMostPointTwoPerUpdate) {
    Tune(60.0f, 45.0f);
    Inventory& inventory = *player->m_inventory;
    ItemEntry entry;
    entry.first.Set(&item);
    inventory.lists[3].entries.Append(entry);
    inventory.lists[3].current = 0;
    AnimProcessor processor;
    processor.blendParams[0] = processor.blendParams[1] = 0.0f;
    // No current target: toward the aim point, 90 degrees to the left.
    player->aimPoint = qel::Vector3(1.0f, 0.0f, 0.0f);
    // With any of these list numbers in use the update leaves the blend alone, even though list 3
    // holds a current item.
    for (int32_t list : {-1, 2, 18}) {
        inventory.inUseList = list;
        aim.Update(&processor, 1, 21, true);
        EXPECT_FLOAT_EQ(processor.blendParams[0], 0.0f) << "list " << list;
    }
    inventory.inUseList = 3;
    aim.Update(&processor, 0, 21, true);
    aim.Update(&processor, 1, 21, false);
    EXPECT_FLOAT_EQ(processor.blendParams[0], 0.0f) << "the first processor, or aim not enabled";
    aim.suspended = 1;
    aim.Update(&processor, 1, 21, true);
    EXPECT_FLOAT_EQ(processor.blendParams[0], 0.0f) << "suspended";
    aim.suspended = 0;
    // The aim point is 90 degrees to the left, past the 60 degree limit, so the target is 1. It is
    // reached in five steps of 0.2, and the sixth update stays there without overshooting.
    const float expected[] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f};
    for (float e : expected) {
        aim.Update(&processor, 1, 21, true);
        EXPECT_NEAR(processor.blendParams[0], e, 1e-5f);
        EXPECT_FLOAT_EQ(processor.blendParams[1], 0.0f);
    }
    // The third processor follows the focus target only.
    aim.Update(&processor, 2, 21, true);
    EXPECT_NEAR(processor.blendParams[0], 1.0f, 1e-5f) << "no focus target: nothing";
    b.position = qel::Vector3(-100.0f, 0.0f, 0.0f);   // 90 degrees to the right
    player->m_targeting->focusTarget.Set(&b);
    // The target is now -1, and a single update takes the blend from 1.0 to 0.8.
    aim.Update(&processor, 2, 21, true);
    EXPECT_NEAR(processor.blendParams[0], 0.8f, 1e-5f);
    // If the item still counted, the next update would take the blend on to 0.6.
    item.flags |= kInstanceFlagKilled;
    aim.Update(&processor, 2, 21, true);
    EXPECT_NEAR(processor.blendParams[0], 0.8f, 1e-5f) << "a dead item";
    // The 0.05 that remains is less than a full step, so the result lands on the target itself.
    EXPECT_FLOAT_EQ(WeaponAimController::StepToward(0.5f, 0.55f), 0.55f);
    // A NaN start is taken as 0, so one step gives 0.2 and the NaN does not stay in the blend for
    // good.
    EXPECT_FLOAT_EQ(WeaponAimController::StepToward(NAN, 1.0f), 0.2f);
}

TEST_F(WeaponAim, ThePlayersBlendCallbackAimsTheUpperBodysProcessorsThatTakeAim) {
    Tune(60.0f, 45.0f);
    Inventory& inventory = *player->m_inventory;
    ItemEntry entry;
    entry.first.Set(&item);
    inventory.lists[3].entries.Append(entry);
    inventory.lists[3].current = 0;
    inventory.inUseList = 3;
    player->aimPoint = qel::Vector3(1.0f, 0.0f, 0.0f);   // 90 degrees to the left
    // The callback works with the player's own controller and not the fixture's, so its owner has
    // to be this instance already.
    ASSERT_EQ(player->weaponAim.owner, self);
    self->anim = AnimComponent::Create(3, self);
    ASSERT_NE(self->anim, nullptr);
    for (int32_t i = 0; i < 3; ++i) {
        AnimProcessor* p = self->anim->GetProcessor(i);
        p->blendParams[0] = p->blendParams[1] = 0.0f;
        p->aimEnabled = 1;
    }
    struct Case {
        int32_t processor;
        uint8_t aimEnabled;
        float x;   // blend X after one callback
    } cases[] = {{0, 1, 0.0f}, {1, 0, 0.0f}, {1, 1, 0.2f}, {2, 1, 0.0f}};
    // Each case starts from a blend of 0 and makes one callback, so 0.2 means one step was taken.
    // Processor 1 moves when its aim is enabled; processor 2 stays at 0 because no focus target is
    // set.
    for (const Case& c : cases) {
        AnimProcessor* p = self->anim->GetProcessor(c.processor);
        p->blendParams[0] = 0.0f;
        p->aimEnabled = c.aimEnabled;
        const AnimBlendCallbackRecord record{p, 0, 21, 0, 0, 0};
        PLAYER_BlendCallback(record, reinterpret_cast<uintptr_t>(self));
        EXPECT_NEAR(p->blendParams[0], c.x, 1e-5f) << c.processor << " " << int(c.aimEnabled);
    }
    // The component belongs to this test, and the pointer is cleared so that the teardown does not
    // meet a destroyed one.
    AnimComponent::Destroy(self->anim);
    self->anim = nullptr;
}

}  // namespace
