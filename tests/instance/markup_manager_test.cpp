/*
 * Drives VQMarkupManager from end to end: records or sources go in, pool items with
 * sweep-and-prune boxes come out, and the tests read them back through the static MarkupItem and
 * MarkupList calls. The fixture gives a test its own manager and record builder, and its helper
 * adds one record and hands back the new item. Several refusals are checked both by the used count
 * and by the text sent to the debug sink, which a scoped capture redirects. Items point at their
 * records and owners, so tests that create an owner's list remove its items before they free that
 * list.
 */
#include "instance/markup/markup_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/debug/debug_channel.h"
#include "data/objects/object_definition.h"
#include "data/res/section_span.h"
#include "instance/markup/markup_path_tests.h"
#include "markup_test_support.h"
#include "physics/sweep_and_prune.h"
#include "support/collision_mesh_fixture.h"

using qel::Vector3;

namespace {

// The sink is a plain function without a context argument, so it finds the live Capture's lines
// through this pointer. It is null while no Capture exists, and Collect then drops the text.
std::vector<std::string>* g_lines = nullptr;
void Collect(const qel::DebugChannel*, const char* text) {
    if (g_lines) g_lines->push_back(text);
}
// Redirects the debug output for one scope and puts the old sink and threshold back at its end.
// Captures must not be nested: the destructor sets g_lines to null instead of restoring an outer
// one. The sink is installed before g_lines is set, a gap that the null check in Collect covers.
// Tests that loop over cases make one inside the loop, so a case starts with no lines from the
// case before.
struct Capture {
    std::vector<std::string> lines;
    qel::DebugSink previous;
    int32_t threshold = qel::GetDebugLogThreshold();
    Capture() : previous(qel::SetDebugSink(Collect)) {
        g_lines = &lines;
        qel::SetDebugLogThreshold(100);
    }
    ~Capture() {
        qel::SetDebugLogThreshold(threshold);
        qel::SetDebugSink(previous);
        g_lines = nullptr;
    }
    // Counts lines that contain the text, not occurrences: a line that holds it twice adds 1.
    int Count(const std::string& part) const {
        int n = 0;
        for (const std::string& l : lines) n += l.find(part) != std::string::npos;
        return n;
    }
};

struct MarkupTest : ::testing::Test {
    std::unique_ptr<VQMarkupManager> manager = std::make_unique<VQMarkupManager>();
    MarkupRecords records;

    // Relies on the newest item standing first in the used list. The count is compared because a
    // refused record leaves FirstUsed at an older item, which would pass for the new one; null
    // means that nothing was added.
    MarkupItem* Add(MarkupRecord* record, Instance* owner = nullptr, uint32_t mask = 0xFFFFFFFFu) {
        const int32_t before = manager->UsedCount();
        manager->AddMarkupRecords(record, 1, mask, owner);
        return manager->UsedCount() > before ? manager->FirstUsed() : nullptr;
    }
};

}  // namespace

TEST_F(MarkupTest, RecordFlagsComeFromTheTypeTable) {
    // A wrong number of segments marks the record but does not show in the item: type 4 gives the
    // same item flags 0x08000001 for three points, where the record stays enabled, and for four,
    // where it is disabled. The flags are compared whole, so a stray bit fails the case too.
    struct Case {
        int8_t type;
        int points;
        bool made;
        uint32_t itemFlags;
        int32_t segments;
        bool recordDisabled;
    } cases[] = {
        {10, 0, true, 0x100000, 0, false},               // oriented box: the bit-21 gap
        {21, 0, false, 0, 0, false},                     // flags 0: no item without a polyline
        {21, 2, true, 0x1, 1, false},
        {25, 0, true, 0x80000000u, 0, false},            // bad type: disabled item
        {4, 3, true, 0x08000001, 1, false},              // two segments count as one
        {4, 4, true, 0x08000001, 2, true},
        {9, 2, true, 0x00400001, 1, true},               // needs exactly two segments
        {9, 3, true, 0x00400001, 2, false},
        {5, 3, true, 0x04000001, 2, true},               // single-segment kind
        {16, 2, true, 0x4001, 1, true},
    };
    for (const Case& c : cases) {
        MarkupRecord* record = records.One(c.type, {});
        // A case of 0 points leaves the record without a polyline, and this alone separates the
        // two rows of type 21: no item without one, an item of one segment with two points.
        if (c.points > 0) {
            static const Vector3 pts[4] = {{0, 0, 0}, {10, 0, 0}, {20, 0, 5}, {30, 0, 5}};
            switch (c.points) {
                case 2: records.SetPoints(record, {pts[0], pts[1]}); break;
                case 3: records.SetPoints(record, {pts[0], pts[1], pts[2]}); break;
                default: records.SetPoints(record, {pts[0], pts[1], pts[2], pts[3]}); break;
            }
        }
        MarkupItem* item = Add(record);
        ASSERT_EQ(item != nullptr, c.made) << int(c.type);
        if (!item) continue;
        EXPECT_EQ(item->flags, c.itemFlags) << int(c.type) << " points " << c.points;
        EXPECT_EQ(item->segmentCount, c.segments) << int(c.type);
        EXPECT_EQ((record->flags & kMarkupFlagDisabled) != 0, c.recordDisabled) << int(c.type);
    }
}

