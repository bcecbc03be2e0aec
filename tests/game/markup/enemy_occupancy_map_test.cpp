// The occupancy map: keys sort by unit (unit 0 last), units add and remove
// their level points, instance records take boxes, values follow the saved
// list into and out of the first profile record, and bad level data or a full
// table never writes past the tables.
#include "game/markup/enemy_occupancy_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "../../instance/instance_test_support.h"
#include "core/memory/allocator.h"
#include "data/save/profile_record.h"
#include "data/save/save_buffer.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "instance/record/instance.h"
#include "physics/multibody_system.h"
#include "physics/sweep_and_prune.h"
#include "support/collision_mesh_fixture.h"

using instance_test::ArenaZeroed;

namespace {

// Filled by position in the tests: place, the three values a to c, flags, radius, kind, filter
// words. Whatever a test leaves off stays zero.
struct PointSpec {
    float x, y, z;
    float a = 0.0f, b = 0.0f, c = 0.0f;
    uint32_t flags = 0;
    float radius = 0.0f;
    int32_t kind = 0;
    int32_t words[2] = {0, 0};
};

// A unit whose level data (one block, so the span checks see all of it)
// carries the given occupancy groups; each group is placed at (gx, 0, 0).
struct OccupancyUnit {
    StreamUnit unit;
    uint8_t* data = nullptr;
    LevelMarkerBlock* block = nullptr;
    LevelOccupancyGroup* groups = nullptr;

    OccupancyUnit(int32_t unitId, const std::vector<std::vector<PointSpec>>& spec, float gx = 0.0f) {
        size_t points = 0;
        for (const auto& g : spec) points += g.size();
        // The level record's size is rounded up to the next multiple of 16, so a size of 100 would
        // become 112, and the marker block starts there. The groups follow it, then the points of
        // all groups in one run.
        const size_t levelBytes = (sizeof(LevelRecord) + 15) & ~size_t{15};
        const size_t groupsAt = levelBytes + sizeof(LevelMarkerBlock);
        const size_t pointsAt = groupsAt + sizeof(LevelOccupancyGroup) * spec.size();
        const size_t total = pointsAt + sizeof(LevelOccupancyPoint) * points;
        data = static_cast<uint8_t*>(ArenaZeroed(total));
        auto* level = reinterpret_cast<LevelRecord*>(data);
        block = reinterpret_cast<LevelMarkerBlock*>(data + levelBytes);
        groups = reinterpret_cast<LevelOccupancyGroup*>(data + groupsAt);
        // This cursor is never reset between groups. With groups of two and one points, the second
        // group's reference is taken at the third point of the run.
        auto* point = reinterpret_cast<LevelOccupancyPoint*>(data + pointsAt);
        level->markerBlock = qel::Ref32<LevelMarkerBlock>(block);
        block->occupancyCount = static_cast<uint32_t>(spec.size());
        block->occupancyGroups = qel::Ref32<uint8_t>(reinterpret_cast<uint8_t*>(groups));
        for (size_t g = 0; g < spec.size(); ++g) {
            Identity(groups[g].matrix);
            // Elements 12 to 14 of a matrix hold its translation. The group is moved along x
            // alone, the points below on all three axes.
            groups[g].matrix[12] = gx;
            groups[g].pointCount = static_cast<uint32_t>(spec[g].size());
            groups[g].points = qel::Ref32<uint8_t>(reinterpret_cast<uint8_t*>(point));
            for (const PointSpec& p : spec[g]) {
                Identity(point->matrix);
                point->matrix[12] = p.x;
                point->matrix[13] = p.y;
                point->matrix[14] = p.z;
                point->values[0] = p.a;
                point->values[1] = p.b;
                point->values[2] = p.c;
                point->flags = p.flags;
                point->radius = p.radius;
                point->tacticalKind = p.kind;
                point->tacticWords[0] = p.words[0];
                point->tacticWords[1] = p.words[1];
                ++point;
            }
        }
        unit.unitId = unitId;
        unit.level = level;
        // The size covers the whole allocation, so every reference written above lies within it.
        // Tests that want bad data change a count or a reference after construction and leave this
        // size as it is.
        unit.levelSize = static_cast<uint32_t>(total);
        std::snprintf(unit.name, sizeof unit.name, "unit%d", unitId);
    }
    // The unit's level pointer, block and groups all point into this one allocation and end with
    // it.
    ~OccupancyUnit() { qel::GetDefaultAllocator()->Free(data); }
    static void Identity(float* m) {
        // Indices 0, 5, 10 and 15 are the diagonal of a 4 by 4 matrix.
        for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }
};

std::vector<PointSpec> Points(int n, float step = 10.0f) {
    std::vector<PointSpec> out;
    // Points(3) gives x = 0, 10 and 20, with all values, flags and radii zero.
    for (int i = 0; i < n; ++i) out.push_back(PointSpec{step * static_cast<float>(i), 0.0f, 0.0f});
    return out;
}

class OccupancyMap : public ::testing::Test {
protected:
    // The multibody system is reached through a global accessor and not owned by the fixture, so
    // it is reset to keep one test's meshes from the next.
    void TearDown() override { GetMultibodySystem().Reset(); }
    // Every box's user value is its record's index.
    void ExpectNumbered() {
        // An insertion or removal shifts the records behind it, which makes their boxes' numbers
        // stale until they are renumbered. Records without a box are passed over.
        for (int32_t i = 0; i < map.Count(); ++i) {
            if (map.RecordAt(i).box != nullptr) {
                EXPECT_EQ(map.RecordAt(i).box->userValue, static_cast<uintptr_t>(i)) << i;
            }
        }
    }
    EnemyOccupancyMap map;
};

}  // namespace

