// The player's object data: the family data record of a player object (an
// object whose definition block carries kObjectClassPlayer), written by the
// demo builder (tools/datagen) and read by the player code. This is the one
// definition; later player code adds its fields here, at the offsets given.
//
// Layout rules: little-endian, fixed width; every pointer slot is a Ref32 that
// the section's fix-ups wrote, so every record lies inside the object's
// section. The load-time check (PLAYER_CheckObjectData, run by the object
// definition check through its class-data hook) proves that, and the graph
// rules the state-control runtime relies on, before any of it is used.
//
// Where things are:
//   +0     the family header (tag 0xB00B, family id kPlayerObjectFamilyId)
//   +8     agent descriptor count (0-2) and +12 the descriptor array
//   +16    TuningData count and +20 the TuningData table
//   +1882  the button hold threshold (frames) of the button conditions
//   +2308  the fidget animation request
// The state graphs hang off the descriptors: state table -> SCState records
// -> property items, activity ids, transition indices, request-response
// indices, name; transition table -> SCTransition records (which lie in one
// run, the descriptor's transition records) -> tags and condition items.
#pragma once
#include <cstddef>
#include <cstdint>

#include "anim/anim_component.h"
#include "anim/limb_ik_data.h"
#include "core/memory/ref32.h"
#include "data/objects/object_definition.h"
#include "data/objects/player_banks.h"
#include "game/player/point_list_data.h"

// A tuning value: kinds 1 and 2 integer, 3 and 4 float, 5 bool (first byte).
struct TuningData {
    int32_t kind;
    uint32_t value;
};
static_assert(sizeof(TuningData) == 8);

// One guard of a transition. marker 1000: `comparison` is the index of a
// TuningData entry (and enumerated conditions read 193); 20: a literal number.
struct SCCondition {
    int16_t marker;
    int16_t id;          // link id of the condition
    int16_t comparison;  // SCCondComparison, or the integer operand
    uint8_t flags;       // bit 0: negate
    uint8_t pad;
};
static_assert(sizeof(SCCondition) == 8);
inline constexpr int16_t kSCConditionTuningMarker = 1000;
// The codes of a condition's comparison field (EnumSCCondComparison): a
// yes/no fact false or true, a status that went off or came on since the
// previous evaluation, the move-speed zones 1-4 and "sprint", left and
// right, the wall-hug move zones, and what a tuning-marker item reads.
enum EnumSCCondComparison : int16_t {
    kSCCondFalse = 0,
    kSCCondTrue = 1,
    kSCCondWentOff = 2,
    kSCCondCameOn = 3,
    kSCCondMoveZone1 = 21,
    kSCCondMoveZone4 = 24,
    kSCCondSprint = 25,
    kSCCondLeft = 28,
    kSCCondRight = 29,
    kSCCondWallHugZoneFirst = 51,
    kSCCondWallHugZoneLast = 53,
    kSCComparisonFromTuning = 193,
};
inline constexpr uint8_t kSCConditionNegate = 0x1;

// A list of camera records in the object data (the record types are the
// camera settings' own, camera/camera_settings.h).
struct CameraForceSetRecord;
struct CameraAngleRecord;
struct CameraAnticRecord;
template <class T>
struct PlayerCameraList {
    uint32_t count;
    qel::Ref32<const T> records;
};

// One property of a state: the value's meaning comes from its type (type 42:
// `value` is the arena offset of a TuningData; 44: the link parent's value).
struct SCProperty {
    int16_t id;
    int16_t type;
    uint32_t value;
};
static_assert(sizeof(SCProperty) == 8);
// The limb-lock entries of a property that names several (types other than
// 25 and the bool): `value` is the Ref32 of this record, each entry an index
// into the player's limb-lock controllers.
struct SCLimbLockList {
    int32_t count;
    int32_t entries[1];   // [count]
};
inline constexpr int16_t kSCPropertyTypeLimbLockEntry = 25;
// The stimulus definitions a type-38 property names, switched on in order.
struct SCStimulusList {
    int32_t count;
    qel::Ref32<const void> definitions[1];   // [count]
};
static_assert(sizeof(SCStimulusList) == 8);

struct SCTransition {
    int16_t target;           // state index; negative: the current state
    uint16_t tagCount;
    uint16_t conditionCount;
    uint16_t pad6;
    qel::Ref32<int16_t> tags;            // 8
    qel::Ref32<SCCondition> conditions;  // 12
    uint32_t pad16;
};
static_assert(sizeof(SCTransition) == 20);
static_assert(offsetof(SCTransition, conditions) == 12);

struct SCState {
    int16_t number;                      // -1 until first entered
    AnimRequestRecord animation;         // 2: id (at +4) 0xFFFF for none
    int16_t parent;                      // 6: -1 for a root state
    int16_t forceProperties;             // 8
    uint16_t propertyCount;              // 10
    uint16_t activityCount;              // 12
    uint16_t transitionCount;            // 14
    uint16_t requestCount;               // 16
    uint16_t pad18;
    qel::Ref32<SCProperty> properties;   // 20
    qel::Ref32<int16_t> activities;      // 24
    qel::Ref32<int16_t> transitions;     // 28: negative entries name no transition
    qel::Ref32<int16_t> requests;        // 32: request-response indices
    qel::Ref32<char> name;               // 36
};
static_assert(sizeof(SCState) == 40);
static_assert(offsetof(SCState, animation) + offsetof(AnimRequestRecord, id) == 4);
static_assert(offsetof(SCState, name) == 36);
inline constexpr uint16_t kSCStateNoAnimation = 0xFFFF;

// A request-response record: the transitions (index pairs, the first of each
// pair the index, -1 none) that may grant request `requestId`.
struct SCRequestResponse {
    int16_t requestId;
    uint8_t accept;
    uint8_t refuse;
    uint8_t recordTime;
    uint8_t pad5;
    uint16_t pairCount;                  // 6
    qel::Ref32<int16_t> transitions;     // 8: [2 x pairCount]
};
static_assert(sizeof(SCRequestResponse) == 12);

struct AgentDescriptor {
    int16_t initialState;                // negative: none
    uint16_t animProcId;                 // 2
    qel::Ref32<AgentDescriptor> partner; // 4: the agent this one follows, or null
    uint16_t stateCount;                 // 8: entries of the state table (the check's bound)
    uint16_t transitionCount;            // 10
    qel::Ref32<qel::Ref32<SCState>> states;            // 12
    qel::Ref32<qel::Ref32<SCTransition>> transitions;  // 16
    qel::Ref32<qel::Ref32<SCRequestResponse>> requests; // 20
    uint32_t requestCount;               // 24: entries of the request table (the check's bound)
    qel::Ref32<SCTransition> transitionRecords;  // 28: [transitionCount], the numbers sent on the wire
    uint32_t pad32[2];
};
static_assert(sizeof(AgentDescriptor) == 40);
static_assert(offsetof(AgentDescriptor, transitionRecords) == 28);

inline constexpr uint16_t kPlayerObjectFamilyId = 0;
inline constexpr int32_t kPlayerMaxAgents = 2;

// One idle variation the player may play while standing idle. Times are in
// seconds of accumulated idle time.
struct PlayerIdleEntry {
    int32_t type;                 // 0 or negative: no extra condition
    int32_t physicsPreset;        // physics-proxy preset applied when it plays
    float minimum;                // accumulated idle time it needs
    float maximum;                // > 0: accumulated idle time past which it no longer plays
    float coolDown;               // since the last idle start
    int32_t chance;               // percent
    float duration;               // <= 0: durationPercent of the current animation's length
    uint16_t durationPercent;
    uint16_t pad;
    AnimRequestRecord animation;
};
static_assert(sizeof(PlayerIdleEntry) == 36);

// ---- The player body block (set-up, the physics proxy, health, input) ----
// One move-input tuning record of the move-stick filter.
struct PlayerMoveInputTuning {
    float values[28];
};
static_assert(sizeof(PlayerMoveInputTuning) == 112);
// A hit volume: the shape (0: none), its place and angles (degrees) and its
// size, made a collision geometry of class 3 at set-up.
struct PlayerHitVolume {
    int32_t shape;
    float position[3];
    float angles[3];
    float size[4];
    int32_t bone;
    int32_t material;   // 1: the geometry takes flags 8, else 9
};
static_assert(sizeof(PlayerHitVolume) == 52);
inline constexpr int32_t kPlayerHitVolumeBox = 1;
inline constexpr int32_t kPlayerHitVolumeSphere = 2;
inline constexpr int32_t kPlayerHitVolumeCapsule = 3;
// One stimulus of the player's sense.
struct PlayerStimulusDefinition {
    int32_t kind;
    int32_t shape;          // 1: a box of `height`, else a cone
    float range;
    float horizontalAngle;  // degrees
    float height;
    float lowerAngle, upperAngle;   // degrees
    int32_t marker;
    uint8_t enabled;
    uint8_t pad33[7];
};
static_assert(sizeof(PlayerStimulusDefinition) == 40);
// The variant animations of the death-effect block: sets of {weight,
// animation} pairs, a set naming the set that follows it (-1 none).
struct PlayerVariantPair {
    float weight;
    AnimRequestRecord animation;
};
static_assert(sizeof(PlayerVariantPair) == 8);
struct PlayerVariantSet {
    int32_t setId;
    int32_t nextSet;                        // 4: -1 none
    qel::Ref32<PlayerVariantPair> pairs;    // 8
    uint32_t pairCount;                     // 12
};
static_assert(sizeof(PlayerVariantSet) == 16);
struct PlayerVariantTable {
    uint32_t setCount;
    qel::Ref32<PlayerVariantSet> sets;      // 4
};
static_assert(sizeof(PlayerVariantTable) == 8);

// The health block: the value and maximum the health component starts with.
struct PlayerHealthBlock {
    int32_t value;
    int32_t maximum;
};
static_assert(sizeof(PlayerHealthBlock) == 8);
inline constexpr uint32_t kPlayerBodyBlockOffset = 2400;
struct PlayerBodyData {
    float extents[3];                          // 2400: the instance's bounding extent
    float height;                              // 2412: the capsule's data height
    float radius;                              // 2416
    float proxyTuning[2];                      // 2420
    float stickDeadZone;                       // 2428: > 0 replaces the first pad's dead zone
    // 2432: the markup query boxes around the player, each {half width,
    // half height, height of the centre above the position}: inner, outer.
    int16_t queryBox[6];
    uint8_t pad2444[4];
    float gravity;                             // 2448
    int16_t slopeLimitDegrees;                 // 2452
    uint16_t breathMaximum;                    // 2454
    int32_t singlePlayerValues[3];             // 2456
    qel::Ref32<PlayerHealthBlock> health;      // 2468: null: no health component
    qel::Ref32<PlayerVariantTable> deathEffect;   // 2472: the death-effect block (variant sets), or null
    uint32_t moveInputTuningCount;             // 2476
    qel::Ref32<PlayerMoveInputTuning> moveInputTuning;   // 2480
    uint8_t moveInputTuningIndex;              // 2484: the record the move-input controller binds
    uint8_t pad2485[3];
    uint32_t hitVolumeCount;                   // 2488
    qel::Ref32<PlayerHitVolume> hitVolumes;    // 2492
    uint32_t stimulusCount;                    // 2496
    qel::Ref32<PlayerStimulusDefinition> stimuli;   // 2500
};
static_assert(sizeof(PlayerBodyData) == 104);
// ---- end of the player body block ----

// One step of a move sequence: the move key it carries, the state animation
// it runs under, the actions that complete it inside a window of time in the
// state, and the stick direction (a sector comparison, 26-48) they need.
struct PlayerMoveStep {
    int16_t key;                        // 0
    int16_t animationId;                // 2
    uint32_t actionCount;               // 4
    qel::Ref32<int16_t> actions;        // 8: indices into the action map
    float windowStart;                  // 12: time in state after which the actions count
    float windowEnd;                    // 16: and up to which
    int16_t directionCase;              // 20
    uint16_t pad22;
};
static_assert(sizeof(PlayerMoveStep) == 24);

struct PlayerMoveRow {
    float healFraction;                 // 0: a healing sequence raises health to this share of its maximum
    uint32_t enabled;                   // 4
    uint32_t stepCount;                 // 8
    qel::Ref32<PlayerMoveStep> steps;   // 12
    uint32_t word16;                    // 16: not read
};
static_assert(sizeof(PlayerMoveRow) == 20);

// ---- The player movement block: model height, ring, sampling and pool ----
// One row of the pool unit table: the unit size of a unit kind.
struct PlayerPoolUnitRow {
    int32_t unitSize;
    uint8_t unitKind;
    uint8_t pad5[7];
};
static_assert(sizeof(PlayerPoolUnitRow) == 12);
inline constexpr uint32_t kPlayerMovementBlockOffset = 3800;
struct PlayerMovementData {
    // 3800: the model height spring: damping ratio, frequency (cycles per
    // second), asymmetry (0 or less: off), upper and lower limit.
    float heightDamping;
    float heightFrequency;
    float heightAsymmetry;
    float heightUpperLimit;
    float heightLowerLimit;
    float ridingHeight;                        // 3820: added to the model height while riding
    float ringDepthNumerator;                  // 3824: their quotient is the position ring's depth
    float ringDepthDivisor;                    // 3828
    int16_t rootBone;                          // 3832: the bone that loses the model height
    uint8_t noRootBoneCorrection;              // 3834
    uint8_t pad3835;
    float noiseTime;                           // 3836: seconds the noise value takes to decay
    float visibilityTime;                      // 3840: seconds the visibility takes to decay
    int16_t edgeProbeLength;                   // 3844
    uint8_t pad3846[2];
    int32_t poolBaseCount;                     // 3848
    uint32_t poolUnitCount;                    // 3852
    qel::Ref32<PlayerPoolUnitRow> poolUnits;   // 3856
    float defaultTuningFloat;                  // 3860
};
static_assert(sizeof(PlayerMovementData) == 64);
// ---- end of the player movement block ----

