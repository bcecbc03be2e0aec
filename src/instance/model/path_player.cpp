/*
 * Samples keyed curves by time and moves the cursors of up to three tracks played side by side.
 * The PathCurve functions work on one curve and a cursor handed to them; PathPlayer applies them
 * to the curves and cursors in its data, which hold all of its state. A cursor is a time plus the
 * key whose segment holds it, and Sample does not search for that key, so cursor moves go through
 * SetCursor, which writes both. Project turns a point into a time by Newton steps, with the
 * sampled search of Curve as its fallback.
 */
#include "instance/model/path_player.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "instance/model/path_curve.h"
#include "instance/birth/spline_player.h"

using qel::Vector3;

namespace {

Vector3 V(const float v[3]) { return Vector3(v[0], v[1], v[2]); }

const LevelSplineKey* LinearKeys(const LevelSplineCurve* curve) { return LevelSplineKeys(curve); }

// The key is not checked here or in KeyInverseLength: callers keep it below keyCount.
Vector3 KeyPosition(const LevelSplineCurve* curve, uint32_t key) {
    return LevelSplineIsPath(curve) ? V(LevelPathKeys(curve)[key].position) : V(LinearKeys(curve)[key].value);
}

// The factor that turns the time since a key into the segment parameter t: with 0.1, a time 5 past
// the key gives t = 0.5.
float KeyInverseLength(const LevelSplineCurve* curve, uint32_t key) {
    return LevelSplineIsPath(curve) ? LevelPathKeys(curve)[key].inverseLength : LinearKeys(curve)[key].inverseDuration;
}

void Put(Vector3* out, const Vector3& v) {
    if (out != nullptr) *out = v;
}

// Cubic forms in the segment parameter t: position, d/dt and d2/dt2.
void Hermite(const Vector3& p0, const Vector3& p1, const Vector3& m0, const Vector3& m1, float t, Vector3& p,
             Vector3& d1, Vector3& d2) {
    // m0 and m1 are tangents per unit of t, not of time. At t = 0.5 the weights are 0.5 for each
    // end point, 0.125 for m0 and -0.125 for m1.
    const float t2 = t * t, t3 = t2 * t;
    p = p0 * (2.0f * t3 - 3.0f * t2 + 1.0f) + p1 * (-2.0f * t3 + 3.0f * t2) + m0 * (t3 - 2.0f * t2 + t) +
        m1 * (t3 - t2);
    d1 = p0 * (6.0f * t2 - 6.0f * t) + p1 * (-6.0f * t2 + 6.0f * t) + m0 * (3.0f * t2 - 4.0f * t + 1.0f) +
         m1 * (3.0f * t2 - 2.0f * t);
    d2 = p0 * (12.0f * t - 6.0f) + p1 * (-12.0f * t + 6.0f) + m0 * (6.0f * t - 4.0f) + m1 * (6.0f * t - 2.0f);
}

void Bezier(const Vector3& p0, const Vector3& c1, const Vector3& c2, const Vector3& p3, float t, Vector3& p,
            Vector3& d1, Vector3& d2) {
    const float u = 1.0f - t;
    p = p0 * (u * u * u) + c1 * (3.0f * t * u * u) + c2 * (3.0f * t * t * u) + p3 * (t * t * t);
    d1 = (c1 - p0) * (3.0f * u * u) + (c2 - c1) * (6.0f * t * u) + (p3 - c2) * (3.0f * t * t);
    d2 = (c2 - c1 * 2.0f + p0) * (6.0f * u) + (p3 - c2 * 2.0f + c1) * (6.0f * t);
}

// The closest-point search's view of a vector set: a segment per key.
Vector3 EvaluateForSearch(const Curve& curve, int32_t segment, float parameter) {
    Vector3 p;
    // The user pointer must be the curve the segments were built from, as Project sets it up,
    // since the segment index is used as its key index.
    PathCurve::Sample(static_cast<const LevelSplineCurve*>(curve.user), static_cast<uint32_t>(segment), parameter, &p,
                      nullptr);
    return p;
}

}  // namespace

// ---- One vector set ---------------------------------------------------------

