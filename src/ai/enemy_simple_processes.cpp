/*
 * Holds the small recurring processes of an enemy: choosing its component, testing whether it is
 * on screen, fetching and dropping carried objects, and fitting its proxy capsule to its pose.
 * Each process registers itself with its owner under a phase name, and its Update then does one
 * turn's work on the enemy's data block. The carried-object processes take themselves off their
 * list once their object exists, while the others stay registered. The results reach other code
 * through status flags, combat values and the held handle. The capsule fit and
 * ENEMY_ResetPhysicsProxy share one flag that says whether the proxy has left its default shape.
 */
#include "ai/enemy_simple_processes.h"

#include <cmath>

#include "ai/enemy_combat.h"
#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "camera/camera_manager.h"
#include "camera/camera_view.h"
#include "core/containers/scratch.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/math/vector.h"
#include "core/tracker/game_tracker.h"
#include "game/player/global_player_block.h"
#include "game/player/player_manager.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "objects/family/object_physics.h"
#include "physics/body.h"
#include "physics/physics_proxy.h"
#include "render/layer/view_queries.h"

namespace {

constexpr int16_t kFamilyGear = 35;
constexpr int32_t kMessageKill = 4;
constexpr int32_t kMessageLetGo = 343;
constexpr int32_t kMessagePickUp = 380;
constexpr int32_t kRootBone = 1;
constexpr float kMinCylinder = 0.1f;
constexpr float kDegrees = 3.14159265f / 180.0f;

// The capsule an enemy without proxy settings gets.
constexpr float kDefaultRadius = 101.136f;
constexpr float kDefaultHeight = 448.791f;
constexpr float kDefaultVerticalOffset = 63.21f;

// Matrices keep their translation in the fourth row.
qel::Vector3 Translation(const qel::Matrix4& m) { return qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2]); }

// Local to world and back about z by the instance's yaw.
qel::Vector3 TurnByYaw(const qel::Vector3& v, float yaw) {
    // A quarter turn takes (0, -1, 0), the forward direction used below, to (1, 0, 0). Calling it
    // with -yaw undoes the turn.
    const float c = std::cos(yaw), s = std::sin(yaw);
    return qel::Vector3(v.x * c - v.y * s, v.x * s + v.y * c, v.z);
}

struct ProxySettings {
    float radius = kDefaultRadius;
    float height = kDefaultHeight;
    float verticalOffset = kDefaultVerticalOffset;
    float forwardOffset = 0.0f;
    float tilt = 0.0f;   // radians
};

// Begins with the default capsule and replaces all five values together when the enemy has a proxy
// component. The data gives the tilt in degrees, and everything after this works in radians.
ProxySettings SettingsOf(const Instance* enemy) {
    ProxySettings out;
    if (const EnemyPhysicsProxyComponent* proxy = GetPhysicsProxyComponent(enemy)) {
        out.radius = proxy->radius;
        out.height = proxy->height;
        out.verticalOffset = proxy->verticalOffset;
        out.forwardOffset = proxy->forwardOffset;
        out.tilt = proxy->tilt * kDegrees;
    }
    return out;
}

// Posts message 380 (attach to the holder) with the holder and its bone.
void PostPickUp(Instance* object, Instance* enemy, int32_t bone) {
    INSTANCE_PostMessage(object, kMessagePickUp,
                         reinterpret_cast<uintptr_t>(qel::ScratchRing_AllocMessageData(0.0f, 0.0f, 0, enemy, bone)));
}

// What both carried forms do once their object exists.
void TakeHold(Instance* object) {
    // A carried object follows its holder's bone, so it must not keep a body that the physics
    // would move on its own.
    if (object->rigidBody != nullptr) INSTANCE_DestroyPhysics(object);
    object->flags2 |= kInstanceFlag2KeepSaved;
}

// The four side planes of a view of field of view `fov` and aspect `aspect`,
// normals pointing out of the view (x right, y up, z ahead).
void SidePlanes(qel::Vector3 planes[4], float fov, float aspect) {
    // All four planes pass through the eye, so they need no distance term. With a field of view of
    // 90 degrees and aspect 1, t and f are 1 and the first plane is (0.707, 0, -0.707): the point
    // (2, 0, 1) gives 0.707, outside, and (0, 0, 1) gives -0.707, inside.
    const float t = std::tan(fov * 0.5f);
    // A zero aspect would divide by zero, so the same tangent is then used for both directions.
    const float f = aspect != 0.0f ? t / aspect : t;
    const float b = 1.0f / std::sqrt(f * f + 1.0f);
    const float a = 1.0f / std::sqrt(t * t + 1.0f);
    planes[0] = qel::Vector3(b, 0.0f, -f * b);
    planes[1] = qel::Vector3(-b, 0.0f, -f * b);
    planes[2] = qel::Vector3(0.0f, a, -t * a);
    planes[3] = qel::Vector3(0.0f, -a, -t * a);
}