// ---- The player's gear tables ----
// A row of the ammunition-type table: the levels' caps and clamps of one type
// and its per-level value (an int32 for types 0 and 1, a float for types 12
// and 13, not read for the others).
struct PlayerAmmoTypeRow {
    uint32_t type;        // 0-13
    int32_t capacity;     // cap of the base level
    int32_t bonusMax;     // upper clamp of the bonus level
    int32_t bonusMin;     // lower clamp of the bonus level
    uint8_t locked;       // non-zero: counts only while the relic power is active
    uint8_t pad17[3];
    union {
        int32_t paramInt;
        float paramFloat;
    };
};
static_assert(sizeof(PlayerAmmoTypeRow) == 24);
// A default-gear record: three lists of u16 item object ids, in order the
// default items, the items never restored from the progress table and the
// extra items.
struct PlayerDefaultGear {
    uint32_t counts[3];
    qel::Ref32<uint16_t> ids[3];
};
static_assert(sizeof(PlayerDefaultGear) == 24);
// The content rows: the upgrades a player keeps for what the game holds and
// what its progress shows. A row gives its ammunition upgrade once for each
// of its columns whose content pack is present (column c is content pack c,
// 0 the base game), and its level upgrade once for each of its level entries
// whose progress flags are all set. The level entries stand for the forty
// level-progress entries of the player's progress table, in order: entry e's
// flags are bits of progress entry e. Both upgrades are modifier lists
// (player_banks.h) applied to the base levels. The load-time check refuses a
// row table, a list or an entry that leaves the object, more than 15 rows, a
// column past 14, more than 40 level entries, more than 16 flags in an entry
// and a flag outside the entry's 41 words.
inline constexpr int32_t kPlayerContentRows = 15;
inline constexpr int32_t kPlayerContentColumns = 15;
inline constexpr int32_t kPlayerContentLevelEntries = 40;
inline constexpr int32_t kPlayerContentLevelFlags = 16;
// A progress flag: bit `bit` (0-31) of bit word `word` (0-39 the item and
// part words, 40 the flag word) of the level-progress entry.
struct PlayerContentFlag {
    uint8_t word;
    uint8_t bit;
};
static_assert(sizeof(PlayerContentFlag) == 2);
inline constexpr uint8_t kPlayerContentFlagWords = 41;
// A level entry (36 bytes): its first `flagCount` flags must all be set; an
// entry with none gives nothing.
struct PlayerContentLevelEntry {
    uint32_t flagCount;                                    // 0: 0-16
    PlayerContentFlag flags[kPlayerContentLevelFlags];     // 4
};
static_assert(sizeof(PlayerContentLevelEntry) == 36);
struct PlayerContentRow {
    uint16_t columns;                                      // 0: bit c: column c (0-14) counts
    uint16_t levelEntryCount;                              // 2: 0-40
    uint32_t ammoUpgradeCount;                             // 4
    qel::Ref32<PlayerAmmoModifier> ammoUpgrade;            // 8: per present column
    uint32_t levelUpgradeCount;                            // 12
    qel::Ref32<PlayerAmmoModifier> levelUpgrade;           // 16: per complete level entry
    qel::Ref32<PlayerContentLevelEntry> levelEntries;      // 20: [levelEntryCount]
};
static_assert(sizeof(PlayerContentRow) == 24);
static_assert(offsetof(PlayerContentRow, ammoUpgrade) == 8 && offsetof(PlayerContentRow, levelUpgrade) == 16 &&
              offsetof(PlayerContentRow, levelEntries) == 20);
inline constexpr uint32_t kPlayerGearTablesOffset = 4128;
struct PlayerGearTables {
    uint32_t ammoTypeCount;                    // 4128
    qel::Ref32<PlayerAmmoTypeRow> ammoTypes;   // 4132
    qel::Ref32<PlayerDefaultGear> coopGear;    // 4136: with more than one player
    qel::Ref32<PlayerDefaultGear> singleGear;  // 4140: with one player
    qel::Ref32<int32_t> baseLevels;            // 4144: 14 starting base levels by type; null: all 0
    uint32_t contentRowCount;                  // 4148: 0-15
    qel::Ref32<PlayerContentRow> contentRows;  // 4152
};
static_assert(sizeof(PlayerGearTables) == 28);
// ---- end of the player's gear tables ----

// ---- The player damage block (hit reactions, blocks and falls) ----
// A reaction slot: {state or animation id, second value}. Played on
// processor 4, `first` is the kind (1 by animation id, 2 by request id) and
// `second` the id; queued as a state, `first` is the state id. A second
// value of 0xFFFF marks the slot unused.
struct PlayerReactionSlot {
    uint16_t first;
    uint16_t second;
};
static_assert(sizeof(PlayerReactionSlot) == 4);
inline constexpr uint16_t kPlayerReactionSlotUnused = 0xFFFF;
inline constexpr int32_t kPlayerReactionEvents = 7;
// How the player answers a damage of one type (-1: any type not named by
// an earlier entry).
struct PlayerReactionEntry {
    int32_t damageType;                         // 0
    PlayerReactionSlot slots[4];                // 4
    int32_t kind;                               // 20: 1-6
    uint32_t flags;                             // 24: 0x2 fire the events too, 0x4 use the side flag
    uint8_t eventCount;                         // 28: at most kPlayerReactionEvents
    uint8_t events[kPlayerReactionEvents];      // 29: 255 none
    int32_t deathEffect;                        // 36: -1 none
};
static_assert(sizeof(PlayerReactionEntry) == 40);
inline constexpr int32_t kPlayerReactionAnyType = -1;
inline constexpr uint32_t kPlayerReactionFireEvents = 0x2;
inline constexpr uint32_t kPlayerReactionUseSide = 0x4;
// ---- The player answers block: what the query handler reads ----
// Bone indices outside the instance's bones answer 0.
inline constexpr uint32_t kPlayerAnswersBlockOffset = 2600;
inline constexpr int32_t kPlayerAnswerBoneChoices = 5;
struct PlayerAnswersData {
    int16_t matrixBone;             // 2600: the bone whose matrix query 11 copies
    int16_t headBone;               // 2602: query 14's bone (its previous-frame translation, raised 150)
    uint16_t packedValues[2];       // 2604: query 38's low and high halves
    int16_t speedMarkerBone;        // 2608: query 79's bone (its kind-38 controller on processor 0)
    uint16_t pad2610;
    float secondValue;              // 2612: query 114 (as an integer)
    int32_t movementClass;          // 2616: query 218
    // 2620: query 223's bone table; data 0..4 selects entries 4, 3, 7, 5, 6.
    int16_t boneTable[8];
    uint32_t tuningWords[2];        // 2636: queries 342 and 343 answer their addresses
    float weaponParameters[4];      // 2644: query 53's block while targeting flag 0x800 is set
    float overrideTuning[4];        // 2660: query 393's block
    // 2676: the splash sounds of message 127: the shallow one, and the deep
    // one (water at least kPlayerDeepSplashDepth deep, not rising); 0 none.
    uint16_t splashSounds[2];
    // 2680: event 461 clears the landing byte while this exceeds the
    // vertical velocity.
    int16_t landingThreshold;
    uint16_t pad2682;
};
static_assert(sizeof(PlayerAnswersData) == 84);
inline constexpr float kPlayerDeepSplashDepth = 512.0f;
// ---- end of the player answers block ----

// The fall heights t1 < t2 < t3.
struct PlayerFallThresholds {
    float heights[3];
};
static_assert(sizeof(PlayerFallThresholds) == 12);
// The fall heights of one attach kind (null: the object's own apply).
struct PlayerAttachKindEntry {
    int32_t kind;
    qel::Ref32<PlayerFallThresholds> thresholds;   // 4
};
static_assert(sizeof(PlayerAttachKindEntry) == 8);
inline constexpr uint32_t kPlayerDamageBlockOffset = 2504;
struct PlayerDamageData {
    uint32_t reactionCount;                          // 2504
    qel::Ref32<PlayerReactionEntry> reactions;       // 2508
    uint32_t attachKindCount;                        // 2512
    qel::Ref32<PlayerAttachKindEntry> attachKinds;   // 2516
    int16_t blockEffectId;                           // 2520: the effect a blocked hit shows
    uint8_t blockEvent;                              // 2522: the anim event a blocked hit fires
    uint8_t pad2523;
    int16_t minimumHealthPercent;                    // 2524: the floor of the restored health
    uint16_t pad2526;
};
static_assert(sizeof(PlayerDamageData) == 24);
inline constexpr uint32_t kPlayerFallThresholdsOffset = 2748;
// ---- end of the player damage block ----

// One rule of the edge probe (132 bytes in the object data; a threshold of 0
// or below is off). The state control reads its kind and its response
// values by situation: five groups of four 16-bit values from 56 (markup
// near, not engaged; no markup, not engaged; markup near, engaged; no markup,
// engaged; holding an attached grapple), then three further groups from 96
// (not engaged, engaged, attached grapple).
struct EdgeRule {
    uint8_t enabled;
    uint8_t pad1[3];
    float minimumDrop;                          // 4
    float minimumGroundSlope;                   // 8
    float minimumHeight;                        // 12
    float maximumHeight;                        // 16
    float maximumFacingAngle;                   // 20
    float minimumWallSlope;                     // 24
    float minimumFarDrop;                       // 28
    float maximumWallDistance;                  // 32
    float maximumContactDistance;               // 36
    uint8_t pad40[6];
    uint8_t side;                               // 46
    uint8_t pad47;
    uint16_t surfaceFlags;                      // 48
    int16_t kind;                               // 50
    int16_t priority;                           // 52
    uint8_t pad54[2];
    int16_t responses[32];                      // 56: the situations' groups of four, then the further ones
    float keepDistanceNear;                     // 120: response kinds 3 and 4
    float keepDistance;                         // 124
    uint8_t pad128[4];
};
static_assert(sizeof(EdgeRule) == 132);
static_assert(offsetof(EdgeRule, kind) == 50);
static_assert(offsetof(EdgeRule, responses) == 56);
static_assert(offsetof(EdgeRule, keepDistanceNear) == 120);

// The edge and wall probe's tuning (angles in degrees). The rule list and
// the probe count are checked at load: rules inside the object, a count of 0
// or more, at most kEdgeProbeMaxProbes probes.
inline constexpr uint32_t kPlayerEdgeProbeBlockOffset = 1640;
inline constexpr int32_t kEdgeProbeMaxProbes = 64;
struct PlayerEdgeProbeData {
    float secondApproachAngle;                  // 1640: its sine is the weaker approach threshold
    float firstApproachAngle;                   // 1644: its sine is the strong approach threshold
    float pushSpeed;                            // 1648: push per unit of frame time beyond the undone movement
    uint8_t pad1652[12];
    float probeRadius;                          // 1664: how far from the feet each probe point lies
    float keepDistance;                         // 1668: kept from walls and drop edges without a rule's
    float edgeRayReach;                         // 1672: how far towards the feet the edge ray runs
    float stepHeight;                           // 1676: the band around the feet that counts as floor
    int16_t probeCount;                         // 1680: fan directions
    uint8_t pad1682[10];
    float wallScanTop;                          // 1692: above the second bone's height
    float wallScanBottom;                       // 1696: above the feet
    float farDropInset;                         // 1700: behind a wall top, for the far-drop ray
    float overreach;                            // 1704: past a wall face, for the ground probe
    float markupReferenceOffset;                // 1708: the gathering's reference point behind the feet
    int16_t wallSampleCount;                    // 1712: heights of the wall scan
    uint8_t pad1714[6];
    uint16_t probeFlags;                        // 1720: kEdgeProbeStickProbe
    uint8_t pad1722[2];
    int32_t ruleCount;                          // 1724
    qel::Ref32<EdgeRule> rules;                 // 1728
};
static_assert(sizeof(PlayerEdgeProbeData) == 92);
static_assert(offsetof(PlayerEdgeProbeData, probeRadius) == 1664 - 1640 &&
              offsetof(PlayerEdgeProbeData, probeCount) == 1680 - 1640 &&
              offsetof(PlayerEdgeProbeData, wallScanTop) == 1692 - 1640 &&
              offsetof(PlayerEdgeProbeData, markupReferenceOffset) == 1708 - 1640 &&
              offsetof(PlayerEdgeProbeData, wallSampleCount) == 1712 - 1640 &&
              offsetof(PlayerEdgeProbeData, probeFlags) == 1720 - 1640 &&
              offsetof(PlayerEdgeProbeData, ruleCount) == 1724 - 1640 &&
              offsetof(PlayerEdgeProbeData, rules) == 1728 - 1640);
