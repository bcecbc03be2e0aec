// The rope's tension: the end, the held nodes and the extra body pulled
// toward their neighbours.
#include "game/statecontrol/sc_grapple_fixture.h"

#include <gtest/gtest.h>

#include "core/memory/allocator.h"
#include "game/gear/grapple_rope_tension.h"
#include "game/statecontrol/sc_grapple_actions.h"

namespace {

// Checks the pull that GrappleRope_ApplyTension puts on each body of a rope, and the reel action
// that drives it with a changing strength. SetUp lays out an end body and three linked nodes, of
// which the rope counts two, over the anchor and user that the base fixture provides. A test
// changes the rope, applies tension and reads userForce from the bodies, expecting for each one
// the sum of unit vectors toward its neighbours times the tension. Pulls are read straight from
// that field, so a test that reuses a body clears it first.
class RopeTension : public RopeActions {
protected:
    void SetUp() override {
        RopeActions::SetUp();
        hooked.rigidBody = anchorBody;
        endBody = MakeBody(Vector3(0.0f, 100.0f, 300.0f), 1.0f);
        for (int i = 0; i < 3; ++i) {
            // Gives (0, 0, 100), (0, 100, 200) and (0, 100, 300). Node 2 shares the end's place,
            // so node 1's pull looks the same toward either; only the zero force on node 2 shows
            // that it was skipped.
            nodes[i].body = MakeBody(Vector3(0.0f, i == 0 ? 0.0f : 100.0f, 100.0f * static_cast<float>(i + 1)), 1.0f);
            nodes[i].prev = i > 0 ? &nodes[i - 1] : nullptr;
            nodes[i].next = i < 2 ? &nodes[i + 1] : nullptr;
        }
        rope.nodes = nodes;
        rope.m_wrapNodes = nodes;
        rope.nodeCount = 2;   // node 2 lies past what the record holds
        rope.endBody = endBody;
    }
    void TearDown() override {
        // The nodes are members of this fixture, so the rope lets go of them before the base class
        // takes it down.
        rope.nodes = rope.m_wrapNodes = nullptr;
        rope.nodeCount = 0;
        hooked.rigidBody = nullptr;
        RopeActions::TearDown();
    }
    static Vector3 Unit(const Vector3& v) {
        Vector3 out;
        qel::Vector3GetNormalized(v, out);
        return out;
    }
    static void ExpectForce(const Body* body, const Vector3& expected, const char* what) {
        EXPECT_NEAR(body->userForce.x, expected.x, 1e-4f) << what;
        EXPECT_NEAR(body->userForce.y, expected.y, 1e-4f) << what;
        EXPECT_NEAR(body->userForce.z, expected.z, 1e-4f) << what;
    }
    Body* Node(int i) const { return nodes[i].body; }

