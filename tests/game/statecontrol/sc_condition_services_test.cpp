// The services the player's conditions share: the snap to a markup end or
// bend, the markup conditions on it, the direction along the current
// segment, ladder rungs and the probes.
#include "game/statecontrol/sc_condition_services.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "../../instance/markup_test_support.h"
#include "anim/animation_section.h"
#include "anim/limb_ik.h"
#include "anim/limb_lock_controller.h"
#include "camera/camera_manager.h"
#include "camera/camera_view.h"
#include "core/math/scalar.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "data/res/resolve_section.h"
#include "data/objects/object_tracker.h"
#include "game/player/inventory.h"
#include "game/player/markup_attach_state.h"
#include "game/traversal/markup_geometry.h"
#include "game/player/move_stick_filter.h"
#include "game/player/player_conditions_fixture.h"
#include "game/player/player_targeting.h"
#include "game/statecontrol/sc_properties.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"
#include "instance/record/player_tuning.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"
#include "support/collision_mesh_fixture.h"
#include "game/player/player_accessors.h"
#include "game/traversal/markup_services.h"

namespace {

using qel::Vector3;

// Shared setup for the tests below. The markup tuning is one record that the services read through
// PLAYER_GetMarkupTuning, so SetUp copies it before changing the reaches and TearDown writes the
// copy back. The markup items live in the fixture's own manager and stay usable until the test
// object goes.
class ConditionServices : public PlayerConditions {
protected:
    void SetUp() override {
        PlayerConditions::SetUp();
        // The copy has to come before the writes below, since they go through the pointer into the
        // shared record itself.
        m_savedTuning = *PLAYER_GetMarkupTuning(nullptr, nullptr);
        PlayerMarkupTuning* t = PLAYER_GetMarkupTuning(nullptr, nullptr);
        // Reaches are distances, while positions count segments: on a segment 100 long a reach of
        // 10 covers 0.1 of position, and the outer bend's 20 covers 0.2.
        t->startReach = 10;
        t->endReach = 10;
        t->innerBendReach = 10;
        t->outerBendReach = 20;
        agent->owner = &owner;
    }
    void TearDown() override {
        *PLAYER_GetMarkupTuning(nullptr, nullptr) = m_savedTuning;
        // These pointers lead to items of m_manager, which is destroyed with the fixture, so they
        // are dropped while the player is still there. The base's TearDown runs last because
        // player and agent come from it.
        player->m_support = nullptr;
        player->m_jumpTarget.item = nullptr;
        player->m_markupMode = 0;
        agent->owner = nullptr;
        PlayerConditions::TearDown();
    }
    // Builds an item from points and returns it. Tests call this several times and go on using
    // earlier items, so they rely on the used list starting with the item just added.
    MarkupItem* Item(std::initializer_list<Vector3> points, uint32_t flags = 0) {
        MarkupRecord* record = m_records.One(0, points);
        m_manager->AddMarkupRecords(record, 1, 0xFFFFFFFFu, nullptr);
        MarkupItem* item = m_manager->FirstUsed();
        // Added to the flags rather than assigned, so whatever the manager set on the item stays.
        item->flags |= flags;
        return item;
    }
    // The instance the agent is pointed at during a test; tests place and turn it to move the
    // player.
    Instance owner;

private:
    PlayerMarkupTuning m_savedTuning{};
    MarkupRecords m_records;
    std::unique_ptr<VQMarkupManager> m_manager = std::make_unique<VQMarkupManager>();
};

// An open polyline: 100 along +x, a quarter turn to +y for 100, then 20
// degrees further round for 100. Reaches: ends 10, inner bend 10, outer 20.
TEST_F(ConditionServices, SnapsToOpenEndsAndBendsWithinReach) {
    // p3 is p2 plus 100 at 70 degrees from +x, (34.2020, 93.9693), so the bend at p2 is 20
    // degrees.
    const Vector3 p0(0, 0, 0), p1(100, 0, 0), p2(100, 100, 0), p3(134.2020f, 193.9693f, 0);
    MarkupItem* item = Item({p0, p1, p2, p3});
    // A position is the segment's index plus the fraction along it: 2.95 is 5 short of the end of
    // the third segment. Without a snap newPosition repeats position, and point is not looked at.
    struct Case {
        const char* what;
        float position;
        int32_t kind;
        bool snaps;
        float newPosition;
        Vector3 point;
    } cases[] = {
        {"near the open start", 0.05f, 137, true, 0.0f, p0},
        {"the start beyond reach", 0.2f, 137, false, 0.2f, {}},
        {"the start only for kind 137", 0.05f, 141, false, 0.05f, {}},
        {"near the open end: off it", 2.95f, 137, true, -1.0f, p3},
        {"the end beyond reach", 2.85f, 137, false, 2.85f, {}},
        {"before the quarter turn", 0.9f, 136, true, 1.0f, p1},
        {"before the quarter turn, either way", 0.9f, 141, true, 1.0f, p1},
        {"the quarter turn is not the other way", 0.9f, 135, false, 0.9f, {}},
        {"after the quarter turn: the same way round", 1.1f, 136, true, 1.0f, p1},
        {"after it, beyond the outer reach", 1.25f, 136, false, 1.25f, {}},
        {"a 20 degree bend is walked round", 1.95f, 141, false, 1.95f, {}},
        {"outside the item", 3.5f, 137, false, 3.5f, {}},
        {"a negative position", -0.5f, 137, false, -0.5f, {}},
    };
    for (const Case& c : cases) {
        // The snap writes the new position in place, so it works on a copy of the row's value.
        float p = c.position;
        Vector3 out(-1, -1, -1);
        // Traced for two rows: 0.9 is 10 before p1, inside the outer reach of 20, and becomes 1.0;
        // 1.25 is 25 past p1 and stays. The open end has no position of its own to snap to, so
        // 2.95 becomes -1.
        EXPECT_EQ(MarkupSnapToEndOrBend(&owner, item, &p, c.kind, &out), c.snaps) << c.what;
        EXPECT_FLOAT_EQ(p, c.newPosition) << c.what;
        if (c.snaps) {
            EXPECT_NEAR(out.x, c.point.x, 1e-3f) << c.what;
            EXPECT_NEAR(out.y, c.point.y, 1e-3f) << c.what;
        }
    }
}

TEST_F(ConditionServices, AClosedItemHasBendsWhereAnOpenOneHasEnds) {
    // The last point repeats the first, which makes four segments and positions from 0 to 4. With
    // the closed flag the seam at the first point counts as a corner and not as an end.
    MarkupItem* square = Item({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}, {0, 0, 0}}, kMarkupFlagClosed);
    float p = 0.05f;
    Vector3 out;
    EXPECT_FALSE(MarkupSnapToEndOrBend(&owner, square, &p, 137, &out)) << "no open start";
    EXPECT_TRUE(MarkupSnapToEndOrBend(&owner, square, &p, 136, &out)) << "the corner at the first point";
    EXPECT_FLOAT_EQ(p, 0.0f);
    EXPECT_NEAR(out.x, 0.0f, 1e-4f);
    // 5 before the closing point. The snap reports the corner as 0 and not as 4, so the seam has
    // one position whichever side it is reached from.
    p = 3.95f;
    EXPECT_TRUE(MarkupSnapToEndOrBend(&owner, square, &p, 136, &out)) << "the same corner from the last segment";
    EXPECT_FLOAT_EQ(p, 0.0f);
    EXPECT_NEAR(out.y, 0.0f, 1e-4f);
}

TEST_F(ConditionServices, ASegmentOfNoLengthNeverSnaps) {
    // Segment 0 has no length, segment 1 runs 100 along +x and segment 2 goes 50 straight up.
    MarkupItem* item = Item({{0, 0, 0}, {0, 0, 0}, {100, 0, 0}, {100, 0, 50}});
    // The first three positions lie on the segment of no length, 1.05 and 1.95 near the two ends
    // of the long one, and 2.05 on the vertical one.
    for (float position : {0.05f, 0.5f, 0.95f, 1.05f, 1.95f, 2.05f}) {
        float p = position;
        Vector3 out;
        for (int32_t kind : {135, 136, 137, 141}) {
            // An earlier kind may have moved p, so each kind starts from the listed position.
            p = position;
            const bool snapped = MarkupSnapToEndOrBend(&owner, item, &p, kind, &out);
            // A refusal is asked for on the segment of no length alone. Elsewhere a snap may
            // happen, and the check is that the position stays a finite number.
            if (position < 1.0f) {
                EXPECT_FALSE(snapped) << position << " kind " << kind;
            }
            // A distance divided by a length of zero would show up here as an infinity or a NaN.
            EXPECT_TRUE(std::isfinite(p)) << position;
        }
    }
    // 5 before the foot of the vertical segment. Kind 141 accepts a bend either way round, yet a
    // segment that goes straight up has no level heading to measure a turn by.
    float p = 1.95f;
    Vector3 out;
    EXPECT_FALSE(MarkupSnapToEndOrBend(&owner, item, &p, 141, &out)) << "a vertical segment makes no bend";
}

