// Moving the player along its item: the parameter step with its crossings,
// switches and end insets on hand-made polylines (three straight segments of
// 100 along x, a closed square, short wall-hug items), the kind table, the
// move values, the vertical test and the small segment helpers.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../../instance/markup_test_support.h"
#include "core/debug/debug_channel.h"
#include "core/math/matrix.h"
#include "core/math/scalar.h"
#include "datagen/level_writer.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "anim/limb_lock_controller.h"
#include "game/traversal/jump_validators.h"
#include "game/traversal/ladder_limb_target.h"
#include "instance/markup/markup_segment_helpers.h"
#include "game/traversal/markup_traversal.h"
#include "game/player/player_object_check.h"
#include "game/statecontrol/sc_condition_services.h"
#include "instance/markup/markup_manager.h"
#include "instance/record/player_tuning.h"
#include "game/player/player_activity_fixture.h"
#include "game/player/sc_test_data.h"
#include "game/player/test_player_object.h"

using qel::Vector3;
using qel::Vector4;

namespace {

// Kept at file scope because the debug sink is a plain function with no context argument. It lives
// across tests, so SetUp empties it, and a test that checks for silence depends on that.
std::vector<std::string> g_said;
void Hear(const qel::DebugChannel*, const char* text) { g_said.emplace_back(text); }

// Fixture for a player standing on hand-made markup. It owns the object data, the object entry and
// the markup manager, and it keeps the old value of each shared setting it changes so that
// TearDown can put it back.
class MovesAlong : public PlayerActivities {
protected:
    void SetUp() override {
        // The base goes first: the lines below already use the instance and the player it
        // provides.
        PlayerActivities::SetUp();
        PlaceTestPlayerObject(objectData, object, "moves_along_player");
        instance->object = &object;
        // A null item selects the default tuning record, and the pointer leads to the record
        // itself, not to a copy. The writes below therefore change what later lookups read, which
        // is why the whole record is saved first.
        tuning = PLAYER_GetMarkupTuning(instance, nullptr);
        saved = *tuning;
        // On the segments of 100 used in most tests, insets of 20 put the held ends at fractions
        // 0.2 and 0.8, which is where the expected values near 0.2 and 2.8 come from.
        tuning->startReach = 20;
        tuning->endReach = 20;
        // Moves are given as vectors, so the stored direction decides what counts as forward: with
        // +x here, a positive displacement along x raises the parameter.
        player->segmentDirection = Vector4(1, 0, 0, 0);
        // Far from any test geometry on purpose. A small step that lands close to the attach point
        // is dropped, and an attach point near the line would trigger that rule in tests about
        // something else.
        player->attachPoint = Vector4(-9999, -9999, -9999, 0);
        g_said.clear();
        // Sink and threshold are settings outside the fixture, so both previous values are kept
        // for TearDown.
        m_sink = qel::SetDebugSink(&Hear);
        m_threshold = qel::GetDebugLogThreshold();
        qel::SetDebugLogThreshold(100);
    }
    void TearDown() override {
        qel::SetDebugSink(m_sink);
        qel::SetDebugLogThreshold(m_threshold);
        *tuning = saved;
        // Support item and object entry belong to this fixture, so the player and the instance let
        // go of them before the base teardown runs.
        player->m_support = nullptr;
        instance->object = nullptr;
        PlayerActivities::TearDown();
    }
    // Adds one polyline item without an owner and returns it. The return value relies on the
    // manager putting the newest item at the head of its used list: tests add several items in a
    // row and need each handle to be the one just made.
    MarkupItem* Item(int8_t type, std::initializer_list<Vector3> points, uint32_t flags) {
        MarkupRecord* record = markup.records.One(type, points, flags | kMarkupFlagPolyline);
        markup.manager->AddMarkupRecords(record, 1, 0xFFFFFFFFu, nullptr);
        return markup.manager->FirstUsed();
    }
    // The three-segment line along x.
    MarkupItem* Line(uint32_t flags = 0) {
        return Item(1, {Vector3(0, 0, 0), Vector3(100, 0, 0), Vector3(200, 0, 0), Vector3(300, 0, 0)}, flags);
    }
    // Starts a move at a chosen parameter and returns where it ended. The parameter is segment
    // index plus fraction, so 1.5 is the middle of the second segment. Passing a link also
    // switches on the second argument of MoveAlongMarkup. The call must report true even when
    // nothing moves. The segment direction is left as the previous move set it, so a test that has
    // turned a corner must set it again before moving along x.
    float Move(MarkupItem* item, float from, float along, bool insets = true, Player::MarkupCursor* link = nullptr) {
        player->m_support = item;
        player->supportPosition = from;
        EXPECT_TRUE(player->MoveAlongMarkup(item, link != nullptr, insets, link, Vector3(along, 0, 0)));
        return player->supportPosition;
    }
    // Writes by byte offset into the object data. The const is cast away because the accessor
    // hands out a read-only view. The data is a member of the fixture and is built anew for each
    // test, so nothing needs restoring.
    void SetDataInt32(uint32_t offset, int32_t v) {
        auto* data = reinterpret_cast<uint8_t*>(const_cast<PlayerObjectData*>(PLAYER_GetObjectData(instance)));
        std::memcpy(data + offset, &v, 4);
    }
    // Looks for a fragment, not the whole line, so the checks do not depend on the rest of a
    // message's wording.
    bool Said(const std::string& text) const {
        for (const std::string& m : g_said)
            if (m.find(text) != std::string::npos) return true;
        return false;
    }

    SCTestData objectData;
    ObjectTrackerEntry object{};
    MarkupTestItems markup;
    PlayerMarkupTuning* tuning = nullptr;
    // A copy by value, taken before the insets are overwritten. TearDown writes it back over the
    // record that tuning points to.
    PlayerMarkupTuning saved{};
    qel::DebugSink m_sink = nullptr;
    int32_t m_threshold = 0;
};

}  // namespace