float PathCurve::Length(const LevelSplineCurve* curve) {
    if (curve == nullptr) return 0.0f;
    if (std::isfinite(curve->length) && curve->length > 0.0f) return curve->length;
    // Thirty keys at times 0 to 29 give 30, so a cursor between 29 and 30 rests on the last key,
    // where Sample holds the end position.
    return static_cast<float>(curve->keyCount);
}

float PathCurve::KeyTime(const LevelSplineCurve* curve, uint32_t key) {
    if (curve == nullptr || key >= curve->keyCount) return 0.0f;
    return LevelSplineIsPath(curve) ? LevelPathKeys(curve)[key].time : LinearKeys(curve)[key].time;
}

bool PathCurve::Sample(const LevelSplineCurve* curve, uint32_t key, float time, Vector3* position, Vector3* tangent,
                       Vector3* second) {
    // Cleared first, so that each early return below leaves zero derivatives without further work.
    Put(position, Vector3());
    Put(tangent, Vector3());
    Put(second, Vector3());
    if (curve == nullptr || curve->keyCount == 0) return false;
    const uint32_t last = curve->keyCount - 1u;
    // Only the low 16 bits of the key count, and a key past the end is taken as the last one.
    uint32_t k = key & 0xFFFF;
    if (k > last) k = last;
    const float inverse = KeyInverseLength(curve, k);
    if (!(PathCurve::Length(curve) > 0.0f) || !std::isfinite(inverse) || !std::isfinite(KeyTime(curve, k))) {
        Put(position, KeyPosition(curve, 0));
        return false;
    }
    if (curve->keyCount == 1) {
        Put(position, KeyPosition(curve, 0));
        return true;
    }
    // On the last key the curve ends its last segment: its position there and
    // the tangent it arrives with.
    if (k == last) {
        k = last - 1;
        if (!std::isfinite(KeyInverseLength(curve, k))) {
            Put(position, KeyPosition(curve, 0));
            return false;
        }
        // Raising the time to the last key's brings t to the end of the segment before it: with
        // keys at 0 and 10 and an inverse length of 0.1, t is 1.
        time = std::max(time, KeyTime(curve, last));
    }
    const float inverseK = KeyInverseLength(curve, k);
    const Vector3 a = KeyPosition(curve, k);
    const Vector3 b = KeyPosition(curve, k + 1);
    float t = (time - KeyTime(curve, k)) * inverseK;
    // Written as a negated test so that a NaN also becomes 0.
    if (!(t > 0.0f)) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    Vector3 p, d1, d2;
    if (!LevelSplineIsPath(curve)) {
        p = a + (b - a) * t;
        d1 = b - a;
    } else {
        // Both inner values of a segment sit on its first key: control points for Bezier, end
        // tangents for Hermite. The next key adds only its position.
        const LevelPathKey& key0 = LevelPathKeys(curve)[k];
        if (curve->mode & kSplineModeBezier)
            Bezier(a, V(key0.a), V(key0.b), b, t, p, d1, d2);
        else
            Hermite(a, b, V(key0.a), V(key0.b), t, p, d1, d2);
    }
    // The ends of a segment are its keys exactly.
    if (t == 0.0f) p = a;
    // Rounding in a + (b - a) or in the cubic weights could miss b slightly, which would show as a
    // jump where the next segment starts at b.
    if (t == 1.0f) p = b;
    p.w = d1.w = d2.w = 0.0f;
    Put(position, p);
    // The derivatives so far are by t; the chain rule makes them derivatives by time. With an
    // inverse length of 0.1, a d1 of 50 becomes 5 per time unit, and the second derivative takes
    // the factor twice.
    Put(tangent, d1 * inverseK);
    Put(second, d2 * (inverseK * inverseK));
    return true;
}

// Scans from the first key on each call, so time may move either way. With keys at 0, 10 and 20
// and length 20, x = 10 gives key 1 and x = 25 is clamped to 20 on key 2. Of keys with equal times
// the last is chosen, and a NaN x becomes 0.
void PathCurve::SetCursor(const LevelSplineCurve* curve, LevelSplineTime& cursor, float x) {
    const float length = Length(curve);
    if (!(x > 0.0f)) x = 0.0f;
    if (x > length) x = length;
    cursor.time = x;
    cursor.key = 0;
    if (curve == nullptr || curve->keyCount == 0) return;
    const uint32_t last = curve->keyCount - 1u;
    uint32_t k = 0;
    while (k < last && !(KeyTime(curve, k + 1) > x)) ++k;
    cursor.key = k;
}