TEST_F(ConditionServices, TheMarkupConditionReadsModePhaseAndTheSnap) {
    // The fields start with the source, the condition's id and the comparison. Test takes no
    // source, so this item goes to the link's function directly; with source 661 the mode is
    // compared with the 5 held in the item.
    const SCCondition modeIs{661, 166, 5, 0, 0};
    player->m_markupMode = 5;
    EXPECT_TRUE(agent->links[166].condition(agent, &agent->links[166].scratch, &modeIs));
    player->m_markupMode = 2;
    EXPECT_FALSE(agent->links[166].condition(agent, &agent->links[166].scratch, &modeIs));
    // The mode is still 2 here, which comparison 138 accepts and 139 does not.
    EXPECT_TRUE(Test(166, 138));
    EXPECT_FALSE(Test(166, 139));
    // Comparisons 128 and 125 read the phase instead of the mode: a phase of 3 passes the first
    // and fails the second.
    agent->motion.markupPhase = 3;
    EXPECT_TRUE(Test(166, 128));
    EXPECT_FALSE(Test(166, 125));
    EXPECT_FALSE(Test(166, 137)) << "no markup item";
    // Having no item is an ordinary false, so the negate bit turns it into true.
    EXPECT_TRUE(Test(166, 137, kSCConditionNegate));
    MarkupItem* item = Item({{0, 0, 0}, {100, 0, 0}});
    player->m_support = item;
    // 5 short of the open end of an item 100 long, inside the end reach of 10.
    player->supportPosition = 0.95f;
    EXPECT_TRUE(Test(166, 137));
    EXPECT_FLOAT_EQ(player->supportPosition, 0.95f) << "the snap runs on a copy";
    EXPECT_FALSE(Test(166, 200));
    EXPECT_FALSE(Test(183, 0)) << "unit markup does not move";
    // Not attached: the jump target's place along its item stands in (its
    // segment index is no place: -1 while unset).
    player->m_support = nullptr;
    // The index is left at -1 on purpose: the test passes only if the place comes from position,
    // here again 5 short of the end.
    player->m_jumpTarget.item = item;
    player->m_jumpTarget.index = -1;
    player->m_jumpTarget.position = 0.95f;
    EXPECT_TRUE(Test(166, 137));
    EXPECT_FLOAT_EQ(player->m_jumpTarget.position, 0.95f);
    player->m_jumpTarget.item = nullptr;
}

TEST_F(ConditionServices, SegmentDirectionCodesLadderRungsAndProbes) {
    player->m_support = Item({{0, 0, 0}, {100, 0, 0}});   // along +x: heading 90 degrees
    player->supportPosition = 0.5f;
    // Rotations are in radians, the table is in degrees.
    constexpr float kDeg = 3.14159265f / 180.0f;
    // The code compares the facing with the segment's heading of 90: 1 is along it, 2 against it,
    // and 3 and 4 are the two ways across. A facing of 80, 10 degrees off, still counts as along.
    struct Case {
        float facingDeg;
        int32_t code;
    } cases[] = {{90, 1}, {-90, 2}, {80, 1}, {0, 3}, {180, 4}};
    for (const Case& c : cases) {
        owner.rotation.z = c.facingDeg * kDeg;
        EXPECT_EQ(MarkupSegmentDirectionCode(agent), c.code) << c.facingDeg;
    }
    // Position 1.0 taken as a plain segment index would name a second segment, which this
    // two-point item does not have. The answer has to come from the segment that ends there.
    player->supportPosition = 1.0f;   // on the far end: still the segment
    owner.rotation.z = 90 * kDeg;
    EXPECT_EQ(MarkupSegmentDirectionCode(agent), 1);
    // Code 0 is kept apart from the four directions and means that there is no item to compare
    // with.
    player->m_support = nullptr;
    EXPECT_EQ(MarkupSegmentDirectionCode(agent), 0);

    // Rungs 20 apart from a ladder top at 200: the player at 100 with a base
    // height of 0 stands at rung 5.
    auto* data = const_cast<PlayerObjectData*>(agent->objectData);
    // The first point is the ladder's top. The flag is what makes the item count as a ladder, as
    // the check that removes it shows.
    MarkupItem* ladder = Item({{0, 0, 200}, {0, 0, 0}}, kMarkupFlagNoNeighbours);
    owner.position = Vector3(0, 0, 100);
    data->rungSpacing = 20.0f;
    // The player is 200 - 100 = 100 below the top, and 100 / 20 gives rung 5.
    EXPECT_EQ(LadderRungAtPlayer(agent, ladder), 5);
    EXPECT_EQ(LadderRungAtPlayer(agent, player->m_support), 0) << "no item";
    // The spacing is a divisor, so zero has to be answered with rung 0 before any division.
    data->rungSpacing = 0.0f;
    EXPECT_EQ(LadderRungAtPlayer(agent, ladder), 0) << "no rung spacing";
    ladder->flags &= ~kMarkupFlagNoNeighbours;
    // The spacing is put back first, so that the missing flag is the one reason left for a 0.
    data->rungSpacing = 20.0f;
    EXPECT_EQ(LadderRungAtPlayer(agent, ladder), 0) << "not a ladder";
    // This data belongs to the agent and is written through a const_cast, so the test puts the
    // field back to 0 itself.
    data->rungSpacing = 0.0f;

    // The item's higher end less 101.136 below the player.
    Instance body;
    // The probe is given the player and not the agent, so its height comes from m_instance; a body
    // of the test's own stands in until the pointer is put back.
    Instance* saved = player->m_instance;
    player->m_instance = &body;
    body.position.z = 100.0f;
    // With the player at 100, a higher end at 200 gives 98.864, which is below and passes; 202
    // gives 100.864, which is above and fails.
    EXPECT_TRUE(MarkupTypeProbe(player, Item({{0, 0, 0}, {0, 0, 200}})));
    EXPECT_FALSE(MarkupTypeProbe(player, Item({{0, 0, 0}, {0, 0, 202}})));
    player->m_instance = saved;

    // The clearance ray, 50 down from the owner at 100, fails only on a level
    // face or on the box of an owned primitive.
    data->clearanceProbeLength = 50.0f;
    MultibodySystemImpl& world = GetMultibodySystem();
    // Nothing may be left in the world from elsewhere, because the first probe expects an empty
    // ray to be clear.
    world.Reset();
    testsupport::TestMesh floor;
    // A level face at 80, which is 20 below the owner and so within the 50 of the ray.
    floor.AddQuad(-100.0f, -100.0f, 100.0f, 100.0f, 80.0f);
    floor.BuildTree(2);
    // SetMeshGroup takes an array of mesh pointers; the address of this one pointer serves as an
    // array of one. Both the pointer and floor outlive the loop that uses them.
    const CollisionMesh* mesh = &floor.Finish();
    // Attached as user data, this record is what makes a primitive count as owned.
    GeometryOwner record;
    record.owner = &owner;
    enum What { kNothing, kFloor, kOwnedBox, kOwnedSphere, kBareBox };
    // The sphere is owned but no box, and the bare box is a box but not owned. Both leave the way
    // clear, which shows that the two properties are needed together.
    const struct {
        What what;
        bool clear;
    } probes[] = {{kNothing, true}, {kFloor, false}, {kOwnedBox, false}, {kOwnedSphere, true}, {kBareBox, true}};
    for (const auto& c : probes) {
        Geometry* g = nullptr;
        if (c.what == kFloor) world.SetMeshGroup(0, &mesh, 1);
        if (c.what == kOwnedBox || c.what == kBareBox) {
            g = world.CreateGeometry();
            g->InitBox(Vector3(10, 10, 10), Vector3(0, 0, 80));
        } else if (c.what == kOwnedSphere) {
            g = world.CreateGeometry();
            // At the same height as the box, so the ray does meet it; the clear result comes from
            // the shape and not from a miss.
            g->InitSphere(5.0f, Vector3(0, 0, 80));
        }
        if (g != nullptr && c.what != kBareBox) g->SetUserData(&record);
        EXPECT_EQ(ClearanceAbove(&owner, agent), c.clear) << c.what;
        // Both kinds of obstacle are removed after each probe, so no row sees the one before it.
        if (g != nullptr) world.DestroyGeometry(g);
        world.ClearMeshGroup(0);
    }
    data->clearanceProbeLength = 0.0f;
    world.Reset();
}

