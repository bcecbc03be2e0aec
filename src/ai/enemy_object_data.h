// The enemy object data as it lies in an enemy object's section: the record
// the instance's object data points at (its definition's family data), its
// chain of data-component sets, the attached-shape records and the component
// records. This is the one definition: the demo builder writes it from here
// and the object-definition check and every reader use it. The enemy
// behaviour and state code add their components here as they are built, in
// the header below that holds their kind (component records, behaviour
// components, move, attack, death and cover definitions).
//
// Layout rules: little-endian, fixed width, every pointer a Ref32 fixed up by
// table 0 of the section. Offsets and sizes are asserted below; bytes named
// reserved are read by nothing yet.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"
#include "data/objects/object_definition.h"
#include "ai/enemy_component_data.h"
#include "ai/enemy_behavior_data.h"
#include "ai/enemy_move_def.h"
#include "ai/enemy_attack_data.h"
#include "ai/enemy_death_cover_data.h"

inline constexpr uint32_t kEnemyObjectDataMagic = 0xdaf00018u;

// Damage a set claims: {minimum amount, maximum amount, damage type}.
struct EnemyDamageRange {
    float minimum;
    float maximum;
    uint32_t damageType;
};
static_assert(sizeof(EnemyDamageRange) == 12);

// A collision shape attached to a bone: a hurt shape (takes damage while its
// set lists it) or a hit shape.
inline constexpr uint32_t kEnemyShapeNone = 0;
inline constexpr uint32_t kEnemyShapeSphere = 1;
struct EnemyShapeDescription {
    uint32_t kind;            // kEnemyShape...
    float parameters[3];
};
static_assert(sizeof(EnemyShapeDescription) == 16);

struct EnemyAttachedShapeRecord {
    uint16_t bone;                       // 0
    uint16_t pad2;
    float radius;                        // 4: with no description, a sphere of this radius when positive
    EnemyShapeDescription shape;         // 8..23
    uint8_t scaleWithInstance;           // 24
    uint8_t pad25;
    uint16_t shapeFlags;                 // 26
    float offset[3];                     // 28: from the bone
    float angles[3];                     // 40: degrees
    uint8_t enabled;                     // 52
    uint8_t pad53[3];
};
static_assert(sizeof(EnemyAttachedShapeRecord) == 56);
static_assert(offsetof(EnemyAttachedShapeRecord, shape) == 8 && offsetof(EnemyAttachedShapeRecord, scaleWithInstance) == 24);
static_assert(offsetof(EnemyAttachedShapeRecord, shapeFlags) == 26 && offsetof(EnemyAttachedShapeRecord, offset) == 28);
static_assert(offsetof(EnemyAttachedShapeRecord, angles) == 40 && offsetof(EnemyAttachedShapeRecord, enabled) == 52);

// ---- component sets ----

// Slot offsets inside a component set (+44 to +256, one Ref32 each; null
// leaves the component to the next set of the chain).
enum EnemyComponentSlot : uint32_t {
    kEnemySlotWeapon = 44,
    kEnemySlotTargetSlots = 48,
    kEnemySlotSenseCategories = 52,
    kEnemySlotHeadBone = 56,
    kEnemySlotSenseMode0 = 60,
    kEnemySlotSenseMode2 = 64,
    kEnemySlotSenseMode1 = 68,
    kEnemySlotHealth = 72,
    kEnemySlotIdleBehavior = 76,
    kEnemySlotNapBehavior = 80,
    kEnemySlotDeath = 84,            // EnemyDeathDataComponent
    kEnemySlotInvestigateBehavior = 88,
    kEnemySlotFall = 92,
    kEnemySlotReactionTable = 96,
    kEnemySlotIdleAnims = 100,       // EnemyIdleAnimRecord
    kEnemySlotPosture = 104,         // EnemyPostureRecord
    kEnemySlotSenseData = 108,
    kEnemySlotCombatMove = 112,
    kEnemySlotPatrol = 116,          // PatrolTuning
    kEnemySlotLookAt = 120,          // EnemyLookAtTuning
    kEnemySlotBehaviorMove = 124,    // EnemyBehaviorMoveTuning
    kEnemySlotMeleeAttacks = 128,        // EnemyAttackList
    kEnemySlotSecondMeleeAttacks = 132,  // EnemyAttackList
    kEnemySlotRangedAttacks = 136,       // EnemyRangedAttackList
    kEnemySlotCloseCombatTiming = 140,   // EnemyCloseCombatTiming
    kEnemySlotPursuit = 144,         // EnemyPursuitTuning
    kEnemySlotCombatSlots = 148,     // EnemyCombatSlotComponent
    kEnemySlotForgetDelay = 152,
    kEnemySlotThreatReaction = 156,
    kEnemySlotReaction = 160,        // EnemyReactionParams
    kEnemySlotSidestep = 164,
    kEnemySlotHitFilter = 168,       // EnemyHitFilter
    kEnemySlotPuppetBehavior = 172,
    kEnemySlotMeter = 176,
    kEnemySlotSpawnChildren = 180,   // EnemyKeyedTable of EnemySpawnChildEntry
    kEnemySlotSearch = 184,          // EnemySearchTuning
    kEnemySlotPhysicsProxy = 188,
    kEnemySlotSenseData192 = 192,
    kEnemySlotSpawn = 196,
    kEnemySlotMovement = 200,
    kEnemySlotHitVolumes = 204,      // EnemyKeyedTable of EnemyHitVolumeEntry
    kEnemySlotAimTable = 208,        // EnemyAimTable
    kEnemySlotQuery = 212,
    kEnemySlotHighPoint = 216,
    kEnemySlotPlayerDeathReaction = 220,
    kEnemySlotTactic = 224,
    kEnemySlotAttackTiming = 228,    // EnemyAttackTiming
    kEnemySlotLaunch = 232,          // EnemyKeyedTable of EnemyLaunchEntry
    kEnemySlotHitReactions = 236,    // EnemyHitReactionDef
    kEnemySlotVault = 240,
    kEnemySlotMover3D = 244,
    kEnemySlotPartMask = 248,
    kEnemySlotTargeting = 252,
    kEnemySlotReload = 256,          // AnimRef: the reload animation (id 0xFFFF: none)
    kEnemySlotCoverFlank = 260,      // EnemyCoverFlankComponent
    kEnemySlotStun = 264,            // EnemyStunComponent
};
inline constexpr uint32_t kEnemyFirstSlot = 44;
inline constexpr uint32_t kEnemyLastSlot = 264;
inline constexpr uint32_t kEnemySlotCount = (kEnemyLastSlot - kEnemyFirstSlot) / 4 + 1;   // 56

