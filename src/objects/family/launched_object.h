// What a thrown, dropped or fired object keeps of its launch: the record its
// family makes its user data (and marks kFamilyMarkLaunched), the tuning it
// answers to query 59, its launched state, and the path check of a launch.
// Least form: the families that fly (projectiles, weapons) fill these in.
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "objects/family/contact_reaction.h"
#include "instance/record/family_data.h"
#include "instance/record/instance_handle.h"

struct Instance;
struct LaunchData;

// Launch flag bits of the record.
inline constexpr uint32_t kLaunchHasTargetPoint = 0x1;
inline constexpr uint32_t kLaunchKeepUpright = 0x8;
inline constexpr uint32_t kLaunchTargetRelative = 0x80;

struct LaunchedObject : ObjState {
    qel::InstanceHandle thrower;
    qel::InstanceHandle holder;
    qel::InstanceHandle target;
    float factor = 1.0f;
    uint32_t launchFlags = 0;
    qel::Vector3 targetPoint;
    qel::Vector3 relativePoint;   // targetPoint from the target's position
    qel::Vector3 bodyPosition;    // where the body started
    // A projectile's hit bookkeeping.
    qel::InstanceHandle shooter;
    qel::Vector3 currentPoint;    // where it is now: the travel is currentPoint - bodyPosition
    float damageScale = 1.0f;
    uint8_t damageFlags = 0;      // kLaunchNoDamage
    qel::InstanceHandle stuckIn;         // what its first hit stuck it in
    qel::InstanceHandle previousHit;
    qel::Vector3 launchDirection;        // from the target to where it was stuck
    qel::Vector3 deflectionDirection;    // its way on after a character turned it aside
    // What its touches of the world say: the hit sound's scale, the material
    // and contact word of what it last touched, and how many contacts stood
    // (the count limit of its contact reaction).
    float hitScale = 1.0f;
    uint8_t contactMaterial = 0;
    uint32_t contactWord = 0;
    int32_t contactCount = 0;
};
inline constexpr uint8_t kLaunchNoDamage = 0x2;

// Bits of a projectile's family flag word (ObjState::flags).
inline constexpr uint32_t kProjectileSpent = 0x40;            // its hit is handled: it hurts nothing more
inline constexpr uint32_t kProjectileStuckAttached = 0x1800;  // stuck and carried by what it hit
inline constexpr uint32_t kProjectileDeflected2000 = 0x2000;  // a deflection, as the projectile's byte picks
inline constexpr uint32_t kProjectileDeflected8000 = 0x8000;
inline constexpr uint32_t kProjectileGivesAchievement = 0x4000;   // a hit on the aimed-at character counts

// The launched object's component (query 59): how a projectile hurts what
// it hits, and the physics tuning of its launch.
struct LaunchTuning {
    float damage;                   // 0
    float minimumDamage;            // 4
    uint8_t falloff;                // 8: damage falls over the shooter's weapon range
    uint8_t mayDeflect;             // 9
    uint8_t deflectionSetsFlag2000; // 10: else 0x8000
    uint8_t pad11;
    int32_t damageType;             // 12
    int32_t alternateDamageType;    // 16
    int32_t onHitBehaviour;         // 20: 2 stuck, 3 stuck and attached, 4 grapple, 5 object action
    ContactReaction contact;        // 24
    uint8_t bytes40[20];
    float gravity;          // 60: per frame squared, negative downwards
    float verticalOffset;   // 64: the launch starts this much higher
    uint8_t pathCheck;      // 68: check the path from the thrower
    uint8_t facing;         // 69: turn the body along its velocity
    uint8_t pad70[2];
};
static_assert(sizeof(LaunchTuning) == 72);
static_assert(offsetof(LaunchTuning, falloff) == 8 && offsetof(LaunchTuning, damageType) == 12 &&
              offsetof(LaunchTuning, onHitBehaviour) == 20 && offsetof(LaunchTuning, contact) == kContactReactionOffset);
static_assert(offsetof(LaunchTuning, gravity) == 60 && offsetof(LaunchTuning, verticalOffset) == 64 &&
              offsetof(LaunchTuning, pathCheck) == 68);

// The launched record of the instance, when its family made one.
LaunchedObject* PHYSOBJ_GetLaunchedObject(const Instance* instance);
// The launched state: enter and leave are quiet; the rest are the shared
// flag messages.
uintptr_t PHYSOBJ_LaunchedState(Instance* instance, ObjStateMessage* message);
// True when the check settled the launch itself: the launch's line already
// crossed something and the object was stuck there (LaunchInstantHit).
bool PHYSOBJ_CheckLaunchPath(Instance* instance, LaunchedObject* record, const LaunchTuning* tuning,
                             const LaunchData& launchData);
