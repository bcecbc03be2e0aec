/*
 * Drives the cinematic camera from a controller's track frames, and places the model-view camera
 * around its target. A step picks one track, turns its transform into a world position and angles,
 * passes these and the field of view to the setters, and may then look up the stream unit below.
 * The setters act on the current camera of the resolved view and check its mode, so a step can run
 * while another camera is current. The model-view path keeps its own placement record but shares
 * the position setter.
 */
#include "camera/cinematic_camera.h"

#include <cmath>

#include "camera/camera_manager.h"
#include "camera/camera_view.h"
#include "camera/unit_signal_query.h"
#include "core/fatal/fatal_error.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "instance/record/instance.h"
#include "physics/collision_ray.h"
#include "render/layer/view_queries.h"
#include "sound/cinematic_camera_controller.h"

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kDropDepth = 65536.0f;
// Marks that the drop found no surface; it must stay above any real height.
constexpr float kNoHeight = 1000000000.0f;

ModelViewPlacement s_modelView;

// Null without a manager. The callers' dynamic_cast turns null into null, so their one test covers
// both no camera and a camera of another type.
ICamera* CurrentCamera(Player* player) {
    CameraManager* manager = CAMERA_ResolveView(player).manager;
    return manager != nullptr ? manager->GetCurrentCamera() : nullptr;
}

qel::Vector3 Row(const qel::Matrix4& m, int32_t r) { return qel::Vector3(m.m[r][0], m.m[r][1], m.m[r][2]); }

// Written as "not below zero", so a zero or NaN component does not count as negative.
bool NoNegativeScale(const CinematicCameraTrackFrame& f) {
    return !(f.scale.x < 0.0f) && !(f.scale.y < 0.0f) && !(f.scale.z < 0.0f);
}

// The flags value read as an integer; one no integer holds has no flags.
uint32_t TrackFlags(float value) {
    // The range is checked before the cast because converting a float that the integer can't hold
    // is undefined. 5.0 gives bits 0 and 2; -1 and NaN give 0.
    return value >= 0.0f && value < 2147483648.0f ? static_cast<uint32_t>(static_cast<int32_t>(value)) : 0u;
}

// An exact frame takes the first value alone. Otherwise 10 and 20 with a blend of 0.25 give 12.5.
float Blend(float a, float b, const CinematicCameraController& c) { return c.exactFrame ? a : a + (b - a) * c.blend; }

// The stream unit under the camera: the surface straight below it, then any
// unit boundary face above that surface along the same drop (the highest wins).
const StreamUnit* UnitUnderCamera(const qel::Vector3& from) {
    const qel::Vector3 to(from.x, from.y, from.z - kDropDepth);
    float reference = kNoHeight;
    const StreamUnit* candidate = nullptr;
    CollisionHit hit;
    if (CollisionRayCast(kRayFlagTest | kRayFlagsMeshTest, from, to, hit, nullptr)) {
        reference = hit.position.z;
        // A hit on something other than a face still sets the height to beat, but names no unit.
        if (hit.kind == CollisionHit::kFace) candidate = STREAM_GetUnitSlot(hit.group);
    }
    UnitSignalHit hits[kMaxUnitSignalHits];
    const int32_t n = SegmentHitsUnitSignals(hits, from, to);
    for (int32_t i = 0; i < n; ++i) {
        if (hits[i].signal == nullptr || hits[i].signal->id == -1) continue;
        // The fraction runs along the drop: from z 1000, a fraction of 0.01 is 1000 - 655.36 =
        // 344.64, which beats a surface at 300. Without a surface no boundary is accepted and the
        // result is null.
        const float height = from.z + (to.z - from.z) * hits[i].fraction;
        if (!(height > reference) || reference == kNoHeight) continue;
        candidate = hits[i].unit;
        reference = height;
    }
    return candidate;
}

}  // namespace

