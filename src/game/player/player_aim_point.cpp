// The targeting's aim point, its screen-to-world mapping, the aim ray, the
// aim effect, the model hit volumes and the per-frame targeting step.
#include <cmath>
#include <iterator>

#include "camera/camera_manager.h"
#include "camera/camera_view.h"
#include "core/debug/trace.h"
#include "core/math/projection.h"
#include "game/player/combat_slots.h"
#include "core/tracker/frame_timer.h"
#include "core/tracker/game_tracker.h"
#include "game/player/inventory.h"
#include "game/player/player_accessors.h"
#include "ai/target_slot_manager.h"
#include "game/player/player_components.h"
#include "game/player/item_record.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/player_point_lists.h"
#include "game/player/player_reticle.h"
#include "game/player/player_targeting.h"
#include "input/mouse_state.h"
#include "instance/record/instance.h"
#include "physics/multibody_system.h"
#include "render/backend/render_device.h"

namespace {

using namespace targeting_flag;

// What the aim rays collide with (kind 15, the owner ignored).
constexpr uint32_t kAimRayMask = 0xc5ac1983u;
// Compared with a stick magnitude. Mouse aim is given a magnitude of 1, so it passes this test
// even when the cursor is close to the aim origin.
constexpr float kStickThreshold = 0.04f;
constexpr float kCameraStickThreshold = 0.2f;
constexpr float kAssistScale = 3.1605f;
constexpr float kHoldRate = 0.033f;
constexpr float kEyeHeightFactor = 0.7f;
// On a screen running from -1 to 1 this is a quarter of its full width or height.
constexpr float kScreenStep = 0.5f;
constexpr float kProjectEpsilon = 1.1920929e-7f;
// The length of a frame at 30 frames per second, for durations that the data gives in frames.
constexpr float kFramesToMs = 33.333f;
constexpr int32_t kEventAimEffect = 51;

// Matrices here keep the translation in row 3 and the axes in rows 0 to 2. Row depends on the same
// layout.
qel::Vector3 Translation(const qel::Matrix4& m) { return qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2]); }
qel::Vector3 Row(const qel::Matrix4& m, int32_t r) { return qel::Vector3(m.m[r][0], m.m[r][1], m.m[r][2]); }

// Bone 1's translation, else (no bones, or a single one) the instance position.
qel::Vector3 SecondBonePosition(const Instance* instance) {
    return instance->boneMatrices != nullptr && instance->boneCountOverride > 1 ? Translation(instance->boneMatrices[1])
                                                                               : instance->position;
}

// The hit kinds that name an instance as aimed at. A hit of another kind still stops the aim ray
// and shortens the aim distance, but leaves aimedAtInstance empty.
bool IsAimedAtKind(int32_t kind) {
    return kind == CollisionRayRecord::kHitSphere || kind == CollisionRayRecord::kHitBox ||
           kind == CollisionRayRecord::kHitCapsule;
}

// Where `world` lies on the player camera's screen (-1..1, y up): through
// the inverse of the player camera's transform and the perspective of the
// player's fov at aspect 1 with the current near and far planes; the w
// divide only above a tiny w.
void ProjectToPlayerScreen(Player* player, const qel::Vector3& world, float& sx, float& sy) {
    const qel::Matrix4 camera = CAMERA_GetPlayerCameraTransform(player);
    qel::Matrix4 view;
    qel::Matrix4Invert(view, camera);
    qel::Matrix4 projection;
    qel::Matrix4PerspectiveFovLH(projection, CAMERA_GetPlayerFov(player, 1.0f), 1.0f, qel::GetCurrentViewNearPlane(),
                                 qel::GetCurrentViewFarPlane());
    qel::Vector3 viewPoint;
    qel::Matrix4TransformPoint(viewPoint, view, world);
    qel::Vector4 clip;
    qel::Matrix4TransformVector4(clip, projection, qel::Vector4(viewPoint.x, viewPoint.y, viewPoint.z, 1.0f));
    sx = clip.x;
    sy = clip.y;
    // A point level with the camera or behind it has no positive w. Its clip coordinates are then
    // returned undivided, so they are not a real screen position.
    if (clip.w > kProjectEpsilon) {
        sx /= clip.w;
        sy /= clip.w;
    }
}

