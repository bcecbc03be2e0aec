/*
 * Turns stick samples into curved axes, a magnitude, headings and a direction code. SetStick
 * stores a sample in its camera's slot and feeds the change trackers, then runs ApplyCurves and
 * PlayerSC_FacingUpdate on the filters chained under the same camera index. Two headings result:
 * UpdateHeading adds the stick's angle to the reference yaw given by SetHeadingReference, while
 * PlayerSC_FacingUpdate builds a forward and a right axis by mode and combines them with the
 * stick. The frame rows, tuning and reference yaw should therefore be current before a sample
 * arrives, since the update runs at once.
 */
#include "game/player/move_stick_filter.h"

#include <cmath>

#include "camera/camera_view.h"
#include "core/math/matrix.h"
#include "core/math/scalar.h"
#include "core/tracker/game_tracker.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_data.h"
#include "instance/record/instance.h"

namespace {

// The instance's first flag word with this bit (its set-up undoing itself)
// takes no heading from the stick.
constexpr uint32_t kOwnerNoStickHeading = 0x4000;
constexpr float kDegreesToRadians = 0.0174533f;
constexpr float kHalfPi = static_cast<float>(qel::kHalfPi);
constexpr float kPi = static_cast<float>(qel::kPi);

// The rows are the images of the local axes, so (0, 1, 0) turns into rows[1]. No translation is
// added, which makes this fit for directions only.
qel::Vector3 Turn(const qel::Vector3& v, const qel::Vector3 rows[3]) {
    return qel::Vector3(v.x * rows[0].x + v.y * rows[1].x + v.z * rows[2].x,
                        v.x * rows[0].y + v.y * rows[1].y + v.z * rows[2].y,
                        v.x * rows[0].z + v.y * rows[1].z + v.z * rows[2].z);
}

// The stick's angle from straight up, in [0, 2pi), growing to the left as a
// yaw does. A stick pushed up reads y = -1 (the input layer's convention), so
// up is 0 and the wanted heading of a stick pushed up is the reference
// itself; the angle agrees with the world heading the camera axes give.
float StickAngle(float x, float y) { return qel::AngleWrapTwoPi(-kHalfPi - std::atan2(y, x)); }

// An exact comparison, meant for vectors that stayed zero through normalising, where a default
// axis has to take over.
bool IsZero(const qel::Vector3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

float Facing(const MoveStickFilter* filter) { return filter->owner != nullptr ? filter->owner->rotation.z : 0.0f; }

// The camera-relative axes: the tuning's (or the aim pair's) local vectors
// turned by the frame rows give B and P; the camera's third row seen in that
// plane gives the angle Q. A camera with nothing of its third row in the
// plane (the default camera looks straight along the vertical) is taken as
// looking along the owner's facing, the camera behind the player.
void CameraAxes(MoveStickFilter* filter) {
    const qel::Vector3& u = filter->aimPairSet ? filter->aimPair[0] : filter->tuning.up;
    const qel::Vector3& v = filter->aimPairSet ? filter->aimPair[1] : filter->tuning.side;
    qel::Vector3 b = Turn(u, filter->frameRows);
    qel::Vector3 p = Turn(v, filter->frameRows);
    qel::Vector3Normalize(b);
    if (IsZero(b)) b = qel::Vector3(0.0f, 0.0f, 1.0f);
    // Takes out of P its part along B so that the two are perpendicular; B must already be unit
    // length for this. With B = (0, 0, 1) and P = (1, 0, 1) the part is 1 and P becomes (1, 0, 0).
    const float along = qel::Vector3Dot(b, p);
    p = qel::Vector3(p.x - along * b.x, p.y - along * b.y, p.z - along * b.z);
    qel::Vector3Normalize(p);
    if (IsZero(p)) p = qel::Vector3(1.0f, 0.0f, 0.0f);
    const qel::Matrix4 camera = CAMERA_GetPlayerCameraTransform(nullptr);
    const qel::Vector3 c(camera.m[2][0], camera.m[2][1], camera.m[2][2]);
    const float cb = qel::Vector3Dot(c, b);
    const float cp = qel::Vector3Dot(c, p);
    // In the fallback an owner facing 0 gives Q = -pi/2, forward (0, 1, 0) and right (-1, 0, 0). A
    // stick pushed up reads y = -1 and so moves along (0, -1), which is heading 0, the owner's
    // own.
    const float q = std::fabs(cb) < 1e-6f && std::fabs(cp) < 1e-6f ? Facing(filter) - kHalfPi : std::atan2(cb, cp);
    filter->forward = qel::Vector3(-std::cos(q), -std::sin(q), 0.0f);
    filter->right = qel::Vector3(std::sin(q), -std::cos(q), 0.0f);
}

}  // namespace

// The samples cover inputs from 0 to 1 and are mirrored for negative ones, with straight lines
// between them. With samples 0, 0.2 and 1, an input of -0.75 lands at 1.5, halfway between the
// last two, and gives -0.6. NaN counts as 0, and larger inputs are cut to 1.
float ResponseCurve::Evaluate(float v) const {
    if (std::isnan(v)) v = 0.0f;
    const float sign = v >= 0.0f ? 1.0f : -1.0f;
    const float m = std::fmin(std::fabs(v), 1.0f);
    const int32_t n = count < 0 ? 0 : (count > kMaxSamples ? kMaxSamples : count);
    // A curve without samples passes the clamped input through.
    if (n == 0) return m * sign;
    const float p = m * static_cast<float>(n - 1);
    const int32_t i = static_cast<int32_t>(p);
    const float f = p - static_cast<float>(i);
    // A full tilt lands exactly on the last sample, and returning here keeps the line below from
    // reading one past it.
    if (f == 0.0f || i >= n - 1) return sign * samples[i < n ? i : n - 1];
    return sign * (samples[i] + f * (samples[i + 1] - samples[i]));
}

namespace {
// The head of a list threaded through the filters themselves. It owns none of them, so a linked
// filter has to be unlinked before its memory goes away.
MoveStickFilter* s_chain = nullptr;

float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }
float Curve(const ResponseCurve* curve, float v) {
    return curve != nullptr ? curve->Evaluate(v) : std::fmax(-1.0f, std::fmin(v, 1.0f));
}

// Runs `step` on every chained filter of `self`'s camera index (on `self`
// alone when it is not chained).
template <typename Step>
void ForChain(MoveStickFilter* self, Step step) {
    // The next pointer is read after the step has run, so a step must not link or unlink the
    // filter it is given.
    if (!self->chain.linked) {
        step(self);
        return;
    }
    for (MoveStickFilter* f = s_chain; f != nullptr; f = f->chain.next)
        if (f->cameraIndex == self->cameraIndex) step(f);
}

// An index out of range shares slot 0. ForChain compares the raw indices instead, so two such
// filters run together only when their indices are equal.
int32_t Slot(int32_t cameraIndex) {
    return cameraIndex >= 0 && cameraIndex < kMoveStickCameraSlots ? cameraIndex : 0;
}
}  // namespace

