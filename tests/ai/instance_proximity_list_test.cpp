// The proximity list: slots kept, updated and emptied in place, its 128-slot
// limit, its queries (box overlaps, every instance, a scan by distance; never
// the querier), the origin shift with the current unit and the position
// tracker's two registrations.
#include "ai/instance_proximity_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ai/enemy_data_block.h"
#include "ai/enemy_fixture.h"
#include "core/tracker/game_tracker.h"
#include "game/markup/enemy_occupancy_map.h"
#include "instance/record/instance.h"
#include "physics/sweep_and_prune.h"

using qel::Vector3;

namespace {

// Each test gets its own list and broad phase. The fixture makes the broad phase in SetUp and
// destroys it in TearDown; it must exist before the first Add, since adding an instance gives it a
// box there.
class ProximityList : public ::testing::Test {
protected:
    void SetUp() override {
        // Sized by the list's own constants, so the broad phase grows with the list if its limits
        // change.
        list.broadPhase = SweepAndPrune::Create(InstanceProximityList::kBroadPhaseBoxes,
                                                InstanceProximityList::kBroadPhasePairs);
    }
    void TearDown() override { SweepAndPrune::Destroy(list.broadPhase); }
    // Reads one query through to its null and returns the answers sorted by address, so a
    // comparison does not depend on slot or broad phase order. An expected vector with more than
    // one instance must be sorted the same way.
    std::vector<Instance*> Query(const Instance* querier, float radius) {
        std::vector<Instance*> out;
        list.BeginQuery(querier, radius);
        for (Instance* i = list.NextInQuery(); i != nullptr; i = list.NextInQuery()) out.push_back(i);
        std::sort(out.begin(), out.end());
        return out;
    }
    InstanceProximityList list;
};

}  // namespace

TEST_F(ProximityList, SlotsAreKeptUpdatedAndEmptiedInPlace) {
    Instance a, b;
    EXPECT_TRUE(list.Add(&a, Vector3(1.0f, 2.0f, 3.0f)));
    EXPECT_TRUE(list.Add(&b, Vector3()));
    // Slots are handed out in order of adding: a holds 0, b holds 1.
    EXPECT_EQ(list.Find(&b), 1);
    EXPECT_EQ(list.HalfSizeAt(0), 2000.0f);
    EXPECT_TRUE(list.HasProxy(0));
    list.Update(0, Vector3(5.0f, 2.0f, 3.0f), -1.0f);   // keeps its half-size
    EXPECT_EQ(list.PositionAt(0).x, 5.0f);
    EXPECT_EQ(list.HalfSizeAt(0), 2000.0f);
    list.Update(0, Vector3(6.0f, 2.0f, 3.0f), 50.0f);
    EXPECT_EQ(list.HalfSizeAt(0), 50.0f);
    // Adding a listed instance succeeds without a second slot, but it is not a plain no-op: the
    // half-size of 50 set above goes back to 2000.
    EXPECT_TRUE(list.Add(&a, Vector3(6.0f, 2.0f, 3.0f))) << "listed once";
    EXPECT_EQ(list.Find(&a), 0);
    EXPECT_EQ(list.HalfSizeAt(0), 2000.0f) << "back at the default size";
    list.Update(-1, Vector3(), 1.0f);   // nothing
    list.Remove(&a);
    EXPECT_EQ(list.Find(&a), -1);
    EXPECT_EQ(list.InstanceAt(0), nullptr);
    EXPECT_FALSE(list.HasProxy(0));
    EXPECT_EQ(list.Flags() & InstanceProximityList::kFlagEmptied, InstanceProximityList::kFlagEmptied);
    // The count is the number of slots handed out, not of instances present, so a loop up to it
    // must expect null entries. Here slot 0 is empty and slot 1 holds b, which is why the next Add
    // gives slot 2.
    EXPECT_EQ(list.Count(), 2) << "the count is not lowered";
    EXPECT_TRUE(list.Add(&a, Vector3()));
    EXPECT_EQ(list.Find(&a), 2) << "a removed instance takes a new slot";
}

TEST_F(ProximityList, The129thInstanceIsRefusedAndAnEmptiedSlotStillCounts) {
    // 129 instances, made in one go so that their addresses stay fixed while the list points at
    // them. The loop fills slots 0 to 126, the Add after the Remove takes slot 127, and the last
    // instance finds no slot left although only 127 are listed.
    std::vector<Instance> many(InstanceProximityList::kCapacity + 1);
    for (int32_t i = 0; i < InstanceProximityList::kCapacity - 1; ++i) ASSERT_TRUE(list.Add(&many[i], Vector3()));
    list.Remove(&many[0]);
    EXPECT_TRUE(list.Add(&many[InstanceProximityList::kCapacity - 1], Vector3()));
    EXPECT_FALSE(list.Add(&many.back(), Vector3())) << "the emptied slot is not taken again";
    EXPECT_FALSE(list.Add(nullptr, Vector3()));
}

