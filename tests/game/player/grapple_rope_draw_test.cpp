// What the rope step draws of a player's grapple rope built by hand: the
// player's item (query 382) answers its rope (383); the rope's hook is the
// grapple end and its wrap nodes the anchors between.
#include <gtest/gtest.h>

#include <vector>

#include "game/player/grapple_rope.h"
#include "game/player/grapple_rope_draw.h"
#include "instance/instance.h"
#include "player_activity_fixture.h"
#include "render/layer/rope_ribbon.h"
#include "test_grapple_queries.h"

namespace {

// Running total of quads reported through the hook. SetUp returns it to zero, so each test counts
// its own drawing alone.
int g_quads = 0;
void CountQuad(const qel::PrimitiveVertex*, uint32_t, uint32_t) { ++g_quads; }

class GrappleRopeDraw : public PlayerActivities {
protected:
    void SetUp() override {
        PlayerActivities::SetUp();
        // The instance comes from the base fixture, so its handler is saved here and put back in
        // TearDown before the base fixture ends.
        m_savedQuery = instance->queryHandler;
        instance->queryHandler = &GrappleTestPlayerQuery;
        item.queryHandler = &GrappleTestItemQuery;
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
        // The points sit on one line, user at 0, nodes at 100 and 300, hook at 500, so a z value
        // alone tells which point came out and in what order.
        nodes[1].point = qel::Vector4(0.0f, 0.0f, 300.0f, 1.0f);
        nodes[0].next = &nodes[1];
        rope.wrapNodes = &nodes[0];
        rope.nodeCount = 2;
        g_quads = 0;
        RENDER_SetRopeQuadHook(&CountQuad);
    }
    void TearDown() override {
        RENDER_SetRopeQuadHook(nullptr);
        // Members are destroyed in reverse order, so nodes is gone before rope's own destruction.
        // Clearing the pointer here leaves the rope no link into that array.
        rope.wrapNodes = nullptr;
        rope.hook.Set(nullptr);
        instance->queryHandler = m_savedQuery;
        g_grappleAnswers = GrappleTestAnswers{};
        PlayerActivities::TearDown();
    }
    InstanceQueryHandler m_savedQuery = nullptr;
    Instance item;
    Instance hook;
    GrappleRope rope;
    GrappleRopeNode nodes[2];
};

}  // namespace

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
    EXPECT_EQ(in.jitter, &rope.ribbonJitter);
    // The four distinct positions 500, 300, 100 and 0 bound three spans, which matches the three
    // quads expected here.
    const qel::Matrix4 view{};
    // Start, two anchors, the end and the end again as the closing point.
    EXPECT_EQ(DrawRope(in, &view), 3);
    EXPECT_EQ(g_quads, 3);
    EXPECT_FLOAT_EQ(rope.ribbonEndPoint.z, 500.0f) << "the end point of the last draw is kept on the rope";
}

TEST_F(GrappleRopeDraw, ARopeThatIsNotOutOrAPlayerWithoutOneDrawsNothing) {
    rope.flags = 0;
    RopeDrawInput in;
    // Gathering the input still succeeds for a rope that is not out; it is DrawRope that turns the
    // cleared flag into 0 quads.
    ASSERT_TRUE(PLAYER_GetRopeDrawInput(player, in));
    const qel::Matrix4 view{};
    EXPECT_EQ(DrawRope(in, &view), 0);
    rope.flags = kGrappleRopeFlagOut;
    // The out flag is back by now, so the missing hook is the one reason left for drawing nothing.
    rope.hook.Set(nullptr);
    RopeDrawInput noHook;
    ASSERT_TRUE(PLAYER_GetRopeDrawInput(player, noHook));
    EXPECT_EQ(DrawRope(noHook, &view), 0) << "no grapple end";
    // From here the chain is cut one link earlier each time, first the rope, then the item, then
    // the player, and the gathering itself answers false.
    g_grappleAnswers.rope = nullptr;
    RopeDrawInput none;
    EXPECT_FALSE(PLAYER_GetRopeDrawInput(player, none));
    g_grappleAnswers.item = nullptr;
    EXPECT_FALSE(PLAYER_GetRopeDrawInput(player, none));
    EXPECT_FALSE(PLAYER_GetRopeDrawInput(nullptr, none));
    EXPECT_EQ(g_quads, 0);
}