void MoveStickFilter::Link() {
    // Linking the head a second time would make it its own successor, and every walk of the chain
    // would run forever.
    if (chain.linked) return;
    chain.next = s_chain;
    s_chain = this;
    chain.linked = true;
}

void MoveStickFilter::Unlink() {
    if (!chain.linked) return;
    // Walking the addresses of the links lets the head and a later filter be removed the same way.
    for (MoveStickFilter** at = &s_chain; *at != nullptr; at = &(*at)->chain.next) {
        if (*at != this) continue;
        *at = chain.next;
        break;
    }
    chain.next = nullptr;
    chain.linked = false;
}

void MoveStickFilter::SetHeadingReference(float yaw, bool update) {
    const int32_t c = Slot(cameraIndex);
    // Slot entry 0 is the current yaw and entry 1 the one before it. The new yaw has to be stored
    // before the chain runs, because UpdateHeading reads entry 0.
    headingSlots[c][1] = headingSlots[c][0];
    headingSlots[c][0] = qel::AngleWrapTwoPi(Finite(yaw));
    // Only camera slot 0 keeps this error, and it is measured against the wanted heading from
    // before the update below.
    if (c == 0) headingError = qel::AngleDifference(headingSlots[c][0], wantedHeading);
    if (update) ForChain(this, [](MoveStickFilter* f) { f->UpdateHeading(); });
}

