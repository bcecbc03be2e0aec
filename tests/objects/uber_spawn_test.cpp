// Sections that spawn objects and fire launchers, and the aim helpers
// launchers use.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "core/math/random.h"
#include "data/objects/object_data.h"
#include "instance/messages/instance_message.h"
#include "net/controller_announce_packets.h"
#include "objects/family/launch_aim.h"
#include "objects/uber/uber_section_game.h"
#include "physics/multibody_system.h"
#include "support/collision_mesh_fixture.h"
#include "uber_fixture.h"

namespace {

using namespace ubertest;
using qel::Vector3;

constexpr int32_t kSpawnedId = 900;
constexpr int32_t kReplicatedId = 901;
constexpr int32_t kProjectileId = 902;
std::map<int32_t, ObjectTrackerEntry*> s_known;

class UberSpawnTest : public UberObjectTest {
protected:
    void SetUp() override {
        UberObjectTest::SetUp();
        s_known.clear();
        INSTANCE_SetObjectLookup([](int32_t id) -> ObjectTrackerEntry* {
            auto it = s_known.find(id);
            return it != s_known.end() ? it->second : nullptr;
        });
        Known(kSpawnedId, "spawned", 44);
        Known(kReplicatedId, "replicated", 47);
        Known(kProjectileId, "projectile", 7);
    }
    void TearDown() override {
        INSTANCE_SetObjectLookup(nullptr);
        UberObjectTest::TearDown();
    }
    // A loaded object of `family` the lookup knows under `id`.
    void Known(int32_t id, const char* name, uint16_t family) {
        ObjectDefinitionSpec spec;
        spec.flags = kObjectClassPhysical;
        spec.family = family;
        spec.modelRecords = {datagen::ObjectModelSpec{}};
        spec.modelSlots = {0};
        ObjectTrackerEntry& entry = Track(spec, name, static_cast<uint32_t>(id), id);
        s_known[id] = &entry;
    }
    static int32_t Count(const char* name) {
        int32_t n = 0;
        for (Instance* i = INSTANCE_FirstActive(); i != nullptr; i = i->next)
            if (i->object != nullptr && i->object->name != nullptr && std::strcmp(i->object->name, name) == 0) ++n;
        return n;
    }
    static Instance* Find(const char* name) {
        for (Instance* i = INSTANCE_FirstActive(); i != nullptr; i = i->next)
            if (i->object != nullptr && i->object->name != nullptr && std::strcmp(i->object->name, name) == 0) return i;
        return nullptr;
    }
    // A one-section object whose state 0 spawns `spawn` (state 1 is empty).
    static Uber Spawning(const UberSpawnRecord& spawn) {
        Uber uber;
        Uber::Section s = UberOneState();
        s.states.emplace_back();
        s.states[0].actions = {UberActionRecord{24, {0, 0, 0}}};
        s.states[0].actionRefs = {{0, 0, Uber::Table::kSpawns, 0}};
        uber.sections = {s};
        Uber::Spawn record;
        record.record = spawn;
        uber.spawns = {record};
        return uber;
    }
    static datagen::ObjectModelSpec MarkedModel() {
        datagen::ObjectModelSpec model;
        ObjectMarkerRecord marker{};
        marker.id = 12;
        marker.secondId = 12;
        marker.offset[2] = 50.0f;
        model.markers = {marker};
        return model;
    }
};

UberSpawnRecord SpawnOf(uint16_t object, int16_t useMarker, int32_t key) {
    UberSpawnRecord r{};
    r.objectId = object;
    r.useMarker = useMarker;
    r.markerKey = key;
    return r;
}

// Entering the state spawns at the marker only when both fields name it;
// either one at -1 takes the section's root frame.
TEST_F(UberSpawnTest, ASpawnTakesTheMarkerOnlyWhenBothFieldsNameIt) {
    struct Case {
        int16_t useMarker;
        int32_t key;
        float height;
    };
    const Case cases[] = {{0, 12, 57.0f}, {-1, 12, 7.0f}, {0, -1, 7.0f}, {0, 13, 7.0f}};
    for (const Case& c : cases) {
        Instance* owner = Place(Spawning(SpawnOf(kSpawnedId, c.useMarker, c.key)), kTestUberScript, "test_uber",
                                MarkedModel());
        ASSERT_NE(owner, nullptr);
        CompositeOf(owner).GetSection(0)->Update();
        Instance* spawned = Find("spawned");
        ASSERT_NE(spawned, nullptr) << c.useMarker << " " << c.key;
        EXPECT_NEAR(spawned->position.z, c.height, 1e-3f) << c.useMarker << " " << c.key;
        EXPECT_NEAR(spawned->position.x, 5.0f, 1e-3f);
        INSTANCE_Destroy(spawned, false);
    }
}

// A spawn record that leaves the object's data, or names no object, spawns
// nothing; the state is entered all the same.
TEST_F(UberSpawnTest, ASpawnRecordOutsideTheDataOrWithoutObjectSpawnsNothing) {
    Uber uber = Spawning(SpawnOf(0, -1, -1));
    Instance* owner = Place(uber);
    UberObjectSection* s = CompositeOf(owner).GetSection(0);
    s->Update();
    EXPECT_EQ(s->state, 0);
    EXPECT_EQ(Count("spawned"), 0);
    EXPECT_EQ(s->SpawnRecord(0xFFFFFF00u), nullptr);
    EXPECT_EQ(s->SpawnObject(nullptr, false, 0), nullptr);
}

// On a co-op client the section's spawn of a replicated object waits for the
// host's packet; the packet spawns it with the host's intro unique id and a
// remote controller under the announced id.
TEST_F(UberSpawnTest, AClientSpawnsAReplicatedObjectOnlyFromTheHostsPacket) {
    NetworkManagerPC* network = nullptr;
    UberObjectSection* s = ClientSection(Spawning(SpawnOf(kReplicatedId, -1, -1)), &network);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->state, 0);
    EXPECT_EQ(Count("replicated"), 0);
    InstanceUberSpawnPacket packet(77, remote->networkId, 0, 0, 0, 4321);
    packet.Receive(nullptr);
    Instance* spawned = Find("replicated");
    ASSERT_NE(spawned, nullptr);
    EXPECT_EQ(spawned->introUniqueID, 4321u);
    ASSERT_NE(spawned->netController, nullptr);
    EXPECT_EQ(spawned->netController->networkId, 77);
    EXPECT_EQ(network->GetInstanceByNetworkId(77, 255), spawned);
    // A packet naming no spawn action of that state is dropped.
    InstanceUberSpawnPacket(78, remote->networkId, 0, 0, 1, 4322).Receive(nullptr);
    InstanceUberSpawnPacket(79, remote->networkId, 0, 5, 0, 4323).Receive(nullptr);
    EXPECT_EQ(Count("replicated"), 1);
}

