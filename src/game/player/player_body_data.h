// The body blocks of the player's object data: the set-up, the physics proxy,
// health and input; the move steps and the movement block; the gear tables;
// the damage, answers and fall blocks; the limb locks and bone table.
// Layout rules as for the rest of the player's object data
// (player_object_data.h): little-endian, fixed width, every pointer slot a
// Ref32 the section's fix-ups wrote.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ai/stimulus_definition.h"
#include "anim/anim_component.h"
#include "anim/limb_ik_data.h"
#include "core/memory/ref32.h"
#include "data/objects/player_banks.h"
#include "game/player/player_state_graph_data.h"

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
using PlayerStimulusDefinition = StimulusDefinition;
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
