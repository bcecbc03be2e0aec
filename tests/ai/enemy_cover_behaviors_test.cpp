// Cover, Flank, AtCover with its children, and Stand, on the cover fixture:
// the enemy at the origin, its target 2000 to the north.
#include <gtest/gtest.h>

#include <set>

#include "ai/behavior/enemy_behavior_at_cover.h"
#include "ai/behavior/enemy_behavior_at_cover_crouch.h"
#include "ai/behavior/enemy_behavior_at_cover_dive_from_cover.h"
#include "ai/behavior/enemy_behavior_at_cover_dive_to_cover.h"
#include "ai/behavior/enemy_behavior_at_cover_step_into_cover.h"
#include "ai/behavior/enemy_behavior_at_cover_step_out_of_cover.h"
#include "ai/behavior/enemy_behavior_close.h"
#include "ai/behavior/enemy_behavior_cover.h"
#include "ai/behavior/enemy_behavior_flank.h"
#include "ai/behavior/enemy_behavior_stand.h"
#include "ai/behavior/enemy_tactical_search.h"
#include "ai/enemy_cover_fixture.h"

namespace {

using namespace cover_test;

// The registry's ids of the classes the at-cover tests place under AtCover.
void GiveTypeIds() {
    // Each id is set only while it still reads -1, so building the fixture again for the next
    // test, or ids already handed out elsewhere, leaves the static values as they are.
    if (EnemyBehavior_AtCover::s_typeId == -1) EnemyBehavior_AtCover::s_typeId = 0;
    if (EnemyBehavior_AtCoverCrouch::s_typeId == -1) EnemyBehavior_AtCoverCrouch::s_typeId = 1;
    if (EnemyBehavior_AtCoverDiveToCover::s_typeId == -1) EnemyBehavior_AtCoverDiveToCover::s_typeId = 3;
    if (EnemyBehavior_AtCoverStepIntoCover::s_typeId == -1) EnemyBehavior_AtCoverStepIntoCover::s_typeId = 5;
    if (EnemyBehavior_AtCoverStepOutOfCover::s_typeId == -1) EnemyBehavior_AtCoverStepOutOfCover::s_typeId = 6;
    if (EnemyBehavior_Close::s_typeId == -1) EnemyBehavior_Close::s_typeId = 9;
    if (EnemyBehavior_Stand::s_typeId == -1) EnemyBehavior_Stand::s_typeId = 60;
}

// The fixture owns one AtCover and five children that work on its spot. Tests set the spot, the
// combat meter, the crouch flag and the sense flags by hand and then call a single behaviour
// method, so no behaviour tree has to run.
class CoverBehaviorTest : public CoverTest {
protected:
    CoverBehaviorTest() {
        GiveTypeIds();
        // The children reach the cover spot through this link. An unlinked child has no spot to
        // read, and the tests below expect its CanEnter to refuse.
        for (EnemyBehavior* child : std::initializer_list<EnemyBehavior*>{&crouch, &stepIn, &stepOut, &stand, &dive})
            child->lastChildOrParent = &atCover;
    }
    // The getter hands out const data. The cast lets a test change the tuning in place, and the
    // behaviours then see the change through the same getter.
    EnemyCoverFlankComponent& Component() {
        return *const_cast<EnemyCoverFlankComponent*>(GetCoverFlankComponent(self()));
    }
    EnemyCoverData& Data() { return *const_cast<EnemyCoverData*>(GetCoverData(self())); }
    // Looks at layer 0 only, the layer on which these tests expect a behaviour's state request to
    // wait.
    bool Pending() const { return enemy.block->stateMachine.pending[0] != nullptr; }
    // The spot of AtCover on point 0 at `at`, with the cover's height.
    void SpotAt(const Vector3& at, float height, int32_t mode) {
        // The first value is the full angle of the shelter in degrees and the second its depth: 60
        // and 100 give a half width of tan(30) * 100, about 57.7. The point goes in under index 0,
        // so a test that calls this twice removes the unit's records in between.
        AddCover(0, at, PointSpec{60.0f, 100.0f, height});
        atCover.spot.point = at;
        atCover.spot.pointId = PointId(0);
        atCover.spot.area = kUnit;
        atCover.spot.mode = mode;
    }
    // The time left on the hold, counted from the current enemy time: positive while the hold
    // lasts.
    float HoldUnits(const CoverSpot& spot) const { return spot.holdUntil.Subtract(g_enemyTime); }