TEST_F(MovesAlong, TheParameterCrossesSegmentsAndStopsAtTheInsetEnds) {
    MarkupItem* line = Line();
    // Exactly the room left in the middle segment: the fraction reaches
    // 0.999999 and is then held at the end 0.9999, still on segment 1.
    const float exact = (0.999999f - 0.5f) * 100.0f;
    // Worked through: from 1.5 a move of 80 spends 50 reaching the end of segment 1 and 30 of 100
    // in the next, giving 2.3. A move of 500 is held at the inset fraction 0.8 plus 0.0001, and
    // the start is held at 0.2 less 0.0001. Inside segment 0 a move of 10 is divided by the inset
    // length 80, so 0.5 becomes 0.625.
    struct Case {
        float from, along, to;
        const char* what;
    } cases[] = {
        {1.5f, exact, 1.9999f, "exactly the room left"},
        {1.5f, 80.0f, 2.3f, "on into the last segment"},
        {1.5f, -80.0f, 0.7f, "back into the first segment"},
        {1.5f, 500.0f, 2.8001f, "past the whole next segment: its far inset end"},
        {2.5f, 500.0f, 2.8001f, "the open end: the end inset"},
        {0.5f, -500.0f, 0.1999f, "the open start: the start inset"},
        {0.5f, 10.0f, 0.625f, "within the first segment: a move is taken over its inset length 80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The tolerance of 2e-5 is smaller than the 0.0001 by which the ends are held, so a plain
        // 2.8 in place of 2.8001 fails.
        EXPECT_NEAR(Move(line, c.from, c.along), c.to, 2e-5f);
        EXPECT_EQ(player->m_support, line);
    }
    // Without insets the open ends hold the parameter just inside the item.
    EXPECT_NEAR(Move(line, 0.5f, -500.0f, false), 0.0001f, 1e-6f);
    EXPECT_NEAR(Move(line, 2.5f, 500.0f, false), 2.9999f, 2e-5f);
    // Crossing turns the segment direction to the new segment's.
    MarkupItem* bend = Item(1, {Vector3(0, 0, 0), Vector3(100, 0, 0), Vector3(100, 100, 0)}, 0);
    // 50 of the 80 finish segment 0 and 30 carry on: 1.3. The rest is carried over as a distance
    // and is not projected onto the new segment; that one runs along y, and the projection of a
    // move along x would be 0.
    EXPECT_NEAR(Move(bend, 0.5f, 80.0f, false), 1.3f, 2e-5f);
    EXPECT_NEAR(player->segmentDirection.y, 1.0f, 1e-6f);
    EXPECT_NEAR(player->segmentDirection.x, 0.0f, 1e-6f);
}

TEST_F(MovesAlong, ClosedItemsWrapAndItemsWithoutNeighboursEndAtTheirLastPoint) {
    MarkupItem* square = Item(1, {Vector3(0, 0, 0), Vector3(100, 0, 0), Vector3(100, 100, 0), Vector3(0, 100, 0),
                                  Vector3(0, 0, 0)},
                              kMarkupFlagClosed);
    // Segment 3 runs from (0, 100) to (0, 0).
    player->segmentDirection = Vector4(0, -1, 0, 0);
    // Set by hand because Move only pushes along x, while segment 3 runs along -y. 50 of the 80
    // reach the closing point and the other 30 go on over segment 0, giving 0.3. Insets are asked
    // for here, but a closed item has no ends to inset.
    player->m_support = square;
    player->supportPosition = 3.5f;
    player->MoveAlongMarkup(square, false, true, nullptr, Vector3(0, -80, 0));
    EXPECT_NEAR(player->supportPosition, 0.3f, 2e-5f) << "forward past the last segment wraps to segment 0";
    // Flag 0x400000 counts one segment fewer: a parameter on segment 1 of a
    // two-segment item becomes n - 0.0001 with n = 1.
    MarkupItem* lone = Item(1, {Vector3(0, 0, 0), Vector3(100, 0, 0), Vector3(200, 0, 0)}, kMarkupFlagNoNeighbours);
    EXPECT_NEAR(Move(lone, 1.5f, 10.0f, false), 0.9999f, 1e-6f);
}

TEST_F(MovesAlong, ShortWallHugItemsHoldTheMiddleAndSmallStepsDoNotCreep) {
    MarkupItem* short100 = Item(1, {Vector3(0, 0, 0), Vector3(100, 0, 0)}, 0x40000000u);
    MarkupItem* long200 = Item(1, {Vector3(0, 0, 0), Vector3(200, 0, 0)}, 0x40000000u);
    // Start and step do not matter for the short item. An ordinary move would give 0.3 + 10 / 100
    // = 0.4, yet the middle comes back. The item of 200 is long enough to move on: 0.2 + 20 / 200
    // = 0.3.
    EXPECT_FLOAT_EQ(Move(short100, 0.3f, 10.0f, false), 0.5f);
    EXPECT_NEAR(Move(long200, 0.2f, 20.0f, false), 0.3f, 2e-5f);
    // A step of 0.005 in the parameter that lands within 0.05 of the attach
    // point leaves the parameter alone.
    MarkupItem* line = Line();
    // The step of 0.5 over 100 would end at parameter 1.505, which is x = 150.5 and about 0.05
    // from this attach point, so it is dropped. The second call differs only in the attach point
    // and shows that the distance decides, not the size of the step alone.
    player->attachPoint = Vector4(150.45f, 0, 0, 0);
    EXPECT_FLOAT_EQ(Move(line, 1.5f, 0.5f), 1.5f);
    player->attachPoint = Vector4(-9999, 0, 0, 0);
    EXPECT_NEAR(Move(line, 1.5f, 0.5f), 1.505f, 2e-5f) << "far from the attach point the step is taken";
}

TEST_F(MovesAlong, DegenerateSegmentsAndBadConnectionsMoveNothing) {
    // Segment 0 has equal end points, so there is no length to divide a move by. The parameter
    // must come back unchanged and must not turn into NaN, and the reason is logged.
    MarkupItem* zero = Item(1, {Vector3(0, 0, 0), Vector3(0, 0, 0), Vector3(100, 0, 0)}, 0);
    const float p = Move(zero, 0.5f, 10.0f);
    EXPECT_FLOAT_EQ(p, 0.5f);
    EXPECT_FALSE(std::isnan(p));
    EXPECT_TRUE(Said("zero length"));
    // Insets of 20 and 20 eat a lone segment of 40 whole.
    MarkupItem* eaten = Item(1, {Vector3(0, 0, 0), Vector3(40, 0, 0)}, 0);
    EXPECT_FLOAT_EQ(Move(eaten, 0.5f, 10.0f), 0.5f);
    // A connection to another item switches onto it and is used up; one that
    // names a segment its item lacks gives no switch.
    MarkupItem* line = Line();
    MarkupItem* other = Item(1, {Vector3(300, 0, 0), Vector3(400, 0, 0)}, 0);
    // The named item has one segment, so 5.0 points past it. The move then behaves as if no link
    // were given and is held at the end inset. The cursor keeps its item, which tells the caller
    // that the link was not used.
    Player::MarkupCursor bad{other, 5.0f};
    EXPECT_NEAR(Move(line, 2.5f, 100.0f, true, &bad), 2.8001f, 2e-5f);
    EXPECT_EQ(player->m_support, line);
    EXPECT_EQ(bad.item, other);
    // With insets off, 50 of the 100 run out the line's last segment and 50 go on over the other
    // item's 100, giving 0.5. A used link has its item set to null, so the same switch cannot
    // happen twice.
    Player::MarkupCursor good{other, 0.0f};
    EXPECT_NEAR(Move(line, 2.5f, 100.0f, false, &good), 0.5f, 2e-4f);
    EXPECT_EQ(player->m_support, other);
    EXPECT_EQ(good.item, nullptr);
}

TEST_F(MovesAlong, EndInsetsMoveOnlyTheOpenEnds) {
    MarkupItem* line = Line();
    struct Case {
        int32_t segment;
        float startX, endX;
    } cases[] = {{0, 20, 100}, {1, 0, 100}, {2, 0, 80}};
    for (const Case& c : cases) {
        // The function shifts the two points it is handed and takes from the item only which ends
        // are open. That is why the same pair from 0 to 100 serves for each segment index, though
        // segments 1 and 2 really lie further along.
        Vector3 s(0, 0, 0), e(100, 0, 0);
        player->ApplyMarkupEndInsets(line, c.segment, s, e, nullptr);
        EXPECT_FLOAT_EQ(s.x, c.startX) << c.segment;
        EXPECT_FLOAT_EQ(e.x, c.endX) << c.segment;
    }
    line->flags |= kMarkupFlagClosed;
    Vector3 s(0, 0, 0), e(100, 0, 0);
    player->ApplyMarkupEndInsets(line, 0, s, e, nullptr);
    EXPECT_FLOAT_EQ(s.x, 0.0f) << "a closed item has no ends";
    // A type-22 item's last segment is one before its final one.
    MarkupItem* rope = Item(22, {Vector3(0, 0, 0), Vector3(100, 0, 0), Vector3(200, 0, 0)}, 0);
    Vector3 a(0, 0, 0), b(100, 0, 0);
    player->ApplyMarkupEndInsets(rope, 0, a, b, nullptr);
    EXPECT_FLOAT_EQ(a.x, 20.0f);
    EXPECT_FLOAT_EQ(b.x, 80.0f);
    // An inset is measured along the segment's direction, and two equal points have none. The line
    // still carries the closed flag here, and the zero length is reported all the same.
    Vector3 z(5, 5, 5), w(5, 5, 5);
    player->ApplyMarkupEndInsets(line, 2, z, w, nullptr);
    EXPECT_FLOAT_EQ(w.x, 5.0f) << "a zero segment stays where it is";
    EXPECT_TRUE(Said("zero length"));
}

TEST_F(MovesAlong, TheKindTableMoveValuesAndRopeAttachPoint) {
    // Each offset is the byte position in the object data of the reference to that kind's tuning
    // block; the kind block tests below place their blocks at these same numbers. An item without
    // a kind flag shares 1556 with 0x40000000.
    struct Case {
        uint32_t flags;
        int32_t offset;
    } cases[] = {{0x10000, 1612}, {0x20000, 1592},   {0x40000, 1588},   {0x80000, 1584},    {0x100000, 1580},
                 {0x400000, 1576}, {0x800000, 1596}, {0x1000000, 1604}, {0x2000000, 1572}, {0x4000000, 1564},
                 {0x20000000, 1600}, {0x40000000, 1556}, {0, 1556}};
    for (const Case& c : cases) {
        MarkupItem* item = Item(1, {Vector3(0, 0, 0), Vector3(100, 0, 0)}, c.flags);
        EXPECT_EQ(player->GetMarkupTuningOffsetFromKind(item), c.offset) << std::hex << c.flags;
    }
    // Kind 0x8000000: vertical enough 1564, horizontal enough 1572, else 1564.
    uint8_t savedTolerances[8];
    // These tolerances sit in tuning storage shared beyond this test. Eight bytes from the
    // horizontal one cover both floats, which relies on the vertical one lying directly behind it.
    std::memcpy(savedTolerances, GetPlayerTuning() + kTuningHorizontalTolerance, 8);
    float horizontal = 10.0f, vertical = 10.0f;
    std::memcpy(GetPlayerTuning() + kTuningHorizontalTolerance, &horizontal, 4);
    std::memcpy(GetPlayerTuning() + kTuningVerticalTolerance, &vertical, 4);
    MarkupItem* flat = Item(1, {Vector3(0, 0, 0), Vector3(100, 0, 0)}, 0x8000000);
    EXPECT_EQ(player->GetMarkupTuningOffsetFromKind(flat), 1572);
    // This segment climbs at 45 degrees, so it is outside both tolerances of 10 and gets the
    // fallback, which is the same offset as the vertical case.
    MarkupItem* slope = Item(1, {Vector3(0, 0, 0), Vector3(100, 0, 100)}, 0x8000000);
    EXPECT_EQ(player->GetMarkupTuningOffsetFromKind(slope), 1564);
    // The checks since the save are all EXPECTs, which do not leave the test, so this restore is
    // reached even after a failure. An ASSERT placed between the two would skip it.
    std::memcpy(GetPlayerTuning() + kTuningHorizontalTolerance, savedTolerances, 8);

    // Two different values show which field was read: types 1 and 22 take the one at 536, while
    // type 5 and a null item take the one at 528.
    SetDataInt32(528, 11);
    SetDataInt32(536, 22);
    MarkupItem* type1 = Item(1, {Vector3(0, 0, 0), Vector3(100, 0, 0)}, 0);
    MarkupItem* type22 = Item(22, {Vector3(0, 0, 0), Vector3(100, 0, 0)}, 0);
    MarkupItem* type5 = Item(5, {Vector3(0, 0, 0), Vector3(100, 0, 0)}, 0);
    EXPECT_EQ(player->GetMarkupMoveValue(type1), 22);
    EXPECT_EQ(player->GetMarkupMoveValue(type22), 22);
    EXPECT_EQ(player->GetMarkupMoveValue(type5), 11);
    EXPECT_EQ(player->GetMarkupMoveValue(nullptr), 11);
    // The jump target variant applies the same choice to the item stored in the jump target, and a
    // missing item again means the value at 528.
    player->m_jumpTarget.item = nullptr;
    EXPECT_EQ(player->GetJumpTargetMoveValue(), 11) << "no jump target item";
    player->m_jumpTarget.item = type22;
    EXPECT_EQ(player->GetJumpTargetMoveValue(), 22);
    player->m_jumpTarget.item = nullptr;

    // A type-22 item of no kind flag (a plane standing upright) is grabbed
    // 47.4075 out along its level normal and 474.075 below; a plain kind at
    // the point itself.
    const Vector3 at(50, 0, 0);
    Vector3 out;
    // The third point stands straight above the second, so the three points span an upright plane
    // and its normal is level.
    MarkupItem* upright22 = Item(22, {Vector3(0, 0, 0), Vector3(100, 0, 0), Vector3(100, 0, 100)}, 0);
    player->GetMarkupAttachPoint(out, 0, at, upright22, at);
    // Just the level distance is compared, so the test leaves open to which side of the plane the
    // normal points.
    EXPECT_NEAR(std::hypot(out.x - at.x, out.y - at.y), 47.4075f, 1e-3f);
    EXPECT_NEAR(out.z, at.z - 474.075f, 1e-3f);
    MarkupItem* ledge = Item(22, {Vector3(0, 0, 0), Vector3(100, 0, 0)}, 0x40000000);
    player->GetMarkupAttachPoint(out, 0, at, ledge, at);
    EXPECT_FLOAT_EQ(qel::Vector3Length(out - at), 0.0f);
}

TEST_F(MovesAlong, VerticalWithinReadsTheFirstSegmentsPitch) {
    MarkupItem* down = Item(1, {Vector3(0, 0, 100), Vector3(0, 0, 0)}, 0x4000000);
    // 10 degrees off vertical.
    MarkupItem* leaning = Item(1, {Vector3(0, 0, 100), Vector3(17.6327f, 0, 0)}, 0x4000000);
    MarkupItem* plain = Item(1, {Vector3(0, 0, 100), Vector3(0, 0, 0)}, 0);
    EXPECT_TRUE(MarkupItem::IsVerticalWithin(down, 1.0f));
    EXPECT_FALSE(MarkupItem::IsVerticalWithin(leaning, 5.0f));
    EXPECT_TRUE(MarkupItem::IsVerticalWithin(leaning, 15.0f));
    // The geometry is exactly vertical and a tolerance of 90 would let any slope through, so the
    // missing kind flag alone causes the refusal.
    EXPECT_FALSE(MarkupItem::IsVerticalWithin(plain, 90.0f)) << "not a vertical kind";
    EXPECT_FALSE(MarkupItem::IsVerticalWithin(nullptr, 90.0f));
}

TEST(MarkupSegmentHelpers, ProjectionDistanceAndContact) {
    const Vector3 a(0, 0, 0), b(100, 0, 0);
    // The first and last cases lie beyond the segment, so the parameter is clamped and the
    // distance is taken to the end point: from (-10, 5, 0) to a it is the root of 100 + 25.
    // Inside, (25, 3, 4) is 5 away from its foot at x = 25.
    struct Case {
        Vector3 point;
        float t;
        Vector3 out;
        float distance;
    } cases[] = {
        {Vector3(-10, 5, 0), 0.0f, a, std::sqrt(125.0f)},
        {Vector3(25, 3, 4), 0.25f, Vector3(25, 0, 0), 5.0f},
        {Vector3(100, 0, 7), 1.0f, b, 7.0f},
        {Vector3(150, 0, 0), 1.0f, b, 50.0f},
    };
    for (const Case& c : cases) {
        Vector3 out;
        EXPECT_FLOAT_EQ(ClampedProjectionParameter(out, a, b, c.point), c.t);
        EXPECT_FLOAT_EQ(out.x, c.out.x);
        EXPECT_FLOAT_EQ(ClosestPointDistance(a, b, c.point), c.distance);
    }
    Vector3 out;
    // With equal end points the squared length is 0 and cannot be divided by; the start of the
    // segment is the answer.
    EXPECT_FLOAT_EQ(ClampedProjectionParameter(out, a, a, Vector3(5, 5, 5)), 0.0f) << "a point segment";

    const Vector3 s1[2] = {Vector3(0, 0, 0), Vector3(100, 0, 0)};
    // Seen from above the segments cross at x = 50, with a gap of 3 in z. Penetration is the gap
    // less the reach: 3 - 5 = -2, negative when they touch. The normal points from the first
    // segment to the second, and the preferred one along x is ignored because the gap gives a
    // direction. With a reach of 2 the gap is too wide.
    const Vector3 s2[2] = {Vector3(50, -50, 3), Vector3(50, 50, 3)};
    SegmentContactRecord r;
    ASSERT_TRUE(SegmentPairContact(r, s1, s2, 5.0f, Vector3(1, 0, 0)));
    EXPECT_FLOAT_EQ(r.point1.x, 50.0f);
    EXPECT_FLOAT_EQ(r.normal.z, 1.0f);
    EXPECT_FLOAT_EQ(r.penetration, -2.0f);
    EXPECT_FALSE(SegmentPairContact(r, s1, s2, 2.0f, Vector3(1, 0, 0)));
    // Crossing segments: the preferred normal, as it is (no difference to
    // face).
    const Vector3 s3[2] = {Vector3(50, -50, 0), Vector3(50, 50, 0)};
    ASSERT_TRUE(SegmentPairContact(r, s1, s3, 1.0f, Vector3(0, 0, -1)));
    EXPECT_FLOAT_EQ(r.normal.z, -1.0f);
    EXPECT_FLOAT_EQ(r.penetration, -1.0f);
}

TEST_F(MovesAlong, TheHangingHoldTurnsAtTheCappedRateWithoutATurnSpeedAndPlacesTheInstance) {
    MarkupItem* line = Line();
    player->m_support = line;
    // A turn speed of 0 would divide by zero: the capped rate stands in.
    auto* data = reinterpret_cast<uint8_t*>(const_cast<PlayerObjectData*>(PLAYER_GetObjectData(instance)));
    const int16_t zero = 0;
    std::memcpy(data + 1940, &zero, 2);
    // Set across the item's own run along x. The support normal checked below comes out along x,
    // so it follows this stored direction and not the line's geometry.
    player->segmentDirection = Vector4(0, 1, 0, 0);
    player->m_attachSideOffset = 0.0f;
    instance->rotation = Vector3(0, 0, 0);
    const float target = qel::Vector3ToYaw(Vector3(0, 1, 0));
    // The target must be further away than one capped step of about 0.105 radians. Otherwise the
    // turn would simply arrive and the check on the rate would prove nothing. It is an ASSERT
    // because the rest depends on it.
    ASSERT_GT(std::fabs(qel::AngleDifference(0.0f, target)), 0.2f);
    player->FollowMarkup(false, true, true, nullptr);
    EXPECT_NEAR(std::fabs(qel::AngleDifference(0.0f, instance->rotation.z)), 0.10471976f, 1e-5f);
    EXPECT_FALSE(std::isnan(instance->rotation.z));
    // The surface normal lies across the segment.
    EXPECT_NEAR(player->supportNormal.x, 1.0f, 1e-6f);
    // The instance goes to the attach point less the attach offset turned by
    // its yaw; the correction is used up.
    instance->rotation = Vector3(0, 0, 0);
    player->attachPoint = Vector4(150, 0, 0, 0);
    player->attachOffset = Vector4(10, 0, 5, 0);
    player->supportDisplacement = Vector4(1, 2, 3, 0);
    // The three flags choose the steps: the first places the instance, the second turns it, the
    // third refreshes the normal. Placing subtracts both the offset and the pending correction, so
    // x is 150 - 10 - 1 = 139. The yaw was set back to 0 above so that the offset is not turned.
    player->FollowMarkup(true, false, false, nullptr);
    EXPECT_FLOAT_EQ(instance->position.x, 150.0f - 10.0f - 1.0f);
    EXPECT_FLOAT_EQ(instance->position.y, -2.0f);
    EXPECT_FLOAT_EQ(instance->position.z, -5.0f - 3.0f);
    EXPECT_FLOAT_EQ(player->supportDisplacement.x, 0.0f);
    // Without an item only a stale correction goes.
    player->m_support = nullptr;
    player->supportDisplacement = Vector4(1, 2, 3, 0);
    const Vector3 before = instance->position;
    player->FollowMarkup(true, true, true, nullptr);
    EXPECT_FLOAT_EQ(player->supportDisplacement.x, 0.0f);
    EXPECT_FLOAT_EQ(instance->position.x, before.x);
}

TEST_F(MovesAlong, LadderLimbsTakeTheNearestRungHandsBackAndFeetOut) {
    // A ladder panel whose segment 0 runs down from (0, 0, 300), its face
    // across y; the limb stands at the instance (no bone matrices), 100 up.
    MarkupItem* ladder = Item(9, {Vector3(0, 0, 300), Vector3(0, 0, 0), Vector3(50, 0, 0)}, kMarkupFlagType9);
    player->m_support = ladder;
    player->segmentDirection = Vector4(0, 0, -1, 0);
    instance->position = Vector3(0, 0, 100);
    auto* data = const_cast<PlayerObjectData*>(PLAYER_GetObjectData(instance));
    // Three different numbers let the result show which setting was applied: 5 moves a hand back
    // up the ladder, 2 moves a foot back, and 10 moves a foot out from the face.
    data->ladderHandOffset = 5.0f;
    data->ladderFootOffset = 10.0f;
    data->ladderFootDepth = 2.0f;
    LimbLockDefinition definition{};
    qel::GenericLimbLockController limb(instance, &definition);
    const int16_t effector = static_cast<int16_t>(limb.GetEffectorBone());
    // For the first row, the limb is 200 below the top, and 200 / 30 = 6.67 rounds to rung 7. That
    // is 210 down, at z = 90, and 5 back up gives 95. A limb at -1000 would ask for a rung far
    // below the ladder, so the point is held at the bottom and ends at 0 + 5. A spacing of 0 or
    // less must not reach the division.
    struct Case {
        float spacing, limbZ;
        bool hand;
        float z;
        const char* what;
    } cases[] = {
        {30.0f, 100.0f, true, 95.0f, "rung 7 at 90, the hand 5 back up the ladder"},
        {30.0f, 100.0f, false, 92.0f, "the foot 2 back"},
        {0.0f, 100.0f, true, 305.0f, "no spacing: rung 0"},
        {-5.0f, 100.0f, true, 305.0f, "a negative spacing: rung 0"},
        {30.0f, -1000.0f, true, 5.0f, "a rung past the end is held on the segment"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        data->rungSpacing = c.spacing;
        instance->position.z = c.limbZ;
        // A limb counts as a hand when its effector bone is listed among the hand bones. For the
        // foot rows both entries are set to other bones, so neither matches.
        data->ladderHandBones[0] = c.hand ? effector : static_cast<int16_t>(effector + 7);
        data->ladderHandBones[1] = static_cast<int16_t>(effector + 8);
        const Vector3 target = Ladder_LimbTarget(&limb);
        EXPECT_NEAR(target.z, c.z, 1e-3f);
        EXPECT_NEAR(std::fabs(target.y), c.hand ? 0.0f : 10.0f, 1e-3f) << "feet stand out from the face";
        EXPECT_FALSE(std::isnan(target.x));
    }
    player->m_support = nullptr;
    EXPECT_FLOAT_EQ(qel::Vector3Length(Ladder_LimbTarget(&limb)), 0.0f) << "no item";
}

TEST_F(MovesAlong, TheOwnerPushCodeFollowsTheItemsKind) {
    Instance owner;
    MarkupList list;
    owner.markup = &list;
    uint8_t savedTolerances[8];
    std::memcpy(savedTolerances, GetPlayerTuning() + kTuningHorizontalTolerance, 8);
    const float ten = 10.0f;
    std::memcpy(GetPlayerTuning() + kTuningHorizontalTolerance, &ten, 4);
    // Type 1 shows the code for each kind flag. Types 2 and 24 give 0 under flags that earn type 1
    // a 3 and a 13, so the type is able to overrule the kind. An item without an owner has nothing
    // to push and also gives 0.
    struct Case {
        int8_t type;
        uint32_t flags;
        bool attached;
        int32_t code;
    } cases[] = {
        {1, 0x40000000, true, 3}, {1, 0x8000, true, 1},    {1, 0x2000000, true, 2}, {1, 0x1000000, true, 1},
        {1, 0x400000, true, 1},   {1, 0x10000, true, 13},  {1, 0x800000, true, 11}, {2, 0x40000000, true, 0},
        {24, 0x10000, true, 0},   {1, 0x40000000, false, 0},
    };
    for (const Case& c : cases) {
        MarkupItem* item = Item(c.type, {Vector3(0, 0, 0), Vector3(100, 0, 0)}, c.flags);
        item->owner = c.attached ? &owner : nullptr;
        EXPECT_EQ(player->GetMarkupOwnerPushCode(item), c.code) << int(c.type) << " " << std::hex << c.flags;
        // The owner is a local of this test while the item lives on in the fixture's manager, so
        // the item must not keep the pointer.
        item->owner = nullptr;
    }
    std::memcpy(GetPlayerTuning() + kTuningHorizontalTolerance, savedTolerances, 8);
    owner.markup = nullptr;
    player->m_support = nullptr;
    EXPECT_FALSE(player->PushMarkupOwner(1.0f)) << "no current item";
}

TEST_F(MovesAlong, ReseatingKeepsTheAttachPointBetweenTheInsetEnds) {
    MarkupItem* line = Line();
    player->m_support = line;
    // Parameter 0.1 means x = 10, inside the start inset, so it is pushed out to 20. Likewise 2.95
    // means 295 and is pulled back to 280. The two middle values are already in range and stay.
    struct Case {
        float parameter, x;
    } cases[] = {{0.1f, 20.0f}, {0.5f, 50.0f}, {1.5f, 150.0f}, {2.95f, 280.0f}};
    for (const Case& c : cases) {
        player->supportPosition = c.parameter;
        // Moved off the line before each round, so a correct position can come only from the
        // re-seat and not from the round before.
        instance->position = Vector3(7, 7, 7);
        ASSERT_TRUE(player->ReseatOnMarkup());
        EXPECT_NEAR(player->attachPoint.x, c.x, 1e-3f) << c.parameter;
        // Without bone matrices the instance itself is the attach bone.
        EXPECT_NEAR(instance->position.x, c.x, 1e-3f);
        EXPECT_NEAR(instance->position.y, 0.0f, 1e-4f);
    }
    // A segment without length still counts as a seat: the call succeeds, and the attach point
    // must remain a real number.
    MarkupItem* zero = Item(1, {Vector3(5, 5, 5), Vector3(5, 5, 5)}, 0);
    player->m_support = zero;
    player->supportPosition = 0.5f;
    ASSERT_TRUE(player->ReseatOnMarkup());
    EXPECT_FALSE(std::isnan(player->attachPoint.x));
    player->m_support = nullptr;
    EXPECT_FALSE(player->ReseatOnMarkup());
}

// The object data's blocks by kind: a kind with a block reads its own
// (also through a slot moved off the score tuning), a kind without one and a
// non-player instance read the default, and the insets come from the block.
TEST_F(MovesAlong, KindBlocksComeFromTheObjectData) {
    datagen::PlayerDataSpec spec;
    PlayerMarkupTuning ledge{}, box{}, rung{};
    ledge.startReach = 7;
    ledge.endReach = 9;
    ledge.outerBendReach = 10;
    box.kind = 2;
    rung.startReach = 3;
    spec.markupKindTunings = {{1612, ledge}, {1580, box}, {1560, rung}};
    SCTestData blocks;
    ObjectTrackerEntry blockObject{};
    PlaceTestPlayerObject(blocks, blockObject, "kind_blocks_player", spec);
    // Pointing the instance at another object entry swaps the object data behind all the tuning
    // lookups. The entry is a local, so the fixture's own is put back at the end; if an ASSERT
    // leaves early, TearDown clears the pointer.
    instance->object = &blockObject;
    ASSERT_EQ(instance->extra != nullptr ? instance->extra->player : nullptr, player);

    MarkupItem* onLedge = Item(1, {Vector3(0, 0, 0), Vector3(100, 0, 0), Vector3(200, 0, 0)}, 0x10000);
    MarkupItem* onBox = Item(1, {Vector3(0, 0, 0), Vector3(100, 0, 0)}, 0x100000);
    MarkupItem* plain = Item(1, {Vector3(0, 0, 0), Vector3(100, 0, 0)}, 0x40000000);
    const PlayerMarkupTuning* t = player->GetMarkupTuningFromKind(onLedge);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->startReach, 7);
    EXPECT_EQ(t->endReach, 9);
    EXPECT_EQ(t->outerBendReach, 10);
    EXPECT_EQ(PLAYER_GetMarkupTuning(instance, onLedge), t) << "both ways read one block";
    EXPECT_EQ(PLAYER_GetMarkupTuning(instance, onBox)->kind, 2);
    EXPECT_EQ(PLAYER_GetMarkupTuning(instance, plain), tuning) << "no block: the default record";
    // Without an instance there is no object data to search, so even an item whose kind has a
    // block above gets the default record.
    EXPECT_EQ(PLAYER_GetMarkupTuning(nullptr, onLedge), tuning);
    EXPECT_EQ(PLAYER_MarkupKindTuningSlot(PLAYER_GetObjectData(instance), 1608), nullptr) << "not a table offset";

    // The ledge's own insets (7 and 9) hold the ends, not the default's 20.
    EXPECT_NEAR(Move(onLedge, 0.5f, -1000.0f), 0.07f, 1e-3f);
    EXPECT_NEAR(Move(onLedge, 1.5f, 1000.0f), 1.0f + 0.91f, 1e-3f);
    instance->object = &object;
}

// Markup types 21 to 23 take three consecutive 148-byte blocks of the type
// list and type 24 its own block, before the item's kind is asked; other
// types, and a type without its block, fall back to the kind's block.
TEST_F(MovesAlong, TypeBlocksComeBeforeTheKindBlocks) {
    datagen::PlayerDataSpec spec;
    PlayerMarkupTuning kindBlock{};
    kindBlock.startReach = 5;
    spec.markupKindTunings = {{1612, kindBlock}};
    spec.markupTypeTunings.assign(3, PlayerMarkupTuning{});
    // Each block carries its own type number as start reach, so a wrong index shows up as the
    // wrong number.
    for (int32_t i = 0; i < 3; ++i) spec.markupTypeTunings[i].startReach = static_cast<int16_t>(21 + i);
    spec.markupTypeTunings[1].topMargin = 12.5f;
    PlayerMarkupTuning own{};
    own.startReach = 24;
    spec.markupType24Tuning = {own};
    SCTestData blocks;
    ObjectTrackerEntry blockObject{};
    PlaceTestPlayerObject(blocks, blockObject, "type_blocks_player", spec);
    instance->object = &blockObject;
    const PlayerObjectData* data = PLAYER_GetObjectData(instance);
    ASSERT_NE(data, nullptr);
    // Compared as raw bytes, so the 148-byte stride between the blocks is tested directly and does
    // not follow from the size of the C++ struct.
    const auto* list = reinterpret_cast<const uint8_t*>(data->markupTypeTunings.Get());
    ASSERT_NE(list, nullptr);

    struct Case {
        int8_t type;
        int16_t startReach;   // of the block read
        const uint8_t* block; // expected address (null: the kind's block)
    };
    const Case cases[] = {
        {21, 21, list},
        {22, 22, list + 148},
        {23, 23, list + 296},
        {24, 24, reinterpret_cast<const uint8_t*>(data->markupType24Tuning.Get())},
        {20, 5, nullptr},
        {25, 5, nullptr},
    };
    for (const Case& c : cases) {
        // The items share flag 0x10000, whose kind block holds 5. Types 21 to 24 must therefore
        // win over a kind block that really exists, while types 20 and 25, just outside the range,
        // must fall through to it.
        MarkupItem* item = Item(c.type, {Vector3(0, 0, 0), Vector3(100, 0, 0)}, 0x10000);
        const PlayerMarkupTuning* byType = PLAYER_GetMarkupTuningByType(instance, item);
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(byType), c.block) << int(c.type);
        const PlayerMarkupTuning* t = PLAYER_GetMarkupTuning(instance, item);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->startReach, c.startReach) << int(c.type);
    }
    // This item has no kind flag, and the object has no block for that case. The 12.5 can
    // therefore only have come from the type's block.
    EXPECT_EQ(PLAYER_GetMarkupTuning(instance, Item(22, {Vector3(0, 0, 0), Vector3(1, 0, 0)}, 0))->topMargin, 12.5f)
        << "the second block's own fields";
    // Without an instance the lookup by type gives null, not the default record. Falling back is
    // left to PLAYER_GetMarkupTuning.
    EXPECT_EQ(PLAYER_GetMarkupTuningByType(nullptr, Item(21, {Vector3(0, 0, 0), Vector3(1, 0, 0)}, 0)), nullptr);

    // Without type blocks every type reads its kind's block.
    datagen::PlayerDataSpec plain;
    plain.markupKindTunings = {{1612, kindBlock}};
    SCTestData plainBlocks;
    ObjectTrackerEntry plainObject{};
    PlaceTestPlayerObject(plainBlocks, plainObject, "no_type_blocks_player", plain);
    instance->object = &plainObject;
    for (int8_t type : {21, 22, 23, 24}) {
        MarkupItem* item = Item(type, {Vector3(0, 0, 0), Vector3(100, 0, 0)}, 0x10000);
        EXPECT_EQ(PLAYER_GetMarkupTuningByType(instance, item), nullptr) << int(type);
        EXPECT_EQ(PLAYER_GetMarkupTuning(instance, item)->startReach, 5) << int(type);
    }
    instance->object = &object;
}

