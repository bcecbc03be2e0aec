// The small standing processes of every enemy: the component choice by score
// with the combat values it ages, the on-screen test against player one's
// view, the carried weapons made once in "Init" and let go through the
// tracked-object table, and the proxy capsule fitted to the skeleton.
#include "ai/enemy_simple_processes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_fixture.h"
#include "camera/camera_manager.h"
#include "camera/camera_view.h"
#include "core/math/matrix.h"
#include "datagen/demo_enemy.h"
#include "game/combat/health_component.h"
#include "game/combat/instance_health.h"
#include "game/player/global_player_block.h"
#include "game/player/player_manager.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/record/instance_pool.h"
#include "physics/physics_proxy.h"
#include "render/backend/model.h"

namespace {

using datagen::EnemyComponentSetSpec;
using datagen::EnemyDataSpec;

// 0: key 0, plain; 1: key 1, plain; 2: key 2, exclusive; 3: key 3, the health
// fraction 0.2 to 0.5; 4: key 4, 0 to 100 hit points, needs the permit; 5:
// never (negative selection word), with meter parameters decaying by 30.
EnemyDataSpec ScoredSets() {
    EnemyDataSpec data;
    EnemyComponentSetSpec plain0, plain1, exclusive, fraction, points, never;
    plain1.key = 1;
    exclusive.key = 2;
    exclusive.setFlags = kEnemySetExclusive;
    fraction.key = 3;
    fraction.healthBandMin = 0.2f;
    fraction.healthBandMax = 0.5f;
    fraction.setFlags = kEnemySetNeedsHealthBand;
    points.key = 4;
    points.healthBandMax = 100.0f;
    points.setFlags = kEnemySetNeedsHealthBand | kEnemySetNeedsDamage;
    never.key = 5;
    never.selectFlags = -1;
    EnemyMeterParams meter{};
    meter.decay = 30;
    std::vector<uint8_t> bytes(sizeof meter);
    std::memcpy(bytes.data(), &meter, sizeof meter);
    plain0.otherSlots[kEnemySlotMeter] = bytes;
    plain1.next = 0;
    data.sets = {plain0, plain1, exclusive, fraction, points, never};
    data.defaultSet = 1;
    return data;
}

class EnemyFirstThingsTest : public ::testing::Test {
protected:
    void SetUp() override { INSTANCE_CreateHealthComponentWith(enemy.instance, 100, 100); }
    void TearDown() override { INSTANCE_DestroyHealthComponent(enemy.instance); }
    EnemyComponentSelector& Selector() { return enemy.block->selector; }
    void Run() { enemy.block->firstThings.Update(); }
    EnemyTestObject object{ScoredSets()};
    EnemyTestInstance enemy{(INSTANCE_InitPool(), object)};
};

TEST_F(EnemyFirstThingsTest, TheBestScoreWinsTheCurrentSetAmongEquals) {
    // Nothing current: of the equal plain sets the earlier.
    Run();
    EXPECT_EQ(Selector().current, object.Set(0));
    // Set 1 current: it stays against the equal set 0.
    Selector().Apply(enemy.instance, object.Set(1));
    Run();
    EXPECT_EQ(Selector().current, object.Set(1));
    // The health fraction 0.3 lies in set 3's band (0.2..0.5): score 2.
    enemy.instance->health->m_health = 30;
    Run();
    EXPECT_EQ(Selector().current, object.Set(3));
    // 60 of 100 hit points: the fraction is outside, 60 lies within set 4's
    // 0..100 but that set needs the permit.
    enemy.instance->health->m_health = 60;
    Run();
    EXPECT_EQ(Selector().current, object.Set(0)) << "back to the plain sets, the earlier";
    Selector().advancePermit = 1;
    Run();
    EXPECT_EQ(Selector().current, object.Set(4)) << "1 + band + permit";
    EXPECT_EQ(Selector().advancePermit, 0) << "cleared by the change";
    // A maximum of 0: no band holds.
    enemy.instance->health->m_maximum = 0;
    Run();
    EXPECT_EQ(Selector().current, object.Set(0));
}

TEST_F(EnemyFirstThingsTest, AnExclusiveSetIsNeverChosenButScoresTwoWhileCurrent) {
    for (int32_t run = 0; run < 3; ++run) Run();
    EXPECT_NE(Selector().current, object.Set(2));
    Selector().Apply(enemy.instance, object.Set(2));
    Run();
    EXPECT_EQ(Selector().current, object.Set(2)) << "2 beats the plain sets";
    enemy.instance->health->m_health = 30;
    Run();
    EXPECT_EQ(Selector().current, object.Set(2)) << "the band's 2 only ties, and the current set wins ties";
}

TEST(EnemyFirstThingsDefault, WithoutScoresTheCurrentStaysElseTheDefaultSet) {
    // Every set needs a band no enemy without health is in.
    EnemyDataSpec data;
    EnemyComponentSetSpec a, b;
    a.setFlags = b.setFlags = kEnemySetNeedsHealthBand;
    b.key = 1;
    data.sets = {a, b};
    data.defaultSet = 1;
    EnemyTestObject object{data};
    EnemyTestInstance enemy{(INSTANCE_InitPool(), object)};
    enemy.block->firstThings.Update();
    EXPECT_EQ(enemy.block->selector.current, object.Set(1)) << "the default";
    enemy.block->selector.Apply(enemy.instance, object.Set(0));
    enemy.block->firstThings.Update();
    EXPECT_EQ(enemy.block->selector.current, object.Set(0)) << "a current set scoring 0 stays";
}

TEST_F(EnemyFirstThingsTest, TheHoldTimeAndTheMeterAge) {
    EnemyCombat& combat = enemy.block->combat;
    combat.heldWords[0] = combat.heldWords[1] = 7;
    combat.holdTime = g_enemyTime.Plus(2u);
    combat.meter = 50;
    Run();   // set 0 with its meter parameters
    EXPECT_EQ(combat.heldWords[0], 7) << "held while the hold time is later";
    EXPECT_EQ(combat.meter, 20);
    Run();
    EXPECT_EQ(combat.meter, 0) << "never below 0";
    combat.holdTime = g_enemyTime;
    Run();
    EXPECT_EQ(combat.heldWords[0], 0);
    EXPECT_EQ(combat.heldWords[1], 0);
    // From set 1 the chain reaches set 0's meter parameters too.
    combat.meter = 100;
    enemy.block->selector.Apply(enemy.instance, object.Set(1));
    Run();
    EXPECT_EQ(combat.meter, 70);
}

// ---- on screen ----

// A camera at `eye` looking along `forward` (its local z) with up +z.
qel::Matrix4 CameraLooking(const qel::Vector3& eye, const qel::Vector3& forward) {
    qel::Vector3 up(0.0f, 0.0f, 1.0f), right;
    qel::Vector3Cross(right, up, forward);
    qel::Matrix4 m = qel::kMatrix4Identity;
    const qel::Vector3 rows[4] = {right, up, forward, eye};
    for (int32_t r = 0; r < 4; ++r) {
        m.m[r][0] = rows[r].x;
        m.m[r][1] = rows[r].y;
        m.m[r][2] = rows[r].z;
    }
    return m;
}

class EnemyOnScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        INSTANCE_InitPool();
        PlayerManager::Destroy();
        manager = PlayerManager::Create();
        ASSERT_NE(manager, nullptr);
        ASSERT_NE(manager->AddPlayer(INSTANCE_Alloc(), 0), nullptr);
        enemy = std::make_unique<EnemyTestInstance>(object);
        // Behind the player start, looking along -y as the game camera does.
        SetDefaultCameraTransform(CameraLooking(qel::Vector3(0.0f, 1200.0f, 150.0f), qel::Vector3(0.0f, -1.0f, 0.0f)));
    }
    void TearDown() override {
        enemy.reset();
        SetDefaultCameraTransform(qel::kMatrix4Identity);
        PlayerManager::Destroy();
    }
    bool OnScreenAt(const qel::Vector3& at) {
        enemy->instance->position = at;
        enemy->block->onScreen.Update();
        return (enemy->block->statusFlags & kEnemyStatusOnScreen) != 0;
    }
    PlayerManager* manager = nullptr;
    EnemyTestObject object{datagen::DemoEnemyData()};
    std::unique_ptr<EnemyTestInstance> enemy;
};

