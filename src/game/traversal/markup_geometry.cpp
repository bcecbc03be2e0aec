/*
 * Works out directions, corners, panel rectangles and ladder positions from the polyline and
 * normal of a markup item. The direction routines choose their rule by the item's kind bits or
 * type and normalise the result where they can. The ladder routines build on each other: the rung
 * count bounds the snap, and the snap feeds the hang point, with spacing and offsets read from the
 * player's object data. Nothing is kept between calls. Missing items or data mostly give a zero or
 * a simple fallback instead of an error.
 */
#include "game/traversal/markup_geometry.h"

#include <cmath>

#include "core/util/routines.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "instance/record/instance.h"
#include "instance/record/player_tuning.h"
#include "physics/collision_ray.h"
#include "game/player/player_accessors.h"
#include "instance/markup/markup_segment_helpers.h"
#include "game/player/player_markup_tuning.h"

using qel::Vector3;

namespace {

constexpr uint32_t kKindMask = 0xFFFF0000u;
// As the z of a unit normal this is a tilt of about 18 degrees; closer to level than that, a panel
// counts as flat.
constexpr float kQuadFlatNormalZ = 0.949999988079071f;
// Compared with the sine of the turn between two level segments, so a corner has to turn by more
// than 30 and less than 150 degrees.
constexpr float kCornerTurn = 0.5f;
constexpr float kLadderRayMargin = 20.543251037597656f;
constexpr float kRungRound = 0.6000000238418579f;
constexpr uint32_t kLadderRayFlags = 0x187;
constexpr int32_t kAlongQuadTypeFirst = 16, kAlongQuadTypeLast = 20;

Vector3 Flat(const Vector3& v) { return Vector3(v.x, v.y, v.z); }

const Instance* InstanceOf(const Player* player) { return player != nullptr ? player->m_instance : nullptr; }

// end - start of segment i; zero when the item has no such segment.
Vector3 SegmentDelta(const MarkupItem* item, int32_t i) {
    Vector3 a, b;
    // A negative index is a legal way to ask for zero: MARKUP_GetAlongDirection passes -1 for a
    // position it cannot use.
    if (item == nullptr || i < 0 || !MarkupItem::GetSegment(item, i, a, b)) return Vector3();
    return Flat(b - a);
}

void NormalizeIfCan(Vector3& v) {
    if (qel::Vector3CanNormalize(v)) qel::Vector3Normalize(v);
}

Vector3 Unit(const Vector3& v) {
    Vector3 u = Flat(v);
    qel::Vector3SafeNormalize(u);
    return u;
}

// v minus its component along the unit direction of segment i.
Vector3 AcrossSegment(const Vector3& v, const MarkupItem* item, int32_t i) {
    // For v = (3, 4, 0) and a segment along x this leaves (0, 4, 0).
    const Vector3 d = Unit(SegmentDelta(item, i));
    return Flat(v - d * qel::Vector3Dot(v, d));
}

// The fraction of the way up the rung axis P0-P1 at X's height (0 on a level axis).
float HeightFraction(const Vector3& X, const Vector3& P0, const Vector3& P1) {
    // Not clamped: a point below P0 gives a negative value and one above P1 more than 1, and
    // Ladder_SnapToRung relies on both. Heights 0 and 200 with X at 50 give 0.25.
    const float span = P1.z - P0.z;
    return span != 0.0f ? (X.z - P0.z) / span : 0.0f;
}

const PlayerObjectData* DataOf(const Player* player) { return PLAYER_GetObjectData(InstanceOf(player)); }

}  // namespace

Vector3& MARKUP_GetSideVector(Vector3& out, const MarkupItem* item) {
    const Vector3 d = SegmentDelta(item, 0);
    // Flattened but not normalised: a first segment of (2, 0, 1) gives (0, -2, 0), and a vertical
    // one gives zero.
    out = Vector3(d.y, -d.x, 0.0f);
    return out;
}

Vector3& MARKUP_ClosestPointOnFirstSegment(Vector3& out, const MarkupItem* item, const Vector3& point) {
    Vector3 a, b;
    if (item == nullptr || !MarkupItem::GetSegment(item, 0, a, b)) {
        out = Flat(point);
        return out;
    }
    qel::ClosestPointOnLine(out, a, b, point, true);
    return out;
}