// Probe flag: one more probe along the move-stick heading.
inline constexpr uint16_t kEdgeProbeStickProbe = 0x4000;

// The height band and reach within which gathered markup counts.
inline constexpr uint32_t kPlayerMarkupGatherOffset = 3364;
struct PlayerMarkupGatherData {
    int16_t minHeight;                          // 3364: least height difference from the reference
    int16_t maxHeight;                          // 3366: exclusive
    int16_t maxDistance;                        // 3368: exclusive, horizontal from the reference point
};
static_assert(sizeof(PlayerMarkupGatherData) == 6);

// The sway a player on a balance beam is given: two values drawn between
// their bounds, an angle drawn between two angles (degrees) and a value.
struct PlayerBalanceTuning {
    int16_t swayBounds[2][2];                   // [value][low, high]
    float angleBounds[2];                       // degrees
    float value;
};
static_assert(sizeof(PlayerBalanceTuning) == 20);

// One balance block of a beam walk (angles in degrees, times in frame
// units): the lean's limit, the bounds the drift rate and its two timers are
// drawn between, the safe and the largest stick deviation, the stick-reversal
// smoothing, the wiggle penalty, the lean parameter's blend rates at the safe
// and the largest deviation, and the times of the pause, the counter-steer
// limit, the danger, the recovery and the hold at the lean limit.
inline constexpr uint8_t kBeamTuningCentreDrift = 0x1;   // a recovery redirects the drift toward the centre
inline constexpr uint8_t kBeamTuningKeepSide = 0x2;      // the last danger side holds inside the largest deviation
struct BeamBalanceTuning {
    float maxLean;                              // 0
    float rateBounds[2];                        // 4
    int16_t driftTimeBounds[2];                 // 12
    int16_t rateTimeBounds[2];                  // 16
    float safeDeviation;                        // 20
    float maxDeviation;                         // 24
    float reversalWeight;                       // 28
    float wiggleInterval;                       // 32
    float penaltyScale;                         // 36
    float blendRates[2];                        // 40: at the safe, at the largest deviation
    int16_t pauseTime;                          // 48
    int16_t correctionLimit;                    // 50
    int16_t dangerTime;                         // 52
    int16_t recoveryTime;                       // 54
    int16_t holdTime;                           // 56
    uint8_t flags;                              // 58: kBeamTuning...
    uint8_t reserved59;
};
static_assert(sizeof(BeamBalanceTuning) == 60);
static_assert(offsetof(BeamBalanceTuning, safeDeviation) == 20 && offsetof(BeamBalanceTuning, blendRates) == 40 &&
              offsetof(BeamBalanceTuning, pauseTime) == 48 && offsetof(BeamBalanceTuning, flags) == 58);
// The object data's beam flag byte.
inline constexpr uint8_t kBeamFlagRelativeStick = 0x2;   // the stick is read relative to the beam
inline constexpr uint8_t kBeamFlagLeanYaw = 0x4;         // the stored yaw follows the lean
inline constexpr uint8_t kBeamFlagFallAtLimit = 0x8;     // a fall needs the lean parameter at its limit
inline constexpr uint8_t kBeamFlagTurnToBeam = 0x10;     // a released stick turns back to the beam

// ---- The limb block: the lock definitions and the bone table ----
// One lock definition (76 bytes): the engine's limb-lock definition, whose
// lock kind is the definition's kind word (6 and 7 mark the hand slots) and
// whose lock and release ids are its two limb codes (48/49 the feet, 64/65
// the hands), then the target mode that picks its target rule (1, 5-11).
struct PlayerLimbLockDefinition {
    LimbLockDefinition lock;                    // 0
    int32_t targetMode;                         // 72
};
static_assert(sizeof(PlayerLimbLockDefinition) == 76);
static_assert(offsetof(PlayerLimbLockDefinition, targetMode) == 72);
// The bone table: the first nine bones carry the player's bone controllers
// (entries 0-8), the next six its further callback controllers (9-14).
inline constexpr int32_t kPlayerLimbControllerBones = 9;
inline constexpr int32_t kPlayerLimbCallbackBones = 6;
inline constexpr int32_t kPlayerLimbBoneTable = 16;
inline constexpr uint32_t kPlayerLimbBlockOffset = 4160;
struct PlayerLimbBlock {
    uint16_t lockDefinitionCount;                          // 4160
    uint8_t pad4162[2];
    qel::Ref32<PlayerLimbLockDefinition> lockDefinitions;  // 4164
    uint8_t bones[kPlayerLimbBoneTable];                   // 4168
    // 4184: the grapple object's markers the hands lock to on a rope (the
    // fifth and sixth rope bytes).
    uint8_t ropeHandMarkers[2];
    uint8_t pad4186[6];
};
static_assert(sizeof(PlayerLimbBlock) == 32);
// ---- end of the limb block ----

// ---- The jump descriptors (the jump search's records) ----
// Flag bits of JumpDescriptor::flags.
inline constexpr uint32_t kJumpKeepAttachedItem = 0x2;
inline constexpr uint32_t kJumpExcludeWholeAttachedItem = 0x4;
inline constexpr uint32_t kJumpClassifyLandings = 0x8;
inline constexpr uint32_t kJumpApexMode = 0x10;
inline constexpr uint32_t kJumpAlwaysExcludeRemembered = 0x40;
inline constexpr uint32_t kJumpStraightLine = 0x80;
inline constexpr uint32_t kJumpExcludeRememberedWhileFree = 0x1000;
inline constexpr uint32_t kJumpClampNegativeTimes = 0x2000;
inline constexpr uint32_t kJumpSteepVariant = 0x200;
inline constexpr uint32_t kJumpUseRecordSupport = 0x800;   // nothing carries the player: the record's owner does
// The launch mode whose jump carries the player's own velocity along.
inline constexpr int32_t kJumpLaunchCarriesVelocity = 6;
// A destination list: the markup types a jump may land on (listed ones
// only, or with bit 0x2 of `flags` every type but those listed), and the
// entries a candidate is matched against, each match setting the list's bit
// numbers in the candidate's destination bits. A descriptor names one as its
// pre-filter (which, with bit 0x4, keeps only the gathered candidates that
// match) and one as its tagging list.
struct JumpDestinationEntry;
struct JumpDestinationList {
    qel::Ref32<uint32_t> bits;                  // 0: bit numbers set on a match
    uint32_t bitCount;                          // 4
    uint32_t flags;                             // 8: kJumpTypeFilterExclude, kJumpDestinationPrefilter
    uint32_t count;                             // 12: markup types
    qel::Ref32<int8_t> types;                   // 16: [count]
    uint32_t entryCount;                        // 20
    qel::Ref32<qel::Ref32<JumpDestinationEntry>> entries;   // 24: [entryCount]
};
static_assert(sizeof(JumpDestinationList) == 28);
static_assert(offsetof(JumpDestinationList, flags) == 8 && offsetof(JumpDestinationList, count) == 12 &&
              offsetof(JumpDestinationList, types) == 16 && offsetof(JumpDestinationList, entries) == 24);
// The type filter is the destination list's leading fields: one layout.
using JumpTypeFilter = JumpDestinationList;
inline constexpr uint32_t kJumpTypeFilterExclude = 0x2;
inline constexpr uint32_t kJumpDestinationPrefilter = 0x4;
// A test a landing candidate must pass: its test type compares the
// reference points of kinds a and b (or reads the candidate) against x.
struct JumpRule {
    int32_t type;                               // 0: an unknown type fails
    int32_t pointA;                             // 4: reference kinds
    int32_t pointB;                             // 8
    float x;                                    // 12
    uint8_t flags;                              // 16: kJumpRule...
    uint8_t pad17[3];
    uint32_t tagCount;                          // 20
    qel::Ref32<uint32_t> tags;                  // 24: bit numbers set on a pass
};
static_assert(sizeof(JumpRule) == 28);
inline constexpr uint8_t kJumpRuleUseX = 0x1;
inline constexpr uint8_t kJumpRuleNegate = 0x2;
inline constexpr uint8_t kJumpRuleActive = 0x4;
// Rules a candidate must pass together, with the tags a pass sets and the
// point tested for a candidate without one of its own.
struct JumpRuleSet {
    uint8_t flags;                              // 0: kJumpRuleSetActive
    uint8_t pad1[3];
    uint32_t ruleCount;                         // 4
    qel::Ref32<JumpRule> rules;                 // 8
    uint32_t tagCount;                          // 12
    qel::Ref32<uint32_t> tags;                  // 16
    float defaultPoint[3];                      // 20
    // The markup types its type filters read (flag bits 0x10 and 0x1 for
    // the candidate's item, 0x4 and 0x8 for the target's).
    uint32_t typeCount;                         // 32
    qel::Ref32<int8_t> types;                   // 36
};
static_assert(sizeof(JumpRuleSet) == 40 && offsetof(JumpRuleSet, types) == 36);
inline constexpr uint8_t kJumpRuleSetActive = 0x2;
// One destination of a destination list: the markup type it takes (-1: any),
// the agent-0 state the player must be in (-1: any) and its validators (null:
// none to pass).
struct JumpDestinationEntry {
    int32_t markupType;                         // 0
    int32_t state;                              // 4
    qel::Ref32<JumpRuleSet> validators;         // 8
};
static_assert(sizeof(JumpDestinationEntry) == 12);
// One term of a jump's cost: its kind (0-6), the value it measures against
// and its weight.
struct JumpScoreTerm {
    int32_t kind;
    float value;
    float weight;
};
static_assert(sizeof(JumpScoreTerm) == 12);
inline constexpr int32_t kJumpScoreTermLast = 6;
// Where one attach point of the body sits against the jump's reference point.
struct JumpAttachOffset {
    int32_t id;
    float vertical;
    float horizontal;
};
static_assert(sizeof(JumpAttachOffset) == 12);
// One jump of the player: how it launches, where it starts and what it may
// land on. Read in place; the air-control values [76, 136) belong to the fall
// in the air, which shares 88-96 and 124-128 with the ballistic adjustment.
struct JumpDescriptor {
    uint8_t options;                            // 0: bit 0 the launch vector below, else the instance's velocity
    uint8_t pad1[3];
    int32_t launchMode;                         // 4
    float launch[3];                            // 8: x right, y backward, z up
    // With kJumpSteepVariant: a landing higher than the slope factor times
    // its horizontal distance launches with the steep variant (a descriptor
    // id; none found: this descriptor).
    float slopeFactor;                          // 20
    int32_t steepVariant;                       // 24
    // How far below the fall start a hang from the air still finds room for
    // the body (0 or less: the object data's clearance).
    float hangClearance;                        // 28
    float value32;                              // 32: copied to the query
    float angle36;                              // 36: degrees
    int16_t value40;                            // 40
    uint16_t pad42;
    uint32_t flags;                             // 44: kJump...
    // The launch start's two floats: the anchor rises by their product over
    // the launch vector, and the refreshed arc is searched over the second.
    float launchRise;                           // 48
    float launchTime;                           // 52
    uint8_t pad56[4];
    float verticalOffset;                       // 60
    float backOffset;                           // 64: along the instance's row 1
    float sideOffset;                           // 68: along its row 0
    int32_t airMode;                            // 72: 1 adds the ballistic adjustment
    float air76[3];                             // 76
    float ballisticB[3];                        // 88, 92, 96
    float air100[6];                            // 100
    float ballisticC[2];                        // 124, 128
    float air132;                               // 132
    uint32_t choiceOptions[2];                  // 136: the second word at 140
    uint32_t attachOffsetCount;                 // 144
    qel::Ref32<JumpAttachOffset> attachOffsets; // 148
    int16_t angle152;                           // 152: degrees
    uint16_t pad154;
    qel::Ref32<JumpDestinationList> typeFilter; // 156: the pre-filter; null: every type
    qel::Ref32<JumpRuleSet> validators;         // 160: null: every candidate passes
    qel::Ref32<JumpDestinationList> destinations;   // 164: the tagging list, or null
    uint32_t launchYaw168;                      // 168: the launch yaw's parameters (168, 180-188)
    int32_t maxTime;                            // 172: 0 or less: the object data's default
    uint32_t pad176;
    uint32_t launchYaw180[3];                   // 180
    // The cost of a landing: the sum of the terms' weighted measures (none:
    // time over the time scale plus the facing angle over pi), the time
    // scale (0 or less: the time in the air), the rule set the chosen
    // landing must pass last (null: none).
    uint32_t termCount;                         // 192
    qel::Ref32<JumpScoreTerm> terms;            // 196
    qel::Ref32<JumpRuleSet> finalRules;         // 200
    int16_t timeScale;                          // 204
    uint8_t pad206[2];
    float heightCap;                            // 208: 0 or less: the object data's
    float attachTimeLimit;                      // 212: the longest the attach to its target may take (0 or less: half a frame)
    int8_t startBone;                           // 216: for start mode 0
    uint8_t pad217;
    uint8_t byte218;                            // 218: copied to the query
    uint8_t pad219;
    int32_t startMode;                          // 220: 0-7
    float leadTime;                             // 224: used when positive
    // The flight toward a moving target: how far the jump may reach for it
    // (0 or less: the object data's), the reach values the in-air blends
    // measure the target against (negative: none), the rate of those blends.
    float reach;                                // 228
    float blendReach[4];                        // 232: up, down, across, spare
    float blendRate;                            // 248
};
static_assert(sizeof(JumpDescriptor) == 252);
static_assert(offsetof(JumpDescriptor, reach) == 228 && offsetof(JumpDescriptor, blendRate) == 248);
static_assert(offsetof(JumpDescriptor, flags) == 44 && offsetof(JumpDescriptor, slopeFactor) == 20 &&
              offsetof(JumpDescriptor, steepVariant) == 24);
