/*
 * Applies attack hit volumes to instances on the active list and checks who loses health, who gets
 * a hit-reaction message, which area effect is recorded and which uber-object section is credited.
 * A test builds its targets, adds them to the list, describes one volume in an Attack, calls
 * ApplyAttackHitVolumes and reads the results back. The active list, the recorded effects, the
 * achievement counts and the reactions vector outlive a test, so the fixture resets them. Targets
 * come off the list before their storage ends. Two further tests call the physics-model range
 * check and the section lookup directly.
 */
#include "game/combat/attack_hit_volumes.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/combat/health_component.h"
#include "instance/messages/instance_message.h"
#include "net/packets.h"
#include "objects/family/area_effect.h"
#include "data/objects/object_data.h"
#include "objects/uber/uber_object.h"
#include "physics/physics_model.h"
#include "physics/physics_proxy.h"

using namespace qel;

namespace {

std::vector<int32_t> g_reactions;

uintptr_t RecordReaction(Instance*, int32_t message, uintptr_t) {
    if (message == kMessageHitReaction) g_reactions.push_back(message);
    return 0;
}

// The instance holds pointers to the health, and health.Init receives the addresses of the
// instance and the data, all members of the same object. A Target must therefore stay where it was
// built, which is why a growing vector holds them by unique_ptr.
struct Target {
    Instance instance;
    HealthComponent health;
    HealthData data{10, 10, nullptr, 0};
    ObjectData objectData;
    Target(const Vector3& at, bool countsKills) {
        instance.serial = 9;
        instance.position = at;
        instance.health = &health;
        instance.messageHandler = &RecordReaction;
        // Bit 0x4 is what lets a death count toward the multi-kill achievement; the other tests
        // leave it clear.
        objectData.flags = countsKills ? 0x4 : 0;
        instance.objectData = &objectData;
        health.Init(&instance, &data);
    }
};

class HitVolumeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ACHIEVEMENT_ResetCounts();
        g_reactions.clear();
        attacker.serial = 1;
        INSTANCE_AddActive(&attacker);
        AreaEffectRecord discard[16];
        // Takes out effects recorded by earlier tests, so that the single effect asserted later
        // can come only from that test's own attack.
        AREAEFFECT_TakeRecorded(discard, 16);
    }
    // Removes from the front until the list is empty, which also drops the attacker before the
    // fixture's storage ends.
    void TearDown() override {
        while (Instance* i = INSTANCE_FirstActive()) INSTANCE_RemoveActive(i);
    }
    Instance attacker;
};

}  // namespace

TEST_F(HitVolumeTest, ThreeKillsGiveAchievementFiveOnceTwoDoNot) {
    struct Case {
        int32_t targets;
        int32_t achievements;
    } cases[] = {{2, 0}, {3, 1}, {4, 1}};
    for (const Case& c : cases) {
        // Without this reset the case with four targets would also count the award given in the
        // case with three.
        ACHIEVEMENT_ResetCounts();
        std::vector<std::unique_ptr<Target>> targets;
        for (int32_t i = 0; i < c.targets; ++i) {
            // Targets stand at x = 0, 10, 20 and 30, well within the radius of 100. The amount of
            // 50 exceeds their 10 health, which stops at 0.
            targets.push_back(std::make_unique<Target>(Vector3(10.0f * i, 0, 0), true));
            INSTANCE_AddActive(&targets.back()->instance);
        }
        AttackHitVolume volume;
        volume.amount = 50;
        volume.radius = 100.0f;
        Attack attack;
        attack.attacker.Set(&attacker);
        attack.volumes = &volume;
        attack.volumeCount = 1;
        ApplyAttackHitVolumes(attack);
        for (auto& t : targets) {
            EXPECT_EQ(t->health.m_health, 0);
            // The vector destroys its targets at the end of this iteration, so the list must let
            // go of them first.
            INSTANCE_RemoveActive(&t->instance);
        }
        EXPECT_EQ(ACHIEVEMENT_TimesGiven(kAchievementMultiKill), c.achievements) << c.targets;
    }
}

