// The tracked-object lookup the beams use to find their end object.
#include <gtest/gtest.h>

#include "data/objects/object_tracker.h"
#include "game/player/global_player_block.h"
#include "game/player/tracked_object_lookup.h"
#include "instance/record/instance.h"

namespace {

// Checks that the lookup goes through the table's handles in index order and gives the first one
// that still resolves to an instance of the wanted object id, or null when the id is untracked or
// no table is installed.
TEST(TrackedObjectLookup, FindsTheFirstLiveTrackedInstanceOfTheObject) {
    EXPECT_EQ(PLAYER_FindTrackedObject(40), nullptr) << "no table";
    TrackedObjectTable table;
    PLAYER_TrackedObjectTable() = &table;
    ObjectTrackerEntry rope, lamp;
    rope.objectId = 40;
    lamp.objectId = 41;
    Instance reused, first, second, other;
    reused.object = first.object = second.object = &rope;
    other.object = &lamp;
    reused.serial = 3;
    first.serial = 4;
    second.serial = 5;
    other.serial = 6;
    table.handles[1].Set(&reused);
    table.handles[4].Set(&other);
    table.handles[6].Set(&first);
    table.handles[9].Set(&second);
    reused.serial = 30;   // the record was born again since it was tracked
    EXPECT_EQ(PLAYER_FindTrackedObject(40), &first);
    EXPECT_EQ(PLAYER_FindTrackedObject(41), &other);
    EXPECT_EQ(PLAYER_FindTrackedObject(42), nullptr);
    // The table is a local, so the shared pointer has to be cleared before it goes out of scope.
    PLAYER_TrackedObjectTable() = nullptr;
}

}  // namespace
