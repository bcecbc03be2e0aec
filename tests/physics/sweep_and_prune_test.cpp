/*
 * Exercises the sweep-and-prune structure through its own calls and checks the results against
 * hand-worked scenes or a direct overlap test of all the boxes. The pair tests walk the linked
 * list that hangs off a box; the query and ray tests tag boxes through userValue and compare the
 * values that come back. Box pointers are handles that belong to the structure, so the tests
 * release only the structure itself. The warning text is shared between tests, so a test that
 * reads it clears it before the calls it checks.
 */
#include "physics/sweep_and_prune.h"
#include "physics/physics_warning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <vector>

using qel::Vector3;

namespace {

// Looks in one direction only: finding other in box's list says nothing about the reverse, so a
// caller that wants both sides asks twice. An empty list gives false.
bool Lists(const SweepAndPruneBox* box, const SweepAndPruneBox* other) {
    for (const SweepAndPrunePairNode* n = box->pairs; n; n = n->next)
        if (n->box == other) return true;
    return false;
}

// Lets unique_ptr hand the structure back through its static Destroy, the counterpart of Create,
// also when an ASSERT leaves the test early.
struct Destroy {
    void operator()(SweepAndPrune* s) const { SweepAndPrune::Destroy(s); }
};
using Structure = std::unique_ptr<SweepAndPrune, Destroy>;

}  // namespace

TEST(SweepAndPrune, TouchingBoxesPairAndPassiveBoxesKeepNoList) {
    Structure sap(SweepAndPrune::Create(8, 8));
    SweepAndPruneBox* a = sap->AddBox({0, 0, 0}, {1, 1, 1}, false);
    // a ends at x = 1 where b starts, so the intervals are closed: a shared face with no common
    // volume is already a pair.
    SweepAndPruneBox* b = sap->AddBox({1, 0, 0}, {2, 1, 1}, false);   // touches a
    SweepAndPruneBox* p = sap->AddBox({0, 0, 0}, {2, 1, 1}, true);
    SweepAndPruneBox* q = sap->AddBox({0, 0, 0}, {2, 1, 1}, true);
    EXPECT_TRUE(Lists(a, b) && Lists(b, a));
    // p overlaps both active boxes, and only the active side records it. Code that starts from a
    // passive box finds nothing in its own list.
    EXPECT_TRUE(Lists(a, p) && Lists(b, p));
    EXPECT_EQ(p->pairs, nullptr);
    EXPECT_FALSE(Lists(p, q) || Lists(q, p));
    // Removal has to unlink b from the lists of its partners too, or a would keep a node that
    // points to a box no longer there.
    sap->RemoveBox(b);
    EXPECT_FALSE(Lists(a, b));
    EXPECT_EQ(sap->BoxCount(), 3);
}

TEST(SweepAndPrune, UpdateKeepsTheThresholdAndRefusesBadBoxes) {
    Structure sap(SweepAndPrune::Create(4, 4));
    SweepAndPruneBox* a = sap->AddBox({0, 0, 0}, {1, 1, 1}, false);
    SweepAndPruneBox* far = sap->AddBox({5, 5, 5}, {6, 6, 6}, true);
    // A dropped move leaves the stored bounds as they were, so the box's real position must be
    // read from the box, not from the values last passed in.
    sap->UpdateBox(a, {0.09f, 0, 0}, {1.09f, 1, 1});
    EXPECT_EQ(a->min.x, 0.0f) << "under 0.1 units: no move";
    // On each axis a goes from [0, 1] to [4.5, 5.5], and far covers [5, 6]. The new minimum lies
    // beyond the old maximum, so the pair has to be found although the old and new extents share
    // nothing.
    sap->UpdateBox(a, {4.5f, 4.5f, 4.5f}, {5.5f, 5.5f, 5.5f});   // jumps past its old extent
    EXPECT_TRUE(Lists(a, far));
    // One NaN refuses the whole update: min.x stays 4.5 although the x passed in, 0, is a usable
    // number.
    sap->UpdateBox(a, {0, 0, NAN}, {1, 1, 1});
    EXPECT_EQ(a->min.x, 4.5f);
    // An inverted box is replaced, not refused and not swapped: swapping the corners would give a
    // minimum of 0, while the stored one is -1. It still takes one of the four places.
    SweepAndPruneBox* inverted = sap->AddBox({1, 1, 1}, {0, 0, 0}, true);
    EXPECT_EQ(inverted->min.x, -1.0f);
    EXPECT_EQ(inverted->max.z, 1.0f);
    sap->AddBox({0, 0, 0}, {1, 1, 1}, true);
    ClearPhysicsWarning();
    // a, far, the inverted box and the one just added fill the capacity of four, so the fifth gets
    // null and callers must be ready for that.
    EXPECT_EQ(sap->AddBox({0, 0, 0}, {1, 1, 1}, true), nullptr) << "out of boxes";
    EXPECT_STREQ(GetLastPhysicsWarning(), "WARNING: [SweepAndPrune] Out of space for boxes!\n");
    EXPECT_EQ(GetPhysicsWarningCountdown(), 1);
    ClearPhysicsWarning();
}

