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
#include "game/player/player_body_data.h"
#include "game/player/player_edge_data.h"
#include "game/player/player_jump_data.h"
#include "game/player/player_state_graph_data.h"
#include "game/player/player_tuning_data.h"

// A list of camera records in the object data (the record types are the
// camera settings' own, camera/camera_settings.h).
struct CameraForceSetRecord;
struct CameraAngleRecord;
struct CameraAnticRecord;
// A hit-reaction set: the damage types it answers and where on the body the
// reaction plays. 72 bytes.
struct PlayerHitReactionSet {
    qel::Ref32<const uint32_t> typeIds;   // 0
    uint32_t typeCount;                   // 4
    uint8_t reserved8[56 - 8];
    float location[3];                    // 56
    uint8_t reserved68[4];
};
static_assert(sizeof(PlayerHitReactionSet) == 72 && offsetof(PlayerHitReactionSet, location) == 56);

template <class T>
struct PlayerCameraList {
    uint32_t count;
    qel::Ref32<const T> records;
};

struct PlayerObjectData {
    ObjectFamilyHeader header;
    uint32_t agentCount;                        // 8
    qel::Ref32<AgentDescriptor> agents;         // 12
    uint32_t tuningCount;                       // 16
    qel::Ref32<TuningData> tuning;              // 20
    // What the player weighs on the ground it stands on (x 3.0, the ground
    // probe's weight).
    float weight;                               // 24
    uint8_t reserved28[120 - 28];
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
    uint8_t reserved360[368 - 360];
    // The feet: the foot probes cast from each foot's start bone to its end
    // bone lowered by 32; the end bones and the two bones after them are the
    // bones the contact material counts as feet.
    int32_t secondFootBones[3];                 // 368: start, end, material bone
    uint8_t reserved380[388 - 380];
    int32_t firstFootBones[3];                  // 388: start, end, material bone
    uint8_t reserved400[480 - 400];
    // The engagement's score weight, the sense range and sense bone of an
    // owner with its own range (instance flag 0x8), the water-test box
    // (half width a, half height b, centre c above the position), the
    // contact sound message 431 plays (0 none), the grab countdown message
    // 489 starts (frames) and the animation message 531 plays (id 0xFFFF
    // none).
    uint8_t reserved480[4];
    float engageScoreWeight;                    // 484
    float senseRange;                           // 488
    int32_t senseBone;                          // 492
    int16_t waterBox[3];                        // 496: a, b, c
    uint8_t pad502[2];
    int32_t contactSound;                       // 504
    uint16_t grabCountdown;                     // 508
    uint8_t pad510[2];
    AnimRequestRecord reactionAnimation;        // 512
    uint8_t reserved516[528 - 516];
    int32_t attachBone;                         // 528: the bone a sliding markup follow lays on the attach point
    uint8_t reserved532[552 - 532];
    // The prompt shown while the camera cannot see the player: how long both
    // rays must stay blocked (frame units) and the two heights above the
    // position they are cast to (the second above the first).
    float blockedViewDelay;                     // 552
    float blockedViewHeights[2];                // 556
    uint8_t reserved564[572 - 564];
    // The cameras' default settings ids (data ids; 0 or -1 none): what a
    // camera reads while it has no settings id of its own.
    int32_t combatCameraSettingsId;             // 572
    uint8_t reserved576[580 - 576];
    int32_t anchoredCameraSettingsId;           // 580
    int32_t autoSplineCameraSettingsId;         // 584
    int32_t followSplineCameraSettingsId;       // 588
    int32_t freeCameraSettingsId;               // 592
    uint8_t reserved596[600 - 596];
    int32_t objectDebugCameraSettingsId;        // 600
    int32_t cheatCameraSettingsId;              // 604
    int32_t vehicleCameraSettingsId;            // 608
    int32_t scopeCameraSettingsId;              // 612
    int32_t gameCameraSettingsId;               // 616
    int32_t transitionCameraSettingsId;         // 620
    // The combat and vehicle cameras' angle-controller definitions: a yaw
    // and a pitch list (force sets), which their setups index (null: none).
    qel::Ref32<const PlayerCameraList<CameraForceSetRecord>> cameraYawControllers;    // 624
    qel::Ref32<const PlayerCameraList<CameraForceSetRecord>> cameraPitchControllers;  // 628
    uint8_t reserved632[644 - 632];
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
    uint8_t reserved844[872 - 844];
    float aimLayerFadeIn;                       // 872: frames the aim layer takes to fade in; 0 or less: at once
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
    // The longest a recovery countdown runs (frame units); also the most a
    // regained amount comes to.
    float recoveryTime;                         // 1456
    uint8_t reserved1460[4];
    // How long after the start the amount begins to come back, and over how
    // many frames it comes back whole.
    float regainDelay;                          // 1464
    float regainDuration;                       // 1468
    // The hit reactions: the sets by damage type, the set of a hit without
    // a listed type, and the set of a hit with an explicit hit vector.
    uint32_t hitReactionSetCount;               // 1472
    qel::Ref32<const PlayerHitReactionSet> hitReactionSets;   // 1476
    qel::Ref32<const PlayerHitReactionSet> genericHitReaction;   // 1480: or null
    qel::Ref32<const PlayerHitReactionSet> directedHitReaction;  // 1484: or null
    uint8_t reserved1488[1536 - 1488];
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
    uint8_t reserved1732[1744 - 1732];
    // The pelvis lean axis (in the bone's frame), the pelvis bone and the
    // bone whose matrix it reads, the three spine bones and their weights
    // (here, clear of the markup travel values at 1898-1915).
    float pelvisLeanAxis[3];                    // 1744
    uint8_t pelvisBone;                         // 1756
    uint8_t pelvisMatrixBone;                   // 1757
    uint8_t spineBones[3];                      // 1758
    uint8_t pad1761[3];
    float spineWeights[3];                      // 1764
    uint8_t reserved1776[1840 - 1776];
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
    // The markup traversal's travel values: 1900 and the standing step's
    // (1898, 1876) stay raw; the four step speeds a frame unit (free moving,
    // held moving, free reaching, held reaching).
    int16_t travel1900;                         // 1900
    uint8_t reserved1902[1908 - 1902];
    int16_t markupStepSpeeds[4];                // 1908
    uint8_t reserved1916[1932 - 1916];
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
    uint8_t reserved3480[3488 - 3480];
    float engageReach;                          // 3488: how far an engageable body may be from the reference point
    uint8_t reserved3492[kPlayerJumpBlockOffset - 3492];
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
              offsetof(PlayerObjectData, transitionCameraSettingsId) == 620 &&
              offsetof(PlayerObjectData, cameraYawControllers) == 624 &&
              offsetof(PlayerObjectData, cameraPitchControllers) == 628);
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
static_assert(offsetof(PlayerObjectData, pelvisLeanAxis) == 1744 && offsetof(PlayerObjectData, spineWeights) == 1764 &&
              offsetof(PlayerObjectData, markupStepSpeeds) == 1908 && offsetof(PlayerObjectData, turnAroundTime) == 1932);
