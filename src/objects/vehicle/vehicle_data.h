// The vehicle's records in an object's data: the family-29 object record,
// its wheel descriptors and the 524-byte tuning record (the object's own and
// each material entry). Little-endian, offsets from each record's start;
// references are 32-bit arena offsets (0 = none). The writer of the demo data
// and the family's reader both use this header.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"

inline constexpr int16_t kFamilyVehicle = 29;
inline constexpr int32_t kVehicleKindBike = 1;
inline constexpr int32_t kVehicleWheelSlots = 4;
inline constexpr int16_t kVehicleNoBone = 255;

// One wheel (40 bytes).
struct WheelDescriptor {
    float suspensionLength;   // 0
    float longitudinal;       // 4: longitudinal friction
    float lateral;            // 8: lateral friction
    float brake;              // 12
    float holdBrake;          // 16
    float driveShare;         // 20
    float stiffnessScale;     // 24
    uint32_t flags;           // 28: kWheelSteered, kWheelTurnsPositive
    uint8_t unused32[2];
    int8_t primitiveId;       // 34: the collision primitive (kind 1) with this id
    int8_t markerId;          // 35: the model marker (kind 8) with this id
    int32_t soundId;          // 36: 0 = no wheel sound
};
static_assert(sizeof(WheelDescriptor) == 40);
static_assert(offsetof(WheelDescriptor, stiffnessScale) == 24 && offsetof(WheelDescriptor, flags) == 28 &&
              offsetof(WheelDescriptor, primitiveId) == 34 && offsetof(WheelDescriptor, markerId) == 35 &&
              offsetof(WheelDescriptor, soundId) == 36);
// Bit 0: steered, and the wheel that samples the ground material.
inline constexpr uint32_t kWheelSteered = 0x1;
// Bit 1: turns with +steerAngle (else -steerAngle); the rear wheel of stunts.
inline constexpr uint32_t kWheelTurnsPositive = 0x2;