static_assert(offsetof(JumpDescriptor, launchRise) == 48 && offsetof(JumpDescriptor, launchTime) == 52);
static_assert(offsetof(JumpDescriptor, airMode) == 72);
static_assert(offsetof(JumpDescriptor, ballisticB) == 88);
static_assert(offsetof(JumpDescriptor, ballisticC) == 124);
static_assert(offsetof(JumpDescriptor, attachOffsets) == 148);
static_assert(offsetof(JumpDescriptor, typeFilter) == 156);
static_assert(offsetof(JumpDescriptor, maxTime) == 172);
static_assert(offsetof(JumpDescriptor, startBone) == 216);
static_assert(offsetof(JumpDescriptor, startMode) == 220);
static_assert(offsetof(JumpDescriptor, leadTime) == 224);
static_assert(offsetof(JumpDescriptor, destinations) == 164 && offsetof(JumpDescriptor, termCount) == 192 &&
              offsetof(JumpDescriptor, finalRules) == 200 && offsetof(JumpDescriptor, timeScale) == 204 &&
              offsetof(JumpDescriptor, heightCap) == 208);
struct JumpDescriptorEntry {
    int32_t id;
    qel::Ref32<JumpDescriptor> descriptor;
};
static_assert(sizeof(JumpDescriptorEntry) == 8);
// Pushing, pulling and rolling an engaged object. The ball roll shares the
// push-pull values: its straight and reverse cones are the push and pull
// cones, its force factor and cap the drive force's, its blend and play-speed
// range the push-pull animation's.
inline constexpr uint32_t kPlayerPushPullOffset = 3408;
struct PlayerPushPullTuning {
    float rateFullSpeed;        // 3408: contact speed at which the animation plays fastest
    float rateAtRest;           // 3412: playback rate at speed 0
    float rateAtFull;           // 3416: playback rate at full speed
    float speed;                // 3420: drive speed (also the speed that maps to blend 1.0)
    float momentumBudget;       // 3424: positive: speed at most this x strength / object mass
    float forcePerMass;         // 3428: drive force per unit of object mass
    float forceCeiling;         // 3432: not positive: no ceiling
    float pushCone;             // 3436: degrees, full width
    float pullCone;             // 3440: degrees, full width
    float proxyRadius;          // 3444
    float proxyMassFraction;    // 3448: of the object body's mass
    uint8_t jointIterations;    // 3452: solver iterations of the proxy's joint
    uint8_t pad3453[3];
    float detachHorizontalSpeed;   // 3456: contact speeds above these keep the grip
    float detachVerticalSpeed;     // 3460
    float detachTiltBack;          // 3464: degrees
    float detachTiltForward;       // 3468
    float detachTiltSide;          // 3472
    float detachAnchorDistance;    // 3476: a joint anchor further off keeps the grip
};
static_assert(sizeof(PlayerPushPullTuning) == 72);
static_assert(offsetof(PlayerPushPullTuning, jointIterations) == 3452 - kPlayerPushPullOffset);
static_assert(offsetof(PlayerPushPullTuning, detachAnchorDistance) == 3476 - kPlayerPushPullOffset);

inline constexpr uint32_t kPlayerJumpBlockOffset = 3560;
struct PlayerJumpData {
    uint32_t descriptorCount;                   // 3560
    qel::Ref32<JumpDescriptorEntry> descriptors;   // 3564
    int32_t defaultMaxTime;                     // 3568: a descriptor's time in the air without its own
    // 3572: how much of the support's motion a shaped launch keeps: along
    // the launch facing and across it, along the launch vector and across
    // it, and upward (a pair multiplying to 1 or more keeps it whole).
    float supportForward, supportSide;
    float supportAlongLaunch, supportAcrossLaunch;
    float supportVertical;
};
static_assert(sizeof(PlayerJumpData) == 32);
// ---- end of the jump descriptors ----

// The score tuning block of the player's object data: the death penalty, the
// relic power's duration and how the popups look and how long they last.
struct ScoreTuning {
    uint32_t deathPenalty;          // 0
    uint32_t word4;                 // 4
    uint32_t word8;                 // 8
    float relicPowerSeconds;        // 12
    uint32_t popupColour;           // 16: bytes B, G, R, A from the lowest
    float popupStep;                // 20: seconds a popup lasts per multiplier step
    float popupOffsets[2];          // 24
};
static_assert(sizeof(ScoreTuning) == 32);

// The points a score notice (message 521) awards for a scored object, by the
// object's family: rows {family, points}; a family without a row, or a
// player without the table, awards 0.
struct PlayerScoreAwardRow {
    int32_t family;
    uint32_t points;
};
struct PlayerScoreAwards {
    qel::Ref32<PlayerScoreAwardRow> rows;
    uint32_t count;
};
static_assert(sizeof(PlayerScoreAwardRow) == 8 && sizeof(PlayerScoreAwards) == 8);

// A physics-proxy preset: the proxy's target orientation (three angles in
// degrees), offset, shape size, a setting, the bone it follows with its flag
// and whether it is pinned. The object data's own preset and the presets
// state property 301 names.
struct PhysicsProxyPreset {
    float angles[3];                            // 0: degrees, x y z
    float targetOffset[4];                      // 12
    float shapeSize[2];                         // 28: radius, length
    int32_t setting;                            // 36
    int16_t bone;                               // 40
    uint8_t boneFlag;                           // 42
    uint8_t pinned;                             // 43
};
static_assert(sizeof(PhysicsProxyPreset) == 44);
inline constexpr int16_t kSCPropertyProxyPreset = 301;
inline constexpr int16_t kSCPropertyProxyPresetPushed = 321;
// Properties whose value names a record of the object data: a facing tuning
// (226) and, for type 38, a stimulus list (323).
inline constexpr int16_t kSCPropertyFacingTuning = 226;
inline constexpr int16_t kSCPropertyStimuli = 323;
inline constexpr int16_t kSCPropertyTypeStimulusList = 38;

// The slow-motion ability's screen effect: the effect object the player's
// set-up loads it for (0: none).
struct PlayerSlowMotionTuning {
    int32_t effectObjectId;                     // 0
};
static_assert(sizeof(PlayerSlowMotionTuning) == 4);

// ---- The swim and breath block: the surfacing sounds, the swim depths, the
// sink and the breath's refill and drowning (the breath maximum is the body
// block's). Depths are heights relative to the surface (negative below it).
inline constexpr uint32_t kPlayerSwimBlockOffset = 144;
struct PlayerSwimData {
    int32_t drownedSurfaceSound;                // 144: played on surfacing after drowning
    int32_t heldSurfaceSound;                   // 148: played on surfacing after holding the breath
    uint8_t pad152[12];
    int16_t swimDepthWaves;                     // 164: the swim depth while the water's waves are on
    int16_t swimDepthCalm;                      // 166: and while they are off
    uint8_t pad168[60];
    float sinkSpeed;                            // 228: the sink's speed without property 305
    float sinkStepFactor;                       // 232: signed, used as stored: the largest downward surface step
    uint8_t pad236[10];
    int16_t breathRefillTime;                   // 246: frames a full refill takes (0: at once)
    int16_t drownDamagePercent;                 // 248: of the maximum health, each drowning step
    int16_t drownDamageInterval;                // 250: frames of deficit between drowning steps
};
static_assert(sizeof(PlayerSwimData) == 108);
static_assert(offsetof(PlayerSwimData, swimDepthWaves) == 164 - 144 &&
              offsetof(PlayerSwimData, sinkSpeed) == 228 - 144 &&
              offsetof(PlayerSwimData, breathRefillTime) == 246 - 144 &&
              offsetof(PlayerSwimData, drownDamageInterval) == 250 - 144);
// ---- end of the swim and breath block ----

// The slow-motion meter's tuning (floats; rates per second of real play): the
// meter's maximum is the word the meter's HUD code reads at +1340.
inline constexpr uint32_t kPlayerMeterTuningOffset = 1304;
struct PlayerMeterTuning {
    float drainRate;                            // 1304
    float baseFillRate;                         // 1308
    float hangFillRate;                         // 1312: while the player hangs from markup
    float bonusFillRate;                        // 1316: while the bonus-fill timer runs
    float bonusTime;                            // 1320: what the bonus-fill timer starts from
    float highLevel;                            // 1324
    float readyLevel;                           // 1328
    float lowLevel;                             // 1332
    float percentMark;                          // 1336: in percent of the maximum
    float maximum;                              // 1340
};
static_assert(sizeof(PlayerMeterTuning) == 40);

// What the grapple conditions measure against (floats in game units unless
// said): the rappel speed bands' three limits and the highest rope speed the
// ledge probe's raise is scaled by, the lowest lift of the overhang probe
// (negative: downward), the rope length a tug needs, the barrier and flail
// probes' reach, the step-on test's angle (degrees) and face cosine, the
// height a supported rope must clear above the player and the segment whose
// distance from the player gives the support probe's reach.
inline constexpr uint32_t kPlayerGrappleTuningOffset = 3124;
struct PlayerGrappleTuning {
    float rappelSpeedBands[3];                  // 3124
    float maximumRopeSpeed;                     // 3136
    float overhangLiftMinimum;                  // 3140
    float tugMinimumLength;                     // 3144
    float barrierDistance;                      // 3148
    float flailSideDistance;                    // 3152
    float flailDepth;                           // 3156
    float stepOnAngle;                          // 3160
    float stepOnFaceCosine;                     // 3164
    float hangHeight;                           // 3168
    int32_t supportSegment;                     // 3172: a bone matrix index
};
static_assert(sizeof(PlayerGrappleTuning) == 52);
// How the body regions (wet, dirty) build up and fade (floats, per frame
// unit); the tint follows the ambient colour at the second build-up rate.
struct PlayerRegionShadingTuning {
    float firstBuildUp;                         // 2940
    float secondFade;                           // 2944
    float firstFade;                            // 2948
    float secondBuildUp;                        // 2952: also the tint's speed
    float alternateRate;                        // 2956
    float firstMaximum;                         // 2960
    float secondMaximum;                        // 2964
    float boneFade;                             // 2968: a bone above its region falls at this rate
};
static_assert(sizeof(PlayerRegionShadingTuning) == 32);

// What the rope activities work with: the tug's force at its start and end
// and its length in frames, the timed reel's frames and speed, the share of
// gravity the hang leaves (of 3.0), the damping of the damp state, the speed
// caps (wall rappel, swing entry, swing), the seconds the reel waits once
// the swing passes its delay angle, the outward damping past the outer
// angle, the swing stick's dead zone, the rappel speeds in and out, the
// angles in whole degrees (reel delay, outer, forward/back cone, rappel
// cone) and the mass of the body that hangs for the player.
inline constexpr uint32_t kPlayerRopeTuningOffset = 3176;
struct PlayerRopeTuning {
    float tugForceStart;                        // 3176
    float tugForceEnd;                          // 3180
    uint16_t tugFrames;                         // 3184
    uint16_t reelFrames;                        // 3186
    float hangGravityFactor;                    // 3188
    float reelSpeed;                            // 3192
    float dampingFactor;                        // 3196
    float wallRappelSpeedCap;                   // 3200
    float swingEntrySpeedCap;                   // 3204
    float swingSpeedCap;                        // 3208
    float reelDelaySeconds;                     // 3212
    float outwardDamping;                       // 3216
    float stickDeadZone;                        // 3220
    float rappelSpeedIn;                        // 3224
    float rappelSpeedOut;                       // 3228
    uint8_t reelDelayAngle;                     // 3232
    uint8_t outerAngle;                         // 3233
    uint8_t swingConeAngle;                     // 3234
    uint8_t rappelConeAngle;                    // 3235
    float userBodyMass;                         // 3236
};
static_assert(sizeof(PlayerRopeTuning) == 64);