// Whether the enemy's reference bone lies well inside player one's view; true
// without a camera to look through.
bool OnScreenNow(Instance* enemy) {
    const Player* player = PlayerManager::GetPlayer(0);
    CameraManager* cameras = player != nullptr ? player->m_cameraManager : nullptr;
    if (cameras == nullptr || cameras->GetCurrentCamera() == nullptr) return true;
    const EnemyObjectDataRecord* data = ENEMY_GetObjectDataRecord(enemy);
    qel::Vector3 world = enemy->position;
    qel::Matrix4 bone;
    // Without object data, or when the bone has no matrix, the test falls back to the enemy's
    // position.
    if (data != nullptr && INSTANCE_GetBoneOrMarkerMatrix(bone, enemy, data->onScreenBone))
        world = Translation(bone);
    qel::Matrix4 view;
    qel::Matrix4InvertRigid(view, CAMERA_GetPlayerCameraTransform(player));
    qel::Vector3 p;
    qel::Matrix4TransformPoint(p, view, world);
    const float aspect = 1.0f / GetInverseAspectRatio();
    const float fov = CAMERA_GetPlayerFov(player, aspect);
    const float k = data != nullptr ? data->onScreenFactor : 0.0f;
    // The margin grows with the distance, which makes it a fixed angle at the eye. For the upper
    // and lower planes, a view of 60 degrees and a factor of 0.1 ask the point to lie at least 6
    // degrees inside. Without object data the factor is 0 and the whole view counts.
    const float margin = qel::Vector3Length(p) * std::sin(fov * k);
    qel::Vector3 planes[4];
    SidePlanes(planes, fov, aspect);
    for (int32_t i = 0; i < 4; ++i) {
        // A positive sum means outside, or too close to the edge. No near plane is needed: for a
        // point behind the eye, at least one plane of each pair gives a positive product.
        const float s = qel::Vector3Dot(planes[i], p) + (i < 2 ? margin * aspect : margin);
        if (s > 0.0f) return false;
    }
    return true;
}

}  // namespace

// ---- the component choice ----

EnemyFirstThings::EnemyFirstThings(Instance* owner) : EnemyProcess(owner) {
    RegisterEnemyProcess(owner, this, "FirstThings", 0);
}

void EnemyFirstThings::Update() {
    Instance* enemy = Owner();
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    if (block == nullptr) return;
    // The choice comes first, so the meter parameters read below belong to the component just
    // chosen.
    block->selector.SelectByScore(enemy);
    EnemyCombat& combat = block->combat;
    // The held words last until the enemy clock reaches holdTime and are cleared on every turn
    // from then on.
    if (!(g_enemyTime < combat.holdTime)) combat.heldWords[0] = combat.heldWords[1] = 0;
    if (const auto* meter = ENEMY_FindComponentAs<EnemyMeterParams>(block->selector.current, kEnemySlotMeter)) {
        // The decay is taken once per turn and stops at zero: a meter of 3 with a decay of 5 ends
        // at 0.
        combat.meter -= meter->decay;
        if (combat.meter < 0) combat.meter = 0;
    }
}

// ---- on screen ----

EnemyOnScreen::EnemyOnScreen(Instance* owner) : EnemyProcess(owner) {
    cost = 1.0f;
    RegisterEnemyProcess(owner, this, "OnScreen", 1);
}

void EnemyOnScreen::Update() {
    Instance* enemy = Owner();
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    if (block == nullptr) return;
    block->statusFlags = OnScreenNow(enemy) ? (block->statusFlags | kEnemyStatusOnScreen)
                                                 : (block->statusFlags & ~kEnemyStatusOnScreen);
}

// ---- carried objects ----

