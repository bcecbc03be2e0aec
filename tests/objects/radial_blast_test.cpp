/*
 * Sets off RadialBlast among sphere bodies in a fresh physics world and checks which instances are
 * told and with what numbers. Pushes come back through instance message handlers that append to
 * g_told, while damage comes back through the notifier installed by SetUp, so the two effects can
 * be checked apart. SetUp has to prepare the pool and the world before a test makes a sphere. A
 * test that needs the result of a later blast alone empties g_told first.
 */
#include "objects/family/radial_blast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "instance/record/game_notifier.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "objects/family/object_physics.h"
#include "physics/body.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"
#include "physics/physics_world.h"
#include "support/collision_mesh_fixture.h"

using qel::Vector3;

namespace {

struct Told {
    Instance* instance;
    PhysObjContact contact;
};
std::vector<Told> g_told;

// Copies the contact instead of keeping the pointer, so a test can read it after RadialBlast has
// returned.
uintptr_t RecordContact(Instance* instance, int32_t message, uintptr_t data) {
    if (message == kBlastMessage) g_told.push_back({instance, *reinterpret_cast<const PhysObjContact*>(data)});
    return 0;
}

class RecordingNotifier final : public IGameNotifier {
public:
    bool DamageInstance(Instance* target, Instance* source, int32_t, int32_t, float amount, const Vector3&,
                        int32_t) override {
        damaged.push_back({target, source, amount});
        return true;
    }
    struct Hurt {
        Instance* target;
        Instance* source;
        float amount;
    };
    std::vector<Hurt> damaged;
};

// Sphere bodies of radius 10 on pool instances in a fresh world.
class RadialBlastTest : public ::testing::Test {
protected:
    void SetUp() override {
        INSTANCE_InitPool();
        InitPhysicsWorld();
        ResetPhysicsStepState();
        // The list is a global and outlives the fixture, so records of an earlier test would
        // otherwise be counted here.
        g_told.clear();
        // Read before the replacement below, because TearDown has to put it back: the recording
        // notifier is a member and dies with the fixture.
        saved = GetGameNotifier();
        SetGameNotifier(&notifier);
        source = INSTANCE_Alloc();
    }
    void TearDown() override {
        SetGameNotifier(saved);
        owners.clear();
        DestroyLevelPhysics();
        ResetPhysicsStepState();
        INSTANCE_InitPool();
    }
    Geometry* Sphere(Instance* owner, const Vector3& at, float mass) {
        MultibodySystemImpl& world = GetMultibodySystem();
        Body* body = world.CreateBody();
        MassProperties m;
        m.InitSphere(mass, 10.0f);
        body->SetMassProperties(m);
        Geometry* g = world.CreateGeometry();
        g->InitSphere(10.0f, Vector3());
        // The geometry keeps the raw address as user data. Holding each owner on the heap keeps
        // that address stable when the vector grows.
        owners.push_back(std::make_unique<GeometryOwner>(GeometryOwner{owner, nullptr, 0, nullptr}));
        g->SetUserData(owners.back().get());
        body->AddGeometry(g);
        body->SetUserData(owner);
        body->SetPosition(at);
        return g;
    }
    Instance* Owner() {
        Instance* i = INSTANCE_Alloc();
        i->messageHandler = &RecordContact;
        return i;
    }
    // Gives the first record for the instance, or null if it was never told. The pointer goes
    // stale once g_told is cleared or grows.
    const Told* TellingOf(const Instance* i) const {
        for (const Told& t : g_told)
            if (t.instance == i) return &t;
        return nullptr;
    }

    IGameNotifier* saved = nullptr;
    RecordingNotifier notifier;
    Instance* source = nullptr;
    std::vector<std::unique_ptr<GeometryOwner>> owners;
};

constexpr float kArea = 4.0f * 3.14159265f * 100.0f;   // a sphere of radius 10

}  // namespace

TEST_F(RadialBlastTest, APushFallsOffWithDistanceAndIsCappedByMass) {
    Instance* light = Owner();
    Instance* heavy = Owner();
    Sphere(light, Vector3(200.0f, 0.0f, 0.0f), 1.0f);
    Sphere(heavy, Vector3(0.0f, 200.0f, 0.0f), 100.0f);
    // Both spheres are 200 away, so the uncapped push is 1256.6 x 0.0004 x 1000 x 0.6, about
    // 301.6. Mass 1 caps it at 200; mass 100 would allow 20000, so the heavy sphere gets the full
    // value.
    RadialBlast(source, Vector3(), 500.0f, 1000.0f, 0.0f, 0, 0);
    const Told* a = TellingOf(light);
    const Told* b = TellingOf(heavy);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->contact.kind, kPhysObjContactBlast);
    EXPECT_EQ(a->contact.other, source);
    EXPECT_NEAR(qel::Vector3Length(a->contact.impulse), 200.0f, 1e-3f) << "capped at 200 x its mass";
    EXPECT_NEAR(b->contact.impulse.y, kArea * 0.0004f * 1000.0f * (1.0f - 200.0f / 500.0f), 1e-2f);
    EXPECT_NEAR(b->contact.point.y, 190.0f, 1e-3f) << "applied on the near side";
    EXPECT_NEAR(b->contact.point.z, 100.0f, 1e-3f) << "raised by half the distance";
    EXPECT_TRUE(notifier.damaged.empty()) << "no damage without mode 0x2";

    // Without this, TellingOf would return the record of the first blast.
    g_told.clear();
    RadialBlast(source, Vector3(), 500.0f, 1000.0f, 0.0f, 0, kBlastNoLift);
    ASSERT_NE(TellingOf(heavy), nullptr);
    EXPECT_NEAR(TellingOf(heavy)->contact.point.z, 0.0f, 1e-3f);

    g_told.clear();
    RadialBlast(source, Vector3(), 0.0f, 1000.0f, 0.0f, 0, 0);
    EXPECT_TRUE(g_told.empty()) << "no radius, no blast";
}