void CinematicCamera::Update() {
    if (m_cinematicMode != 0) FatalError("CinematicCamera: invalid mode %d", m_cinematicMode);
    // Without a controller the camera keeps the pose it had. The null player makes the step act on
    // the first player's view, and the inverse ratio is turned back into the aspect the step
    // expects.
    if (CinematicCameraController* controller = CINEMATIC_GetCameraController())
        CAMERA_RunCinematicCameraStep(*controller, nullptr, 1.0f / GetInverseAspectRatio());
}

void CinematicCamera::Translate(const qel::Vector3& delta) {
    BaseCamera::Translate(delta);
    // The eye point is a world position held beside what the base class moves, so it must shift by
    // the same delta or the two drift apart.
    m_eyePoint.x += delta.x;
    m_eyePoint.y += delta.y;
    m_eyePoint.z += delta.z;
}

// The cinematic camera's eye is set along with its position, while the model-view camera takes the
// position alone. In other modes the call does nothing.
void CAMERA_SetCinematicPosition(const qel::Vector3& position, Player* player) {
    auto* camera = dynamic_cast<BaseCamera*>(CurrentCamera(player));
    if (camera == nullptr) return;
    if (camera->GetMode() == kCameraModeModelView)
        camera->SetPosition(position);
    else if (camera->GetMode() == kCameraModeCinematic)
        camera->SetPositionAndEye(position);
}

void CAMERA_SetCinematicRotation(const qel::Vector3& angles, Player* player) {
    auto* camera = dynamic_cast<BaseCamera*>(CurrentCamera(player));
    if (camera == nullptr) return;
    const int32_t mode = camera->GetMode();
    // The anchored camera accepts angles here although it ignores the position and field of view
    // setters, so a cinematic step can turn it but not move it.
    if (mode == kCameraModeAnchored || mode == kCameraModeCinematic)
        camera->SetRotationWithShakes(angles);
    else if (mode == kCameraModeModelView)
        camera->SetRotation(angles);
}

void CAMERA_SetCinematicFov(float fov, Player* player) {
    auto* camera = dynamic_cast<BaseCamera*>(CurrentCamera(player));
    if (camera != nullptr && camera->GetMode() == kCameraModeCinematic) camera->SetFov(fov);
}

float CAMERA_GetModelViewDistance(Player* player) {
    const auto* camera = dynamic_cast<const ModelViewCamera*>(CurrentCamera(player));
    return camera != nullptr ? camera->ViewingDistance() : 0.0f;
}

ModelViewPlacement& CAMERA_ModelViewPlacement() { return s_modelView; }

// Stands the camera back from the remembered point by the viewing distance, along the negative y
// axis turned by the viewer's rotation. With zero rotation and a distance of 500 it sits at y -
// 500, plus the placement offset. The rotation must be set before this call, as it is read here.
void CAMERA_PlaceModelViewCamera() {
    const auto* camera = dynamic_cast<const ModelViewCamera*>(CurrentCamera(nullptr));
    if (camera == nullptr) return;
    const qel::Vector4 rotation = GetViewerRotation(nullptr);
    qel::Matrix4 turn;
    qel::Matrix4BuildRotationXYZ(turn, qel::Vector3(rotation.x, rotation.y, rotation.z));
    qel::Vector3 back;
    qel::Matrix4TransformVector(back, turn, qel::Vector3(0.0f, -camera->ViewingDistance(), 0.0f));
    // With option bit 0 the point follows the target. Without the bit, or without a target, the
    // last remembered point stays in use.
    if ((s_modelView.options & 1) != 0) {
        if (const Instance* target = CAMERA_GetPlayerTargetInstance(nullptr)) s_modelView.remembered = target->position;
    }
    const qel::Vector3 at = s_modelView.remembered + back + s_modelView.offset;
    CAMERA_SetCinematicPosition(qel::Vector3(at.x, at.y, at.z), nullptr);
}

