// What the rope step draws of a player's grapple rope built by hand: the
// player's item (query 382) answers its rope (383); the rope's hook is the
// grapple end and its wrap nodes the anchors between.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "data/objects/object_tracker.h"

#include "game/gear/grapple_rope.h"
#include "game/gear/grapple_rope_draw.h"
#include "instance/record/instance.h"
#include "game/player/player_activity_fixture.h"
#include "render/layer/rope_ribbon.h"
#include "test_grapple_queries.h"

namespace {

// Global because the quad hook is a plain function pointer with no context; SetUp puts it back to
// 0, so each test counts its own quads.
int g_quads = 0;
void CountQuad(const qel::PrimitiveVertex*, uint32_t, uint32_t) { ++g_quads; }

class GrappleRopeDraw : public PlayerActivities {
protected:
    void SetUp() override {
        PlayerActivities::SetUp();
        m_savedQuery = instance->queryHandler;
        instance->queryHandler = &GrappleTestPlayerQuery;
        item.queryHandler = &GrappleTestItemQuery;
        // The answers are global, so they are cleared before they are pointed at this fixture's
        // item and rope. TearDown clears them again, since both are members and go with the
        // fixture.
        g_grappleAnswers = GrappleTestAnswers{};
        g_grappleAnswers.item = &item;
        g_grappleAnswers.rope = &rope;
        hook.serial = 77;
        hook.position = qel::Vector3(0.0f, 0.0f, 500.0f);
        instance->position = qel::Vector3(0.0f, 0.0f, 0.0f);
        rope.flags = kGrappleRopeFlagOut;
        rope.hook.Set(&hook);
        rope.user = instance;
        // The wrap list runs from the user toward the anchor.
        nodes[0].point = qel::Vector4(0.0f, 0.0f, 100.0f, 1.0f);
        nodes[1].point = qel::Vector4(0.0f, 0.0f, 300.0f, 1.0f);
        nodes[0].next = &nodes[1];
        // The list head is the node at height 100, the one nearest the user, so a reader that
        // wants hook order has to reach the far end at 300 first.
        rope.m_wrapNodes = &nodes[0];
        rope.nodeCount = 2;
        g_quads = 0;
        RENDER_SetRopeQuadHook(&CountQuad);
    }
    void TearDown() override {
        RENDER_SetRopeQuadHook(nullptr);
        // The nodes are declared after the rope and so are destroyed before it; the rope must not
        // still point at them when its own turn comes.
        rope.m_wrapNodes = nullptr;
        rope.hook.Set(nullptr);
        instance->queryHandler = m_savedQuery;
        g_grappleAnswers = GrappleTestAnswers{};
        PlayerActivities::TearDown();
    }
    InstanceQueryHandler m_savedQuery = nullptr;
    Instance item;
    Instance hook;
    GrappleRope rope;
    WrapNode nodes[2];
};

}  // namespace

// The points run 500, 300, 100, 0 in height. The input is gathered first and drawn second, and the
// two halves are checked apart, so a failure shows whether the walk or the drawing went wrong.
TEST_F(GrappleRopeDraw, AnOutRopeRunsFromTheHookThroughItsWrapNodesToItsUser) {
    RopeDrawInput in;
    ASSERT_TRUE(PLAYER_GetRopeDrawInput(player, in));
    EXPECT_EQ(in.flags, kRopeActive);
    ASSERT_TRUE(in.hasGrappleEnd);
    EXPECT_FLOAT_EQ(in.start.z, 500.0f) << "the hook without a marker 1: its position";
    EXPECT_TRUE(in.hasHolder);
    EXPECT_FLOAT_EQ(in.holder.z, 0.0f);
    EXPECT_FALSE(in.hasHand);
    EXPECT_FALSE(in.hasLastHand) << "the test player's data allows no rope hand";
    ASSERT_EQ(in.anchors.size(), 2u);
    EXPECT_FLOAT_EQ(in.anchors[0].z, 300.0f) << "walked from the hook's end";
    EXPECT_FLOAT_EQ(in.anchors[1].z, 100.0f);
    // The input carries the address of the rope's own jitter state, not a copy, so the rope has to
    // outlive the input.
    EXPECT_EQ(in.jitter, &rope.ribbonJitter);
    const qel::Matrix4 view{};
    // Start, two anchors, the end and the end again as the closing point.
    EXPECT_EQ(DrawRope(in, &view), 3);
    // The hook's count agrees with the returned one: the quads span 500 to 300, 300 to 100 and 100
    // to 0, and the repeated end point adds none.
    EXPECT_EQ(g_quads, 3);
    EXPECT_FLOAT_EQ(rope.ribbonEndPoint.z, 500.0f) << "the end point of the last draw is kept on the rope";
}

