// The enemy object data as it lies in an enemy object's section: the record
// the instance's object data points at (its definition's family data), its
// chain of data-component sets, the attached-shape records and the component
// records. This is the one definition: the demo builder writes it from here
// and the object-definition check and every reader use it. The enemy
// behaviour and state code add their components here as they are built.
//
// Layout rules: little-endian, fixed width, every pointer a Ref32 fixed up by
// table 0 of the section. Offsets and sizes are asserted below; bytes named
// reserved are read by nothing yet.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"
#include "data/objects/object_definition.h"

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

// ---- animation references ----

// An animation the enemy's controller plays: kind 1 names a request of the
// object's request table (its animation table); other kinds are the
// controller's. An id of kAnimRefNone is no animation.
inline constexpr uint16_t kAnimRefNone = 0xFFFF;
struct AnimRef {
    uint16_t kind;
    uint16_t id;
    bool IsSet() const { return id != kAnimRefNone; }
};
static_assert(sizeof(AnimRef) == 4);

// Turn animations on the spot; a positive turn angle turns left. A set is
// usable when both animations of at least one pair are set.
struct TurnAnimSet {
    AnimRef left45;    // 0
    AnimRef right45;   // 4
    AnimRef left90;    // 8
    AnimRef right90;   // 12
    AnimRef left180;   // 16
    AnimRef right180;  // 20
    static bool IsUsable(const TurnAnimSet* set) {
        return set != nullptr && ((set->left45.IsSet() && set->right45.IsSet()) ||
                                  (set->left90.IsSet() && set->right90.IsSet()) ||
                                  (set->left180.IsSet() && set->right180.IsSet()));
    }
};
static_assert(sizeof(TurnAnimSet) == 24);

// One entry of a weighted animation list.
struct EnemyWeightedAnimEntry {
    AnimRef anim;              // 0
    uint32_t weight;           // 4
    int16_t duration;          // 8: whole units, counted only while durationValid > 0
    int16_t durationValid;     // 10
    uint8_t interruptible;     // 12
    uint8_t pad13[3];
};
static_assert(sizeof(EnemyWeightedAnimEntry) == 16);
static_assert(offsetof(EnemyWeightedAnimEntry, weight) == 4 && offsetof(EnemyWeightedAnimEntry, duration) == 8);
static_assert(offsetof(EnemyWeightedAnimEntry, durationValid) == 10 && offsetof(EnemyWeightedAnimEntry, interruptible) == 12);

// A count and, right after it, that many entries.
struct EnemyWeightedAnimList {
    uint32_t count;
    const EnemyWeightedAnimEntry* Entries() const { return reinterpret_cast<const EnemyWeightedAnimEntry*>(this + 1); }
};
static_assert(sizeof(EnemyWeightedAnimList) == 4);

// +100: the idle animations: whether the enemy keeps facing its target, the
// animated turns it faces with, the least angle worth an animated turn and
// the turn rate, then the weighted list of idle animations (its entries
// follow the record).
struct EnemyIdleAnimRecord {
    uint32_t faceTarget;              // 0: non-zero = keep facing the target
    TurnAnimSet animatedSet;          // 4
    uint32_t reserved28;
    uint32_t minAnimatedDegrees;      // 32
    uint32_t turnRate;                // 36: degrees per clock unit
    EnemyWeightedAnimList list;       // 40: count; entries from 44
};
static_assert(sizeof(EnemyIdleAnimRecord) == 44);
static_assert(offsetof(EnemyIdleAnimRecord, animatedSet) == 4 && offsetof(EnemyIdleAnimRecord, minAnimatedDegrees) == 32);
static_assert(offsetof(EnemyIdleAnimRecord, turnRate) == 36 && offsetof(EnemyIdleAnimRecord, list) == 40);

// +104: the posture changes (the crouch data): the two posture animations
// and the height a crouched enemy stands (a cover lower than it hides no
// crouched enemy).
struct EnemyPostureRecord {
    AnimRef standToCrouch;   // 0
    uint32_t reserved4;
    AnimRef crouchToStand;   // 8
    uint8_t reserved12[124];
    float crouchHeight;      // 136
};
static_assert(sizeof(EnemyPostureRecord) == 140);
static_assert(offsetof(EnemyPostureRecord, crouchToStand) == 8 && offsetof(EnemyPostureRecord, crouchHeight) == 136);

// ---- component records ----

// +44: the weapons the enemy carries.
struct EnemyWeaponComponent {
    int16_t dropChance;          // 0: percent
    uint16_t pad2;
    uint16_t objectIds[3];       // 4, 6, 8: weapons 1-3 (0 = none for 2 and 3)
    int16_t bones[3];            // 10, 12, 14: the bones that hold them
    float throwSpeed;            // 16
};
static_assert(sizeof(EnemyWeaponComponent) == 20);
static_assert(offsetof(EnemyWeaponComponent, objectIds) == 4 && offsetof(EnemyWeaponComponent, bones) == 10);
static_assert(offsetof(EnemyWeaponComponent, throwSpeed) == 16);

// +56: the head, aim and look bones, and how far the aim may bend the aim
// bone about each of its axes (degrees, minimum then maximum).
struct EnemyHeadBoneComponent {
    int16_t headBone;            // 0: its kind-76 controller is released at teardown
    int16_t reserved2[2];
    int16_t aimBone;             // 6
    int16_t lookBone;            // 8
    uint16_t pad10;
    int16_t aimLimits[3][2];     // 12: about x, y and z
};
static_assert(sizeof(EnemyHeadBoneComponent) == 24);
static_assert(offsetof(EnemyHeadBoneComponent, aimBone) == 6 && offsetof(EnemyHeadBoneComponent, lookBone) == 8);
static_assert(offsetof(EnemyHeadBoneComponent, aimLimits) == 12);

// +72: health. The definition is an object health record (maximum at +4).
struct EnemyHealthComponent {
    uint32_t reserved0;
    qel::Ref32<ObjectHealthRecord> definition;   // 4
    uint32_t reserved8;
    float napThreshold;                          // 12: also the alertness meter's maximum
    uint32_t reserved16;
    uint8_t killWhenHitAsleep;                   // 20: a hit on a sleeper kills it
    uint8_t pad21[3];
};
static_assert(sizeof(EnemyHealthComponent) == 24);
static_assert(offsetof(EnemyHealthComponent, killWhenHitAsleep) == 20);
static_assert(offsetof(EnemyHealthComponent, definition) == 4 && offsetof(EnemyHealthComponent, napThreshold) == 12);

// +188: the physics proxy capsule.
struct EnemyPhysicsProxyComponent {
    float radius;                // 0
    float height;                // 4
    float verticalOffset;        // 8
    float forwardOffset;         // 12
    float tilt;                  // 16: degrees
    float massScale;             // 20
    uint8_t followVertically;    // 24: the instance follows the proxy vertically too
    uint8_t pad25;
    uint16_t collisionMask;      // 26
};
static_assert(sizeof(EnemyPhysicsProxyComponent) == 28);
static_assert(offsetof(EnemyPhysicsProxyComponent, followVertically) == 24);
static_assert(offsetof(EnemyPhysicsProxyComponent, collisionMask) == 26);

// +176: the combat meter's parameters (optional; without them the maximum is
// 2000 and the threshold 1000).
struct EnemyMeterParams {
    int32_t maximum;             // 0
    int32_t threshold;           // 4
    int32_t reserved8[2];
    int32_t senseGain;           // 16: on a type-2 sense event
    int32_t hitGain;             // 20: on an animation-event hit
    int32_t reserved24;
    int32_t decay;               // 28: taken off the meter every frame
};
static_assert(sizeof(EnemyMeterParams) == 32);
static_assert(offsetof(EnemyMeterParams, senseGain) == 16 && offsetof(EnemyMeterParams, decay) == 28);

// +196: how a spawned enemy enters and how a despawning one leaves: the
// spawn and despawn animations, the word the spawner is handed as the enemy
// despawns, how near (horizontally, vertically, in facing) the enemy must
// stand to its despawn point, and the flags (bit 0: the spawn keeps the
// drown death; bit 1: the spawn's end is announced with message 7).
inline constexpr uint8_t kEnemySpawnAnnounceEnd = 0x2;
struct EnemySpawnComponent {
    AnimRef spawnAnim;               // 0: the id at 2 is 0xFFFF for none
    AnimRef despawnAnim;             // 4
    uint32_t despawnValue;           // 8
    float despawnMaxHorizontal;      // 12
    float despawnMaxVertical;        // 16
    float despawnMaxFacingDegrees;   // 20
    uint8_t flags;                   // 24
    uint8_t pad25[3];
};
static_assert(sizeof(EnemySpawnComponent) == 28);
static_assert(offsetof(EnemySpawnComponent, spawnAnim) == 0 && offsetof(EnemySpawnComponent, flags) == 24);
static_assert(offsetof(EnemySpawnComponent, despawnAnim) == 4 && offsetof(EnemySpawnComponent, despawnValue) == 8);
static_assert(offsetof(EnemySpawnComponent, despawnMaxFacingDegrees) == 20);

// +80: the nap tuning: its presence lets the enemy nap; the sense
// parameters of the napping senses (mode 3) and the wake-up animation (an id
// of 0xFFFF: none).
// The nap state's record, which the nap tuning names (null: the state
// plays nothing and the meter does not fall): how long, in clock units, the
// alertness meter takes to fall from full to empty (0 or less: it does not
// fall) and the nap animation.
struct EnemyNapStateRecord {
    uint32_t reserved0;
    float fallTime;                 // 4
    AnimRef napAnim;                // 8
};
static_assert(sizeof(EnemyNapStateRecord) == 12);
static_assert(offsetof(EnemyNapStateRecord, fallTime) == 4 && offsetof(EnemyNapStateRecord, napAnim) == 8);
struct EnemyNapComponent {
    qel::Ref32<void> senseParams;   // 0
    AnimRef wakeAnim;               // 4
    qel::Ref32<const EnemyNapStateRecord> napState;   // 8
};
static_assert(sizeof(EnemyNapComponent) == 12);
static_assert(offsetof(EnemyNapComponent, napState) == 8);
static_assert(offsetof(EnemyNapComponent, wakeAnim) == 4);

// +172: the puppet tuning: the movement definitions a scripted walk and run
// use.
struct EnemyPuppetComponent {
    qel::Ref32<void> runMoveDef;    // 0
    qel::Ref32<void> walkMoveDef;   // 4
};
static_assert(sizeof(EnemyPuppetComponent) == 8);

// +200: movement.
struct EnemyMovementComponent {
    int16_t rearTiltProbe;       // 0
    int16_t frontTiltProbe;      // 2
    uint8_t slopeLimit;          // 4: degrees
    uint8_t groundTilt;          // 5
    uint8_t surfaceAligned;      // 6
    uint8_t pad7;
    // 8: the movers its routes are planned for (kEnemyMove...).
    uint32_t flags;
    // 12: areas whose flag i has a non-zero byte i are not taken by routes
    // that ask for the filter.
    uint8_t areaFilter[16];
};
static_assert(sizeof(EnemyMovementComponent) == 28);
static_assert(offsetof(EnemyMovementComponent, flags) == 8 && offsetof(EnemyMovementComponent, areaFilter) == 12);
inline constexpr uint32_t kEnemyMoveJumps = 0x2;        // routes may take mover 0x2000
inline constexpr uint32_t kEnemyMoveClimbs = 0x400;     // mover 0x40
inline constexpr uint32_t kEnemyMoveDrops = 0x800;      // mover 0x20

// +92: fall data. The fall, land and get-up states read its head; the ground
// test's support check reads the front and back support offsets, in units
// along the enemy's facing.
struct EnemyFallComponent {
    uint8_t stateData[140];      // 0: the fall states' (ai/enemy_fall_records.h reads them)
    int16_t frontSupport;        // 140
    int16_t backSupport;         // 142
    float damageFactor;          // 144: fall damage per unit of height past the safe height
    float gravity;               // 148: negative; 0 leaves the default
};
static_assert(sizeof(EnemyFallComponent) == 152);
static_assert(offsetof(EnemyFallComponent, frontSupport) == 140 && offsetof(EnemyFallComponent, backSupport) == 142);
static_assert(offsetof(EnemyFallComponent, damageFactor) == 144 && offsetof(EnemyFallComponent, gravity) == 148);

// +60, +64, +68 (modes 0, 2, 1), and through the first word of the nap (+80)
// and investigate (+88) behaviour data (modes 3, 4): what the senses of a
// mode perceive. Read in place; bytes not named are read by nothing.
struct SenseZone {
    int16_t range;               // squared against the distance
    int16_t horizontal;          // half-angles in degrees
    int16_t vertical;
};
struct SenseParams {
    uint32_t reserved0;
    SenseZone zoneA;             // 4
    SenseZone zoneB;             // 10
    SenseZone notice;            // 16: each negative value reads zone A's
    int16_t searchRange;         // 22: extra reach of the search for new instances
    uint32_t reserved24;
    float eyeHeight;             // 28: above the position while no head bone is named
    float clearShotLength;       // 32: also how far a blocked view still counts
    float targetingFalloff;      // 36
    float targetingArc;          // 40: degrees
    float targetingPenalty;      // 44: per radian outside the arc
    int32_t sameObjectLimit;     // 48: negative no limit, 0 none
    int32_t enemyLimit;          // 52
    int16_t closeRadius;         // 56: perceived without sight inside it
    int16_t hearing[4];          // 58: by sense event type 0-3
    uint16_t pad66;
    uint8_t skipLineOfSight;     // 68
    uint8_t clearShots;          // 69
    uint16_t pad70;
};
static_assert(sizeof(SenseParams) == 72);
static_assert(offsetof(SenseParams, zoneA) == 4 && offsetof(SenseParams, zoneB) == 10 &&
              offsetof(SenseParams, notice) == 16 && offsetof(SenseParams, searchRange) == 22);