// Landing exactly on an end counts as reaching it, but a dt of 0 does not. With length 100, time
// 98 and dt 5, a wrapping curve goes to 3 and a clamping one to 100; from time 2, dt -5 wraps to
// 97.
bool PathCurve::AdvanceCursor(const LevelSplineCurve* curve, LevelSplineTime& cursor, float dt) {
    if (curve == nullptr) return false;
    const float length = Length(curve);
    float t = cursor.time + dt;
    bool ended = false;
    if (dt > 0.0f && !(t < length)) {
        ended = true;
        t = Wraps(curve) && length > 0.0f ? t - length : length;
    } else if (dt < 0.0f && !(t > 0.0f)) {
        ended = true;
        t = Wraps(curve) && length > 0.0f ? t + length : 0.0f;
    }
    if (!std::isfinite(t)) t = 0.0f;
    SetCursor(curve, cursor, t);
    return ended;
}

// ---- The player -------------------------------------------------------------

namespace {

int32_t PrincipalTrack(const PathPlayer& player) {
    for (int32_t i = 0; i < 3; ++i)
        if (player.Track(i) != nullptr) return i;
    return -1;
}

}  // namespace

bool PathPlayer::AtStart() const {
    const int32_t i = PrincipalTrack(*this);
    return i >= 0 && data->times[i].time == 0.0f;
}

bool PathPlayer::AtEnd() const {
    const int32_t i = PrincipalTrack(*this);
    // Exact comparison works because SetCursor clamps to this same Length value. A wrapped cursor
    // has already left the end, so looping tracks must rely on the result of Advance.
    return i >= 0 && data->times[i].time == PathCurve::Length(Track(i));
}

bool PathPlayer::Advance(float dt) {
    if (data == nullptr) return false;
    bool ended = false;
    for (int32_t i = 0; i < 3; ++i) {
        // Tracks after the one that ended keep their cursors for this call, so the three times can
        // differ until SetTime, Evaluate or Project lines them up.
        if (Track(i) == nullptr || ended) continue;
        ended = PathCurve::AdvanceCursor(Track(i), data->times[i], dt);
    }
    return ended;
}

void PathPlayer::SetTime(float x) {
    if (data == nullptr) return;
    // Each track clamps x to its own length: x = 80 on lengths 100 and 60 leaves cursors at 80 and
    // 60.
    for (int32_t i = 0; i < 3; ++i)
        if (const LevelSplineCurve* c = Track(i)) PathCurve::SetCursor(c, data->times[i], x);
}

float PathPlayer::Time() const {
    const int32_t i = PrincipalTrack(*this);
    return i >= 0 ? data->times[i].time : 0.0f;
}

Vector3 PathPlayer::Position() const {
    Vector3 p;
    if (const LevelSplineCurve* c = Track(kSplineTranslation)) {
        const LevelSplineTime& at = data->times[kSplineTranslation];
        PathCurve::Sample(c, at.key, at.time, &p, nullptr);
    }
    return p;
}

Vector3 PathPlayer::Tangent() const {
    Vector3 d;
    if (const LevelSplineCurve* c = Track(kSplineTranslation)) {
        const LevelSplineTime& at = data->times[kSplineTranslation];
        PathCurve::Sample(c, at.key, at.time, nullptr, &d);
    }
    return d;
}

qel::Quat PathPlayer::Rotation() const {
    qel::Quat q = qel::kQuatIdentity;
    if (const LevelSplineCurve* c = Track(kSplineRotation)) SplineRotationCurve::EvaluateAt(c, q, data->times[kSplineRotation]);
    return q;
}

Vector3& PathPlayer::Evaluate(Vector3& out, const Vector3* point) {
    if (point != nullptr && HasPosition()) Project(*point);
    out = Position();
    // The position cursor leads. Without a position track the other cursors stay where they are
    // and the result is the zero vector.
    if (data != nullptr && HasPosition()) {
        const float t = data->times[kSplineTranslation].time;
        for (int32_t i = 1; i < 3; ++i)
            if (const LevelSplineCurve* c = Track(i)) PathCurve::SetCursor(c, data->times[i], t);
    }
    return out;
}

