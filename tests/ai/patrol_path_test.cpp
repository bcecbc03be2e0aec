// Patrol point claims: patrollers sharing a path never head for the same
// free point, a patroller holds only the point it heads for, and a point
// whose patroller left or died is free again.
#include "ai/enemy_patrol_path.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "core/math/random.h"
#include "instance/record/instance.h"

namespace {

constexpr int32_t kRandomFree = EnemyPatrolPath::kModeRandomFree;
constexpr int32_t kSharedPath = 77;

class PatrolClaims : public ::testing::Test {
protected:
    Instance a{}, b{}, c{};

    void SetUp() override {
        a.serial = 11;
        b.serial = 12;
        c.serial = 13;
        qel::SeedRand(5);
    }
    void TearDown() override {
        for (Instance* i : {&a, &b, &c}) ReleasePatrolPointClaims(i);
    }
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
    EXPECT_EQ(second.CurrentPoint(), 0);
    // Many draws later each still holds one point, never the other's.
    for (int32_t step = 0; step < 40; ++step) {
        EnemyPatrolPath& mover = step % 2 == 0 ? first : second;
        const EnemyPatrolPath& other = step % 2 == 0 ? second : first;
        const int32_t was = mover.CurrentPoint();
        ASSERT_TRUE(mover.SelectNextPoint(kRandomFree)) << step;
        EXPECT_NE(mover.CurrentPoint(), other.CurrentPoint()) << step;
        EXPECT_NE(mover.CurrentPoint(), was) << "its own current point is claimed too, step " << step;
        EXPECT_EQ(PatrolPointClaimCount(), 2) << step;
    }
}

TEST_F(PatrolClaims, WithNoFreePointThePatrolStopsAndAPointOfTheDeadIsFree) {
    EnemyPatrolPath first(&a), second(&b), elsewhere(&c);
    Build(first, 2, kSharedPath);
    Build(second, 2, kSharedPath);
    Build(elsewhere, 2, kSharedPath + 1);
    first.SelectPoint(0);
    second.SelectPoint(1);
    // Another path's keys do not meet these claims.
    elsewhere.SelectPoint(1);
    EXPECT_EQ(FindPatrolPointClaimant(kSharedPath, 0, 1), &b);
    EXPECT_FALSE(first.SelectNextPoint(kRandomFree));
    EXPECT_EQ(first.CurrentPoint(), EnemyPatrolPath::kNone);
    EXPECT_EQ(FindPatrolPointClaimant(kSharedPath, 0, 0), nullptr) << "stopping gives its point up";
    // The holder of point 1 dies: its claim no longer counts.
    b.serial = 0;
    EXPECT_EQ(FindPatrolPointClaimant(kSharedPath, 0, 1), nullptr);
    EXPECT_TRUE(first.SelectNextPoint(kRandomFree));
    EXPECT_NE(first.CurrentPoint(), EnemyPatrolPath::kNone);
    // Releasing one patroller keeps the others' claims.
    ReleasePatrolPointClaims(&a);
    EXPECT_EQ(FindPatrolPointClaimant(kSharedPath + 1, 0, 1), &c);
    EXPECT_EQ(FindPatrolPointClaimant(kSharedPath, 0, 0), nullptr);
    EXPECT_EQ(FindPatrolPointClaimant(kSharedPath, 0, 1), nullptr);
}

TEST_F(PatrolClaims, EveryModeClaimsTheNewPointAndAPathWithoutOwnerChoosesNothing) {
    for (int32_t mode : {0, 1, 2, 4}) {
        EnemyPatrolPath path(&a);
        Build(path, 3, kSharedPath);
        ASSERT_TRUE(path.SelectNextPoint(mode)) << mode;
        const int32_t current = path.CurrentPoint();
        ASSERT_NE(current, EnemyPatrolPath::kNone) << mode;
        EXPECT_EQ(FindPatrolPointClaimant(kSharedPath, 0, static_cast<uint32_t>(current)), &a) << mode;
        EXPECT_EQ(PatrolPointClaimCount(), 1) << mode;
        path.SelectPoint(EnemyPatrolPath::kNone);
        EXPECT_EQ(PatrolPointClaimCount(), 0) << mode;
    }
    EnemyPatrolPath ownerless;
    Build(ownerless, 3, kSharedPath);
    EXPECT_FALSE(ownerless.SelectNextPoint(0));
    EXPECT_EQ(ownerless.CurrentPoint(), EnemyPatrolPath::kNone);
    EXPECT_EQ(PatrolPointClaimCount(), 0);
}

}  // namespace

TEST(PatrolPathProcess, APathWithAnOwnerIsAMemberOfThePatrolPathList) {
    const int32_t before = EnemyPatrolPath::RegisteredCount();
    {
        Instance owner;
        EnemyPatrolPath path(&owner);
        EXPECT_EQ(path.list, FindEnemyProcessList("PatrolPath", 3));
        EXPECT_EQ(path.cost, 0.0f);
        EnemyPatrolPath ownerless;
        EXPECT_FALSE(ownerless.IsListed());
        EXPECT_EQ(EnemyPatrolPath::RegisteredCount(), before + 1);
    }
    EXPECT_EQ(EnemyPatrolPath::RegisteredCount(), before) << "a destroyed path leaves its list";
}
