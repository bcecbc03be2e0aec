/*
 * Runs the debug views: an orbit round a target, a free flight, an object picker built on the free
 * flight, and a model view. The orbit and free cameras turn input into changes of inclination and
 * azimuth, rebuild m_lookDirection from them, work out a position and hand it to Place, which
 * writes the matrices, rotation and field of view. Settings are looked up by id and checked, with
 * ids from the player's data or tuning as the fallback. The registered objects and key labels are
 * file-wide state, not kept per camera.
 */
#include "camera/debug_cameras.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "camera/camera_orbit.h"
#include "camera/camera_view.h"
#include "camera/camera_view_planes.h"
#include "camera/cinematic_camera.h"
#include "core/tracker/game_tracker.h"
#include "data/res/dtp_data_section.h"
#include "game/player/player_list.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "input/input_action_map.h"
#include "input/input_controller.h"
#include "instance/record/instance.h"
#include "instance/record/player_tuning.h"

using qel::Matrix4;
using qel::Vector3;
using qel::Vector4;

namespace {

constexpr float kDebugPi = 3.1415927f;
constexpr float kDebugRadians = 0.01745329f;
constexpr float kDebugUnits = 3.1605f;
// A player's reference bone; other instances are taken at their position.
constexpr int32_t kDebugPlayerBone = 108;
constexpr int32_t kDebugKeyNext = 1;
constexpr int32_t kDebugKeyPrev = 3;

char s_keyLabels[kDebugKeyLabels][16] = {};
// Handles rather than pointers, so an object that has gone reads as null and is skipped by the
// pick.
std::vector<qel::InstanceHandle> s_debugObjects;

// The step that input speeds are multiplied by; a frameTime of 1 gives about 0.033.
float Dt() { return gGT.frameTime / 30.0f; }

Vector3 Xyz(const Vector4& v) { return Vector3(v.x, v.y, v.z); }

Player* PlayerOf(const Instance* instance) {
    return instance != nullptr && (instance->flags & kInstanceFlagPlayer) != 0 ? INSTANCE_GetPlayer(instance) : nullptr;
}

const PlayerObjectData* FirstPlayerData() {
    const Player* first = PlayerManager::GetPlayer(0);
    return first != nullptr ? PLAYER_GetObjectData(first->m_instance) : nullptr;
}

// True when any of the given state bits is set. A missing controller or map, or an action outside
// the table, reads as not held.
bool Held(const Player* player, int32_t action, uint32_t bit) {
    const InputController* c = player != nullptr ? player->GetInputController() : nullptr;
    const InputActionMap* map = c != nullptr ? c->actionMap : nullptr;
    if (map == nullptr || map->actions == nullptr || action < 0 || action >= kInputActionRecords) return false;
    return (map->actions[action].state & bit) != 0;
}

// Row 3 of a bone matrix is its translation. Too few bones, or no matrices at all, falls back to
// the instance position, and a null instance gives the origin.
Vector4 ReferencePoint(const Instance* instance) {
    if (instance == nullptr) return Vector4();
    const int32_t bone = (instance->flags & kInstanceFlagPlayer) != 0 ? kDebugPlayerBone : 0;
    if (instance->boneMatrices != nullptr && bone < INSTANCE_GetBoneCount(instance))
        return camera_orbit::Row(instance->boneMatrices[bone], 3);
    return CAMERA_PositionOf(instance);
}

// Inclination (0 up) and azimuth of a direction in a frame (its inverse given).
void Angles(const Matrix4& inverse, const Vector4& d, float& inclination, float& azimuth) {
    Vector3 v;
    qel::Matrix4TransformVector(v, inverse, Xyz(d));
    // Straight up gives 0, level gives pi/2 and straight down gives pi. The direction need not be
    // of unit length.
    inclination = std::atan2(std::sqrt(v.x * v.x + v.y * v.y), v.z);
    azimuth = std::atan2(v.y, v.x);
}

// The inverse of Angles: with the same frame it turns the two angles back into a direction.
Vector4 Direction(const Matrix4& frame, float inclination, float azimuth) {
    const float s = std::sin(inclination);
    Vector3 out;
    qel::Matrix4TransformVector(out, frame, Vector3(s * std::cos(azimuth), s * std::sin(azimuth), std::cos(inclination)));
    return camera_orbit::V4(out);
}

// Input moves the inclination toward [lo, hi] or within it, never further out.
float LimitInclination(float i, float step, float lo, float hi) {
    // With limits 1.0 to 2.0, an angle of 1.9 stepped by 0.3 stops at 2.0. An angle already at 2.5
    // stays there on a step of +0.1 but moves to 2.4 on -0.1, so a view that starts outside comes
    // back by input and does not snap.
    return std::max(std::min(lo, i), std::min(std::max(hi, i), i + step));
}

// A vector too short or not finite gives zero rather than a division by nearly nothing; callers
// that must keep their old direction ask for ok.
Vector4 Normalised(const Vector4& v, bool* ok = nullptr) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (ok != nullptr) *ok = length > 1e-6f && std::isfinite(length);
    return length > 1e-6f && std::isfinite(length) ? Vector4(v.x / length, v.y / length, v.z / length, 0.0f) : Vector4();
}

}  // namespace

