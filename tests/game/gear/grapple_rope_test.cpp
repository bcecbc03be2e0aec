// The grapple rope's chain: attaching, rappelling, reeling within its
// limits, wrap nodes that come and go, the edge and corner sweeps and the
// path players follow. A small world: a box the rope can wrap round, plain
// instances for the user, the held object and the item.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/memory/allocator.h"
#include "core/memory/ref32.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "game/gear/grapple_rope.h"
#include "game/gear/grapple_rope_sweep.h"
#include "instance/record/instance.h"
#include "physics/body.h"
#include "physics/geometry.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"
#include "game/player/player_activity_fixture.h"
#include "../../instance/instance_event_scripts.h"
#include "../../script/script_fixture.h"
#include "game/player/player_script_events.h"
#include "script/script_dispatcher.h"
#include "script/script_object.h"

using qel::Vector3;

namespace {

// One message as the handler received it. The data word is kept raw, since some messages carry a
// number and others a pointer.
struct Posted {
    const Instance* to;
    int32_t message;
    uintptr_t data;
};
// Global because the message handler is a plain function without context; SetUp and TearDown both
// empty it, as the recorded receivers may be members of a fixture or locals of a test.
std::vector<Posted> g_posted;

uintptr_t RecordMessage(Instance* to, int32_t message, uintptr_t data) {
    g_posted.push_back({to, message, data});
    return 0;
}

uintptr_t BlocksTheRope(Instance*, int32_t query) { return query == kRopeQueryBlocks ? 1 : 0; }

// An object the rope's sweeps take part with: its object word has 0x800 and
// its definition names `family`.
struct SweptObject {
    // Builds the two levels the sweeps look through: the entry points at a definition whose family
    // header carries the family, while the instance's own data pointer leads to the object word.
    // The entry and instance hold addresses of members of this struct, so a SweptObject must not
    // be copied or moved.
    explicit SweptObject(uint16_t family) {
        auto* header = static_cast<ObjectFamilyHeader*>(qel::GetDefaultAllocator()->Alloc(sizeof(ObjectFamilyHeader), qel::kMemTagMisc));
        *header = ObjectFamilyHeader{};
        header->familyId = family;
        definition = static_cast<ObjectDefinition*>(qel::GetDefaultAllocator()->Alloc(sizeof(ObjectDefinition), qel::kMemTagMisc));
        // Every field other than the family reference reads as zero.
        std::memset(static_cast<void*>(definition), 0, sizeof(ObjectDefinition));
        definition->familyData = header;
        entry.objectData = definition;
        entry.dataSize = sizeof(ObjectDefinition);
        word = 0x800;
        instance.object = &entry;
        instance.objectData = &word;
        instance.serial = 7001;
        instance.messageHandler = &RecordMessage;
    }
    ~SweptObject() {
        // The header goes first, because the only reference to it is inside the definition.
        qel::GetDefaultAllocator()->Free(definition->familyData.Get());
        qel::GetDefaultAllocator()->Free(definition);
    }
    ObjectDefinition* definition = nullptr;
    ObjectTrackerEntry entry;
    uint32_t word = 0;
    Instance instance;
};

// The rope, its node pool and its users are members, but the bodies and joints live in the one
// shared physics world. That world is reset before and after each test, and the tests that loop
// over cases reset it between cases too.
class GrappleRopeTest : public PlayerActivities {
protected:
    void SetUp() override {
        PlayerActivities::SetUp();
        world = &GetMultibodySystem();
        world->Reset();
        g_posted.clear();
        gGT.gameTimeMs = 1000;
        // With a frame time of 1, speeds per frame read directly as distances: a reel speed of -50
        // pays out 50 on each update.
        gGT.frameTime = 1.0f;
        user.serial = 5001;
        user.messageHandler = &RecordMessage;
        user.position = Vector3(200.0f, 0.0f, 100.0f);
        held.serial = 5002;
        held.messageHandler = &RecordMessage;
        // All four nodes start in the free pool, linked in array order, so the first wrap node
        // taken is nodes[0] and the pool then begins at nodes[1].
        for (int32_t i = 0; i < kNodes; ++i) {
            nodes[i].prev = i > 0 ? &nodes[i - 1] : nullptr;
            nodes[i].next = i + 1 < kNodes ? &nodes[i + 1] : nullptr;
            nodes[i].owner = &rope;
        }
        rope.nodes = nodes;
        rope.nodeCount = kNodes;
        rope.m_freeNodes = nodes;
        rope.user = &user;
        // The length override is a global; one test sets it to 300, and TearDown puts the saved
        // value back for the tests that take their maximum from the item.
        m_savedOverride = g_grappleLengthOverride;
        owners.reserve(16);   // the geometries keep pointers into it
    }
    void TearDown() override {
        g_grappleLengthOverride = m_savedOverride;
        // The test of a full world leaves its lock set, so the lock is lifted here before the
        // reset.
        world->m_lockFlags = 0;
        world->Reset();
        // The array is a member of the fixture, declared after the rope and therefore destroyed
        // before it, so the rope lets go of it here.
        rope.nodes = nullptr;
        g_posted.clear();
        PlayerActivities::TearDown();
    }
    // Both the message and its data must match; the receiver is not compared.
    int32_t Count(int32_t message, uintptr_t data) const {
        int32_t n = 0;
        for (const Posted& p : g_posted) n += p.message == message && p.data == data ? 1 : 0;
        return n;
    }
    // The walk gives up after one node more than the pool holds, so a list linked into a ring
    // returns 5 and fails a check instead of looping forever.
    int32_t ActiveNodes() const {
        int32_t n = 0;
        for (const WrapNode* node = rope.m_wrapNodes; node != nullptr && n <= kNodes; node = node->next) ++n;
        return n;
    }
    // A geometry of `type` on a heavy body at `at`, owned by `owner`.
    Geometry* Place(uint8_t type, const Vector3& at, float size, Instance* owner) {
        Geometry* g = world->CreateGeometry();
        Body* b = world->CreateBody();
        // The size is the full edge length for a box, so 100 puts the faces at 50 either side of
        // the centre, but the radius for a sphere.
        if (type == Geometry::kTypeBox) g->InitBox(Vector3(size, size, size), Vector3());
        else g->InitSphere(size, Vector3());
        MassProperties m;
        // A box gets the mass of a sphere too.
        m.InitSphere(1000.0f, size);
        b->SetMassProperties(m);
        b->AddGeometry(g);
        b->SetPosition(at);
        // The record has to be in the vector before its address is taken. It is how a sweep gets
        // from a geometry back to the instance, so the vector may be emptied only after the world
        // has dropped its geometries.
        owners.push_back(GeometryOwner{owner, nullptr, 0, nullptr, nullptr, {1, 0}, 0});
        g->SetUserData(&owners.back());
        return g;
    }

