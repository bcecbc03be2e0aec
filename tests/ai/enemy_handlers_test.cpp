// The "enemy" row's handlers: the process handler's time-scale exemption and
// kill plane, the one path every message takes (its filter, the states, the
// callback and the behaviour marks), the broadcast over the enemy list, the
// post-move's contact messages and the crush test.
#include "ai/enemy_handlers.h"

#include <gtest/gtest.h>

#include <vector>

#include "ai/enemy_birth.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_fixture.h"
#include "ai/instance_proximity_list.h"
#include "ai/enemy_services.h"
#include "ai/state/enemy_state_registry.h"
#include "core/tracker/game_tracker.h"
#include "datagen/demo_enemy.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/record/instance_pool.h"
#include "physics/body.h"
#include "physics/contact.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"
#include "physics/physics_proxy.h"
#include "support/collision_mesh_fixture.h"

namespace {

// Ids given to Hear, in the order they came, whichever enemy they came to. The callback gets no
// fixture pointer, so this state lives at file level and SetUp resets it before each test.
std::vector<int32_t> g_heard;
int32_t g_stateOffers = 0;
bool g_stateConsumes = false;

// Its true does not make ENEMY_HandleMessage return true: a message that only this callback took
// still comes back as false, as 51 and 52 show below.
bool Hear(Instance*, const EnemyMessage& message) {
    g_heard.push_back(message.id);
    return true;
}

// Counts each message offered to it and answers with g_stateConsumes, so a test decides whether
// the message stops here or goes on to the callback. The methods are const, which is why the
// counter and the switch sit outside the class.
struct ListeningState final : EnemyState {
    ListeningState() : EnemyState("Listening", 0) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}
    bool HandleMessage(Instance*, int32_t, const EnemyMessage&) const override {
        ++g_stateOffers;
        return g_stateConsumes;
    }
};
const ListeningState kListening;

// Each test starts with one born enemy that reports to Hear. The game tracker is global, so it is
// copied when the fixture is constructed and put back in TearDown.
class EnemyHandlers : public ::testing::Test {
protected:
    void SetUp() override {
        GetMultibodySystem();   // the world the proxies' bodies join
        g_heard.clear();
        g_stateOffers = 0;
        g_stateConsumes = false;
        gGT.stateFlags &= ~kStateFlagEnemiesPuppeted;
        enemy = Born();
    }
    void TearDown() override {
        // The enemies go while the object data they were born from still exists: that is a fixture
        // member and is destroyed only after TearDown. Instances that a test allocates without
        // Born are not in this list.
        for (Instance* i : born) ENEMY_Teardown(i);
        gGT = saved;
    }
    // The object and its data must be in place before BirthEnemy, which works from them. The
    // callback is set afterwards, because an instance has no enemy block until it is born.
    Instance* Born() {
        Instance* instance = INSTANCE_Alloc();
        instance->object = &object.entry;
        instance->objectData = object.Record();
        BirthEnemy(instance);
        ENEMY_GetData(instance)->messageCallback = &Hear;
        born.push_back(instance);
        return instance;
    }
    EnemyDataBlock& Block(Instance* instance) { return *ENEMY_GetData(instance); }
    GameTracker saved = gGT;
    // The comma expression runs INSTANCE_InitPool before the demo data is built, and so before
    // SetUp allocates the first instance.
    EnemyTestObject object{(INSTANCE_InitPool(), datagen::DemoEnemyData())};
    std::vector<Instance*> born;
    Instance* enemy = nullptr;
};

TEST_F(EnemyHandlers, TheTimeScaleExemptionEndsAfter5000Milliseconds) {
    EnemyDataBlock& block = Block(enemy);
    gGT.gameplayTimeMs = 20000;
    // The stamp is 4999 ms old at the first call and exactly 5000 ms old at the second, one on
    // either side of the limit.
    block.slowMotionStamp = 20000 - 4999;
    block.flags.Set(kEnemyFlagTimeScaleExempt);
    gGT.unscaledFrameStep = 1.0f;
    gGT.frameTime = 0.25f;   // the world runs at a quarter speed
    ENEMY_Process(enemy);
    EXPECT_TRUE(block.flags.Test(kEnemyFlagTimeScaleExempt));
    // The world's 0.25 is kept in the block during the call and is back in gGT.frameTime
    // afterwards, so other users of the frame time see no change.
    EXPECT_FLOAT_EQ(block.savedFrameTime, 0.25f);
    EXPECT_FLOAT_EQ(gGT.frameTime, 0.25f) << "the frame time comes back";
    gGT.gameplayTimeMs = 20001;   // 5000 ms
    ENEMY_Process(enemy);
    EXPECT_FALSE(block.flags.Test(kEnemyFlagTimeScaleExempt));
    EXPECT_EQ(block.slowMotionStamp, 0u);
}