static_assert(offsetof(SenseParams, eyeHeight) == 28 && offsetof(SenseParams, clearShotLength) == 32 &&
              offsetof(SenseParams, sameObjectLimit) == 48 && offsetof(SenseParams, enemyLimit) == 52);
static_assert(offsetof(SenseParams, closeRadius) == 56 && offsetof(SenseParams, hearing) == 58 &&
              offsetof(SenseParams, skipLineOfSight) == 68 && offsetof(SenseParams, clearShots) == 69);

// +52: the categories a sense sorts its target into by the target's answer
// to query 215. List A (hostile) holds at most eight entries; list B
// (friendly) follows it with as many as its count says.
struct SenseCategoryEntry {
    int32_t category;            // 0
    float weight;                // 4
    uint16_t value;              // 8: hundredths
    uint16_t pad10;
};
static_assert(sizeof(SenseCategoryEntry) == 12);
struct SenseCategoryLists {
    static constexpr uint32_t kListAEntries = 8;
    uint32_t countA;                                 // 0
    SenseCategoryEntry listA[kListAEntries];         // 4
    uint32_t countB;                                 // 100
    // 104: countB entries
    const SenseCategoryEntry* ListB() const {
        return reinterpret_cast<const SenseCategoryEntry*>(reinterpret_cast<const uint8_t*>(this) + 104);
    }
};
static_assert(sizeof(SenseCategoryLists) == 104 && offsetof(SenseCategoryLists, countB) == 100);

// +152: how long a detected target is remembered unseen: both delays, in
// enemy clock units, after its last sighting (a second delay of 0: never
// forgotten).
struct EnemyForgetComponent {
    int16_t firstDelay;          // 0
    uint16_t pad2;
    uint32_t secondDelay;        // 4
};
static_assert(sizeof(EnemyForgetComponent) == 8);

// +216: the grounding's high-point check: the occupancy points of that kind
// above the enemy (-1: no check) near its bone (-1: its position).
struct EnemyHighPointComponent {
    int32_t pointKind;           // 0
    int16_t bone;                // 4
    uint16_t pad6;
};
static_assert(sizeof(EnemyHighPointComponent) == 8);

// +252: the targeting parameters: the threat a damage point adds, and
// whether damage adds threat at all.
struct EnemyTargetingParams {
    float decayRate;           // 0: provocation lost per enemy-clock unit
    float threatPerDamage;     // 4
    float threshold;           // 8: a provoker above it scores 100
    uint8_t damageThreat;      // 12: non-zero enables it (the decay and the provoker score too)
    uint8_t pad13[3];
};
static_assert(sizeof(EnemyTargetingParams) == 16);
static_assert(offsetof(EnemyTargetingParams, threatPerDamage) == 4 && offsetof(EnemyTargetingParams, threshold) == 8 &&
              offsetof(EnemyTargetingParams, damageThreat) == 12);

// +224: the tactic tracker's pressure countdown: the value it refills to (a
// negative value: none) and the enemy-clock units it lasts (0 or less: it
// never runs down).
struct EnemyTacticComponent {
    float pressureRefill;      // 0
    float pressureUnits;       // 4
};
static_assert(sizeof(EnemyTacticComponent) == 8);

// +48: whether the enemy offers target slots to its attackers (first word
// non-zero); without it the enemy has no target-slot manager.
struct EnemyTargetSlotComponent {
    uint32_t offersSlots;      // 0
};
static_assert(sizeof(EnemyTargetSlotComponent) == 4);

// +148: whether the enemy's melee attacks ask their target for combat slots
// (the word non-zero); without it they never wait for one.
struct EnemyCombatSlotComponent {
    uint32_t usesSlots;        // 0
};
static_assert(sizeof(EnemyCombatSlotComponent) == 4);

// +248: the part mask applied to the instance's hidden parts.
struct EnemyPartMaskComponent {
    uint32_t mask;
};

// +180, +204, +232: the keyed tables the animation instructions read (spawn
// the children listed under a key, run the hit volumes listed under it,
// throw the projectile listed under it). The entries must lie inside the
// object; a table whose entries run past it is skipped where it is read.
struct EnemyKeyedTable {
    uint32_t count;                // 0
    qel::Ref32<void> entries;      // 4: [count] entries of the slot's kind
};
static_assert(sizeof(EnemyKeyedTable) == 8);

// A child spawned at a bone (the enemy's position when the bone is missing).
struct EnemySpawnChildEntry {
    int32_t key;                   // 0
    uint16_t objectId;             // 4
    int16_t bone;                  // 6
};
static_assert(sizeof(EnemySpawnChildEntry) == 8);

// The volumes of one attack, run with the enemy as attacker and source.
struct EnemyHitVolumeEntry {
    int32_t key;                   // 0
    ObjectAttackRecord attack;     // 4: {count, volumes}
};
static_assert(sizeof(EnemyHitVolumeEntry) == 12);

// A projectile born at a bone or marker reference (n >= 0 bone n, below 0
// marker -n) and thrown at the enemy's current target.
struct EnemyLaunchEntry {
    int32_t key;                   // 0
    uint16_t objectId;             // 4
    int16_t origin;                // 6
    float speed;                   // 8
    float pitch;                   // 12: degrees, for a throw without a target point
};
static_assert(sizeof(EnemyLaunchEntry) == 16);

// +160: how the enemy meets an attack announced at it. The chances are
// percent; `alternative` (may be null) names the parameters used once the
// enemy's guard was broken.
struct EnemyReactionParams {
    float arc;                      // 0: degrees around the facing, 0 = any direction
    int32_t attackLock;             // 4: negative: no reaction while attacking
    int16_t range;                  // 8: guard-break path: the attacker must be closer
    int16_t dodgeChance;            // 10: guard-break path
    int16_t sidestepChance;         // 12: guard-break path
    uint16_t pad14;
    int32_t guardResponseValue;     // 16: positive: a guard response instead of a dive
    int16_t chances[6];             // 20: a, b, c for attack kinds 2 and 6; then a, b, c for kind 1
    int32_t guardResponseCount;     // 32: attack kind 2: positive, a guard response instead of a dive
    int16_t evadeSize;              // 36: below 1: no evade move
    int16_t evadeLimits[2];         // 38
    uint16_t pad42;
    qel::Ref32<EnemyReactionParams> alternative;   // 44
};
static_assert(sizeof(EnemyReactionParams) == 48);
static_assert(offsetof(EnemyReactionParams, range) == 8 && offsetof(EnemyReactionParams, guardResponseValue) == 16);
static_assert(offsetof(EnemyReactionParams, chances) == 20 && offsetof(EnemyReactionParams, guardResponseCount) == 32);
static_assert(offsetof(EnemyReactionParams, evadeSize) == 36 && offsetof(EnemyReactionParams, alternative) == 44);

// One hit reaction (120 bytes). A bone-specific entry lists the bone groups
// it answers; the band angles bound the angle between the facing and the
// reversed hit direction (degrees); a damage range applies when its minimum
// lies below its maximum. The hit states play its directional animations
// (front, back, side A, side B; side A lies to the enemy's right), or the
// key's item of its sub-list, push the enemy `pushDistance` in `pushTime`,
// restart the reaction timers for `duration` whole units and may turn the
// reaction into a counter attack (`counterAttack`: 1-based index into the
// enemy's melee attack list, 0 none).
inline constexpr uint32_t kHitReactionInterrupts = 0x1;
inline constexpr uint32_t kHitReactionKeepsInterrupt = 0x2;   // the directional choice may not be cut short
inline constexpr uint32_t kHitReactionJumpFlag = 0x4;         // the hit states raise the block's jump flag
inline constexpr uint32_t kHitReactionKnocksDown = 0x8;
inline constexpr uint32_t kHitReactionLaunches = 0x10;
inline constexpr uint32_t kHitReactionLaunchesDead = 0x20;
inline constexpr uint32_t kHitReactionFollowUp = 0x40;        // Hit's exit fires `followUpEvent`
inline constexpr uint32_t kHitReactionTurnsToFace = 0x80;     // Hit turns the enemy along the push at once
inline constexpr uint32_t kHitReactionThreshold = 0x100;      // reacts once the kind's damage reaches `threshold`
inline constexpr int32_t kHitReactionAnimEvent = 3;       // `kind`: the entry runs `animEvent` on the enemy
// An item of an entry's sub-list: the directional animations a reaction key
// asks for, and whether a hit from the front / from behind may cut it short.
struct EnemyHitReactionItem {
    uint8_t key;                    // 0
    uint8_t pad1[7];
    uint32_t frontAllowed;          // 8
    uint32_t backAllowed;           // 12
    uint8_t flags;                  // 16: bit 0 the choice may not be cut short
    uint8_t pad17[3];
    AnimRef front;                  // 20
    AnimRef back;                   // 24
    AnimRef sideA;                  // 28
    AnimRef sideB;                  // 32
    uint32_t reserved36;
};
static_assert(sizeof(EnemyHitReactionItem) == 40);
static_assert(offsetof(EnemyHitReactionItem, frontAllowed) == 8 && offsetof(EnemyHitReactionItem, flags) == 16);
static_assert(offsetof(EnemyHitReactionItem, front) == 20 && offsetof(EnemyHitReactionItem, sideB) == 32);
struct EnemyHitReactionEntry {
    int32_t damageKind;             // 0: 0 = any
    int32_t kind;                   // 4
    int32_t animEvent;              // 8: the event key of a kind-3 entry
    uint32_t flags;                 // 12: kHitReaction...
    uint32_t boneGroupCount;        // 16
    qel::Ref32<uint8_t> boneGroups; // 20: [boneGroupCount]
    float nearAngle;                // 24: degrees
    float farAngle;                 // 28: degrees
    int32_t threshold;              // 32
    uint16_t pad36;
    AnimRef front;                  // 38
    AnimRef back;                   // 42
    AnimRef sideA;                  // 46
    AnimRef sideB;                  // 50
    int16_t duration;               // 54: whole units the reaction timers hold
    float launchMinAngle;           // 56: elevation limits, degrees
    float launchMaxAngle;           // 60
    float cooldown;                 // 64: clock units before the kind's next hit request
    AnimRef anim;                   // 68: what the death choice plays
    float thresholdWindow;          // 72: clock units the kind's damage is summed over
    int32_t ragdollChance;          // 76: percent
    float minDamage;                // 80
    float maxDamage;                // 84
    float launchDistance;           // 88: used when the hit names none
    float pushDistance;             // 92: used when the hit names none
    int32_t followUpEvent;          // 96
    float pushTime;                 // 100: clock units
    int32_t counterAttack;          // 104
    uint32_t itemCount;             // 108
    qel::Ref32<const EnemyHitReactionItem> items;   // 112: [itemCount]
    int32_t slot;                   // 116: MoveHit's animation slot (2, else 1)
};
static_assert(sizeof(EnemyHitReactionEntry) == 120);
static_assert(offsetof(EnemyHitReactionEntry, boneGroups) == 20 && offsetof(EnemyHitReactionEntry, nearAngle) == 24);
static_assert(offsetof(EnemyHitReactionEntry, front) == 38 && offsetof(EnemyHitReactionEntry, sideB) == 50);
static_assert(offsetof(EnemyHitReactionEntry, duration) == 54 && offsetof(EnemyHitReactionEntry, cooldown) == 64);
static_assert(offsetof(EnemyHitReactionEntry, anim) == 68 && offsetof(EnemyHitReactionEntry, ragdollChance) == 76);
static_assert(offsetof(EnemyHitReactionEntry, launchDistance) == 88 && offsetof(EnemyHitReactionEntry, followUpEvent) == 96);
static_assert(offsetof(EnemyHitReactionEntry, items) == 112 && offsetof(EnemyHitReactionEntry, slot) == 116);

// The launch gravity of a damage kind (3 for a kind not listed).
struct EnemyLaunchGravity {
    int32_t damageKind;
    float gravity;
};
static_assert(sizeof(EnemyLaunchGravity) == 8);