void MoveStickFilter::SetStick(float stickX, float stickY) {
    stickX = Finite(stickX);
    stickY = Finite(stickY);
    const int32_t c = Slot(cameraIndex);
    // The old sample moves to the second place before it is overwritten; ApplyCurves takes the
    // size of the change from the pair.
    samples[c][1][0] = samples[c][0][0];
    samples[c][1][1] = samples[c][0][1];
    samples[c][0][0] = stickX;
    samples[c][0][1] = stickY;
    TrackChange(0, stickX);
    TrackChange(1, stickY);
    // The third tracker follows the raw tilt, capped at 1, so a corner reading of (1, 1) counts as
    // 1 and not 1.41.
    TrackChange(2, std::sqrt(std::fmax(0.0f, std::fmin(stickX * stickX + stickY * stickY, 1.0f))));
    ForChain(this, [](MoveStickFilter* f) {
        // The curves go first because the facing update reads the x, y and magnitude they produce.
        f->ApplyCurves();
        PlayerSC_FacingUpdate(f, false);
    });
}

void MoveStickFilter::ApplyCurves() {
    const int32_t c = Slot(cameraIndex);
    x = Curve(curves[0], samples[c][0][0]);
    y = Curve(curves[1], samples[c][0][1]);
    // The previous sample goes through the present curves too, so exchanging a curve does not by
    // itself show up as stick movement.
    const float px = Curve(curves[0], samples[c][1][0]);
    const float py = Curve(curves[1], samples[c][1][1]);
    deltaMagnitude = std::sqrt((x - px) * (x - px) + (y - py) * (y - py));
    magnitude = std::fmin(std::sqrt(x * x + y * y), 1.0f);
    if (magnitude != 0.0f) stickActive = true;
    // A weaker tilt leaves the last direction alone, so a stick springing back to the centre does
    // not overwrite it with noise.
    if (magnitude > kMoveStickSignificant) {
        lastDirection[0] = x;
        lastDirection[1] = y;
    }
    UpdateHeading();
}

void MoveStickFilter::TrackChange(int32_t channel, float v) {
    if (channel < 0 || channel >= 3) return;
    StickChangeTracker& t = trackers[channel];
    v = Finite(v);
    float change = v - t.value;
    // A step under the threshold counts as no movement: it restarts the held time, but the new
    // value is still stored, so a slow drift never adds up to a change.
    if (std::fabs(change) < kStickChangeThreshold) change = 0.0f;
    const bool sameSign = change != 0.0f && t.change != 0.0f && (change > 0.0f) == (t.change > 0.0f);
    t.heldTime = sameSign ? t.heldTime + gGT.frameTime : 0.0f;
    // Where a rising change turns the value was a high peak, where a falling
    // one turns a low one; the smoothed peaks follow slowly upward and
    // faster downward.
    auto follow = [](float smoothed, float peak) {
        // From 0.5, a peak of 1 moves the smoothed value to 0.505, while a peak of 0 moves it to
        // 0.45.
        return peak > smoothed ? smoothed * 0.99f + peak * 0.01f : smoothed * 0.9f + peak * 0.1f;
    };
    // A turn shows as a change of sign. For the values 0.2, 0.8 and 0.5 the change goes from +0.6
    // to -0.3, so 0.8, the value held before this sample, becomes the high peak even if an older
    // peak was higher.
    if (change < 0.0f && t.change > 0.0f) {
        t.peakHigh = t.value;
        t.smoothHigh = follow(t.smoothHigh, t.peakHigh);
    } else if (change > 0.0f && t.change < 0.0f) {
        t.peakLow = t.value;
        t.smoothLow = follow(t.smoothLow, t.peakLow);
    }
    if (v > t.peakHigh) t.peakHigh = v;
    if (v < t.peakLow) t.peakLow = v;
    t.value = v;
    // Still samples do not erase the last real change, so a turn is recognised even when the stick
    // paused at the peak. The held time does not survive such a pause.
    if (change != 0.0f) t.change = change;
}

void MoveStickFilter::SetFrame(const qel::Vector3& r0, const qel::Vector3& r1, const qel::Vector3& r2,
                               const qel::Vector3& r3) {
    // The first three rows serve as the axes of the frame. The fourth is used only as an offset,
    // added to the camera point where the forward axis is measured.
    frameRows[0] = r0;
    frameRows[1] = r1;
    frameRows[2] = r2;
    frameRows[3] = r3;
}