TEST_F(MarkupTest, BadTypeIsReportedAndTheMaskDecides) {
    Capture capture;
    MarkupRecord* list = records.Array(2);
    list[1].type = 25;
    list[1].markupId = 25;
    list[0].type = 7;
    manager->AddMarkupRecords(list, 2, 0xFFFFFFFFu, nullptr);
    // j is the record's index in the array passed in, and the flag value is what the bad type is
    // given. The full mask shares that bit, so the bad record still takes an item and the count is
    // 2.
    EXPECT_EQ(capture.Count("ERROR: Bad Markup Type, disabling markup: j:1 id:25 flag:80000000"), 1);
    EXPECT_EQ(manager->UsedCount(), 2);
    // A mask without the sign bit leaves the bad record out.
    manager->AddMarkupRecords(list + 1, 1, 0x7FFFFFFF, nullptr);
    EXPECT_EQ(manager->UsedCount(), 2);
}

TEST_F(MarkupTest, ClosedPolylineAndFlatSegmentBoxes) {
    // The record asks for no flags. The fourth point repeats the first, and that makes the item
    // closed, with three segments from four points.
    MarkupItem* closed = Add(records.One(3, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 0, 0}}));
    ASSERT_NE(closed, nullptr);
    EXPECT_NE(closed->flags & kMarkupFlagClosed, 0u);
    // Every segment has its own box; the first is at least 1.0 high even flat
    // and with no clearance.
    int boxes = 0;
    // An item's boxes are chained through nextFree while they are in use, starting with segment 0.
    // The user value packs the segment into the upper 16 bits and the item's index into the lower
    // 16: segment 2 of item 5 would read 0x00020005.
    for (SweepAndPruneBox* box = closed->firstBox; box; box = box->nextFree) {
        EXPECT_EQ(box->userValue & 0xFFFF, static_cast<uint32_t>(closed->index));
        EXPECT_EQ(box->userValue >> 16, static_cast<uint32_t>(boxes));
        ++boxes;
    }
    EXPECT_EQ(boxes, 3);
    EXPECT_GE(closed->firstBox->max.z - closed->firstBox->min.z, 1.0f);
    MarkupItem* box = Add(records.One(10, {}));
    ASSERT_NE(box, nullptr);
    // An item without segments has 0xFFFF in the segment half, so a reader of the box must not
    // take that half for an index.
    EXPECT_EQ(box->firstBox->userValue, 0xFFFF0000u | static_cast<uint32_t>(box->index));
}

