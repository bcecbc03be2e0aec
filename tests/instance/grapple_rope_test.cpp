// The grapple family's rope record: its node chain from the object data and
// its markup item (a disabled type-14 polyline across a 2-unit box at the
// instance), taken back at tear-down, and refused node counts.
#include "game/gear/grapple_rope.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/debug/debug_channel.h"
#include "data/objects/object_tracker.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "instance/markup/markup_manager.h"

using qel::Vector3;

namespace {

// The debug sink is a plain function pointer without a context argument, so the captured lines
// have to live at file level.
std::vector<std::string> g_lines;
void Capture(const qel::DebugChannel*, const char* text) { g_lines.emplace_back(text); }

class GrappleRopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        INSTANCE_InitPool();
        SetMarkupManager(manager.get());
        g_lines.clear();
        // The sink and threshold are process-wide; the old ones are kept and put back in TearDown
        // so that other tests log as before.
        m_oldSink = qel::SetDebugSink(&Capture);
        m_oldThreshold = qel::GetDebugLogThreshold();
        qel::SetDebugLogThreshold(100);
        hook = INSTANCE_Alloc();
        hook->position = Vector3(100, 200, 300);
        // The id is wider than 16 bits on purpose, to show what the rope's record keeps of it.
        hook->introUniqueID = 0x12345;
        hook->attachment.parentInstance = INSTANCE_Alloc();
        object.objectData = data;
        object.dataSize = sizeof data;
        hook->object = &object;
        hook->objectData = data;
        SetNodeCount(3);
    }
    void TearDown() override {
        // The rope goes first, while the manager that owns its item is still set and the hook is
        // still a live pool record.
        if (GRAPPLE_GetRope(hook) != nullptr) TearDownRope();
        SetMarkupManager(nullptr);
        INSTANCE_InitPool();
        qel::SetDebugSink(m_oldSink);
        qel::SetDebugLogThreshold(m_oldThreshold);
    }
    // The count sits at a byte offset inside raw object data, so it is copied in without assuming
    // alignment.
    void SetNodeCount(int32_t n) { std::memcpy(data + kGrappleDataNodeCount, &n, 4); }
    void TearDownRope() {
        // One function handles both birth and tear-down, and this flag chooses between them. It is
        // cleared afterwards so that the next call on the same hook builds a rope again.
        hook->flags |= kInstanceFlagTearingDown;
        GRAPPLE_RopeBirthAndTeardown(hook);
        hook->flags &= ~kInstanceFlagTearingDown;
    }

    std::unique_ptr<VQMarkupManager> manager = std::make_unique<VQMarkupManager>();
    Instance* hook = nullptr;
    ObjectTrackerEntry object;
    uint8_t data[16] = {};
    qel::DebugSink m_oldSink = nullptr;
    int32_t m_oldThreshold = 0;
};

}  // namespace

TEST_F(GrappleRopeTest, BirthMakesTheNodeChainAndTheRopeItem) {
    GRAPPLE_RopeBirthAndTeardown(hook);
    GrappleRope* rope = GRAPPLE_GetRope(hook);
    ASSERT_NE(rope, nullptr);
    ASSERT_EQ(rope->nodeCount, 3);
    EXPECT_EQ(rope->nodes[0].prev, nullptr);
    EXPECT_EQ(rope->nodes[0].next, &rope->nodes[1]);
    EXPECT_EQ(rope->nodes[2].prev, &rope->nodes[1]);
    EXPECT_EQ(rope->nodes[2].next, nullptr);

    MarkupItem* item = rope->m_markupItem;
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(manager->UsedCount(), 1) << "the query box became the rope's item";
    EXPECT_EQ(item->flags, kGrappleRopeMarkupFlags);
    EXPECT_EQ(item->shape, &rope->record);
    EXPECT_EQ(item->segmentCount, 1);
    EXPECT_EQ(item->owner, nullptr);
    EXPECT_EQ(item->parent, hook->attachment.parentInstance);
    // The item knows the address of the rope's pointer to it, which lets the manager null that
    // pointer when the item is released.
    EXPECT_EQ(item->holder, &rope->m_markupItem);
    EXPECT_NE(item->firstBox, nullptr) << "bounds inserted";
    EXPECT_EQ(rope->record.type, 14);
    EXPECT_EQ(rope->record.flags, kGrappleRopeMarkupFlags);
    // The record keeps the low 16 bits of the id: 0x12345 becomes 0x2345.
    EXPECT_EQ(rope->record.introName, 0x2345);
    EXPECT_EQ(rope->record.centre[2], 300.0f);
    EXPECT_EQ(rope->record.minOffset[0], -1.0f);
    EXPECT_EQ(rope->record.maxOffset[1], 1.0f);
    EXPECT_EQ(MarkupItem::GetMarkupType(item), 14);
    Vector3 a, b;
    ASSERT_TRUE(MarkupItem::GetSegment(item, 0, a, b));
    // The segment runs between opposite corners of the box, one unit to each side of the instance:
    // 100 - 1 = 99 in x and 300 + 1 = 301 in z.
    EXPECT_EQ(a.x, 99.0f);
    EXPECT_EQ(b.z, 301.0f);
    EXPECT_FALSE(MarkupItem::IsEnabled(item)) << "disabled until the rope catches something";

    GRAPPLE_RopeBirthAndTeardown(hook);
    EXPECT_EQ(GRAPPLE_GetRope(hook), rope) << "set up once";
    EXPECT_EQ(manager->UsedCount(), 1);

    TearDownRope();
    EXPECT_EQ(GRAPPLE_GetRope(hook), nullptr);
    EXPECT_EQ(manager->UsedCount(), 0);
}

