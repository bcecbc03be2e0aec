#include "ai/state/enemy_ballistic.h"

#include <cmath>

#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/state/enemy_state_reactions.h"
#include "core/math/quat.h"
#include "core/math/scalar.h"
#include "instance/record/instance.h"
#include "instance/record/instance_matrices.h"
#include "instance/record/instance_motion.h"
#include "instance/record/instance_pool.h"
#include "physics/collision_ray.h"
#include "physics/geometry.h"
#include "physics/physics_proxy.h"

namespace {

constexpr float kDegToRad = 0.0174533f;
constexpr float kSlideSpeedLimit = 300.0f;
constexpr float kLandingReachFactor = 1.58025f;
constexpr float kLandingReachExtra = 79.0125f;
constexpr float kLandingEventRaise = 15.8025f;

// The capsule an enemy has without proxy data.
constexpr EnemyProxyData kDefaultProxy{101.136f, 448.791f, 63.21f, 0.0f, 0.0f};

float HorizontalSpeed(const qel::Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

const AnimRef* ValidAnim(const AnimRef* a) { return a != nullptr && a->IsSet() ? a : nullptr; }

}  // namespace

void INSTANCE_StoreVelocity(Instance* instance, const qel::Vector3& velocity) {
    if (instance == nullptr) return;
    for (int32_t k = 0; k < 4; ++k) instance->motion[kInstanceMotionVelocity + k] = (&velocity.x)[k];
}

void ENEMY_SetBallistic(Instance* instance, const qel::Vector3& velocity, float gravity) {
    if (instance == nullptr) return;
    INSTANCE_SetVelocity(instance, velocity);
    INSTANCE_SetAcceleration(instance, qel::Vector3(0.0f, 0.0f, gravity, 0.0f));
}

void ENEMY_InitFall(Instance* instance, const qel::Vector3& velocity, int32_t variant, bool turn, float gravity) {
    if (instance == nullptr) return;
    ENEMY_SetBallistic(instance, velocity, gravity);
    if (!turn || !(HorizontalSpeed(velocity) > 1.0f)) return;
    const EnemyFallComponent* fall = ENEMY_GetFallData(instance);
    const float offset = fall != nullptr ? EnemyFallDataView(fall).YawOffsetDegrees(variant) * kDegToRad : 0.0f;
    if (!(std::fabs(offset) > kDegToRad)) return;
    const float yaw = qel::AngleWrapTwoPi(std::atan2(velocity.x, -velocity.y) + offset);
    INSTANCE_StoreRotation(instance, qel::Vector3(instance->rotation.x, instance->rotation.y, yaw, instance->rotation.w),
                           "init fall");
}

void ENEMY_BallisticStep(Instance* instance, float dt, float gravity) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (instance == nullptr) return;
    const uint32_t ground = block != nullptr ? block->grounding.flags : 0;
    qel::Vector3 v = INSTANCE_GetStoredVelocity(instance);
    qel::Vector3 a = INSTANCE_GetAcceleration(instance);
    const bool onGround = (ground & EnemyGrounding::kFlagOnGround) != 0;
    const bool slope = (ground & EnemyGrounding::kFlagSteep) != 0;
    if (!onGround) {
        a.z = gravity;
    } else if (slope) {
        qel::Vector3 n = block->grounding.groundVector;
        n.w = 0.0f;
        const float nv = qel::Vector3Dot(n, v);
        if (nv < 0.0f) {
            v = qel::Vector3(v.x - nv * n.x, v.y - nv * n.y, v.z - nv * n.z, v.w);
            INSTANCE_StoreVelocity(instance, v);   // ballistic slide
        }
        if (qel::Vector3Length(qel::Vector3(v.x, v.y, v.z, 0.0f)) < kSlideSpeedLimit) {
            const qel::Vector3 g(0.0f, 0.0f, gravity, 0.0f);
            const float gn = qel::Vector3Dot(g, n);
            a = qel::Vector3(g.x - gn * n.x, g.y - gn * n.y, g.z - gn * n.z, 0.0f);
        } else {
            a = qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f);
        }
    }
    const qel::Vector3 step(v.x * dt + 0.5f * a.x * dt * dt, v.y * dt + 0.5f * a.y * dt * dt,
                            v.z * dt + 0.5f * a.z * dt * dt, 0.0f);
    INSTANCE_OffsetPosition(instance, step, "ballistic");
    INSTANCE_SetAcceleration(instance, a);
    INSTANCE_SetVelocity(instance, qel::Vector3(v.x + a.x * dt, v.y + a.y * dt, v.z + a.z * dt, 0.0f));
}