TEST_F(OccupancyMap, FindInsertPositionIsAnUpperBound) {
    // The result is the index of the first key greater than the probe, comparing lo first and then
    // hi. {16, 1} falls between {16, 0} and {16, 2} and gives 1, while {16, 2} equals the key at 1
    // and gives 2. The lo words must compare unsigned: as a signed number 0x80000001 would be
    // negative and sort first.
    const OccupancyKey keys[] = {{16, 0}, {16, 2}, {32, 1}, {0x80000001u, 0}};
    struct Case {
        OccupancyKey probe;
        int32_t count;
        int32_t expected;
    };
    for (const Case& c : {Case{{16, 0}, 0, 0}, Case{{1, 0}, 4, 0}, Case{{16, 0}, 4, 1}, Case{{16, 1}, 4, 1},
                          Case{{16, 2}, 4, 2}, Case{{32, 0}, 4, 2}, Case{{0x80000000u, 0}, 4, 3},
                          Case{{0x80000001u, 0}, 4, 4}, Case{{0xFFFFFFFFu, 9}, 4, 4}}) {
        EXPECT_EQ(EnemyOccupancyMap::FindInsertPosition(keys, c.probe, c.count), c.expected)
            << c.probe.lo << "/" << c.probe.hi;
    }
}

TEST_F(OccupancyMap, UnitZeroSortsAfterEveryOtherUnit) {
    // Unit 0 is added first on purpose, so the order checked below comes from the keys and not
    // from the order of the calls.
    OccupancyUnit zero(0, {Points(2)});
    OccupancyUnit five(5, {Points(1)});
    OccupancyUnit two(2, {Points(1)});
    map.AddUnitRecords(&zero.unit);
    map.AddUnitRecords(&five.unit);
    map.AddUnitRecords(&two.unit);
    ASSERT_EQ(map.Count(), 4);
    const int32_t units[] = {2, 5, 0, 0};
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(OccupancyKeyUnit(map.KeyAt(i)), units[i]) << i;
    // Unit 0 carries the top bit in place of a unit number, with the kind 1 in the low four bits.
    // Unit 2 gives 33 and unit 5 gives 81, both far below it.
    EXPECT_EQ(map.KeyAt(2).lo, 0x80000001u);
    EXPECT_EQ(map.KeyAt(3).hi, 1u);
    EXPECT_EQ(map.KeyAt(0).lo, (2u << 4) | 1u);
    // Adding a unit leaves the box numbers for later. They can be trusted once RenumberIfPending
    // has run.
    EXPECT_TRUE(map.RenumberPending());
    map.RenumberIfPending();
    EXPECT_FALSE(map.RenumberPending());
    ExpectNumbered();
}

