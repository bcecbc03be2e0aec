// Family 40, the spline vehicle: a cart, a rigid-body object pulled along a
// spline path by a callback joint whose drive follows speed zones, leans in
// the curves, tells the creature pulling it how to turn, carries a rider, and
// lets go on a hard hit, its puller's death or a script message; a finished
// cart removes itself and its puller once it is behind the camera. Main
// thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/quat.h"
#include "core/math/vector.h"
#include "core/memory/ref32.h"
#include "instance/record/family_data.h"
#include "instance/record/instance_handle.h"
#include "instance/model/path_player.h"
#include "objects/family/looping_sound.h"

class Body;
class Joint;
struct ContactPoint;
struct GameTracker;
struct Instance;
struct JointTarget;
struct PhysicsBodyRecord;

inline constexpr int16_t kFamilySplineVehicle = 40;
inline constexpr uint8_t kSplineVehicleNoAnim = 255;
inline constexpr float kSplineVehicleUnbounded = 3.40282347e+38f;

// Cart kinds (object byte 8).
inline constexpr uint8_t kSplineCart = 0;
inline constexpr uint8_t kSplineRiderCart = 1;
inline constexpr uint8_t kSplinePulledCart = 2;   // its damage goes to the puller

// The motor settings of the object data (40 bytes at +140).
struct SplineVehicleMotorSettings {
    float minSpeed;              // 0: units per second
    float maxSpeed;              // 4
    float acceleration;          // 8
    float driveForce;            // 12: negative = unbounded
    float limits[2];             // 16, 20: the drive record's two constraint limits; negative = unbounded
    uint8_t reserved24[8];       // 24
    float fraction;              // 32
    uint8_t iterations;          // 36
    uint8_t loopByte;            // 37: message 403 rules
    uint8_t probeByte;           // 38: probeMode
    uint8_t reserved39;
};
static_assert(sizeof(SplineVehicleMotorSettings) == 40);
static_assert(offsetof(SplineVehicleMotorSettings, fraction) == 32 &&
              offsetof(SplineVehicleMotorSettings, iterations) == 36 &&
              offsetof(SplineVehicleMotorSettings, probeByte) == 38);

// One ground probe descriptor (20 bytes).
struct SplineVehicleProbeDescriptor {
    uint8_t reserved0[17];
    int8_t primitiveId;          // 17: a sphere of the model (kind 1)
    int8_t markerId;             // 18: a model marker (kind 8)
    uint8_t reserved19;
};
static_assert(sizeof(SplineVehicleProbeDescriptor) == 20);
inline constexpr int32_t kSplineVehicleProbes = 4;

// The family's object data (offsets from the start of the object data).
struct SplineVehicleObjectRecord {
    uint16_t reserved0;
    uint16_t familyId;                          // 2
    uint16_t tag;                               // 4
    uint16_t reserved6;
    uint8_t kind;                               // 8
    int8_t pullerSegment;                       // 9: message 414
    int8_t riderMarker;                         // 10: message 415
    uint8_t reserved11[17];
    float lookAhead;                            // 28: zone look-ahead time
    uint8_t reserved32[8];
    float tiltAngle;                            // 40: degrees of the upright joint made at detach; 0 none
    float leanLimit;                            // 44: degrees
    float leanFactor;                           // 48: lean factor (kind 0), lean step (kind 2)
    float zoneLow;                              // 52
    float zoneHigh;                             // 56
    float couplingReach;                        // 60: reach of the coupling to neighbouring carts; 0 none
    uint8_t reserved64[4];
    float softImpulse;                          // 68
    float hardImpulse;                          // 72
    float kickImpulse;                          // 76
    float throwImpulse;                         // 80
    uint8_t readyAnim;                          // 84: 255 none (track 0 is held)
    uint8_t endAnim;                            // 85
    uint8_t softAnim;                           // 86
    uint8_t hardAnim;                           // 87
    float idleRate;                             // 88
    float maxRate;                              // 92
    float gearRatios[6];                        // 96
    int8_t gearCount;                           // 120
    uint8_t reserved121[3];
    float upShiftRate;                          // 124
    float downShiftRate;                        // 128
    int32_t soundId;                            // 132
    qel::Ref32<PhysicsBodyRecord> descriptor;   // 136: query 217
    SplineVehicleMotorSettings motor;           // 140
    uint32_t reserved180;
    qel::Ref32<SplineVehicleProbeDescriptor> probes;   // 184: four descriptors
};
static_assert(sizeof(SplineVehicleObjectRecord) == 188);
static_assert(offsetof(SplineVehicleObjectRecord, lookAhead) == 28 && offsetof(SplineVehicleObjectRecord, couplingReach) == 60 &&
              offsetof(SplineVehicleObjectRecord, tiltAngle) == 40 &&
              offsetof(SplineVehicleObjectRecord, softImpulse) == 68 &&
              offsetof(SplineVehicleObjectRecord, readyAnim) == 84 &&
              offsetof(SplineVehicleObjectRecord, gearRatios) == 96 &&
              offsetof(SplineVehicleObjectRecord, gearCount) == 120 &&
              offsetof(SplineVehicleObjectRecord, soundId) == 132 &&
              offsetof(SplineVehicleObjectRecord, descriptor) == 136 &&
              offsetof(SplineVehicleObjectRecord, motor) == 140 && offsetof(SplineVehicleObjectRecord, probes) == 184);

