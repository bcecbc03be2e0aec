// A small tactical point store for the cover tests: a 40 x 40 floor of
// 100-unit squares round the origin, the occupancy map with points placed
// on it by hand (each facing a direction: its -y axis), an enemy at the
// origin facing -y with cover-and-flank data, crouch and idle records, and
// its target 2000 to the north, sensed and seen now.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "ai/behavior/enemy_tactical_points.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_fixture.h"
#include "core/math/matrix.h"
#include "data/stream/level_record.h"
#include "datagen/nav_image_writer.h"
#include "game/markup/enemy_occupancy_map.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "support/nav_kit_fixture.h"

namespace cover_test {

using qel::Vector3;

// Serves as both the unit number and the area of the test points: AddPoint stores them under it,
// and a query answers it as the point's area.
inline constexpr int32_t kUnit = 3;
inline constexpr AnimRef kDive{1, 7};

// The point id the store gives point `index` of the test unit.
inline int32_t PointId(uint32_t index) { return kUnit * kTacticalPointIdStride + static_cast<int32_t>(index); }

// Builds one component set whose scores are easy to work out by hand: distance from the enemy has
// weight 1 in both the flank and the cover search, so a point 600 away scores 600 until a test
// adds a penalty.
inline datagen::EnemyDataSpec CoverData() {
    datagen::EnemyDataSpec data;
    data.tacticalSearchRadius = 3000;
    datagen::EnemyComponentSetSpec set;
    datagen::EnemyComponentSetSpec::CoverFlank cover;
    EnemyCoverFlankComponent& c = cover.component;
    c.flank.enemyDistanceWeight = 1.0f;
    // Far above the distances on a 4000-unit floor, so the limit refuses nothing until a test
    // lowers it.
    c.flank.scoreLimit = 1.0e7f;
    c.flank.preferredTargetDistance = 1000;
    c.flank.closeRange = 500.0f;
    c.flank.closeAngle = 90;
    // The three delay ranges, 10 to 20, 30 to 40 and 50 to 60, do not overlap, so a drawn delay
    // tells which pair it came from.
    c.flank.secondDelayMax = 40;
    c.flank.secondDelayMin = 30;
    c.flank.firstDelayMax = 20;
    c.flank.firstDelayMin = 10;
    c.cover.enemyDistanceWeight = 1.0f;
    c.cover.scoreLimit = 1.0e7f;
    c.cover.maxExtraTargetDistance = 10000.0f;
    c.cover.maxCoverDistance = -1.0f;
    c.cover.maxAngleAtTarget = 180.0f;
    c.cover.maxAngleAtEnemy = 180.0f;
    c.cover.delayMax = 60;
    c.cover.delayMin = 50;
    c.flankStepDistance = -1;
    cover.flankMoveDef = EnemyMoveDef{};
    cover.coverMoveDef = EnemyMoveDef{};
    cover.coverMoveDef->arrivalDistance = 100;
    EnemyCoverData coverData{};
    coverData.coverPressure = 1000;
    coverData.crouchPressure = 750;
    coverData.maxSectorAngle = 180.0f;
    coverData.maxHeight = -1.0f;
    coverData.maxDepth = -1.0f;
    coverData.lowCoverHeight = 150.0f;
    coverData.standUpChance = 50;
    coverData.holdMin = 5;
    coverData.holdMax = 8;
    cover.coverData = coverData;
    EnemyAtCoverData atCover{};
    atCover.nearDistance = 400.0f;
    atCover.farDistance = 900.0f;
    atCover.shortDiveFrom = 200.0f;
    atCover.maxDiveFrom = 500.0f;
    atCover.coverClearance = 80.0f;
    atCover.crouchHoldMin = 3;
    atCover.crouchHoldMax = 5;
    atCover.secondMin = 2;
    atCover.secondMax = 4;
    // The eight sets share one animation, so whichever of them a dive picks has one to play. The
    // loop must run before the copy into cover.atCoverData, or the spec would keep the unfilled
    // sets.
    for (EnemyDiveAnimSet* s : {&atCover.diveToNearHigh, &atCover.diveToNearLow, &atCover.diveToFarHigh,
                                &atCover.diveToFarLow, &atCover.diveFromShortStanding, &atCover.diveFromShortCrouched,
                                &atCover.diveFromLongStanding, &atCover.diveFromLongCrouched})
        for (AnimRef& a : s->anims) a = kDive;
    cover.atCoverData = atCover;
    set.coverFlank = cover;
    EnemyPostureRecord posture{};
    posture.standToCrouch = AnimRef{1, 0};
    posture.crouchToStand = AnimRef{1, 0};
    posture.crouchHeight = 90.0f;
    set.posture = posture;
    data.sets = {set};
    return data;
}

// A level point at `at` whose -y axis faces `facing` (horizontal).
inline qel::Matrix4 Placed(const Vector3& at, const Vector3& facing) {
    // The second row is the negated facing, so the -y axis points along the facing, and the first
    // row is at right angles to it. North (0, 1, 0) gives the rows (-1, 0, 0) and (0, -1, 0), a
    // half turn about z. A facing with a z part would leave both rows shorter than 1.
    Vector3 f = facing;
    qel::Vector3Normalize(f);
    qel::Matrix4 m;
    std::memset(m.m, 0, sizeof m.m);
    m.m[0][0] = -f.y;
    m.m[0][1] = f.x;
    m.m[1][0] = -f.x;
    m.m[1][1] = -f.y;
    m.m[2][2] = 1.0f;
    m.m[3][0] = at.x;
    m.m[3][1] = at.y;
    m.m[3][2] = at.z;
    m.m[3][3] = 1.0f;
    return m;
}

// Tests fill it by position, as in PointSpec{45.0f, 120.0f, 210.0f, 70.0f, 1}, so the order of the
// fields must stay; those left out keep these defaults.
struct PointSpec {
    float sector = 60.0f;
    float depth = 100.0f;
    float height = 200.0f;
    float radius = 60.0f;
    int32_t kind = 0;
};

class CoverTest : public ::testing::Test {
protected:
    // The inner parentheses make the comma an operator: the pool is initialised first, then object
    // is passed on, so the pool is ready before the enemy's instance is made.
    CoverTest() : object(CoverData()), enemy((INSTANCE_InitPool(), object)) {
        kit.Add(datagen::NavGridGraph(-2000.0f, -2000.0f, 40, 40, 100.0f));
        EnemyOccupancyMap::Set(&map);
        saved = g_enemyTime;
        g_enemyTime = GameTime{0, 5000};
        block().selector.current = object.Set(0);
        enemy.instance->position = Vector3(0.0f, 0.0f, 0.0f);
        target = INSTANCE_Alloc();
        target->position = Vector3(0.0f, 2000.0f, 0.0f);
        EnemySense& sense = block().senses.records[0];
        // Reset comes first so that nothing it writes can replace the values set below.
        sense.Reset(target);
        sense.flags = kSenseDetected | kSenseDetectedNow;
        sense.lastSeenTime = g_enemyTime;
        sense.holdTime = 300.0f;
        sense.targetPosition = target->position;
        block().targeting.current.Init(enemy.instance);
        block().targeting.current.type = EnemyTarget::kSensed;
        block().targeting.current.sense.Set(&sense);
    }
    ~CoverTest() override {
        // The target refers to this sense record, so it lets go before the record is reset.
        block().targeting.current.Reset();
        block().senses.records[0].Reset(nullptr);
        // The map is a member and dies after this body, so the global pointer to it is cleared
        // here.
        EnemyOccupancyMap::Set(nullptr);
        g_enemyTime = saved;
    }
    EnemyDataBlock& block() { return *enemy.block; }
    Instance* self() { return enemy.instance; }
    EnemySense& sense() { return block().senses.records[0]; }
    // Point `index` of the unit at `at`, facing `facing`.
    void AddPoint(uint32_t index, const Vector3& at, const Vector3& facing, const PointSpec& spec = {}) {
        LevelOccupancyPoint p{};
        p.radius = spec.radius;
        p.values[0] = spec.sector;
        p.values[1] = spec.depth;
        p.values[2] = spec.height;
        p.tacticalKind = spec.kind;
        p.tacticWords[0] = 0;
        p.tacticWords[1] = -1;
        // On failure ASSERT_TRUE leaves only this helper; the calling test runs on with the
        // failure recorded.
        ASSERT_TRUE(map.AddLevelPoint(kUnit, index, Placed(at, facing), p));
    }
    // A point shielding the enemy from the target to the north.
    void AddCover(uint32_t index, const Vector3& at, const PointSpec& spec = {}) {
        AddPoint(index, at, Vector3(0.0f, 1.0f, 0.0f), spec);
    }

    navtest::Kit kit;
    EnemyOccupancyMap map;
    // Must stay declared before enemy, which is built from it and destroyed before it.
    EnemyTestObject object;
    EnemyTestInstance enemy;
    Instance* target = nullptr;
    GameTime saved{};
};

}  // namespace cover_test