// The loaded size is checked before the header is read, so a record shorter than the caller's
// struct is refused, as is one made for another camera mode.
const void* CAMERA_GetDebugSettings(int32_t id, int32_t mode, uint32_t bytes) {
    if (id <= 0) return nullptr;
    const void* data = DTP_GetLoadedData(static_cast<uint32_t>(id));
    if (data == nullptr || DTP_GetLoadedDataSize(static_cast<uint32_t>(id)) < bytes) return nullptr;
    return static_cast<const CameraSettingsHeader*>(data)->mode == mode ? data : nullptr;
}

// ---- the base ----

void BaseDebugCamera::Place(const Vector4& p, float fovDegrees) {
    // Settings that give no number (a damaged record) leave the camera where
    // it was.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
    m_position = Vector4(p.x, p.y, p.z, 0.0f);
    // When no orientation can be built, the old one stays and only the translation row is moved.
    if (!LookAlong(Xyz(m_position), Xyz(m_lookDirection))) {
        m_cameraMatrix.m[3][0] = p.x;
        m_cameraMatrix.m[3][1] = p.y;
        m_cameraMatrix.m[3][2] = p.z;
    }
    SetCameraMatrix(m_cameraMatrix);
    UpdateRotationFromMatrix();
    // The field of view comes in degrees and is stored in radians; a value that is not finite
    // keeps the previous one.
    if (std::isfinite(fovDegrees)) m_fov = fovDegrees * kDebugRadians;
}

// Takes over position, rotation and both matrices so the switch starts from the same view. The
// look direction and field of view are not copied, so the callers see to those.
void BaseDebugCamera::CopyView(const ICamera* previous) {
    if (previous == nullptr) return;
    m_position = previous->GetEyePoint();
    m_position.w = 0.0f;
    m_rotation = previous->GetRotation();
    m_cameraMatrix = previous->GetCameraTransform();
    m_viewMatrix = previous->GetViewMatrix();
}

// ---- the cheat camera ----

const CheatCameraSettings* CheatCamera::Settings() const {
    // The camera's own id comes first; the id in the player's data is tried only when that one
    // yields no valid record.
    const void* found = CAMERA_GetDebugSettings(m_settingsId, kCameraModeCheat, sizeof(CheatCameraSettings));
    const PlayerObjectData* data = PLAYER_GetObjectData(m_player.Get());
    if (found == nullptr && data != nullptr)
        found = CAMERA_GetDebugSettings(data->cheatCameraSettingsId, kCameraModeCheat, sizeof(CheatCameraSettings));
    return static_cast<const CheatCameraSettings*>(found);
}

Vector4 CheatCamera::OrbitPoint() const {
    Vector4 at = ReferencePoint(m_target.Get());
    at.z += kCheatOrbitHeight;
    return at;
}

// Measures the orbit from where the camera stands now, so m_position must be current before the
// call. With the camera on the orbit point itself, the old look direction stays.
void CheatCamera::AimAtOrbitPoint() {
    const Vector4 at = OrbitPoint();
    const Vector4 d(at.x - m_position.x, at.y - m_position.y, at.z - m_position.z, 0.0f);
    m_orbitDistance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    bool ok = false;
    const Vector4 look = Normalised(d, &ok);
    if (ok) m_lookDirection = look;
}