TEST(SweepAndPrune, QueryCapacityAndShiftedOrigin) {
    Structure sap(SweepAndPrune::Create(8, 0));
    ClearPhysicsWarning();
    // Five equal active boxes would make ten pairs. A pair capacity of zero turns recording off
    // without a warning, unlike a pool that has run full.
    for (int i = 0; i < 5; ++i) sap->AddBox({0, 0, 0}, {1, 1, 1}, false)->userValue = static_cast<uintptr_t>(i + 1);
    EXPECT_STREQ(GetLastPhysicsWarning(), "") << "a structure without pair capacity records no pairs, silently";
    uintptr_t out[8] = {};
    // All five boxes match, but the result counts the values written, so a result equal to the
    // capacity may mean that more were left out.
    EXPECT_EQ(sap->QueryBox({0, 0, 0}, {1, 1, 1}, out, 2), 2);
    // The shift is added to the stored bounds: [0, 1] on x becomes [100, 101], so the old place is
    // empty and the new one holds all five.
    sap->ShiftOrigin({100, 0, 0});
    EXPECT_EQ(sap->QueryBox({0, 0, 0}, {1, 1, 1}, out, 8), 0);
    EXPECT_EQ(sap->QueryBox({100, 0, 0}, {101, 1, 1}, out, 8), 5);
    EXPECT_EQ(sap->PairNodesInUse(), 0) << "no pair capacity: no pairs";
}

namespace {

// The test's own copy of a box, from which the expected pairs are computed. min and max must equal
// the bounds the structure stores, or the comparison fails for the wrong reason.
struct Placed {
    Vector3 min, max;
    bool passive;
    SweepAndPruneBox* box;
};

// Every pair the lists hold must be exactly the overlapping pairs with a
// non-passive side, each listed on every non-passive side.
void ExpectExactPairs(const std::vector<Placed>& boxes, int frame) {
    // Visits (i, j) as well as (j, i), so the list of each side is checked on its own.
    for (size_t i = 0; i < boxes.size(); ++i) {
        for (size_t j = 0; j < boxes.size(); ++j) {
            if (i == j) continue;
            const Placed& a = boxes[i];
            const Placed& b = boxes[j];
            const bool overlap = SweepAndPrune_Overlap(a.min, a.max, b.min, b.max) && !(a.passive && b.passive);
            const bool listed = Lists(a.box, b.box);
            if (a.passive) {
                // A fatal assertion returns from this helper only; the calling test goes on to its
                // next statement.
                ASSERT_FALSE(listed) << "frame " << frame;
                continue;
            }
            ASSERT_EQ(listed, overlap) << "frame " << frame << " boxes " << i << ", " << j;
        }
    }
}

// The sorted lists hold each box's endpoints where its index slots say, and
// every open count is the number of boxes open just after its entry.
void ExpectConsistentAxes(const SweepAndPrune& sap) {
    // Each box has two endpoints on an axis, its minimum and its maximum.
    const int32_t n = 2 * sap.BoxCount();
    for (int32_t axis = 0; axis < 3; ++axis) {
        const SweepAndPruneEndpoint* e = sap.Axis(axis);
        int32_t open = 0;
        for (int32_t i = 0; i < n; ++i) {
            if (i > 0) ASSERT_LE(e[i - 1].value, e[i].value);
            // The link runs both ways: an entry points to the slot in which its box keeps the
            // entry's index. Moving an entry without writing its slot breaks later updates and
            // removals.
            ASSERT_EQ(*e[i].indexSlot, i);
            // Kind 0 opens a box and the other kind closes it. Boxes [0, 2] and [1, 3] give the
            // entries 0, 1, 2, 3 with open counts 1, 2, 1, 0.
            open += e[i].kind == 0 ? 1 : -1;
            ASSERT_EQ(e[i].openCount, open) << "axis " << axis << " entry " << i;
        }
    }
}

}  // namespace

