/*
 * Exercises the small steps a jump search is built from: filling contacts, solving trajectory
 * times, looking up exclusions, filtering by markup type, finding nearest points, appending to
 * capped lists and preparing the record for the final checks. Most tests run a table of cases
 * through one function, with SCOPED_TRACE naming the case that failed. Markup comes from
 * MarkupTestItems, whose manager holds the items the pointers refer to. Polyline places are
 * written as one number throughout, the segment index plus the fraction along that segment.
 */
#include "game/traversal/jump_search_steps.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "../../instance/markup_test_support.h"
#include "core/memory/allocator.h"
#include "game/player/player_object_data.h"

using qel::Vector3;

namespace {

// Absolute tolerance for coordinates and parameters of nearest points, whose test lines are about
// 10 long.
constexpr float kStepsNear = 1e-4f;

// A rule set whose type list (in the engine arena) holds these types, with
// these flags.
struct TypedSet {
    JumpRuleSet set{};
    int8_t* storage = nullptr;
    TypedSet(uint8_t flags, const std::vector<int8_t>& types) {
        // The extra byte keeps the request above zero when the type list is empty; typeCount still
        // holds the true length.
        storage = static_cast<int8_t*>(qel::GetDefaultAllocator()->Alloc(types.size() + 1, qel::kMemTagMisc));
        for (size_t i = 0; i < types.size(); ++i) storage[i] = types[i];
        set.flags = flags;
        set.typeCount = static_cast<uint32_t>(types.size());
        set.types = storage;
    }
    ~TypedSet() { qel::GetDefaultAllocator()->Free(storage); }
    // Copying is ruled out because two objects would then free the same storage.
    TypedSet(const TypedSet&) = delete;
    TypedSet& operator=(const TypedSet&) = delete;
};

}  // namespace

TEST(JumpSearchSteps, AContactTakesItsSegmentFromTheParameterAndAStillItemGivesNoShift) {
    MarkupTestItems items;
    MarkupItem* bar = items.Add({Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(20, 0, 0)}, 0);
    JumpContact c;
    // Filled with a value other than zero so the check below proves that the initialiser clears
    // the offset.
    c.offset = Vector3(9, 9, 9);
    // Parameter 1.75 splits into segment 1 and fraction 0.75, which on the 10 long second segment
    // is x = 17.5. The end time is the time plus the duration, 2.0 + 0.5.
    JumpContact_Init(c, bar, 1.75f, Vector3(17.5f, 0, 0), 2.0f, 0.5f, Vector3(1, 2, 3));
    EXPECT_EQ(c.item, bar);
    EXPECT_EQ(c.segment, 1);
    EXPECT_FLOAT_EQ(c.parameter, 1.75f);
    EXPECT_FLOAT_EQ(c.time, 2.0f);
    EXPECT_FLOAT_EQ(c.endTime, 2.5f);
    EXPECT_EQ(c.status, kJumpCandidateNew);
    EXPECT_FLOAT_EQ(c.velocity.z, 3.0f);
    EXPECT_TRUE(qel::Vector3IsZero(c.offset));
    EXPECT_TRUE(qel::Vector3IsZero(c.itemVelocity));
    EXPECT_TRUE(qel::Vector3IsZero(c.itemShift));
}