void CheatCamera::Activate(ICamera* previous) {
    if (m_settingsId == -1)
        if (const PlayerObjectData* data = PLAYER_GetObjectData(m_player.Get())) m_settingsId = data->cheatCameraSettingsId;
    CopyView(previous);
    AimAtOrbitPoint();
}

void CheatCamera::Reset() {
    if (const CheatCameraSettings* s = Settings(); s != nullptr && std::isfinite(s->fov)) m_fov = s->fov * kDebugRadians;
    m_look.Clear();
}

// The position is left alone: the camera turns to the new target and orbits it at whatever
// distance it already has.
void CheatCamera::SetTargetAndReset(Instance* instance) {
    m_target.Set(instance);
    AimAtOrbitPoint();
}

bool CheatCamera::ShiftWithInstance(Instance* instance, const Vector3& offset) {
    if (instance == nullptr || instance != m_target.Get()) return false;
    // Camera and target move by the same offset, which keeps the orbit distance true.
    Translate(offset);
    return true;
}

void CheatCamera::Update() {
    const CheatCameraSettings* s = Settings();
    const float dt = Dt();
    Player* player = PlayerOf(m_player.Get());
    float yaw = 0.0f, pitch = 0.0f;
    if (s != nullptr) {
        m_look.Update(player, s->look, dt);
        // The stick speed is a rate and is scaled by the step, while the pointer delta is added as
        // it is.
        yaw = dt * m_look.horizontalSpeed + m_look.pointerDeltaX;
        pitch = dt * m_look.verticalSpeed + m_look.pointerDeltaY;
    }
    // The target's frame (Rz Ry Rx at its position): the orbit turns in it.
    const Instance* target = m_target.Get();
    Matrix4 frame;
    qel::Matrix4BuildRotationZYX(frame, target != nullptr ? target->rotation : Vector3(0.0f, 0.0f, 0.0f));
    camera_orbit::SetTranslation(frame, CAMERA_PositionOf(target));
    Matrix4 inverse;
    qel::Matrix4InvertRigid(inverse, frame);
    float inclination = 0.0f, azimuth = 0.0f;
    // The look goes into the target's frame and back out through the same frame, so a turning
    // target does not drag the view along. The frame only decides which axis the angles and limits
    // are measured from.
    Angles(inverse, m_lookDirection, inclination, azimuth);
    azimuth -= yaw;
    if (s != nullptr) {
        // With maxAbove 60 and maxBelow 30, the position may lie 30 to 120 degrees from up. The
        // look runs the opposite way, so its own range is 180 - 120 = 60 to 180 - 30 = 150
        // degrees.
        const float lo = (90.0f - s->look.maxAbove) * kDebugRadians;
        const float hi = (s->look.maxBelow + 90.0f) * kDebugRadians;
        // The look points at the orbit point, so its limits are the
        // position's mirrored.
        inclination = LimitInclination(inclination, pitch, kDebugPi - hi, kDebugPi - lo);
    }
    const Vector4 turned = Direction(frame, inclination, azimuth);
    // A direction that is not finite is dropped, so one bad frame cannot spoil the stored look for
    // the later ones.
    if (std::isfinite(turned.x) && std::isfinite(turned.y) && std::isfinite(turned.z)) m_lookDirection = turned;
    const Vector4 at = OrbitPoint();
    // Steps back from the orbit point along the look, so the point stays in the centre of the view
    // at the measured distance.
    const Vector4 p(at.x - m_orbitDistance * m_lookDirection.x, at.y - m_orbitDistance * m_lookDirection.y,
                    at.z - m_orbitDistance * m_lookDirection.z, 0.0f);
    // Place expects degrees, so the stored radians are turned back when there are no settings.
    Place(p, s != nullptr ? s->fov : m_fov / kDebugRadians);
}

// ---- the free camera ----

