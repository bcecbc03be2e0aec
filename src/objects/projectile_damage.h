// What a projectile does to what it hits: its damage with the shooter's
// weapon falloff, and the reaction record a character is offered before it is
// hurt. The projectile and weapon components are the flying families' (they
// install how they are found); the rest is the launched record's. Main thread
// only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

// The projectile's component: how hard it hits and what it does on a hit.
struct ProjectileData {
    float damage = 0.0f;
    float minimumDamage = 0.0f;
    uint8_t falloff = 0;
    int32_t damageType = 0;
    int32_t alternateDamageType = 0;
    int32_t onHitBehaviour = 0;   // 2 stuck, 3 stuck and attached, 4 grapple, 5 object action
    uint8_t mayDeflect = 0;
    uint8_t deflectionSetsFlag2000 = 0;   // else 0x8000
};

// The shooter's weapon component: the falloff of its projectiles.
struct ProjectileWeaponData {
    float fullDamageRange = 0.0f;
    float alternateTypeDistance = 0.0f;   // from here the alternate type applies, when positive
    float minimumRange = 0.0f;
};

// Offered to a character's projectile reaction before the hit is applied.
struct ProjectileReaction {
    uint32_t words[6];
    qel::Vector4 vectors[3];
    uint32_t words2[2];
    qel::Vector4 point;
    uint32_t last;
    // Every word 0, every vector zero.
    void Init();
};

// The flying families say where these components are; without them an
// instance has none.
using ProjectileDataLookup = const ProjectileData* (*)(const Instance* projectile);
using ProjectileWeaponLookup = const ProjectileWeaponData* (*)(const Instance* shooter);
void PROJECTILE_SetComponentLookups(ProjectileDataLookup projectile, ProjectileWeaponLookup weapon);

// The damage of a projectile that travelled `travel` units (with `type` set
// to the type it deals): without falloff or weapon its full damage; else the
// damage falls from full to minimum across the weapon's range, measured
// beyond its minimum range when that is positive. A range of 0 or less
// leaves nothing to fall across: the minimum damage.
float PROJECTILE_Damage(const ProjectileData& projectile, const ProjectileWeaponData* weapon, float travel,
                        int32_t& type);

// The projectile's damage to a target with a health component, from the
// shooter of its launched record, scaled by the record's damage scale (kind
// 2000). Nothing without health, projectile data or launched record, when
// the record's no-damage bit is set or no damage is left.
void ApplyProjectileDamage(Instance* projectile, Instance* target);
