// The player's hit volumes: which pairs their filter lets touch, the damage a
// touch deals and to whom, and the registration in the world's pair table.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "game/combat/health_component.h"
#include "game/player/player_contacts.h"
#include "instance/record/collision_classes.h"
#include "instance/record/instance.h"
#include "core/memory/allocator.h"
#include "physics/collision_mesh.h"
#include "physics/contact.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"

namespace {

Instance* g_held = nullptr;       // what the hit volume's instance holds (query 60)
uintptr_t g_classMask = 0x10;     // the struck instance's class mask (query 1)
bool g_standsForParent = false;   // the part answers query 372

uintptr_t VolumeQuery(Instance*, int32_t query) { return query == 60 ? reinterpret_cast<uintptr_t>(g_held) : 0; }
uintptr_t StruckQuery(Instance*, int32_t query) {
    if (query == 1) return g_classMask;
    if (query == 372) return g_standsForParent ? 1 : 0;
    return 0;
}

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
        g_held = nullptr;
        g_classMask = 0x10;
        g_standsForParent = false;
        volume.Init();
        volume.type = Geometry::kTypeSphere;
        volume.collisionClass = kCollisionClassPlayerHit;
        volumeOwner.owner = &player;
        volumeOwner.primitiveSubId = 25;
        volume.SetUserData(&volumeOwner);
        struck.Init();
        struck.type = Geometry::kTypeBox;
        struck.collisionClass = 9;
        struckOwner.owner = &enemy;
        struck.SetUserData(&struckOwner);
        player.objectData = &playerWord;
        player.queryHandler = &VolumeQuery;
        enemy.objectData = &enemyWord;
        enemy.queryHandler = &StruckQuery;
        health.m_owner = &enemy;
        health.m_health = health.m_maximum = 100;
        enemy.health = &health;
    }
    void TearDown() override { enemy.health = nullptr; }
    Geometry volume, struck;
    GeometryOwner volumeOwner, struckOwner;
    Instance player, enemy;
    uint32_t playerWord = 0;
    uint32_t enemyWord = 0x4000;
    uint8_t boxRecord[80] = {};   // a box primitive's record
    qel::HealthComponent health;
};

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
             f.struckOwner.primitiveRecord = f.boxRecord;
             f.struckOwner.primitiveFlags[0] = kCollisionPrimEnabled;
         },
         true},
        {"box keeps hit volumes off",
         [](HitVolumes& f) {
             f.struckOwner.primitiveRecord = f.boxRecord;
             f.struckOwner.primitiveFlags[0] = kCollisionPrimEnabled;
             f.boxRecord[66] = 1;
         },
         false},
        {"no instance struck (world geometry)", [](HitVolumes& f) { f.struckOwner.owner = nullptr; }, false},
    };
    for (const Case& c : cases) {
        Reset();
        c.arrange(*this);
        EXPECT_EQ(PlayerContacts::FilterProjectile(&volume, &struck), c.keep) << c.name;
        EXPECT_EQ(PlayerContacts::FilterProjectile(&struck, &volume), c.keep) << c.name << " (swapped)";
    }
    Reset();
    EXPECT_TRUE(PlayerContacts::FilterProjectile(nullptr, &struck));
    EXPECT_TRUE(PlayerContacts::FilterProjectile(&volume, nullptr));
}

TEST_F(HitVolumes, ATouchDealsTheSubIdAsType9DamageOnceInASecond) {
    ContactPoint contact;
    contact.firstGeometry = &struck;   // either order
    contact.secondGeometry = &volume;
    contact.position = qel::Vector3(1.0f, 2.0f, 3.0f);
    PlayerContacts::HitVolumeContact(contact);
    EXPECT_EQ(health.m_health, 75);
    PlayerContacts::HitVolumeContact(contact);
    EXPECT_EQ(health.m_health, 75) << "the same hitter again within 1000 ms";

    volume.collisionClass = kCollisionClassLaunched;   // class 12 deals nothing
    health.m_health = 100;
    Instance other;
    volumeOwner.owner = &other;
    PlayerContacts::HitVolumeContact(contact);
    EXPECT_EQ(health.m_health, 100);
}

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
    PlayerContacts::HitVolumeContact(contact);
    EXPECT_EQ(health.m_health, 75) << "the owner takes it";
    EXPECT_EQ(partHealth.m_health, 50);

    g_standsForParent = true;
    PlayerContacts::HitVolumeContact(contact);
    EXPECT_EQ(partHealth.m_health, 25) << "a part answering 372 is damaged itself";

    enemy.flags |= kInstanceFlagKilled;
    g_standsForParent = false;
    health.m_health = 100;
    Instance freshHitter;
    volumeOwner.owner = &freshHitter;
    PlayerContacts::HitVolumeContact(contact);
    EXPECT_EQ(health.m_health, 100) << "an instance being destroyed takes nothing";
    part.health = nullptr;
}