TEST_F(EnemyOnScreenTest, InFrontIsOnScreenBehindOrBesideIsNot) {
    EXPECT_TRUE(OnScreenAt(qel::Vector3(0.0f, -1000.0f, 0.0f))) << "the front demo enemy's place";
    EXPECT_FALSE(OnScreenAt(qel::Vector3(0.0f, 2800.0f, 0.0f))) << "behind the camera";
    EXPECT_FALSE(OnScreenAt(qel::Vector3(5000.0f, 0.0f, 0.0f))) << "far to the side";
    // The eye lies on all four side planes: s = 0 is not outside.
    EXPECT_TRUE(OnScreenAt(qel::Vector3(0.0f, 1200.0f, 150.0f)));
    // A margin factor asks for a place well inside: near the edge is not.
    const qel::Vector3 nearEdge(400.0f, 0.0f, 150.0f);
    EXPECT_TRUE(OnScreenAt(nearEdge));
    object.Record()->onScreenFactor = 0.2f;
    EXPECT_FALSE(OnScreenAt(nearEdge));
    EXPECT_TRUE(OnScreenAt(qel::Vector3(0.0f, -1000.0f, 0.0f)));
    object.Record()->onScreenFactor = 0.0f;
}

TEST_F(EnemyOnScreenTest, WithoutACurrentCameraTheEnemyCountsAsOnScreen) {
    Player* player = PlayerManager::GetPlayer(0);
    CameraManager* cameras = player->m_cameraManager;
    player->m_cameraManager = nullptr;
    EXPECT_TRUE(OnScreenAt(qel::Vector3(0.0f, 2800.0f, 0.0f)));
    player->m_cameraManager = cameras;
}