TEST_F(ProximityList, QueriesNeverAnswerTheQuerier) {
    Instance me, near, far, gone;
    list.Add(&me, Vector3(0.0f, 0.0f, 0.0f));
    list.Add(&near, Vector3(1000.0f, 0.0f, 0.0f));
    // Its box spans x 7000 to 11000, clear of the querier's -2000 to 2000, while near's spans
    // -1000 to 3000 and overlaps. That is why a radius of 500 still answers near, 1000 units away,
    // and leaves far out.
    list.Add(&far, Vector3(9000.0f, 0.0f, 0.0f));
    // Ten units from the querier, so it would turn up in each of the queries below if removal left
    // its box or slot in use.
    list.Add(&gone, Vector3(10.0f, 0.0f, 0.0f));
    list.Remove(&gone);
    std::vector<Instance*> nearOnly = {&near};
    std::vector<Instance*> both = {&near, &far};
    std::sort(both.begin(), both.end());
    // Radius 0 to 2000: the boxes overlapping its own (2000 half-size each).
    EXPECT_EQ(Query(&me, 500.0f), nearOnly);
    // Negative: everyone.
    EXPECT_EQ(Query(&me, -1.0f), both);
    // Beyond 2000: a scan by distance.
    EXPECT_EQ(Query(&me, 3000.0f), nearOnly);
    // The far instance is exactly 9000 units away, so one standing right at the radius is still
    // answered.
    EXPECT_EQ(Query(&me, 9000.0f), both);
    // The flag is down once a query has been read to its null, which Query does each time.
    EXPECT_EQ(list.Flags() & InstanceProximityList::kFlagProxyQuery, 0u) << "ended";
}

TEST_F(ProximityList, TheOriginShiftsWithTheCurrentUnitOnly) {
    Instance enemy;
    ASSERT_TRUE(list.Add(&enemy, Vector3(5, 5, 5)));
    // The current unit is global state, put back at the end for the tests that follow.
    const int32_t savedUnit = gGT.currentUnitId;
    gGT.currentUnitId = 7;
    uintptr_t found[2];
    ShiftPositionTrackerOrigin(7, Vector3(10, 0, 0));
    EXPECT_EQ(list.PositionAt(0).x, 5.0f) << "no list made yet";
    // From here the shift has a list to work on; the same call before this line returned without
    // touching the list.
    InstanceProximityList::Set(&list);
    ShiftPositionTrackerOrigin(8, Vector3(10, 0, 0));
    EXPECT_EQ(list.PositionAt(0).x, 5.0f) << "another unit";
    ShiftPositionTrackerOrigin(7, Vector3(10, 0, 0));
    EXPECT_EQ(list.PositionAt(0).x, 15.0f);
    // With a half-size of 2000 the box reached x 2005 before the shift and reaches 2015 after it.
    // The probe from 2014 to 2015 therefore hits only if the broad phase box moved along with the
    // stored position.
    EXPECT_EQ(list.broadPhase->QueryBox(Vector3(2014, 0, 0), Vector3(2015, 1, 1), found, 2), 1) << "its box moved too";
    // The global pointer refers to a member of this fixture, so it is cleared before the fixture
    // goes away.
    InstanceProximityList::Set(nullptr);
    gGT.currentUnitId = savedUnit;
}

TEST_F(ProximityList, TheTrackerRegistersTheEnemyInBothMapsAndTakesItOutOfBoth) {
    InstanceProximityList::Set(&list);
    EnemyOccupancyMap map;
    EnemyOccupancyMap::Set(&map);
    INSTANCE_InitPool();
    datagen::EnemyDataSpec data;
    data.sets.resize(1);
    EnemyTestObject object(data);
    EnemyTestInstance enemy(object);
    Instance* e = enemy.instance;
    e->position = Vector3(100.0f, 0.0f, 0.0f);
    enemy.block->positionTracker.RegisterEnemy(e);
    EXPECT_EQ(enemy.block->positionTracker.registered, 1);
    EXPECT_TRUE(list.IsEnemy(list.Find(e)));
    // The map knows the enemy by its serial plus a body key, not by its pointer; the same sum must
    // be used to look it up after the removal.
    EXPECT_GE(map.FindOccupant(e->serial + EnemyPositionTracker::kBodyKey), 0);
    // The tracker's turn moves both and times its flag.
    e->position = Vector3(300.0f, 0.0f, 0.0f);
    e->flags |= EnemyPositionTracker::kTimedFlag;
    enemy.block->positionTracker.Update();
    EXPECT_EQ(list.PositionAt(list.Find(e)).x, 300.0f);
    EXPECT_EQ(enemy.block->positionTracker.timeFlagClear, 0.0f);
    // One call undoes both registrations and clears the tracker's own mark, as the next three
    // checks show.
    ENEMY_UnregisterSpatial(e);
    EXPECT_EQ(list.Find(e), -1);
    EXPECT_EQ(enemy.block->positionTracker.registered, 0);
    EXPECT_EQ(map.FindOccupant(e->serial + EnemyPositionTracker::kBodyKey), -1);
    // The map is a local of this test, so the global pointer must let go of it before the scope
    // ends.
    EnemyOccupancyMap::Set(nullptr);
    InstanceProximityList::Set(nullptr);
}