TEST_F(OccupancyMap, UnitPointsArePlacedWithValuesAndKeys) {
    OccupancyUnit unit(3, {{PointSpec{1, 2, 3, -100.0f, -3.0f, 2.5f, 0x3}}, {PointSpec{5, 0, 0, 7.0f, 0, -1.0f}}},
                       100.0f);
    EXPECT_TRUE(map.AddUnitRecords(&unit.unit));
    ASSERT_EQ(map.Count(), 2);
    const OccupancyRecord& first = map.RecordAt(0);
    // All three values are stored without their sign: -100 becomes 100 and is then cut to 85, -3
    // becomes 3, and the second point's -1 becomes 1.
    EXPECT_EQ(first.values[0], 85.0f) << "|a| is capped at 85";
    EXPECT_EQ(first.values[1], 3.0f);
    EXPECT_EQ(first.values[2], 2.5f);
    EXPECT_EQ(first.levelFlag, 1u);
    EXPECT_EQ(first.navCount, 8);
    ASSERT_NE(first.box, nullptr);
    // The point's placement within its group, then the group's.
    EXPECT_FLOAT_EQ(first.box->min.x, 100.0f);
    // The box reaches 1 to each side of the placed point (101, 2, 3): min x is 101 - 1, max y is 2
    // + 1 and min z is 3 - 1.
    EXPECT_FLOAT_EQ(first.box->max.y, 3.0f);
    EXPECT_FLOAT_EQ(first.box->min.z, 2.0f);
    EXPECT_EQ(map.KeyAt(1).hi, 1u) << "point ids run through every group";
    EXPECT_EQ(map.RecordAt(1).values[2], 1.0f);
}

TEST_F(OccupancyMap, TacticalPointsKeepTheirRadiusKindAndFilterWords) {
    OccupancyUnit unit(3, {{PointSpec{0, 0, 0, 40.0f, 100.0f, 200.0f, 0, 75.0f, 1, {4, -1}},
                            PointSpec{9, 0, 0, 40.0f, 100.0f, 200.0f, 0, -5.0f, 2, {-1, 6}}}});
    EXPECT_TRUE(map.AddUnitRecords(&unit.unit));
    ASSERT_EQ(map.Count(), 2);
    EXPECT_EQ(map.RecordAt(0).radius, 75.0f);
    EXPECT_EQ(map.RecordAt(0).tacticalKind, 1);
    EXPECT_EQ(map.RecordAt(0).tacticWords[0], 4);
    EXPECT_EQ(map.RecordAt(1).radius, 0.0f) << "a negative radius covers nothing";
    EXPECT_EQ(map.RecordAt(1).tacticWords[1], 6);
    // The result is an index into the table, found from unit and point id. The unit has points 0
    // and 1, so asking for 2 gives -1.
    EXPECT_EQ(map.FindLevelRecord(3, 1), 1);
    EXPECT_EQ(map.FindLevelRecord(3, 2), -1);
    // Pairs go in out of order and one of them twice. Both 7 and 2 are blocked with 3, which must
    // not make 7 and 2 a blocked pair of their own.
    map.BlockPair(7, 3);
    map.BlockPair(2, 3);
    map.BlockPair(7, 3);
    EXPECT_TRUE(map.IsPairBlocked(2, 3));
    EXPECT_TRUE(map.IsPairBlocked(7, 3));
    EXPECT_FALSE(map.IsPairBlocked(7, 2));
}