void TraceTargeting(PlayerTargeting& t) {
    if (!qel::TraceEnabled("targeting") || t.player == nullptr) return;
    char point[96] = "-";
    if (t.hasAimPoint) {
        const qel::Vector3& p = t.player->aimPoint;
        std::snprintf(point, sizeof point, "%.2f %.2f %.2f", p.x, p.y, p.z);
    }
    char target[24] = "-";
    if (const Instance* instance = t.GetPreferredTarget())
        std::snprintf(target, sizeof target, "%u", instance->introUniqueID);
    qel::TracePrint("targeting", "pass %u player %d aim %.2f %.2f aiming %d point %s target %s", gMainLoopPass,
                    PlayerManager::IndexOf(t.player), t.player->GetAimAxisX(), t.player->GetAimAxisY(),
                    t.TestFlag(kAiming) ? 1 : 0, point, target);
}

}  // namespace

// The weapon's aim height is added to the root's z alone, so the origin stays straight above the
// root and does not sway with the upper body. Without a current weapon that has use data, the
// second bone serves instead. Without an owner the result is the zero vector.
qel::Vector3 PlayerTargeting::GetAimOrigin() const {
    if (owner == nullptr) return qel::Vector3{};
    Inventory* inventory = player != nullptr ? player->m_inventory : nullptr;
    const qel::InstanceHandle* entry = inventory != nullptr ? inventory->GetCurrentWeapon() : nullptr;
    Instance* weapon = entry != nullptr ? entry->Get() : nullptr;
    if (const ItemUseData* use = weapon != nullptr ? ITEM_GetUseData(weapon) : nullptr) {
        // Index -1 reads the matrix stored directly in front of bone 0, so boneMatrices must point
        // one matrix into its allocation. UpdateAimPoint relies on this too.
        qel::Vector3 root = owner->boneMatrices != nullptr ? Translation(owner->boneMatrices[-1]) : owner->position;
        root.z += use->aimHeight;
        return root;
    }
    return SecondBonePosition(owner);
}

// The result says whether the mouse drives the aim, not whether the direction is usable: it is
// also true with a direction of 0, 0. With normalise off, the length is the distance on screen
// between the aim origin and the cursor.
bool PlayerTargeting::MouseScreenDirection(float& x, float& y, bool normalise) {
    x = y = 0.0f;
    if (!UsesMouse() || owner == nullptr) return false;
    const MouseState& mouse = INPUT_GetMouseState();
    const float inverseAspect = PLAYER_GetInverseDisplayAspect();
    // The cursor is measured down the screen, the projection up it: the
    // cursor's point is turned upright so that the direction agrees with
    // the stick's (and ScreenToWorld's).
    const float nx = (mouse.cursorX - 0.5f) * 2.0f * inverseAspect;
    // A cursor at 0.75, 0.25 gives ny = 0.5 and nx = 0.5 times the inverse aspect, which is to the
    // right of and above the centre.
    const float ny = (0.5f - mouse.cursorY) * 2.0f;
    float ox = 0.0f, oy = 0.0f;
    ProjectToPlayerScreen(player, GetAimOrigin(), ox, oy);
    x = nx - ox;
    y = ny - oy;
    // A bad projection is reduced to no direction, so that no NaN or infinity reaches the aim.
    // ScreenToWorld takes no step for 0, 0 and returns its fallback when the result is too short
    // to normalise.
    if (!std::isfinite(x) || !std::isfinite(y)) {
        x = y = 0.0f;
        return true;
    }
    const float length = std::sqrt(x * x + y * y);
    // A cursor exactly on the origin has length 0 and stays 0, 0 instead of being divided by zero.
    if (normalise && length > 0.0f) {
        x /= length;
        y /= length;
    }
    return true;
}

