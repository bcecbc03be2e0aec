// The enemy object data's behaviour components: hit filter, flee, combat
// moves, threat reactions, vaults, patrol, pursuit, investigation, search and
// attack timing.
// enemy_object_data.h includes it; its layout rules hold here.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"
#include "ai/enemy_component_data.h"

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