// The three type blocks must lie inside the object as a whole.
TEST(MarkupKindBlocks, TypeBlocksOutsideTheObjectAreRefused) {
    datagen::PlayerDataSpec spec;
    spec.markupTypeTunings.assign(3, PlayerMarkupTuning{});
    spec.markupType24Tuning = {PlayerMarkupTuning{}};
    SCTestData good(spec);
    std::string why;
    ASSERT_TRUE(PLAYER_CheckObjectData(good.Data(), good.Block(), good.Size(), &why)) << why;
    const qel::Ref32<PlayerMarkupTuning> list = good.Data()->markupTypeTunings;
    // Room for two blocks only.
    good.Data()->markupTypeTunings = reinterpret_cast<PlayerMarkupTuning*>(good.Block() + good.Size() - 2 * 148);
    EXPECT_FALSE(PLAYER_CheckObjectData(good.Data(), good.Block(), good.Size(), &why));
    EXPECT_EQ(why, "markup type tuning blocks outside the object");
    // Put back before the next reference is spoiled, so the second refusal can only be about the
    // type 24 block.
    good.Data()->markupTypeTunings = list;
    good.Data()->markupType24Tuning = reinterpret_cast<PlayerMarkupTuning*>(good.Block() + good.Size() - 8);
    EXPECT_FALSE(PLAYER_CheckObjectData(good.Data(), good.Block(), good.Size(), &why));
    EXPECT_EQ(why, "markup type tuning block outside the object");
}