struct SplineVehicleProbe {
    qel::Vector3 hubOffset;      // body frame
    qel::Quat orientation;       // the body's at birth
    qel::Vector3 attachPoint;
    float restOffset = 0.0f;
    float radius = 0.0f;
    float spinAngle = 0.0f;
    float spinRate = 0.0f;       // radians per frame
    int32_t contact = 0;
    uint32_t material = 0;       // the ground's flags under it
    Body* groundBody = nullptr;  // the body it stands on; null on static ground
};

// Drive states.
inline constexpr int32_t kSplineVehicleIdle = 0;
inline constexpr int32_t kSplineVehicleDriving = 1;
inline constexpr int32_t kSplineVehicleFinished = 2;
// Zones.
inline constexpr int32_t kSplineZoneSpeedUp = 0;
inline constexpr int32_t kSplineZoneHold = 1;
inline constexpr int32_t kSplineZoneSlowDown = 2;
// Detach types.
inline constexpr int32_t kSplineDetachPlain = 0;
inline constexpr int32_t kSplineDetachPullerGone = 1;
inline constexpr int32_t kSplineDetachSoftHit = 2;
inline constexpr int32_t kSplineDetachHardHit = 3;

// The family's user data.
struct SplineVehicleData : ObjState {
    SplineVehicleProbe probes[kSplineVehicleProbes];
    uint8_t probeCount = 0;
    float driveForce = kSplineVehicleUnbounded;
    float targetSpeed = 0.0f;
    float jointValue = 0.0f;
    float pathSpeed = 0.0f;
    uint8_t pathEnd = 1;
    uint8_t spareByte = 0;
    uint8_t loopMode = 2;
    uint8_t probeMode = 4;
    uint32_t hitTime = 0;
    int32_t hitType = 0;
    int16_t hitCodes[2] = {-1, -1};
    int32_t state = kSplineVehicleIdle;
    int32_t zone = kSplineZoneSpeedUp;
    float zoneTimer = 0.0f;
    float groundHeight = 0.0f;
    qel::Vector3 groundNormal{0.0f, 0.0f, 1.0f, 0.0f};
    uint32_t groundMaterial = 0;
    qel::Vector3 lastVelocity;
    float prevYaw = 0.0f;
    float lean = 0.0f;
    float turnValue = 0.0f;
    qel::Vector3 sway;
    float swayPhase = 0.0f;
    LevelSplineData* path = nullptr;   // owned copy of the path record
    uint32_t pathWord = 0;             // the path record's second word (its start distance)
    LoopingSound* sound = nullptr;     // owned
    float forwardSpeed = 0.0f;
    float relativeSpeed = 0.0f;
    float engineRate = 0.0f;
    int32_t gear = 0;
    float brakeBlend = 0.0f;
    qel::InstanceHandle puller;
    qel::InstanceHandle rider;
    Joint* motorJoint = nullptr;
    Joint* uprightJoint = nullptr;
    uint8_t pathFlags = 0;             // bit 0 forces zone 0, bit 1 zone 2, at the next zone decision
    int32_t* doneCounter = nullptr;    // message 413; incremented once
    const int32_t* zoneHighOverride = nullptr;
    const int32_t* zoneLowOverride = nullptr;
    const int32_t* speedOverride = nullptr;
    SplineVehicleMotorSettings settings{};   // the motor settings copied at set-up
    // Coupling to neighbouring carts: the joint that couples it (null: it
    // takes no part), kSplineLinkNoOutgoing bits that keep it from linking
    // itself to a neighbour, and the neighbour it was linked to last.
    Joint* linkJoint = nullptr;
    uint8_t linkFlags = 0;
    qel::InstanceHandle linkedTo;
};

// The family row's handlers.
void SplineVehicleInit(Instance* instance, GameTracker* gameTracker);
void SplineVehicleProcess(Instance* instance);
void SplineVehicleCollide(Instance* instance);
void SplineVehicleLateProcess(Instance* instance);
uintptr_t SplineVehicleQuery(Instance* instance, int32_t id);
uintptr_t SplineVehicleState(Instance* instance, ObjStateMessage* message);

SplineVehicleData* SPLINEVEHICLE_GetData(const Instance* instance);
// The family record when it lies whole inside the object's data.
const SplineVehicleObjectRecord* SPLINEVEHICLE_GetRecord(const Instance* instance);
// A view of the cart's own path player.
PathPlayer SPLINEVEHICLE_PathPlayer(const Instance* instance);

void SplineVehicleStart(Instance* instance);
void SplineVehicleSetupMotor(Joint* joint, Instance* instance, Body* body);
// The motor joint's callback: fills the drive record.
void SplineVehiclePathDrive(JointTarget* target, Joint* joint, float x);
void SplineVehicleDetach(Instance* instance, int32_t type);
void SplineVehicleHandleContacts(Instance* instance, const ContactPoint* contacts, int32_t count);
void SplineVehicleReleasePuller(Instance* instance);
void SplineVehicleLinkRider(Instance* instance, Instance* rider);
// A ray from 2048 above to 2048 below `point`: height, normal and the
// ground's material flags; false (nothing written) without ground.
bool SplineVehicleProbeGround(const qel::Vector3& point, float* height, qel::Vector3* normal, uint32_t* material);
// One frame of the ground probes (`time` in frames): each probe's attach
// point follows the body, finds the ground under it and what it stands on,
// and spins by its speed over that ground.
void SplineVehicleStepProbes(Instance* instance, float time);
// While driving along a position curve, a cart of kind 0 or 1 takes the
// ground under its path point as the height and normal its drive holds.
void SplineVehicleProbePath(Instance* instance);

// Message 418's payload is the spline player's track message
// (SplineVehicleTrackMessage); message 196's a pointer to the turn value.
inline constexpr int32_t kMessagePullerTurn = 196;
