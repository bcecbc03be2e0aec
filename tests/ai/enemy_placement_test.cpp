// The geometry of orbits, interception and despawn points, and the flyer's
// goal beside its goal instance and its chain query, on a small enemy.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/behavior/enemy_behavior.h"
#include "ai/behavior/enemy_behavior_context.h"
#include "ai/behavior/enemy_placement.h"
#include "ai/enemy_body_fixture.h"
#include "ai/state/enemy_state_anim.h"
#include "ai/state/enemy_state_flyer_move.h"
#include "anim/animation_data.h"
#include "core/math/matrix.h"
#include "core/memory/allocator.h"
#include "data/stream/level_record.h"
#include "instance/messages/instance_query.h"
#include "instance/record/instance_pool.h"
#include "physics/multibody_system.h"
#include "platform/nav/nav_mover.h"
#include "support/collision_mesh_fixture.h"

namespace {

using namespace enemy_body;
using qel::Vector3;

constexpr float kPi = 3.14159265f;

// The expected numbers in the tests below follow from these values. Distances under the threshold
// of 300 use the close radius of 200, others the orbit radius of 400, and a placement moves 30
// degrees round the centre.
datagen::ObjectDefinitionSpec PlacementDefinition() {
    datagen::ObjectDefinitionSpec spec = BodyDefinition({Entry(kLoop, 1, -1)});
    EnemyBehaviorMoveTuning tuning{};
    tuning.circle.orbitRadius = 400.0f;
    tuning.circle.closeRadius = 200.0f;
    tuning.circle.enterThreshold = 300.0f;
    tuning.circle.stepDegrees = 30.0f;
    // Switched on although the enemy has no mover, so that the test for ground enemies shows the
    // sweep being skipped for another reason than this setting.
    tuning.sweep = 1;
    tuning.routeRadius = 25.0f;
    // The slot takes raw bytes. The vector copies them, so the local tuning may go out of scope.
    const auto* p = reinterpret_cast<const uint8_t*>(&tuning);
    spec.enemyData->sets[0].otherSlots[kEnemySlotBehaviorMove] = std::vector<uint8_t>(p, p + sizeof tuning);
    EnemySpawnComponent spawn{};
    spawn.spawnAnim = kNone;
    // The despawn alignment works from this animation; the tests supply its clip as entry 1.
    spawn.despawnAnim = kOnce;
    spec.enemyData->sets[0].spawn = spawn;
    return spec;
}

class PlacementTest : public BodyTest {
protected:
    PlacementTest() : placed(PlacementDefinition()) { block().selector.current = placed.Set(0); }
    // The enemy goes back to a pool and is used again, so neither a target nor a requester may
    // stay behind and refer to an instance of this test.
    ~PlacementTest() override {
        block().targeting.current.Reset();
        block().despawn.requester = qel::InstanceHandle{};
    }
    const EnemyCircleDefinition& Circle() { return FindBehaviorMoveTuning(enemy.instance)->circle; }
    EnemyTestObject placed;
};

// ---- intercept ----

TEST(SolveIntercept, MeetsMovingTargetsWhereTheyCanBeMet) {
    // The target starts at the origin, and the meeting time t solves |velocity x t - pursuer| =
    // speed x t. With the pursuer at 10 and speeds 1 and 2 they close at 3, so t = 10 / 3 and they
    // meet at x = 3.33. At equal speeds they close at 2 and meet at 5. The limit of 3 refuses the
    // first of these, as 3.33 is later.
    struct Case {
        Vector3 velocity;
        Vector3 pursuer;
        float speed;
        float maxTime;
        bool solved;
        Vector3 at;
    } cases[] = {
        {Vector3(0, 0, 0), Vector3(50, 0, 0), 1.0f, 600.0f, true, Vector3(0, 0, 0)},     // standing still
        {Vector3(1, 0, 0), Vector3(10, 0, 0), 2.0f, 600.0f, true, Vector3(10.0f / 3.0f, 0, 0)},
        {Vector3(1, 0, 0), Vector3(-10, 0, 0), 1.0f, 600.0f, false, Vector3()},        // as fast, moving away
        {Vector3(1, 0, 0), Vector3(10, 0, 0), 1.0f, 600.0f, true, Vector3(5, 0, 0)},     // as fast, coming closer
        {Vector3(1, 0, 0), Vector3(10, 0, 0), 2.0f, 3.0f, false, Vector3()},            // later than the limit
        {Vector3(1, 0, 0), Vector3(-10, 0, 0), 0.5f, 600.0f, false, Vector3()},         // slower, behind
        {Vector3(1, 0, 0), Vector3(10, 0, 0), 0.0f, 600.0f, false, Vector3()},          // no speed
    };
    for (const Case& c : cases) {
        // Starts at a value that no case expects, so a solver that reports success without writing
        // the point is noticed.
        Vector3 out(-1, -1, -1);
        EXPECT_EQ(SolveIntercept(out, Vector3(0, 0, 0), c.velocity, c.pursuer, c.speed, c.maxTime), c.solved)
            << c.pursuer.x << " " << c.speed;
        // Without a solution the content of the point is left open.
        if (!c.solved) continue;
        EXPECT_NEAR(out.x, c.at.x, 1e-4f);
        EXPECT_NEAR(out.y, c.at.y, 1e-4f);
    }
}

// Answers 1 to query 328 and 0 to all others. That answer is what keeps a target from being led.
uintptr_t NotLed(Instance*, int32_t query) { return query == 328 ? 1 : 0; }

TEST_F(PlacementTest, ATargetThatIsNotLedKeepsTheGivenPoint) {
    Instance* target = INSTANCE_Alloc();
    target->queryHandler = &NotLed;
    const Vector3 point(100, 200, 0);
    const Vector3 p = PredictInterceptPoint(enemy.instance, target, point, -1, false, 0.0f, 5.0f);
    EXPECT_EQ(p.x, 100.0f);
    EXPECT_EQ(p.y, 200.0f);
    // The handler is taken off before the instance goes back, or the next user of the pool slot
    // would answer queries with it.
    target->queryHandler = nullptr;
    INSTANCE_ReturnToPool(target);
}

// Clips are looked up by ids that come from data. Ids without a clip must give speed 0 and a zero
// direction instead of reading a neighbour's memory or keeping the last result.
TEST_F(PlacementTest, AnimationIdsFromDataNeverReadPastTheTable) {
    static AnimationData walk{};
    walk.rootTranslation[1] = -300.0f;
    walk.keyCount = 30;
    walk.frameTime = 100;
    qel::Vector3 point(0, 0, 0);
    qel::Quat q = qel::kQuatIdentity;
    {
        // The clip is served for the lifetime of this object. At the closing brace it is gone,
        // which is what the last expectation relies on.
        const EntryOneClip clip(&walk);
        Vector3 v;
        // 300 over 30 keys of 100 (30 units): 10 a unit, along the root's way.
        EXPECT_FLOAT_EQ(AnimationRootSpeed(&v, enemy.instance, 1), 10.0f);
        EXPECT_FLOAT_EQ(v.y, -10.0f);
        // 2, 3 and 400 have no clip and -1 is negative. 0x8001 would turn into the valid entry 1
        // if its high bit were dropped. The vector still holds -10 from the call above, so the
        // zero shows that it is cleared.
        for (const int32_t id : {2, 3, 400, -1, 0x8001}) {
            EXPECT_EQ(AnimationRootSpeed(&v, enemy.instance, id), 0.0f) << id;
            EXPECT_EQ(v.y, 0.0f) << id;
        }
        EXPECT_TRUE(AlignDespawnPoint(point, q, enemy.instance)) << "request 1 plays entry 1";
    }
    EXPECT_FALSE(AlignDespawnPoint(point, q, enemy.instance)) << "no animation record";
}

// The point is found backwards: the start must be such that playing the clip from it ends on the
// candidate, facing the other way. The test plays the clip forwards from the returned start and
// compares the end.
TEST_F(PlacementTest, TheAlignedDespawnPointEndsTheAnimationOnTheCandidateTurnedHalfRound) {
    // Static, so that the lambda below can name it without a capture.
    static AnimationData turnAway{};
    turnAway.rootTranslation[0] = 50.0f;
    turnAway.rootTranslation[1] = -200.0f;
    turnAway.rootRotation[2] = 0.5f;   // a turn about up
    turnAway.keyCount = 10;
    turnAway.frameTime = 100;
    const AnimInstanceHooks saved = ANIM_GetInstanceHooks();
    // Works on a copy, so hooks that are not replaced keep their present functions.
    AnimInstanceHooks hooks = saved;
    hooks.getObjectAnim = [](const void*, uint16_t entry) -> const AnimationData* {
        return entry == 1 ? &turnAway : nullptr;
    };
    hooks.instanceObject = [](const Instance* i) -> const void* { return i->object->objectData; };
    ANIM_SetInstanceHooks(hooks);
    const Vector3 candidate(1000, 500, 0);
    qel::Quat facing;
    qel::QuatFromAxisAngle(facing, qel::kWorldUp, 0.3f);
    // Position and facing are both input and output: the candidate goes in and the start comes
    // out, which is why the originals are kept apart for the comparison.
    Vector3 start = candidate;
    qel::Quat startFacing = facing;
    ASSERT_TRUE(AlignDespawnPoint(start, startFacing, enemy.instance));
    // The hooks are global, so the saved ones return as soon as the call is done.
    ANIM_SetInstanceHooks(saved);
    // Playing the animation from the start: its displacement and turn in the
    // start's frame.
    qel::Quat turn;
    qel::QuatFromRotationVector(turn, Vector3(0, 0, 0.5f));
    qel::Matrix4 a, s, end;
    // The same displacement and turn as in the clip above; the two must be changed together.
    qel::Matrix4FromQuatAndPosition(a, turn, Vector3(50, -200, 0));
    qel::Matrix4FromQuatAndPosition(s, startFacing, start);
    qel::Matrix4Multiply(end, s, a);   // the animation, then the start
    // The position of a matrix sits in its fourth row, so m[3][0] and m[3][1] are x and y.
    EXPECT_NEAR(end.m[3][0], candidate.x, 1e-2f);
    EXPECT_NEAR(end.m[3][1], candidate.y, 1e-2f);
    qel::Quat endFacing;
    qel::QuatFromMatrix4(endFacing, end);
    qel::Quat expected, half;
    qel::QuatFromAxisAngle(half, qel::kWorldUp, kPi);
    qel::QuatMultiply(expected, facing, half);
    // A quaternion and its negative are the same rotation, so the absolute value of the dot
    // product is compared with 1.
    const float dot = std::fabs(endFacing.x * expected.x + endFacing.y * expected.y + endFacing.z * expected.z +
                                endFacing.w * expected.w);
    EXPECT_NEAR(dot, 1.0f, 1e-4f) << "the candidate's facing turned by a half turn";
}

// ---- orbits ----

TEST_F(PlacementTest, AnEnemyFarFromTheCentreGoesToTheOrbitTurnedTowardsItsFacing) {
    // 1000 is beyond the threshold of 300, so the orbit radius of 400 applies. The enemy stands at
    // angle 0 from the centre, and a step of 30 degrees gives x = 346.4 and y = 200 to one side or
    // the other.
    enemy.instance->position = Vector3(1000, 0, 0);
    enemy.instance->rotation = Vector3(0, 0, 0);   // facing -y
    const Vector3 p = PlaceOnOrbit(enemy.instance, Vector3(0, 0, 0), Circle());
    EXPECT_NEAR(p.x, 400.0f * std::cos(30.0f * kPi / 180.0f), 0.05f);
    EXPECT_NEAR(p.y, -200.0f, 0.05f) << "turned towards -y, the way it faces";
    // Half a turn on the spot moves the goal to the other side, so it is the facing that picks the
    // direction, not the position.
    enemy.instance->rotation = Vector3(0, 0, kPi);   // facing +y
    EXPECT_NEAR(PlaceOnOrbit(enemy.instance, Vector3(0, 0, 0), Circle()).y, 200.0f, 0.05f);
}

// 100 lies below the threshold of 300, so the radius becomes 200. Just the distance is checked,
// not the side.
TEST_F(PlacementTest, AnEnemyCloseToTheCentreTakesTheCloseRadius) {
    enemy.instance->position = Vector3(100, 0, 0);
    const Vector3 p = PlaceOnOrbit(enemy.instance, Vector3(0, 0, 0), Circle());
    EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y), 200.0f, 0.05f);
}

