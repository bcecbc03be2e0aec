// The object data of a gear item (family 35): a piece of equipment that lies
// in the world, is picked up, used with a count and a cooldown, dropped and
// saved. One header for the family code and the demo-data writer.
//
// Layout rules: little-endian, fixed width, offsets from the start of the
// object data (the family header first); references are Ref32 fixed up by
// the resource loader into the object's own section. Words nobody reads are
// spare so the offsets stay those the data was built with.
// GearObjectData_Check runs at load, before anything reads through them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/memory/ref32.h"
#include "data/objects/object_definition.h"

struct SectionSpan;
struct PhysicsBodyRecord;

inline constexpr uint16_t kObjectFamilyGear = 35;
// The kinds of the family's kind table; data naming another is refused.
inline constexpr int32_t kGearKindCount = 7;
// The kind whose items carry a grapple device and rope.
inline constexpr int32_t kGearKindGrapple = 3;
// The body parameter record's size (the family code asserts it).
inline constexpr uint32_t kGearBodyRecordBytes = 52;

// An animation pair: the object animation to play and its section word
// (-1: none). An animation of -1 is no pair.
struct GearAnimPair {
    int16_t animation;
    int16_t section;
};
static_assert(sizeof(GearAnimPair) == 4);

// The item record (queries 51 and 52): the animation pairs of the item's
// moments. The idle pair takes the word after the in-hand pair, the first
// word the other pairs leave free.
struct GearItemRecord {
    GearAnimPair inHand;      // 0: taken up, used up, and the tail of most messages
    GearAnimPair idle;        // 4: at birth when there is no in-hand pair
    GearAnimPair dropped;     // 8
    GearAnimPair used;        // 12
    uint32_t spare16;
    GearAnimPair loopEnd;     // 20: played once when the in-hand pair ends
    GearAnimPair defaultPair; // 24: the animation tail's first choice
    uint32_t spare28;
    GearAnimPair vanish;      // 32: at its end the item removes itself
};
static_assert(sizeof(GearItemRecord) == 36);
static_assert(offsetof(GearItemRecord, dropped) == 8 && offsetof(GearItemRecord, used) == 12 &&
              offsetof(GearItemRecord, loopEnd) == 20 && offsetof(GearItemRecord, defaultPair) == 24 &&
              offsetof(GearItemRecord, vanish) == 32);

// A use (message 412) of an item carrying this record fires one projectile
// from the item, aimed at the holder's aim target when it lies in range.
inline constexpr int32_t kGearLaunchKindProjectile = 4;
struct GearLaunchRecord {
    int32_t kind;             // 0: kGearLaunchKindProjectile launches, others nothing
    uint16_t projectileId;    // 4: the projectile object
    uint16_t pad6;
    int32_t origin;           // 8: tagged bone (n >= 0) or marker (-n) reference
    float speed;              // 12: the minimum when maxSpeed is positive
    float maxSpeed;           // 16: <= 0 fixed speed
    float range[2][2];        // 20: {minimum, maximum} distance; the second pair while the holder aims
    int32_t spreadMode;       // 36: 0 none, 2 random within the spread
    float spread;             // 40: degrees
};
static_assert(sizeof(GearLaunchRecord) == 44);
static_assert(offsetof(GearLaunchRecord, range) == 20 && offsetof(GearLaunchRecord, spread) == 40);

