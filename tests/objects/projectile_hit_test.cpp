// A launched object's first hit found at launch (the casts from the target,
// the way it is turned and what it stuck in) and what a projectile stuck in
// an instance does: the catcher it ignores, blocked sides, deflection, the
// aimed-hit achievement and the on-hit behaviours.
#include "objects/family/projectile_hit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/math/quat.h"
#include "core/tracker/game_tracker.h"
#include "game/combat/health_component.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "objects/family/launched_object.h"
#include "objects/family/object_launch.h"
#include "objects/family/projectile_damage.h"
#include "physics/body.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"
#include "support/test_players.h"
#include "support/net_controllers.h"

namespace {

using qel::Vector3;

LaunchTuning g_tuning;
uintptr_t AnswerProjectile(Instance*, int32_t query) { return query == 59 ? reinterpret_cast<uintptr_t>(&g_tuning) : 0; }

class InstantHit : public ::testing::Test {
protected:
    void SetUp() override {
        INSTANCE_InitPool();
        world = MultibodySystem::Create(nullptr);
        gMultibodySystem = world;
        family = LaunchedObject{};
        launch = LaunchData{};
        g_tuning = LaunchTuning{};
        g_tuning.pathCheck = 1;
        object = INSTANCE_Alloc();
        target = INSTANCE_Alloc();
        target->position = Vector3(200.0f, 0.0f, 40.0f, 0.0f);
        body = world->CreateBody();
        body->SetPosition(Vector3(0.0f, 0.0f, 0.0f, 0.0f));
        object->rigidBody = body;
        launch.target.Set(target);
        launch.hasTargetPoint = 1;
        launch.targetPoint = Vector3(350.0f, 0.0f, 0.0f, 0.0f);   // the target stands between
    }
    void TearDown() override {
        gMultibodySystem = saved;
        MultibodySystem::Destroy(world);
        world = nullptr;
        INSTANCE_InitPool();
    }
    void Reset() {
        TearDown();
        SetUp();
    }
    // A box of edge 10 on the line y = 0, at height 0.
    Geometry* Box(float x, GeometryOwner* owner = nullptr) {
        Geometry* g = world->CreateGeometry();
        g->InitBox(Vector3(10.0f, 10.0f, 10.0f), Vector3(x, 0.0f, 0.0f), qel::kQuatIdentity);
        if (owner != nullptr) g->SetUserData(owner);
        return g;
    }
    bool Launch() { return LaunchInstantHit(object, &family, &g_tuning, launch); }
    // Where the body's (0, -1, 0) axis points after the launch.
    Vector3 Facing() const { return qel::QuatRotated(body->GetOrientation(), Vector3(0.0f, -1.0f, 0.0f, 0.0f)); }

public:
    MultibodySystemImpl* world = nullptr;
    MultibodySystemImpl* saved = gMultibodySystem;
    Instance* object = nullptr;
    Instance* target = nullptr;
    Body* body = nullptr;
    LaunchedObject family;
    LaunchData launch;
};

}  // namespace