// Each spared target has one reason of its own: listed as ignored at distance 5, too far at 500,
// or flagged as a player. The last one, also at distance 5, has none and is hit.
TEST_F(HitVolumeTest, IgnoredOutOfReachAndExcludedTargetsAreUntouched) {
    Target ignored(Vector3(5, 0, 0), false), far(Vector3(500, 0, 0), false), player(Vector3(5, 5, 0), false),
        hit(Vector3(0, 5, 0), false);
    // At (5, 5, 0) this target is about 7.1 from the origin, inside the radius of 20, so the flag
    // alone keeps it from harm under kHitVolumeSkipPlayers.
    player.instance.flags = 0x8;
    for (Target* t : {&ignored, &far, &player, &hit}) INSTANCE_AddActive(&t->instance);
    InstanceHandle ignoredHandle;
    ignoredHandle.Set(&ignored.instance);
    AttackHitVolume volume;
    volume.amount = 3;
    volume.radius = 20.0f;
    volume.extent = 2.0f;
    volume.flags = kHitVolumeSkipPlayers;
    volume.offset = Vector3(0, 1, 0);   // pushes: hit reactions follow
    Attack attack;
    attack.attacker.Set(&attacker);
    attack.ignored = &ignoredHandle;
    attack.ignoredCount = 1;
    attack.volumes = &volume;
    attack.volumeCount = 1;
    ApplyAttackHitVolumes(attack);
    EXPECT_EQ(ignored.health.m_health, 10);
    EXPECT_EQ(far.health.m_health, 10);
    EXPECT_EQ(player.health.m_health, 10);
    EXPECT_EQ(hit.health.m_health, 7);
    // One reaction for one struck target: the three spared ones get no message either.
    EXPECT_EQ(g_reactions.size(), 1u);
    EXPECT_EQ(attacker.health, nullptr);

    AreaEffectRecord effects[16];
    // One volume leaves one record, however many targets were tested against it. The assertion
    // stops the test before effects[0] could be read without having been filled.
    ASSERT_EQ(AREAEFFECT_TakeRecorded(effects, 16), 1);
    EXPECT_EQ(effects[0].kind, 9);
    EXPECT_EQ(effects[0].amount, 3);
    EXPECT_EQ(effects[0].radius, 20.0f);
    // The targets live on this stack: off the list before they go.
    for (Target* t : {&ignored, &far, &player, &hit}) INSTANCE_RemoveActive(&t->instance);
}