// The rope swing's own tuning, a record the player's object data points at
// (null: every value 0). The wall-run, rope-walk and lateral blends' rate
// limit per frame, speed ranges {bottom, top} and play speeds {slow, fast}
// for agent 0's wall run, agent 1's wall run and agent 0's rope walk, the
// lateral blend's full-scale speed and the upper body's vertical aim limit
// (degrees); then the swing's values: the reel's tension at its start and
// end, the swing's play-speed range, the stick's dead zone, the climb cone
// (degrees) and the climb rates up and down, the brake's force and the
// frames without input before it, the stick's speed range {bottom, middle,
// top: also the speed cap}, the swing limit, the push back past it, the
// pump window and the latch release angle (degrees), the frames a pending
// reversal waits, the three bands' pump forces {low, high} and the default
// climb angle limit (degrees).
struct PlayerSwingTuning {
    float blendRateLimit;                       // 0
    float wallRunRange[2];                      // 4
    float wallRunSpeeds[2];                     // 12
    float upperWallRunRange[2];                 // 20
    float upperWallRunSpeeds[2];                // 28
    float ropeWalkRange[2];                     // 36
    float ropeWalkSpeeds[2];                    // 44
    float lateralFullScale;                     // 52
    float aimVerticalLimit;                     // 56
    float reelTension[2];                       // 60
    float swingPlayRates[2];                    // 68
    float stickDeadZone;                        // 76
    float climbCone;                            // 80
    float climbRates[2];                        // 84
    float brakeForce;                           // 92
    int32_t brakeFrames;                        // 96
    float stickSpeeds[3];                       // 100
    float swingLimit;                           // 112
    float limitPushBack;                        // 116
    float pumpWindow;                           // 120
    float latchReleaseAngle;                    // 124
    int32_t reversalFrames;                     // 128
    float pumpForces[6];                        // 132
    float climbAngleLimit;                      // 156
};
static_assert(sizeof(PlayerSwingTuning) == 160 && offsetof(PlayerSwingTuning, pumpForces) == 132);

// A markup entry of the player instance that a downed player switches on.
struct PlayerBoostEntry {
    int16_t markupIndex;
    uint8_t enable;
    uint8_t pad;
};
static_assert(sizeof(PlayerBoostEntry) == 4);

// A group of aim keys the aim cone refuses while flag bit 0 is clear.
struct PlayerAimExclusionGroup {
    int32_t keys[10];                           // 0
    uint32_t keyCount;                          // 40: at most 10 are read
    uint8_t flags;                              // 44: bit 0 set: the group is switched off
    uint8_t pad45[72 - 45];
};
static_assert(sizeof(PlayerAimExclusionGroup) == 72 && offsetof(PlayerAimExclusionGroup, flags) == 44);

// The aim cone, the charged actions, the reticle and the weapon aim: the
// cone's half angle (degrees) and its exclusion groups; the two charge frame
// counts (the release's, then the slot durations'); the animation event the
// weapon-target event triggers (the weapon-event record's first byte); the
// reticle's two margins along the screen edges (x, then y); and the upper
// body's aim: the target-switch durations (current target, focus target,
// frame units), the left and right yaw limits and the pitch limit (degrees)
// and the yaw and pitch factors of an item without weapon data.
struct PlayerAimTuning {
    float coneHalfAngle;                        // +0
    uint32_t exclusionCount;                    // +4
    qel::Ref32<PlayerAimExclusionGroup> exclusions;   // +8
    uint8_t chargeFrames[2];                    // +12
    uint8_t weaponTargetEvent;                  // +14
    uint8_t pad15;
    int16_t reticleMargins[2];                  // +16
    float switchDurations[2];                   // +20
    float yawLimits[2];                         // +28: left, right
    float pitchLimit;                           // +36
    float yawFactor;                            // +40
    float pitchFactor;                          // +44
    uint8_t reserved48[56 - 48];
};
static_assert(sizeof(PlayerAimTuning) == 56 && offsetof(PlayerAimTuning, reticleMargins) == 16 &&
              offsetof(PlayerAimTuning, pitchFactor) == 44);

// One ring of the player's melee combat slots: its distance from the
// player, the room a slot there must leave and its flags.
struct PlayerSlotRingTuning {
    int32_t ring;                               // +0
    float distance;                             // +4
    float margin;                               // +8
    uint32_t flags;                             // +12
};
static_assert(sizeof(PlayerSlotRingTuning) == 16 && offsetof(PlayerSlotRingTuning, margin) == 8);

// The melee combat slots' tuning: how long (time units) a newly queued
// attacker waits after the last, and the rows of the rings that do not keep
// the default distances. Null in the object data: no cooldown, no rows.
struct PlayerCombatSlotTuning {
    float cooldown;                             // +0
    uint32_t ringCount;                         // +4
    qel::Ref32<PlayerSlotRingTuning> rings;     // +8
    uint32_t reserved12;
};
static_assert(sizeof(PlayerCombatSlotTuning) == 16 && offsetof(PlayerCombatSlotTuning, rings) == 8);

// One pair of the player data's markup tuning table: a markup kind and the
// tuning entry of that kind.
struct PlayerMarkupTuning;
inline constexpr int32_t kPlayerMarkupKindSlots = 11;        // offsets 1556..1596
inline constexpr int32_t kPlayerMarkupKindMovedSlots = 3;    // offsets 1600, 1604, 1612
struct PlayerMarkupTuningPair {
    int32_t kind;
    qel::Ref32<PlayerMarkupTuning> entry;
};
static_assert(sizeof(PlayerMarkupTuningPair) == 8);

// The markup clearance check's distances: how far behind the target it
// looks (depth), the heights the body needs to stand and to crouch there,
// the height of its ray between depth and reach and the vertical ray's
// rise above an item's top; and the free-space probe at the point behind
// the target: the probe's length and start height, and the band (-below,
// above), both ends open, its answer must fall in. A player without this
// record measures with zeros and skips the free-space probe.
struct PlayerClearanceTuning {
    float depth;            // 0
    float standHeight;      // 4
    float crouchHeight;     // 8
    float probeHeight;      // 12
    float ledgeHeight;      // 16
    float freeProbeLength;  // 20
    float freeProbeStart;   // 24
    float freeBelow;        // 28
    float freeAbove;        // 32
    // The secondary hang test's ray up the player's axis through the target
    // runs from this far below the point to this far above it.
    float hangBelow;        // 36
    float hangAbove;        // 40
};
static_assert(sizeof(PlayerClearanceTuning) == 44 && offsetof(PlayerClearanceTuning, freeProbeLength) == 20 &&
              offsetof(PlayerClearanceTuning, freeAbove) == 32 && offsetof(PlayerClearanceTuning, hangAbove) == 40);

// Where the aim turn-rate triples and the recentre pair sit in
// aimTurnRates: {pitch acceleration, pitch top speed, yaw rate} each.
inline constexpr int32_t kPlayerAimFreeRates = 0;
inline constexpr int32_t kPlayerAimWeaponRates = 3;
inline constexpr int32_t kPlayerAimHeavyRates = 6;
inline constexpr int32_t kPlayerAimRecentreRates = 9;
inline constexpr int32_t kPlayerAimTurnRates = 11;

// One turning animation: while `anim` plays between `firstFrame` and
// `lastFrame` (a window with first > last wraps round the end), it paces the
// turn of heading mode 12.
struct PlayerTurnAnimEntry {
    uint16_t anim;
    uint16_t firstFrame;
    uint16_t lastFrame;
};
static_assert(sizeof(PlayerTurnAnimEntry) == 6);

// The head look's tuning: the head and neck bones, the turn step (degrees)
// past which a new look blends again, the blend time (frames), the cone
// round the head's facing a look point must lie in (two half-angles,
// degrees: sideways and up-down), the distance a far point is pulled in
// to, and the pitch and yaw limits (degrees).
struct PlayerLookTuning {
    uint8_t headBone;
    uint8_t neckBone;
    uint8_t pad[2];
    float turnStep;
    int16_t blendTime;
    uint8_t pad10[2];
    float pointCone[2];
    float minPointDistance;
    float pitchLimit;
    float yawLimit;
};
static_assert(sizeof(PlayerLookTuning) == 32 && offsetof(PlayerLookTuning, turnStep) == 4 &&
              offsetof(PlayerLookTuning, blendTime) == 8 && offsetof(PlayerLookTuning, pointCone) == 12 &&
              offsetof(PlayerLookTuning, yawLimit) == 28);

// The three model part keys of the player's equipment
// (PlayerSC_HideEquipmentParts hides them).
struct PlayerEquipmentPartKeys {
    int32_t keys[3];
};
static_assert(sizeof(PlayerEquipmentPartKeys) == 12);

// What the small markup, rate and timer slots of the first agent read: the
// push-off's reach along the launch and straight up, how far the side search
// moves the body out, the distance rate's cap (below 0.1: 0.1), the swim
// rate's depth band, the move target's speed and the bone whose controller 14
// a landing turns on. Without the record each value is 0 and the cap is 2.
struct PlayerSlotActivityTuning {
    float pushLength;           // 0
    float verticalPushLength;   // 4
    float sideReach;            // 8
    float rateMaximum;          // 12
    float swimDepthLow;         // 16
    float swimDepthHigh;        // 20
    float targetSpeed;          // 24
    uint8_t landingBone;        // 28
    uint8_t pad29[3];
    // The squeeze's side probe: half the width it feels out to either side
    // (times the unit scale), how far below the instance its rays run and
    // the bone whose side axis they follow (past the bones: the instance's).
    // Without a width it probes nothing.
    float squeezeWidth;         // 32
    float squeezeDepth;         // 36
    uint8_t squeezeBone;        // 40
    uint8_t pad41[3];
    // The vault's way ahead: the two heights above the instance its probes
    // run at, how far forward they and the classify rays reach (0: no
    // probe, the way counts as clear), and the classify rays' two heights.
    float vaultProbeHeights[2];      // 44
    float vaultProbeDistance;        // 52
    float vaultClassifyHeights[2];   // 56
    // The rope pull: the length of one step of the pull animation (0: no
    // steps, the pull takes the whole animation), and how far in front of
    // this player a partner pulled toward it takes hold of it.
    float ropeStepLength;            // 64
    float ropeGripOffset;            // 68
    // The longest a slot's countdown runs (it never counts below 0), and
    // how far the stored attach frame moves into the water (x, y, z in the
    // world) before its height is held at the surface.
    float countdownMaximum;          // 72
    float waterFrameOffset[3];       // 76
};
static_assert(sizeof(PlayerSlotActivityTuning) == 88 && offsetof(PlayerSlotActivityTuning, countdownMaximum) == 72 &&
              offsetof(PlayerSlotActivityTuning, waterFrameOffset) == 76 && offsetof(PlayerSlotActivityTuning, targetSpeed) == 24 &&
              offsetof(PlayerSlotActivityTuning, landingBone) == 28);
static_assert(offsetof(PlayerSlotActivityTuning, squeezeWidth) == 32 &&
              offsetof(PlayerSlotActivityTuning, squeezeBone) == 40 &&
              offsetof(PlayerSlotActivityTuning, vaultProbeHeights) == 44 &&
              offsetof(PlayerSlotActivityTuning, vaultProbeDistance) == 52 &&
              offsetof(PlayerSlotActivityTuning, vaultClassifyHeights) == 56 &&
              offsetof(PlayerSlotActivityTuning, ropeStepLength) == 64 &&
              offsetof(PlayerSlotActivityTuning, ropeGripOffset) == 68);