void ENEMY_StopVertical(Instance* instance) {
    if (instance == nullptr) return;
    qel::Vector3 v = INSTANCE_GetStoredVelocity(instance);
    v.z = 0.0f;
    INSTANCE_SetVelocity(instance, v);
    INSTANCE_SetAcceleration(instance, qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f));
}

void ENEMY_StopBallistic(Instance* instance) {
    if (instance == nullptr) return;
    INSTANCE_SetVelocity(instance, qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f));
    INSTANCE_SetAcceleration(instance, qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f));
}

float ENEMY_FallHeight(const Instance* instance, float gravity) {
    const float vz = INSTANCE_GetStoredVelocity(instance).z;
    return -(vz * vz) / (2.0f * gravity);
}

float ENEMY_FallGravity(const EnemyFallComponent* fall, bool overridePresent, float gravityOverride) {
    const auto usable = [](float g) { return std::isfinite(g) && g < 0.0f; };
    if (overridePresent && usable(gravityOverride)) return gravityOverride;
    if (fall != nullptr && usable(fall->gravity)) return fall->gravity;
    return -3.0f;
}

bool ENEMY_IsMovingFast(const Instance* instance) {
    return HorizontalSpeed(INSTANCE_GetStoredVelocity(instance)) > 10.0f;
}

const AnimRef* ENEMY_ChooseFallAnim(const Instance* instance, int32_t variant) {
    const EnemyFallComponent* fall = ENEMY_GetFallData(instance);
    if (fall == nullptr) return nullptr;
    const EnemyFallDataView view(fall);
    const bool fast = ENEMY_IsMovingFast(instance);
    const uint32_t one = fast ? EnemyFallDataView::kMovingFall1 : EnemyFallDataView::kStandFall1;
    const uint32_t zero = fast ? EnemyFallDataView::kMovingFall0 : EnemyFallDataView::kStandFall0;
    const uint32_t first = variant == 1 ? one : zero;
    const uint32_t second = variant == 1 ? zero : one;
    if (const AnimRef* a = ValidAnim(view.Anim(first))) return a;
    return ValidAnim(view.Anim(second));
}

bool ENEMY_KnockDown(Instance* instance, int32_t variant, float speed, float angleDegrees, const AnimRef* anim) {
    const EnemyFallComponent* fall = ENEMY_GetFallData(instance);
    if (fall == nullptr) return false;
    const EnemyFallDataView view(fall);
    const bool one = variant == 1;
    if (ValidAnim(view.Anim(one ? EnemyFallDataView::kStandFall1 : EnemyFallDataView::kStandFall0)) == nullptr ||
        ValidAnim(view.Anim(one ? EnemyFallDataView::kMovingFall1 : EnemyFallDataView::kMovingFall0)) == nullptr)
        return false;
    float angle = angleDegrees * kDegToRad;
    if (speed < 0.0f) {
        speed = view.KnockDownSpeed();
        // The data's default angle is taken as it stands, in radians.
        if (angleDegrees == 0.0f) angle = view.KnockDownAngle();
    }
    const qel::Vector3 local(0.0f, speed * std::sin(angle), speed * std::cos(angle), 0.0f);
    const float yaw = instance->rotation.z + (one ? 3.14159265f : 0.0f);
    const float c = std::cos(yaw), s = std::sin(yaw);
    const qel::Vector3 velocity(local.x * c - local.y * s, local.x * s + local.y * c, local.z, 0.0f);
    return ENEMY_RequestFall(instance, velocity, variant, 0, 3.0f, anim);
}