    static constexpr int32_t kNodes = 4;
    MultibodySystemImpl* world = nullptr;
    GrappleRope rope;
    WrapNode nodes[kNodes];
    Instance user, held;
    std::vector<GeometryOwner> owners = std::vector<GeometryOwner>();
    float m_savedOverride = -1.0f;
};

// Lets a check on a missing body fail on the value instead of crashing on the pointer.
Vector3 PositionOf(const Body* body) { return body != nullptr ? body->GetPosition() : Vector3(); }

}  // namespace

// Three runs on one rope: a plain rappel with a refused second start, a rappel by the very
// instance the hook caught, and a detach in the middle of such a rappel.
TEST_F(GrappleRopeTest, RappellingTwiceIsRefusedAndFromOneselfSwapsUntilItEnds) {
    ASSERT_TRUE(rope.CreateAnchor(&held, Vector3(0.0f, 0.0f, 500.0f), Vector3(0.0f, 0.0f, -1.0f)) == false)
        << "the held instance has no body: the anchor stands without a joint";
    ASSERT_NE(rope.anchorBody, nullptr);
    // The anchor stands off the hit point by 4.74075 along the given normal: 500 - 4.74075 =
    // 495.25925.
    EXPECT_NEAR(rope.anchorBody->GetPosition().z, 500.0f - 4.74075f, 1e-3f);
    EXPECT_STREQ(rope.anchorBody->GetName(), "Anchor Body");

    const GrappleRope::UserBodyParams params{60.0f, 0.1f, 0.2f};
    rope.BeginRappel(&user, user.position, params);
    ASSERT_NE(rope.m_userBody, nullptr);
    ASSERT_NE(rope.m_rappelBody, nullptr);
    ASSERT_NE(rope.m_ropeJoint, nullptr);
    EXPECT_STREQ(rope.m_userBody->GetName(), "[GrappleRope] User Body");
    EXPECT_STREQ(rope.m_rappelBody->GetName(), "[GrappleRope] Rappel Body");
    EXPECT_EQ(rope.m_userBody->GetSleepParameters().w, 0.0f) << "never asleep";
    EXPECT_EQ(rope.m_userGeometry->GetRadius(), 30.0f);
    EXPECT_EQ(rope.m_rappelGeometry->GetRadius(), 3.950625f);
    EXPECT_NE(rope.flags & kGrappleRopeFlagRappelling, 0u);
    // The user slot is shared state outside the rope: it names the rappeller while the rappel
    // lasts and is empty again after it.
    EXPECT_EQ(GrappleRope_UserSlot()->owner, &user);
    // The second start changes nothing and says why.
    Body* userBody = rope.m_userBody;
    Body* rappelBody = rope.m_rappelBody;
    const int32_t bodies = world->GetBodyCount();
    rope.BeginRappel(&user, user.position, params);
    // The refusal is reported as message 269 with data 15. The unchanged pointers and body count
    // then show that nothing was built and thrown away either.
    EXPECT_EQ(Count(269, 15), 1);
    EXPECT_EQ(rope.m_userBody, userBody);
    EXPECT_EQ(rope.m_rappelBody, rappelBody);
    EXPECT_EQ(world->GetBodyCount(), bodies);
    rope.EndRappel();
    EXPECT_EQ(rope.m_userBody, nullptr);
    EXPECT_EQ(rope.m_rappelBody, nullptr);
    EXPECT_EQ(rope.m_ropeJoint, nullptr);
    EXPECT_EQ(rope.flags & kGrappleRopeFlagRappelling, 0u);
    EXPECT_EQ(GrappleRope_UserSlot()->owner, nullptr);

    // The hook caught the rappeller itself: the rope hangs from the thrower
    // while it rappels, and goes back when it ends.
    rope.target.Set(&held);
    // The rappeller is the rope's own target, and that is what brings on the swap: held becomes
    // the user, and the thrower becomes target and anchor.
    rope.BeginRappel(&held, held.position, params);
    EXPECT_EQ(rope.m_swapped, 1);
    EXPECT_EQ(rope.user, &held);
    EXPECT_EQ(rope.target.Get(), &user);
    EXPECT_EQ(rope.anchor.Get(), &user) << "re-anchored on the thrower";
    rope.EndRappel();
    EXPECT_EQ(rope.m_swapped, 0);
    EXPECT_EQ(rope.user, &user);
    EXPECT_EQ(rope.target.Get(), &held);
    EXPECT_EQ(rope.anchor.Get(), &held);

    // Let go of while rappelling from oneself: the rappel ends first, its
    // bodies go and user and target are back as they were.
    rope.BeginRappel(&held, held.position, params);
    ASSERT_EQ(rope.m_swapped, 1);
    // The swap has to be undone before the rope is released, or the thrower and the caught
    // instance would stay exchanged.
    GRAPPLE_DetachRope(&rope);
    EXPECT_EQ(rope.flags & kGrappleRopeFlagRappelling, 0u);
    EXPECT_EQ(rope.m_swapped, 0);
    EXPECT_EQ(rope.user, &user);
    EXPECT_EQ(rope.m_userBody, nullptr);
    EXPECT_EQ(rope.m_rappelBody, nullptr);
    // A detach also takes the anchor body, which an ended rappel leaves standing: after EndRappel
    // above, the rope was still anchored on held.
    EXPECT_EQ(rope.anchorBody, nullptr);
}