// ---- carried objects ----

const ObjectTrackerEntry* g_weapon = nullptr;
ObjectTrackerEntry* Lookup(int32_t id) {
    return id == datagen::kDemoEnemyWeaponObjectId ? const_cast<ObjectTrackerEntry*>(g_weapon) : nullptr;
}

datagen::ObjectDefinitionSpec PlainObject() {
    datagen::ObjectDefinitionSpec spec;
    spec.modelRecords = {datagen::ObjectModelSpec{}};
    spec.modelSlots = {0};
    return spec;
}

class EnemyWeaponTest : public ::testing::Test {
protected:
    void SetUp() override {
        weapon.entry.state = kObjectStateLoaded;
        weapon.entry.objectId = datagen::kDemoEnemyWeaponObjectId;
        g_weapon = &weapon.entry;
        INSTANCE_SetObjectLookup(&Lookup);
        saved = PLAYER_TrackedObjectTable();
        PLAYER_TrackedObjectTable() = &table;
    }
    void TearDown() override {
        PLAYER_TrackedObjectTable() = saved;
        INSTANCE_SetObjectLookup(nullptr);
        g_weapon = nullptr;
    }
    EnemyWeapon& Weapon() { return enemy.block->weapons[0]; }
    EnemyTestObject weapon{PlainObject()};
    EnemyTestObject object{datagen::DemoEnemyData()};
    EnemyTestInstance enemy{(INSTANCE_InitPool(), object)};
    TrackedObjectTable table;
    TrackedObjectTable* saved = nullptr;
};

TEST_F(EnemyWeaponTest, AWeaponIsMadeOnceAndLeavesInit) {
    Weapon().Setup(static_cast<int16_t>(datagen::kDemoEnemyWeaponObjectId), 1, 10.0f);
    ASSERT_TRUE(Weapon().IsListed());
    enemy.instance->flags |= kInstanceFlagHidden;
    Weapon().Update();
    Instance* held = Weapon().held.Get();
    ASSERT_NE(held, nullptr);
    EXPECT_FALSE(Weapon().IsListed());
    EXPECT_TRUE(held->flags & kInstanceFlagHidden) << "hidden with its holder";
    EXPECT_TRUE(held->flags2 & kInstanceFlag2KeepSaved);
    EXPECT_EQ(held->object, &weapon.entry);
}