// Without a mover the sweep reports success with no push and a box shrunk to the given point. The
// free position is then the plain orbit point, compared exactly because both come from the same
// calculation.
TEST_F(PlacementTest, AGroundEnemyNeverSweepsAndGoesOnTheOrbit) {
    enemy.instance->position = Vector3(1000, 0, 0);
    // Not zero at the start, so that the check below proves it was written.
    Vector3 push(1, 1, 1);
    BoundingBox box;
    EXPECT_TRUE(SweepAround(push, box, enemy.instance, Vector3(5, 5, 5), 300.0f, 4, kPi / 2));
    EXPECT_TRUE(qel::Vector3IsZero(push));
    EXPECT_EQ(box.min.x, 5.0f);
    EXPECT_EQ(box.max.y, 5.0f);
    const Vector3 free = FindFreeCirclePosition(enemy.instance, Vector3(0, 0, 0));
    const Vector3 orbit = PlaceOnOrbit(enemy.instance, Vector3(0, 0, 0), Circle());
    EXPECT_EQ(free.x, orbit.x);
    EXPECT_EQ(free.y, orbit.y);
    EnemyMoveSwitchData move{};
    CircleRecord record;
    record.goal = orbit;
    // The goal is taken from the record and the route radius of 25 from the tuning, so the record
    // needs nothing but its goal here.
    FillCircleMoveRequest(enemy.instance, move, record);
    EXPECT_EQ(move.calloutKind, 5);
    EXPECT_EQ(move.routeRadius, 25.0f);
    EXPECT_EQ(move.goalPoint.x, orbit.x);
}

