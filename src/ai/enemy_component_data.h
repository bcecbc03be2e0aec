// The enemy object data's animation references and the component records
// of its sets: weapons, senses, health, movement, hit reactions and the like.
// enemy_object_data.h includes it; its layout rules hold here.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"
#include "data/objects/object_definition.h"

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