TEST_F(InstantHit, ATargetBeforeTheAimPointCastsTowardTheThrowerThenPastTheAimPoint) {
    // The object starts at x 0, the target stands at 200, the aim point is at
    // 350: the first cast runs 200 -> 0, the second 200 -> 539.63.
    struct Case {
        const char* what;
        float aimX, boxAt;
        bool hit;
        float facingX;  // the body turned from the target toward where it stuck
        float along;    // the launch direction's x: where it stuck less the target
    };
    const Case cases[] = {
        {"between thrower and target: the first cast", 350.0f, 100.0f, true, -1.0f, -200.0f},
        {"just past the aim point: the second cast", 350.0f, 450.0f, true, 1.0f, 339.63f},
        {"beyond the second cast's reach", 350.0f, 600.0f, false, 0.0f, 0.0f},
        {"an aim point as far from the target as the thrower: one cast", 400.0f, 450.0f, false, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        Reset();
        launch.targetPoint.x = c.aimX;
        Box(c.boxAt);
        ASSERT_EQ(Launch(), c.hit) << c.what;
        if (!c.hit) continue;
        EXPECT_NEAR(Facing().x, c.facingX, 1e-4f) << c.what;
        EXPECT_NEAR(family.launchDirection.x, c.along, 1e-2f) << c.what;
        EXPECT_EQ(family.stuckIn.Get(), nullptr) << "an ownerless box sticks it in nothing";
    }
    // Nothing on the line: no hit.
    Reset();
    EXPECT_FALSE(Launch());
}

TEST_F(InstantHit, AnAimPointBehindTheThrowerCastsOnceAndHeightsComeFromTheAimPoint) {
    launch.targetPoint = Vector3(-100.0f, 0.0f, 0.0f, 0.0f);   // farther from the target than the object
    Box(-50.0f);   // where a cast past the aim point would meet it
    EXPECT_FALSE(Launch());
    Box(150.0f);
    EXPECT_TRUE(Launch());
    EXPECT_NEAR(Facing().x, -1.0f, 1e-4f);

    // Both ends take the aim point's height: 40 above the box, nothing is met.
    Reset();
    Box(100.0f);
    launch.targetPoint.z = 40.0f;
    EXPECT_FALSE(Launch());
    // Without a target point they take the object's height and one cast runs.
    launch.hasTargetPoint = 0;
    EXPECT_TRUE(Launch());
}

TEST_F(InstantHit, NothingIsCastWithoutTheCheckABodyOrATarget) {
    struct Case {
        const char* what;
        void (*change)(InstantHit&);
    };
    const Case cases[] = {
        {"the tuning asks for no check", [](InstantHit&) { g_tuning.pathCheck = 0; }},
        {"the family bars instant hits", [](InstantHit& t) { t.family.flags |= 0x40000; }},
        {"no body", [](InstantHit& t) { t.object->rigidBody = nullptr; }},
        {"no target", [](InstantHit& t) { t.launch.target = qel::InstanceHandle{}; }},
    };
    for (const Case& c : cases) {
        Reset();
        Box(100.0f);
        c.change(*this);
        EXPECT_FALSE(Launch()) << c.what;
    }
    EXPECT_FALSE(LaunchInstantHit(object, &family, nullptr, launch));
}

TEST_F(InstantHit, AHitCharacterTakesTheProjectilesDamageAndHoldsIt) {
    Instance* r = INSTANCE_Alloc();
    r->flags |= kInstanceFlagPlayer;
    uint32_t objectWord = 0x800;   // the projectile hits characters
    object->objectData = &objectWord;
    object->queryHandler = &AnswerProjectile;
    object->familyData = &family;
    object->familyMarks = kFamilyMarkLaunched;
    g_tuning.damage = 25.0f;
    qel::HealthData data;
    data.initial = data.maximum = 100;
    qel::HealthComponent health;
    r->health = &health;
    health.Init(r, &data);
    GeometryOwner owner;
    owner.owner = r;
    Box(100.0f, &owner);

    ASSERT_TRUE(Launch());
    EXPECT_EQ(family.stuckIn.Get(), r);
    EXPECT_EQ(family.previousHit.Get(), r);
    EXPECT_EQ(health.m_health, 75);
    EXPECT_TRUE(family.flags & kProjectileSpent);
}

namespace {

std::vector<qel::DamageCallbackData> g_taken;
bool Record(Instance*, qel::DamageCallbackData* data) {
    g_taken.push_back(*data);
    return false;
}

class StuckProjectile : public ::testing::Test {
protected:
    void SetUp() override {
        INSTANCE_InitPool();
        ACHIEVEMENT_ResetCounts();
        savedTime = gGT.gameTimeMs;
        gGT.gameTimeMs = 10000;
        g_taken.clear();
        g_tuning = LaunchTuning{};
        g_tuning.damage = 10.0f;
        g_tuning.onHitBehaviour = 2;
        projectile = INSTANCE_Alloc();
        shooter = INSTANCE_Alloc();
        r = INSTANCE_Alloc();
        family = LaunchedObject{};
        projectile->queryHandler = &AnswerProjectile;
        projectile->familyData = &family;
        projectile->familyMarks = kFamilyMarkLaunched;
        projectileWord = 0x800;
        projectile->objectData = &projectileWord;
        family.shooter.Set(shooter);
        family.target.Set(r);
        family.stuckIn.Set(r);
        data.initial = data.maximum = 1000;
        r->health = &health;
        health.Init(r, &data);
        health.m_damageCallback = &Record;
    }
    void TearDown() override {
        gGT.gameTimeMs = savedTime;
        INSTANCE_InitPool();
    }
    void Hit() { ProjectileHitInstance(projectile, attach); }

public:
    uint32_t savedTime = 0;
    Instance* projectile = nullptr;
    Instance* shooter = nullptr;
    Instance* r = nullptr;
    uint32_t projectileWord = 0;
    uint32_t rWord = 0;
    LaunchedObject family;
    ProjectileAttachRecord attach;
    qel::HealthComponent health;
    qel::HealthData data;
};

}  // namespace

TEST_F(StuckProjectile, TheCatcherBlockedSidesAndSpentProjectilesAreLeftAlone) {
    struct Case {
        const char* what;
        void (*change)(StuckProjectile&);
        bool previousHitSet;
    };
    const Case cases[] = {
        {"the catcher is ignored", [](StuckProjectile& t) { t.projectile->ignoreInstance = t.r; }, true},
        {"a blocked projectile", [](StuckProjectile& t) { t.projectile->flags2 |= kInstanceFlag2SwitchedOff; }, true},
        {"a blocked target", [](StuckProjectile& t) { t.r->flags2 |= kInstanceFlag2SwitchedOff; }, true},
        {"a character and a projectile that does not hit them",
         [](StuckProjectile& t) {
             t.r->flags |= kInstanceFlagPlayer;
             t.projectileWord = 0;
         },
         true},
        {"already spent", [](StuckProjectile& t) { t.family.flags |= kProjectileSpent; }, false},
        {"no launch component", [](StuckProjectile& t) { t.projectile->queryHandler = nullptr; }, false},
    };
    for (const Case& c : cases) {
        SetUp();
        c.change(*this);
        const uint32_t flags = family.flags;
        Hit();
        EXPECT_TRUE(g_taken.empty()) << c.what;
        EXPECT_EQ(family.flags, flags) << c.what;
        EXPECT_EQ(family.previousHit.Get() == r, c.previousHitSet) << c.what;
    }
    // A target that is gone: only the previous hit is kept (as the empty handle).
    SetUp();
    family.stuckIn = qel::InstanceHandle{};
    Hit();
    EXPECT_TRUE(g_taken.empty());
}

TEST_F(StuckProjectile, ADeflectionMirrorsTheWayInAndTheCatcherIsIgnoredAfter) {
    r->flags |= kInstanceFlagPlayer;
    family.launchDirection = Vector3(-3.0f, 4.0f, 0.0f, 0.0f);
    projectile->rigidBody = reinterpret_cast<void*>(1);   // only whether it has one is read
    g_tuning.deflectionSetsFlag2000 = 1;
    PROJECTILE_Deflect(projectile, &family, g_tuning, r, qel::Vector4(1.0f, 0.0f, 0.0f, 0.0f));
    projectile->rigidBody = nullptr;
    EXPECT_FLOAT_EQ(family.deflectionDirection.x, 3.0f);
    EXPECT_FLOAT_EQ(family.deflectionDirection.y, 4.0f);
    EXPECT_EQ(family.flags, kProjectileDeflected2000 | kProjectileSpent);
    EXPECT_EQ(family.shooter.Get(), r);
    EXPECT_EQ(family.target.Get(), nullptr);
    EXPECT_EQ(projectile->ignoreInstance, r);

    // Without a body the stored velocity is what is mirrored; the other byte
    // picks the other flag.
    family.flags = 0;
    g_tuning.deflectionSetsFlag2000 = 0;
    projectile->motion[kInstanceMotionVelocity] = 0.0f;
    projectile->motion[kInstanceMotionVelocity + 1] = -2.0f;
    PROJECTILE_Deflect(projectile, &family, g_tuning, r, qel::Vector4(0.0f, 1.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(family.deflectionDirection.y, 2.0f);
    EXPECT_EQ(family.flags, kProjectileDeflected8000 | kProjectileSpent);

    // Flying on, it strikes the catcher again: nothing.
    family.flags = 0;
    Hit();
    EXPECT_TRUE(g_taken.empty());
    EXPECT_EQ(family.flags, 0u);
}

TEST_F(StuckProjectile, TheOnHitBehaviourDecidesWhatBecomesOfIt) {
    const struct {
        int32_t behaviour;
        uint32_t flags;
    } cases[] = {{2, 0x40}, {3, 0x1842}, {4, 0x40}, {5, 0}, {0, 0x40}, {9, 0x40}};
    for (const auto& c : cases) {
        SetUp();
        g_tuning.onHitBehaviour = c.behaviour;
        Hit();
        EXPECT_EQ(g_taken.size(), 1u) << c.behaviour;
        EXPECT_EQ(family.flags, c.flags) << c.behaviour;
        EXPECT_EQ(family.previousHit.Get(), r);
    }
}

// Only a projectile stuck and carried by what it hit counts as attached to
// it: one merely stuck, or stuck in another, does not.
TEST_F(StuckProjectile, OnlyAProjectileCarriedByTheInstanceIsAttachedToIt) {
    const struct {
        int32_t behaviour;
        Instance* StuckProjectile::*in;
        bool attached;
    } cases[] = {
        {3, &StuckProjectile::r, true},
        {2, &StuckProjectile::r, false},
        {3, &StuckProjectile::shooter, false},
    };
    for (const auto& c : cases) {
        SetUp();
        g_tuning.onHitBehaviour = c.behaviour;
        Hit();
        EXPECT_FALSE(PROJECTILE_IsAttachedTo(projectile, nullptr));
        EXPECT_EQ(PROJECTILE_IsAttachedTo(projectile, this->*c.in), c.attached) << c.behaviour;
    }
}

TEST_F(StuckProjectile, AnAimedHitOnACharacterSideGivesTheShooterAchievementFour) {
    struct Case {
        const char* what;
        void (*change)(StuckProjectile&);
        int32_t given;
    };
    const Case cases[] = {
        {"all conditions", [](StuckProjectile&) {}, 1},
        {"the shooter is no character", [](StuckProjectile& t) { t.shooter->flags = 0; }, 0},
        {"the target has no character side", [](StuckProjectile& t) { t.rWord = 0; }, 0},
        {"the family does not count it", [](StuckProjectile& t) { t.family.flags = 0; }, 0},
        {"not the aimed-at target", [](StuckProjectile& t) { t.family.target = qel::InstanceHandle{}; }, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        shooter->flags |= kInstanceFlagPlayer;
        rWord = 0x4;
        r->objectData = &rWord;
        family.flags = kProjectileGivesAchievement;
        c.change(*this);
        Hit();
        EXPECT_EQ(ACHIEVEMENT_TimesGiven(kAchievementAimedHit), c.given) << c.what;
    }
}

TEST_F(StuckProjectile, AShooterOnThePartnersMachineHasThePartnerGiveIt) {
    shooter->flags |= kInstanceFlagPlayer;
    rWord = 0x4;
    r->objectData = &rWord;
    family.flags = kProjectileGivesAchievement;
    NetworkManagerPC* net = CreateNetworkManager();
    net->SetSession(true, true, 1);
    test_net::FollowPartnerPlayer(net, shooter, 0x1234);
    net->TakeSentPackets();
    Hit();
    // The damage has its own packets; one achievement packet goes with them.
    std::vector<std::unique_ptr<Packet>> sent = net->TakeSentPackets();
    EXPECT_EQ(ACHIEVEMENT_TimesGiven(kAchievementAimedHit), 0);
    AchievementPacket* packet = nullptr;
    int32_t achievements = 0;
    for (const auto& p : sent)
        if (auto* a = dynamic_cast<AchievementPacket*>(p.get())) {
            packet = a;
            ++achievements;
        }
    ASSERT_EQ(achievements, 1);
    EXPECT_EQ(packet->NetworkId(), 0x1234);
    EXPECT_EQ(packet->Achievement(), kAchievementAimedHit);
    // On the partner's machine it is given to the player the id names there
    // (an id naming no player gives nothing).
    packet->Receive(nullptr);
    EXPECT_EQ(ACHIEVEMENT_TimesGiven(kAchievementAimedHit), 0);
    test_players::SetPlayers(1);
    test_players::Place(0, shooter);
    packet->Receive(nullptr);
    EXPECT_EQ(ACHIEVEMENT_TimesGiven(kAchievementAimedHit), 1);
    net->RemoveInstance(shooter, false);
    test_players::Place(0, nullptr);
    PlayerManager::Destroy();

    // A locally controlled shooter in the same session gives it here.
    SetUp();
    shooter->flags |= kInstanceFlagPlayer;
    r->objectData = &rWord;
    family.flags = kProjectileGivesAchievement;
    ASSERT_NE(test_net::OwnPlayer(net, shooter), nullptr);
    Hit();
    EXPECT_EQ(ACHIEVEMENT_TimesGiven(kAchievementAimedHit), 1);
    for (const auto& p : net->TakeSentPackets()) EXPECT_EQ(dynamic_cast<AchievementPacket*>(p.get()), nullptr);
    net->RemoveInstance(shooter, false);
    DestroyNetworkManager();
}