TEST_F(GrappleRopeTest, ReelingStopsAtTheMaximumAndTheFreeLengthNeverGoesNegative) {
    // This stands in for an item: the rope has none here, and 300 becomes its maximum.
    g_grappleLengthOverride = 300.0f;
    rope.CreateAnchor(&held, Vector3(0.0f, 0.0f, 250.0f), Vector3(0.0f, 0.0f, 0.0f));
    // No wrap nodes: nothing is fixed and the free length carries the rope.
    EXPECT_EQ(rope.GetFixedLength(), 0.0f);
    // The joint ties the rappel body to the user body, so both must exist before it is made; its
    // length starts as the distance between them, 250.
    ASSERT_NE(rope.CreateUserBody(Vector3(0.0f, 0.0f, 0.0f), qel::kQuatIdentity, {}), nullptr);
    ASSERT_TRUE(rope.CreateRappelBody(rope.anchorBody->GetPosition(), qel::kQuatIdentity));
    ASSERT_TRUE(rope.CreateRopeJoint(rope.m_rappelBody, rope.m_userBody, rope.anchorBody->GetPosition()));
    EXPECT_NEAR(rope.m_ropeJoint->GetRopeLength(), 250.0f, 1e-3f);
    rope.m_reelSpeed = -50.0f;   // paying out 50 a frame
    rope.UpdateLength();
    // 250 + 50 lands exactly on the maximum. The notice, message 264, is due only when a frame
    // asks for more, so none is sent yet.
    EXPECT_NEAR(rope.m_ropeJoint->GetRopeLength(), 300.0f, 1e-3f);
    EXPECT_EQ(Count(264, 0), 0) << "exactly at the maximum";
    // Each of these frames asks for 300 + 50 = 350, is held at 300 and sends one notice.
    for (int32_t frame = 1; frame <= 3; ++frame) {
        rope.UpdateLength();
        EXPECT_NEAR(rope.m_ropeJoint->GetRopeLength(), 300.0f, 1e-3f);
        EXPECT_EQ(Count(264, 0), frame) << "once each frame it is pulled past";
    }
    EXPECT_NEAR(rope.m_totalLength, 300.0f, 1e-3f);
    // The remembered length is the limited one, so the refused 50 a frame does not pile up from
    // frame to frame.
    EXPECT_NEAR(rope.m_prevTotalLength, 300.0f, 1e-3f);

    // A wrap node 400 along: the fixed part alone is past the maximum.
    ASSERT_TRUE(rope.AddWrapNode(Vector3(0.0f, 400.0f, rope.anchorBody->GetPosition().z), Vector3(), nullptr, nullptr));
    // The node lies 400 along y from the anchor at the same height, and the fixed length is the
    // stretch from the anchor to the first node.
    EXPECT_NEAR(rope.GetFixedLength(), 400.0f, 1e-3f);
    rope.UpdateLength();
    // The free part is 0, but the joint is given its least length instead of 0. The total counts
    // the free part as 0, so it stays at 400 and not a little over.
    EXPECT_EQ(rope.m_ropeJoint->GetRopeLength(), kJointMinRopeLength);
    EXPECT_NEAR(rope.m_totalLength, 400.0f, 1e-3f) << "no free rope, never a negative length";
    EXPECT_EQ(Count(264, 0), 4);
}