struct PlayerObjectData {
    ObjectFamilyHeader header;
    uint32_t agentCount;                        // 8
    qel::Ref32<AgentDescriptor> agents;         // 12
    uint32_t tuningCount;                       // 16
    qel::Ref32<TuningData> tuning;              // 20
    uint8_t reserved24[120 - 24];
    // The death states: the animation event repeated while the player lies
    // dying, every so many frames (0: never), and how long the death state
    // lasts before the player becomes a dead body (frame units).
    int32_t deathAnimEvent;                     // 120
    int32_t deathAnimInterval;                  // 124
    float deathTimeLimit;                       // 128
    uint8_t reserved132[kPlayerSwimBlockOffset - 132];
    PlayerSwimData swim;                        // 144: the swim and breath block
    uint8_t reserved252[270 - 252];
    // The pull onto the support point: how far it moves the player along
    // the ground and up or down at most (game units; 0 none that way).
    int16_t supportPullAcross;                  // 270
    int16_t supportPullUp;                      // 272
    uint8_t reserved274[308 - 274];
    float swimDepthLimit;                       // 308: the water depth blend below which the player counts as shallow (condition 256)
    uint8_t reserved312[356 - 312];
    int32_t steeringBone;                       // 356: the bone of the steering's kind-14 controller
    uint8_t reserved360[528 - 360];
    int32_t attachBone;                         // 528: the bone a sliding markup follow lays on the attach point
    uint8_t reserved532[572 - 532];
    // The cameras' default settings ids (data ids; 0 or -1 none): what a
    // camera reads while it has no settings id of its own.
    int32_t combatCameraSettingsId;             // 572
    uint8_t reserved576[580 - 576];
    int32_t anchoredCameraSettingsId;           // 580
    uint8_t reserved584[592 - 584];
    int32_t freeCameraSettingsId;               // 592
    uint8_t reserved596[600 - 596];
    int32_t objectDebugCameraSettingsId;        // 600
    int32_t cheatCameraSettingsId;              // 604
    int32_t vehicleCameraSettingsId;            // 608
    int32_t scopeCameraSettingsId;              // 612
    int32_t gameCameraSettingsId;               // 616
    int32_t transitionCameraSettingsId;         // 620
    uint8_t reserved624[644 - 624];
    float stateRateDefault;                     // 644: the player rate a bool of property 334 takes
    uint8_t reserved648[656 - 648];
    int16_t maxMoveSpeed;                       // 656: the ground speed without property 197
    uint8_t pad658[2];
    float slowMoveFactor;                       // 660: the speed on foot in the slow-move condition
    float steeringWeight;                       // 664: the weight of the foot speed's movement request
    uint8_t reserved668[732 - 668];
    float reviveHealthFraction;                 // 732: of the maximum health a revived player gets
    // The targeting's tuning: the mouse-aim byte (set: the mouse and the
    // aim stick's magnitude decide aiming, else the stick-aim timers), the
    // two aim-point mode bytes, the marker switch byte, the aim range, the
    // least aim distance, the aim-assist distance and height (x 3.1605), the
    // revive range, the two aim timer tunings, the aim effect's time scale
    // and duration (frames), the attach delay (x 100 against the animation
    // time), the attach bone and the markers' fade times.
    uint8_t mouseAim;                           // 736
    uint8_t aimModeBone;                        // 737: the aim starts at the second bone, along the camera
    uint8_t aimModePick;                        // 738: the aim starts at the aim origin, toward point list 0's pick
    uint8_t markerSwitch;                       // 739
    // Non-zero: the targeting keeps a lock-on; else it aims freely and ends
    // any lock-on left over.
    uint8_t lockOnEnabled;                      // 740
    uint8_t reserved741[744 - 741];
    float aimRange;                             // 744
    float minAimDistance;                       // 748
    float aimAssistDistance;                    // 752
    float aimAssistHeight;                      // 756
    float reviveRange;                          // 760
    float aimTimerTunings[2];                   // 764
    float aimTimeScale;                         // 772
    float aimEffectFrames;                      // 776
    float aimAttachDelay;                       // 780
    int32_t aimAttachBone;                      // 784
    // The melee target's height bands (game units, from the player's feet):
    // below the first, the second, the third, and above.
    float meleeHeightBands[3];                  // 788
    float markerFadeIn;                         // 800
    float markerFadeOut;                        // 804
    uint8_t reserved808[836 - 808];
    // Aim assist: the option byte (honoured where the level allows it) and
    // the byte that forces it on.
    uint8_t aimAssistOption;                    // 836
    uint8_t aimAssistForced;                    // 837
    uint8_t reserved838[840 - 838];
    // A value the slots' record reader hands out (0 without object data).
    float slotValue840;                         // 840
    uint8_t reserved844[876 - 844];
    float aimPoseRate;                          // 876: the rate the aim pose's animation set plays at
    // 880: the game camera's lists that its settings and commands index: the
    // yaw and the pitch controller's force sets (20 bytes each), the yaw and
    // the pitch target's angle records (12 bytes each) and the antics (104
    // bytes each).
    PlayerCameraList<CameraForceSetRecord> cameraYawForceSets;      // 880
    PlayerCameraList<CameraForceSetRecord> cameraPitchForceSets;    // 888
    PlayerCameraList<CameraAngleRecord> cameraYawAngles;            // 896
    PlayerCameraList<CameraAngleRecord> cameraPitchAngles;          // 904
    PlayerCameraList<CameraAnticRecord> cameraAntics;               // 912
    uint8_t reserved920[1284 - 920];
    float dodgeAimValue;                        // 1284: added to both aim records at a dodge
    uint8_t reserved1288[kPlayerMeterTuningOffset - 1288];
    PlayerMeterTuning meterTuning;              // 1304: the slow-motion meter
    uint8_t reserved1344[1360 - 1344];
    // The slope move: the slope angles (degrees) its bands start from without
    // properties 91 and 92, and the speed and rate factors of slope mode 1.
    float slopeLowerLimit;                      // 1360
    float slopeUpperLimit;                      // 1364
    float slopeSpeedFactor;                     // 1368
    float slopeRateFactor;                      // 1372
    uint8_t reserved1376[1400 - 1376];
    float tuningFallback45;                     // 1400: property 45's value without the property
    uint8_t reserved1404[4];
    float tuningFallback47;                     // 1408: property 47's
    uint8_t reserved1412[1456 - 1412];
    float recoveryTime;                         // 1456: the longest a recovery countdown runs (frame units)
    uint8_t reserved1460[1536 - 1460];
    // The movement tuning blocks by markup type: types 21 to 23 take three
    // consecutive blocks from the first, type 24 the second (null: the type
    // has none and the item's kind decides).
    qel::Ref32<PlayerMarkupTuning> markupTypeTunings;     // 1536: [3]
    qel::Ref32<PlayerMarkupTuning> markupType24Tuning;    // 1540
    uint8_t reserved1544[1556 - 1544];
    // The movement tuning blocks by markup kind (null: the kind uses the
    // default block). Slot k sits at 1556 + 4k; the kinds whose slots would
    // fall on the score tuning keep theirs in markupKindTuningsMoved.
    qel::Ref32<PlayerMarkupTuning> markupKindTunings[kPlayerMarkupKindSlots];   // 1556
    ScoreTuning scoreTuning;                    // 1600: the score's penalty, relic power and popups
    uint8_t reserved1632[kPlayerEdgeProbeBlockOffset - 1632];
    PlayerEdgeProbeData edgeProbe;              // 1640: the edge and wall probe's tuning
    uint8_t reserved1732[1840 - 1732];
    // The water depth blend runs from the low depth to the high one; the
    // upper body mirrors with the full body while the first water measure
    // is at least the swim depth. The swim pitch follows the waves by the
    // factor, at the stiffness.
    float waterBlendDepthLow;                   // 1840
    float waterBlendDepthHigh;                  // 1844
    int16_t swimDepth;                          // 1848
    uint8_t pad1850[2];
    float swimPitchFactor;                      // 1852
    float swimPitchStiffness;                   // 1856
    // The pelvis controller: the rate its vertical offset follows the locked
    // foot at (without property 44), the gain (without property 46), the
    // largest step per frame unit and the ground offset of the foot.
    float pelvisSmoothingRate;                  // 1860
    float pelvisGain;                           // 1864
    float pelvisMaxStep;                        // 1868
    float pelvisGroundOffset;                   // 1872
    uint8_t reserved1876[1882 - 1876];
    int16_t buttonHoldThreshold;                // 1882
    int16_t waterDepthLimits[4];                // 1884: the four depth bands' lower limits, increasing
    uint8_t reserved1892[1900 - 1892];
    // The pelvis lean axis (in the bone's frame), the pelvis bone and the
    // bone whose matrix it reads, the three spine bones and their weights.
    float pelvisLeanAxis[3];                    // 1900
    uint8_t pelvisBone;                         // 1912
    uint8_t pelvisMatrixBone;                   // 1913
    uint8_t spineBones[3];                      // 1914
    uint8_t pad1917;
    float spineWeights[3];                      // 1920
    // How long a turn-around and a turn on the spot take (frame units).
    float turnAroundTime;                       // 1932
    float turnInPlaceTime;                      // 1936: not read (the turn's pace is maxMoveSpeed's)
    int16_t markupTurnAngle;                    // 1940: the yaw error (degrees) a markup follow turns fastest at
    uint8_t reserved1942[1956 - 1942];
    // How far above the player a ledge landing may lie and still be taken
    // as a step when its corner lets the player by.
    float jumpStepHeight;                       // 1956
    // The water-surface probe under the player: a ray from the position
    // raised by the first value and moved forward by the second, down over
    // the third.
    float surfaceProbeRaise;                    // 1960
    float surfaceProbeForward;                  // 1964
    float surfaceProbeDepth;                    // 1968
    qel::Ref32<PhysicsProxyPreset> proxyPreset; // 1972: the swimmer's proxy preset aligned to its bones, or null
    // The two climb values the climbing states read, by bit 0x2 of the
    // player's flags (clear: the first).
    int16_t climbValues[2];                     // 1976
    // 1980 (the markup facing tolerance) and 1984 are read as raw words.
    uint8_t reserved1980[1988 - 1980];
    // The rules the markup validator accepts an item at a point by (a
    // landing candidate on the item there must pass them all); null: it
    // accepts none.
    qel::Ref32<JumpRuleSet> markupValidator;    // 1988
    float moveFrameTurnLimit;                   // 1992: radians; a frame state's turn limit without its own
    // 2000 (a probe height) and 2004 (the prompt object) are read as raw words.
    uint8_t reserved1996[2008 - 1996];
    // A step attach (item flag 0x80000): how far ahead along the facing and
    // how far below the point the root stands.
    int16_t stepAttachOffsets[2];               // 2008
    uint8_t reserved2012[2028 - 2012];
    float rungSpacing;                          // 2028: ladder rung spacing (0: every height is rung 0)
    uint8_t reservedRungs;                      // 2032: top rungs of a ladder the player never takes
    uint8_t pathFacingAngle;                    // 2033: degrees; a jump meets a wall-facing item at least this far off its face
    uint8_t reserved2034[2036 - 2034];
    float rungWallDistance;                     // 2036: how far off a ladder's face the climber's rung target lies
    uint8_t reserved2040[2044 - 2040];
    float ladderDistance;                       // 2044: how far behind a ladder's plane the body hangs
    float rungBaseHeight;                       // 2048: the height of the first rung above the player's feet (the rung offset)
    // 2054-2065: the ladder's up and down step values (three 16-bit words
    // each), read as raw words.
    uint8_t reserved2052[2068 - 2052];
    // How near (x 3.1605) the attach point must come to the attach bone's
    // height for the attach to count as having reached it (condition 48).
    float attachHeightTolerance;                // 2068
    // How far below a hang or climb item's attach point the root hangs.
    float attachLowerDistance;                  // 2072
    // A hang attach: how far ahead along the facing and how far below the
    // point the root hangs.
    int16_t hangAttachOffsets[2];               // 2076
    float vehicleRatioLimits[2];                // 2080: the ridden vehicle's ratio limits (condition 85)
    uint8_t motionCountLimit;                   // 2088: the motion counter's limit (condition 143)
    uint8_t reserved2089[2092 - 2089];
    // How far along a support segment the player stands from its nearer end:
    // the free form, then the one in markup mode 1.
    int16_t attachDistances[2];                 // 2092
    // The hang offsets of a markup item without its own: a horizontal enough
    // item, then one with flag 0x1000000.
    float hangOffsets[2];                       // 2096
    // The word combat option 276 restores when it switches off, and a byte
    // that keeps targeting flag 18 (option 244) off when set.
    int32_t combatWordDefault;                  // 2104
    uint8_t noTargetingFlag18;                  // 2108
    uint8_t reserved2109[2208 - 2109];
    // The wall-jump look-ahead: the two heights (game units) its probe runs
    // at; the angles (degrees) a wall it finds must face the velocity (2220)
    // and the heading (2222) within and how far from vertical it may lean
    // (2221); the frames of gravity of rise (2223) and fall (2224) the
    // vertical speed may hold, and the frames of motion the probe reaches
    // ahead (2225).
    int32_t wallJumpProbeHeights[2];            // 2208
    float clearanceProbeLength;                 // 2216: the downward clearance ray's length
    uint8_t wallJumpVelocityAngle;              // 2220
    uint8_t wallJumpWallAngle;                  // 2221
    uint8_t wallJumpHeadingAngle;               // 2222
    uint8_t wallJumpRiseFrames;                 // 2223
    uint8_t wallJumpFallFrames;                 // 2224
    uint8_t wallJumpProbeFrames;                // 2225
    uint8_t reserved2226[2284 - 2226];
    uint32_t idleCount;                         // 2284
    qel::Ref32<PlayerIdleEntry> idles;          // 2288
    qel::Ref32<PlayerIdleEntry> closeUpIdle;    // 2292, null: none
    float closeUpDistance;                      // 2296: the close-up idle plays with the camera nearer
    // Played on the player as its grapple fires (id 0xFFFF: none).
    AnimRequestRecord grappleFireAnimation;     // 2300
    uint8_t reserved2304[2308 - 2304];
    AnimRequestRecord fidgetAnimation;          // 2308
    // The rope climb's blend step, play-speed range and reference speed.
    float ropeClimbBlendStep;                   // 2312
    float ropeClimbPlayRates[2];                // 2316
    float ropeClimbReferenceSpeed;              // 2324
    // The grapple detectors: how far down the short and the long ground probe
    // reach under a hanging player, how far the lateral wall probes reach (x
    // 1.5 for the ray), and the lowest and highest raise of the ledge probe.
    float grappleGroundProbeShort;              // 2328
    float grappleLateralReach;                  // 2332
    float grappleGroundProbeLong;               // 2336
    uint8_t reserved2340[2344 - 2340];
    // Where the player hangs on the rope from its end, the rope lengths that
    // part the pump's three bands, and the two stick cones (degrees) of the
    // swing's stick classes.
    float ropeAttachOffset[3];                  // 2344
    float ropeLengthBands[2];                   // 2356
    float ropeStickCones[2];                    // 2364
    float grappleLedgeRaise[2];                 // 2372
    // The swing and hang blends' step and the stick's play-speed range.
    float ropeBlendStep;                        // 2380
    float ropeStickPlayRates[2];                // 2384
    uint8_t reserved2392[kPlayerBodyBlockOffset - 2392];
    PlayerBodyData body;                        // 2400: the player body block
    PlayerDamageData damage;                    // 2504: the player damage block
    // The overhang detector: how far its probe runs back along the swing
    // plane, and without a plane how much it raises the probe and how far
    // each of its rays reaches.
    float grappleOverhangPlaneLength;           // 2528
    float ropePushOffImpulse;                   // 2532: the user body's push away from the facing
    uint8_t reserved2536[kPlayerAnswersBlockOffset - 2536];
    PlayerAnswersData answers;                  // 2600: the player answers block
    uint8_t reserved2684[2716 - 2684];
    float grappleOverhangRaise;                 // 2716
    float grappleOverhangLength;                // 2720
    uint8_t reserved2724[kPlayerFallThresholdsOffset - 2724];
    PlayerFallThresholds fallThresholds;        // 2748: the fall heights t1, t2, t3
    // The combat conditions' tuning: the upper-body processor's default
    // animation, the grip angle a target direction is classified within, the
    // aim-point cones' angle and the melee cone's width (all degrees), and
    // the four limits of a carried body: horizontal and vertical speed at the
    // hold point, its second motion and the height a lift clears.
    AnimRequestRecord upperBodyDefaultAnimation; // 2760
    float gripAngle;                            // 2764
    float aimConeAngle;                         // 2768
    float meleeAngle;                           // 2772
    float carryLimits[4];                       // 2776
    // The combat states' values: the aim bytes A, B and C and the auxiliary
    // aim byte the aim values take by the state's value type, how long the
    // upper body holds its look, and the object the combat state's effect is
    // born from (0: none).
    uint8_t aimValueBytes[3];                   // 2792
    uint8_t aimAuxByte;                         // 2795
    float lookAtHold;                           // 2796
    int32_t combatEffectObject;                 // 2800
    // The ladder limb targets: the two hand bones (the others are feet),
    // how far hands sit back along the ladder from their rung and how far
    // feet sit out from its face and back along it.
    int16_t ladderHandBones[2];                 // 2804
    float ladderHandOffset;                     // 2808
    float ladderFootOffset;                     // 2812
    float ladderFootDepth;                      // 2816
    // The mass the player's weight on a moving item pushes its owner with.
    float markupPushMass;                       // 2820
    // The tuning blocks of kinds 0x20000000, 0x1000000 and 0x10000, in
    // that order (their kind-table places lie inside the score tuning).
    qel::Ref32<PlayerMarkupTuning> markupKindTuningsMoved[kPlayerMarkupKindMovedSlots];   // 2824
    qel::Ref32<PlayerSwingTuning> swingTuning;  // 2836, null: all 0
    qel::Ref32<PlayerEquipmentPartKeys> equipmentPartKeys;   // 2840
    qel::Ref32<PlayerClearanceTuning> clearanceTuning;   // 2844: null without one
    qel::Ref32<PlayerCombatSlotTuning> combatSlotTuning;   // 2848
    qel::Ref32<PlayerSlowMotionTuning> slowMotion;   // 2852: the slow-motion effect (null: none)
    qel::Ref32<PlayerScoreAwards> scoreAwards;  // 2856: or null (nothing awarded)
    // Aiming: the lowest and highest aim pitch (degrees), the pitch speed
    // (degrees per frame), the recentre threshold (degrees), the pitch
    // follow's threshold (degrees), switch byte and factor, the aim input
    // mode (3-5 read the aim stick), the turn-rate triples {pitch
    // acceleration, pitch top speed, yaw rate} for free, weapon and heavy
    // aim and the recentre pair {acceleration, top speed} (1/4096 turn per
    // frame), the height below the support that hides the list-10 item, the
    // recoil kick's scale, cone (degrees) and decay, and the bone the upper
    // body bends at.
    int16_t aimPitchLimits[2];                  // 2860
    float aimPitchSpeed;                        // 2864
    float aimRecentreThreshold;                 // 2868
    int16_t aimFollowThreshold;                 // 2872
    uint8_t aimFollowEnable;                    // 2874
    uint8_t aimInputMode;                       // 2875
    float aimFollowFactor;                      // 2876
    int16_t aimTurnRates[kPlayerAimTurnRates];  // 2880
    int16_t aimHideThreshold;                   // 2902
    float recoilKickScale;                      // 2904
    float recoilKickCone;                       // 2908
    float recoilDecay;                          // 2912
    uint8_t upperBodyBone;                      // 2916
    uint8_t pad2917[3];
    // The turn-animation table (null-terminated references to entries; null:
    // none), the smooth turn's two speeds (1/4096 turn per frame; the second
    // while bit 0x40 of the mode byte is set) and the head look's tuning
    // (null: the head never turns).
    qel::Ref32<qel::Ref32<PlayerTurnAnimEntry>> turnAnimTable;   // 2920
    int16_t smoothTurnSpeeds[2];                // 2924
    qel::Ref32<PlayerLookTuning> lookTuning;    // 2928
    qel::Ref32<PlayerSlotActivityTuning> slotActivityTuning;   // 2932: null: the defaults
    uint8_t reserved2936[2940 - 2936];
    PlayerRegionShadingTuning regionShading;    // 2940: the body regions' build-up and fade
    uint8_t reserved2972[2992 - 2972];
    // The least second value a weapon slot gives, and the three clearance
    // rays' extents (half width, reach ahead, height).
    float weaponSlotMinimum;                    // 2992
    int16_t clearanceExtents[3];                // 2996
    uint16_t clearancePad;                      // 3002
    uint8_t reserved3004[3040 - 3004];
    PlayerAimTuning aimTuning;                  // 3040: aim cone, charged actions, reticle, weapon aim
    qel::Ref32<PhysicsProxyPreset> knockDownPreset;   // 3096: the proxy preset of a knock-down, or null
    // The revive marker's object (0: none) and the markup entries a downed
    // player offers its partner to stand on (switched on while it lies).
    int32_t reviveMarkerObject;                 // 3100
    uint32_t boostEntryCount;                   // 3104
    qel::Ref32<PlayerBoostEntry> boostEntries;  // 3108
    // Landing on a ridden instance pushes it down by the landing speed times
    // factor x base / divisor, for the divisor's time (frame units).
    float landingForceFactor;                   // 3112
    float landingForceBase;                     // 3116
    float landingForceDivisor;                  // 3120
    PlayerGrappleTuning grapple;                // 3124: the grapple conditions' tuning
    PlayerRopeTuning rope;                      // 3176: the rope activities' tuning
    // The point lists: the eye height a list's sight test raises the eye
    // instance's position by, and each list's default definition (null: the
    // list is never updated).
    float pointEyeHeight;                       // 3240
    qel::Ref32<PointListDefinition> pointLists[kPlayerPointListCount];   // 3244
    uint8_t reserved3300[3304 - 3300];
    float jumpHeightCap;                        // 3304: how high above its start a landing's launch may rise
    uint8_t reserved3308[3312 - 3308];
    float jumpReach;                            // 3312: how far a jump reaches for a moving target without its descriptor's
    // In the air the jump is re-aimed at its target while more than the
    // retarget time (frame units) is left, with this many refinements.
    int16_t retargetTime;                       // 3316
    int16_t retargetCount;                      // 3318
    // How far a jump may drop onto a landing: rule types 32 and 33.
    float jumpDropLimits[2];                    // 3320
    uint8_t reserved3328[kPlayerMarkupGatherOffset - 3328];
    PlayerMarkupGatherData markupGather;        // 3364: the markup gathering's bands
    uint8_t reserved3370[kPlayerPushPullOffset - 3370];
    PlayerPushPullTuning pushPull;              // 3408: pushing, pulling and rolling engaged objects
    uint8_t reserved3480[kPlayerJumpBlockOffset - 3480];
    PlayerJumpData jump;                        // 3560: the jump descriptors
    float jumpDefaultPriority;                  // 3592: a jump's cost of landing on markup without its own
    // The markup tuning by markup kind (the first pair of a kind counts),
    // and what a jump toward markup takes without its kind's own values:
    // the rising-arrival distance and the least air time (frame units). The
    // landing values a jump hands its landing: the general one, the one of
    // markup types 1 and 22, and two more that never arrive rising.
    uint32_t markupTuningCount;                 // 3596
    qel::Ref32<PlayerMarkupTuningPair> markupTunings;   // 3600
    float risingArrivalDefault;                 // 3604
    float minimumAirTimeDefault;                // 3608
    int32_t landingValues[4];                   // 3612
    uint8_t reserved3628[3640 - 3628];
    float strideValues[2];                      // 3640: the stride update's two values (3644 goes first)
    // The alignment an attach to a jump target's item turns the player to:
    // how far (degrees, each side) it may turn off the target's own frame
    // toward the item's heading, and the scales of the alignment's two axes.
    float markupAlignmentLimits[2];             // 3648: to the right, to the left; 0 or less: no limit
    float markupAlignmentScales[2];             // 3656: across, along
    uint8_t reserved3664[3708 - 3664];
    // The forward ledge probe: the step onto the ledge (its length is how far
    // past the wall the ground is looked for), the reach of the low ray, the
    // heights of the low and high rays, the steepest ground (degrees) and
    // which hits count as ground (bit 0 faces, bit 1 any body, else only a
    // resting one).
    float ledgeProbeStep[3];                    // 3708
    float ledgeProbeReach;                      // 3720
    float ledgeProbeLowHeight;                  // 3724
    float ledgeProbeHighHeight;                 // 3728
    float ledgeProbeMaxSlope;                   // 3732
    uint16_t ledgeProbeFlags;                   // 3736
    uint8_t reserved3738[kPlayerMovementBlockOffset - 3738];
    PlayerMovementData movement;                // 3800: the player movement block
    uint8_t reserved3864[3868 - 3864];
    float boxCornerOffsets[3];                  // 3868: a box corner moved along its frame's second, third and first axes
    uint8_t reserved3880[3888 - 3880];
    // The beam balance: the weights of the stick deviation and of the
    // danger-time fraction in the lean target, the lean parameter's largest
    // change of speed per time unit and its default largest speed, the lean
    // yaw's limit and reach (degrees) and the flag byte (kBeamFlag...).
    float beamDeviationWeight;                  // 3888
    float beamDangerWeight;                     // 3892
    float beamParamAccel;                       // 3896
    float beamParamSpeed;                       // 3900
    float beamYawLimit;                         // 3904
    float beamYawReach;                         // 3908
    uint8_t reserved3912[3916 - 3912];
    uint8_t beamFlags;                          // 3916
    uint8_t reserved3917[3920 - 3917];
    // The balance blocks a beam's markup kind chooses: 3920 the default,
    // 3980 kinds 4 and 6, 4040 kind 7.
    BeamBalanceTuning beamTuning[3];            // 3920
    uint8_t reserved4100[kPlayerGearTablesOffset - 4100];
    PlayerGearTables gear;                      // 4128: the ammunition types and default gear
    uint8_t reserved4156[kPlayerLimbBlockOffset - 4156];
    PlayerLimbBlock limbs;                      // 4160: the limb block
    uint8_t reserved4192[4200 - 4192];
    PlayerBalanceTuning balance;                // 4200: the sway of a player on a beam
    // The two attach-point offsets (y, z) of PLAYER_OffsetAttachPointA and
    // B, and the two animations a mirrored launch onto markup whose tuning
    // has flag bit 0 exchanges (JUMP_ComputeLaunchStart).
    int16_t attachPointOffsetA[2];              // 4220
    int16_t attachPointOffsetB[2];              // 4224
    int16_t launchMirrorExchange[2];            // 4228
    uint8_t reserved4232[4240 - 4232];
    // How far a clear-path rule widens the way to a moving landing place:
    // rays beside it at this distance to either side and one this far above.
    int16_t jumpPathWidening[2];                // 4240: side, up
    uint32_t moveRowCount;                      // 4244
    qel::Ref32<PlayerMoveRow> moveRows;         // 4248: the move sequences, tried in order
};
static_assert(offsetof(PlayerObjectData, body) == kPlayerBodyBlockOffset);
static_assert(offsetof(PlayerObjectData, combatCameraSettingsId) == 572 &&
              offsetof(PlayerObjectData, anchoredCameraSettingsId) == 580 &&
              offsetof(PlayerObjectData, freeCameraSettingsId) == 592 &&
              offsetof(PlayerObjectData, objectDebugCameraSettingsId) == 600 &&
              offsetof(PlayerObjectData, scopeCameraSettingsId) == 612 &&
              offsetof(PlayerObjectData, gameCameraSettingsId) == 616 &&
              offsetof(PlayerObjectData, transitionCameraSettingsId) == 620);