// The host announces the spawn with the section's controller and the
// action's place; a plain object is spawned without any of it.
TEST_F(UberSpawnTest, TheHostAnnouncesAReplicatedSpawnWithItsPlace) {
    Instance* owner = Place(Spawning(SpawnOf(kReplicatedId, -1, -1)));
    NetworkManagerPC* network = Session(true);
    local = test_net::Own(network, owner, 41);
    CompositeOf(owner).GetSection(0)->Update();
    Instance* spawned = Find("replicated");
    ASSERT_NE(spawned, nullptr);
    ASSERT_NE(spawned->localController, nullptr);
    auto sent = network->TakeSentPackets();
    const InstanceUberSpawnPacket* announce = nullptr;
    for (const auto& p : sent)
        if (const auto* a = dynamic_cast<const InstanceUberSpawnPacket*>(p.get())) announce = a;
    ASSERT_NE(announce, nullptr);
    EXPECT_EQ(announce->NetworkId(), spawned->localController->networkId);
    EXPECT_EQ(announce->ParentId(), local->networkId);
    EXPECT_EQ(announce->Section(), 0);
    EXPECT_EQ(announce->State(), 0u);
    EXPECT_EQ(announce->ActionPosition(), 0u);
    EXPECT_EQ(announce->IntroUniqueId(), spawned->introUniqueID);
}