TEST_F(GrappleRopeTest, TheLeastFreeLengthComesFromTheItemAndANegativeOneCountsAsNothing) {
    struct Case {
        float minimum;
        float freeLength;
    } cases[] = {{-50.0f, 0.0f}, {50.0f, 50.0f}, {0.0f, 0.0f}};
    for (const Case& c : cases) {
        // The world goes before the rope is replaced: the new rope starts with null pointers and
        // could no longer clean up the bodies of the last case.
        world->Reset();
        rope = GrappleRope{};
        rope.user = &user;
        // The limits now come from the item's grapple record, which is reached through the item's
        // object entry; its kind marks it as a grapple.
        GearGrappleRecord data{};
        data.gear.kind = kGearKindGrapple;
        data.maxLength = 1000.0f;
        data.minFreeLength = c.minimum;
        ObjectTrackerEntry entry;
        entry.objectData = &data;
        entry.dataSize = sizeof data;
        Instance item;
        item.serial = 5003;
        item.object = &entry;
        item.objectData = &data;
        rope.m_item.Set(&item);
        rope.CreateAnchor(&held, Vector3(0.0f, 0.0f, 30.0f), Vector3());
        rope.CreateUserBody(Vector3(), qel::kQuatIdentity, {});
        rope.CreateRappelBody(rope.anchorBody->GetPosition(), qel::kQuatIdentity);
        ASSERT_TRUE(rope.CreateRopeJoint(rope.m_rappelBody, rope.m_userBody, rope.anchorBody->GetPosition()));
        // The free rope would be 30 - 100 = -70. It is raised to the item's minimum, 50 in the
        // second case, and a minimum of -50 is itself first raised to 0.
        rope.m_reelSpeed = 100.0f;   // pulling in faster than the rope is long
        rope.UpdateLength();
        EXPECT_NEAR(rope.m_totalLength, c.freeLength, 1e-3f) << c.minimum;
        // Even where the total is 0 the joint keeps a positive length.
        EXPECT_GT(rope.m_ropeJoint->GetRopeLength(), 0.0f) << c.minimum;
        // The item is a local of the loop body, so the rope drops its reference before the item
        // goes.
        rope.m_item.Set(nullptr);
    }
}

TEST_F(GrappleRopeTest, AStraightenedNodeGoesWithinAFewFramesAndTheRappelBodyFollowsTheFirstNode) {
    rope.CreateAnchor(&held, Vector3(100.0f, 0.0f, 0.0f), Vector3());
    rope.CreateUserBody(Vector3(), qel::kQuatIdentity, {});
    rope.CreateRappelBody(rope.anchorBody->GetPosition(), qel::kQuatIdentity);
    ASSERT_TRUE(rope.AddWrapNode(Vector3(50.0f, 100.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f), nullptr, nullptr));
    WrapNode* node = rope.m_wrapNodes;
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->body->GetName(), "Bend Body");
    EXPECT_EQ(PositionOf(rope.m_rappelBody).y, 100.0f) << "the rappel body moved to the new first node";
    // Nodes are taken from the front of the pool.
    EXPECT_EQ(rope.m_freeNodes, &nodes[1]);
    // Nothing stops the rope: the node slides toward the line from (0, 0, 0)
    // to (100, 0, 0), 15 further each frame, after the frame it was held.
    const Vector3 from(0.0f, 0.0f, 0.0f), to(100.0f, 0.0f, 0.0f);
    // The height before each call. The steps grow by 15 each frame, 0, 15, 30, 45 and then 60,
    // which gives 100, 100, 85, 55 and 10; the last step is longer than the 10 left.
    const float distances[] = {100.0f, 100.0f, 85.0f, 55.0f};
    for (float d : distances) {
        EXPECT_NEAR(node->body->GetPosition().y, d, 1e-3f);
        EXPECT_FALSE(rope.UpdateWrapNode(node, from, to)) << d;
    }
    EXPECT_NEAR(node->body->GetPosition().y, 10.0f, 1e-3f);
    EXPECT_TRUE(rope.UpdateWrapNode(node, from, to)) << "the step (60) reaches the line";
    // With both neighbours in one place there is no line to slide toward, so the bend is given up
    // at once.
    EXPECT_TRUE(rope.UpdateWrapNode(node, to, to)) << "neighbours that meet";
    // UpdateWrapNode only answers that the node is done with; taking it out of the list is left to
    // the caller.
    rope.RemoveWrapNode(node);
    EXPECT_EQ(rope.m_wrapNodes, nullptr);
    EXPECT_EQ(rope.GetFixedLength(), 0.0f);
    EXPECT_EQ(PositionOf(rope.m_rappelBody).x, 100.0f) << "back on the anchor";
    // Back at the end of the pool.
    const WrapNode* tail = rope.m_freeNodes;
    while (tail->next != nullptr) tail = tail->next;
    EXPECT_EQ(tail, node);
}