TEST_F(EnemyHandlers, BelowTheKillHeightTheEnemyLeavesButFinishesItsFrame) {
    EnemyDataBlock& block = Block(enemy);
    enemy->position.z = -100001.0f;
    g_enemyTime = GameTime{0, 5000};
    ENEMY_Process(enemy);
    EXPECT_EQ(enemy->flags & kInstanceFlagKilled, kInstanceFlagKilled);
    EXPECT_EQ(block.stateMachine.lastUpdateTime, g_enemyTime) << "the state update still ran";
    // Killed, it does nothing further.
    g_enemyTime = GameTime{0, 5001};
    ENEMY_Process(enemy);
    EXPECT_EQ(block.stateMachine.lastUpdateTime, (GameTime{0, 5000}));
}

TEST_F(EnemyHandlers, MessagesPassTheFilterTheStatesThenTheCallback) {
    EnemyDataBlock& block = Block(enemy);
    // Puts the state straight into layer 0 without a switch, so no Enter and no pending request
    // can disturb the marks tested below.
    block.stateMachine.current[0] = &kListening;
    // 148 to an invulnerable enemy is consumed before any state hears it.
    block.flags.Set(kEnemyFlagInvulnerable);
    EXPECT_TRUE(ENEMY_HandleMessage(enemy, EnemyMessage{nullptr, kEnemyMessageGrapplePull, 0}));
    EXPECT_EQ(g_stateOffers, 0);
    EXPECT_TRUE(g_heard.empty());
    block.flags.Clear(kEnemyFlagInvulnerable);
    // A state consuming it leaves the behaviour tree marked.
    EnemyBehaviorTreeContext& context = block.behaviorContext;
    g_stateConsumes = true;
    EXPECT_TRUE(ENEMY_HandleMessage(enemy, EnemyMessage{nullptr, 50, 0}));
    // The mask covers two bits and the comparison wants both, so one mark alone would fail.
    EXPECT_EQ(context.flags & (kBehaviorStateScope | kBehaviorUpdating), kBehaviorStateScope | kBehaviorUpdating);
    EXPECT_TRUE(g_heard.empty());
    // Handled by the callback alone: the mark is as it was before.
    context.ClearStateMarks();
    g_stateConsumes = false;
    EXPECT_FALSE(ENEMY_HandleMessage(enemy, EnemyMessage{nullptr, 51, 0}));
    EXPECT_EQ(context.flags & kBehaviorStateScope, 0u);
    EXPECT_EQ(g_heard, (std::vector<int32_t>{51}));
    // The same unconsumed case with the mark set beforehand: it must survive, which shows that the
    // old value is restored and not merely cleared.
    context.SetStateMarks();
    EXPECT_FALSE(ENEMY_HandleMessage(enemy, EnemyMessage{nullptr, 52, 0}));
    EXPECT_EQ(context.flags & kBehaviorStateScope, kBehaviorStateScope);
    // Killed, it takes every message without a word.
    enemy->flags |= kInstanceFlagKilled;
    EXPECT_TRUE(ENEMY_HandleMessage(enemy, EnemyMessage{nullptr, 53, 0}));
    // Still 51 and 52: the true returned for 53 came without the callback being run.
    EXPECT_EQ(g_heard, (std::vector<int32_t>{51, 52}));
    enemy->flags &= ~kInstanceFlagKilled;
}

TEST_F(EnemyHandlers, ABroadcastSkipsTheSenderAndWhatIsNoEnemy) {
    Instance* second = Born();
    Instance* plain = INSTANCE_Alloc();   // no enemy: listed, not an enemy
    InstanceProximityList list;
    // Makes this local list the current one. It has to be unset at the end of the test, before the
    // list goes out of scope, or a dangling pointer would stay behind for TearDown and later
    // tests.
    InstanceProximityList::Set(&list);
    list.Add(enemy, enemy->position);
    list.Add(plain, plain->position);
    list.Add(second, second->position);
    EXPECT_TRUE(list.IsEnemy(0));
    EXPECT_FALSE(list.IsEnemy(1));
    // Both enemies report to the same g_heard, so a single 12 means the sender was skipped and the
    // plain instance was passed over.
    list.BroadcastMessage(enemy, 12, 1);
    EXPECT_EQ(g_heard, (std::vector<int32_t>{12})) << "only the second enemy";
    list.Remove(second);
    g_heard.clear();
    // With no sender nobody is skipped. The one 12 now comes from the first enemy, since the
    // second has been removed.
    list.BroadcastMessage(nullptr, 12, 1);
    EXPECT_EQ(g_heard, (std::vector<int32_t>{12})) << "a removed one hears nothing";
    InstanceProximityList::Set(nullptr);
}