// One row of two steps: key 7, then key 0 under animation 12 between 1 and 10
// seconds in the state, fired by action 56 with the stick forward. The list
// also names an action past the map and a negative one.
TEST_F(ConditionServices, MoveSequencesMatchTheHistoryTheWindowTheActionAndTheStick) {
    // Properties 134 to 137 get 45, 135, -135 and -45, bounds that cut the circle into four
    // quarters.
    SCProperty bounds[4];
    const float values[] = {45.0f, 135.0f, -135.0f, -45.0f};
    for (int16_t i = 0; i < 4; ++i) SetFloat(bounds[i], static_cast<int16_t>(134 + i), values[i]);
    datagen::PlayerDataSpec spec;
    datagen::MoveStepSpec first;
    first.key = 7;
    datagen::MoveStepSpec last;
    last.animationId = 12;
    // 300 and -1 cannot be looked up. They stand before 56, so the match succeeds only if they are
    // passed over without ending the search.
    last.actions = {300, -1, 56};
    last.windowStart = 1.0f;
    last.windowEnd = 10.0f;
    last.directionCase = 26;
    // Two rows with the same steps. The leading 0 leaves the first one disabled, so a match has to
    // come from the second, enabled one.
    spec.moveRows = {datagen::MoveRowSpec{0, {first, last}}, datagen::MoveRowSpec{1, {first, last}}};
    SCTestData data(spec);
    const PlayerObjectData* saved = agent->objectData;
    // data is local to this test, so the agent's own pointer is put back before the test ends.
    agent->objectData = data.Data();
    SCState state{};
    state.animation.id = 12;
    MoveSequenceHistory history;
    // Only the first key is filled in, since the row's last step has key 0. The count of 2 equals
    // the number of steps in the row, and both a smaller and a larger count fail below.
    history.keys[0] = 7;
    history.count = 2;
    MoveStickFilter& stick = player->m_stateControl->moveStick;
    // Everything is captured by reference, so each change a case makes is seen by the next call.
    const auto match = [&] { return MoveSequenceMatch(&history, agent, &state); };

    // Forward on the stick is negative y; the case that points it back uses +1.
    stick.SetStick(0.0f, -1.0f);
    // Well inside the window from 1 to 10, so the time does not decide the result until a case
    // changes it.
    agent->timeInState = 5.0f;
    Action(56).state = kActionPressed | kActionDown;
    EXPECT_TRUE(match()) << "the enabled second row";
    Action(56).state = kActionTapped;
    EXPECT_TRUE(match()) << "a tap counts";
    // Each case breaks one requirement with spoil and puts it right with mend. A mend that left
    // something changed would make the cases after it fail for the wrong reason. The window leaves
    // out its start: exactly 1.0 is refused, and 10.5 is past the end.
    struct Case {
        const char* what;
        std::function<void()> spoil, mend;
    } cases[] = {
        {"the action is only held", [&] { Action(56).state = kActionDown; },
         [&] { Action(56).state = kActionPressed; }},
        {"the stick points back", [&] { stick.SetStick(0.0f, 1.0f); }, [&] { stick.SetStick(0.0f, -1.0f); }},
        {"at the window's start", [&] { agent->timeInState = 1.0f; }, [&] { agent->timeInState = 5.0f; }},
        {"past the window", [&] { agent->timeInState = 10.5f; }, [&] { agent->timeInState = 5.0f; }},
        {"another state animation", [&] { state.animation.id = 13; }, [&] { state.animation.id = 12; }},
        {"another first move", [&] { history.keys[0] = 8; }, [&] { history.keys[0] = 7; }},
        {"no moves yet", [&] { history.count = 0; }, [&] { history.count = 2; }},
        {"more moves than the row has", [&] { history.count = 3; }, [&] { history.count = 2; }},
        {"input disabled", [&] { player->m_flags = 0x10; }, [&] { player->m_flags = 0; }},
    };
    for (const Case& c : cases) {
        c.spoil();
        EXPECT_FALSE(match()) << c.what;
        c.mend();
        // The match has to come back after each repair, which shows that the failure came from the
        // one thing changed and that matching keeps no trace of it.
        EXPECT_TRUE(match()) << "after " << c.what;
    }
    // Condition 96 reads the motion block's history in the current state.
    agent->motion.comboHistory = history;
    // This time the state is the agent's current one and not the local state with animation 12.
    // The failed match is an ordinary false, so negate makes it true.
    EXPECT_FALSE(Test(96, 0)) << "the current state runs another animation";
    EXPECT_TRUE(Test(96, 0, kSCConditionNegate));
    agent->objectData = saved;
}

TEST(ConditionServiceSetters, SelectionBitsFlagTwoHundredAndTheTurnIntoLocalAxes) {
    // Types 1 to 7 pick one bit of the first word, from 0x40 down to 0x01, and 8 sets all seven.
    // Types 9 to 16 do the same in the second word, and 17 fills the third.
    struct Case {
        int32_t type;
        uint32_t words[3];
    } cases[] = {
        {1, {0x40, 0, 0}}, {7, {0x01, 0, 0}}, {8, {0x7F, 0, 0}},  {9, {0, 0x40, 0}},
        {15, {0, 0x01, 0}}, {16, {0, 0x7F, 0}}, {17, {0, 0, 0x7F}},
    };
    for (const Case& c : cases) {
        uint32_t words[3] = {};
        SetSelectionBits(words, c.type);
        for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(words[i], c.words[i]) << c.type << " word " << i;
    }
    // Type 3 is 0x40 moved right by two, 0x10. Added to the 0x40 already there it gives 0x50.
    uint32_t words[3] = {0x40, 0x2, 0x7F};
    SetSelectionBits(words, 3);
    EXPECT_EQ(words[0], 0x50u) << "bits add up";
    // 0, -1 and 18, the first value past the last type, select nothing and empty all three words,
    // so these calls do not leave the old selection standing.
    for (int32_t clearing : {0, 18, -1}) {
        uint32_t w[3] = {1, 2, 3};
        SetSelectionBits(w, clearing);
        EXPECT_EQ(w[0] | w[1] | w[2], 0u) << clearing;
    }
    // Bit 0x1 is a bystander: setting and clearing 0x200 must leave it alone.
    uint32_t flags = 0x1;
    SetFlag200(&flags, true);
    EXPECT_EQ(flags, 0x201u);
    SetFlag200(&flags, false);
    EXPECT_EQ(flags, 0x1u);
    // A null pointer is accepted and ignored.
    SetFlag200(nullptr, true);

    Instance owner;
    owner.rotation.z = 3.14159265f / 2.0f;   // facing +x
    Agent agent(&owner, nullptr);
    Vector3 v(1.0f, 0.0f, 2.0f);
    RotateVectorToLocal(&agent, v);
    // The square leaves open which way local y points along the facing. What is fixed is that the
    // whole level part lands on that axis and that the height of 2 passes through unchanged.
    EXPECT_NEAR(v.y * v.y, 1.0f, 1e-5f) << "the facing axis is local y";
    EXPECT_NEAR(v.x, 0.0f, 1e-5f);
    EXPECT_NEAR(v.z, 2.0f, 1e-5f);
}

TEST_F(ConditionServices, FootSupportAndThePoseWord) {
    // Comparison 15 asks for support 1, 16 for support 2 and 19 for none. Each support value makes
    // exactly one of them true.
    struct Case {
        int32_t support;
        bool one, two, none;
    } cases[] = {{0, false, false, true}, {1, true, false, false}, {2, false, true, false}};
    for (const Case& c : cases) {
        player->footSupport = c.support;
        EXPECT_EQ(Test(52, 15), c.one) << c.support;
        EXPECT_EQ(Test(52, 16), c.two) << c.support;
        EXPECT_EQ(Test(52, 19), c.none) << c.support;
        EXPECT_EQ(Test(52, 19, kSCConditionNegate), !c.none) << c.support;
    }
    EXPECT_FALSE(Test(52, 17)) << "an unhandled case";
    EXPECT_FALSE(Test(52, 17, kSCConditionNegate)) << "is false whatever the negate bit";
    player->footSupport = 0;

    player->poseWord = 4;
    // Source 470 compares poseWord with the number in the item. The three items differ from one
    // another in that number or in the source, so each refusal has a single cause.
    const SCCondition pose{470, 83, 4, 0, 0};
    const SCCondition otherPose{470, 83, 5, 0, 0};
    const SCCondition literal{20, 83, 4, 0, 0};
    const auto test = [&](const SCCondition& item) {
        // Links may keep results for an evaluation stamp, so each call gets a new one and cannot
        // be answered from the call before.
        ++agent->stamp;
        return agent->links[83].condition(agent, &agent->links[83].scratch, &item);
    };
    EXPECT_TRUE(test(pose));
    EXPECT_FALSE(test(otherPose));
    EXPECT_FALSE(test(literal)) << "only an item of source 470";
    player->poseWord = 0;
}