TEST_F(GrappleRopeTest, SmallMovesOfTheRappelBodyAndCloseNodesAreIgnored) {
    ASSERT_TRUE(rope.CreateRappelBody(Vector3(), qel::kQuatIdentity));
    // A move of 0.9 is dropped and one of 2 is carried out, so the threshold lies between them.
    rope.MoveRappelBody(Vector3(0.9f, 0.0f, 0.0f));
    EXPECT_EQ(rope.m_rappelBody->GetPosition().x, 0.0f);
    rope.MoveRappelBody(Vector3(2.0f, 0.0f, 0.0f));
    EXPECT_EQ(rope.m_rappelBody->GetPosition().x, 2.0f);
    // The move also gives the body a velocity: 2 units over a frame time of 1.
    EXPECT_EQ(rope.m_rappelBody->GetLinearVelocity().x, 2.0f);

    EXPECT_TRUE(rope.IsClearOfNodes(Vector3())) << "no nodes";
    ASSERT_TRUE(rope.AddWrapNode(Vector3(), Vector3(), nullptr, nullptr));
    EXPECT_FALSE(ROPE_IsClearOf(&rope, Vector3(15.8f, 0.0f, 0.0f))) << "249.64 is below 249.719";
    // Squared distances are compared: 15.81 squared is 249.956, just over the limit.
    EXPECT_TRUE(ROPE_IsClearOf(&rope, Vector3(15.81f, 0.0f, 0.0f)));
}

TEST_F(GrappleRopeTest, TheSpinTurnsOnlyWithARateAndStaysInOneTurn) {
    rope.anchor.Set(&held);
    struct Case {
        float rate, start, expected;
    } cases[] = {{0.0f, 1.0f, 1.0f}, {0.5f, 0.25f, 6.0331855f}, {-1.0f, 6.0f, 0.7168145f}};
    for (const Case& c : cases) {
        rope.m_turnRate = c.rate;
        rope.m_userYaw = c.start;
        // The return value tells whether the rope holds something; without an anchor the update
        // answers 0.
        EXPECT_EQ(ROPE_Update(&rope), 1);
        EXPECT_NEAR(rope.m_userYaw, c.expected, 1e-5f) << c.rate;
    }
    rope.anchor.Set(nullptr);
    EXPECT_EQ(ROPE_Update(&rope), 0) << "nothing held";
}

TEST_F(GrappleRopeTest, WhenTheWorldIsFullNothingIsBuiltAndNoNodeNoticeIsSent) {
    // A marker owner, so that a failed build which touched the slot would show.
    GrappleRope_UserSlot()->owner = &held;
    // With bodies locked the world refuses new ones. Each builder has to undo what it had already
    // made, such as the sphere meant for the body.
    world->m_lockFlags = kLockBodies;
    EXPECT_EQ(rope.CreateUserBody(Vector3(), qel::kQuatIdentity, {}), nullptr);
    EXPECT_EQ(rope.m_userBody, nullptr);
    EXPECT_EQ(rope.m_userGeometry, nullptr);
    EXPECT_EQ(GrappleRope_UserSlot()->owner, &held) << "the slot stays as it was";
    EXPECT_FALSE(rope.CreateRappelBody(Vector3(), qel::kQuatIdentity));
    EXPECT_FALSE(rope.CreateAnchor(&held, Vector3(), Vector3()));
    EXPECT_FALSE(rope.AddWrapNode(Vector3(), Vector3(), nullptr, nullptr));
    // A node that failed to get its body returns to the front of the pool, so the order is as
    // before; a removed node goes to the back instead.
    EXPECT_EQ(rope.m_freeNodes, &nodes[0]) << "the node is back in the pool";
    EXPECT_EQ(rope.m_wrapNodes, nullptr);
    EXPECT_EQ(world->GetGeometryCount(), 0) << "no sphere left behind";
    // The slot outlives the test, and held is a member of the fixture.
    GrappleRope_UserSlot()->owner = nullptr;
}