TEST_F(OccupancyMap, EmptyGroupsOnlyMarkTheRenumbering) {
    // With no points at all, each group's points reference sits at the very end of the level data.
    // A count of zero there is still accepted.
    OccupancyUnit empty(4, {{}, {}});
    EXPECT_TRUE(map.AddUnitRecords(&empty.unit));
    EXPECT_EQ(map.Count(), 0);
    EXPECT_TRUE(map.RenumberPending());
}

TEST_F(OccupancyMap, RemovalRenumbersTheRest) {
    OccupancyUnit a(1, {Points(3)});
    OccupancyUnit b(2, {Points(2)});
    OccupancyUnit c(3, {Points(2)});
    for (OccupancyUnit* u : {&a, &b, &c}) map.AddUnitRecords(&u->unit);
    Instance volume;
    volume.birthUnitID = 2;
    volume.streamUnitID = 3;   // moved away: still keyed by the unit it was born in
    volume.serial = 77;
    // Three, two and two level points and this volume make eight records. The volume is keyed
    // under unit 2, so removing that unit takes three of them and leaves five.
    ASSERT_TRUE(map.AddInstanceRecordFor(&volume, qel::Vector3(0, 0, 0), qel::Vector3(1, 1, 1)));
    ASSERT_EQ(map.Count(), 8);
    map.RemoveUnitRecords(2);
    ASSERT_EQ(map.Count(), 5) << "both kinds of the unit go";
    for (int32_t i = 0; i < map.Count(); ++i) EXPECT_NE(OccupancyKeyUnit(map.KeyAt(i)), 2);
    // RenumberIfPending is not called here, so the removal itself has to leave every remaining box
    // with its new index.
    ExpectNumbered();
    // The boxes of removed records must leave the broad phase as well, or it would go on reporting
    // indices that now belong to other records.
    EXPECT_EQ(map.BroadPhase()->BoxCount(), 5);
}

TEST_F(OccupancyMap, PointsPastTheCapacityAreLeftOut) {
    // Two units of 600 points ask for 1,200 places out of 1,000. The first takes 600 and the
    // second gets the 400 left, with point ids 0 to 399.
    OccupancyUnit big(1, {Points(600, 1.0f)});
    OccupancyUnit more(2, {Points(600, 1.0f)});
    map.AddUnitRecords(&big.unit);
    map.AddUnitRecords(&more.unit);
    ASSERT_EQ(map.Count(), EnemyOccupancyMap::kCapacity);
    EXPECT_EQ(map.KeyAt(EnemyOccupancyMap::kCapacity - 1).hi, 399u) << "the first points that fit, in order";
    EXPECT_FALSE(map.AddInstanceRecord(qel::Vector3(), qel::Vector3(1, 1, 1), 0x12, 1, nullptr, 0, 0))
        << "the 1,001st record is refused";
    map.RemoveUnitRecords(1);
    // Room made by a removal is not filled by the points left out earlier: unit 2 keeps the 400 it
    // had.
    EXPECT_EQ(map.Count(), 400);
    ExpectNumbered();
}

TEST_F(OccupancyMap, GroupsOrPointsOutsideTheUnitAddNothing) {
    OccupancyUnit pointsOut(1, {Points(2)});
    // Three ways for a count or reference to leave the level data: too many points in a group, too
    // many groups in the block, and a points reference just past the end with its count still 2.
    pointsOut.groups[0].pointCount = 1000000;
    OccupancyUnit groupsOut(2, {Points(2)});
    groupsOut.block->occupancyCount = 0x7FFFFFFF;
    OccupancyUnit pointerOut(3, {Points(2)});
    pointerOut.groups[0].points = qel::Ref32<uint8_t>(pointerOut.data + pointerOut.unit.levelSize);
    for (OccupancyUnit* u : {&pointsOut, &groupsOut, &pointerOut}) {
        // The call returns true even for these units, so its result does not tell whether records
        // were added. The count does.
        EXPECT_TRUE(map.AddUnitRecords(&u->unit));
        EXPECT_EQ(map.Count(), 0) << u->unit.name;
    }
}

