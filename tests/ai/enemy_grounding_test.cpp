// The enemy's ground: the ground test (markup edges, the tilted and straight
// probes and their reach, the support rays, ground on another enemy or on
// the player, the restore), the grounding turn (the camera bands, riding a
// platform, landings, the fall check and its safety radius), the proxy's
// contact filter and the remote copy's smoothing.
#include "ai/enemy_grounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ai/enemy_callbacks.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_fixture.h"
#include "ai/enemy_handlers.h"
#include "ai/enemy_remote_controller.h"
#include "core/tracker/game_tracker.h"
#include "data/stream/level_record.h"
#include "game/combat/health_component.h"
#include "game/player/player_manager.h"
#include "instance/record/instance.h"
#include "instance/record/instance_ground.h"
#include "instance/markup/markup_item.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"
#include "support/collision_mesh_fixture.h"
#include "support/nav_kit_fixture.h"
#include "support/test_players.h"

namespace {

using qel::Vector3;
using testsupport::TestMesh;

// One message as it was received. The direction is copied out during the call because data may
// point at a contact message that belongs to the sender; the pointer itself should not be followed
// later.
struct Heard {
    Instance* to;
    int32_t id;
    Vector3 direction;
    uintptr_t data;
};
std::vector<Heard> g_heard;

// Set as the message callback of every enemy that Enemy() makes, so one list holds the messages of
// all of them in order. The data word is read as a pointer for contacts alone; for others it can
// be a plain number, such as the landing's -666.
bool Hear(Instance* instance, const EnemyMessage& message) {
    Heard h{instance, message.id, Vector3(), message.data};
    if (message.id == kEnemyMessageContact)
        h.direction = reinterpret_cast<const EnemyContactMessage*>(message.data)->direction;
    g_heard.push_back(h);
    return true;
}

std::vector<int32_t> Ids() {
    std::vector<int32_t> ids;
    for (const Heard& h : g_heard) ids.push_back(h.id);
    return ids;
}

// The defaults give no support offsets, an enemy that is not surface-aligned and a safety radius
// of 0, so a test names just the property it needs.
datagen::EnemyDataSpec GroundData(int16_t front = 0, int16_t back = 0, bool aligned = false, float safety = 0.0f) {
    datagen::EnemyDataSpec data;
    datagen::EnemyComponentSetSpec set;
    EnemyMovementComponent movement{};
    movement.surfaceAligned = aligned ? 1 : 0;
    set.movement = movement;
    // The fall component goes in as zeroed bytes, with the two 16-bit offsets copied to their
    // fields' positions, so all its other fields are zero.
    std::vector<uint8_t> fall(sizeof(EnemyFallComponent), 0);
    std::memcpy(fall.data() + offsetof(EnemyFallComponent, frontSupport), &front, 2);
    std::memcpy(fall.data() + offsetof(EnemyFallComponent, backSupport), &back, 2);
    set.otherSlots[kEnemySlotFall] = fall;
    data.sets = {set};
    // The upward reach of 100 is the number the tilted-probe test reads back from lastProbe. The
    // downward 200 covers the 60 that the enemies of the floor tests start above the ground.
    data.groundReachAbove = 100;
    data.groundReachBelow = 200;
    data.groundReachBelowOnObject = 250;
    data.fallSafetyRadius = safety;
    return data;
}

class EnemyGround : public ::testing::Test {
protected:
    void SetUp() override {
        INSTANCE_InitPool();
        world = &GetMultibodySystem();
        world->Reset();
        g_heard.clear();
        // The tracker is global and the remote-copy test changes its clock, so the whole record is
        // saved here and put back in TearDown.
        saved = gGT;
    }
    void TearDown() override {
        // The world is given the fixture's mesh and geometries by pointer, so it is emptied before
        // those members are destroyed.
        world->ClearMeshGroup(0);
        for (Geometry* g : geometries) world->DestroyGeometry(g);
        world->Reset();
        gGT = saved;
    }
    // An enemy of `object` at `at` with a live health component, its block's
    // component set chosen, snapping onto the ground as after its start, and
    // its messages heard.
    EnemyTestInstance& Enemy(const EnemyTestObject& object, const Vector3& at) {
        // Each enemy is held by pointer, so the reference returned here stays valid when a later
        // call makes the vector grow.
        enemies.push_back(std::make_unique<EnemyTestInstance>(object));
        EnemyTestInstance& e = *enemies.back();
        e.instance->position = at;
        e.block->selector.current = object.Set(0);
        e.block->messageCallback = &Hear;
        e.block->grounding.flags |= EnemyGrounding::kFlagSnap;
        // All the enemies of a test share this one health component: setting its health to 0 makes
        // every one of them dead.
        health.m_health = 100;
        health.m_maximum = 100;
        e.instance->health = &health;
        return e;
    }
    // Quads add up in the fixture's mesh, and each call rebuilds the tree and places the whole
    // mesh again, so this cannot be used to replace an earlier floor.
    void Floor(float x0, float y0, float x1, float y1, float z = 0.0f) {
        mesh.AddQuad(x0, y0, x1, y1, z);
        Place();
    }
    void Place() {
        mesh.BuildTree(4);
        placed = &mesh.Finish();
        world->SetMeshGroup(0, &placed, 1);
    }
    // A box geometry of the owner's, its top at z = 0 around `at`.
    Geometry* BoxOf(Instance* owner, const Vector3& at) {
        Geometry* box = world->CreateGeometry();
        // The box is 40 high and its centre lies 20 below the given point, which puts the top face
        // exactly at that point's height.
        box->InitBox(Vector3(200.0f, 200.0f, 40.0f), Vector3(at.x, at.y, at.z - 20.0f));
        // The user data is how a hit on this geometry leads back to an instance. The owner record
        // is kept by the fixture because the geometry stores a bare pointer to it.
        owners.push_back(std::make_unique<GeometryOwner>());
        owners.back()->owner = owner;
        box->SetUserData(owners.back().get());
        geometries.push_back(box);
        return box;
    }