// +236: the hit-reaction record: the fallback animations, the melee-move
// and stun animations and their tuning at their fixed places, the default
// entry, the bone-specific and generic lists, the reach of an ambush and how
// long its window lasts, the group of each model bone (a bone past the table
// has none), the ragdoll's tilt limit and blocking flag, the launch
// gravities, the damage modifier table that scales the damage the enemy
// takes, and the records that replace it while the enemy naps, answers
// query 396 or runs its alternate reaction mode (null: none).
inline constexpr uint8_t kHitBoneNoGroup = 255;
inline constexpr uint32_t kHitReactionDefGetupVariant = 0x400000;
inline constexpr uint32_t kHitReactionDefFaceAttacker = 0x800000;
inline constexpr uint32_t kHitReactionDefAdrenalineGetup = 0x1000000;
inline constexpr uint32_t kHitReactionDefFinishingGetup = 0x40000000;
inline constexpr int16_t kHitReactionNoAlignment = 666;
// The damage modifier table the hit-reaction record names (+240): percent
// multipliers for damage types 13, 9, 10 and 16 and for a record that asks
// for no extra reaction, the reaction {kind, key} a hit scaled to nothing
// gives when no entry names its type (kind 3 runs the key's animation
// event), then `entryCount` entries right after it, each naming a damage
// type with its own multiplier and reaction.
struct EnemyDamageModifierEntry {
    int32_t damageType = -1;     // 0
    int32_t multiplier = 100;    // 4: percent
    int32_t reactionKind = 0;    // 8
    int32_t reactionKey = 0;     // 12
};
static_assert(sizeof(EnemyDamageModifierEntry) == 16);
struct EnemyDamageModifierTable {
    static constexpr int32_t kReactionAnimEvent = 3;
    int32_t type13 = 100;           // 0
    int32_t type9 = 100;            // 4
    int32_t type10 = 100;           // 8
    int32_t type16 = 100;           // 12
    int32_t noExtraReaction = 100;  // 16
    int32_t reactionKind = 0;       // 20
    int32_t reactionKey = 0;        // 24
    uint32_t entryCount = 0;        // 28
    const EnemyDamageModifierEntry* Entries() const {
        return reinterpret_cast<const EnemyDamageModifierEntry*>(this + 1);
    }
};
static_assert(sizeof(EnemyDamageModifierTable) == 32);
static_assert(offsetof(EnemyDamageModifierTable, noExtraReaction) == 16 &&
              offsetof(EnemyDamageModifierTable, entryCount) == 28);

struct EnemyHitReactionDef {
    AnimRef fallbackFront;                            // 0
    AnimRef fallbackBack;                             // 4
    int16_t defaultDuration;                          // 8: reaction timers without an entry
    uint16_t pad10;
    AnimRef waitAnim;                                 // 12: WaitForMeleeHit
    float ambushDistance;                             // 16
    uint32_t boneTableCount;                          // 20
    qel::Ref32<uint8_t> boneTable;                    // 24: [boneTableCount] groups, 255 none
    float ragdollTiltLimit;                           // 28: degrees from upright
    uint8_t ragdollBlocked;                           // 32: non-zero: no ragdoll
    uint8_t pad33[3];
    float ambushDuration;                             // 36: clock units an ambush window lasts
    uint32_t boneSpecificCount;                       // 40
    qel::Ref32<EnemyHitReactionEntry> boneSpecific;   // 44: [boneSpecificCount]
    AnimRef stunAnim;                                 // 48
    uint32_t genericCount;                            // 52
    qel::Ref32<EnemyHitReactionEntry> generic;        // 56: [genericCount]
    uint32_t gravityCount;                            // 60: at most 4
    uint32_t reserved64;
    AnimRef adrenalineAnim;                           // 68: AdrenalineMeleeHit
    uint32_t flags;                                   // 72: kHitReactionDef...
    EnemyHitReactionEntry defaultEntry;               // 76
    EnemyLaunchGravity gravities[4];                  // 196
    qel::Ref32<const EnemyHitReactionDef> napRecord;        // 228
    qel::Ref32<const EnemyHitReactionDef> queryRecord;      // 232
    qel::Ref32<const EnemyHitReactionDef> alternateRecord;  // 236
    qel::Ref32<const EnemyDamageModifierTable> damageModifiers;   // 240: null: damage is not scaled
    uint8_t reserved244[128];
    float stunPercent;                                // 372: of the stun time left at Stunned's entry
    uint8_t reserved376[16];
    float stunTurnRate;                               // 392: degrees per unit
    uint8_t reserved396[6];
    int16_t waitTime;                                 // 402: WaitForMeleeHit, whole units
    int16_t alignKeys[4];                             // 404: front, behind, side A, side B
};
static_assert(sizeof(EnemyHitReactionDef) == 412);
static_assert(offsetof(EnemyHitReactionDef, damageModifiers) == 240);
static_assert(offsetof(EnemyHitReactionDef, waitAnim) == 12 && offsetof(EnemyHitReactionDef, stunAnim) == 48);
static_assert(offsetof(EnemyHitReactionDef, adrenalineAnim) == 68 && offsetof(EnemyHitReactionDef, flags) == 72);
static_assert(offsetof(EnemyHitReactionDef, defaultEntry) == 76 && offsetof(EnemyHitReactionDef, gravities) == 196);
static_assert(offsetof(EnemyHitReactionDef, napRecord) == 228 && offsetof(EnemyHitReactionDef, alternateRecord) == 236);
static_assert(offsetof(EnemyHitReactionDef, stunPercent) == 372 && offsetof(EnemyHitReactionDef, stunTurnRate) == 392);
static_assert(offsetof(EnemyHitReactionDef, waitTime) == 402 && offsetof(EnemyHitReactionDef, alignKeys) == 404);

// A record of a linked object's reaction table (196 bytes): a hit type and
// whether a MoveHit of that type turns the enemy against the push at once.
struct EnemyLinkedReaction {
    int32_t hitType;                // 0
    uint8_t turn;                   // 4
    uint8_t reserved5[191];
};
static_assert(sizeof(EnemyLinkedReaction) == 196);

// +168: the hit filter: an allow list (a key not on it is filtered) or a
// deny list (a key on it is).
// The flee tuning a filter may name: the terms of the flee point search
// (floats: 0 the cost of a recent point, 24 the penalty of a point that does
// not shield, 28 the score limit, 32/36 the preferred distance from the
// threat and its weight, 40/44 those from the enemy), the chances (percent)
// of fleeing to a point, to a despawn point and, with a spawner, the extra
// despawn chance, how often the enemy flees (signed: negative unlimited) and
// the definition it flees with.
struct EnemyFleeTuning {
    float recentCost;                  // 0
    int16_t pointChance;               // 4
    int16_t despawnChance;             // 6
    int16_t extraDespawnChance;        // 8
    int8_t maxFlees;                   // 10
    uint8_t pad11;
    qel::Ref32<const void> moveDef;    // 12: an EnemyMoveDef
    uint8_t reserved16[8];
    float noShieldPenalty;             // 24
    float scoreLimit;                  // 28
    float preferredThreatDistance;     // 32
    float threatDistanceWeight;        // 36
    float preferredEnemyDistance;      // 40
    float enemyDistanceWeight;         // 44
};
static_assert(sizeof(EnemyFleeTuning) == 48);
static_assert(offsetof(EnemyFleeTuning, maxFlees) == 10 && offsetof(EnemyFleeTuning, moveDef) == 12 &&
              offsetof(EnemyFleeTuning, noShieldPenalty) == 24 && offsetof(EnemyFleeTuning, enemyDistanceWeight) == 44);

struct EnemyHitFilter {
    uint8_t allowList;              // 0
    uint8_t pad1[3];
    uint32_t count;                 // 4
    qel::Ref32<int32_t> keys;       // 8: [count]
    qel::Ref32<const EnemyFleeTuning> flee;   // 12: null: the enemy never flees
};
static_assert(sizeof(EnemyHitFilter) == 16);

// +212: what the enemy answers about itself: four floats for query 333 and
// the damage type its attack contacts deal (0: none).
struct EnemyQueryComponent {
    float values[4];             // 0
    uint32_t reserved16;
    uint32_t contactDamageType;  // 20
};
static_assert(sizeof(EnemyQueryComponent) == 24 && offsetof(EnemyQueryComponent, contactDamageType) == 20);

// The grab record a grabbing attack hands its target with message 234 (two
// values and a short the target's side of the wrestle reads); it lives in
// the combat move's first free bytes.
struct EnemyGrabRecord {
    float values[2];             // 0
    int16_t shortValue;          // 8
    uint16_t pad10;
};
static_assert(sizeof(EnemyGrabRecord) == 12);

// +112: the combat move: the body-impact threshold and speed limit, its
// flags (0x2: a dying enemy cannot be pushed), a value for query 218 and one
// for query 394, and the grab record.
struct EnemyCombatMoveComponent {
    float impactThreshold;       // 0
    float impactSpeedLimit;      // 4
    uint32_t flags;              // 8
    EnemyGrabRecord grab;        // 12
    uint8_t reserved24[36];
    uint32_t query218;           // 60
    uint8_t reserved64[6];
    int16_t query394;            // 70
};
static_assert(sizeof(EnemyCombatMoveComponent) == 72);
static_assert(offsetof(EnemyCombatMoveComponent, query218) == 60 && offsetof(EnemyCombatMoveComponent, query394) == 70);
static_assert(offsetof(EnemyCombatMoveComponent, grab) == 12);

// A panic dive the threat reaction offers: kind 1 names entry `entry` of the
// instance's animation list; entry -1 is none.
struct EnemyDiveChoice {
    int16_t kind;
    int16_t entry;
};
static_assert(sizeof(EnemyDiveChoice) == 4);

// +164: a sidestep: how far it steps (the most the Sidestep state travels;
// 0 also keeps the Sidestep behaviour from dodging), how near an attacker
// (or, for the behaviour, the target) must be for a dodge, the movement
// definition whose animation set holds the two side steps (null: the step
// plays no animation of its own), and how long the behaviour waits before
// dodging again after a step and after a refused request (seconds, whole
// seconds count).
struct EnemySidestepComponent {
    int32_t distance;                 // 0
    float range;                      // 4
    qel::Ref32<const void> moveDef;   // 8: an EnemyMoveDef
    float cooldownAfterLeaving;       // 12
    float cooldownAfterEntering;      // 16
};
static_assert(sizeof(EnemySidestepComponent) == 20);
static_assert(offsetof(EnemySidestepComponent, cooldownAfterLeaving) == 12);

// A warned attack's dodge by attack kind: the three chances (percent; the
// first is the dodge's) and the immunity it gives (enemy-clock units).
struct EnemyAttackKindReaction {
    int32_t key;                 // 0: the attack kind
    uint8_t chances[3];          // 4
    uint8_t pad7;
    int32_t immunity;            // 8
};
static_assert(sizeof(EnemyAttackKindReaction) == 12);

// +156: the threat reaction, which is also the panic record: the chance
// (percent, -1 never) that a hit goes to the hit-reaction behaviours, the
// distance and frames of the ambush window, the reach a dive needs beyond
// its animation's travel, the warned dodge's default chances and immunity
// with their entries by attack kind and its sidestep, the four dives
// (indexed by kEnemyDive*), and three floats for query 349. The panic
// states read the chances of a dive, a backup and cowering, the panic idle
// and backup animations, the panic turns, the panic timing (clock units; a
// range of 0 or less counts as 1), the get-up bits by dive bucket and the
// attacks after a dive to the side; the grenade removal animation lies
// after the panic turns.
inline constexpr uint32_t kEnemyPanicGetupBucket1 = 1u << 27;
inline constexpr uint32_t kEnemyPanicGetupBucket5 = 1u << 28;
inline constexpr uint32_t kEnemyPanicGetupBuckets2To4 = 1u << 29;
inline constexpr uint32_t kEnemyPanicGetupBuckets6To8 = 1u << 30;
struct EnemyAttackDef;
struct EnemyThreatReactionComponent {
    int32_t reactionChance;      // 0
    uint32_t reserved4;
    float distance;              // 8
    int16_t diveReach;           // 12
    int16_t ambushFrames;        // 14
    int16_t diveChance;          // 16: percent
    uint16_t pad18;
    int32_t dodgeImmunity;       // 20
    uint32_t attackKindCount;    // 24
    qel::Ref32<EnemyAttackKindReaction> attackKinds;   // 28: [attackKindCount]
    qel::Ref32<EnemySidestepComponent> sidestep;        // 32: null: no dodge
    uint32_t reserved36;
    int16_t idleChance;          // 40: percent
    int16_t backupChance;        // 42: percent
    uint8_t dodgeChances[3];     // 44
    uint8_t pad47[3];
    EnemyDiveChoice dives[4];    // 50
    AnimRef panicIdleAnim;       // 66
    AnimRef backupAnim;          // 70
    uint16_t reserved74[2];
    TurnAnimSet panicTurns;      // 78
    AnimRef grenadeRemoveAnim;   // 102
    uint8_t reserved106[18];
    int16_t panicDurationMin;    // 124
    int16_t panicDurationRange;  // 126
    int16_t turnIntervalMin;     // 128
    int16_t turnIntervalRange;   // 130
    int16_t turnYawRange;        // 132
    uint8_t reserved134[26];
    uint32_t panicFlags;         // 160: kEnemyPanicGetup...
    float query349[3];           // 164
    qel::Ref32<const EnemyAttackDef> diveAttacks[2];   // 176: after buckets 2-4, after 6-8
};
static_assert(sizeof(EnemyThreatReactionComponent) == 184);
static_assert(offsetof(EnemyThreatReactionComponent, ambushFrames) == 14 &&
              offsetof(EnemyThreatReactionComponent, dives) == 50 &&
              offsetof(EnemyThreatReactionComponent, attackKinds) == 28 &&
              offsetof(EnemyThreatReactionComponent, query349) == 164);