Instance* ENEMY_SpawnHeldObject(Instance* enemy, int32_t objectId, int32_t bone, uint32_t extra) {
    // Ids of 0 and below mean no object. EnemyWeapon::Update relies on this when it sets its id to
    // -1 after a failure.
    if (enemy == nullptr || objectId <= 0) return nullptr;
    const ObjectTrackerEntry* object = INSTANCE_GetLoadedObject(objectId);
    if (object == nullptr) return nullptr;
    qel::Vector3 position = enemy->position;
    qel::Matrix4 m;
    // A bone without a matrix is no failure: the object is then born at the enemy's position.
    if (INSTANCE_GetBoneOrMarkerMatrix(m, enemy, bone)) position = Translation(m);
    return INSTANCE_BirthObject(enemy->streamUnitID, position, enemy->rotation, nullptr, object, 0, true, 0, extra);
}

EnemyWeapon::EnemyWeapon(Instance* owner) : EnemyProcess(owner) { cost = 1.0f; }

void EnemyWeapon::Setup(int16_t object, int16_t holdingBone, float speed) {
    // Without an owner nothing is stored and nothing is registered, so no spawn follows.
    Instance* instance = Owner();
    if (instance == nullptr) return;
    objectId = object;
    bone = holdingBone;
    throwSpeed = speed;
    RegisterEnemyProcess(instance, this, "Init", 1);
}

void EnemyWeapon::Update() {
    Instance* enemy = Owner();
    Instance* object = ENEMY_SpawnHeldObject(enemy, objectId, bone, 0);
    if (object == nullptr) {
        // Listed still: each later turn fails at once.
        objectId = -1;
        return;
    }
    PostPickUp(object, enemy, bone);
    TakeHold(object);
    held.Set(object);
    // The object takes over the hidden state once, here. Drop clears the flag again whichever way
    // it was set.
    if ((enemy->flags & kInstanceFlagHidden) || hidden != 0) object->flags |= kInstanceFlagHidden;
    // Leaving the list makes this a single spawn; staying on it would birth another object on the
    // next turn.
    if (list != nullptr) list->Remove(this);
}

void EnemyHealthPack::Update() {
    Instance* enemy = Owner();
    Instance* object = ENEMY_SpawnHeldObject(enemy, objectId, bone, 0);
    if (object == nullptr) return;   // tried again on a later turn
    // The sign of the bone chooses the form. An object of the gear family is picked up at the
    // bone's absolute value. Any other object is attached only for a negative value, so -12
    // attaches it to bone 12, while 12 leaves it unattached.
    if (INSTANCE_HasFamily(object, kFamilyGear))
        PostPickUp(object, enemy, bone < 0 ? -bone : bone);
    else if (bone < 0)
        INSTANCE_AttachTo(&object->attachment, enemy, 1, static_cast<int16_t>(-bone), 0, -1);
    TakeHold(object);
    held.Set(object);
    // Hidden in every case while carried, unlike a weapon, which follows the enemy's own state.
    object->flags |= kInstanceFlagHidden;
    if (list != nullptr) list->Remove(this);
}

void EnemyWeapon::Drop(bool destroy) {
    Instance* object = held.Get();
    if (object != nullptr) {
        Instance* enemy = Owner();
        object->flags &= ~kInstanceFlagHidden;
        const bool gear = INSTANCE_HasFamily(object, kFamilyGear);
        TrackedObjectTable* table = PLAYER_TrackedObjectTable();
        // The order matters: an object to be destroyed never enters the table. Without a table, or
        // when the table refuses the object, it is destroyed as if that had been asked for.
        if (destroy || table == nullptr || !table->Add(object)) {
            if (gear) {
                INSTANCE_PostMessage(object, kMessageKill, 0);
            } else {
                // Detached before the kill, so the holder keeps no link to an object that is going
                // away.
                INSTANCE_Detach(&object->attachment);
                INSTANCE_Kill(object);
            }
        } else {
            if (gear)
                INSTANCE_PostMessage(object, kMessageLetGo, 0);
            else
                INSTANCE_Detach(&object->attachment);
            // TakeHold destroyed the body, so the throw happens only if the object has one again
            // by now.
            if (auto* body = static_cast<Body*>(object->rigidBody)) {
                qel::Vector3 impulse;
                if (enemy != nullptr) {
                    // The height difference is left out, so throwSpeed pushes the object level,
                    // straight away from the enemy.
                    qel::Vector3 away(object->position.x - enemy->position.x, object->position.y - enemy->position.y,
                                      0.0f);
                    qel::Vector3SafeNormalize(away);
                    impulse = away * throwSpeed;
                    const float frameTime = gGT.frameTime;
                    if (frameTime > 0.0f && enemy->boneMatrices != nullptr && enemy->prevBoneMatrices != nullptr &&
                        INSTANCE_GetBoneCount(enemy) > kRootBone) {
                        const qel::Vector3 moved =
                            Translation(enemy->boneMatrices[kRootBone]) - Translation(enemy->prevBoneMatrices[kRootBone]);
                        // Adds the root bone's own velocity, so an object dropped on the run keeps
                        // the enemy's motion. A move of 2 units in a frame time of 0.1 adds 20.
                        // The test above keeps a zero frame time out of this division.
                        impulse = impulse + moved * (1.0f / frameTime);
                    }
                }
                body->ApplyLinearImpulse(impulse);
            }
        }
    }
    // Reached with nothing held as well: a Drop before Update has spawned the object takes the
    // process off its list and so cancels the spawn. A second Drop finds an empty handle.
    held = qel::InstanceHandle{};
    if (list != nullptr) list->Remove(this);
}