    MultibodySystemImpl* world = nullptr;
    TestMesh mesh;
    const CollisionMesh* placed = nullptr;
    std::vector<std::unique_ptr<EnemyTestInstance>> enemies;
    std::vector<std::unique_ptr<GeometryOwner>> owners;
    std::vector<Geometry*> geometries;
    qel::HealthComponent health;
    GameTracker saved;
};

}  // namespace

TEST_F(EnemyGround, TheGroundTestFindsTheFloorAndKeepsOnlyTheAcceptedPosition) {
    EnemyTestObject object(GroundData());
    EnemyTestInstance& e = Enemy(object, Vector3(0.0f, 0.0f, 60.0f));
    // The heading is there to show that the probes leave it alone: it must still read 1 after the
    // enemy has been moved onto the floor.
    e.instance->rotation = Vector3(0.0f, 0.0f, 1.0f);
    Floor(-500, -500, 500, 500);
    const EnemyGroundResult r = e.block->grounding.GroundTest(e.instance->position);
    EXPECT_EQ(r.found, 1);
    EXPECT_EQ(r.steep, 0);
    EXPECT_NEAR(r.surface.z, 1.0f, 1e-6f);
    EXPECT_NEAR(e.instance->position.z, 0.0f, 1e-3f) << "the probed position stays";
    EXPECT_FLOAT_EQ(e.instance->rotation.z, 1.0f);
    EXPECT_NEAR(e.block->grounding.grounded.position.z, 0.0f, 1e-3f);
    EXPECT_EQ(g_enemyGroundProbe, 0) << "cleared after the probes";
    // No ground: not found, and the instance where it was.
    world->ClearMeshGroup(0);
    // The successful test above left the enemy on the floor, so it is lifted again; otherwise an
    // unchanged height would prove nothing.
    e.instance->position = Vector3(0.0f, 0.0f, 60.0f);
    EXPECT_EQ(e.block->grounding.GroundTest(e.instance->position).found, 0);
    EXPECT_FLOAT_EQ(e.instance->position.z, 60.0f);
}