TEST(SweepAndPrune, ARandomSceneKeepsExactlyTheBruteForcePairsOverAHundredFrames) {
    // The pool has to hold every pair of the scene, since a pair dropped for lack of nodes would
    // show up as a mismatch.
    Structure sap(SweepAndPrune::Create(500, 20000));
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> place(0.0f, 200.0f);
    std::uniform_real_distribution<float> size(1.0f, 12.0f);
    std::uniform_real_distribution<float> step(-3.0f, 3.0f);
    std::vector<Placed> boxes;
    for (int i = 0; i < 500; ++i) {
        // z spans a tenth of the range of x and y, so the boxes overlap far more often on z and
        // the axes are unevenly crowded.
        const Vector3 lo(place(rng), place(rng), place(rng) * 0.1f);
        const Vector3 hi(lo.x + size(rng), lo.y + size(rng), lo.z + size(rng));
        const bool passive = (i % 5) == 0;
        boxes.push_back({lo, hi, passive, sap->AddBox(lo, hi, passive)});
        ASSERT_NE(boxes.back().box, nullptr);
    }
    ExpectExactPairs(boxes, -1);
    for (int frame = 0; frame < 100; ++frame) {
        // A third of the boxes moves in each frame, so pairs between moved and resting boxes are
        // checked as well.
        for (size_t i = frame % 3; i < boxes.size(); i += 3) {
            Placed& p = boxes[i];
            // Now and then a jump past the box's own extent.
            const float jump = (i % 7 == 0) ? 25.0f : 0.0f;
            // Jumping boxes go +25 in odd frames and -25 in even ones. A box moves every third
            // frame, so its jumps alternate and it stays near the scene. With at most 3 taken off
            // by the step, 22 still clears the largest size, 12.
            const Vector3 d(step(rng) + jump * ((frame & 1) ? 1.0f : -1.0f), step(rng), step(rng) * 0.5f);
            Vector3 lo(p.min.x + d.x, p.min.y + d.y, p.min.z + d.z);
            Vector3 hi(p.max.x + d.x, p.max.y + d.y, p.max.z + d.z);
            sap->UpdateBox(p.box, lo, hi);
            // Reads back what was stored, because a move under the threshold is dropped and the
            // box stays where it was.
            p.min = p.box->min;
            p.max = p.box->max;
        }
        if (frame % 10 == 9) {
            // One box out and back in somewhere else.
            Placed& p = boxes[static_cast<size_t>(frame) * 3 % boxes.size()];
            // The handle is dead after the removal, so p.box must take the pointer from the new
            // AddBox before the checks use it.
            sap->RemoveBox(p.box);
            p.min = Vector3(place(rng), place(rng), 5.0f);
            p.max = Vector3(p.min.x + 4.0f, p.min.y + 4.0f, 9.0f);
            p.box = sap->AddBox(p.min, p.max, p.passive);
        }
        ExpectExactPairs(boxes, frame);
        ExpectConsistentAxes(*sap);
    }
    // Box queries find exactly the overlapping boxes: random ones of every size,
    // from none to all of the scene (so each axis is the walked one in turn),
    // and ones on a box's own corners (ends equal to endpoints).
    for (size_t i = 0; i < boxes.size(); ++i) boxes[i].box->userValue = i + 1;
    std::uniform_real_distribution<float> corner(-20.0f, 220.0f);
    std::uniform_real_distribution<float> extent(0.0f, 120.0f);
    std::vector<uintptr_t> out(500);
    for (int q = 0; q < 300; ++q) {
        Vector3 qlo(corner(rng), corner(rng), corner(rng) * 0.1f);
        Vector3 qhi(qlo.x + extent(rng), qlo.y + extent(rng), qlo.z + extent(rng) * 0.1f);
        if (q == 0) qlo = Vector3(50, 50, 0), qhi = Vector3(90, 80, 10);
        if (q % 4 == 1) {
            const Placed& p = boxes[static_cast<size_t>(q) % boxes.size()];
            // With q % 8 == 1 the query starts at the box's high corner and touches it in that
            // point alone; with q % 8 == 5 it is the box itself.
            qlo = q % 8 == 1 ? p.max : p.min;
            qhi = q % 8 == 1 ? Vector3(p.max.x + 5, p.max.y + 5, p.max.z + 5) : p.max;
        }
        const int32_t found = sap->QueryBox(qlo, qhi, out.data(), 500);
        std::set<uintptr_t> got(out.begin(), out.begin() + found), want;
        for (size_t i = 0; i < boxes.size(); ++i)
            if (SweepAndPrune_Overlap(qlo, qhi, boxes[i].min, boxes[i].max)) want.insert(i + 1);
        ASSERT_EQ(got, want) << "query " << q;
        // The set hides repeats: a box returned twice leaves got equal to want, and only the count
        // shows it.
        ASSERT_EQ(static_cast<size_t>(found), want.size()) << "no box twice, query " << q;
    }
}