const FreeCameraSettings* FreeCamera::Settings() const {
    const void* found = CAMERA_GetDebugSettings(FreeSettingsId(), kCameraModeFree, sizeof(FreeCameraSettings));
    const PlayerObjectData* data = FirstPlayerData();
    if (found == nullptr && data != nullptr)
        found = CAMERA_GetDebugSettings(data->freeCameraSettingsId, kCameraModeFree, sizeof(FreeCameraSettings));
    return static_cast<const FreeCameraSettings*>(found);
}

void FreeCamera::Activate(ICamera* previous) {
    if (m_settingsId == -1)
        if (const PlayerObjectData* data = FirstPlayerData()) m_settingsId = data->freeCameraSettingsId;
    CopyView(previous);
    if (previous != nullptr) {
        // Row 2 of the camera matrix is its forward axis, so the flight begins facing the way the
        // previous camera looked.
        const Matrix4& m = previous->GetCameraTransform();
        m_lookDirection = Vector4(m.m[2][0], m.m[2][1], m.m[2][2], 0.0f);
    }
    INPUT_ClearAllControllers();
}

void FreeCamera::Deactivate(ICamera*) { InputFlushControllers(); }

void FreeCamera::Reset() {
    if (const FreeCameraSettings* s = Settings(); s != nullptr && std::isfinite(s->fov)) m_fov = s->fov * kDebugRadians;
    m_look.Clear();
    m_move.Clear();
    m_frozen = false;
    INPUT_ClearAllControllers();
}

void FreeCamera::Update() {
    const FreeCameraSettings* s = Settings();
    const float dt = Dt();
    Player* player = PlayerOf(m_player.Get());
    // Without a player of its own the camera is steered by the first player.
    if (player == nullptr) player = PlayerManager::GetPlayer(0);
    Vector3 move(0.0f, 0.0f, 0.0f);
    float yaw = 0.0f, pitch = 0.0f;
    // Without settings, a player or an input slot there is no movement or turning, but the camera
    // is still placed below.
    if (s != nullptr && player != nullptr && player->m_inputSlot >= 0) {
        float moveScale = 1.0f, turnScale = 1.0f;
        // Fast wins when both buttons are held; index 0 holds the fast factors and index 1 the
        // slow ones.
        if (Held(player, kActionFreeCameraFast, kActionDown)) {
            moveScale = s->moveScale[0];
            turnScale = s->turnScale[0];
        } else if (Held(player, kActionFreeCameraSlow, kActionDown)) {
            moveScale = s->moveScale[1];
            turnScale = s->turnScale[1];
        }
        // Down wins over up. A verticalSpeed of 10 gives 31.605, which the step and the move scale
        // then multiply.
        const float vertical = Held(player, kActionFreeCameraDown, kActionDown) ? -s->verticalSpeed * kDebugUnits
                               : Held(player, kActionFreeCameraUp, kActionDown) ? s->verticalSpeed * kDebugUnits
                                                                                  : 0.0f;
        m_look.Update(player, s->look, dt);
        m_move.UpdateMove(player, s->move, dt);
        pitch = turnScale * (dt * m_look.verticalSpeed + m_look.pointerDeltaY);
        yaw = turnScale * (dt * m_look.horizontalSpeed + m_look.pointerDeltaX);
        // The move is in view terms: x to the right, y up, z forward. The stick's vertical speed
        // is negated to become forward motion.
        move = Vector3(m_move.horizontalSpeed * dt * moveScale, vertical * dt * moveScale,
                       -m_move.verticalSpeed * dt * moveScale);
    }
    Vector4 p = m_position;
    // Freezing stops the travel only; the camera can still turn or follow its target.
    if (!m_frozen) {
        // The heading is flattened so that pitch does not change the ground speed. Looking
        // straight up or down leaves no heading, and then only the vertical move works.
        const Vector4 h = Normalised(Vector4(m_lookDirection.x, m_lookDirection.y, 0.0f, 0.0f));
        // A quarter turn clockwise: heading (0, 1) gives (1, 0) as the right.
        const Vector4 r(h.y, -h.x, 0.0f, 0.0f);
        p.x += move.x * r.x + move.z * h.x;
        p.y += move.x * r.y + move.z * h.y;
        p.z += move.y;
    }
    // With a target the look is aimed from the new position, after the move, and the turning input
    // is ignored.
    if (const Instance* target = m_target.Get()) {
        const Vector4 at = ReferencePoint(target);
        bool ok = false;
        const Vector4 look = Normalised(Vector4(at.x - p.x, at.y - p.y, at.z - p.z, 0.0f), &ok);
        if (ok) m_lookDirection = look;
    } else {
        float inclination = 0.0f, azimuth = 0.0f;
        Angles(qel::kMatrix4Identity, m_lookDirection, inclination, azimuth);
        azimuth -= yaw;
        if (s != nullptr) {
            const float lo = (90.0f - s->look.maxAbove) * kDebugRadians;
            const float hi = (s->look.maxBelow + 90.0f) * kDebugRadians;
            // A plain clamp, unlike the orbit camera's: with limits of 60 to 150 degrees, a look
            // at 40 jumps to 60 at once, even without input.
            inclination = std::min(std::max(inclination + pitch, kDebugPi - hi), kDebugPi - lo);
        }
        const Vector4 turned = Direction(qel::kMatrix4Identity, inclination, azimuth);
        if (std::isfinite(turned.x) && std::isfinite(turned.y) && std::isfinite(turned.z)) m_lookDirection = turned;
    }
    Place(p, s != nullptr ? s->fov : m_fov / kDebugRadians);
}

