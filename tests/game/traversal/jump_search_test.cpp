/*
 * Runs the candidate gathering of the jump search against small pieces of hand-placed markup, and
 * checks the steps around it: the query, the launch vector, the support's velocity and the sweep
 * for walls. The gathering tests share one path: markup goes into the fixture's own manager, the
 * query, descriptor or tuning is adjusted, Gather runs the search for the player's instance, and
 * the candidates are compared with values worked out by hand. The current manager, the tuning, the
 * frame time and the physics world are shared state, so a test that changes one has to put it
 * back.
 */
#include "game/traversal/jump_candidates.h"
#include "game/traversal/jump_query.h"

#include <memory>

#include "../../instance/markup_test_support.h"
#include "core/memory/allocator.h"
#include "physics/body.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"
#include "game/player/player_motion_fixture.h"
#include "game/player/player_movement.h"
#include "game/statecontrol/sc_condition_services.h"
#include "instance/record/instance_motion.h"

using qel::Vector3;

namespace {

constexpr int8_t kBarType = 8;

// A player at the origin jumping along +x (100 units per time unit, 30 up),
// a markup level of its own, and the default markup tuning with one attach
// point: an edge test on every segment.
class JumpSearchTest : public PlayerMotionTest {
public:
    // The base fixture goes first, since the rest builds on the player and globals it prepares.
    // The manager already exists as a member; here it only becomes the current one, with the old
    // one kept for TearDown.
    void SetUp() override {
        PlayerMotionTest::SetUp();
        savedManager = GetMarkupManager();
        SetMarkupManager(manager.get());
        tuning = PLAYER_GetMarkupTuning(nullptr, nullptr);
        // The tuning is shared data reached by pointer, so the copy has to be taken before the
        // first change below.
        savedTuning = *tuning;
        // -1 leaves that end of the segment range open, so with both at -1 no segment is ruled out
        // by its index.
        tuning->lowestSegment = tuning->highestSegment = -1;
        tuning->kind = 0;
        tuning->attachPointCount = 1;
        tuning->attachPointIds[0] = 7;
        // With these numbers the arc reaches x = 500 at time 5, where the climb of 30 x 5 = 150
        // less about 71.6 of fall leaves it 78.4 up.
        query.start = Vector3(0, 0, 0);
        query.launch = Vector3(100, 0, 30);
        query.gravity = kJumpGravity;
        query.maxTime = 20;
        query.descriptor = &descriptor;
    }
    // Undoes SetUp in reverse. The old manager is made current again before the fixture's own is
    // destroyed with the members, and the base fixture comes last.
    void TearDown() override {
        *tuning = savedTuning;
        SetMarkupManager(savedManager);
        for (void* block : blocks) qel::GetDefaultAllocator()->Free(block);
        PlayerMotionTest::TearDown();
    }
    // A bar across the path at x = 500, 60 up (the arc passes 78 up there).
    MarkupItem* AddBar(int8_t type = kBarType, Instance* owner = nullptr) {
        return AddPolyline(type, {Vector3(500, -100, 60), Vector3(500, 100, 60)}, owner);
    }
    // Adds one polyline as a single record. With an owner the markup belongs to that instance and
    // can move with its bones; without one it is level markup, which stands still.
    MarkupItem* AddPolyline(int8_t type, std::initializer_list<Vector3> points, Instance* owner = nullptr) {
        MarkupRecord* record = records.One(type, points);
        if (owner != nullptr)
            manager->AddInstanceMarkup(owner, record, 1, 0xFFFFFFFFu);
        else
            manager->AddMarkupRecords(record, 1, 0xFFFFFFFFu, nullptr);
        // Takes the head of the manager's used list, which is the new item for certain only while
        // the manager holds no other. Tests that add a second polyline therefore remove the first
        // or start a fresh manager.
        return manager->FirstUsed();
    }
    // Searches with the current query and copies the hits out, so a test can keep one result while
    // it changes the setup and searches again. The unturned base arc of the launch is left in
    // baseArc as a side result.
    std::vector<JumpCandidate> Gather() {
        qel::DynArray<JumpCandidate> list;
        JUMP_GatherCandidates(instance, query, list, baseArc);
        return std::vector<JumpCandidate>(list.begin(), list.end());
    }
    // Builds a type filter in tracked memory. Without kJumpTypeFilterExclude in the flags the
    // listed types are the accepted ones; with it they are the refused ones.
    JumpTypeFilter* Filter(std::initializer_list<uint8_t> types, uint32_t flags) {
        auto* filter = static_cast<JumpTypeFilter*>(Alloc(sizeof(JumpTypeFilter)));
        // One byte more than needed, so that an empty list still asks for a block of non-zero
        // size.
        auto* list = static_cast<int8_t*>(Alloc(types.size() + 1));
        size_t i = 0;
        for (uint8_t t : types) list[i++] = static_cast<int8_t>(t);
        *filter = JumpTypeFilter{};
        filter->count = static_cast<uint32_t>(types.size());
        filter->flags = flags;
        filter->types = list;
        return filter;
    }
    // Memory from here stays valid until TearDown frees it in one go, so filters and offset lists
    // need no clean-up of their own, and a test must not free them itself.
    void* Alloc(size_t bytes) {
        blocks.push_back(qel::GetDefaultAllocator()->Alloc(bytes, qel::kMemTagMisc));
        return blocks.back();
    }

