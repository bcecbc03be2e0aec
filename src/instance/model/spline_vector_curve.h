// Evaluation of the vector curve sets of spline data (translation and scale)
// and the advance of a curve set's time. Header-only: the instance model's
// spline player evaluates through these without linking the families.
#pragma once
#include <cmath>
#include <cstdint>

#include "core/math/vector.h"
#include "data/stream/level_record.h"
#include "instance/model/path_player.h"

struct SplineVectorCurve {
    // The value at a time record: key k's vector, moved linearly towards key
    // k + 1 by f = (t - time of k) x inverse duration of k (f kept in [0, 1]).
    // A key index at or past the count is the last key; a set without keys
    // gives the zero vector.
    static qel::Vector3& EvaluateAt(const LevelSplineCurve* curve, qel::Vector3& out, const LevelSplineTime& time) {
        out = qel::Vector3();
        if (curve == nullptr || curve->keyCount == 0) return out;
        if (LevelSplineIsPath(curve)) {
            PathCurve::Sample(curve, time.key, time.time, &out, nullptr);
            return out;
        }
        const LevelSplineKey* keys = LevelSplineKeys(curve);
        const uint32_t last = curve->keyCount - 1u;
        uint32_t k = time.key & 0xFFFF;
        if (k > last) k = last;
        const LevelSplineKey& a = keys[k];
        out = qel::Vector3(a.value[0], a.value[1], a.value[2]);
        if (k == last) return out;
        float f = (time.time - a.time) * a.inverseDuration;
        if (!(f > 0.0f)) return out;
        if (f > 1.0f) f = 1.0f;
        const LevelSplineKey& b = keys[k + 1];
        out = qel::Vector3(a.value[0] + (b.value[0] - a.value[0]) * f, a.value[1] + (b.value[1] - a.value[1]) * f,
                           a.value[2] + (b.value[2] - a.value[2]) * f);
        return out;
    }

    // Sets a time record to `t` kept in [0, the set's length] and finds the key whose
    // interval holds it (the last key whose time is at most t).
    static void SetTime(const LevelSplineCurve* curve, LevelSplineTime& time, float t) {
        const float end = PathCurve::Length(curve);
        if (!(t >= 0.0f)) t = 0.0f;
        if (t > end) t = end;
        time.time = t;
        time.key = 0;
        if (curve == nullptr) return;
        for (uint32_t k = 1; k < curve->keyCount && PathCurve::KeyTime(curve, k) <= t; ++k) time.key = k;
    }

    // Moves a time record by `delta` frames: a looping set wraps around its
    // frame count, any other stops at 0 or the count. True when it reached an
    // end without wrapping.
    static bool Advance(const LevelSplineCurve* curve, LevelSplineTime& time, float delta) {
        if (curve == nullptr || curve->keyCount == 0) return false;
        const float end = PathCurve::Length(curve);
        float t = time.time + delta;
        bool ended = false;
        if ((curve->mode & kSplineModeMask) == kSplineModeLoop) {
            if (t > end || t < 0.0f) {
                t = std::fmod(t, end);
                if (t < 0.0f) t += end;
            }
        } else if (t >= end && delta > 0.0f) {
            t = end;
            ended = true;
        } else if (t <= 0.0f && delta < 0.0f) {
            t = 0.0f;
            ended = true;
        }
        SetTime(curve, time, t);
        return ended;
    }
};