// A flyer against a wall on its +x side: its ring of rays (565.7 long, the
// orbit radius over cos 45 degrees) finds the most room on -x and, first
// found, on -y, and it goes to that corner; without a mover there is no
// answer.
TEST_F(PlacementTest, TheClearanceProbeLeadsAFlyerAwayFromTheWall) {
    MultibodySystemImpl* world = &GetMultibodySystem();
    // The collision world is shared by the whole program. It is emptied before and after, so no
    // other geometry meets the rays and the wall does not stay behind.
    world->Reset();
    testsupport::TestMesh wall;   // the plane x = 150, facing -x
    // Two triangles with a common diagonal make one rectangle, 2000 wide and from z = -200 to 500,
    // wound the same way so that both face the enemy.
    wall.AddTriangle(Vector3(150, -1000, -200), Vector3(150, 1000, 500), Vector3(150, 1000, -200));
    wall.AddTriangle(Vector3(150, -1000, -200), Vector3(150, -1000, 500), Vector3(150, 1000, 500));
    wall.BuildTree(4);
    const CollisionMesh* placedWall = &wall.Finish();
    world->SetMeshGroup(0, &placedWall, 1);
    enemy.instance->position = Vector3(0, 0, 0);
    EXPECT_TRUE(qel::Vector3IsZero(FlyerClearanceProbe(enemy.instance, Vector3(0, 0, 0)))) << "no mover";
    Mover3D* mover = NAVKIT_CreateMover3D(nullptr, nullptr, nullptr, 0, NAVKIT_DefaultMoverSettings(), 0);
    // The block just borrows the mover. It is taken out again before the mover is destroyed, so no
    // dangling pointer stays in the enemy.
    block().mover = mover;
    const Vector3 p = FlyerClearanceProbe(enemy.instance, Vector3(0, 0, 0));
    block().mover = nullptr;
    NAVKIT_DestroyMover3D(mover);
    // The group refers to the mesh inside the local wall, so it is cleared while that still
    // exists.
    world->ClearMeshGroup(0);
    world->Reset();
    // 400 / 0.7071 = 565.7. The goal takes this length on both axes, one for each of the two rays
    // chosen.
    const float reach = 400.0f / std::cos(kPi / 4.0f);
    EXPECT_NEAR(p.x, -reach, 0.05f);
    EXPECT_NEAR(p.y, -reach, 0.05f);
    EXPECT_EQ(p.z, 0.0f);
}