Vector3& MARKUP_GetFacingDirection(Vector3& out, const Player* player, const MarkupItem* item, int32_t segment,
                                   const Vector3& point) {
    const Instance* instance = InstanceOf(player);
    const Vector3 forward = PLAYER_ModelAxis(instance, 1);
    const Vector3 position = instance != nullptr ? Flat(instance->position) : Vector3();
    if (item == nullptr) {
        out = forward;
        NormalizeIfCan(out);
        return out;
    }
    // The whole upper half of the flags is compared, so an item with two of these bits set matches
    // no case and takes the default rule.
    switch (item->flags & kKindMask) {
    case 0x10000:
    case 0x20000:
    case 0x40000:
    case 0x40000000: {
        const Vector3 d = SegmentDelta(item, segment);
        out = Vector3(d.y, -d.x, 0.0f);
        break;
    }
    case 0x400000:
    case 0x20000000: MarkupItem::GetNormal(out, item, 0); break;
    case 0x2000000: MARKUP_GetSideVector(out, item); break;
    case 0x8000000: {
        if (MARKUP_IsHorizontalEnough(item)) {
            MARKUP_GetSideVector(out, item);
            break;
        }
        Vector3 c, hang;
        MARKUP_ClosestPointOnFirstSegment(c, item, point);
        if (Player_HangTest(instance, hang, item, c)) {
            out = hang;
        } else if (MARKUP_IsVerticalEnough(item)) {
            // Points from the item toward the player, square to the segment. A player exactly on
            // the segment's line has no such direction and gets the model's forward.
            out = AcrossSegment(Flat(position - point), item, segment);
            if (qel::Vector3IsZero(out)) out = forward;
        } else {
            // An item neither level nor upright enough has no facing to offer here.
            out = Vector3();
        }
        break;
    }
    default: {
        const int32_t type = MarkupItem::GetMarkupType(item);
        if (type == 22 || type == 24) {
            MarkupItem::GetNormal(out, item, 0);
            break;
        }
        out = AcrossSegment(Flat(position - point), item, segment);
        // Only x and y are tested, unlike the upright case above: a player straight over a level
        // segment leaves (0, 0, h), which says nothing about heading, so forward is used.
        if (qel::Vector3IsZeroXY(out)) out = forward;
        break;
    }
    }
    out = Flat(out);
    NormalizeIfCan(out);
    return out;
}

Vector3& MARKUP_GetAlongDirection(Vector3& out, const Player* player, const MarkupItem* item, float x) {
    if (item == nullptr) {
        out = Flat(PLAYER_ModelAxis(InstanceOf(player), 0) * -1.0f);
    } else {
        const int32_t type = MarkupItem::GetMarkupType(item);
        if (type >= kAlongQuadTypeFirst && type <= kAlongQuadTypeLast) {
            // The panel's along row of the item the player stands on.
            MarkupQuadFrame frame{};
            MARKUP_GetQuadFrame(player != nullptr ? player->m_support : nullptr, frame, 0.0f);
            out = Flat(Vector3(frame.edgeW));
        } else {
            const float t = std::trunc(x);
            // The bounds keep the cast within int32_t and turn a NaN into -1, hence a zero
            // direction. A position of -0.5 truncates to zero and still reads segment 0.
            out = SegmentDelta(item, t >= 0.0f && t < 2147483520.0f ? static_cast<int32_t>(t) : -1);
        }
    }
    NormalizeIfCan(out);
    return out;
}

void ClosestPointOnLineInPlane(Vector3& outLine, Vector3& outPlane, const Vector3& point, const Vector3& n,
                               const Vector3& a, const Vector3& b) {
    // n has to be of unit length, and the plane passes through a. With a at the origin and n = (0,
    // 0, 1), the point (1, 2, 5) drops to (1, 2, 0) before the line is searched.
    outPlane = point - n * qel::Vector3Dot(point - a, n);
    qel::ClosestPointOnLine(outLine, a, b, outPlane, false);
}

