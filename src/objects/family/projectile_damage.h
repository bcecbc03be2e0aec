// What a projectile does to what it hits: its damage with the shooter's
// weapon falloff, and the reaction record a character is offered before it is
// hurt. The projectile's own values are its launch component (query 59); the
// shooter's weapon component is the weapon families' (they install how it is
// found); the rest is the launched record's. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;
struct LaunchTuning;

// The shooter's weapon component: the falloff of its projectiles.
struct ProjectileWeaponData {
    float fullDamageRange = 0.0f;
    float alternateTypeDistance = 0.0f;   // from here the alternate type applies, when positive
    float minimumRange = 0.0f;
};

// Offered to a character's projectile reaction before the hit is applied.
struct ProjectileReaction {
    // The first of the six cleared words carry the damage type and the
    // shooter (memory only: a native pointer).
    int32_t damageType;
    Instance* shooter;
    uint32_t words[4];
    qel::Vector4 vectors[3];   // [0]: where the projectile hits
    uint32_t words2[2];
    qel::Vector4 point;
    uint32_t last;
    // Every word 0, every vector zero.
    void Init();
};

// The weapon families say where a shooter's weapon component is; without
// them a shooter has none.
using ProjectileWeaponLookup = const ProjectileWeaponData* (*)(const Instance* shooter);
void PROJECTILE_SetWeaponLookup(ProjectileWeaponLookup weapon);

// The damage of a projectile that travelled `travel` units (with `type` set
// to the type it deals): without falloff or weapon its full damage; else the
// damage falls from full to minimum across the weapon's range, measured
// beyond its minimum range when that is positive. A range of 0 or less
// leaves nothing to fall across: the minimum damage.
float PROJECTILE_Damage(const LaunchTuning& projectile, const ProjectileWeaponData* weapon, float travel,
                        int32_t& type);

// The projectile's damage to a target with a health component, from the
// shooter of its launched record, scaled by the record's damage scale (kind
// 2000). Nothing without health, launch component or launched record, when
// the record's no-damage bit is set or no damage is left.
void ApplyProjectileDamage(Instance* projectile, Instance* target);