    std::unique_ptr<VQMarkupManager> manager = std::make_unique<VQMarkupManager>();
    VQMarkupManager* savedManager = nullptr;
    MarkupRecords records;
    PlayerMarkupTuning* tuning = nullptr;
    PlayerMarkupTuning savedTuning{};
    JumpDescriptor descriptor{};
    JumpQuery query;
    JumpArc baseArc;
    std::vector<void*> blocks;
};

}  // namespace

// The bar is met at time 500 / 100 = 5. The path at y = 0 halves the bar from -100 to 100, hence
// along = 0.5. The point lies on the bar at height 60, not on the arc 18 above it.
TEST_F(JumpSearchTest, ABarAcrossThePathIsAnEdgeCandidateWithItsArcAndAttachPoint) {
    MarkupItem* bar = AddBar();
    query.launchYaw = 0.0f;
    query.supportVelocity = Vector3(0, 0, 0);
    const std::vector<JumpCandidate> found = Gather();

    EXPECT_FLOAT_EQ(baseArc.velocity.x, 100.0f);
    EXPECT_FLOAT_EQ(baseArc.timeLimit, 20.0f);
    ASSERT_FALSE(found.empty());
    const JumpCandidate& c = found[0];
    EXPECT_EQ(c.item, bar);
    EXPECT_EQ(c.segment, 0);
    EXPECT_EQ(c.status, kJumpCandidateNew);
    EXPECT_EQ(c.attachPointId, 7);
    EXPECT_NEAR(c.time, 5.0f, 0.05f);
    EXPECT_NEAR(c.along, 0.5f, 1e-3f);
    EXPECT_NEAR(c.point.x, 500.0f, 1e-3f);
    EXPECT_NEAR(c.point.z, 60.0f, 1e-3f);
    // The candidate's own arc is cut off at the landing, while the base arc keeps the query's full
    // 20.
    EXPECT_FLOAT_EQ(c.arc.timeLimit, c.time);
    EXPECT_FLOAT_EQ(c.edgeStart.y, -100.0f);
    EXPECT_FLOAT_EQ(c.solverEnd.y, 100.0f);
    EXPECT_EQ(c.markupVelocity.x, 0.0f);
}

// Fills the list to one short of the limit, so the first search has room for a single hit and the
// second for none.
TEST_F(JumpSearchTest, AFullCandidateListTakesNoMore) {
    AddBar();
    qel::DynArray<JumpCandidate> list;
    JumpCandidate filler;
    for (int32_t i = 0; i < kJumpCandidatesMax - 1; ++i) list.Append(filler);
    JUMP_GatherCandidates(instance, query, list, baseArc);
    ASSERT_EQ(list.Count(), kJumpCandidatesMax);   // one of the bar's hits got in
    // A filler has no item, so an item in the last slot shows that it was filled by the search.
    EXPECT_NE(list[kJumpCandidatesMax - 1].item, nullptr);
    JUMP_GatherCandidates(instance, query, list, baseArc);
    EXPECT_EQ(list.Count(), kJumpCandidatesMax);
}