static_assert(offsetof(PlayerObjectData, idleCount) == 2284);
static_assert(offsetof(PlayerObjectData, climbValues) == 1976);
static_assert(offsetof(PlayerObjectData, stepAttachOffsets) == 2008 && offsetof(PlayerObjectData, attachLowerDistance) == 2072 &&
              offsetof(PlayerObjectData, hangAttachOffsets) == 2076);
static_assert(offsetof(PlayerObjectData, movement) == kPlayerMovementBlockOffset);
static_assert(offsetof(PlayerObjectData, stateRateDefault) == 644);
static_assert(offsetof(PlayerObjectData, damage) == kPlayerDamageBlockOffset);
static_assert(offsetof(PlayerObjectData, fallThresholds) == kPlayerFallThresholdsOffset);
static_assert(offsetof(PlayerObjectData, answers) == kPlayerAnswersBlockOffset);
static_assert(offsetof(PlayerObjectData, buttonHoldThreshold) == 1882);
static_assert(offsetof(PlayerObjectData, steeringBone) == 356);
static_assert(offsetof(PlayerObjectData, maxMoveSpeed) == 656);
static_assert(offsetof(PlayerObjectData, slopeLowerLimit) == 1360);
static_assert(offsetof(PlayerObjectData, steeringWeight) == 664);
static_assert(offsetof(PlayerObjectData, tuningFallback47) == 1408);
static_assert(offsetof(PlayerObjectData, strideValues) == 3640);
static_assert(offsetof(PlayerObjectData, markupAlignmentLimits) == 3648 &&
              offsetof(PlayerObjectData, markupAlignmentScales) == 3656);
