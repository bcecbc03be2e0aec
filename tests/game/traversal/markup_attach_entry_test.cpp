// The attach entry of the markup states: the candidate choice, the partner's
// agreement over the attach packets, the space tests and the attach routines
// by target kind, on small hand-made markup (a ledge polyline, a box panel, a
// pole) in front of the player at the origin facing -y.
#include "game/traversal/markup_attach_entry.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "../../instance/markup_test_support.h"
#include "anim/anim_component.h"
#include "anim/expr_evaluator.h"
#include "core/debug/debug_channel.h"
#include "core/math/scalar.h"
#include "physics/multibody_system.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "game/traversal/jump_candidates.h"
#include "game/traversal/markup_attach_helpers.h"
#include "game/traversal/markup_space_tests.h"
#include "game/player/player_anim_targets.h"
#include "game/player/player_object_check.h"
#include "game/statecontrol/sc_condition_services.h"
#include "instance/record/instance_motion.h"
#include "instance/record/player_tuning.h"
#include "net/jump_packets.h"
#include "net/network_manager.h"
#include "game/player/player_activity_fixture.h"
#include "game/player/sc_test_data.h"
#include "game/player/test_player_object.h"
#include "game/player/player_accessors.h"
#include "support/net_controllers.h"

using qel::Vector3;
using qel::Vector4;

namespace {

constexpr float kPi = 3.14159265358979f;

// SetUp empties this, so counts start from zero in each test. A test that counts lines per table
// row must clear it again itself, because matches add up until the next clear.
std::vector<std::string> g_lines;
// The channel is ignored, so lines from any channel land in the same list. The text is copied into
// a string, so the pointer need not outlive the call.
void CaptureLine(const qel::DebugChannel*, const char* text) { g_lines.emplace_back(text); }
// Counts the lines that contain the text, not its occurrences: a line that holds it twice adds
// one. An exact message can therefore be searched for without its prefix or line ending.
int32_t Lines(const std::string& text) {
    int32_t n = 0;
    for (const std::string& l : g_lines)
        if (l.find(text) != std::string::npos) ++n;
    return n;
}

// The clearance queries asked, by label, and the answer per label.
std::vector<std::string> g_queries;
// Grows in step with g_queries, so index 0 is the first box asked about and index 1 the second,
// provided a test clears both lists together.
std::vector<float> g_queryX;   // the frame origins' x
// The fixture does not reset these, so they keep their values from one test to the next. A test
// that depends on an answer sets it before it runs the code.
bool g_segmentRoom = true, g_otherRoom = true;
// Records the question before answering it, so a test can check which boxes were asked about and
// in what order. Any label other than "otherSegment" gets the g_segmentRoom answer. Row 3 of the
// frame is its translation, hence m[3][0] for x.
bool StubClearance(const Instance*, const qel::Matrix4& frame, float, float, const char* label) {
    g_queries.emplace_back(label);
    g_queryX.push_back(frame.m[3][0]);
    return std::string(label) == "otherSegment" ? g_otherRoom : g_segmentRoom;
}

// Fixture for the attach tests: it adds object data, an animation component and a captured debug
// log to the player that PlayerActivities sets up. Tests write the player, state and tuning fields
// directly, call one routine, and read the result back from the player. Markup items made through
// it are used as plain pointers and belong to the markup member.
class Attach : public PlayerActivities {
protected:
    // The base runs first because the instance, the player and the agent used below come from it.
    void SetUp() override {
        PlayerActivities::SetUp();
        g_lines.clear();
        g_queries.clear();
        // The sink and the threshold are set for the whole process, so the previous values are
        // kept here and put back in TearDown.
        m_sink = qel::SetDebugSink(&CaptureLine);
        m_threshold = qel::GetDebugLogThreshold();
        qel::SetDebugLogThreshold(100);
        PlaceTestPlayerObject(objectData, object, "attach_player");
        instance->object = &object;
        // The agent holds its own pointer to the object data, so it has to be fetched again
        // whenever another object is placed. The in-air hang test repeats this step after it
        // places its own data.
        agent->objectData = PLAYER_GetObjectData(instance);
        player->m_jumpTarget.Init(instance);
        instance->anim = AnimComponent::Create(1, instance);
        // The current state is reached through a const pointer. The cast lets a test change the
        // animation request type and id, which decide how a pose is delivered.
        state = const_cast<SCState*>(agent->current);
        player->m_stateControl->moveStick.magnitude = 0.0f;
    }
    // Undoes the hooks and pointers a test may have set, and runs the base last, since the
    // instance and the player are still needed until then.
    void TearDown() override {
        MARKUP_SetClearanceQuery(nullptr);
        // Cleared here too, so a test that stops early on a fatal assertion cannot leave later
        // allocations failing.
        g_animTargetAllocationFails = false;
        // The animation target goes first, while the animation component still exists.
        PLAYER_SetAnimTarget(player, nullptr);
        // Tests point these at controllers declared in their own bodies, which are gone by the
        // time TearDown runs. The pointers must be null before the base teardown can look at them.
        instance->localController = nullptr;
        instance->netController = nullptr;
        AnimComponent::Destroy(instance->anim);
        instance->anim = nullptr;
        // The support pointers refer to items of this fixture's markup, which is destroyed with
        // the fixture, so the player must not keep them.
        player->m_support = nullptr;
        player->pendingSupport = nullptr;
        instance->object = nullptr;
        // AttachPackets registers the manager inside this fixture's markup, so the global pointer
        // is dropped before that object dies.
        SetMarkupManager(nullptr);
        DestroyNetworkManager();
        qel::SetDebugSink(m_sink);
        qel::SetDebugLogThreshold(m_threshold);
        PlayerActivities::TearDown();
    }
    PlayerObjectData* Data() { return const_cast<PlayerObjectData*>(PLAYER_GetObjectData(instance)); }
    // Writes a float at a byte offset into the object data. memcpy avoids any aliasing or
    // alignment trouble, but the offset is not checked, so it must be that of a four-byte float
    // inside the data.
    void SetDataFloat(uint32_t offset, float v) { std::memcpy(reinterpret_cast<uint8_t*>(Data()) + offset, &v, 4); }
    void SetDataInt16(uint32_t offset, int16_t v) { std::memcpy(reinterpret_cast<uint8_t*>(Data()) + offset, &v, 2); }
    // Looks the tuning up in the current object data at each call. A reference taken before
    // another object is placed would still refer to the earlier data.
    PlayerAttachTuning& Tuning() { return *const_cast<PlayerAttachTuning*>(PLAYER_GetAttachTuning(Data())); }
    // Sets the target kind that the entry reads. A test that never calls this runs the entry with
    // kind 0, which the choice tests rely on, as they want no attach routine to run.
    void Kind(int32_t kind) { Value(kSCPropertyAttachTarget, 36, static_cast<uint32_t>(kind)); }
    // Calls the entry directly instead of going through a state change, so a test can run it
    // several times on the same state.
    void Run() { PSCPF_MarkUpAttach_SetAnimTarget(agent); }
    // A ledge in front of the player: along x, 100 ahead (-y), at height 200.
    MarkupItem* Ledge(std::initializer_list<Vector3> points, uint32_t flags = 0x10000) {
        return markup.Add(points, flags);
    }
    // One segment, 400 long, running toward +x. A position is the segment index plus the fraction
    // along it, so 0.5 is x = 0 and 0.25 is x = -100.
    MarkupItem* StraightLedge(uint32_t flags = 0x10000) {
        return Ledge({Vector3(-200.0f, -100.0f, 200.0f), Vector3(200.0f, -100.0f, 200.0f)}, flags);
    }
    // Fills one slot of the gathered markup; a null item makes the slot empty. The point is the
    // middle of the straight ledge whatever the parameter is, so param serves mainly to show which
    // slot was taken.
    void Candidate(int32_t i, MarkupItem* item, float param, const Vector3& facing) {
        GatheredMarkup& g = player->m_gatheredMarkup[i];
        g.item = item;
        g.param = param;
        g.point = Vector4(0.0f, -100.0f, 200.0f, 0.0f);
        g.facing = Vector4(facing.x, facing.y, facing.z, 0.0f);
    }

    SCTestData objectData;
    ObjectTrackerEntry object{};
    MarkupTestItems markup;
    SCState* state = nullptr;

private:
    qel::DebugSink m_sink = nullptr;
    int32_t m_threshold = 0;
};

// The other tests call the functions themselves, so this one checks that the activity rows really
// lead to them, for both the plain and the shared enter.
TEST_F(Attach, ActivityRowsRunTheEntryAndTheFrameCheck) {
    EXPECT_EQ(agent->links[23].activities[kSCEnter], &PSCPF_MarkUpAttach_SetAnimTarget);
    EXPECT_EQ(agent->links[23].activities[kSCEnterShared], &PSCPF_MarkUpAttach_SetAnimTarget);
    EXPECT_EQ(agent->links[43].activities[kSCPerFrame], &PSCAF_P_Markup_CheckSpace);
}

TEST_F(Attach, LocalChoiceTakesTheCandidateFacingTheHeadingAndAOnTies) {
    MarkupItem* a = StraightLedge();
    MarkupItem* b = StraightLedge();
    // The player faces -y, so ahead gives a dot product of 1 with the heading and side gives 0. B
    // has to score strictly more than A to win, which is why a tie stays with A.
    const Vector3 ahead(0.0f, -1.0f, 0.0f), side(1.0f, 0.0f, 0.0f);
    // A comparison with NaN is false, so a B whose facing is NaN cannot beat even an A with a dot
    // product of 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        Vector3 facingA, facingB;
        bool withB, choose;
        MarkupItem* expected;
    } cases[] = {
        {"equal dot products", ahead, ahead, true, true, a},
        {"B faces the heading", side, ahead, true, true, b},
        {"A faces the heading", ahead, side, true, true, a},
        {"B unordered", side, Vector3(nan, nan, nan), true, true, a},
        {"only A", side, ahead, false, true, a},
        {"choice off", ahead, ahead, true, false, nullptr},
    };
    for (const Case& c : cases) {
        // An item that is already set is kept over the candidates, so the choice made by the
        // previous row has to be removed before the next one runs.
        player->m_jumpTarget.item = nullptr;
        Candidate(0, a, 0.25f, c.facingA);
        Candidate(1, c.withB ? b : nullptr, 0.75f, c.facingB);
        Bool(kSCPropertyAttachChoose, c.choose);
        Run();
        EXPECT_EQ(player->m_jumpTarget.item, c.expected) << c.name;
        if (c.expected != nullptr) {
            // The two slots carry different parameters, 0.25 and 0.75, so this shows that the
            // position came from the same candidate as the item.
            EXPECT_EQ(player->m_jumpTarget.position, c.expected == a ? 0.25f : 0.75f) << c.name;
            EXPECT_EQ(player->m_jumpTarget.mode, 2.0f) << c.name;
            EXPECT_EQ(player->m_jumpTarget.kindMask, 0x10000u) << c.name;
        }
    }
}