// Minimises half the squared distance f(x) between the path and the point. With r the offset from
// the point to the path, f' is r·d1 and f'' is d1·d1 + r·d2, so each step moves by -f'/f''. On a
// straight path of speed 1 with the point 25 ahead, the moves are 10, 10 and 5, as each is capped.
Vector3 PathPlayer::Project(const Vector3& point) {
    const LevelSplineCurve* curve = Track(kSplineTranslation);
    if (curve == nullptr) return Vector3();
    LevelSplineTime& cursor = data->times[kSplineTranslation];
    const float length = PathCurve::Length(curve);
    const Vector3 q(point.x, point.y, point.z);
    float x = cursor.time;
    bool settled = false;
    for (int32_t step = 0; step < kPathProjectSteps; ++step) {
        Vector3 p, d1, d2;
        PathCurve::SetCursor(curve, cursor, x);
        PathCurve::Sample(curve, cursor.key, cursor.time, &p, &d1, &d2);
        const Vector3 r = p - q;
        const float distance = std::sqrt(qel::Vector3LengthSquared(r));
        const float along = qel::Vector3Dot(r, d1);
        // Settled when closer than 1 unit, or when the offset is nearly square to the path: the
        // cosine between them is below 0.001. A zero tangent never passes the second test.
        if (distance < kPathProjectNear ||
            std::fabs(along) < distance * std::sqrt(qel::Vector3LengthSquared(d1)) * kPathProjectAngle) {
            settled = true;
            break;
        }
        const float denominator = qel::Vector3LengthSquared(d1) + qel::Vector3Dot(r, d2);
        // A flat spot of the distance: Newton cannot go on from here.
        if (denominator == 0.0f || !std::isfinite(denominator)) break;
        const float move = std::clamp(-along / denominator, -kPathProjectMaxStep, kPathProjectMaxStep);
        if (!std::isfinite(move)) break;
        const float next = x + move;
        x = std::clamp(next, 0.0f, length);
        // The step was cut off at an end of the path, and that end is taken as the answer.
        if (x != next) {
            settled = true;
            break;
        }
    }
    PathCurve::SetCursor(curve, cursor, x);
    // Times beyond the far limit are searched again even when Newton settled, and the sampled
    // result then replaces its own.
    if (!settled || cursor.time > kPathProjectFarTime) {
        std::vector<CurveSegment> segments(curve->keyCount);
        for (uint32_t k = 0; k < curve->keyCount; ++k) {
            segments[k].start = PathCurve::KeyTime(curve, k);
            // The last key gets a segment of zero length, which yields one sample, so the path's
            // end is a candidate too.
            segments[k].end = k + 1 < curve->keyCount ? PathCurve::KeyTime(curve, k + 1) : segments[k].start;
            segments[k].control = KeyPosition(curve, k);
        }
        Curve search{segments.data(), static_cast<int32_t>(segments.size()), &EvaluateForSearch, curve};
        Vector3 found;
        // Starts at the current time, which stays the answer if the search finds nothing.
        CurveLocation location{cursor.time, 0};
        Curve::FindClosestPoint(&search, found, location, q);
        PathCurve::SetCursor(curve, cursor, location.parameter);
    }
    for (int32_t i = 1; i < 3; ++i)
        if (const LevelSplineCurve* c = Track(i)) PathCurve::SetCursor(c, data->times[i], cursor.time);
    return Position();
}

void PathPlayer::SetEndMode(uint8_t mode) {
    // Bits 3 to 7 of the mode byte are kept: 0x29 with mode 2 becomes 0x2A. The mode belongs to
    // the curve, not the cursor, so it changes for whoever plays the same curve.
    for (int32_t i : {kSplineTranslation, kSplineRotation})
        if (LevelSplineCurve* c = data != nullptr ? data->curves[i].Get() : nullptr)
            c->mode = static_cast<uint8_t>((c->mode & ~7u) | (mode & 7u));
}