// ---- the object-debug camera ----

void CAMERA_AddDebugObject(Instance* instance) {
    // Duplicates are kept; they do not change the pick, since only a strictly nearer object
    // replaces the best one.
    if (instance == nullptr) return;
    s_debugObjects.emplace_back();
    s_debugObjects.back().Set(instance);
}

void CAMERA_ClearDebugObjects() { s_debugObjects.clear(); }

// Builds the sphere from the rest pose, without the instance's rotation or animation. A chain with
// z offsets 0, 10 and 20 puts its segments at 0, 10 and 30, so the centre lies 13.33 above the
// instance and the radius is 16.67. The outputs are written only on success.
bool CAMERA_DebugObjectSphere(const Instance* instance, Vector4& centre, float& radius) {
    const Model* model = instance != nullptr ? instance->model : nullptr;
    if (model == nullptr || model->segments == nullptr || model->segmentCount <= 0) return false;
    // Each segment's rest position is its parent's plus its own offset; a
    // parent that is not an earlier segment counts as the root.
    const int32_t count = model->segmentCount;
    std::vector<Vector3> at(static_cast<size_t>(count));
    Vector3 sum(0.0f, 0.0f, 0.0f);
    for (int32_t i = 0; i < count; ++i) {
        const ModelSegment& segment = model->segments[i];
        // A parent with a lower index already has its position worked out, so one pass is enough.
        const Vector3 base = segment.parent >= 0 && segment.parent < i ? at[static_cast<size_t>(segment.parent)]
                                                                        : Vector3(0.0f, 0.0f, 0.0f);
        at[static_cast<size_t>(i)] = Vector3(base.x + segment.localTranslation.x, base.y + segment.localTranslation.y,
                                             base.z + segment.localTranslation.z);
        sum = Vector3(sum.x + at[static_cast<size_t>(i)].x, sum.y + at[static_cast<size_t>(i)].y,
                      sum.z + at[static_cast<size_t>(i)].z);
    }
    const Vector3 mean(sum.x / static_cast<float>(count), sum.y / static_cast<float>(count),
                       sum.z / static_cast<float>(count));
    // The radius reaches the farthest segment origin, not the mesh surface; a single segment gives
    // 0.
    float most = 0.0f;
    for (const Vector3& p : at) {
        const float dx = p.x - mean.x, dy = p.y - mean.y, dz = p.z - mean.z;
        most = std::max(most, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    centre = Vector4(instance->position.x + mean.x, instance->position.y + mean.y, instance->position.z + mean.z, 0.0f);
    radius = most;
    return true;
}

// An unknown key gives an empty string, never null, so the result can be printed directly.
const char* CAMERA_DebugKeyLabel(int32_t key) {
    return key >= 0 && key < kDebugKeyLabels ? s_keyLabels[key] : "";
}

void ObjectDebugCamera::SetSettingsId(int32_t id) {
    m_objectDataId = id;
    const auto* item = static_cast<const ObjectDebugCameraSettings*>(
        CAMERA_GetDebugSettings(id, kCameraModeObjectDebug, sizeof(ObjectDebugCameraSettings)));
    if (item == nullptr)
        if (const PlayerObjectData* data = FirstPlayerData())
            item = static_cast<const ObjectDebugCameraSettings*>(CAMERA_GetDebugSettings(
                data->objectDebugCameraSettingsId, kCameraModeObjectDebug, sizeof(ObjectDebugCameraSettings)));
    // The free camera's id is resolved here, once per call, and becomes -1 when neither record is
    // found.
    m_freeSettingsId = item != nullptr ? item->freeSettingsId : -1;
}

void ObjectDebugCamera::DebugStep() {
    // At most 15 characters are copied into the zeroed 16-byte label, so the last byte stays as
    // the terminator.
    std::strncpy(s_keyLabels[kDebugKeyNext], "next", sizeof s_keyLabels[0] - 1);
    std::strncpy(s_keyLabels[kDebugKeyPrev], "prev", sizeof s_keyLabels[0] - 1);
    const Player* first = PlayerManager::GetPlayer(0);
    if (!Held(first, kActionDebugNext, kActionPressed) && !Held(first, kActionDebugPrev, kActionPressed)) return;
    const Matrix4 camera = CAMERA_GetPlayerCameraTransform(first);
    Matrix4 view;
    // The inverse of the camera transform takes world points into view space, where z is the depth
    // ahead.
    qel::Matrix4InvertRigid(view, camera);
    Instance* best = nullptr;
    float bestDistance = 0.0f;
    for (const qel::InstanceHandle& handle : s_debugObjects) {
        Instance* object = handle.Get();
        Vector4 centre;
        float radius = 0.0f;
        if (!CAMERA_DebugObjectSphere(object, centre, radius)) continue;
        Vector3 local;
        qel::Matrix4TransformPoint(local, view, Xyz(centre));
        // An object whose centre lies behind the camera is dropped, even if its sphere reaches in
        // front.
        if (local.z <= 0.0f || !IsSphereInPlayerView(centre, radius, first)) continue;
        // Distance is taken to the centre, not the surface; on a tie the object registered first
        // wins.
        const float distance = std::sqrt(local.x * local.x + local.y * local.y + local.z * local.z);
        if (best == nullptr || distance < bestDistance) {
            best = object;
            bestDistance = distance;
        }
    }
    // With nothing in view the earlier pick and its distance stay.
    if (best == nullptr) return;
    m_picked.Set(best);
    m_pickedDistance = bestDistance;
}

void ObjectDebugCamera::Update() {
    DebugStep();
    // Picking goes on while the object view is frozen. This flag stops the whole free camera,
    // turning included, whereas m_frozen stops only its travel.
    if (!m_objectFrozen) FreeCamera::Update();
}

// ---- the model-view camera ----

void ModelViewCamera::Update() { CAMERA_PlaceModelViewCamera(); }

void ModelViewCamera::Reset() {
    const auto* s = static_cast<const ModelViewCameraSettings*>(
        CAMERA_GetDebugSettings(m_settingsId, kCameraModeModelView, sizeof(ModelViewCameraSettings)));
    if (s != nullptr && std::isfinite(s->fov)) m_fov = s->fov * kDebugRadians;
}

// Without an id of its own the camera takes the one the player tuning
// names; with neither it keeps its view.
void ModelViewCamera::Activate(ICamera* previous) {
    // An id found in the tuning is kept for later activations; if none is found, the id stays -1
    // and the next activation asks again.
    if (m_settingsId == -1) {
        const int32_t id = PLAYER_GetTuningInt(kTuningModelViewSettingsId);
        if (id > 0) m_settingsId = id;
    }
    CopyView(previous);
    // The field of view is not part of the copied view, so it is taken from the settings here, if
    // they are valid.
    Reset();
}

bool ModelViewCamera::ShiftWithInstance(Instance* instance, const Vector3& offset) {
    // Only the camera's own target carries it along; a null instance is refused first, so it
    // cannot match an empty target handle.
    if (instance == nullptr || instance != m_target.Get()) return false;
    Translate(offset);
    return true;
}