// Only a physics object struck by a physics object credits its uber-object
// section with the attacker; other hits leave the section alone.
TEST_F(HitVolumeTest, PhysicsObjectStruckByPhysicsObjectCreditsItsSectionWithTheAttacker) {
    struct Case {
        bool attackerPhysical, targetPhysical, credited;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    for (const Case& c : cases) {
        Target target(Vector3(5, 0, 0), false);
        // A fresh section for each case, so a credit from the case before cannot carry over.
        UberObjectSection section;
        UBEROBJECT_Attach(&target.instance, &section);
        target.instance.flags2 = c.targetPhysical ? kInstanceFlag2PhysicsObject : 0;
        attacker.flags2 = c.attackerPhysical ? kInstanceFlag2PhysicsObject : 0;
        INSTANCE_AddActive(&target.instance);
        AttackHitVolume volume;
        volume.amount = 1;
        volume.radius = 20.0f;
        Attack attack;
        attack.attacker.Set(&attacker);
        attack.volumes = &volume;
        attack.volumeCount = 1;
        ApplyAttackHitVolumes(attack);
        EXPECT_EQ(section.dibs.Get(), c.credited ? &attacker : nullptr)
            << c.attackerPhysical << c.targetPhysical;
        // Damage does not depend on the credit: in all three cases the target goes from 10 to 9.
        EXPECT_EQ(target.health.m_health, 9);
        INSTANCE_RemoveActive(&target.instance);
    }
    attacker.flags2 = 0;
}

// A physics object is struck where its model's shapes are, not at its
// position; other instances keep the position test even with a model.
TEST_F(HitVolumeTest, PhysicsObjectsAreTestedAgainstTheirModelsShapes) {
    struct Case {
        const char* name;
        bool physical;
        Vector3 position;
        Vector3 shapeAt;
        // With a volume radius of 8, the sphere of radius 10 centred at y = 15 has its surface at
        // 5 and is struck, although its centre lies out of reach. The one at y = 300 has its
        // surface at 290 and is missed. The third target is judged by its position, 5 away, so the
        // same distant shape does not matter.
        bool hit;
    } const cases[] = {
        {"shape in reach, position far", true, Vector3(500, 0, 0), Vector3(0, 15, 0), true},
        {"shape far, position in reach", true, Vector3(5, 0, 0), Vector3(0, 300, 0), false},
        {"not a physics object: its position", false, Vector3(5, 0, 0), Vector3(0, 300, 0), true},
    };
    for (const Case& c : cases) {
        Target target(c.position, false);
        target.instance.flags2 = c.physical ? kInstanceFlag2PhysicsObject : 0;
        Geometry sphere;
        sphere.InitSphere(10.0f, c.shapeAt);
        PhysicsModel model;
        ASSERT_TRUE(model.AddShape(&sphere));
        PHYSICS_SetInstanceModel(&target.instance, &model);
        INSTANCE_AddActive(&target.instance);
        AttackHitVolume volume;
        volume.amount = 2;
        volume.radius = 8.0f;
        Attack attack;
        attack.attacker.Set(&attacker);
        attack.volumes = &volume;
        attack.volumeCount = 1;
        ApplyAttackHitVolumes(attack);
        EXPECT_EQ(target.health.m_health, c.hit ? 8 : 10) << c.name;
        // The model and its sphere are declared after the target and so are destroyed before it;
        // clearing the pointer first keeps the instance from referring to a dead model.
        PHYSICS_SetInstanceModel(&target.instance, nullptr);
        EXPECT_EQ(PHYSICS_GetInstanceModel(&target.instance), nullptr);
        INSTANCE_RemoveActive(&target.instance);
    }
}

// Distances run to the surface: the near sphere is 10 - 2 = 8 from the origin, the other 50 - 2 =
// 48. A limit of 8.5 therefore accepts the point and 7.5 refuses it. The farther sphere is added
// first, so the order of adding cannot explain the result; were it chosen, the direction would be
// +x.
TEST(PhysicsModel, RangeIsMeasuredFromTheNearestShapeAndPointsAwayFromItsCentre) {
    Geometry near, far;
    near.InitSphere(2.0f, Vector3(10, 0, 0));
    far.InitSphere(2.0f, Vector3(-50, 0, 0));
    PhysicsModel model;
    EXPECT_FALSE(model.AddShape(nullptr));
    ASSERT_TRUE(model.AddShape(&far));
    ASSERT_TRUE(model.AddShape(&near));
    Vector3 direction;
    EXPECT_TRUE(PhysicsModelPointInRange(model, Vector3(0, 0, 0), RangeLimits{8.5f, 0.0f}, &direction));
    EXPECT_FLOAT_EQ(direction.x, -1.0f);
    EXPECT_FALSE(PhysicsModelPointInRange(model, Vector3(0, 0, 0), RangeLimits{7.5f, 0.0f}, &direction));
    // A model without shapes is out of range at any limit, and the direction pointer may be null.
    EXPECT_FALSE(PhysicsModelPointInRange(PhysicsModel(), Vector3(0, 0, 0), RangeLimits{100.0f, 0.0f}, nullptr));
    // Fills the slots that are left, so the next add is the first to meet a full model.
    for (int32_t i = model.ShapeCount(); i < PhysicsModel::kMaxShapes; ++i) EXPECT_TRUE(model.AddShape(&near));
    EXPECT_FALSE(model.AddShape(&near)) << "a full model keeps what it has";
}

TEST(UberObjectSection, OnlyAFamilyRecordWithTheSectionTagIsASection) {
    Instance instance;
    EXPECT_EQ(GetUberObjectSection(&instance), nullptr);
    UberObjectSection section;
    UBEROBJECT_Attach(&instance, &section);
    EXPECT_EQ(GetUberObjectSection(&instance), &section);
    UberObjectComposite composite;   // the composite's tag
    UBEROBJECT_Attach(&instance, &composite);
    EXPECT_EQ(GetUberObjectSection(&instance), nullptr);
    uint32_t otherRecord[4] = {0xF0012345u, 0, 0, 0};   // a record of another family
    // Detaches the composite before familyData is set by hand. The lookup has to tell from the
    // record itself that it is no section, because a non-null pointer alone proves nothing.
    UBEROBJECT_Attach(&instance, nullptr);
    instance.familyData = otherRecord;
    EXPECT_EQ(GetUberObjectSection(&instance), nullptr);
    EXPECT_EQ(GetUberObjectSection(nullptr), nullptr);
}