// A block reference that runs outside the object is refused at load, in
// either place a slot may sit.
TEST(MarkupKindBlocks, ABlockOutsideTheObjectIsRefused) {
    datagen::PlayerDataSpec spec;
    // The two offsets are chosen because they land in different arrays: 1600 in the moved slots
    // and 1556 in the plain ones. The ASSERTs below confirm that both are filled before they are
    // spoiled.
    spec.markupKindTunings = {{1600, PlayerMarkupTuning{}}, {1556, PlayerMarkupTuning{}}};
    SCTestData good(spec);
    std::string why;
    ASSERT_TRUE(PLAYER_CheckObjectData(good.Data(), good.Block(), good.Size(), &why)) << why;
    ASSERT_FALSE(good.Data()->markupKindTuningsMoved[0].IsNull());
    ASSERT_FALSE(good.Data()->markupKindTunings[0].IsNull());
    // The address itself lies inside the object, but only 8 bytes remain behind it, so the check
    // has to include the block's length.
    auto* nearEnd = reinterpret_cast<PlayerMarkupTuning*>(good.Block() + good.Size() - 8);
    for (qel::Ref32<PlayerMarkupTuning>* slot : {&good.Data()->markupKindTuningsMoved[0], &good.Data()->markupKindTunings[0]}) {
        // One slot is spoiled at a time and restored afterwards, so each refusal belongs to the
        // slot under test.
        const qel::Ref32<PlayerMarkupTuning> ok = *slot;
        *slot = nearEnd;
        EXPECT_FALSE(PLAYER_CheckObjectData(good.Data(), good.Block(), good.Size(), &why));
        EXPECT_EQ(why, "markup kind tuning block outside the object");
        *slot = ok;
    }
}

