// The object data of a weapon (family 0) and of a rigid-body weapon (family
// 39, an object whose name ends in "_rbweapon"). One header for the family
// code and the demo-data writer.
//
// The data is read by byte offset from the start of the object data (the
// family header first), and several blocks overlap: the second parameter
// block and the fixed block of query 54 lie inside the weapon descriptor,
// the kind-4 cooldown inside the normal descriptor. So the layout is given
// as offsets and a few block records; every read goes through a check that
// the bytes lie inside the object's loaded data (a short object answers 0).
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr uint16_t kObjectFamilyWeapon = 0;
inline constexpr uint16_t kObjectFamilyRbWeapon = 39;

namespace weapon_data {
constexpr uint32_t kFlagsHalf = 6;           // u16: the header's flag and setting bytes (query 2)
constexpr uint32_t kAnimSet = 0x0C;          // WeaponAnimSet (queries 51, 52)
constexpr uint32_t kAnimSetAlternate = 0x30; // WeaponAnimSet (query 52 while alternate)
constexpr uint32_t kSignedByte = 0x80;       // i8 (query 50)
constexpr uint32_t kKind = 0x84;             // i32: the weapon kind (4: a land mine); the inventory type of query 62
constexpr uint32_t kDescriptor = 0x90;       // WeaponDescriptor (query 55)
constexpr uint32_t kDescriptorAlternate = 0x178;
constexpr uint32_t kMuzzleSetBack = 0xA4;    // float: the discharge's muzzle set-back (the normal descriptor's range word)
constexpr uint32_t kCooldown = 0x100;        // float: a kind-4 weapon's re-fire cooldown in seconds
constexpr uint32_t kSecondBlock = 300;       // query 53
constexpr uint32_t kSecondBlockAlternate = 0x214;
constexpr uint32_t kFixedBlock = 0x164;      // query 54
constexpr uint32_t kAmmoEntries = 600;       // the ammunition entries the discharge chooses from
constexpr uint32_t kRbWord = 0x264;          // u32 (family 39, query 217)
constexpr uint32_t kRbFlags = 0x268;         // u8: bit 0 is the record's family-39 flag
constexpr uint32_t kRbBitCount = 0x269;      // u8: entries of the bit list (at most kRbMaxBits)
constexpr uint32_t kRbBits = 0x26A;          // u8 each: bits toggled in the record's mask
constexpr uint32_t kRbMaxBits = 8;
constexpr uint32_t kSize = 0x274;            // the whole record the demo data writes
}  // namespace weapon_data

// An animation entry: a word and the animation index (0xFFFF: none). Read
// as one u32, values of 0xFFFF0000 and above are no entry.
struct WeaponAnimEntry {
    uint16_t word;
    uint16_t animation;
};
static_assert(sizeof(WeaponAnimEntry) == 4);
inline constexpr uint16_t kWeaponNoAnim = 0xFFFF;
inline constexpr uint32_t kWeaponNoEntry = 0xFFFF0000u;

// The animation set (query 52): the first parameter block.
struct WeaponAnimSet {
    WeaponAnimEntry idle;          // +0; also the process's pair word A
    WeaponAnimEntry variantIdle;   // +4: the idle while the variant is 1, the landing; pair word B
    WeaponAnimEntry looseIdle;     // +8: family 39 lying loose (0xFFFF: the variant idle)
    WeaponAnimEntry throwAnim;     // +12: its word is what message 440 compares, its index a one-shot
    WeaponAnimEntry second;        // +16: its index (+18) is the other one-shot
    uint32_t spare20[2];
    WeaponAnimEntry collect;       // +28
    uint32_t spare32;
};
static_assert(sizeof(WeaponAnimSet) == 36);
static_assert(offsetof(WeaponAnimSet, throwAnim) == 12 && offsetof(WeaponAnimSet, second) == 16 &&
              offsetof(WeaponAnimSet, collect) == 28);
static_assert(weapon_data::kAnimSet + sizeof(WeaponAnimSet) == weapon_data::kAnimSetAlternate);

// A lamp colour key: from `time` (seconds of game time, modulo the last
// key's) on, the colour bytes.
struct WeaponLampKey {
    float time;
    uint8_t rgb[3];
    uint8_t pad;
};
static_assert(sizeof(WeaponLampKey) == 8);
// The lamp data at descriptor +0x88 (query 64); no keys: no lamp.
struct WeaponLampData {
    uint16_t keyCount;   // at most 2
    uint16_t pad;
    WeaponLampKey keys[2];
};
static_assert(sizeof(WeaponLampData) == 20);

// The weapon descriptor (query 55), normal at 0x90 and alternate at 0x178.
inline constexpr uint32_t kWeaponTakeIgnoresSource = 0x100;   // descriptor flags
inline constexpr uint32_t kWeaponFireFromMuzzle = 0x1;
struct WeaponDescriptor {
    uint32_t lightDefinition;   // +0: the lamp's light item
    int32_t cap;                // +4: the most the weapon offers its holder (the record's available amount)
    int32_t initialAmmo;        // +8: also the fill level when the per-take amount is negative
    int32_t perTake;            // +12
    uint16_t droppedAmmo;       // +16: the count a weapon dropped by an enemy keeps
    uint16_t pad18;
    float range;                // +20
    uint32_t spare24[2];
    float falloff;              // +32
    uint32_t spare36[22];
    float pickupDelay;          // +124: seconds
    uint32_t spare128;
    uint32_t flags;             // +132: kWeapon...
    WeaponLampData lamp;        // +136
    uint8_t secondBlock[56];    // +156: query 53
    uint8_t fixedBlock[20];     // +212: query 54 (normal descriptor only)
};
static_assert(sizeof(WeaponDescriptor) == 232);
static_assert(offsetof(WeaponDescriptor, range) == 0x14 && offsetof(WeaponDescriptor, falloff) == 0x20 &&
              offsetof(WeaponDescriptor, pickupDelay) == 124 && offsetof(WeaponDescriptor, flags) == 0x84 &&
              offsetof(WeaponDescriptor, lamp) == 0x88 && offsetof(WeaponDescriptor, secondBlock) == 156 &&
              offsetof(WeaponDescriptor, fixedBlock) == 212);
