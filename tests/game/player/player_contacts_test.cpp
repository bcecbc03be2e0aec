// The player's hit volumes: which pairs their filter lets touch, the damage a
// touch deals and to whom, and the registration in the world's pair table.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "game/combat/health_component.h"
#include "game/player/player_contacts.h"
#include "core/debug/trace.h"
#include "instance/birth/instance_birth.h"
#include "objects/family/contact_reaction.h"
#include "objects/family/launched_object.h"
#include "objects/family/projectile_family.h"
#include "instance/record/collision_classes.h"
#include "instance/record/instance.h"
#include "core/memory/allocator.h"
#include "physics/collision_mesh.h"
#include "physics/contact.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"

namespace {

// These three are globals because the query handlers below are plain functions that receive just
// an instance and a query number. They outlive a test, so Reset must restore them; otherwise one
// case's setting would leak into the next.
Instance* g_held = nullptr;       // what the hit volume's instance holds (query 60)
uintptr_t g_classMask = 0x10;     // the struck instance's class mask (query 1)
bool g_standsForParent = false;   // the part answers query 372

// The held instance travels as an integer, so a null g_held gives the same 0 as a query this
// handler does not know.
uintptr_t VolumeQuery(Instance*, int32_t query) { return query == 60 ? reinterpret_cast<uintptr_t>(g_held) : 0; }
// The enemy and the part of a later test both use this handler, so changing g_classMask or
// g_standsForParent changes the answers of both at once.
uintptr_t StruckQuery(Instance*, int32_t query) {
    if (query == 1) return g_classMask;
    if (query == 372) return g_standsForParent ? 1 : 0;
    return 0;
}

// Two geometries ready to touch. The code under test goes from a geometry to its user data (a
// GeometryOwner), from there to the Instance, and on to its object word, query handler and health.
// The links are pointers into this fixture, so a test can change a field, such as
// struckOwner.owner, without wiring anything again.
class HitVolumes : public ::testing::Test {
public:
    // The work sits in Reset rather than here so that a test that runs a table of cases can return
    // to the starting state before each row.
    void SetUp() override { Reset(); }
    // Every field back to one enemy that takes hits from a sphere of sub id 25.
    void Reset() {
        // Assigning a fresh value also drops the primitive record and primitive flags that an
        // earlier row may have set.
        volumeOwner = GeometryOwner{};
        struckOwner = GeometryOwner{};
        player.flags = player.flags2 = enemy.flags = enemy.flags2 = 0;
        playerWord = 0;
        // This bit is what the filter requires of a struck object. The starting state has to pass
        // every rule, so that a case which breaks one of them shows that rule alone.
        enemyWord = 0x4000;
        std::memset(boxRecord, 0, sizeof boxRecord);
        g_held = nullptr;
        g_classMask = 0x10;
        g_standsForParent = false;
        volume.Init();
        volume.type = Geometry::kTypeSphere;
        volume.collisionClass = kCollisionClassPlayerHit;
        volumeOwner.owner = &player;
        // The sub id doubles as the damage dealt: one touch takes the enemy from 100 to 75, the
        // number the later tests expect.
        volumeOwner.primitiveSubId = 25;
        volume.SetUserData(&volumeOwner);
        struck.Init();
        struck.type = Geometry::kTypeBox;
        struck.collisionClass = 9;
        struckOwner.owner = &enemy;
        struck.SetUserData(&struckOwner);
        // The object data points at the fixture's own word, so a case flips an object bit by
        // writing playerWord or enemyWord.
        player.objectData = &playerWord;
        player.queryHandler = &VolumeQuery;
        enemy.objectData = &enemyWord;
        enemy.queryHandler = &StruckQuery;
        health.m_owner = &enemy;
        health.m_health = health.m_maximum = 100;
        enemy.health = &health;
    }
    // The component is the last member and so is destroyed before the enemy. Unhooking it first
    // keeps the enemy from being left with a pointer to a destroyed component.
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
        // A plain function pointer, so the lambdas in the table can capture nothing; they reach
        // the fixture through their argument and the held instance through the global.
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
             // The hitter's word gets this bit, not the struck player's. The row above has the
             // same player flag without it and is dropped.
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
             // The enabled bit counts once a primitive record is present: the first row has
             // neither record nor bit and is kept, while a record without the bit is dropped.
             f.struckOwner.primitiveRecord = f.boxRecord;
             f.struckOwner.primitiveFlags[0] = kCollisionPrimEnabled;
         },
         true},
        {"box keeps hit volumes off",
         [](HitVolumes& f) {
             f.struckOwner.primitiveRecord = f.boxRecord;
             f.struckOwner.primitiveFlags[0] = kCollisionPrimEnabled;
             // The primitive is enabled here, so the non-zero byte 66 of its record is the one
             // thing left that can drop the pair.
             f.boxRecord[66] = 1;
         },
         false},
        {"no instance struck (world geometry)", [](HitVolumes& f) { f.struckOwner.owner = nullptr; }, false},
    };
    for (const Case& c : cases) {
        Reset();
        c.arrange(*this);
        EXPECT_EQ(PlayerContacts::FilterProjectile(&volume, &struck), c.keep) << c.name;
        // The filter has to find the hit volume by its collision class, not by its argument
        // position, so both orders must give the same result.
        EXPECT_EQ(PlayerContacts::FilterProjectile(&struck, &volume), c.keep) << c.name << " (swapped)";
    }
    Reset();
    // With either geometry missing there is no rule to apply, and the filter lets the pair
    // through.
    EXPECT_TRUE(PlayerContacts::FilterProjectile(nullptr, &struck));
    EXPECT_TRUE(PlayerContacts::FilterProjectile(&volume, nullptr));
}