// At 10 a time unit a target at x = 50 is nearest at time 5. One at 300 would need 30 and is held
// at the limit of 20; one at -50 would need -5 and is either dropped or moved to 0, depending on
// allowNegative.
TEST(JumpSearchSteps, TrajectoryTimesAreTheClosestApproachesKeptInsideTheTimeLimit) {
    // Level flight along +x at 10 a time unit (gravity all but off).
    struct Case {
        const char* name;
        Vector3 target;
        float time;
        bool allowNegative;
        int32_t count;
        float first;
    };
    const Case cases[] = {
        {"ahead", Vector3(50, 5, 0), 20.0f, false, 1, 5.0f},
        {"past the limit", Vector3(300, 0, 0), 20.0f, false, 1, 20.0f},
        {"behind, dropped", Vector3(-50, 0, 0), 20.0f, false, 0, 0.0f},
        {"behind, taken at 0", Vector3(-50, 0, 0), 20.0f, true, 1, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JumpTrajectory t;
        JumpTrajectory_Init(t, Vector3(0, 0, 0), Vector3(10, 0, 0), c.time, 0.0f);
        JumpTrajectoryTime out[kJumpTrajectoryTimesMax];
        ASSERT_EQ(JumpTrajectory_SolveTimes(out, t, c.target, c.allowNegative), c.count);
        if (c.count > 0) {
            EXPECT_NEAR(out[0].time, c.first, 1e-3f);
            // The stored point is the target's and not the place reached on the arc: in the case
            // past the limit the flight has only come to x = 200 at time 20, yet x is 300 here.
            EXPECT_FLOAT_EQ(out[0].point.x, c.target.x);
        }
    }
}

// A segment of -1 in a list entry covers every segment of that item, and kJumpAnySegment in the
// question accepts whichever segment is listed. The item still has to match in both cases, so a
// null item finds nothing even when any segment is asked for.
TEST(JumpSearchSteps, TheExclusionLookupMatchesTheItemAndItsSegmentUnlessEitherSaysAny) {
    MarkupTestItems items;
    MarkupItem* a = items.Add({Vector3(0, 0, 0), Vector3(10, 0, 0)}, 0);
    // A second item separate from a, so its entry can match only by item pointer.
    MarkupItem* b = items.AddSame(a);
    qel::DynArray<JumpExclusion> list;
    list.Append({a, 2});
    list.Append({b, -1});
    struct Case {
        const char* name;
        const MarkupItem* item;
        int32_t value;
        bool found;
        int32_t index;
    };
    const Case cases[] = {
        {"listed segment", a, 2, true, 0},
        {"other segment", a, 3, false, -1},
        {"any segment asked", a, kJumpAnySegment, true, 0},
        {"every segment listed", b, 7, true, 1},
        {"unlisted item", nullptr, kJumpAnySegment, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at -1 so the cases that find nothing can expect -1 afterwards.
        int32_t index = -1;
        EXPECT_EQ(JumpSearch_FindCandidate(list, c.item, c.value, &index), c.found);
        EXPECT_EQ(index, c.index);
    }
}

// Bit 0x10 switches the item filter on and 0x1 turns its list into one of refused types; 0x4 and
// 0x8 do the same for the target filter. The inverting bits alone do nothing, as the first case
// shows. The two filters are independent, so each case checks both functions against the same set.
TEST(JumpSearchSteps, ARuleSetsTypeFiltersTakeOrRefuseListedTypesOnlyWhenSwitchedOn) {
    MarkupTestItems items;
    MarkupItem* bar = items.Add({Vector3(0, 0, 0), Vector3(10, 0, 0)}, 0);
    // The type that the cases list or leave out; it is set on the shape, where the filters read
    // it.
    bar->shape->type = 8;
    struct Case {
        const char* name;
        uint8_t flags;
        std::vector<int8_t> types;
        bool item;
        bool target;
    };
    const Case cases[] = {
        {"filters off", kJumpRuleSetActive | 0x1 | 0x8, {}, true, true},
        {"item filter, listed", 0x10, {8}, true, true},
        {"item filter, unlisted", 0x10, {9}, false, true},
        {"item filter excluding the listed", 0x10 | 0x1, {8}, false, true},
        {"target filter, listed", 0x4, {3, 8}, true, true},
        {"target filter, unlisted", 0x4, {3}, true, false},
        {"target filter excluding the unlisted", 0x4 | 0x8, {3}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TypedSet typed(c.flags, c.types);
        EXPECT_EQ(JumpFilter_MarkupTypeAllowed(bar, &typed.set), c.item);
        EXPECT_EQ(JumpFilter_TargetTypeAllowed(&typed.set, bar), c.target);
    }
    // With no rule set there is nothing to filter by, and both functions accept the item.
    EXPECT_TRUE(JumpFilter_MarkupTypeAllowed(bar, nullptr));
    EXPECT_TRUE(JumpFilter_TargetTypeAllowed(nullptr, bar));
}

// The parameter shows which segment won: (3, 12) lies nearest to the last segment, 7 along from
// (10, 10), hence 2.7. With that segment left out, the end of the second is nearest, hence 2.0. On
// the line with a segment of no length, a point behind it gets 0, so the earlier segment keeps a
// tie and its fraction is 0 and not the result of a division by zero.
TEST(JumpSearchSteps, TheNearestPointOfAPolylineNamesItsSegmentAndFractionAndABoxClampsToItself) {
    MarkupTestItems items;
    // A U: (0,0) → (10,0) → (10,10) → (0,10); and a line starting with a
    // segment of no length.
    MarkupItem* u = items.Add({Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(10, 10, 0), Vector3(0, 10, 0)}, 0);
    MarkupItem* z = items.Add({Vector3(0, 0, 0), Vector3(0, 0, 0), Vector3(10, 0, 0)}, 0);
    struct Case {
        const char* name;
        MarkupItem* item;
        uint32_t flags;
        Vector3 point;
        Vector3 nearest;
        float parameter;
    };
    const Case cases[] = {
        {"on the first segment", u, 0, Vector3(4, -3, 0), Vector3(4, 0, 0), 0.4f},
        {"on the second", u, 0, Vector3(12, 2.5f, 1), Vector3(10, 2.5f, 0), 1.25f},
        {"on the last", u, 0, Vector3(3, 12, 0), Vector3(3, 10, 0), 2.7f},
        {"last segment left out", u, kJumpPolylineSkipsLast, Vector3(3, 12, 0), Vector3(10, 10, 0), 2.0f},
        {"behind a segment of no length", z, 0, Vector3(-3, 0, 0), Vector3(0, 0, 0), 0.0f},
        {"past it", z, 0, Vector3(5, 1, 0), Vector3(5, 0, 0), 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Several cases share the item u, so a flag added for one case has to be taken off again
        // before the next.
        const uint32_t saved = c.item->flags;
        c.item->flags |= c.flags;
        Vector3 out;
        // No valid result is -5, so a parameter that was never written would fail the comparison.
        float parameter = -5.0f;
        ASSERT_TRUE(MarkupItem_NearestPoint(nullptr, c.item, c.point, out, parameter));
        c.item->flags = saved;
        EXPECT_NEAR(out.x, c.nearest.x, kStepsNear);
        EXPECT_NEAR(out.y, c.nearest.y, kStepsNear);
        EXPECT_NEAR(out.z, c.nearest.z, kStepsNear);
        EXPECT_NEAR(parameter, c.parameter, kStepsNear);
    }

    MarkupRecords records;
    MarkupRecord* box = records.One(5, {});
    // The offsets are relative to the centre, so the box spans x from 90 to 110 and y from -5 to
    // 5, with its top at 20. The point (0, 3, 50) is clamped on each axis separately: x to 90, z
    // to 20, while y = 3 is already inside and stays.
    box->centre[0] = 100.0f;
    box->minOffset[0] = -10.0f;
    box->maxOffset[0] = 10.0f;
    box->minOffset[1] = -5.0f;
    box->maxOffset[1] = 5.0f;
    box->maxOffset[2] = 20.0f;
    items.manager->AddMarkupRecords(box, 1, 0xFFFFFFFFu, nullptr);
    MarkupItem* boxItem = items.manager->FirstUsed();
    Vector3 out;
    float parameter = 0.0f;
    ASSERT_TRUE(MarkupItem_NearestPoint(nullptr, boxItem, Vector3(0, 3, 50), out, parameter));
    EXPECT_FLOAT_EQ(out.x, 90.0f);
    EXPECT_FLOAT_EQ(out.y, 3.0f);
    EXPECT_FLOAT_EQ(out.z, 20.0f);
    // A box has no segments, which the parameter reports as -1. The polyline function refuses the
    // same item, so callers with mixed markup go through MarkupItem_NearestPoint.
    EXPECT_FLOAT_EQ(parameter, -1.0f);
    EXPECT_FALSE(MarkupItem_NearestPolylinePoint(out, parameter, boxItem, Vector3()));
    EXPECT_FALSE(MarkupItem_NearestPoint(nullptr, nullptr, Vector3(), out, parameter));
}

// The first append gives a capacity of exactly 1, and both lists accept entries up to
// kJumpCandidatesMax. A full list refuses with false and keeps its contents.
TEST(JumpSearchSteps, TheSearchListsGrowFromOneAndStopAtTheirCap) {
    qel::DynArray<JumpCandidate> candidates;
    qel::DynArray<JumpScore> results;
    JUMP_ResetAppendReports();
    ASSERT_TRUE(JumpCandidate_Append(candidates, JumpCandidate{}));
    EXPECT_EQ(candidates.Capacity(), 1);
    ASSERT_TRUE(JumpResult_Append(results, JumpScore{}));
    EXPECT_EQ(results.Capacity(), 1);
    // Starts at 1 because each list already holds one entry.
    for (int32_t i = 1; i < kJumpCandidatesMax; ++i) {
        ASSERT_TRUE(JumpCandidate_Append(candidates, JumpCandidate{}));
        ASSERT_TRUE(JumpResult_Append(results, JumpScore{}));
    }
    // Marked with time 9 so the last check can tell a refused entry from one that overwrote the
    // final slot, which must still read 0.
    JumpCandidate last;
    last.time = 9.0f;
    EXPECT_FALSE(JumpCandidate_Append(candidates, last));
    EXPECT_FALSE(JumpCandidate_Append(candidates, last));
    EXPECT_FALSE(JumpResult_Append(results, JumpScore{}));
    EXPECT_EQ(candidates.Count(), kJumpCandidatesMax);
    EXPECT_EQ(results.Count(), kJumpCandidatesMax);
    EXPECT_FLOAT_EQ(candidates[kJumpCandidatesMax - 1].time, 0.0f);
}

// Two fields are derived, not copied. The attach offset is the result arc's start less the base
// arc's start, (1, 2, 13) - (1, 2, 3) = (0, 0, 10). The markup velocity is the shift divided by
// the arrival time, 10 / 5 = 2; dividing by the time of 4 would give 2.5, which is why the two
// times differ here.
TEST(JumpSearchSteps, TheFinalChecksRecordCarriesTheResultAndRecoversItsAttachOffsetAndMarkupSpeed) {
    JumpArc base;
    base.start = Vector3(1, 2, 3);
    JumpScore r;
    r.segment = 2;
    r.time = 4.0f;
    r.arrivalTime = 5.0f;
    r.along = 2.5f;
    r.point = Vector3(50, 0, 60);
    r.markupShift = Vector3(10, 0, 0);
    r.arc.start = Vector3(1, 2, 13);
    r.arc.velocity = Vector3(10, 0, 30);
    r.arc.timeLimit = 20.0f;
    r.destinationBits = 0x8;
    r.clearanceHeight = 7.0f;
    r.groundDrop = 3.0f;
    r.status = 5;
    JumpCandidate check;
    JumpCheck_InitFromResult(check, r, base);
    EXPECT_EQ(check.segment, 2);
    EXPECT_FLOAT_EQ(check.along, 2.5f);
    EXPECT_FLOAT_EQ(check.arrivalTime, 5.0f);
    EXPECT_FLOAT_EQ(check.attachOffset.z, 10.0f);
    EXPECT_FLOAT_EQ(check.attachOffset.x, 0.0f);
    EXPECT_FLOAT_EQ(check.markupVelocity.x, 2.0f);
    EXPECT_FLOAT_EQ(check.markupShift.x, 10.0f);
    EXPECT_EQ(check.destinationBits, 0x8);
    EXPECT_FLOAT_EQ(check.clearanceHeight, 7.0f);
    EXPECT_FLOAT_EQ(check.groundDrop, 3.0f);
    EXPECT_EQ(check.status, 5);
    // The arc is cut off at the result's time of 4 instead of keeping its own limit of 20.
    EXPECT_FLOAT_EQ(check.arc.timeLimit, 4.0f);
    EXPECT_FLOAT_EQ(check.arc.velocity.z, 30.0f);

    // A landing at once: no speed to recover.
    r.arrivalTime = 0.0f;
    // The shift is still 10, so dividing by the arrival time would be a division by zero. The
    // record is reused from the first call, so this also shows that the earlier speed of 2 is
    // overwritten.
    JumpCheck_InitFromResult(check, r, base);
    EXPECT_TRUE(qel::Vector3IsZero(check.markupVelocity));
}