static_assert(offsetof(EnemyThreatReactionComponent, diveChance) == 16 &&
              offsetof(EnemyThreatReactionComponent, idleChance) == 40 &&
              offsetof(EnemyThreatReactionComponent, backupChance) == 42 &&
              offsetof(EnemyThreatReactionComponent, panicIdleAnim) == 66 &&
              offsetof(EnemyThreatReactionComponent, backupAnim) == 70 &&
              offsetof(EnemyThreatReactionComponent, panicTurns) == 78 &&
              offsetof(EnemyThreatReactionComponent, grenadeRemoveAnim) == 102);
static_assert(offsetof(EnemyThreatReactionComponent, panicDurationMin) == 124 &&
              offsetof(EnemyThreatReactionComponent, turnYawRange) == 132 &&
              offsetof(EnemyThreatReactionComponent, panicFlags) == 160 &&
              offsetof(EnemyThreatReactionComponent, diveAttacks) == 176);
// The dives in EnemyThreatReactionComponent::dives (+50, +54, +58, +62), by
// the bucket each one is the first choice of.
inline constexpr int32_t kEnemyDiveBucket1 = 0;
inline constexpr int32_t kEnemyDiveBucket5 = 1;
inline constexpr int32_t kEnemyDiveBucket3 = 2;
inline constexpr int32_t kEnemyDiveBucket7 = 3;

// +96: the reaction table: the component's own id and two floats, a default
// entry, and entries keyed by instance (48 bytes each; the last match wins).
struct EnemyReactionEntry {
    uint16_t reserved0[3];
    int16_t id;                  // 6: -1 no reaction
    float values[2];             // 8
    uint32_t keyIntro;           // 16: the intro unique id of the instance it is for
    int16_t value;               // 20
    uint8_t reserved22[14];
    int32_t last;                // 36
    uint8_t reserved40[8];
};
static_assert(sizeof(EnemyReactionEntry) == 48);
static_assert(offsetof(EnemyReactionEntry, keyIntro) == 16 && offsetof(EnemyReactionEntry, last) == 36);
struct EnemyReactionComponent {
    uint16_t reserved0;
    int16_t id;                  // 2: -1 none
    float values[2];             // 4
    uint16_t reserved12;
    int16_t defaultId;           // 14: -1 no default reaction
    float defaultValues[2];      // 16
    qel::Ref32<EnemyReactionEntry> entries;   // 24: [count]
    uint32_t count;              // 28
};
static_assert(sizeof(EnemyReactionComponent) == 32);
static_assert(offsetof(EnemyReactionComponent, entries) == 24 && offsetof(EnemyReactionComponent, count) == 28);

// +240: the vault: the arc in which a point can be vaulted over (half-angle
// and range, degrees and units) and the tilt band (degrees; an upper angle
// that is not positive asks only that the lower one lies below the limit).
// The vault entries and the vault animation records follow: an entry
// (48 bytes) by its key gives the damage the enemy takes (also the hit's
// strength) and the damage the vaulting instance takes, the vault kind
// (2 and 4: a hit ends it, 3: it ends in a hit reaction, 5: animation ends
// do not end it), the hit reaction and its hit type; an animation record
// gives the animation of a key (the last with the key wins).
struct EnemyVaultEntry {
    uint8_t reserved0[16];
    int32_t key;                 // 16
    uint32_t reserved20;
    float damageTaken;           // 24
    float vaulterDamage;         // 28
    uint32_t reserved32;
    int32_t kind;                // 36
    qel::Ref32<const EnemyHitReactionDef> hitReaction;   // 40
    int32_t hitType;             // 44
};
static_assert(sizeof(EnemyVaultEntry) == 48);
static_assert(offsetof(EnemyVaultEntry, key) == 16 && offsetof(EnemyVaultEntry, damageTaken) == 24 &&
              offsetof(EnemyVaultEntry, kind) == 36 && offsetof(EnemyVaultEntry, hitReaction) == 40 &&
              offsetof(EnemyVaultEntry, hitType) == 44);
struct EnemyVaultAnimRecord {
    AnimRef anim;                // 0
    uint8_t reserved4[12];
    int32_t key;                 // 16
};
static_assert(sizeof(EnemyVaultAnimRecord) == 20 && offsetof(EnemyVaultAnimRecord, key) == 16);
struct EnemyVaultComponent {
    uint32_t reserved0[2];
    float arcHalfDegrees;        // 8
    float arcRange;              // 12
    uint32_t reserved16;
    float upperDegrees;          // 20
    float lowerDegrees;          // 24
    qel::Ref32<const EnemyVaultEntry> entries;        // 28: [entryCount]
    uint32_t entryCount;                              // 32
    qel::Ref32<const EnemyVaultAnimRecord> anims;     // 36: [animCount]
    uint32_t animCount;                               // 40
};
static_assert(sizeof(EnemyVaultComponent) == 44);
static_assert(offsetof(EnemyVaultComponent, entries) == 28 && offsetof(EnemyVaultComponent, animCount) == 40);
static_assert(offsetof(EnemyVaultComponent, arcHalfDegrees) == 8 && offsetof(EnemyVaultComponent, upperDegrees) == 20);
// +116: the patrol tuning. The default movement definition walks the path
// (its stop distance at +424 is the arrival distance); a path whose key (the
// path record's third word) matches an entry's key walks with that entry's
// definition instead. The weighted animation list (null: none) is played at
// a waypoint that names no animation of its own. The look limits hold the
// head turn towards a target the patroller sees; attack waypoints (kinds 2
// and 3) strike with their attack records. A seen target keeps ordinary
// patrol away for `resumeDelay` units after it was last seen (negative:
// until it is no longer seen).
struct EnemyLookLimits {
    uint32_t header;        // 0
    int16_t range;          // 4
    int16_t yawDegrees;     // 6
    int16_t pitchDegrees;   // 8
    uint16_t pad10;
};
static_assert(sizeof(EnemyLookLimits) == 12);
static_assert(offsetof(EnemyLookLimits, range) == 4 && offsetof(EnemyLookLimits, pitchDegrees) == 8);

struct EnemyPatrolMoveEntry {
    uint32_t key;                      // 0
    qel::Ref32<const void> moveDef;    // 4: an EnemyMoveDef
};
static_assert(sizeof(EnemyPatrolMoveEntry) == 8);

struct PatrolTuning {
    qel::Ref32<const void> moveDef;                     // 0: the default EnemyMoveDef
    qel::Ref32<const EnemyWeightedAnimList> animList;   // 4: count, then its entries
    EnemyLookLimits look;                               // 8
    qel::Ref32<const void> attackKind2;                 // 20: attack records of the attack waypoints
    qel::Ref32<const void> attackKind3;                 // 24
    float resumeDelay;                                  // 28: units
    uint32_t moveEntryCount;                            // 32
    qel::Ref32<const EnemyPatrolMoveEntry> moveEntries; // 36: [moveEntryCount]
};
static_assert(sizeof(PatrolTuning) == 40);
static_assert(offsetof(PatrolTuning, look) == 8 && offsetof(PatrolTuning, attackKind2) == 20);
static_assert(offsetof(PatrolTuning, resumeDelay) == 28 && offsetof(PatrolTuning, moveEntries) == 36);

// +120: the look-at tuning: the head controller's look mode and the blend
// time (units) in and out of looking.
struct EnemyLookAtTuning {
    int16_t lookMode;    // 0
    int16_t blendTime;   // 2
};
static_assert(sizeof(EnemyLookAtTuning) == 4);

// +220: the reaction to a player's death: the chance of the reaction
// (percent, capped at 100), the turns towards the dead player (a pair counts
// when both are set) and the least angle worth one (degrees), the reaction
// animation (id 0xFFFF: none, no reaction) and the turn rate it faces the
// dead player with, and the band of distances it reacts within (a maximum
// below 0: none).
struct EnemyPlayerDeathTuning {
    uint32_t chance;             // 0
    TurnAnimSet turns;           // 4
    float minTurnDegrees;        // 28
    AnimRef reactionAnim;        // 32
    float turnRate;              // 36: degrees per unit
    float minDistance;           // 40
    float maxDistance;           // 44
};
static_assert(sizeof(EnemyPlayerDeathTuning) == 48);
static_assert(offsetof(EnemyPlayerDeathTuning, minTurnDegrees) == 28 &&
              offsetof(EnemyPlayerDeathTuning, reactionAnim) == 32 &&
              offsetof(EnemyPlayerDeathTuning, maxDistance) == 44);

// +124: the behaviour movement tuning: how a creature circles a centre (the
// circle definition: its movement definition, the pause bounds between
// moves, the orbit radius, the radius taken when it starts close to the
// centre, the distance that counts as close and the angle each move steps
// round), the band of heights a flyer takes above its target, whether a
// flyer sweeps the space around its orbit point, the two fallbacks of that
// sweep (a preferred clearance, below 0 none, and an alternative ratio) and
// the route radius of its moves (0 or less: the request's default).
struct EnemyCircleDefinition {
    qel::Ref32<const void> moveDef;   // 0: an EnemyMoveDef
    int16_t pauseMin;                 // 4
    int16_t pauseMax;                 // 6
    float orbitRadius;                // 8
    float closeRadius;                // 12
    float enterThreshold;             // 16
    float stepDegrees;                // 20
};
static_assert(sizeof(EnemyCircleDefinition) == 24);
static_assert(offsetof(EnemyCircleDefinition, orbitRadius) == 8 && offsetof(EnemyCircleDefinition, stepDegrees) == 20);

struct EnemyBehaviorMoveTuning {
    EnemyCircleDefinition circle;   // 0
    float flyHeightMin;             // 24
    float flyHeightMax;             // 28
    uint8_t sweep;                  // 32
    uint8_t pad33[3];
    float preferredClearance;       // 36
    float alternativeRatio;         // 40
    float routeRadius;              // 44
    // How near and how far a circling goal may lie, the flags
    // (kBehaviorMove...), the guard zone the enemy keeps to (a circle index
    // and the scale of its radius), the definitions it returns there with in
    // and out of combat, the step distance of that return (below 0: none)
    // and the definition it backs away with.
    float minGoalDistance;          // 48
    float maxGoalDistance;          // 52
    uint32_t flags;                 // 56
    int32_t guardZoneIndex;         // 60
    float guardZoneScale;           // 64
    qel::Ref32<const void> combatMoveDef;      // 68: an EnemyMoveDef
    qel::Ref32<const void> nonCombatMoveDef;   // 72
    qel::Ref32<const void> backAwayMoveDef;    // 76
    int16_t guardZoneStep;          // 80
    uint16_t pad82;
    // The definition an enemy steps away from fire with.
    qel::Ref32<const void> fireMoveDef;        // 84: an EnemyMoveDef
};
static_assert(sizeof(EnemyBehaviorMoveTuning) == 88 && offsetof(EnemyBehaviorMoveTuning, fireMoveDef) == 84);
static_assert(offsetof(EnemyBehaviorMoveTuning, flags) == 56 && offsetof(EnemyBehaviorMoveTuning, combatMoveDef) == 68);
static_assert(offsetof(EnemyBehaviorMoveTuning, guardZoneStep) == 80);
inline constexpr uint32_t kBehaviorMoveNoCircling = 0x4;
inline constexpr uint32_t kBehaviorMoveNeverReturn = 0x10;
static_assert(offsetof(EnemyBehaviorMoveTuning, sweep) == 32 && offsetof(EnemyBehaviorMoveTuning, routeRadius) == 44);

// +144: how a route to a moving goal instance leads it: the byte at +8 is
// the lead, in hundredths, both of the intercept's lead time and of its
// speed (0 leaves both to the intercept's defaults).
struct EnemyPursuitTuning {
    uint8_t reserved0[8];
    uint8_t leadPercent;   // 8
    uint8_t pad9[3];
};
static_assert(sizeof(EnemyPursuitTuning) == 12 && offsetof(EnemyPursuitTuning, leadPercent) == 8);

// +88: the investigate tuning. Its first word names the mode-4 sense
// parameters (the senses' own reading); then the first movement definition
// (null: none), the walk definition the investigation moves with, the start
// and end animations (id kAnimRefNone: none), the hit filter used while
// investigating and the radius of its routes (0 or less: the request's
// default). The record's presence alone makes the enemy investigate.
struct EnemyInvestigateTuning {
    qel::Ref32<const void> senseParams;            // 0: SenseParams of mode 4
    qel::Ref32<const void> firstMoveDef;           // 4: an EnemyMoveDef
    qel::Ref32<const void> walkMoveDef;            // 8: an EnemyMoveDef
    AnimRef startAnim;                             // 12
    AnimRef endAnim;                               // 16
    qel::Ref32<const EnemyHitFilter> hitFilter;    // 20
    float routeRadius;                             // 24
};
static_assert(sizeof(EnemyInvestigateTuning) == 28);
static_assert(offsetof(EnemyInvestigateTuning, walkMoveDef) == 8 && offsetof(EnemyInvestigateTuning, startAnim) == 12);
static_assert(offsetof(EnemyInvestigateTuning, hitFilter) == 20 && offsetof(EnemyInvestigateTuning, routeRadius) == 24);