TEST_F(PlacementTest, TheCirclePointIsTheCentreOrTheTargetRaised) {
    CircleRecord record;
    // The unset value means that the circle has no centre of its own, so the target is used. With
    // no target either, the result is unset as well and callers have to test for it.
    record.centre = UnsetPoint();
    EXPECT_TRUE(IsUnsetPoint(CirclePoint(record, enemy.instance))) << "no target";
    block().targeting.current.type = EnemyTarget::kPoint;
    block().targeting.current.point = Vector3(10, 20, 30);
    // Checks y because the height of a target point is raised and would not match 30.
    EXPECT_EQ(CirclePoint(record, enemy.instance).y, 20.0f);
    // The target is still set here, so this shows that a centre of its own comes first.
    record.centre = Vector3(1, 2, 3);
    EXPECT_EQ(CirclePoint(record, enemy.instance).x, 1.0f);
}

// ---- despawn points ----

TEST_F(PlacementTest, ASpawnerBeyondTheMidpointIsNoDespawnPoint) {
    // The enemy is at the origin and the target at y = -1000, so the midpoint lies at -500. A
    // spawner at -600 is past it and refused, while one at y = 300, on the far side from the
    // target, is accepted.
    Instance* spawner = INSTANCE_Alloc();
    block().targeting.current.type = EnemyTarget::kPoint;
    block().targeting.current.point = Vector3(0, -1000, 0);
    block().despawn.requester.Set(spawner);
    Vector3 point;
    qel::Quat q;
    int32_t area = -1;
    spawner->position = Vector3(0, -600, 0);
    EXPECT_FALSE(FindDespawnPoint(point, q, area, enemy.instance)) << "beyond the midpoint towards the target";
    spawner->position = Vector3(100, 300, 0);
    ASSERT_TRUE(FindDespawnPoint(point, q, area, enemy.instance));
    EXPECT_EQ(point.y, 300.0f);
    // The spawner still stands where it was just accepted. Without a target there is no midpoint
    // to judge it by, so the search fails.
    block().targeting.current.Reset();
    EXPECT_FALSE(FindDespawnPoint(point, q, area, enemy.instance)) << "no target";
    // The handle is dropped before its instance goes back to the pool.
    block().despawn.requester = qel::InstanceHandle{};
    INSTANCE_ReturnToPool(spawner);
}