TEST_F(HitVolumes, TheComponentsShareOneRegistrationAndTheLastPutsTheTableBack) {
    MultibodySystemImpl& world = GetMultibodySystem();
    auto before = world.GetPairFilter(kCollisionClassPlayerHit, 9);
    auto beforeResponse = world.GetPairResponse(kCollisionClassPlayerHit, 9);
    {
        PlayerContactTable a, b;
        a.Create(&player);
        b.Create(&player);
        a.Create(&player);
        EXPECT_EQ(PlayerContactTable::ActiveCount(), 2);
        for (int32_t cls : kHitVolumeStruckClasses) {
            auto filter = world.GetPairFilter(kCollisionClassPlayerHit, cls);
            ASSERT_NE(filter, nullptr) << cls;
            EXPECT_EQ(filter(nullptr, &volume, &struck), 1);
            ASSERT_NE(world.GetPairResponse(cls, kCollisionClassPlayerHit), nullptr);
        }
        ContactPoint contact;
        contact.firstGeometry = &volume;
        contact.secondGeometry = &struck;
        EXPECT_EQ(world.GetPairResponse(kCollisionClassPlayerHit, 9)(&contact, 1), 0) << "never kept";
        EXPECT_EQ(health.m_health, 75);
        a.Release();
        EXPECT_NE(world.GetPairFilter(kCollisionClassPlayerHit, 9), before) << "b still holds it";
    }
    EXPECT_EQ(PlayerContactTable::ActiveCount(), 0);
    EXPECT_EQ(world.GetPairFilter(kCollisionClassPlayerHit, 9), before);
    EXPECT_EQ(world.GetPairResponse(kCollisionClassPlayerHit, 9), beforeResponse);
}

// Arena bytes, zeroed, as the level data keeps them.
template <class T>
T* ArenaZeroed(size_t bytes) {
    void* p = qel::GetDefaultAllocator()->Alloc(bytes, qel::kMemTagMisc);
    std::memset(p, 0, bytes);
    return static_cast<T*>(p);
}

// The player's rows: two of its own bodies never touch, and the classes a
// hit volume never meets are never tested nor kept.
TEST_F(HitVolumes, TheTablesRowsKeepThePlayersOwnPairsApart) {
    MultibodySystemImpl& world = GetMultibodySystem();
    PlayerContactTable table(&player);
    Geometry other;
    other.Init();
    other.collisionClass = kCollisionClassLaunched;
    ContactPoint contact;
    for (const auto& [a, b] : {std::pair{12, 12}, std::pair{12, 5}, std::pair{13, 0}, std::pair{13, 7}}) {
        ASSERT_NE(world.GetPairFilter(a, b), nullptr) << a << " " << b;
        EXPECT_EQ(world.GetPairFilter(a, b)(nullptr, &volume, &other), 0) << a << " " << b;
        EXPECT_EQ(world.GetPairFilter(b, a)(nullptr, &other, &volume), 0) << b << " " << a;
        EXPECT_EQ(world.GetPairResponse(a, b)(&contact, 1), 0) << a << " " << b;
    }
    EXPECT_EQ(world.GetPairFilter(12, 0), &PlayerContacts::FilterCharacter);
    EXPECT_EQ(world.GetPairResponse(12, 1), &PlayerContacts::OnWorldContact);
    EXPECT_EQ(world.GetPairResponse(12, 9), &PlayerContacts::OnBodyContact);
    EXPECT_EQ(world.GetPairResponse(13, 9), &PlayerContacts::OnProjectileContact);
}