TEST(LimbLockSets, ReachedAndUnsupportedLimbsLeaveTheEngagedSet) {
    // The fields are engaged, reached, without a surface, and the lock's state.
    const LimbLockFacts none{};
    const LimbLockFacts engaged{true, false, false, kLimbActive};
    const LimbLockFacts engagedReached{true, true, false, kLimbActive};
    const LimbLockFacts engagedBare{true, false, true, kLimbActive};
    const LimbLockFacts bareReleasing{true, false, true, kLimbReleasing};
    const LimbLockFacts reachedBare{false, true, true, kLimbOff};
    // The place of a fact gives the limb's bit: 1, 2, 4 or 8. In the last row limb 1 is both
    // reached and unsupported, 0x010 + 0x100, and limbs 2 and 8 are engaged, 0x00A, which makes
    // 0x11A. A limb that is reached or unsupported is taken out of the engaged bits.
    struct Case {
        const char* name;
        LimbLockFacts facts[4];
        int32_t sets;   // engaged | reached << 4 | unsupported << 8
    } cases[] = {
        {"no limb locked", {none, none, none, none}, 0x000},
        {"an engaged limb", {none, engaged, none, none}, 0x002},
        {"engaged and reached: only the reached set", {engagedReached, none, none, none}, 0x010},
        {"engaged without a surface: only the unsupported set", {none, none, engagedBare, none}, 0x400},
        {"no surface while releasing is not unsupported", {none, none, none, bareReleasing}, 0x008},
        {"reached and unsupported at once", {reachedBare, engaged, none, engaged}, 0x11A},
    };
    for (const Case& c : cases) EXPECT_EQ(PlayerSC_LimbLockSets(c.facts), c.sets) << c.name;
}

// Limb 1 locked at a point its callback gives, limb 4 locked where the
// callback finds nothing (no surface); the slots of limbs 2 and 8 are empty.
TEST_F(ConditionServices, FootLockConditionsReadTheCachedControllers) {
    LimbLockDefinition definitions[2] = {};
    for (int i = 0; i < 2; ++i) {
        definitions[i].limb = i;
        definitions[i].flags = kLimbLockEnabled | kLimbLockAutoActivate;
    }
    // Each controller keeps the address of its definition's data or is built from it, so the
    // definitions are declared first and outlive both.
    qel::GenericLimbLockController held(&owner, &definitions[0]);
    qel::GenericLimbLockController bare(&owner, &definitions[1]);
    held.SetTargetCallback([](void*) { return Vector3(1.0f, 2.0f, 3.0f); }, nullptr);
    // The default point this callback returns is what the controller takes as having no surface,
    // as the assertion after the lock confirms.
    bare.SetTargetCallback([](void*) { return Vector3(); }, nullptr);

    // With no controllers at all even "none" is false, and negate does not change that. This is
    // different from controllers being there with an empty set.
    for (int16_t id = 53; id <= 56; ++id) {
        EXPECT_FALSE(Test(id, 19)) << id << ": no controllers, not even an empty set";
        EXPECT_FALSE(Test(id, 15, kSCConditionNegate)) << id;
    }

    held.Lock();
    bare.Lock();
    // The table below means nothing unless one lock is engaged and the other is without a surface,
    // so the test stops here if either is not so.
    ASSERT_TRUE(held.IsEngaged());
    ASSERT_TRUE(bare.HasNoSurface());
    // The slot's index gives the limb's bit: slot 0 is limb 1 and slot 2 is limb 4.
    player->m_limbLockSlots[0] = &held;
    player->m_limbLockSlots[2] = &bare;
    // Comparisons 15 to 18 ask for limbs 1, 2, 4 and 8, and 19 asks for an empty set. Here 53 sees
    // limb 1, 54 and 56 see limb 4, and 55 sees no limb.
    struct Case {
        int16_t id, comparison;
        uint8_t flags;
        bool result;
    } cases[] = {
        {53, 15, 0, true},  {53, 17, 0, false}, {53, 19, 0, false}, {53, 15, kSCConditionNegate, false},
        {54, 15, 0, false}, {54, 17, 0, true},  {55, 17, 0, false}, {55, 19, 0, true},
        {56, 17, 0, true},  {56, 15, 0, false}, {56, 19, kSCConditionNegate, true},
        // Limbs 2 and 8 have no controller: in no set.
        {53, 16, 0, false}, {54, 16, 0, false}, {56, 18, 0, false}, {53, 18, kSCConditionNegate, true},
        // Cases outside 15-19 are false whatever the negate bit.
        {53, 20, 0, false}, {53, 14, kSCConditionNegate, false}, {56, 0, kSCConditionNegate, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Test(c.id, c.comparison, c.flags), c.result) << c.id << "/" << c.comparison << "/" << int{c.flags};

    // The sets are kept for the evaluation stamp.
    const SCCondition item{0, 53, 15, 0, 0};
    // The stamp is raised once by hand and the link called directly, because Test moves to a new
    // stamp and would hide the kept result.
    ++agent->stamp;
    EXPECT_TRUE(agent->links[53].condition(agent, &agent->links[53].scratch, &item));
    // Released under the same stamp: the next call still answers from the kept sets, and the
    // change shows once the stamp moves on.
    held.Release();
    EXPECT_TRUE(agent->links[53].condition(agent, &agent->links[53].scratch, &item)) << "same stamp";
    EXPECT_FALSE(Test(53, 15)) << "a new stamp sees the release";

    agent->player = nullptr;
    EXPECT_FALSE(Test(54, 19)) << "no player";
    EXPECT_FALSE(Test(54, 19, kSCConditionNegate)) << "no player";
    agent->player = player;
    // The slots point at controllers local to this test, so they are emptied before those go.
    player->m_limbLockSlots[0] = nullptr;
    player->m_limbLockSlots[2] = nullptr;
}

}  // namespace