// Turns a screen direction into a horizontal world direction from the aim origin. Only the
// direction of x and y counts, not their length. The result has z 0 and is not normalised, so the
// caller has to do that.
qel::Vector3 PlayerTargeting::ScreenToWorld(float x, float y) {
    qel::Vector3 fallback = facing;
    // Used on every failure path below. The stored facing comes first, and the owner's heading
    // replaces it when none is stored or it cannot be normalised. Clearing z keeps the fallback
    // horizontal like the computed result.
    if (facingStored == 0 || !qel::Vector3CanNormalize(fallback))
        qel::Vector3FromHeading(fallback, owner != nullptr ? owner->rotation.z : 0.0f);
    fallback.z = 0.0f;
    fallback.w = 0.0f;
    const qel::Vector3 origin = GetAimOrigin();
    const qel::Matrix4 camera = CAMERA_GetPlayerCameraTransform(player);
    qel::Matrix4 view;
    qel::Matrix4Invert(view, camera);
    const float nearPlane = qel::GetCurrentViewNearPlane(), farPlane = qel::GetCurrentViewFarPlane();
    const float fov = CAMERA_GetPlayerFov(player, 1.0f);
    qel::Matrix4 projection;
    qel::Matrix4PerspectiveFovLH(projection, fov, 1.0f, nearPlane, farPlane);

    // The origin on screen, stepped along the stick direction.
    qel::Vector3 viewPoint;
    qel::Matrix4TransformPoint(viewPoint, view, origin);
    const qel::Vector4 p(viewPoint.x, viewPoint.y, viewPoint.z, 1.0f);
    qel::Vector4 clip;
    qel::Matrix4TransformVector4(clip, projection, p);
    float sx = clip.x, sy = clip.y;
    if (clip.w > kProjectEpsilon) {
        sx /= clip.w;
        sy /= clip.w;
    }
    const float length = std::sqrt(x * x + y * y);
    if (length > 0.0f) {
        // Dividing by the length makes the step the same size for any input: x = 3 and y = 4 have
        // length 5 and move the point by 0.3 and 0.4.
        sx += kScreenStep * x / length;
        sy += kScreenStep * y / length;
    }
    // Back into the world on the near plane, then along the camera ray to the
    // horizontal plane through the origin.
    const qel::Vector3 onNear(sx * nearPlane / projection.m[0][0], sy * nearPlane / projection.m[1][1], nearPlane);
    // onNear is the projection undone at the near plane's depth: with a near plane of 0.1 and a
    // projection scale of 2, a screen x of 0.5 becomes 0.025. The camera transform is the inverse
    // of view, so it takes that point back to the world.
    qel::Vector3 world;
    qel::Matrix4TransformPoint(world, camera, onNear);
    const qel::Vector3 eye = Translation(camera);
    const qel::Vector3 ray(world.x - eye.x, world.y - eye.y, world.z - eye.z);
    // A ray level with the plane (or pointing away from it) meets it nowhere.
    if (std::fabs(ray.z) <= kProjectEpsilon) return fallback;
    // With the eye at height 10, the origin at 1 and ray.z = -0.5, t is -9 / -0.5 = 18. With the
    // eye 2 below the origin and the same ray, t is -4 and the fallback is returned.
    const float t = (origin.z - eye.z) / ray.z;
    if (!std::isfinite(t) || t <= 0.0f) return fallback;
    // Subtracting the origin makes this a direction and not a world point. When both coincide on
    // the plane it has no length, and the test below rejects it.
    qel::Vector3 result(eye.x + ray.x * t - origin.x, eye.y + ray.y * t - origin.y, 0.0f);
    if (!std::isfinite(result.x) || !std::isfinite(result.y) || !qel::Vector3CanNormalize(result)) return fallback;
    return result;
}