TEST_F(EnemyWeaponTest, AWeaponWhoseObjectIsNotLoadedIsNeverMade) {
    g_weapon = nullptr;
    Weapon().Setup(static_cast<int16_t>(datagen::kDemoEnemyWeaponObjectId), 1, 10.0f);
    Weapon().Update();
    EXPECT_EQ(Weapon().objectId, -1);
    EXPECT_TRUE(Weapon().IsListed()) << "it stays in \"Init\"";
    g_weapon = &weapon.entry;   // loaded now: too late
    Weapon().Update();
    EXPECT_EQ(Weapon().held.Get(), nullptr);

    // The pickup tries again on a later turn.
    EnemyHealthPack& pack = enemy.block->healthPack;
    pack.objectId = datagen::kDemoEnemyWeaponObjectId;
    g_weapon = nullptr;
    pack.Update();
    EXPECT_EQ(pack.objectId, datagen::kDemoEnemyWeaponObjectId);
    g_weapon = &weapon.entry;
    pack.Update();
    ASSERT_NE(pack.held.Get(), nullptr);
    EXPECT_TRUE(pack.held.Get()->flags & kInstanceFlagHidden);
}

TEST_F(EnemyWeaponTest, ADropTheTrackedTableRefusesKillsTheObjectAtOnce) {
    // Twenty objects dropped in this enemy-clock frame fill the table.
    std::vector<Instance*> dropped;
    for (int32_t i = 0; i < 20; ++i) {
        dropped.push_back(INSTANCE_Alloc());
        ASSERT_TRUE(table.Add(dropped.back()));
    }
    EXPECT_TRUE(table.Add(dropped[3])) << "listed already";
    Weapon().Setup(static_cast<int16_t>(datagen::kDemoEnemyWeaponObjectId), 1, 10.0f);
    Weapon().Update();
    Instance* held = Weapon().held.Get();
    ASSERT_NE(held, nullptr);
    Weapon().Drop(false);
    EXPECT_TRUE(held->flags & kInstanceFlagKilled);
    EXPECT_EQ(Weapon().held.Get(), nullptr);

    // A frame later the oldest slot makes way (its object killed).
    g_enemyTime.Add(1u);
    EnemyWeapon& second = enemy.block->weapons[1];
    second.Setup(static_cast<int16_t>(datagen::kDemoEnemyWeaponObjectId), 1, 10.0f);
    second.Update();
    Instance* kept = second.held.Get();
    ASSERT_NE(kept, nullptr);
    second.Drop(false);
    EXPECT_FALSE(kept->flags & kInstanceFlagKilled);
    EXPECT_FALSE(kept->flags & kInstanceFlagHidden);
    EXPECT_EQ(table.handles[0].Get(), kept);
    EXPECT_FALSE(second.IsListed());
}

// ---- the proxy capsule ----

class EnemyProxyAdjustTest : public ::testing::Test {
protected:
    void SetUp() override {
        enemy.block->selector.Apply(enemy.instance, object.Set(0));
        enemy.instance->physicsProxy = &proxy;
        model.segmentCount = 3;
        enemy.instance->model = &model;
        enemy.instance->boneMatrices = &bones[1];
        for (qel::Matrix4& m : bones) m = qel::kMatrix4Identity;
    }
    void TearDown() override {
        enemy.instance->physicsProxy = nullptr;
        enemy.instance->model = nullptr;
        enemy.instance->boneMatrices = nullptr;
    }
    void Bone(int32_t i, float x, float y, float z) {
        enemy.instance->boneMatrices[i].m[3][0] = x;
        enemy.instance->boneMatrices[i].m[3][1] = y;
        enemy.instance->boneMatrices[i].m[3][2] = z;
    }
    void Fit(uint32_t status) {
        enemy.block->statusFlags = status;
        enemy.block->proxyAdjust.Update();
    }
    PhysicsProxy proxy;
    Model model;
    qel::Matrix4 bones[4];
    // The demo enemy with a capsule of radius 40 and height 180 on the ground.
    static EnemyDataSpec Data() {
        EnemyDataSpec data = datagen::DemoEnemyData();
        data.sets[0].proxy->radius = 40.0f;
        data.sets[0].proxy->height = 180.0f;
        data.sets[0].proxy->verticalOffset = 0.0f;
        return data;
    }
    EnemyTestObject object{Data()};
    EnemyTestInstance enemy{(INSTANCE_InitPool(), object)};
};