// A grapple's aim-pose models (kind 3): the small polynomial models the
// upper body's aim turns a local aim direction with (game/player/
// aim_pose_model.h reads them). A model's row is [1, features.., pair
// products.., triple products..] by its term mode; its coefficient matrix
// holds `rows` rows of two floats.
struct GearAimPoseFeature {
    uint8_t kind;             // 0: 0 x, 1 y, 2 z, 3/4 heading, 5 elevation, 6 length; above 6 gives 0
    uint8_t pad1[3];
    float scale;              // 4
};
static_assert(sizeof(GearAimPoseFeature) == 8 && offsetof(GearAimPoseFeature, scale) == 4);
struct GearAimPoseModel {
    qel::Ref32<float> coefficients;          // 0: rows x 2 floats
    int32_t rows;                            // 4
    int32_t featureCount;                    // 8
    int32_t quadraticCount;                  // 12
    int16_t defaultKey;                      // 16
    int16_t animationKey;                    // 18
    uint8_t termMode;                        // 20: 0 linear, 1 pairs, 2 pairs and triples
    uint8_t pad21[3];
    qel::Ref32<GearAimPoseFeature> features; // 24: featureCount
    float lengthCap;                         // 28: the length feature's cap (0: none)
};
static_assert(sizeof(GearAimPoseModel) == 32);
static_assert(offsetof(GearAimPoseModel, defaultKey) == 16 && offsetof(GearAimPoseModel, termMode) == 20 &&
              offsetof(GearAimPoseModel, features) == 24 && offsetof(GearAimPoseModel, lengthCap) == 28);
struct GearAimPoseSet {
    int16_t count;                           // 0
    uint16_t pad2;
    qel::Ref32<GearAimPoseModel> models;     // 4: count
};
static_assert(sizeof(GearAimPoseSet) == 8 && offsetof(GearAimPoseSet, models) == 4);
// The most features a model may have (its row then has 969 terms at most).
inline constexpr int32_t kGearAimPoseMaxFeatures = 16;
// The terms of a model's row: 1 + n, with term mode 1 or 2 also the n(n+1)/2
// pair products, with mode 2 also the n(n+1)(n+2)/6 triple products.
inline constexpr int64_t GearAimPoseRowsNeeded(int64_t n, uint8_t termMode) {
    int64_t rows = 1 + n;
    if (termMode == 1 || termMode == 2) rows += n * (n + 1) / 2;
    if (termMode == 2) rows += n * (n + 1) * (n + 2) / 6;
    return rows;
}

// Item flags (the s16 at 144; its high byte is the flag byte at 145).
inline constexpr uint16_t kGearItemToggles = 0x4000;     // a use toggles use flag 0x4000
inline constexpr uint16_t kGearItemUsedMarker = 0x200;   // a use sets use flag 0x200
inline constexpr uint16_t kGearItemSecondToggle = 0x100; // flag byte bit 0: a use toggles use flag 0x100

struct GearObjectRecord {
    ObjectFamilyHeader header;                  // 0: family 35
    GearItemRecord item;                        // 8
    uint32_t spare44[5];
    // A counted item of this object is taken while the count of its list's
    // current item stays below this limit (the inventory's item limit word).
    int16_t countLimit;                         // 64
    uint16_t pad66;
    uint32_t spare68;
    // A grapple's (kind 3) aim-pose models (null: none) and its own
    // vertical aim limit in degrees (not above 0: the player's is used).
    qel::Ref32<GearAimPoseSet> aimPoseModels;   // 72
    float aimVerticalLimit;                     // 76
    uint32_t spare80[12];
    // Word 30 of the item record: the inventory list the item is filed into
    // (-1: none); query 51 answers it as the item record's list.
    uint32_t itemId;                            // 128: for inventory look-ups
    uint8_t hideWithList;                       // 132: 0: a flagged hide of its list skips it
    uint8_t pad133[3];
    // A grapple's (kind 3) two rope models: the object ids the holder player
    // attaches while it holds the item. 0: none.
    uint16_t ropeModels[2];                     // 136
    int32_t kind;                               // 140: row of the kind table
    uint16_t itemFlags;                         // 144: kGearItem...
    uint16_t pad146;
    int16_t maximumCount;                       // 148
    uint16_t pad150;
    int16_t refill;                             // 152
    int16_t cooldown;                           // 154: frame units
    qel::Ref32<PhysicsBodyRecord> body;         // 156: null = no body
    uint32_t binocularsScript;                  // 160: script type resource id (kind 1)
    int32_t healAmount;                         // 164: what one use heals the holder by (kind 2)
    GearAnimPair lightLevels[3];                // 168: the pair of each light level (kind 5)
    qel::Ref32<GearLaunchRecord> launch;        // 180: null = a use launches nothing
};
static_assert(sizeof(GearObjectRecord) == 184);
static_assert(offsetof(GearObjectRecord, aimPoseModels) == 72 && offsetof(GearObjectRecord, aimVerticalLimit) == 76);
static_assert(offsetof(GearObjectRecord, countLimit) == 64 && offsetof(GearObjectRecord, hideWithList) == 132 &&
              offsetof(GearObjectRecord, ropeModels) == 136);