TEST_F(MarkupTest, MirroredSourceStoresItsPointsReversed) {
    auto* sources = static_cast<MarkupSource*>(qel::GetDefaultAllocator()->Alloc(sizeof(MarkupSource) * 2, 0));
    auto* points = static_cast<MarkupSourcePoint*>(qel::GetDefaultAllocator()->Alloc(sizeof(MarkupSourcePoint) * 3, 0));
    for (int i = 0; i < 3; ++i) {
        points[i] = MarkupSourcePoint{};
        points[i].position[0] = 10.0f * static_cast<float>(i);
    }
    for (int s = 0; s < 2; ++s) {
        // Resets the whole struct first, so that the fields this test does not set hold their
        // defaults and not what the allocated memory contained.
        sources[s] = MarkupSource{};
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        std::memcpy(sources[s].matrix, identity, sizeof identity);
        sources[s].type = 1;
        sources[s].pointCount = 3;
        sources[s].points = points;
        sources[s].markupId = 40;
    }
    // The points at x = 0, 10, 20 land at 0, -10, -20 and are stored from last to first, so index
    // 0 holds -20. The plain source shares the same point array, which shows that the reversal
    // happens in the item's copy and leaves the source's points alone.
    sources[1].matrix[0] = -1.0f;   // mirrored in x
    MarkupItem* plain = manager->AddMarkupSource(nullptr, &sources[0]);
    MarkupItem* mirrored = manager->AddMarkupSource(nullptr, &sources[1]);
    ASSERT_TRUE(plain && mirrored);
    EXPECT_EQ(plain->flags, 0x40000009u);   // type 1 bit, polyline default, from a source
    EXPECT_EQ(plain->segmentCount, 2);
    EXPECT_EQ(MarkupItem::GetMarkupType(mirrored), 1);
    Vector3 p;
    ASSERT_TRUE(MarkupItem::GetPolylinePoint(p, plain, 0));
    EXPECT_EQ(p.x, 0.0f);
    ASSERT_TRUE(MarkupItem::GetPolylinePoint(p, mirrored, 0));
    EXPECT_EQ(p.x, -20.0f) << "the last source point goes first";
    EXPECT_EQ(mirrored->shape->markupId, 40);
    // Removal takes the sources themselves, so it has to come before they and their points are
    // freed. The result counts the items removed, here one for each source.
    EXPECT_EQ(manager->RemoveMarkupSources(sources, 2), 2);
    EXPECT_EQ(manager->UsedCount(), 0);
    qel::GetDefaultAllocator()->Free(points);
    qel::GetDefaultAllocator()->Free(sources);
}

TEST_F(MarkupTest, GatherFindsEachEnabledItemOnce) {
    MarkupItem* ledge = Add(records.One(1, {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}));
    MarkupItem* off = Add(records.One(1, {{0, 5, 0}, {20, 5, 0}}));
    // This line at y = 5 is within the query's reach, so the flag alone keeps it out of the
    // result.
    off->flags |= kMarkupFlagDisabled;
    MarkupItem* query = manager->CreateQueryBox({10, 0, 0}, {12, 12, 12});
    ASSERT_NE(query, nullptr);
    MarkupPointerArray found;
    // The query is itself a pool item, yet a count of 1 shows that it does not gather itself.
    EXPECT_EQ(manager->GatherMarkupItems(found, query, 0, 0xFFFFFFFFu), 1);
    EXPECT_EQ(found.items[0], ledge) << "two segments of one item: gathered once";
    EXPECT_TRUE(manager->QueryOverlaps(query, {10, 0, 0}, {12, 12, 12}));
    EXPECT_FALSE(manager->QueryOverlaps(query, {500, 500, 500}, {1, 1, 1}));
    EXPECT_FALSE(manager->QueryOverlaps(nullptr, {0, 0, 0}, {1, 1, 1}));
    MarkupPointerArray none;
    EXPECT_EQ(manager->GatherMarkupItems(none, nullptr, 0, 0xFFFFFFFFu), 0);
}

TEST_F(MarkupTest, RayHitsTheFirstBoxInChainOrder) {
    // The offsets make a box from -5 to 5 on all three axes about the owner. A ray along x from
    // -20 therefore enters at x = -5, and one at y = 9 passes 4 units beside it.
    MarkupRecord* r = records.One(10, {});
    for (int k = 0; k < 3; ++k) {
        r->minOffset[k] = -5.0f;
        r->maxOffset[k] = 5.0f;
    }
    // RayHitMarkup answers with the item's owner and not with the item, so the test needs an owner
    // to tell a hit from a miss.
    Instance owner;
    Add(r, &owner);
    Vector3 hit;
    EXPECT_EQ(manager->RayHitMarkup({-20, 0, 0}, {20, 0, 0}, hit, 0xFFFFFFFFu), &owner);
    EXPECT_FLOAT_EQ(hit.x, -5.0f);
    EXPECT_EQ(manager->RayHitMarkup({1, 2, 3}, {20, 0, 0}, hit, 0xFFFFFFFFu), &owner);
    EXPECT_EQ(hit.x, 1.0f) << "start inside: the start";
    EXPECT_EQ(hit.y, 2.0f);
    EXPECT_EQ(manager->RayHitMarkup({-20, 9, 0}, {20, 9, 0}, hit, 0xFFFFFFFFu), nullptr);
    // A type-10 item has the flags 0x100000, which share no bit with the mask 0x1. The same ray
    // hit with the full mask.
    EXPECT_EQ(manager->RayHitMarkup({-20, 0, 0}, {20, 0, 0}, hit, 0x1), nullptr) << "mask misses the flags";
}