TEST_F(EnemyGround, AMarkupEdgeIsGroundWithoutAProbeUnlessItIsAGroundEdge) {
    EnemyTestObject object(GroundData());
    EnemyTestInstance& e = Enemy(object, Vector3(0.0f, 0.0f, 60.0f));
    Floor(-500, -500, 500, 500);
    MarkupRecord record{};
    MarkupItem edge;
    edge.shape = &record;
    // The edge and its record are locals, and the grounding holds a pointer to them, so changing
    // record.type below changes what the next ground test sees.
    e.block->grounding.previousMarkup = &edge;
    // An edge of this type counts as ground by itself: found is 1, the enemy stays at 60 over a
    // floor it could have reached, and the surface stays zero because no probe filled it in.
    record.type = 3;
    EnemyGroundResult r = e.block->grounding.GroundTest(e.instance->position);
    EXPECT_EQ(r.found, 1);
    EXPECT_FLOAT_EQ(e.instance->position.z, 60.0f) << "nothing probed";
    EXPECT_EQ(r.surface.z, 0.0f);
    // With type 15 the same edge no longer settles the matter: the probes run and bring the enemy
    // down to the floor.
    record.type = 15;
    r = e.block->grounding.GroundTest(e.instance->position);
    EXPECT_EQ(r.found, 1);
    EXPECT_NEAR(e.instance->position.z, 0.0f, 1e-3f);
}

// A surface-aligned enemy lying on its side between two walls: alive, its
// first probe runs along its up axis into a wall; dead, or with nothing
// there, the straight probe finds the floor.
TEST_F(EnemyGround, TheTiltedProbeGoesFirstForALivingSurfaceAlignedEnemy) {
    EnemyTestObject object(GroundData(0, 0, true));
    EnemyTestInstance& e = Enemy(object, Vector3(0.0f, 0.0f, 60.0f));
    // A quarter turn about y lays the up axis along x, so a probe along that axis meets a wall and
    // a straight one meets the floor.
    e.instance->rotation = Vector3(0.0f, 1.5707964f, 0.0f);
    mesh.AddQuad(-500, -500, 500, 500, 0.0f);
    // There is a wall on each side, at x = -50 and x = 50, wound so that they face each other. The
    // test takes the absolute value of the surface's x, so either wall will do.
    mesh.AddTriangle({-50, -500, -500}, {-50, 500, 500}, {-50, -500, 500});
    mesh.AddTriangle({-50, -500, -500}, {-50, 500, -500}, {-50, 500, 500});
    mesh.AddTriangle({50, -500, -500}, {50, -500, 500}, {50, 500, 500});
    mesh.AddTriangle({50, -500, -500}, {50, 500, 500}, {50, 500, -500});
    Place();
    EnemyGrounding& g = e.block->grounding;
    EnemyGroundResult r = g.GroundTest(e.instance->position);
    EXPECT_EQ(r.found, 1);
    EXPECT_NEAR(std::fabs(r.surface.x), 1.0f, 1e-4f) << "a wall";
    ASSERT_NE(g.lastProbe, nullptr);
    EXPECT_FLOAT_EQ(g.lastProbe->up, 100.0f) << "a reference at the enemy";
    // A reference 40 along its up axis reaches 140; one below it 100.
    Vector3 upAxis;
    qel::Matrix4 turn;
    qel::Matrix4BuildRotationZYX(turn, e.instance->rotation);
    qel::Matrix4TransformVector(upAxis, turn, Vector3(0.0f, 0.0f, 1.0f, 0.0f));
    // An accepted ground test moves the enemy, so its position is set back before each further
    // probe; the reach is measured from where the enemy stands.
    e.instance->position = Vector3(0.0f, 0.0f, 60.0f);
    g.GroundTest(e.instance->position + upAxis * 40.0f);
    EXPECT_NEAR(g.lastProbe->up, 140.0f, 1e-3f);
    e.instance->position = Vector3(0.0f, 0.0f, 60.0f);
    g.GroundTest(e.instance->position - upAxis * 40.0f);
    EXPECT_NEAR(g.lastProbe->up, 100.0f, 1e-3f);
    // Dead: only the straight probe.
    health.m_health = 0;
    e.instance->position = Vector3(0.0f, 0.0f, 60.0f);
    r = g.GroundTest(e.instance->position);
    EXPECT_EQ(r.found, 1);
    EXPECT_NEAR(r.surface.z, 1.0f, 1e-4f) << "the floor";
}

