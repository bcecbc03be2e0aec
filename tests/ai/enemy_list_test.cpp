// The enemy position tracker follows its stream unit when the unit moves.
#include "ai/enemy_list.h"

#include <gtest/gtest.h>

#include "core/tracker/game_tracker.h"
#include "instance/record/instance.h"
#include "physics/sweep_and_prune.h"

using qel::Vector3;

// A shift needs a registered list and a unit equal to gGT.currentUnitId; the first two calls each
// lack one of these and leave x at 5.
TEST(EnemyPositionTracker, ShiftsWithTheCurrentUnitOnly) {
    EnemyList list;
    list.broadPhase = SweepAndPrune::Create(4, 4);
    ASSERT_NE(list.broadPhase, nullptr);
    list.broadPhase->AddBox(Vector3(0, 0, 0), Vector3(1, 1, 1), true);
    Instance enemy;
    ASSERT_TRUE(list.Add(&enemy, Vector3(5, 5, 5)));
    const int32_t savedUnit = gGT.currentUnitId;
    gGT.currentUnitId = 7;
    uintptr_t found[2];

    ShiftPositionTrackerOrigin(7, Vector3(10, 0, 0));
    EXPECT_EQ(list.At(0).position.x, 5.0f) << "no tracker made yet";
    EnemyList::Set(&list);
    ShiftPositionTrackerOrigin(8, Vector3(10, 0, 0));
    EXPECT_EQ(list.At(0).position.x, 5.0f) << "another unit";
    ShiftPositionTrackerOrigin(7, Vector3(10, 0, 0));
    EXPECT_EQ(list.At(0).position.x, 15.0f);
    // The unit box added at the origin now spans 10 to 11 in x; the next query finds its old place
    // empty.
    EXPECT_EQ(list.broadPhase->QueryBox(Vector3(10, 0, 0), Vector3(11, 1, 1), found, 2), 1) << "its boxes moved too";
    EXPECT_EQ(list.broadPhase->QueryBox(Vector3(0, 0, 0), Vector3(1, 1, 1), found, 2), 0);

    // The registered list and the unit id are globals, so both are put back before the local list
    // goes away.
    EnemyList::Set(nullptr);
    gGT.currentUnitId = savedUnit;
    SweepAndPrune::Destroy(list.broadPhase);
}