TEST_F(Attach, AnAttachMarkupAlreadySetIsKeptOverTheCandidates) {
    MarkupItem* held = StraightLedge();
    MarkupItem* other = StraightLedge();
    player->m_jumpTarget.item = held;
    // This candidate faces straight along the heading and would be chosen if the jump target were
    // empty. Only the item set beforehand can keep it out.
    Candidate(0, other, 0.5f, Vector3(0.0f, -1.0f, 0.0f));
    Bool(kSCPropertyAttachChoose, true);
    Run();
    EXPECT_EQ(player->m_jumpTarget.item, held);
}

TEST_F(Attach, KindZeroRunsOnlyTheChoiceAndTheSpaceTestsAndUnknownKindsAreReported) {
    MarkupItem* ledge = StraightLedge(0x40000000u);
    MARKUP_SetClearanceQuery(&StubClearance);
    // With no room the space test ends in kBlocked, a result that shows it ran even though no
    // attach routine did.
    g_segmentRoom = false;
    Candidate(0, ledge, 0.5f, Vector3(0.0f, -1.0f, 0.0f));
    Bool(kSCPropertyAttachChoose, true);
    Bool(kSCPropertyAttachTestSpace, true);
    // Kept to show afterwards that no routine moved the alignment target.
    const Vector3 alignment = player->alignmentPosition;
    Run();
    EXPECT_EQ(player->attachState.blocked, PlayerAttachState::kBlocked) << "the space test ran";
    EXPECT_EQ(player->m_support, nullptr) << "nothing attached";
    EXPECT_EQ(PLAYER_GetAnimTarget(player), nullptr);
    EXPECT_EQ(player->alignmentPosition.x, alignment.x);
    EXPECT_EQ(Lines("isn't setup"), 0);

    // Kind 55 has no routine. Unlike kind 0, which passes without a word, it is reported once with
    // its number, and the support stays empty.
    Kind(55);
    Run();
    EXPECT_EQ(Lines("PSCPF_MarkUpAttach_SetAnimTarget isn't setup for Target: 55."), 1);
    EXPECT_EQ(player->m_support, nullptr);
}

TEST_F(Attach, EveryListedKindHasItsRoutineAndNoOtherDoes) {
    // The range runs past the highest listed kind, 100, and through the gaps such as 75 and 78, so
    // a routine added under an unlisted number fails here as well as one that is lost.
    for (int32_t kind = 0; kind < 120; ++kind) {
        const bool listed = (kind >= 9 && kind <= 14) || kind == 71 || kind == 72 || kind == 73 || kind == 74 ||
                            kind == 76 || kind == 77 || kind == 79 || kind == 80 || kind == 81 || kind == 85 ||
                            kind == 89 || kind == 90 || kind == 92 || (kind >= 95 && kind <= 100);
        EXPECT_EQ(MarkUpAttach_RoutineFor(kind) != nullptr, listed) << kind;
    }
}

TEST_F(Attach, ShortWallhugSegmentSnapsToItsEndOrStartWhenMirrored) {
    // With a least length of 150, segment 0 (100 long) is too short by 50 and segment 1 (300 long)
    // is long enough. These are the numbers in the expected log line.
    SetDataFloat(kDataWallhugMinLength, 150.0f);
    MarkupItem* wall = Ledge({Vector3(0.0f, -100.0f, 0.0f), Vector3(100.0f, -100.0f, 0.0f),
                              Vector3(400.0f, -100.0f, 0.0f)});
    // This routine works from the held item and supportPosition, not from the jump target.
    player->m_support = wall;
    struct Case {
        float position;
        bool mirrored;
        Vector3 expected;
        int32_t shortLines;
    } cases[] = {
        {0.2f, false, Vector3(100.0f, -100.0f, 0.0f), 1},   // segment 0 is 100 long: its end
        {0.6f, true, Vector3(0.0f, -100.0f, 0.0f), 1},      // i = 1, mirrored: segment 0's start
        {1.2f, false, Vector3(250.0f, -100.0f, 0.0f), 0},   // long enough: 150 back from its end
    };
    AnimProcessor* processor = instance->anim->GetProcessor(0);
    for (const Case& c : cases) {
        // The count below must cover this row alone; otherwise the line logged by the first row
        // would still be found in the third.
        g_lines.clear();
        // In the third row, position 1.2 lies at x = 100 + 0.2 * 300 = 160, yet the expected x is
        // 250. That is 400 - 150, so the point is measured back from the segment's end and not
        // from the position.
        player->supportPosition = c.position;
        if (c.mirrored) processor->flags |= kAnimProcessorRequestMirror;
        else processor->flags &= ~kAnimProcessorRequestMirror;
        MarkUpAttach_SetWallhugTarget(agent, false);
        EXPECT_NEAR(player->attachPoint.x, c.expected.x, 1e-3f) << c.position;
        EXPECT_NEAR(player->attachPoint.y, c.expected.y, 1e-3f) << c.position;
        EXPECT_EQ(Lines("Wallhug segment 0 is only 100.000000cm, which is too short by 50.000000cm"), c.shortLines)
            << c.position;
    }
}

TEST_F(Attach, WallhugOnAnItemWithoutSegmentsAttachesNothing) {
    MarkupItem* empty = StraightLedge();
    ASSERT_NE(empty, nullptr);
    empty->segmentCount = 0;   // what a record without segments leaves
    player->m_support = empty;
    // 7 is a marker value: if it is still there after the call, no point was written.
    player->attachPoint = Vector4(7.0f, 7.0f, 7.0f, 0.0f);
    AnimProcessor* processor = instance->anim->GetProcessor(0);
    // The mirrored form is used because its segment index is not simply the one the position falls
    // in, as the 0.6 row of the previous test shows. With no segments there is no valid index at
    // all.
    processor->flags |= kAnimProcessorRequestMirror;
    MarkUpAttach_SetWallhugTarget(agent, false);
    EXPECT_EQ(player->attachPoint.x, 7.0f);
    EXPECT_EQ(g_lines.size(), 0u);
}

TEST_F(Attach, SweepTestsTheNeighbourOnlyPastTheEndBandsAndRoomOnEitherCounts) {
    MARKUP_SetClearanceQuery(&StubClearance);
    MarkupItem* open = Ledge({Vector3(0.0f, -100.0f, 0.0f), Vector3(100.0f, -100.0f, 0.0f),
                              Vector3(200.0f, -100.0f, 0.0f)});
    // The two segments are 100 long each, so positions run from 0 to 2 with the joint at 1. The
    // neighbour is asked about only when the position is closer than 0.01 to a joint, and only if
    // the first box had no room: in the third row the first box has room, so the second is never
    // asked for.
    struct Case {
        float x;
        bool segmentRoom, otherRoom;
        std::vector<std::string> queries;
        bool room;
    } cases[] = {
        {0.99f, false, true, {"segment"}, false},                  // exactly 0.99: one segment
        {0.995f, false, true, {"segment", "otherSegment"}, true},   // the next one has room
        {0.995f, true, false, {"segment"}, true},
        {0.995f, false, false, {"segment", "otherSegment"}, false},
        {1.005f, false, true, {"segment", "otherSegment"}, true},   // the previous one
        {1.995f, false, true, {"segment"}, false},                  // open end: no neighbour
        {0.005f, false, true, {"segment"}, false},                  // open start: none either
    };
    for (const Case& c : cases) {
        // Both lists are cleared for each row, because the expected queries are compared as a
        // whole and the x values are read by index.
        g_queries.clear();
        g_queryX.clear();
        g_segmentRoom = c.segmentRoom;
        g_otherRoom = c.otherRoom;
        EXPECT_EQ(MARKUP_SweepSegmentBox(instance, open, c.x, Vector3(), agent), c.room) << c.x;
        EXPECT_EQ(g_queries, c.queries) << c.x;
        // Both boxes stand 40 past the joint, each from its own segment's side.
        if (c.x == 0.995f && g_queryX.size() == 2) {
            // Position 0.995 is x = 99.5, and 40 further on is 139.5. The neighbour's box starts
            // from the joint at x = 100 and goes 40 the other way, to 60.
            EXPECT_NEAR(g_queryX[0], 139.5f, 1e-3f);
            EXPECT_NEAR(g_queryX[1], 60.0f, 1e-3f);
        }
        if (c.x == 1.005f && g_queryX.size() == 2) {
            // The mirror image of the case above: position 1.005 is x = 100.5 and 40 back is 60.5,
            // while the previous segment's box goes from the joint at 100 forward to 140.
            EXPECT_NEAR(g_queryX[0], 60.5f, 1e-3f);
            EXPECT_NEAR(g_queryX[1], 140.0f, 1e-3f);
        }
    }
    // A closed polyline wraps: its last segment's end has the first as neighbour.
    MarkupItem* closed = Ledge({Vector3(0.0f, -100.0f, 0.0f), Vector3(100.0f, -100.0f, 0.0f),
                                Vector3(100.0f, -200.0f, 0.0f)},
                               0x10000u | kMarkupFlagClosed);
    g_queries.clear();
    g_segmentRoom = false;
    g_otherRoom = true;
    // The position is taken from the item's own segment count, so it lies 0.005 before the end of
    // the last segment. On the open polyline the same place, 1.995, asked one question and found
    // no room. Here the second question finds it.
    EXPECT_TRUE(MARKUP_SweepSegmentBox(instance, closed, static_cast<float>(closed->segmentCount) - 0.005f,
                                       Vector3(), agent));
    EXPECT_EQ(g_queries.size(), 2u);
}

TEST_F(Attach, FullCheckLeavesItemsWithoutTestedKindsUntested) {
    MARKUP_SetClearanceQuery(&StubClearance);
    // The clearance answer is no room throughout, so the kFree row cannot owe its result to the
    // stub.
    g_segmentRoom = false;
    struct Case {
        uint32_t flags;
        int32_t state;
    } cases[] = {
        {0x10000u, PlayerAttachState::kNotTested},
        {0x80000000u & 0u, PlayerAttachState::kNotTested},
        {0x8000u, PlayerAttachState::kBlocked},   // flag byte 1's sign bit: straight to blocked
        {0x400000u, PlayerAttachState::kFree},   // not below the lowest rung: free
    };
    for (const Case& c : cases) {
        MarkupItem* item = StraightLedge(c.flags);
        // The flags are assigned outright, so the item has the bits of the row and the polyline
        // bit and nothing else.
        item->flags = c.flags | kMarkupFlagPolyline;
        // -1 is used as a marker. The check has to move the old value into previousBlocked before
        // it writes the new one, and the -1 expected there shows that order, also for items that
        // are not tested.
        player->attachState.blocked = -1;
        MARKUP_CheckAttachSpace(agent, item, Vector3(0.0f, -100.0f, 200.0f), 0.5f);
        EXPECT_EQ(player->attachState.blocked, c.state) << std::hex << c.flags;
        EXPECT_EQ(player->attachState.previousBlocked, -1);
    }
}

