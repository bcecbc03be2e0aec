// The tuning records of the player's object data: the score, physics-proxy
// presets, slow motion, swimming and breath, the meter, the grapple and rope,
// the swing, boosts, aim, slots and combat slots, markup tuning pairs,
// clearance, turns, look, equipment keys and the slot activities.
// Layout rules as for the rest of the player's object data
// (player_object_data.h): little-endian, fixed width, every pointer slot a
// Ref32 the section's fix-ups wrote.
#pragma once
#include <cstddef>
#include <cstdint>

#include "anim/anim_component.h"
#include "core/memory/ref32.h"
#include "game/player/player_state_graph_data.h"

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