TEST(SweepAndPrune, AQueryFindsBoxesThatSpanItOrCrossOnlyOneEnd) {
    Structure sap(SweepAndPrune::Create(8, 0));
    const struct {
        Vector3 min, max;
        bool found;
    } cases[] = {
        {{-50, -50, -50}, {50, 50, 50}, true},   // holds the query: no endpoint inside it
        {{-5, 2, 2}, {2, 3, 3}, true},           // crosses the low end on every axis
        {{8, -5, 2}, {20, 20, 3}, true},         // crosses the high end
        {{10, 10, 10}, {11, 11, 11}, true},      // touches the high corner
        {{-5, 2, 2}, {-0.5f, 3, 3}, false},      // ends before the query on x
        {{2, 2, 10.5f}, {3, 3, 12}, false},      // inside on x and y, above on z
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        sap->AddBox(cases[i].min, cases[i].max, false)->userValue = i + 1;
    uintptr_t out[8] = {};
    // Four of the six boxes match. The first has its ends at -50 and 50, so a walk over only the
    // endpoints between 0 and 10 would miss it.
    const int32_t n = sap->QueryBox({0, 0, 0}, {10, 10, 10}, out, 8);
    std::set<uintptr_t> got(out, out + n), want;
    for (size_t i = 0; i < std::size(cases); ++i)
        if (cases[i].found) want.insert(i + 1);
    EXPECT_EQ(got, want);
    EXPECT_EQ(static_cast<size_t>(n), want.size());
    EXPECT_EQ(sap->QueryBox({0, 0, 0}, {10, 10, 10}, out, 2), 2) << "capacity";
}

TEST(SweepAndPrune, TheStampWrapsToOneAndClearsEveryBox) {
    Structure sap(SweepAndPrune::Create(8, 0));
    for (int i = 0; i < 4; ++i) sap->AddBox({0, 0, 0}, {1, 1, 1}, false)->userValue = static_cast<uintptr_t>(i + 1);
    // Starts the counter just short of the wrap: the first query uses -1, and the next one skips 0
    // and uses 1.
    sap->SetQueryStamp(-2);
    uintptr_t out[8] = {};
    EXPECT_EQ(sap->QueryBox({0, 0, 0}, {1, 1, 1}, out, 8), 4);   // stamp -1
    EXPECT_EQ(sap->GetQueryStamp(), -1);
    EXPECT_EQ(sap->QueryBox({0, 0, 0}, {1, 1, 1}, out, 8), 4) << "after the wrap, none missed";
    EXPECT_EQ(sap->GetQueryStamp(), 1);
    // The buffer has room for eight, so a box reported twice would raise the count above four.
    EXPECT_EQ(sap->QueryBox({0.5f, 0, 0}, {1, 1, 1}, out, 8), 4) << "none twice";
}

TEST(SweepAndPrune, ThePairPoolWarnsOncePerMissingNodeAndTheBoxStillComes) {
    Structure sap(SweepAndPrune::Create(8, 1));   // two nodes: one pair
    sap->AddBox({0, 0, 0}, {1, 1, 1}, false);
    sap->AddBox({0, 0, 0}, {1, 1, 1}, false);
    ClearPhysicsWarning();
    // The first pair took both nodes, one for each side's list. The third box overlaps both others
    // and finds none left, yet it is still added; only its pairs are missing.
    SweepAndPruneBox* third = sap->AddBox({0, 0, 0}, {1, 1, 1}, false);
    EXPECT_NE(third, nullptr);
    EXPECT_STREQ(GetLastPhysicsWarning(), "WARNING: [SweepAndPrune] Out of space for pairs!\n");
    EXPECT_EQ(sap->PairNodesInUse(), 2);
    ClearPhysicsWarning();
}

namespace {
struct RayHits {
    std::vector<uintptr_t> order;
};
// Takes every candidate, without lowering the fraction.
bool TakeAll(float&, void* hit, const Vector3&, const Vector3&, uintptr_t value, void*) {
    static_cast<RayHits*>(hit)->order.push_back(value);
    return true;
}
}  // namespace

TEST(SweepAndPrune, ARayMeetsBoxesInOrderAndAnAxisMaskOfThreeIgnoresZ) {
    Structure sap(SweepAndPrune::Create(8, 0));
    sap->AddBox({10, -1, 50}, {12, 1, 60}, false)->userValue = 1;   // far above the ray
    sap->AddBox({4, -1, -1}, {6, 1, 1}, false)->userValue = 2;
    sap->AddBox({20, -1, -1}, {22, 1, 1}, false)->userValue = 3;    // past the end
    sap->AddBox({-1, -1, -1}, {1, 1, 1}, false)->userValue = 4;     // holds the origin
    RayHits hits;
    float fraction = 1.0f;
    // The result is the userValue of the last box taken, not a count: the next cast takes three
    // boxes and returns 1. Box 3 starts at x = 20, beyond the ray's reach of 15.
    EXPECT_EQ(sap->RayCast(fraction, &hits, {0, 0, 0}, {15, 0, 0}, 7, TakeAll, nullptr), 2u);
    EXPECT_EQ(hits.order, (std::vector<uintptr_t>{4, 2}));
    hits.order.clear();
    // Without z, box 1 counts too: its x range 10 to 12 and y range -1 to 1 lie across the ray,
    // and only its height of 50 kept it out before.
    EXPECT_EQ(sap->RayCast(fraction, &hits, {0, 0, 0}, {15, 0, 0}, 3, TakeAll, nullptr), 1u);
    EXPECT_EQ(hits.order, (std::vector<uintptr_t>{4, 2, 1}));
    hits.order.clear();
    // Travelling towards lower x, the ray meets the box at 4 to 6 before the one around the
    // origin, so the order follows the ray and not the axis.
    EXPECT_EQ(sap->RayCast(fraction, &hits, {15, 0, 0}, {-15, 0, 0}, 7, TakeAll, nullptr), 4u) << "backwards";
    EXPECT_EQ(hits.order, (std::vector<uintptr_t>{2, 4}));
    // Zero means that no box was taken, which is why the boxes are numbered from 1.
    EXPECT_EQ(sap->RayCast(fraction, &hits, {0, 0, NAN}, {1, 0, 0}, 7, TakeAll, nullptr), 0u);
}