// The corner kind asks the corner classifier: a place on the item's
// segments passes, one past them fails, and each result is cached.
TEST_F(Attach, TheCachedCornerTestPassesOnlyPlacesOnTheItemAndKeepsItsAnswer) {
    // The item has one segment, so positions from 0 to 1 lie on it. 0.5 does, 7 is far past the
    // end, and NaN belongs to no segment.
    MarkupItem* item = StraightLedge(0x10000u);
    JumpCandidate candidate;
    candidate.item = item;
    candidate.point = Vector3(0.0f, -100.0f, 200.0f);
    const struct {
        float along;
        bool pass;
    } cases[] = {{0.5f, true}, {7.0f, false}, {std::numeric_limits<float>::quiet_NaN(), false}};
    for (const auto& c : cases) {
        // Each row gets a new cache, so the first answer comes from the classifier and not from
        // the row before.
        MarkupSpaceCache cache;
        candidate.along = c.along;
        EXPECT_EQ(MARKUP_CachedSpaceTest(instance, nullptr, 1, candidate, cache), c.pass) << c.along;
        // The entry is indexed by the tested kind, here 1, and holds 1 for a pass and 2 for a
        // failure. A failure is thus remembered just as a pass is.
        EXPECT_EQ(cache.entries[1], c.pass ? 1 : 2);
        // The candidate now lies on the item, so a new test would pass. The two failing rows can
        // only fail again because the stored answer is used.
        candidate.along = 0.5f;
        EXPECT_EQ(MARKUP_CachedSpaceTest(instance, nullptr, 1, candidate, cache), c.pass) << "cached";
    }
}

// The attach point lies on the item at the position, offset across the
// ground along the facing by the reach and lowered by the drop; the kind-13
// form offsets the other way. Nothing comes of a NaN position or no item.
TEST_F(Attach, AttachPointsOffsetAlongTheFacingAndKindThirteenTurnsItBack) {
    MarkupItem* item = StraightLedge(0x10000u);
    PlayerAttachTuning& t = Tuning();
    // With a reach of 30 and a drop of 12, position 0.25 gives x = -200 + 0.25 * 400 = -100, y 30
    // to one side of the ledge line at -100, and z = 200 - 12 = 188.
    t.reach = 30.0f;
    t.dropValue = 12.0f;
    Vector3 out, back;
    ASSERT_TRUE(PlayerSC_ComputeAttachPoint(player, item, 0.25f, 13, out));
    ASSERT_TRUE(PlayerSC_AttachPointKind13(player, item, 0.25f, back));
    EXPECT_FLOAT_EQ(out.x, -100.0f) << "a quarter along";
    EXPECT_FLOAT_EQ(back.x, -100.0f);
    // The two forms must lie on opposite sides of the line y = -100. The check is on the opposite
    // sign and the distance of 30, so it does not fix which form goes to which side.
    EXPECT_NEAR(out.y - -100.0f, -(back.y - -100.0f), 1e-3f);
    EXPECT_NEAR(std::fabs(out.y - -100.0f), 30.0f, 1e-3f);
    EXPECT_FLOAT_EQ(out.z, 200.0f - 12.0f);
    // A refused call must leave the output as it was, so 1 is expected to survive both failures
    // below.
    Vector3 kept(1.0f, 2.0f, 3.0f);
    EXPECT_FALSE(PlayerSC_AttachPointKind13(player, item, std::numeric_limits<float>::quiet_NaN(), kept));
    EXPECT_FALSE(PlayerSC_AttachPointKind13(player, nullptr, 0.5f, kept));
    EXPECT_FLOAT_EQ(kept.x, 1.0f);
}

TEST_F(Attach, SideSupportNeedsExactlyOneSideAlongTheItem) {
    // Rays are answered by side: x > 0 is the first side.
    static bool s_hit[2];
    // Distance from the ray's start to the hit, per side. These are statics because the stub below
    // captures nothing.
    static float s_length[2];
    // Stands in for the collision query. It finds the side from the ray's start, answers a miss
    // with false, and otherwise writes the hit point into r.end, from which the caller can measure
    // the hit distance.
    SetCollisionRayQueryStub([](uint32_t, CollisionRayRecord& r, Instance*) {
        const int32_t side = r.start.x > 0.0f ? 0 : 1;
        if (!s_hit[side]) return false;
        Vector3 d = r.end - r.start;
        // The ray is scaled by its own length, so the hit lies s_length from the start whatever
        // length of ray was asked for. The ray must have a length above zero for this division.
        const float l = std::sqrt(qel::Vector3LengthSquared(d));
        r.end = r.start + d * (s_length[side] / l);
        return true;
    });
    PhysicsProxyPreset preset{};
    const float probe[4] = {10.0f, 20.0f, 30.0f, 50.0f};   // drop, front, side, reach
    // Writes the four probe distances side by side from byte 28 of the preset and leaves the rest
    // zero. With a reach of 50, a hit at 40 counts as support and hits at 90 or 400 lie too far
    // away.
    std::memcpy(reinterpret_cast<uint8_t*>(&preset) + 28, probe, sizeof probe);
    auto* block = static_cast<PhysicsProxyPreset*>(qel::GetDefaultAllocator()->Alloc(sizeof preset, qel::kMemTagMisc));
    *block = preset;
    Data()->proxyPreset = qel::Ref32<PhysicsProxyPreset>(block);
    // Along the facing (-y) first, then across it.
    MarkupItem* along = Ledge({Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, -300.0f, 0.0f)});
    // An item that runs across the facing follows a different rule from one that runs along it:
    // hits on both sides are support here, while for the item along the facing they are a refusal.
    MarkupItem* across = Ledge({Vector3(-100.0f, -100.0f, 0.0f), Vector3(100.0f, -100.0f, 0.0f)});
    struct Case {
        MarkupItem* item;
        bool hit0, hit1;
        float len0, len1;
        bool support;
        // For the item along the facing, a hit on the first side gives 5 and one on the second
        // gives 4, so bit 0 tells the sides apart. The supported item across the facing leaves the
        // flags at 0, so the return value and not the flags says whether there is support.
        uint32_t flags;
    } cases[] = {
        {along, true, false, 40.0f, 0.0f, true, 5},
        {along, false, true, 0.0f, 40.0f, true, 4},
        {along, true, true, 40.0f, 40.0f, false, 0},
        {along, true, true, 40.0f, 400.0f, false, 0},   // the far hit still counts as a hit
        {along, true, false, 90.0f, 0.0f, false, 0},    // past the reach
        {across, true, true, 40.0f, 40.0f, true, 0},
        {across, false, false, 0.0f, 0.0f, false, 0},
    };
    for (const Case& c : cases) {
        s_hit[0] = c.hit0;
        s_hit[1] = c.hit1;
        s_length[0] = c.len0;
        s_length[1] = c.len1;
        uint32_t flags = 0;
        EXPECT_EQ(MARKUP_FindSideSupport(&flags, c.item, Vector3(0.0f, -100.0f, 0.0f), agent), c.support)
            << c.hit0 << c.hit1 << c.len0 << c.len1;
        EXPECT_EQ(flags, c.flags);
    }
    SetCollisionRayQueryStub(nullptr);
    // The data's reference is dropped before the block is freed, so the object data never points
    // at released memory.
    Data()->proxyPreset = qel::Ref32<PhysicsProxyPreset>();
    qel::GetDefaultAllocator()->Free(block);
}

TEST_F(Attach, RequestTypeOneAlignsAtOnceAndOthersInstallATarget) {
    MarkupItem* ledge = StraightLedge();
    player->m_support = ledge;
    player->supportPosition = 0.5f;
    struct Case {
        uint16_t type;
        bool fails, installed;
    } cases[] = {{1, false, false}, {2, false, true}, {0, false, true}, {2, true, false}};
    for (const Case& c : cases) {
        // A plain target is installed for each row so that three outcomes can be told apart: still
        // the plain one (type 1), replaced by an air attach target, or gone after a failed
        // allocation.
        PLAYER_SetAnimTarget(player, std::make_unique<qel::AnimTarget>());
        state->animation.type = c.type;
        g_animTargetAllocationFails = c.fails;
        MarkUpAttach_SetGroundAttachTarget(agent, true);
        // Reset right after the call, so that only the allocation inside the routine fails and not
        // the one at the top of the next row.
        g_animTargetAllocationFails = false;
        const qel::AnimTarget* target = PLAYER_GetAnimTarget(player);
        if (c.type == 1) {
            EXPECT_NE(target, nullptr) << "type 1 leaves the installed target alone";
            EXPECT_EQ(dynamic_cast<const PrimAirAttachAnimTarget*>(target), nullptr);
            // Position 0.5 of the ledge is its middle, (0, -100, 200). Type 1 writes this to the
            // alignment target during the call itself.
            EXPECT_NEAR(player->alignmentPosition.x, 0.0f, 1e-3f);
            EXPECT_NEAR(player->alignmentPosition.z, 200.0f, 1e-3f);
        } else {
            EXPECT_EQ(dynamic_cast<const PrimAirAttachAnimTarget*>(target) != nullptr, c.installed) << c.type;
            if (c.fails) {
                EXPECT_EQ(target, nullptr) << "a failed allocation clears the target";
            }
        }
    }
}

TEST_F(Attach, AirAttachFromBehindTurnsTheHeadingByPi) {
    MarkupItem* ledge = StraightLedge();
    player->m_support = ledge;
    player->supportPosition = 0.5f;
    // Property 120 on either agent chooses align mode 0 (the hand check's facing).
    Bool(120, true);
    struct Case {
        Vector4 segment;
        int32_t side;
    } cases[] = {{Vector4(0.0f, -1.0f, 0.0f, 0.0f), 1}, {Vector4(0.0f, 1.0f, 0.0f, 0.0f), 2}};
    float headings[2] = {};
    for (int32_t k = 0; k < 2; ++k) {
        // The player faces -y. A segment direction that points the same way gives side 1, and the
        // opposite one gives side 2 and turns the heading.
        player->segmentDirection = cases[k].segment;
        MarkUpAttach_SetAirAttachTarget(agent, true);
        EXPECT_EQ(player->m_attachSide, cases[k].side);
        EXPECT_EQ(player->attachState.alignByte, 0);
        headings[k] = player->m_turnStartHeading;
    }
    // Half a turn may come out as +pi or -pi, which is the same turn, so the size of the wrapped
    // difference is compared.
    EXPECT_NEAR(std::fabs(qel::AngleDifference(headings[0], headings[1])), kPi, 1e-4f);
}