namespace {

// The wall the attach tests stand a vertical item against: a face hit at the
// middle of the ray, facing back along it.
bool WallAtMiddle(uint32_t, CollisionRayRecord& r, Instance*) {
    const Vector3 mid = (r.start + r.end) * 0.5f;
    // Taken before r.end is overwritten with the hit point below; afterwards the difference would
    // be half the ray.
    const Vector3 d = r.end - r.start;
    r.hitKind = CollisionRayRecord::kHitStaticFace;
    r.end = mid;
    // Left at the ray's length and made level, so whoever uses the normal has to scale it.
    r.normal = Vector3(-d.x, -d.y, 0.0f);
    return true;
}
// The ray runs its full length without a hit, which leads the vertical item to its other rule.
bool NoWall(uint32_t, CollisionRayRecord&, Instance*) { return false; }

// Writes a field that is known by its byte offset. The copy avoids an unaligned or wrongly typed
// store; the offset is not checked, so it must lie inside the data.
void PutInt16(PlayerObjectData* data, uint32_t offset, int16_t v) {
    std::memcpy(reinterpret_cast<uint8_t*>(data) + offset, &v, sizeof v);
}

TEST_F(ConditionServices, AttachPositionsByTheItemsKindFlags) {
    auto* data = const_cast<PlayerObjectData*>(agent->objectData);
    Instance* savedInstance = player->m_instance;
    // The attach calls take the player, so the instance whose facing they read is set to owner for
    // this test.
    player->m_instance = &owner;
    owner.position = Vector3(0, -200, 0);
    owner.rotation.z = 0.0f;
    // Each pair is the distance ahead and then the distance down. The numbers all differ, so a
    // result shows which offset was used.
    data->stepAttachOffsets[0] = 20;
    data->stepAttachOffsets[1] = 30;
    data->hangAttachOffsets[0] = 40;
    data->hangAttachOffsets[1] = 60;
    data->attachLowerDistance = 12.0f;
    PutInt16(data, kDataLedgeAttachBack, 15);
    PutInt16(data, kDataProbeRadius, 25);
    float savedTolerance[2];
    // The tuning is reached by byte offset and outlives this test, so both tolerances are copied
    // out here and written back at the end.
    std::memcpy(savedTolerance, GetPlayerTuning() + kTuningHorizontalTolerance, sizeof savedTolerance);
    const float tolerance[2] = {10.0f, 10.0f};
    std::memcpy(GetPlayerTuning() + kTuningHorizontalTolerance, tolerance, sizeof tolerance);

    MarkupItem* flat = Item({{0, 0, 0}, {100, 0, 0}});
    const Vector3 p(50, 0, 0);
    const Vector3 facing(0, 1, 5);   // made level: +y
    Vector3 at, n;
    // Only the normal is wanted. Which side of the line it points to is left open, and the
    // held-off case below is written in terms of n so that it holds for either.
    MarkupItem_AttachPointAndNormal(at, player, flat, 0, p, n);
    EXPECT_NEAR(n.x, 0.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(n.y), 1.0f, 1e-5f);
    EXPECT_EQ(n.z, 0.0f);

    // The kind sits in the upper half of the flags; the lower half is kept as the manager set it.
    const uint32_t low = flat->flags & 0xFFFFu;
    // The step case is 20 along +y and 30 down from (50, 0, 0), the hang case 40 and 60. The
    // held-off case goes 15 against the normal and down by the probe radius of 25.
    struct Case {
        uint32_t kind;
        Vector3 expected;
    } cases[] = {
        {0x10000, p},
        {0x800000, p},
        {0x80000, Vector3(50, 20, -30)},      // step: ahead and below
        {0x400000, p},                        // already on the line
        {0x1000000, Vector3(50, 0, -12)},
        {0x2000000, Vector3(50, 0, -12)},
        {0x4000000, Vector3(50, 40, -60)},    // hang
        {0x8000000, Vector3(50, 0, -12)},     // a horizontal enough item: lowered
        {0x20000000, Vector3(50, 0, 31.605f)},
        {0x40000000, Vector3(50 - 15 * n.x, -15 * n.y, -25)},   // held off the face
        {0, p},
        {0x10000 | 0x20000, p},               // not a kind of its own: the type's rule
    };
    for (const Case& c : cases) {
        // Assigned and not added, so the kind of the row before does not stay on.
        flat->flags = low | c.kind;
        const Vector3 got = MarkupAttachPoint(player, 0, p, flat, facing, 2, 0.0f);
        EXPECT_NEAR(got.x, c.expected.x, 1e-3f) << std::hex << c.kind;
        EXPECT_NEAR(got.y, c.expected.y, 1e-3f) << std::hex << c.kind;
        EXPECT_NEAR(got.z, c.expected.z, 1e-3f) << std::hex << c.kind;
    }
    // Without a level direction the facing is the owner's forward axis.
    flat->flags = low | 0x80000;
    // The model's axis 1 points backwards, so its negative is the way the owner faces.
    const Vector3 forward = PLAYER_ModelAxis(&owner, 1) * -1.0f;
    // The direction given points straight up. Made level it has no length, so it cannot give a
    // facing and the owner's is used for the 20 ahead.
    const Vector3 up = MarkupAttachPoint(player, 0, p, flat, Vector3(0, 0, 1), 2, 0.0f);
    EXPECT_NEAR(up.x, 50 + 20 * forward.x, 1e-3f);
    EXPECT_NEAR(up.y, 20 * forward.y, 1e-3f);
    // The projection stays inside the line by the reaches (10 each end).
    flat->flags = low | 0x400000;
    // x = 150 lies 50 past the end. The end reach holds the result at 100 - 10 = 90, and the
    // offsets of 7 and 3 from the line disappear.
    const Vector3 past = MarkupAttachPoint(player, 0, Vector3(150, 7, 3), flat, facing, 2, 0.0f);
    EXPECT_NEAR(past.x, 90.0f, 1e-3f);
    EXPECT_NEAR(past.y, 0.0f, 1e-3f);
    EXPECT_NEAR(past.z, 0.0f, 1e-3f);
    MarkupItem* stub = Item({{0, 0, 0}, {0, 0, 0}}, 0x400000);
    const Vector3 same = MarkupAttachPoint(player, 0, Vector3(3, 4, 5), stub, facing, 2, 0.0f);
    EXPECT_EQ(same.x, 3.0f) << "a line of no length projects nothing";
    EXPECT_EQ(same.z, 5.0f);

    // A vertical item: against the wall the probe finds (stand off by the
    // probe radius at the point's height), else the hang offset.
    MarkupItem* wall = Item({{0, 0, 100}, {0, 0, 0}}, 0x8000000);
    const Vector3 q(0, 0, 50);
    // The stub replaces the ray query for everything until it is set back to null, so it is
    // removed once the two probes are done.
    SetCollisionRayQueryStub(&WallAtMiddle);
    const Vector3 f = PLAYER_ModelAxis(&owner, 1) * -1.0f;
    // The wall is met at the item's place, and the result is 25 back from it against the facing,
    // at the height of 50 the point already had.
    const Vector3 against = MarkupAttachPoint(player, 0, q, wall, facing, 2, 0.0f);
    EXPECT_NEAR(against.x, -25 * f.x, 1e-3f);
    EXPECT_NEAR(against.y, -25 * f.y, 1e-3f);
    EXPECT_NEAR(against.z, 50.0f, 1e-3f);
    SetCollisionRayQueryStub(&NoWall);
    // With no wall the hang offset applies: 40 along the given +y, and 50 - 60 = -10 in height.
    const Vector3 hung = MarkupAttachPoint(player, 0, q, wall, facing, 2, 0.0f);
    EXPECT_NEAR(hung.y, 40.0f, 1e-3f);
    EXPECT_NEAR(hung.z, -10.0f, 1e-3f);
    SetCollisionRayQueryStub(nullptr);

    std::memcpy(GetPlayerTuning() + kTuningHorizontalTolerance, savedTolerance, sizeof savedTolerance);
    player->m_instance = savedInstance;
}

// A ledge that turns a quarter: near the corner the stand-off normal is the
// blend of both segments' normals, unless the attach kind keeps its own.
TEST_F(ConditionServices, LedgeAttachBlendsTheNormalAtACorner) {
    auto* data = const_cast<PlayerObjectData*>(agent->objectData);
    Instance* savedInstance = player->m_instance;
    player->m_instance = &owner;
    PutInt16(data, kDataLedgeAttachBack, 15);
    PutInt16(data, kDataProbeRadius, 25);
    MarkupItem* ledge = Item({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}}, 0x40000000);
    Vector3 at, n0, n1;
    // The normals of the two segments are taken from the service itself, so the expected blend
    // does not depend on which side they point to.
    MarkupItem_AttachPointAndNormal(at, player, ledge, 0, Vector3(), n0);
    MarkupItem_AttachPointAndNormal(at, player, ledge, 1, Vector3(), n1);
    Vector3 blend = n0 + n1;
    // The sum is brought back to length 1; otherwise the stand-off of 15 would grow or shrink with
    // the angle of the corner.
    blend = blend * (1.0f / std::sqrt(qel::Vector3LengthSquared(blend)));
    const Vector3 p(95, 0, 0);
    // The distance to the corner comes from the parameter and not from the point, which is 95 in
    // each row: 0.9 is 10 away and blends, 0.5 is 50 away and does not. 0.05 is close to a segment
    // end as well, but nothing comes before the open start to blend with.
    struct Case {
        const char* name;
        int32_t kind;
        float parameter;
        Vector3 normal;
    } cases[] = {
        {"near the corner (outer reach 20 of 100)", 3, 0.9f, blend},
        {"the current kind stands for the jump target's", kMarkupAttachKindCurrent, 0.9f, blend},
        {"a kind that keeps its normal", 2, 0.9f, n0},
        {"another kept kind", 7, 0.9f, n0},
        {"too far from the corner", 3, 0.5f, n0},
        {"no position along the item", 3, 0.0f, n0},
        {"at the open start: no neighbour", 3, 0.05f, n0},
    };
    // Kind 1 is not one that keeps its normal, so the row with the current kind has to blend.
    player->m_jumpTarget.kind = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vector3 got = MarkupAttachPoint(player, 0, p, ledge, Vector3(0, 1, 0), c.kind, c.parameter);
        EXPECT_NEAR(got.x, 95.0f - 15.0f * c.normal.x, 1e-3f);
        EXPECT_NEAR(got.y, -15.0f * c.normal.y, 1e-3f);
        EXPECT_NEAR(got.z, -25.0f, 1e-3f);
    }
    // The same call as in the second row with another kind on the jump target. The normal now
    // stays, which shows that the current kind is looked up there.
    player->m_jumpTarget.kind = 5;
    const Vector3 kept = MarkupAttachPoint(player, 0, p, ledge, Vector3(0, 1, 0), kMarkupAttachKindCurrent, 0.9f);
    EXPECT_NEAR(kept.y, -15.0f * n0.y, 1e-3f) << "the jump target's kind 5 keeps the normal";
    player->m_jumpTarget.kind = 0;
    player->m_instance = savedInstance;
}

TEST_F(ConditionServices, TargetingReadinessFlagAndDualAimBytesAndTheAimValues) {
    PlayerTargeting* saved = player->m_targeting;
    PlayerTargeting bare;
    player->m_targeting = nullptr;
    EXPECT_FALSE(TargetingReadyTest(agent)) << "no targeting";
    player->m_targeting = &bare;
    // The record exists, but its player and owner are not filled in, and the pointer alone does
    // not make it ready.
    EXPECT_FALSE(TargetingReadyTest(agent)) << "a record with no owner";
    bare.player = player;
    bare.owner = &owner;
    EXPECT_TRUE(TargetingReadyTest(agent));
    bare.player = nullptr;
    bare.owner = nullptr;
    // bare is local, so the player's own record is put back before it goes.
    player->m_targeting = saved;

    EXPECT_FALSE(PlayerFlagByteC(agent));
    player->flagByteC = 1;
    EXPECT_TRUE(PlayerFlagByteC(agent));
    player->flagByteC = 0;
    EXPECT_FALSE(PlayerDualAimByte(agent));
    // The second byte is set first and alone, so that the later true can only come from the first
    // byte.
    player->dualAimBytes[1] = 1;
    EXPECT_FALSE(PlayerDualAimByte(agent)) << "only the first byte";
    player->dualAimBytes[0] = 1;
    EXPECT_TRUE(PlayerDualAimByte(agent));
    player->dualAimBytes[0] = player->dualAimBytes[1] = 0;

    // Zero counts as not positive. The last two rows give the values opposite signs, so a test
    // that read the wrong one would fail.
    struct Case {
        float a, b;
        bool aNotPositive, bNotPositive;
    } cases[] = {{0.0f, 0.0f, true, true}, {1.0f, -1.0f, false, true}, {-0.5f, 2.0f, true, false}};
    for (const Case& c : cases) {
        player->m_aimValueA = c.a;
        player->m_aimValueB = c.b;
        EXPECT_EQ(PlayerValueANotPositive(agent), c.aNotPositive) << c.a;
        EXPECT_EQ(PlayerValueBNotPositive(agent), c.bNotPositive) << c.b;
    }
    player->m_aimValueA = player->m_aimValueB = 0.0f;
    EXPECT_EQ(VehicleRecordFloat(player), 0.0f) << "on foot";
}

}  // namespace