// A spawner whose spawn table's current row lists two points: one beside the
// enemy, turned a quarter about up, and one beyond the midpoint towards the
// target. The nearer listed point wins over the spawner, with its turn.
const SpawnerEntry* g_despawnRow = nullptr;
// The query data carries the address of a pointer that receives the row, and 1 says that it was
// written. A null row is still answered with 1, so the caller has to check the pointer as well.
uintptr_t AnswerRow(Instance*, int32_t query) {
    if (query != 369 || INSTANCE_GetQueryData() == 0) return 0;
    *reinterpret_cast<const SpawnerEntry**>(INSTANCE_GetQueryData()) = g_despawnRow;
    return 1;
}

TEST_F(PlacementTest, TheSpawnersRowListsTheDespawnPoints) {
    // One allocation holds the entry, its positions and their records, so the references between
    // them stay valid together and a single Free releases them all.
    struct Row {
        SpawnerEntry entry;
        SpawnerPosition positions[2];
        SpawnerPositionRecord records[2];
    };
    auto* row = static_cast<Row*>(qel::GetDefaultAllocator()->Alloc(sizeof(Row), qel::kMemTagMisc));
    *row = Row{};
    row->records[0].angles[2] = kPi / 2.0f;
    // Listed positions are world positions and not offsets from the spawner: the result below is
    // (50, 0) although the spawner stands at y = 400.
    row->records[0].position[0] = 50.0f;
    // The midpoint is at y = -500, so this point is past it and must be passed over.
    row->records[1].position[1] = -900.0f;
    for (int k = 0; k < 2; ++k) {
        row->positions[k].weight = 1;
        row->positions[k].record = qel::Ref32<SpawnerPositionRecord>(&row->records[k]);
    }
    // Has to match the array above, as the search goes by this count.
    row->entry.positionCount = 2;
    row->entry.positions = qel::Ref32<SpawnerPosition>(row->positions);
    g_despawnRow = &row->entry;
    Instance* spawner = INSTANCE_Alloc();
    spawner->position = Vector3(0, 400, 0);
    spawner->queryHandler = &AnswerRow;
    block().targeting.current.type = EnemyTarget::kPoint;
    block().targeting.current.point = Vector3(0, -1000, 0);
    block().despawn.requester.Set(spawner);
    Vector3 point;
    qel::Quat q;
    int32_t area = -1;
    ASSERT_TRUE(FindDespawnPoint(point, q, area, enemy.instance));
    EXPECT_EQ(point.x, 50.0f);
    EXPECT_EQ(point.y, 0.0f);
    // A quarter turn takes the x axis onto y. The absolute value allows either sense of rotation.
    const Vector3 turned = qel::QuatRotated(q, Vector3(1, 0, 0));
    EXPECT_NEAR(std::fabs(turned.y), 1.0f, 1e-4f) << "a quarter turn about up";
    // Without a row the spawner alone is left.
    g_despawnRow = nullptr;
    // The handler now hands out a null row. The search falls back on the spawner's own position.
    ASSERT_TRUE(FindDespawnPoint(point, q, area, enemy.instance));
    EXPECT_EQ(point.y, 400.0f);
    // Handler first, then the instance, then the row: nothing that could still hand out the row is
    // left when its memory goes.
    spawner->queryHandler = nullptr;
    INSTANCE_ReturnToPool(spawner);
    qel::GetDefaultAllocator()->Free(row);
}