TEST_F(HitVolumes, ATouchDealsTheSubIdAsType9DamageOnceInASecond) {
    ContactPoint contact;
    // The struck geometry comes first here, while the next test puts the hit volume first; the
    // damage must go to the enemy in both.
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
    // A hitter that has not struck yet. With the old one, the repeat delay alone could keep the
    // health at 100 and the class check would go untested.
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
    // The volume's touch now lands on the part, whose owner is the enemy. The part has its own
    // health of 50, so the two totals show which of them was damaged.
    struckOwner.owner = &part;
    ContactPoint contact;
    contact.firstGeometry = &volume;
    contact.secondGeometry = &struck;
    PlayerContacts::HitVolumeContact(contact);
    EXPECT_EQ(health.m_health, 75) << "the owner takes it";
    EXPECT_EQ(partHealth.m_health, 50);

    g_standsForParent = true;
    // The same hitter strikes again at once and still deals 25, so the repeat delay belongs to
    // each damaged instance: the enemy was hit a moment ago, the part was not (50 - 25 = 25).
    PlayerContacts::HitVolumeContact(contact);
    EXPECT_EQ(partHealth.m_health, 25) << "a part answering 372 is damaged itself";

    enemy.flags |= kInstanceFlagKilled;
    g_standsForParent = false;
    health.m_health = 100;
    // A new hitter again, so that the killed flag and not the repeat delay is what keeps the owner
    // at 100.
    Instance freshHitter;
    volumeOwner.owner = &freshHitter;
    PlayerContacts::HitVolumeContact(contact);
    EXPECT_EQ(health.m_health, 100) << "an instance being destroyed takes nothing";
    // partHealth is declared after part and is destroyed first, so the part must let go of it
    // here.
    part.health = nullptr;
}

