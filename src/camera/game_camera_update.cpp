// The game camera's frame: the look-ahead push, the component step, the
// pivot frame, the orbit step with collision and occlusion, the look
// direction, the target fade and the camera matrix.
#include "camera/camera_shakes.h"
#include "camera/game_camera.h"

#include <algorithm>
#include <cmath>

#include "camera/camera_manager.h"
#include "camera/player_camera.h"
#include "core/math/scalar.h"
#include "core/options/game_options.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/general_bank.h"
#include "data/objects/global_banks.h"
#include "game/player/player_manager.h"
#include "game/player/player_targeting.h"
#include "input/input_controller.h"
#include "instance/record/instance.h"
#include "instance/record/instance_geometries.h"
#include "instance/messages/instance_message.h"
#include "instance/markup/markup_item.h"
#include "physics/geometry.h"
#include "physics/physics_proxy.h"

using qel::Matrix4;
using qel::Vector3;
using qel::Vector4;

namespace {

constexpr float kPi = 3.1415927f;
// The look input below this (either axis, either way) is no input.
constexpr float kManualInput = 1e-06f;
// The players' common motion counts when their directions agree this well.
constexpr float kCommonMotionCosine = 0.75f;
constexpr float kLookAheadBuildSpeed = 10.0f;
constexpr int32_t kQueryHealth = 30;
// Occlusion never pulls the camera closer to the pivot than this.
constexpr float kOcclusionNearest = 300.0f;
// The game options that invert the camera's turning.
constexpr int32_t kOptionInvertHorizontal = 14;
constexpr int32_t kOptionInvertVertical = 15;
constexpr int32_t kSituationGrappleFocus = 6;
constexpr int32_t kSituationBelowSurface = 19;

// The helpers here work on x, y and z and write w as 0, so a point and a direction look alike. Of
// them, Transform is the one that treats its argument as a point.
Vector4 V4(const Vector3& v) { return Vector4(v.x, v.y, v.z, 0.0f); }
Vector3 V3(const Vector4& v) { return Vector3(v.x, v.y, v.z); }
Vector4 Add(const Vector4& a, const Vector4& b) { return Vector4(a.x + b.x, a.y + b.y, a.z + b.z, 0.0f); }
Vector4 Sub(const Vector4& a, const Vector4& b) { return Vector4(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f); }
Vector4 Scale(const Vector4& a, float s) { return Vector4(a.x * s, a.y * s, a.z * s, 0.0f); }
float Dot(const Vector4& a, const Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const Vector4& a) { return std::sqrt(Dot(a, a)); }
Vector4 Cross(const Vector4& a, const Vector4& b) {
    return Vector4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}
// A vector with no usable length returns false and stays as it was, so the caller has to pick its
// own fallback.
bool Normalise(Vector4& v) {
    if (!qel::Vector3CanNormalize(V3(v))) return false;
    v = Scale(v, 1.0f / Length(v));
    return true;
}
bool Finite(const Vector4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// Rows 0 to 2 of a matrix are its axes and row 3 its position, the same layout FromRows builds.
Vector4 Row(const Matrix4& m, int32_t r) { return Vector4(m.m[r][0], m.m[r][1], m.m[r][2], 0.0f); }
Vector4 Transform(const Matrix4& m, const Vector4& p) {
    Vector3 out;
    qel::Matrix4TransformPoint(out, m, V3(p));
    return V4(out);
}
Matrix4 FromRows(const Vector4& x, const Vector4& y, const Vector4& z, const Vector4& at) {
    Matrix4 m;
    qel::Matrix4FromAxesAndPosition(m, V3(x), V3(y), V3(z), V3(at));
    return m;
}

// The player counts as in play: its instance answers query 30 above 0.
bool InPlay(const Player* player) {
    return player != nullptr && player->m_instance != nullptr &&
           INSTANCE_Query(player->m_instance, kQueryHealth) > 0;
}

// The general bank's record when it reaches past the look-ahead values, else null.
const GeneralBankRecord* GeneralBank() {
    // A null result makes UpdateLookAhead work with limits of 0: two players then can't build a
    // push, and one player's push is scaled to nothing.
    const GlobalBank& bank = GetGlobalBanks().general;
    if (bank.data == nullptr || bank.entry == nullptr ||
        bank.entry->dataSize < offsetof(GeneralBankRecord, cameraLookAheadTimeLimit) + sizeof(float))
        return nullptr;
    return static_cast<const GeneralBankRecord*>(bank.data);
}

// The player's movement stick: its controller's axes 0 and 1 (zero without one).
void MoveStick(const Player* player, float& x, float& y) {
    // Both outputs are zeroed before the early return, so a player without a usable controller
    // reads as a stick at rest.
    x = y = 0.0f;
    const InputController* controller =
        player != nullptr && player->m_inputSlot >= 0 ? player->GetInputController() : nullptr;
    if (controller == nullptr || controller->axes == nullptr || controller->axisCount < 2) return;
    x = controller->GetAxisValue(0);
    y = controller->GetAxisValue(1);
    if (!std::isfinite(x)) x = 0.0f;
    if (!std::isfinite(y)) y = 0.0f;
}

// Bone `segment` of the instance's current matrices, or null.
const Matrix4* SegmentMatrix(const Instance* instance, int32_t segment) {
    // The instance and its matrices are tested before the bone count is asked for. The result
    // points into the instance's own array, not to a copy.
    if (instance == nullptr || instance->boneMatrices == nullptr || segment < 0 ||
        segment >= INSTANCE_GetBoneCount(instance))
        return nullptr;
    return &instance->boneMatrices[segment];
}

// The nearest distance from `point` to the instance's collision geometry;
// false when it has none.
bool GeometryDistance(const Instance* instance, const Vector4& point, float& out) {
    // `out` is written only once a geometry is found: the first one is taken through !found
    // without reading `out`, so the caller's value doesn't matter. The instance itself must not be
    // null.
    bool found = false;
    auto consider = [&](const Geometry* g) {
        if (g == nullptr) return;
        Vector3 at, normal;
        g->ClosestPoint(at, normal, V3(point));
        const float d = Length(Sub(V4(at), point));
        if (!found || d < out) out = d;
        found = true;
    };
    if (instance->physicsProxy != nullptr) consider(instance->physicsProxy->geometry);
    if (const InstanceGeometryTable* table = instance->geometryTable)
        for (int32_t i = 0; i < table->count && i < InstanceGeometryTable::kCapacity; ++i)
            consider(table->geometries[i]);
    return found;
}

}  // namespace

// ---- The frame ----

void GameCamera::Update() {
    // The steps run in a fixed order, each on the result of the one before: the look-ahead push,
    // the components, the pivot frame, the orbit around it, the look direction from the new
    // position, the fade, and last the matrices. The early returns for missing settings, a missing
    // player or a missing pivot leave the camera matrix as it stands.
    GameCameraSettingsLists lists;
    const GameCameraSettings* settings = Settings(&lists);
    if (settings == nullptr) return;
    const float dt = CameraManager::FrameStep();
    // Last frame's matrices are saved before anything below can rewrite them.
    m_secondCameraMatrix = m_cameraMatrix;
    m_secondViewMatrix = m_viewMatrix;
    m_targetFocus.fallback = Row(m_pivotFrame, 3);
    // The blend runs from 0 to 1 in m_sideBlendTime seconds, and back at the same rate. With a
    // time of 0.5 and a step of 0.1 it moves 0.2 a frame, so five frames cover it. A time of 0 or
    // less skips the division and switches at once.
    if (m_sideBlendTime > 0.0f) {
        const float step = dt / m_sideBlendTime;
        m_sideBlend = m_sideOffsetOn != 0 ? std::min(m_sideBlend + step, 1.0f) : std::max(m_sideBlend - step, 0.0f);
    } else {
        m_sideBlend = m_sideOffsetOn != 0 ? 1.0f : 0.0f;
    }
    // The camera works only for a player's character.
    Player* player = TargetPlayer();
    // ComponentStep and OrbitStep fetch the player again and use it without a test, so they rely
    // on this return.
    if (player == nullptr) return;
    UpdateLookAhead();
    ComponentStep(settings, lists, dt);
    // The weight is written after ComponentStep because the target focus is updated there, and its
    // state and point may differ from last frame's.
    if (m_targetFocus.state != CombatTargetFocus::kNone)
        if (DynamicFocusPoint* point = m_targetFocus.FocusPoint()) point->weight = m_focusWeight;
    // The old frame must be kept before BuildPivotFrame replaces it: OrbitStep gives both the old
    // and the new pivot position to the occlusion test.
    m_previousPivotFrame = m_pivotFrame;
    // A target without model matrices gives no pivot: the camera keeps its
    // pose rather than orbit the world's origin, and a reset that waited for
    // the matrices runs once they are there.
    if (!HasPivot()) return;
    if (m_resetPending != 0) {
        Reset();
        return;
    }
    // The pivot frame comes first because the orbit's distance and angles are measured in its
    // axes.
    BuildPivotFrame();
    AnticStep(dt);
    OrbitStep(settings, dt);
    UpdateLookDirection();
    TargetFade(settings);
    // Shakes go onto the matrix and not into m_position, so the view matrix and eye point taken
    // from it below carry them while the orbit goes on from the unshaken position.
    BuildLookMatrix(true);
    qel::Matrix4InvertRigid(m_viewMatrix, m_cameraMatrix);
    m_eyePoint = Row(m_cameraMatrix, 3);
    UpdateRotationFromMatrix();
    m_fov = settings->fov * kCameraDegrees;
}

// ---- The look-ahead push ----

void GameCamera::UpdateLookAhead() {
    const Vector4 m = V4(PlayerManager::GetCommonMotion(kCommonMotionCosine));
    // Motion that isn't finite would stay in the accumulated push for good, so such a frame
    // changes neither the push nor its history.
    if (!Finite(m)) return;
    const int32_t count = PlayerManager::GetPlayerCount();
    const GeneralBankRecord* bank = GeneralBank();
    const float limit = bank != nullptr ? bank->cameraCoopSeparationLimit : 0.0f;
    const float pushLength = bank != nullptr ? bank->cameraLookAheadLength : 0.0f;
    const float timeLimit = bank != nullptr ? bank->cameraLookAheadTimeLimit : 0.0f;
    bool build = false;
    // Anything but one or two players leaves `build` false. Two players must also be closer
    // together than the bank's limit.
    if (Length(m) > kLookAheadBuildSpeed) {
        if (count == 1) build = true;
        if (count == 2) build = Length(V4(PlayerManager::GetLargestSeparation())) < limit;
    }
    // The flag of one player's targeting is enough to block the push, and one player out of play
    // is enough to stop it building. The two differ below: for a single player, only blocking
    // clears the push.
    bool blocked = false;
    for (int32_t i = 0; i < count; ++i) {
        const Player* p = PlayerManager::GetPlayer(i);
        if (p == nullptr) continue;
        if (p->m_targeting != nullptr && p->m_targeting->TestFlag32()) blocked = true;
        if (!InPlay(p)) build = false;
    }
    // The time gathered while building is a grace period. With 0.2 left and frames of 0.125, the
    // first frame leaves 0.075 and the second goes below zero, which is when a blocked push is
    // cleared.
    if (!build || blocked) {
        m_lookAheadTime -= gGT.frameTime;
        if (m_lookAheadTime < 0.0f) {
            m_lookAheadTime = 0.0f;
            if (blocked) m_lookAheadPush = Vector4();
        }
        // Two players apart lose the push at once; one player standing still
        // keeps looking ahead in the last direction of travel.
        if (count > 1) {
            m_lookAheadTime = 0.0f;
            m_lookAheadPush = Vector4();
        }
    } else {
        m_lookAheadTime = std::min(m_lookAheadTime + gGT.frameTime, timeLimit);
        // The common motion is summed frame by frame and the sum cut back to pushLength, so the
        // push turns gradually towards a new direction. With a limit of 100, a push of 90 plus 20
        // the same way gives 110, scaled back to 100.
        m_lookAheadPush = Add(m_lookAheadPush, m);
        const float length = Length(m_lookAheadPush);
        if (length > pushLength) m_lookAheadPush = length > 0.0f ? Scale(m_lookAheadPush, pushLength / length) : Vector4();
    }
    // The history takes a sample on each frame that gets here, cleared pushes included.
    m_lookAheadHistory.Add(m_lookAheadPush);
}

// ---- The component step ----

void GameCamera::ComponentStep(const GameCameraSettings* settings, const GameCameraSettingsLists& lists, float dt) {
    Player* player = TargetPlayer();
    const Instance* target = m_target.Get();
    const float since = m_collision.timeSincePullIn;
    // A negative time counts as settled, and so does one past 0.5. In between, at 0.3 for example,
    // the pull-in is still recent and both points are told so.
    const bool settled = since < 0.0f || since > 0.5f;
    const int32_t focusCount = m_focusSet.candidateCount + m_focusSet.fadingCount;
    // The pivot and look points read the focus set's output from the previous frame, since the set
    // is updated further down. The set in turn takes this frame's look point, so moving either
    // call changes which frame's data is used.
    m_pivotPoint.Update(player, dt, m_focusSet.output, focusCount, settled);
    m_lookPoint.Update(player, dt, m_focusSet.output, focusCount, settled);
    m_yawLimit.Update(dt);
    m_pitchLimit.Update(dt);
    m_yawController.Update(player, dt);
    m_pitchController.Update(player, dt);
    // These calls advance the targets' timers. The turn itself is taken in OrbitStep through Step.
    m_yawTarget.UpdateTimer(dt);
    m_pitchTarget.UpdateTimer(dt);
    // A record without its look tuning turns with none (not at all).
    static const LookTuning kNoTuning{};
    m_lookInput.Update(player, lists.lookTuning ? settings->lookTuning : kNoTuning, dt);
    m_focusSet.Update(player, m_lookPoint.Output(), dt);
    m_targetFocus.Update(player, settings->targetFocus, dt);

    const float heading = target != nullptr ? target->rotation.z : 0.0f;
    if (m_headingFollowLimited != 0) {
        if (m_followHeading != 0) {
            // Wrapping the error makes the frame turn the short way round. From an angle of -3.0
            // to a heading of 3.0 the plain difference is 6.0, but the wrapped one is about -0.28.
            // The step is capped by the error, so it can't overshoot.
            const float e = qel::AngleWrapPi(heading - m_pivotAngles.z);
            m_pivotAngles.z += CameraSign(e) * std::min(std::fabs(e), m_headingFollowSpeed * dt);
            m_pivotAngles.x = m_pivotAngles.y = 0.0f;
        } else {
            m_pivotAngles = Vector4();
        }
    } else if (m_followHeading != 0) {
        m_pivotAngles = Vector4(0.0f, 0.0f, heading, 0.0f);
    } else {
        m_pivotAngles = Vector4();
    }

    // The controllers ride along while the camera markup is the one the
    // player's second attachment record holds.
    const CameraManager* manager = player->m_cameraManager;
    const MarkupItem* markup = manager != nullptr ? manager->GetCameraMarkup() : nullptr;
    // The null test matters: without it, no camera markup and an empty attachment record would
    // compare equal and set the ride byte.
    const uint8_t ride = markup != nullptr && markup == player->m_jumpTarget2.item ? 1 : 0;
    m_yawController.rideByte = m_pitchController.rideByte = ride;

    if (m_attachBlend != 0) AttachBlendStep(dt);
    if (settings->collisionOn != 0) CollisionRefresh(settings, dt);
}

// The time is compared before it is advanced, so the flag is cleared on the call after the one
// that reaches m_attachBlendTime. While the flag is set, OrbitStep leaves out the yaw limit and
// spreads the change of distance over the time left.
void GameCamera::AttachBlendStep(float dt) {
    // The focus points the context requests name are not looked up yet, so
    // only the blend's own time runs.
    if (m_attachBlendElapsed < m_attachBlendTime)
        m_attachBlendElapsed += dt;
    else
        m_attachBlend = 0;
}

// Sets up the collision for this frame's OrbitStep and picks its surface mode. The mode stays off
// until the camera has spent more than 0.3 seconds on the player's side of the surface. That time
// adds up over frames and isn't cleared here when the camera changes sides.
void GameCamera::CollisionRefresh(const GameCameraSettings* settings, float dt) {
    Player* player = TargetPlayer();
    // The set-up ends with the component's timer step.
    m_collision.Setup(settings->collisionRadius, settings->collisionMinimum, Row(m_cameraMatrix, 0), m_target.Get(),
                      dt);
    const bool below = m_situation == kSituationBelowSurface;
    if (m_surfaceTime > 0.3f) {
        m_collision.SetSurfaceMode(below ? CameraCollision::kSurfaceBelow : CameraCollision::kSurfaceAbove);
        return;
    }
    m_collision.SetSurfaceMode(CameraCollision::kSurfaceNone);
    float height = 0.0f, lowered = 0.0f;
    if (!CAMERA_TargetSurfaceHeight(player, height, lowered)) return;
    // Above the surface a margin of 50 is asked for: with a height of 100 the camera must be
    // higher than 150. Below it, the lowered height is the bound.
    const bool onPlayersSide = below ? m_position.z < lowered : m_position.z > height + 50.0f;
    if (onPlayersSide) m_surfaceTime += dt;
}

// ---- The pivot frame ----

void GameCamera::BuildPivotFrame() {
    Player* player = TargetPlayer();
    const Vector4 pivot = m_pivotPoint.Output();
    // This case comes before the m_pivotRebuild test, so the grapple's frame is built even while
    // rebuilding is off.
    if (m_targetFocus.state == CombatTargetFocus::kGrapple && m_situation == kSituationGrappleFocus) {
        // Facing away from what the grapple holds.
        Vector4 f = Sub(pivot, m_targetFocus.TargetPoint(player));
        f.z = 0.0f;
        // The test is on the squared length, so a flat distance under about 0.32 counts as no
        // direction and world x is used.
        if (Dot(f, f) > 0.1f)
            f = Scale(f, 1.0f / Length(f));
        else
            f = Vector4(1.0f, 0.0f, 0.0f, 0.0f);
        // The first axis is f turned a quarter clockwise seen from above: f = (1, 0) gives (0,
        // -1). With world up as the third axis, the frame is right-handed.
        m_pivotFrame = FromRows(Vector4(f.y, -f.x, 0.0f, 0.0f), f, Vector4(0.0f, 0.0f, 1.0f, 0.0f), pivot);
        return;
    }
    // With rebuilding off, the whole frame is kept, its position included.
    if (m_pivotRebuild == 0) return;
    Matrix4 frame;
    if (PivotFrameFromMarkup(frame)) {
        m_pivotFrame = frame;
        return;
    }
    BuildPivotFrameFromAngles();
    SetPivotPosition(pivot);
}

// Builds the frame from the markup segment the player is on. On false, `frame` is untouched and
// BuildPivotFrame uses the pivot angles instead.
bool GameCamera::PivotFrameFromMarkup(Matrix4& frame) const {
    if (m_followHeading == 0) return false;
    const Player* player = TargetPlayer();
    const CameraManager* manager = player != nullptr ? player->m_cameraManager : nullptr;
    const MarkupItem* item = manager != nullptr ? manager->GetCameraMarkup() : nullptr;
    if (item == nullptr) return false;
    const int32_t type = MarkupItem::GetMarkupType(item);
    if (!((type >= 16 && type <= 20) || type == 1 || type == 9)) return false;
    const float parameter = PLAYER_GetAttachmentParameter(player, item);
    // The whole part of the parameter picks the segment: 2.7 gives segment 2. A negative parameter
    // or one that isn't a number gives segment 0.
    const int32_t n = parameter > 0.0f ? static_cast<int32_t>(parameter) : 0;
    Vector3 normal3;
    MarkupItem::GetNormal(normal3, item, n);
    Vector4 N = V4(normal3);
    Vector3 a, b;
    if (!Normalise(N) || !MarkupItem::GetSegment(item, n, a, b)) return false;
    Vector4 d = Sub(V4(b), V4(a));
    if (!Normalise(d)) return false;
    // In each branch y is the markup's normal made square to a fixed axis: world up for types 16
    // to 20, the segment for the others. The segment, reversed, becomes x for type 1 and z for
    // type 9. The cross products don't have unit length, hence the normalising after the branches.
    Vector4 x, y, z;
    if (type >= 16 && type <= 20) {
        const Vector4 U(0.0f, 0.0f, 1.0f, 0.0f);
        x = Cross(N, U);
        y = Cross(U, x);
        z = U;
    } else if (type == 1) {
        const Vector4 back = Scale(d, -1.0f);
        z = Cross(back, N);
        x = back;
        y = Cross(z, back);
    } else {
        x = Cross(d, N);
        y = Cross(x, d);
        z = Scale(d, -1.0f);
    }
    // A frame the markup cannot give (its normal along the segment) leaves
    // the one from the pivot angles.
    if (!Normalise(x) || !Normalise(y) || !Normalise(z)) return false;
    frame = FromRows(x, y, z, m_pivotPoint.Output());
    return true;
}

// ---- Antics ----

void GameCamera::AnticStep(float dt) {
    if (m_requestedAntic == -1 || m_runningAntic != nullptr) return;
    // The delay runs down until less than one frame of it is left. At 0.05 with steps of 0.02 it
    // goes to 0.03, then 0.01, and the third call gets past this test.
    if (!(m_anticDelay < dt)) {
        m_anticDelay -= dt;
        return;
    }
    // No antic is held (the settings' mode entries that add them are not
    // read yet): the request is dropped.
    m_requestedAntic = -1;
    m_anticDelay = 0.0f;
}

// ---- The orbit ----

OrbitCoordinates GameCamera::Spherical(const Vector4& point) {
    // The dot products with the pivot's axes give the point in pivot space, which holds because
    // the axes are unit length and square to each other. Inclination is measured from the third
    // axis, so 0 is straight above and pi/2 level. A local point (0, 300, 0) gives distance 300
    // and both angles pi/2.
    const Vector4 d = Sub(point, Row(m_pivotFrame, 3));
    float local[3];
    for (int32_t k = 0; k < 3; ++k) local[k] = Dot(d, Row(m_pivotFrame, k));
    // Starting from the last result means that an angle which can't be measured, as when the point
    // lies on the pivot, keeps its earlier value. Each successful call replaces m_lastOrbit, so
    // the order of calls matters.
    OrbitCoordinates c = m_lastOrbit;
    c.distance = std::sqrt(local[0] * local[0] + local[1] * local[1] + local[2] * local[2]);
    if (!std::isfinite(c.distance)) return m_lastOrbit;
    if (c.distance > 1e-06f) {
        c.inclination = qel::SafeAcos(local[2] / c.distance);
        // Straight above or below the pivot there is no azimuth: the last holds.
        if (local[0] * local[0] + local[1] * local[1] > 1e-12f) c.azimuth = std::atan2(local[1], local[0]);
    }
    m_lastOrbit = c;
    return c;
}

// The inverse of Spherical: distance 300 with both angles pi/2 gives the local point (0, 300, 0),
// then carried into the world by the pivot frame.
Vector4 GameCamera::OnOrbit(float distance, float inclination, float azimuth) const {
    const float s = std::sin(inclination);
    const Vector4 local(distance * s * std::cos(azimuth), distance * s * std::sin(azimuth),
                        distance * std::cos(inclination), 0.0f);
    return Transform(m_pivotFrame, local);
}

// A path with capture on owns the camera until the camera comes within captureRadius of the path's
// point. With capture off it owns it throughout. In OrbitStep this turns collision on even where
// the settings have it off.
bool GameCamera::PathOwnsCamera() const {
    const CameraPositionPath* record = m_path.Record();
    if (record == nullptr) return false;
    if (record->captureOn == 0) return true;
    return !(Length(Sub(m_position, m_path.point)) < record->captureRadius);
}

void GameCamera::GroundRide() {
    Player* player = TargetPlayer();
    const CameraManager* manager = player->m_cameraManager;
    // Forgetting the support makes the next contact start from a fresh matrix. Otherwise the
    // camera would be carried by all the movement the ground made in between.
    auto forget = [this] {
        m_supportInstance.Set(nullptr);
        m_supportSegment = -1;
    };
    if (manager != nullptr && manager->IsCameraHeld()) {
        forget();
        return;
    }
    Player::SupportRef support;
    player->GetSupportVelocity(&support, nullptr);
    Instance* on = support.handle.Get();
    const Matrix4* segment = SegmentMatrix(on, support.bone);
    if (segment == nullptr) {
        forget();
        return;
    }
    // Both the instance and the bone must match last frame's. On a first contact the matrix is
    // just recorded and nothing moves.
    if (on == m_supportInstance.Get() && support.bone == m_supportSegment) {
        // Carried: into the old frame of the ground and out with its new one.
        Matrix4 inverse;
        qel::Matrix4InvertRigid(inverse, m_supportMatrix);
        // Both positions are carried, so the gap between them keeps its length and the follow step
        // isn't made to chase the ground. Ground that shifts by 10 along x shifts both by 10.
        for (Vector4* p : {&m_position, &m_desired}) *p = Transform(*segment, Transform(inverse, *p));
    }
    m_supportMatrix = *segment;
    m_supportInstance.Set(on);
    m_supportSegment = support.bone;
}

// Sets the extra distance that keeps two players in view. With a start of 500, a factor of 0.5 and
// players 700 apart it is 100, up to m_maxSpread. With one player, or one out of play, the last
// value stays.
void GameCamera::UpdateSpread() {
    if (m_keepSpread != 0) {
        m_extraDistance = m_maxSpread;
        return;
    }
    if (PlayerManager::GetPlayerCount() < 2) return;
    const Player* a = PlayerManager::GetPlayer(0);
    const Player* b = PlayerManager::GetPlayer(1);
    if (!InPlay(a) || !InPlay(b)) return;
    const Vector4 d = Sub(V4(a->m_instance->position), V4(b->m_instance->position));
    const float s = Length(d);
    m_extraDistance = s > m_spreadStart ? std::min((s - m_spreadStart) * m_spreadFactor, m_maxSpread) : 0.0f;
}

// Moves m_desired round the pivot and lets m_position follow it. The automatic orbit is solved
// first, then collision, the pitch correction, occlusion and the follow step. A manual turn comes
// last, starting from the resolved m_desired.
void GameCamera::OrbitStep(const GameCameraSettings* settings, float dt) {
    Player* player = TargetPlayer();
    const Vector4 pivot = Row(m_pivotFrame, 3);
    GroundRide();

    // The look input, inverted by the options as they stand this frame.
    const float sx = GetGameOption(kOptionInvertHorizontal) != 0.0f ? -1.0f : 1.0f;
    const float sy = GetGameOption(kOptionInvertVertical) != 0.0f ? -1.0f : 1.0f;
    // Speeds are per second and are scaled by dt. Pointer deltas are already a frame's movement
    // and are not.
    const float yawInput = (m_lookInput.horizontalSpeed * dt + m_lookInput.pointerDeltaX) * m_inputScale * sx;
    const float pitchInput = (m_lookInput.verticalSpeed * dt + m_lookInput.pointerDeltaY) * m_inputScale * sy;
    const bool manual = std::fabs(yawInput) >= kManualInput || std::fabs(pitchInput) >= kManualInput;
    float stickX = 0.0f, stickY = 0.0f;
    MoveStick(player, stickX, stickY);
    const bool moving = std::fabs(stickX) >= kManualInput || std::fabs(stickY) >= kManualInput;

    // Measured from m_desired, not m_position, and after GroundRide, so the ground's motion is
    // already in it.
    OrbitCoordinates c = Spherical(m_desired);
    const bool pathRuns = m_path.IsRunning();
    if (pathRuns) {
        m_path.Step(player, m_pivotFrame, c, dt);
        m_pathSpeeds[0] = m_path.azimuthStep;
        m_pathSpeeds[1] = m_path.inclinationStep;
        m_pathSpeeds[2] = m_path.distanceStep;
    }
    float yawDelta = 0.0f, pitchDelta = 0.0f, g = 0.0f;
    if (manual) {
        // Manual input cancels both turn targets even when it moves one axis, so neither resumes
        // after the input ends.
        if (m_yawTarget.IsActive() || m_pitchTarget.IsActive()) {
            m_yawTarget.Stop();
            m_pitchTarget.Stop();
        }
        yawDelta = -yawInput;
        pitchDelta = -pitchInput;
        if (yawInput != 0.0f || pitchInput != 0.0f) m_restoreAnticAngles = 0;
        m_inputIdleTime = 0.0f;
    } else {
        // The idle factor weakens the path's and the controllers' turns. A turn towards a target
        // is not scaled by it.
        g = GetIdleFactor();
        if (pathRuns)
            yawDelta = m_pathSpeeds[0] * g;
        else if (m_yawTarget.IsActive())
            yawDelta = m_yawTarget.Step(c.azimuth, dt);
        else
            yawDelta = m_yawController.Step(player, c.azimuth, c.azimuth, c.inclination, dt) * g;
        if (pathRuns)
            pitchDelta = m_pathSpeeds[1] * g;
        else if (m_pitchTarget.IsActive())
            pitchDelta = m_pitchTarget.Step(c.inclination, dt);
        else
            pitchDelta = m_pitchController.Step(player, c.inclination, c.azimuth, c.inclination, dt) * g;
        // Idle time runs at the settings' scale only while the player is moving and the idle delay
        // has already passed. Until then it runs in plain seconds.
        const bool scaled = moving && m_inputIdleTime > IdleDelay(settings);
        m_inputIdleTime += scaled ? settings->idleTimeScale * dt : dt;
    }
    m_inputIdleTime = std::min(m_inputIdleTime, 1000.0f);

    // The distance.
    const CameraPositionPath* record = m_path.Record();
    if (!manual && pathRuns && record != nullptr && record->distanceOn != 0) {
        m_orbitDistance += m_pathSpeeds[2] * g;
        m_freeTime = std::min(m_freeTime + dt, 1000.0f);
    } else {
        UpdateSpread();
        const float e = m_baseDistance + m_extraDistance - m_orbitDistance;
        float s = m_distanceSpeed * dt;
        // This speeds the change of distance up when far off and slows it near the goal. With s =
        // 10, an error of 100 gives 8, cut to 1, so the speed grows; an error of 15 gives -0.5, so
        // it drops. The floor of 1 keeps a tiny step from blowing up the quotient.
        float k = std::clamp((std::fabs(e) - 2.0f * s) / std::max(s, 1.0f), -1.0f, 1.0f);
        if (m_attachBlend != 0) {
            // During an attach blend the error is spread over the time left: 90 units with 0.3
            // seconds to go and a dt of 0.1 gives a step of 30. The floor of 1/30 keeps the
            // divisor above zero at the end.
            s = std::fabs(dt * e / std::max(m_attachBlendTime - m_attachBlendElapsed, 1.0f / 30.0f));
            k = 0.0f;
        }
        // m_distanceRate is both the acceleration and the top speed.
        m_distanceSpeed = std::clamp(m_distanceSpeed + dt * k * m_distanceRate, 0.0f, std::max(m_distanceRate, 0.0f));
        // The step is capped by the error, so the distance lands on its goal without swinging past
        // it.
        m_orbitDistance += CameraSign(e) * std::min(s, std::fabs(e));
        m_freeTime = manual ? 0.0f : std::min(m_freeTime + dt, 1000.0f);
    }

    // The automatic orbit: its turn only without manual input.
    float a = c.azimuth + (manual ? 0.0f : yawDelta);
    float i = c.inclination + (manual ? 0.0f : pitchDelta);
    if (m_attachBlend == 0) a = m_yawLimit.Apply(a, dt);
    // The range from 0 to pi keeps the orbit from passing over a pole, where the azimuth would
    // flip.
    i = std::clamp(m_pitchLimit.Apply(i, dt), 0.0f, kPi);
    Vector4 q = OnOrbit(m_orbitDistance, i, a);
    // Kept for the follow step below, which adds it to its reach so the camera doesn't lag behind
    // the orbit's own turn.
    m_desiredMovement = Length(Sub(q, m_desired));

    const bool collides = PathOwnsCamera() || settings->collisionOn != 0;
    // Makes the orbit distance agree with where collision really put the camera. When that is more
    // than 0.1 shorter, the speed is cleared, so the way back out starts slowly.
    auto takeDistance = [&](const Vector4& at, const Vector4& from) {
        const float d = Length(Sub(at, from));
        if (d < m_orbitDistance - 0.1f) m_distanceSpeed = 0.0f;
        m_orbitDistance = d;
    };
    if (collides) {
        bool settledHere = false;
        if (m_collisionOverride != 0) {
            q = m_collision.Resolve(player, pivot, q);
            settledHere = true;
        } else {
            q = m_collision.ResolveOcclusion(player, Row(m_previousPivotFrame, 3), pivot, m_desired, q);
            c = Spherical(q);
            // This compares with last frame's m_desired, so it must come before q is stored there.
            // A move of more than 1 unit restarts the count of settled frames.
            settledHere = Length(Sub(q, m_desired)) <= 1.0f;
        }
        m_desired = q;
        takeDistance(q, pivot);
        m_collisionFrames = settledHere ? m_collisionFrames + 1 : 0;
    } else {
        m_desired = q;
        ++m_collisionFrames;
    }
    if (!manual && collides && m_collisionFrames > 4) {
        // Collision can leave the camera outside the pitch limits. Once more than four frames in a
        // row have settled, the limit is applied to the resolved point, and a correction shorter
        // than 1 unit is ignored to avoid jitter.
        const OrbitCoordinates now = Spherical(m_desired);
        const float limited = std::clamp(m_pitchLimit.Apply(now.inclination, dt), 0.0f, kPi);
        const Vector4 point = OnOrbit(now.distance, limited, now.azimuth);
        if (Length(Sub(point, m_desired)) >= 1.0f) m_desired = m_collision.Resolve(player, pivot, point);
    }

    // Occlusion pulls the camera in, never closer than 300.
    if (m_autoDistance != 0) {
        Vector4 d = Sub(m_desired, pivot);
        if (Normalise(d)) {
            // The probe reaches to the base distance even when the camera is closer, so an
            // obstacle beyond the camera's present place is taken into account.
            const Vector4 probe = Add(pivot, Scale(d, std::max(m_orbitDistance, m_baseDistance)));
            const Vector4 clear = m_collision.ProbeOcclusion(pivot, probe, settings->occlusionProbeRadius);
            const float nearest = std::max(kOcclusionNearest, Dot(Sub(clear, pivot), d));
            if (m_orbitDistance > nearest) {
                // The pull-in is limited in speed. From 600 with a clear distance of 450, a speed
                // of 900 and a dt of 1/30 give 570 this frame. A camera already nearer than
                // `nearest` is not pushed out.
                const float pulled = std::max(nearest, m_orbitDistance - dt * settings->occlusionPullInSpeed);
                if (pulled < m_orbitDistance - 0.1f) m_distanceSpeed = 0.0f;
                m_orbitDistance = pulled;
                m_desired = Add(pivot, Scale(d, m_orbitDistance));
            }
        }
    }

    // The camera follows its desired position.
    const Vector4 gap = Sub(m_desired, m_position);
    // The floor keeps the division below defined when the camera is already in place.
    const float m = std::max(Length(gap), 0.01f);
    // The fraction of the gap covered this frame. A speed of 600 at 1/30 gives 20, plus 5 of orbit
    // movement makes 25, so a gap of 50 is half closed. The cap at 1 stops an overshoot.
    const float t = std::min((dt * settings->positionFollowSpeed + m_desiredMovement) / m, 1.0f);
    m_position = Add(m_position, Scale(gap, t));
    if (!Finite(m_position)) m_position = Vector4();

    // A manual turn moves the camera at once.
    if (manual) {
        const OrbitCoordinates now = Spherical(m_desired);
        // The turn is added here, with the hard form of the limits, because the automatic pass
        // above left it out for manual input.
        float ma = now.azimuth + yawDelta;
        if (m_attachBlend == 0) ma = m_yawLimit.ApplyHard(ma);
        const float mi = std::clamp(m_pitchLimit.ApplyHard(now.inclination + pitchDelta), 0.0f, kPi);
        Vector4 at = OnOrbit(m_orbitDistance, mi, ma);
        if (collides) at = m_collision.Resolve(player, pivot, at);
        // Writing the same point to both leaves no gap, so the follow step has nothing left over
        // to smooth on the next frame.
        m_position = at;
        m_desired = at;
        takeDistance(at, pivot);
    }
}

// ---- Looking, fading and the matrices ----

void GameCamera::UpdateLookDirection() {
    Vector4 d = Sub(m_lookPoint.Output(), m_position);
    // A look point at the camera's own position gives no direction, so world x stands in.
    if (!Normalise(d)) d = Vector4(1.0f, 0.0f, 0.0f, 0.0f);
    m_lookDirection = d;
}

void GameCamera::TargetFade(const GameCameraSettings* settings) {
    const Instance* target = m_target.Get();
    if (target == nullptr) return;
    // The orbit distance is the fallback for a target without collision geometry. With geometry,
    // the nearest surface counts, so a large target fades by its closest part.
    float distance = m_orbitDistance;
    float geometry = 0.0f;
    if (GeometryDistance(target, m_position, geometry)) distance = geometry;
    float fade = 1.0f;
    // At or beyond fadeDistance the fade stays 1. Closer in, the curve is read at the fraction of
    // that distance: 50 out of 200 reads it at 0.25.
    if (settings->fadeDistance > distance)
        fade = EvaluateByteCurve(settings->targetFadeCurve, std::clamp(distance / settings->fadeDistance, 0.0f, 1.0f));
    // Written for full visibility too, so a target that faded earlier returns to 1.
    WriteTargetFade(fade);
}

void GameCamera::BuildLookMatrix(bool shakes) {
    // Straight up or down along world up names no frame: the matrix keeps
    // its axes and takes the new position.
    if (!LookAlong(V3(m_position), V3(m_lookDirection))) {
        m_cameraMatrix.m[3][0] = m_position.x;
        m_cameraMatrix.m[3][1] = m_position.y;
        m_cameraMatrix.m[3][2] = m_position.z;
    }
    // Shakes come after the matrix has its axes and position, since LookAlong would overwrite
    // them.
    if (shakes && AnyPlayerShakeActive()) ApplyPlayerShakes(TargetPlayer(), m_cameraMatrix);
}