TEST_F(RadialBlastTest, AGeometryAtTheCentreIsSkippedUnlessFallOffIsOff) {
    Instance* here = Owner();
    Sphere(here, Vector3(), 1.0f);
    RadialBlast(source, Vector3(), 500.0f, 10.0f, 0.0f, 0, 0);
    EXPECT_TRUE(g_told.empty());
    // The push is about 5.03, well under the cap of 200 for mass 1, so the formula shows
    // unaltered.
    RadialBlast(source, Vector3(), 500.0f, 10.0f, 0.0f, 0, kBlastNoFallOff);
    ASSERT_EQ(g_told.size(), 1u);
    EXPECT_NEAR(g_told[0].contact.impulse.z, kArea * 0.0004f * 10.0f, 1e-3f) << "straight up, no fall-off";
}

TEST_F(RadialBlastTest, AStaticWallBlocksUnlessLineOfSightIsOff) {
    Instance* behind = Owner();
    Sphere(behind, Vector3(200.0f, 0.0f, 0.0f), 10.0f);
    testsupport::TestMesh wall;   // the plane x = 100, facing the blast
    // In y and z the triangle reaches out to the line y + z = 500, so the straight path from the
    // origin to the sphere crosses it at (100, 0, 0).
    wall.AddTriangle(Vector3(100.0f, -500.0f, -500.0f), Vector3(100.0f, -500.0f, 1000.0f),
                     Vector3(100.0f, 1000.0f, -500.0f), 0x4);
    wall.BuildTree(4);
    const CollisionMesh* mesh = &wall.Finish();
    GetMultibodySystem().SetMeshGroup(0, &mesh, 1);
    RadialBlast(source, Vector3(), 500.0f, 10.0f, 0.0f, 0, 0);
    EXPECT_TRUE(g_told.empty());
    RadialBlast(source, Vector3(), 500.0f, 10.0f, 0.0f, 0, kBlastNoLineOfSight);
    EXPECT_EQ(g_told.size(), 1u);
    // The group refers to a mesh owned by the local wall, so it is dropped before wall goes out of
    // scope.
    GetMultibodySystem().ClearMeshGroup(0);
}

TEST_F(RadialBlastTest, TheSourcesOwnPiecesTakeTheOwnModeAndAreNotDamaged) {
    source->messageHandler = &RecordContact;
    Instance* piece = INSTANCE_Alloc();
    // The flag and the owner together make this instance a piece of the source. It gets no
    // recording handler, so a push sent to the piece itself would not show up in g_told.
    piece->flags |= kInstanceFlagMini;
    piece->owner = source;
    Instance* other = Owner();
    Sphere(source, Vector3(100.0f, 0.0f, 0.0f), 1.0f);
    Sphere(piece, Vector3(-100.0f, 0.0f, 0.0f), 1.0f);
    Sphere(other, Vector3(0.0f, 100.0f, 0.0f), 1.0f);
    // Shares its owner with the sphere above, so a second damage record would appear if its class
    // were not skipped.
    Geometry* skipped = Sphere(other, Vector3(0.0f, -100.0f, 0.0f), 1.0f);
    skipped->SetCollisionClass(kBlastSkippedClass);
    RadialBlast(source, Vector3(), 500.0f, 10.0f, 50.0f, 1, kBlastDamageOwner);
    ASSERT_EQ(notifier.damaged.size(), 1u) << "only the other instance; its class-5 geometry is skipped";
    EXPECT_EQ(notifier.damaged[0].target, other);
    EXPECT_EQ(notifier.damaged[0].source, source);
    // The sphere is 100 from the centre of a 500 blast, which leaves 1 - 100/500 = 0.8 of the
    // damage, or 40.
    EXPECT_NEAR(notifier.damaged[0].amount, 50.0f * 0.8f, 1e-4f);
    // The piece's push goes to its owner, naming the piece.
    int32_t toSource = 0;
    for (const Told& t : g_told) toSource += t.instance == source;
    EXPECT_EQ(toSource, 2);
    EXPECT_EQ(g_told.size(), 3u);
}
