// The spline player of the auto-spline camera: moves a point along a camera
// spline's points in time (optionally through each segment's easing curve)
// or at a speed, and tells a listener when it starts, reaches a point,
// resumes after a pause and finishes.
#pragma once
#include <cstdint>

#include "core/containers/dyn_array.h"
#include "core/math/vector.h"
#include "data/stream/level_record.h"

class CameraSplinePlayer;

class ICameraSplineListener {
public:
    virtual ~ICameraSplineListener() = default;
    virtual void OnSplineStarted(CameraSplinePlayer* player) = 0;
    virtual void OnSplinePointReached(CameraSplinePlayer* player, int32_t point) = 0;
    virtual void OnSplineResumed(CameraSplinePlayer* player) = 0;
    virtual void OnSplineFinished(CameraSplinePlayer* player) = 0;
};

struct CameraSplinePoint {
    qel::Vector4 position;
    qel::Vector4 tangent;
    uint16_t easing[64] = {};
    float time = 0.0f;
    float length = 0.0f;     // of the segment that starts here
    uint8_t relative = 0;    // relative to the first player's model
};

class CameraSplinePlayer {
public:
    enum State : int32_t { kIdle = 0, kActive = 1, kPaused = 2, kDone = 3 };
    enum TimeMode : int32_t { kNone = 0, kTimed = 1, kSpeed = 2, kEased = 3 };

    // When idle and with points: from the first point, active; the listener
    // hears OnSplineStarted.
    void Start();
    // Back to the first point, idle, counters cleared.
    void Rewind();
    void Advance(float dt);
    // From active or done: held for `seconds`, then back to that state.
    void Pause(float seconds);
    // Every point (and the current one) moves by delta.
    void Translate(const qel::Vector4& delta);
    // Timed modes: the last point's time; speed mode: the speed value.
    float GetDuration() const;
    // Timed modes: every time scaled to end at `seconds`; speed mode: the speed value.
    void SetDuration(float seconds);
    // Rebuilt from a spline record's position keys (time modes 0, 2, 3) or
    // its look-at points (0 speed, 1 timed, 2 eased); false for another time
    // mode, which leaves the player without points ("unsupported time mode
    // on camera spline %s" is logged).
    bool BuildFromPositionSpline(const CameraSplineRecord& record);
    bool BuildFromLookAtSpline(const CameraSplineRecord& record);

    void SetListener(ICameraSplineListener* listener) { m_listener = listener; }
    // The offset added to every point, kept apart from the points.
    void SetOffset(const qel::Vector4& offset) { m_offset = offset; }
    const qel::Vector4& Offset() const { return m_offset; }

    int32_t State() const { return m_state; }
    int32_t Mode() const { return m_timeMode; }
    int32_t Segment() const { return m_segment; }
    float Fraction() const { return m_fraction; }
    float Elapsed() const { return m_elapsed; }
    float Travelled() const { return m_travelled; }
    float PauseTimer() const { return m_pauseTimer; }
    const qel::Vector4& CurrentPoint() const { return m_current; }
    // The first point as the player starts from it (offset and relative base added).
    qel::Vector4 FirstPoint() const;
    int32_t PointCount() const { return static_cast<int32_t>(m_points.Count()); }
    // Bumped by every rebuild and rewind: a listener that restarted the
    // player in the middle of an advance ends that advance.
    uint32_t Generation() const { return m_generation; }

private:
    qel::Vector4 PointPosition(int32_t i) const;
    // The segment curve from point i to i + 1 at fraction t.
    qel::Vector4 Curve(int32_t i, float t) const;
    void AdvanceByTime(float dt);
    void AdvanceBySpeed(float dt);
    void Finish();
    void ComputeLengths();
    bool Stale(uint32_t generation) const { return generation != m_generation || m_state != kActive; }

    qel::Vector4 m_current;
    qel::DynArray<CameraSplinePoint> m_points;
    int32_t m_state = kIdle;
    int32_t m_resumeState = kIdle;
    int32_t m_timeMode = kNone;
    int32_t m_segment = -1;
    float m_fraction = 0.0f;
    float m_elapsed = 0.0f;
    float m_travelled = 0.0f;
    float m_speed = 0.0f;
    float m_speedDivisor = 1.0f;
    float m_pauseTimer = 0.0f;
    qel::Vector4 m_offset;
    ICameraSplineListener* m_listener = nullptr;
    uint32_t m_generation = 0;
};
