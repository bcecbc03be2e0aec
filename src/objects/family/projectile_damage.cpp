/*
 * Turns a projectile hit into one damage event on the target's health component.
 * ApplyProjectileDamage gathers the launch tuning, the launched record and the shooter's weapon
 * data, lets PROJECTILE_Damage work out amount and type from the distance travelled, and hands the
 * result to TakeDamage. The weapon data comes through a lookup function that has to be installed
 * first; while it is null the damage has no falloff.
 */
#include "objects/family/projectile_damage.h"

#include <algorithm>
#include <cmath>

#include "game/combat/damage.h"
#include "game/combat/health_component.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "objects/family/launched_object.h"

namespace {

ProjectileWeaponLookup s_weaponData = nullptr;

constexpr uint32_t kProjectileDamageKind = 2000;
constexpr int32_t kQueryProjectileData = 59;

}  // namespace

void ProjectileReaction::Init() {
    damageType = 0;
    shooter = nullptr;
    for (uint32_t& w : words) w = 0;
    for (qel::Vector4& v : vectors) v = qel::Vector4(0.0f, 0.0f, 0.0f, 0.0f);
    words2[0] = words2[1] = 0;
    point = qel::Vector4(0.0f, 0.0f, 0.0f, 0.0f);
    last = 0;
}

void PROJECTILE_SetWeaponLookup(ProjectileWeaponLookup weapon) { s_weaponData = weapon; }

float PROJECTILE_Damage(const LaunchTuning& p, const ProjectileWeaponData* weapon, float travel, int32_t& type) {
    type = p.damageType;
    if (!p.falloff || weapon == nullptr) return p.damage;
    float s = travel;
    float range = weapon->fullDamageRange;
    if (weapon->minimumRange > 0.0f) {
        // Travel short of the minimum range makes s negative; the clamp below then holds the
        // fraction at 1, which is full damage.
        s -= weapon->minimumRange;
        range -= weapon->minimumRange;
    }
    // A range that is gone (or was never there) cannot be fallen across: the
    // fraction would be NaN at 0 and grow with distance below it.
    const float fraction = range > 0.0f ? std::clamp(1.0f - s / range, 0.0f, 1.0f) : 0.0f;
    // With full damage 100, minimum 20, range 1000 and minimum range 200, a travel of 600 gives s
    // 400 over range 800, fraction 0.5 and damage 60.
    const float d = fraction * (p.damage - p.minimumDamage) + p.minimumDamage;
    // s has already lost a positive minimum range here, so the alternate type's distance counts
    // from the end of that range.
    if (weapon->alternateTypeDistance > 0.0f && p.alternateDamageType != 0 && s >= weapon->alternateTypeDistance)
        type = p.alternateDamageType;
    return d;
}

void ApplyProjectileDamage(Instance* projectile, Instance* target) {
    if (projectile == nullptr || target == nullptr || target->health == nullptr) return;
    const auto* data = reinterpret_cast<const LaunchTuning*>(INSTANCE_Query(projectile, kQueryProjectileData));
    LaunchedObject* family = PHYSOBJ_GetLaunchedObject(projectile);
    if (data == nullptr || family == nullptr) return;
    Instance* shooter = family->shooter.Get();
    const ProjectileWeaponData* weapon = shooter != nullptr && s_weaponData != nullptr ? s_weaponData(shooter) : nullptr;
    const qel::Vector3 travel = family->currentPoint - family->bodyPosition;
    int32_t type = 0;
    const float d = PROJECTILE_Damage(*data, weapon, qel::Vector3Length(travel), type);
    // The negated comparison also turns away a NaN damage.
    if ((family->damageFlags & kLaunchNoDamage) || !(d > 0.0f)) return;
    qel::DamageInfo damage;
    // Cut to a whole number before the scaling and again after it: 10.9 at scale 1.5 becomes 10,
    // then 15.
    damage.amount = static_cast<int32_t>(family->damageScale * static_cast<float>(static_cast<int32_t>(d)));
    damage.damageType = type;
    damage.source = shooter;
    damage.second = projectile;
    damage.kind = kProjectileDamageKind;
    target->health->TakeDamage(damage, nullptr);
}