// The search record a searching enemy looks around with: the movement
// definition whose turn rate (+360) and plain turns it turns with, the turn
// interval bounds (clock units) and turn angle bounds (degrees), and the
// weighted search animations (count, then the entries).
struct EnemySearchIdleRecord {
    qel::Ref32<const void> moveDef;                      // 0: an EnemyMoveDef
    uint32_t reserved4;
    int16_t turnIntervalMin;                             // 8
    int16_t turnIntervalMax;                             // 10
    int16_t turnAngleMin;                                // 12
    int16_t turnAngleMax;                                // 14
    uint8_t reserved16[20];
    qel::Ref32<const EnemyWeightedAnimList> animList;    // 36
    AnimRef anim;                                        // 40: kAnimRefNone: the record does not look around
};
static_assert(sizeof(EnemySearchIdleRecord) == 44);
static_assert(offsetof(EnemySearchIdleRecord, turnIntervalMin) == 8 && offsetof(EnemySearchIdleRecord, turnAngleMax) == 14);
static_assert(offsetof(EnemySearchIdleRecord, animList) == 36 && offsetof(EnemySearchIdleRecord, anim) == 40);

// +184: the search tuning: the movement definition (non-null lets the enemy
// search), the start animation, the near and far distances, the target
// reach test's radius and height (0 or less: the navigation settings'
// tolerances), the search record, the hit filter used while searching and
// the radius of its routes (0 or less: the request's default).
struct EnemySearchTuning {
    qel::Ref32<const void> moveDef;                     // 0: an EnemyMoveDef
    AnimRef startAnim;                                  // 4
    int16_t nearDistance;                               // 8
    int16_t farDistance;                                // 10
    float reachRadius;                                  // 12
    float reachHeight;                                  // 16
    qel::Ref32<const EnemySearchIdleRecord> idle;       // 20
    qel::Ref32<const EnemyHitFilter> hitFilter;         // 24
    float routeRadius;                                  // 28
};
static_assert(sizeof(EnemySearchTuning) == 32);
static_assert(offsetof(EnemySearchTuning, nearDistance) == 8 && offsetof(EnemySearchTuning, reachRadius) == 12);
static_assert(offsetof(EnemySearchTuning, idle) == 20 && offsetof(EnemySearchTuning, routeRadius) == 28);

// +244: a flying enemy's 3D mover settings: the path-finding kit's sixteen
// setting words, copied over its defaults.
inline constexpr uint32_t kEnemyMover3DSettingsBytes = 64;

// +228: the attack timing: how long an attack choice holds after a choice
// was made and after none was (units), the holder's size that decides how
// many rings of a target's slots it takes up, its priority weight among the
// holders waiting for slots (0 or less: 0.5) and how far above its slot it
// may stand and still attack. Its presence lets the enemy reserve slots
// around its targets.
struct EnemyAttackTiming {
    float retryAfterChoice;    // 0
    float retryAfterNone;      // 4
    float radius;              // 8
    float slotPriority;        // 12
    float heightLimit;         // 16
};
static_assert(sizeof(EnemyAttackTiming) == 20);
static_assert(offsetof(EnemyAttackTiming, radius) == 8 && offsetof(EnemyAttackTiming, heightLimit) == 16);

// +208: where on its target the enemy aims while both stand in one markup
// volume: an entry per markup type {type, mode (0 along the volume's
// segment, 1 the bone or marker), bone or marker}, and the mode and bone of
// a type without an entry. The entries follow the record.
struct EnemyAimTableEntry {
    int32_t markupType;   // 0
    int16_t mode;         // 4
    int16_t bone;         // 6
};
static_assert(sizeof(EnemyAimTableEntry) == 8);

struct EnemyAimTable {
    int16_t defaultMode;  // 0
    int16_t defaultBone;  // 2
    uint32_t count;       // 4: entries from 8
    const EnemyAimTableEntry* Entries() const { return reinterpret_cast<const EnemyAimTableEntry*>(this + 1); }
};
static_assert(sizeof(EnemyAimTable) == 8 && offsetof(EnemyAimTable, count) == 4);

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

// The animation set of a movement definition (read in place; an entry whose
// id is kAnimRefNone is empty). The steps are named by their direction
// sector (1 along the facing, each further one 45 degrees towards growing
// yaw); StepForSector picks them. Each turn set is followed by its blend
// flag: 0 asks the body's animation component to drop its blend parameter
// to 0.0 while a turn of that set plays. The animated turns' radius closes
// the set, so a corner record that doubles as the set keeps its corner
// definitions from byte 120 on.
struct MoveAnimSet {
    AnimRef start;        // 0
    AnimRef loop;         // 4
    AnimRef stop;         // 8
    AnimRef halt;         // 12
    AnimRef stand;        // 16: MoveIdle's
    uint8_t reserved20[8];
    AnimRef step1;        // 28: forward
    AnimRef step3;        // 32
    AnimRef step7;        // 36
    AnimRef step5;        // 40
    AnimRef step8;        // 44
    AnimRef step2;        // 48
    AnimRef step6;        // 52
    AnimRef step4;        // 56
    TurnAnimSet animatedTurns;   // 60: whole-body turns while moving
    uint8_t animatedTurnsBlend;  // 84
    uint8_t pad85[3];
    TurnAnimSet turns;           // 88: the plain turns
    uint8_t turnsBlend;          // 112
    uint8_t pad113[3];
    // 116: the animated turns are taken only for a turn whose start and end
    // lie at least this far apart and from the enemy.
    float animatedTurnRadius;
    // The blend flag of one of this set's two turn sets; 1 (the blend
    // parameter left alone) for a set that is neither.
    uint8_t BlendFlagOf(const TurnAnimSet* set) const {
        if (set == &animatedTurns) return animatedTurnsBlend;
        if (set == &turns) return turnsBlend;
        return 1;
    }
    // The step of sector 1..8; null for any other sector.
    const AnimRef* StepForSector(int32_t sector) const {
        switch (sector) {
        case 1: return &step1;
        case 2: return &step2;
        case 3: return &step3;
        case 4: return &step4;
        case 5: return &step5;
        case 6: return &step6;
        case 7: return &step7;
        case 8: return &step8;
        default: return nullptr;
        }
    }
};
static_assert(sizeof(MoveAnimSet) == 120);
static_assert(offsetof(MoveAnimSet, step1) == 28 && offsetof(MoveAnimSet, step4) == 56);
static_assert(offsetof(MoveAnimSet, animatedTurns) == 60 && offsetof(MoveAnimSet, animatedTurnsBlend) == 84);
static_assert(offsetof(MoveAnimSet, turns) == 88 && offsetof(MoveAnimSet, turnsBlend) == 112 &&
              offsetof(MoveAnimSet, animatedTurnRadius) == 116);

// The moving-attack record of a movement definition: the first and second
// ranged and the melee attack definitions, and whether moving attacks are
// allowed at all.
struct EnemyMoveAttackRecord {
    qel::Ref32<const void> firstRanged;   // 0
    qel::Ref32<const void> secondRanged;  // 4
    qel::Ref32<const void> melee;         // 8
    uint8_t allow;                        // 12
    uint8_t pad13[3];
};
static_assert(sizeof(EnemyMoveAttackRecord) == 16);

// How an enemy takes a jump link: its take-off animation (and an
// alternate), its flight animation, its landing record, the gravity (along
// up, negative), the apex height above the higher end, the landing snap
// distance, the ledge probe extents, the height window (exclusive) it
// applies to and its angles in degrees. The flight animation's id doubles as
// the entry's condition: an entry without one (id 0xFFFF, the 16-bit word at
// +10 of -1) is not in use, and the route flags read the two default entries
// so.
struct JumpEntry {
    AnimRef takeOff;                       // 0
    AnimRef takeOffAlternate;              // 4
    AnimRef flight;                        // 8
    qel::Ref32<const uint8_t> landing;     // 12: the landing animation at +0, its alternate at +16
    uint32_t reserved16;
    float gravity;                         // 20
    float apexHeight;                      // 24
    float snapDistance;                    // 28
    float ledgeBackOff;                    // 32
    float ledgeDepth;                      // 36
    float ledgeReach;                      // 40
    float heightMin;                       // 44
    float heightMax;                       // 48
    float alignDegrees;                    // 52: beyond it JumpAlign turns first
    float bendToleranceDegrees;            // 56
    float takeOffToleranceDegrees;         // 60
    float landingToleranceDegrees;         // 64

    bool InUse() const { return flight.IsSet(); }
};
static_assert(sizeof(JumpEntry) == 68);
static_assert(offsetof(JumpEntry, landing) == 12 && offsetof(JumpEntry, gravity) == 20 &&
              offsetof(JumpEntry, heightMin) == 44 && offsetof(JumpEntry, alignDegrees) == 52 &&
              offsetof(JumpEntry, landingToleranceDegrees) == 64);
// What the jump states read of a landing record: the animation and, at +16,
// its alternate.
inline constexpr uint32_t kJumpLandingRecordBytes = 20;
inline constexpr uint32_t kJumpLandingAlternate = 16;

// What the flyer reads of a movement definition's flyer record: up to its
// arrival distance, the float at +64.
inline constexpr uint32_t kEnemyFlyerRecordBytes = 68;

// What the locomotion code reads of a corner record: up to its word at +392
// (also read as a tilted animation set). Its four corner definitions, laid
// out as jump entries, lie at these offsets: walked and jumped corners of a
// falling link, then of a rising one.
inline constexpr uint32_t kEnemyCornerRecordBytes = 396;
static_assert(sizeof(MoveAnimSet) <= 120, "a tilted animation set ends before the first corner definition");
inline constexpr uint32_t kEnemyCornerDefinitionOffsets[4] = {120, 256, 188, 324};

// A movement definition, read in place from the object data (angles in
// degrees, rates per unit of time). The animation set is the part from byte
// 4 of the record at `animRecord`; the corner record doubles as the set
// while the enemy is tilted beyond `tiltLimit`.
struct EnemyMoveDef {
    uint32_t reserved0;
    qel::Ref32<const EnemyMoveAttackRecord> moveAttacks;  // 4
    uint8_t reserved8[8];
    qel::Ref32<const uint8_t> animRecord;                 // 16
    uint8_t reserved20[120];
    float tiltLimit;                                      // 140
    qel::Ref32<const uint8_t> cornerRecord;               // 144: word at +392: corners are jumped
    uint32_t reserved148;
    JumpEntry jumpDown;                                   // 152: jumps down or level; in use: route flag 4
    JumpEntry jumpUp;                                     // 220: jumps up; in use: route flag 2
    JumpEntry jumpLevel;                                  // 288: nearly level jumps, when in use
    qel::Ref32<const void> flyerRecord;                   // 356
    float turnRate;                                       // 360
    float turnThreshold;                                  // 364
    float turnStartAngle;                                 // 368
    float turnForwardRoom;                                // 372
    float turnSideRoom;                                   // 376
    uint32_t reserved380;
    float stepTurnRate;                                   // 384
    float stepDistance;                                   // 388
    float stepLeaveDistance;                              // 392
    float stepHeight;                                     // 396
    float stepLeaveHeight;                                // 400
    float stepGoalSpeedLimit;                             // 404
    float leaveGoalSpeedLimit;                            // 408
    float linkTriggerHorizontal;                          // 412
    float linkTriggerVertical;                            // 416
    uint32_t flags;                                       // 420: bit 0 a goal instance may be a moving goal
    int16_t arrivalDistance;                              // 424
    int16_t regoalDistance;                               // 426
    int16_t regoalHeight;                                 // 428
    int16_t followLimit;                                  // 430: negative: none
    int16_t followHeightLimit;                            // 432: negative: none
    int16_t rerouteDistance;                              // 434
    int32_t jumpEntryCount;                               // 436: JumpEntry records from 440

    static const EnemyMoveDef* From(const void* bytes) { return static_cast<const EnemyMoveDef*>(bytes); }
    // The table's entries follow the definition (the object-data check
    // keeps them inside the loaded data).
    const JumpEntry* JumpEntries() const { return reinterpret_cast<const JumpEntry*>(this + 1); }
    // The normal animation set, null when the definition has none.
    const MoveAnimSet* NormalAnimSet() const {
        return animRecord.IsNull() ? nullptr : reinterpret_cast<const MoveAnimSet*>(animRecord.Get() + 4);
    }
};
static_assert(sizeof(EnemyMoveDef) == 440 && offsetof(EnemyMoveDef, jumpEntryCount) == 436);
static_assert(offsetof(EnemyMoveDef, jumpDown) == 152 && offsetof(EnemyMoveDef, jumpLevel) == 288);
static_assert(offsetof(EnemyMoveDef, moveAttacks) == 4 && offsetof(EnemyMoveDef, animRecord) == 16);
static_assert(offsetof(EnemyMoveDef, tiltLimit) == 140 && offsetof(EnemyMoveDef, cornerRecord) == 144);
static_assert(offsetof(EnemyMoveDef, jumpUp) == 220);
static_assert(offsetof(EnemyMoveDef, flyerRecord) == 356 && offsetof(EnemyMoveDef, turnRate) == 360);
static_assert(offsetof(EnemyMoveDef, turnSideRoom) == 376 && offsetof(EnemyMoveDef, stepTurnRate) == 384);
static_assert(offsetof(EnemyMoveDef, leaveGoalSpeedLimit) == 408 && offsetof(EnemyMoveDef, flags) == 420);
static_assert(offsetof(EnemyMoveDef, arrivalDistance) == 424 && offsetof(EnemyMoveDef, rerouteDistance) == 434);