// A kind block's landing rules are written with it and checked with it: a
// count that runs past the object, or a count without rules, is refused.
TEST(MarkupKindBlocks, LandingRulesTravelWithTheirBlockAndMustLieInsideTheObject) {
    datagen::PlayerDataSpec spec;
    PlayerMarkupTuning ledge{};
    ledge.landingRulesEnabled = 1;
    spec.markupKindTunings = {{1612, ledge}, {1600, PlayerMarkupTuning{}}};
    // The rules are keyed by the same offset as the block they belong to. Block 1600 has no entry
    // here and must end up with a null reference and a count of 0.
    spec.markupKindLandingRules = {{1612, {JumpLandingRule{7, -50.0f, -20.0f, 1, 0}, JumpLandingRule{9, 0, 0, 6, 0}}}};
    SCTestData good(spec);
    std::string why;
    ASSERT_TRUE(PLAYER_CheckObjectData(good.Data(), good.Block(), good.Size(), &why)) << why;
    const qel::Ref32<PlayerMarkupTuning>* slot = PLAYER_MarkupKindTuningSlot(good.Data(), 1612);
    ASSERT_TRUE(slot != nullptr && !slot->IsNull());
    PlayerMarkupTuning* block = slot->Get();
    ASSERT_EQ(block->landingRuleCount, 2u);
    EXPECT_EQ(block->landingRules.Get()[0].status, 7);
    EXPECT_EQ(block->landingRules.Get()[1].testType, 6);
    const qel::Ref32<PlayerMarkupTuning>* other = PLAYER_MarkupKindTuningSlot(good.Data(), 1600);
    ASSERT_TRUE(other != nullptr && !other->IsNull());
    EXPECT_TRUE(other->Get()->landingRules.IsNull()) << "a block without rules names none";
    EXPECT_EQ(other->Get()->landingRuleCount, 0u);

    const qel::Ref32<JumpLandingRule> rules = block->landingRules;
    // 1000 rules simply run past the end. 0x80000000 times an even record size wraps to 0 in 32
    // bits and is negative as a signed number, so the size check must survive a huge count too.
    for (uint32_t count : {1000u, 0x80000000u}) {
        block->landingRuleCount = count;
        EXPECT_FALSE(PLAYER_CheckObjectData(good.Data(), good.Block(), good.Size(), &why)) << count;
        EXPECT_EQ(why, "markup kind tuning block landing rules outside the object");
    }
    block->landingRuleCount = 2;
    block->landingRules = nullptr;
    EXPECT_FALSE(PLAYER_CheckObjectData(good.Data(), good.Block(), good.Size(), &why)) << "a count without rules";
    // With count and reference both back, the same object passes again, which shows that the
    // refusals came from the edits and left no other damage.
    block->landingRules = rules;
    EXPECT_TRUE(PLAYER_CheckObjectData(good.Data(), good.Block(), good.Size(), &why)) << why;
}

