// Geometry the player's markup attach code shares: the attach matrix at a
// point of an item, the closest position along it, placing the player on an
// item, the heading an attach turns to, the ledge test and the item endpoint
// helpers. A position along an item is segment index + fraction. Degenerate
// items (vertical segments, segments of no length) fall back to the
// instance's facing and fixed fractions, never to a NaN pose.
#pragma once
#include <cmath>
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"

class Agent;
class Player;
struct Instance;
struct MarkupItem;
struct MarkupAttachRecord;

// Rows (forward, side, up, origin) at `position` on the item: forward from
// first minus second end of the segment there (the sum of the two segments'
// directions at a joint unless `useSegment`), flattened; side = f x up. A
// forward that flattens to nothing takes the instance's facing.
void MARKUP_GetAttachMatrix(const Instance* instance, qel::Matrix4& out, const MarkupItem* item, float position,
                            const qel::Vector3& origin, bool useSegment);
// The matrix of rows (a, b, c, point).
void MARKUP_SetMatrixRows(qel::Matrix4& out, const qel::Vector3& a, const qel::Vector3& b, const qel::Vector3& c,
                          const qel::Vector3& point);

// The length of v, and v made unit: false (out untouched) when its length is
// not finite or not above 1e-6, so the attach and space routines fall back to
// a facing or an axis of their own instead of a NaN pose.
inline float MarkupVector_Length(const qel::Vector3& v) { return std::sqrt(qel::Vector3LengthSquared(v)); }
inline bool MarkupVector_Unit(const qel::Vector3& v, qel::Vector3& out) {
    const float l = MarkupVector_Length(v);
    if (!(l > 1.0e-6f) || !std::isfinite(l)) return false;
    out = qel::Vector3(v.x / l, v.y / l, v.z / l, 0.0f);
    return true;
}

// The closest position along an item: PlayerSC_ClosestOnMarkup (sc_properties.h).
// Places agent's player on an enabled item at `position`; 0 (nothing done)
// for a null or disabled item, else the placement step's result (1).
int32_t PlayerSC_PlaceOnMarkup(MarkupItem* item, float position, Agent* agent);
// The placement test: the head room at `point` is clear.
bool PlayerSC_PlacementAccepts(const Agent* agent, const qel::Vector3& point);

// The heading (radians, [0, 2pi)) an attach turns to by heading type, then
// the three snaps (degrees; 0 or less: off).
float PlayerSC_AttachHeading(Player* player, MarkupAttachRecord* record, int32_t type, float snapA, float snapB,
                             float snapC);
float PlayerSC_AttachHeadingHelper(Player* player, MarkupAttachRecord* record);

// 0 no ledge, 1 blocked, 2 found (the player's ledge record filled).
int32_t PlayerSC_LedgeTest(const Player* player);
bool PlayerSC_LedgeReach(const Player* player, const qel::Vector3& hit);
// The ledge probe's segment: from `from` forward by the reach.
void PlayerSC_LedgeProbeSegment(const Instance* instance, float reach, const qel::Vector3& from, qel::Vector3& start,
                                qel::Vector3& end);
// The surface kinds a ledge may stand on (static faces and boxes).
bool PlayerSC_SurfaceKindAccepts(int32_t kind);
// A ledge surface faces up (its normal's z above 0.5).
bool PlayerSC_LedgeSurfaceTest(const qel::Vector3& normal);

// The attach point on the attach item at the attach position, its facing
// direction, and the orientation built from them.
bool PlayerSC_AttachPointOffset(qel::Matrix4& orientation, qel::Vector3& direction, const Player* player,
                                qel::Vector3& point);
// |height of the attach target raised by the object data's raise, less the
// attach bone's (the instance's without animated bones) - the height offset|.
float PlayerSC_AttachHeightError(const Player* player);
// The offset rules: `point` plus an offset.
qel::Vector3 PlayerSC_OffsetDown(const Player* player, const qel::Vector3& point, const qel::Vector3& direction);
qel::Vector3 PlayerSC_OffsetFromMarkupStart(const Player* player, const qel::Vector3& point, const MarkupItem* item);
qel::Vector3 PlayerSC_OffsetAlong(const Player* player, const qel::Vector3& point, const qel::Vector3& direction);
// The attach point of `item` at `position` (segment + fraction) for an
// attach kind: the point along the item, offset down along the facing
// direction there (the sum of both segments' at a corner) times `scale`.
// False, `out` untouched, for an item without segments or a position that is
// not finite. The kind-13 form turns the offset back (scale -1).
bool PlayerSC_ComputeAttachPoint(const Player* player, const MarkupItem* item, float position, int32_t kind,
                                 qel::Vector3& out, float scale = 1.0f);
bool PlayerSC_AttachPointKind13(const Player* player, const MarkupItem* item, float position, qel::Vector3& out);
// `from` in the matrix's rows.
void PlayerSC_WorldToLocalDirection(const qel::Matrix4& m, const qel::Vector3& from, qel::Vector3& out);
bool PlayerSC_MarkupStartBelowHead(const Instance* instance, const MarkupItem* item);

// A point list entry of an item anchored by links.
struct MarkupLinkedPoint {
    qel::Vector4 point;
    int32_t link = -1;
};
// The first point without a link, else the first; false for an empty list.
bool PlayerSC_FirstFreePoint(const MarkupLinkedPoint* points, int32_t count, qel::Vector3& out);
// The item's anchor (its first point) and far point (its last), each moved
// inward by the trim (item extra 0 at the start, 1 at the end) when they lie
// apart; false for an item without points.
bool PlayerSC_MarkupAnchorPoint(const MarkupItem* item, qel::Vector3& out);
bool PlayerSC_MarkupTrimmedEnds(const MarkupItem* item, qel::Vector3& start, qel::Vector3& end);
// The facing direction at the item's segment (the instance's forward without one).
qel::Vector3 MARKUP_FacingAt(const Player* player, const MarkupItem* item, float position);
// The item's first segment slopes no more than `degrees` off level.
bool MarkupItem_IsSlopeWithin(const MarkupItem* item, float degrees);