static_assert(offsetof(GearObjectRecord, item) == 8 && offsetof(GearObjectRecord, itemId) == 128 &&
              offsetof(GearObjectRecord, kind) == 140 && offsetof(GearObjectRecord, itemFlags) == 144);
static_assert(offsetof(GearObjectRecord, maximumCount) == 148 && offsetof(GearObjectRecord, refill) == 152 &&
              offsetof(GearObjectRecord, cooldown) == 154 && offsetof(GearObjectRecord, body) == 156);
static_assert(offsetof(GearObjectRecord, binocularsScript) == 160 && offsetof(GearObjectRecord, healAmount) == 164 &&
              offsetof(GearObjectRecord, lightLevels) == 168 &&
              offsetof(GearObjectRecord, launch) == 180);

// A grapple (kind 3) carries its rope's tuning in a block at byte 160, after
// the words only other kinds read: the rope's wrap-node count (int32 at block
// byte 8, where kind 5 keeps its first light level), then past the gear
// record the rope's lengths, the two length thresholds and the look of the
// drawn rope. A grapple's object must hold the block up to its lengths.
inline constexpr uint32_t kGearRopeTuningOffset = 160;
struct GearGrappleRecord {
    GearObjectRecord gear;        // 0
    float maxLength;              // 184 (block 24)
    float minFreeLength;          // 188 (block 28): the least free rope
    float minFreeHeldPlayer;      // 192 (block 32): the same with a player on the hook
    float lengthThresholds[2];    // 196 (block 36)
    // The drawn rope (block 44): width, texture length, material id, colour.
    float ribbonWidth;            // 204
    float ribbonTextureLength;    // 208
    uint32_t ribbonMaterialId;    // 212
    uint32_t ribbonColour;        // 216
};
static_assert(sizeof(GearGrappleRecord) == 220);
static_assert(offsetof(GearGrappleRecord, maxLength) == kGearRopeTuningOffset + 24 &&
              offsetof(GearGrappleRecord, minFreeLength) == kGearRopeTuningOffset + 28 &&
              offsetof(GearGrappleRecord, minFreeHeldPlayer) == kGearRopeTuningOffset + 32 &&
              offsetof(GearGrappleRecord, lengthThresholds) == kGearRopeTuningOffset + 36 &&
              offsetof(GearGrappleRecord, ribbonWidth) == kGearRopeTuningOffset + 44);
inline constexpr uint32_t kGearRopeNodeCountOffset = kGearRopeTuningOffset + 8;
static_assert(kGearRopeNodeCountOffset == offsetof(GearObjectRecord, lightLevels));
// The bytes a grapple's object must hold: through the two least free lengths.
inline constexpr uint32_t kGearGrappleRecordMinBytes = offsetof(GearGrappleRecord, lengthThresholds);

// The record at arena offset `at` and what it names lie inside the span, its
// kind is a row of the kind table and its counts are not negative; an
// aim-pose set's models, their coefficients and features lie in the span too,
// with counts not negative, at most kGearAimPoseMaxFeatures features and
// the rows their terms need; else false with the reason.
bool GearObjectData_Check(const SectionSpan& span, uint32_t at, std::string* why);