static_assert(offsetof(PlayerObjectData, steeringBone) == 356);
static_assert(offsetof(PlayerObjectData, weight) == 24 && offsetof(PlayerObjectData, secondFootBones) == 368 &&
              offsetof(PlayerObjectData, firstFootBones) == 388 && offsetof(PlayerObjectData, blockedViewDelay) == 552 &&
              offsetof(PlayerObjectData, blockedViewHeights) == 556 && offsetof(PlayerObjectData, aimLayerFadeIn) == 872 &&
              offsetof(PlayerObjectData, recoveryTime) == 1456 && offsetof(PlayerObjectData, regainDelay) == 1464 &&
              offsetof(PlayerObjectData, regainDuration) == 1468 && offsetof(PlayerObjectData, hitReactionSetCount) == 1472 &&
              offsetof(PlayerObjectData, directedHitReaction) == 1484);
static_assert(offsetof(PlayerObjectData, maxMoveSpeed) == 656);
static_assert(offsetof(PlayerObjectData, slopeLowerLimit) == 1360);
static_assert(offsetof(PlayerObjectData, steeringWeight) == 664);
static_assert(offsetof(PlayerObjectData, tuningFallback47) == 1408);
static_assert(offsetof(PlayerObjectData, strideValues) == 3640);
static_assert(offsetof(PlayerObjectData, markupAlignmentLimits) == 3648 &&
              offsetof(PlayerObjectData, markupAlignmentScales) == 3656);
static_assert(offsetof(PlayerObjectData, recoveryTime) == 1456);
static_assert(offsetof(PlayerObjectData, scoreTuning) == 1600);
static_assert(offsetof(PlayerObjectData, engageScoreWeight) == 484 && offsetof(PlayerObjectData, waterBox) == 496);
static_assert(offsetof(PlayerObjectData, reactionAnimation) == 512 && offsetof(PlayerObjectData, engageReach) == 3488);
static_assert(offsetof(PlayerObjectData, edgeProbe) == kPlayerEdgeProbeBlockOffset &&
              offsetof(PlayerObjectData, markupGather) == kPlayerMarkupGatherOffset);
static_assert(offsetof(PlayerObjectData, waterDepthLimits) == 1884);
static_assert(offsetof(PlayerObjectData, waterBlendDepthLow) == 1840);
static_assert(offsetof(PlayerObjectData, pelvisGroundOffset) == 1872);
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
static_assert(offsetof(PlayerObjectData, cameraYawForceSets) == 880 &&
              offsetof(PlayerObjectData, cameraPitchAngles) == 904 && offsetof(PlayerObjectData, cameraAntics) == 912);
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