// Spread: a fan of 1 is not turned, a fan of 3 over 30 degrees covers -30, 0
// and +30 about the launch point; random draws stay within the spread.
TEST_F(UberSpawnTest, FanSpreadTurnsTheAimEvenlyAndAFanOfOneNotAtAll) {
    const Vector3 from(100.0f, 0.0f, 0.0f, 0.0f), aim(100.0f, -1000.0f, 20.0f, 0.0f);
    const Vector3 one = UBEROBJECT_SpreadAim(from, aim, kUberSpreadFan, 30.0f, 1, 0);
    EXPECT_FLOAT_EQ(one.x, aim.x);
    EXPECT_FLOAT_EQ(one.y, aim.y);
    const float expected[] = {-30.0f, 0.0f, 30.0f};
    for (int32_t j = 0; j < 3; ++j) {
        const Vector3 t = UBEROBJECT_SpreadAim(from, aim, kUberSpreadFan, 30.0f, 3, j);
        const float degrees = std::atan2(t.y - from.y, t.x - from.x) * 57.29578f -
                              std::atan2(aim.y - from.y, aim.x - from.x) * 57.29578f;
        EXPECT_NEAR(degrees, expected[j], 1e-3f) << j;
        EXPECT_FLOAT_EQ(t.z, aim.z);
    }
    for (int32_t k = 0; k < 20; ++k) {
        const Vector3 t = UBEROBJECT_SpreadAim(from, aim, kUberSpreadRandom, 10.0f, 2, 0);
        const float degrees = std::atan2(t.y - from.y, t.x - from.x) * 57.29578f + 90.0f;
        EXPECT_LE(std::fabs(degrees), 10.0f + 1e-3f);
    }
}

// Action 34 fires each entry's projectiles; fired again before the object's
// delay ran out it fires nothing. An entry count past the data is cut, and
// an action word that is no launcher of the table fires nothing.
TEST_F(UberSpawnTest, ALauncherFiresItsProjectilesAndNothingBeforeTheDelay) {
    Uber uber;
    Uber::Section s = UberOneState();
    s.states[0].actions = {UberActionRecord{34, {0, 0, 0}}};
    s.states[0].actionRefs = {{0, 0, Uber::Table::kLaunchers, 0}};
    uber.sections = {s};
    Uber::Launcher launcher;
    launcher.record.id = 5;
    UberLaunchEntry entry{};
    entry.origin = 0;
    entry.reference = -99;
    entry.offsetFrame = -99;
    entry.projectileId = kProjectileId;
    entry.count = 2;
    entry.speed = 10.0f;
    launcher.entries = {entry};
    uber.launchers = {launcher};
    Instance* owner = Place(uber);
    ASSERT_NE(owner, nullptr);
    UberObjectComposite& c = CompositeOf(owner);
    auto& data = *const_cast<UberObjectData*>(c.Data());
    ASSERT_EQ(data.launcherCount, 1u);
    auto* header = static_cast<ObjectData*>(c.GetSectionInstance(0)->objectData);
    header->delay = 30.0f;   // a second
    gGT.gameTimeMs = 1000;
    UberObjectSection* section = c.GetSection(0);
    section->Update();
    EXPECT_EQ(Count("projectile"), 2);
    gGT.gameTimeMs = 1500;
    EXPECT_TRUE(section->FireLauncherById(5));
    EXPECT_EQ(Count("projectile"), 2) << "within the delay";
    gGT.gameTimeMs = 2100;
    EXPECT_TRUE(section->FireLauncherById(5));
    EXPECT_EQ(Count("projectile"), 4);
    EXPECT_FALSE(section->FireLauncherById(6));
    // A count running past the object's data is cut to the entries that fit.
    auto& record = *const_cast<UberLauncherRecord*>(data.launchers.Get());
    record.entryCount = 1000000;
    gGT.gameTimeMs = 4000;
    EXPECT_TRUE(section->FireLauncherById(5));
    EXPECT_EQ(Count("projectile"), 6);
    EXPECT_EQ(section->LauncherRecord(data.launchers.Offset() + 4), nullptr);
}