// The seven lists of the table, and its growth.
TEST(PlayerContactTableLists, SevenEmptyListsAndReserveOnlyGrows) {
    PlayerContactTable table;
    table.Create(nullptr);
    EXPECT_EQ(table.ListCount(), kPlayerContactLists);
    EXPECT_EQ(table.ListCapacity(), kPlayerContactLists);
    EXPECT_FALSE(table.Registered()) << "no owner, no rows";
    const PlayerContactList* before = table.Lists();
    table.Reserve(3);
    EXPECT_EQ(table.Lists(), before) << "already large enough";
    table.Reserve(12);
    EXPECT_EQ(table.ListCapacity(), 12);
    EXPECT_EQ(table.ListCount(), kPlayerContactLists);
    for (int32_t i = 0; i < table.ListCount(); ++i) EXPECT_EQ(table.Lists()[i].count, 0);
    // A copy of a list that owns elements owns a copy of them; one that owns
    // nothing shares its storage only when it never had capacity.
    uint8_t shared[kPlayerContactListBytes] = {};
    auto* owned = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(kPlayerContactListBytes, qel::kMemTagMisc));
    std::memset(owned, 7, kPlayerContactListBytes);
    const PlayerContactList from[3] = {PlayerContactList(1, 1, owned), PlayerContactList(0, 0, shared),
                                       PlayerContactList(0, 4, shared)};
    PlayerContactList to[3];
    EXPECT_EQ(PlayerContactTable::CopyRange(to, from, from + 3), to + 3);
    EXPECT_EQ(to[0].count, 1);
    ASSERT_NE(to[0].storage, nullptr);
    EXPECT_NE(to[0].storage, owned);
    EXPECT_EQ(to[0].storage[11], 7);
    EXPECT_EQ(to[1].storage, shared);
    EXPECT_EQ(to[2].storage, nullptr);
    qel::GetDefaultAllocator()->Free(to[0].storage);
    qel::GetDefaultAllocator()->Free(owned);
}

// A launched body against the static meshes, by the mesh's surface bytes.
TEST_F(HitVolumes, AWorldShapeWithSurfaceByte0Flag8LetsTheBodyPass) {
    auto* bytes = ArenaZeroed<uint8_t>(8);
    auto* meshOwner = ArenaZeroed<CollisionMeshOwner>(sizeof(CollisionMeshOwner));
    meshOwner->flagBytes = qel::Ref32<const uint8_t>(bytes);
    CollisionMesh mesh{};
    mesh.owner = qel::Ref32<void>(meshOwner);
    volume.collisionClass = kCollisionClassLaunched;
    struct Row {
        uint8_t f0, f1, f2, f4;
        int32_t tested;
    } rows[] = {{0, 0, 0, 0, 1}, {0x8, 0, 0, 0, 0}, {0, 0x20, 0, 0, 0}, {0, 0, 0x4, 0, 0}, {0, 0, 0, 0x10, 1}};
    for (const Row& r : rows) {
        bytes[0] = r.f0;
        bytes[1] = r.f1;
        bytes[2] = r.f2;
        bytes[4] = r.f4;
        EXPECT_EQ(PlayerContacts::FilterCharacter(&mesh, nullptr, &volume), r.tested)
            << int(r.f0) << " " << int(r.f1) << " " << int(r.f2) << " " << int(r.f4);
    }
    CollisionMesh bare{};
    EXPECT_EQ(PlayerContacts::FilterCharacter(&bare, nullptr, &volume), 1) << "no flag bytes stop nothing";
    qel::GetDefaultAllocator()->Free(meshOwner);
    qel::GetDefaultAllocator()->Free(bytes);
}

// A point that names a face takes the face's material; one whose index is
// the no-face mark takes the other geometry's primitive material.
TEST_F(HitVolumes, ATriangleIndexPastTheFacesTakesTheGeometrysMaterial) {
    auto* faces = ArenaZeroed<CollisionFace>(sizeof(CollisionFace) * 2);
    faces[1].surfaceFlags = 0x0312;
    CollisionMesh mesh{};
    mesh.faces = qel::Ref32<const CollisionFace>(faces);
    volume.collisionClass = kCollisionClassLaunched;
    boxRecord[50] = 6;   // the box primitive's material
    struckOwner.primitiveRecord = boxRecord;
    ContactPoint c;
    c.firstGeometry = &volume;
    c.secondGeometry = &struck;
    c.mesh = &mesh;
    c.feature = 1;
    PlayerContacts::SetContactMaterial(&player, &c);
    EXPECT_EQ(player.surfaceMaterial, 0x12);
    c.feature = kContactFeatureGeometry;
    PlayerContacts::SetContactMaterial(&player, &c);
    EXPECT_EQ(player.surfaceMaterial, 6);
    PlayerContacts::SetContactMaterial(nullptr, &c);
    PlayerContacts::SetContactMaterial(&player, nullptr);
    qel::GetDefaultAllocator()->Free(faces);
}

}  // namespace
