// The launch of a projectile from a held item (its use, message 412).
#include <cmath>

#include "core/math/random.h"
#include "game/player/player_manager.h"
#include "game/player/player_targeting.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "objects/small/gear_item.h"
#include "objects/family/launched_object.h"
#include "objects/family/object_data_ref.h"
#include "objects/family/object_launch.h"
#include "objects/family/projectile_birth.h"
#include "objects/uber/uber_object.h"
#include "physics/multibody_system.h"

using qel::Vector3;

namespace {

constexpr int32_t kQueryLaunchTuning = 59;
constexpr uint32_t kPlayerAiming = 0x800;          // Player::m_flags2: the second range applies
constexpr int32_t kTargetingHoldsTarget = 8;       // the targeting's target is valid
constexpr uint32_t kProjectileClearedFlag = 0x4;   // Instance::flags of the born projectile

// The holder's aim target when it lies within the range from the holder.
Instance* TargetInRange(const Instance* holder, const GearLaunchRecord& launch) {
    // Each link to the target can be absent: a holder that is no player, a player without
    // targeting, or targeting whose flag 8 is clear. All of them give null, and the caller then
    // launches without a target.
    const Player* player = INSTANCE_GetPlayer(holder);
    if (player == nullptr || player->m_targeting == nullptr || !player->m_targeting->TestFlag(kTargetingHoldsTarget))
        return nullptr;
    Instance* target = player->m_targeting->engagedTarget.Get();
    if (target == nullptr) return nullptr;
    // Index 1 is the range pair used while the player's 0x800 bit is set, index 0 the pair for
    // every other case.
    const float* range = launch.range[(player->m_flags2 & kPlayerAiming) ? 1 : 0];
    const Vector3 d = target->position - holder->position;
    const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
    // Squares are compared, so no root is needed, and both ends count as inside. With a range of 2
    // to 10 and d = (6, 8, 0), squared is 100 and equals 10 * 10, so the target is kept.
    if (squared < range[0] * range[0] || squared > range[1] * range[1]) return nullptr;
    return target;
}

}  // namespace

Instance* PHYSOBJ_LaunchHeldObject(Instance* instance, Instance* holder) {
    GearData* data = GEAR_Get(instance);
    const GearObjectRecord* record = GEAR_Record(instance);
    const GearLaunchRecord* launch = record != nullptr ? OBJDATA_Ref(instance, record->launch) : nullptr;
    // These checks come before the first message, so a refused launch posts nothing.
    if (data == nullptr || holder == nullptr || launch == nullptr || launch->kind != kGearLaunchKindProjectile)
        return nullptr;
    // Both messages go to the item ahead of the birth, so it receives them even when no projectile
    // is born.
    INSTANCE_PostMessage(instance, 327, 0);
    INSTANCE_PostMessage(instance, 47, 0);

    LaunchData launchData;
    launchData.holder.Set(holder);
    launchData.thrower.Set(holder);
    // With maxSpeed above 0, speed is the lower bound of a random pick; otherwise speed is used as
    // it stands.
    launchData.speed = launch->maxSpeed > 0.0f ? qel::GlobalRandomGenerator().NextFloat(launch->speed, launch->maxSpeed)
                                                : launch->speed;
    Instance* target = TargetInRange(holder, *launch);
    launchData.target.Set(target);
    // Spread swaps the target instance for a fixed point computed from its present position. The
    // instance reference is then emptied, so the launch data carries the point alone.
    if (target != nullptr && launch->spreadMode != 0) {
        launchData.targetPoint = UBEROBJECT_SpreadAim(instance->position, target->position,
                                                      static_cast<uint32_t>(launch->spreadMode), launch->spread, 1, 0);
        launchData.target.Set(nullptr);
        launchData.hasTargetPoint = 1;
    }

    Instance* projectile = PROJECTILE_BirthFromObject(instance, launch->projectileId, launch->origin);
    if (projectile == nullptr) return nullptr;
    projectile->flags &= ~kProjectileClearedFlag;
    const auto* tuning = reinterpret_cast<const LaunchTuning*>(INSTANCE_Query(projectile, kQueryLaunchTuning));
    // The projectile's own tuning decides the gravity when its query returns one; the physics
    // world's z gravity is the fallback.
    const float gravity = tuning != nullptr ? tuning->gravity : GetMultibodySystem().GetGravity().z;
    Vector3 velocity;
    // The velocity starts from the projectile's position, not the item's, so it can only be
    // computed after the birth.
    PHYSOBJ_ComputeLaunchVelocity(velocity, &launchData, projectile->position, gravity);
    PHYSOBJ_Launch(projectile, &launchData, velocity);
    // Reached only on success: a failed launch leaves the previously recorded projectile in place.
    data->launched.Set(projectile);
    return projectile;
}