// Copies the record, so only the copy's axes are normalised and later edits to the record are not
// seen here. The result tells whether the mode differs from the one in force, which is why it is
// worked out before the mode is overwritten. Null goes back to the default tuning.
bool MoveStickFilter::SelectTuning(const MoveStickTuning* record) {
    bool changed;
    if (record != nullptr) {
        changed = mode != record->mode;
        tuning = *record;
        qel::Vector3Normalize(tuning.up);
        qel::Vector3Normalize(tuning.side);
    } else {
        changed = mode != kMoveStickModeCamera;
        tuning = MoveStickTuning{};
    }
    mode = tuning.mode;
    // The tuning's values hold the release limits of a locked heading, so the heading is worked
    // out again under the new ones.
    UpdateHeading();
    return changed;
}

// The stored axes of the own-axes run are the bound tuning's two vectors.
void MoveStickFilter::ComputeAimFrame() {
    // The pair is filled on each call, but MovementControllerUpdate uses it only while aimPairSet
    // is on; otherwise it takes the frame rows.
    aimPair[0] = tuning.up;
    aimPair[1] = tuning.side;
    MovementControllerUpdate(this);
}

namespace {
qel::Vector3 Translation(const qel::Matrix4& m) { return qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2]); }
float Dot3(const qel::Vector3& a, const qel::Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float SignOf(float v) { return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f; }
// The source vector's components along the frame axes (the second negated)
// against the camera direction.
float Toward(const qel::Vector3& v, const qel::Vector3 axes[3], const qel::Vector3& f) {
    return Dot3(qel::Vector3(Dot3(axes[0], v), -Dot3(axes[1], v), Dot3(axes[2], v)), f);
}
qel::Vector3 Normalised(qel::Vector3 v) {
    v.w = 0.0f;
    qel::Vector3SafeNormalize(v);
    return v;
}
// One screen axis: the segment from `from` along `source` in the frame,
// clipped and taken into the viewer's space, made level.
qel::Vector3 ScreenAxis(const MoveStickFilter* filter, const Player* player, const qel::Vector3& from,
                        const qel::Vector3& source, const qel::Vector3 axes[3]) {
    // Both ends are clipped before either is projected, since clipping may move one of them and
    // the axis has to come from the segment that is left. Dropping z makes the axis level.
    qel::Vector3 p = from;
    qel::Vector3 q = p + axes[0] * source.x + axes[1] * source.y + axes[2] * source.z;
    PlayerSC_ClipToCameraPlane(p, q, player);
    qel::Vector3 vp, vq;
    PlayerSC_ProjectToViewer(vp, filter, p);
    PlayerSC_ProjectToViewer(vq, filter, q);
    return Normalised(qel::Vector3(vq.x - vp.x, vq.y - vp.y, 0.0f));
}
}  // namespace

// Finds how the frame's first two axes, or the aim pair, appear to the owner's viewer and stores
// them as right and forward. While locked, the source vectors are first tilted by the camera's
// direction.
void MovementControllerUpdate(MoveStickFilter* c) {
    if (c == nullptr) return;
    const qel::Matrix4 camera = CAMERA_GetInstanceCameraTransform(c->owner);
    const Player* player = c->owner != nullptr ? INSTANCE_GetPlayer(c->owner) : nullptr;
    const qel::Vector3 cameraPoint = Translation(camera);
    qel::Vector3 far, nearer;
    // Two points on the camera's own z axis; their difference cancels the camera's position and
    // leaves the direction of that axis.
    qel::Matrix4TransformPointCopy(far, camera, qel::Vector3(0.0f, 0.0f, 700.0f));
    qel::Matrix4TransformPointCopy(nearer, camera, qel::Vector3(0.0f, 0.0f, 600.0f));
    const qel::Vector3 f = Normalised(far - nearer);
    c->locked = c->lockRequest != 0 && f.z > 0.0f;
    const qel::Vector3 axes[3] = {c->frameRows[0], c->frameRows[1], c->frameRows[2]};
    qel::Vector3 a = c->aimPairSet ? c->aimPair[0] : c->frameRows[0];
    qel::Vector3 b = c->aimPairSet ? c->aimPair[1] : c->frameRows[1];
    a.w = b.w = 0.0f;
    if (c->locked) {
        if (c->aimPairSet) {
            // Only the second vector is bent with an aim pair. In an unrotated frame, b = (1, 0,
            // 0) against a camera direction of (0.6, 0, 0.8) gives d = 0.6, so b becomes (0.4, 0,
            // 0.8) and, normalised, about (0.45, 0, 0.89).
            const float d = Toward(b, axes, f);
            if (d != 0.0f) b.x *= 1.0f - std::fabs(d);
            if (b.z == 0.0f) b.z = SignOf(d) * f.z;
            b = Normalised(b);
        } else {
            // Here both vectors are bent, and one that already has a z keeps it. In an unrotated
            // frame, b = (0, 1, 0) against (0, 0.6, 0.8) gives db = -0.6 and a z of -0.96, about
            // (0, 0.72, -0.69) once normalised.
            const float db = Toward(b, axes, f), da = Toward(a, axes, f);
            if (db != 0.0f) {
                b.x *= 1.0f - std::sqrt(std::fabs(db)) * f.z;
                if (b.z == 0.0f) b.z = 2.0f * db * f.z;
            }
            b = Normalised(b);
            a.y *= 1.0f - f.z;
            if (a.z == 0.0f) a.z = -2.0f * da * f.z;
            a = Normalised(a);
        }
    }
    // Each axis has its own flag, so one can be measured from the stored camera point while the
    // other follows the live camera.
    const qel::Vector3 sideFrom = (c->storedCameraFlags[0] != 0 ? c->storedCameraPoint : cameraPoint) + c->frameRows[2];
    const qel::Vector3 forwardFrom =
        (c->storedCameraFlags[1] != 0 ? c->storedCameraPoint : cameraPoint) + c->frameRows[3];
    c->right = ScreenAxis(c, player, sideFrom, a, axes);
    c->forward = ScreenAxis(c, player, forwardFrom, b, axes);
}

