// Free motion around launches and landings: the launch into the air, the
// air attach to a support, the landing push on a ridden instance, the stored
// proxy velocity, the exit of a fall and the timed force slots it fills.
#include <cmath>

#include "camera/camera_manager.h"
#include "core/math/scalar.h"
#include "game/traversal/markup_attach_helpers.h"
#include "game/player/player_anim_targets.h"
#include "game/player/player_manager.h"
#include "game/player/player_movement.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/sc_activity_reads.h"
#include "game/statecontrol/sc_death_revive.h"
#include "game/statecontrol/sc_in_air.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"
#include "physics/body.h"
#include "physics/physics_proxy.h"
#include "game/player/player_accessors.h"
#include "instance/record/instance_motion.h"

using qel::Vector3;
using qel::Vector4;

namespace {

constexpr float kLaunchHalfTurn = 3.14159265f;
constexpr float kLaunchQuarterTurn = 1.57079633f;
constexpr int32_t kPropertyAttachKind = 177;
constexpr int32_t kDodgeKindNoHold = 53;
constexpr int32_t kPropertyProxyVelocityScale = 304;
constexpr int32_t kLaunchMode = 44;
constexpr int32_t kForceKindLanding = 4;

// `v` turned about z by `heading`.
Vector3 TurnByHeading(const Vector3& v, float heading) {
    const float c = std::cos(heading), s = std::sin(heading);
    return Vector3(c * v.x - s * v.y, s * v.x + c * v.y, v.z);
}

int32_t LaunchPropertyInt(const Player* player, int32_t id, int32_t fallback) {
    bool found = false;
    int32_t value = player->GetSCPropertyInt(id, 0, &found);
    if (found) return value;
    value = player->GetSCPropertyInt(id, 1, &found);
    return found ? value : fallback;
}

}  // namespace

bool ContactList_Add(Player* player, const PlayerTimedForceInit& slot) {
    if (player == nullptr) return false;
    for (Player::TimedForce& f : player->timedForces) {
        if (f.active != 0) continue;
        f = Player::TimedForce{};
        f.force = slot.force;
        f.time = slot.time;
        f.kind = slot.kind;
        f.active = 1;
        f.target.Set(slot.target);
        f.source.Set(slot.source);
        f.localPoint = slot.localPoint ? 1 : 0;
        f.point = slot.point;
        return true;
    }
    return false;
}

void PSCAF_E_Air_Launch(Agent* agent) {
    Player* player = agent->player;
    Instance* instance = agent->owner;
    if (player == nullptr || instance == nullptr) return;
    const float g = qel::AngleWrapPi(player->m_launchHeading - instance->rotation.z + kLaunchHalfTurn);
    player->m_launchAngle = g;
    float heading = player->m_launchHeading + kLaunchHalfTurn;
    float speed = player->m_launchVelocity.y;
    if (g < -kLaunchQuarterTurn || g > kLaunchQuarterTurn) {
        heading = player->m_launchHeading;
        speed = -speed;
    }
    instance->rotation.z = heading;
    PLAYER_StartFreeMotion(instance, kFreeMotionGravity);
    INSTANCE_SetVelocity(instance, Vector3(player->m_launchVelocity.x, speed, player->m_launchVelocity.z));
    MarkupAttachRecord_ClearTarget(player->m_jumpTarget);
    player->m_launchMode = kLaunchMode;
    player->m_launchYaw = heading;
    if (player->m_cameraManager != nullptr) player->m_cameraManager->ClearObjectCameraSettings();
}

// Least form until the markup poses grow their own preparation: a support
// offers a pose only where it has a segment at the support position (a box,
// or a position off its points, has none). The direction is the one the
// attach routines left for the support.
bool Player::PrepareAirAttach(Vector3& direction) const {
    direction = Vector3(attachDirection.x, attachDirection.y, attachDirection.z);
    if (m_support == nullptr || m_support->segmentCount <= 0) return false;
    return supportPosition >= 0.0f && supportPosition <= static_cast<float>(m_support->segmentCount);
}