// Tells whether position x is close enough to a sharp corner to go round it, and which segment
// lies beyond.
bool MARKUP_GetPositionAlong(const Instance* instance, int32_t* outNext, const MarkupItem* item, float x) {
    if (item == nullptr || item->segmentCount <= 0 || !(x >= 0.0f) || !(x < static_cast<float>(item->segmentCount)))
        return false;
    const int32_t seg = static_cast<int32_t>(x);
    const float f = x - static_cast<float>(seg);
    const int32_t last = item->segmentCount - 1;
    const bool closed = (item->flags & kMarkupFlagClosed) != 0;
    // The free ends of an open item have no neighbour: with 3 segments, 0.3 and 2.7 stop here
    // while 0.7 goes on.
    if (!closed && ((f >= 0.5f && seg == last) || (f < 0.5f && seg == 0))) return false;
    const int32_t next = MARKUP_NextSegment(seg, x, item);
    if (next < 0 || next > last) return false;
    const Vector3 d0raw = SegmentDelta(item, seg);
    const float len0 = qel::Vector3Length(d0raw);
    if (!(len0 > 0.0f)) return false;
    const Vector3 d0 = Unit(d0raw), d1 = Unit(SegmentDelta(item, next));
    // The cross product of the two unit directions seen from above; its size is the sine of the
    // turn when both are level.
    const float k = std::fabs(d0.x * d1.y - d0.y * d1.x);
    if (!(k > kCornerTurn)) return false;
    const PlayerMarkupTuning* tuning = PLAYER_GetMarkupTuning(instance, item);
    const float c = tuning != nullptr ? static_cast<float>(tuning->outerBendReach) : 0.0f;
    // Turns a distance into a fraction of this segment: a reach of 20 on a length of 100 makes
    // positions below 0.2 near. The length was checked above, so this cannot divide by zero.
    const float reach = c / len0;
    const bool near = f < 0.5f ? f < reach : static_cast<double>(f) > kMarkupCornerEnd - static_cast<double>(reach);
    // outNext is written just when the result is true, so the caller has to test the result first.
    if (near && outNext != nullptr) *outNext = next;
    return near;
}

float MARKUP_HalfSpan(const void*, const void*, const Vector3& p, const Vector3& q) {
    return 0.5f * qel::Vector3Length(Flat(q - p));
}

// Fits a rectangle round the item's points in the plane of its normal. The output is cleared
// first, so an item without points gives an all-zero frame.
void MARKUP_GetQuadFrame(const MarkupItem* item, MarkupQuadFrame& out, float margin) {
    out = MarkupQuadFrame{};
    Vector3 P0;
    if (item == nullptr || !MarkupItem::GetPolylinePoint(P0, item, 0)) return;
    Vector3 N;
    MarkupItem::GetNormal(N, item, 0);
    N = Unit(N);
    Vector3 a;
    // Up x normal runs level along a wall, but it shrinks toward nothing as the normal nears
    // vertical, so a flat panel takes its first segment instead.
    if (std::fabs(N.z) <= kQuadFlatNormalZ)
        qel::Vector3Cross(a, qel::kWorldUp, N);
    else
        a = SegmentDelta(item, 0);
    a = Unit(a);
    Vector3 b;
    qel::Vector3Cross(b, N, a);
    b = Unit(b);
    // The extents start at 0 because offsets are measured from P0, which is itself a point of the
    // panel.
    float minA = 0.0f, maxA = 0.0f, minB = 0.0f, maxB = 0.0f;
    for (int32_t i = 1; i <= item->segmentCount; ++i) {
        Vector3 Pi;
        MarkupItem::GetPolylinePoint(Pi, item, i);
        Vector3 e = Flat(Pi - P0);
        // Removes any part off the plane, so points that are not quite coplanar still give a flat
        // rectangle.
        e = Flat(e - N * qel::Vector3Dot(e, N));
        const float ea = qel::Vector3Dot(e, a), eb = qel::Vector3Dot(e, b);
        minA = std::fmin(minA, ea);
        maxA = std::fmax(maxA, ea);
        minB = std::fmin(minB, eb);
        maxB = std::fmax(maxB, eb);
    }
    // P0 may lie inside an edge, so the origin moves to the lowest corner: offsets from -2 to 8
    // along a shift it by -2 and make that edge 10 long.
    Vector3 O = Flat(P0 + b * minB + a * minA);
    Vector3 U = Flat(b * (maxB - minB)), W = Flat(a * (maxA - minA));
    // Insets all four sides: a margin of 1 makes an edge of 10 start 1 further in and measure 8.
    // Both edges need to be longer than twice the margin to keep their direction.
    if (margin > 0.0f) {
        const Vector3 u = Unit(U), w = Unit(W);
        O = Flat(O + u * margin + w * margin);
        U = Flat(U - u * (2.0f * margin));
        W = Flat(W - w * (2.0f * margin));
    }
    out.origin = qel::Vector4(O);
    out.edgeU = qel::Vector4(U);
    out.edgeW = qel::Vector4(W);
    out.normal = qel::Vector4(N);
}