TEST_F(Attach, TheBusyByteReachesTheFirstProcessorsExpressionContext) {
    const bool made = instance->anim == nullptr;
    if (made) instance->anim = AnimComponent::Create(1, instance);
    ExprEvaluator* evaluator = instance->anim->GetProcessor(0)->GetExprEvaluator();
    // Writing 1 and then 0 shows that the flag is cleared as well as set.
    for (const uint8_t busy : {uint8_t{1}, uint8_t{0}}) {
        player->attachState.busyByte = busy;
        ExprContext_SetFlag(agent);
        EXPECT_EQ(evaluator->context.flag, busy);
    }
    // A null agent has to be accepted and ignored.
    ExprContext_SetFlag(nullptr);
    if (made) {
        AnimComponent::Destroy(instance->anim);
        instance->anim = nullptr;
    }
}

TEST_F(Attach, GroundAttachTakesTheLookaheadOnlyWithoutAJumpTarget) {
    MarkupItem* current = StraightLedge();
    MarkupItem* next = Ledge({Vector3(200.0f, -100.0f, 200.0f), Vector3(400.0f, -100.0f, 200.0f)});
    MarkupItem* target = Ledge({Vector3(-200.0f, -300.0f, 200.0f), Vector3(200.0f, -300.0f, 200.0f)});
    // Type 1 aligns at once, so no animation target is involved and only the choice of item is
    // tested.
    state->animation.type = 1;
    struct Case {
        MarkupItem* jumpTarget;
        MarkupItem* expected;
    } cases[] = {{nullptr, next}, {target, target}};
    for (const Case& c : cases) {
        // The routine replaces the held item, so the support and the lookahead are set up again
        // for each row.
        player->m_support = current;
        player->supportPosition = 0.5f;
        // The lookahead is set in both rows. In the second it has to lose to the jump target
        // although it is still there.
        player->pendingSupport = next;
        player->pendingSupportPosition = 0.25f;
        player->m_jumpTarget.item = c.jumpTarget;
        player->m_jumpTarget.position = 0.5f;
        player->m_jumpTarget.point = Vector4(0.0f, -300.0f, 200.0f, 0.0f);
        MarkUpAttach_SetGroundAttachTarget(agent, false);
        EXPECT_EQ(player->m_support, c.expected);
        // The current and the next ledge share y = -100, so this value alone would not tell them
        // apart; the support check above does. The jump target's ledge lies at y = -300.
        EXPECT_NEAR(player->attachPoint.y, c.expected == next ? -100.0f : -300.0f, 1e-3f);
    }
}

TEST_F(Attach, DegenerateMarkupGivesFiniteFramesAndPositions) {
    // A vertical segment: the attach matrix faces along the instance.
    MarkupItem* pole = Ledge({Vector3(0.0f, -100.0f, 0.0f), Vector3(0.0f, -100.0f, 300.0f)});
    // The heading is turned away from zero, so a matrix that merely fell back to fixed axes would
    // not match the instance's forward vector.
    instance->rotation.z = kPi / 2.0f;
    qel::Matrix4 m;
    // A vertical segment has no direction on the ground to build the frame from, so row 0 takes
    // the instance's forward vector. Row 3 still holds the point that was passed in, hence z =
    // 150.
    MARKUP_GetAttachMatrix(instance, m, pole, 0.5f, Vector3(0.0f, -100.0f, 150.0f), true);
    const Vector3 f = PLAYER_Forward(instance);
    EXPECT_NEAR(m.m[0][0], f.x, 1e-5f);
    EXPECT_NEAR(m.m[0][1], f.y, 1e-5f);
    EXPECT_EQ(m.m[3][2], 150.0f);
    // Kind 73 on a level bit-22 item: position 0, not a division by 0.
    MarkupItem* bar = StraightLedge(0x400000u);
    player->m_jumpTarget.item = bar;
    player->m_jumpTarget.point = Vector4(50.0f, -100.0f, 200.0f, 0.0f);
    state->animation.type = 2;
    MarkUpAttach_SetBit22Target(agent, false);
    EXPECT_EQ(player->m_support, bar);
    // Both ends of the bar are at height 200, so a fraction taken from the height would divide by
    // zero. The position is set to 0, and the attach point still takes x = 50 from the jump
    // target's point.
    EXPECT_EQ(player->supportPosition, 0.0f);
    EXPECT_NEAR(player->attachPoint.x, 50.0f, 1e-3f);
    // Kind 71 with a zero tuning divisor keeps q at its base (finite).
    player->m_jumpTarget.item = bar;
    player->m_jumpTarget.flight.velocity = Vector4(0.0f, 0.0f, 5.0f, 0.0f);
    MarkUpAttach_SetHangFromAirTarget(agent, false);
    EXPECT_TRUE(std::isfinite(instance->anim->GetProcessor(0)->blendParams[0]));
    // A wallhug point on a segment of no length.
    Vector3 out;
    // With both ends equal there is no direction to move along, so the point is the shared end,
    // and the returned position is the segment index 4 plus 0.1.
    EXPECT_EQ(WallHugSegmentPoint(out, Vector3(1.0f, 2.0f, 3.0f), Vector3(1.0f, 2.0f, 3.0f), 4, 50.0f, false), 4.1f);
    EXPECT_EQ(out.x, 1.0f);
}

TEST_F(Attach, AttachHeadingByTypeAndItsSnaps) {
    // The facing is 1 radian and the stick points at 2, so the expected values show which of the
    // two a type starts from. The quarter and half turns of types 2 and 4 are added to the facing.
    instance->rotation.z = 1.0f;
    player->m_stateControl->moveStick.stickWorldHeading = 2.0f;
    struct Case {
        int32_t type;
        float stick;
        // a and b are snap angles in degrees. Facing and stick are 1 radian apart, about 57.3
        // degrees, so a = 60 snaps to the facing. The stick is 0.571 radian, about 32.7 degrees,
        // from the facing plus a quarter turn, so b = 30 does not snap and b = 40 does.
        float a, b, c;
        float expected;
    } cases[] = {
        {1, 0.0f, 0, 0, 0, 1.0f},
        {2, 0.0f, 0, 0, 0, 1.0f + kPi / 2},
        {4, 0.0f, 0, 0, 0, 1.0f + kPi},
        {5, 1.0f, 0, 0, 0, 2.0f},
        {9, 0.0f, 0, 0, 0, 1.0f + kPi},   // no stick: face away
        {9, 1.0f, 0, 0, 0, 2.0f},
        {10, 0.0f, 0, 0, 0, 1.0f},
        {18, 0.0f, 0, 0, 0, 0.0f},
        {5, 1.0f, 60, 0, 0, 1.0f},        // within 60 degrees of the facing: snaps to it
        {5, 1.0f, 0, 0, 0, 2.0f},         // snap angle 0: no snap
        {5, 1.0f, 0, 30, 0, 2.0f},        // 33 degrees off f + pi/2
        {5, 1.0f, 0, 40, 0, 1.0f + kPi / 2},
        {8, 1.0f, 0, 0, 0.1f, qel::AngleWrapTwoPi(2.0f + kPi)},
    };
    for (const Case& c : cases) {
        player->m_stateControl->moveStick.magnitude = c.stick;
        // The results are compared as plain numbers, not as angles, so a heading that is right but
        // off by a full turn would fail.
        EXPECT_NEAR(PlayerSC_AttachHeading(player, nullptr, c.type, c.a, c.b, c.c), c.expected, 1e-4f)
            << c.type << " " << c.a << " " << c.b;
    }
}

TEST_F(Attach, AttachKindIsTheFirstFlagOfTheOrder) {
    // The returned kind is the matching flag bit itself, not an index. The first row has both
    // 0x1000000 and 0x4000 and the higher bit wins; a flag outside the order, such as 0x2, gives
    // 0.
    struct Case {
        uint32_t flags;
        int32_t kind;
    } cases[] = {
        {0x1000000u | 0x4000u, 0x1000000}, {0x800000u | 0x8000u, 0x800000}, {0x40000000u, 0x40000000},
        {0x8000u | 0x4000u, 0x8000},       {0x10000u, 0x10000},             {0x2u, 0},
    };
    for (const Case& c : cases) {
        MarkupItem* item = StraightLedge();
        // Assigned outright, so that bits given by the ledge helper cannot match before the ones
        // in the row.
        item->flags = c.flags;
        EXPECT_EQ(MarkupItem::GetAttachKind(item), c.kind) << std::hex << c.flags;
    }
    EXPECT_EQ(MarkupItem::GetAttachKind(nullptr), 0);
}

