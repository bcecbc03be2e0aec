/*
 * Checks the sweep that collects markup items along a straight path, and the helpers it is tested
 * beside: the slope rule per kind, the side test, the candidate sort and the segment lookup. Most
 * sweep cases build a Level, fill a context with a signed travel and a kind mask, run the sweep,
 * then read the candidates back out of that context. Candidates stay in the order they were found
 * until the sort is called separately. The remaining tests call the helpers directly with
 * hand-made values.
 */
#include "game/traversal/markup_sweep.h"

#include <memory>
#include "../../instance/markup_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using qel::Vector3;

namespace {

constexpr uint32_t kLedge = 0x40000000;
constexpr uint32_t kEnemyMarkup = 0x08000000;
// Markup items with their own two-point polylines, in one manager.
struct Level {
    // Declared before the manager, so it is destroyed after it and the manager never outlasts the
    // records it was given.
    MarkupRecords records;
    std::unique_ptr<VQMarkupManager> manager = std::make_unique<VQMarkupManager>();
    // Not owned here. The index follows the order of the Add calls, which is how the tests name
    // the item they expect.
    std::vector<MarkupItem*> items;

    MarkupItem* Add(const Vector3& a, const Vector3& b, uint32_t flags) {
        MarkupRecord* record = records.One(0, {a, b}, flags);
        manager->AddMarkupRecords(record, 1, 0xFFFFFFFFu, nullptr);
        // Relies on the newest item coming first in the manager, so records are added one at a
        // time; a batch would leave just one of its items listed.
        items.push_back(manager->FirstUsed());
        return items.back();
    }
    MarkupItem* AddPoints(std::initializer_list<Vector3> points, uint32_t flags) {
        MarkupRecord* record = records.One(0, points, flags);
        manager->AddMarkupRecords(record, 1, 0xFFFFFFFFu, nullptr);
        items.push_back(manager->FirstUsed());
        return items.back();
    }
    VQMarkupManager& Manager() { return *manager; }
};

MarkupSweepContext Context(float travel, uint32_t mask) {
    MarkupSweepContext context;
    context.travel = travel;
    context.kindMask = mask;
    return context;
}

// Fills in the two fields that the sort tests depend on; the rest keep their defaults.
MarkupCandidate Candidate(float distance, int32_t kind) {
    MarkupCandidate c;
    c.distance = distance;
    c.hitKind = kind;
    return c;
}

}  // namespace

TEST(MarkupSweep, FindsParallelAndCrossingSegmentsAhead) {
    Level level;
    level.Add({605, 0, 0}, {900, 0, 0}, kLedge);     // ahead and in line: kind 6
    level.Add({580, 10, 0}, {580, 300, 0}, kLedge);  // crossing from the left: kind 5
    level.Add({540, -10, 0}, {540, -300, 0}, kLedge);// crossing from the right: kind 4
    level.Add({300, 10, 0}, {300, 300, 0}, kLedge);  // behind the start
    level.Add({580, 10, 200}, {580, 300, 200}, kLedge);   // too high
    VQMarkupManager& manager = level.Manager();
    MarkupSweepContext context = Context(200.0f, kLedge);
    const MarkupItem* found = MarkupSweep({500, 0, 0}, {600, 0, 0}, &manager, &context);
    // An assert rather than an expect, because the lines below index three entries.
    ASSERT_EQ(context.candidateCount, 3);
    EXPECT_EQ(found, level.items[2]);
    EXPECT_EQ(context.candidates[0].hitKind, kMarkupHitParallel);
    // The ledge starts at 605, 5 past the sweep end at 600, and the distance reported is the 100
    // to the sweep end, not 105.
    EXPECT_FLOAT_EQ(context.candidates[0].distance, 100.0f);
    EXPECT_EQ(context.candidates[1].hitKind, kMarkupHitCrossLeft);
    EXPECT_NEAR(context.candidates[1].hitPoint.x, 580.0f, 1e-3f);
    EXPECT_FLOAT_EQ(context.candidates[1].distance, 80.0f);
    EXPECT_EQ(context.candidates[2].hitKind, kMarkupHitCrossRight);
    EXPECT_FLOAT_EQ(context.candidates[2].distance, 40.0f);
    EXPECT_EQ(context.candidates[1].flags, kLedge | kMarkupFlagPolyline);
    // The item runs along y, and its normal points along the sweep, toward +x.
    EXPECT_NEAR(context.candidates[1].normal.x, 1.0f, 1e-6f);

    // The end pointer is one past the last candidate. Distances go in as 100, 80, 40, too far
    // apart for kind to matter, and come out ascending.
    MarkupCandidatesSort(context.candidates, context.candidates + context.candidateCount);
    EXPECT_FLOAT_EQ(context.candidates[0].distance, 40.0f);
    EXPECT_FLOAT_EQ(context.candidates[2].distance, 100.0f);
}