TEST_F(MarkupTest, SegmentsPointsAndNormals) {
    MarkupItem* item = Add(records.One(1, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}));
    Vector3 a, b, untouched(7, 7, 7);
    ASSERT_TRUE(MarkupItem::GetSegment(item, 5, a, b));
    EXPECT_EQ(a.x, 10.0f);
    EXPECT_EQ(b.y, 10.0f) << "past the end: the last segment";
    // An index below 0 is refused, unlike one past the end, which is clamped. The same variable
    // goes into the refused type-11 call further down, so its single check at the end covers both.
    EXPECT_FALSE(MarkupItem::GetSegment(item, -1, untouched, b));
    Vector3 p;
    ASSERT_TRUE(MarkupItem::GetPolylinePoint(p, item, 9));
    EXPECT_EQ(p.y, 10.0f) << "clamped to the last point";
    // Segment 0 runs by (10, 0, 0) and gives (0, -10, 0): this normal keeps the segment's length
    // and is not a unit vector. A caller that needs a direction has to normalize it.
    MarkupItem::GetNormal(p, item, 0);
    EXPECT_NEAR(p.y, -10.0f, 1e-4f);   // turned a quarter clockwise

    // Planar kinds: collinear points give straight up, types 16-20 flip it.
    MarkupItem* flat = Add(records.One(22, {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}));
    manager->GetSegmentNormal(p, flat, 0);
    EXPECT_EQ(p.z, 1.0f);
    MarkupItem* flipped = Add(records.One(16, {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}));
    manager->GetSegmentNormal(p, flipped, 0);
    EXPECT_EQ(p.z, -1.0f);

    // A type-11 item whose owner has no line component has no segment.
    Instance owner;
    // The record does have two points, but they are not used as a fallback when the owner lacks
    // the component.
    MarkupItem* line = Add(records.One(11, {{0, 0, 0}, {0, 0, 10}}), &owner);
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(MarkupItem::GetSegment(line, 0, untouched, b));
    EXPECT_EQ(untouched.x, 7.0f);
}

TEST_F(MarkupTest, AdjacentSegmentWrapsOnlyOnClosedItems) {
    MarkupItem* open = Add(records.One(1, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}));
    MarkupItem* closed = Add(records.One(1, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}}));
    // Going from segment 0 to 1 would work on an ordinary open line of two segments. Type 22
    // answers -1 because of its kind, not because the line ends.
    MarkupItem* pole = Add(records.One(22, {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}}));
    EXPECT_EQ(MarkupItem::GetAdjacentSegment(open, 1, 1), 2);
    EXPECT_EQ(MarkupItem::GetAdjacentSegment(open, 2, 1), -1);
    EXPECT_EQ(MarkupItem::GetAdjacentSegment(open, 0, -1), -1);
    EXPECT_EQ(MarkupItem::GetAdjacentSegment(closed, 2, 1), 0);
    EXPECT_EQ(MarkupItem::GetAdjacentSegment(closed, 0, -1), 2);
    EXPECT_EQ(MarkupItem::GetAdjacentSegment(pole, 0, 1), -1);
}

TEST_F(MarkupTest, EnabledFollowsTheItemAndItsOwner) {
    Instance owner;
    MarkupItem* item = Add(records.One(1, {{0, 0, 0}, {1, 0, 0}}), &owner);
    EXPECT_TRUE(MarkupItem::IsEnabled(item));
    owner.flags = 0x200;   // hides markup only while the item moves with the owner
    EXPECT_TRUE(MarkupItem::IsEnabled(item));
    MarkupList list;
    owner.markup = &list;
    EXPECT_FALSE(MarkupItem::IsEnabled(item));
    // With no list the flags2 bit has to hide the item by itself, unlike 0x200. Clearing the
    // pointer also keeps the owner from pointing at the local list after that is destroyed, since
    // the list was declared later and goes first.
    owner.markup = nullptr;
    owner.flags = 0;
    owner.flags2 = 0x200000;
    EXPECT_FALSE(MarkupItem::IsEnabled(item));
}

