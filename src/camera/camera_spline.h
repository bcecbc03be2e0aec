// The cubic Hermite splines of the camera paths and the spline cameras: a
// spline is a run of keys {position, tangent}; segment s runs from key s to
// key s + 1. A spline of one key is that key's position everywhere; one of
// no keys gives the zero vector and finds no nearest point.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "data/stream/level_record.h"

struct CameraSpline {
    const CameraSplineKey* keys = nullptr;
    uint32_t count = 0;
};

// (2t^3 - 3t^2 + 1) p0 + (t^3 - 2t^2 + t) m0 + (-2t^3 + 3t^2) p1 + (t^3 - t^2) m1.
qel::Vector3 HermiteEvaluate(const qel::Vector3& p0, const qel::Vector3& m0, const qel::Vector3& p1,
                             const qel::Vector3& m1, float t);

// The point at u in key units: segment = whole part of u limited to 0..count - 2,
// t = the rest limited to 0..1.
qel::Vector3 CameraSpline_PointAt(const CameraSpline& spline, float u);
// The point at a fraction 0..1 of the whole spline (u = f x (count - 1)).
qel::Vector3 CameraSpline_PointAtFraction(const CameraSpline& spline, float f);

// The nearest-point searches: the look paths' (16 iterations, or until the
// bracket's two samples lie within 5 of each other) and the position paths'
// and spline cameras' (at most 8 iterations, each while the bracket is wider
// than 0.01).
enum class CameraSplineSearch { kLookPath, kPositionPath };
struct CameraSplineNearest {
    qel::Vector3 point;
    qel::Vector3 direction;   // normalised key s + 1 - key s (zero for one key)
    int32_t segment = 0;
    float t = 0.0f;
};
// False (out untouched) for a spline without keys.
bool CameraSpline_Nearest(const CameraSpline& spline, const qel::Vector3& q, CameraSplineSearch search,
                          CameraSplineNearest& out);

// A segment's length as 128 chords; 0 for a segment outside the spline.
float CameraSpline_SegmentLength(const CameraSpline& spline, int32_t segment);
float CameraSpline_Length(const CameraSpline& spline);