TEST_F(EnemyGround, TheSupportRaysAtTheFallDataOffsetsMustAllHit) {
    // The floor ends 55 behind the enemy (+y) and runs 70 ahead of it (-y).
    struct Case {
        int16_t front, back;
        bool found;
    } cases[] = {{60, -60, false}, {60, -50, true}, {-60, 60, true}, {40, -40, true}};
    Floor(-100, -70, 100, 55);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.front << " " << c.back);
        EnemyTestObject object(GroundData(c.front, c.back));
        EnemyTestInstance& e = Enemy(object, Vector3(0.0f, 0.0f, 10.0f));
        e.block->grounding.flags |= EnemyGrounding::kFlagSupportCheck;
        const EnemyGroundResult r = e.block->grounding.GroundTest(e.instance->position);
        EXPECT_EQ(r.found != 0, c.found);
        // The same spot is tested again without the flag, which shows that a refusal came from the
        // support rays and not from a missing floor.
        e.block->grounding.flags &= ~EnemyGrounding::kFlagSupportCheck;
        e.instance->position = Vector3(0.0f, 0.0f, 10.0f);
        EXPECT_EQ(e.block->grounding.GroundTest(e.instance->position).found, 1) << "without the check";
        // The enemies refer to the object made in this round, so they are released before it goes
        // out of scope.
        enemies.clear();
    }
}

TEST_F(EnemyGround, GroundOnAnotherEnemyIsAContactBetweenTheTwo) {
    EnemyTestObject object(GroundData());
    EnemyTestInstance& below = Enemy(object, Vector3(0.0f, 0.0f, -40.0f));
    EnemyTestInstance& e = Enemy(object, Vector3(0.0f, 0.0f, 30.0f));
    // The box is the lower enemy's: its top at z = 0 is in reach of the upper one at 30, and its
    // owner record is what makes the hit an enemy and not plain ground.
    BoxOf(below.instance, Vector3(0.0f, 0.0f, 0.0f));
    const EnemyGroundResult r = e.block->grounding.GroundTest(e.instance->position);
    EXPECT_EQ(r.found, 1);
    EXPECT_NEAR(r.surface.z, 1.0f, 1e-5f) << "the enemy's up axis";
    EXPECT_FLOAT_EQ(e.instance->position.z, 30.0f) << "not moved";
    // The upper enemy hears of the contact first, with the direction up; the lower one gets the
    // same contact with the direction turned down.
    ASSERT_EQ(Ids(), (std::vector<int32_t>{kEnemyMessageContact, kEnemyMessageContact}));
    EXPECT_EQ(g_heard[0].to, e.instance);
    EXPECT_EQ(g_heard[1].to, below.instance);
    EXPECT_NEAR(g_heard[0].direction.z, 1.0f, 1e-5f);
    EXPECT_NEAR(g_heard[1].direction.z, -1.0f, 1e-5f);
}

TEST_F(EnemyGround, GroundOnThePlayerIsStoodOnWithoutAStoodOnObject) {
    EnemyTestObject object(GroundData());
    EnemyTestInstance& e = Enemy(object, Vector3(0.0f, 0.0f, 30.0f));
    EnemyTestObject playerObject(GroundData(), kObjectClassPlayer);
    Instance* player = INSTANCE_Alloc();
    player->object = &playerObject.entry;
    // The player is known both by its object's class and by this flag on the instance, so the test
    // sets both on the bare pool record.
    player->flags |= kInstanceFlagPlayer;
    BoxOf(player, Vector3(0.0f, 0.0f, 0.0f));
    const EnemyGroundResult r = e.block->grounding.GroundTest(e.instance->position);
    EXPECT_EQ(r.found, 1);
    EXPECT_NEAR(e.instance->position.z, 0.0f, 1e-3f);
    // The enemy is set on the box's top all the same, but no object is recorded, so it has nothing
    // to ride on, and no contact is sent to either side.
    EXPECT_EQ(e.block->grounding.grounded.object, nullptr);
    EXPECT_TRUE(g_heard.empty());
    EXPECT_FALSE(ENEMY_MayStandOn(e.instance, player));

}