TEST_F(OccupancyMap, TouchingSphereIsCollectedAndTheTableStaysSorted) {
    const qel::Vector3 min(0, 0, 0), max(10, 10, 10);
    struct Case {
        uint32_t id;
        qel::Vector3 centre;
        float radius;
        bool touches;
    };
    // The overlap is judged axis by axis. The sphere at 12 with radius 2 just reaches x = 10,
    // while the one at 12.5 stops at 10.5. The one at (-3, -3, -3) counts as touching because -3 +
    // 3 reaches 0 on each axis, though the nearest corner is about 5.2 away.
    const Case cases[] = {{9, qel::Vector3(12, 5, 5), 2.0f, true},   // touches the x = 10 face
                          {3, qel::Vector3(5, 5, 5), 1.0f, true},
                          {4, qel::Vector3(12.5f, 5, 5), 2.0f, false},
                          {1, qel::Vector3(-3, -3, -3), 3.0f, true}};
    for (const Case& c : cases) {
        OccupantSphere sphere{c.centre, c.radius, {}};
        EXPECT_EQ(SphereOverlapsBox(min, max, sphere), c.touches) << c.id;
        ASSERT_TRUE(map.Add(c.centre, c.radius, c.id));
    }
    ASSERT_TRUE(map.Add(qel::Vector3(5, 5, 5), 1.0f, 3)) << "an equal key is kept after the first";
    EXPECT_EQ(map.OccupantCount(), 5);
    OccupancyRecord record;
    map.CollectOccupants(min, max, record);
    // Five discs are in the table. Key 4 misses the box and the second 3 is not listed again,
    // which leaves three. They come out in key order, not in the order 9, 3, 1 they were added.
    ASSERT_EQ(record.occupantCount, 3);
    EXPECT_EQ(record.occupants[0], 1u);
    EXPECT_EQ(record.occupants[1], 3u);
    EXPECT_EQ(record.occupants[2], 9u);
}

TEST_F(OccupancyMap, RayMaskSeesWallsOnlyAboveAFloor) {
    // A level mesh: a floor at z = 0 over x >= -5 (a hole beyond), and a wall
    // at x = 100 facing the origin.
    testsupport::TestMesh level;
    level.AddQuad(-5.0f, -2000.0f, 2000.0f, 2000.0f, 0.0f);
    const float y0 = -2000.0f, y1 = 2000.0f, z0 = -1000.0f, z1 = 2000.0f;
    // The two triangles form one rectangle, and their vertex order turns both normals towards
    // negative x, the side the rays come from.
    level.AddTriangle({100.0f, y0, z0}, {100.0f, y0, z1}, {100.0f, y1, z0});
    level.AddTriangle({100.0f, y1, z0}, {100.0f, y0, z1}, {100.0f, y1, z1});
    level.BuildTree(2);
    const CollisionMesh* mesh = &level.Finish();
    GetMultibodySystem().SetMeshGroup(0, &mesh, 1);
    // From x = 0 the wall at 100 lies within 640 of every ray with a positive x
    // part: directions 0-7 and 25-31 (k = 8 and 24 run parallel to it).
    uint32_t expected = 0;
    // The 32 directions are 11.25 degrees apart. At k = 7 a ray of length 640 gets about 125 along
    // x and reaches the wall at 100, and k = 25 mirrors it. The expected mask has 15 bits set.
    for (int k = 0; k < 32; ++k) {
        const double c = std::cos(k * 11.25 * 3.14159265358979 / 180.0) * 640.0;
        if (c >= 100.0) expected |= 1u << k;
    }
    EXPECT_EQ(map.ComputeRayMask(qel::Vector3(0, 0, 50)), expected);
    // From x = -10 the wall is 110 away and still within reach of the same rays, so the missing
    // floor alone must bring the mask to zero.
    EXPECT_EQ(map.ComputeRayMask(qel::Vector3(-10, 0, 50)), 0u) << "over a hole the walls do not count";
    // The wall goes up to 2000, so the rays would meet it at this height too. The floor, 500
    // below, is what is too far.
    EXPECT_EQ(map.ComputeRayMask(qel::Vector3(0, 0, 500)), 0u) << "no floor within 300 below";
    // The mesh belongs to a local object of this test, so the group must be cleared before that
    // object goes.
    GetMultibodySystem().ClearMeshGroup(0);
}