// ---- the proxy capsule ----

EnemyProxyAdjust::EnemyProxyAdjust(Instance* owner) : EnemyProcess(owner) {
    RegisterEnemyProcess(owner, this, "ProxyAdjust", 2);
}

void EnemyProxyAdjust::Update() {
    Instance* enemy = Owner();
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    if (block == nullptr) return;
    if (const Instance* companion = block->linkedInstance.Get(); companion != nullptr && companion->object != nullptr)
        return;
    PhysicsProxy* proxy = enemy->physicsProxy;
    if (proxy == nullptr) {
        block->statusFlags &= ~kEnemyStatusProxyFitted;
        return;
    }
    const bool alongBone = (block->statusFlags & kEnemyStatusFitRootBone) != 0;
    if (!alongBone && !(block->statusFlags & kEnemyStatusFitUpright)) {
        // Runs once after both fit flags are gone, because the reset clears the fitted flag that
        // leads here.
        if (block->statusFlags & kEnemyStatusProxyFitted) ENEMY_ResetPhysicsProxy(enemy);
        return;
    }
    const int32_t bones = INSTANCE_GetBoneCount(enemy);
    // The fit measures from bone 1, so a skeleton needs at least two bones.
    if (enemy->boneMatrices == nullptr || enemy->model == nullptr || bones < 2) return;
    ProxySettings settings = SettingsOf(enemy);
    const float yaw = enemy->rotation.z;
    const qel::Vector3 forward = TurnByYaw(qel::Vector3(0.0f, -1.0f, 0.0f), yaw);
    const qel::Vector3 base = Translation(enemy->boneMatrices[kRootBone]) + forward * settings.forwardOffset;

    qel::Vector3 axis;
    if (alongBone) {
        const qel::Matrix4& root = enemy->boneMatrices[kRootBone];
        axis = qel::Vector3(root.m[2][0], root.m[2][1], root.m[2][2]);
    } else {
        const qel::Vector3 tilted(0.0f, -std::sin(settings.tilt), std::cos(settings.tilt));
        axis = TurnByYaw(tilted, yaw);
    }
    qel::Vector3SafeNormalize(axis);
    // An axis without length gives no direction to measure along, so the proxy keeps its last
    // shape.
    if (qel::Vector3LengthSquared(axis) == 0.0f) return;
    float lo = 0.0f, hi = 0.0f, radius = 0.0f;
    for (int32_t i = 1; i < bones; ++i) {
        const qel::Vector3 d = Translation(enemy->boneMatrices[i]) - base;
        const float along = qel::Vector3Dot(d, axis);
        // The first bone sets both ends. Starting from 0 instead would count the base point as if
        // it were a bone.
        if (i == 1 || along < lo) lo = along;
        if (i == 1 || along > hi) hi = along;
        // The squared distance from the axis, by Pythagoras: d = (3, 0, 4) along z gives 25 - 16 =
        // 9. `radius` holds squares until the root after the loop, and its start at 0 keeps a
        // slightly negative rounding result out of that root.
        const float off = qel::Vector3LengthSquared(d) - along * along;
        if (off > radius) radius = off;
    }
    radius = std::sqrt(radius);
    if (alongBone) {
        // With every bone on the axis there is no width to take, so the default capsule is used.
        // The upright fit never gets here, since its radius comes from the settings.
        if (!(radius > 0.0f)) {
            ENEMY_ResetPhysicsProxy(enemy);
            return;
        }
    } else {
        radius = settings.radius;
    }
    if (!(radius > 0.0f) || !(hi - lo > 0.0f)) return;

    // Into the enemy's frame.
    qel::Vector3 local = TurnByYaw(axis, -yaw);
    qel::Quat orientation;
    // Turns the shape's own z axis onto the measured axis. It is taken before the swap below,
    // which does no harm because a capsule looks the same from both ends.
    qel::QuatFromTwoVectors(orientation, qel::Vector3(0.0f, 0.0f, 1.0f), local);
    qel::Vector3 bottom = TurnByYaw(base + axis * lo - enemy->position, -yaw);
    qel::Vector3 top = TurnByYaw(base + axis * hi - enemy->position, -yaw);
    // The code below raises the lower end and pulls the upper one in, so `bottom` must be the
    // lower point and `local` must point up from it.
    if (bottom.z > top.z) {
        const qel::Vector3 swap = bottom;
        bottom = top;
        top = swap;
        local = local * -1.0f;
    }
    // The height at which the centre of the lower cap must sit for the cap to clear the enemy's
    // origin by verticalOffset.
    const float h = settings.verticalOffset + radius;
    float length = 0.0f;
    if (!(block->statusFlags & kEnemyStatusFitFullLength) && h > bottom.z) {
        if (h > top.z) {
            // Both ends lie too low, so the capsule shrinks to its shortest form at the height h.
            bottom.z = top.z = h;
            length = kMinCylinder;
        } else {
            const float span = top.z - bottom.z;
            // Slides the lower end along the axis up to the height h; h lies above bottom.z and
            // not above top.z, so span is positive. With the default settings h is 164.346.
            // Upright ends at 20 and 400 then give a bottom of 164.346, a length of 235.654 -
            // 101.136 = 134.518 and a top of 298.864.
            bottom = bottom + (top - bottom) * ((h - bottom.z) / span);
            length = qel::Vector3Length(top - bottom) - radius;
            if (length < kMinCylinder) {
                length = kMinCylinder;
                top = bottom;
            } else {
                top = top - local * radius;
            }
        }
    } else {
        // Here both caps lie within the measured ends: 300 between the ends with a radius of 40
        // leaves a cylinder of 220. If too little is left, the capsule is centred between the
        // ends.
        length = qel::Vector3Length(top - bottom) - 2.0f * radius;
        if (length < kMinCylinder) {
            length = kMinCylinder;
            bottom = top = (bottom + top) * 0.5f;
        } else {
            bottom = bottom + local * radius;
            top = top - local * radius;
        }
    }
    // The length is that of the cylinder alone, without the caps. Shape, offset and orientation
    // belong together, so all three are set before the update.
    proxy->SetTargetShapeSize(radius, length);
    proxy->SetTargetOffset((bottom + top) * 0.5f);
    proxy->SetTargetOrientation(orientation);
    proxy->Update();
    block->statusFlags |= kEnemyStatusProxyFitted;
}