TEST_F(MarkupTest, InstanceListSwitchesItemsByIndex) {
    Instance owner;
    MARKUP_GetOrCreateList(&owner);
    MarkupRecord* list = records.Array(2);
    list[0].type = 7;
    list[1].type = 7;
    // The items enter the owner's list in record order, so list index 1 below means list[1].
    manager->AddInstanceMarkup(&owner, list, 2, 0xFFFFFFFFu);
    ASSERT_EQ(owner.markup->count, 2);
    EXPECT_TRUE(MarkupList::SetItemEnabled(owner.markup, 1, false));
    EXPECT_FALSE(MarkupList::IsItemEnabled(owner.markup, 1));
    EXPECT_TRUE(MarkupList::IsItemEnabled(owner.markup, 0));
    // Indices before the list or past every list change nothing.
    EXPECT_FALSE(MarkupList::SetItemEnabled(owner.markup, -1, false));
    EXPECT_FALSE(MarkupList::IsItemEnabled(owner.markup, -1));
    // The list holds two items, so index 2 is the first one past the end.
    EXPECT_FALSE(MarkupList::SetItemEnabled(owner.markup, 2, false));
    EXPECT_TRUE(MarkupList::IsItemEnabled(owner.markup, 0));
    MarkupList::DisableAll(owner.markup);
    EXPECT_FALSE(MarkupList::IsItemEnabled(owner.markup, 0));
    // Item 1 was also switched off singly above, so EnableAll must undo both that and DisableAll.
    MarkupList::EnableAll(owner.markup);
    EXPECT_TRUE(MarkupList::IsItemEnabled(owner.markup, 1));
    // The items leave the manager first, while the owner still has its list; the list is freed
    // after that.
    manager->RemoveInstanceMarkup(&owner);
    EXPECT_EQ(manager->UsedCount(), 0);
    MARKUP_FreeList(&owner);
}

TEST_F(MarkupTest, RemovalByOwnerLeavesOtherOwnersItems) {
    Instance a, b;
    // One record added for two owners makes two separate items. Removal has to match the record
    // and the owner together, so the second call for the same owner finds nothing and returns 0,
    // although the other owner's item still uses the record.
    MarkupRecord* shared = records.One(7, {});
    Add(shared, &a);
    MarkupItem* kept = Add(shared, &b);
    EXPECT_EQ(manager->RemoveMarkupRecords(shared, 1, &a), 1);
    EXPECT_EQ(manager->UsedCount(), 1);
    EXPECT_EQ(manager->FirstUsed(), kept);
    EXPECT_EQ(manager->RemoveMarkupRecords(shared, 1, &a), 0);
}

TEST_F(MarkupTest, FindMarkupById) {
    LevelIntro intro{};
    intro.uniqueId = 77;
    Instance withIntro, without;
    withIntro.intro = &intro;
    MarkupRecord* r1 = records.One(7, {});
    r1->markupId = 3;
    MarkupRecord* r2 = records.One(7, {});
    // Both items share id 3, so the second argument decides. With 0 the owner does not matter and
    // the newest item wins. With 77 the search passes over the newer item, whose owner has no
    // intro, and goes on to the older one.
    r2->markupId = 3;
    MarkupItem* introd = Add(r1, &withIntro);
    MarkupItem* latest = Add(r2, &without);
    EXPECT_EQ(manager->FindMarkup(3, 0), latest);
    EXPECT_EQ(manager->FindMarkup(3, 77), introd) << "owners without an intro are skipped";
    EXPECT_EQ(manager->FindMarkup(4, 0), nullptr);
}

TEST_F(MarkupTest, FullPoolRefusesFurtherMarkup) {
    Capture capture;
    // One record more than the pool holds, of a type that needs no polyline, so the last record
    // alone meets the empty pool and a single message is expected.
    MarkupRecord* list = records.Array(MarkupManager::kItemCount + 1);
    for (int32_t i = 0; i <= MarkupManager::kItemCount; ++i) list[i].type = 7;
    manager->AddMarkupRecords(list, MarkupManager::kItemCount + 1, 0xFFFFFFFFu, nullptr);
    EXPECT_EQ(manager->UsedCount(), MarkupManager::kItemCount);
    EXPECT_EQ(capture.Count("Markup pool empty"), 1);
    // Query boxes are taken from the same pool as markup, so a caller must expect null here.
    EXPECT_EQ(manager->CreateQueryBox({0, 0, 0}, {1, 1, 1}), nullptr);
}

