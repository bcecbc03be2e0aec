// A piecewise curve and the search for its point nearest to a given point,
// shared by the path player and the object families. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

// A piecewise curve: segments, each from a start to an end parameter around
// a control point, and how the curve places a point at a parameter.
struct CurveSegment {
    float start = 0.0f;
    float end = 0.0f;
    qel::Vector3 control;
};
struct CurveLocation {
    float parameter = 0.0f;
    int32_t segment = 0;
};
struct Curve {
    using Evaluate = qel::Vector3 (*)(const Curve& curve, int32_t segment, float parameter);
    const CurveSegment* segments = nullptr;
    int32_t count = 0;
    Evaluate evaluate = nullptr;
    const void* user = nullptr;   // the owner's data the evaluation reads

    // The sample (steps of 1.0 through each segment near the nearest control
    // point) closest to `point`; a one-segment curve gives its control point
    // at {0, 0}. A curve without segments leaves both outputs untouched.
    static void FindClosestPoint(const Curve* curve, qel::Vector3& out, CurveLocation& outLocation,
                                 const qel::Vector3& point);
};
// Samples of one segment are capped: a run longer than this is sampled
// through its first this many steps.
inline constexpr int32_t kCurveMaxSamples = 65536;