// ---- attack definitions ----

// The region a target must lie in to be shot at or struck: horizontal
// distance, local height and heading (degrees, 0 straight ahead), each
// bounded strictly. A minimum angle above the maximum wraps round behind.
struct AttackArc {
    int16_t minDistance;   // 0
    int16_t maxDistance;   // 2
    int16_t maxHeight;     // 4
    int16_t minHeight;     // 6
    int16_t minAngle;      // 8
    int16_t maxAngle;      // 10
};
static_assert(sizeof(AttackArc) == 12);
static_assert(offsetof(AttackArc, maxHeight) == 4 && offsetof(AttackArc, minAngle) == 8);

// One damage entry of an attack: amount, damage type, hold time (seconds;
// its magnitude above 2^-23 makes the damage one held over time) and a flag
// byte the damage does not use.
struct EnemyAttackDamage {
    float amount;          // 0
    int32_t damageType;    // 4
    float holdSeconds;     // 8
    uint8_t flag;          // 12
    uint8_t pad13[3];
};
static_assert(sizeof(EnemyAttackDamage) == 16);

// Flags of an attack definition (+12).
inline constexpr uint32_t kAttackKeepsBlockFlagClear = 0x4;
inline constexpr uint32_t kAttackSetsPending = 0x100;
inline constexpr uint32_t kAttackVolumesAtEnter = 0x1000;
inline constexpr uint32_t kAttackKills = 0x4000;
inline constexpr uint32_t kAttackMessage276 = 0x40000;
inline constexpr uint32_t kAttackAlwaysRecovers = 0x80000;
inline constexpr uint32_t kAttackSetsJumping = 0x800000;
inline constexpr uint32_t kAttackNeedsSensedTarget = 0x1000000;
inline constexpr uint32_t kAttackAimLine = 0x8000000;
// Attack kinds (+8): 2 ranged; 1 and 3 melee, and 3 deals no contact damage.
inline constexpr int32_t kAttackKindMelee = 1;
inline constexpr int32_t kAttackKindRanged = 2;
inline constexpr int32_t kAttackKindHarmless = 3;

// An attack of the enemy's object data, read in place (the patrol tuning's
// attack records, the melee lists and the follow-ups name it). Times are in
// clock units unless named seconds; angles in degrees; turn rates in
// degrees per unit. The two identifier lists name the collision primitives
// (their identifier byte) and the attached physics shapes (their index) that
// form the attack's volumes; each entry is a 32-bit word. Every reference
// must lie inside the object: the load check follows the follow-ups and the
// lists.
struct EnemyAttackDef {
    uint32_t reserved0;
    uint8_t groupId;                               // 4: the stance group it is chosen in
    uint8_t pad5[3];
    int32_t kind;                                  // 8: kAttackKind...
    uint32_t flags;                                // 12: kAttack...
    uint32_t markupMasks[4];                       // 16: the enemy's pair, then the target's
    uint8_t reserved32[8];
    int16_t turnAngleMin;                          // 40
    int16_t turnAngleMax;                          // 42
    AttackArc arc;                                 // 44
    int32_t weight;                                // 56
    float turnRate;                                // 60
    float approachTurnRate;                        // 64
    float windupTurnRate;                          // 68
    int16_t reactionDelay;                         // 72: whole units a ranged attack waits on a fresh sighting
    uint16_t pad74;
    AnimRef reloadAnim;                            // 76: the reload this attack prefers (id 0xFFFF: none)
    uint8_t reserved80[8];
    AnimRef aimAnim;                               // 88
    TurnAnimSet turnAnims;                         // 92
    AnimRef fireEnterAnim;                         // 116
    AnimRef shotAnim;                              // 120: also the melee swing
    AnimRef finishAnim;                            // 124
    AnimRef endFireAnim;                           // 128: set, message 377 ends Fire
    AnimRef windupAnim;                            // 132
    AnimRef wrestleAnim;                           // 136: set, the attack can grab
    AnimRef brushedOffFront;                       // 140
    AnimRef brushedOffRear;                        // 144
    uint8_t reserved148[8];
    float startYawError;                           // 156
    float startTurnRate;                           // 160
    int32_t startMaxTime;                          // 164: whole units, 0 or less the animation's
    AnimRef startAnim;                             // 168
    float startScootSpeed;                         // 172
    float startScootStop;                          // 176
    int32_t startScootEnabled;                     // 180: 1 enabled
    uint8_t reserved184[140];
    int32_t slotClass;                             // 324: the combat slot class
    uint32_t reserved328;
    float slotHoldTime;                            // 332: negative: held for ever
    uint32_t reserved336;
    int16_t swingWindow;                           // 340
    int16_t firstShotDelay;                        // 342
    int16_t aimTime;                               // 344
    int16_t shotsPerBurst;                         // 346
    int16_t shotInterval;                          // 348
    int16_t reserved350;
    int16_t burstWindow;                           // 352
    int16_t finishDuration;                        // 354: above 0 also forbids a follow-up
    int32_t cooldowns[3];                          // 356: first stance, shared, second stance
    int32_t alternateCooldowns[3];                 // 368: -1 keeps the normal one
    EnemyAttackDamage damage[2];                   // 380, 396
    uint8_t reserved412[16];
    float aimParameter;                            // 428
    float aimLineSpread;                           // 432
    float tiltMin;                                 // 436
    float tiltMax;                                 // 440
    uint8_t reserved444[16];
    float aimHeightTolerance;                      // 460: negative: no clamp
    uint8_t reserved464[8];
    float pushVector[3];                           // 472
    float headingOffset;                           // 484: added to the attacker's heading
    uint32_t reserved488;
    qel::Ref32<const EnemyAttackDef> rangedFollowUps[2];   // 492, 496: the first non-null wins
    qel::Ref32<const EnemyAttackDef> meleeFollowUp;        // 500
    uint16_t reserved504;
    int16_t recoveryChance;                        // 506: percent
    uint8_t reserved508[17];
    uint8_t minAnimatedTurn;                       // 525: degrees
    uint8_t reserved526[2];
    float scootSpeed;                              // 528
    float lungeTime;                               // 532: fractional units
    float reach;                                   // 536
    uint8_t fireMaxYaw;                            // 540: degrees
    uint8_t grabParameter;                         // 541
    uint8_t reserved542;
    uint8_t hitAnimEvent;                          // 543: raised on the attacker at each hit
    int32_t movementMode;                          // 544: 1 scoot, 2 lunge
    int16_t cueVariant;                            // 548
    uint16_t reserved550;
    float speedBands[4];                           // 552: approaching [min, max), then not
    uint8_t reserved568[12];
    uint32_t primitiveCount;                       // 580
    qel::Ref32<const int32_t> primitives;          // 584: [primitiveCount]
    float message516Payload;                       // 588
    qel::Ref32<const EnemyHitReactionDef> reactionRecord;   // 592: replaces the hit reactions while it runs
    uint32_t geometryCount;                        // 596
    qel::Ref32<const int32_t> geometries;          // 600: [geometryCount]
};
static_assert(sizeof(EnemyAttackDef) == 604);
static_assert(offsetof(EnemyAttackDef, groupId) == 4 && offsetof(EnemyAttackDef, kind) == 8 &&
              offsetof(EnemyAttackDef, flags) == 12 && offsetof(EnemyAttackDef, markupMasks) == 16);
static_assert(offsetof(EnemyAttackDef, turnAngleMin) == 40 && offsetof(EnemyAttackDef, arc) == 44 &&
              offsetof(EnemyAttackDef, weight) == 56 && offsetof(EnemyAttackDef, turnRate) == 60);
static_assert(offsetof(EnemyAttackDef, approachTurnRate) == 64 && offsetof(EnemyAttackDef, windupTurnRate) == 68);
static_assert(offsetof(EnemyAttackDef, reactionDelay) == 72 && offsetof(EnemyAttackDef, reloadAnim) == 76);
static_assert(offsetof(EnemyAttackDef, aimAnim) == 88 && offsetof(EnemyAttackDef, turnAnims) == 92 &&
              offsetof(EnemyAttackDef, fireEnterAnim) == 116 && offsetof(EnemyAttackDef, shotAnim) == 120);
static_assert(offsetof(EnemyAttackDef, finishAnim) == 124 && offsetof(EnemyAttackDef, endFireAnim) == 128 &&
              offsetof(EnemyAttackDef, windupAnim) == 132 && offsetof(EnemyAttackDef, wrestleAnim) == 136);
static_assert(offsetof(EnemyAttackDef, brushedOffFront) == 140 && offsetof(EnemyAttackDef, brushedOffRear) == 144);
static_assert(offsetof(EnemyAttackDef, startYawError) == 156 && offsetof(EnemyAttackDef, startTurnRate) == 160 &&
              offsetof(EnemyAttackDef, startMaxTime) == 164 && offsetof(EnemyAttackDef, startAnim) == 168);
static_assert(offsetof(EnemyAttackDef, startScootSpeed) == 172 && offsetof(EnemyAttackDef, startScootStop) == 176 &&
              offsetof(EnemyAttackDef, startScootEnabled) == 180);
static_assert(offsetof(EnemyAttackDef, slotClass) == 324 && offsetof(EnemyAttackDef, slotHoldTime) == 332);
static_assert(offsetof(EnemyAttackDef, swingWindow) == 340 && offsetof(EnemyAttackDef, firstShotDelay) == 342 &&
              offsetof(EnemyAttackDef, aimTime) == 344 && offsetof(EnemyAttackDef, shotsPerBurst) == 346);
static_assert(offsetof(EnemyAttackDef, shotInterval) == 348 && offsetof(EnemyAttackDef, burstWindow) == 352 &&
              offsetof(EnemyAttackDef, finishDuration) == 354);
static_assert(offsetof(EnemyAttackDef, cooldowns) == 356 && offsetof(EnemyAttackDef, alternateCooldowns) == 368 &&
              offsetof(EnemyAttackDef, damage) == 380);
static_assert(offsetof(EnemyAttackDef, aimParameter) == 428 && offsetof(EnemyAttackDef, aimLineSpread) == 432 &&
              offsetof(EnemyAttackDef, tiltMin) == 436 && offsetof(EnemyAttackDef, tiltMax) == 440);
static_assert(offsetof(EnemyAttackDef, aimHeightTolerance) == 460 && offsetof(EnemyAttackDef, pushVector) == 472 &&
              offsetof(EnemyAttackDef, headingOffset) == 484);
static_assert(offsetof(EnemyAttackDef, rangedFollowUps) == 492 && offsetof(EnemyAttackDef, meleeFollowUp) == 500 &&
              offsetof(EnemyAttackDef, recoveryChance) == 506);
static_assert(offsetof(EnemyAttackDef, minAnimatedTurn) == 525 && offsetof(EnemyAttackDef, scootSpeed) == 528 &&
              offsetof(EnemyAttackDef, lungeTime) == 532 && offsetof(EnemyAttackDef, reach) == 536);
static_assert(offsetof(EnemyAttackDef, fireMaxYaw) == 540 && offsetof(EnemyAttackDef, grabParameter) == 541 &&
              offsetof(EnemyAttackDef, hitAnimEvent) == 543 && offsetof(EnemyAttackDef, movementMode) == 544);
static_assert(offsetof(EnemyAttackDef, cueVariant) == 548 && offsetof(EnemyAttackDef, speedBands) == 552);
static_assert(offsetof(EnemyAttackDef, primitiveCount) == 580 && offsetof(EnemyAttackDef, primitives) == 584 &&
              offsetof(EnemyAttackDef, message516Payload) == 588);
static_assert(offsetof(EnemyAttackDef, geometryCount) == 596 && offsetof(EnemyAttackDef, geometries) == 600);

// Flags of an upper-body attack definition (+0).
inline constexpr uint32_t kMoveAttackKills = 0x100000;
inline constexpr uint32_t kMoveAttackSetsJumping = 0x1000000;
inline constexpr uint32_t kMoveAttackNeedsSensedTarget = 0x2000000;