// Applies one frame of the controller to the player's current camera. The order matters: explicit
// angles come after those of the matrix and replace them. With no tracks or no valid track index
// it returns before changing anything.
void CAMERA_RunCinematicCameraStep(CinematicCameraController& c, Player* player, float aspect) {
    // 1-2: the active track: the first whose flags ask for it, else the first.
    if (c.trackCount <= 0) return;
    // The count is capped so that a larger one can't read past the index array.
    const int32_t count = c.trackCount < kCinematicCameraTrackCapacity ? c.trackCount : kCinematicCameraTrackCapacity;
    int32_t active = -1;
    for (int32_t i = 0; i < count && active < 0; ++i) {
        const int32_t track = c.trackIndices[i];
        if (track < 0 || track >= kCinematicCameraTrackCapacity) continue;
        if ((TrackFlags(c.frame[track].flags) & CinematicCameraController::kTrackActive) != 0)
            active = track;
    }
    if (active < 0) active = c.trackIndices[0];
    // The fallback index skipped the range check in the loop, so it is checked here before it
    // selects a frame.
    if (active < 0 || active >= kCinematicCameraTrackCapacity) return;
    c.activeTrack = active;
    const CinematicCameraTrackFrame& now = c.frame[active];
    const CinematicCameraTrackFrame& next = c.next[active];
    // 3-4: the track in the world, turned into the camera convention (its
    // forward axis is its up axis).
    qel::Matrix4 turn, inTrack, world;
    qel::Matrix4BuildRotationZYX(turn, qel::Vector3(-kHalfPi, 0.0f, 0.0f));
    qel::Matrix4Multiply(inTrack, now.transform, turn);
    qel::Matrix4Multiply(world, c.root, inTrack);
    qel::Vector4 angles;
    // When no angles can be taken from the matrix the camera keeps its rotation, but the position
    // is still set.
    if (CAMERA_RotationFromMatrix(world, angles))
        CAMERA_SetCinematicRotation(qel::Vector3(angles.x, angles.y, angles.z), player);
    CAMERA_SetCinematicPosition(Row(world, 3), player);
    // 5: explicit angles, unless a scale component is negative.
    if (c.explicitAngles && NoNegativeScale(now) && (c.exactFrame || NoNegativeScale(next))) {
        // The quarter turn is taken off x to match the convention of the matrix path: an explicit
        // x of half pi becomes 0. The next frame's scale matters only when blending, as an exact
        // frame doesn't read its angles.
        const qel::Vector3 explicitAngles(Blend(now.angles.x, next.angles.x, c) - kHalfPi,
                                          Blend(now.angles.y, next.angles.y, c), Blend(now.angles.z, next.angles.z, c));
        CAMERA_SetCinematicRotation(explicitAngles, player);
    }
    // 6: the field of view for the display's aspect.
    const float fov = Blend(now.fov, next.fov, c);
    // Stored before the aspect correction, so it holds the track's own field of view.
    c.lastFov = fov;
    // A zero, negative, infinite or NaN aspect becomes 1, which leaves the field of view
    // unchanged.
    const float a = aspect > 0.0f && std::isfinite(aspect) ? aspect : 1.0f;
    // The division is done on the tangent, not the angle: 90 degrees at an aspect of 4/3 gives 2 *
    // atan(0.75), about 73.7 degrees.
    CAMERA_SetCinematicFov(2.0f * std::atan(std::tan(fov * 0.5f) / a), player);
    // 7: the unit under the camera gives the cinematic its value.
    if ((TrackFlags(now.flags) & CinematicCameraController::kTrackFindUnit) == 0) return;
    // The drop starts from the camera the view queries report, an active override included, not
    // from the track's own position.
    const qel::Matrix4 camera = CAMERA_GetInstanceCameraTransform(nullptr);
    const StreamUnit* unit = UnitUnderCamera(Row(camera, 3));
    const uint32_t value = unit != nullptr ? LevelRecord_CinematicValue(unit->level, unit->levelSize) : 0;
    // Zero means the unit has no value to give, so the one found earlier is kept.
    if (value != 0) c.unitCinematicValue = static_cast<int32_t>(value);
}
