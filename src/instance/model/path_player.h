// The path player: the operations that lifts, platforms and carts use on an
// instance's spline data (LevelSplineData: three curve sets and their
// cursors), beside the scripted playback of SplineAnimPlayer over the same
// record. A PathPlayer is a view; the record belongs to the intro (or to the
// cart that copied it). Times are in the set's own units (frames for intro
// keys, the distance along the path for a cart). Main thread only.
#pragma once
#include <cstdint>

#include "core/math/quat.h"
#include "core/math/vector.h"
#include "data/stream/level_record.h"

// One vector curve set, linear keys or path keys.
struct PathCurve {
    // The time span: the length field when positive and finite, else the
    // key count (intro keys sit a frame apart).
    static float Length(const LevelSplineCurve* curve);
    // End mode bits 1-2 of the mode byte: 0 clamps at the ends, else wraps.
    static bool Wraps(const LevelSplineCurve* curve) { return curve != nullptr && (curve->mode & 6) != 0; }
    static float KeyTime(const LevelSplineCurve* curve, uint32_t key);
    // Position, first and second derivative by time at `time` within key
    // `key`'s segment (either output may be null). False, giving the set's
    // start point (the zero vector without keys) and zero derivatives, for a
    // set without keys, of length 0 or whose key has an inverse length that
    // is not finite.
    static bool Sample(const LevelSplineCurve* curve, uint32_t key, float time, qel::Vector3* position,
                       qel::Vector3* tangent, qel::Vector3* second = nullptr);
    // The cursor at x kept within 0..length, on the first key whose successor
    // starts after x (else the last key).
    static void SetCursor(const LevelSplineCurve* curve, LevelSplineTime& cursor, float x);
    // Moves the cursor by dt over the keys it passes; at an end a clamping
    // set stops there and a wrapping set continues from the other end. True
    // when an end was reached.
    static bool AdvanceCursor(const LevelSplineCurve* curve, LevelSplineTime& cursor, float dt);
};

// Newton search limits of PathPlayer::Project.
inline constexpr int32_t kPathProjectSteps = 16;
inline constexpr float kPathProjectMaxStep = 10.0f;
inline constexpr float kPathProjectNear = 1.0f;
inline constexpr float kPathProjectAngle = 0.001f;
inline constexpr float kPathProjectFarTime = 1000.0f;

struct PathPlayer {
    LevelSplineData* data = nullptr;

    const LevelSplineCurve* Track(int32_t which) const {
        return data != nullptr ? data->curves[which].Get() : nullptr;
    }
    bool HasPosition() const { return Track(kSplineTranslation) != nullptr; }
    bool HasRotation() const { return Track(kSplineRotation) != nullptr; }

    // The position track when there is one, else the rotation track, else
    // the third: cursor at 0 / cursor at the track's length. False without a track.
    bool AtStart() const;
    bool AtEnd() const;
    // The position track's cursor, then the rotation track's while the
    // position track reached no end, then the third's likewise; true when a
    // track reached an end.
    bool Advance(float dt);
    // Every present track's cursor at x.
    void SetTime(float x);
    // The first present track's cursor time (0 without one).
    float Time() const;

    // The values at the cursors: the zero vector, a zero tangent and the
    // identity without the track.
    qel::Vector3 Position() const;
    qel::Vector3 Tangent() const;
    qel::Quat Rotation() const;
    // With a point, the cursor first moves to the path time nearest to it
    // (Project); then the position at the position cursor, the rotation and
    // third cursors moved to the same time.
    qel::Vector3& Evaluate(qel::Vector3& out, const qel::Vector3* point);
    // Newton steps toward the time whose position is nearest `point`, from
    // the current time; the search falls back to the closest sampled point
    // when it does not settle. The cursors follow; returns the position.
    qel::Vector3 Project(const qel::Vector3& point);
    // The end-mode bits (0-2) of the position and rotation tracks.
    void SetEndMode(uint8_t mode);
};
