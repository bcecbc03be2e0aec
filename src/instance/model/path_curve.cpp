/*
 * Finds the point of a curve nearest to a given point in two passes: the nearest control point
 * picks a neighbourhood, then the segments around it are sampled through the curve's evaluate
 * callback. It keeps no state and writes only the two outputs.
 */
#include "instance/model/path_curve.h"

#include <cmath>

using qel::Vector3;

namespace {

float CurveDistanceSquared(const Vector3& a, const Vector3& b) {
    const Vector3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

}  // namespace

void Curve::FindClosestPoint(const Curve* curve, Vector3& out, CurveLocation& outLocation, const Vector3& point) {
    if (curve == nullptr || curve->segments == nullptr || curve->count <= 0) return;
    if (curve->count == 1) {
        out = curve->segments[0].control;
        outLocation = CurveLocation{0.0f, 0};
        return;
    }
    int32_t nearest = 0;
    float best = 3.4028235e+38f;
    for (int32_t i = 0; i < curve->count; ++i) {
        const float d = CurveDistanceSquared(curve->segments[i].control, point);
        if (d < best) {
            best = d;
            nearest = i;
        }
    }
    if (curve->evaluate == nullptr) {
        out = curve->segments[nearest].control;
        outLocation = CurveLocation{curve->segments[nearest].start, nearest};
        return;
    }
    // The closest point can lie on either side of the nearest control point, so both neighbours
    // are sampled, cut off at the curve's ends: nearest 0 of 5 gives segments 0 and 1.
    const int32_t first = nearest > 0 ? nearest - 1 : 0;
    const int32_t last = nearest + 1 < curve->count ? nearest + 1 : curve->count - 1;
    best = 3.4028235e+38f;
    for (int32_t s = first; s <= last; ++s) {
        const CurveSegment& segment = curve->segments[s];
        if (!std::isfinite(segment.start) || !std::isfinite(segment.end)) continue;
        int32_t samples = 0;
        // A segment from 0 to 2.5 is sampled at 0, 1 and 2. The cap also ends the loop where a
        // parameter is so large that adding 1.0 no longer changes the float.
        for (float p = segment.start; p <= segment.end && samples < kCurveMaxSamples; p += 1.0f, ++samples) {
            const Vector3 at = curve->evaluate(*curve, s, p);
            const float d = CurveDistanceSquared(at, point);
            if (d < best) {
                best = d;
                out = at;
                outLocation = CurveLocation{p, s};
            }
        }
    }
}