void MARKUP_GetPlaneAxes(const void*, Vector3& outAcross, Vector3& outNormal, Vector3& outUp, const MarkupItem* item) {
    MarkupItem::GetNormal(outNormal, item, 0);
    outNormal = Flat(outNormal);
    // Across has to come first, since up is built from it. With a tilted normal, up follows the
    // slope of the plane and not the world's vertical.
    qel::Vector3Cross(outAcross, outNormal, qel::kWorldUp);
    outAcross = Unit(outAcross);
    qel::Vector3Cross(outUp, outAcross, outNormal);
}

int32_t Ladder_CountRungs(const Player* player, const MarkupItem* ladder) {
    const PlayerObjectData* data = DataOf(player);
    const float s = data != nullptr ? data->rungSpacing : 0.0f;
    Vector3 P0, P1;
    if (!(s > 0.0f) || !MarkupItem::GetPolylinePoint(P0, ladder, 0) || !MarkupItem::GetPolylinePoint(P1, ladder, 1))
        return 1;
    // Whole spacings that fit, plus one for the rung at P0: a length of 100 at spacing 30 gives 3
    // + 1 = 4. The result is at least 1.
    const float n = std::trunc(qel::Vector3Length(Flat(P1 - P0)) / s);
    if (!(n >= 0.0f)) return 1;
    // The cap is applied before the cast, so a huge ratio cannot overflow the integer.
    return n < 65535.0f ? static_cast<int32_t>(n) + 1 : 65536;
}

