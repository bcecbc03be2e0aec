/*
 * Checks the static MarkupItem queries on items built by hand, with no manager or pool behind
 * them. A helper makes a plain three-segment line. The tests vary its flags, type or owner before
 * they ask for a segment, a neighbour or the enabled state.
 */
#include "instance/markup_item.h"

#include <gtest/gtest.h>

namespace {

const qel::Vector3 kPoints[4] = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}};
const int kShape = 0;

// Four points make three segments, segment i running from point i to point i + 1. The pointers
// lead to file-level constants, so they outlive the returned item.
MarkupItem OpenItem(uint32_t flags = 0) {
    MarkupItem item;
    item.shape = &kShape;
    item.flags = flags;
    item.segmentCount = 3;
    item.points = kPoints;
    return item;
}

}  // namespace

TEST(MarkupItem, SegmentPastTheEndIsTheLastAndNoPointsGiveFalse) {
    const MarkupItem item = OpenItem();
    qel::Vector3 a, b;
    // Index 7 falls back to segment 2, from (100, 100, 0) to (0, 100, 0).
    ASSERT_TRUE(MarkupItem::GetSegment(&item, 7, a, b));
    EXPECT_EQ(a.y, 100.0f);
    EXPECT_EQ(b.x, 0.0f);
    MarkupItem box;
    qel::Vector3 untouched(5, 5, 5);
    EXPECT_FALSE(MarkupItem::GetSegment(&box, 0, untouched, b));
    EXPECT_FALSE(MarkupItem::GetSegment(&item, -1, untouched, b));
    EXPECT_EQ(untouched.x, 5.0f);
}

TEST(MarkupItem, AdjacentSegmentWrapsOnlyOnClosedItems) {
    struct Case {
        uint32_t flags;
        uint8_t type;
        int32_t segment, direction, expected;
    } cases[] = {
        {0, 0, 1, 1, 2},  {0, 0, 2, 1, -1}, {0, 0, 0, -1, -1}, {0, 0, 1, 0, 1},
        {kMarkupFlagClosed, 0, 2, 1, 0},    {kMarkupFlagClosed, 0, 0, -1, 2},
        {kMarkupFlagNoNeighbours, 0, 1, 1, -1}, {0, 22, 1, 1, -1},
    };
    for (const Case& c : cases) {
        MarkupItem item = OpenItem(c.flags);
        item.type = c.type;
        EXPECT_EQ(MarkupItem::GetAdjacentSegment(&item, c.segment, c.direction), c.expected)
            << c.flags << " " << c.segment << " " << c.direction;
    }
}

TEST(MarkupItem, EnabledFollowsTheItemAndItsOwner) {
    Instance owner;
    MarkupList list;
    MarkupItem item = OpenItem();
    EXPECT_TRUE(MarkupItem::IsEnabled(&item));
    item.owner = &owner;
    owner.flags = 0x200;   // hides markup only while the item moves with the owner
    EXPECT_TRUE(MarkupItem::IsEnabled(&item));
    // With a list on the owner the same 0x200 now hides the item.
    owner.markup = &list;
    EXPECT_FALSE(MarkupItem::IsEnabled(&item));
    owner.flags = 0;
    owner.flags2 = 0x200000;
    EXPECT_FALSE(MarkupItem::IsEnabled(&item));
    owner.flags2 = 0;
    item.flags = kMarkupFlagDisabled;
    EXPECT_FALSE(MarkupItem::IsEnabled(&item));
}
