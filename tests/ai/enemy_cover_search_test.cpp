// The tactical point store as the enemies query it, the cover geometry and
// the scored searches, on a few points round a wall between the enemy (at
// the origin) and its target (2000 to the north).
#include <gtest/gtest.h>

#include <vector>

#include "ai/behavior/enemy_attack_origin.h"
#include "ai/behavior/enemy_behavior_helpers.h"
#include "ai/behavior/enemy_behavior_search.h"
#include "ai/behavior/enemy_cover_spot.h"
#include "ai/behavior/enemy_tactical_search.h"
#include "ai/enemy_cover_fixture.h"
#include "ai/enemy_object_check.h"

namespace {

using namespace cover_test;

const Vector3 kNorth(0.0f, 1.0f, 0.0f);
const Vector3 kSouth(0.0f, -1.0f, 0.0f);

// Makes each query anew from the enemy's own component, so a test that changes a field through
// Component() and then asks again searches with the changed value. An excluded id or area of -1
// excludes nothing, and side 3 flanks straight along the way to the target.
class CoverSearchTest : public CoverTest {
protected:
    CoverQuery CoverAgainstTarget(int32_t excludedId = -1, int32_t excludedArea = -1) {
        CoverQuery q;
        q.Init(self(), target->position, &Component()->cover, excludedId, excludedArea);
        return q;
    }
    FlankQuery FlankAgainstTarget(int32_t side = 3) {
        FlankQuery q;
        q.Init(self(), target->position, side, &Component()->flank, -1, -1);
        return q;
    }
    // The cast lets tests write into the object's data in place. The object belongs to the
    // fixture, which is built again for each test, so a change does not reach the next one.
    EnemyCoverFlankComponent* Component() {
        return const_cast<EnemyCoverFlankComponent*>(GetCoverFlankComponent(self()));
    }
};

// Each field of the spec differs from its default, so a value that was not carried from the level
// point through the map into the answer shows up.
TEST_F(CoverSearchTest, TheStoreAnswersThePointsRoundTheEnemyWithTheirCoverAndIds) {
    AddCover(4, Vector3(0.0f, 600.0f, 0.0f), PointSpec{45.0f, 120.0f, 210.0f, 70.0f, 1});
    AddCover(5, Vector3(2500.0f, 0.0f, 0.0f));   // beyond the radius asked
    TacticalPoint points[4];
    ASSERT_EQ(QueryTacticalPoints(self(), points, 4, 1000.0f, false), 1);
    EXPECT_EQ(points[0].pointId, PointId(4));
    EXPECT_EQ(points[0].area, kUnit);
    EXPECT_TRUE(points[0].areaRef.IsValid());
    EXPECT_EQ(points[0].kind, 1);
    EXPECT_FLOAT_EQ(points[0].sectorAngle, 45.0f);
    EXPECT_FLOAT_EQ(points[0].depth, 120.0f);
    EXPECT_FLOAT_EQ(points[0].height, 210.0f);
    EXPECT_FLOAT_EQ(points[0].radius, 70.0f);
    EXPECT_NEAR(points[0].position.y, 600.0f, 1e-3f);
    TacticalPoint one;
    // Lookup by id is not bound by a search radius: point 5, 2500 away, is found here though the
    // query above left it out, while id 6 was never added.
    EXPECT_TRUE(GetTacticalPoint(self(), one, PointId(5), 0));
    EXPECT_FALSE(GetTacticalPoint(self(), one, PointId(6), 0));
    // The half width is the tangent of half the sector times the depth: tan(22.5 degrees) * 120 =
    // 49.7. An unknown id gives 0.
    EXPECT_NEAR(CoverHalfWidthAt(self(), PointId(4)), std::tan(22.5f * 0.0174532924f) * 120.0f, 1e-3f);
    EXPECT_EQ(CoverHalfWidthAt(self(), PointId(6)), 0.0f);
}

// The other enemy claims by position, not by id, so its place must match the point's. The claim
// hides the point from everyone but the claimer until it is released.
TEST_F(CoverSearchTest, APointAnotherEnemyClaimedIsOnlyGivenWithTheOccupiedOnesAndWithoutItsId) {
    AddCover(0, Vector3(0.0f, 600.0f, 0.0f));
    EnemyTestInstance other(object);
    ClaimPoint(other.instance, Vector3(0.0f, 600.0f, 0.0f));
    TacticalPoint points[2];
    EXPECT_EQ(QueryTacticalPoints(self(), points, 2, 1000.0f, false), 0);
    ASSERT_EQ(QueryTacticalPoints(self(), points, 2, 1000.0f, true), 1);
    EXPECT_EQ(points[0].pointId, -1);
    EXPECT_EQ(points[0].area, -1);
    // Its own claim never keeps the claimer from its point.
    TacticalPoint own[2];
    EXPECT_EQ(QueryTacticalPoints(other.instance, own, 2, 1000.0f, false), 1);
    ReleaseClaims(other.instance);
    EXPECT_EQ(QueryTacticalPoints(self(), points, 2, 1000.0f, false), 1);
    // A claimer can hold a second entry in the map under its serial plus kSecondKey; releasing
    // must leave none there either.
    EXPECT_EQ(map.FindOccupant(other.instance->serial + EnemyPositionTracker::kSecondKey), -1);
}

// The 220 points run from x = -1100 to 1090 at y = 600, the farthest about 1253 away, so all lie
// within the radius of 3000 and only the room offered can limit the count.
TEST_F(CoverSearchTest, AStoreWithMorePointsNeverWritesPastTheCallersRecords) {
    for (uint32_t i = 0; i < 220; ++i) AddCover(i, Vector3(-1100.0f + 10.0f * static_cast<float>(i), 600.0f, 0.0f));
    std::vector<TacticalPoint> room(6);
    // The sixth record is not offered to the query; its marked id shows whether anything was
    // written past the fifth.
    room[5].pointId = 12345;
    EXPECT_EQ(QueryTacticalPoints(self(), room.data(), 5, 3000.0f, false), 5);
    EXPECT_EQ(room[5].pointId, 12345);
    std::vector<TacticalPoint> all(kTacticalQueryMax);
    // Asking for 1000 records is cut to kTacticalQueryMax, which is why a buffer of that size is
    // enough here.
    EXPECT_EQ(QueryTacticalPoints(self(), all.data(), 1000, 3000.0f, false), kTacticalQueryMax);
}

// The point stands at y = 600 with a depth of 100, so a threat must be more than 732.1 away: the
// one at 1300 is only 700 off, the one at 2000 is 1400 off.
TEST_F(CoverSearchTest, APointShieldsOnlyFromAThreatBeyondItsDepthInsideItsSectorAndBelowItsCover) {
    struct Case {
        Vector3 facing;
        Vector3 threat;
        float sector;
        float height;
        bool shields;
        const char* what;
    };
    // The threat at (1600, 1400) is 1600 across and 800 ahead of the point, 63.4 degrees off its
    // facing. A sector of 75 takes it and one of 45 does not, so the value bounds the angle off
    // the facing, not the whole opening. In the last case the cover is 80 high against the posture
    // record's crouch height of 90.
    const Case cases[] = {
        {kNorth, Vector3(0, 2000, 0), 60.0f, 200.0f, true, "straight ahead"},
        {kSouth, Vector3(0, 2000, 0), 60.0f, 200.0f, false, "behind the point"},
        {kNorth, Vector3(0, 1300, 0), 60.0f, 200.0f, false, "within depth + 632.1"},
        {kNorth, Vector3(1600, 1400, 0), 45.0f, 200.0f, false, "outside the sector"},
        {kNorth, Vector3(1600, 1400, 0), 75.0f, 200.0f, true, "inside a wider sector"},
        {kNorth, Vector3(0, 2000, 900), 60.0f, 200.0f, false, "high above the cover's line"},
        {kNorth, Vector3(0, 2000, 0), 60.0f, 80.0f, false, "lower than the crouch height"},
    };
    // Earlier points stay in the map at the same place, so each case needs an index of its own and
    // is looked up by its id.
    uint32_t index = 0;
    for (const Case& c : cases) {
        AddPoint(index, Vector3(0.0f, 600.0f, 0.0f), c.facing, PointSpec{c.sector, 100.0f, c.height});
        TacticalPoint point;
        ASSERT_TRUE(GetTacticalPoint(self(), point, PointId(index), 0));
        EXPECT_EQ(PointShieldsFrom(self(), point, c.threat), c.shields) << c.what;
        ++index;
    }
}

TEST_F(CoverSearchTest, ShelterBandsConesAndTheSpotBox) {
    const Vector3 spot(0.0f, 0.0f, 0.0f);
    // The target in front along +y, its lateral offset against the band
    // [-50, 50] and the 45-degree cone beyond it.
    EXPECT_TRUE(CoverShieldsFrom(Vector3(-20, 1000, 0), spot, kNorth, 50.0f, -50.0f, 0.7853982f));
    // From the band's edge at -50 this target is 850 across for 1000 ahead, 40.4 degrees and
    // inside the cone. At -1100 it is 1050 across, 46.4 degrees and outside.
    EXPECT_TRUE(CoverShieldsFrom(Vector3(-900, 1000, 0), spot, kNorth, 50.0f, -50.0f, 0.7853982f));
    EXPECT_FALSE(CoverShieldsFrom(Vector3(-1100, 1000, 0), spot, kNorth, 50.0f, -50.0f, 0.7853982f));
    EXPECT_TRUE(CoverShieldsFrom(Vector3(900, 1000, 0), spot, kNorth, 50.0f, -50.0f, 0.7853982f));
    EXPECT_FALSE(CoverShieldsFrom(Vector3(0, -1000, 0), spot, kNorth, 50.0f, -50.0f, 0.7853982f)) << "behind";
    // The box reaches back from the spot, against its facing, by the depth of 80, and 40 to the
    // side. Both edges lie outside it, as the next two checks show.
    EXPECT_TRUE(IsWithinSpotBox(Vector3(10, -70, 0), spot, kNorth, 80.0f, 40.0f));
    EXPECT_FALSE(IsWithinSpotBox(Vector3(10, -80, 0), spot, kNorth, 80.0f, 40.0f)) << "the depth is strict";
    EXPECT_FALSE(IsWithinSpotBox(Vector3(40, 0, 0), spot, kNorth, 80.0f, 40.0f)) << "the half width is strict";
    float angle = 0.0f;
    // Only x and y count. A vector straight up has no horizontal direction, so the call fails; (0,
    // 3, 0) and (0, -2, 9) lose their z and are opposite, which gives pi.
    EXPECT_FALSE(HorizontalAngleBetween(Vector3(0, 0, 5), kNorth, angle));
    ASSERT_TRUE(HorizontalAngleBetween(Vector3(0, 3, 0), Vector3(0, -2, 9), angle));
    EXPECT_FLOAT_EQ(angle, 3.1415927f);
}

// With the target due north, side 1 turns the way 45 degrees to the left, side 2 as much to the
// right, side 3 keeps it and side 4 reverses it. Side 7, outside those four, is answered like side
// 2.
TEST_F(CoverSearchTest, TheFlankDirectionTurnsTheWayToTheTargetBySide) {
    const float h = 0.70710677f;
    const struct {
        int32_t side;
        Vector3 direction;
    } cases[] = {{1, Vector3(-h, h, 0)}, {2, Vector3(h, h, 0)}, {3, kNorth}, {4, kSouth}, {7, Vector3(h, h, 0)}};
    for (const auto& c : cases) {
        const FlankQuery q = FlankAgainstTarget(c.side);
        EXPECT_NEAR(q.flankDirection.x, c.direction.x, 1e-5f) << c.side;
        EXPECT_NEAR(q.flankDirection.y, c.direction.y, 1e-5f) << c.side;
    }
    // Where enemy and target meet, the way is the enemy's facing.
    CoverQuery q;
    // A target at the enemy's own position leaves no direction to normalise, so the fallback
    // shows: the fixture's enemy faces -y.
    q.Init(self(), self()->position, &Component()->cover, -1, -1);
    EXPECT_NEAR(q.toward.y, -1.0f, 1e-5f);
    // Without at-cover data the cover reach is 158.025.
    EnemyTestObject bare(datagen::EnemyDataSpec{});
    EnemyTestInstance plain(bare);
    EXPECT_FLOAT_EQ(CoverReach(plain.instance), 158.025f);
    // This is farDistance from the fixture's at-cover data.
    EXPECT_FLOAT_EQ(CoverReach(self()), 900.0f);
}

// Shielding is a condition for cover but only a cost for a flank. The open point is 300 away and
// the shielding one 600, so the flank search takes the open one while the penalty is small.
TEST_F(CoverSearchTest, ANonShieldingPointIsNeverCoverButAFlankMayTakeItAtItsPenalty) {
    AddPoint(0, Vector3(0.0f, 300.0f, 0.0f), kSouth);   // nearer, facing away from the target
    AddCover(1, Vector3(0.0f, 600.0f, 0.0f));
    TacticalSearchResult found;
    ASSERT_TRUE(FindCoverPoint(self(), CoverAgainstTarget(), found));
    EXPECT_EQ(found.pointId, PointId(1));
    ASSERT_TRUE(FindFlankPoint(self(), FlankAgainstTarget(), found));
    EXPECT_EQ(found.pointId, PointId(0));
    // 300 + 301 = 601 loses to 600. A penalty of 300 would make a tie, and a tie goes to the point
    // the store gives first, which is point 0.
    Component()->flank.noShieldPenalty = 301.0f;
    ASSERT_TRUE(FindFlankPoint(self(), FlankAgainstTarget(), found));
    EXPECT_EQ(found.pointId, PointId(1));
}

// Both points are the same distance from the enemy, sqrt(300 * 300 + 600 * 600) = 670.8, so only
// their order decides. That score is also above the limit of 600 set at the end, which leaves no
// point at all.
TEST_F(CoverSearchTest, OfEqualScoresTheFirstPointTheStoreGivesWins) {
    AddCover(0, Vector3(300.0f, 600.0f, 0.0f));
    AddCover(1, Vector3(-300.0f, 600.0f, 0.0f));
    TacticalSearchResult found;
    ASSERT_TRUE(FindCoverPoint(self(), CoverAgainstTarget(), found));
    EXPECT_EQ(found.pointId, PointId(0));
    ASSERT_TRUE(FindFlankPoint(self(), FlankAgainstTarget(), found));
    EXPECT_EQ(found.pointId, PointId(0));
    // Nothing under the score limit: no point.
    Component()->cover.scoreLimit = 600.0f;
    EXPECT_FALSE(FindCoverPoint(self(), CoverAgainstTarget(), found));
}

// Kind 1 is looked at only near the enemy, found at 319 but not at 321. Kinds 0 and -1 are still
// found at 321, and kind 2 is passed over even at 100.
TEST_F(CoverSearchTest, KindsAndTheNearRangeDecideWhichPointsAreLookedAt) {
    struct Case {
        int32_t kind;
        float distance;
        bool found;
    };
    const Case cases[] = {{1, 321.0f, false}, {0, 321.0f, true}, {1, 319.0f, true}, {-1, 321.0f, true},
                          {2, 100.0f, false}};
    uint32_t index = 0;
    for (const Case& c : cases) {
        // Clears the last case's point, so the search can only find the one added next.
        map.RemoveUnitRecords(kUnit);
        AddCover(index, Vector3(0.0f, c.distance, 0.0f), PointSpec{60.0f, 100.0f, 200.0f, 60.0f, c.kind});
        TacticalSearchResult found;
        EXPECT_EQ(FindFlankPoint(self(), FlankAgainstTarget(), found), c.found) << c.kind << " at " << c.distance;
        ++index;
    }
}

// The flank search charges for a point used lately, so the near point goes from 300 to 2300 and
// loses to the one at 1000. The cover search has no such charge and keeps the near one.
TEST_F(CoverSearchTest, ARecentPointCostsAFlank2000AndACoverNothing) {
    AddCover(0, Vector3(0.0f, 300.0f, 0.0f));
    AddCover(1, Vector3(0.0f, 1000.0f, 0.0f));
    TacticalSearchResult found;
    EXPECT_EQ(RecentPointIndex(self(), Vector3()), -1) << "an empty ring holds no point";
    ASSERT_TRUE(FindFlankPoint(self(), FlankAgainstTarget(), found));
    EXPECT_EQ(found.pointId, PointId(0));
    RecordPreviousTacticalPoint(self(), Vector3(0.0f, 300.0f, 0.0f), kUnit, PointId(0), nullptr, 0,
                                kTacticalPointCover);
    // Within 640 on every axis of a recorded point, counted back from the newest.
    EXPECT_EQ(RecentPointIndex(self(), Vector3(600.0f, 900.0f, 600.0f)), 0);
    // Being 700 off in y is enough to miss. The position checked before it is 600 off on each
    // axis, about 1039 in a straight line, and still counts, so the test is a box and not a
    // sphere.
    EXPECT_EQ(RecentPointIndex(self(), Vector3(0.0f, 1000.0f, 0.0f)), -1);
    ASSERT_TRUE(FindFlankPoint(self(), FlankAgainstTarget(), found));
    EXPECT_EQ(found.pointId, PointId(1)) << "1000 away beats 300 + 2000";
    ASSERT_TRUE(FindCoverPoint(self(), CoverAgainstTarget(), found));
    EXPECT_EQ(found.pointId, PointId(0));
    // A newer entry takes index 0 and moves the earlier one back to index 1.
    RecordPreviousTacticalPoint(self(), Vector3(-3000.0f, 0.0f, 0.0f), kUnit, 7, nullptr, 0, kTacticalPointFlank);
    EXPECT_EQ(RecentPointIndex(self(), Vector3(0.0f, 300.0f, 0.0f)), 1);
    EXPECT_EQ(block().combat.tactical.previous.kind, kTacticalPointFlank);
    // A point with neither an id nor a live object is not remembered.
    RecordPreviousTacticalPoint(self(), Vector3(3000.0f, 0.0f, 0.0f), kUnit, -1, nullptr, 0, kTacticalPointCover);
    EXPECT_EQ(RecentPointIndex(self(), Vector3(3000.0f, 0.0f, 0.0f)), -1);
    // The refused point must leave the previous record as it was, still naming id 7.
    EXPECT_EQ(block().combat.tactical.previous.pointId, 7);
}

// An exclusion travels with one query, while the bad list is kept in the enemy's memory. The last
// search excludes nothing and still finds no point, as both are listed.
TEST_F(CoverSearchTest, ExcludedAndBadPointsAreSkipped) {
    AddCover(0, Vector3(0.0f, 300.0f, 0.0f));
    AddCover(1, Vector3(0.0f, 600.0f, 0.0f));
    TacticalSearchResult found;
    ASSERT_TRUE(FindCoverPoint(self(), CoverAgainstTarget(PointId(0), kUnit), found));
    EXPECT_EQ(found.pointId, PointId(1));
    AddBadPoint(self(), PointId(1), kUnit);
    AddBadPoint(self(), PointId(0), kUnit);
    EXPECT_FALSE(FindCoverPoint(self(), CoverAgainstTarget(), found));
}

// The list holds 16 entries. Once it is full a new one is dropped and no older one gives way, but
// the change time is written all the same.
TEST_F(CoverSearchTest, AFullBadListTakesNoMoreButStillStampsTheChange) {
    EnemyTacticalMemory& memory = block().combat.tactical;
    for (int32_t i = 0; i < EnemyTacticalMemory::kBadPoints; ++i) AddBadPoint(self(), i, 1);
    AddBadPoint(self(), 3, 1);   // already held
    EXPECT_EQ(memory.badCount, 16);
    const EnemyTacticalMemory::BadPoint last = memory.bad[15];
    // The clock moves on so that the stamp of the refused calls can be told from that of the calls
    // that filled the list.
    g_enemyTime.Add(7u);
    AddBadPoint(self(), 100, 1);
    AddBadObject(self(), target, 1);
    EXPECT_EQ(memory.badCount, 16);
    EXPECT_EQ(memory.bad[15].pointId, last.pointId);
    EXPECT_FALSE(IsBadListed(self(), 100, 1));
    EXPECT_TRUE(memory.badChangeTime == g_enemyTime);
}

// The current point carries both an id, 17 in area 2, and an object with its serial. Which of the
// two goes on the bad list depends on whether the serial still matches.
TEST_F(CoverSearchTest, MarkingTheCurrentPointBadNamesItsObjectWhileThatLivesElseItsId) {
    SetCurrentTacticalPoint(self(), Vector3(), 0, 2, 17, target);
    MarkTacticalPointBad(self());
    EnemyTacticalMemory& memory = block().combat.tactical;
    ASSERT_EQ(memory.badCount, 1);
    EXPECT_EQ(memory.bad[0].isObject, 1);
    memory.current.objectSerial = target->serial + 1;   // the object was reused
    MarkTacticalPointBad(self());
    ASSERT_EQ(memory.badCount, 2);
    EXPECT_TRUE(IsBadListed(self(), 17, 2));
}

// The point is 600 from the enemy and 1400 from the target, and the enemy is 2000 from the target.
// So a minimum of 1500 or a maximum of 1300 refuses it, and the ratio compares squares: 2000 *
// 2000 / (600 * 600) = 11.1.
TEST_F(CoverSearchTest, TheCoverCandidateKeepsTheDistanceAndAngleLimitsAndTheRatio) {
    AddCover(0, Vector3(0.0f, 600.0f, 0.0f));
    TacticalPoint point;
    ASSERT_TRUE(GetTacticalPoint(self(), point, PointId(0), 0));
    EnemyCoverParams& c = Component()->cover;
    struct Case {
        const char* what;
        void (*apply)(EnemyCoverParams&);
        bool accepted;
    };
    const Case cases[] = {
        {"nothing limits it", [](EnemyCoverParams&) {}, true},
        {"too near the target", [](EnemyCoverParams& p) { p.minTargetDistance = 1500.0f; }, false},
        {"too far from the target", [](EnemyCoverParams& p) { p.maxTargetDistance = 1300.0f; }, false},
        {"a limit of 0 is none", [](EnemyCoverParams& p) { p.maxTargetDistance = 0.0f; }, true},
        {"no extra distance allowed, and it is nearer", [](EnemyCoverParams& p) { p.maxExtraTargetDistance = 0.0f; }, true},
        {"ratio 4 / 0.36 = 11.1 kept", [](EnemyCoverParams& p) { p.minDistanceRatio = 11.0f; }, true},
        {"ratio below the minimum", [](EnemyCoverParams& p) { p.minDistanceRatio = 12.0f; }, false},
    };
    for (const Case& k : cases) {
        // Each case changes the shared component, so its parameters are saved and put back;
        // otherwise one case's limits would still count in the next.
        const EnemyCoverParams before = c;
        k.apply(c);
        EXPECT_EQ(IsValidCoverCandidate(CoverAgainstTarget(), self(), point, true), k.accepted) << k.what;
        c = before;
    }
    EXPECT_FALSE(IsValidCoverCandidate(CoverAgainstTarget(), self(), point, false)) << "not shielding";
    // While the cover hold lasts the ratio does not count.
    c.minDistanceRatio = 12.0f;
    // The hold ends 5 units from now, so the ratio of 12 that refused the point above is passed
    // over.
    block().combat.tactical.coverHoldTime = g_enemyTime.Plus(5u);
    EXPECT_TRUE(IsValidCoverCandidate(CoverAgainstTarget(), self(), point, true));
}

// The enemy faces -y, so +x is on its left: a target near on that side gives side 1, and one near
// on its right gives side 2. Behind the enemy, 400 is within the close range of 500 and gives side
// 4, while 800 is not and gives side 2.
TEST_F(CoverSearchTest, TheFlankSideFollowsTheTargetsPlaceAndHolds600Units) {
    struct Case {
        Vector3 target;
        int32_t side;
    };
    // Facing -y; the side-choice radius is 1000 and the close range 500.
    const Case cases[] = {
        {Vector3(0, -1500, 0), 3}, {Vector3(600, -600, 0), 1}, {Vector3(-600, -600, 0), 2},
        {Vector3(0, 400, 0), 4},   {Vector3(0, 800, 0), 2},
    };
    for (const Case& c : cases) {
        // Clears the held side; without this each case would get the first case's answer, as the
        // clock stands still.
        block().combat.tactical.flankSide = 0;
        EXPECT_EQ(ChooseFlankSide(self(), c.target), c.side) << c.target.x << " " << c.target.y;
    }
    EXPECT_EQ(ChooseFlankSide(self(), Vector3(0, -1500, 0)), 2) << "the side of 599 units before";
    // At 600 units the hold is over. The target straight ahead, which was answered with the held
    // side 2 just before, now gives side 3.
    g_enemyTime.Add(600u);
    EXPECT_EQ(ChooseFlankSide(self(), Vector3(0, -1500, 0)), 3);
    EnemyTestObject bare(datagen::EnemyDataSpec{});
    EnemyTestInstance plain(bare);
    EXPECT_EQ(ChooseFlankSide(plain.instance, Vector3(0, 100, 0)), 3) << "no component";
}

// The same point is judged with and without the distance band, then with a target that has a
// position but no instance behind it.
TEST_F(CoverSearchTest, AFlankEvaluationNeedsATargetInstanceAndTheBandOnlyWithItsFlag) {
    AddCover(0, Vector3(0.0f, 600.0f, 0.0f));
    EnemyFlankParams params = Component()->flank;
    TacticalSearchResult found;
    EXPECT_TRUE(EvaluateFlankPoint(found, self(), 3, &params, -1, -1)) << "no band without the flag";
    params.flags = kFlankNeedsDistanceBand;
    // The far end comes first and the near end second: 1000 to 3000 lets the point through, and
    // raising the near end to 2500 refuses it.
    params.band[0] = 3000.0f;
    params.band[1] = 1000.0f;
    EXPECT_TRUE(EvaluateFlankPoint(found, self(), 3, &params, -1, -1));
    params.band[1] = 2500.0f;
    EXPECT_FALSE(EvaluateFlankPoint(found, self(), 3, &params, -1, -1)) << "nearer than the band";
    // The band is switched off again so that it cannot be what refuses the point below.
    params.flags = 0;
    // The target keeps its position but is now a bare point, with no instance behind it, and that
    // alone makes the evaluation fail.
    block().targeting.current.Reset();
    block().targeting.current.Init(self());
    block().targeting.current.type = EnemyTarget::kPoint;
    block().targeting.current.point = target->position;
    EXPECT_FALSE(EvaluateFlankPoint(found, self(), 3, &params, -1, -1)) << "a stored point";
}

// The two tactic arguments read the bit in opposite ways: the first is refused when its record's
// bit is clear, the second when it is set. Either way the key must match too, so tactic 5 with key
// 0 passes. With neither tactic given the point is refused.
TEST_F(CoverSearchTest, TheCandidateFilterReadsTheUsedPositionsAndTheGuardZones) {
    EnemyTacticalMemory::UsedPositions& used = block().combat.tactical.used;
    used.count = 2;
    used.records[0] = 5;
    used.keys[0] = 1;   // bit clear
    used.records[1] = 6;
    used.keys[1] = 1;
    // Bit i belongs to record i, so 0x2 marks record 1, tactic 6, and leaves record 0 clear.
    used.bits = 0x2;   // set
    const Vector3 far(5000.0f, 0.0f, 0.0f);
    struct Case {
        int32_t tactic, second, key;
        Vector3 point;
        bool accepted;
    };
    const Case cases[] = {
        {5, -1, 1, Vector3(), false}, {5, -1, 0, Vector3(), true}, {6, -1, 1, Vector3(), true},
        {-1, 6, 1, Vector3(), false}, {-1, 5, 1, Vector3(), true}, {-1, -1, 1, Vector3(), false},
        {7, -1, 1, far, false},
    };
    // The cases at the origin lie inside this circle. The last is 5000 away, and its tactic 7 has
    // no used record, so it is the zone that refuses it.
    ASSERT_TRUE(block().combat.guardZones.AddCircle(Vector3(), 1000, 1000));
    for (const Case& c : cases)
        EXPECT_EQ(AcceptTacticalCandidate(self(), c.point, c.tactic, c.second, c.key), c.accepted)
            << c.tactic << " " << c.second << " " << c.key << " " << c.point.x;
}

// Both points are free and within 1000, at 600 and about 361. The farther one comes first, so the
// candidates are not sorted by distance.
TEST_F(CoverSearchTest, TheGroundSearchIsOfferedTheFreePointsRoundTheEnemy) {
    AddCover(0, Vector3(0.0f, 600.0f, 0.0f));
    AddCover(1, Vector3(300.0f, -200.0f, 0.0f));
    SearchCandidate candidates[kTacticalQueryMax];
    ASSERT_EQ(QuerySearchCandidates(self(), candidates, kTacticalQueryMax, 1000.0f), 2);
    EXPECT_NE(candidates[0].area, 0);
    EXPECT_EQ(candidates[1].used, 0);
    EXPECT_NEAR(candidates[1].point.x, 300.0f, 1e-3f);
}

// The x of the answer tells the two origins apart: 5 is the move-by point, 0 the enemy's own
// position. The at-cover flag is a separate answer and can be true while the attack still starts
// from the enemy.
TEST_F(CoverSearchTest, TheEnemyAttacksFromItsMoveByPointOnlyWhenThatPointShieldsIt) {
    AddCover(0, Vector3(0.0f, 30.0f, 0.0f));
    EnemyAttackDef def{};
    def.movementMode = 2;
    block().moveBy.result.point = Vector3(5.0f, 6.0f, 0.0f);
    // Starts as true, so the false expected next must have been written by the call.
    bool atCover = true;
    EXPECT_EQ(GetAttackOrigin(self(), &def, target->position, &atCover).x, 0.0f);
    EXPECT_FALSE(atCover) << "no point named";
    block().moveBy.result.pointId = PointId(0);
    EXPECT_EQ(GetAttackOrigin(self(), &def, target->position, &atCover).x, 5.0f);
    EXPECT_TRUE(atCover);
    // This flag keeps the origin at the enemy's own place, but the call still reports that the
    // point shields it.
    def.flags = kAttackNotAtCover;
    EXPECT_EQ(GetAttackOrigin(self(), &def, target->position, &atCover).x, 0.0f);
    EXPECT_TRUE(atCover);
    EXPECT_EQ(GetAttackOrigin(self(), &def, Vector3(0.0f, -2000.0f, 0.0f), &atCover).x, 0.0f);
    EXPECT_FALSE(atCover) << "the target behind the point";
    // Puts the enemy 130 from the point at y = 30, beyond its radius of 60; at the origin it was
    // 30 away.
    self()->position = Vector3(0.0f, -100.0f, 0.0f);
    EXPECT_EQ(GetAttackOrigin(self(), &def, target->position, &atCover).x, 0.0f);
    EXPECT_FALSE(atCover) << "beyond the point's radius";
}

// A point pays for each unit it is off the preferred 3000 from the threat: 1300 for the shielding
// one, and 100 + 500 for the open one, which wins. Once used, the open one costs 5600 and loses.
TEST_F(CoverSearchTest, AFleeSearchPrefersItsDistanceFromTheThreatAndAvoidsItsRecentPoints) {
    AddCover(0, Vector3(0.0f, 300.0f, 0.0f));                  // 1700 from the threat, shielding
    AddPoint(1, Vector3(0.0f, -900.0f, 0.0f), kSouth);         // 2900 from it, open
    FleeSearchTerms terms;
    terms.scoreLimit = 1.0e7f;
    terms.preferredThreatDistance = 3000.0f;
    terms.threatDistanceWeight = 1.0f;
    terms.noShieldPenalty = 500.0f;
    terms.recentCost = 5000.0f;
    // The query holds the address of the terms, so they must live as long as it is used.
    FleeQuery query{target->position, self()->position, &terms, -1, -1};
    TacticalSearchResult found;
    ASSERT_TRUE(FindFleePoint(self(), query, found));
    EXPECT_EQ(found.pointId, PointId(1)) << "100 + 500 beats 1300";
    RecordPreviousTacticalPoint(self(), Vector3(0.0f, -900.0f, 0.0f), kUnit, PointId(1), nullptr, 0,
                                kTacticalPointCover);
    ASSERT_TRUE(FindFleePoint(self(), query, found));
    EXPECT_EQ(found.pointId, PointId(0));
}

// With 1500 and 300 a path must run at least 300 and at most 1500. A negative length probes the
// whole way to the goal; a length of 1200 stops there, so a goal 1900 away passes.
TEST_F(CoverSearchTest, TheMoveByPathProbeMustRunTheRangesNearerDistanceAndNoFartherThanItsOther) {
    Component()->moveByPathRange[0] = 1500;
    Component()->moveByPathRange[1] = 300;
    Vector3 end;
    EXPECT_TRUE(ProbeMoveByPath(end, Vector3(0.0f, 1000.0f, 0.0f), -1.0f, self()));
    EXPECT_NEAR(end.y, 1000.0f, 1.0f);
    EXPECT_FALSE(ProbeMoveByPath(end, Vector3(0.0f, 1900.0f, 0.0f), -1.0f, self())) << "farther than 1500";
    EXPECT_TRUE(ProbeMoveByPath(end, Vector3(0.0f, 1900.0f, 0.0f), 1200.0f, self())) << "probed for 1200 of it";
    EXPECT_FALSE(ProbeMoveByPath(end, Vector3(0.0f, 200.0f, 0.0f), -1.0f, self())) << "shorter than 300";
    // Now the smaller bound is in the first slot, so the range works either way round. The goal at
    // 2500 lies within 2300 to 3000, but the path stops at the floor's edge, short of 2300.
    Component()->moveByPathRange[0] = 2300;
    Component()->moveByPathRange[1] = 3000;
    EXPECT_FALSE(ProbeMoveByPath(end, Vector3(0.0f, 2500.0f, 0.0f), -1.0f, self())) << "the floor ends at 2000";
    EXPECT_LT(end.y, 2001.0f);
}

// The draws are random, so each is repeated to give a wrong bound a chance to show. The delay draw
// leaves out its upper bound: 9 to 11 gives 9 or 10.
TEST(CoverDraws, ReversedOrEqualBoundsGiveTheMinimum) {
    for (int32_t i = 0; i < 20; ++i) {
        EXPECT_EQ(CoverSpot_Draw(9, 4), 9);
        EXPECT_EQ(TacticalDelayDraw(9, 4), 9);
        EXPECT_EQ(TacticalDelayDraw(9, 9), 9);
        const int32_t inclusive = CoverSpot_Draw(9, 9);
        EXPECT_EQ(inclusive, 9);
        const int32_t open = TacticalDelayDraw(9, 11);
        EXPECT_TRUE(open == 9 || open == 10) << open;
    }
}

// Each case spoils one reference in otherwise good data and expects the check to name the record
// it leads to. The first case spoils nothing and must pass with no reason.
TEST(CoverFlankDataCheck, RecordsTheComponentNamesOutsideTheObjectAreRefused) {
    struct Case {
        uint32_t patch;   // the component's reference moved past the object
        const char* reason;
    };
    const Case cases[] = {
        {0xFFFFFFFFu, ""},
        {offsetof(EnemyCoverFlankComponent, flank) + offsetof(EnemyFlankParams, moveDef),
         "movement definition outside the object"},
        {offsetof(EnemyCoverFlankComponent, cover) + offsetof(EnemyCoverParams, moveDef),
         "movement definition outside the object"},
        {offsetof(EnemyCoverFlankComponent, coverData), "cover data outside the object"},
        {offsetof(EnemyCoverFlankComponent, atCoverData), "at-cover data outside the object"},
    };
    for (const Case& c : cases) {
        // Built again for each case, so one spoiled reference is not carried into the next.
        EnemyTestObject object(CoverData());
        auto* component = reinterpret_cast<uint8_t*>(const_cast<EnemyCoverFlankComponent*>(
            ENEMY_FindComponentAs<EnemyCoverFlankComponent>(object.Set(0), kEnemySlotCoverFlank)));
        ASSERT_NE(component, nullptr);
        if (c.patch != 0xFFFFFFFFu) {
            // References are 32-bit arena offsets. This one names the first byte after the object,
            // the nearest place that is already outside.
            const uint32_t past = qel::ArenaOffsetOf(object.Bytes()) + object.Size();
            std::memcpy(component + c.patch, &past, 4);
        }
        std::string why;
        const bool ok = ENEMY_CheckObjectData(object.Record(), object.Bytes(), object.Size(), &why);
        EXPECT_EQ(ok ? std::string() : why, c.reason) << c.patch;
    }
}

}  // namespace