// Turning (0, 100) by -90 degrees gives (100, 0), so the bar is met as if the launch had been
// along +x. The support's 5 adds to the climb: 30 + 5 = 35.
TEST_F(JumpSearchTest, TheLaunchTurnsByItsYawAndTheSupportAdds) {
    AddBar();
    query.launch = Vector3(0, 100, 30);
    query.launchYaw = -1.5707964f;   // +y turned a quarter clockwise: +x
    query.supportVelocity = Vector3(0, 0, 5);
    const std::vector<JumpCandidate> found = Gather();
    EXPECT_NEAR(baseArc.velocity.x, 100.0f, 1e-3f);
    EXPECT_NEAR(baseArc.velocity.y, 0.0f, 1e-3f);
    EXPECT_FLOAT_EQ(baseArc.velocity.z, 35.0f);
    EXPECT_FALSE(found.empty());
}

// Each row changes one thing about a setup that is known to give a candidate, so a wrong result
// points at that one condition. An exclusion with segment -1 covers the whole item, one with an
// index only that segment; the bar has just segment 0, so excluding 3 changes nothing.
TEST_F(JumpSearchTest, ItemsTheSearchMayNotLandOnGiveNothing) {
    struct Case {
        const char* name;
        void (*prepare)(JumpSearchTest& t, MarkupItem* bar);
        bool expected;
    };
    const Case cases[] = {
        {"as it is", [](JumpSearchTest&, MarkupItem*) {}, true},
        {"disabled", [](JumpSearchTest&, MarkupItem* bar) { bar->flags |= kMarkupFlagDisabled; }, false},
        {"excluded whole", [](JumpSearchTest& t, MarkupItem* bar) { t.query.exclusions.Append({bar, -1}); }, false},
        {"its segment excluded", [](JumpSearchTest& t, MarkupItem* bar) { t.query.exclusions.Append({bar, 0}); },
         false},
        {"another segment excluded", [](JumpSearchTest& t, MarkupItem* bar) { t.query.exclusions.Append({bar, 3}); },
         true},
        {"riding on its source's chain", [](JumpSearchTest&, MarkupItem* bar) { bar->shape->kind = 1; }, false},
        {"listed type", [](JumpSearchTest& t, MarkupItem*) { t.descriptor.typeFilter = t.Filter({kBarType}, 0); },
         true},
        {"listed type excluded",
         [](JumpSearchTest& t, MarkupItem*) { t.descriptor.typeFilter = t.Filter({kBarType}, kJumpTypeFilterExclude); },
         false},
        {"unlisted type", [](JumpSearchTest& t, MarkupItem*) { t.descriptor.typeFilter = t.Filter({5, 9}, 0); },
         false},
        {"unlisted type with the list excluding",
         [](JumpSearchTest& t, MarkupItem*) { t.descriptor.typeFilter = t.Filter({5, 9}, kJumpTypeFilterExclude); },
         true},
        {"no attach points", [](JumpSearchTest& t, MarkupItem*) { t.tuning->attachPointCount = 0; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager gives each row an unmarked bar. The assignment destroys the previous
        // manager while it is still the current one, so the next line has to follow before
        // anything looks markup up.
        manager = std::make_unique<VQMarkupManager>();
        SetMarkupManager(manager.get());
        // Drops the type filter and exclusions of the row before. The filter's memory itself stays
        // in blocks until TearDown.
        descriptor = JumpDescriptor{};
        query.exclusions.Clear();
        tuning->attachPointCount = 1;
        MarkupItem* bar = AddBar();
        // Runs after the bar exists, because several rows change the item or its shape directly.
        c.prepare(*this, bar);
        EXPECT_EQ(!Gather().empty(), c.expected);
    }
}

TEST_F(JumpSearchTest, SegmentBoundsOfTheTuningLimitWhichSegmentsCount) {
    // Three segments along y; the path crosses only segment 2.
    AddPolyline(kBarType, {Vector3(500, -500, 60), Vector3(500, -300, 60), Vector3(500, -100, 60),
                           Vector3(500, 100, 60)});
    struct Case {
        int16_t lowest, highest;
        bool expected;
    };
    // Both bounds are inclusive: {2, -1} and {-1, 2} still admit segment 2, while a lowest of 3 or
    // a highest of 1 shuts it out.
    const Case cases[] = {{-1, -1, true}, {2, -1, true}, {3, -1, false}, {-1, 1, false}, {-1, 2, true}, {0, 2, true}};
    for (const Case& c : cases) {
        tuning->lowestSegment = c.lowest;
        tuning->highestSegment = c.highest;
        const std::vector<JumpCandidate> found = Gather();
        EXPECT_EQ(!found.empty(), c.expected) << c.lowest << " " << c.highest;
        for (const JumpCandidate& k : found) EXPECT_EQ(k.segment, 2);
    }
}

TEST_F(JumpSearchTest, MarkupOfThePlayerOrMovingTooFastIsNoCandidate) {
    // The player's own markup.
    instance->markup = nullptr;
    // The bar lies where a level bar would be hit, so its owner is the only reason for it to be
    // refused.
    AddBar(kBarType, instance);
    EXPECT_TRUE(Gather().empty());
    // Removed before the next bar is added, so that FirstUsed below gives the platform's item.
    manager->RemoveInstanceMarkup(instance);

    // Markup on a moving platform: its bone moved 100 (then 600) units in the
    // last frame of length 1.
    Instance platform;
    qel::Matrix4 now[2], before[2];
    // Bone 0 is element 1 of each array, which leaves one matrix in front of it. before[1] is thus
    // the previous place of bone 0.
    platform.boneMatrices = &now[1];
    platform.prevBoneMatrices = &before[1];
    platform.boneCountOverride = 1;
    AddBar(kBarType, &platform);
    ASSERT_TRUE(MarkupItem::IsAttachedToInstance(manager->FirstUsed()));
    // The bone went from x = -100 to 0 in a frame of 1, a velocity of +100. That equals the jump's
    // forward speed, so relative to the platform the arc has no x velocity left.
    qel::Matrix4SetTranslation(before[1], Vector3(-100, 0, 0));
    std::vector<JumpCandidate> found = Gather();
    ASSERT_FALSE(found.empty());
    EXPECT_NEAR(found[0].markupVelocity.x, 100.0f, 1e-3f);
    EXPECT_NEAR(found[0].arc.velocity.x, 0.0f, 1e-3f) << "the arc is relative to the platform";
    // The shift is how far the platform carries the landing by the time of arrival: 100 for each
    // time unit.
    EXPECT_NEAR(found[0].markupShift.x, 100.0f * found[0].arrivalTime, 1e-2f);

    // A paused frame: no motion measured, the platform counts as still.
    gGT.frameTime = 0.0f;
    found = Gather();
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[0].markupVelocity.x, 0.0f);
    EXPECT_FLOAT_EQ(found[0].arc.velocity.x, 100.0f);
    // Has to be back at 1 before the next step; in a paused frame the 600 units would count as no
    // motion and the bar would be accepted.
    gGT.frameTime = 1.0f;

    // A velocity of 600 is over the limit for markup to land on, while the 100 above was within
    // it.
    qel::Matrix4SetTranslation(before[1], Vector3(-600, 0, 0));
    EXPECT_TRUE(Gather().empty());
    // The platform is a local, so its markup must leave the manager before it goes out of scope.
    manager->RemoveInstanceMarkup(&platform);
    MARKUP_FreeList(&platform);
    MARKUP_FreeList(instance);
}

TEST_F(JumpSearchTest, AVolumeHoldingTheStartGivesNothing) {
    MarkupItem* volume = AddPolyline(kJumpMarkupTypeVolume, {Vector3(500, -100, 60), Vector3(500, 100, 60)});
    MarkupRecord* shape = volume->shape;
    const float around[3] = {-50, -50, -50}, across[3] = {50, 50, 50};
    // The offsets are relative to the shape's centre, so this box spans 50 units each way around
    // it and takes in the start at the origin.
    for (int i = 0; i < 3; ++i) shape->minOffset[i] = around[i], shape->maxOffset[i] = across[i];
    EXPECT_TRUE(JUMP_IsStartInsideVolume(volume, query));
    EXPECT_TRUE(Gather().empty());
    // The box now spans x from 950 to 1050 and no longer holds the start. The polyline at x = 500
    // is unchanged, so the candidates return.
    shape->centre[0] = 1000.0f;
    EXPECT_FALSE(JUMP_IsStartInsideVolume(volume, query));
    EXPECT_FALSE(Gather().empty());
}

// The tuning names an attach point by id, and the descriptor's list is searched for that id. The
// result is the entry's offsets less the descriptor's own: 40 - 15 = 25 up and 10 - 4 = 6 along
// the backward axis.
TEST_F(JumpSearchTest, AttachPointsMoveTheStartByTheirDescriptorOffsets) {
    JumpAttachOffset entries[2] = {{7, 40.0f, 10.0f}, {9, 0.0f, 0.0f}};
    auto* stored = static_cast<JumpAttachOffset*>(Alloc(sizeof entries));
    std::copy(entries, entries + 2, stored);
    descriptor.attachOffsets = stored;
    descriptor.attachOffsetCount = 2;
    descriptor.verticalOffset = 15.0f;
    descriptor.backOffset = 4.0f;
    // Row 1 of the instance (its backward axis) is +y.
    const Vector3 o = JUMP_AttachPointOffset(tuning, &descriptor, 0, instance);
    EXPECT_FLOAT_EQ(o.y, 6.0f);
    EXPECT_FLOAT_EQ(o.z, 25.0f);
    // Id 3 has no entry in the list. The result is then zero, without even the descriptor's own
    // offsets taken off.
    tuning->attachPointIds[0] = 3;
    const Vector3 none = JUMP_AttachPointOffset(tuning, &descriptor, 0, instance);
    EXPECT_EQ(none.y, 0.0f);
    EXPECT_EQ(none.z, 0.0f);
}

TEST_F(JumpSearchTest, TheSupportCountsOnlyWhenItMoves) {
    Instance support;
    support.serial = 5;
    // Current and previous bones are left alike, so the rigid body is the only source of motion in
    // this test.
    qel::Matrix4 carrier[2][2];
    support.boneMatrices = &carrier[0][1];
    support.prevBoneMatrices = &carrier[1][1];
    Body body;
    body.Init(nullptr);
    support.rigidBody = &body;
    player->ridden.Set(&support);
    Vector3 out;
    body.SetLinearVelocity(Vector3(3.0f, 0.0f, 0.0f));
    JUMP_GetSupportVelocity(out, player, nullptr, 0.0f, Vector3(0, 100, 0), false);
    EXPECT_EQ(out.x, 0.0f) << "3 units per second is standing still";
    body.SetLinearVelocity(Vector3(3.2f, 0.0f, 0.0f));
    JUMP_GetSupportVelocity(out, player, nullptr, 0.0f, Vector3(0, 100, 0), false);
    // Once over the threshold the whole velocity counts, not just the part above it.
    EXPECT_FLOAT_EQ(out.x, 3.2f);
    // Another player carrying this one gives nothing.
    body.SetLinearVelocity(Vector3(50.0f, 0.0f, 0.0f));
    // At 50 the support is well past the threshold, so the player flag alone turns it down.
    support.flags |= kInstanceFlagPlayer;
    JUMP_GetSupportVelocity(out, player, nullptr, 0.0f, Vector3(0, 100, 0), false);
    EXPECT_EQ(out.x, 0.0f);
    // The handle refers to a local instance, so it is cleared before that goes out of scope.
    player->ridden = qel::InstanceHandle{};
}

// Start mode 2 takes the stored jump target's point when the target has an item, and the position
// passed in when it has none. The same query object goes through several builds, so the exclusion
// counts also show that a build replaces the old list.
TEST_F(JumpSearchTest, TheQueryStartsWhereItsModeSaysAndExcludesTheAttachedItem) {
    MarkupItem* bar = AddBar();
    descriptor.startMode = 2;
    descriptor.verticalOffset = 10.0f;
    descriptor.backOffset = 5.0f;
    descriptor.leadTime = 2.0f;
    descriptor.maxTime = 30;
    descriptor.flags = kJumpStraightLine;
    player->m_jumpTarget.item = nullptr;
    // Far from the passed position, so a start taken from the wrong source shows at once.
    player->m_jumpTarget.point = qel::Vector4(900, 900, 900, 0);
    JumpQuery q;
    const Vector3 support(1, 0, 0);
    JUMP_BuildQuery(player, q, &descriptor, Vector3(1, 2, 3), support, 0.5f, Vector3(10, 20, 30), 4, 12);
    // The empty first attach record keeps the given position.
    EXPECT_FLOAT_EQ(q.start.x, 12.0f);   // + lead x support
    EXPECT_FLOAT_EQ(q.start.y, 15.0f);   // - back offset along +y
    EXPECT_FLOAT_EQ(q.start.z, 40.0f);
    // The launch comes in with y forward and is stored with y negated, as the instance's +y axis
    // points backward.
    EXPECT_FLOAT_EQ(q.launch.y, -2.0f);
    EXPECT_FLOAT_EQ(q.gravity, kJumpStraightGravity);
    EXPECT_EQ(q.maxTime, 30);
    EXPECT_EQ(q.descriptorId, 12);
    EXPECT_EQ(q.callerByte, 4);
    EXPECT_TRUE(q.exclusions.IsEmpty());

    player->m_jumpTarget.item = bar;
    player->m_support = bar;
    // The position along the support is in segments, so 0.6 lies in segment 0, the one excluded
    // below.
    player->supportPosition = 0.6f;
    descriptor.flags = 0;
    JUMP_BuildQuery(player, q, &descriptor, Vector3(), Vector3(), 0.0f, Vector3(), 0, 12);
    EXPECT_FLOAT_EQ(q.start.x, 900.0f);
    EXPECT_FLOAT_EQ(q.gravity, kJumpGravity);
    ASSERT_EQ(q.exclusions.Count(), 1);
    EXPECT_EQ(q.exclusions[0].item, bar);
    EXPECT_EQ(q.exclusions[0].segment, 0);
    descriptor.flags = kJumpExcludeWholeAttachedItem;
    player->storedMarkup = bar;
    JUMP_BuildQuery(player, q, &descriptor, Vector3(), Vector3(), 0.0f, Vector3(), 0, 12);
    ASSERT_EQ(q.exclusions.Count(), 1) << "the remembered item stays in without flags 0x40 or 0x1000";
    EXPECT_EQ(q.exclusions[0].segment, -1);
    // With the attached item kept in the search, the single exclusion left can only come from
    // storedMarkup, and it covers the whole item.
    descriptor.flags = kJumpKeepAttachedItem | kJumpAlwaysExcludeRemembered;
    JUMP_BuildQuery(player, q, &descriptor, Vector3(), Vector3(), 0.0f, Vector3(), 0, 12);
    ASSERT_EQ(q.exclusions.Count(), 1);
    EXPECT_EQ(q.exclusions[0].segment, -1);
    // These pointers lead into the fixture's manager, so they are cleared before it is destroyed.
    player->m_support = nullptr;
    player->storedMarkup = nullptr;
    player->m_jumpTarget.item = nullptr;
}

TEST_F(JumpSearchTest, TheLaunchVectorFollowsItsModeAndTheBallisticAdjustment) {
    descriptor.options = 1;
    descriptor.launch[0] = 1.0f, descriptor.launch[1] = -80.0f, descriptor.launch[2] = 30.0f;
    Vector3 out;
    EXPECT_TRUE(JUMP_ComputeLaunchVector(player, &descriptor, 12, 0, out));
    EXPECT_FLOAT_EQ(out.y, -80.0f);

    // Mode 3: the instance's own velocity, y negated, scaled by the carry.
    INSTANCE_SetVelocity(instance, Vector3(0, 10, 4));
    player->launchVelocityScale = 2.0f;
    // The velocity (0, 10, 4) at a scale of 2 gives y = -(10 x 2) = -20 and z = 4 x 2 = 8.
    JUMP_ComputeLaunchVector(player, &descriptor, 12, 3, out);
    EXPECT_FLOAT_EQ(out.y, -20.0f);
    EXPECT_FLOAT_EQ(out.z, 8.0f);
    player->launchVelocityScale = 1.0f;

    // Mode 2: bone 1 moved 10 along y in a frame of 1 (fast enough), then
    // a paused frame gives nothing new.
    qel::Matrix4SetTranslation(buffers[0][2], Vector3(0, 10, 0));
    JUMP_ComputeLaunchVector(player, &descriptor, 12, 2, out);
    EXPECT_FLOAT_EQ(out.y, -10.0f);
    gGT.frameTime = 0.0f;
    JUMP_ComputeLaunchVector(player, &descriptor, 12, 2, out);
    // out still held -10 from the call before, so -80 means that without measured motion the
    // descriptor's launch is used.
    EXPECT_FLOAT_EQ(out.y, -80.0f);
    gGT.frameTime = 1.0f;

    // The ballistic adjustment: y = min(f96, f92^2 f88 / 4), z from 124, 128.
    descriptor.airMode = 1;
    // Gives 4 x 4 x 2 / 4 = 8, under the cap of 100, so y becomes -72. Further down the cap of 3
    // takes over and y becomes -77.
    descriptor.ballisticB[0] = 2.0f, descriptor.ballisticB[1] = 4.0f, descriptor.ballisticB[2] = 100.0f;
    descriptor.ballisticC[0] = 1.0f, descriptor.ballisticC[1] = 2.0f;
    JUMP_ComputeLaunchVector(player, &descriptor, 12, 0, out);
    EXPECT_FLOAT_EQ(out.y, -80.0f + 8.0f);
    EXPECT_FLOAT_EQ(out.z, 30.0f + 5.72443f);
    descriptor.ballisticB[2] = 3.0f;
    JUMP_ComputeLaunchVector(player, &descriptor, 12, 0, out);
    EXPECT_FLOAT_EQ(out.y, -77.0f);
}

// An arc without duration has nothing to sweep. The output is still overwritten, with x and y zero
// and the no-hit height in z, so a caller cannot count on its old value surviving a miss.
TEST_F(JumpSearchTest, ASweepWithoutTimeFindsNothing) {
    JumpArc arc;
    arc.start = Vector3(0, 0, 0);
    arc.velocity = Vector3(100, 0, 0);
    arc.gravity = kJumpGravity;
    arc.timeLimit = 0.0f;
    Vector3 hit(1, 2, 3);
    EXPECT_FALSE(JUMP_SweepArc(arc, hit, instance, Vector3()));
    EXPECT_EQ(hit.x, 0.0f);
    EXPECT_EQ(hit.y, 0.0f);
    EXPECT_EQ(hit.z, kJumpSweepNoHitZ);
}

namespace {
// Starts at a value the test never sets as margin, so reading 10 later proves that the search
// called FloorPanel with the tuning's margin.
float s_quadMargin = -1.0f;
// A 600 by 200 floor panel at height 60 from x = 200, whatever the item.
void FloorPanel(const MarkupItem*, JumpQuadFrame& out, float margin) {
    s_quadMargin = margin;
    out = {Vector3(200, -100, 60), Vector3(600, 0, 0), Vector3(0, 200, 0), Vector3(0, 0, 1)};
}
}  // namespace

// The bar runs along the path from x = 200 to 800. Solving by segment ends may only land on those
// two points, whereas the quad may be hit anywhere on its surface.
TEST_F(JumpSearchTest, TheTuningsSolverKindPicksTheEndsOrTheQuad) {
    MarkupItem* bar = AddPolyline(kBarType, {Vector3(200, 0, 60), Vector3(800, 0, 60)});
    tuning->kind = kMarkupTuningSegmentEnds;
    std::vector<JumpCandidate> found = Gather();
    ASSERT_FALSE(found.empty());
    for (const JumpCandidate& c : found) {
        EXPECT_TRUE(c.point.x == 200.0f || c.point.x == 800.0f) << c.point.x;
        EXPECT_EQ(c.along, 0.0f);
        EXPECT_EQ(c.edgeEnd.x, 0.0f) << "no edge for an end hit";
    }

    tuning->kind = kMarkupTuningQuad;
    tuning->quadMargin = 10;
    // The panel's own frame stands in for the markup geometry's.
    JUMP_SetQuadFrameSource(&FloorPanel);
    found = Gather();
    // Taken off straight after the search, so the panel does not reach other tests.
    JUMP_SetQuadFrameSource(nullptr);
    EXPECT_EQ(s_quadMargin, 10.0f);
    // The arc is at height 60 at about time 2.7 and again at 7.8, so at x = 269 and 779, both
    // inside the panel's 200 to 800.
    ASSERT_EQ(found.size(), 2u) << "up through the panel and down again";
    EXPECT_LT(found[0].time, found[1].time);
    for (const JumpCandidate& c : found) {
        EXPECT_EQ(c.item, bar);
        EXPECT_NEAR(c.point.z, 60.0f, 1e-3f);
        EXPECT_FLOAT_EQ(c.arc.timeLimit, c.time);
    }
}

// A wall 20 short of the arc's end at 1000 is let through, one 40 short blocks. This leaves room
// for the surface that the jump is meant to land on.
TEST_F(JumpSearchTest, AWallBlocksTheSweptArcOnlyWhenItStandsWellShortOfItsEnd) {
    MultibodySystemImpl* world = MultibodySystem::Create(nullptr);
    MultibodySystemImpl* saved = gMultibodySystem;
    gMultibodySystem = world;
    JumpArc arc;
    arc.start = Vector3(0, 0, 0);
    arc.velocity = Vector3(100, 0, 0);
    arc.gravity = kJumpStraightGravity;
    arc.timeLimit = 10.0f;   // ends at x = 1000
    struct Case {
        float face;
        bool blocked;
    };
    for (const Case c : {Case{980.0f, false}, Case{960.0f, true}}) {
        Geometry* wall = world->CreateGeometry();
        // The box is 20 thick and centred 10 behind c.face, which puts its near side exactly at
        // c.face.
        wall->InitBox(Vector3(20, 400, 400), Vector3(c.face + 10.0f, 0, 0), qel::Quat());
        Vector3 hit;
        EXPECT_EQ(JUMP_SweepArc(arc, hit, instance, Vector3()), c.blocked) << c.face;
        EXPECT_NEAR(hit.x, c.blocked ? c.face : 0.0f, 0.01f);
        EXPECT_NEAR(hit.z, c.blocked ? 0.0f : kJumpSweepNoHitZ, 0.1f);
        // Destroyed in each round, so that the next one meets only its own wall.
        world->DestroyGeometry(wall);
    }
    // The global must stop pointing at this world before the world is destroyed.
    gMultibodySystem = saved;
    MultibodySystem::Destroy(world);
}

TEST_F(JumpSearchTest, ALedgeLandingNearABendIsTakenAtTheBend) {
    // A ledge turning a right angle just past the path: the landing at the
    // first segment's far end (along 0.995) lies within the bend's reach.
    const std::initializer_list<Vector3> corner = {Vector3(500, -100, 60), Vector3(500, -2, 60),
                                                   Vector3(600, -2, 60)};
    // The landing at 0.995 of the 98 long first segment is about 0.5 from the bend, well within a
    // reach of 10.
    tuning->innerBendReach = tuning->outerBendReach = 10;
    struct Case {
        uint32_t flags;
        float along;
    };
    for (const Case c : {Case{0, 0.995f}, Case{kJumpMarkupFlagLedge, 1.0f}}) {
        manager = std::make_unique<VQMarkupManager>();
        SetMarkupManager(manager.get());
        MarkupRecord* record = records.One(kBarType, corner, c.flags);
        manager->AddMarkupRecords(record, 1, 0xFFFFFFFFu, nullptr);
        bool seen = false;
        // along counts on through the polyline, so 1.0 is the start of segment 1 and its whole
        // part gives the expected segment. The edge start at y = -100 picks the hits found on the
        // first segment, since the second begins at y = -2.
        for (const JumpCandidate& k : Gather())
            if (k.segment == static_cast<int32_t>(c.along) && k.edgeStart.y == -100.0f) {
                EXPECT_FLOAT_EQ(k.along, c.along) << c.flags;
                seen = true;
            }
        EXPECT_TRUE(seen) << c.flags;
    }
}