TEST_F(Attach, PlacingOnMarkupChoosesTheFrameByItemAndPlacement) {
    // Every head-room ray hits: the placement test refuses the point.
    SetCollisionRayQueryStub([](uint32_t, CollisionRayRecord&, Instance*) { return true; });
    MarkupItem* pole = StraightLedge(0x40000000u);
    MarkupItem* panel = StraightLedge(0x4000u);
    MarkupItem* plain = StraightLedge();
    MarkupItem* off = StraightLedge(0x40000000u);
    off->flags |= kMarkupFlagDisabled;
    // The 7 in z is a value the other frames do not produce, so finding it in row 0 shows that the
    // stored support frame was used.
    player->supportSide = Vector4(0.0f, 0.0f, 7.0f, 0.0f);
    struct Case {
        MarkupItem* item;
        int32_t result;
        float row0x, row1y, row0z, originY;
    } cases[] = {
        {pole, 1, -1.0f, 0.0f, 0.0f, -100.0f},    // the attach matrix at the point
        {panel, 1, 1.0f, 1.0f, 0.0f, 0.5f},        // the item's own frame, moved 0.5 along its second axis
        {plain, 1, 0.0f, 0.0f, 7.0f, 0.0f},        // the stored support frame
        {off, 0, 0.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        player->attachState.attachMatrix = qel::Matrix4();
        for (auto& row : player->attachState.attachMatrix.m)
            for (float& v : row) v = 0.0f;
        const int32_t placements = player->attachState.placements;
        EXPECT_EQ(PlayerSC_PlaceOnMarkup(c.item, 0.5f, agent), c.result);
        // The result, 1 or 0, is also the amount the counter grows by: a disabled item must not
        // count as a placement.
        EXPECT_EQ(player->attachState.placements, placements + c.result);
        if (c.result == 0) continue;
        const qel::Matrix4& m = player->attachState.attachMatrix;
        EXPECT_NEAR(m.m[0][0], c.row0x, 1e-5f);
        EXPECT_NEAR(m.m[0][2], c.row0z, 1e-5f);
        if (c.item == panel) {
            EXPECT_NEAR(m.m[1][1], c.row1y, 1e-5f);
        }
        if (c.item != plain) {
            EXPECT_NEAR(m.m[3][1], c.originY, 1e-4f);
        }
        EXPECT_NEAR(instance->position.y, -100.0f, 1e-4f) << "the player stands at the point";
    }
    SetCollisionRayQueryStub(nullptr);
}

// The ledge probes answer by their flag word and height: the low probe at
// +50, the high one at +150; the head-room ray by its own flags.
struct LedgeWorld {
    // The kinds of the hits the probes get; the rows of the test below use 3 for ground, 5 for a
    // box, 10 for a capsule and 1 for a sphere.
    int32_t lowKind = 0, highKind = 0;   // 0: no hit
    Vector3 lowNormal, highNormal;
} g_ledge;
// Answers the rays that carry the ledge probes' flag word and reports a miss for others. The hit
// kind, normal and end point are written back into the record, as the caller reads them from
// there.
bool LedgeRays(uint32_t flags, CollisionRayRecord& r, Instance*) {
    if (flags != 0x2C19E7u) return false;   // head room is clear
    // The probes start at heights 50 and 150, so 100 separates the low one from the high one.
    const bool low = r.start.z < 100.0f;
    const int32_t kind = low ? g_ledge.lowKind : g_ledge.highKind;
    if (kind == 0) return false;
    r.hitKind = kind;
    r.normal = low ? g_ledge.lowNormal : g_ledge.highNormal;
    // The hit lies halfway along the ray. A probe that reaches 100 toward -y from the origin
    // therefore hits at y = -50.
    r.end = r.start + (r.end - r.start) * 0.5f;
    return true;
}

TEST_F(Attach, LedgeTestNeedsTwoProbesOfTheRightKindsAVerticalSpeedWithinItsLimitsAndReach) {
    PlayerAttachTuning& t = Tuning();
    t.probeHeights[0] = 50;
    t.probeHeights[1] = 150;
    t.ledgeReach = 100;
    // The limits of 2 are not speeds in themselves: the rows below show a vertical speed of 11
    // passing and one of 12 refused, in both directions for the latter.
    t.speedLimits[0] = t.speedLimits[1] = 2;
    t.reach = 200.0f;
    SetCollisionRayQueryStub(&LedgeRays);
    const Vector3 up(0.0f, 0.0f, 1.0f), wall(0.0f, 1.0f, 0.0f);
    struct Case {
        const char* name;
        int32_t lowKind, highKind;
        Vector3 lowNormal, highNormal;
        float verticalSpeed;
        // The results are graded. 0 means that a probe met the wrong kind or the high one met
        // nothing, 1 means that the kinds fit but a face or the vertical speed does not, and 2
        // means that the ledge can be taken.
        int32_t result;
    } cases[] = {
        {"only the high probe hits ground", 0, 3, up, up, 0.0f, 2},
        {"both hit boxes facing up", 5, 5, up, up, 0.0f, 2},
        {"the low probe hits a capsule", 10, 3, up, up, 0.0f, 0},
        {"the low probe hits a wall face", 3, 3, wall, up, 0.0f, 1},
        {"the high probe misses", 0, 0, up, up, 0.0f, 0},
        {"the high probe hits a sphere", 0, 1, up, up, 0.0f, 0},
        {"rising too fast", 0, 3, up, up, 12.0f, 1},
        {"falling too fast", 0, 3, up, up, -12.0f, 1},
        {"within the limits", 0, 3, up, up, 11.0f, 2},
        {"the high surface is a wall", 0, 3, up, wall, 0.0f, 1},
    };
    for (const Case& c : cases) {
        g_ledge = LedgeWorld{c.lowKind, c.highKind, c.lowNormal, c.highNormal};
        instance->motion[kInstanceMotionVelocity + 2] = c.verticalSpeed;
        // The record is emptied for each row, so a height of 0 afterwards proves that a refused
        // ledge wrote nothing, and that nothing remains from an accepted row.
        player->attachState.ledge = PlayerAttachState::Ledge{};
        EXPECT_EQ(PlayerSC_LedgeTest(player), c.result) << c.name;
        if (c.result != 2) {
            EXPECT_EQ(player->attachState.ledge.point.z, 0.0f) << c.name << ": no record";
            continue;
        }
        // The record holds the high probe's hit, halfway along its 100 reach.
        EXPECT_NEAR(player->attachState.ledge.point.y, -50.0f, 1e-4f) << c.name;
        EXPECT_NEAR(player->attachState.ledge.point.z, 150.0f, 1e-4f) << c.name;
        // The stub overwrites the ray's end with the hit, so the full probe end at y = -100 has to
        // be kept separately from the ray that was sent.
        EXPECT_NEAR(player->attachState.ledge.probeEnd.y, -100.0f, 1e-4f) << c.name;
    }
    SetCollisionRayQueryStub(nullptr);
}

TEST_F(Attach, MarkupEndsAreTrimmedInwardAndTheFirstFreePointIsFound) {
    MarkupItem* item = Ledge({Vector3(0.0f, 0.0f, 0.0f), Vector3(60.0f, 0.0f, 0.0f), Vector3(100.0f, 0.0f, 0.0f)});
    // extra[0] trims the start and extra[1] the end, as distances along the item. From a line
    // between 0 and 100 this leaves 10 and 100 - 20 = 80.
    item->extra[0] = 10.0f;
    item->extra[1] = 20.0f;
    Vector3 a, b;
    ASSERT_TRUE(PlayerSC_MarkupTrimmedEnds(item, a, b));
    EXPECT_NEAR(a.x, 10.0f, 1e-4f);
    EXPECT_NEAR(b.x, 80.0f, 1e-4f);
    MarkupItem* dot = Ledge({Vector3(5.0f, 5.0f, 5.0f), Vector3(5.0f, 5.0f, 5.01f)});
    // The ends are 0.01 apart, so trimming 10 from each would carry them far past one another.
    // Such a short item keeps its ends.
    dot->extra[0] = dot->extra[1] = 10.0f;
    ASSERT_TRUE(PlayerSC_MarkupTrimmedEnds(dot, a, b));
    EXPECT_EQ(a.z, 5.0f) << "ends closer than the threshold stay";
    EXPECT_FALSE(PlayerSC_MarkupTrimmedEnds(nullptr, a, b));

    // A link of -1 marks a free point. The first point is linked to index 2, so the search passes
    // it and returns the second, x = 2.
    const MarkupLinkedPoint points[3] = {{Vector4(1, 0, 0, 0), 2}, {Vector4(2, 0, 0, 0), -1}, {Vector4(3, 0, 0, 0), -1}};
    // Link 0 counts as a link too, so neither point is free here and the search falls back to the
    // first one.
    const MarkupLinkedPoint linked[2] = {{Vector4(4, 0, 0, 0), 0}, {Vector4(5, 0, 0, 0), 1}};
    Vector3 out;
    ASSERT_TRUE(PlayerSC_FirstFreePoint(points, 3, out));
    EXPECT_EQ(out.x, 2.0f);
    ASSERT_TRUE(PlayerSC_FirstFreePoint(linked, 2, out));
    EXPECT_EQ(out.x, 4.0f) << "every point linked: the first";
    // With a count of 0 there is not even a first point to fall back on, so the call fails.
    EXPECT_FALSE(PlayerSC_FirstFreePoint(points, 0, out));
}

TEST_F(Attach, BoxPanelsGivePointsTheirCoordinatesAndTheFaceTowardThePlayer) {
    // A level panel at height 100 that covers x from 0 to 100 and y from -200 to -100.
    MarkupItem* top = Ledge({Vector3(0.0f, -200.0f, 100.0f), Vector3(100.0f, -200.0f, 100.0f),
                             Vector3(100.0f, -100.0f, 100.0f), Vector3(0.0f, -100.0f, 100.0f)},
                            0x4000u);
    qel::Matrix4 frame;
    ASSERT_TRUE(MarkupBox_Frame(top, frame));
    // Each pair goes to a point and back again, so the two functions are checked against each
    // other. The pair 1 and 0 lies on a corner.
    for (const auto& ab : {std::pair{0.25f, 0.75f}, std::pair{1.0f, 0.0f}, std::pair{0.5f, 0.5f}}) {
        Vector3 p;
        Box3_PointAt(frame, p, ab.first, ab.second);
        // -1 lies outside the panel's range, so a coordinate that was never written cannot pass.
        float a = -1.0f, b = -1.0f;
        MarkupBox_ProjectPoint(frame, p, a, b);
        EXPECT_NEAR(a, ab.first, 1e-4f);
        EXPECT_NEAR(b, ab.second, 1e-4f);
    }
    // The player stands in front of the panel's y = -100 edge (at the origin).
    Vector3 n;
    // The point lies beyond the y = -100 edge, so the face toward it looks along +y. The second
    // point, at x = 300, is beyond the x = 100 edge and gives +x.
    MarkupBox_FaceNormalToward(top, Vector3(50.0f, 0.0f, 100.0f), n);
    EXPECT_NEAR(n.x, 0.0f, 1e-4f);
    EXPECT_NEAR(n.y, 1.0f, 1e-4f);
    MarkupBox_FaceNormalToward(top, Vector3(300.0f, -150.0f, 100.0f), n);
    EXPECT_NEAR(n.x, 1.0f, 1e-4f);
    // A quad-tuned item's attach frame is the panel point.
    PlayerMarkupTuning* tuning = PLAYER_GetMarkupTuning(instance, top);
    // The tuning entry is not made for this item alone, so its kind is kept and restored after the
    // check.
    const int32_t kind = tuning->kind;
    tuning->kind = kMarkupTuningQuad;
    Vector3 at, expected;
    ASSERT_TRUE(PLAYER_ComputeAttachFrame(player, top, at, 0.5f, 0.25f));
    Box3_PointAt(frame, expected, 0.5f, 0.25f);
    EXPECT_NEAR(at.x, expected.x, 1e-4f);
    EXPECT_NEAR(at.y, expected.y, 1e-4f);
    tuning->kind = kind;
    EXPECT_FALSE(PLAYER_ComputeAttachFrame(player, nullptr, at, 0.5f, 0.25f));
}

// A hang from the air needs the jump descriptor's clearance below the fall
// start (the object data's when the descriptor gives none or is missing).
TEST_F(Attach, TheInAirHangTakesTheJumpDescriptorsClearanceOverTheObjectDatas) {
    datagen::PlayerDataSpec spec;
    // Descriptor 7 brings its own clearance of 250, and descriptor 8 keeps the default, which
    // stands for none given.
    datagen::PlayerDataSpec::JumpDescriptorSpec low, none;
    low.id = 7;
    low.descriptor.hangClearance = 250.0f;
    none.id = 8;
    spec.jumpDescriptors = {low, none};
    PlaceTestPlayerObject(objectData, object, "attach_player", spec);
    agent->objectData = PLAYER_GetObjectData(instance);
    // Set after the object is placed, because the tuning is part of the object data that was just
    // replaced.
    Tuning().clearance = 1000.0f;
    MarkupItem* ledge = StraightLedge();
    // Shape flag bit 0 would hang whatever the clearance.
    const uint32_t shapeFlags = ledge->shape->flags;
    ledge->shape->flags &= ~0x1u;
    const struct {
        int32_t descriptor;
        uint8_t hang;
    } cases[] = {{7, 1}, {8, 0}, {99, 0}};
    for (const auto& c : cases) {
        player->m_jumpTarget.item = ledge;
        player->m_jumpTarget.point = Vector4(0.0f, -100.0f, 200.0f, 1.0f);
        // The fall starts at 500 and the ledge is at 200, a drop of 300. That is more than
        // descriptor 7's 250, so the player hangs; for ids 8 and 99 the object data's 1000 applies
        // and 300 is too little.
        player->m_fallStartZ = 500.0f;
        player->m_fallOffset = 0.0f;
        player->m_jumpTargetId = c.descriptor;
        MarkUpAttach_SetInAirTarget(agent, false);
        EXPECT_EQ(player->hangFlag, c.hang) << c.descriptor;
    }
    ledge->shape->flags = shapeFlags;
}

TEST_F(Attach, InAirAlignYawPoleAndBeamKindsSetWhatTheirAttachNeeds) {
    // Kind 9: the flight's gravity; a failed allocation leaves no target.
    MarkupItem* ledge = StraightLedge();
    player->m_jumpTarget.item = ledge;
    // The flight's remaining time has to reach the target's trajectory unchanged, next to the jump
    // gravity.
    player->m_jumpTarget.timeToTarget = 12.0f;
    MarkUpAttach_SetInAirTarget(agent, false);
    const auto* air = dynamic_cast<const InAirAnimTarget*>(PLAYER_GetAnimTarget(player));
    ASSERT_NE(air, nullptr);
    EXPECT_EQ(air->trajectory.gravity, -5.724430084228516f);
    EXPECT_EQ(air->trajectory.time, 12.0f);
    g_animTargetAllocationFails = true;
    MarkUpAttach_SetInAirTarget(agent, false);
    EXPECT_EQ(PLAYER_GetAnimTarget(player), nullptr);
    g_animTargetAllocationFails = false;
    // Kind 10: blends 0.5 and 0.
    AnimProcessor* processor = instance->anim->GetProcessor(0);
    // Both blends start at 0.9, so the 0.5 and the 0 found below must both have been written.
    processor->blendParams[0] = processor->blendParams[1] = 0.9f;
    MarkUpAttach_SetAlignYaw(agent, false);
    EXPECT_EQ(processor->blendParams[0], 0.5f);
    EXPECT_EQ(processor->blendParams[1], 0.0f);
    // Kind 99: a pole keeps its side offset at -pi/2 and stores the frame.
    MarkupItem* pole = Ledge({Vector3(0.0f, -100.0f, 0.0f), Vector3(100.0f, -100.0f, 0.0f)}, 0x40000000u);
    player->m_support = pole;
    player->supportPosition = 0.5f;
    Bool(28, true);
    MarkUpAttach_SetPoleFrame(agent, true);
    EXPECT_NEAR(player->m_attachSideOffset, -kPi / 2.0f, 1e-6f);
    EXPECT_NEAR(player->attachState.storedPoint.x, 50.0f, 1e-3f);
    EXPECT_NEAR(player->attachDirection.y, -1.0f, 1e-5f) << "side axis of the segment";
    EXPECT_EQ(processor->flags & 0x20u, 0u) << "the player faces along the side axis";
    // Kind 96: only beam-like items; facing against the segment comes from behind.
    MarkupItem* plainItem = StraightLedge(0x8000u);
    player->m_support = plainItem;
    // 7 is not a side the routine sets, so it shows whether the routine touched the field at all.
    player->m_attachSide = 7;
    player->m_attachSideOffset = 0.0f;
    player->m_jumpTarget.item = nullptr;
    MarkUpAttach_SetBeamAttachTarget(agent, false);
    EXPECT_EQ(player->m_attachSide, 7) << "no beam bits: nothing";
    // The beam runs toward +y while the player faces -y, so the player comes from behind: side 2,
    // an offset of pi, and a motion heading opposite to the beam's own yaw.
    MarkupItem* beam = Ledge({Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 300.0f, 0.0f)}, 0x01000000u);
    player->m_support = beam;
    player->supportPosition = 0.5f;
    state->animation.type = 1;
    MarkUpAttach_SetBeamAttachTarget(agent, false);
    EXPECT_EQ(player->m_attachSide, 2);
    EXPECT_NEAR(player->m_attachSideOffset, kPi, 1e-6f);
    EXPECT_NEAR(std::fabs(qel::AngleDifference(player->attachState.motionHeading, qel::Vector3ToYaw(Vector3(0, 1, 0)))),
                kPi, 1e-5f);
}