TEST_F(EnemyGround, BirthOnSteepGroundRecordsNoLanding) {
    EnemyTestObject object(GroundData());
    EnemyTestInstance& e = Enemy(object, Vector3(0.0f, 0.0f, 10.0f));
    // 60 degrees: steeper than the slope limit.
    mesh.AddTriangle({-100, -100, -100 * 1.7320508f}, {100, -100, 100 * 1.7320508f}, {100, 100, 100 * 1.7320508f});
    mesh.AddTriangle({-100, -100, -100 * 1.7320508f}, {100, 100, 100 * 1.7320508f}, {-100, 100, -100 * 1.7320508f});
    Place();
    EnemyGrounding& g = e.block->grounding;
    // The flag is set beforehand so that the steep case has something to clear; the snap flag must
    // come through unchanged.
    g.flags |= EnemyGrounding::kFlagLanded;
    g.FirstGroundTest();
    EXPECT_EQ(g.flags & EnemyGrounding::kFlagLanded, 0u);
    EXPECT_EQ(g.flags & EnemyGrounding::kFlagSnap, EnemyGrounding::kFlagSnap);
    // On flat ground the landing is recorded.
    world->ClearMeshGroup(0);
    // The fixture's mesh already holds the slope and quads only add to it, so the flat floor gets
    // a mesh of its own. That one is local, which is why the group is cleared again at the end of
    // the test.
    TestMesh flat;
    flat.AddQuad(-500, -500, 500, 500, 0.0f);
    flat.BuildTree(4);
    const CollisionMesh* flatMesh = &flat.Finish();
    world->SetMeshGroup(0, &flatMesh, 1);
    e.instance->position = Vector3(0.0f, 0.0f, 60.0f);
    g.FirstGroundTest();
    EXPECT_EQ(g.flags & EnemyGrounding::kFlagLanded, EnemyGrounding::kFlagLanded);
    EXPECT_NEAR(e.instance->position.z, 0.0f, 1e-3f);
    world->ClearMeshGroup(0);
}

TEST_F(EnemyGround, GroundingRunsEveryTurnNearTheCameraEverySecondFartherEveryThirdBeyond) {
    EnemyTestObject object(GroundData());
    EnemyTestInstance& e = Enemy(object, Vector3());
    const EnemyGrounding& g = e.block->grounding;
    // The limits are squared distances, so they are to be compared with a squared length and need
    // no square root.
    EXPECT_FLOAT_EQ(g.bandLimits[0], 9481.5f * 9481.5f);
    EXPECT_FLOAT_EQ(g.bandLimits[1], 31605.0f * 31605.0f);
    // These are the turns left out between two groundings: 0 means every turn, 1 every second and
    // 2 every third.
    EXPECT_EQ(g.skipFrames[0], 0u);
    EXPECT_EQ(g.skipFrames[1], 1u);
    EXPECT_EQ(g.skipFrames[2], 2u);
    EXPECT_FLOAT_EQ(g.slopeLimit, 0.78125f);
    EXPECT_FLOAT_EQ(g.cost, 1.0f);
}

