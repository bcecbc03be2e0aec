/*
 * Plays a camera spline: a Build call copies a record's keys into points, Start makes the player
 * active, and Advance moves the current point until Finish. Timed and eased modes find the segment
 * from the elapsed time, while speed mode spends a distance along the curve in each call. Listener
 * callbacks run in the middle of this and may rewind, rebuild or pause the player, so the advance
 * functions compare a saved generation and the state after them. Positions are read through
 * PointPosition, which adds the offset and, for relative points, the first player's model
 * position.
 */
#include "camera/camera_spline_player.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "camera/camera_curves.h"
#include "camera/camera_spline.h"
#include "core/debug/debug_channels.h"
#include "game/player/player_manager.h"
#include "instance/record/instance.h"

using qel::Vector3;
using qel::Vector4;

namespace {

constexpr int32_t kSpeedPasses = 64;
constexpr int32_t kLengthChords = 128;

Vector4 Load4(const float* v) { return Vector4(v[0], v[1], v[2], 0.0f); }
Vector3 Xyz(const Vector4& v) { return Vector3(v.x, v.y, v.z); }
float Distance(const Vector4& a, const Vector4& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Where relative points are measured from: the first player's model.
Vector4 RelativeBase() {
    // Looked up on each call, so relative points move with the model while the spline plays.
    // Without a player or model the base is zero.
    const Player* first = PlayerManager::GetPlayer(0);
    const Instance* model = first != nullptr ? first->m_instance : nullptr;
    return model != nullptr ? Vector4(model->position.x, model->position.y, model->position.z, 0.0f) : Vector4();
}

const char* SplineName(const CameraSplineRecord& record) {
    return record.name.IsNull() ? "(unnamed)" : record.name.Get();
}

}  // namespace

// The offset and base are added on reading and the stored point stays as it was loaded. The index
// is not checked.
Vector4 CameraSplinePlayer::PointPosition(int32_t i) const {
    const CameraSplinePoint& p = m_points[i];
    Vector4 at(p.position.x + m_offset.x, p.position.y + m_offset.y, p.position.z + m_offset.z, 0.0f);
    if (p.relative != 0) {
        const Vector4 base = RelativeBase();
        at = Vector4(at.x + base.x, at.y + base.y, at.z + base.z, 0.0f);
    }
    return at;
}

Vector4 CameraSplinePlayer::Curve(int32_t i, float t) const {
    const int32_t n = PointCount();
    if (n == 0) return m_current;
    // An index at or past the last point has no segment to follow and holds the last point.
    if (n == 1 || i >= n - 1) return PointPosition(std::clamp(i, 0, n - 1));
    // Tangents are directions, so neither offset nor base is added to them.
    const Vector3 p = HermiteEvaluate(Xyz(PointPosition(i)), Xyz(m_points[i].tangent), Xyz(PointPosition(i + 1)),
                                      Xyz(m_points[i + 1].tangent), t);
    return Vector4(p.x, p.y, p.z, 0.0f);
}

Vector4 CameraSplinePlayer::FirstPoint() const { return PointCount() > 0 ? PointPosition(0) : m_current; }

void CameraSplinePlayer::Start() {
    // A finished player is not idle: it needs Rewind or a rebuild before it can start again.
    if (m_state != kIdle || PointCount() == 0 || m_timeMode == kNone) return;
    m_current = FirstPoint();
    m_segment = 0;
    m_fraction = 0.0f;
    m_elapsed = 0.0f;
    m_state = kActive;
    if (m_listener != nullptr) m_listener->OnSplineStarted(this);
}

// Raising the generation makes an advance that is still on the call stack stop once its listener
// returns. Points, time mode and speed are kept. Segment -1 is brought up to 0 by the advance
// functions.
void CameraSplinePlayer::Rewind() {
    ++m_generation;
    m_current = FirstPoint();
    m_state = kIdle;
    m_resumeState = kIdle;
    m_segment = -1;
    m_fraction = 0.0f;
    m_elapsed = 0.0f;
    m_travelled = 0.0f;
    m_pauseTimer = 0.0f;
}

void CameraSplinePlayer::Pause(float seconds) {
    // A pause during a pause is ignored; otherwise the resume state would become kPaused and the
    // player would not leave it.
    if (m_state != kActive && m_state != kDone) return;
    m_resumeState = m_state;
    m_pauseTimer = seconds;
    m_state = kPaused;
}

void CameraSplinePlayer::Translate(const Vector4& delta) {
    for (CameraSplinePoint& p : m_points)
        p.position = Vector4(p.position.x + delta.x, p.position.y + delta.y, p.position.z + delta.z, p.position.w);
    m_current = Vector4(m_current.x + delta.x, m_current.y + delta.y, m_current.z + delta.z, m_current.w);
}

float CameraSplinePlayer::GetDuration() const {
    if (m_timeMode == kSpeed) return m_speed;
    if (m_timeMode == kTimed || m_timeMode == kEased) return PointCount() > 0 ? m_points[PointCount() - 1].time : 0.0f;
    return 0.0f;
}

void CameraSplinePlayer::SetDuration(float seconds) {
    if (m_timeMode == kSpeed) {
        m_speed = seconds;
        return;
    }
    if (m_timeMode != kTimed && m_timeMode != kEased) return;
    const float last = PointCount() > 0 ? m_points[PointCount() - 1].time : 0.0f;
    // A spline whose last time is 0 has no duration to scale.
    if (!(last > 0.0f) || !std::isfinite(seconds)) return;
    // Times 0, 2, 4 set to 6 seconds are scaled by 1.5 to 0, 3, 6. The elapsed time is not scaled,
    // so a change during play shifts the position along the spline.
    const float scale = seconds / last;
    for (CameraSplinePoint& p : m_points) p.time *= scale;
}

// Goes through Curve, which reads the following point, so all points must be in place first. The
// last point starts no segment and gets length 0.
void CameraSplinePlayer::ComputeLengths() {
    const int32_t n = PointCount();
    for (int32_t i = 0; i < n; ++i) {
        float length = 0.0f;
        if (i + 1 < n) {
            Vector4 previous = Curve(i, 0.0f);
            for (int32_t c = 1; c <= kLengthChords; ++c) {
                const Vector4 next = Curve(i, static_cast<float>(c) / kLengthChords);
                length += Distance(previous, next);
                previous = next;
            }
        }
        m_points[i].length = length;
    }
}

bool CameraSplinePlayer::BuildFromPositionSpline(const CameraSplineRecord& record) {
    // Ends an advance that is running on the old points, which the next line removes.
    ++m_generation;
    m_points.Clear();
    m_state = kIdle;
    m_timeMode = kNone;
    // The record's numbering differs from the player's TimeMode and also from the look-at one, so
    // the values are mapped and not cast.
    switch (record.timeMode) {
        case kSplinePositionTimed: m_timeMode = kTimed; break;
        case kSplinePositionSpeed: m_timeMode = kSpeed; break;
        case kSplinePositionEased: m_timeMode = kEased; break;
        default:
            QEL_DPRINTF(g_dcCamera, "unsupported time mode on camera spline %s\n", SplineName(record));
            return false;
    }
    m_speed = record.speed;
    const CameraSplinePositionKey* keys = record.keys.IsNull() ? nullptr : record.keys.Get();
    for (uint32_t k = 0; keys != nullptr && k < record.keyCount; ++k) {
        CameraSplinePoint p;
        p.position = Load4(keys[k].position);
        p.tangent = Load4(keys[k].tangent);
        p.time = keys[k].time;
        if (m_timeMode == kEased) std::memcpy(p.easing, keys[k].easing, sizeof p.easing);
        m_points.Append(p);
    }
    if (m_timeMode == kSpeed) ComputeLengths();
    m_current = FirstPoint();
    return true;
}

bool CameraSplinePlayer::BuildFromLookAtSpline(const CameraSplineRecord& record) {
    ++m_generation;
    m_points.Clear();
    m_state = kIdle;
    m_timeMode = kNone;
    switch (record.lookAtTimeMode) {
        case kSplineLookAtSpeed: m_timeMode = kSpeed; break;
        case kSplineLookAtTimed: m_timeMode = kTimed; break;
        case kSplineLookAtEased: m_timeMode = kEased; break;
        default:
            QEL_DPRINTF(g_dcCamera, "unsupported time mode on camera spline %s\n", SplineName(record));
            return false;
    }
    m_speed = record.lookAtSpeed;
    const CameraSplineLookAtPoint* points = record.lookAt.IsNull() ? nullptr : record.lookAt.Get();
    for (uint32_t k = 0; points != nullptr && k < record.lookAtCount; ++k) {
        CameraSplinePoint p;
        p.position = Load4(points[k].position);
        p.tangent = Load4(points[k].tangent);
        p.time = points[k].time;
        // Look-at points alone carry this flag; points built from position keys keep the default
        // 0.
        p.relative = points[k].relative;
        if (m_timeMode == kEased) std::memcpy(p.easing, points[k].easing, sizeof p.easing);
        m_points.Append(p);
    }
    if (m_timeMode == kSpeed) ComputeLengths();
    m_current = FirstPoint();
    return true;
}

void CameraSplinePlayer::Advance(float dt) {
    if (m_state == kActive) {
        if (m_timeMode == kSpeed) AdvanceBySpeed(dt);
        else if (m_timeMode == kTimed || m_timeMode == kEased) AdvanceByTime(dt);
        return;
    }
    // A negative or not-a-number pause time is never counted down, so such a pause lasts until
    // Rewind or a rebuild.
    if (m_state != kPaused || !(m_pauseTimer >= 0.0f)) return;
    m_pauseTimer -= dt;
    if (m_pauseTimer > 0.0f) return;
    m_pauseTimer = 0.0f;
    // The advance that ends the pause does not move the point, and time beyond the pause is
    // dropped. A player paused when done goes back to done.
    m_state = m_resumeState;
    if (m_listener != nullptr) m_listener->OnSplineResumed(this);
}

// The state is final before the listener is called, so the listener can rewind and start the
// player again from inside the callback.
void CameraSplinePlayer::Finish() {
    m_state = kDone;
    m_segment = PointCount() - 1;
    m_fraction = 1.0f;
    if (m_listener != nullptr) m_listener->OnSplineFinished(this);
}

void CameraSplinePlayer::AdvanceByTime(float dt) {
    const int32_t n = PointCount();
    const uint32_t generation = m_generation;
    // One point is the whole spline: it holds there and ends.
    if (n < 2) {
        m_current = FirstPoint();
        m_elapsed += dt;
        Finish();
        return;
    }
    m_elapsed += dt;
    int32_t i = std::clamp(m_segment, 0, n - 2);
    bool ends = false;
    float fraction = 0.0f;
    for (;;) {
        const float span = m_points[i + 1].time - m_points[i].time;
        // Times that do not increase give no time to spend in the segment:
        // it is passed at once.
        fraction = span > 0.0f ? (m_elapsed - m_points[i].time) / span : 2.0f;
        if (!(fraction > 1.0f)) break;
        // A fraction of exactly 1 does not get here, so the spline finishes on the first advance
        // that goes past the last time.
        if (i + 1 >= n - 1) {
            fraction = 1.0f;
            ends = true;
            break;
        }
        // Segment, fraction and position are stored before the callback, so the listener reads a
        // state that matches the point it is told about.
        ++i;
        m_segment = i;
        m_fraction = 0.0f;
        m_travelled += Distance(m_current, PointPosition(i));
        m_current = PointPosition(i);
        if (m_listener != nullptr) m_listener->OnSplinePointReached(this, i);
        // The listener paused, chained or rewound the player: this advance is over.
        if (Stale(generation)) return;
    }
    fraction = std::clamp(fraction, 0.0f, 1.0f);
    m_segment = i;
    // Easing comes after the segment is chosen: it changes the motion inside a segment but not the
    // moment a point is passed.
    if (m_timeMode == kEased) fraction = EvaluateWordCurve(m_points[i].easing, 64, fraction);
    m_fraction = fraction;
    const Vector4 next = Curve(i, fraction);
    m_travelled += Distance(m_current, next);
    m_current = next;
    if (ends) Finish();
}

// Covers the distance in trial steps. A candidate fraction further along the segment is accepted
// if its straight distance from the current point is less than what remains; otherwise the step is
// halved and tried again.
void CameraSplinePlayer::AdvanceBySpeed(float dt) {
    const int32_t n = PointCount();
    const uint32_t generation = m_generation;
    if (n < 2) {
        m_current = FirstPoint();
        m_elapsed += dt;
        Finish();
        return;
    }
    int32_t i = std::clamp(m_segment, 0, n - 2);
    m_segment = i;
    const float total = m_speedDivisor != 0.0f ? m_speed * dt / m_speedDivisor : 0.0f;
    float remaining = std::isfinite(total) ? total : 0.0f;
    float scale = 1.0f;
    bool ends = false;
    // A rest of 1 unit or less is not travelled and is not carried to the next call. The pass
    // limit bounds the halving.
    for (int32_t pass = 0; pass < kSpeedPasses && remaining > 1.0f; ++pass) {
        const float length = m_points[i].length;
        // A segment of no length is crossed in one candidate.
        const float c = length > 0.0f ? std::min(scale * total / length + m_fraction, 1.0f) : 1.0f;
        const Vector4 candidate = Curve(i, c);
        const float chord = Distance(m_current, candidate);
        if (!(remaining > chord)) {
            scale *= 0.5f;
            continue;
        }
        remaining -= chord;
        m_current = candidate;
        scale = 1.0f;
        // Close enough to the end counts as reaching the point, and the rest of the distance is
        // spent in the next segment.
        if (std::fabs(c - 1.0f) < 0.001f) {
            if (i + 1 >= n - 1) {
                m_fraction = 1.0f;
                ends = true;
                break;
            }
            ++i;
            m_segment = i;
            m_fraction = 0.0f;
            if (m_listener != nullptr) m_listener->OnSplinePointReached(this, i);
            if (Stale(generation)) break;
        } else {
            m_fraction = c;
        }
    }
    // After a rebuild or rewind these fields belong to the new run and must not be overwritten. A
    // pause keeps the generation, so its distance and time are still recorded.
    if (generation != m_generation) return;
    m_current = Curve(m_segment, m_fraction);
    m_elapsed += dt;
    m_travelled += total - remaining;
    if (ends) Finish();
}
