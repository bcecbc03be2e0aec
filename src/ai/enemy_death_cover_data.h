// The enemy object data's death, cover-and-flank and stun components.
// enemy_object_data.h includes it; its layout rules hold here.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"
#include "ai/enemy_attack_data.h"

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