// ---- the flyer ----

TEST_F(PlacementTest, AnOffsetBelowTenGoesToTheGoalItself) {
    Vector3 out;
    // 9.9 is just under the limit of 10, so the goal comes back as given and no side is probed.
    ASSERT_TRUE(FLYER_PickOffsetPoint(out, enemy.instance, Vector3(7, 8, 9), 9.9f));
    EXPECT_EQ(out.x, 7.0f);
    EXPECT_EQ(out.z, 9.0f);
    // Without ground anywhere both sides fail the probe: no point.
    EXPECT_FALSE(FLYER_PickOffsetPoint(out, enemy.instance, Vector3(7, 8, 9), 300.0f));
}

// The goal instance is 5000 units from the stored goal point, so distance would call for a new
// goal. It is the missing definition that prevents it.
TEST_F(PlacementTest, AFlyerWithoutADefinitionNeverMovesItsGoal) {
    Instance* goal = INSTANCE_Alloc();
    goal->position = Vector3(5000, 0, 0);
    EnemyMoveData data{};
    data.request = EnemyMoveSwitchData{};
    data.request.goalInstance.Set(goal);
    data.request.goalPoint = Vector3(0, 0, 0);
    EXPECT_FALSE(FLYER_RefreshGoal(nullptr, enemy.instance, data, 0));
    EXPECT_EQ(data.request.goalPoint.x, 0.0f);
    INSTANCE_ReturnToPool(goal);
}

TEST_F(PlacementTest, BothSidesBlockedKeepTheOldGoal) {
    // A definition that re-goals beyond 100; the side offset of 300 finds no
    // ground on either side.
    std::vector<uint8_t> bytes(sizeof(EnemyMoveDef), 0);
    // The definition lives in a zeroed buffer, so fields not set below are 0. The vector must
    // outlive each use of the pointer.
    auto* def = reinterpret_cast<EnemyMoveDef*>(bytes.data());
    def->regoalDistance = 100;
    def->followLimit = -1;
    Instance* goal = INSTANCE_Alloc();
    goal->position = Vector3(5000, 0, 0);
    EnemyMoveData data{};
    data.request = EnemyMoveSwitchData{};
    data.request.moveDef = def;
    data.request.goalInstance.Set(goal);
    // 300 is above the limit of 10, so the new goal has to be searched for at the goal's sides,
    // where there is no ground.
    data.request.sideOffset = 300.0f;
    data.request.goalPoint = Vector3(1, 2, 3);
    Mover3D* mover = NAVKIT_CreateMover3D(nullptr, nullptr, nullptr, 0, NAVKIT_DefaultMoverSettings(), 0);
    // The goal instance is far beyond the 100 that calls for a new goal, so it is the failed
    // search that refuses. Neither the request nor the mover may be changed by it.
    EXPECT_FALSE(FLYER_RefreshGoal(mover, enemy.instance, data, 0));
    EXPECT_EQ(data.request.goalPoint.x, 1.0f);
    EXPECT_TRUE(mover->IsIdle()) << "the mover keeps its old goal";
    // A small offset goes to the goal instance itself.
    data.request.sideOffset = 0.0f;
    EXPECT_TRUE(FLYER_RefreshGoal(mover, enemy.instance, data, 0));
    EXPECT_EQ(data.request.goalPoint.x, 5000.0f);
    EXPECT_FALSE(mover->IsIdle());
    NAVKIT_DestroyMover3D(mover);
    INSTANCE_ReturnToPool(goal);
}

