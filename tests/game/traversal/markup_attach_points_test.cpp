// Attach points along markup items, the player's two attach steps and the
// alignment the next animation track takes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "../../instance/markup_test_support.h"
#include "anim/anim_processor.h"
#include "core/math/quat.h"
#include "game/player/markup_attach.h"
#include "game/player/markup_attach_points.h"
#include "instance/markup/markup_item.h"
#include "game/player/player_motion_fixture.h"

using qel::Quat;
using qel::Vector3;

namespace {

constexpr uint32_t kLedge = 0x10000;

// Hides the base class's Add behind one whose flags have a default, so tests that don't depend on
// the item flags can leave them out.
struct Items : MarkupTestItems {
    MarkupItem* Add(std::initializer_list<Vector3> points, uint32_t flags = kLedge) {
        return MarkupTestItems::Add(points, flags);
    }
};

// Compares componentwise with an absolute tolerance of 0.001. A failure is reported at these
// lines, not at the caller's, so `what` is what tells the calls apart. A NaN component fails too,
// since no comparison with NaN holds.
void ExpectNear(const Vector3& v, float x, float y, float z, const char* what) {
    EXPECT_NEAR(v.x, x, 1e-3f) << what;
    EXPECT_NEAR(v.y, y, 1e-3f) << what;
    EXPECT_NEAR(v.z, z, 1e-3f) << what;
}

// A position is a segment index plus a fraction along that segment. For `two`, 1.5 is halfway
// along segment 1, from (10, 0, 0) to (10, 20, 0), which gives (10, 10, 0). The valid range
// includes both ends, here 0 to 2.
TEST(MarkupAttachPoint, VerticesBlendsAndRefusals) {
    Items items;
    MarkupItem* two = items.Add({{0, 0, 0}, {10, 0, 0}, {10, 20, 0}});
    MarkupItem* one = items.Add({{0, 0, 0}, {10, 0, 4}});
    ASSERT_EQ(two->segmentCount, 2);
    // Marks the output before the call. Refused rows expect this same value, so one comparison
    // checks both that good lookups write the point and that refused ones leave the caller's
    // vector alone.
    const Vector3 untouched(-7, -7, -7);
    // The refusals cover what an integer index alone would miss: -0.1 truncates to segment 0, NaN
    // fails both range comparisons, and 3.0e9 doesn't fit an int32_t, so the range has to be
    // settled on the float before any conversion.
    const struct {
        const MarkupItem* item;
        float position;
        bool ok;
        Vector3 expected;
    } cases[] = {
        {two, 0.0f, true, {0, 0, 0}},    {two, 1.5f, true, {10, 10, 0}},
        {two, 2.0f, true, {10, 20, 0}},  // the last vertex exactly
        {two, 2.25f, false, untouched},  // past it
        {one, 0.5f, true, {5, 0, 2}},    {one, -0.1f, false, untouched},
        {one, NAN, false, untouched},    {one, 3.0e9f, false, untouched},
        {nullptr, 0.0f, false, untouched},
    };
    for (const auto& c : cases) {
        Vector3 out = untouched;
        EXPECT_EQ(Markup_GetAttachPoint(c.item, c.position, out), c.ok) << c.position;
        ExpectNear(out, c.expected.x, c.expected.y, c.expected.z, "point");
    }
}

TEST(MarkupAttachPoint, ItemsOnAMovingOwnerArePlacedInTheWorld) {
    Items items;
    MarkupItem* item = items.Add({{0, 0, 0}, {10, 0, 0}});
    Instance owner;
    MarkupList list;
    // The owner is given a pointer to the second matrix, so an identity matrix stands directly
    // before the one that places the item.
    qel::Matrix4 bones[2];
    qel::Matrix4SetIdentity(bones[0]);
    qel::Matrix4BuildRotationZYX(bones[1], Vector3(0, 0, 1.5707964f));
    qel::Matrix4SetTranslation(bones[1], Vector3(100, 200, 300));
    owner.boneMatrices = &bones[1];
    owner.boneCountOverride = 1;
    item->owner = &owner;
    Vector3 out;
    // Without the owner's markup record the item's own points stand.
    ASSERT_TRUE(Markup_GetAttachPoint(item, 0.5f, out));
    ExpectNear(out, 5, 0, 0, "still");
    // This assignment alone switches the lookup from the item's own points to points carried by
    // the owner's bone. The item, position and matrices are the same as in the call above.
    owner.markup = &list;
    ASSERT_TRUE(Markup_GetAttachPoint(item, 0.5f, out));
    Vector3 expected;
    // The blended local point (5, 0, 0) is put through the bone as a point, so both the quarter
    // turn and the translation count.
    qel::Matrix4TransformPoint(expected, bones[1], Vector3(5, 0, 0));
    ExpectNear(out, expected.x, expected.y, expected.z, "moving");
    // Locals are destroyed in reverse order: the matrices and the list go before the owner, and
    // the owner before `items`. The links are cut here so that no destructor meets a pointer to
    // something already gone.
    owner.markup = nullptr;
    owner.boneMatrices = nullptr;
    item->owner = nullptr;
}

TEST(HandMatchRecords, RelativeToAPointAndTheirDistance) {
    HandMatchRecord a{};
    // Point i is (i, 10, 20). Taking (1, 10, 20) from it leaves (i - 1, 0, 0), hence the -1 for
    // point 0 below. Directions aren't positions, so they must come through without the
    // subtraction.
    for (int32_t i = 0; i < 4; ++i) a.points[i] = qel::Vector4(float(i), 10.0f, 20.0f, 0.0f);
    a.directions[1] = qel::Vector4(0, 1, 0, 0);
    HandMatchRecord r;
    HandMatchRecord_MakeRelative(r, a, Vector3(1, 10, 20));
    EXPECT_EQ(r.points[0].x, -1.0f);
    EXPECT_EQ(r.points[3].y, 0.0f);
    EXPECT_EQ(r.directions[1].y, 1.0f) << "the words are copied, not moved";
    EXPECT_EQ(HandMatchRecord_Distance(a, a), 0.0f);
    // Each point is 1 from its counterpart along x, 2 along z: 4 x 5.
    EXPECT_FLOAT_EQ(HandMatchRecord_Distance(a, [&] {
                        HandMatchRecord b = a;
                        // The result is a sum of squared distances: 1 + 4 = 5 for a point, 20 for
                        // four, where plain lengths would add up to about 8.94. Changing w to 99
                        // shows that it doesn't count.
                        for (auto& p : b.points) p.x += 1.0f, p.z -= 2.0f, p.w = 99.0f;
                        return b;
                    }()),
                    20.0f);
    // In place.
    HandMatchRecord_MakeRelative(a, a, Vector3(0, 10, 20));
    EXPECT_EQ(a.points[2].x, 2.0f);
    EXPECT_EQ(a.points[2].z, 0.0f);
}

using PlayerAttach = PlayerMotionTest;

TEST_F(PlayerAttach, ASegmentAttachStaysInTheFirstSegmentAndTakesOverTheJumpTarget) {
    Items items;
    MarkupItem* item = items.Add({{0, 0, 0}, {0, 10, 0}, {10, 10, 0}});
    const struct {
        float position, stored;
    } cases[] = {{1.0f, 0.9999f}, {1.7f, 0.9999f}, {-0.3f, 0.0f}, {0.4f, 0.4f}, {NAN, 0.0f}};
    for (const auto& c : cases) {
        // The jump target is filled again on every pass because the attach empties it. Without
        // this, later cases would start from a cleared target and the checks on the attach record
        // would fail.
        player->m_jumpTarget.item = item;
        player->m_jumpTarget.point = qel::Vector4(1, 2, 3, 0);
        player->m_jumpTarget.result = 5;
        player->m_jumpTarget.counter = 2;
        player->m_jumpTarget.kind = 13;
        // Leftovers from an earlier attach: this vector and the side offset start nonzero so that
        // the checks below can see them being reset.
        player->attachVector = qel::Vector4(1, 1, 1, 1);
        player->m_attachSideOffset = 4.0f;
        player->AttachToMarkupSegment(item, c.position, qel::Vector4(0, 0, 5, 0));
        EXPECT_EQ(player->supportPosition, c.stored) << c.position;
        EXPECT_EQ(player->m_support, item);
        EXPECT_EQ(player->attachOffset.z, 5.0f);
        EXPECT_EQ(player->m_attachSideOffset, 0.0f);
        // The 2 comes from the jump target's point (1, 2, 3), not from the item: a lookup at 0.4,
        // for example, would give y = 4.
        EXPECT_EQ(player->attachPoint.y, 2.0f);
        EXPECT_EQ(player->attachVector.x, 0.0f);
        // Segment 0 runs (0,0,0) -> (0,10,0): first minus second, normalised.
        ExpectNear(static_cast<Vector3>(player->segmentDirection), 0, -1, 0, "segment direction");
        // The jump target's contents move into the attach record before the target is cleared.
        // Clearing first would lose the item and the kind of 13.
        EXPECT_EQ(player->m_attachRecord.item, item);
        EXPECT_EQ(player->m_attachRecord.kind, 13);
        EXPECT_EQ(player->m_jumpTarget.item, nullptr);
        EXPECT_EQ(player->m_jumpTarget.result + player->m_jumpTarget.counter, 0);
    }
}

// Unlike the segment attach, this one may land on any segment. The index is the whole part of the
// position, held between 0 and the last segment: 2.0 and 7.0 both give 1, while -3.0 and NaN give
// 0. The attach point is the caller's vector, not one worked out from the position.
TEST_F(PlayerAttach, APointAttachKeepsItsSegmentTheTurnedNormalAndTheSide) {
    Items items;
    MarkupItem* item = items.Add({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    const struct {
        float position;
        int32_t segment;
    } cases[] = {{0.5f, 0}, {1.25f, 1}, {2.0f, 1}, {7.0f, 1}, {-3.0f, 0}, {NAN, 0}};
    for (const auto& c : cases) {
        player->m_jumpTarget.flags = 7;
        player->AttachToMarkup(item, Vector3(3, 4, 5), c.position);
        EXPECT_EQ(player->attachSegment, c.segment) << c.position;
        EXPECT_EQ(player->m_support, item);
        EXPECT_EQ(player->attachPoint.z, 5.0f);
        EXPECT_EQ(player->m_jumpTarget.flags, 0u);
        EXPECT_EQ(player->m_attachRecord.flags, 7u);
    }
    // Segment 1 runs along +y: its normal (turned a quarter clockwise) is +x,
    // the player faces it from the other side, and the side is up x that.
    player->AttachToMarkup(item, Vector3(10, 5, 0), 1.5f);
    // The stored segment point is the first vertex of segment 1, not the attach point (10, 5, 0).
    ExpectNear(static_cast<Vector3>(player->attachSegmentPoint), 10, 0, 0, "segment point");
    Vector3 n;
    MarkupItem::GetNormal(n, item, 1);
    ExpectNear(static_cast<Vector3>(player->attachNormal), -n.x, -n.y, -n.z, "normal");
    Vector3 side;
    // With a segment normal of (1, 0, 0) the attach normal is (-1, 0, 0), and up crossed with that
    // is (0, -1, 0). Swapping the operands would flip the side.
    qel::Vector3Cross(side, Vector3(0, 0, 1), Vector3(-n.x, -n.y, -n.z));
    ExpectNear(static_cast<Vector3>(player->attachSide), side.x, side.y, side.z, "side");
}

// The root is the attach point minus the offset after turning. At 0.25 of a 20-unit segment the
// point is (5, 0, 100). A turn about z leaves the offset's height of 30 as it is, so the root's
// height is 70.
TEST_F(PlayerAttach, TheRootStandsTheTurnedOffsetAwayFromTheAttachPoint) {
    Items items;
    MarkupItem* item = items.Add({{0, 0, 100}, {20, 0, 100}});
    qel::Matrix4BuildRotationZYX(buffers[0][1], Vector3(0, 0, 1.5707964f));
    player->m_support = item;
    player->supportPosition = 0.25f;
    player->attachOffset = qel::Vector4(10, 0, 30, 0);
    Vector3 point;
    const Vector3 root = player->GetAttachRootPosition(point);
    ExpectNear(point, 5, 0, 100, "attach point");
    Vector3 turned;
    // The offset is a direction with a length, so it is transformed as a vector: a translation in
    // the matrix must not enter the result.
    qel::Matrix4TransformVector(turned, buffers[0][1], Vector3(10, 0, 30));
    ExpectNear(root, 5 - turned.x, -turned.y, 100 - turned.z, "root");
    // Past the item the point stays what the caller had.
    player->supportPosition = 3.0f;
    // Position 3.0 is beyond this one-segment item, so the lookup refuses and doesn't write. A
    // caller that may be off the item therefore has to set `point` before the call.
    point = Vector3(1, 2, 3);
    player->GetAttachRootPosition(point);
    ExpectNear(point, 1, 2, 3, "kept");
}

// SetNextAnimAlignment stores an alignment that ANIM_TakeNextTrackAlignment hands back, so each
// check pairs one set with one take.
TEST_F(PlayerAttach, TheNextTrackAlignmentIsRelativeToTheInstanceAndNeverTakesANegativeW) {
    instance->position = Vector3(100, 0, 0);
    instance->rotation = Vector3(0, 0, 2.5f);
    Quat own;
    INSTANCE_GetRotationQuat(instance, &own);
    Quat r;
    Vector3 t;
    // Its own orientation, given either way round, is the identity.
    for (const Quat& q : {own, Quat(-own.x, -own.y, -own.z, -own.w)}) {
        player->SetNextAnimAlignment(q, Vector3(100, 0, 0));
        ANIM_TakeNextTrackAlignment(r, t);
        // q and -q are the same rotation, but relative to the instance they give w = 1 and w = -1.
        // The sign is normalised so that both come back as w = 1; otherwise the second pass would
        // fail here.
        EXPECT_NEAR(r.w, 1.0f, 1e-5f);
        EXPECT_NEAR(std::fabs(r.x) + std::fabs(r.y) + std::fabs(r.z), 0.0f, 1e-5f);
        ExpectNear(t, 0, 0, 0, "at the instance");
    }
    // A point ahead in the world is turned into the instance's frame.
    player->SetNextAnimAlignment(own, Vector3(100, 0, 50) + qel::QuatRotated(own, Vector3(7, 0, 0)));
    ANIM_TakeNextTrackAlignment(r, t);
    // The instance's position (100, 0, 0) is taken off first, then its yaw is undone: the turned
    // (7, 0, 0) goes back to 7 along x. The yaw doesn't affect height, so z stays 50.
    ExpectNear(t, 7, 0, 50, "local");
}

// Checks the combined effect of rotation and translation on v instead of either one alone. The
// distinct target and reference angles keep the rotation between them from being the identity.
TEST_F(PlayerAttach, AligningAPointCarriesItOntoTheTarget) {
    Quat target, reference;
    qel::QuatFromAxisAngle(target, Vector3(0, 0, 1), 1.0f);
    qel::QuatFromAxisAngle(reference, Vector3(0, 0, 1), 0.25f);
    const Vector3 v(0, 30, 12), P(40, -5, 80);
    player->AlignPointToTarget(target, P, reference, v);
    Quat r;
    Vector3 t;
    ANIM_TakeNextTrackAlignment(r, t);
    // The instance stands at the origin unturned: the aligned track carries
    // v by r and then moves it by t.
    const Vector3 moved = qel::QuatRotated(r, v) + t;
    ExpectNear(moved, P.x, P.y, P.z, "v lands on P");
    EXPECT_GE(r.w, 0.0f);
}

TEST_F(PlayerAttach, ResettingAHangMarksTheRecord) {
    player->hangFlag = 1;
    MarkupAttachRecord record;
    player->ResetHangForRecord(record);
    EXPECT_EQ(record.state, 3);
    EXPECT_EQ(player->hangFlag, 0);
}

}  // namespace

namespace {

using PlayerFollow = PlayerMotionTest;

// The player on `item` at `position`, its attach point where that lies, about
// to have moved `motion` since the last frame.
void PutOn(Player* player, Instance* instance, MarkupItem* item, float position, const Vector3& motion) {
    player->m_support = item;
    player->supportPosition = position;
    Vector3 p;
    // If the lookup refuses the position, the attach point keeps its earlier value. A test that
    // depends on it must then set it itself.
    if (Markup_GetAttachPoint(item, position, p)) player->attachPoint = qel::Vector4(p);
    // Always +x, whatever way the item runs. Tests on items along y use this to see the direction
    // being replaced.
    player->segmentDirection = qel::Vector4(1, 0, 0, 0);
    player->supportDisplacement = qel::Vector4(0, 0, 0, 0);
    // The player's own motion is read as position minus previous position, so the two are set as a
    // pair. Changing just one of them later changes the motion as well.
    instance->prevPosition = Vector3(0, 0, 0);
    instance->position = motion;
}

// Motion is measured in units and position in segments. From 0.5 on a 10-unit segment, 8 units use
// 5 to reach the end and carry 3 into the next, giving 1.3. Backwards from 1.5 the same split
// gives 0.7.
TEST_F(PlayerFollow, MovingAlongStopsAtSegmentAndOpenEndsAndIgnoresTinyMotion) {
    Items items;
    MarkupItem* line = items.Add({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
    MarkupItem* flat = items.Add({{0, 0, 0}, {0, 0, 0}, {10, 0, 0}});
    // The largest fraction a segment may hold, as a distance on a 10-unit segment. It stays just
    // short of 1 because a full 1 would change the whole part and so name the next segment.
    const float toEnd = 0.9999989867210388f * 10.0f;
    // The last two rows must leave the position alone. A segment of no length would bring a
    // division by zero, and 2.0 names segment 2 on an item that has just segments 0 and 1.
    const struct {
        const char* what;
        MarkupItem* item;
        float position, motion, expected;
    } cases[] = {
        {"exactly to the segment end", line, 0.0f, toEnd, 0.9999989867210388f},
        {"on into the next segment", line, 0.5f, 8.0f, 1.3f},
        {"past the open end", line, 1.5f, 20.0f, 1.999999f},
        {"back past the start", line, 0.5f, -20.0f, 0.0f},
        {"back into the segment before", line, 1.5f, -8.0f, 0.7f},
        {"under both thresholds", line, 0.5f, 0.05f, 0.5f},
        {"a segment of no length", flat, 0.5f, 3.0f, 0.5f},
        {"the position one past the last segment", line, 2.0f, 3.0f, 2.0f},
    };
    for (const auto& c : cases) {
        PutOn(player, instance, c.item, c.position, Vector3(c.motion, 0, 0));
        // The result is true even where the position doesn't change: in this test it is false just
        // for a player with no support.
        EXPECT_TRUE(player->MoveAlongSupport(Player::kAlongMove, nullptr)) << c.what;
        EXPECT_NEAR(player->supportPosition, c.expected, 2e-6f) << c.what;
        EXPECT_TRUE(std::isfinite(player->attachPoint.x)) << c.what;
        EXPECT_EQ(player->m_support, c.item) << c.what;
    }
    // The exact end stays on segment 0, short of 1.
    PutOn(player, instance, line, 0.0f, Vector3(toEnd, 0, 0));
    player->MoveAlongSupport(Player::kAlongMove, nullptr);
    // The tolerance of 2e-6 in the loop would accept 1.0 in place of 0.999999, so the strict
    // comparison is needed to prove that the position hasn't tipped over to segment 1.
    EXPECT_LT(player->supportPosition, 1.0f);
    ExpectNear(static_cast<Vector3>(player->attachPoint), toEnd, 0, 0, "point at the end");
    // Carry only, and no support.
    PutOn(player, instance, line, 0.5f, Vector3(8, 0, 0));
    EXPECT_TRUE(player->MoveAlongSupport(Player::kAlongCarry, nullptr));
    // The 8 units of motion are ignored in this mode; with kAlongMove the same setup gives 1.3.
    EXPECT_EQ(player->supportPosition, 0.5f);
    player->m_support = nullptr;
    EXPECT_FALSE(player->MoveAlongSupport(Player::kAlongMove, nullptr));
}

TEST_F(PlayerFollow, ACursorTakesTheMoveOntoItsItemOnlyWhenItHasTheSegment) {
    Items items;
    MarkupItem* line = items.Add({{0, 0, 0}, {10, 0, 0}});
    MarkupItem* other = items.Add({{10, 0, 0}, {10, 10, 0}});
    Player::MarkupCursor bad{other, 1.0f};   // one past its only segment
    PutOn(player, instance, line, 0.5f, Vector3(8, 0, 0));
    player->MoveAlongSupport(Player::kAlongMove, &bad);
    EXPECT_EQ(player->m_support, line);
    // The refused cursor stops the whole move, not just the change of item: otherwise 8 units
    // along `line` would have taken the position away from 0.5.
    EXPECT_EQ(player->supportPosition, 0.5f);
    EXPECT_EQ(bad.item, other) << "not consumed";
    Player::MarkupCursor good{other, 0.2f};
    // Continues from the refused call without a new PutOn: the player is still at 0.5 on `line`
    // with 8 units of motion to spend.
    player->MoveAlongSupport(Player::kAlongMove, &good);
    EXPECT_EQ(player->m_support, other);
    EXPECT_EQ(good.item, nullptr);
    // About 4.99999 of the 8 units reach the end of `line`. The remaining 3.00001, over a length
    // of 10, give 0.300001 from the start of the new segment. The cursor's fraction of 0.2 is not
    // added.
    EXPECT_NEAR(player->supportPosition, 0.300001f, 2e-6f);
    // The direction here runs from the segment's first vertex to its second, the opposite sense to
    // the one AttachToMarkupSegment stores.
    ExpectNear(static_cast<Vector3>(player->segmentDirection), 0, 1, 0, "the new segment's direction");
}

// Snapping projects the instance onto the current segment and limits the fraction: x = 15 gives
// 1.5, held at 0.999999; x = -5 is held at 0; x = 2.5 gives 0.25. The offsets in y and z don't
// matter for a segment along x.
TEST_F(PlayerFollow, SnappingTakesTheNearestPointAtTheInstancesHeightAndNeverReachesOne) {
    Items items;
    MarkupItem* line = items.Add({{0, 0, 0}, {10, 0, 0}});
    MarkupItem* other = items.Add({{0, 50, 0}, {0, 60, 0}, {0, 70, 0}});
    const struct {
        Vector3 at;
        float expected;
    } cases[] = {{{15, 3, 70}, 0.9999989867210388f}, {{-5, 3, 70}, 0.0f}, {{2.5f, -4, -20}, 0.25f}};
    for (const auto& c : cases) {
        PutOn(player, instance, line, 0.5f, Vector3());
        // Both positions are set to the same place so that there is no motion, and the result
        // comes from the snap alone.
        instance->position = instance->prevPosition = c.at;
        EXPECT_TRUE(player->MoveAlongSupport(Player::kAlongSnap, nullptr));
        EXPECT_EQ(player->supportPosition, c.expected);
        EXPECT_LT(player->supportPosition, 1.0f);
        ExpectNear(static_cast<Vector3>(player->attachPoint), c.expected * 10.0f, 0, 0, "on the segment");
    }
    // The whole part of the cursor's position selects segment 1, from y = 60 to y = 70. The
    // instance at y = 65 is halfway along it, hence 1.5.
    Player::MarkupCursor next{other, 1.0f};
    instance->position = instance->prevPosition = Vector3(3, 65, 0);
    player->MoveAlongSupport(Player::kAlongSnap, &next);
    EXPECT_EQ(player->m_support, other);
    EXPECT_EQ(next.item, nullptr);
    EXPECT_NEAR(player->supportPosition, 1.5f, 1e-6f);
    ExpectNear(static_cast<Vector3>(player->segmentDirection), 0, 1, 0, "direction");
}

TEST_F(PlayerFollow, AMovingOwnerCarriesThePlayerAndGivesTheSupportDisplacement) {
    Items items;
    MarkupItem* item = items.Add({{0, 0, 0}, {10, 0, 0}});
    Instance owner;
    MarkupList list;
    qel::Matrix4 now[2], before[2];
    for (auto* m : {&now[0], &now[1], &before[0], &before[1]}) qel::Matrix4SetIdentity(*m);
    // The current matrix is turned and moved while the previous one stays the identity, so the
    // owner's change over the frame equals this matrix and the expected values can be computed
    // from it directly.
    qel::Matrix4BuildRotationZYX(now[1], Vector3(0, 0, 0.5f));
    qel::Matrix4SetTranslation(now[1], Vector3(1, 2, 3));
    owner.boneMatrices = &now[1];
    owner.prevBoneMatrices = &before[1];
    owner.boneCountOverride = 1;
    owner.markup = &list;
    item->owner = &owner;

    PutOn(player, instance, item, 0.0f, Vector3(4, 0, 0));
    // Replaces the previous position that PutOn set, leaving the player an own motion of (1, 0, 0)
    // and a current position of (4, 0, 0).
    instance->prevPosition = Vector3(3, 0, 0);
    player->attachPoint = qel::Vector4(2, 0, 0, 0);
    Vector3 m;
    player->CarryWithSupport(item, &m);
    Vector3 expected;
    qel::Matrix4TransformPoint(expected, now[1], Vector3(4, 0, 0));
    ExpectNear(instance->position, expected.x, expected.y, expected.z, "carried");
    EXPECT_NEAR(instance->rotation.z, 0.5f, 1e-4f);
    // The motion is turned but not translated. PutOn also left the segment direction at (1, 0, 0),
    // so the same expected vector serves for both checks.
    qel::Matrix4TransformVector(expected, now[1], Vector3(1, 0, 0));
    ExpectNear(m, expected.x, expected.y, expected.z, "own motion turned with the owner");
    ExpectNear(static_cast<Vector3>(player->segmentDirection), expected.x, expected.y, expected.z, "direction");

    // The owner's bone moved by (1, 2, 3) since the last frame; flag 0x4 or
    // no owner gives none.
    const struct {
        const MarkupItem* item;
        uint32_t flags;
        Vector3 expected;
    } cases[] = {{item, 0, {1, 2, 3}}, {item, 0x4, {0, 0, 0}}, {nullptr, 0, {0, 0, 0}}};
    for (const auto& c : cases) {
        owner.flags = c.flags;
        // Nonzero beforehand, so the cases that expect no displacement prove that zero is written
        // and not just that the update was skipped.
        player->supportDisplacement = qel::Vector4(9, 9, 9, 9);
        player->UpdateSupportDisplacement(c.item);
        ExpectNear(static_cast<Vector3>(player->supportDisplacement), c.expected.x, c.expected.y, c.expected.z,
                   "displacement");
    }
    item->owner = nullptr;
    owner.markup = nullptr;
    owner.boneMatrices = owner.prevBoneMatrices = nullptr;
}

}  // namespace

#include "game/traversal/markup_follow.h"
#include "game/traversal/markup_geometry.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/statecontrol/sc_condition_services.h"

namespace {

constexpr uint32_t kPanel = 0x20000000;

// The rate is 3 degrees times (1 + |error| / angle), limited to 6. An error of 15 degrees with an
// angle of 30 gives 3 x 1.5 = 4.5. The error and the result are in radians, the angle in degrees.
// The sign of the error is dropped, and an angle of zero or less gives the cap.
TEST(MarkupFollowTurn, ThreeDegreesForASmallErrorGrowingToTheCapOfSix) {
    const float degree = 0.01745329238474369f;
    const struct {
        float error;
        int16_t angle;
        float degrees;
    } cases[] = {
        {0.0f, 30, 3.0f},   {15 * degree, 30, 4.5f}, {-15 * degree, 30, 4.5f}, {30 * degree, 30, 6.0f},
        {90 * degree, 30, 6.0f}, {0.0f, 0, 6.0f},  // no angle to divide by: the cap
        {0.0f, -5, 6.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(PLAYER_MarkupTurnRate(c.error, c.angle) / degree, c.degrees, 1e-4f) << c.error << " " << c.angle;
}

// Adds the player data and markup tuning that FollowMarkup works from. The tests write to the
// tuning's kind through a pointer, so it is saved once the pointer is known and put back before
// the base fixture is taken down.
struct PlayerFollowStep : PlayerMotionTest {
    void SetUp() override {
        PlayerMotionTest::SetUp();
        UseData(datagen::DemoPlayerData());
        data = const_cast<PlayerObjectData*>(PLAYER_GetObjectData(instance));
        tuning = PLAYER_GetMarkupTuning(instance, nullptr);
        savedKind = tuning->kind;
    }
    void TearDown() override {
        tuning->kind = savedKind;
        PlayerMotionTest::TearDown();
    }
    PlayerObjectData* data = nullptr;
    PlayerMarkupTuning* tuning = nullptr;
    int32_t savedKind = 0;
};

TEST_F(PlayerFollowStep, APlanarSupportMovesItsTwoParametersOnlyWhenAskedAndNeverByAnEdgeOfNoLength) {
    tuning->kind = kMarkupTuningQuad;
    Items items;
    MarkupItem* panel = items.Add({{0, 0, 0}, {40, 0, 0}, {40, 20, 0}, {0, 20, 0}}, kPanel);
    MarkupItem* point = items.Add({{5, 5, 0}, {5, 5, 0}, {5, 5, 0}}, kPanel);
    MarkupQuadFrame frame;
    MARKUP_GetQuadFrame(panel, frame, 0.0f);
    const Vector3 u = static_cast<Vector3>(frame.edgeU), w = static_cast<Vector3>(frame.edgeW);
    // The expected values below divide by the squared edge length, so an edge of no length must
    // stop the test here.
    ASSERT_GT(qel::Vector3Length(u), 0.0f);

    const Vector3 o = static_cast<Vector3>(frame.origin);
    // A point on the panel is the origin plus a share of each edge; supportPosition is the share
    // along edgeU and supportOffset the share along edgeW.
    auto pointAt = [&](float pu, float pw) {
        return Vector3(o.x + pu * u.x + pw * w.x, o.y + pu * u.y + pw * w.y, o.z + pu * u.z + pw * w.z);
    };
    // Without a move flag only the point is recomputed.
    MarkupMoveRequest still;
    PutOn(player, instance, panel, 0.25f, Vector3(6, 4, 0));
    player->supportOffset = 0.5f;
    // A point off the expected one, so that the check shows it was really recomputed.
    player->attachPoint = qel::Vector4(-1, -1, -1, 0);
    player->FollowMarkup(&still);
    EXPECT_EQ(player->supportPosition, 0.25f);
    EXPECT_EQ(player->supportOffset, 0.5f);
    const Vector3 expected = pointAt(0.25f, 0.5f);
    ExpectNear(static_cast<Vector3>(player->attachPoint), expected.x, expected.y, expected.z, "point only");
    ExpectNear(instance->position, 6, 4, 0, "not placed");

    // The move flag takes the player's own motion onto both edges.
    MarkupMoveRequest move;
    move.move = 1;
    PutOn(player, instance, panel, 0.25f, Vector3(6, 4, 0));
    player->supportOffset = 0.5f;
    player->FollowMarkup(&move);
    const Vector3 t(6, 4, 0);
    // Each parameter grows by dot(motion, edge) / dot(edge, edge). An edge of (40, 0, 0) would get
    // 240 / 1600 = 0.15 from the motion (6, 4, 0), and one of (0, 20, 0) would get 80 / 400 = 0.2.
    EXPECT_NEAR(player->supportPosition, 0.25f + qel::Vector3Dot(t, u) / qel::Vector3Dot(u, u), 1e-5f);
    EXPECT_NEAR(player->supportOffset, 0.5f + qel::Vector3Dot(t, w) / qel::Vector3Dot(w, w), 1e-5f);

    // A panel of no size has edges of no length: nothing moves, nothing is NaN.
    PutOn(player, instance, point, 0.25f, Vector3(6, 4, 0));
    player->supportOffset = 0.5f;
    player->FollowMarkup(&move);
    // Both dot products are 0 here, so the same formula would give 0 / 0. One NaN stored in a
    // parameter would spread to the attach point.
    EXPECT_EQ(player->supportPosition, 0.25f);
    EXPECT_EQ(player->supportOffset, 0.5f);
    EXPECT_TRUE(std::isfinite(player->attachPoint.x) && std::isfinite(player->attachPoint.z));
}

TEST_F(PlayerFollowStep, ALinearFollowAdvancesPlacesAndTurnsAsTheRequestSays) {
    tuning->kind = 0;
    // The error in degrees at which the gradual turn reaches its full 6-degree step.
    data->markupTurnAngle = 30;
    Items items;
    MarkupItem* line = items.Add({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
    MarkupMoveRequest request;
    request.move = 1;
    request.placeAtRoot = 1;
    request.turnGradually = 1;
    PutOn(player, instance, line, 0.5f, Vector3(8, 0, 0));
    player->attachOffset = qel::Vector4(0, 0, 30, 0);
    instance->rotation = Vector3(0, 0, 1.0f);
    player->FollowMarkup(&request);
    EXPECT_NEAR(player->supportPosition, 1.3f, 2e-6f);
    ExpectNear(static_cast<Vector3>(player->attachPoint), 13, 0, 0, "on segment 1");
    // Placing must follow the advance: the root is taken from the new point at x = 13, not from
    // the old one at x = 5. The height is 0 minus the offset's 30.
    ExpectNear(instance->position, 13, 0, -30, "the root hangs the offset below");
    // The yaw error of 1 radian is past 30 degrees: one capped 6-degree step.
    EXPECT_NEAR(instance->rotation.z, 1.0f - 0.10471975803375244f, 1e-5f);
}

TEST_F(PlayerFollowStep, TheHoldTiltsOntoTheSupportButNotForLessThanATenthOfADegree) {
    tuning->kind = 0;
    Items items;
    MarkupMoveRequest hold;
    hold.hold = 1;
    const float degree = 0.01745329238474369f;
    const struct {
        float tilt;   // of segment 0 from the vertical (downward), about x
        bool turns;
    } cases[] = {{0.05f * degree, false}, {0.0f, false}, {5.0f * degree, true}};
    for (const auto& c : cases) {
        // Segment 0 runs downward, so that -direction is the instance's up.
        MarkupItem* pole =
            items.Add({{0, 0, 100}, {0, 100 * std::sin(c.tilt), 100 - 100 * std::cos(c.tilt)}, {0, 0, -100}});
        // Segment 0 is 100 long at any tilt. For 5 degrees it ends near (0, 8.72, 0.38), and
        // position 0.5 keeps the player on it. There is no motion, so any turn comes from the
        // hold.
        PutOn(player, instance, pole, 0.5f, Vector3());
        instance->rotation = Vector3(0, 0, 0);
        player->FollowMarkup(&hold);
        // Adding the sizes of both angles makes the check independent of the sign and of which of
        // the two axes takes the tilt.
        const float turned = std::fabs(instance->rotation.x) + std::fabs(instance->rotation.y);
        if (c.turns) EXPECT_NEAR(turned, c.tilt, 1e-4f) << c.tilt;
        else EXPECT_EQ(turned, 0.0f) << c.tilt;
    }
}

}  // namespace