// With the holder exactly above the held object there is no sideways direction between them to
// place the anchor by, so the holder's own yaw of 1 gives it.
TEST_F(GrappleRopeTest, ReversingStraightAboveKeepsTheHoldersFacing) {
    user.position = Vector3(0.0f, 0.0f, 100.0f);
    user.rotation = Vector3(0.0f, 0.0f, 1.0f);
    held.position = Vector3(0.0f, 0.0f, 0.0f);
    rope.CreateAnchor(&held, Vector3(), Vector3());
    ROPE_Reverse(&rope);
    ASSERT_NE(rope.anchorBody, nullptr);
    EXPECT_EQ(rope.anchor.Get(), &user);
    const Vector3 at = rope.anchorBody->GetPosition();
    // A heading of 0 faces -y, so a yaw of 1 points along (sin 1, -cos 1); times 4.74075 that is
    // about (3.989, -2.561), at the holder's height.
    EXPECT_NEAR(at.x, 4.74075f * std::sin(1.0f), 1e-4f);
    EXPECT_NEAR(at.y, -4.74075f * std::cos(1.0f), 1e-4f);
    EXPECT_NEAR(at.z, 100.0f, 1e-4f);
}

TEST(RopePath, TheClosestPointKeepsInsideThePathAndAnswersShortPaths) {
    // The first two points coincide, as when a wrap node sits on the anchor, which makes segment 0
    // zero long. Each case uses the first count points of this path.
    const qel::Vector4 path[] = {{0, 0, 0, 1}, {0, 0, 0, 1}, {100, 0, 0, 1}, {100, -100, 0, 1}};
    struct Case {
        const char* what;
        int32_t count;
        Vector3 at;
        Vector3 point;
        float parameter;
        int32_t segment;
    } cases[] = {
        {"none: the point itself", 0, Vector3(5, 5, 5), Vector3(5, 5, 5), 0.0f, 0},
        {"one: that point", 1, Vector3(5, 5, 5), Vector3(0, 0, 0), 0.0f, 0},
        {"a node on the anchor: t 0, never 0/0", 2, Vector3(5, 5, 5), Vector3(0, 0, 0), 0.0f, 0},
        {"the middle of the second segment", 4, Vector3(50, 10, 0), Vector3(50, 0, 0), 1.5f, 1},
        {"past the end: kept inside the last segment", 4, Vector3(100, -300, 0), Vector3(100, -100, 0), 2.999f, 2},
    };
    // The parameter is the segment number plus the share along it: 1.5 is halfway through segment
    // 1. Past the end the share stops at 0.999, so the whole part still names segment 2, while the
    // point returned is the true end at y -100.
    for (const Case& c : cases) {
        Vector3 out;
        // Starting from -1 shows up any output the function leaves unwritten, including those for
        // an empty path.
        float parameter = -1.0f, heading = -1.0f;
        int32_t segment = -1;
        ROPE_ClosestPointOnPath(out, path, c.count, c.at, &parameter, &heading, &segment, nullptr);
        EXPECT_NEAR(out.x, c.point.x, 1e-4f) << c.what;
        EXPECT_NEAR(out.y, c.point.y, 1e-4f) << c.what;
        EXPECT_NEAR(out.z, c.point.z, 1e-4f) << c.what;
        EXPECT_NEAR(parameter, c.parameter, 1e-4f) << c.what;
        EXPECT_EQ(segment, c.segment) << c.what;
        EXPECT_TRUE(std::isfinite(heading)) << c.what;
    }
    // The third segment runs toward -y: heading 0.
    Vector3 out;
    float heading = -1.0f;
    // Outputs that aren't wanted may be null.
    ROPE_ClosestPointOnPath(out, path, 4, Vector3(100, -50, 0), nullptr, &heading, nullptr, nullptr);
    EXPECT_NEAR(heading, 0.0f, 1e-5f);
}