// Set flags (+32).
inline constexpr uint32_t kEnemySetNeedsHealthBand = 0x1;
inline constexpr uint32_t kEnemySetExclusive = 0x8;
inline constexpr uint32_t kEnemySetClearsTarget = 0x10;
inline constexpr uint32_t kEnemySetNeedsDamage = 0x20;
// Selection flags (+4): a negative word is never chosen by damage.
inline constexpr int32_t kEnemySetNotByKey = 0x40000000;
inline constexpr uint8_t kEnemyNoAnimEvent = 255;

struct EnemyComponentSet {
    uint32_t key;                                    // 0
    int32_t selectFlags;                             // 4
    float healthBandMin;                             // 8
    float healthBandMax;                             // 12
    uint32_t reserved16;
    qel::Ref32<EnemyDamageRange> damageRanges;       // 20: [damageRangeCount]
    uint32_t damageRangeCount;                       // 24
    uint8_t animEvent;                               // 28: 255 = none
    uint8_t pad29[3];
    uint32_t setFlags;                               // 32: kEnemySet...
    uint32_t reserved36;
    qel::Ref32<EnemyComponentSet> next;              // 40: the fallback set
    qel::Ref32<void> slots[kEnemySlotCount];         // 44 .. 264
    qel::Ref32<qel::Ref32<EnemyAttachedShapeRecord>> hurtList;   // 268: [hurtCount]
    uint32_t hurtCount;                              // 272

    const void* Slot(uint32_t offset) const { return slots[(offset - kEnemyFirstSlot) / 4].Get(); }
};
// The enemy data component of the behaviours is this set of components.
using EnemyDataComponent = EnemyComponentSet;
static_assert(sizeof(EnemyComponentSet) == 276);
static_assert(offsetof(EnemyComponentSet, damageRanges) == 20 && offsetof(EnemyComponentSet, animEvent) == 28);
static_assert(offsetof(EnemyComponentSet, setFlags) == 32 && offsetof(EnemyComponentSet, next) == 40);
static_assert(offsetof(EnemyComponentSet, slots) == kEnemyFirstSlot);
static_assert(offsetof(EnemyComponentSet, slots) + 4 * (kEnemySlotCount - 1) == kEnemyLastSlot);
static_assert(offsetof(EnemyComponentSet, hurtList) == 268 && offsetof(EnemyComponentSet, hurtCount) == 272);

// ---- the record ----

// The behaviour tree an enemy builds (+8).
inline constexpr int8_t kEnemyTreeFlyingCreature = 2;