TEST_F(EnemyGround, ALandingPostsItsMessageOnceAndTheEnemyRidesItsPlatform) {
    EnemyTestObject object(GroundData());
    // Starting at x = 10 on a platform at x = 0 gives the enemy an offset of its own, which has to
    // survive the platform's move.
    EnemyTestInstance& e = Enemy(object, Vector3(10.0f, 0.0f, 30.0f));
    EnemyTestObject platformObject(GroundData(), 0x40);
    Instance* platform = INSTANCE_Alloc();
    platform->object = &platformObject.entry;
    platform->position = Vector3(0.0f, 0.0f, 0.0f);
    platform->streamUnitID = 1;
    e.instance->streamUnitID = 1;
    Geometry* box = BoxOf(platform, Vector3());
    EnemyGrounding& g = e.block->grounding;
    g.Start();
    g.Update();
    EXPECT_EQ(Ids(), (std::vector<int32_t>{213}));
    // The -666 is widened as a signed value before it becomes unsigned, so the expected word has
    // its upper bits set too.
    EXPECT_EQ(g_heard[0].data, static_cast<uintptr_t>(static_cast<intptr_t>(-666)));
    EXPECT_EQ(g.StoodOn(), platform);
    EXPECT_NEAR(e.instance->position.z, 0.0f, 1e-3f);
    g_heard.clear();
    g.Update();
    EXPECT_TRUE(g_heard.empty()) << "on the same ground nothing is posted";
    // The platform moves into another unit; the enemy keeps its place on it.
    platform->position = Vector3(50.0f, 0.0f, 0.0f);
    platform->streamUnitID = 2;
    // The collision box is a separate geometry that does not follow the instance here, so the test
    // moves it by hand to keep it under the platform's new position.
    box->InitBox(Vector3(200.0f, 200.0f, 40.0f), Vector3(50.0f, 0.0f, -20.0f));
    g.Update();
    EXPECT_NEAR(e.instance->position.x, 60.0f, 1e-3f);
    EXPECT_EQ(e.instance->streamUnitID, 2);
    EXPECT_TRUE(g_heard.empty());

}

TEST_F(EnemyGround, WithoutGroundAnEnemyStaysNearTheMeshAndFallsBeyondItsSafetyRadius) {
    navtest::Kit kit;
    // 100-unit squares from x = 150 on: the closest point lies 150 away.
    kit.Add(datagen::NavGridGraph(150.0f, -200.0f, 4, 4, 100.0f));
    // The enemy is 150 from the mesh. A radius of 200 covers that and nothing is posted; 100 does
    // not, and the fall is posted as 283 and then 148. A radius of 0 gives no hold at all and ends
    // the same way.
    struct Case {
        float safety;
        std::vector<int32_t> heard;
    } cases[] = {{200.0f, {}}, {100.0f, {283, 148}}, {0.0f, {283, 148}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.safety);
        EnemyTestObject object(GroundData(0, 0, false, c.safety));
        EnemyTestInstance& e = Enemy(object, Vector3(0.0f, 0.0f, 0.0f));
        EnemyGrounding& g = e.block->grounding;
        g.Start();
        // Both flags say that the enemy stood on ground until now, so this update is the one that
        // finds the ground gone.
        g.flags |= EnemyGrounding::kFlagWasOnGround | EnemyGrounding::kFlagOnGround;
        // Messages from the start are dropped, so the list compared below belongs to the single
        // update.
        g_heard.clear();
        g.Update();
        EXPECT_EQ(Ids(), c.heard);
        enemies.clear();
    }
}

TEST_F(EnemyGround, ARemoteCopyNeverStartsAFallOfItsOwn) {
    EnemyTestObject object(GroundData());
    EnemyTestInstance& e = Enemy(object, Vector3(0.0f, 0.0f, 0.0f));
    e.block->flags.Set(kEnemyFlagRemote);
    EnemyGrounding& g = e.block->grounding;
    g.Start();
    g.Update();
    // The second update runs with the falling status already set: neither losing the ground nor
    // being in a fall may make a remote copy post a message.
    e.block->statusFlags |= kEnemyStatusFalling;
    g.Update();
    EXPECT_TRUE(g_heard.empty());
}