// P and Q lie on the x axis, so the height of K is its distance from the line between them. At
// 31.605 both ends are drawn halfway to K: P goes from (-100, 0) to (-50, 15.8025). At 5 they stay
// put.
TEST(RopeCorner, ACornerIsBevelledOnlyWhenItsPointLiesFarFromTheLine) {
    struct Case {
        float height;
        float scale;
    } cases[] = {{5.0f, 1.0f}, {31.605f, 0.5f}};
    for (const Case& c : cases) {
        const RopeCorner corner{Vector3(-100, 0, 0), Vector3(0, c.height, 0), Vector3(100, 0, 0)};
        RopeCorner out;
        ROPE_BevelCorner(corner, out);
        EXPECT_NEAR(out.p.x, -100.0f * c.scale, 1e-3f) << c.height;
        EXPECT_NEAR(out.p.y, c.height * (1.0f - c.scale), 1e-3f) << c.height;
        EXPECT_NEAR(out.q.x, 100.0f * c.scale, 1e-3f) << c.height;
        // K itself never moves, only the ends do.
        EXPECT_EQ(out.k.y, c.height);
    }
    // With P and Q in one place there is no line to measure the distance of K from.
    const RopeCorner folded{Vector3(5, 0, 0), Vector3(0, 50, 0), Vector3(5, 0, 0)};
    RopeCorner out;
    ROPE_BevelCorner(folded, out);
    EXPECT_EQ(out.p.x, 5.0f) << "P and Q together: unchanged";
}

TEST_F(GrappleRopeTest, ShortPiecesAreInsetByAShareOfTheirLength) {
    SweptObject wall(0);
    // A piece of 8 along x is swept only over [3.6, 4.4]: a sphere beside its
    // end is missed, one beside its middle touched.
    struct Case {
        float x;
        int32_t contacts;
    } cases[] = {{0.5f, 0}, {4.0f, 1}};
    for (const Case& c : cases) {
        // The geometries point into owners, so the world drops them before the records are
        // cleared.
        world->Reset();
        owners.clear();
        // Seen from the sphere at x 0.5 the nearest swept point is 3.6, about 6.3 from its centre;
        // at x 4 it is straight below, 5.5 away.
        Place(Geometry::kTypeSphere, Vector3(c.x, 5.5f, 0.0f), 1.0f, &wall.instance);
        // The quad's two edges are the same line, so it has no area and acts as a straight piece
        // of rope.
        const RopeQuad piece{Vector3(0, 0, 0), Vector3(8, 0, 0), Vector3(0, 0, 0), Vector3(8, 0, 0)};
        RopeContact out[kRopeSweepContacts];
        EXPECT_EQ(ROPE_SweepPieceSorted(piece, nullptr, out, false), c.contacts) << c.x;
        if (c.contacts > 0) EXPECT_LT(out[0].point.y, 0.0f) << "moved out along the normal, toward the rope";
    }
}

// The sphere sits in the same place each time and reaches within 1 of the rope's line, well inside
// the sweep radius of 4.74075. Only its owner differs, so the result depends on the owner alone: a
// count of contacts, 0 when let through, -1 when blocked.
TEST_F(GrappleRopeTest, WaterPassesTheRopeAndABlockingInstanceStopsIt) {
    SweptObject wall(0), water(33), blocker(0);
    blocker.instance.queryHandler = &BlocksTheRope;
    struct Case {
        const char* what;
        Instance* owner;
        int32_t result;
    } cases[] = {{"a wall", &wall.instance, 1}, {"water", &water.instance, 0}, {"a blocking instance", &blocker.instance, -1}};
    for (const Case& c : cases) {
        world->Reset();
        owners.clear();
        Geometry* g = Place(Geometry::kTypeSphere, Vector3(50.0f, 3.0f, 0.0f), 2.0f, c.owner);
        Geometry* candidates[] = {g};
        RopeContact out[4];
        EXPECT_EQ(ROPE_SweepBodies(Vector3(0, 0, 0), Vector3(100, 0, 0), candidates, 1, out, 4, 4.74075f, false, false,
                                   nullptr),
                  c.result)
            << c.what;
    }
    // A player blocks the rope while its property 221 reads false.
    Bool(221, false);
    EXPECT_TRUE(ROPE_IsBlockingInstance(instance));
    Bool(221, true);
    EXPECT_FALSE(ROPE_IsBlockingInstance(instance));
}