void PSCAF_E_Air_Attach(Agent* agent) {
    Player* player = agent->player;
    Instance* instance = agent->owner;
    if (player == nullptr || instance == nullptr || player->m_support == nullptr) return;
    Vector3 v;
    if (player->PrepareAirAttach(v)) {
        const Vector3 w = player->ToWorldAxes(v);
        player->m_airAttachDirection = Vector4(w.x, w.y, w.z, 0.0f);
        player->m_airAttachPosition = Vector4(instance->position.x, instance->position.y, instance->position.z, 1.0f);
        return;
    }
    // No pose on the support: the animation reaches it from where the player
    // is, facing the prepared direction turned forward and onto the right.
    const Vector3 forward = PLAYER_Forward(instance);
    Vector3 right;
    qel::Vector3Cross(right, forward, Vector3(0.0f, 0.0f, 1.0f));
    if (qel::Vector3Dot(v, forward) < 0.0f) v = v * -1.0f;
    if (qel::Vector3Dot(v, forward) * qel::Vector3Dot(v, right) < 0.0f) v = v * -1.0f;
    AttachPose pose;
    pose.direction = Vector4(v.x, v.y, v.z, 0.0f);
    pose.point = Vector4(instance->position.x, instance->position.y, instance->position.z, 1.0f);
    // A target that cannot be made leaves none (the one held before is dropped).
    PLAYER_SetAnimTarget(player, PLAYER_NewAnimTarget<PrimAirAttachAnimTarget>(pose, agent));
}

void PSCAF_X_Air_Fall(Agent* agent) {
    if (agent->motion.fallDamageApplied == 0) PSCAF_M_Physics_ApplyFallingDamage(agent);
    agent->motion.fallDamageApplied = 0;
    if (agent->player != nullptr) agent->player->landingByte = 0;
}

void PSCAF_A_Air_LandOnRidden(Agent* agent) {
    Player* player = agent->player;
    Instance* instance = agent->owner;
    if (player == nullptr || instance == nullptr) return;
    Instance* ridden = player->ridden.Get();
    if (ridden == nullptr) return;
    const PlayerObjectData* data = agent->objectData != nullptr ? agent->objectData : PLAYER_GetObjectData(instance);
    if (data == nullptr) return;
    const Vector3 v = TurnByHeading(INSTANCE_GetStoredVelocity(instance), instance->rotation.z);
    const Body* body = static_cast<const Body*>(ridden->rigidBody);
    const Vector3 carried = body != nullptr ? body->GetPointVelocity(instance->position) : Vector3(0.0f, 0.0f, 0.0f);
    const float wz = v.z - carried.z;
    // Only a landing (moving down against the ridden instance) pushes it,
    // and a divisor of 0 names no push at all.
    if (!(wz < 0.0f) || data->landingForceDivisor == 0.0f) return;
    PlayerTimedForceInit slot;
    slot.kind = kForceKindLanding;
    slot.target = ridden;
    slot.source = instance;
    const Vector3 p = body != nullptr ? body->WorldToLocalPoint(instance->position) : instance->position;
    slot.point = Vector4(p.x, p.y, p.z, 1.0f);
    slot.localPoint = body != nullptr;
    slot.force = Vector4(0.0f, 0.0f, wz * (data->landingForceFactor * data->landingForceBase / data->landingForceDivisor),
                         0.0f);
    slot.time = data->landingForceDivisor;
    ContactList_Add(player, slot);
}

void PSCAF_A_Air_StoreProxyVelocity(Agent* agent) {
    Player* player = agent->player;
    Instance* instance = agent->owner;
    if (player == nullptr || instance == nullptr) return;
    const PhysicsProxy* proxy = instance->physicsProxy;
    const Body* body = proxy != nullptr ? static_cast<const Body*>(proxy->body) : nullptr;
    const Vector3 v = body != nullptr ? body->GetLinearVelocity() : Vector3(0.0f, 0.0f, 0.0f);
    const float k = SCActivity_Float(agent, kPropertyProxyVelocityScale, 1.0f);
    player->m_localSwingVelocity = Vector4(v.x * k, -(v.y * k), v.z * k, 0.0f);
}

void PLAYER_AttachToSupportAir(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr) return;
    MarkupAttachRecord& record = player->m_jumpTarget;
    record.item = player->m_support;
    record.position = player->supportPosition;
    if (LaunchPropertyInt(player, kPropertyAttachKind, -1) == kDodgeKindNoHold) record.result = 0;
    const Vector3 local = player->RotateToLocal(player->GetSupportVelocity(nullptr, nullptr));
    player->m_localSwingVelocity.x += local.x;
    player->m_localSwingVelocity.y += local.y;
    player->m_localSwingVelocity.z += local.z;
}