TEST(MarkupSweep, EleventhCandidateIsDroppedAndSourceNeverCounts) {
    Level level;
    // Twelve items less the source leave eleven that could be accepted, one more than the list
    // holds. The start heights differ by 1 each.
    for (int i = 0; i < 12; ++i) level.Add({605, 0, static_cast<float>(i)}, {900, 0, 0}, kLedge);
    VQMarkupManager& manager = level.Manager();
    MarkupSweepContext context = Context(200.0f, kLedge);
    context.source = level.items[0];
    MarkupSweep({500, 0, 0}, {600, 0, 0}, &manager, &context);
    EXPECT_EQ(context.candidateCount, kMarkupSweepMaxCandidates);
    for (int i = 0; i < context.candidateCount; ++i) EXPECT_NE(context.candidates[i].item, level.items[0]);
}

TEST(MarkupSweep, SweepIsCutToTheTravelAndAddsCoveredDistance) {
    Level level;
    level.Add({605, 0, 0}, {900, 0, 0}, kLedge);
    VQMarkupManager& manager = level.Manager();
    MarkupSweepContext context = Context(100.0f, kLedge);
    // With a travel of 100 the sweep from 500 toward 900 ends at 600, so the hit lies there
    // although the ledge starts at 605.
    MarkupSweep({500, 0, 0}, {900, 0, 0}, &manager, &context);
    ASSERT_EQ(context.candidateCount, 1);
    EXPECT_FLOAT_EQ(context.candidates[0].distance, 100.0f);
    EXPECT_NEAR(context.candidates[0].hitPoint.x, 600.0f, 1e-3f);

    // MarkupSweepAdd takes no manager argument, so the global one is set for the call and cleared
    // before the level that owns it goes away.
    SetMarkupManager(&manager);
    // Appends to the same context without removing the earlier candidate, even though both come
    // from the one ledge. The new distance is 250 already covered plus 100 swept, 350.
    MarkupSweepAdd({900, 0, 0}, &context, 250.0f, {500, 0, 0});
    SetMarkupManager(nullptr);
    ASSERT_EQ(context.candidateCount, 2);
    EXPECT_FLOAT_EQ(context.candidates[0].distance, 100.0f);
    EXPECT_FLOAT_EQ(context.candidates[1].distance, 350.0f);
}

TEST(MarkupSweep, VerticalSegmentIsRejected) {
    Level level;
    level.Add({605, 0, 0}, {605, 0, 50}, kEnemyMarkup);   // would pass every other test
    level.Add({605, 0, 0}, {900, 0, 0}, kEnemyMarkup);
    VQMarkupManager& manager = level.Manager();
    MarkupSweepContext context = Context(200.0f, kEnemyMarkup);
    MarkupSweep({500, 0, 0}, {600, 0, 0}, &manager, &context);
    ASSERT_EQ(context.candidateCount, 1);
    EXPECT_EQ(context.candidates[0].item, level.items[1]);
}

TEST(MarkupSweep, BackwardTravelTakesTheOtherEndAndANegativeDistance) {
    Level level;
    level.Add({100, 0, 0}, {395, 0, 0}, kLedge);   // its far end lies 5 past the sweep end
    VQMarkupManager& manager = level.Manager();
    MarkupSweepContext context = Context(-200.0f, kLedge);
    MarkupSweep({500, 0, 0}, {400, 0, 0}, &manager, &context);
    ASSERT_EQ(context.candidateCount, 1);
    // The size is measured as in a forward sweep; the sign follows the travel.
    EXPECT_FLOAT_EQ(context.candidates[0].distance, -100.0f);
}

// Rises are over a run of 100, so 20 is about 11.3 degrees and 30 about 16.7, either side of the
// 15 limit; 50 and 70 give 26.6 and 35. A rise of 1000 is 84.3 degrees, 5.7 from vertical.
TEST(MarkupKindOrientation, KindTableBySlope) {
    struct Case {
        uint32_t flags;
        float rise;   // over a run of 100
        bool ok;
    } cases[] = {
        {0x40000000, 20.0f, true},   {0x40000000, 30.0f, false},   // 15 degrees
        {0x00040000, 50.0f, true},   {0x00040000, 70.0f, false},   // 30 degrees
        {0x00800000, 1000.0f, true},
        {0x00008000, 1000.0f, true}, {0x00008000, 100.0f, false},  // within 10 of vertical
        {0x00080000, 0.0f, true},    {0x00080000, 5000.0f, true},  // any slope
        {0x01000000, 5000.0f, true},
        {0x08000000, 0.0f, true},
        {0x00000001, 0.0f, false},   {0x04000000, 0.0f, false},    // unknown kinds
        {0x40080000, 0.0f, false},                                 // two kinds at once
        {0x80080000, 0.0f, false},                                 // disabled
    };
    // Type-11 items take their segment from the owner's line component.
    static MarkupLineComponent line;
    Instance owner;
    // The lambda captures nothing and can still reach the line because that is static. Other
    // queries get 0.
    owner.queryHandler = [](Instance*, int32_t query) -> uintptr_t {
        return query == kInstanceQueryLineComponent ? reinterpret_cast<uintptr_t>(&line) : 0;
    };
    for (const Case& c : cases) {
        const Vector3 points[2] = {{0, 0, 0}, {100, 0, c.rise}};
        // The line component and the polyline get the same points, so the expected answer holds
        // whichever one the item's kind reads.
        line.ends[0] = points[0];
        line.ends[1] = points[1];
        Level level;
        MarkupItem* item = level.Add(points[0], points[1], c.flags);
        item->owner = &owner;
        EXPECT_EQ(MarkupKindOrientationOk(item, 0), c.ok) << std::hex << c.flags << " rise " << c.rise;
    }
}