    WrapNode nodes[3];
    Body* endBody = nullptr;
};

TEST_F(RopeTension, TheEndTheHeldNodesAndTheExtraBodyArePulledTowardTheirNeighbours) {
    // The user (no bones, no markers) stands at the origin; nodes at (0, 0,
    // 100) and (0, 100, 200); the end at (0, 100, 300).
    Body* extra = MakeBody(Vector3(50.0f, 0.0f, 0.0f), 1.0f);
    anchorBody->Sleep();
    ASSERT_TRUE(GrappleRope_ApplyTension(&rope, 10.0f, extra));
    EXPECT_FALSE(anchorBody->IsAsleep()) << "the anchor is woken";
    ExpectForce(endBody, Vector3(0.0f, 0.0f, -10.0f), "the end toward the last node");
    ExpectForce(extra, Vector3(0.0f, 0.0f, 10.0f), "the extra body from the user toward the first node");
    // From (0, 0, 100), node 1 lies along (0, 0.707, 0.707) and the user along (0, 0, -1). The sum
    // is (0, 0.707, -0.293), so a tension of 10 gives about (0, 7.07, -2.93).
    const Vector3 n0 = Unit(Vector3(0.0f, 100.0f, 100.0f)) + Vector3(0.0f, 0.0f, -1.0f);
    ExpectForce(Node(0), qel::Vector3ScaledXYZ(n0, 10.0f), "node 0 toward node 1 and the user");
    const Vector3 n1 = Vector3(0.0f, 0.0f, 1.0f) + Unit(Vector3(0.0f, -100.0f, -100.0f));
    ExpectForce(Node(1), qel::Vector3ScaledXYZ(n1, 10.0f), "node 1 toward the end and node 0");
    ExpectForce(Node(2), Vector3(), "the node past the record's count is not walked");

    // The anchor's own body as the extra body stays asleep.
    anchorBody->Sleep();
    // The first call woke the anchor with another extra body, so the argument alone makes the
    // difference here.
    ASSERT_TRUE(GrappleRope_ApplyTension(&rope, 10.0f, anchorBody));
    EXPECT_TRUE(anchorBody->IsAsleep());

    // Without nodes the end pulls toward the user; a proxy's body serves as
    // the anchor's.
    rope.nodeCount = 0;
    // The two calls above already pulled the end; without this their forces would be mixed into
    // the one read below.
    endBody->userForce = Vector3();
    PhysicsProxy proxy;
    proxy.body = anchorBody;
    // With no rigid body of its own, the anchor has a body only through the proxy.
    hooked.rigidBody = nullptr;
    hooked.physicsProxy = &proxy;
    ASSERT_TRUE(GrappleRope_ApplyTension(&rope, 2.0f, nullptr));
    ExpectForce(endBody, qel::Vector3ScaledXYZ(Unit(Vector3(0.0f, -100.0f, -300.0f)), 2.0f), "toward the user");
    // The proxy is local to this test and TearDown does not clear the pointer.
    hooked.physicsProxy = nullptr;
}

TEST_F(RopeTension, WithoutItsEndOrAnAnchorBodyNothingIsPulledAndAStrayLinkIsNotFollowed) {
    struct Case {
        const char* what;
        bool endBody, anchor, anchorBody;
    } cases[] = {
        {"no end body", false, true, true},
        {"no anchor", true, false, true},
        {"an anchor without a body", true, true, false},
    };
    for (const Case& c : cases) {
        rope.endBody = c.endBody ? endBody : nullptr;
        rope.anchor.Set(c.anchor ? &hooked : nullptr);
        hooked.rigidBody = c.anchorBody ? anchorBody : nullptr;
        // The user's body is passed as the extra one, so a refused call must leave it alone too,
        // not only the rope's own bodies.
        EXPECT_FALSE(GrappleRope_ApplyTension(&rope, 10.0f, userBody)) << c.what;
        for (const Body* b : {endBody, Node(0), Node(1), userBody}) ExpectForce(b, Vector3(), c.what);
    }
    // The last case left the anchor without a body, so the rope is made whole again before the
    // next call.
    rope.endBody = endBody;
    rope.anchor.Set(&hooked);
    hooked.rigidBody = anchorBody;
    // Node 0's link leads out of the record's array: the chain ends there
    // and node 0's next neighbour is the end.
    WrapNode stray;
    stray.body = MakeBody(Vector3(0.0f, 0.0f, 50.0f), 1.0f);
    nodes[0].next = &stray;
    ASSERT_TRUE(GrappleRope_ApplyTension(&rope, 10.0f, nullptr));
    ExpectForce(stray.body, Vector3(), "the stray node");
    ExpectForce(Node(1), Vector3(), "a node the chain no longer reaches");
    // From node 0 the end lies along (0, 100, 200), or (0, 0.447, 0.894) as a unit vector; with
    // the user's (0, 0, -1) and a tension of 10 this is about (0, 4.47, -1.06).
    const Vector3 n0 = Unit(Vector3(0.0f, 100.0f, 200.0f)) + Vector3(0.0f, 0.0f, -1.0f);
    ExpectForce(Node(0), qel::Vector3ScaledXYZ(n0, 10.0f), "node 0 toward the end and the user");
    ExpectForce(endBody, qel::Vector3ScaledXYZ(Unit(Vector3(0.0f, -100.0f, -200.0f)), 10.0f), "the end to node 0");
    nodes[0].next = &nodes[1];
}

TEST_F(RopeTension, TheTimedReelPullsTheRopeTautAndMarksAFailure) {
    auto* record = static_cast<PlayerSwingTuning*>(qel::GetDefaultAllocator()->Alloc(sizeof(PlayerSwingTuning), qel::kMemTagMisc));
    *record = PlayerSwingTuning{};
    record->reelTension[0] = 10.0f;
    record->reelTension[1] = 30.0f;
    data->swingTuning = qel::Ref32<PlayerSwingTuning>(record);
    tuning->reelFrames = 2;
    // With no nodes the end has a single pull, so the length of its force is the tension itself.
    rope.nodeCount = 0;
    player->m_reelFrames = 0;
    // Over 2 frames the tension runs from 10 to 30: 10 at frame 0, 10 + 20 * 1/2 = 20 at frame 1,
    // 30 at frame 2, and it holds there.
    const float expected[] = {10.0f, 20.0f, 30.0f, 30.0f};
    for (float e : expected) {
        endBody->userForce = Vector3();
        PSCAF_P_Grapple_Reel(agent);
        EXPECT_NEAR(qel::Vector3Length(endBody->userForce), e, 1e-4f);
    }
    EXPECT_EQ(player->m_grappleFlags & 0x400u, 0u);
    rope.endBody = nullptr;
    PSCAF_P_Grapple_Reel(agent);
    EXPECT_EQ(player->m_grappleFlags & 0x400u, 0x400u) << "no end body: the reel failed";
    // The reference is dropped before the record it points to is freed.
    data->swingTuning = qel::Ref32<PlayerSwingTuning>();
    qel::GetDefaultAllocator()->Free(record);
}

}  // namespace
