// Patrol point claims: patrollers sharing a path never head for the same
// free point, a patroller holds only the point it heads for, and a point
// whose patroller left or died is free again.
#include "ai/enemy_patrol_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "core/math/random.h"
#include "instance/record/instance.h"

namespace {

constexpr int32_t kRandomFree = EnemyPatrolPath::kModeRandomFree;
constexpr int32_t kSharedPath = 77;

// Three patrollers with distinct serials. Claims live in a table shared by all paths, so each test
// must leave it empty for the counts in the next to hold.
class PatrolClaims : public ::testing::Test {
protected:
    Instance a{}, b{}, c{};

    void SetUp() override {
        // The serials must not be 0, because a claim whose holder has serial 0 counts as a dead
        // patroller's.
        a.serial = 11;
        b.serial = 12;
        c.serial = 13;
        // A fixed seed makes the random modes draw the same points on each run.
        qel::SeedRand(5);
    }
    void TearDown() override {
        for (Instance* i : {&a, &b, &c}) ReleasePatrolPointClaims(i);
    }
    // Lays the points along x at 0, 10, 20 and so on, under an identity transform. Paths built
    // with the same key share their claims even though they are separate objects.
    static void Build(EnemyPatrolPath& path, int32_t points, int32_t pathKey) {
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        std::vector<float> raw;
        for (int32_t i = 0; i < points; ++i) raw.insert(raw.end(), {10.0f * i, 0.0f, 0.0f, 1.0f});
        path.Build(identity, reinterpret_cast<const float(*)[4]>(raw.data()), static_cast<uint32_t>(points),
                   qel::Vector3(), 0, pathKey);
    }
};

TEST_F(PatrolClaims, TwoPatrollersOnOnePathNeverTakeEachOthersPoint) {
    EnemyPatrolPath first(&a), second(&b);
    Build(first, 3, kSharedPath);
    Build(second, 3, kSharedPath);
    ASSERT_TRUE(first.SelectPoint(0));
    ASSERT_TRUE(second.SelectPoint(1));
    EXPECT_EQ(FindPatrolPointClaimant(kSharedPath, 0, 0), &a);
    EXPECT_EQ(FindPatrolPointClaimant(kSharedPath, 0, 1), &b);
    // The only point neither holds is 2; leaving its start point frees it.
    EXPECT_TRUE(first.SelectNextPoint(kRandomFree));
    EXPECT_EQ(first.CurrentPoint(), 2);
    EXPECT_EQ(FindPatrolPointClaimant(kSharedPath, 0, 0), nullptr) << "the point left is free";
    EXPECT_TRUE(second.SelectNextPoint(kRandomFree));
    // The second patroller held 1 and the first has moved to 2, so 0, just given up, is the only
    // point left to draw.
    EXPECT_EQ(second.CurrentPoint(), 0);
    // Many draws later each still holds one point, never the other's.
    for (int32_t step = 0; step < 40; ++step) {
        // The two take turns. With three points and two claims just one is free at each step, so
        // the mover must take it and give its old one up, whatever the random draw says.
        EnemyPatrolPath& mover = step % 2 == 0 ? first : second;
        const EnemyPatrolPath& other = step % 2 == 0 ? second : first;
        const int32_t was = mover.CurrentPoint();
        ASSERT_TRUE(mover.SelectNextPoint(kRandomFree)) << step;
        EXPECT_NE(mover.CurrentPoint(), other.CurrentPoint()) << step;
        EXPECT_NE(mover.CurrentPoint(), was) << "its own current point is claimed too, step " << step;
        // Still one claim for each patroller: a claim left behind on an old point would raise this
        // to 3 and leave no free point for the next step.
        EXPECT_EQ(PatrolPointClaimCount(), 2) << step;
    }
}

TEST_F(PatrolClaims, WithNoFreePointThePatrolStopsAndAPointOfTheDeadIsFree) {
    EnemyPatrolPath first(&a), second(&b), elsewhere(&c);
    Build(first, 2, kSharedPath);
    Build(second, 2, kSharedPath);
    // The same points under another key, so its claims are kept apart from those of the shared
    // path.
    Build(elsewhere, 2, kSharedPath + 1);
    first.SelectPoint(0);
    second.SelectPoint(1);
    // Another path's keys do not meet these claims.
    elsewhere.SelectPoint(1);
    EXPECT_EQ(FindPatrolPointClaimant(kSharedPath, 0, 1), &b);
    // Both points are held, one by the patroller itself, and its own current point does not count
    // as free. The selection fails, and the failure also drops the point it had.
    EXPECT_FALSE(first.SelectNextPoint(kRandomFree));
    EXPECT_EQ(first.CurrentPoint(), EnemyPatrolPath::kNone);
    EXPECT_EQ(FindPatrolPointClaimant(kSharedPath, 0, 0), nullptr) << "stopping gives its point up";
    // The holder of point 1 dies: its claim no longer counts.
    b.serial = 0;
    EXPECT_EQ(FindPatrolPointClaimant(kSharedPath, 0, 1), nullptr);
    // Its own claim went with the failed selection and the other holder is dead, so both points
    // are open now. Which one it draws is left to chance.
    EXPECT_TRUE(first.SelectNextPoint(kRandomFree));
    EXPECT_NE(first.CurrentPoint(), EnemyPatrolPath::kNone);
    // Releasing one patroller keeps the others' claims.
    ReleasePatrolPointClaims(&a);
    EXPECT_EQ(FindPatrolPointClaimant(kSharedPath + 1, 0, 1), &c);
    // Both points are checked because either could have been the one drawn above.
    EXPECT_EQ(FindPatrolPointClaimant(kSharedPath, 0, 0), nullptr);
    EXPECT_EQ(FindPatrolPointClaimant(kSharedPath, 0, 1), nullptr);
}

TEST_F(PatrolClaims, EveryModeClaimsTheNewPointAndAPathWithoutOwnerChoosesNothing) {
    for (int32_t mode : {0, 1, 2, 4}) {
        EnemyPatrolPath path(&a);
        Build(path, 3, kSharedPath);
        // Nothing was selected before this call, so it also shows that each of these modes can
        // find a first point by itself.
        ASSERT_TRUE(path.SelectNextPoint(mode)) << mode;
        const int32_t current = path.CurrentPoint();
        ASSERT_NE(current, EnemyPatrolPath::kNone) << mode;
        EXPECT_EQ(FindPatrolPointClaimant(kSharedPath, 0, static_cast<uint32_t>(current)), &a) << mode;
        EXPECT_EQ(PatrolPointClaimCount(), 1) << mode;
        // Selecting no point is how a path gives its claim up without being destroyed.
        path.SelectPoint(EnemyPatrolPath::kNone);
        EXPECT_EQ(PatrolPointClaimCount(), 0) << mode;
    }
    EnemyPatrolPath ownerless;
    Build(ownerless, 3, kSharedPath);
    // A claim needs an instance to hold it, so without an owner even an ordered mode is refused
    // and the claim table stays empty.
    EXPECT_FALSE(ownerless.SelectNextPoint(0));
    EXPECT_EQ(ownerless.CurrentPoint(), EnemyPatrolPath::kNone);
    EXPECT_EQ(PatrolPointClaimCount(), 0);
}

TEST_F(PatrolClaims, TheModesEndTheirRoundsAsTheyShould) {
    EnemyPatrolPath path(&a);
    Build(path, 3, kSharedPath);
    // One way: 1, 2, then nothing and false.
    path.SelectPoint(0);
    EXPECT_TRUE(path.SelectNextPoint(EnemyPatrolPath::kModeOneWay));
    EXPECT_TRUE(path.SelectNextPoint(EnemyPatrolPath::kModeOneWay));
    EXPECT_EQ(path.CurrentPoint(), 2);
    // At the last waypoint the one-way mode has nothing to go on to: it returns false and also
    // clears the current point.
    EXPECT_FALSE(path.SelectNextPoint(EnemyPatrolPath::kModeOneWay));
    EXPECT_EQ(path.CurrentPoint(), EnemyPatrolPath::kNone);
    // Cyclic: the selection made at waypoint 0 after coming round says the
    // loop is complete, and still moves on.
    path.SelectPoint(2);
    EXPECT_TRUE(path.SelectNextPoint(EnemyPatrolPath::kModeCyclic));
    EXPECT_EQ(path.CurrentPoint(), 0);
    // False here does not mean that no point was chosen. The path has moved on to 1, so a caller
    // must look at the current point to tell a finished loop from a stopped patrol.
    EXPECT_FALSE(path.SelectNextPoint(EnemyPatrolPath::kModeCyclic));
    EXPECT_EQ(path.CurrentPoint(), 1);
    // Back and forth turns at the last waypoint.
    path.SelectPoint(2);
    EXPECT_TRUE(path.SelectNextPoint(EnemyPatrolPath::kModeBackAndForth));
    // From the last waypoint, 2, the direction reverses and the next is 1.
    EXPECT_EQ(path.CurrentPoint(), 1);
    // Another mode keeps the point.
    EXPECT_TRUE(path.SelectNextPoint(-1));
    EXPECT_EQ(path.CurrentPoint(), 1);
}

TEST_F(PatrolClaims, RandomUnvisitedVisitsEachWaypointOnceThenStops) {
    EnemyPatrolPath path(&a);
    Build(path, 5, kSharedPath);
    std::vector<int32_t> seen;
    while (path.SelectNextPoint(EnemyPatrolPath::kModeRandomUnvisited)) seen.push_back(path.CurrentPoint());
    // The order of the visits is random, so it is sorted away. What counts is that 0 to 4 each
    // turn up once and that the loop above ended at all.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(path.CurrentPoint(), EnemyPatrolPath::kNone);
    EXPECT_FALSE(path.SelectNextPoint(EnemyPatrolPath::kModeRandomUnvisited)) << "all visited: no draw modulo 0";
    // The stop also released the claim on the last point visited.
    EXPECT_EQ(PatrolPointClaimCount(), 0);
}

TEST_F(PatrolClaims, WaypointIndicesOutsideThePathSelectNothing) {
    EnemyPatrolPath path(&a);
    Build(path, 3, kSharedPath);
    PatrolWaypoint w;
    // With three points, 3 is the first index past the end, and 16 is the first beyond the
    // capacity. A refused index must neither select nor claim anything.
    for (const int32_t index : {-2, 3, 16, 1000}) {
        EXPECT_FALSE(path.SelectPoint(index)) << index;
        EXPECT_EQ(path.CurrentPoint(), EnemyPatrolPath::kNone) << index;
        EXPECT_FALSE(path.GetWaypoint(index, w)) << index;
    }
    EXPECT_EQ(PatrolPointClaimCount(), 0);
    // Appended waypoints carry their record; a seventeenth is refused.
    w = PatrolWaypoint{};
    w.position = qel::Vector3(1.0f, 2.0f, 3.0f);
    w.direction = qel::Vector3(0.0f, 1.0f, 0.0f);
    // 70000 does not fit: less 65536, it comes back as 4464.
    w.valueA = 70000;   // kept as 16 bits
    w.valueC = -4;
    w.pointKey = 99;
    w.flag = 1;
    ASSERT_TRUE(path.AddWaypoint(w));
    PatrolWaypoint back;
    // The three built points take indices 0 to 2, so the appended one is at 3.
    ASSERT_TRUE(path.GetWaypoint(3, back));
    EXPECT_EQ(back.position.y, 2.0f);
    EXPECT_EQ(back.direction.y, 1.0f);
    EXPECT_EQ(back.valueA, static_cast<int16_t>(70000));
    EXPECT_EQ(back.valueC, -4);
    EXPECT_EQ(back.pointKey, 99u);
    EXPECT_EQ(back.flag, 1);
    while (path.PointCount() < EnemyPatrolPath::kMaxPoints) path.AddWaypoint(w);
    // The loop above has filled the path to 16 waypoints; a further one is turned down instead of
    // writing past the array.
    EXPECT_FALSE(path.AddWaypoint(w));
    // The patrol starts on waypoint 0, or on a free one in the random modes.
    path.StartPatrol();
    EXPECT_EQ(path.CurrentPoint(), 0);
    path.SetMode(EnemyPatrolPath::kModeRandomUnvisited);
    path.StartPatrol();
    // The starting point is drawn in this mode, so only its existence can be checked.
    EXPECT_NE(path.CurrentPoint(), EnemyPatrolPath::kNone);
}

}  // namespace

TEST(PatrolPathProcess, APathWithAnOwnerIsAMemberOfThePatrolPathList) {
    // Other paths may be listed already, so the test compares with this count instead of 0.
    const int32_t before = EnemyPatrolPath::RegisteredCount();
    {
        // Declared before the path, so it is destroyed after it and the path's owner pointer stays
        // valid throughout.
        Instance owner;
        EnemyPatrolPath path(&owner);
        EXPECT_EQ(path.list, FindEnemyProcessList("PatrolPath", 3));
        EXPECT_EQ(path.cost, 0.0f);
        EnemyPatrolPath ownerless;
        EXPECT_FALSE(ownerless.IsListed());
        // Two paths exist at this point but the count rises by one, because a path without an
        // owner does not join the list.
        EXPECT_EQ(EnemyPatrolPath::RegisteredCount(), before + 1);
    }
    EXPECT_EQ(EnemyPatrolPath::RegisteredCount(), before) << "a destroyed path leaves its list";
}
