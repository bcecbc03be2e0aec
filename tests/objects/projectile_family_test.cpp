// Projectiles born from their object data: lifetime and end of life, homing,
// threat warnings, the spear's stuck reports, fading, the persistent lists,
// the hook on a player, the land mine's leash and the stale timed projectile.
#include "objects/family/projectile_family.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "instance/messages/instance_message.h"
#include "instance/record/instance_motion.h"
#include "instance/markup/markup_item.h"
#include "instance/messages/instance_attach.h"
#include "objects/family/object_launch.h"
#include "objects/family/object_state.h"
#include "objects/family/projectile_hit.h"
#include "physical_birth_fixture.h"
#include "physics/body.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"
#include "support/test_players.h"

namespace {

using qel::Vector3;

ProjectileObjectData BoltData() {
    ProjectileObjectData data{};
    data.header.familyId = kFamilyProjectile;
    data.header.tag = kObjectFamilyTag;
    data.header.noPhysics = 1;
    ProjectileData& p = data.projectile;
    p.idleAnim = p.flyingAnim = p.stuckAnim = p.explodeAnim = p.fadeAnim = p.returnAnim = kProjectileNoAnim;
    p.leashRange = -1.0f;
    p.lifetime = -1.0f;
    p.endOfLife = kProjectileEndFade;
    return data;
}

datagen::ObjectDefinitionSpec SpecOf(const ProjectileObjectData& data, size_t bytes = sizeof(ProjectileObjectData)) {
    datagen::ObjectDefinitionSpec spec;
    spec.flags = kObjectClassPhysical | kObjectClassNeverCulled;
    spec.modelRecords = {datagen::ObjectModelSpec{}};
    spec.modelSlots = {0};
    datagen::ObjectDefinitionSpec::FamilyBytes family;
    family.record.resize(bytes);
    std::memcpy(family.record.data(), &data, bytes);
    spec.familyBytes = family;
    return spec;
}

int32_t g_armedMessages = 0;
uintptr_t CountArmed(Instance* instance, int32_t id, uintptr_t data) {
    if (id == kProjMsgArmed) ++g_armedMessages;
    return ObjStateForwardMessage(instance, id, data);
}

class ProjectileFamilyTest : public PhysicalBirthTestOn<> {
protected:
    void SetUp() override {
        PhysicalBirthTestOn<>::SetUp();
        gGT.gameTimeMs = 1000;
        gGT.frameTime = 1.0f;
        gGT.gameplayFrameCounter = 100;
        ProjectileManager::Reset();
    }
    void TearDown() override {
        for (Body* b : bodies)
            for (int32_t slot = 0; slot < kInstancePoolSize; ++slot)
                if (INSTANCE_GetPoolRecord(slot)->rigidBody == b) INSTANCE_GetPoolRecord(slot)->rigidBody = nullptr;
        test_players::SetPlayers(0);
        ProjectileManager::Reset();
        PhysicalBirthTestOn<>::TearDown();
    }
    Instance* Born(const ProjectileObjectData& data, const Vector3& at = Vector3()) {
        return BirthObject(SpecOf(data), at, "projectile", static_cast<uint32_t>(900 + births++));
    }
    Instance* Plain(const Vector3& at = Vector3()) {
        datagen::ObjectDefinitionSpec spec;
        spec.flags = kObjectClassPhysical;
        spec.family = 44;
        spec.modelRecords = {datagen::ObjectModelSpec{}};
        spec.modelSlots = {0};
        return BirthObject(spec, at, "plain", static_cast<uint32_t>(800 + births++));
    }
    Body* GiveBody(Instance* instance, float mass = 2.0f) {
        Body* body = GetMultibodySystem().CreateBody();
        MassProperties m;
        m.InitSphere(mass, 5.0f);
        body->SetMassProperties(m);
        body->SetPosition(instance->position);
        instance->rigidBody = body;
        bodies.push_back(body);
        return body;
    }
    static void Fly(Instance* p) { ObjState::RequestState(p, &PROJECTILE_StateFlying); }
    static void Step(Instance* p, int32_t frames = 1) {
        for (int32_t i = 0; i < frames; ++i) {
            ProjectileProcess(p, &gGT);
            ++gGT.gameplayFrameCounter;
        }
    }
    static bool In(const Instance* p, const char* state) { return std::strcmp(PROJECTILE_StateName(p), state) == 0; }
    static bool Destroyed(const Instance* p) {
        const ProjectileRecord* r = PROJECTILE_GetRecord(p);
        return r == nullptr || r->destroyed;
    }
    int32_t births = 0;
    std::vector<Body*> bodies;
};

// A negative lifetime never ends; lifetime 0 ends on the first update after
// the game clock moved past the birth time (end of life 1 without a fade
// animation: gone at once); the end runs once.
TEST_F(ProjectileFamilyTest, TheLifetimeEndsOnceTheClockIsStrictlyPastIt) {
    ProjectileObjectData unlimited = BoltData();
    Instance* forever = Born(unlimited);
    ProjectileObjectData zero = BoltData();
    zero.projectile.lifetime = 0.0f;
    Instance* brief = Born(zero);
    ASSERT_NE(PROJECTILE_GetRecord(forever), nullptr);
    EXPECT_EQ(PROJECTILE_GetRecord(forever)->expiryTime, kProjectileNoExpiry);
    EXPECT_TRUE(In(brief, "idle"));
    const int32_t live = PROJECTILE_LiveCount();
    Step(brief);
    EXPECT_FALSE(Destroyed(brief)) << "the clock has not moved";
    gGT.gameTimeMs += 1;
    Step(brief);
    EXPECT_TRUE(Destroyed(brief));
    EXPECT_EQ(PROJECTILE_LiveCount(), live - 1);
    gGT.gameTimeMs += 1000000;
    Step(forever, 3);
    EXPECT_TRUE(In(forever, "idle"));
}

// A launch flies the projectile: its owner, launcher and aim are written and
// it leaves the idle state; an exploded one stays exploded.
TEST_F(ProjectileFamilyTest, ALaunchFliesTheProjectileUnlessItHasEnded) {
    Instance* thrower = Plain();
    Instance* gear = Plain();
    Instance* p = Born(BoltData());
    LaunchData launch;
    launch.thrower.Set(thrower);
    launch.holder.Set(gear);
    launch.hasTargetPoint = 1;
    launch.targetPoint = Vector3(0.0f, -300.0f, 0.0f, 0.0f);
    PHYSOBJ_Launch(p, &launch, Vector3(0.0f, -10.0f, 0.0f, 0.0f));
    const ProjectileRecord* r = PROJECTILE_GetRecord(p);
    EXPECT_TRUE(In(p, "flying"));
    EXPECT_EQ(r->owner.Get(), thrower);
    EXPECT_EQ(r->launcher.Get(), gear);
    EXPECT_NE(r->flags & kProjAimAtPoint, 0u);
    Instance* ended = Born(BoltData());
    ASSERT_TRUE(PROJECTILE_Explode(ended, false));
    PHYSOBJ_Launch(ended, &launch, Vector3(0.0f, -10.0f, 0.0f, 0.0f));
    EXPECT_TRUE(In(ended, "exploded"));
}

// Fading without a fade animation destroys the projectile in the call; a
// faded or exploded projectile never takes another state.
TEST_F(ProjectileFamilyTest, FadingWithoutAnAnimationDestroysInTheCall) {
    Instance* p = Born(BoltData());
    const int32_t live = PROJECTILE_LiveCount();
    EXPECT_TRUE(PROJECTILE_Fade(p, false));
    EXPECT_TRUE(Destroyed(p));
    EXPECT_EQ(PROJECTILE_LiveCount(), live - 1);
    EXPECT_FALSE(ObjState::RequestState(p, &PROJECTILE_StateFlying));
    EXPECT_TRUE(In(p, "faded"));
}

// A short object gives no projectile section: the steps that read it are
// skipped and nothing reads past the object's data.
TEST_F(ProjectileFamilyTest, AShortObjectHasNoSectionAndSkipsItsSteps) {
    ProjectileObjectData data = BoltData();
    data.projectile.lifetime = 0.0f;
    Instance* p = BirthObject(SpecOf(data, sizeof(ProjectileFamilyHeader) + 60), Vector3(), "short", 990);
    ASSERT_NE(PROJECTILE_GetRecord(p), nullptr);
    EXPECT_EQ(PROJECTILE_GetData(p), nullptr);
    EXPECT_EQ(INSTANCE_Query(p, 59), 0u);
    EXPECT_EQ(INSTANCE_Query(p, 113), 2u);
    gGT.gameTimeMs += 10;
    Fly(p);
    Step(p, 2);
    PROJECTILE_SteerToTarget(p);
    PROJECTILE_Trigger(p);   // no mode: destroyed
    EXPECT_TRUE(Destroyed(p));
}

// Kinematic homing: with duration 0 it steers for as long as it flies, with
// duration 2 it stops after 60 frames; the change never exceeds the
// strength (no division by an unlimited duration).
TEST_F(ProjectileFamilyTest, HomingSteersForItsDurationAndUnlimitedWithoutOne) {
    Instance* target = Plain(Vector3(1000.0f, 0.0f, 0.0f, 0.0f));
    for (float duration : {0.0f, 2.0f}) {
        ProjectileObjectData data = BoltData();
        data.projectile.homingStrength = 5.0f;
        data.projectile.homingDuration = duration;
        Instance* p = Born(data);
        PROJECTILE_GetRecord(p)->target.Set(target);
        Fly(p);
        float last = 0.0f;
        int32_t steered = 0;
        for (int32_t frame = 0; frame < 90; ++frame) {
            Step(p);
            const float vx = INSTANCE_GetStoredVelocity(p).x;
            ASSERT_TRUE(std::isfinite(vx)) << duration;
            EXPECT_LE(vx - last, 5.0f + 1e-3f) << duration;
            if (vx > last) ++steered;
            last = vx;
            p->position = Vector3();   // keep it short of the target
        }
        EXPECT_EQ(steered, duration > 0.0f ? 60 : 90) << duration;
    }
}

// Steering with a body: a projectile exactly at its aim point, or flying
// straight up or down, gets no force and never a NaN.
TEST_F(ProjectileFamilyTest, SteeringAtTheAimPointOrFlyingVerticallyAddsNoForce) {
    Instance* target = Plain(Vector3(0.0f, 0.0f, 0.0f, 0.0f));
    ProjectileObjectData data = BoltData();
    data.projectile.homingStrength = 5.0f;
    struct Case {
        const char* what;
        Vector3 velocity;
    } cases[] = {{"at the aim point", Vector3(10.0f, 0.0f, 0.0f, 0.0f)},
                 {"straight up", Vector3(0.0f, 0.0f, 10.0f, 0.0f)},
                 {"straight down", Vector3(0.0f, 0.0f, -10.0f, 0.0f)}};
    for (const Case& c : cases) {
        Instance* p = Born(data);
        Body* body = GiveBody(p);
        body->SetLinearVelocity(c.velocity);
        PROJECTILE_GetRecord(p)->target.Set(target);
        PROJECTILE_SteerToTarget(p);
        const Vector3 f = body->userForce;
        EXPECT_TRUE(std::isfinite(f.x) && std::isfinite(f.y) && std::isfinite(f.z)) << c.what;
        EXPECT_EQ(qel::Vector3LengthSquared(f), 0.0f) << c.what;
    }
}

// The threat warning never fires twice within 75 ms and fires at least
// every 124 ms.
TEST_F(ProjectileFamilyTest, ThreatWarningsComeEvery75To124Milliseconds) {
    Instance* p = Born(BoltData());
    GiveBody(p);
    std::vector<uint32_t> at;
    for (uint32_t t = 0; t < 3000; ++t) {
        gGT.gameTimeMs = 1000 + t;
        const uint32_t before = PROJECTILE_GetRecord(p)->warningsSent;
        PROJECTILE_WarnThreatened(p);
        if (PROJECTILE_GetRecord(p)->warningsSent != before) at.push_back(gGT.gameTimeMs);
    }
    ASSERT_GT(at.size(), 20u);
    for (size_t i = 1; i < at.size(); ++i) {
        EXPECT_GE(at[i] - at[i - 1], 75u);
        EXPECT_LE(at[i] - at[i - 1], 124u);
    }
}

// A stuck spear's partner report 202.272 away leaves it; 202.3 away moves it
// with its joint, and without a joint it explodes. Another stuck-to object
// explodes it too.
TEST_F(ProjectileFamilyTest, ASpearFollowsOrExplodesOnThePartnersStuckReport) {
    ProjectileObjectData data = BoltData();
    data.projectile.kind = kProjectileKindSpear;
    struct Case {
        const char* what;
        float distance;
        bool joint;
        uint16_t reportedId;
        const char* state;
        float x;
    } cases[] = {
        {"within reach", 202.272f, false, 7, "stuck", 0.0f},
        {"beyond, with a joint", 202.3f, true, 7, "stuck", 202.3f},
        {"beyond, no joint", 202.3f, false, 7, "exploded", 0.0f},
        {"another object", 0.0f, false, 8, "exploded", 0.0f},
    };
    for (const Case& c : cases) {
        Instance* p = Born(data);
        ProjectileRecord* r = PROJECTILE_GetRecord(p);
        ObjState::RequestState(p, &PROJECTILE_StateStuck);
        r->stuckToNetId = 7;
        r->stuckPosition = Vector3();
        if (c.joint) {
            Body* body = GiveBody(p);
            r->joint = GetMultibodySystem().CreateJoint();
            ASSERT_NE(r->joint, nullptr);
            r->joint->InitFixed(nullptr, body, Vector3());
        }
        PROJECTILE_ReceiveStuckReport(p, c.reportedId, Vector3(c.distance, 0.0f, 0.0f, 0.0f));
        Step(p);
        EXPECT_TRUE(In(p, c.state)) << c.what << ": " << PROJECTILE_StateName(p);
        EXPECT_NEAR(p->position.x, c.x, 1e-3f) << c.what;
        if (c.joint) {
            Vector3 anchor;
            r->joint->GetAnchorWorld1(anchor);
            EXPECT_NEAR(anchor.x, c.x, 1e-3f) << c.what;
            GetMultibodySystem().DestroyJoint(r->joint);
        }
    }
}

// Kind 4 kept at most 3: the fourth explodes the first and the list keeps
// three; a list already over its maximum keeps nothing more and is never
// read past its end.
TEST_F(ProjectileFamilyTest, APersistentKindKeepsItsMaximumAndTheOldestExplodes) {
    ProjectileObjectData data = BoltData();
    data.projectile.kind = kProjectileKindSpear;
    ProjectileManager::SetMaximum(kProjectileKindSpear, 3);
    std::vector<Instance*> spears;
    for (int i = 0; i < 4; ++i) {
        spears.push_back(Born(data));
        ++gGT.gameplayFrameCounter;
        EXPECT_TRUE(ProjectileManager::AddPersistent(spears.back())) << i;
    }
    EXPECT_EQ(ProjectileManager::Count(kProjectileKindSpear), 3);
    EXPECT_TRUE(In(spears[0], "exploded"));
    for (int i = 1; i < 4; ++i) EXPECT_TRUE(ProjectileManager::Holds(spears[i])) << i;
    ProjectileManager::SetMaximum(kProjectileKindSpear, 1);
    Instance* late = Born(data);
    EXPECT_FALSE(ProjectileManager::AddPersistent(late));
    EXPECT_EQ(ProjectileManager::Count(kProjectileKindSpear), 3);
    EXPECT_FALSE(ProjectileManager::Holds(late));
    ProjectileManager::SetMaximum(kProjectileKindSticking, -1);
    ProjectileObjectData sticking = BoltData();
    sticking.projectile.kind = kProjectileKindSticking;
    EXPECT_FALSE(ProjectileManager::AddPersistent(Born(sticking))) << "maximum -1: not kept";
}

// The persistent order: a gone entry first, then the smaller age key.
TEST_F(ProjectileFamilyTest, ThePersistentOrderPutsGoneEntriesThenTheOlderFirst) {
    Instance* a = Born(BoltData());
    Instance* b = Born(BoltData());
    qel::InstanceHandle ha, hb, gone;
    ha.Set(a);
    hb.Set(b);
    EXPECT_EQ(ProjectileManager::ComparePersistent(gone, 9, ha, 1), -1);
    EXPECT_EQ(ProjectileManager::ComparePersistent(ha, 1, gone, 9), 1);
    EXPECT_EQ(ProjectileManager::ComparePersistent(ha, 1, hb, 2), -1);
    EXPECT_EQ(ProjectileManager::ComparePersistent(hb, 2, ha, 1), 1);
    EXPECT_EQ(ProjectileManager::ComparePersistent(ha, 1, ha, 1), 0);
}

// A hook touching a player who does not allow grappling stops without
// attaching.
TEST_F(ProjectileFamilyTest, AHookOnAPlayerWhoRefusesGrapplingStops) {
    test_players::SetPlayers(1);
    Instance* hero = Plain(Vector3(100.0f, 0.0f, 0.0f, 0.0f));
    test_players::Place(0, hero);
    Instance* hook = Born(BoltData());
    ProjectileRecord* r = PROJECTILE_GetRecord(hook);
    Fly(hook);
    r->m_hitInstance.Set(hero);
    INSTANCE_SetVelocity(hook, Vector3(5.0f, 0.0f, 0.0f, 0.0f));
    PROJECTILE_HandleGrappleResponse(hook, nullptr);
    EXPECT_NE(r->flags & kProjStopped, 0u);
    EXPECT_EQ(r->flags & kProjContactsClosed, 0u);
    EXPECT_EQ(r->stuckTo.Get(), nullptr);
    EXPECT_TRUE(In(hook, "flying"));
    EXPECT_EQ(INSTANCE_GetStoredVelocity(hook).x, 0.0f);
}

// A land mine whose player owner is beyond its leash is destroyed at once;
// within it the mine stays.
TEST_F(ProjectileFamilyTest, ALandMineBeyondItsLeashIsDestroyed) {
    test_players::SetPlayers(1);
    Instance* hero = Plain();
    test_players::Place(0, hero);
    ProjectileObjectData data = BoltData();
    data.projectile.leashRange = 300.0f;
    Instance* near = Born(data, Vector3(200.0f, 0.0f, 0.0f, 0.0f));
    Instance* far = Born(data, Vector3(400.0f, 0.0f, 0.0f, 0.0f));
    PROJECTILE_GetRecord(near)->owner.Set(hero);
    PROJECTILE_GetRecord(far)->owner.Set(hero);
    Step(near);
    Step(far);
    EXPECT_FALSE(Destroyed(near));
    EXPECT_TRUE(Destroyed(far));
    EXPECT_NE(far->flags & kInstanceFlagKilled, 0u);
}

// A timed projectile whose stamp is not refreshed for more than two frame
// steps gets message 383 every frame; a fresh one none.
TEST_F(ProjectileFamilyTest, AStaleTimedProjectileGetsArmedEveryFrame) {
    Instance* p = Born(BoltData());
    p->messageHandler = &CountArmed;
    ProjectileRecord* r = PROJECTILE_GetRecord(p);
    r->timed = true;
    r->stamp = static_cast<uint32_t>(gGT.gameplayFrameCounter);
    g_armedMessages = 0;
    ProjectileProcess(p, &gGT);
    EXPECT_EQ(g_armedMessages, 0) << "fresh";
    gGT.gameplayFrameCounter += 3;
    for (int i = 0; i < 4; ++i) Step(p);
    EXPECT_EQ(g_armedMessages, 4);
}

// The kept projectiles stuck in and carried by an instance explode with it;
// one only touching it, one carried by another and one not kept stay, and
// the list keeps its order.
TEST_F(ProjectileFamilyTest, KeptProjectilesStuckInAnInstanceExplodeAndTheOthersKeepTheirOrder) {
    ProjectileObjectData data = BoltData();
    data.projectile.kind = kProjectileKindSpear;
    ProjectileManager::SetMaximum(kProjectileKindSpear, 8);
    Instance* crate = Plain();
    Instance* other = Plain();
    Instance* older = Born(data);
    Instance* carried = Born(data);
    Instance* loose = Born(data);
    Instance* elsewhere = Born(data);
    Instance* notKept = Born(data);
    PROJECTILE_GetRecord(older)->stuckTo.Set(other);
    INSTANCE_AttachTo(&older->attachment, other, 1, 0, 0, 0);
    PROJECTILE_GetRecord(carried)->stuckTo.Set(crate);
    INSTANCE_AttachTo(&carried->attachment, crate, 1, 0, 0, 0);
    PROJECTILE_GetRecord(loose)->stuckTo.Set(crate);
    PROJECTILE_GetRecord(elsewhere)->stuckTo.Set(other);
    INSTANCE_AttachTo(&elsewhere->attachment, other, 1, 0, 0, 0);
    PROJECTILE_GetRecord(notKept)->stuckTo.Set(crate);
    INSTANCE_AttachTo(&notKept->attachment, crate, 1, 0, 0, 0);
    for (Instance* p : {older, carried, loose, elsewhere}) {
        ++gGT.gameplayFrameCounter;
        ASSERT_TRUE(ProjectileManager::AddPersistent(p));
    }
    ProjectileManager::DestroyAllPersistentProjectilesAttachedToThisInstance(nullptr);
    EXPECT_EQ(ProjectileManager::Count(kProjectileKindSpear), 4);
    ProjectileManager::DestroyAllPersistentProjectilesAttachedToThisInstance(crate);
    EXPECT_TRUE(In(carried, "exploded"));
    EXPECT_FALSE(ProjectileManager::Holds(carried));
    for (Instance* p : {older, loose, elsewhere, notKept}) EXPECT_FALSE(In(p, "exploded"));
    EXPECT_EQ(ProjectileManager::Count(kProjectileKindSpear), 3);
    // Still oldest first: a new one at the maximum lets the oldest go.
    ProjectileManager::SetMaximum(kProjectileKindSpear, 3);
    ++gGT.gameplayFrameCounter;
    EXPECT_TRUE(ProjectileManager::AddPersistent(notKept));
    EXPECT_TRUE(In(older, "exploded"));
    EXPECT_TRUE(ProjectileManager::Holds(loose) && ProjectileManager::Holds(elsewhere));
}

Instance* g_origin = nullptr;
int32_t g_returned = 0;
int32_t g_letGo = 0;
uintptr_t OwnerHandler(Instance*, int32_t id, uintptr_t) {
    if (id == 270) ++g_returned;
    if (id == 469) ++g_letGo;
    return 0;
}
uintptr_t OwnerQuery(Instance*, int32_t query) { return query == 382 ? reinterpret_cast<uintptr_t>(g_origin) : 0; }

// Returning to the owner's grapple origin: gone (and 270 to the owner)
// within 250; else the wanted speed by distance (120 below 320, 240 below
// 1280, then a fifth of the distance), 90 % of the way to it, 99 % when it
// already flies home faster than wanted.
TEST_F(ProjectileFamilyTest, AReturningProjectileHeadsHomeAtItsDistancesSpeed) {
    g_origin = Plain();
    Instance* owner = Plain();
    owner->queryHandler = &OwnerQuery;
    owner->messageHandler = &OwnerHandler;
    struct Case {
        float distance;
        float vx;   // the velocity it has, toward the origin along -x
        float expected;
    } cases[] = {{300.0f, 0.0f, -108.0f},
                 {1000.0f, 0.0f, -216.0f},
                 {2000.0f, 0.0f, -360.0f},
                 {300.0f, 100.0f, 100.0f + 0.9f * (-120.0f - 100.0f)},
                 {300.0f, -300.0f, -300.0f + 0.99f * (-120.0f + 300.0f)}};
    for (const Case& c : cases) {
        Instance* p = Born(BoltData(), Vector3(c.distance, 0.0f, 0.0f, 0.0f));
        PROJECTILE_GetRecord(p)->owner.Set(owner);
        INSTANCE_SetVelocity(p, Vector3(c.vx, 0.0f, 0.0f, 0.0f));
        PROJECTILE_ReturnToOwner(p);
        EXPECT_NEAR(INSTANCE_GetStoredVelocity(p).x, c.expected, 1e-3f) << c.distance << " " << c.vx;
        EXPECT_FALSE(Destroyed(p));
    }
    g_returned = 0;
    Instance* home = Born(BoltData(), Vector3(249.0f, 0.0f, 0.0f, 0.0f));
    PROJECTILE_GetRecord(home)->owner.Set(owner);
    PROJECTILE_ReturnToOwner(home);
    EXPECT_TRUE(Destroyed(home));
    EXPECT_EQ(g_returned, 1);
}

// A player hanging on a stuck spear's markup is made to let go (469) when
// players may not hang on spears; the spear explodes on its next update.
TEST_F(ProjectileFamilyTest, APlayerHangingOnAStuckSpearLetsGoAndTheSpearExplodes) {
    test_players::SetPlayers(1);
    Instance* hero = Plain();
    hero->messageHandler = &OwnerHandler;
    Player* player = test_players::Place(0, hero);
    ProjectileObjectData data = BoltData();
    data.projectile.kind = kProjectileKindSpear;
    Instance* spear = Born(data);
    ObjState::RequestState(spear, &PROJECTILE_StateStuck);
    MarkupItem item{};
    item.owner = spear;
    player->m_support = &item;
    g_letGo = 0;
    Step(spear);
    EXPECT_EQ(g_letGo, 1);
    EXPECT_NE(PROJECTILE_GetRecord(spear)->flags & kProjPlayerLetGo, 0u);
    EXPECT_TRUE(In(spear, "stuck"));
    player->m_support = nullptr;
    Step(spear);
    EXPECT_TRUE(In(spear, "exploded"));
}

}  // namespace