void ENEMY_ApplyProxyShape(Instance* instance, const EnemyProxyData* proxyData, bool immediate) {
    if (instance == nullptr || instance->physicsProxy == nullptr) return;
    const EnemyProxyData& d = proxyData != nullptr ? *proxyData : kDefaultProxy;
    PhysicsProxy* proxy = instance->physicsProxy;
    const float length = d.height - 2.0f * d.radius;
    const float tilt = d.tilt * kDegToRad;
    proxy->SetTargetShapeSize(d.radius, length);
    proxy->SetPosition(instance->position);
    qel::Quat rotation;
    qel::QuatFromEuler(rotation, instance->rotation);
    proxy->SetOrientation(rotation);
    proxy->SetTargetOffset(
        qel::Vector3(0.0f, -d.forwardOffset, 0.5f * length * std::fabs(std::cos(tilt)) + d.radius + d.verticalOffset, 0.0f));
    qel::Quat target;
    qel::QuatFromAxisAngle(target, qel::Vector3(1.0f, 0.0f, 0.0f, 0.0f), tilt);
    proxy->SetTargetOrientation(target);
    if (immediate) proxy->SyncBody();
    else proxy->Update();
}

void ENEMY_ApplyDefaultProxyShape(Instance* instance) {
    // The component's first five floats are the capsule's.
    const auto* component = ENEMY_FindComponentAs<EnemyPhysicsProxyComponent>(ENEMY_GetCurrentComponentSet(instance),
                                                                             kEnemySlotPhysicsProxy);
    static_assert(offsetof(EnemyPhysicsProxyComponent, tilt) == offsetof(EnemyProxyData, tilt));
    ENEMY_ApplyProxyShape(instance, reinterpret_cast<const EnemyProxyData*>(component), false);
}

void ENEMY_LandingEventProbe(Instance* instance, float raise, float maxDrop, uint8_t& eventDone) {
    if (instance == nullptr || eventDone != 0) return;
    const EnemyLinkedObjectData linked = ENEMY_GetLinkedObjectData(instance);
    const float vz = INSTANCE_GetStoredVelocity(instance).z;
    if (!linked || !(vz < 0.0f)) return;
    const qel::Vector3 start(instance->position.x, instance->position.y, instance->position.z + raise, 0.0f);
    const float drop = std::fmin(std::fmax(-kLandingReachFactor * vz, 0.0f), maxDrop) + kLandingReachExtra;
    const qel::Vector3 end(start.x, start.y, start.z - drop, 0.0f);
    CollisionHit hit;
    if (!CollisionRayCast(kLandingProbeFlags, start, end, hit, instance)) return;
    const auto* owner = hit.kind == CollisionHit::kGeometry && hit.geometry != nullptr
                            ? static_cast<const GeometryOwner*>(hit.geometry->GetOwnerData())
                            : nullptr;
    Instance* ground = owner != nullptr ? owner->owner : nullptr;
    if (ground == nullptr || !INSTANCE_HasFamily(ground, kLandingEventFamily)) return;
    const qel::Vector3 at(hit.position.x, hit.position.y, hit.position.z + kLandingEventRaise, 0.0f);
    INSTANCE_TriggerAnimEvent(instance, linked.Byte(EnemyLinkedObjectData::kLandingEvent), 255, 0, &at);
    eventDone = 1;
}

bool ENEMY_IsAnimPlayingInSlot(const Instance* instance, const AnimRef& anim, int32_t slot) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || slot < 0 || slot >= EnemyAnimDriver::kProcessors || !anim.IsSet()) return false;
    const EnemyAnimDriver::Processor& p = block->animDriver.processors[slot];
    const auto same = [&](const EnemyAnimDriver::Request& r) {
        return r.kind == static_cast<int16_t>(anim.kind) && r.animation == static_cast<int16_t>(anim.id);
    };
    return same(p.current) || same(p.pending);
}

bool ENEMY_IsCurrentAnim(const Instance* instance, const AnimRef& anim) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || !anim.IsSet()) return false;
    const EnemyAnimDriver::Request& r = block->animDriver.processors[0].current;
    return r.kind == static_cast<int16_t>(anim.kind) && r.animation == static_cast<int16_t>(anim.id);
}