TEST_F(Attach, BoxPullUpHangsOffTheHigherCornerAndHandMatchesTwoItems) {
    // A box edge along x whose third point is below (first case) or above the second.
    MarkupItem* low = Ledge({Vector3(0.0f, -100.0f, 200.0f), Vector3(100.0f, -100.0f, 200.0f),
                             Vector3(100.0f, -200.0f, 150.0f)},
                            0x4000u);
    MarkupItem* high = Ledge({Vector3(0.0f, -100.0f, 200.0f), Vector3(100.0f, -100.0f, 200.0f),
                              Vector3(100.0f, -200.0f, 250.0f)},
                             0x4000u);
    MarkupItem* notBox = StraightLedge();
    state->animation.type = 2;
    struct Case {
        MarkupItem* item;
        // The third point decides the corner. At 150 it is below the second, so the hang stays at
        // the second point, position 1.0; at 250 it is higher and the hang moves to it. 1.9999
        // stays just inside segment 1, where 2.0 would name a segment that follows it.
        float position;
        Vector3 base;
    } cases[] = {{low, 1.0f, Vector3(100.0f, -100.0f, 200.0f)}, {high, 1.9999f, Vector3(100.0f, -200.0f, 250.0f)}};
    for (const Case& c : cases) {
        player->m_support = c.item;
        MarkUpAttach_SetBoxPullUpTarget(agent, 1, true);
        EXPECT_EQ(player->supportPosition, c.position);
        EXPECT_EQ(player->attachState.hangHeight, kMarkupBoxHangHeight);
        qel::Matrix4 frame;
        MarkupBox_Frame(c.item, frame);
        Vector3 n;
        // The outward direction is the box's first axis crossed with up and flattened to the
        // ground. It is rebuilt here from the frame, so the expected point does not depend on an
        // assumed sign.
        qel::Vector3Cross(n, Vector3(frame.m[0][0], frame.m[0][1], frame.m[0][2]), Vector3(0.0f, 0.0f, 1.0f));
        n.z = 0.0f;
        qel::Vector3SafeNormalize(n);
        // The hang point is the chosen corner moved against that direction by the hang height,
        // which here serves as a horizontal distance.
        EXPECT_NEAR(player->attachPoint.x, c.base.x - n.x * kMarkupBoxHangHeight, 1e-2f);
        EXPECT_NEAR(player->attachPoint.y, c.base.y - n.y * kMarkupBoxHangHeight, 1e-2f);
        EXPECT_NE(dynamic_cast<const PrimAirAttachAnimTarget*>(PLAYER_GetAnimTarget(player)), nullptr)
            << "one item: the air attach pose";
    }
    // Two items, the first a box: a hand-matching target on their segments.
    player->m_support = notBox;
    player->pendingSupport = low;
    player->m_jumpTarget.item = nullptr;
    MarkUpAttach_SetBoxPullUpTarget(agent, 1, false);
    const auto* match = dynamic_cast<const HandMatchingFullAnimInterpTarget*>(PLAYER_GetAnimTarget(player));
    ASSERT_NE(match, nullptr);
    // 100 is the x of the corner chosen for low in the first row above, and the direction is that
    // of its first edge, toward +x.
    EXPECT_EQ(match->record.points[1].x, 100.0f);
    EXPECT_EQ(match->record.directions[1].x, 1.0f);
    // Another request type keeps the jump's animation: no target is installed.
    const int32_t type = state->animation.type;
    state->animation.type = 1;
    // The target is removed first, so a null afterwards means that none was installed; the one
    // from the call above would otherwise still be there.
    PLAYER_SetAnimTarget(player, nullptr);
    player->m_support = notBox;
    player->pendingSupport = low;
    MarkUpAttach_SetBoxPullUpTarget(agent, 1, false);
    EXPECT_EQ(PLAYER_GetAnimTarget(player), nullptr);
    state->animation.type = type;
    // Not a box: nothing.
    PLAYER_SetAnimTarget(player, nullptr);
    player->m_support = notBox;
    // 0.25 differs from the positions set above, so its survival shows that an item that is not a
    // box changes nothing.
    player->supportPosition = 0.25f;
    MarkUpAttach_SetBoxPullUpTarget(agent, 0, true);
    EXPECT_EQ(player->supportPosition, 0.25f);
    EXPECT_EQ(PLAYER_GetAnimTarget(player), nullptr);
}

TEST_F(Attach, AttachHeightErrorMeasuresTheRaisedTargetAgainstTheInstance) {
    PlayerAttachTuning& t = Tuning();
    t.heightScale = 10;
    t.heightOffset = 50;
    player->m_jumpTarget.item = StraightLedge();
    player->m_jumpTarget.position = 0.5f;
    instance->position.z = 40.0f;
    // The ledge height 200 plus the scale's 10, less the instance's 40 and the offset of 50, gives
    // 120.
    EXPECT_NEAR(PlayerSC_AttachHeightError(player), 200.0f + 10.0f - 40.0f - 50.0f, 1e-3f);
    instance->position.z = 300.0f;
    // At height 300 the same sum is -140, so the expected 140 shows that the error comes back as a
    // distance without a sign.
    EXPECT_NEAR(PlayerSC_AttachHeightError(player), 140.0f, 1e-3f);
    player->m_jumpTarget.item = nullptr;
    // Without a target there is nothing to measure, and the error is 0.
    EXPECT_EQ(PlayerSC_AttachHeightError(player), 0.0f);
}

TEST_F(Attach, WalkOntoSlopeMatchesTheRateToTheSpeedOrWarnsOfARootThatDoesNotMove) {
    AnimProcessor* processor = instance->anim->GetProcessor(0);
    // The velocity of 6 and 8 has a length of 10. A root that moves 5 then needs a playback rate
    // of 2 to keep up with the body.
    instance->motion[kInstanceMotionVelocity] = 6.0f;
    instance->motion[kInstanceMotionVelocity + 1] = 8.0f;
    // A root that covers no distance would mean a division by zero, so the routine warns and
    // leaves the rate as it was.
    processor->extractedTranslation = Vector3(0.0f, 0.0f, 0.0f);
    processor->SetPlaybackRate(1.0f);
    const float before = processor->GetPlaybackRate();
    MarkUpAttach_SetWalkOntoSlopeTarget(agent, false);
    EXPECT_EQ(Lines("ART WARNING: Walk-onto-slope animation covers no distance!"), 1);
    EXPECT_EQ(processor->GetPlaybackRate(), before) << "the rate is left alone";
    processor->extractedTranslation = Vector3(0.0f, 5.0f, 0.0f);
    MarkUpAttach_SetWalkOntoSlopeTarget(agent, false);
    EXPECT_NEAR(processor->GetPlaybackRate(), 2.0f, 1e-5f) << "|v| 10 over a root speed of 5";
    // The count is still 1, so the second call, with a moving root, added no warning.
    EXPECT_EQ(Lines("ART WARNING"), 1);
}