TEST_F(HitVolumes, TheComponentsShareOneRegistrationAndTheLastPutsTheTableBack) {
    MultibodySystemImpl& world = GetMultibodySystem();
    // The entries are compared with what was there before, whatever that was, so the test does not
    // depend on the table starting out empty.
    auto before = world.GetPairFilter(kCollisionClassPlayerHit, 9);
    auto beforeResponse = world.GetPairResponse(kCollisionClassPlayerHit, 9);
    {
        PlayerContactTable a, b;
        a.Create(&player);
        b.Create(&player);
        // Creating the same table twice must not count twice. If it did, the count would be 3, and
        // the single Release of a below would not balance it.
        a.Create(&player);
        EXPECT_EQ(PlayerContactTable::ActiveCount(), 2);
        for (int32_t cls : kHitVolumeStruckClasses) {
            // The filter is looked up as hit volume against struck class and the response as
            // struck class against hit volume, so both orders of registration are covered.
            auto filter = world.GetPairFilter(kCollisionClassPlayerHit, cls);
            ASSERT_NE(filter, nullptr) << cls;
            EXPECT_EQ(filter(nullptr, &volume, &struck), 1);
            ASSERT_NE(world.GetPairResponse(cls, kCollisionClassPlayerHit), nullptr);
        }
        ContactPoint contact;
        contact.firstGeometry = &volume;
        contact.secondGeometry = &struck;
        // The response returns how many contacts go on to the solver. It returns 0, yet the touch
        // has its effect: the damage is dealt inside the call and health drops from 100 to 75.
        EXPECT_EQ(world.GetPairResponse(kCollisionClassPlayerHit, 9)(&contact, 1), 0) << "never kept";
        EXPECT_EQ(health.m_health, 75);
        // One of two holders lets go, so the rows must stay. The other goes at the end of this
        // block, when b is destroyed, and that puts the old entries back.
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
    // The caller frees the block through the same allocator. No constructor runs, so T has to be a
    // plain record for which all-zero bytes are a valid state.
    void* p = qel::GetDefaultAllocator()->Alloc(bytes, qel::kMemTagMisc);
    std::memset(p, 0, bytes);
    return static_cast<T*>(p);
}

// The player's rows: two of its own bodies never touch, and the classes a
// hit volume never meets are never tested nor kept.
TEST_F(HitVolumes, TheTablesRowsKeepThePlayersOwnPairsApart) {
    MultibodySystemImpl& world = GetMultibodySystem();
    // Given an owner, the constructor registers the rows at once; the destructor takes them out
    // again at the end of the test.
    PlayerContactTable table(&player);
    Geometry other;
    other.Init();
    other.collisionClass = kCollisionClassLaunched;
    ContactPoint contact;
    // Class 12 is the launched body and 13 the hit volume. Each pair is asked in both orders, and
    // its response must keep none of the contacts.
    for (const auto& [a, b] : {std::pair{12, 12}, std::pair{12, 5}, std::pair{13, 0}, std::pair{13, 7}}) {
        ASSERT_NE(world.GetPairFilter(a, b), nullptr) << a << " " << b;
        EXPECT_EQ(world.GetPairFilter(a, b)(nullptr, &volume, &other), 0) << a << " " << b;
        EXPECT_EQ(world.GetPairFilter(b, a)(nullptr, &other, &volume), 0) << b << " " << a;
        EXPECT_EQ(world.GetPairResponse(a, b)(&contact, 1), 0) << a << " " << b;
    }
    EXPECT_EQ(world.GetPairFilter(12, 0), &PlayerContacts::FilterCharacter);
    EXPECT_EQ(world.GetPairResponse(12, 1), &PlayerContacts::OnWorldContact);
    // Both of the player's classes can meet class 9 but need different handlers: a launched body
    // may collide with a character, whereas a hit volume deals damage and is never kept.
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
    // Comparing the address shows that a smaller Reserve neither shrinks nor moves the lists.
    // After the larger one just the capacity changes, from seven to 12; the count stays at seven.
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
    // The arguments are count, capacity and storage. The three cases are one element owned, never
    // any capacity, and capacity for four but no elements.
    const PlayerContactList from[3] = {PlayerContactList(1, 1, owned), PlayerContactList(0, 0, shared),
                                       PlayerContactList(0, 4, shared)};
    PlayerContactList to[3];
    EXPECT_EQ(PlayerContactTable::CopyRange(to, from, from + 3), to + 3);
    EXPECT_EQ(to[0].count, 1);
    ASSERT_NE(to[0].storage, nullptr);
    // The copy has its own block with the same bytes, which is why the test frees both blocks
    // below.
    EXPECT_NE(to[0].storage, owned);
    EXPECT_EQ(to[0].storage[11], 7);
    EXPECT_EQ(to[1].storage, shared);
    // An empty list that has capacity must not hand over its storage, or two lists would refer to
    // one block.
    EXPECT_EQ(to[2].storage, nullptr);
    qel::GetDefaultAllocator()->Free(to[0].storage);
    qel::GetDefaultAllocator()->Free(owned);
}

// A launched body against the static meshes, by the mesh's surface bytes.
TEST_F(HitVolumes, AWorldShapeWithSurfaceByte0Flag8LetsTheBodyPass) {
    auto* bytes = ArenaZeroed<uint8_t>(8);
    auto* meshOwner = ArenaZeroed<CollisionMeshOwner>(sizeof(CollisionMeshOwner));
    // The filter reaches the surface bytes through the mesh's owner record, so the loop below can
    // change them in place without building a new mesh.
    meshOwner->flagBytes = qel::Ref32<const uint8_t>(bytes);
    CollisionMesh mesh{};
    mesh.owner = qel::Ref32<void>(meshOwner);
    volume.collisionClass = kCollisionClassLaunched;
    struct Row {
        uint8_t f0, f1, f2, f4;
        // 1 means the pair is tested and 0 that the body passes through. A flag in byte 0, 1 or 2
        // is enough alone, while 0x10 in byte 4 changes nothing.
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

// A point that names a face below its surface record's face count takes the
// face's material; one at or past the count, or with the no-face mark, takes
// the other geometry's primitive material.
TEST_F(HitVolumes, ATriangleIndexPastTheFacesTakesTheGeometrysMaterial) {
    auto* faces = ArenaZeroed<CollisionFace>(sizeof(CollisionFace) * 3);
    // The material is the low byte of the flags: 0x0312 gives 0x12.
    faces[1].surfaceFlags = 0x0312;
    faces[2].surfaceFlags = 0x0444;   // there, but past the count
    auto* surface = ArenaZeroed<CollisionMeshOwner>(sizeof(CollisionMeshOwner));
    // Three faces exist but the count says two, so index 2 is readable memory that must still be
    // refused. Using face 2 by mistake would give 0x44 instead of the 6 expected.
    surface->faceCount = 2;
    CollisionMesh mesh{};
    mesh.faces = qel::Ref32<const CollisionFace>(faces);
    mesh.owner = qel::Ref32<void>(surface);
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
    // Cleared because the step before also left 6 here; without this, a call that stored nothing
    // would pass the check below.
    player.surfaceMaterial = 0;
    c.feature = 2;
    PlayerContacts::SetContactMaterial(&player, &c);
    EXPECT_EQ(player.surfaceMaterial, 6) << "the index at the count";
    // Nothing is asserted for these two; the test needs the calls to return without using the null
    // argument.
    PlayerContacts::SetContactMaterial(nullptr, &c);
    PlayerContacts::SetContactMaterial(&player, nullptr);
    qel::GetDefaultAllocator()->Free(surface);
    qel::GetDefaultAllocator()->Free(faces);
}

// A launched body and its answer to query 59 (the contact block at 24).
LaunchTuning g_answer;
// The answer is the address of g_answer, not a copy, so what a test writes there is what the next
// call sees.
uintptr_t BodyQuery(Instance*, int32_t query) { return query == 59 ? reinterpret_cast<uintptr_t>(&g_answer) : 0; }

// Adds a launched body with its own geometry to the hit volume fixture, whose enemy still serves
// as the character to be struck.
class BodyContacts : public HitVolumes {
public:
    void SetUp() override {
        HitVolumes::SetUp();
        // The answer is a global and would otherwise carry the previous test's kind, strength or
        // limits into this one.
        g_answer = LaunchTuning{};
        body.serial = 1;
        body.familyData = &launch;
        body.familyMarks = kFamilyMarkLaunched;
        body.queryHandler = &BodyQuery;
        bodyOwner = GeometryOwner{};
        bodyOwner.owner = &body;
        bodyGeometry.Init();
        bodyGeometry.collisionClass = kCollisionClassLaunched;
        bodyGeometry.SetUserData(&bodyOwner);
    }
    Instance body;
    LaunchedObject launch;
    GeometryOwner bodyOwner;
    Geometry bodyGeometry;
};

// The kind of the body's answer decides whether its touch stands: a plain
// one always, a standard one after taking the standard collide handler, a
// limited one only on a floor within its angle and up to its count; a spent
// body's touch stands as it is, and no answer stands nothing.
TEST_F(BodyContacts, ABodysTouchStandsByTheKindOfItsAnswer) {
    // With z up, the angle between normal and vertical is 0 degrees for the floor, 45 for the
    // slope (cosine 0.7071) and 90 for the wall. A limit of 50 therefore admits the slope and one
    // of 30 refuses it.
    const qel::Vector3 floor(0.0f, 0.0f, 1.0f, 0.0f), slope(0.0f, 0.70710677f, 0.70710677f, 0.0f),
        wall(1.0f, 0.0f, 0.0f, 0.0f);
    struct Case {
        const char* name;
        uint8_t kind;
        float angle;
        qel::Vector3 normal;
        bool spent, stands;
    } cases[] = {
        {"plain, a wall", kContactReactPlain, 0.0f, wall, false, true},
        {"limited, a floor", kContactReactLimited, 30.0f, floor, false, true},
        {"limited, a 45-degree slope within 50", kContactReactLimited, 50.0f, slope, false, true},
        {"limited, a 45-degree slope past 30", kContactReactLimited, 30.0f, slope, false, false},
        {"limited, a wall", kContactReactLimited, 30.0f, wall, false, false},
        {"limited, a wall, spent", kContactReactLimited, 30.0f, wall, true, true},
    };
    for (const Case& k : cases) {
        g_answer.contact.kind = k.kind;
        g_answer.contact.angleLimit = k.angle;
        launch.flags = k.spent ? kProjectileSpent : 0;
        ContactPoint c;
        c.normal = k.normal;
        EXPECT_EQ(PlayerContacts::CharacterReaction(&body, &c), k.stands) << k.name;
    }
    // The last row left the body spent, and a spent body's touch stands whatever the answer is, so
    // the standard kind would not be tested.
    launch.flags = 0;
    g_answer.contact.kind = kContactReactStandard;
    ContactPoint c;
    EXPECT_TRUE(PlayerContacts::CharacterReaction(&body, &c));
    // For the standard kind the result is not enough: the call must also have installed the
    // collide handler on the body.
    EXPECT_EQ(body.collideHandler, &INSTANCE_DefaultCollide);
    // The 2 is the count limit. The floor is level, so the angle never refuses; the first two
    // touches stand and the third fails on the count alone.
    g_answer.contact = ContactReaction{kContactReactLimited, 0, 2, 0.0f, 10.0f, 0};
    c.normal = floor;
    // The rows above may have counted touches on the same launch record, so the count starts again
    // from zero.
    launch.contactCount = 0;
    EXPECT_TRUE(PlayerContacts::CharacterReaction(&body, &c));
    EXPECT_TRUE(PlayerContacts::CharacterReaction(&body, &c));
    EXPECT_FALSE(PlayerContacts::CharacterReaction(&body, &c)) << "past the count limit";
    body.queryHandler = nullptr;
    EXPECT_FALSE(PlayerContacts::CharacterReaction(&body, &c)) << "no answer";
}

// A body's touch of a surface with a hit sound tells the script hooks, once
// a round, with the sound, the surface material, the hit scale times the
// answer's strength and whether the body has the standard collide handler;
// a silent answer or a surface without a sound tells nothing.
TEST_F(BodyContacts, ATouchOfASoundingSurfaceTellsTheScriptHooks) {
    auto* surface = ArenaZeroed<CollisionMeshOwner>(sizeof(CollisionMeshOwner));
    // The trace prints this in decimal: 0x0B03 is 11 * 256 + 3 = 2819.
    surface->hitSound = 0x0B03;
    surface->hitMaterial = 1;
    CollisionMesh mesh{};
    mesh.owner = qel::Ref32<void>(surface);
    ContactPoint points[2];
    for (ContactPoint& p : points) {
        p.secondGeometry = &bodyGeometry;
        p.mesh = &mesh;
        p.feature = kContactFeatureGeometry;
        p.normal = qel::Vector3(0.0f, 0.0f, 1.0f, 0.0f);
    }
    // The third word of the trace is the product of the two values set here: 1.5 * 2.0 = 3.
    launch.hitScale = 1.5f;
    g_answer.contact.strength = 2.0f;
    // Runs the contact handler with the trace switched on and returns what it wrote to stderr. The
    // switch is cleared before returning, so later calls and tests do not trace.
    const auto heard = [&](int32_t count) {
        qel::SetTraceSwitch("hithook");
        ::testing::internal::CaptureStderr();
        PlayerContacts::OnCharacterContact(points, count);
        const std::string out = ::testing::internal::GetCapturedStderr();
        qel::SetTraceSwitch(nullptr);
        return out;
    };
    EXPECT_EQ(heard(1), "trace hithook words 2819 1 3 0 hooks 0\n");
    body.collideHandler = &INSTANCE_DefaultCollide;
    // The fourth word is now 1 because the body has the standard handler, and two contact points
    // give two lines, one for each.
    EXPECT_EQ(heard(2), "trace hithook words 2819 1 3 1 hooks 0\ntrace hithook words 2819 1 3 1 hooks 0\n");
    g_answer.contact.kind = kContactReactSilent;
    EXPECT_EQ(heard(1), "");
    // Back to a kind that does report, so the silence below can come from the missing sound alone.
    g_answer.contact.kind = kContactReactPlain;
    surface->hitSound = 0;
    EXPECT_EQ(heard(1), "");
    qel::GetDefaultAllocator()->Free(surface);
}

// Class 12 against the world: a body never meets its own pieces nor the
// hands that threw or hold it, nor what is switched off or hidden.
TEST_F(BodyContacts, TheWorldFilterKeepsABodyOffItsOwnHands) {
    Instance thrower, other;
    thrower.serial = 2;
    GeometryOwner otherOwner;
    Geometry otherGeometry;
    otherGeometry.Init();
    otherGeometry.collisionClass = kCollisionClassObject;
    otherGeometry.SetUserData(&otherOwner);
    struct Case {
        const char* name;
        Instance* owner;
        uint32_t flags, flags2;
        int32_t tested;
    } cases[] = {
        {"another object", &other, 0, 0, 1},
        {"its own piece", &body, 0, 0, 0},
        {"its thrower", &thrower, 0, 0, 0},
        {"switched off", &other, kInstanceFlagSuspended, 0, 0},
        {"hidden", &other, 0, kInstanceFlag2SwitchedOff, 0},
        {"world geometry without an owner", nullptr, 0, 0, 1},
    };
    // The thrower is recorded in the launch record, not in the body's instance, and the filter
    // must look it up there.
    launch.thrower.Set(&thrower);
    for (const Case& k : cases) {
        otherOwner.owner = k.owner;
        other.flags = k.flags;
        other.flags2 = k.flags2;
        EXPECT_EQ(PlayerContacts::FilterWorld(nullptr, &bodyGeometry, &otherGeometry), k.tested) << k.name;
        // Either geometry may be the launched body. The last row also differs from the hit
        // volume's filter: geometry without an owner is tested here, whereas a hit volume ignores
        // it.
        EXPECT_EQ(PlayerContacts::FilterWorld(nullptr, &otherGeometry, &bodyGeometry), k.tested) << k.name;
    }
    EXPECT_EQ(PlayerContacts::FilterWorld(nullptr, nullptr, &bodyGeometry), 1);
}

// A body's touch of a character reaches the solver when it gives no answer
// or its answer lets it collide.
TEST_F(BodyContacts, ABodyTouchesACharacterOnlyWhenItsAnswerLetsIt) {
    ContactPoint c;
    c.firstGeometry = &bodyGeometry;
    c.secondGeometry = &struck;
    // The return value is the number of contacts left for the solver, so 0 drops the touch and 1
    // keeps it.
    EXPECT_EQ(PlayerContacts::OnBodyContact(&c, 1), 0) << "collision-enable word clear";
    g_answer.contact.collisionEnable = 1;
    EXPECT_EQ(PlayerContacts::OnBodyContact(&c, 1), 1);
    body.queryHandler = nullptr;
    // Having no answer means the opposite of what it does in CharacterReaction: there the touch
    // does not stand, here the contact is kept.
    EXPECT_EQ(PlayerContacts::OnBodyContact(&c, 1), 1) << "no answer";
}

}  // namespace