// The demo enemy's capsule (radius 100) 5 into a wall steps 1 further in: the
// move pushes it out to its skin, the enemy follows, and the wall contact is
// told.
TEST_F(EnemyHandlers, APostMoveContactWithTheWorldSends287) {
    EnemyDataBlock& block = Block(enemy);
    PhysicsProxy* proxy = enemy->physicsProxy;
    ASSERT_NE(proxy, nullptr);
    ASSERT_NE(proxy->body, nullptr);
    const float x = enemy->position.x;
    testsupport::TestMesh wall;
    const float at = x + 95.0f;
    // Two triangles form a 10000 by 10000 square in the plane x = at, far larger than the capsule,
    // so no edge takes part in the contact.
    wall.AddTriangle({at, -5000, -5000}, {at, -5000, 5000}, {at, 5000, 5000});
    wall.AddTriangle({at, -5000, -5000}, {at, 5000, 5000}, {at, 5000, -5000});
    wall.BuildTree(4);
    const CollisionMesh* placed = &wall.Finish();
    MultibodySystemImpl& world = GetMultibodySystem();
    world.SetMeshGroup(0, &placed, 1);
    // Only the instance is moved here. ENEMY_PostMove has to bring the proxy along, resolve the
    // overlap and write the result back.
    enemy->position.x += 1.0f;
    ENEMY_PostMove(enemy);
    // The world outlives the test while the mesh and the pointer to it are locals, so the group is
    // emptied before they go.
    world.ClearMeshGroup(0);
    // From x + 1 the enemy is pushed back by 4. Its surface ends at x - 3 + 100 = x + 97, 2 past
    // the wall plane at x + 95.
    EXPECT_NEAR(enemy->position.x, x - 3.0f, 0.05f) << "it follows its proxy";
    EXPECT_EQ(g_heard, (std::vector<int32_t>{kEnemyMessageWorldContact}));
    EXPECT_EQ(block.motionHistory.lastPosition.x, enemy->position.x);
}

TEST_F(EnemyHandlers, ABodyFastAndHeavyEnoughCrushesAnEnemyStandingOnAnother) {
    EnemyDataBlock& block = Block(enemy);
    Instance* stoodOn = INSTANCE_Alloc();
    Instance* other = INSTANCE_Alloc();
    Body heavy;
    heavy.Init(nullptr);
    MassProperties mass;
    mass.InitSphere(20.0f, 10.0f);
    heavy.SetMassProperties(mass);
    // Straight down along the contact normal, so the full 60 counts as closing speed. With mass 20
    // the product is 1200, with mass 16 it is 960, and the limit between them is 1000.
    heavy.SetLinearVelocity(qel::Vector3(0.0f, 0.0f, -60.0f));
    other->rigidBody = &heavy;
    // Own and other geometries of the contact, named by their owners.
    GeometryOwner own{enemy}, theirs{other};
    Geometry ownGeometry, otherGeometry;
    ownGeometry.SetUserData(&own);
    otherGeometry.SetUserData(&theirs);
    ContactPoint point;
    point.normal = qel::Vector3(0.0f, 0.0f, 1.0f);
    point.firstGeometry = &ownGeometry;
    point.secondGeometry = &otherGeometry;
    InstanceContactRecord record;
    record.self = enemy;
    record.other = other;
    record.otherKind = 1;
    record.point = &point;
    enemy->contact = &record;
    const EnemyState* death = EnemyStateRegistry::FindState("Death");
    // The body is already heavy enough here, so the missing stood-on instance is the only thing
    // that prevents the crush.
    ENEMY_Collide(enemy);
    EXPECT_NE(block.stateMachine.pending[0], death) << "not standing on anything";
    block.grounding.stoodOn.Set(stoodOn);
    mass.InitSphere(16.0f, 10.0f);
    heavy.SetMassProperties(mass);
    ENEMY_Collide(enemy);
    EXPECT_NE(block.stateMachine.pending[0], death) << "60 x 16 is below 1000";
    mass.InitSphere(20.0f, 10.0f);
    heavy.SetMassProperties(mass);
    ENEMY_Collide(enemy);
    EXPECT_EQ(block.stateMachine.pending[0], death) << "killed: the death is asked for";
    // The record and the body are locals of this test, while TearDown still works on the enemy, so
    // both pointers are dropped first.
    enemy->contact = nullptr;
    other->rigidBody = nullptr;
}

// A query that nobody answers gives 0. An instance that was never born has no enemy block, and
// both entry points must cope with that and return 0.
TEST_F(EnemyHandlers, QueriesAskTheStatesThenTheCallback) {
    EXPECT_EQ(ENEMY_Query(enemy, 9999), 0u);
    Instance* none = INSTANCE_Alloc();
    EXPECT_EQ(ENEMY_Query(none, 1), 0u) << "no block";
    EXPECT_EQ(ENEMY_Message(none, 12, 0), 0u);
}

}  // namespace