TEST_F(MarkupTest, PolylineOutsideTheUnitIsSkipped) {
    Capture capture;
    MarkupRecord* list = records.Array(2);
    list[0].type = 1;
    list[1].type = 1;
    records.SetPoints(&list[0], {{0, 0, 0}, {1, 0, 0}});
    records.SetPoints(&list[1], {{0, 0, 0}, {1, 0, 0}});
    // The unit's data spans only the records: both polylines lie outside it.
    const SectionSpan span(list, sizeof(MarkupRecord) * 2);
    // Record 1 is named in its own message, so the refusal of record 0 does not end the pass over
    // the array.
    manager->AddMarkupRecords(list, 2, 0xFFFFFFFFu, nullptr, &span, "unit_x");
    EXPECT_EQ(manager->UsedCount(), 0);
    EXPECT_EQ(capture.Count("Skipping markup record 1 of unit_x"), 1);
}

// A ledge of one point is no line: it makes no item, and the diagnostic
// names the record so that nothing can attach to it unnoticed. Its
// neighbour of two points is taken.
TEST_F(MarkupTest, ALedgeOfOnePointIsRefusedByName) {
    Capture capture;
    MarkupRecord* list = records.Array(2);
    list[0].type = 1;
    list[0].markupId = 40;
    list[1].type = 1;
    list[1].markupId = 41;
    records.SetPoints(&list[0], {{0, 0, 250}});
    records.SetPoints(&list[1], {{0, 0, 250}, {100, 0, 250}});
    manager->AddMarkupRecords(list, 2, 0xFFFFFFFFu, nullptr, nullptr, "unit_y");
    EXPECT_EQ(manager->UsedCount(), 1);
    // The item's shape is the caller's record and not a copy, so the record must stay in place as
    // long as the item is in use.
    EXPECT_EQ(manager->FirstUsed()->shape, &list[1]);
    EXPECT_EQ(capture.Count("Refusing markup record 0 (id 40, type 1) of unit_y: 1 point(s)"), 1);
}

// A unit's lines must lie on its collision meshes: a ledge on the top edge
// of a wall is taken, one floating above it or running past its end is
// refused by name, and nothing can attach to it.
TEST_F(MarkupTest, AUnitLineOffItsCollisionMeshIsRefusedByName) {
    testsupport::TestMesh wall;
    // The quad covers x from 0 to 100 and y from -50 to 0 at height 250.
    wall.AddQuad(0, -50, 100, 0, 250);   // the wall's top, its edge along y = 0
    wall.BuildTree(4);
    const CollisionMesh* meshes[] = {&wall.Finish()};
    const MarkupSurfaces surfaces{meshes, 1};
    struct Case {
        std::vector<Vector3> points;
        const char* said;   // null: taken
    } cases[] = {
        {{{0, 0, 250}, {50, 0, 250}, {100, 0, 250}}, nullptr},
        {{{0, 0, 251.5f}, {100, 0, 251.5f}}, nullptr},   // within the whole-unit rounding
        {{{0, 0, 260}, {100, 0, 260}}, "point 0 (0 0 260) lies off its collision mesh"},
        {{{0, 0, 250}, {100, 0, 250}, {150, 0, 250}}, "point 2 (150 0 250) lies off its collision mesh"},
    };
    for (const Case& c : cases) {
        Capture capture;
        MarkupRecord* record = records.One(1, {});
        records.SetPoints(record, c.points);
        record->markupId = 40;
        // Items taken in earlier cases stay in the manager, so the test compares the growth of the
        // count and not the count itself.
        const int32_t before = manager->UsedCount();
        manager->AddMarkupRecords(record, 1, 0xFFFFFFFFu, nullptr, nullptr, "unit_z", &surfaces);
        EXPECT_EQ(manager->UsedCount() - before, c.said == nullptr ? 1 : 0) << c.points.back().x;
        if (c.said != nullptr)
            EXPECT_EQ(capture.Count(std::string("Refusing markup record 0 (id 40, type 1) of unit_z: ") + c.said), 1);
    }
}