void MoveStickFilter::UpdateHeading() {
    // A centred stick changes nothing: the last headings stay, and so does a lock.
    if (magnitude == 0.0f) return;
    const int32_t c = Slot(cameraIndex);
    // Up is 0 and left is a quarter turn, so with a reference of 1.0 a stick held left asks for
    // heading 2.57.
    const float a = StickAngle(x, y);
    const float reference = headingSlots[c][0];
    const float follow = qel::AngleWrapTwoPi(reference + a);
    if ((modeWord & kMoveStickHeadingLocked) != 0) {
        // A bound record's values win over the filter's own copy of the tuning.
        const float* values = tuningRecord != nullptr ? tuningRecord->values : tuning.values;
        const float releaseAngle = values[kMoveStickTuningReleaseAngle];
        const float releaseMagnitude = values[kMoveStickTuningReleaseMagnitude];
        // Either turning the stick far enough from where it was at the lock or pushing it hard
        // enough ends the lock, and the heading follows the stick in the same call.
        if (std::fabs(qel::AngleDifference(lockedStickAngle, a)) > releaseAngle || magnitude > releaseMagnitude) {
            modeWord &= ~kMoveStickHeadingLocked;
            lockOffset = qel::AngleDifference(follow, lockedHeading);
            released = true;
            wantedHeading = follow;
        } else {
            wantedHeading = lockedHeading;
        }
    } else {
        wantedHeading = follow;
    }
    // The output heading ignores tilts too small to matter, while the wanted heading follows any
    // tilt above 0.
    if (magnitude > kMoveStickSignificant) headingOutput = wantedHeading;
    cameraRelativeHeading = a;
    instanceFrameHeading = qel::AngleDifference(reference, wantedHeading);
}

// Freezes the heading as last worked out and remembers the stick's angle, against which
// UpdateHeading measures the release.
void MoveStickFilter::Hold() {
    modeWord |= kMoveStickHeadingLocked;
    lockedHeading = wantedHeading;
    lockedStickAngle = StickAngle(x, y);
    released = false;
}

// All three are wrapped about zero. The first is worked out from the present stick; the other two
// rest on the world heading and are as old as the last recompute in PlayerSC_FacingUpdate.
float MoveStickFilter::AngleA() const { return qel::AngleWrapPi(StickAngle(x, y)); }
float MoveStickFilter::AngleB() const { return qel::AngleWrapPi(stickWorldHeading - Facing(this)); }
float MoveStickFilter::AngleC() const { return qel::AngleWrapPi(stickWorldHeading); }

void PlayerSC_FacingReset(MoveStickFilter* filter) {
    if (filter == nullptr) return;
    filter->flags &= ~kMoveStickFlagOwnStick;
    // Makes the next facing update recompute even if the stick has not turned.
    filter->pendingReset = true;
    filter->stickActive = false;
}