TEST_F(Attach, WallPointMarkupFrameAndLandingKindsPlaceTheAlignmentTarget) {
    // Kind 13: the stored wall point at the instance's height, moved along
    // the wall direction by the object data's distance, facing the wall.
    SetDataFloat(kDataWallPointDistance, 30.0f);
    instance->position.z = 12.0f;
    // The direction is not of unit length and has a height part. The expected y of -100 + 30 = -70
    // shows that it is flattened to the ground and normalized before the distance of 30 is
    // applied.
    player->attachState.wallDirection = Vector4(0.0f, 2.0f, 5.0f, 0.0f);
    // The height of 99 must not be used: the alignment target takes the instance's own height, 12.
    player->attachState.wallPoint = Vector4(10.0f, -100.0f, 99.0f, 0.0f);
    MarkUpAttach_SetWallPointTarget(agent, false);
    EXPECT_NEAR(player->alignmentPosition.x, 10.0f, 1e-4f);
    EXPECT_NEAR(player->alignmentPosition.y, -70.0f, 1e-4f);
    EXPECT_NEAR(player->alignmentPosition.z, 12.0f, 1e-4f);
    EXPECT_NEAR(player->alignmentYaw, qel::Vector3ToYaw(Vector3(0.0f, -1.0f, 0.0f)), 1e-5f);

    // Kind 95 without a target: the instance's own place.
    instance->position = Vector3(5.0f, 6.0f, 7.0f);
    player->m_jumpTarget.item = nullptr;
    MarkUpAttach_SetMarkupFrameTarget(agent, false);
    EXPECT_EQ(player->alignmentPosition.x, 5.0f);
    EXPECT_EQ(player->alignmentYaw, instance->rotation.z);
    // With one: facing away from the side axis turns the yaw by pi.
    instance->position = Vector3();
    MarkupItem* ledge = StraightLedge();
    float yaws[2] = {};
    // The two passes differ only in the instance's yaw. At 0 the player faces against the side
    // axis and the offset is pi; at pi it faces along it and the offset is 0. The two alignment
    // yaws are then half a turn apart.
    for (int32_t k = 0; k < 2; ++k) {
        player->m_jumpTarget.item = ledge;
        player->m_jumpTarget.position = 0.5f;
        player->m_jumpTarget.point = Vector4(0.0f, -100.0f, 200.0f, 0.0f);
        instance->rotation.z = k == 0 ? 0.0f : kPi;
        MarkUpAttach_SetMarkupFrameTarget(agent, false);
        EXPECT_EQ(player->m_support, ledge);
        EXPECT_NEAR(player->alignmentPosition.z, 200.0f, 1e-4f);
        yaws[k] = player->alignmentYaw;
        // The side axis is up x the ledge (+y): facing -y at yaw 0 is against it.
        EXPECT_NEAR(player->m_attachSideOffset, k == 0 ? kPi : 0.0f, 1e-6f) << k;
    }
    EXPECT_NEAR(std::fabs(qel::AngleDifference(yaws[0], yaws[1])), kPi, 1e-4f);

    // Kind 98: the landing point off the item along its normal by property
    // 64, raised by property 65, turned by property 67's degrees.
    instance->rotation.z = 0.0f;
    player->m_jumpTarget.item = ledge;
    player->m_jumpTarget.position = 0.5f;
    // The ledge's middle is (0, -100, 200). It is moved 40 along the flattened normal and raised
    // by 10 to 210, and the yaw is turned 90 degrees from the direction that faces the wall.
    Float(64, 40.0f);
    Float(65, 10.0f);
    Float(67, 90.0f);
    MarkUpAttach_SetJumpLandingTarget(agent, false);
    Vector3 n;
    // The expected place is built from the item's own normal, so the test holds whichever side of
    // the ledge the normal points to.
    MarkupItem::GetNormal(n, ledge, 0);
    n.z = 0.0f;
    qel::Vector3SafeNormalize(n);
    EXPECT_NEAR(player->alignmentPosition.x, n.x * 40.0f, 1e-3f);
    EXPECT_NEAR(player->alignmentPosition.y, -100.0f + n.y * 40.0f, 1e-3f);
    EXPECT_NEAR(player->alignmentPosition.z, 210.0f, 1e-3f);
    EXPECT_NEAR(player->attachPoint.z, 200.0f, 1e-3f) << "the markup frame point is the unraised landing";
    EXPECT_NEAR(qel::AngleDifference(qel::Vector3ToYaw(n * -1.0f), player->alignmentYaw), kPi / 2.0f, 1e-4f);
}

// The landing with no jump target starts off the held item (the climb from a
// hang): past its line by property 64 against its normal, from rest, and the
// hang's air-attach target, which would pull the root back to the hang, goes;
// another target stays. A jump target that is the held item itself (a ladder
// caught from a fall keeps it) lands off the hold the same way. Holding
// nothing either, it does nothing.
TEST_F(Attach, TheLandingFromTheHeldItemStartsAtRestWithoutTheHangsTarget) {
    MarkupItem* ledge = StraightLedge();
    Vector3 n;
    MarkupItem::GetNormal(n, ledge, 0);
    n.z = 0.0f;
    qel::Vector3SafeNormalize(n);
    // A negative distance moves the landing against the normal, past the ledge line instead of in
    // front of it.
    Float(64, -50.0f);
    struct Case {
        bool holds, airAttach, targetIsHeld;
    } cases[] = {{true, true, false}, {true, false, false}, {false, true, false}, {true, true, true}};
    for (const Case& c : cases) {
        player->m_jumpTarget.item = c.targetIsHeld ? ledge : nullptr;
        // The jump target's position differs from the held one on purpose. On this ledge 0.9 is x
        // = 160 and 0.5 is x = 0, and the last row expects the latter, so the hold's position is
        // the one that counts even when the target is the same item.
        player->m_jumpTarget.position = 0.9f;
        player->m_support = c.holds ? ledge : nullptr;
        player->supportPosition = 0.5f;
        player->attachPoint = Vector4(0.0f, -100.0f, 200.0f, 0.0f);
        player->alignmentPosition = Vector3(7.0f, 7.0f, 7.0f, 0.0f);
        // A downward request and a downward velocity are left from a fall. Both have to be zero
        // after the landing, or they would add to its start from rest.
        player->moveRequests[0] = Player::MoveRequest{Vector4(0.0f, 0.0f, -5.0f, 0.0f), 1, 1.0f};
        INSTANCE_SetVelocity(instance, Vector3(1.0f, 2.0f, -30.0f, 0.0f));
        if (c.airAttach) {
            AttachPose pose;
            pose.point = player->attachPoint;
            PLAYER_SetAnimTarget(player, std::make_unique<PrimAirAttachAnimTarget>(pose, agent));
        } else {
            // A plain target stands for any target that is not the hang's own, and must survive
            // the call.
            PLAYER_SetAnimTarget(player, std::make_unique<qel::AnimTarget>());
        }
        MarkUpAttach_SetJumpLandingTarget(agent, false);
        const qel::AnimTarget* target = PLAYER_GetAnimTarget(player);
        // With neither a jump target nor a held item there is no line to land from, so the
        // alignment, the target and the move request all keep the values set above.
        if (!c.holds) {
            EXPECT_EQ(player->alignmentPosition.x, 7.0f);
            EXPECT_NE(target, nullptr);
            EXPECT_EQ(player->moveRequests[0].vector.z, -5.0f);
            continue;
        }
        EXPECT_NEAR(player->alignmentPosition.x, -50.0f * n.x, 1e-3f) << c.airAttach << c.targetIsHeld;
        EXPECT_NEAR(player->alignmentPosition.y, -100.0f - 50.0f * n.y, 1e-3f);
        EXPECT_NEAR(player->alignmentPosition.z, 200.0f, 1e-3f);
        EXPECT_EQ(player->m_support, ledge) << "the held item stays held until the state lets go";
        // The target is gone exactly in the rows where it was the hang's air attach target.
        EXPECT_EQ(target == nullptr, c.airAttach);
        EXPECT_EQ(player->moveRequests[0].vector.z, 0.0f);
        EXPECT_EQ(INSTANCE_GetStoredVelocity(instance).z, 0.0f);
    }
}

TEST_F(Attach, AttachingToTheJumpTargetTakesItsItemPointAndDirections) {
    // No item is set yet, so the call reports failure instead of attaching to nothing.
    EXPECT_FALSE(PLAYER_AttachToJumpTarget(player, Vector3()));
    // The points run from +x to -x, so the expected segment direction is -1 and cannot be mistaken
    // for a default +x axis.
    MarkupItem* ledge = Ledge({Vector3(100.0f, -100.0f, 200.0f), Vector3(-100.0f, -100.0f, 200.0f)});
    player->segmentDirection = Vector4(0.0f, 0.0f, 1.0f, 0.0f);   // left over from another attach
    player->m_jumpTarget.item = ledge;
    player->m_jumpTarget.position = 0.5f;
    player->m_jumpTarget.point = Vector4(0.0f, -100.0f, 200.0f, 0.0f);
    ASSERT_TRUE(PLAYER_AttachToJumpTarget(player, Vector3(0.0f, 5.0f, 0.0f), kPi / 2.0f));
    EXPECT_EQ(player->m_support, ledge);
    EXPECT_EQ(player->supportPosition, 0.5f);
    // The offset is subtracted: -100 - 5 = -105.
    EXPECT_EQ(player->attachPoint.y, -105.0f) << "a horizontal item: the point at the parameter less the offset";
    EXPECT_EQ(player->m_attachSideOffset, kPi / 2.0f);
    EXPECT_NEAR(player->segmentDirection.x, -1.0f, 1e-6f) << "start to end of the segment";
    EXPECT_EQ(player->segmentDirection.z, 0.0f);
}

// ---- The co-op agreement ----

