// The probe blocks of the player's object data: the edge rules and the edge
// probe, the markup gathering, and the balance and beam tunings.
// Layout rules as for the rest of the player's object data
// (player_object_data.h): little-endian, fixed width, every pointer slot a
// Ref32 the section's fix-ups wrote.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"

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
