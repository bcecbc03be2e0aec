// The player's hit volumes: which pairs their filter lets touch, the damage a
// touch deals and to whom, and the registration in the world's pair table.
#include <gtest/gtest.h>

#include <cstring>

#include "game/combat/health_component.h"
#include "game/player/player_hit_volumes.h"
#include "instance/record/collision_classes.h"
#include "instance/record/instance.h"
#include "physics/contact.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"

namespace {

Instance* g_held = nullptr;       // what the hit volume's instance holds (query 60)
uintptr_t g_classMask = 0x10;     // the struck instance's class mask (query 1)
bool g_standsForParent = false;   // the part answers query 372

// The handler answers query 60 from a global because a query handler is a plain function that
// cannot see the fixture. Any other query gets 0, so by default the hitter holds nothing.
uintptr_t VolumeQuery(Instance*, int32_t query) { return query == 60 ? reinterpret_cast<uintptr_t>(g_held) : 0; }
// Serves the enemy and, in the part test, the part as well, so one change of the globals alters
// the answers of both.
uintptr_t StruckQuery(Instance*, int32_t query) {
    if (query == 1) return g_classMask;
    if (query == 372) return g_standsForParent ? 1 : 0;
    return 0;
}

// Sets up one hitter (volume, volumeOwner, player) and one target (struck, struckOwner, enemy)
// that the filter accepts and the contact damages. Each test then changes a single condition, so a
// different result can be put down to that change.
class HitVolumes : public ::testing::Test {
public:
    void SetUp() override { Reset(); }
    // Every field back to one enemy that takes hits from a sphere of sub id 25.
    void Reset() {
        volumeOwner = GeometryOwner{};
        struckOwner = GeometryOwner{};
        player.flags = player.flags2 = enemy.flags = enemy.flags2 = 0;
        playerWord = 0;
        enemyWord = 0x4000;
        std::memset(boxRecord, 0, sizeof boxRecord);
        // The globals outlive the fixture object, so they have to be put back here or one test's
        // answers would reach the next.
        g_held = nullptr;
        g_classMask = 0x10;
        g_standsForParent = false;
        // Init runs before the type, class and user data are written, so it cannot overwrite them.
        volume.Init();
        volume.type = Geometry::kTypeSphere;
        volume.collisionClass = kCollisionClassPlayerHit;
        volumeOwner.owner = &player;
        // The sub id is the damage a touch deals: from 100 health, one touch leaves 100 - 25 = 75.
        volumeOwner.primitiveSubId = 25;
        volume.SetUserData(&volumeOwner);
        struck.Init();
        struck.type = Geometry::kTypeBox;
        struck.collisionClass = 9;
        struckOwner.owner = &enemy;
        struck.SetUserData(&struckOwner);
        // The object data points at words inside the fixture, so a case changes an object's word
        // by writing playerWord or enemyWord and leaves the pointer alone.
        player.objectData = &playerWord;
        player.queryHandler = &VolumeQuery;
        enemy.objectData = &enemyWord;
        enemy.queryHandler = &StruckQuery;
        health.m_owner = &enemy;
        health.m_health = health.m_maximum = 100;
        enemy.health = &health;
    }
    // health is declared after enemy and is therefore destroyed first; clearing the pointer keeps
    // enemy from ending its life with a pointer to a dead component.
    void TearDown() override { enemy.health = nullptr; }
    Geometry volume, struck;
    GeometryOwner volumeOwner, struckOwner;
    Instance player, enemy;
    uint32_t playerWord = 0;
    uint32_t enemyWord = 0x4000;
    uint8_t boxRecord[80] = {};   // a box primitive's record
    qel::HealthComponent health;
};

// Each case makes its change to the accepted pair from Reset and states whether the pair is kept.
TEST_F(HitVolumes, TheFilterDropsEachPairItsRulesName) {
    struct Case {
        const char* name;
        void (*arrange)(HitVolumes&);
        bool keep;
    } cases[] = {
        {"an enemy that takes hits", [](HitVolumes&) {}, true},
        {"held by the hitter", [](HitVolumes& f) { g_held = &f.enemy; }, false},
        {"a player, the hitter's object not for players", [](HitVolumes& f) { f.enemy.flags |= kInstanceFlagPlayer; },
         false},
        {"a player, the hitter's object hits players",
         [](HitVolumes& f) {
             f.enemy.flags |= kInstanceFlagPlayer;
             f.playerWord = 0x800;
         },
         true},
        {"switched off", [](HitVolumes& f) { f.enemy.flags |= kInstanceFlagSuspended; }, false},
        {"hidden", [](HitVolumes& f) { f.enemy.flags2 |= kInstanceFlag2SwitchedOff; }, false},
        {"object word without 0x4000", [](HitVolumes& f) { f.enemyWord = 0x800; }, false},
        {"class mask without bit 4", [](HitVolumes&) { g_classMask = 0x8; }, false},
        {"primitive switched off",
         [](HitVolumes& f) { f.struckOwner.primitiveRecord = f.boxRecord; },
         false},
        {"primitive on",
         [](HitVolumes& f) {
             // The case before sets the same record but leaves the flags at zero and is dropped,
             // so the enabled bit alone makes the difference here.
             f.struckOwner.primitiveRecord = f.boxRecord;
             f.struckOwner.primitiveFlags[0] = kCollisionPrimEnabled;
         },
         true},
        {"box keeps hit volumes off",
         [](HitVolumes& f) {
             f.struckOwner.primitiveRecord = f.boxRecord;
             f.struckOwner.primitiveFlags[0] = kCollisionPrimEnabled;
             // The primitive is enabled as in the kept case above; only byte 66 of the box record
             // differs, and it is enough to drop the pair.
             f.boxRecord[66] = 1;
         },
         false},
        {"no instance struck (world geometry)", [](HitVolumes& f) { f.struckOwner.owner = nullptr; }, false},
    };
    for (const Case& c : cases) {
        // Without a reset for each case, the held enemy of the second case would still be set
        // later and drop pairs for the wrong reason.
        Reset();
        c.arrange(*this);
        EXPECT_EQ(PLAYER_HitVolumeFilter(&volume, &struck), c.keep) << c.name;
        // The filter has to find out which side is the hit volume by itself, so both argument
        // orders must agree.
        EXPECT_EQ(PLAYER_HitVolumeFilter(&struck, &volume), c.keep) << c.name << " (swapped)";
    }
    Reset();
    // With either geometry missing the filter has no rule to apply and keeps the pair.
    EXPECT_TRUE(PLAYER_HitVolumeFilter(nullptr, &struck));
    EXPECT_TRUE(PLAYER_HitVolumeFilter(&volume, nullptr));
}

TEST_F(HitVolumes, ATouchDealsTheSubIdAsType9DamageOnceInASecond) {
    ContactPoint contact;
    contact.firstGeometry = &struck;   // either order
    contact.secondGeometry = &volume;
    contact.position = qel::Vector3(1.0f, 2.0f, 3.0f);
    PLAYER_HitVolumeContact(contact);
    EXPECT_EQ(health.m_health, 75);
    // The same hitter touches the same enemy at once, so health stays at 75 and does not fall to
    // 50.
    PLAYER_HitVolumeContact(contact);
    EXPECT_EQ(health.m_health, 75) << "the same hitter again within 1000 ms";

    volume.collisionClass = kCollisionClassLaunched;   // class 12 deals nothing
    health.m_health = 100;
    // A new hitter rules out the repeat limit as the reason why health stays at 100; only the
    // collision class is left to explain it.
    Instance other;
    volumeOwner.owner = &other;
    PLAYER_HitVolumeContact(contact);
    EXPECT_EQ(health.m_health, 100);
}

// Three touches show who takes the damage: the owner, then the part itself, then nobody.
TEST_F(HitVolumes, APartPassesTheHitToItsOwnerUnlessItStandsForItself) {
    Instance part;
    part.flags = 0x80000;
    part.owner = &enemy;
    part.queryHandler = &StruckQuery;
    qel::HealthComponent partHealth;
    partHealth.m_owner = &part;
    partHealth.m_health = partHealth.m_maximum = 50;
    part.health = &partHealth;
    struckOwner.owner = &part;
    ContactPoint contact;
    contact.firstGeometry = &volume;
    contact.secondGeometry = &struck;
    PLAYER_HitVolumeContact(contact);
    EXPECT_EQ(health.m_health, 75) << "the owner takes it";
    EXPECT_EQ(partHealth.m_health, 50);

    // The hitter is the one that just struck the owner, yet the part drops from 50 to 25: the
    // repeat limit does not carry over from one damaged instance to another.
    g_standsForParent = true;
    PLAYER_HitVolumeContact(contact);
    EXPECT_EQ(partHealth.m_health, 25) << "a part answering 372 is damaged itself";

    enemy.flags |= kInstanceFlagKilled;
    g_standsForParent = false;
    health.m_health = 100;
    // The first hitter has already struck the enemy in this test, so a fresh one is needed to show
    // that the killed flag is what stops the damage.
    Instance freshHitter;
    volumeOwner.owner = &freshHitter;
    PLAYER_HitVolumeContact(contact);
    EXPECT_EQ(health.m_health, 100) << "an instance being destroyed takes nothing";
    // partHealth is destroyed before part, so the pointer is cleared first.
    part.health = nullptr;
}

TEST_F(HitVolumes, TheComponentsShareOneRegistrationAndTheLastPutsTheTableBack) {
    MultibodySystemImpl& world = GetMultibodySystem();
    // The pair table belongs to the world and not to the test, so the entries found here, whatever
    // they are, are what the last release must restore.
    auto before = world.GetPairFilter(kCollisionClassPlayerHit, 9);
    auto beforeResponse = world.GetPairResponse(kCollisionClassPlayerHit, 9);
    {
        PlayerHitVolumeContacts a, b;
        a.Register();
        b.Register();
        // Registering a second time adds nothing: the count is two components, not three calls.
        a.Register();
        EXPECT_EQ(PlayerHitVolumeContacts::ActiveCount(), 2);
        for (int32_t cls : kHitVolumeStruckClasses) {
            auto filter = world.GetPairFilter(kCollisionClassPlayerHit, cls);
            ASSERT_NE(filter, nullptr) << cls;
            EXPECT_EQ(filter(nullptr, &volume, &struck), 1);
            // The response is looked up with the classes swapped, so this also shows that the
            // entry is found in either order.
            ASSERT_NE(world.GetPairResponse(cls, kCollisionClassPlayerHit), nullptr);
        }
        ContactPoint contact;
        contact.firstGeometry = &volume;
        contact.secondGeometry = &struck;
        // The response returns 0 contacts to keep, but still deals the damage of 25 before the
        // contact is dropped.
        EXPECT_EQ(world.GetPairResponse(kCollisionClassPlayerHit, 9)(&contact, 1), 0) << "never kept";
        EXPECT_EQ(health.m_health, 75);
        a.Release();
        EXPECT_NE(world.GetPairFilter(kCollisionClassPlayerHit, 9), before) << "b still holds it";
    }
    // b was never released by hand; leaving the scope did it. a was released earlier and is not
    // counted down twice, so the count ends at 0.
    EXPECT_EQ(PlayerHitVolumeContacts::ActiveCount(), 0);
    EXPECT_EQ(world.GetPairFilter(kCollisionClassPlayerHit, 9), before);
    EXPECT_EQ(world.GetPairResponse(kCollisionClassPlayerHit, 9), beforeResponse);
}

}  // namespace