// Picks an origin and a direction by the data's aim mode, then casts one shared ray to place the
// point. When the aim is neither requested nor forced it returns before touching anything, so the
// player keeps the previous point, distance and aimed-at instance.
void PlayerTargeting::UpdateAimPoint(bool force) {
    if (player == nullptr || owner == nullptr || (!TestFlag(kAimRequested) && !force)) return;
    const PlayerObjectData* data = PLAYER_GetObjectData(owner);
    if (data == nullptr) return;
    // Cleared before the cast, because the code below only sets it on a suitable hit. Otherwise a
    // miss would keep the instance from an earlier frame.
    player->aimedAtInstance = qel::InstanceHandle{};
    const qel::Matrix4 camera = CAMERA_GetPlayerCameraTransform(player);
    qel::Vector3 origin, direction;
    // The bone mode takes precedence when aimModePick is set as well, and the camera's line of
    // sight is used when neither is.
    if (data->aimModeBone != 0) {
        origin = SecondBonePosition(owner);
        const float x = player->GetAimAxisX(), y = player->GetAimAxisY();
        if (std::sqrt(x * x + y * y) > kCameraStickThreshold) {
            // The stick is laid on the camera's rows 0 and 1, so the aim lies in the plane of the
            // screen: x = 0 and y = 1 aims along row 1, with no part along the view direction.
            const qel::Vector3 a = Row(camera, 0), b = Row(camera, 1);
            direction = qel::Vector3(x * a.x + y * b.x, x * a.y + y * b.y, x * a.z + y * b.z);
        } else if (owner->boneMatrices != nullptr) {
            // Row 1 of the root matrix is taken as pointing backwards, hence the negation.
            const qel::Vector3 back = Row(owner->boneMatrices[-1], 1);
            direction = qel::Vector3(-back.x, -back.y, -back.z);
        } else {
            qel::Vector3FromHeading(direction, owner->rotation.z);
        }
    } else if (data->aimModePick != 0) {
        origin = GetAimOrigin();
        Instance* target = nullptr;
        if (!TestFlag(kNoPointTargeting) && player->m_pointLists != nullptr) target = player->m_pointLists->PickTarget();
        float x = player->GetAimAxisX(), y = player->GetAimAxisY();
        float magnitude = std::sqrt(x * x + y * y);
        // The mouse's cursor gives the direction at full magnitude; the hold
        // time counts only while an aim button is down.
        if (MouseScreenDirection(x, y, true)) {
            magnitude = 1.0f;
            if ((INPUT_GetMouseState().buttons & kMouseAimButtons) == 0) player->aimHoldTime = 0.0f;
        }
        // A magnitude at or below the threshold restarts the hold time. For a mouse without an aim
        // button down it was zeroed just above, so it stays at one frame's step and does not build
        // up.
        if (magnitude > kStickThreshold)
            player->aimHoldTime += gGT.frameTime * kHoldRate;
        else
            player->aimHoldTime = 0.0f;
        // Both limits are scaled alike: an assist distance of 10 reaches 31.605 units. Height is
        // tested separately, so a target within reach but too far above or below is still refused.
        // Both are measured from the owner's position, not from the aim origin.
        const float reach = data->aimAssistDistance * kAssistScale, height = data->aimAssistHeight * kAssistScale;
        if (target == nullptr || magnitude <= kStickThreshold ||
            qel::Vector3Distance(target->position, owner->position) > reach ||
            std::fabs(target->position.z - owner->position.z) > height) {
            // A picked target that fails a test counts as no target at all: the reference is
            // dropped too, so it does not outlive the refusal.
            currentTarget = qel::InstanceHandle{};
            lastAimTarget = qel::InstanceHandle{};
            if (magnitude > kStickThreshold)
                direction = ScreenToWorld(x, y);
            else if (stickHeld != 0)
                direction = ScreenToWorld(lastStickX, lastStickY);
            else if (facingStored != 0)
                direction = facing;
            else
                qel::Vector3FromHeading(direction, owner->rotation.z);
        } else {
            currentTarget.Set(target);
            lastAimTarget = qel::InstanceHandle{};
            const qel::Vector3 at = target->position;
            // Unlike the flat directions from ScreenToWorld, this keeps the height difference, so
            // the aim tilts up or down to the target.
            direction = qel::Vector3(at.x - origin.x, at.y - origin.y, at.z - origin.z);
        }
        if (magnitude > kStickThreshold) {
            stickHeld = 1;
            lastStickX = x;
            lastStickY = y;
        }
    } else {
        // The ray starts at the camera here, so the range, the minimum distance and the stored aim
        // distance are all measured from the camera and not from the player.
        origin = Translation(camera);
        direction = Row(camera, 2);
    }
    // A direction that cannot be normalised (the target stands at the
    // origin) keeps the stored facing.
    if (!qel::Vector3CanNormalize(direction)) {
        direction = facing;
        if (!qel::Vector3CanNormalize(direction)) qel::Vector3FromHeading(direction, owner->rotation.z);
    }
    // The range is multiplied onto this vector below, so it must have unit length or the ray would
    // be too long or too short.
    qel::Vector3Normalize(direction);
    // The aim frame of the stick and mouse aim (mode 3) points along it.
    player->aim.storedVector = qel::Vector4(direction.x, direction.y, direction.z, 0.0f);

    const float range = data->aimRange;
    // Capped by the range so that a point pushed out to the minimum cannot land beyond the end of
    // the ray: a range of 20 with a minimum of 30 uses 20.
    const float minimum = std::fmin(data->minAimDistance, range);
    CollisionRayRecord ray;
    ray.start = origin;
    ray.end = qel::Vector3(origin.x + direction.x * range, origin.y + direction.y * range, origin.z + direction.z * range);
    // Taken before the query, together with the full range as distance, as the result for a ray
    // that meets nothing.
    qel::Vector3 point = ray.end;
    player->aimDistance = range;
    if (CollisionRayQuery(kAimRayMask, ray, owner)) {
        // After a hit ray.end is the place where the ray stopped. With a minimum of 2 and a hit at
        // 0.5, the point is moved out to 2 along the same direction, beyond the surface that was
        // met, and the aim distance becomes 2.
        const float distance = qel::Vector3Distance(ray.end, origin);
        if (distance < minimum)
            point = qel::Vector3(origin.x + direction.x * minimum, origin.y + direction.y * minimum,
                                 origin.z + direction.z * minimum);
        else
            point = ray.end;
        player->aimDistance = qel::Vector3Distance(point, origin);
        // Set from the hit itself, so an instance closer than the minimum distance is still
        // recorded although the aim point lies past it.
        if (IsAimedAtKind(ray.hitKind)) player->aimedAtInstance.Set(ray.owner);
    }
    player->aimPoint = point;
    player->aimPointCopy = point;
    hasAimPoint = true;
}