void ENEMY_ResetPhysicsProxy(Instance* enemy) {
    PhysicsProxy* proxy = enemy != nullptr ? enemy->physicsProxy : nullptr;
    if (proxy == nullptr) return;
    const ProxySettings settings = SettingsOf(enemy);
    float length = settings.height - 2.0f * settings.radius;
    // A capsule taller than its data's height cannot shrink below nothing.
    if (length < kMinCylinder) length = kMinCylinder;
    proxy->SetTargetShapeSize(settings.radius, length);
    // The offset is the capsule's centre in the enemy's frame, where forward is -y. The cosine
    // lowers the centre as the capsule tilts, so the lower cap stays verticalOffset above the
    // origin. The defaults give a length of 246.519 and a centre at 123.26 + 101.136 + 63.21,
    // about 287.6.
    proxy->SetTargetOffset(qel::Vector3(
        0.0f, -settings.forwardOffset,
        length * 0.5f * std::fabs(std::cos(settings.tilt)) + settings.radius + settings.verticalOffset));
    qel::Quat orientation;
    // A turn about x by the tilt takes z to (0, -sin, cos), the same lean the upright fit uses for
    // its axis.
    qel::QuatFromAxisAngle(orientation, qel::Vector3(1.0f, 0.0f, 0.0f), settings.tilt);
    proxy->SetTargetOrientation(orientation);
    proxy->Update();
    if (EnemyDataBlock* block = ENEMY_GetData(enemy)) block->statusFlags &= ~kEnemyStatusProxyFitted;
}
