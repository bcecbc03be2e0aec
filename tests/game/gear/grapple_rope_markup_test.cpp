// The rope's markup item follows the rope: anchor, wrap-node bodies from the
// anchor's end and the user end become its polyline, and a player hanging on
// it takes the nearest point of the new line.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "data/objects/object_tracker.h"
#include "game/gear/grapple_rope.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "instance/markup/markup_manager.h"
#include "physics/body.h"
#include "physics/sweep_and_prune.h"
#include "game/player/player_activity_fixture.h"

namespace {

// Here the rope is made and torn down by the game's own birth function, while its bodies are plain
// members of the fixture that no physics world has made. The tests link those bodies in by hand
// and must unlink them before the rope goes.
class GrappleRopeMarkup : public PlayerActivities {
protected:
    void SetUp() override {
        PlayerActivities::SetUp();
        // The manager is set before the rope's birth and removed only after its teardown, so it is
        // in place for the whole life of the rope's markup item.
        SetMarkupManager(manager.get());
        hook.position = qel::Vector3(0.0f, 0.0f, 2000.0f);
        const int32_t count = 16;
        // The birth reads the size of the node pool from the hook's object data, so the count has
        // to be written before the call; the check on nodeCount below confirms the 16 arrived.
        std::memcpy(data + kGrappleDataNodeCount, &count, 4);
        object.objectData = data;
        object.dataSize = sizeof data;
        hook.object = &object;
        hook.objectData = data;
        GRAPPLE_RopeBirthAndTeardown(&hook);
        rope = GRAPPLE_GetRope(&hook);
        ASSERT_NE(rope, nullptr);
        ASSERT_EQ(rope->nodeCount, 16);
        anchorBody.position = qel::Vector3(0.0f, 0.0f, 2000.0f);
        userBody.position = qel::Vector3(0.0f, 0.0f, 0.0f);
        rope->anchorBody = &anchorBody;
        rope->m_userBody = &userBody;
        rope->user = instance;
    }
    void TearDown() override {
        // The list head and both end bodies are cleared first, so the teardown meets none of the
        // fixture's member bodies.
        rope->m_wrapNodes = nullptr;
        rope->anchorBody = nullptr;
        rope->m_userBody = nullptr;
        // The same function serves both ends of the rope's life: without this flag, in SetUp, it
        // made the rope; with it, it takes the rope down.
        hook.flags |= kInstanceFlagTearingDown;
        GRAPPLE_RopeBirthAndTeardown(&hook);
        SetMarkupManager(nullptr);
        PlayerActivities::TearDown();
    }
    // The first n nodes wrapped, node 0 nearest the user; node i's body at
    // height 100 (i + 1).
    void Wrap(int32_t n) {
        // Wrap(3) gives heights 100, 200 and 300 with node 0 as the head. Nodes from n on are not
        // touched and keep what an earlier call gave them, but no link leads to them.
        for (int32_t i = 0; i < n; ++i) {
            WrapNode& node = rope->nodes[i];
            bodies[i].position = qel::Vector3(0.0f, 0.0f, 100.0f * static_cast<float>(i + 1));
            node.body = &bodies[i];
            node.prev = i > 0 ? &rope->nodes[i - 1] : nullptr;
            node.next = i + 1 < n ? &rope->nodes[i + 1] : nullptr;
        }
        rope->m_wrapNodes = n > 0 ? &rope->nodes[0] : nullptr;
    }
    // TearDown clears only the list head, not the body pointer in each node, so every test calls
    // this at its end, while the rope still exists.
    void TearDownBodies() {
        for (int32_t i = 0; i < rope->nodeCount; ++i) rope->nodes[i].body = nullptr;
    }
    float Z(int32_t point) const { return rope->points[point][2]; }

    std::unique_ptr<VQMarkupManager> manager = std::make_unique<VQMarkupManager>();
    Instance hook;
    ObjectTrackerEntry object;
    uint8_t data[16] = {};
    GrappleRope* rope = nullptr;
    Body anchorBody, userBody;
    Body bodies[16];
};

}  // namespace

