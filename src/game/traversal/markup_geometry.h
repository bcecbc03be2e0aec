// The geometry the player's markup code asks of an item: directions at a
// place on it, the corner test, the quad frame of a planar item, closest-point
// helpers and the rung snap and hang point of a ladder. Pure: each reads the
// item, the player's instance and its object data and writes only its
// outputs. Degenerate items (no points, segments of no length) give zero
// directions and never a read past the point array.
//
// Neighbouring segments: MARKUP_NextSegment (sc_condition_services.h) by the
// nearer end of a position; MARKUP_StepSegment below by a step sign.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "instance/markup/markup_item.h"

class Player;
struct Instance;

// A planar item's panel O + u U + w W for u, w in [0, 1], with its unit normal
// N; the jump solvers read it by these rows.
struct MarkupQuadFrame {
    qel::Vector4 origin;
    qel::Vector4 edgeU;
    qel::Vector4 edgeW;
    qel::Vector4 normal;
};

// The corner test's bound near a segment's end (a double, as the tuning tables
// were made with it).
inline constexpr double kMarkupCornerEnd = 0.99998998641968;

// The unit direction the player faces at `point` on segment `segment` of the
// item (the instance's forward axis without an item); zero where the item
// gives no direction.
qel::Vector3& MARKUP_GetFacingDirection(qel::Vector3& out, const Player* player, const MarkupItem* item,
                                        int32_t segment, const qel::Vector3& point);
// (d.y, -d.x, 0) for d = end - start of segment 0; not normalised.
qel::Vector3& MARKUP_GetSideVector(qel::Vector3& out, const MarkupItem* item);
// The unit direction of travel along the item at position x (segment + fraction).
qel::Vector3& MARKUP_GetAlongDirection(qel::Vector3& out, const Player* player, const MarkupItem* item, float x);
// The point of segment 0 nearest `point` (clamped to the segment).
qel::Vector3& MARKUP_ClosestPointOnFirstSegment(qel::Vector3& out, const MarkupItem* item, const qel::Vector3& point);
// outPlane: `point` dropped onto the plane through a with unit normal n;
// outLine: the point of the line a-b nearest outPlane (not clamped).
void ClosestPointOnLineInPlane(qel::Vector3& outLine, qel::Vector3& outPlane, const qel::Vector3& point,
                               const qel::Vector3& n, const qel::Vector3& a, const qel::Vector3& b);
// The segment one step from `segment` by the sign of `step` (the item's own
// adjacency: wraps on closed items, -1 past an open end and for ladders and
// type-22 items).
inline int32_t MARKUP_StepSegment(const MarkupItem* item, int32_t segment, int32_t step) {
    return MarkupItem::GetAdjacentSegment(item, segment, step);
}
// The corner test: position x lies within the player's corner distance of the
// end of its segment where the item turns (more than 30 degrees in the ground
// plane). On true writes that neighbouring segment to *outNext when given.
bool MARKUP_GetPositionAlong(const Instance* instance, int32_t* outNext, const MarkupItem* item, float x);
// Half the distance from p to q; the first two arguments are not read.
float MARKUP_HalfSpan(const void*, const void*, const qel::Vector3& p, const qel::Vector3& q);
// The quad frame of a planar item, shrunk by `margin` on every side when it
// is above 0 (a margin past half an edge reverses that edge).
void MARKUP_GetQuadFrame(const MarkupItem* item, MarkupQuadFrame& out, float margin);
// N = the item's normal of segment 0, across = unit(N x up), up = across x N.
void MARKUP_GetPlaneAxes(const void*, qel::Vector3& outAcross, qel::Vector3& outNormal, qel::Vector3& outUp,
                         const MarkupItem* item);
// The rungs of a ladder: the length of its rung axis over the rung spacing
// (truncated) plus 1; a spacing of 0 or less gives one rung at point 0.
int32_t Ladder_CountRungs(const Player* player, const MarkupItem* ladder);
// The vector that moves `point` onto the nearest rung the player may take
// (never past the reserved top rungs, nor past a floor found above the
// player while it stands below the ladder).
qel::Vector3& Ladder_SnapToRung(qel::Vector3& out, const Player* player, const MarkupItem* ladder,
                                const qel::Vector3& point);
// The hand point on the ladder's middle at the snapped rung and the body point
// behind it.
void Ladder_GetHangPoint(const Player* player, qel::Vector3& outHand, qel::Vector3& outBody,
                         const qel::Vector3& point, const MarkupItem* ladder);
// The hang test at a point of an item: true with the direction written when
// the character can hang there. Least form until the hanging code answers it:
// never.
bool Player_HangTest(const Instance* instance, qel::Vector3& outDirection, const MarkupItem* item,
                     const qel::Vector3& point);
// The player's place on a ladder in rungs from its first point: (point 0's z
// - (instance z + rung offset)) / rung spacing + 1/2; 0 without a spacing,
// an instance or the point.
float Markup_HangFraction(const Player* player, const MarkupItem* ladder);
