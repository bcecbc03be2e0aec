/*
 * Computes the point a camera follows from a bone of the target instance, and smooths it over
 * time. Load parses a definition and starts a blend from the working one; Update evaluates the
 * blended point with PointOf and then moves `value` towards it by a timed reframe, by the
 * dead-zone follow, or by the same step the point made. PointOf may hand over to GroupPoint, which
 * averages the players on the camera's view and keeps its result until the valid flag is cleared.
 * Output and RawOutput add the bone-rotated offset last, so that offset bypasses the smoothing.
 */
#include "camera/camera_tracked_point.h"

#include <cmath>
#include <cstring>

#include "anim/anim_component.h"
#include "camera/camera_component_host.h"
#include "camera/camera_manager.h"
#include "camera/camera_paths.h"
#include "camera/camera_view.h"
#include "core/math/matrix.h"
#include "game/player/player_manager.h"
#include "instance/record/instance.h"

using qel::Matrix4;
using qel::Vector3;
using qel::Vector4;

namespace {

Vector4 Flat4(float x, float y, float z) { return Vector4(x, y, z, 0.0f); }
Vector4 Add(const Vector4& a, const Vector4& b) { return Vector4(a.x + b.x, a.y + b.y, a.z + b.z, 0.0f); }
Vector4 Sub(const Vector4& a, const Vector4& b) { return Vector4(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f); }
Vector4 Scale(const Vector4& a, float s) { return Vector4(a.x * s, a.y * s, a.z * s, 0.0f); }
Vector4 Lerp(const Vector4& a, const Vector4& b, float t) { return Add(a, Scale(Sub(b, a), t)); }
float Length(const Vector4& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
Vector4 Transform(const Matrix4& m, const Vector4& p) {
    Vector3 out;
    qel::Matrix4TransformPoint(out, m, Vector3(p.x, p.y, p.z));
    return Flat4(out.x, out.y, out.z);
}
Vector4 Row(const Matrix4& m, int32_t r) { return Flat4(m.m[r][0], m.m[r][1], m.m[r][2]); }
Vector4 Cross(const Vector4& a, const Vector4& b) {
    return Flat4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
// On failure v is left unchanged, so callers must test the result before using it as an axis.
bool Normalise(Vector4& v) {
    const Vector3 w(v.x, v.y, v.z);
    if (!qel::Vector3CanNormalize(w)) return false;
    const float l = Length(v);
    v = Scale(v, 1.0f / l);
    return true;
}
bool Finite(const Vector4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// Each component strictly inside the zero tolerance.
bool IsZero(const Vector4& v) {
    constexpr float e = 0.00006103515625f;
    return v.x > -e && v.x < e && v.y > -e && v.y < e && v.z > -e && v.z < e;
}

// Bone `segment` of the instance's current matrices, or null.
const Matrix4* SegmentMatrix(const Instance* instance, int32_t segment) {
    // The result points into the instance's own matrices. Null covers a missing instance, missing
    // matrices and a segment out of range, so callers need just one test.
    if (instance == nullptr || instance->boneMatrices == nullptr || segment < 0) return nullptr;
    if (segment >= INSTANCE_GetBoneCount(instance)) return nullptr;
    return &instance->boneMatrices[segment];
}

// Animation processor `index` of the instance reports the mirror flag.
bool ProcessorMirrored(const Instance* instance, int32_t index) {
    const AnimComponent* anim = instance != nullptr ? instance->anim : nullptr;
    if (anim == nullptr || anim->processors == nullptr || index < 0 || index >= anim->processorCount) return false;
    return (anim->processors[index].flags & kAnimProcessorUseMarkerB) != 0;
}

// k runs from 0 to 255. From 0 to 200 at k = 128 gives 25600 / 256 = 100. The weights add up to
// 255 but are divided by 256, so a blend of 255 with 255 gives 254; Update copies the target
// definition at the end of a blend, which brings back the exact bytes.
uint8_t BlendByte(uint8_t from, uint8_t to, int32_t k) {
    return static_cast<uint8_t>((static_cast<int32_t>(to) * k + static_cast<int32_t>(from) * (255 - k)) / 256);
}

// The definition of `record`, read inside `span`; false for a record naming
// more than two modifiers.
bool ParseDefinition(const TrackedPointDefinitionRecord* record, const CameraDataSpan& span,
                     const Vector4& commandOffset, TrackedPointDefinition& out) {
    // A missing record is a valid load that yields the cleared definition, not a failure.
    if (record == nullptr) {
        out = TrackedPointDefinition::Cleared();
        return true;
    }
    if (record->modifierCount > static_cast<uint32_t>(kTrackedPointMaxModifiers)) return false;
    TrackedPointDefinition d = TrackedPointDefinition::Cleared();
    d.offset = Flat4(record->offset[0], record->offset[1], record->offset[2]);
    // This offset comes from the caller, not from the record, and so carries over when another
    // definition is loaded.
    d.offsetCopy = commandOffset;
    // Without the flag the dead zone, curve and speed keep their cleared values, whatever the
    // record holds.
    if ((record->flags & kTrackedPointFollowLimits) != 0) {
        d.deadZone = Flat4(record->deadZone[0], record->deadZone[1], record->deadZone[2]);
        std::memcpy(d.followCurve.values, record->followCurve, sizeof(d.followCurve.values));
        d.followSpeed = record->followSpeed;
    }
    d.heightFactor = (record->flags & kTrackedPointHeight) != 0 ? 1.0f : 0.0f;
    d.segment = record->segment;
    // A modifier list that does not lie inside the span is left out, and the rest of the
    // definition still loads.
    if (span.Holds(record->modifiers.Offset(), record->modifierCount, sizeof(TrackedPointModifierRecord), 4)) {
        d.modifierCount = static_cast<int32_t>(record->modifierCount);
        for (int32_t i = 0; i < d.modifierCount; ++i) d.modifiers[i] = record->modifiers.Get()[i];
    }
    out = d;
    return true;
}

// The heading frame of the player's camera at `origin`: its second axis, or
// its third when that one lies flatter, crossed with up.
Matrix4 HeadingFrame(const Player* player, const Vector4& origin) {
    const Matrix4 camera = CAMERA_GetPlayerCameraTransform(player);
    const Vector4 up = Flat4(0.0f, 0.0f, 1.0f);
    // The axis with the smaller vertical part is taken because a nearly vertical one crossed with
    // up would vanish. If the second axis is (0, 0, 1), the third is used.
    const Vector4 a = std::fabs(camera.m[1][2]) < std::fabs(camera.m[2][2]) ? Row(camera, 1) : Row(camera, 2);
    Vector4 x = Cross(a, up);
    // With both axes vertical there is no heading, and the world x axis stands in.
    if (!Normalise(x)) x = Flat4(1.0f, 0.0f, 0.0f);
    const Vector4 y = Cross(up, x);
    Matrix4 frame;
    qel::Matrix4FromAxesAndPosition(frame, Vector3(x.x, x.y, x.z), Vector3(y.x, y.y, y.z), Vector3(0.0f, 0.0f, 1.0f),
                                    Vector3(origin.x, origin.y, origin.z));
    return frame;
}

// What lies outside the dead zone is caught at once; what lies inside
// drifts in at the curve-weighted speed.
Vector4 FollowStep(const Matrix4& frame, const Vector4& q, const TrackedPointDefinition& limits, float dt) {
    // Works on each frame axis by itself. With zone 10, distance 14, a speed step of 6 and a curve
    // value of 1, the excess is 4, the drift is 6 - 4 = 2 and the point moves 6. At distance 5
    // there is no excess and the drift is capped at 5.
    const Vector4 origin = Row(frame, 3);
    const Vector4 d = Sub(q, origin);
    const float zone[3] = {limits.deadZone.x, limits.deadZone.y, limits.deadZone.z};
    Vector4 result = origin;
    for (int32_t k = 0; k < 3; ++k) {
        const Vector4 axis = Row(frame, k);
        const float l = d.x * axis.x + d.y * axis.y + d.z * axis.z;
        const float e = std::fmax(std::fabs(l) - zone[k], 0.0f);
        // A zone of 0 gives infinity or not a number here; the next comparison turns both into 1.
        // The excess is then the whole distance, so the axis follows without lag.
        const float ratio = std::fabs(l) / zone[k];
        const float r = ratio < 1.0f ? ratio : 1.0f;
        const float s = EvaluateByteCurve(limits.followCurve, r) * std::fmax(limits.followSpeed * dt - e, 0.0f);
        // The limit to the distance itself keeps a large step from overshooting the point.
        const float along = CameraSign(l) * std::fmin(e + s, std::fabs(l));
        result = Add(result, Scale(axis, along));
    }
    return result;
}

}  // namespace

TrackedPointDefinition TrackedPointDefinition::Cleared() {
    TrackedPointDefinition d;
    std::memset(d.followCurve.values, 255, sizeof(d.followCurve.values));
    return d;
}

CameraTrackedPoint::CameraTrackedPoint() {
    from = to = working = TrackedPointDefinition::Cleared();
    groupHistory.capacity = kTrackedPointGroupSamples;
    groupHistory.Reset(Vector4());
}

// The first load takes the definition at once and places `value` on its point. Later loads blend
// from `working`, so a load during a blend continues from the mix reached so far. A rejected
// record changes nothing.
bool CameraTrackedPoint::Load(Player* player, const TrackedPointDefinitionRecord* record, const CameraDataSpan& span) {
    TrackedPointDefinition parsed;
    if (!ParseDefinition(record, span, offset, parsed)) return false;
    if (loaded != 0) {
        from = working;
        to = parsed;
        blendElapsed = 0.0f;
    } else {
        from = to = working = parsed;
        groupPointValid = 0;
        value = lastPoint = PointOf(player, to, Vector4(), 0);
        // Elapsed time equal to the blend time is how "no blend running" is stored.
        blendElapsed = blendTime;
        loaded = 1;
    }
    reframing = 0;
    reframeElapsed = reframeTime = reframeStart = 0.0f;
    return true;
}

// Ends blend and reframe at once. With setValue false just `lastPoint` jumps: `value` stays where
// it is, and the next unsettled Update adds movement measured from the new point.
void CameraTrackedPoint::Snap(Player* player, bool setValue) {
    blendElapsed = blendTime;
    working = to;
    groupPointValid = 0;
    lastPoint = PointOf(player, working, Vector4(), 0);
    reframing = 0;
    reframeElapsed = reframeTime = reframeStart = 0.0f;
    if (setValue) value = lastPoint;
}

void CameraTrackedPoint::Update(Player* player, float dt, const Vector4& focus, int32_t focusCount, bool settled) {
    // Cleared once per update, so the two PointOf calls of a blend share one group point and add
    // at most one sample to the history.
    groupPointValid = 0;
    // A reframe shorter than the blend shortens it too: with a blend time of 1 and a reframe of
    // 0.4, the blend is complete at 0.4.
    const float T = reframing != 0 && reframeTime < blendTime ? reframeTime : blendTime;
    const float h = blendElapsed + dt;
    Vector4 point;
    // The strict comparison also keeps a blend time of 0 away from the division.
    if (T > h) {
        const float t = h / T;
        // Segment and modifiers cannot be mixed and are not touched here, so `working` keeps the
        // old ones until the blend ends. RotatedOffset therefore turns with the old bone until
        // then.
        working.offset = Lerp(from.offset, to.offset, t);
        working.offsetCopy = Lerp(from.offsetCopy, to.offsetCopy, t);
        working.deadZone = Lerp(from.deadZone, to.deadZone, t);
        working.followSpeed = from.followSpeed + (to.followSpeed - from.followSpeed) * t;
        working.heightFactor = from.heightFactor + (to.heightFactor - from.heightFactor) * t;
        float kf = t * 255.0f;
        kf = kf < 0.0f ? 0.0f : (kf > 255.0f ? 255.0f : kf);
        const auto k = static_cast<int32_t>(kf);
        for (int32_t i = 0; i < kByteCurveSize; ++i)
            working.followCurve.values[i] = BlendByte(from.followCurve.values[i], to.followCurve.values[i], k);
        // Both definitions are evaluated in full and the resulting points are mixed, since they
        // may hang on different bones or use different modifiers.
        const Vector4 a = PointOf(player, from, focus, focusCount);
        const Vector4 b = PointOf(player, to, focus, focusCount);
        point = Lerp(a, b, t);
        blendElapsed = h;
    } else {
        // Copies the target once, at the end of the blend, including the segment and modifiers
        // that were not mixed.
        if (blendElapsed < blendTime) {
            working = to;
            blendElapsed = blendTime;
        }
        point = PointOf(player, working, focus, focusCount);
    }

    if (reframing != 0) {
        const float r = reframeElapsed + dt;
        // Lands exactly on the point when the time is up. A reframe time of 0 ends here as well
        // and never reaches the division below.
        if (r >= reframeTime) {
            value = point;
            reframing = 0;
        } else {
            const Vector4 gap = Sub(point, value);
            const float d = Length(gap);
            if (d > 1.0f) {
                // The share of the remaining gap grows with time. With reframeStart 0, a gap of 30
                // and a quarter of the time gone, the step is 7.5; halfway through, a gap of 30
                // gives 15. The step is limited to the gap.
                const float wanted = std::fmax((d + reframeStart) * r / reframeTime - reframeStart, 0.0f);
                value = Add(value, Scale(gap, std::fmin(d, wanted) / d));
            }
        }
        reframeElapsed = r;
    } else if (settled) {
        Vector4 ground;
        Player* own = target != nullptr && (target->flags & kInstanceFlagPlayer) != 0 ? INSTANCE_GetPlayer(target)
                                                                                     : nullptr;
        // The support's movement is added to the frame origin, so a player carried by something
        // does not leave `value` behind. A held camera gets no such shift.
        if (own != nullptr && !CAMERA_GetComponentHost().IsCameraHeld(player)) {
            const Vector3 v = own->GetSupportVelocity(nullptr, nullptr);
            ground = Flat4(v.x * dt * 30.0f, v.y * dt * 30.0f, v.z * dt * 30.0f);
        }
        value = FollowStep(HeadingFrame(player, Add(value, ground)), point, working, dt);
    } else {
        // Copies the point's own movement, so whatever distance lies between `value` and the point
        // is kept and not closed.
        value = Add(value, Sub(point, lastPoint));
    }
    // Must come after the branches, because the one above still needs the previous point.
    lastPoint = point;
}

void CameraTrackedPoint::SetOffset(const Vector4& v) {
    const Vector4 d = Sub(offset, v);
    // Changes shorter than 1 unit are ignored, so small jitter in the offset does not keep
    // restarting the blend.
    if (d.x * d.x + d.y * d.y + d.z * d.z < 1.0f) return;
    // A blend that has already advanced restarts from its current mix. One still at zero keeps its
    // `from` and just receives the new target.
    if (std::fabs(blendElapsed) >= 1e-06f) {
        blendElapsed = 0.0f;
        from = working;
    }
    to.offsetCopy = v;
    offset = v;
}

void CameraTrackedPoint::SetBlendTime(float t) {
    // Written as a negated comparison so that not a number is rejected together with negative
    // times.
    if (!(t >= 0.0f) || std::fabs(t - blendTime) < 0.001f) return;
    // Keeps the fraction of a running blend: 0.5 of 1 second becomes 1 of 2 seconds, so the point
    // does not jump.
    if (blendElapsed < blendTime && blendTime > 0.0f) blendElapsed *= t / blendTime;
    blendTime = t;
}

void CameraTrackedPoint::StartReframe(float t) {
    reframing = 1;
    reframeElapsed = 0.0f;
    reframeTime = t;
    reframeStart = 0.0f;
}

// `value` and `lastPoint` must move together. If `lastPoint` stayed behind, the next unsettled
// Update would see the shift as movement of the point and add it a second time.
void CameraTrackedPoint::Shift(const Vector4& delta) {
    value = Add(value, delta);
    lastPoint = Add(lastPoint, delta);
    for (Vector4& sample : groupHistory.samples) sample = Add(sample, delta);
}

// Flattens the bone's first two axes to the ground, so the offset turns with its heading but not
// with its tilt. For rows (0, 1, 0) and (-1, 0, 0) the offset (2, 0, 0) becomes (0, 2, 0). Without
// a bone, or when an axis is vertical, the offset is used unrotated.
Vector4 CameraTrackedPoint::RotatedOffset() const {
    const Vector4 o = working.offsetCopy;
    const Matrix4* m = SegmentMatrix(target, working.segment);
    if (m == nullptr) return Flat4(o.x, o.y, o.z);
    Vector4 a = Flat4(m->m[0][0], m->m[0][1], 0.0f);
    Vector4 b = Flat4(m->m[1][0], m->m[1][1], 0.0f);
    if (!Normalise(a) || !Normalise(b)) return Flat4(o.x, o.y, o.z);
    const Vector4 c = Cross(a, b);
    return Add(Add(Scale(a, o.x), Scale(b, o.y)), Scale(c, o.z));
}

Vector4 CameraTrackedPoint::Output() const { return Add(value, RotatedOffset()); }

Vector4 CameraTrackedPoint::RawOutput() const { return Add(lastPoint, RotatedOffset()); }

// Applies the bone matrix to the definition's offset after the modifiers, in list order, have
// changed either of them. Without the bone the result is the zero vector, with no height added.
Vector4 CameraTrackedPoint::PointOf(Player* player, const TrackedPointDefinition& d, const Vector4& focus,
                                    int32_t focusCount) {
    const Matrix4* segment = SegmentMatrix(target, d.segment);
    if (segment == nullptr) return Vector4();
    // A copy, because the modifiers below may replace it and the instance's matrices must stay as
    // they are.
    Matrix4 m = *segment;
    Vector4 v = Finite(d.offset) ? d.offset : Vector4();
    const int32_t count = d.modifierCount < kTrackedPointMaxModifiers ? d.modifierCount : kTrackedPointMaxModifiers;
    for (int32_t i = 0; i < count; ++i) {
        const TrackedPointModifierRecord& modifier = d.modifiers[i];
        switch (modifier.kind) {
            case 1:
                if (ProcessorMirrored(target, modifier.a)) v.x = -v.x;
                break;
            case 2:
                if (ProcessorMirrored(target, modifier.a)) {
                    if (const Matrix4* other = SegmentMatrix(target, modifier.b)) m = *other;
                }
                break;
            case 3: {
                const Matrix4 camera = CAMERA_GetPlayerCameraTransform(player);
                // Takes over the camera's axes but leaves row 3, so the offset is measured from
                // the bone in camera directions.
                for (int32_t r = 0; r < 3; ++r)
                    for (int32_t c = 0; c < 4; ++c) m.m[r][c] = camera.m[r][c];
                break;
            }
            case 4:
                // Ends the evaluation: later modifiers, the bone matrix and the camera height do
                // not apply. A mirrored x from an earlier modifier is still carried in v.
                return GroupPoint(player, v, focus, focusCount);
            default:
                break;
        }
    }
    Vector4 point = Transform(m, v);
    point.z += d.heightFactor * PLAYER_GetCameraHeight(player);
    return point;
}

Vector4 CameraTrackedPoint::GroupPoint(Player* player, const Vector4& v, const Vector4& focus, int32_t focusCount) {
    // Later calls in the same update get the stored point, whatever v or focus they pass.
    if (groupPointValid != 0) return m_groupPoint;
    groupPointValid = 1;
    CameraComponentHost& host = CAMERA_GetComponentHost();
    CameraComponentView view;
    const bool haveCamera = host.GetCurrentCamera(player, view);
    // During a transition no sample is added, and the average of the earlier samples is used.
    if (!host.IsTransitionActive(player) && haveCamera) {
        constexpr int32_t kMaxPoints = 2 * PlayerManager::kMaxPlayers;
        Vector4 points[kMaxPoints];
        int32_t n = 0;
        for (int32_t i = 0; i < PlayerManager::GetPlayerCount() && n < PlayerManager::kMaxPlayers; ++i) {
            const Player* p = PlayerManager::GetPlayer(i);
            if (p == nullptr) continue;
            Vector4 world;
            // A player's own focus point replaces the bone position and is taken without v. A
            // player with neither a focus nor a usable model is skipped and does not count in n.
            if (!IsZero(p->cameraFocus)) {
                world = Flat4(p->cameraFocus.x, p->cameraFocus.y, p->cameraFocus.z);
            } else if (p->noCameraFocus == 0 && p->m_instance != nullptr) {
                const Matrix4* bone = SegmentMatrix(p->m_instance, p->cameraFocusSegment);
                const Vector4 at = bone != nullptr ? Row(*bone, 3)
                                                   : Flat4(p->m_instance->position.x, p->m_instance->position.y,
                                                           p->m_instance->position.z);
                world = Add(at, v);
            } else {
                continue;
            }
            points[n++] = Transform(view.view, world);
        }
        if (n > 0) {
            Vector4 u;
            for (int32_t i = 0; i < n; ++i) u = Add(u, points[i]);
            u = Scale(u, 1.0f / static_cast<float>(n));
            // The focus weighs as much as all the players together.
            int32_t total = n;
            if (focusCount > 0) {
                const Vector4 f = Transform(view.view, focus);
                // One copy per player gives the focus half of the average; the array has room for
                // twice the player limit.
                for (int32_t i = 0; i < n; ++i) points[total++] = f;
            }
            Vector4 centre;
            if (total == 1) {
                centre = points[0];
            } else {
                for (int32_t i = 0; i < total; ++i) {
                    const Vector4& q = points[i];
                    // An entry on the camera's own plane cannot be carried to
                    // the players' depth: it counts as it is.
                    centre = Add(centre, q.z != 0.0f ? Scale(q, u.z / q.z) : q);
                }
                centre = Scale(centre, 1.0f / static_cast<float>(total));
            }
            centre = Transform(view.camera, centre);
            GameCameraFraming framing;
            // The framing offsets are added in world space before the sample is stored, so the
            // history smooths them as well.
            if (view.mode == kCameraModeGame && host.GetGameCameraFraming(player, framing)) {
                centre.x += framing.sideOffset.x;
                centre.y += framing.sideOffset.y;
                centre = Add(centre, framing.lookAhead);
            }
            groupHistory.Add(centre);
        }
    }
    m_groupPoint = groupHistory.average;
    GameCameraFraming framing;
    // haveCamera comes first because the view is used just when the host has reported a camera.
    if (haveCamera && view.mode == kCameraModeGame && host.GetGameCameraFraming(player, framing) &&
        framing.lookPath != nullptr && framing.lookPath->IsRunning()) {
        // The path is stepped with the averaged point and its own point replaces the result. The
        // valid flag keeps this to one step per update.
        framing.lookPath->Step(m_groupPoint);
        m_groupPoint = framing.lookPath->point;
    }
    return m_groupPoint;
}