// An attack the upper body makes while the legs move, read in place (the
// moving-attack records of the movement definitions name it). The lists are
// as in EnemyAttackDef.
struct EnemyMoveAttackDef {
    uint32_t flags;                                // 0: kMoveAttack...
    AttackArc startArc;                            // 4: MoveAttack starts MoveFire inside it
    AttackArc fireArc;                             // 16: shooting or hitting
    uint8_t reserved28[12];
    AnimRef fireAnim;                              // 40: also the swing
    AnimRef alternateAnim;                         // 44
    uint32_t reserved48;
    int32_t throwSpeed;                            // 52
    int16_t fireDuration;                          // 56
    int16_t inArcTime;                             // 58: also the swing's hit time
    int16_t shotInterval;                          // 60
    int16_t finishDuration;                        // 62
    int32_t cooldowns[3];                          // 64
    int32_t alternateCooldowns[3];                 // 76
    int32_t hitAnimEvent;                          // 88
    float damageAmount;                            // 92
    float holdSeconds;                             // 96
    int32_t damageType;                            // 100
    uint8_t damageFlag;                            // 104
    uint8_t pad105[3];
    float throwLead;                               // 108
    float yawOffset;                               // 112
    float alternateYawOffset;                      // 116
    int16_t throwNear;                             // 120
    int16_t throwFar;                              // 122
    int16_t throwSpeedNear;                        // 124
    int16_t throwSpeedFar;                         // 126
    uint8_t reserved128[8];
    float pushVector[3];                           // 136
    float headingOffset;                           // 148
    int16_t attackDelay;                           // 152: whole units after a target's own attack stamp
    int16_t weaponIndex;                           // 154
    uint32_t reserved156;
    uint32_t primitiveCount;                       // 160
    qel::Ref32<const int32_t> primitives;          // 164
    uint32_t geometryCount;                        // 168
    qel::Ref32<const int32_t> geometries;          // 172
};
static_assert(sizeof(EnemyMoveAttackDef) == 176);
static_assert(offsetof(EnemyMoveAttackDef, startArc) == 4 && offsetof(EnemyMoveAttackDef, fireArc) == 16 &&
              offsetof(EnemyMoveAttackDef, fireAnim) == 40 && offsetof(EnemyMoveAttackDef, alternateAnim) == 44);
static_assert(offsetof(EnemyMoveAttackDef, throwSpeed) == 52 && offsetof(EnemyMoveAttackDef, fireDuration) == 56 &&
              offsetof(EnemyMoveAttackDef, finishDuration) == 62 && offsetof(EnemyMoveAttackDef, cooldowns) == 64);
static_assert(offsetof(EnemyMoveAttackDef, alternateCooldowns) == 76 && offsetof(EnemyMoveAttackDef, hitAnimEvent) == 88 &&
              offsetof(EnemyMoveAttackDef, damageAmount) == 92 && offsetof(EnemyMoveAttackDef, holdSeconds) == 96);
static_assert(offsetof(EnemyMoveAttackDef, damageType) == 100 && offsetof(EnemyMoveAttackDef, damageFlag) == 104 &&
              offsetof(EnemyMoveAttackDef, throwLead) == 108 && offsetof(EnemyMoveAttackDef, yawOffset) == 112);
static_assert(offsetof(EnemyMoveAttackDef, throwNear) == 120 && offsetof(EnemyMoveAttackDef, throwSpeedFar) == 126 &&
              offsetof(EnemyMoveAttackDef, pushVector) == 136 && offsetof(EnemyMoveAttackDef, headingOffset) == 148);
static_assert(offsetof(EnemyMoveAttackDef, weaponIndex) == 154 && offsetof(EnemyMoveAttackDef, primitiveCount) == 160 &&
              offsetof(EnemyMoveAttackDef, primitives) == 164 && offsetof(EnemyMoveAttackDef, geometryCount) == 168);
static_assert(offsetof(EnemyMoveAttackDef, geometries) == 172);

// Flags of an attack definition (+12) that decide whether the combat
// behaviours choose it.
inline constexpr uint32_t kAttackNeedsPlayerTarget = 0x1;
inline constexpr uint32_t kAttackNeedsOtherTarget = 0x2;
inline constexpr uint32_t kAttackNotAsNewChoice = 0x8;
inline constexpr uint32_t kAttackNotAsCurrentChoice = 0x10;
inline constexpr uint32_t kAttackNotWithinReach = 0x20;
inline constexpr uint32_t kAttackNotBeyondReach = 0x40;
inline constexpr uint32_t kAttackNotOutsideCover = 0x400;
inline constexpr uint32_t kAttackNotAtCover = 0x800;
inline constexpr uint32_t kAttackNotWhenTarget326Clear = 0x8000;
inline constexpr uint32_t kAttackNotWhenTarget326Set = 0x10000;
inline constexpr uint32_t kAttackSameMarkupVolume = 0x20000;
inline constexpr uint32_t kAttackSkipsReactionWhenBehindMover = 0x40000000;

// The marker list an attack asks its target about (the int16 at +138, the
// id half of the wrestle reference): -1 for none.
inline int16_t AttackMarkerListId(const EnemyAttackDef& def) { return static_cast<int16_t>(def.wrestleAnim.id); }

// +128, +132: a list of attack definitions the enemy chooses among (the
// melee attacks, and the second list MeleeZombie draws from). Entries may
// be null.
struct EnemyAttackList {
    uint32_t count;                                                  // 0
    qel::Ref32<const qel::Ref32<const EnemyAttackDef>> entries;      // 4: [count]
};
static_assert(sizeof(EnemyAttackList) == 8);

// +136: the ranged attack positions (each a kind-2 definition: its group,
// firing arc and weight choose it) and the ranged data: whether an attack
// needs a clear shot at the sensed target (flag 0x2000 with 0x1000 or
// 0x4000), and whether an unseen target makes it wait its reaction delay.
struct EnemyRangedAttackList {
    uint32_t count;                                                  // 0
    qel::Ref32<const qel::Ref32<const EnemyAttackDef>> entries;      // 4: [count]
    uint8_t needsClearShot;                                          // 8
    uint8_t needsReactionDelay;                                      // 9
    uint16_t pad10;
};
static_assert(sizeof(EnemyRangedAttackList) == 12);
static_assert(offsetof(EnemyRangedAttackList, needsClearShot) == 8);

// +140: close-combat timing. A delay range in whole units (maximum first);
// the entry record: its own re-entry delay range, flags (bit 0: the target
// must be in the sense's zone, flag 0x40), the entry chances in percent (the
// first entry and, after a successful roll, the repeat) and how often the
// roll is made again; the idle sets of the combat branches (the ranged one
// second, the close one first), each with the taunt distance and four idle
// records.
struct EnemyDelayRange {
    int32_t maximum;   // 0
    int32_t minimum;   // 4
};
static_assert(sizeof(EnemyDelayRange) == 8);
inline constexpr uint32_t kCloseCombatNeedsZoneSense = 0x1;
struct EnemyCloseCombatEntry {
    EnemyDelayRange delay;     // 0
    uint32_t flags;            // 8
    int32_t firstChance;       // 12
    int32_t repeatChance;      // 16
    int32_t rerollInterval;    // 20
};
static_assert(sizeof(EnemyCloseCombatEntry) == 24);
struct EnemyCombatIdleSet {
    float tauntDistance;                                     // 0
    qel::Ref32<const EnemyIdleAnimRecord> taunt;             // 4
    qel::Ref32<const EnemyIdleAnimRecord> waitTargetSlot;    // 8
    qel::Ref32<const EnemyIdleAnimRecord> waitAttackSlot;    // 12
    qel::Ref32<const EnemyIdleAnimRecord> defaultIdle;       // 16
};
static_assert(sizeof(EnemyCombatIdleSet) == 20);
// After the idle sets, how the enemy closes in: its movement definition (null:
// it does not close in), the distance within which it goes for the goal,
// the lead of a moving target (hundredths of a unit, used while the lead
// switch is non-zero) and the guard zone the goal is kept to (its scale and
// circle index).
struct EnemyCloseCombatTiming {
    EnemyDelayRange delay;                                   // 0: after message 201
    qel::Ref32<const EnemyCloseCombatEntry> entry;           // 8: null: no close combat
    qel::Ref32<const EnemyCombatIdleSet> idleSets[2];        // 12: close, ranged
    qel::Ref32<const void> closeMoveDef;                     // 20: an EnemyMoveDef
    int32_t engageDistance;                                  // 24
    uint8_t leadHundredths;                                  // 28
    uint8_t pad29[3];
    int32_t leadSwitch;                                      // 32
    float guardZoneScale;                                    // 36
    int32_t guardZoneIndex;                                  // 40
};
static_assert(sizeof(EnemyCloseCombatTiming) == 44);
static_assert(offsetof(EnemyCloseCombatTiming, closeMoveDef) == 20 &&
              offsetof(EnemyCloseCombatTiming, leadSwitch) == 32 && offsetof(EnemyCloseCombatTiming, guardZoneIndex) == 40);
static_assert(offsetof(EnemyCloseCombatTiming, entry) == 8 && offsetof(EnemyCloseCombatTiming, idleSets) == 12);

// +108: the sense data: how long (whole units) a target may stay unseen
// before the combat branches give it up.
struct EnemySenseDataComponent {
    int16_t lostTime;   // 0
    uint16_t pad2;
};
static_assert(sizeof(EnemySenseDataComponent) == 4);
// ---- death data ----

// One entry of the death animation table (20 bytes of object data).
struct EnemyDeathAnimEntry {
    AnimRef anim;          // 0
    int32_t minDelay;      // 4: ragdoll delay, whole units
    int32_t maxDelay;      // 8
    int32_t sector;        // 12: 1 front, 3, 5 back, 7
    int8_t deathKind;      // 16: 0 any
    uint8_t pad17[3];
};
static_assert(sizeof(EnemyDeathAnimEntry) == 20);

// The capsule a physics proxy takes in a pose: {radius, height, vertical
// offset, forward offset, tilt in degrees} (20 bytes of object data).
struct EnemyProxyData {
    float radius;          // 0
    float height;          // 4
    float verticalOffset;  // 8
    float forwardOffset;   // 12
    float tilt;            // 16: degrees
};
static_assert(sizeof(EnemyProxyData) == 20);

// A damage type that lets a felled enemy regenerate (8 bytes): type 0 is
// any type; bit 0 of the flags must equal the mode asked.
struct EnemyRegenerationEntry {
    int32_t damageType;    // 0
    int32_t flags;         // 4
};
static_assert(sizeof(EnemyRegenerationEntry) == 8);

// Death data bits (+88).
inline constexpr uint32_t kEnemyDeathGibWhenDrowning = 0x1;
inline constexpr uint32_t kEnemyDeathFallWithoutRagdoll = 0x4;

// The debris a death throws (40 bytes of the death data, at +100): a fan of
// piece groups from a bone or marker. The block is its own launch settings
// record: the offsets a piece is moved by at birth and the launch speed.
struct EnemyDebrisBlock {
    int16_t bone;                  // 0: a bone index; negative: the marker -bone
    uint8_t pad2[2];
    float horizontalOffset;        // 4: along the launch direction
    float verticalOffset;          // 8: up
    int32_t pattern;               // 12: the fan pattern (2 or 3); 0: the death throws no debris
    uint16_t objectId;             // 16: the debris object
    uint8_t pad18[2];
    int32_t startAngle;            // 20: degrees
    int32_t endAngle;              // 24: degrees
    int32_t total;                 // 28: pieces in all
    int32_t groups;                // 32: piece groups
    float speed;                   // 36: launch speed, units per second
};
static_assert(sizeof(EnemyDebrisBlock) == 40);
static_assert(offsetof(EnemyDebrisBlock, pattern) == 12 && offsetof(EnemyDebrisBlock, objectId) == 16 &&
              offsetof(EnemyDebrisBlock, groups) == 32 && offsetof(EnemyDebrisBlock, speed) == 36);

// The death data component: read in place; bytes not named are read by
// nothing here.
struct EnemyDeathDataComponent {
    uint8_t reserved0[8];
    float quietImpulseLimit;                        // 8
    float quietDamageLimit;                         // 12
    float drownSinkGravity;                         // 16
    float drownSpeedLimit;                          // 20
    float drownSpeedFactor;                         // 24
    int16_t deathWait;                              // 28: whole units
    int16_t fadeTime;                               // 30: whole units
    AnimRef regenerateDeathAnim;                    // 32: the collapse of a regenerating enemy
    AnimRef regenerateAnim;                         // 36: its rising
    float regenerateTime;                           // 40: game-time units it lies
    uint8_t reserved44[8];
    AnimRef drownAnim;                              // 52
    AnimRef endAnim;                                // 56
    uint8_t reserved60[4];
    int16_t minSinkTime;                            // 64
    int16_t maxSinkTime;                            // 66
    uint8_t reserved68[2];
    int16_t gibData;                                // 70: non-zero: gib data present
    uint8_t gibEvent;                               // 72: the animation event a gib triggers
    uint8_t pad73[3];
    float gibBlastStrength;                         // 76: the push of the chunks
    qel::Ref32<EnemyProxyData> lyingProxy;          // 80: landing with a linked instance, lying regenerating
    qel::Ref32<EnemyProxyData> risingProxy;         // 84: while regenerating rises
    uint32_t flags;                                 // 88: kEnemyDeath...
    int32_t regenerateSet;                          // 92: the component set a risen enemy switches to
    qel::Ref32<float> proxyData;                    // 96: 5 floats, the dead body's proxy
    EnemyDebrisBlock debris;                        // 100: its pattern word at +112 says whether there is debris
    int32_t regenerationCount;                      // 140
    qel::Ref32<EnemyRegenerationEntry> regenerations;   // 144: [regenerationCount]
    int32_t animCount;                              // 148
    qel::Ref32<EnemyDeathAnimEntry> anims;          // 152: [animCount]
};
static_assert(offsetof(EnemyDeathDataComponent, deathWait) == 28 && offsetof(EnemyDeathDataComponent, drownAnim) == 52);
static_assert(offsetof(EnemyDeathDataComponent, minSinkTime) == 64 && offsetof(EnemyDeathDataComponent, gibData) == 70);
static_assert(offsetof(EnemyDeathDataComponent, flags) == 88 && offsetof(EnemyDeathDataComponent, proxyData) == 96);
static_assert(offsetof(EnemyDeathDataComponent, debris) + offsetof(EnemyDebrisBlock, pattern) == 112);
static_assert(offsetof(EnemyDeathDataComponent, gibEvent) == 72 && offsetof(EnemyDeathDataComponent, gibBlastStrength) == 76);
static_assert(offsetof(EnemyDeathDataComponent, animCount) == 148 && offsetof(EnemyDeathDataComponent, anims) == 152);
static_assert(offsetof(EnemyDeathDataComponent, regenerateDeathAnim) == 32 &&
              offsetof(EnemyDeathDataComponent, regenerateTime) == 40);