// An object's lines must lie on the boxes of the bone they ride on, the
// box turned by its orientation; a bone without boxes has nothing to test.
TEST_F(MarkupTest, AnObjectLineOffItsBonesBoxesIsRefusedByName) {
    qel::Allocator* heap = qel::GetDefaultAllocator();
    // The table, bones and box are linked by Ref32 references, so they come from the engine
    // allocator and not from the stack, and are freed by hand at the end.
    auto* box = static_cast<ObjectBoxRecord*>(heap->Alloc(sizeof(ObjectBoxRecord), qel::kMemTagMisc));
    auto* bones = static_cast<ObjectModelBone*>(heap->Alloc(2 * sizeof(ObjectModelBone), qel::kMemTagMisc));
    auto* table = static_cast<ObjectModelBoneTable*>(heap->Alloc(sizeof(ObjectModelBoneTable), qel::kMemTagMisc));
    *box = ObjectBoxRecord{};
    // 100 x 40 x 20, turned a quarter about z: 40 across x, 100 along y.
    const float edges[3] = {100, 40, 20}, quarter = std::sqrt(0.5f);
    for (int k = 0; k < 3; ++k) box->edges[k] = edges[k];
    box->position[2] = 10.0f;
    // As a quaternion, z and w of sqrt(0.5) are a turn of 90 degrees about z. With its centre at
    // height 10 the box then spans x from -20 to 20, y from -50 to 50 and z from 0 to 20. The
    // point (50, 0, 20) would lie on the box if the turn were ignored, so its refusal shows that
    // the orientation is applied.
    box->orientation[2] = box->orientation[3] = quarter;
    bones[0] = bones[1] = ObjectModelBone{};
    bones[0].boxCount = 1;
    bones[0].boxes = qel::Ref32<uint8_t>(reinterpret_cast<uint8_t*>(box));
    table->boneCount = 2;
    table->bones = qel::Ref32<ObjectModelBone>(bones);
    MarkupSurfaces surfaces;
    surfaces.bones = table;
    struct Case {
        int16_t bone;
        std::vector<Vector3> points;
        const char* said;   // null: taken
    } cases[] = {
        {0, {{-20, -50, 20}, {-20, 50, 20}}, nullptr},                       // the top's long edge
        {0, {{50, 0, 20}, {-50, 0, 20}}, "point 0 (50 0 20) lies off its collision mesh"},   // unturned
        {1, {{500, 0, 0}, {600, 0, 0}}, nullptr},                            // a bone of no boxes
    };
    Instance owner;
    for (const Case& c : cases) {
        Capture capture;
        MarkupRecord* record = records.One(1, {});
        records.SetPoints(record, c.points);
        record->markupId = 43;
        // The bone index selects the boxes to test against. Bone 1 was only reset, so it has none,
        // and a line at x = 500 is taken.
        record->boneIndex = c.bone;
        const int32_t before = manager->UsedCount();
        manager->AddInstanceMarkup(&owner, record, 1, 0xFFFFFFFFu, nullptr, "yard_block", &surfaces);
        EXPECT_EQ(manager->UsedCount() - before, c.said == nullptr ? 1 : 0) << c.bone;
        if (c.said != nullptr)
            EXPECT_EQ(capture.Count(std::string("Refusing markup record 0 (id 43, type 1) of yard_block: ") + c.said),
                      1);
    }
    manager->RemoveInstanceMarkup(&owner);
    MARKUP_FreeList(&owner);
    heap->Free(table);
    heap->Free(bones);
    heap->Free(box);
}

TEST_F(MarkupTest, AttachedItemsFollowTheirOwnerEachFrame) {
    Instance owner;
    owner.position = Vector3(0, 0, 0);
    MARKUP_GetOrCreateList(&owner);
    MarkupRecord* r = records.One(7, {});
    for (int k = 0; k < 3; ++k) {
        r->minOffset[k] = -1.0f;
        r->maxOffset[k] = 1.0f;
    }
    MarkupItem* item = Add(r, &owner);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->firstBox->min.x, -1.0f);
    owner.position = Vector3(50, 0, 0);
    // Moving the owner does not move the box by itself; this pass does, and the lower edge becomes
    // 50 - 1 = 49.
    manager->RefreshAttachedItems(1.0f / 30.0f);
    EXPECT_EQ(item->firstBox->min.x, 49.0f);
    manager->RemoveInstanceMarkup(&owner);
    MARKUP_FreeList(&owner);
}