class AttachPackets : public Attach {
protected:
    // The order matters: the fixture's markup and player must exist first, then the network
    // manager and the packet handlers, and last an owner with a list of items that the packets can
    // refer to.
    void SetUp() override {
        Attach::SetUp();
        net = CreateNetworkManager();
        SetMarkupManager(markup.manager.get());
        PLAYER_InstallAttachPackets();
        owner.position = Vector3();
        // The session is opened only while the owner is registered under id 40 and is closed again
        // straight after.
        net->SetSession(true, true, 1);
        test_net::Own(net, &owner, 40);
        net->SetSession(false, false, 0);   // each test sets the session it needs
        item0 = StraightLedge();
        item1 = StraightLedge();
        // JumpPacketB refers to an item by this id, while JumpPacketA uses the owner, the section
        // and the index in the list.
        item1->shape->markupId = 77;
        MarkupList* list = MARKUP_GetOrCreateList(&owner);
        list->Append(item0);
        // The order of these calls gives the indexes the packets use: item0 is 0 and item1 is 1.
        list->Append(item1);
        item0->owner = &owner;
        item1->owner = &owner;
    }
    void TearDown() override {
        // The links between the items and the owner are cut before the list is freed, and the
        // owner leaves the network manager before the base teardown destroys that manager.
        item0->owner = item1->owner = nullptr;
        MARKUP_FreeList(&owner);
        // The handler and the resolver are static, so they would outlive this fixture if they were
        // not cleared.
        JumpPacketA::s_receiveHandler = nullptr;
        JumpPacketA::s_sectionResolver = nullptr;
        net->RemoveInstance(&owner, false);
        Attach::TearDown();
    }
    NetworkManagerPC* net = nullptr;
    Instance owner;
    MarkupItem *item0 = nullptr, *item1 = nullptr;
};

TEST_F(AttachPackets, BadAttachDataIsDroppedWithALineAndNeverIndexesPast) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        uint16_t owner;
        uint8_t section;
        uint16_t index;
        float parameter;
        MarkupItem* expected;
    } cases[] = {
        {"the second item", 40, 255, 1, 1.5f, nullptr},
        {"unknown owner", 41, 255, 0, 0.5f, nullptr},
        {"section the owner lacks", 40, 3, 0, 0.5f, nullptr},
        {"index past the list", 40, 255, 2, 0.5f, nullptr},
        {"index far past", 40, 255, 0xFFFF, 0.5f, nullptr},
        {"not finite", 40, 255, 0, nan, nullptr},
    };
    // The first row is the only one that resolves. Its parameter of 1.5 lies past the item's
    // single segment, so at this stage a parameter is refused for not being finite, not for its
    // range.
    cases[0].expected = item1;
    for (const Case& c : cases) {
        // The counter is static and keeps growing, so each row compares with the value it started
        // from.
        const int32_t ignored = JumpPacketA::s_ignored;
        g_lines.clear();
        JumpPacketA sent(c.owner, c.section, c.index, c.parameter, 0.25f, 5);
        // The packet is rebuilt from its bytes, so the row's values go through the same path as
        // data that arrives from the network.
        auto packet = JumpPacketA::FromBytes(sent.Bytes(), JumpPacketA::kSize);
        ASSERT_NE(packet, nullptr);
        ReceivedAttach out;
        EXPECT_EQ(packet->Resolve(out), c.expected != nullptr) << c.name;
        EXPECT_EQ(out.item, c.expected) << c.name;
        // Receive resolves the packet once more. A bad packet is therefore logged twice, by
        // Resolve and by Receive, but is counted as ignored once, because Resolve alone does not
        // raise the counter.
        packet->Receive(nullptr);
        EXPECT_EQ(JumpPacketA::s_ignored, ignored + (c.expected != nullptr ? 0 : 1)) << c.name;
        EXPECT_EQ(Lines("JumpPacketA dropped"), c.expected != nullptr ? 0 : 2) << c.name;
    }
    EXPECT_EQ(JumpPacketA::FromBytes(nullptr, JumpPacketA::kSize), nullptr);
    // One byte longer than a packet, so the size that is one too large still describes memory that
    // exists.
    uint8_t bytes[JumpPacketA::kSize + 1] = {};
    EXPECT_EQ(JumpPacketA::FromBytes(bytes, JumpPacketA::kSize - 1), nullptr);
    EXPECT_EQ(JumpPacketA::FromBytes(bytes, JumpPacketA::kSize + 1), nullptr);

    struct BCase {
        uint16_t id;
        float parameter;
        MarkupItem* expected;
    } bcases[] = {{77, 0.5f, item1}, {78, 0.5f, nullptr}, {77, nan, nullptr}};
    // The id takes the place of the owner and index: 77 belongs to item1, 78 to no item, and a
    // parameter that is NaN is refused even with a known id.
    for (const BCase& c : bcases) {
        const int32_t ignored = JumpPacketB::s_ignored;
        auto packet = JumpPacketB::FromBytes(JumpPacketB(c.id, c.parameter, 0.0f, 2).Bytes(), JumpPacketB::kSize);
        ASSERT_NE(packet, nullptr);
        ReceivedAttach out;
        EXPECT_EQ(packet->Resolve(out), c.expected != nullptr) << c.id;
        packet->Receive(nullptr);
        EXPECT_EQ(JumpPacketB::s_ignored, ignored + (c.expected != nullptr ? 0 : 1)) << c.id;
    }
    EXPECT_EQ(JumpPacketB::FromBytes(bytes, JumpPacketB::kSize + 1), nullptr);
}

TEST_F(AttachPackets, ReceivedDataOverridesTheLocalChoiceOnThePartnersReplica) {
    PlayerRemoteController remote;
    // The packet does not name a player. The data ends up on the player that is controlled from
    // the other side, which this flag marks.
    remote.flags = InstanceNetworkController::kStateRemoteControlled;
    instance->netController = &remote;
    JumpPacketA(40, 255, 1, 0.5f, 0.0f, 6).Receive(nullptr);
    ASSERT_EQ(remote.receivedAttach.item, item1) << "kept for the partner's player";
    // The local candidate faces the heading and would be chosen if nothing had been received. Its
    // item and its parameter of 0.25 both differ from the received ones, so a mix of the two would
    // show.
    Candidate(0, item0, 0.25f, Vector3(0.0f, -1.0f, 0.0f));
    Bool(kSCPropertyAttachChoose, true);
    Run();
    EXPECT_EQ(player->m_jumpTarget.item, item1);
    EXPECT_EQ(player->m_jumpTarget.position, 0.5f);
    EXPECT_EQ(player->m_jumpTarget.mode, 6.0f);
    EXPECT_EQ(player->attachState.receivedMode, 6.0f);
    EXPECT_NEAR(player->m_jumpTarget.point.x, 0.0f, 1e-3f) << "the attach point at the received position";
    // Clearing the fields ensures that the same packet is applied once and does not override a
    // later choice.
    EXPECT_EQ(remote.receivedAttach.item, nullptr) << "the received fields are cleared";
}

TEST_F(AttachPackets, LocallyDrivenPlayerSendsItsAttachMarkupByOwnerOrByMarkupId) {
    InstanceNetworkController local;
    local.flags = InstanceNetworkController::kStateLocallyControlled;
    instance->localController = &local;
    net->SetSession(true, true, 1);
    player->m_jumpTarget.item = item1;
    player->m_jumpTarget.position = 1.25f;
    player->m_jumpTarget.mode = 2.0f;
    Run();
    // Taking the packets empties the list, so each later count covers its own run.
    auto sent = net->TakeSentPackets();
    ASSERT_EQ(sent.size(), 1u);
    const auto* a = dynamic_cast<const JumpPacketA*>(sent[0].get());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->OwnerId(), 40);
    EXPECT_EQ(a->Section(), JumpPacketA::kNoSection);
    EXPECT_EQ(a->ItemIndex(), 1);
    // The parameter is sent as it is in the jump target, without being limited to the item's
    // segments.
    EXPECT_EQ(a->Parameter(), 1.25f);
    EXPECT_EQ(a->Mode(), 2);

    // An item without an owner goes by its markup id; one whose owner and
    // owner's parent lack controllers is not sent.
    item1->owner = nullptr;
    Run();
    sent = net->TakeSentPackets();
    ASSERT_EQ(sent.size(), 1u);
    const auto* b = dynamic_cast<const JumpPacketB*>(sent[0].get());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->MarkupId(), 77);
    item1->owner = &owner;
    // The item has its owner back, but the owner is no longer registered, so it has no id a packet
    // could carry. The markup id is not used instead: nothing is sent.
    net->RemoveInstance(&owner, false);
    Run();
    EXPECT_EQ(net->TakeSentPackets().size(), 0u);
}

}  // namespace

// The installed target plays the state's own animation and the air attach's
// blends run; a program state leaves the tracks to its program.
TEST_F(Attach, InstalledTargetsCarryTheStatesAnimationAndTheAirAttachBlends) {
    MarkupItem* ledge = StraightLedge();
    // Request type 0 with a real animation id gives one track; type 2 or the no-animation id gives
    // none. The approach blend runs in all four rows, the turn blend only when an item is held.
    struct Case {
        uint16_t type, id;
        MarkupItem* support;
        int32_t tracks;
        uint8_t approach, turn;
    } const cases[] = {
        {0, 3, ledge, 1, 1, 1},
        {0, 3, nullptr, 1, 1, 0},
        {2, 3, ledge, 0, 1, 1},
        {0, kSCStateNoAnimation, ledge, 0, 1, 1},
    };
    for (const Case& c : cases) {
        player->m_support = c.support;
        player->supportPosition = 0.5f;
        state->animation.type = c.type;
        state->animation.id = c.id;
        MarkUpAttach_DeliverPose(agent, AttachPose{});
        const qel::AnimTarget* target = PLAYER_GetAnimTarget(player);
        ASSERT_NE(dynamic_cast<const PrimAirAttachAnimTarget*>(target), nullptr) << c.type;
        const AnimRequestList* list = AnimTarget_CurrentList(target);
        // A target without a list counts as having no tracks, so both forms of empty pass.
        EXPECT_EQ(list != nullptr ? list->count : 0, c.tracks) << c.type << " " << c.id;
        if (list != nullptr && list->count > 0) {
            EXPECT_EQ(list->tracks[0].animation, static_cast<int16_t>(c.id));
            EXPECT_EQ(list->tracks[0].table, PLAYER_GetAnimTable(player));
            // The object has no animation 3: the track plays nothing.
            EXPECT_EQ(AnimTrack_GetAnimation(list->tracks[0]), nullptr);
        }
        EXPECT_EQ(player->attachState.blendActive[0], c.approach);
        EXPECT_EQ(player->attachState.blendActive[1], c.turn);
    }
    // Any other target clears the blends; a failed allocation installs none.
    state->animation.type = 0;
    state->animation.id = 3;
    // A target that is not an air attach clears both blends left running by the last row, but it
    // still gets the state's animation list.
    MarkUpAttach_InstallTarget(agent, std::make_unique<qel::AnimTarget>());
    EXPECT_EQ(player->attachState.blendActive[0], 0);
    EXPECT_EQ(player->attachState.blendActive[1], 0);
    ASSERT_NE(AnimTarget_CurrentList(PLAYER_GetAnimTarget(player)), nullptr);
    // A null target is what a failed allocation hands over. It has to remove the installed target
    // instead of leaving the old one to play on.
    MarkUpAttach_InstallTarget(agent, nullptr);
    EXPECT_EQ(PLAYER_GetAnimTarget(player), nullptr);
}