// The length of direction is the length of the ray, so callers must scale it to the reach they
// want. The end point is returned as the query leaves it, whether or not something was hit.
qel::Vector3 PlayerTargeting::CastAimRay(const qel::Vector3& direction) {
    if (owner == nullptr) return qel::Vector3{};
    const PlayerObjectData* data = PLAYER_GetObjectData(owner);
    const float height = data != nullptr ? data->body.height : 0.0f;
    CollisionRayRecord ray;
    // A body height of 1.8 starts the ray 1.26 above the owner's position. Without object data the
    // height is 0 and the ray starts at the position itself.
    ray.start = qel::Vector3(owner->position.x, owner->position.y, owner->position.z + kEyeHeightFactor * height);
    ray.end = qel::Vector3(ray.start.x + direction.x, ray.start.y + direction.y, ray.start.z + direction.z);
    CollisionRayQuery(kAimRayMask, ray, owner);
    return ray.end;
}

// Returns true only when the effect was started by this call. It needs kPairedMove and sets
// kSecondaryLink itself, so further calls do nothing until that flag is cleared.
bool PlayerTargeting::StartAimEffect() {
    if (!TestFlag(kPairedMove) || TestFlag(kSecondaryLink)) return false;
    const PlayerObjectData* data = owner != nullptr ? PLAYER_GetObjectData(owner) : nullptr;
    SpeedInterpolator& change = FrameTimer_GetSpeedInterpolator(0);
    const float frames = data != nullptr ? std::trunc(data->aimEffectFrames) : 0.0f;
    change.target = data != nullptr ? data->aimTimeScale : 1.0f;
    // Truncated twice: 10.7 frames count as 10, which gives 333.33 and then 333 ms. Without object
    // data the duration is 0 and the target speed 1.
    change.duration = std::trunc(frames * kFramesToMs);
    // Starting from the current multiplier lets the change begin at the speed the game runs at
    // now, without a jump.
    change.startValue = gGT.speedMultiplier;
    change.startTime = static_cast<float>(gGT.interpolationClockMs);
    if (player != nullptr) player->TriggerAnimEvent(kEventAimEffect, 255, 0);
    if (player != nullptr && player->m_cameraManager != nullptr) player->m_cameraManager->SetAimEffectFlag();
    primaryCharge.UpdateReticle(nullptr);
    secondaryCharge.flags |= PlayerChargeAction::kAimEffect;
    SetFlag(kSecondaryLink);
    return true;
}

void PlayerTargeting::ReleaseGeometries() {
    MultibodySystemImpl& world = GetMultibodySystem();
    // A geometry is destroyed only while the multibody system still owns it, so one that is
    // already gone is not destroyed twice. The list is cleared afterwards in either case, which
    // leaves no entry pointing at a destroyed geometry.
    for (PlayerHitVolumeEntry& entry : hitVolumes)
        if (entry.geometry != nullptr && world.OwnsGeometry(entry.geometry)) world.DestroyGeometry(entry.geometry);
    hitVolumes.Clear();
}

