// The enemy object data's attack definitions, the attack lists and the
// close-combat timing.
// enemy_object_data.h includes it; its layout rules hold here.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"
#include "ai/enemy_move_def.h"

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