static_assert(weapon_data::kDescriptor + offsetof(WeaponDescriptor, secondBlock) == weapon_data::kSecondBlock);
static_assert(weapon_data::kDescriptorAlternate + offsetof(WeaponDescriptor, secondBlock) ==
              weapon_data::kSecondBlockAlternate);
static_assert(weapon_data::kDescriptor + offsetof(WeaponDescriptor, fixedBlock) == weapon_data::kFixedBlock);
static_assert(weapon_data::kDescriptor + sizeof(WeaponDescriptor) == weapon_data::kDescriptorAlternate);

// A shot definition of an ammunition entry (64 bytes): what one discharge
// fires per pellet.
struct WeaponShotDefinition {
    uint32_t spare0[3];
    int32_t shapeKind;          // 0x0C: a shape shot's record {kind, a, b, c}
    float shapeSize[3];         // 0x10
    uint32_t spare1C[2];
    uint16_t objectId;          // 0x24: the projectile or ammunition object
    int8_t pelletCount;         // 0x26: negative fires nothing
    uint8_t pad27;
    float speedA;               // 0x28
    float speedB;               // 0x2C: 0 or less: every projectile at speed A
    uint32_t spare30;
    int32_t spreadMode;         // 0x34: 1 fan, 2 random
    float spreadHalfAngle;      // 0x38: degrees
    uint32_t spare3C;
};
static_assert(sizeof(WeaponShotDefinition) == 64);
static_assert(offsetof(WeaponShotDefinition, shapeKind) == 0x0C && offsetof(WeaponShotDefinition, objectId) == 0x24 &&
              offsetof(WeaponShotDefinition, pelletCount) == 0x26 && offsetof(WeaponShotDefinition, speedA) == 0x28 &&
              offsetof(WeaponShotDefinition, spreadMode) == 0x34 &&
              offsetof(WeaponShotDefinition, spreadHalfAngle) == 0x38);

// What the shot definition's spare words carry here (the layout leaves them
// open): the damage pair of a hitscan hit and of its continuation past
// water, the falloff and continuation switches, the bone or marker the
// pellet leaves from, its push and the impact object of its hit.
struct WeaponShotExtras {
    float nearDamage;       // 0x00
    float farDamage;        // 0x04
    uint8_t falloff;        // 0x08: the damage goes linearly from near to far over the distance
    uint8_t continues;      // 0x09: a hit asks for a second ray on from the hit point
    int8_t launchBone;      // 0x0A: >= 0 a bone, < 0 the marker -n
    uint8_t pad0B;
};
static_assert(sizeof(WeaponShotExtras) == 12);
inline constexpr uint32_t kShotSecondNearDamage = 0x1C;   // float
inline constexpr uint32_t kShotSecondFarDamage = 0x20;    // float
inline constexpr uint32_t kShotPush = 0x30;               // float: the impulse along the hit direction
inline constexpr uint32_t kShotImpactObject = 0x3C;       // u16: the object placed on a hit, 0 none

// The ammunition table at weapon_data::kAmmoEntries: its entries (each a
// shot count and where its 64-byte shot definitions lie) and the rows that
// choose one of them by the holder's ammunition, given as offsets from the
// start of the object data. Without rows the first entry is chosen.
struct WeaponAmmoTable {
    uint16_t entryCount;   // +0
    uint16_t rowCount;     // +2
    uint32_t entries;      // +4: entryCount WeaponAmmoEntry records
    uint32_t rows;         // +8: rowCount WeaponAmmoRow records
};
static_assert(sizeof(WeaponAmmoTable) == 12);
static_assert(weapon_data::kAmmoEntries + sizeof(WeaponAmmoTable) == weapon_data::kRbWord);
struct WeaponAmmoEntry {
    int32_t shotCount;     // negative: none
    uint32_t shots;        // shotCount WeaponShotDefinition records
};
static_assert(sizeof(WeaponAmmoEntry) == 8);
inline constexpr int32_t kWeaponAmmoMaxRequirements = 4;
struct WeaponAmmoRow {
    int32_t entry;               // the entry this row chooses
    float score;                 // the best-scoring row that qualifies wins
    int32_t requirementCount;    // 0: always qualifies
    int32_t requirements[kWeaponAmmoMaxRequirements][2];   // {ammunition type, minimum total}
};
static_assert(sizeof(WeaponAmmoRow) == 44);
inline constexpr int32_t kWeaponAmmoMaxRows = 16;

// The descriptor block of a shot's ammunition object (at 0x24, the alternate
// at 0xAC): its fire type first; a shape shot's block goes on with the bone
// (a float, truncated after floor), a word whose low byte is the shape's
// material, the shape record {kind, a, b, c}, the offset and the Euler
// angles in degrees.
inline constexpr int32_t kShotFireHitscan = 1;
inline constexpr int32_t kShotFireProjectile = 2;
inline constexpr int32_t kShotFireShapes = 3;
struct WeaponShotShapeBlock {
    int32_t fireType;      // +0
    float bone;            // +4
    uint32_t word;         // +8
    int32_t shapeKind;     // +12: 1 sphere, 2 capsule, 3 box
    float shapeSize[3];    // +16
    float offset[3];       // +28
    float euler[3];        // +40
};
static_assert(sizeof(WeaponShotShapeBlock) == 52);