// Recomputes the axes, the direction code and the world heading only when the stick has turned
// past a threshold, a reset is pending or a recompute is forced; otherwise the earlier results
// stand. In the framed mode it leaves everything as it is.
void PlayerSC_FacingUpdate(MoveStickFilter* filter, bool force) {
    if (filter == nullptr || filter->mode == kMoveStickModeFramed) return;
    if (filter->owner != nullptr && (filter->owner->flags & kOwnerNoStickHeading) != 0) return;
    float x = filter->x, y = filter->y;
    const float m = filter->magnitude;
    if (filter->pendingReset) {
        force = true;
        filter->pendingReset = false;
    }
    if (filter->deadZone > m) {
        PlayerSC_FacingReset(filter);
        // The reset's pending byte is used up by the recompute it forces.
        filter->pendingReset = false;
        force = true;
    } else {
        x /= m;
        y /= m;
        // Leaving the dead zone: its codes were cleared, so they are found
        // again even when the heading is the one the rest left behind (a
        // stick straight right has the rest's heading and would otherwise
        // keep code 0).
        if (filter->stickCode == 0) force = true;
    }
    // This angle runs differently from the one UpdateHeading uses: down is 0, right pi/2 and up
    // pi. It serves to notice turning and as the base of the relative heading.
    const float s = qel::AngleWrapTwoPi(kHalfPi - std::atan2(y, x));
    const float d = std::fabs(qel::AngleDifference(filter->lastStickHeading, s));
    const int32_t t = filter->thresholdIndex >= 0 && filter->thresholdIndex < 4 ? filter->thresholdIndex : 0;
    if (d > filter->thresholds[t] || filter->owner == nullptr || force) {
        filter->lastStickHeading = s;
        if (filter->mode == kMoveStickModeAim) {
            // The first try uses the frame rows. If the two axes come out nearly in line on screen
            // they cannot tell directions apart, and a second try uses the tuning's vectors.
            filter->aimPairSet = false;
            filter->ComputeAimFrame();
            // Opposite axes are as useless as equal ones, hence the absolute value; the cap keeps
            // rounding above 1 from making acos return NaN. A dot of -0.98 is about 11.5 degrees,
            // which a limit of 15 sends to the second try.
            const float between = std::acos(std::fmin(1.0f, std::fabs(qel::Vector3Dot(filter->forward, filter->right))));
            if (filter->aimAngleLimit > 0.0f && between < filter->aimAngleLimit * kDegreesToRadians) {
                filter->aimPairSet = true;
                filter->ComputeAimFrame();
            }
        } else if (filter->mode != kMoveStickModePlain) {
            CameraAxes(filter);
        } else {
            filter->forward = qel::Vector3(0.0f, -1.0f, 0.0f);
            filter->right = qel::Vector3(1.0f, 0.0f, 0.0f);
        }
        // The larger share decides the code, and an even split goes to the side. With the plain
        // axes, a stick at (0, -1) has f = 1 and r = 0 and gives the forward code.
        const float f = x * filter->forward.x + y * filter->forward.y;
        const float r = x * filter->right.x + y * filter->right.y;
        int32_t code;
        if (std::fabs(r) < std::fabs(f))
            code = f >= 0.0f ? kMoveStickCodeForward : kMoveStickCodeBack;
        else
            code = r >= 0.0f ? kMoveStickCodeRight : kMoveStickCodeLeft;
        filter->stickCode = code;
        filter->directionCode = code;
        if (m > 0.0f) {
            // Unlike the shares above, this adds the axes up weighted by the stick to get a world
            // direction. The direction (0, -1) is heading 0 and (1, 0) is pi/2; (0, -1) also
            // stands in when the sum cancels out.
            qel::Vector3 world(x * filter->right.x + y * filter->forward.x, x * filter->right.y + y * filter->forward.y,
                               0.0f);
            qel::Vector3NormalizeXY(world);
            if (IsZero(world)) world = qel::Vector3(0.0f, -1.0f, 0.0f);
            filter->stickWorldHeading = qel::AngleWrapTwoPi(std::atan2(world.y, world.x) - kHalfPi + kPi);
        }
    }
    // Has to come after the recompute, which the dead zone forces and which writes a code even for
    // a resting stick. The 0 left here is also what forces a recompute when the stick next leaves
    // the dead zone.
    if (filter->deadZone > m) {
        filter->stickCode = 0;
        filter->directionCode = 0;
    }
}