// The tuning record (524 bytes): the object's own and each material entry.
// Speeds are in the tuning's speed units, rates in engine units, times in
// seconds, angles in degrees. Bytes the code does not read are reserved.
struct VehicleTuning {
    float topSpeed;           // 0
    float minSpeed;           // 4: vmin
    uint8_t reserved8[4];
    float launchTorque;       // 12: launch torque factor
    float lowSteerLimit;      // 16: degrees
    float highSteerLimit;     // 20: degrees
    float lowSteerRate;       // 24: degrees per second
    float highSpeedFraction;  // 28: of top speed
    float airDrag;            // 32
    float airLift;            // 36
    float heightFraction;     // 40: contact-point height fraction
    float softening;          // 44: contact softening factor
    float brakeRamp;          // 48: seconds
    float launchSpinUp;       // 52
    float holdRamp;           // 56: seconds
    float slopeAngle;         // 60: degrees beyond which a contact carries nothing
    float tiltAngle;          // 64: degrees, the upright joint
    float airYaw;             // 68: air yaw factor
    float airSide;            // 72: air side factor
    uint8_t reserved76[4];
    uint16_t materialId;      // 80: material entries only
    uint8_t flagByte;         // 82: kTuningAllows*, kTuningBrakeHold
    uint8_t reserved83;
    float gearRatios[6];      // 84..104: gears 0 to 5 (reverse drives with the first)
    float reverseRatio;       // 108: the final drive factor in reverse
    int32_t gearCount;        // 112: 1 to 6
    float reverseTopSpeed;    // 116
    float idleRate;           // 120
    float middleRate;         // 124: the torque curve's middle point
    float maxRate;            // 128
    float reverseRate;        // 132
    float launchStartRate;    // 136
    float launchTopRate;      // 140
    float torques[3];         // 144..152: at idle, middle and maximum rate
    float downShiftRate;      // 156
    float upShiftRate;        // 160
    float frequency;          // 164: suspension, Hz
    float dampingRatio;       // 168
    uint8_t reserved172[4];
    float maxLean;            // 176: degrees
    float leanForce;          // 180
    float leanSpeedScale;     // 184
    float reverseTorque;      // 188
    float leanSteerRatio;     // 192
    float stuntFrontLift;     // 196
    float stuntBlendTime;     // 200: stunt friction blend time
    float stuntFront[2];      // 204, 208: front wheel friction targets, longitudinal and lateral
    float stuntRear[2];       // 212, 216: rear wheels
    float stuntUpperSpeed;    // 220
    float stuntSpeed;         // 224
    float stuntLean;          // 228: degrees
    float donutFrontForce;    // 232
    float donutRearForce;     // 236
    float donutFrontMax;      // 240: ramp maxima
    float donutRearMax;       // 244
    float donutBlendTime;     // 248: donut friction blend time
    float donutFront[2];      // 252, 256: front wheel friction targets
    float donutRear[2];       // 260, 264: rear wheels
    float donutSpeed;         // 268
    uint8_t reserved272[4];
    float donutLean;          // 276: degrees
    float wheelCircumference; // 280
    float wobbleAmplitude;    // 284: degrees
    float wobbleSwings;       // 288
    float wobblePeriod;       // 292
    float wobbleDivisor;      // 296: wobble strength divisor
    float wobbleCutOff;       // 300: steering cut-off
    float anchorOffset[3];    // 304..312: donut anchor offset
    float donutMaximum;       // 316: the anchor's largest mass
    float speedLimit;         // 320: read by the rider's vehicle-moving condition
    float launchChargeSpin;   // 324
    uint8_t reserved328[4];
    float idleDelays[2];      // 332, 336: first and second idle-pose delays
    float wobbleSpeed;        // 340
    float anchorSpinUp;       // 344: anchor mass step
    float steepYaw;           // 348
    float steepSide;          // 352
    float wheelEventSpeed;    // 356
    uint8_t reserved360[20];
    float steepTurn;          // 380
    float steepOffset;        // 384
    uint8_t reserved388[12];
    float twoWheelFall;       // 400: fall height for two-wheel landings
    uint8_t reserved404[4];
    float oneWheelFall;       // 408: fall height for one-wheel landings
    float wheelieRate;        // 412
    float wheelieFallRate;    // 416
    float wheelieForce;       // 420
    float frontBrake;         // 424
    float flatnessLimit;      // 428
    float coastFadeTime;      // 432
    float highSteerRate;      // 436: degrees per second
    float stuntRamp;          // 440: seconds
    int16_t trackLength;      // 444
    uint8_t reserved446[2];
    float launchDuration;     // 448
    float chargeTime;         // 452
    uint8_t reserved456[4];
    float stuntRearForward;   // 460
    float stuntRearUp;        // 464
    float stuntFrontSide;     // 468
    float stuntFrontForward;  // 472
    float stuntFrontUp;       // 476
    float stuntRise[2];       // 480, 484: rear, front
    float stuntHold[2];       // 488, 492: rear, front
    float stuntFall[2];       // 496, 500: rear, front
    float reverseHoldTime;    // 504
    uint8_t reserved508[16];
};
static_assert(sizeof(VehicleTuning) == 524);
static_assert(offsetof(VehicleTuning, launchTorque) == 12 && offsetof(VehicleTuning, airYaw) == 68 &&
              offsetof(VehicleTuning, heightFraction) == 40 && offsetof(VehicleTuning, slopeAngle) == 60 &&
              offsetof(VehicleTuning, tiltAngle) == 64 && offsetof(VehicleTuning, materialId) == 80 &&
              offsetof(VehicleTuning, flagByte) == 82 && offsetof(VehicleTuning, gearRatios) == 84 &&
              offsetof(VehicleTuning, reverseRatio) == 108 && offsetof(VehicleTuning, gearCount) == 112 &&
              offsetof(VehicleTuning, torques) == 144 && offsetof(VehicleTuning, upShiftRate) == 160 &&
              offsetof(VehicleTuning, frequency) == 164 && offsetof(VehicleTuning, dampingRatio) == 168 &&
              offsetof(VehicleTuning, maxLean) == 176 && offsetof(VehicleTuning, stuntFront) == 204 &&
              offsetof(VehicleTuning, donutSpeed) == 268 && offsetof(VehicleTuning, donutLean) == 276 &&
              offsetof(VehicleTuning, anchorOffset) == 304 && offsetof(VehicleTuning, speedLimit) == 320 &&
              offsetof(VehicleTuning, idleDelays) == 332 && offsetof(VehicleTuning, wheelEventSpeed) == 356 &&
              offsetof(VehicleTuning, steepTurn) == 380 && offsetof(VehicleTuning, twoWheelFall) == 400 &&
              offsetof(VehicleTuning, oneWheelFall) == 408 && offsetof(VehicleTuning, wheelieRate) == 412 &&
              offsetof(VehicleTuning, frontBrake) == 424 && offsetof(VehicleTuning, coastFadeTime) == 432 &&
              offsetof(VehicleTuning, stuntRamp) == 440 && offsetof(VehicleTuning, trackLength) == 444 &&
              offsetof(VehicleTuning, launchDuration) == 448 && offsetof(VehicleTuning, stuntRearForward) == 460 &&
              offsetof(VehicleTuning, stuntRise) == 480 && offsetof(VehicleTuning, reverseHoldTime) == 504);
