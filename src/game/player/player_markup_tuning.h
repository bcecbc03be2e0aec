// The markup tuning blocks of the player's object data: what the player's
// attach, traversal and jump code reads for an item by its markup type or
// kind, and the lookups of the block an instance uses on an item.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"

struct Instance;
struct MarkupItem;
struct PlayerObjectData;

// The reach lengths (game units) a markup item is snapped with: +140 the
// start of an open item, +142 its far end (also the insets that keep a
// jump's landing and its corner blend clear of an open polyline's ends),
// +144 and +146 the inner and outer bend reach. The jump search reads +100
// to +138: which segments it may land on (a negative bound: none), how it
// tests the item (2 the quad, 1 the segment ends, else the edge), the
// quad's inset, the body's attach points, and the landing rules its
// landings are classified by (while +128 is set).
// One landing rule of the markup tuning.
struct JumpLandingRule {
    int32_t status;     // 0: the code the rule gives
    float low;          // 4
    float high;         // 8
    int32_t testType;   // 12
    uint32_t word16;    // 16: read by the further checks
};
static_assert(sizeof(JumpLandingRule) == 20);
inline constexpr int32_t kMarkupTuningAttachPoints = 4;
inline constexpr int32_t kMarkupTuningQuad = 2;
inline constexpr int32_t kMarkupTuningSegmentEnds = 1;
// The blocks are 148 bytes: the object data lays the blocks of markup types
// 21 to 23 out one after the other at that stride.
struct PlayerMarkupTuning {
    uint8_t reserved0[16];
    // The climb lookahead's margins: how far above the item's lowest end
    // and below its top the climber counts as at an end.
    float bottomMargin;       // 16
    float topMargin;          // 20
    uint8_t reserved24[48 - 24];
    // A jump toward markup of the entry's kind: the horizontal distance
    // under which it arrives rising and its least air time (0 or less: the
    // player data's defaults), and how steep the jump must be (steepness x
    // horizontal distance below the height) to keep its vertical speed.
    float risingArrivalDistance;   // 48
    float minimumAirTime;          // 52
    float steepnessFactor;         // 56
    // A jump's rules on markup of the entry's kind: the height a landing's
    // reference points are measured at above (or below) it, and the fastest
    // its item may turn (degrees a time unit) for a rule that gives no
    // limit of its own.
    float jumpHeight;              // 60
    float turnSpeedLimit;          // 64
    // The heading an attach record of the entry's kind turns to: the heading
    // type and its three snaps (degrees; 0 or less: off).
    int32_t attachHeadingType;     // 68
    float attachHeadingSnaps[3];   // 72
    // The reach limits of a held item's grab (entries of codes 169-173):
    // the reach's scale and the least reach along x, y and z.
    float reachScale;              // 84
    float reachMinimum[3];         // 88
    int16_t lowestSegment;    // 100
    int16_t highestSegment;   // 102
    int32_t kind;             // 104
    int16_t quadMargin;       // 108
    int16_t attachPointCount; // 110: at most kMarkupTuningAttachPoints
    int32_t attachPointIds[kMarkupTuningAttachPoints];   // 112
    uint8_t landingRulesEnabled;   // 128
    // kMarkupTuningAnyApproach: the approach rule passes every landing on
    // markup of this kind.
    uint8_t approachFlags;         // 129
    uint8_t pad130[2];
    qel::Ref32<JumpLandingRule> landingRules;   // 132
    uint32_t landingRuleCount;     // 136
    int16_t startReach;   // 140
    int16_t endReach;     // 142
    int16_t innerBendReach;   // 144
    int16_t outerBendReach;   // 146
};
inline constexpr int32_t kPlayerMarkupTuningStride = 148;
static_assert(sizeof(PlayerMarkupTuning) == kPlayerMarkupTuningStride);
static_assert(offsetof(PlayerMarkupTuning, kind) == 104 && offsetof(PlayerMarkupTuning, landingRules) == 132);
static_assert(offsetof(PlayerMarkupTuning, landingRulesEnabled) == 128 &&
              offsetof(PlayerMarkupTuning, landingRuleCount) == 136 && offsetof(PlayerMarkupTuning, startReach) == 140);
static_assert(offsetof(PlayerMarkupTuning, bottomMargin) == 16 && offsetof(PlayerMarkupTuning, topMargin) == 20);
static_assert(offsetof(PlayerMarkupTuning, risingArrivalDistance) == 48 && offsetof(PlayerMarkupTuning, steepnessFactor) == 56);
static_assert(offsetof(PlayerMarkupTuning, jumpHeight) == 60 && offsetof(PlayerMarkupTuning, turnSpeedLimit) == 64 &&
              offsetof(PlayerMarkupTuning, approachFlags) == 129);
static_assert(offsetof(PlayerMarkupTuning, attachHeadingType) == 68 && offsetof(PlayerMarkupTuning, reachScale) == 84 &&
              offsetof(PlayerMarkupTuning, reachMinimum) == 88);
inline constexpr uint8_t kMarkupTuningAnyApproach = 0x2;
// The tuning `instance` uses on `item`: the block of the player's object data
// for the item's markup type (ByType), else the block for the item's kind, or
// the one default record (reaches 0, which the caller may change) when the
// kind has no block or the instance is no player.
PlayerMarkupTuning* PLAYER_GetMarkupTuning(const Instance* instance, const MarkupItem* item);
// Types 21-23: the three consecutive blocks of the type list; 24: its own
// block; null for other types, without a block or without object data.
PlayerMarkupTuning* PLAYER_GetMarkupTuningByType(const Instance* instance, const MarkupItem* item);
PlayerMarkupTuning* PLAYER_GetMarkupTuningByKind(const Instance* instance, const MarkupItem* item);
// The object data's block slot at a kind-table offset (1556..1596, 1600,
// 1604, 1612), or null for any other offset.
const qel::Ref32<PlayerMarkupTuning>* PLAYER_MarkupKindTuningSlot(const PlayerObjectData* data, int32_t offset);
