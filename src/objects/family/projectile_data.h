// The projectile family's object data (family 7): the family header and the
// projectile section behind it, as stored in the object's resource data and
// written by tools/datagen. Read in place, never past the object's data.
#pragma once
#include <cstddef>
#include <cstdint>

#include "objects/family/contact_reaction.h"

inline constexpr int16_t kFamilyProjectile = 7;

// Bits of the header's flag byte.
inline constexpr uint8_t kProjectileHeaderLongSection = 0x4;      // the section starts 176 bytes in, else 40
inline constexpr uint8_t kProjectileHeaderDropPhysics = 0x20;     // exploded or faded: the physics goes
inline constexpr uint32_t kProjectileSectionShort = 40;
inline constexpr uint32_t kProjectileSectionLong = 176;
inline constexpr int32_t kProjectileHeadingAlign = 2;              // headingMode: embed along the heading

// The family header: the first 40 bytes of the family data.
struct ProjectileFamilyHeader {
    uint16_t reserved;        // 0
    uint16_t familyId;        // 2: kFamilyProjectile
    uint16_t tag;             // 4: kObjectFamilyTag
    uint8_t flags;            // 6: kProjectileHeader...
    uint8_t setting;          // 7
    float health;             // 8: word 2, the health component's value; 0 none
    // 12: word 3, an arena reference to the body record the launch builds
    // the body from (query 217); non-zero, like word 4, also keeps the
    // instance without physics until then.
    uint32_t physicsDescriptor;
    uint32_t noPhysics;       // 16: word 4, non-zero: no physics until the launch
    int32_t physicsPreset;    // 20: word 5, non-zero: a body from the birth record with this preset
    uint8_t bytes24[12];
    int32_t headingMode;      // 36: kProjectileHeadingAlign with byte 122 clear aligns the embed to the heading
};
static_assert(sizeof(ProjectileFamilyHeader) == 40);
static_assert(offsetof(ProjectileFamilyHeader, flags) == 6 && offsetof(ProjectileFamilyHeader, health) == 8 &&
              offsetof(ProjectileFamilyHeader, physicsPreset) == 20 &&
              offsetof(ProjectileFamilyHeader, headingMode) == 36);
// The header byte that, when set, keeps the embed frame's own rotation.
inline constexpr uint32_t kProjectileHeaderKeepFrameByte = 122;

inline constexpr uint16_t kProjectileNoAnim = 0xFFFF;
inline constexpr int32_t kProjectileKindSticking = 2;
inline constexpr int32_t kProjectileKindSpear = 4;

// End-of-life modes and contact response codes.
inline constexpr int32_t kProjectileEndFade = 1;
inline constexpr int32_t kProjectileEndExplode = 2;
inline constexpr int32_t kProjectileEndReturn = 3;
inline constexpr int32_t kProjectileRespondExplode = 2;
inline constexpr int32_t kProjectileRespondStick = 3;
inline constexpr int32_t kProjectileRespondGrapple = 4;
inline constexpr int32_t kProjectileRespondDrop = 5;

// The projectile section (query 59).
struct ProjectileData {
    uint16_t pad0;
    uint16_t idleAnim;          // 2
    uint16_t pad4;
    uint16_t flyingAnim;        // 6
    uint16_t pad8;
    uint16_t stuckAnim;         // 10
    uint16_t pad12;
    uint16_t explodeAnim;       // 14
    uint16_t pad16;
    uint16_t fadeAnim;          // 18
    uint16_t pad20;
    uint16_t returnAnim;        // 22
    ContactReaction contact;    // 24: how its body reacts to a touch
    int32_t stopOnContact;      // 40: non-zero: a body in flight stops at its first collide
    int32_t kind;               // 44: kProjectileKind...
    uint8_t attack[12];         // 48: the explosion's attack record (ObjectAttackRecord first)
    float verticalForce;        // 60: upward force mass x (this + 3.0) while flying
    float homingStrength;       // 64: largest steering acceleration; 0 or less: no homing
    float homingDuration;       // 68: seconds; 0 or less unlimited
    uint8_t bytes72[9];
    uint8_t remoteDetonation;   // 81: a land mine its owner may set off
    uint8_t pad82[2];
    float leashRange;           // 84: -1 none
    int32_t worldResponse;      // 88
    int32_t projectileResponse; // 92: family 7 or 59
    int32_t instanceResponse;   // 96
    int32_t playerResponse;     // 100: players and objects of object flag 4; 4 also auto-attaches
    float lifetime;             // 104: seconds; negative unlimited
    int32_t endOfLife;          // 108: kProjectileEnd..., other destroys
    uint8_t pad112[2];
    uint8_t grazeDeflect;       // 114
    uint8_t pad115;
    uint16_t relaunchObject;    // 116: replaces the projectile at a relaunch; 0 none
    uint16_t destroySpawn;      // 118: born when it is destroyed; 0 none
    float deflectCone;          // 120: degrees
    uint32_t maxDeflections;    // 124
    float breakForce;           // 128: 0 or less never breaks
};
static_assert(sizeof(ProjectileData) == 132);
static_assert(offsetof(ProjectileData, contact) == kContactReactionOffset);
static_assert(offsetof(ProjectileData, stopOnContact) == 40 && offsetof(ProjectileData, kind) == 44 && offsetof(ProjectileData, verticalForce) == 60 &&
              offsetof(ProjectileData, remoteDetonation) == 81 && offsetof(ProjectileData, leashRange) == 84 &&
              offsetof(ProjectileData, worldResponse) == 88 && offsetof(ProjectileData, lifetime) == 104 &&
              offsetof(ProjectileData, grazeDeflect) == 114 && offsetof(ProjectileData, relaunchObject) == 116 &&
              offsetof(ProjectileData, deflectCone) == 120 && offsetof(ProjectileData, breakForce) == 128);

// What datagen writes: the header and the section right behind it.
struct ProjectileObjectData {
    ProjectileFamilyHeader header;
    ProjectileData projectile;
};
static_assert(sizeof(ProjectileObjectData) == 172);