// The result is an offset and not a position: it runs from the point's place on the rung axis to
// the chosen rung, and Ladder_GetHangPoint adds it to its own point. It is zero when the ladder
// lacks its first two points.
Vector3& Ladder_SnapToRung(Vector3& out, const Player* player, const MarkupItem* ladder, const Vector3& point) {
    out = Vector3();
    Vector3 P0, P1;
    if (!MarkupItem::GetPolylinePoint(P0, ladder, 0) || !MarkupItem::GetPolylinePoint(P1, ladder, 1)) return out;
    const PlayerObjectData* data = DataOf(player);
    // Without a spacing every point snaps to rung 0 at P0.
    const float s = data != nullptr && data->rungSpacing > 0.0f ? data->rungSpacing : 0.0f;
    const float o = data != nullptr ? data->rungBaseHeight : 0.0f;
    const int32_t reserved = data != nullptr ? data->reservedRungs : 0;
    const Vector3 D = Unit(P1 - P0);
    Vector3 N;
    MarkupItem::GetNormal(N, ladder, 0);
    N = Unit(N);
    const int32_t n = Ladder_CountRungs(player, ladder);
    // The top of the climb with the reserved rungs held back: 10 rungs, 2 reserved and a spacing
    // of 30 put it 240 from P0.
    Vector3 T = Flat(P0 + D * (static_cast<float>(n - reserved) * s));
    float tT = HeightFraction(T, P0, P1);
    const Instance* instance = InstanceOf(player);
    if (instance != nullptr && !(instance->position.z > P0.z - s)) {
        // Standing below the ladder: a floor above the player bounds the climb.
        CollisionHit hit;
        const Vector3 at = Flat(instance->position);
        if (CollisionRayCast(kLadderRayFlags, Flat(at - D * kLadderRayMargin), Flat(at + D * (o + kLadderRayMargin)),
                             hit, nullptr)) {
            // The hit is lowered by the base height before it is projected, which leaves that much
            // room under the obstacle.
            const Vector3 H = Flat(hit.position - D * o);
            Vector3 L, plane;
            ClosestPointOnLineInPlane(L, plane, H, N, P0, P1);
            // The obstacle can lower the top of the climb but not raise it.
            if (tT > HeightFraction(L, P0, P1)) {
                tT = HeightFraction(L, P0, P1);
                T = Flat(L);
            }
        }
    }
    Vector3 R, plane;
    ClosestPointOnLineInPlane(R, plane, point, N, P0, P1);
    R = Flat(R);
    const float u = HeightFraction(R, P0, P1);
    // Beyond the top of the climb the offset leads straight to T, without rounding to a rung.
    if (tT < u) {
        out = Flat(T - R);
        return out;
    }
    float k = 0.0f;
    if (s > 0.0f) {
        // The length has no sign, so a point below P0 is made negative here and ends on rung 0
        // instead of being mirrored up the ladder.
        float along = qel::Vector3Length(Flat(P0 - R)) / s;
        if (u < 0.0f) along = -along;
        // Rounds up from a remainder of about 0.4: 2.5 spacings give rung 3, while 2.3 give rung
        // 2.
        k = std::trunc(along + kRungRound);
        if (!(k >= 0.0f)) k = 0.0f;
        if (k > static_cast<float>(n - 1)) k = static_cast<float>(n - 1);
    }
    out = Flat(P0 + D * (k * s) - R);
    return out;
}

void Ladder_GetHangPoint(const Player* player, Vector3& outHand, Vector3& outBody, const Vector3& point,
                         const MarkupItem* ladder) {
    Vector3 across, N, C;
    MARKUP_GetPlaneAxes(nullptr, across, N, C, ladder);
    Vector3 snap;
    Ladder_SnapToRung(snap, player, ladder, point);
    const Vector3 P = Flat(point + snap);
    Vector3 P1, P2;
    if (!MarkupItem::GetPolylinePoint(P1, ladder, 1) || !MarkupItem::GetPolylinePoint(P2, ladder, 2)) P2 = P1 = P;
    const Vector3 M = Flat((P1 + P2) * 0.5f);
    Vector3 L, plane;
    ClosestPointOnLineInPlane(L, plane, P, N, P1, P2);
    // M - L slides the hand along the line through points 1 and 2 to its middle. If that edge runs
    // from x = 0 to 40 and the snapped point is at 5, the shift is 15.
    outHand = Flat(P + (M - L));
    const PlayerObjectData* data = DataOf(player);
    const float d = data != nullptr ? data->ladderDistance : 0.0f;
    const float o = data != nullptr ? data->rungBaseHeight : 0.0f;
    // The body is placed from the hand: ladderDistance against the normal, then rungBaseHeight
    // down the plane's own up axis.
    outBody = Flat(outHand - N * d - C * o);
}

bool Player_HangTest(const Instance*, Vector3&, const MarkupItem*, const Vector3&) { return false; }

// The height of the item's first point above the player's base rung height, in rung spacings plus
// a half. It is not held to 0..1, and it goes negative when the player is well above that point.
float Markup_HangFraction(const Player* player, const MarkupItem* ladder) {
    const PlayerObjectData* data = DataOf(player);
    const Instance* instance = InstanceOf(player);
    Vector3 first;
    if (data == nullptr || instance == nullptr || !(data->rungSpacing > 0.0f) ||
        !MarkupItem::GetPolylinePoint(first, ladder, 0))
        return 0.0f;
    // With the point at 100, the player at 0, a base height of 40 and a spacing of 30 this gives
    // 60 / 30 + 0.5 = 2.5.
    const float f = (first.z - (instance->position.z + data->rungBaseHeight)) / data->rungSpacing + 0.5f;
    return std::isfinite(f) ? f : 0.0f;
}