    EnemyBehavior_AtCover atCover;
    EnemyBehavior_AtCoverCrouch crouch;
    EnemyBehavior_AtCoverStepIntoCover stepIn;
    EnemyBehavior_AtCoverStepOutOfCover stepOut;
    EnemyBehavior_Stand stand;
    EnemyBehavior_AtCoverDiveToCover dive;
};

// In these checks -1 means the behaviour is no candidate and -2 that it is one. Either an elapsed
// delay or a meter of at least 1000 makes cover a candidate, while the two prohibitions win over
// both.
TEST_F(CoverBehaviorTest, CoverIsACandidateUnderPressureEvenDuringItsDelay) {
    EnemyBehavior_Cover cover;
    cover.move.delayStart = g_enemyTime;
    cover.move.delay = 50;
    EXPECT_EQ(cover.GetPriority(self()), -1) << "the delay runs";
    block().combat.meter = 999;
    EXPECT_EQ(cover.GetPriority(self()), -1) << "below the threshold";
    block().combat.meter = 1000;
    EXPECT_EQ(cover.GetPriority(self()), -2) << "at the threshold";
    // The meter is still 1000 here, so the refusal comes from the flag alone. It is cleared again
    // before the component's own prohibition is tried under the same pressure.
    block().flags.Set(kEnemyFlagNoCoverTactics);
    EXPECT_EQ(cover.GetPriority(self()), -1) << "no cover tactics";
    block().flags.Clear(kEnemyFlagNoCoverTactics);
    Component().flags = kCoverFlankNoCover;
    EXPECT_EQ(cover.GetPriority(self()), -1) << "the component forbids cover";
    Component().flags = 0;
    block().combat.meter = 0;
    // Exactly 50 units have now passed of a delay of 50, which already counts as over. With the
    // meter back at 0, pressure can't be what makes cover a candidate.
    g_enemyTime.Add(50u);
    EXPECT_EQ(cover.GetPriority(self()), -2) << "the delay is over";
}

// While the enemy is at cover, Flank returns its fixed priority although the delay of 50 has only
// just begun. Away from cover it goes by the delay and the component's flags.
TEST_F(CoverBehaviorTest, FlankOutranksEverythingAtCoverWhateverItsDelay) {
    EnemyBehavior_Flank flank;
    flank.move.delayStart = g_enemyTime;
    flank.move.delay = 50;
    EXPECT_EQ(flank.GetPriority(self()), -1);
    block().combat.tactical.atCover.atCover = 1;
    EXPECT_EQ(flank.GetPriority(self()), EnemyBehavior_Flank::kAtCoverPriority);
    block().combat.tactical.atCover.atCover = 0;
    Component().flags = kCoverFlankOnlyFromCover;
    g_enemyTime.Add(50u);
    // The delay has run out, so only the component flag holds the flank back; once it is cleared,
    // the same call gives -2.
    EXPECT_EQ(flank.GetPriority(self()), -1) << "only from cover";
    Component().flags = 0;
    EXPECT_EQ(flank.GetPriority(self()), -2);
}

// The point lies on the enemy's own position, so CanEnter returns false because there is nowhere
// to go, not because the search failed. Its side effects carry the result: the point becomes
// current and is claimed.
TEST_F(CoverBehaviorTest, ACoverPointWithinReachIsTakenAndClaimedWithoutAMove) {
    AddCover(0, Vector3(0.0f, 0.0f, 0.0f));
    Component().cover.flags = kCoverFarMatch;
    EnemyBehavior_Cover cover;
    EXPECT_FALSE(cover.CanEnter(self()));
    EXPECT_EQ(block().combat.tactical.current.pointId, PointId(0));
    // The claim on a point is filed under the serial plus kSecondKey, so the lookup has to add the
    // same offset. A result of -1 means no claim.
    EXPECT_GE(map.FindOccupant(self()->serial + EnemyPositionTracker::kSecondKey), 0);
    EXPECT_EQ(block().routeRequest.state, PathProbe::kIdle) << "no path was asked for";
    // The sighting at the wrong distance asks for no cover at all.
    ReleaseClaims(self());
    // The claim and the current point of the first call are dropped, so that the -1 expected below
    // can't be hidden by what that call left behind.
    block().combat.tactical.current = EnemyTacticalMemory::Current{};
    Component().cover.flags = 0;
    EXPECT_FALSE(cover.CanEnter(self()));
    EXPECT_EQ(block().combat.tactical.current.pointId, -1);
}

// The first two flags given to Exit say whether the move's state ended and whether it succeeded.
// False and false is an interruption, true and false a failed move, true and true an arrival, and
// the test takes one move through all three.
TEST_F(CoverBehaviorTest, ACoverMoveEndsInTheMemoryOnlyWhenItsStateEnded) {
    AddCover(0, Vector3(0.0f, 600.0f, 0.0f));
    AddCover(1, Vector3(0.0f, 900.0f, 0.0f));
    EnemyBehavior_Cover cover;
    // Choosing the point, making it current and claiming it by hand gives the condition that an
    // accepted Enter leaves, so Exit can be tested without a search or a running move.
    cover.move.Choose(Vector3(0.0f, 600.0f, 0.0f), kUnit, PointId(0), nullptr);
    SetCurrentTacticalPoint(self(), cover.move.targetPoint, 0, kUnit, PointId(0), nullptr);
    ClaimPoint(self(), cover.move.targetPoint);
    EnemyTacticalMemory& memory = block().combat.tactical;
    // Interrupted by another behaviour: the claim goes, nothing is recorded.
    EXPECT_TRUE(cover.Exit(self(), &cover, false, false, nullptr, true));
    EXPECT_EQ(memory.badCount, 0);
    EXPECT_EQ(memory.previous.pointId, -1);
    EXPECT_EQ(map.FindOccupant(self()->serial + EnemyPositionTracker::kSecondKey), -1);
    // Cover draws a new delay of 50 to 59 units even when it was interrupted. Flank, in the next
    // test, draws none in that case.
    EXPECT_GE(cover.move.delay, 50);
    EXPECT_LT(cover.move.delay, 60);
    // The move ended without success: the point is bad and searched no more.
    EXPECT_TRUE(cover.Exit(self(), &cover, true, false, nullptr, true));
    EXPECT_TRUE(IsBadListed(self(), PointId(0), kUnit));
    CoverQuery query;
    query.Init(self(), target->position, &Component().cover, -1, -1);
    TacticalSearchResult found;
    ASSERT_TRUE(FindCoverPoint(self(), query, found));
    // Point 0 is on the bad list after the failed move, so the search has only point 1 left to
    // return.
    EXPECT_EQ(found.pointId, PointId(1));
    // It arrived: the previous cover point.
    EXPECT_TRUE(cover.Exit(self(), &cover, true, true, nullptr, true));
    EXPECT_EQ(memory.previous.pointId, PointId(0));
    EXPECT_EQ(memory.previous.kind, kTacticalPointCover);
}

// Flank has two delay ranges: 10 to 19 units when it becomes active, and from 30 units on after an
// arrival or on message 201. They don't overlap, so the value alone shows which draw was made.
TEST_F(CoverBehaviorTest, AFlankThatArrivesRecordsItsPointAndRedrawsItsSecondDelay) {
    EnemyBehavior_Flank flank;
    flank.move.Choose(Vector3(300.0f, 600.0f, 0.0f), kUnit, PointId(4), nullptr);
    SetCurrentTacticalPoint(self(), flank.move.targetPoint, 0, kUnit, PointId(4), nullptr);
    EnemyTacticalMemory& memory = block().combat.tactical;
    EXPECT_TRUE(flank.Exit(self(), &flank, false, false, nullptr, true));
    EXPECT_EQ(flank.move.delay, 0) << "interrupted: no delay drawn";
    EXPECT_EQ(memory.badCount, 0);
    // This at-cover state is marked as kept, and arriving at the flank point must still end it.
    // The later one, with those marks at 0, is already dropped by Activate.
    memory.atCover = EnemyTacticalMemory::AtCoverState{1, 1, 1, nullptr};
    EXPECT_TRUE(flank.Exit(self(), &flank, true, true, nullptr, true));
    EXPECT_EQ(memory.previous.pointId, PointId(4));
    EXPECT_EQ(memory.previous.kind, kTacticalPointFlank);
    EXPECT_EQ(memory.atCover.atCover, 0) << "the kept cover is left";
    EXPECT_GE(flank.move.delay, 30);
    EXPECT_LT(flank.move.delay, 40);
    EXPECT_TRUE(flank.Exit(self(), &flank, true, false, nullptr, true));
    EXPECT_TRUE(IsBadListed(self(), PointId(4), kUnit));
    // Becoming active draws the first delay and leaves an unkept cover.
    memory.atCover = EnemyTacticalMemory::AtCoverState{1, 0, 0, nullptr};
    flank.Activate(self(), &flank, true);
    EXPECT_EQ(memory.atCover.atCover, 0);
    EXPECT_GE(flank.move.delay, 10);
    EXPECT_LT(flank.move.delay, 20);
    // The delay stood between 10 and 19 after Activate, so a value of 30 or more proves that the
    // message drew anew. The handler still returns false.
    EXPECT_FALSE(flank.HandleMessage(self(), nullptr, 201, 0));
    EXPECT_GE(flank.move.delay, 30);
}

// Read together with the tests below, modes 2 and 3 are stepped out, standing and crouched; 4 is
// crouched in cover and 5 standing in it; 1 is standing at a low cover; 0 is the value left by
// AtCover's Exit.
TEST_F(CoverBehaviorTest, TheCoverModeDecidesWhichChildrenAtCoverAllows) {
    struct Case {
        int32_t mode;
        bool stepOut, stepIn, crouches, stands;
    };
    // The columns pair up: a mode allows stepping out or stepping in but not both, and likewise
    // crouching or standing. Mode 4, for example, is crouched in cover, so it allows stepping out
    // and standing up.
    const Case cases[] = {
        {0, true, false, true, false}, {1, true, false, true, false}, {2, false, true, true, false},
        {3, false, true, false, true}, {4, true, false, false, true}, {5, true, false, true, false},
    };
    EnemyBehavior_Close close;
    for (const Case& c : cases) {
        atCover.spot.mode = c.mode;
        EXPECT_EQ(atCover.AllowChild(self(), &stepOut, false), c.stepOut) << c.mode;
        EXPECT_EQ(atCover.AllowChild(self(), &stepIn, false), c.stepIn) << c.mode;
        EXPECT_EQ(atCover.AllowChild(self(), &crouch, false), c.crouches) << c.mode;
        EXPECT_EQ(atCover.AllowChild(self(), &stand, false), c.stands) << c.mode;
        EXPECT_FALSE(atCover.AllowChild(self(), &close, false)) << c.mode;
        // The dive passes in each mode because AllowChild leaves the decision to the dive's own
        // CanEnter, which does look at the mode.
        EXPECT_TRUE(atCover.AllowChild(self(), &dive, false)) << c.mode;
    }
    EXPECT_EQ(atCover.GetPriority(self()), -1);
    EXPECT_EQ(atCover.GetActivePriority(self()), -1);
}

// The step children only change the mode, and they do so in Exit, even when the flags passed say
// that no state ended or succeeded. The crouch flag at that moment picks between the standing and
// the crouched mode.
TEST_F(CoverBehaviorTest, TheStepChildrenRequestNoStateAndSetTheModeWhenLeft) {
    SpotAt(Vector3(0.0f, 50.0f, 0.0f), 120.0f, 4);   // a low cover
    sense().flags |= kSenseZoneVisible;
    block().combat.meter = 800;
    // The spot is already in mode 4, yet stepping in may be entered: CanEnter doesn't test the
    // mode, which is AllowChild's part.
    ASSERT_TRUE(stepIn.CanEnter(self()));
    stepIn.Enter(self());
    EXPECT_FALSE(Pending());
    stepIn.Exit(self(), &stepIn, false, false, nullptr, true);
    EXPECT_EQ(atCover.spot.mode, 1) << "standing at a low cover";
    block().crouched = 1;
    stepIn.Exit(self(), &stepIn, false, false, nullptr, true);
    EXPECT_EQ(atCover.spot.mode, 4);
    block().combat.meter = 0;
    ASSERT_TRUE(stepOut.CanEnter(self())) << "no clear shot from the cover";
    stepOut.Enter(self());
    EXPECT_FALSE(Pending());
    stepOut.Exit(self(), &stepOut, false, false, nullptr, true);
    // Still crouched from the step before, so stepping out gives 3; standing gives 2.
    EXPECT_EQ(atCover.spot.mode, 3);
    block().crouched = 0;
    stepOut.Exit(self(), &stepOut, false, false, nullptr, true);
    EXPECT_EQ(atCover.spot.mode, 2);
    EnemyBehavior_AtCoverStepIntoCover orphan;
    EXPECT_FALSE(orphan.CanEnter(self())) << "no AtCover parent";
}

// Update brings the mode into line with the crouch flag. Crouching turns 5 into 4 and 2 into 3;
// standing turns 3 into 2 and 4 into 5 or 1, depending on the cover's height.
TEST_F(CoverBehaviorTest, ACrouchedEnemyStandingAtItsCoverCrouchesInItWithAHoldFromEitherEnd) {
    SpotAt(Vector3(0.0f, 50.0f, 0.0f), 200.0f, 5);
    block().crouched = 1;
    std::set<int32_t> holds;
    for (int32_t i = 0; i < 200; ++i) {
        // Update leaves the mode at 4, so it is put back to 5 each round; otherwise only the first
        // round would make the change that draws a hold.
        atCover.spot.mode = 5;
        atCover.Update(self());
        EXPECT_EQ(atCover.spot.mode, 4);
        const float units = HoldUnits(atCover.spot);
        holds.insert(static_cast<int32_t>(units));
    }
    // The cast drops fractions, so the set holds whole units. Equality asks that 3, 4 and 5 each
    // turn up at least once and no other value does, which is why the draw is repeated 200 times.
    EXPECT_EQ(holds, (std::set<int32_t>{3, 4, 5}));
    atCover.spot.mode = 2;
    atCover.Update(self());
    EXPECT_EQ(atCover.spot.mode, 3);
    // Standing again: the stand-up rule.
    block().crouched = 0;
    atCover.Update(self());
    EXPECT_EQ(atCover.spot.mode, 2);
    atCover.spot.mode = 4;
    atCover.Update(self());
    EXPECT_EQ(atCover.spot.mode, 5) << "a high cover";
    // The high cover must go before a 120 high one is placed under the same index. From the same
    // mode 4, the height alone now turns the result from 5 into 1.
    map.RemoveUnitRecords(kUnit);
    SpotAt(Vector3(0.0f, 50.0f, 0.0f), 120.0f, 4);
    atCover.Update(self());
    EXPECT_EQ(atCover.spot.mode, 1) << "a low cover";
    const float second = atCover.spot.secondStamp.Subtract(g_enemyTime);
    EXPECT_GE(second, 2.0f);
    EXPECT_LE(second, 4.0f);
}

// The meter counts as suppressing at 800 but not at 700, a lower bar than the 1000 that makes
// Cover a candidate. The second and third rows each change one value of the first, so each refusal
// has one cause.
TEST_F(CoverBehaviorTest, AtCoverCrouchStartsOnlyAtALowCoverWhileSuppressed) {
    sense().flags |= kSenseCentreClear | kSenseRightClear;
    struct Case {
        float height;
        int32_t meter;
        bool crouches;
        const char* what;
    };
    const Case cases[] = {
        {120.0f, 800, true, "low and suppressed"},
        {200.0f, 800, false, "a high cover"},
        {120.0f, 700, false, "not suppressed"},
    };
    for (const Case& c : cases) {
        map.RemoveUnitRecords(kUnit);
        SpotAt(Vector3(0.0f, 50.0f, 0.0f), c.height, 0);
        block().combat.meter = c.meter;
        EXPECT_EQ(crouch.CanEnter(self()), c.crouches) << c.what;
    }
    atCover.spot.mode = 1;
    // The last row left a low cover on the map, and the meter goes back to 800. In mode 1 the
    // second stamp, two units ahead, then keeps the enemy from crouching.
    atCover.spot.secondStamp = g_enemyTime.Plus(2u);
    block().combat.meter = 800;
    EXPECT_FALSE(crouch.CanEnter(self())) << "the second stamp has not passed";
    atCover.spot.mode = 0;
    // Only the centre flag is taken away. The right one stays set and isn't enough for crouching.
    sense().flags &= ~kSenseCentreClear;
    EXPECT_FALSE(crouch.CanEnter(self())) << "the target has no clear shot";
}

// Suppression is needed in mode 2 but not in mode 0, where the enemy hasn't taken its place yet.
// In mode 4 even suppression doesn't allow the dive.
TEST_F(CoverBehaviorTest, DivingToCoverFromOutsideNeedsSuppressionButNotBeforeThePlaceIsTaken) {
    SpotAt(Vector3(0.0f, 300.0f, 0.0f), 200.0f, 2);
    EXPECT_FALSE(dive.CanEnter(self())) << "mode 2, not suppressed";
    block().combat.meter = 800;
    ASSERT_TRUE(dive.CanEnter(self()));
    EXPECT_EQ(dive.anim->id, kDive.id);
    EXPECT_EQ(dive.lowCover, 0);
    block().combat.meter = 0;
    atCover.spot.mode = 0;
    EXPECT_TRUE(dive.CanEnter(self())) << "mode 0";
    atCover.spot.mode = 4;
    block().combat.meter = 800;
    EXPECT_FALSE(dive.CanEnter(self())) << "already in cover";
    atCover.spot.mode = 0;
    block().flags.Set(kEnemyFlagNoCoverTactics);
    EXPECT_FALSE(dive.CanEnter(self()));
}

// Leaving by a dive needs a settled mode, no suppression, a side with a clear peek and a dive long
// enough to pass the edge of the cover.
TEST_F(CoverBehaviorTest, DivingFromCoverLeavesASettledCoverToTheSideTheSenseFoundClear) {
    EnemyBehavior_AtCoverDiveFromCover from;
    from.lastChildOrParent = &atCover;
    SpotAt(Vector3(0.0f, 50.0f, 0.0f), 200.0f, 5);
    EXPECT_FALSE(from.CanEnter(self())) << "no clear peek to either side";
    sense().flags |= kSenseRightPeekClear;
    ASSERT_TRUE(from.CanEnter(self()));
    EXPECT_EQ(from.anim->id, kDive.id);
    // Half width 57.7 and clearance 80: a short dive across the way to the target.
    const float across = std::sqrt(from.landingPoint.x * from.landingPoint.x + from.landingPoint.y * from.landingPoint.y);
    // The half width of 57.7 plus the clearance of 80 gives about 137.7. The target is due north,
    // so a dive across that line keeps y near 0 and the whole length lies in x.
    EXPECT_NEAR(across, std::tan(30.0f * 0.0174532924f) * 100.0f + 80.0f, 1.0f);
    EXPECT_NEAR(from.landingPoint.y, 0.0f, 1.0f);
    struct Case {
        int32_t mode;
        int32_t meter;
        float maxDive;
        const char* what;
    };
    // Each row breaks one condition. In the last, the 137.7 needed is more than the 100 allowed,
    // while the 500 of the other rows leaves room.
    const Case refused[] = {{2, 0, 500.0f, "not settled"}, {5, 800, 500.0f, "suppressed"},
                            {4, 0, 100.0f, "the cover is too wide to dive past"}};
    EnemyAtCoverData& data = *const_cast<EnemyAtCoverData*>(GetAtCoverData(self()));
    for (const Case& c : refused) {
        atCover.spot.mode = c.mode;
        block().combat.meter = c.meter;
        data.maxDiveFrom = c.maxDive;
        EXPECT_FALSE(from.CanEnter(self())) << c.what;
    }
    EXPECT_FALSE(EnemyBehavior_AtCoverDiveFromCover{}.CanEnter(self())) << "no AtCover parent";
}

// AtCover makes no move of its own here: it takes up the point recorded as previous, checks that
// the enemy stands in its shelter and stores the sheltered sector in the tactical memory.
TEST_F(CoverBehaviorTest, AtCoverTakesThePreviousPointWhenTheEnemyStandsInItsShelter) {
    AddCover(0, Vector3(0.0f, 50.0f, 0.0f));
    RecordPreviousTacticalPoint(self(), Vector3(0.0f, 50.0f, 0.0f), kUnit, PointId(0), nullptr, 0,
                                kTacticalPointCover);
    ASSERT_TRUE(atCover.CanEnter(self()));
    EXPECT_EQ(atCover.spot.pointId, PointId(0));
    const EnemyTacticalMemory::CoverRecord& record = block().combat.tactical.cover;
    ASSERT_TRUE(record.HasSector());
    EXPECT_NEAR(record.upper, std::tan(30.0f * 0.0174532924f) * 100.0f, 1e-3f);
    EXPECT_TRUE(atCover.CanContinue(self()));
    atCover.Activate(self(), &atCover, true);
    EXPECT_EQ(atCover.spot.mode, 5) << "at a high cover, standing";
    // Activate hands the sector's edge to the senses as the peek offset, so that peeks are
    // measured from the real edge of the cover. Exit puts back the default width and returns the
    // mode to 0.
    EXPECT_NEAR(block().senses.peekOffsetLeft, record.upper, 1e-3f);
    EXPECT_TRUE(atCover.Exit(self(), &atCover, false, false, nullptr, true));
    EXPECT_EQ(atCover.spot.mode, 0);
    EXPECT_EQ(block().senses.peekOffsetRight, g_coverDefaultLateralWidth);
    // Out of the box before the cover: not at cover.
    block().combat.tactical.cover = EnemyTacticalMemory::CoverRecord{};
    // This is 150 to the side of the cover and 150 short of it, while the sector reached only 57.7
    // to the side.
    self()->position = Vector3(150.0f, -100.0f, 0.0f);
    EXPECT_FALSE(atCover.CanEnter(self()));
}

TEST_F(CoverBehaviorTest, AtCoverTurnsItsShelterTowardsATargetThatMovedRoundIt) {
    AddCover(0, Vector3(0.0f, 50.0f, 0.0f), PointSpec{75.0f, 100.0f, 200.0f});
    RecordPreviousTacticalPoint(self(), Vector3(0.0f, 50.0f, 0.0f), kUnit, PointId(0), nullptr, 0,
                                kTacticalPointCover);
    ASSERT_TRUE(atCover.CanEnter(self()));
    const EnemyTacticalMemory::CoverRecord& record = block().combat.tactical.cover;
    EXPECT_FLOAT_EQ(record.direction.y, 1.0f);
    // Far out to the east the old band and its cone no longer hold; the way to
    // the target does, and the point still shields from there.
    sense().targetPosition = Vector3(1900.0f, 1000.0f, 0.0f);
    // Seen from the cover the target now lies about 63 degrees off north, outside the old half
    // angle of 37.5. CanContinue therefore rebuilds the sector around the new direction, whose x
    // is about 0.89, and the half width stays at tan(37.5) * 100, about 76.7.
    ASSERT_TRUE(atCover.CanContinue(self()));
    EXPECT_GT(record.direction.x, 0.8f);
    EXPECT_NEAR(record.upper, std::tan(37.5f * 0.0174532924f) * 100.0f, 1e-3f);
    // Behind the cover nothing shelters the enemy.
    sense().targetPosition = Vector3(0.0f, -2000.0f, 0.0f);
    EXPECT_FALSE(atCover.CanContinue(self()));
}

// Enter takes a move that has already been chosen, so the start, the point and the movement
// definition are filled in by hand. The meter of 1000 is what makes Enter release the main layer
// as well.
TEST_F(CoverBehaviorTest, AnAcceptedCoverMoveMakesThePointCurrentAndClaimsIt) {
    AddCover(0, Vector3(0.0f, 600.0f, 0.0f));
    EnemyBehavior_Cover cover;
    cover.move.startPosition = self()->position;
    cover.move.Choose(Vector3(0.0f, 600.0f, 0.0f), kUnit, PointId(0), GetCoverFlankComponent(self())->cover.moveDef.Get());
    block().combat.meter = 1000;
    cover.Enter(self());
    EXPECT_TRUE(ENEMY_GetData(self())->stateMachine.pending[0] != nullptr) << "the move was asked for";
    EXPECT_NE(block().stateMachine.layerFlags[0] & EnemyStateMachine::kLayerReleased, 0u)
        << "under pressure the idle main state gives way";
    EXPECT_EQ(block().combat.tactical.current.pointId, PointId(0));
    EXPECT_GE(map.FindOccupant(self()->serial + EnemyPositionTracker::kSecondKey), 0);
    EXPECT_TRUE(cover.CanContinue(self())) << "the point still shields";
    sense().targetPosition = Vector3(0.0f, -2000.0f, 0.0f);
    // The point and the claim are unchanged; the target's new place alone ends the move, because
    // CanContinue tests the shelter again on each call.
    EXPECT_FALSE(cover.CanContinue(self()));
}

// The conditions are lifted one at a time: a settled mode, then the end of the hold, then the
// chance. A failed draw starts a new hold of 5 to 8 units, so the enemy doesn't draw again at
// once.
TEST_F(CoverBehaviorTest, StandWaitsForTheHoldAndTheChanceOnlyAtALowCoverUnderFire) {
    block().crouched = 1;
    block().combat.meter = 800;
    SpotAt(Vector3(0.0f, 50.0f, 0.0f), 120.0f, 1);
    EXPECT_FALSE(stand.CanEnter(self())) << "not settled";
    atCover.spot.mode = 4;
    atCover.spot.holdUntil = g_enemyTime.Plus(3u);
    EXPECT_FALSE(stand.CanEnter(self())) << "the hold lasts";
    atCover.spot.holdUntil = GameTime{};
    // A chance of 100 passes on each draw and -1 on none, which takes the luck out of both checks.
    Data().standUpChance = 100;
    EXPECT_TRUE(stand.CanEnter(self()));
    Data().standUpChance = -1;
    EXPECT_FALSE(stand.CanEnter(self()));
    const float hold = HoldUnits(atCover.spot);
    EXPECT_GE(hold, 5.0f) << "the hold restarts";
    EXPECT_LE(hold, 8.0f);
    block().combat.meter = 0;
    // The hold was restarted just above and the chance is still -1, yet standing is allowed:
    // without suppression neither of them counts.
    EXPECT_TRUE(stand.CanEnter(self())) << "not suppressed: no chance to pass";
    block().crouched = 0;
    EXPECT_FALSE(stand.CanEnter(self())) << "not crouched";
}

}  // namespace