TEST_F(OccupancyMap, SavedValuesApplyNowAndWhenTheUnitLoads) {
    OccupancyUnit unit(6, {Points(3)});
    map.AddUnitRecords(&unit.unit);
    map.SetRecordValues(6, 1, 0.0f, 0.0f, 0.0f);
    // The second call for the same point wins on the record, yet both calls stay in the saved
    // list.
    map.SetRecordValues(6, 1, 4.0f, 5.0f, 6.0f);
    map.SetRecordValues(8, 0, 7.0f, 8.0f, 9.0f);   // not loaded yet
    map.SetRecordValues(6, -1, 1.0f, 1.0f, 1.0f);  // recorded only
    EXPECT_EQ(map.SavedValues().Count(), 4) << "duplicates are kept";
    EXPECT_EQ(map.RecordAt(1).values[1], 5.0f);
    OccupancyUnit later(8, {Points(1)});
    // The entry for unit 8 has waited in the saved list and is applied as the unit's records are
    // added. Unit 8 sorts after unit 6, so its point is the last record.
    map.AddUnitRecords(&later.unit);
    const int32_t last = map.Count() - 1;
    EXPECT_EQ(OccupancyKeyUnit(map.KeyAt(last)), 8);
    EXPECT_EQ(map.RecordAt(last).values[2], 9.0f);
}

TEST_F(OccupancyMap, SavingWritesOnlyItsOwnBytesOfTheProfile) {
    uint8_t* profile = SAVE_GetFirstLiveProfile();
    ASSERT_NE(profile, nullptr);
    // The live profile outlives this test, so its bytes are copied here for comparison and put
    // back at the end.
    std::vector<uint8_t> before(profile, profile + kProfileRecordSize);
    map.SetRecordValues(12, 1, 0, 0, 0);
    map.SetRecordValues(12, 1, 0, 0, 0);
    map.SaveValues();
    // The count is stored at 22036 and the pairs of unit and point id follow from 22040, eight
    // bytes each. The second pair thus starts at 22048. The three values are not part of a pair.
    EXPECT_EQ(ProfileLoadU32(profile, 22036), 2u) << "both entries are saved";
    EXPECT_EQ(ProfileLoadU32(profile, 22040), 12u);
    EXPECT_EQ(ProfileLoadU32(profile, 22044), 1u);
    EXPECT_EQ(ProfileLoadU32(profile, 22048), 12u);
    for (uint32_t i = 0; i < kProfileRecordSize; ++i) {
        // The skipped range is the count and room for 500 pairs: 4 + 500 * 8 = 4,004 bytes, ending
        // at 26040.
        if (i >= 22036 && i < 26040) continue;
        ASSERT_EQ(profile[i], before[i]) << "byte " << i;
    }
    std::memcpy(profile, before.data(), before.size());
}

TEST_F(OccupancyMap, RestoreClampsTheCountAndClearsTheMatchingValues) {
    uint8_t* profile = SAVE_GetFirstLiveProfile();
    std::vector<uint8_t> before(profile, profile + kProfileRecordSize);
    OccupancyUnit unit(6, {{PointSpec{0, 0, 0, 9.0f, 9.0f, 9.0f}}});
    map.AddUnitRecords(&unit.unit);
    ProfileStoreU32(profile, 22036, 0x7FFFFFFF);
    // All 500 pairs name unit 6 with point ids from 100 up, which the loaded unit does not have.
    // The first is then changed to point 0, the single pair that matches a record.
    for (uint32_t i = 0; i < 500; ++i) {
        ProfileStoreU32(profile, 22040 + 8 * i, 6);
        ProfileStoreU32(profile, 22044 + 8 * i, 100 + i);
    }
    ProfileStoreU32(profile, 22044, 0);
    map.RestoreValues();
    EXPECT_EQ(map.SavedValues().Count(), 500) << "never past the 500 pairs";
    // A pair holds no values, so restoring it sets the matching record's values to zero, here from
    // 9.
    EXPECT_EQ(map.RecordAt(0).values[0], 0.0f);
    ProfileStoreU32(profile, 22036, 0xFFFFFFFF);
    map.RestoreValues();
    // Read as a signed number the count is -1. The 500 entries of the restore before are gone too,
    // so a restore replaces the list and does not add to it.
    EXPECT_EQ(map.SavedValues().Count(), 0) << "a negative count restores nothing";
    std::memcpy(profile, before.data(), before.size());
}