// Two kinds of nothing are told apart. A rope that is not out, or has no hook, still yields an
// input (true) which then draws 0 quads; a missing rope, item or player yields no input at all
// (false).
TEST_F(GrappleRopeDraw, ARopeThatIsNotOutOrAPlayerWithoutOneDrawsNothing) {
    rope.flags = 0;
    RopeDrawInput in;
    ASSERT_TRUE(PLAYER_GetRopeDrawInput(player, in));
    const qel::Matrix4 view{};
    EXPECT_EQ(DrawRope(in, &view), 0);
    rope.flags = kGrappleRopeFlagOut;
    rope.hook.Set(nullptr);
    // Each step takes a fresh input, so the missing grapple end can't be hidden by values from the
    // earlier call.
    RopeDrawInput noHook;
    ASSERT_TRUE(PLAYER_GetRopeDrawInput(player, noHook));
    EXPECT_EQ(DrawRope(noHook, &view), 0) << "no grapple end";
    g_grappleAnswers.rope = nullptr;
    RopeDrawInput none;
    EXPECT_FALSE(PLAYER_GetRopeDrawInput(player, none));
    g_grappleAnswers.item = nullptr;
    EXPECT_FALSE(PLAYER_GetRopeDrawInput(player, none));
    EXPECT_FALSE(PLAYER_GetRopeDrawInput(nullptr, none));
    EXPECT_EQ(g_quads, 0);
}

// The ribbon's look comes from the grapple item's rope tuning, each field
// its default where the data is short or the value unusable.
TEST_F(GrappleRopeDraw, TheRibbonsLookComesFromTheItemsRopeTuning) {
    // The ribbon record lies inside the rope tuning, and the buffer ends exactly where the record
    // does. A size of sizeof data - 1 therefore cuts off just the record's last byte.
    constexpr uint32_t at = kGrappleRopeTuningOffset + kGrappleTuningRibbon;
    alignas(4) uint8_t data[at + sizeof(GrappleRibbonDefinition)] = {};
    ObjectTrackerEntry object;
    object.objectData = item.objectData = data;
    item.object = &object;
    // A size that is too short replaces the whole record by its default, while an unusable number
    // replaces only its own field: a stored {4, -3, 7, 9} reads as {4, 100, 7, 9}. Width may be 0
    // but length may not.
    struct Case {
        const char* what;
        uint32_t size;
        GrappleRibbonDefinition stored, expected;
    } const cases[] = {
        {"read whole", sizeof data, {12.0f, 64.0f, 0x33u, 0x40102030u}, {12.0f, 64.0f, 0x33u, 0x40102030u}},
        {"a zero width stands", sizeof data, {0.0f, 64.0f, 0u, 0u}, {0.0f, 64.0f, 0u, 0u}},
        {"data one byte short", sizeof data - 1, {12.0f, 64.0f, 0x33u, 0x40102030u}, kGrappleDefaultRibbon},
        {"no width or length of a number", sizeof data, {std::nanf(""), INFINITY, 7u, 9u}, {8.0f, 100.0f, 7u, 9u}},
        {"a negative width, a length of 0", sizeof data, {-1.0f, 0.0f, 7u, 9u}, {8.0f, 100.0f, 7u, 9u}},
        {"a negative length", sizeof data, {4.0f, -3.0f, 7u, 9u}, {4.0f, 100.0f, 7u, 9u}},
    };
    for (const Case& c : cases) {
        std::memcpy(data + at, &c.stored, sizeof c.stored);
        // The bytes are stored in full in every case and only the reported size changes, so the
        // short case shows that the size decides, not the content.
        object.dataSize = c.size;
        RopeDrawInput in;
        ASSERT_TRUE(PLAYER_GetRopeDrawInput(player, in)) << c.what;
        EXPECT_EQ(in.width, c.expected.width) << c.what;
        EXPECT_EQ(in.textureLength, c.expected.textureLength) << c.what;
        EXPECT_EQ(in.material, c.expected.materialId) << c.what;
        EXPECT_EQ(in.colour, c.expected.colour) << c.what;
        EXPECT_EQ(in.attachTextureLength, 0.0f) << "the ends have no drawn models";
    }
    // The entry and the buffer are locals of this test while the item belongs to the fixture, so
    // the pointers are dropped before the locals go.
    item.object = nullptr;
    item.objectData = nullptr;
}

// Once a rappel has traded user and target, the chain is walked the other
// way: the wrap nodes in their own order.
TEST_F(GrappleRopeDraw, TheSwapByteTurnsTheWalkOfTheWrapNodes) {
    // With 0 the anchors come out as 300, 100, from the far end of the list; with 1 as 100, 300,
    // straight along the next links from the head.
    for (const uint8_t swapped : {uint8_t{0}, uint8_t{1}}) {
        rope.m_swapped = swapped;
        RopeDrawInput in;
        ASSERT_TRUE(PLAYER_GetRopeDrawInput(player, in));
        ASSERT_EQ(in.anchors.size(), 2u);
        EXPECT_FLOAT_EQ(in.anchors[0].z, swapped ? 100.0f : 300.0f) << int{swapped};
        EXPECT_FLOAT_EQ(in.anchors[1].z, swapped ? 300.0f : 100.0f) << int{swapped};
        EXPECT_FALSE(in.hasLastHand) << "the target is no player with rope hands";
    }
    rope.m_swapped = 0;
}