// The line holds 16 points, two of them the ends, which leaves room for 14 nodes. Node 15 at 1600
// becomes point 1 and node 2 at 300 becomes point 14; nodes 0 and 1, at 200 and below, find no
// room.
TEST_F(GrappleRopeMarkup, ARopeOfSixteenBodiesKeepsTheFourteenNearestTheAnchorBetweenItsEnds) {
    Wrap(16);
    rope->UpdateMarkup(1.0f);
    EXPECT_EQ(rope->polyline.count, 16);
    EXPECT_EQ(rope->m_markupItem->segmentCount, 15);
    EXPECT_EQ(Z(0), 2000.0f) << "the anchor";
    EXPECT_EQ(Z(1), 1600.0f) << "the node nearest the anchor comes first";
    EXPECT_EQ(Z(14), 300.0f) << "fourteen bodies: the two nearest the user are left out";
    EXPECT_EQ(Z(15), 0.0f) << "the user end";
    qel::Vector3 a, b;
    // Segments count from 0, so 14 is the last of the 15 and joins points 14 and 15.
    ASSERT_TRUE(MarkupItem::GetSegment(rope->m_markupItem, 14, a, b));
    EXPECT_EQ(a.z, 300.0f);
    EXPECT_EQ(b.z, 0.0f);
    TearDownBodies();
}

// The walk takes node 2 at 300, then meets node 1 and ends. Node 0 still has a body at 100 but is
// never reached, so a gap cuts off everything on its user side.
TEST_F(GrappleRopeMarkup, TheWalkStopsAtANodeWithoutABodyAndANewCountRebuildsTheBounds) {
    Wrap(3);
    rope->nodes[1].body = nullptr;   // the walk from the anchor's end meets it second
    rope->UpdateMarkup(1.0f);
    EXPECT_EQ(rope->polyline.count, 3) << "anchor, node 2, user";
    EXPECT_EQ(Z(1), 300.0f);
    EXPECT_EQ(Z(2), 0.0f);
    int32_t boxes = 0;
    for (SweepAndPruneBox* box = rope->m_markupItem->firstBox; box != nullptr; box = box->nextFree) ++boxes;
    EXPECT_GE(boxes, 2) << "the item's boxes were made again for its two segments";

    // An empty list is a valid rope: the line falls back to its two ends and one segment.
    rope->m_wrapNodes = nullptr;
    rope->UpdateMarkup(1.0f);
    EXPECT_EQ(rope->polyline.count, 2) << "anchor and user alone";
    EXPECT_EQ(rope->m_markupItem->segmentCount, 1);
    TearDownBodies();
}

TEST_F(GrappleRopeMarkup, APlayerHangingOnTheRopeTakesTheNearestPointOfTheNewLine) {
    Wrap(16);
    player->m_support = rope->m_markupItem;
    instance->position = qel::Vector3(10.0f, 0.0f, 150.0f);   // no bones: its place is its hand
    rope->UpdateMarkup(1.0f);
    // The position is the segment number plus the share of the way along it: segment 14, and (300
    // - 150) / 300 = 0.5.
    EXPECT_FLOAT_EQ(player->supportPosition, 14.5f) << "halfway down the last segment, 300 to 0";
    EXPECT_FLOAT_EQ(player->attachPoint.x, 0.0f);
    EXPECT_FLOAT_EQ(player->attachPoint.z, 150.0f);

    instance->position = qel::Vector3(0.0f, 0.0f, -50.0f);
    rope->UpdateMarkup(1.0f);
    // Reaching 15.0 would name a segment that does not exist, since the last is 14; the attach
    // point still lands on the end itself, at height 0.
    EXPECT_LT(player->supportPosition, 15.0f) << "below the user end it stays inside the last segment";
    EXPECT_FLOAT_EQ(player->attachPoint.z, 0.0f);

    player->m_support = nullptr;
    // The 3.0 is a marker: any follow-up of the new line would overwrite it.
    player->supportPosition = 3.0f;
    rope->UpdateMarkup(1.0f);
    EXPECT_EQ(player->supportPosition, 3.0f) << "a player not on the rope is left alone";
    TearDownBodies();
}