TEST_F(EnemyProxyAdjustTest, FittedCylindersAreNeverShorterThanATenth) {
    // Upright over bones low on the ground: both ends rise to the offset.
    Bone(1, 0.0f, 0.0f, 10.0f);
    Bone(2, 0.0f, 0.0f, 20.0f);
    Fit(kEnemyStatusFitUpright);
    EXPECT_FLOAT_EQ(proxy.targetLength, 0.1f);
    EXPECT_FLOAT_EQ(proxy.targetRadius, 40.0f);
    EXPECT_FLOAT_EQ(proxy.targetOffset.z, 40.0f);
    EXPECT_TRUE(enemy.block->statusFlags & kEnemyStatusProxyFitted);

    // Full length: the span less both radii, 0.1 when that is shorter.
    Fit(kEnemyStatusFitUpright | kEnemyStatusFitFullLength);
    EXPECT_FLOAT_EQ(proxy.targetLength, 0.1f);
    EXPECT_FLOAT_EQ(proxy.targetOffset.z, 15.0f) << "at the midpoint";
    Bone(2, 0.0f, 0.0f, 210.0f);
    Fit(kEnemyStatusFitUpright | kEnemyStatusFitFullLength);
    EXPECT_FLOAT_EQ(proxy.targetLength, 200.0f - 80.0f);

    // The bottom end cut at the offset: the rest less one radius.
    Fit(kEnemyStatusFitUpright);
    EXPECT_FLOAT_EQ(proxy.targetLength, 210.0f - 40.0f - 40.0f);

    // Along the root bone (its third row is up): the radius is the farthest
    // bone's distance from the axis.
    Bone(2, 30.0f, 0.0f, 210.0f);
    Fit(kEnemyStatusFitRootBone | kEnemyStatusFitFullLength);
    EXPECT_FLOAT_EQ(proxy.targetRadius, 30.0f);
    EXPECT_FLOAT_EQ(proxy.targetLength, 200.0f - 60.0f);
}

TEST_F(EnemyProxyAdjustTest, WithoutAnAskTheDefaultCapsuleComesBackOnce) {
    // Every bone on the root bone's axis: nothing to fit, the default capsule.
    Bone(1, 0.0f, 0.0f, 10.0f);
    Bone(2, 0.0f, 0.0f, 20.0f);
    Fit(kEnemyStatusFitRootBone);
    EXPECT_FALSE(enemy.block->statusFlags & kEnemyStatusProxyFitted);
    EXPECT_FLOAT_EQ(proxy.targetLength, 180.0f - 80.0f);
    EXPECT_FLOAT_EQ(proxy.targetOffset.z, 100.0f * 0.5f + 40.0f);

    proxy.targetLength = 1.0f;
    Fit(0);
    EXPECT_FLOAT_EQ(proxy.targetLength, 1.0f) << "not fitted: nothing to restore";
    Fit(kEnemyStatusProxyFitted);
    EXPECT_FLOAT_EQ(proxy.targetLength, 100.0f);
    EXPECT_FALSE(enemy.block->statusFlags & kEnemyStatusProxyFitted);

    // No proxy settings at all: the engine's default capsule.
    EnemyDataSpec bare = datagen::DemoEnemyData();
    bare.sets[0].proxy.reset();
    EnemyTestObject plain{bare};
    EnemyTestInstance other{plain};
    other.block->selector.Apply(other.instance, plain.Set(0));
    other.instance->physicsProxy = &proxy;
    ENEMY_ResetPhysicsProxy(other.instance);
    EXPECT_FLOAT_EQ(proxy.targetRadius, 101.136f);
    EXPECT_NEAR(proxy.targetLength, 448.791f - 2.0f * 101.136f, 1e-3f);
    EXPECT_NEAR(proxy.targetOffset.z, (448.791f - 2.0f * 101.136f) * 0.5f + 101.136f + 63.21f, 1e-3f);
    other.instance->physicsProxy = nullptr;

    // No proxy: the fitted bit is cleared.
    enemy.instance->physicsProxy = nullptr;
    Fit(kEnemyStatusProxyFitted | kEnemyStatusFitUpright);
    EXPECT_FALSE(enemy.block->statusFlags & kEnemyStatusProxyFitted);
}

}  // namespace