// Runs the targeting once per frame, and the order of the steps matters: later ones read the
// references, flags and lists that earlier ones settle. Without a player or an owner nothing is
// updated.
void PlayerTargeting::UpdateFrame(float unscaledFrameTime) {
    if (player == nullptr || owner == nullptr) return;
    player->aimAxisY = player->ReadAimAxisY();
    NoteCurrentTarget();
    // Comes before UpdateLockOn, which ends the lock according to list 0's chosen target and so
    // needs the lists already updated for this frame.
    if (player->m_pointLists != nullptr) player->m_pointLists->Update(unscaledFrameTime);
    const PlayerObjectData* data = PLAYER_GetObjectData(owner);
    // Missing object data counts as lock-on being disabled, so a lock that is still held ends in
    // UpdateFreeAim.
    if (data != nullptr && data->lockOnEnabled != 0)
        UpdateLockOn();
    else
        UpdateFreeAim();
    if (data != nullptr && data->mouseAim != 0)
        UpdateAimModeMouse();
    else
        UpdateAimModeStick();
    CheckReloadInput();
    CheckUseInput();
    RefreshTargetReferences();
    // Can replace or clear currentTarget, so it runs after the references are resolved and before
    // ChooseTarget hands a target to the marker.
    UpdateAimPoint(false);
    ChooseTarget(0);
    if (PlayerManager::GetPlayerCount() > 1) {
        TryRevivePartner();
        ExchangeCoopTargets();
    }
    UpdateAimMode();
    TraceTargeting(*this);
    PLAYER_TraceReticle(player);
    // The slow-motion channels and the anchor follow in the player's helper
    // step, right after this one; the engagement candidate is the player's
    // own later step, the reservations around the player are kept here.
    if (player->m_targetSlots != nullptr) player->m_targetSlots->Update();
    if (player->m_combatSlots != nullptr) player->m_combatSlots->Update();
}

// The markers fade only for a lock that came from list 0, so that flag has to be tested before it
// is cleared. The list's own lock is left in place; EndLock is the call that clears it as well.
void PlayerTargeting::DropLockOn() {
    if (TestFlag(kLockOnList0)) {
        primaryMarker.StartFadeOut();
        secondaryMarker.StartFadeOut();
    }
    ClearFlag(kLockOn);
    ClearFlag(kLockOnList0);
    if (player != nullptr) player->lockOnWord = 0;
}

void PlayerTargeting::EndLock() {
    DropLockOn();
    if (player != nullptr && player->m_pointLists != nullptr) player->m_pointLists->ClearLock(0);
}

// A lock lasts only while list 0 has a chosen target whose handle still resolves. Missing point
// lists end it too.
void PlayerTargeting::UpdateLockOn() {
    if (!IsLocked()) return;
    PlayerPointLists* lists = player != nullptr ? player->m_pointLists : nullptr;
    const qel::InstanceHandle* chosen = lists != nullptr ? lists->ChosenTarget(0) : nullptr;
    if (chosen == nullptr || chosen->Get() == nullptr) EndLock();
}

void PlayerTargeting::UpdateFreeAim() {
    if (IsLocked()) EndLock();
}

void PlayerTargeting::RefreshTargetReferences() {
    // Loops over the addresses of the handles, so Resolve works on the members themselves and not
    // on copies. A new target reference has to be added to this list to be resolved each frame.
    for (qel::InstanceHandle* reference : {&currentTarget, &focusTarget, &aimTargetA, &aimTargetB, &spareReference,
                                           &lastAimTarget, &forcedTarget, &overrideTarget})
        Resolve(*reference);
}

void PlayerTargeting::ChooseTarget(int32_t list) {
    // When the current target is a point list's choice, that list picks for
    // the player first: it keeps its choice, or makes one once per update.
    qel::InstanceHandle* reference = GetCurrentTargetRef(list);
    PlayerPointLists* lists = player != nullptr ? player->m_pointLists : nullptr;
    // A lock held on list 0 overrides the requested list: a call for list 1 then compares with,
    // and picks from, list 0.
    const int32_t from = TestFlag(kLockOnList0) ? 0 : list;
    // Compares the addresses of the handles, not their instances: another handle to the same
    // target does not trigger a pick. The marker line below reads the handle after the pick, so it
    // shows the new choice.
    if (reference != nullptr && lists != nullptr && reference == lists->ChosenTarget(from)) lists->PickPoint(from);
    primaryMarker.SetTarget(reference != nullptr ? reference->Get() : nullptr);
}

// Writes this player's target into the shared entry at the player's own index and leaves the other
// entries alone. An index outside the array, including a negative one, writes nothing.
void PlayerTargeting::ExchangeCoopTargets() {
    const int32_t index = PlayerManager::IndexOf(player);
    if (index < 0 || index >= static_cast<int32_t>(std::size(g_coopTargetShare.entries))) return;
    g_coopTargetShare.entries[index].Set(GetCurrentTarget(0));
}