TEST_F(MarkupTest, SegmentFormReadsTheTwoEndsItWrote) {
    // The family box's two points must sit right after its polyline header,
    // where every polyline reader takes them.
    alignas(16) uint8_t objectData[128] = {};
    objectData[112] = 0x80;
    Instance owner;
    owner.position = Vector3(10, 20, 30);
    owner.objectData = objectData;
    // Families keep the box in engine memory: its record refers to its polyline by arena reference.
    void* block = qel::GetDefaultAllocator()->Alloc(sizeof(MarkupFamilyBox), qel::kMemTagMisc);
    auto* box = new (block) MarkupFamilyBox{};
    // A failing ASSERT returns from the test at once, so the block is tied to a deleter that frees
    // it on that path as well.
    const std::unique_ptr<void, void (*)(void*)> release(block, [](void* b) { qel::GetDefaultAllocator()->Free(b); });
    box->half[0] = 1;
    box->half[1] = 2;
    box->half[2] = 3;
    box->offset[0] = 4;
    box->offset[1] = 5;
    box->offset[2] = 6;
    MarkupItem* item = manager->CreateSegmentMarkup(&owner, box, nullptr, 0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->segmentCount, 1);
    Vector3 p;
    // The box's centre is the owner's position plus the offset, (10, 20, 30) + (4, 5, 6) = (14,
    // 25, 36). Point 0 is the centre minus the half sizes (1, 2, 3) and point 1 the centre plus
    // them.
    ASSERT_TRUE(MarkupItem::GetPolylinePoint(p, item, 0));
    EXPECT_EQ(p.x, 13.0f);
    EXPECT_EQ(p.y, 23.0f);
    EXPECT_EQ(p.z, 33.0f);
    ASSERT_TRUE(MarkupItem::GetPolylinePoint(p, item, 1));
    EXPECT_EQ(p.x, 15.0f);
    EXPECT_EQ(p.y, 27.0f);
    EXPECT_EQ(p.z, 39.0f);
}

TEST_F(MarkupTest, APathAlignsWithTheFacingAndTurnsPastSixtyDegrees) {
    // Along +x, then a right angle to +y, then back to -x.
    MarkupItem* path = Add(records.One(1, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}));
    Instance walker;
    qel::Matrix4 bones[2];
    // The pointer leads to the second matrix, so the rows set below in bones[1] are the walker's
    // entry 0.
    walker.boneMatrices = &bones[1];
    // The facing's second row points along -x: the dot is -(1 x -1) = 1.
    bones[1].m[1][0] = -1.0f;
    bones[1].m[1][1] = 0.0f;
    // The position 0.4 lies on segment 0, along +x, and 1.5 on segment 1, along +y, where the dot
    // with this facing is 0.
    EXPECT_FLOAT_EQ(PathDirectionDot(path, 0.4f, &walker), 1.0f);
    EXPECT_TRUE(PathDirectionAligned(path, 0.4f, &walker));
    EXPECT_FALSE(PathDirectionAligned(path, 1.5f, &walker)) << "segment 1 runs across the facing";
    EXPECT_FALSE(PathDirectionAligned(nullptr, 0.0f, &walker));
    walker.boneMatrices = nullptr;
    EXPECT_EQ(PathDirectionDot(path, 0.0f, &walker), 0.0f) << "no bones: no answer";

    struct Case {
        int32_t type, segment, next;
        bool expected;
    };
    const Case cases[] = {
        {kPathTurnLeft, 0, 1, true},    // +x to +y turns left
        {kPathTurnRight, 0, 1, false},
        {kPathTurnLeft, 1, 0, true},    // walked backwards: still the path's own left turn
        {kPathTurnRight, 1, 0, false},
        {kPathTurnLeft, 0, 0, false},   // no turn
        {29, 0, 1, false},              // not a turn type
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathTurnTest(c.type, path, c.segment, c.next), c.expected) << c.type << " " << c.segment;
    // These points make the same left corner as the path, so the kind of item alone turns the
    // answer to false. Type 5 with three points still yields an item, although its record is
    // marked disabled.
    MarkupItem* box = Add(records.One(5, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}));
    EXPECT_FALSE(PathTurnTest(kPathTurnLeft, box, 0, 1)) << "only path items";
}
