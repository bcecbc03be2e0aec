/*
 * Turns path records held in stream-unit level data into camera movement. Both classes find their
 * record again from unit id and index when they are stepped, search or sample its spline in
 * unit-local space and shift the result into the world. The follower smooths that point, then
 * turns the gap between it and the camera's orbit coordinates into azimuth, inclination and
 * distance steps left in its fields. Start has to come before Step has any effect, and an attach
 * blend moves the camera only once the follower has a point.
 */
#include "camera/camera_paths.h"

#include <cmath>
#include <cstring>

#include "camera/camera_angles.h"
#include "camera/camera_component_host.h"
#include "camera/camera_settings.h"
#include "camera/camera_spline.h"
#include "core/math/scalar.h"
#include "data/stream/stream_unit.h"
#include "data/stream/unit_scene.h"
#include "game/player/player_manager.h"
#include "instance/markup/markup_item.h"

using qel::Matrix4;
using qel::Vector3;
using qel::Vector4;

namespace {

// The place of `record` in the list, or -1 when it is not one of its records.
template <class T>
int32_t IndexIn(const LevelList<T>& list, const T* record) {
    // The index comes from the address alone, so a pointer from another list or into the middle of
    // a record is refused. With 32-byte records, an address 64 bytes past the first gives 2 and
    // one 70 bytes past gives -1.
    if (record == nullptr || list.count == 0 || list.first.IsNull()) return -1;
    const auto* first = reinterpret_cast<const uint8_t*>(list.first.Get());
    const auto* at = reinterpret_cast<const uint8_t*>(record);
    if (at < first) return -1;
    const size_t bytes = static_cast<size_t>(at - first);
    if (bytes % sizeof(T) != 0 || bytes / sizeof(T) >= list.count) return -1;
    return static_cast<int32_t>(bytes / sizeof(T));
}

const StreamUnit* LoadedUnit(int32_t unitId) { return unitId >= 0 ? STREAM_GetStreamUnitWithID(unitId) : nullptr; }

template <class T>
const T* RecordAt(const LevelList<T>& list, int32_t index) {
    // Valid indices run from 0 to count - 1, so the -1 that IndexIn returns for a foreign record
    // gives null here.
    if (index < 0 || static_cast<uint32_t>(index) >= list.count || list.first.IsNull()) return nullptr;
    return &list.first.Get()[index];
}

Vector4 UnitOffset(const StreamUnit* unit) {
    float o[3];
    STREAM_GetUnitOffset(unit, o);
    return Vector4(o[0], o[1], o[2], 0.0f);
}

// These helpers work on x, y and z and leave w at 0, for positions as well as directions.
Vector4 Add(const Vector4& a, const Vector4& b) { return Vector4(a.x + b.x, a.y + b.y, a.z + b.z, 0.0f); }
Vector4 Sub(const Vector4& a, const Vector4& b) { return Vector4(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f); }
Vector4 Scale(const Vector4& a, float s) { return Vector4(a.x * s, a.y * s, a.z * s, 0.0f); }
Vector4 Of(const Vector3& v) { return Vector4(v.x, v.y, v.z, 0.0f); }
Vector3 Of3(const Vector4& v) { return Vector3(v.x, v.y, v.z); }

float Magnitude(const Vector4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// A step of at most `limit` along the error, signed like it.
float Limited(float error, float limit) { return CameraSign(error) * std::fmin(std::fabs(error), limit); }

CameraSpline SplineOf(const CameraPositionPath& record) { return CameraSpline{record.keys.Get(), record.keyCount}; }
CameraSpline SplineOf(const CameraLookPathRecord& record) { return CameraSpline{record.keys.Get(), record.keyCount}; }

// The point of the nearest spline place to q (unit-local keys), moved along
// the spline's direction there by `offset`.
bool NearestOnPath(const CameraSpline& spline, const Vector4& q, const Vector4& origin, float offset,
                   CameraSplineSearch search, Vector4& out) {
    CameraSplineNearest nearest;
    // The keys are unit-local, so q loses the unit's offset before the search and the result
    // regains it afterwards. When the search finds nothing, out keeps its former value.
    if (!CameraSpline_Nearest(spline, Of3(Sub(q, origin)), search, nearest)) return false;
    out = Add(Add(Of(nearest.point), Scale(Of(nearest.direction), offset)), origin);
    return true;
}

float PathOffset(const CameraPositionPath& record) {
    // offsetOrList holds a float or a list reference, depending on the path's kind. Copying the
    // bits reads the float without a numeric conversion.
    float f;
    std::memcpy(&f, &record.offsetOrList, sizeof(f));
    return f;
}

// The fraction of a kind-3 path: the place of the camera markup's record in
// the path's markup list (its first key when it is not listed).
float ListedFraction(const CameraPositionPath& record, const MarkupItem* markup) {
    const auto list = qel::Ref32<const CameraPathMarkupList>::FromOffset(record.offsetOrList);
    if (list.IsNull() || list->entries.IsNull()) return 0.0f;
    const uint32_t n = list->count;
    for (uint32_t k = 0; k < n; ++k) {
        if (list->entries.Get()[k].Get() != markup->shape) continue;
        // The entries spread evenly from 0 to 1: the third of five gives 2 / 4 = 0.5. A list of
        // one divides by 1 instead of 0 and gives 0.
        return static_cast<float>(k) / static_cast<float>(n > 1 ? n - 1 : 1);
    }
    return 0.0f;
}

}  // namespace

OrbitCoordinates CAMERA_OrbitCoordinates(const Matrix4& frame, const Vector4& point) {
    const Vector4 d(point.x - frame.m[3][0], point.y - frame.m[3][1], point.z - frame.m[3][2], 0.0f);
    float local[3];
    // Dot products with the frame's rows give local coordinates, which needs rows of unit length
    // at right angles to each other. In an identity frame at the origin, (0, 2, 0) gives distance
    // 2, inclination pi/2 and azimuth pi/2.
    for (int32_t k = 0; k < 3; ++k) local[k] = d.x * frame.m[k][0] + d.y * frame.m[k][1] + d.z * frame.m[k][2];
    OrbitCoordinates c;
    c.distance = std::sqrt(local[0] * local[0] + local[1] * local[1] + local[2] * local[2]);
    // A point on the frame's own position has no direction; the test avoids dividing by zero and
    // calls its inclination 0.
    c.inclination = c.distance > 0.0f ? qel::SafeAcos(local[2] / c.distance) : 0.0f;
    c.azimuth = std::atan2(local[1], local[0]);
    return c;
}

// ---- CameraPathFollower ----

void CameraPathFollower::Start(Player* player, const CameraPositionPath* record, const StreamUnit* unit,
                               const Matrix4& pivot, const OrbitCoordinates& orbit) {
    unitId = recordIndex = -1;
    if (unit != nullptr && unit->level != nullptr) {
        recordIndex = IndexIn(LevelRecord_CameraPositionPaths(unit->level, unit->levelSize), record);
        // The unit id is set only with a valid index, so after Start the two are either both
        // usable or both -1.
        if (recordIndex >= 0) unitId = unit->unitId;
    }
    travelledAzimuth = travelledInclination = travelledDistance = 0.0f;
    started = 0;
    blending = 0;
    // started is already 0, so this step takes the path's point as it is instead of easing toward
    // it from an older one.
    if (IsRunning()) Step(player, pivot, orbit, 0.0f);
}

void CameraPathFollower::Stop() {
    unitId = recordIndex = -1;
    // The steps are cleared as well, so reading them after a stop gives no movement.
    azimuthStep = inclinationStep = distanceStep = 0.0f;
    started = 0;
    blending = 0;
    distanceHistory.Clear();
}

const CameraPositionPath* CameraPathFollower::Record() const {
    // The lookup is repeated on each call, so the returned pointer must not be kept across frames:
    // the unit may be unloaded by then.
    const StreamUnit* unit = LoadedUnit(unitId);
    if (unit == nullptr) return nullptr;
    const CameraPositionPath* record =
        RecordAt(LevelRecord_CameraPositionPaths(unit->level, unit->levelSize), recordIndex);
    // A spline without keys gives no point: such a path does not run.
    return record != nullptr && record->keyCount > 0 ? record : nullptr;
}

bool CameraPathFollower::IsRunning() const { return Record() != nullptr; }

void CameraPathFollower::BeginAttachBlend(const Vector4& at, float time) {
    blendPoint = at;
    blendElapsed = 0.0f;
    blendTime = time;
    // The blend measures its progress by the distance covered since it began, so the totals
    // restart here.
    travelledAzimuth = travelledInclination = travelledDistance = 0.0f;
    blending = 1;
}

void CameraPathFollower::Step(Player* player, const Matrix4& pivot, const OrbitCoordinates& orbit, float dt) {
    const CameraPositionPath* record = Record();
    if (record == nullptr) return;
    // Not null: Record() has just resolved the same unit id.
    const StreamUnit* unit = LoadedUnit(unitId);
    const Vector4 origin = UnitOffset(unit);
    const CameraSpline spline = SplineOf(*record);
    const MarkupItem* markup = CAMERA_GetComponentHost().GetCameraMarkup(player);

    // 1. The point, by the path's kind. Every kind's keys are the unit's own,
    // so the unit's offset carries them into the world.
    bool have = false;
    Vector4 fresh;
    switch (record->kind) {
        case kCameraPathNearestToPivot:
            have = NearestOnPath(spline, Vector4(pivot.m[3][0], pivot.m[3][1], pivot.m[3][2], 0.0f), origin,
                                 PathOffset(*record), CameraSplineSearch::kPositionPath, fresh);
            break;
        case kCameraPathMarkupProgress:
        case kCameraPathMarkupReversed:
            if (markup != nullptr) {
                const float segments = static_cast<float>(markup->segmentCount);
                // The attachment parameter counts in segments: 1.0 on an item of 4 gives 0.25, or
                // 0.75 on a reversed path. An item without segments counts as fraction 0.
                float f = segments > 0.0f ? PLAYER_GetAttachmentParameter(player, markup) / segments : 0.0f;
                if (record->kind == kCameraPathMarkupReversed) f = 1.0f - f;
                fresh = Add(Of(CameraSpline_PointAtFraction(spline, f)), origin);
                have = true;
            }
            break;
        case kCameraPathMarkupListed:
            if (markup != nullptr) {
                fresh = Add(Of(CameraSpline_PointAtFraction(spline, ListedFraction(*record, markup))), origin);
                have = true;
            }
            break;
        default:
            break;
    }
    if (!have) {
        // Without a point no steps are taken this frame, and the next point found is taken
        // directly rather than eased to.
        started = 0;
    } else if (started != 0) {
        // Each step closes a quarter of the gap: with the new point 8 units away, the point moves
        // 2, then 1.5. This hides jumps of the nearest place along the spline.
        point = Add(point, Scale(Sub(fresh, point), 0.25f));
    } else {
        point = fresh;
        started = 1;
    }

    // 2. The target's speed.
    distanceHistory.Push(Magnitude(CAMERA_TargetVelocity(player, player != nullptr ? player->m_instance : nullptr)));

    // 3. The steps.
    azimuthStep = inclinationStep = distanceStep = 0.0f;
    if (started != 0 && blending != 0) {
        // p is the share of the blend that should be done by the end of this frame. A blend time
        // of 0 makes it 1, which covers the whole error at once.
        const float p = blendTime > 0.0f ? std::fmin((blendElapsed + dt) / blendTime, 1.0f) : 1.0f;
        const OrbitCoordinates goal = CAMERA_OrbitCoordinates(pivot, blendPoint);
        auto blendStep = [p](float e, float travelled) {
            // The error left plus the way travelled stands for the whole way, recomputed as the
            // goal moves. With 6 left, 4 travelled and p = 0.5 the step is 10 * 0.5 - 4 = 1. The
            // lower bound of 0 prevents stepping backwards, and p = 1 leaves exactly the remaining
            // error.
            return Limited(e, std::fmax((std::fabs(e) + travelled) * p - travelled, 0.0f));
        };
        // Wrapping makes the camera turn the short way: from -3.0 to 3.0 radians the error is
        // about -0.28, not 6.
        azimuthStep = blendStep(qel::AngleWrapPi(goal.azimuth - orbit.azimuth), travelledAzimuth);
        inclinationStep = blendStep(qel::AngleWrapPi(goal.inclination - orbit.inclination), travelledInclination);
        if (record->distanceOn != 0) distanceStep = blendStep(goal.distance - orbit.distance, travelledDistance);
        if (blendElapsed < blendTime) blendElapsed += dt;
        // The frame that reaches the blend time has already stepped with p = 1; from the next one
        // on the camera follows the path's point under its speed limits.
        if (!(blendElapsed < blendTime)) blending = 0;
    } else if (started != 0) {
        const OrbitCoordinates goal = CAMERA_OrbitCoordinates(pivot, point);
        const CameraForceInputs in = CameraForceInputs::Of(player, orbit.azimuth, dt, distanceHistory.Mean());
        float weight = 1.0f;
        const CameraDataSpan span(unit->level, unit->levelSize);
        // The force list is checked against the unit's level data before it is read. If it does
        // not fit, the weight stays 1 and the path still runs.
        if (span.Holds(record->forces.Offset(), record->forceCount, sizeof(CameraForceRecord), 4)) {
            for (uint32_t i = 0; i < record->forceCount; ++i) {
                CameraForceRecord force;
                std::memcpy(&force, record->forces.Get() + i * sizeof(CameraForceRecord), sizeof(force));
                // The forces multiply, so a single 0 stops the angles and the distance alike.
                weight *= CameraForceValue(force, in);
            }
        }
        // The most either angle may turn this frame, in radians: at 90 degrees a second, weight
        // 0.5 and dt 0.1 it is 4.5 degrees, about 0.079.
        const float s = record->maxAngularSpeed * kCameraDegrees * weight * dt;
        azimuthStep = Limited(qel::AngleWrapPi(goal.azimuth - orbit.azimuth), s);
        inclinationStep = Limited(qel::AngleWrapPi(goal.inclination - orbit.inclination), s);
        if (record->distanceOn != 0)
            distanceStep = Limited(goal.distance - orbit.distance, dt * record->distanceSpeed * weight);
    }

    // 4. What the steps have covered.
    travelledAzimuth += std::fabs(azimuthStep);
    // Absolute values are summed, so turning back also counts as way travelled. The next blend
    // step reads these totals, hence their update after the steps.
    travelledInclination += std::fabs(inclinationStep);
    travelledDistance += std::fabs(distanceStep);
}

// ---- CameraLookPath ----

void CameraLookPath::Start(const CameraLookPathRecord* record, const StreamUnit* unit, const Vector4& groupPoint) {
    unitId = recordIndex = -1;
    if (unit != nullptr && unit->level != nullptr) {
        recordIndex = IndexIn(LevelRecord_CameraLookPaths(unit->level, unit->levelSize), record);
        if (recordIndex >= 0) unitId = unit->unitId;
    }
    if (IsRunning()) Step(groupPoint);
}

// The point keeps its last value; only the link to the record is cut.
void CameraLookPath::Stop() { unitId = recordIndex = -1; }

const CameraLookPathRecord* CameraLookPath::Record() const {
    const StreamUnit* unit = LoadedUnit(unitId);
    if (unit == nullptr) return nullptr;
    const CameraLookPathRecord* record = RecordAt(LevelRecord_CameraLookPaths(unit->level, unit->levelSize), recordIndex);
    return record != nullptr && record->keyCount > 0 ? record : nullptr;
}

bool CameraLookPath::IsRunning() const { return Record() != nullptr; }

void CameraLookPath::Step(const Vector4& q) {
    const CameraLookPathRecord* record = Record();
    // The hold also applies to the step made by Start, in which case the point stays whatever it
    // was before.
    if (record == nullptr || record->holdWord != 0) return;
    // The result is not needed: a failed search leaves point at its last place. Unlike the
    // follower, the look path does not smooth the point.
    NearestOnPath(SplineOf(*record), q, UnitOffset(LoadedUnit(unitId)), record->offset, CameraSplineSearch::kLookPath,
                  point);
}