static_assert(offsetof(PlayerObjectData, recoveryTime) == 1456);
static_assert(offsetof(PlayerObjectData, scoreTuning) == 1600);
static_assert(offsetof(PlayerObjectData, edgeProbe) == kPlayerEdgeProbeBlockOffset &&
              offsetof(PlayerObjectData, markupGather) == kPlayerMarkupGatherOffset);
static_assert(offsetof(PlayerObjectData, waterDepthLimits) == 1884);
static_assert(offsetof(PlayerObjectData, waterBlendDepthLow) == 1840);
static_assert(offsetof(PlayerObjectData, pelvisGroundOffset) == 1872);
static_assert(offsetof(PlayerObjectData, pelvisLeanAxis) == 1900);
static_assert(offsetof(PlayerObjectData, spineWeights) == 1920);
static_assert(offsetof(PlayerObjectData, markupTurnAngle) == 1940);
static_assert(offsetof(PlayerObjectData, rungSpacing) == 2028);
static_assert(offsetof(PlayerObjectData, moveFrameTurnLimit) == 1992);
static_assert(offsetof(PlayerObjectData, rungBaseHeight) == 2048);
static_assert(offsetof(PlayerObjectData, attachHeightTolerance) == 2068);
static_assert(offsetof(PlayerObjectData, reservedRungs) == 2032 && offsetof(PlayerObjectData, ladderDistance) == 2044);
static_assert(offsetof(PlayerObjectData, pathFacingAngle) == 2033);
static_assert(offsetof(PlayerObjectData, jumpStepHeight) == 1956);
static_assert(offsetof(PlayerObjectData, clearanceProbeLength) == 2216);
static_assert(offsetof(PlayerObjectData, swimDepthLimit) == 308);
static_assert(offsetof(PlayerObjectData, supportPullAcross) == 270 && offsetof(PlayerObjectData, supportPullUp) == 272);
static_assert(offsetof(JumpDescriptor, attachTimeLimit) == 212);
static_assert(offsetof(PlayerObjectData, wallJumpProbeHeights) == 2208 &&
              offsetof(PlayerObjectData, wallJumpVelocityAngle) == 2220 &&
              offsetof(PlayerObjectData, wallJumpProbeFrames) == 2225);
static_assert(offsetof(PlayerObjectData, surfaceProbeRaise) == 1960 &&
              offsetof(PlayerObjectData, surfaceProbeDepth) == 1968);
static_assert(offsetof(PlayerObjectData, vehicleRatioLimits) == 2080);
static_assert(offsetof(PlayerObjectData, motionCountLimit) == 2088);
static_assert(offsetof(PlayerObjectData, attachDistances) == 2092);
static_assert(offsetof(PlayerObjectData, hangOffsets) == 2096);
static_assert(offsetof(PlayerObjectData, balance) == 4200);
static_assert(offsetof(PlayerObjectData, limbs) == kPlayerLimbBlockOffset);
static_assert(offsetof(PlayerObjectData, gear) == kPlayerGearTablesOffset);
static_assert(offsetof(PlayerObjectData, combatWordDefault) == 2104);
static_assert(offsetof(PlayerObjectData, ledgeProbeStep) == 3708);
static_assert(offsetof(PlayerObjectData, ledgeProbeFlags) == 3736);
static_assert(offsetof(PlayerObjectData, fidgetAnimation) == 2308);
static_assert(offsetof(PlayerObjectData, grappleFireAnimation) == 2300);
static_assert(offsetof(PlayerObjectData, moveRows) == 4248);
static_assert(offsetof(PlayerObjectData, attachPointOffsetA) == 4220 &&
              offsetof(PlayerObjectData, attachPointOffsetB) == 4224 &&
              offsetof(PlayerObjectData, launchMirrorExchange) == 4228);
static_assert(offsetof(PlayerObjectData, jump) == kPlayerJumpBlockOffset);
static_assert(offsetof(PlayerObjectData, jumpHeightCap) == 3304);
static_assert(offsetof(PlayerObjectData, jumpDefaultPriority) == 3592 && offsetof(PlayerObjectData, jumpDropLimits) == 3320);
static_assert(offsetof(PlayerObjectData, rungWallDistance) == 2036);
static_assert(offsetof(PlayerObjectData, jumpReach) == 3312 && offsetof(PlayerObjectData, retargetCount) == 3318);
static_assert(offsetof(PlayerObjectData, boxCornerOffsets) == 3868);
static_assert(sizeof(PlayerObjectData) == 4252);
static_assert(offsetof(PlayerObjectData, swim) == kPlayerSwimBlockOffset);
static_assert(offsetof(PlayerObjectData, proxyPreset) == 1972);
static_assert(offsetof(PlayerObjectData, equipmentPartKeys) == 2840);
static_assert(offsetof(PlayerObjectData, deathAnimEvent) == 120 && offsetof(PlayerObjectData, deathTimeLimit) == 128);
static_assert(offsetof(PlayerObjectData, reviveHealthFraction) == 732 &&
              offsetof(PlayerObjectData, dodgeAimValue) == 1284);
static_assert(offsetof(PlayerObjectData, knockDownPreset) == 3096 &&
              offsetof(PlayerObjectData, landingForceDivisor) == 3120);
static_assert(offsetof(PlayerObjectData, meterTuning) == kPlayerMeterTuningOffset &&
              offsetof(PlayerObjectData, meterTuning) + offsetof(PlayerMeterTuning, maximum) == 1340);
static_assert(offsetof(PlayerObjectData, beamDeviationWeight) == 3888 && offsetof(PlayerObjectData, beamFlags) == 3916 &&
              offsetof(PlayerObjectData, beamTuning) == 3920);
static_assert(offsetof(PlayerObjectData, meleeHeightBands) == 788 &&
              offsetof(PlayerObjectData, pushPull) == kPlayerPushPullOffset);
static_assert(offsetof(PlayerObjectData, aimPoseRate) == 876 && offsetof(PlayerObjectData, slotValue840) == 840);
static_assert(offsetof(PlayerObjectData, cameraYawForceSets) == 880 &&
              offsetof(PlayerObjectData, cameraPitchAngles) == 904 && offsetof(PlayerObjectData, cameraAntics) == 912);
static_assert(offsetof(PlayerObjectData, markupValidator) == 1988 && offsetof(PlayerObjectData, jumpPathWidening) == 4240);
static_assert(offsetof(PlayerObjectData, markupTuningCount) == 3596 && offsetof(PlayerObjectData, markupTunings) == 3600 &&
              offsetof(PlayerObjectData, landingValues) == 3612);
static_assert(offsetof(PlayerObjectData, mouseAim) == 736 && offsetof(PlayerObjectData, aimRange) == 744 &&
              offsetof(PlayerObjectData, markerFadeOut) == 804 && offsetof(PlayerObjectData, aimAssistOption) == 836 &&
              offsetof(PlayerObjectData, aimAssistForced) == 837 && offsetof(PlayerObjectData, lockOnEnabled) == 740);
static_assert(offsetof(PlayerObjectData, upperBodyDefaultAnimation) == 2760 &&
              offsetof(PlayerObjectData, gripAngle) == 2764 && offsetof(PlayerObjectData, meleeAngle) == 2772 &&
              offsetof(PlayerObjectData, carryLimits) == 2776);
static_assert(offsetof(PlayerObjectData, aimValueBytes) == 2792 && offsetof(PlayerObjectData, aimAuxByte) == 2795 &&
              offsetof(PlayerObjectData, lookAtHold) == 2796 && offsetof(PlayerObjectData, combatEffectObject) == 2800);
static_assert(offsetof(PlayerObjectData, grappleGroundProbeShort) == 2328 &&
              offsetof(PlayerObjectData, grappleLateralReach) == 2332 &&
              offsetof(PlayerObjectData, grappleGroundProbeLong) == 2336 &&
              offsetof(PlayerObjectData, grappleLedgeRaise) == 2372 &&
              offsetof(PlayerObjectData, grappleOverhangPlaneLength) == 2528 &&
              offsetof(PlayerObjectData, grappleOverhangRaise) == 2716 &&
              offsetof(PlayerObjectData, grappleOverhangLength) == 2720 &&
              offsetof(PlayerObjectData, grapple) == kPlayerGrappleTuningOffset);
static_assert(offsetof(PlayerObjectData, aimPitchLimits) == 2860 && offsetof(PlayerObjectData, aimPitchSpeed) == 2864 &&
              offsetof(PlayerObjectData, aimFollowThreshold) == 2872 && offsetof(PlayerObjectData, aimInputMode) == 2875 &&
              offsetof(PlayerObjectData, aimFollowFactor) == 2876 && offsetof(PlayerObjectData, aimTurnRates) == 2880 &&
              offsetof(PlayerObjectData, aimHideThreshold) == 2902 && offsetof(PlayerObjectData, recoilKickScale) == 2904 &&
              offsetof(PlayerObjectData, upperBodyBone) == 2916 && offsetof(PlayerObjectData, turnAnimTable) == 2920 &&
              offsetof(PlayerObjectData, smoothTurnSpeeds) == 2924 && offsetof(PlayerObjectData, lookTuning) == 2928);
static_assert(offsetof(PlayerObjectData, rope) == kPlayerRopeTuningOffset);
static_assert(offsetof(PlayerObjectData, pointEyeHeight) == 3240 && offsetof(PlayerObjectData, pointLists) == 3244 &&
              offsetof(PlayerObjectData, jumpHeightCap) == 3304);
static_assert(offsetof(PlayerObjectData, weaponSlotMinimum) == 2992 &&
              offsetof(PlayerObjectData, clearanceExtents) == 2996);
static_assert(offsetof(PlayerObjectData, regionShading) == 2940 &&
              offsetof(PlayerObjectData, regionShading) + offsetof(PlayerRegionShadingTuning, boneFade) == 2968);
static_assert(offsetof(PlayerObjectData, aimTuning) == 3040 && offsetof(PlayerObjectData, knockDownPreset) == 3096);
static_assert(offsetof(PlayerObjectData, slowMotion) == 2852);
static_assert(offsetof(PlayerObjectData, combatSlotTuning) == 2848);
static_assert(offsetof(PlayerObjectData, ladderHandBones) == 2804 && offsetof(PlayerObjectData, ladderFootDepth) == 2816 &&
              offsetof(PlayerObjectData, markupPushMass) == 2820);
static_assert(offsetof(PlayerObjectData, markupKindTunings) == 1556 &&
              offsetof(PlayerObjectData, markupKindTunings) + 4 * kPlayerMarkupKindSlots == 1600 &&
              offsetof(PlayerObjectData, markupKindTuningsMoved) == 2824);
static_assert(offsetof(PlayerObjectData, ropeClimbBlendStep) == 2312 &&
              offsetof(PlayerObjectData, ropeClimbReferenceSpeed) == 2324 &&
              offsetof(PlayerObjectData, ropeAttachOffset) == 2344 && offsetof(PlayerObjectData, ropeLengthBands) == 2356 &&
              offsetof(PlayerObjectData, ropeStickCones) == 2364 && offsetof(PlayerObjectData, ropeBlendStep) == 2380 &&
              offsetof(PlayerObjectData, ropeStickPlayRates) == 2384 &&
              offsetof(PlayerObjectData, ropePushOffImpulse) == 2532 && offsetof(PlayerObjectData, swingTuning) == 2836);
static_assert(offsetof(PlayerObjectData, scoreAwards) == 2856);
static_assert(offsetof(PlayerObjectData, clearanceTuning) == 2844);
static_assert(offsetof(PlayerObjectData, markupTypeTunings) == 1536 && offsetof(PlayerObjectData, markupType24Tuning) == 1540);
static_assert(offsetof(PlayerObjectData, slotActivityTuning) == 2932 &&
              offsetof(PlayerObjectData, regionShading) == 2940);
// Where the block slot of a kind-table offset (1556..1596, 1600, 1604, 1612)
// lies in the record; -1 for any other offset.
constexpr int32_t PlayerMarkupKindSlotOffset(int32_t tableOffset) {
    if (tableOffset >= 1556 && tableOffset < 1600) return (tableOffset - 1556) % 4 == 0 ? tableOffset : -1;
    const int32_t moved = static_cast<int32_t>(offsetof(PlayerObjectData, markupKindTuningsMoved));
    if (tableOffset == 1600) return moved;
    if (tableOffset == 1604) return moved + 4;
    if (tableOffset == 1612) return moved + 8;
    return -1;
}