TEST_F(GrappleRopeTest, ASwingRoundOneBoxEdgeMakesExactlyOneWrapNode) {
    SweptObject box(0);
    Place(Geometry::kTypeBox, Vector3(0, 0, 0), 100.0f, &box.instance);
    // Hooked on the middle of the box's top, the user out to the side above it.
    ASSERT_TRUE(ROPE_Attach(&rope, &box.instance, Vector3(0, 0, 50), Vector3(0, 0, -1)));
    // The anchor rises above the top face although the given direction points down: ROPE_Attach
    // takes the direction into the surface, while CreateAnchor above takes the way to move out.
    EXPECT_NEAR(rope.anchorBody->GetPosition().z, 54.74075f, 1e-3f);
    // Measured from the hook point on the box at height 50, not from the raised anchor: 200 across
    // and 50 down make 206.16.
    EXPECT_NEAR(rope.m_totalLength, std::sqrt(200.0f * 200.0f + 50.0f * 50.0f), 1e-2f);
    EXPECT_EQ(rope.target.Get(), &box.instance);
    EXPECT_EQ(Count(274, reinterpret_cast<uintptr_t>(&user)), 1) << "the root hears who holds the hook";
    rope.UpdateWrapping();
    EXPECT_EQ(ActiveNodes(), 0) << "the rope runs clear above the box";
    // The user swings down past the box's edge at x 50.
    user.position = Vector3(200.0f, 0.0f, -150.0f);
    // The straight line from the anchor now crosses x 50 at a height of about 3.6, well inside the
    // box, so the rope has to bend.
    rope.UpdateWrapping();
    ASSERT_EQ(ActiveNodes(), 1);
    const Vector3 node = rope.m_wrapNodes->body->GetPosition();
    // The node sits outside the corner on both axes, so the rope clears the box, yet within 20 of
    // it.
    EXPECT_GT(node.x, 50.0f);
    EXPECT_GT(node.z, 50.0f);
    EXPECT_LT(node.x, 70.0f) << node.x << " " << node.z;
    EXPECT_LT(node.z, 70.0f) << node.x << " " << node.z;
    // The node remembers what it is wrapped round.
    EXPECT_EQ(rope.m_wrapNodes->instance.Get(), &box.instance);
    EXPECT_GT(rope.m_fixedLength, 0.0f);
    EXPECT_EQ(Count(269, 12), 0);
    EXPECT_EQ(Count(269, 3), 0);
    // Still below the edge: the bend holds and no second node is made.
    for (int32_t frame = 0; frame < 3; ++frame) ROPE_Update(&rope);
    EXPECT_EQ(ActiveNodes(), 1);
    // Swinging back up above the box the rope straightens and the node goes.
    for (int32_t frame = 0; frame < 20 && ActiveNodes() > 0; ++frame) {
        // The user climbs 25 a frame from -150 and stops at 100 after ten frames; the other frames
        // of the limit give the node time to slide off.
        user.position.z = std::min(user.position.z + 25.0f, 100.0f);
        ROPE_Update(&rope);
    }
    EXPECT_EQ(ActiveNodes(), 0);
    EXPECT_EQ(rope.GetFixedLength(), 0.0f);
}

namespace {

// A script system beside the rope's world, for a caught instance's script.
class ScriptHost : public scripttest::ScriptWorld {
public:
    // Opens up the base fixture's set-up and tear-down, so a test that already has a fixture can
    // run a script world as a local object.
    void Start() { SetUp(); }
    void Stop() { TearDown(); }
    using ScriptWorld::Build;
    using ScriptWorld::Load;
    using ScriptWorld::Type;
    // googletest leaves the test body pure virtual; an empty one lets this class be created
    // directly.
    void TestBody() override {}
};

}  // namespace

TEST_F(GrappleRopeTest, TheHookCaughtInstanceHearsItWasGrappledInItsScript) {
    ScriptHost scripts;
    scripts.Start();
    constexpr uint32_t kInstanceClass = 3500, kCaughtScript = 3501;
    scripts.Load({ScriptHost::Build(instance_test::InstanceEventClass(kInstanceClass, 1)),
                  ScriptHost::Build(instance_test::EventCountingScript(kCaughtScript, 2, kInstanceClass,
                                                                       {qel::kInstanceEventGrappled}))});
    qel::ScriptType* type = ScriptHost::Type(kCaughtScript);
    ASSERT_NE(type, nullptr);
    // The cast gives null for any script object that isn't an instance object, and the next check
    // stops the test there.
    auto* object = dynamic_cast<qel::NsInstance*>(
        GetScriptManager()->CreateObject(type->GetPackageId(), type->GetImage()->instantiatedId));
    ASSERT_NE(object, nullptr);
    SweptObject box(0);
    Place(Geometry::kTypeBox, Vector3(0, 0, 0), 100.0f, &box.instance);
    // The link is set in both directions, and before the attach, because the event is sent during
    // the attach.
    box.instance.scriptObject = object;
    object->BindInstance(&box.instance);
    ASSERT_TRUE(ROPE_Attach(&rope, &box.instance, Vector3(0, 0, 50), Vector3(0, 0, -1)));
    int32_t heard;
    // The script keeps its count of events at byte 4 of its data, and the data is copied out as
    // raw bytes.
    std::memcpy(&heard, object->GetData() + 4, 4);
    EXPECT_EQ(heard, 1) << "the grappled event, once";
    // Both directions are undone while the script object and the box still exist; the script world
    // is stopped only after that.
    object->BindInstance(nullptr);
    box.instance.scriptObject = nullptr;
    scripts.Stop();
}