TEST_F(GrappleRopeTest, AnItemReleasedElsewhereIsNotReleasedAgain) {
    GRAPPLE_RopeBirthAndTeardown(hook);
    GrappleRope* rope = GRAPPLE_GetRope(hook);
    ASSERT_NE(rope, nullptr);
    EXPECT_EQ(manager->RemoveMarkupRecords(&rope->record, 1, nullptr), 1);
    EXPECT_EQ(rope->m_markupItem, nullptr) << "the holder was cleared";
    // The new item may take the place of the one just released. A rope that released its old item
    // again would then take this one away, and the count would drop to 0.
    MarkupItem* other = manager->CreateQueryBox(Vector3(), Vector3(1, 1, 1));
    ASSERT_NE(other, nullptr);
    TearDownRope();
    EXPECT_EQ(manager->UsedCount(), 1) << "the item taken since stays in use";
}

TEST_F(GrappleRopeTest, NodeCountsOutsideTheLimitGiveARopeWithoutNodes) {
    // Zero nodes is valid and logs nothing, and the limit itself is allowed. One more, a negative
    // count, or data that ends two bytes into the four-byte count gives no nodes and a log line.
    struct Case {
        int32_t count;
        uint32_t dataSize;
        int32_t nodes;
        bool line;
    } cases[] = {
        {0, 16, 0, false},
        {kGrappleMaxNodes, 16, kGrappleMaxNodes, false},
        {kGrappleMaxNodes + 1, 16, 0, true},
        {-5, 16, 0, true},
        {3, kGrappleDataNodeCount + 2, 0, true},   // object data too short for the count
    };
    for (const Case& c : cases) {
        g_lines.clear();
        SetNodeCount(c.count);
        // The object reports a shorter size while the buffer stays at 16 bytes, so the refusal
        // comes from the size check, not from the count of 3.
        object.dataSize = c.dataSize;
        GRAPPLE_RopeBirthAndTeardown(hook);
        GrappleRope* rope = GRAPPLE_GetRope(hook);
        ASSERT_NE(rope, nullptr) << c.count;
        EXPECT_EQ(rope->nodeCount, c.nodes) << c.count;
        EXPECT_NE(rope->m_markupItem, nullptr) << "the item does not depend on the nodes";
        EXPECT_EQ(!g_lines.empty() && g_lines[0].find("node count") != std::string::npos, c.line) << c.count;
        // Each round has to end without a rope, since birth leaves an existing one as it is and
        // the next count would go unread.
        TearDownRope();
    }
    EXPECT_EQ(manager->UsedCount(), 0);
}

TEST_F(GrappleRopeTest, WithoutAManagerTheRopeHasNoItem) {
    // The nodes are still built without a manager, and TearDown then takes down a rope that has no
    // item to give back.
    SetMarkupManager(nullptr);
    GRAPPLE_RopeBirthAndTeardown(hook);
    ASSERT_NE(GRAPPLE_GetRope(hook), nullptr);
    EXPECT_EQ(GRAPPLE_GetRope(hook)->m_markupItem, nullptr);
    EXPECT_EQ(GRAPPLE_GetRope(hook)->nodeCount, 3);
}