static_assert(offsetof(EnemyDeathDataComponent, lyingProxy) == 80 && offsetof(EnemyDeathDataComponent, risingProxy) == 84);
static_assert(offsetof(EnemyDeathDataComponent, regenerateSet) == 92);
static_assert(offsetof(EnemyDeathDataComponent, regenerationCount) == 140 &&
              offsetof(EnemyDeathDataComponent, regenerations) == 144);
static_assert(sizeof(EnemyDeathDataComponent) == 156);

// ---- cover and flank ----

// The flank parameters (the first block of the cover-and-flank component;
// an at-cover record carries its own). Distances in world units, angles in
// degrees, delays in whole units.
inline constexpr uint8_t kFlankNeedsDistanceBand = 0x1;
struct EnemyFlankParams {
    qel::Ref32<void> moveDef;              // 0: the flank move's movement definition
    uint8_t flags;                         // 4: kFlank...
    uint8_t pad5[3];
    float enemyDistanceWeight;             // 8
    float targetDistanceWeight;            // 12
    float directionWeight;                 // 16
    float noShieldPenalty;                 // 20
    float scoreLimit;                      // 24
    float closeRange;                      // 28: of the side choice
    float band[2];                         // 32, 36: the distance band, in either order
    uint32_t closeAngle;                   // 40: of the side choice
    int16_t nearTargetDistance;            // 44
    uint16_t pad46;
    float nearTargetPenalty;               // 48
    float nearEnemyPenalty;                // 52
    int16_t preferredEnemyDistance;        // 56
    int16_t preferredTargetDistance;       // 58: also the side choice's radius
    uint8_t reserved60[8];
    int16_t nearEnemyDistance;             // 68
    int16_t secondDelayMax;                // 70: after a successful flank
    int16_t secondDelayMin;                // 72
    int16_t firstDelayMax;                 // 74: when Flank becomes active
    int16_t firstDelayMin;                 // 76
    uint16_t pad78;
};
static_assert(sizeof(EnemyFlankParams) == 80);
static_assert(offsetof(EnemyFlankParams, flags) == 4 && offsetof(EnemyFlankParams, scoreLimit) == 24);
static_assert(offsetof(EnemyFlankParams, closeAngle) == 40 && offsetof(EnemyFlankParams, nearTargetPenalty) == 48);
static_assert(offsetof(EnemyFlankParams, preferredTargetDistance) == 58);
static_assert(offsetof(EnemyFlankParams, nearEnemyDistance) == 68 && offsetof(EnemyFlankParams, firstDelayMin) == 76);

// The cover parameters (the component's second block, at its byte 80).
inline constexpr uint8_t kCoverFarMatch = 0x1;     // must equal "the target lies beyond the minimum cover distance"
inline constexpr uint8_t kCoverReusePoint = 0x2;   // the current point may be used again
struct EnemyCoverParams {
    uint8_t flags;                         // 0: kCover...
    uint8_t pad1[3];
    qel::Ref32<void> moveDef;              // 4: the move to cover's movement definition
    int16_t preferredEnemyDistance;        // 8
    int16_t preferredTargetDistance;       // 10
    float enemyDistanceWeight;             // 12
    float targetDistanceWeight;            // 16
    float noShieldPenalty;                 // 20
    float scoreLimit;                      // 24
    int16_t nearTargetDistance;            // 28
    uint16_t pad30;
    float nearTargetPenalty;               // 32
    int16_t nearEnemyDistance;             // 36
    uint16_t pad38;
    float nearEnemyPenalty;                // 40
    float targetSidePenalty;               // 44: a point on the target's side of the enemy
    uint32_t reserved48;
    float maxExtraTargetDistance;          // 52
    float minTargetDistance;               // 56
    float maxTargetDistance;               // 60: not positive: none
    float minCoverDistance;                // 64
    float maxCoverDistance;                // 68: negative: none
    float maxAngleAtTarget;                // 72
    float maxAngleAtEnemy;                 // 76
    int16_t delayMax;                      // 80
    int16_t delayMin;                      // 82
    float minDistanceRatio;                // 84
};
static_assert(sizeof(EnemyCoverParams) == 88);
static_assert(offsetof(EnemyCoverParams, moveDef) == 4 && offsetof(EnemyCoverParams, scoreLimit) == 24);
static_assert(offsetof(EnemyCoverParams, nearEnemyPenalty) == 40 && offsetof(EnemyCoverParams, maxExtraTargetDistance) == 52);
static_assert(offsetof(EnemyCoverParams, maxCoverDistance) == 68 && offsetof(EnemyCoverParams, delayMax) == 80);
static_assert(offsetof(EnemyCoverParams, minDistanceRatio) == 84);

// The cover data: how much pressure sends the enemy to cover and makes it
// crouch, which cover points fit it (sector angle in degrees, heights and
// depths; a negative maximum bounds nothing), how low a low cover is, and
// how it stands up again (a chance in percent, then a hold of whole units).
struct EnemyCoverData {
    uint32_t reserved0;
    int32_t coverPressure;                 // 4
    int32_t crouchPressure;                // 8
    float minSectorAngle;                  // 12
    float maxSectorAngle;                  // 16
    float maxHeight;                       // 20
    float minDepth;                        // 24
    float maxDepth;                        // 28
    int32_t standUpChance;                 // 32
    uint32_t reserved36;
    float lowCoverHeight;                  // 40
    int32_t holdMin;                       // 44
    int32_t holdMax;                       // 48
};
static_assert(sizeof(EnemyCoverData) == 52);
static_assert(offsetof(EnemyCoverData, coverPressure) == 4 && offsetof(EnemyCoverData, crouchPressure) == 8);
static_assert(offsetof(EnemyCoverData, standUpChance) == 32 && offsetof(EnemyCoverData, lowCoverHeight) == 40);
static_assert(offsetof(EnemyCoverData, holdMax) == 48);

// A dive's animations by the direction of its landing point seen from the
// enemy's facing: entry k for k x 45 degrees turning left (0 straight ahead,
// 2 to the left, 4 behind, 6 to the right). 120 bytes of object data.
struct EnemyDiveAnimSet {
    static constexpr int32_t kDirections = 8;
    AnimRef anims[kDirections];            // 0
    uint8_t reserved32[88];
};
static_assert(sizeof(EnemyDiveAnimSet) == 120);

// The at-cover data: how near a cover point must be (the larger distance is
// the enemy's cover reach), the dive distances, the clearance before a cover
// (the at-spot box's depth, and what a dive adds to the cover's half width),
// the crouch hold and second-stamp ranges (whole units, both ends included)
// and the eight dive animation sets.
struct EnemyAtCoverData {
    float nearDistance;                    // 0
    float farDistance;                     // 4
    float shortDiveFrom;                   // 8
    float maxDiveFrom;                     // 12
    float coverClearance;                  // 16
    uint32_t reserved20[2];
    int32_t crouchHoldMin;                 // 28
    int32_t crouchHoldMax;                 // 32
    int32_t secondMin;                     // 36
    int32_t secondMax;                     // 40
    EnemyDiveAnimSet diveToNearHigh;       // 44
    EnemyDiveAnimSet diveToNearLow;        // 164
    EnemyDiveAnimSet diveFromShortStanding;   // 284
    EnemyDiveAnimSet diveFromShortCrouched;   // 404
    EnemyDiveAnimSet diveToFarHigh;        // 524
    EnemyDiveAnimSet diveToFarLow;         // 644
    EnemyDiveAnimSet diveFromLongStanding;    // 764
    EnemyDiveAnimSet diveFromLongCrouched;    // 884
};
static_assert(sizeof(EnemyAtCoverData) == 1004);
static_assert(offsetof(EnemyAtCoverData, coverClearance) == 16 && offsetof(EnemyAtCoverData, crouchHoldMin) == 28);
static_assert(offsetof(EnemyAtCoverData, secondMax) == 40 && offsetof(EnemyAtCoverData, diveToNearHigh) == 44);
static_assert(offsetof(EnemyAtCoverData, diveFromShortStanding) == 284 && offsetof(EnemyAtCoverData, diveToFarHigh) == 524);
static_assert(offsetof(EnemyAtCoverData, diveFromLongCrouched) == 884);

// +260: the cover-and-flank timing component: the flank block, the cover
// block at 80, the move-by timing (168-279, read by the move-by behaviours),
// the component flags at 280, the flank move's step distance at 284
// (negative: the definition's own), and the enemy's cover data and at-cover
// data records (null: none).
inline constexpr uint8_t kCoverFlankOnlyFromCover = 0x1;
inline constexpr uint8_t kCoverFlankNoCover = 0x2;
inline constexpr uint8_t kCoverFlankNoMoveBy = 0x8;
struct EnemyCoverFlankComponent {
    EnemyFlankParams flank;                        // 0
    EnemyCoverParams cover;                        // 80
    uint8_t reserved168[56];
    // The move-by timing: the movement definition the run to the point
    // beside the target uses (its stop distance is the reach of that point),
    // the passing attacks in front and behind, how long a plan lasts, the
    // retry delays after a failed strike and a failed run (maximum first),
    // the distance of the point beside a target that has no slot manager,
    // the distance band to the target (either order) and the run a strike
    // needs first. Whole units.
    qel::Ref32<const void> moveByMoveDef;          // 224: an EnemyMoveDef
    qel::Ref32<const EnemyAttackDef> moveByFrontAttack;   // 228
    qel::Ref32<const EnemyAttackDef> moveByBackAttack;    // 232
    int32_t moveByPlanDuration;                    // 236
    uint32_t reserved240;
    int16_t moveByStrikeRetry[2];                  // 244, 246: maximum, minimum
    int16_t moveByRunRetry[2];                     // 248, 250: maximum, minimum
    int16_t moveByOffset;                          // 252
    int16_t moveByBand[2];                         // 254, 256: either order
    int16_t moveByRunBeforeStrike;                 // 258
    int16_t moveByPathRange[2];                    // 260, 262: the move-by path check's distances, either order
    uint8_t reserved264[16];
    uint8_t flags;                                 // 280: kCoverFlank...
    uint8_t pad281[3];
    int16_t flankStepDistance;                     // 284
    uint16_t pad286;
    qel::Ref32<EnemyCoverData> coverData;          // 288
    qel::Ref32<EnemyAtCoverData> atCoverData;      // 292
};
static_assert(sizeof(EnemyCoverFlankComponent) == 296);
static_assert(offsetof(EnemyCoverFlankComponent, cover) == 80 && offsetof(EnemyCoverFlankComponent, flags) == 280);
static_assert(offsetof(EnemyCoverFlankComponent, flankStepDistance) == 284);
static_assert(offsetof(EnemyCoverFlankComponent, moveByPathRange) == 260);
static_assert(offsetof(EnemyCoverFlankComponent, moveByMoveDef) == 224 &&
              offsetof(EnemyCoverFlankComponent, moveByPlanDuration) == 236);
static_assert(offsetof(EnemyCoverFlankComponent, moveByStrikeRetry) == 244 &&
              offsetof(EnemyCoverFlankComponent, moveByOffset) == 252 &&
              offsetof(EnemyCoverFlankComponent, moveByRunBeforeStrike) == 258);
static_assert(offsetof(EnemyCoverFlankComponent, coverData) == 288 && offsetof(EnemyCoverFlankComponent, atCoverData) == 292);
// +264: the stun data: the stun meter's floor (+16) and the stun list, a
// count (+56) of 12-byte entries from +64; an entry led by the byte 1 makes
// a damage that flushes the meter apply its pending stun damage first.
struct EnemyStunEntry {
    uint8_t flushes;       // 0: 1 flushes
    uint8_t pad1[3];
    uint32_t words[2];     // 4
};
static_assert(sizeof(EnemyStunEntry) == 12);
struct EnemyStunComponent {
    uint8_t reserved0[16];
    float meterFloor;      // 16
    uint8_t reserved20[36];
    int32_t entryCount;    // 56
    uint32_t reserved60;
    const EnemyStunEntry* Entries() const { return reinterpret_cast<const EnemyStunEntry*>(this + 1); }
};
static_assert(sizeof(EnemyStunComponent) == 64);
static_assert(offsetof(EnemyStunComponent, meterFloor) == 16 && offsetof(EnemyStunComponent, entryCount) == 56);
