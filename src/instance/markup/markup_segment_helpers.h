// Small segment helpers of markup traversal and the wall-hug probes: point to
// segment distance and projection, the contact of two segments, a point at a
// distance along one segment of an item and the near-a-point test. Pure: each
// writes only its outputs. Segments of no length never divide by zero.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct MarkupItem;

// Distance from `point` to its closest point on segment a-b (clamped to it).
float ClosestPointDistance(const qel::Vector3& a, const qel::Vector3& b, const qel::Vector3& point);
// The projection parameter t of `point` on a-b: below 0 gives out = a and 0,
// at least 1 gives out = b and 1, else out = a + t (b - a) and t. A segment of
// no length gives a and 0.
float ClampedProjectionParameter(qel::Vector3& out, const qel::Vector3& a, const qel::Vector3& b,
                                 const qel::Vector3& point);

// Two segments within a radius of each other: their closest points, the unit
// normal from the first toward the second and the penetration (distance -
// radius, at most 0).
struct SegmentContactRecord {
    qel::Vector3 point1, point2, normal;
    float penetration = 0.0f;
};
// False (record untouched) when the closest points lie farther apart than
// `radius`. Points closer than 1e-6 take `preferredNormal` for the normal,
// flipped to face their difference when it has one.
bool SegmentPairContact(SegmentContactRecord& out, const qel::Vector3 segment1[2], const qel::Vector3 segment2[2],
                        float radius, const qel::Vector3& preferredNormal);

// The point `distance` from the end (fromEnd) or the start of a segment S-E
// of vector D, and its parameter i + |point - S| / |D| (i for D of no length).
float MARKUP_PointAtDistance(qel::Vector3& out, const qel::Vector3& D, const qel::Vector3& S, const qel::Vector3& E,
                             int32_t i, float distance, bool fromEnd);
// The probe point `distance` from one end of segment i of the item (a segment
// shorter than that: 0.31605 short of its far end) and its parameter. False
// parameter -1 and `out` untouched when the item lacks the segment; a segment
// of no length gives its start and parameter i.
float MARKUP_GetSegmentProbePoint(const MarkupItem* item, int32_t i, qel::Vector3& out, bool fromEnd, float distance);
// The parameter lies within 0.05 of a polyline point.
bool MARKUP_IsNearPoint(float parameter);
// The segment after (fraction of `position` at least 0.5) or before segment
// `segment`; -1 past an open end or for an item without neighbours.
int32_t MARKUP_NextSegment(int32_t segment, float position, const MarkupItem* item);
// x lies strictly within 0.05 of a whole number.
// (MARKUP_IsNearPoint's test, under the name the state conditions use.)
bool IsNearWholeNumber(float x);