TEST_F(EnemyGround, APlayerBlocksAnEnemysProxyOnlyStandingStillInState8) {
    test_players::SetPlayers(1);
    Player* player = PlayerManager::GetPlayer(0);
    ASSERT_NE(player, nullptr);
    Instance* instance = player->m_instance;
    instance->flags |= kInstanceFlagPlayer;
    Geometry proxy, other;
    GeometryOwner owner;
    owner.owner = instance;
    // The filter gets from a geometry to the player through this owner record; the proxy's own
    // geometry carries none.
    other.SetUserData(&owner);
    player->stateCode = 8;
    for (int32_t k = 0; k < 3; ++k) instance->motion[kInstanceMotionVelocity + k] = 0.0f;
    // A contact the filter takes is one the proxy stops at.
    EXPECT_TRUE(ENEMY_ProxyContactFilter(&proxy, &other)) << "standing still: it blocks";
    // One component of the velocity is enough to count as moving.
    instance->motion[kInstanceMotionVelocity] = 4.0f;
    EXPECT_FALSE(ENEMY_ProxyContactFilter(&proxy, &other)) << "moving: it passes";
    player->stateCode = 3;
    instance->motion[kInstanceMotionVelocity] = 0.0f;
    EXPECT_FALSE(ENEMY_ProxyContactFilter(&proxy, &other)) << "in another state it passes";
    // The instance still belongs to the player and is still in state 3, which let it pass a moment
    // ago; without the flag it is treated like any other obstacle and blocks.
    instance->flags &= ~kInstanceFlagPlayer;
    EXPECT_TRUE(ENEMY_ProxyContactFilter(&proxy, &other)) << "no player";
    EXPECT_TRUE(ENEMY_ProxyContactFilter(&proxy, nullptr));
    test_players::SetPlayers(0);
}

TEST_F(EnemyGround, ARemoteCopyTurnsAtOnceOnlyPast150DegreesAndHoldsAfter500Milliseconds) {
    Instance copy;
    AIRemoteController remote;
    remote.instance = &copy;
    remote.active = 1;
    gGT.gameTimeMs = 10000;
    remote.lastUpdateMs = 10000;
    // Within 150 degrees (heading byte 191: about +pi/2), 100 ms old: a turn
    // at the measured speed.
    copy.rotation.z = 0.0f;
    remote.receivedHeading = 191;
    remote.receivedTimeMs = 9900;
    remote.stateReceivedPosition = Vector3(100.0f, 0.0f, 0.0f);
    remote.mode = AIRemoteController::kModeNewState;
    remote.ApplyState();
    // The byte spans a full turn from -pi at 0 to pi at 255, so 191 gives about 1.565. Over the
    // 100 ms since the state was received that is about 0.0157 radians per millisecond.
    const float target = 191.0f / 255.0f * 6.28319f - 3.14159f;
    EXPECT_NEAR(remote.angularSpeed, target / 100.0f, 1e-6f);
    // ApplyState sets the speed without turning the copy; the heading is left for later updates to
    // carry round. The mode then moves on, so the same state is not applied twice.
    EXPECT_FLOAT_EQ(copy.rotation.z, 0.0f);
    EXPECT_NEAR(remote.blendVelocity.x, 1000.0f, 1e-2f) << "100 units in 100 ms";
    EXPECT_EQ(remote.mode, AIRemoteController::kModeExtrapolate);
    // Past 150 degrees: at once, no speed.
    remote.receivedHeading = 0;   // -pi
    remote.mode = AIRemoteController::kModeNewState;
    remote.ApplyState();
    EXPECT_NEAR(copy.rotation.z, -3.14159f, 1e-5f);
    EXPECT_EQ(remote.angularSpeed, 0.0f);
    // After 500 ms without a state it stands at the last one.
    copy.rotation.z = 0.5f;
    copy.position = Vector3(0.0f, 0.0f, 0.0f);
    remote.receivedHeading = 128;
    // The clock moves 600 ms past the 10000 of the earlier steps, beyond the 500 ms limit. The
    // copy then takes the received position, x = 100, and the heading of byte 128, about 0.012, in
    // place of the values just written.
    gGT.gameTimeMs = 10600;
    remote.Update();
    EXPECT_FLOAT_EQ(copy.position.x, 100.0f);
    EXPECT_NEAR(copy.rotation.z, 128.0f / 255.0f * 6.28319f - 3.14159f, 1e-5f);
}