// An item riding on an owner's bone: the re-seat measures along the item in
// the bone's frame, so turning the owner carries the attach point round, and
// the owner frame gives the instance and the segment direction in that frame.
TEST_F(MovesAlong, ReseatingFollowsTheOwnersBoneFrame) {
    Instance carrier{};
    qel::Matrix4 bone;
    qel::Matrix4SetIdentity(bone);
    // Row 0 is where the bone's x axis points and row 3 is its origin. A point 50 along the item
    // goes to (0, 50) and then, with the origin added, to (100, 50).
    bone.m[0][0] = 0.0f, bone.m[0][1] = 1.0f;    // a quarter turn about z
    bone.m[1][0] = -1.0f, bone.m[1][1] = 0.0f;
    bone.m[3][0] = 100.0f;
    // The carrier holds a pointer to this matrix, so changing it later in the test turns the owner
    // without attaching anything again.
    carrier.boneMatrices = &bone;
    carrier.boneCountOverride = 1;
    ASSERT_NE(MARKUP_GetOrCreateList(&carrier), nullptr);
    MarkupRecord* record = markup.records.One(1, {Vector3(0, 0, 0), Vector3(100, 0, 0)}, kMarkupFlagPolyline);
    markup.manager->AddMarkupRecords(record, 1, 0xFFFFFFFFu, &carrier);
    MarkupItem* riding = markup.manager->FirstUsed();
    ASSERT_EQ(riding->owner, &carrier);
    player->m_support = riding;
    // The insets are applied along the item before the bone's frame is: 0.05 is moved to 20 along
    // the item, which is (100, 20) in the world, and 0.99 to 80.
    struct Case {
        float parameter;
        Vector3 at;
    } cases[] = {{0.5f, Vector3(100, 50, 0)}, {0.05f, Vector3(100, 20, 0)}, {0.99f, Vector3(100, 80, 0)}};
    for (const Case& c : cases) {
        player->supportPosition = c.parameter;
        ASSERT_TRUE(player->ReseatOnMarkup());
        EXPECT_NEAR(player->attachPoint.x, c.at.x, 1e-3f) << c.parameter;
        EXPECT_NEAR(player->attachPoint.y, c.at.y, 1e-3f) << c.parameter;
        EXPECT_NEAR(instance->position.y, c.at.y, 1e-3f) << c.parameter;
    }
    player->supportPosition = 0.5f;
    ASSERT_TRUE(player->ReseatOnMarkup());
    player->segmentDirection = Vector4(0, 1, 0, 0);
    Vector3 position, rotation, direction;
    ASSERT_TRUE(player->GetMarkupOwnerFrame(riding, position, rotation, direction));
    // The world position (100, 50) less the bone's origin is (0, 50). Turned back by the quarter
    // turn it is (50, 0), and the world direction +y becomes +x in the same way.
    EXPECT_NEAR(position.x, 50.0f, 1e-3f);
    EXPECT_NEAR(position.y, 0.0f, 1e-3f);
    EXPECT_NEAR(direction.x, 1.0f, 1e-5f);
    EXPECT_NEAR(direction.y, 0.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(rotation.z), 1.5707964f, 1e-4f);
    EXPECT_FALSE(player->GetMarkupOwnerFrame(nullptr, position, rotation, direction));

    // The owner turns half round: the same parameter is now on the other side.
    bone.m[0][0] = -1.0f, bone.m[0][1] = 0.0f;
    bone.m[1][0] = 0.0f, bone.m[1][1] = -1.0f;
    // Now the x axis points along -x, so 50 along the item lies at 100 - 50 = 50. The parameter
    // was not touched.
    ASSERT_TRUE(player->ReseatOnMarkup());
    EXPECT_NEAR(player->attachPoint.x, 50.0f, 1e-3f);
    EXPECT_NEAR(player->attachPoint.y, 0.0f, 1e-3f);
    player->m_support = nullptr;
    // The carrier and its matrix are locals, while the manager belongs to the fixture. The item is
    // dropped from the player, then from the manager, and the list is freed last, before the
    // carrier goes out of scope.
    markup.manager->RemoveInstanceMarkup(&carrier);
    MARKUP_FreeList(&carrier);
}