// With the second vector along +x, the cross product's size is the first vector's y: 1 gives side
// 3, -1 gives side 2, and 0.4 stays under the half and gives 0.
TEST(MarkupSideTest, SidesByCrossProductBeyondHalf) {
    MarkupSweepContext context = Context(1.0f, kLedge);
    EXPECT_EQ(MarkupSideTest({0, 1, 0}, {1, 0, 0}, &context), 3);
    EXPECT_EQ(MarkupSideTest({0, -1, 0}, {1, 0, 0}, &context), 2);
    EXPECT_EQ(MarkupSideTest({1, 0, 0}, {1, 0, 0}, &context), 0);
    EXPECT_EQ(MarkupSideTest({0.8f, 0.4f, 0}, {1, 0, 0}, &context), 0);   // 0.4: near parallel
    // The same vectors gave 3 under the ledge mask, so the zero comes from the mask alone.
    context.kindMask = 0x00080000;
    EXPECT_EQ(MarkupSideTest({0, 1, 0}, {1, 0, 0}, &context), 0);
}

// Distances compare by size, and near ties put the higher kind first. This relation is not
// transitive: in the third case 5 (kind 6) is only 2.5 from 2.5 (kind 5), yet is expected last,
// since it is a full 3.0 from the 2 (kind 4) placed before it. The expected order therefore
// depends on which pairs the sort compares, and another algorithm could give a different one.
TEST(MarkupCandidatesSort, NearTiesByKindOthersByDistance) {
    struct Case {
        std::vector<MarkupCandidate> in;
        std::vector<int32_t> kinds;   // expected order
    } cases[] = {
        {{Candidate(10, 4), Candidate(12, 5), Candidate(11, 6)}, {6, 5, 4}},   // within 3.0
        {{Candidate(15, 6), Candidate(-10, 4)}, {4, 6}},                       // 5.0 apart: nearer first
        {{Candidate(-2, 4), Candidate(0, 6), Candidate(2.5f, 5), Candidate(5, 6)}, {6, 5, 4, 6}},
        {{}, {}},
    };
    for (Case& c : cases) {
        // For the empty case both pointers are equal and may be null.
        MarkupCandidatesSort(c.in.data(), c.in.data() + c.in.size());
        std::vector<int32_t> kinds;
        for (const MarkupCandidate& m : c.in) kinds.push_back(m.hitKind);
        EXPECT_EQ(kinds, c.kinds);
    }
    EXPECT_EQ(MarkupCandidateCompare(Candidate(10, 6), Candidate(12, 4)), -1);
    EXPECT_EQ(MarkupCandidateCompare(Candidate(10, 4), Candidate(12, 6)), 1);
    // Sizes 10 and 11 are a near tie and the kinds match, so neither goes first.
    EXPECT_EQ(MarkupCandidateCompare(Candidate(10, 4), Candidate(-11, 4)), 0);
}

TEST(MarkupSegmentEnds, StoredOrderOnlyForSignOne) {
    Level level;
    // Three points make two segments; segment 1 runs from y 0 to y 10, so the y of the first end
    // tells which way round it was returned.
    MarkupItem* item = level.AddPoints({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, kLedge);
    Vector3 a, b;
    ASSERT_TRUE(MarkupSegmentEnds(item, 1, 1.0f, a, b));
    EXPECT_EQ(a.y, 0.0f);
    ASSERT_TRUE(MarkupSegmentEnds(item, 1, 0.5f, a, b));
    EXPECT_EQ(a.y, 10.0f);
    EXPECT_EQ(MarkupAdjacentSegment(item, 0, 1), 1);
    // Segment 1 is the last, so a step forward finds no neighbour and gives -1.
    EXPECT_EQ(MarkupAdjacentSegment(item, 1, 1), -1);
}