// Unit ids of every width share the table: removing one unit takes all its
// records of both kinds and leaves each other unit's, whether the removed id
// fits the key's 27 unit bits, fills them, or runs past them (and so sets the
// bit that otherwise marks unit 0). Ids that differ only above bit 27 share
// one key and cannot be told apart; none are mixed here.
TEST_F(OccupancyMap, RemovalTakesOnlyTheUnitWhateverTheIdWidth) {
    struct Loaded {
        int32_t unitId;
        int points;
    };
    const Loaded loaded[] = {{1, 2},          {3, 1},          {0, 2},          {0x7FFFFFF, 3},
                             {0x8000003, 2},  {0x8000004, 1},  {0x7FFFFFFF, 2}};
    // The records of a unit as keyed: its lo word without the kind nibble.
    auto recordsOf = [&](int32_t unitId) {
        // Kind 0 leaves the low four bits clear, and the mask below clears them in the stored
        // keys. Unit 3 gives 0x30, which matches its level points and its volume alike.
        const uint32_t unitBits = OccupancyKeyLo(unitId, 0);
        int32_t n = 0;
        for (int32_t i = 0; i < map.Count(); ++i) n += (map.KeyAt(i).lo & ~0xFu) == unitBits ? 1 : 0;
        return n;
    };
    for (const int32_t removed : {1, 0, 0x7FFFFFF, 0x8000003, 0x8000004, 0x7FFFFFFF}) {
        SCOPED_TRACE(removed);
        // Each unit and volume has its own allocation, so the addresses handed to the map stay
        // good while the vectors grow.
        std::vector<std::unique_ptr<OccupancyUnit>> units;
        std::vector<std::unique_ptr<Instance>> volumes;
        int32_t total = 0;
        for (const Loaded& l : loaded) {
            units.push_back(std::make_unique<OccupancyUnit>(l.unitId, std::vector<std::vector<PointSpec>>{Points(l.points)}));
            map.AddUnitRecords(&units.back()->unit);
            volumes.push_back(std::make_unique<Instance>());
            volumes.back()->birthUnitID = l.unitId;
            volumes.back()->serial = 40;
            ASSERT_TRUE(map.AddInstanceRecordFor(volumes.back().get(), qel::Vector3(0, 0, 0), qel::Vector3(1, 1, 1)));
            // One volume is added per unit besides its points, so the seven units make 13 + 7 = 20
            // records.
            total += l.points + 1;
        }
        ASSERT_EQ(map.Count(), total);
        map.RenumberIfPending();
        map.RemoveUnitRecords(removed);
        for (const Loaded& l : loaded) {
            EXPECT_EQ(recordsOf(l.unitId), l.unitId == removed ? 0 : l.points + 1) << "unit " << l.unitId;
        }
        // The strict comparison also shows that no two of the remaining records share a key.
        for (int32_t i = 1; i < map.Count(); ++i) EXPECT_TRUE(map.KeyAt(i - 1) < map.KeyAt(i)) << "sorted at " << i;
        ExpectNumbered();
        EXPECT_EQ(map.BroadPhase()->BoxCount(), map.Count());
        // Empty the table for the next case.
        for (const Loaded& l : loaded) map.RemoveUnitRecords(l.unitId);
        ASSERT_EQ(map.Count(), 0);
    }
}