inline constexpr uint8_t kTuningAllowsCharge = 0x01;     // mode 7
inline constexpr uint8_t kTuningAllowsStandTurn = 0x02;  // mode 9
inline constexpr uint8_t kTuningBrakeHold = 0x04;        // the brake button arms the rear-brake hold
inline constexpr uint8_t kTuningAllowsWheelie = 0x08;

// The family-29 object record (180 bytes).
struct VehicleObjectRecord {
    uint16_t reserved0;
    uint16_t familyId;                           // 2
    uint16_t tag;                                // 4
    uint16_t reserved6;
    int32_t kind;                                // 8: kVehicleKindBike, else a plain vehicle
    qel::Ref32<void> descriptor;                 // 12: physics descriptor, query 217
    qel::Ref32<VehicleTuning> tuning;            // 16
    qel::Ref32<uint8_t> engagement;              // 20: 12-byte record, query 85
    uint32_t reserved24;
    float bumpSpeed;                             // 28
    float hitFactor, hitThreshold;               // 32, 36: creature hits, base
    float hitFactor13, hitThreshold13;           // 40, 44: ride state 13
    float hitFactor14, hitThreshold14;           // 48, 52: ride state 14
    float crashSpeed;                            // 56
    float crashFriction;                         // 60
    float crashKick;                             // 64
    float landingSpeed;                          // 68
    float steerThreshold;                        // 72: degrees
    uint8_t reserved76[2];
    uint8_t mountAnim;                           // 78
    uint8_t dismountAnim;                        // 79
    uint8_t parkedAnim;                          // 80
    uint8_t reserved81;
    uint8_t riddenAnim;                          // 82
    uint8_t reserved83[3];
    uint8_t landingAnim;                         // 86
    uint8_t reserved87[2];
    uint8_t donutAnim;                           // 89
    uint8_t jumpAnim;                            // 90
    uint8_t stuntAnim;                           // 91
    float gravity;                               // 92: the late step's gravity value
    int32_t engineSound;                         // 96
    uint8_t warning;                             // 100: non-zero warns enemies
    uint8_t reserved101[3];
    float materialBlendTime;                     // 104
    uint32_t materialCount;                      // 108
    float impactWeight;                          // 112
    int16_t knockMin, knockMax;                  // 116, 118
    float knockFactor;                           // 120
    uint16_t knockDivisor;                       // 124: 0 = no scaling
    uint8_t reserved126[2];
    float knockAngle;                            // 128: degrees, 0 = none
    uint8_t reserved132[12];
    qel::Ref32<WheelDescriptor> wheels[kVehicleWheelSlots];   // 144..156: null = no wheel
    int16_t handlebarBone;                       // 160: kVehicleNoBone = none
    int16_t axisBone;                            // 162: also the front wheel bone of the pose
    int16_t rearWheelBone;                       // 164
    uint8_t reserved166[10];
    qel::Ref32<VehicleTuning> materials;         // 176: materialCount tuning records
};
static_assert(sizeof(VehicleObjectRecord) == 180);
static_assert(offsetof(VehicleObjectRecord, kind) == 8 && offsetof(VehicleObjectRecord, tuning) == 16 &&
              offsetof(VehicleObjectRecord, bumpSpeed) == 28 && offsetof(VehicleObjectRecord, crashSpeed) == 56 &&
              offsetof(VehicleObjectRecord, steerThreshold) == 72 && offsetof(VehicleObjectRecord, mountAnim) == 78 &&
              offsetof(VehicleObjectRecord, parkedAnim) == 80 && offsetof(VehicleObjectRecord, riddenAnim) == 82 &&
              offsetof(VehicleObjectRecord, landingAnim) == 86 && offsetof(VehicleObjectRecord, donutAnim) == 89 &&
              offsetof(VehicleObjectRecord, gravity) == 92 && offsetof(VehicleObjectRecord, warning) == 100 &&
              offsetof(VehicleObjectRecord, materialCount) == 108 && offsetof(VehicleObjectRecord, knockMin) == 116 &&
              offsetof(VehicleObjectRecord, knockDivisor) == 124 && offsetof(VehicleObjectRecord, knockAngle) == 128 &&
              offsetof(VehicleObjectRecord, wheels) == 144 && offsetof(VehicleObjectRecord, handlebarBone) == 160 &&
              offsetof(VehicleObjectRecord, rearWheelBone) == 164 && offsetof(VehicleObjectRecord, materials) == 176);