struct EnemyObjectDataRecord {
    uint32_t magic;                                        // 0: kEnemyObjectDataMagic
    uint32_t query215;                                     // 4
    int8_t treeKind;                                       // 8
    uint8_t pad9;
    int16_t tacticalSearchRadius;                          // 10: the tactical point searches' radius
    uint16_t variantObjectId;                              // 12: 0 = none
    uint16_t pad14;
    qel::Ref32<void> modelSetupList;                       // 16
    uint8_t setCount;                                      // 20: at least 1
    uint8_t pad21[3];
    qel::Ref32<qel::Ref32<EnemyComponentSet>> sets;        // 24: [setCount], entries may be null
    qel::Ref32<EnemyComponentSet> defaultSet;              // 28
    uint16_t keepAnimFlag200Clear;                         // 32
    uint16_t pad34;
    qel::Ref32<void> navLayerSettings;                     // 36
    // 40: the route follower's radius, carrot pull, look-ahead and lateral
    // gain; 104: the contact step's length and height.
    float radius;                                          // 40
    float carrotPull;                                      // 44
    float lookAhead;                                       // 48
    float lateralGain;                                     // 52
    uint8_t reserved56[48];
    float stepLength;                                      // 104
    float stepHeight;                                      // 108
    int16_t combatStartDelay;                              // 112
    int16_t groundReachAbove;                              // 114
    int16_t groundReachBelow;                              // 116
    uint8_t reserved118[2];
    // 120: how far above and below the planned landing a jump's landing
    // probe reaches along the landing normal.
    float landingProbeUp;                                  // 120
    float landingProbeDown;                                // 124
    uint8_t reserved128[8];
    int16_t groundReachBelowOnObject;                      // 136
    uint8_t reserved138[10];
    uint32_t query21;                                      // 148
    uint32_t reserved152;
    float rewardFactor;                                    // 156
    int16_t query214Bone;                                  // 160
    uint16_t barkTableId;                                  // 162
    uint8_t reserved164[8];
    float query71;                                         // 172
    // 176: the on-screen test's reference bone and its margin factor k (the
    // margin is |p| x sin(field of view x k)).
    int16_t onScreenBone;                                  // 176
    uint16_t pad178;
    float onScreenFactor;                                  // 180
    // 184: how far from the closest walkable area an enemy that lost its
    // ground may stand before it falls (0 or less: it falls at once).
    float fallSafetyRadius;                                // 184
    uint8_t reserved188[44];
    qel::Ref32<EnemyAttachedShapeRecord> hurtShapes;       // 232: [hurtShapeCount]
    uint32_t hurtShapeCount;                               // 236
    qel::Ref32<EnemyAttachedShapeRecord> hitShapes;        // 240: [hitShapeCount]
    uint32_t hitShapeCount;                                // 244
};
static_assert(sizeof(EnemyObjectDataRecord) == 248);
static_assert(offsetof(EnemyObjectDataRecord, treeKind) == 8 && offsetof(EnemyObjectDataRecord, variantObjectId) == 12);
static_assert(offsetof(EnemyObjectDataRecord, tacticalSearchRadius) == 10);
static_assert(offsetof(EnemyObjectDataRecord, modelSetupList) == 16 && offsetof(EnemyObjectDataRecord, setCount) == 20);
static_assert(offsetof(EnemyObjectDataRecord, sets) == 24 && offsetof(EnemyObjectDataRecord, defaultSet) == 28);
static_assert(offsetof(EnemyObjectDataRecord, keepAnimFlag200Clear) == 32);
static_assert(offsetof(EnemyObjectDataRecord, navLayerSettings) == 36);
static_assert(offsetof(EnemyObjectDataRecord, radius) == 40 && offsetof(EnemyObjectDataRecord, lateralGain) == 52);
static_assert(offsetof(EnemyObjectDataRecord, stepLength) == 104 && offsetof(EnemyObjectDataRecord, stepHeight) == 108);
static_assert(offsetof(EnemyObjectDataRecord, combatStartDelay) == 112);
static_assert(offsetof(EnemyObjectDataRecord, groundReachBelowOnObject) == 136);
static_assert(offsetof(EnemyObjectDataRecord, query21) == 148 && offsetof(EnemyObjectDataRecord, rewardFactor) == 156);
static_assert(offsetof(EnemyObjectDataRecord, query214Bone) == 160 && offsetof(EnemyObjectDataRecord, barkTableId) == 162);
static_assert(offsetof(EnemyObjectDataRecord, query71) == 172);
static_assert(offsetof(EnemyObjectDataRecord, onScreenBone) == 176 && offsetof(EnemyObjectDataRecord, onScreenFactor) == 180);
static_assert(offsetof(EnemyObjectDataRecord, fallSafetyRadius) == 184);
static_assert(offsetof(EnemyObjectDataRecord, hurtShapes) == 232 && offsetof(EnemyObjectDataRecord, hitShapeCount) == 244);

// The navigation settings (+36): how near a path must end to its goal
// across and along the up axis (the enemy's reach when it need not move).
struct EnemyNavSettings {
    float horizontalTolerance;   // 0
    float verticalTolerance;     // 4
};
static_assert(sizeof(EnemyNavSettings) == 8);

// The model setup list (+16): {mode (negative = apply), count, count
// references to setup entries}.
struct EnemyModelSetupList {
    int32_t mode;
    uint32_t count;
    // count Ref32 entries follow
};
static_assert(sizeof(EnemyModelSetupList) == 8);

// A variant object's family data: its variants (the enemy's variant group
// spreads enemies over them).
struct EnemyVariantObjectRecord {
    uint32_t reserved0;
    int32_t variantCount;                      // 4
    qel::Ref32<qel::Ref32<void>> variants;     // 8: [variantCount] references to the variant entries
};
static_assert(sizeof(EnemyVariantObjectRecord) == 12);