// A record's connection names, by markup id, the item a walk off one of its
// ends goes on to; the reader refuses a name or a position it cannot find.
TEST_F(MovesAlong, AConnectionRecordNamesTheItemAWalkGoesOnTo) {
    MarkupItem* line = Line();
    line->shape->markupId = 40;
    MarkupItem* next = Item(1, {Vector3(320, 20, 0), Vector3(320, 220, 0)}, 0x10000u);
    next->shape->markupId = 41;
    Instance owner;
    MarkupRecord* owned = markup.records.One(1, {Vector3(0, 50, 0), Vector3(100, 50, 0)}, kMarkupFlagPolyline);
    // Gives the other owner's item a valid id, so that the refusal of 42 below is about ownership
    // and not about a missing name.
    owned->markupId = 42;
    markup.manager->AddMarkupRecords(owned, 1, 0xFFFFFFFFu, &owner);
    line->shape->connection = MarkupConnectionRecord{kMarkupConnectForward, 0, 41, 0.0f};

    MarkupItem* to = nullptr;
    float at = -1.0f;
    ASSERT_TRUE(markup.manager->GetConnection(line, true, to, at));
    EXPECT_EQ(to, next);
    EXPECT_FLOAT_EQ(at, 0.0f);
    EXPECT_FALSE(markup.manager->GetConnection(line, false, to, at)) << "only the end it names joins";
    // On failure the output item is set to null. The loop below puts the line into it first, so a
    // leftover value could not pass for this.
    EXPECT_EQ(to, nullptr);
    EXPECT_FALSE(markup.manager->GetConnection(next, true, to, at)) << "a record without a connection";
    EXPECT_TRUE(g_said.empty()) << "no connection is no fault";

    // The joined item has one segment, so valid positions run from 0 up to but not including 1.
    // NaN fails every comparison, so the range test must be one that a position has to pass, not
    // one that looks for values outside.
    struct Case {
        const char* what;
        int16_t id;
        float position;
        const char* said;
    } cases[] = {
        {"a markup id no item has", 99, 0.0f, "markup 99 is not there"},
        {"the item itself", 40, 0.0f, "markup 40 is not there"},
        {"an item of another owner", 42, 0.0f, "markup 42 is not there"},
        {"past the named item's one segment", 41, 1.0f, "is not on a segment of markup 41"},
        {"before its first", 41, -0.5f, "is not on a segment of markup 41"},
        {"not a number", 41, std::nanf(""), "is not on a segment of markup 41"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_said.clear();
        line->shape->connection = MarkupConnectionRecord{kMarkupConnectForward | kMarkupConnectBackward, 0, c.id,
                                                         c.position};
        to = line;
        EXPECT_FALSE(markup.manager->GetConnection(line, true, to, at));
        EXPECT_EQ(to, nullptr);
        EXPECT_TRUE(Said(c.said));
        // A refused connection gives the walk nothing to join.
        SetMarkupManager(markup.manager.get());
        MarkupStepEvents events;
        MarkupEvents_Clear(&events);
        Markup_Step(line, 2.5f, 100.0f, 0x10000u, nullptr, &events, nullptr);
        SetMarkupManager(nullptr);
        for (int32_t i = 0; i < events.count; ++i) EXPECT_NE(events.entries[i].kind, kMarkupEventJoin);
    }
    // This item's owner is a local, so its record is removed while the owner still exists.
    markup.manager->RemoveMarkupRecords(owned, 1, &owner);
    line->shape->connection = MarkupConnectionRecord{kMarkupConnectForward, 0, 41, 0.5f};

    // The markup step meets the join at the open end, before the end itself,
    // when the joined item is of a kind the step asks for.
    SetMarkupManager(markup.manager.get());
    MarkupStepEvents events;
    MarkupEvents_Clear(&events);
    // From 2.5 the open end is 50 away, which is the distance of the join. Position 0.5 on an item
    // running from y = 20 to y = 220 gives the point y = 20 + 100 = 120.
    Markup_Step(line, 2.5f, 100.0f, 0x10000u, nullptr, &events, nullptr);
    ASSERT_EQ(events.count, 2);
    EXPECT_EQ(events.entries[0].kind, kMarkupEventJoin);
    EXPECT_EQ(events.entries[0].item, next);
    EXPECT_FLOAT_EQ(events.entries[0].position, 0.5f);
    EXPECT_FLOAT_EQ(events.entries[0].distance, 50.0f);
    EXPECT_FLOAT_EQ(events.entries[0].point.y, 120.0f) << "the point where the walk goes on";
    EXPECT_EQ(events.entries[1].kind, kMarkupEventEndForward);
    MarkupEvents_Clear(&events);
    Markup_Step(line, 2.5f, 100.0f, 0x20000u, nullptr, &events, nullptr);
    ASSERT_EQ(events.count, 1) << "a kind the step does not ask for";
    EXPECT_EQ(events.entries[0].kind, kMarkupEventEndForward);
    MarkupEvents_Clear(&events);
    // The step goes backwards, and the connection now names just the forward end, so only the end
    // is reported.
    Markup_Step(line, 0.5f, -100.0f, 0x10000u, nullptr, &events, nullptr);
    ASSERT_EQ(events.count, 1) << "the other end joins nothing";
    EXPECT_EQ(events.entries[0].kind, kMarkupEventEndBack);
    SetMarkupManager(nullptr);

    // The connection the reader gives carries a move over the end onto the
    // joined item, in its direction.
    line->shape->connection.position = 0.0f;
    ASSERT_TRUE(markup.manager->GetConnection(line, true, to, at));
    Player::MarkupCursor link{to, at};
    player->m_support = line;
    player->supportPosition = 2.5f;
    player->segmentDirection = Vector4(1, 0, 0, 0);
    // With insets on, half of the inset length 80 is left on the last segment, which is 40. The
    // remaining 110 over 200 give 0.55 from the joined item's start. The move is given along x,
    // yet it continues along y.
    EXPECT_TRUE(player->MoveAlongMarkup(line, true, true, &link, Vector3(150, 0, 0)));
    EXPECT_EQ(player->m_support, next);
    // 40 of the move fit before the end inset; 110 go on over a segment of 200.
    EXPECT_NEAR(player->supportPosition, 0.55f, 1e-4f);
    EXPECT_NEAR(player->segmentDirection.y, 1.0f, 1e-6f);
    EXPECT_EQ(link.item, nullptr);
}

// The demo level's corner ledge: three segments turning a right angle at the
// third point, its far end joined to the start of the second ledge.
TEST_F(MovesAlong, TheDemoCornerLedgeTurnsARightAngleAndJoinsTheSecondLedge) {
    datagen::LevelSpec spec;
    datagen::AddDemoMarkup(spec);
    // Builds one demo record as a live item, looked up by id. The plain copy comes first because
    // it overwrites the whole record, and the points are set afterwards. An unknown id gives null,
    // which the ASSERTs below catch.
    auto add = [&](int16_t id) -> MarkupItem* {
        for (const datagen::MarkupRecordSpec& r : spec.markup) {
            if (r.record.markupId != id) continue;
            MarkupRecord* record = markup.records.Array(1);
            *record = r.record;
            std::vector<Vector3> points;
            for (const std::vector<float>& p : r.points) points.emplace_back(p[0], p[1], p[2]);
            markup.records.SetPoints(record, points);
            markup.manager->AddMarkupRecords(record, 1, 0xFFFFFFFFu, nullptr);
            return markup.manager->FirstUsed();
        }
        return nullptr;
    };
    MarkupItem* corner = add(datagen::kDemoCornerLedgeMarkupId);
    MarkupItem* joined = add(datagen::kDemoJoinedLedgeMarkupId);
    ASSERT_NE(corner, nullptr);
    ASSERT_NE(joined, nullptr);
    ASSERT_EQ(corner->segmentCount, 3);
    EXPECT_EQ(corner->flags & 0xFFFF0000u, 0x40010000u) << "a ledge (its type's bit) the player hangs from";
    Vector3 a[3], b[3];
    for (int32_t i = 0; i < 3; ++i) ASSERT_TRUE(MarkupItem::GetSegment(corner, i, a[i], b[i]));
    // Two segments of 200 running the same way have a dot product of 200 * 200, and a right angle
    // gives 0.
    EXPECT_FLOAT_EQ(qel::Vector3Dot(b[0] - a[0], b[1] - a[1]), 200.0f * 200.0f) << "the first two run straight on";
    EXPECT_FLOAT_EQ(qel::Vector3Dot(b[1] - a[1], b[2] - a[2]), 0.0f) << "the third turns a right angle";
    MarkupItem* to = nullptr;
    float at = -1.0f;
    ASSERT_TRUE(markup.manager->GetConnection(corner, true, to, at));
    EXPECT_EQ(to, joined);
    EXPECT_FLOAT_EQ(at, 0.0f);
    EXPECT_FALSE(markup.manager->GetConnection(corner, false, to, at));
    EXPECT_TRUE(g_said.empty());
}

// The hold's normal step takes the facing normal of the player's segment
// afresh; an item that gives none there keeps the last one, with a line.
TEST_F(MovesAlong, TheNormalStepTakesTheFacingNormalAfreshOrKeepsTheLastOne) {
    MarkupItem* ledge = Item(1, {Vector3(0, 0, 0), Vector3(100, 0, 0), Vector3(100, 100, 0)}, 0x10000u);
    player->m_support = ledge;
    player->supportPosition = 1.5f;
    player->segmentDirection = Vector4(0, 1, 0, 0);
    // Starts out pointing up, which is wrong for this segment, so the +x found afterwards shows
    // that the step replaced it.
    player->attachDirection = Vector4(0, 0, 1, 0);
    player->FollowMarkup(false, false, true, nullptr);
    EXPECT_NEAR(player->attachDirection.x, 1.0f, 1e-6f) << "segment 1 runs along y: it faces +x";
    EXPECT_NEAR(player->attachDirection.y, 0.0f, 1e-6f);
    EXPECT_NEAR(player->supportNormal.x, 1.0f, 1e-6f);
    EXPECT_TRUE(g_said.empty());
    // A zero segment has no direction to take a normal from. The +x left by the call above must
    // survive, and the line in the log tells that it was kept.
    MarkupItem* zero = Item(1, {Vector3(0, 0, 0), Vector3(0, 0, 0)}, 0x10000u);
    player->m_support = zero;
    player->supportPosition = 0.5f;
    player->FollowMarkup(false, false, true, nullptr);
    EXPECT_NEAR(player->attachDirection.x, 1.0f, 1e-6f);
    EXPECT_FALSE(std::isnan(player->attachDirection.y));
    EXPECT_TRUE(Said("no facing normal"));
}