namespace {

// Arena blocks for the data a test points its object data at (Ref32 targets
// must live in the engine arena); freed with the holder.
struct ArenaBlocks {
    // The blocks New handed out, kept so that the destructor can free them. Any pointer into them
    // has to be let go before the holder goes out of scope.
    std::vector<void*> blocks;
    template <class T>
    T* New(int32_t count = 1) {
        void* p = qel::GetDefaultAllocator()->Alloc(sizeof(T) * static_cast<size_t>(count), qel::kMemTagMisc);
        // The memory is zeroed and no constructor runs, nor does a destructor later, so T must be
        // a type for which zero bytes are a usable value.
        std::memset(p, 0, sizeof(T) * static_cast<size_t>(count));
        blocks.push_back(p);
        return static_cast<T*>(p);
    }
    ~ArenaBlocks() {
        for (void* p : blocks) qel::GetDefaultAllocator()->Free(p);
    }
};

// The state animation's root rise moves the rung counted by half a rung:
// rungs 20 apart from a top at 200, the owner at 105 stands at rung 5 (5.25),
// heading up it counts rung 4 and at 95 heading down rung 6.
TEST_F(ConditionServices, LadderRungLeansTowardTheRungTheStateAnimationClimbsTo) {
    auto* data = const_cast<PlayerObjectData*>(agent->objectData);
    data->rungSpacing = 20.0f;
    MarkupItem* ladder = Item({{0, 0, 200}, {0, 0, 0}}, kMarkupFlagNoNeighbours);

    ArenaBlocks arena;
    // The animation table frees a slot's data when it is released.
    auto animation = [] {
        void* p = GetResourceAllocator()->Alloc(sizeof(AnimationData), qel::kMemTagMisc);
        std::memset(p, 0, sizeof(AnimationData));
        return static_cast<AnimationData*>(p);
    };
    AnimationData* rises = animation();
    AnimationData* falls = animation();
    AnimationData* level = animation();
    // Only the sign of the root's height is different between the first two; the third stays at
    // zero and must not move the rung.
    rises->rootTranslation[2] = 30.0f;
    falls->rootTranslation[2] = -30.0f;
    ObjectAnimEntry* anims = arena.New<ObjectAnimEntry>(4);
    AnimationData* loaded[3] = {rises, falls, level};
    int32_t slots[3];
    for (int32_t i = 0; i < 3; ++i) {
        // Two numbers must not be mixed up: the id handed in here, and the slot that comes back.
        // The object's list below stores the slot. A negative slot means that the table did not
        // take the data.
        slots[i] = AnimationTable::AddSlot(reinterpret_cast<uint8_t*>(loaded[i]), 0x7F00 + i, sizeof(AnimationData));
        ASSERT_GE(slots[i], 0);
        anims[i].loaded = 1;
        anims[i].animId = static_cast<int16_t>(slots[i]);
    }
    anims[3].loaded = 0;   // listed but not loaded
    ObjectDefinition definition{};
    definition.animCount = 4;
    definition.anims = qel::Ref32<ObjectAnimEntry>(anims);
    // The offset is found from the instance through its tracker entry to the definition and its
    // list, so all three have to be linked. They are local, and owner.object is cleared before
    // they go.
    ObjectTrackerEntry tracker;
    tracker.objectData = &definition;
    owner.object = &tracker;

    Vector3 root;
    // Run first so that root holds 30. The three failing calls after it must then set it back to
    // zero, which the last check would not show if root had started there.
    EXPECT_TRUE(Anim_GetStateRootOffset(root, &owner, 0));
    EXPECT_EQ(root.z, 30.0f);
    EXPECT_FALSE(Anim_GetStateRootOffset(root, &owner, 3)) << "not loaded";
    EXPECT_FALSE(Anim_GetStateRootOffset(root, &owner, 4)) << "past the list";
    EXPECT_FALSE(Anim_GetStateRootOffset(root, &owner, -1));
    EXPECT_EQ(root.z, 0.0f);

    // The agent's current state is altered in place, so its animation id is saved and put back.
    auto* state = const_cast<SCState*>(agent->current);
    ASSERT_NE(state, nullptr);
    const uint16_t savedId = state->animation.id;
    // The animation is an index into the list built above: 0 rises, 1 falls, 2 is level, 3 is not
    // loaded. At 105 the owner is 95 / 20 = 4.75 rungs down, which rounds to 5; half a rung less
    // is 4.25, rung 4. At 95 it is 5.25, and half a rung more is 5.75, rung 6.
    struct Case {
        const char* name;
        float height;
        uint16_t animation;
        int32_t rung;
    } cases[] = {
        {"no state animation", 105, kSCStateNoAnimation, 5},
        {"climbing up", 105, 0, 4},
        {"a level root", 105, 2, 5},
        {"not loaded", 105, 3, 5},
        {"outside the object's list", 105, 40, 5},
        {"lower, no animation", 95, kSCStateNoAnimation, 5},
        {"lower, climbing down", 95, 1, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owner.position = Vector3(0, 0, c.height);
        state->animation.id = c.animation;
        EXPECT_EQ(LadderRungAtPlayer(agent, ladder), c.rung);
    }
    state->animation.id = savedId;
    owner.object = nullptr;
    data->rungSpacing = 0.0f;
    // Releasing a slot also frees its animation data, so the three pointers are not freed here and
    // must not be used afterwards.
    for (int32_t slot : slots) AnimationTable::Release(slot);
}

// The alignment toward the jump target's item: its heading against the
// item owner's frame, kept within the limits, scaled per axis.
TEST_F(ConditionServices, AttachAlignmentJumpPointsAndTheJumpDefinition) {
    auto* data = const_cast<PlayerObjectData*>(agent->objectData);
    constexpr float kDeg = 3.14159265f / 180.0f;
    MarkupItem* north = Item({{0, 0, 0}, {0, 100, 0}});    // 90 degrees from +x
    MarkupItem* south = Item({{0, 0, 0}, {0, -100, 0}});   // -90
    // A reference, so each change to record is a change to the player's jump target.
    MarkupAttachRecord& record = player->m_jumpTarget;
    record.position = 0.5f;
    // The first limit holds turns to the right, which are negative, and the second those to the
    // left. With 30 and 45, a heading of 90 is cut to 45 and one of -90 to -30. A limit of 0 holds
    // nothing back.
    struct Case {
        const char* name;
        MarkupItem* item;
        float limits[2];
        float angleDeg;
    } cases[] = {
        {"free", north, {0, 0}, 90},
        {"held by the left limit", north, {30, 45}, 45},
        {"held by the right limit", south, {30, 45}, -30},
        {"inside both", south, {120, 120}, -90},
    };
    data->markupAlignmentScales[0] = 2.0f;
    data->markupAlignmentScales[1] = 3.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        data->markupAlignmentLimits[0] = c.limits[0];
        data->markupAlignmentLimits[1] = c.limits[1];
        record.item = c.item;
        // Read inside the loop, after the row's limits have been written to the data.
        const MarkupAlignmentTuning tuning = PLAYER_MarkupAlignmentTuning(player);
        const Vector3 v = MarkupAttachAlignment(player, &tuning);
        // The angle is turned into a direction and each axis is scaled by itself: at 45 degrees
        // the result is about (1.414, 2.121).
        EXPECT_NEAR(v.x, 2.0f * std::cos(c.angleDeg * kDeg), 1e-4f);
        EXPECT_NEAR(v.y, 3.0f * std::sin(c.angleDeg * kDeg), 1e-4f);
        EXPECT_EQ(v.z, 0.0f);
    }
    // An owner turned a quarter: the item runs along the owner's own x axis.
    Instance carrier;
    qel::Matrix4 bones[1];
    qel::Matrix4BuildRotationZYX(bones[0], Vector3(0, 0, 90 * kDeg));
    carrier.boneMatrices = bones;
    // The item's heading is now taken in the carrier's frame: 90 - 90 = 0 degrees, so the
    // direction is (1, 0). The carrier is local, and the item lets go of it as soon as the check
    // is done.
    north->owner = &carrier;
    record.item = north;
    const MarkupAlignmentTuning free{{0, 0}, {1, 1}};
    const Vector3 along = MarkupAttachAlignment(player, &free);
    EXPECT_NEAR(along.x, 1.0f, 1e-4f);
    EXPECT_NEAR(along.y, 0.0f, 1e-4f);
    north->owner = nullptr;
    // With no tuning, or further down with no item, the answer is a zero vector and not a default
    // direction.
    const Vector3 none = MarkupAttachAlignment(player, nullptr);
    EXPECT_EQ(none.x, 0.0f) << "no tuning";
    record.item = nullptr;
    const Vector3 noItem = MarkupAttachAlignment(player, &free);
    EXPECT_EQ(noItem.x, 0.0f) << "no target item";
    EXPECT_EQ(noItem.y, 0.0f);
    data->markupAlignmentLimits[0] = data->markupAlignmentLimits[1] = 0.0f;
    data->markupAlignmentScales[0] = data->markupAlignmentScales[1] = 0.0f;

    // A jump definition of id 27 launching (10, 20, 30) in the player's frame.
    ArenaBlocks arena;
    JumpDescriptorEntry* entries = arena.New<JumpDescriptorEntry>();
    JumpDescriptor* descriptor = arena.New<JumpDescriptor>();
    descriptor->launch[0] = 10.0f;
    descriptor->launch[1] = 20.0f;
    descriptor->launch[2] = 30.0f;
    entries[0].id = 27;
    entries[0].descriptor = qel::Ref32<JumpDescriptor>(descriptor);
    // The data will point into the arena, which is freed when this test ends, so the reference and
    // the count are saved together and put back together.
    const auto savedEntries = data->jump.descriptors;
    const uint32_t savedCount = data->jump.descriptorCount;
    data->jump.descriptors = qel::Ref32<JumpDescriptorEntry>(entries);
    data->jump.descriptorCount = 1;
    EXPECT_EQ(player->FindJumpDefinition(27), descriptor);
    EXPECT_EQ(player->FindJumpDefinition(28), nullptr);
    // -1 is none of the launch values, so it shows whether a refused call wrote anything.
    Vector3 out(-1, -1, -1);
    EXPECT_FALSE(JumpPointTest(player, 28, false, &out));
    EXPECT_EQ(out.x, -1.0f) << "untouched without a definition";
    EXPECT_TRUE(JumpPointTest(player, 27, false, &out));
    EXPECT_EQ(out.x, 10.0f);
    EXPECT_EQ(out.y, 20.0f);
    EXPECT_EQ(out.z, 30.0f);
    Instance* body = player->m_instance;
    const Vector3 savedRotation = body->rotation;
    // The third argument asks for the launch to be turned by the player's heading. Only the level
    // part turns; the 30 upwards stays.
    body->rotation = Vector3(0, 0, 90 * kDeg);
    EXPECT_TRUE(JumpPointTest(player, 27, true, &out));
    Vector3 turned;
    qel::Vector3RotateAboutZ(turned, Vector3(10, 20, 30), 90 * kDeg);
    EXPECT_NEAR(out.x, turned.x, 1e-4f);
    EXPECT_NEAR(out.y, turned.y, 1e-4f);
    EXPECT_NEAR(out.z, 30.0f, 1e-4f);
    body->rotation = savedRotation;
    EXPECT_FALSE(JumpPointTest(nullptr, 27, false, &out));
    data->jump.descriptors = savedEntries;
    data->jump.descriptorCount = savedCount;
}

// The controller's heading against the markup direction it takes once, the
// start turn it runs once per request, and the side angle to the attach point.
TEST_F(ConditionServices, MarkupHeadingsTheStartTurnAndTheSideAngle) {
    // A manager local to this test, whose heading can be set exactly; the player's own is put back
    // at the end.
    CameraManager cameras;
    CameraManager* savedManager = player->m_cameraManager;
    player->m_cameraManager = &cameras;
    // The cinematic camera turns as it is told: heading 0.25.
    cameras.ActivateCinematicCamera(0);
    cameras.Cinematic().SetRotation(Vector3(0.0f, 0.0f, 0.25f));

    MoveStickFilter filter;
    filter.owner = player->m_instance;
    // The filter knows only an instance, and the services reach the player through it. If the
    // instance did not lead back to this player, the checks below would be reading something else.
    ASSERT_EQ(INSTANCE_GetPlayer(filter.owner), player);
    player->m_support = Item({{0, 0, 0}, {0, 100, 0}});
    player->segmentDirection = qel::Vector4(0, 1, 0, 0);
    const float north = qel::Vector3ToYaw(Vector3(0, 1, 0));
    filter.wantedHeading = qel::AngleWrapTwoPi(north + 0.5f);
    EXPECT_NEAR(MoveControllerHeadingToMarkup(&filter), 0.5f, 1e-5f);
    // The segment's direction changes while the player stays on markup. The result does not,
    // because the direction was stored by the first call and is not read again.
    player->segmentDirection = qel::Vector4(1, 0, 0, 0);
    EXPECT_NEAR(MoveControllerHeadingToMarkup(&filter), 0.5f, 1e-5f) << "the first direction is kept";
    // Off the markup there is nothing to measure against: the wanted heading itself comes back,
    // wrapped, and the stored direction is dropped.
    player->m_support = nullptr;
    EXPECT_NEAR(MoveControllerHeadingToMarkup(&filter), qel::AngleWrapPi(filter.wantedHeading), 1e-5f)
        << "off the markup the direction is let go";
    EXPECT_FALSE(filter.markupDirectionSet);
    // segmentDirection is still +x from above, so the direction taken this time is east.
    player->m_support = Item({{0, 0, 0}, {100, 0, 0}});
    const float east = qel::Vector3ToYaw(Vector3(1, 0, 0));
    EXPECT_NEAR(MoveControllerHeadingToMarkup(&filter), qel::AngleWrapPi(filter.wantedHeading - east), 1e-5f)
        << "back on markup it takes the direction afresh";

    filter.wantedHeading = 1.0f;
    MovementControllerStartTurn(&filter);
    EXPECT_EQ(filter.wantedHeading, 1.0f) << "no request";
    filter.flags |= kMoveStickFlagStartTurn;
    MovementControllerStartTurn(&filter);
    // The markup direction still held, east, plus the camera's 0.25. The wanted heading of 1.0
    // from before plays no part.
    EXPECT_NEAR(filter.wantedHeading, qel::AngleWrapTwoPi(east + 0.25f), 1e-5f);
    EXPECT_EQ(filter.flags & kMoveStickFlagStartTurn, 0u);
    // The camera is moved so that a second turn would give another heading. The flag was cleared
    // by the first, so the call changes nothing.
    cameras.Cinematic().SetRotation(Vector3(0.0f, 0.0f, 1.0f));
    MovementControllerStartTurn(&filter);
    EXPECT_NEAR(filter.wantedHeading, qel::AngleWrapTwoPi(east + 0.25f), 1e-5f) << "once per request";

    // The side angle: the owner at the origin facing f, the attach point
    // around it; a point behind reads as its mirror image ahead.
    constexpr float kPi = 3.14159265f;
    owner.position = Vector3(0, 0, 0);
    // A heading off the axes, so that swapping x and y or missing the rotation cannot give the
    // right answer by chance.
    owner.rotation.z = 0.3f;
    Vector3 f;
    qel::Vector3FromHeading(f, owner.rotation.z);
    const Vector3 left(-f.y, f.x, 0);
    // The angle is seen from the attach point: straight ahead is pi, a quarter to the side is pi /
    // 2 and halfway between is 3 pi / 4. A point behind gives the same value as its mirror image
    // ahead.
    struct Case {
        const char* name;
        Vector3 point;   // the attach point
        float angle;
    } cases[] = {
        {"to the right: the owner lies to its left", left * -100.0f, kPi / 2},
        {"to the left", left * 100.0f, -kPi / 2},
        {"ahead", f * 100.0f, kPi},
        {"behind, folded", f * -100.0f, kPi},
        {"ahead and to the right", (f - left) * 100.0f, 3 * kPi / 4},
        {"behind and to the right, folded onto its mirror ahead", (f * -1.0f - left) * 100.0f, 3 * kPi / 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The height of 7 must not matter, since only the level distance is measured.
        player->attachPoint = qel::Vector4(c.point.x, c.point.y, 7.0f, 0.0f);
        EXPECT_NEAR(std::fabs(MarkupSideAngle(agent)), std::fabs(c.angle), 1e-4f);
        // pi and -pi are the same direction, so the size is compared above for each row and the
        // sign only where it tells left from right.
        if (std::fabs(c.angle) < kPi - 1e-3f) {
            EXPECT_GT(MarkupSideAngle(agent) * c.angle, 0.0f) << "its side";
        }
    }
    player->attachPoint = qel::Vector4(0, 0, 50, 0);
    EXPECT_EQ(MarkupSideAngle(agent), 0.0f) << "straight above: no level distance";
    player->m_support = nullptr;
    player->attachPoint = qel::Vector4(100, 0, 0, 0);
    EXPECT_EQ(MarkupSideAngle(agent), 0.0f) << "no current item";
    player->attachPoint = qel::Vector4();
    player->segmentDirection = qel::Vector4();
    player->m_cameraManager = savedManager;
}

// The camera values the states read and write.
TEST_F(ConditionServices, CameraWordViewValueAndTargetPoint) {
    SetPlayerCameraWord(player, 21);
    EXPECT_EQ(player->cameraWord, 21);
    SetPlayerCameraWord(nullptr, 5);

    // The two managers have different headings, 0.5 and 1.5, so the value that comes back shows
    // which of them was asked.
    CameraManager own, global;
    CameraManager* savedManager = player->m_cameraManager;
    CameraManager* savedGlobal = GetCameraManager();
    const uint32_t savedFlags = gGT.stateFlags;
    own.ActivateCinematicCamera(0);
    own.Cinematic().SetRotation(Vector3(0.0f, 0.0f, 0.5f));
    global.ActivateCinematicCamera(0);
    global.Cinematic().SetRotation(Vector3(0.0f, 0.0f, 1.5f));
    SetCameraManager(&global);
    struct Case {
        const char* name;
        bool playerHasManager, passPlayer, cinematic;
        float value;
    } cases[] = {
        {"the player's manager", true, true, false, 0.5f},
        {"no manager", false, true, false, 0.0f},
        {"without a player: player 0's", true, false, false, 0.5f},
        {"the debug camera: the global manager", true, true, true, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player->m_cameraManager = c.playerHasManager ? &own : nullptr;
        // The flag is set or cleared afresh for each row from the saved flags, so the other state
        // bits stay as they were.
        gGT.stateFlags = c.cinematic ? (savedFlags | kStateFlagDebugCamera) : (savedFlags & ~kStateFlagDebugCamera);
        EXPECT_EQ(CameraViewValue(c.passPlayer ? player : nullptr), c.value);
    }
    // The flags and the global manager are shared beyond this test, and global is local to it, so
    // both are put back as soon as the table is done.
    gGT.stateFlags = savedFlags;
    SetCameraManager(savedGlobal);

    player->m_cameraManager = &own;
    // With the cinematic camera off and no look requested yet, there is no point to return but the
    // camera's own, the translation in row 3 of the view.
    own.DeactivateCinematicCamera();
    const qel::Matrix4 view = CAMERA_GetInstanceCameraTransform(player->m_instance);
    Vector3 out;
    CameraPositionOrTarget(player, out);
    EXPECT_EQ(out.x, view.m[3][0]) << "no look point: the camera's own position";
    EXPECT_EQ(out.z, view.m[3][2]);
    const Vector3 look(4, 5, 6);
    // Once a look point is requested it replaces the camera's position as the answer.
    own.RequestLook(&look, nullptr);
    CameraPositionOrTarget(player, out);
    EXPECT_EQ(out.x, 4.0f);
    EXPECT_EQ(out.z, 6.0f);
    player->m_cameraManager = savedManager;
}

// Held instances by slot and id, linked flags by group, limb-lock rows and
// the instance a record holds.
TEST_F(ConditionServices, HeldInstancesLinkedFlagsLockRowsAndRecordVectors) {
    Inventory inventory(player->m_instance);
    Inventory* savedInventory = player->m_inventory;
    player->m_inventory = &inventory;
    ObjectTrackerEntry lamp, rope;
    lamp.objectId = 11;
    rope.objectId = 12;
    Instance a, b, gone;
    // A handle resolves only while the instance still has the serial it had when the handle was
    // set.
    a.serial = 1;
    b.serial = 2;
    gone.serial = 3;
    a.object = &lamp;
    b.object = &rope;
    gone.object = &rope;
    // The entry that no longer resolves comes first and has the same id as b. The search must step
    // over it both when asked for id 12, giving b, and when asked for any, giving a.
    ItemEntry entries[3];
    entries[0].first.Set(&gone);
    gone.serial = 4;   // recycled: the entry no longer resolves
    entries[1].first.Set(&a);
    entries[2].first.Set(&b);
    for (const ItemEntry& e : entries) inventory.lists[3].entries.Append(e);
    struct Case {
        const char* name;
        int32_t slot, id;
        bool any;
        Instance* held;
    } cases[] = {
        {"by id", 3, 12, false, &b},
        {"the first of its id", 3, 11, false, &a},
        {"any: the first live one", 3, 0, true, &a},
        {"no such id", 3, 13, false, nullptr},
        {"an empty slot", 4, 11, true, nullptr},
        {"outside the slots", 18, 11, true, nullptr},
        {"a negative slot", -1, 11, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EngagementHeldInstance(player, c.slot, c.id, c.any), c.held);
    }
    player->m_inventory = nullptr;
    EXPECT_EQ(EngagementHeldInstance(player, 3, 11, true), nullptr) << "no inventory";
    player->m_inventory = savedInventory;

    // An inventory request clears the targeting's request flag (0x8), keeps
    // the slot as the current request and draws its item.
    PlayerTargeting targeting;
    PlayerTargeting* savedTargeting = player->m_targeting;
    player->m_targeting = &targeting;
    // SetFlag takes the bit's number, so 3 is the 0x8 that the request clears. Flag 4 is set as a
    // bystander.
    targeting.SetFlag(3);
    targeting.SetFlag(4);
    InventoryRequest(&inventory, 3);
    EXPECT_FALSE(targeting.TestFlag(3));
    EXPECT_TRUE(targeting.TestFlag(4)) << "only the request flag";
    EXPECT_EQ(inventory.requestedSlot, 3);
    EXPECT_EQ(inventory.lastDraw[0], 3);
    EXPECT_EQ(inventory.lastDraw[1], 0);
    InventoryRequest(nullptr, 3);
    player->m_targeting = savedTargeting;

    // An entry is an object, its group and whether it is selected. Choosing b in group 1 drops a
    // and owner, while the entry in group 2 is left alone.
    LinkedFlagEntry flags[4] = {{&a, 1, true}, {&b, 1, false}, {&gone, 2, true}, {&owner, 1, true}};
    LinkedFlagList list{flags, 4};
    LinkedFlagSelect(&list, &b, true);
    EXPECT_FALSE(flags[0].selected) << "same group: cleared";
    EXPECT_TRUE(flags[1].selected);
    EXPECT_TRUE(flags[2].selected) << "another group keeps its flag";
    EXPECT_FALSE(flags[3].selected);
    LinkedFlagSelect(&list, &b, false);
    EXPECT_FALSE(flags[1].selected);
    EXPECT_TRUE(flags[2].selected) << "clearing touches only its own entry";
    Instance stranger;
    LinkedFlagSelect(&list, &stranger, true);
    EXPECT_TRUE(flags[2].selected) << "an object not in the list changes nothing";

    LimbLockDefinition hand{}, foot{};
    const LimbLockRowItem firstItems[2] = {{0, &hand}, {2, &foot}};
    // kEntries is one past the last entry, so that item must be skipped without stopping the row's
    // other item from being taken.
    const LimbLockRowItem outside[2] = {{1, &foot}, {LimbLockRowDefinition::kEntries, &hand}};
    const LimbLockRow rows[3] = {{2, firstItems}, {0, firstItems}, {2, outside}};
    LimbLockRowDefinition definition;
    definition.rows = rows;
    definition.rowCount = 3;
    // Filled in beforehand, and row 0 does not name entry 3, so it becomes null only if the
    // selection clears the entries first.
    definition.entryData[3] = &hand;
    SelectLockRow(&definition, 0);
    EXPECT_EQ(definition.currentRow, 0);
    EXPECT_EQ(definition.entryData[0], &hand);
    EXPECT_EQ(definition.entryData[1], nullptr);
    EXPECT_EQ(definition.entryData[2], &foot);
    EXPECT_EQ(definition.entryData[3], nullptr) << "every entry is cleared first";
    // Row 1 has a count of 0 though its pointer is set. It is refused before anything is cleared,
    // so the earlier row's entries stay.
    SelectLockRow(&definition, 1);
    EXPECT_EQ(definition.currentRow, 0) << "a row of no entries is not taken";
    EXPECT_EQ(definition.entryData[0], &hand);
    // 3 equals the row count, the first index outside the definition, and -1 lies below it.
    SelectLockRow(&definition, 3);
    SelectLockRow(&definition, -1);
    EXPECT_EQ(definition.currentRow, 0) << "rows outside the definition";
    SelectLockRow(&definition, 2);
    EXPECT_EQ(definition.currentRow, 2);
    EXPECT_EQ(definition.entryData[0], nullptr);
    EXPECT_EQ(definition.entryData[1], &foot);
    EXPECT_EQ(definition.entryData[2], nullptr) << "an entry past the definition is skipped";
    SelectLockRow(nullptr, 0);

    qel::InstanceHandle record;
    // A handle that was never set gives null.
    EXPECT_EQ(RecordInstanceVector(record), nullptr);
    a.position = Vector3(1, 2, 3);
    record.Set(&a);
    ASSERT_NE(RecordInstanceVector(record), nullptr);
    // What comes back is the held instance's position, here (1, 2, 3).
    EXPECT_EQ(RecordInstanceVector(record)->y, 2.0f);
    a.serial = 9;
    EXPECT_EQ(RecordInstanceVector(record), nullptr) << "a recycled instance";
}

}  // namespace
