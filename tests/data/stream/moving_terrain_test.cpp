// Terrain groups that follow an instance, and the level check of their records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/memory/allocator.h"
#include "data/stream/level_record.h"
#include "data/stream/moving_terrain.h"
#include "data/stream/stream_unit.h"
#include "instance/record/instance_pool.h"

namespace {

// A level record with two terrain groups and their collision records, in the
// engine arena so that its references resolve.
struct TerrainLevel {
    // One allocation holds the record and what it refers to, so sizeof(Block) is the level size
    // for the check. The member order matters: the last test takes the start of collisions as the
    // end of groups.
    struct Block {
        LevelRecord level;
        LevelTerrainGroup groups[2];
        LevelTerrainCollision collisions[2];
    };
    Block* block = nullptr;
    TerrainLevel() {
        block = static_cast<Block*>(qel::GetDefaultAllocator()->Alloc(sizeof(Block), qel::kMemTagMisc));
        // Zeroing leaves the lists that are not filled below empty and puts the group bounds at
        // the origin. The cast to void* lets memset write over a class type.
        std::memset(static_cast<void*>(block), 0, sizeof *block);
        block->level.version = kLevelRecordVersion;
        block->level.terrainGroups.count = 2;
        block->level.terrainGroups.first = qel::Ref32<LevelTerrainGroup>(block->groups);
        for (int g = 0; g < 2; ++g) {
            block->groups[g].linkIndex = 0;
            // Group 0 follows the instance with unique id 100 and group 1 the one with 101. Both
            // boxes run from 0 to 10 on x and are flat on the other axes.
            block->groups[g].introUniqueId = 100 + g;
            block->groups[g].collision = qel::Ref32<LevelTerrainCollision>(&block->collisions[g]);
            block->groups[g].boundMax[0] = 10.0f;
        }
    }
    ~TerrainLevel() { qel::GetDefaultAllocator()->Free(block); }
};

class MovingTerrain : public ::testing::Test {
protected:
    // Slot 3 holds unit 7. The two numbers differ on purpose of use: STREAM_UpdateMovingTerrain
    // takes the slot, while an instance names the unit id.
    void SetUp() override {
        INSTANCE_InitPool();
        unit = STREAM_GetUnitSlot(3);
        *unit = StreamUnit{};
        unit->unitId = 7;
        unit->loadState = kStreamUnitLoaded;
        unit->level = &data.block->level;
        carrier = INSTANCE_Alloc();
        // Id 100 ties the carrier to group 0. Nothing is registered as 101, so group 1 has no
        // carrier to follow.
        INSTANCE_RegisterUniqueID(carrier, 100);
    }
    // The slot belongs to a global table and points into data, which is freed with the fixture, so
    // it is emptied while the level still exists.
    void TearDown() override { *unit = StreamUnit{}; }
    // Makes an instance that stands on the given group and belongs to the given unit, with its
    // position left as allocated. Both the group and the unit id have to match for it to be
    // carried.
    Instance* Rider(const void* group, int32_t unitId) {
        Instance* i = INSTANCE_Alloc();
        i->standing = 1;
        i->standOnGroup = group;
        i->streamUnitID = unitId;
        return i;
    }
    TerrainLevel data;
    StreamUnit* unit = nullptr;
    Instance* carrier = nullptr;
};

TEST_F(MovingTerrain, AMovedCarrierMovesItsGroupAndTheRidersOfThatUnitOnly) {
    LevelTerrainGroup* group = &data.block->groups[0];
    Instance* rider = Rider(group, 7);
    Instance* elsewhere = Rider(group, 8);
    Instance* held = Rider(group, 7);
    Instance holder;
    // Same group and unit as rider, so the hold link is the one reason it stays behind. The holder
    // needs no pool slot, as the test uses just its address.
    held->holdLink = &holder;
    Instance* otherGroup = Rider(&data.block->groups[1], 7);
    // The movement is position minus prevPosition, here (1, 0, 0.5). It is added to both corners:
    // min x goes from 0 to 1, max x from 10 to 11 and max z from 0 to 0.5.
    carrier->prevPosition = qel::Vector3(0, 0, 0);
    carrier->position = qel::Vector3(1, 0, 0.5f);

    STREAM_UpdateMovingTerrain(3);
    EXPECT_FLOAT_EQ(group->boundMin[0], 1.0f);
    EXPECT_FLOAT_EQ(group->boundMax[0], 11.0f);
    EXPECT_FLOAT_EQ(group->boundMax[2], 0.5f);
    EXPECT_NE(unit->terrainFlags & kUnitTerrainMoved, 0);
    EXPECT_NE(data.block->collisions[0].flags & kTerrainCollisionMoved, 0);
    EXPECT_FLOAT_EQ(rider->position.x, 1.0f);
    EXPECT_FLOAT_EQ(elsewhere->position.x, 0.0f);
    EXPECT_FLOAT_EQ(held->position.x, 0.0f);
    EXPECT_FLOAT_EQ(otherGroup->position.x, 0.0f);   // its carrier (101) does not exist
    EXPECT_FLOAT_EQ(data.block->groups[1].boundMax[0], 10.0f);
}

TEST_F(MovingTerrain, AMovementWithinTheZeroToleranceMovesNothingAndClearsTheMovedBit) {
    // The moved bit is set as if left from an earlier update, next to an unrelated bit. The update
    // must clear the first and keep the 0x1.
    data.block->collisions[0].flags = kTerrainCollisionMoved | 0x1;
    Instance* rider = Rider(&data.block->groups[0], 7);
    carrier->prevPosition = qel::Vector3(5, 5, 5);
    // The change is about 0.00005 on x and z, while 2^-14 is about 0.000061, so it counts as
    // standing still.
    carrier->position = qel::Vector3(5.00005f, 5, 4.99995f);   // under 2^-14 on every axis
    STREAM_UpdateMovingTerrain(3);
    EXPECT_EQ(data.block->collisions[0].flags, 0x1);
    EXPECT_FLOAT_EQ(data.block->groups[0].boundMin[0], 0.0f);
    EXPECT_FLOAT_EQ(rider->position.x, 0.0f);
    EXPECT_EQ(unit->terrainFlags, 0);

    // A unit placed inside another is moved with its parent, not here.
    StreamUnit parent;
    unit->parent = &parent;
    // A step of about 4 on each axis is far above the tolerance, so the parent alone keeps the
    // rider in place.
    carrier->position = qel::Vector3(9, 9, 9);
    STREAM_UpdateMovingTerrain(3);
    EXPECT_FLOAT_EQ(rider->position.x, 0.0f);
    unit->parent = nullptr;
    STREAM_UpdateMovingTerrain(-1);   // no such slot
}

TEST_F(MovingTerrain, TheLevelCheckRefusesGroupsOutsideTheLevel) {
    std::string why;
    const uint32_t size = sizeof(TerrainLevel::Block);
    ASSERT_TRUE(LevelRecord_Check(&data.block->level, size, &why)) << why;
    // Byte offset just past the two groups, which is also where the first collision record begins.
    const uint32_t groupsEnd = static_cast<uint32_t>(reinterpret_cast<char*>(data.block->collisions) -
                                                     reinterpret_cast<char*>(data.block));
    // One byte short of the group array, so the list itself fails before any group is looked at.
    EXPECT_FALSE(LevelRecord_Check(&data.block->level, groupsEnd - 1, &why));
    EXPECT_EQ(why, "terrain groups outside the level");
    // The groups now fit, but just 4 bytes of the first collision record do, so the failure moves
    // on to the record a group refers to.
    EXPECT_FALSE(LevelRecord_Check(&data.block->level, groupsEnd + 4, &why));
    EXPECT_EQ(why, "terrain group collision record outside the level");
    // An offset 16 bytes below 2^32: adding a length to it in 32 bits can wrap to a small number,
    // so this must be refused even with the full level size.
    data.block->groups[1].collision = qel::Ref32<LevelTerrainCollision>::FromOffset(0xFFFFFFF0u);
    EXPECT_FALSE(LevelRecord_Check(&data.block->level, size, &why));
}

}  // namespace