// A behaviour that answers the flyer's query.
class Answering final : public EnemyBehavior {
public:
    bool HandleQuery(uint32_t* result, Instance*, int32_t queryId, uintptr_t) override {
        // Counted before the decision, so the tests can tell a behaviour that declined from one
        // that was not asked.
        ++asked;
        if (queryId != kFlyerNextMoveQuery || !answers) return false;
        *result = 1;
        return true;
    }
    bool answers = false;
    int32_t asked = 0;
};

// The query climbs from the active leaf to the root but starts above the current behaviour, and
// the first answer ends it. The cases set leaf and current behaviour by hand and read from the
// counters who was asked.
TEST_F(PlacementTest, TheChainQueryAsksTheBehavioursAboveTheCurrentOneUpToTen) {
    EnemyBehavior_Root root;
    // chain[0] sits directly under the root and each further one under the one before, so a higher
    // index is deeper in the tree.
    Answering chain[12];
    chain[0].lastChildOrParent = &root;
    for (int32_t i = 1; i < 12; ++i) chain[i].lastChildOrParent = &chain[i - 1];
    EnemyBehaviorTreeContext& c = Context();
    // Root and node count belong to the enemy's own context and are put back at the end.
    EnemyBehavior* const savedRoot = c.root;
    const int32_t savedCount = c.nodeCount;
    c.root = &root;
    // Twelve behaviours and the root.
    c.nodeCount = 13;
    uint32_t answer = 0;
    // The root as the current behaviour: nobody above it.
    c.activeLeaf = c.currentBehavior = &root;
    EXPECT_FALSE(c.QueryActiveChain(&answer, enemy.instance, kFlyerNextMoveQuery, 0));
    // Three above the current one; the second from it answers.
    c.activeLeaf = c.currentBehavior = &chain[3];
    chain[1].answers = true;
    EXPECT_TRUE(c.QueryActiveChain(&answer, enemy.instance, kFlyerNextMoveQuery, 0));
    EXPECT_EQ(answer, 1u);
    // From chain[3] the walk asks chain[2], which declines, then chain[1], which answers, and
    // never gets to chain[0].
    EXPECT_EQ(chain[3].asked, 0) << "the current behaviour is not asked";
    EXPECT_EQ(chain[2].asked, 1);
    EXPECT_EQ(chain[0].asked, 0) << "the walk ends at the first answer";
    // Eleven above: a longer chain than is kept answers false.
    c.activeLeaf = c.currentBehavior = &chain[11];
    // chain[1] would still answer, so the refusal comes from the length: chain[0] to chain[10] are
    // eleven, one more than the limit.
    EXPECT_FALSE(c.QueryActiveChain(&answer, enemy.instance, kFlyerNextMoveQuery, 0));
    // A current behaviour off the active chain is not asked about.
    c.activeLeaf = &chain[2];
    c.currentBehavior = &chain[5];
    // The active chain runs from chain[2] upwards and does not contain chain[5]. The query fails
    // although chain[1] on the active chain would answer.
    EXPECT_FALSE(c.QueryActiveChain(&answer, enemy.instance, kFlyerNextMoveQuery, 0));
    // The root and the chain are locals of this test, so the context must let go of them before
    // they are destroyed.
    c.activeLeaf = c.currentBehavior = nullptr;
    c.root = savedRoot;
    c.nodeCount = savedCount;
}

}  // namespace