// The launch solver: no time, no horizontal distance or no positive time
// gives zero; gravity 0 gives the straight line at the speed.
TEST(LaunchSolver, DegenerateCasesGiveZeroAndGravityZeroTheSpeed) {
    const Vector3 still;
    const Vector3 above = SolveLaunchVelocity(Vector3(0, 0, 0, 0), Vector3(0, 0, 100, 0), 10.0f, -1.0f, still);
    EXPECT_EQ(qel::Vector3Length(above), 0.0f);
    // The carrier outruns the speed toward the target: both times negative.
    const Vector3 away = SolveLaunchVelocity(Vector3(0, 0, 0, 0), Vector3(100, 0, 0, 0), 1.0f, -1.0f,
                                             Vector3(50, 0, 0, 0));
    EXPECT_EQ(qel::Vector3Length(away), 0.0f);
    const Vector3 straight = SolveLaunchVelocity(Vector3(0, 0, 0, 0), Vector3(300, 400, 0, 0), 25.0f, 0.0f, still);
    EXPECT_NEAR(qel::Vector3Length(straight), 25.0f, 1e-4f);
    EXPECT_NEAR(straight.x / straight.y, 0.75f, 1e-5f);
}

// Without anything in the world no speed's path hits: the first speed's
// velocity is kept.
TEST(LaunchSolver, WithNoPathHittingTheFirstSpeedIsKept) {
    const Vector3 from(0, 0, 0, 0), to(1000, 0, 0, 0), still;
    const Vector3 first = SolveLaunchVelocity(from, to, 20.0f, -0.5f, still);
    const Vector3 chosen = AimWithFallbacks(from, to, still, 20.0f, 40.0f, 60.0f, -0.5f, 50.0f);
    EXPECT_FLOAT_EQ(chosen.x, first.x);
    EXPECT_FLOAT_EQ(chosen.z, first.z);
    EXPECT_FALSE(TrajectoryHits(from, to, first, -0.5f, 50.0f));
}

// Under a roof the high arc of a slow speed is blocked: the next speed
// whose flight reaches the target is taken, in the order s2, s3 (a speed
// equal to s1 is not tried again), else s1.
TEST(LaunchSolver, FallbacksAreTriedInOrderUntilAFlightReachesTheTarget) {
    GetMultibodySystem().Reset();
    testsupport::TestMesh world;
    world.AddQuad(-200.0f, -200.0f, 2000.0f, 200.0f, 0.0f, 0xFF);   // the floor the target stands on
    // A roof at 300 over most of the way, both sides facing.
    world.AddQuad(40.0f, -200.0f, 960.0f, 200.0f, 300.0f, 0xFF);
    world.AddTriangle(Vector3(40, -200, 300), Vector3(960, 200, 300), Vector3(960, -200, 300), 0xFF);
    world.AddTriangle(Vector3(40, -200, 300), Vector3(40, 200, 300), Vector3(960, 200, 300), 0xFF);
    world.BuildTree(4);
    const CollisionMesh* mesh = &world.Finish();
    GetMultibodySystem().SetMeshGroup(0, &mesh, 1);
    const Vector3 from(0, 0, 10, 0), to(1000, 0, 0, 0), still;
    constexpr float kGravity = -1.0f, kTolerance = 50.0f;
    const auto solve = [&](float s) { return SolveLaunchVelocity(from, to, s, kGravity, still); };
    EXPECT_FALSE(TrajectoryHits(from, to, solve(10.0f), kGravity, kTolerance)) << "the lob meets the roof";
    EXPECT_TRUE(TrajectoryHits(from, to, solve(50.0f), kGravity, kTolerance));
    struct Case {
        float s1, s2, s3, chosen;
    };
    const Case cases[] = {{10, 50, 30, 50}, {10, 10, 30, 30}, {10, 8, 9, 10}, {50, 10, 30, 50}};
    for (const Case& c : cases) {
        const Vector3 v = AimWithFallbacks(from, to, still, c.s1, c.s2, c.s3, kGravity, kTolerance);
        const Vector3 want = solve(c.chosen);
        EXPECT_FLOAT_EQ(v.x, want.x) << c.s1 << " " << c.s2 << " " << c.s3;
        EXPECT_FLOAT_EQ(v.z, want.z) << c.s1 << " " << c.s2 << " " << c.s3;
    }
    GetMultibodySystem().ClearMeshGroup(0);
    GetMultibodySystem().Reset();
}

}  // namespace