float PlayerSC_StickRelativeHeading(MoveStickFilter* filter, const Player* player) {
    if (filter == nullptr) return 0.0f;
    const bool supported = player != nullptr && player->m_support != nullptr;
    // A direction kept from an earlier support would measure the stick
    // against a wall the player no longer holds.
    if (!supported) filter->supportDirectionSet = false;
    // The normal is taken once and kept while there is a support, so the reference does not shift
    // as the normal changes underway.
    if (supported && !filter->supportDirectionSet) {
        filter->supportDirection = qel::Vector3(player->supportNormal.x, player->supportNormal.y, player->supportNormal.z);
        filter->supportDirectionSet = true;
    }
    const qel::Vector3& d = filter->supportDirection;
    // The reference is the level heading into the wall, so a result of 0 means pushing straight at
    // it. A normal with no level part gives no heading, and the reference is then 0.
    const float reference =
        filter->supportDirectionSet && (d.x != 0.0f || d.y != 0.0f) ? qel::Vector3ToYaw(qel::Vector3(-d.x, -d.y, 0.0f)) : 0.0f;
    return qel::AngleWrapPi(GetFacingHeadingWrapped(filter) - reference);
}

float GetFacingHeadingWrapped(const MoveStickFilter* filter) {
    return filter != nullptr ? qel::AngleWrapTwoPi(filter->wantedHeading) : 0.0f;
}

// Records a heading as held, together with its offsets from the stick and from the forward axis,
// so it relies on axes found by an earlier update. The wanted heading is not touched. A heading
// lock other than 0 makes the call do nothing.
void PlayerSC_FacingSetHeading(MoveStickFilter* filter, float heading) {
    if (filter == nullptr || filter->headingLock != 0.0f) return;
    const float held = qel::AngleWrapTwoPi(heading);
    filter->heldHeading[0] = held;
    filter->heldHeading[1] = held;
    filter->relativeHeading = qel::AngleDifference(filter->lastStickHeading, held);
    filter->referenceAngle = qel::AngleDifference(qel::Vector3ToYaw(filter->forward), held);
    filter->headingHistory[0] = held;
    filter->headingHistory[1] = held;
    filter->headingHistory[2] = filter->relativeHeading;
    filter->headingHistory[3] = filter->referenceAngle;
}

namespace {
constexpr float kClipDepth = 16.0f;
constexpr float kClipBeyond = 12.0f;
constexpr float kViewerRatio = 1.0f;
constexpr float kAspectFactor = 1.0f / 1.0f;
}  // namespace

void PlayerSC_ClipToCameraPlane(qel::Vector3& a, qel::Vector3& b, const Player* player) {
    const qel::Matrix4 toWorld = CAMERA_GetPlayerCameraTransform(player);
    qel::Matrix4 view;
    qel::Matrix4InvertRigid(view, toWorld);
    qel::Vector3 va, vb;
    qel::Matrix4TransformPointCopy(va, view, a);
    qel::Matrix4TransformPointCopy(vb, view, b);
    const bool aNear = va.z < kClipDepth, bNear = vb.z < kClipDepth;
    // With both ends on the same side nothing is moved. Past this point one depth is below the
    // limit and the other is not, so the division below cannot be by zero.
    if (aNear == bNear) return;
    qel::Vector3& nearView = aNear ? va : vb;
    const qel::Vector3& farView = aNear ? vb : va;
    // Moves the near end along the segment to a depth of 16 + 12 = 28, a little beyond the limit.
    // With depths of 4 and 104, t is 24 / 100 = 0.24 and the new depth is 4 + 24 = 28.
    const float t = (kClipDepth - nearView.z + kClipBeyond) / (farView.z - nearView.z);
    const qel::Vector3 moved(nearView.x + (farView.x - nearView.x) * t, nearView.y + (farView.y - nearView.y) * t,
                             nearView.z + (farView.z - nearView.z) * t);
    // Goes back to world space, because the caller projects both ends from there.
    qel::Matrix4TransformPointCopy(aNear ? a : b, toWorld, moved);
}

qel::Vector3& PlayerSC_ProjectToViewer(qel::Vector3& out, const MoveStickFilter* filter, const qel::Vector3& point) {
    qel::Matrix4TransformPointCopy(out, CAMERA_GetInstanceCurrentViewMatrix(filter != nullptr ? filter->owner : nullptr),
                                   point);
    // Both factors are 1, so the point keeps its view-space size. A uniform scale would not change
    // ScreenAxis in any case, as it normalises the difference of two such points.
    const float scale = kViewerRatio * kAspectFactor;
    out = qel::Vector3(out.x * scale, out.y * scale, out.z * scale);
    return out;
}