// Keyed discs: the table's limit, updates of keys it does not keep, a point's
// six occupants, each key once, and a move inside the removal margin.
TEST_F(OccupancyMap, KeyedDiscsJoinAndLeaveTheirPoints) {
    // Eight points of size 10 along x, 100 apart.
    for (uint32_t i = 0; i < 8; ++i) {
        const float x = 100.0f * static_cast<float>(i);
        // All eight keys share one lo word and differ in hi, so point i ends up as record i, which
        // the lambda below depends on.
        ASSERT_TRUE(map.AddInstanceRecord(qel::Vector3(x, 0, 0), qel::Vector3(x + 10, 10, 10),
                                          OccupancyKeyLo(5, kOccupancyKindInstance), i, nullptr, 0, 0));
    }
    map.RenumberIfPending();
    auto point = [&](uint32_t i) -> const OccupancyRecord& { return map.RecordAt(static_cast<int32_t>(i)); };
    // Seven discs over point 0: the first six join it.
    for (uint32_t key = 1; key <= 7; ++key) ASSERT_TRUE(map.Add(qel::Vector3(5, 5, 5), 20.0f, key));
    // Every one of the seven adds succeeds, because the table has room. It is the point that is
    // full, so the seventh disc goes unlisted there.
    EXPECT_EQ(point(0).occupantCount, 6);
    EXPECT_FALSE(map.Update(qel::Vector3(), 1.0f, 99)) << "a key the table does not keep";
    EXPECT_EQ(point(0).occupantCount, 6);
    // The same key twice: kept twice in the table, once on the point.
    map.Remove(1);
    ASSERT_TRUE(map.Add(qel::Vector3(105, 5, 5), 20.0f, 8));
    ASSERT_TRUE(map.Add(qel::Vector3(105, 5, 5), 20.0f, 8));
    EXPECT_EQ(point(1).occupantCount, 1);
    map.Remove(8);
    // The key is removed as often as it was added. After that the point must hold no trace of it.
    map.Remove(8);
    EXPECT_EQ(point(1).occupantCount, 0);
    // The table holds 100 discs.
    while (map.OccupantCount() < EnemyOccupancyMap::kOccupantCapacity)
        ASSERT_TRUE(map.Add(qel::Vector3(5000, 0, 0), 1.0f, 1000u + static_cast<uint32_t>(map.OccupantCount())));
    // The filler discs lie at x = 5000, far from every point, so this refusal comes from the
    // table's limit of 100 and not from a full point.
    EXPECT_FALSE(map.Add(qel::Vector3(5000, 0, 0), 1.0f, 77));
}

TEST_F(OccupancyMap, AMoveInsideTheMarginStillClearsEveryPointItHeld) {
    // The boxes cover x from 0 to 5, 30 to 35 and 60 to 65.
    for (uint32_t i = 0; i < 3; ++i) {
        const float x = 30.0f * static_cast<float>(i);
        ASSERT_TRUE(map.AddInstanceRecord(qel::Vector3(x, 0, 0), qel::Vector3(x + 5, 5, 5),
                                          OccupancyKeyLo(5, kOccupancyKindInstance), i, nullptr, 0, 0));
    }
    map.RenumberIfPending();
    ASSERT_TRUE(map.Add(qel::Vector3(0, 0, 0), 10.0f, 42));   // over point 0 only
    EXPECT_EQ(map.RecordAt(0).occupantCount, 1);
    EXPECT_EQ(map.RecordAt(1).occupantCount, 0);
    // The moved disc spans x from 10 to 30. It just touches point 1 and no longer reaches point 0,
    // so the key has to be cleared from points outside its new extent, or point 0 would go on
    // listing 42.
    ASSERT_TRUE(map.Update(qel::Vector3(20, 0, 0), 10.0f, 42));   // 20 on: off point 0, onto point 1
    EXPECT_EQ(map.RecordAt(0).occupantCount, 0);
    EXPECT_EQ(map.RecordAt(1).occupantCount, 1);
    EXPECT_EQ(map.RecordAt(2).occupantCount, 0);
}
