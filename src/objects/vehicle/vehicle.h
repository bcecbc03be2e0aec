// The simulation behind a vehicle instance: one rigid body resting on up to
// four ray-cast wheels, each coupled to the ground through a wheel joint of
// the physics world (spring, damper, two frictions); an upright joint that
// limits tilt; speed measurement; collision reactions; tyre tracks; wheel
// sounds; the model posed from the physics state. Time arguments are in
// thirtieths of a second. The bike's ride model derives from it. Main thread
// only.
#pragma once
#include <cstdint>

#include "core/math/quat.h"
#include "core/math/vector.h"
#include "objects/family/looping_sound.h"
#include "objects/vehicle/vehicle_data.h"
#include "physics/mesh_material.h"

class Body;
class Geometry;
class Joint;
class MultibodySystemImpl;
class Player;
struct ContactPoint;
struct Instance;
struct Model;

// The world speed-unit scale: body speeds to the tuning's speed units.
float VEHICLE_SpeedScale();
// The player riding as `rider`, or null for another rider.
Player* VEHICLE_RiderPlayer(const Instance* rider);
// Destroys the joint (without its destroy callback) and nulls the pointer.
void VehicleDestroyJoint(MultibodySystemImpl* world, Joint*& joint);

// A ground surface as the ground ray reports it: the hit mesh's material
// record (three flag bytes and the material byte the owner's ground material
// takes).
using VehicleGroundMaterial = CollisionMeshMaterial;

// The wheel ray's filter over the physics world's geometries: true keeps the
// geometry; `body` is the one given with it.
using VehicleWheelRayFilter = bool (*)(const Geometry* geometry, const Body* body);
// The ground ray's material filter: true keeps the surface.
using VehicleGroundFilter = bool (*)(const VehicleGroundMaterial* material, void* user);

// What the ground ray hit.
struct VehicleGroundHit {
    qel::Vector3 point;
    qel::Vector3 normal;
    const VehicleGroundMaterial* material = nullptr;
    uint32_t word = 0;
};
// The ray against the level's ground (segment start-end), materials kept by
// the filter and faces by the mask (a face category mask). The default tests
// the world's collision meshes: a mesh whose material the filter refuses is
// passed through, and the hit reports its mesh's material record and the
// face's surface flags as its word. Another ground may install its own (null:
// the default back).
using VehicleGroundRay = bool (*)(const qel::Vector3& start, const qel::Vector3& end, VehicleGroundFilter filter,
                                  void* user, uint8_t mask, VehicleGroundHit& hit);
void VEHICLE_SetGroundRay(VehicleGroundRay ray);

// Where tracks go: by default a particle of the particle system each (none
// free: no track); another sink may be installed (null: the default back).
struct VehicleTrackMark {
    qel::Vector3 position;
    qel::Vector3 corners[4];
    uint32_t colour = 0;
    int32_t kind = 0;
    int32_t wheel = 0;
};
using VehicleTrackSink = bool (*)(const VehicleTrackMark& mark);
void VEHICLE_SetTrackSink(VehicleTrackSink sink);

// Flags of the vehicle's flags word that this code reads or writes.
inline constexpr uint32_t kVehicleRiderGear = 0x100;
inline constexpr uint32_t kVehicleMounted = 0x200;
inline constexpr uint32_t kVehicleMountStage = 0x400;
inline constexpr uint32_t kVehicleTrackAlways = 0x40000;
inline constexpr uint32_t kVehicleLaunchRunning = 0x400000;
inline constexpr uint32_t kVehicleLaunchCharging = 0x800000;
inline constexpr uint32_t kVehicleAirborne = 0x1000000;
inline constexpr uint32_t kVehicleBrakeHold = 0x2000000;
inline constexpr uint32_t kVehicleSteep = 0x8000000;
inline constexpr uint32_t kVehicleWheelie = 0x10000000;

// Animation events a vehicle raises on its instance.
inline constexpr int32_t kVehicleEventFastWheel = 15;   // + wheel
inline constexpr int32_t kVehicleEventWheelStopped = 19;   // + wheel
inline constexpr int32_t kVehicleEventReset = 23;
inline constexpr int32_t kVehicleEventCrash = 24;
inline constexpr int32_t kVehicleEventLanding = 25;
inline constexpr int32_t kVehicleEventSteerRise = 26;
inline constexpr int32_t kVehicleEventSteerFall = 27;
inline constexpr int32_t kVehicleEventSteerFallNegative = 28;
inline constexpr int32_t kVehicleEventSteerRiseNegative = 29;
inline constexpr int32_t kVehicleEventAirborne = 30;
inline constexpr int32_t kVehicleEventMountStage = 83;
inline constexpr int32_t kVehicleEventDismountStage = 84;
inline constexpr int32_t kVehicleEventDismount = 87;
inline constexpr int32_t kVehicleEventMount = 88;
inline constexpr int32_t kVehicleEventStopped = 89;

// Modes this code and the family set; the bike runs the others.
inline constexpr int32_t kVehicleModeFree = 0;
inline constexpr int32_t kVehicleModeReleased = 1;
inline constexpr int32_t kVehicleModeStopped = 3;
inline constexpr int32_t kVehicleModeBraking = 5;
inline constexpr int32_t kVehicleModeDonut = 10;
inline constexpr int32_t kVehicleModeStunt = 11;
inline constexpr int32_t kVehicleModeTaken = 12;

struct VehicleWheelRecord {
    qel::Vector3 hubOffset;           // body frame
    qel::Quat hubOrientation;
    qel::Vector3 attachPoint;         // world
    qel::Vector3 previousAttach;
    qel::Vector3 contactNormal;
    Joint* joint = nullptr;
    Body* groundBody = nullptr;       // of the last step; null for static ground
    const VehicleGroundMaterial* groundMaterial = nullptr;
    uint32_t groundWord = 0;
    LoopingSound* sound = nullptr;    // owned
    float restOffset = 0.0f;
    float radius = 0.0f;
    float spinAngle = 0.0f;           // radians, 0..2 pi
    float spinRate = 0.0f;            // radians per time unit
    float suspensionLength = 0.0f;
    float groundVerticalSpeed = 0.0f;
    float verticalContactSpeed = 0.0f;
    float forwardSpeed = 0.0f;        // the bike's drive writes it
    float lateralSlip = 0.0f;
    float groundTimer = 0.0f;         // time units on the ground in the current mode
    uint8_t inContact = 0;
};

class Vehicle {
public:
    // Stores the arguments, measures the size term and half extents over the
    // body's geometries and makes the upright joint (world to body about up,
    // the tuning's tilt angle); the wheel ray skips this body by default.
    Vehicle(Instance* owner, MultibodySystemImpl* world, const VehicleTuning* tuning, Body* body,
            const qel::Vector3& up, const qel::Vector3& forward);
    // Destroys the upright joint, every wheel joint and every wheel sound.
    virtual ~Vehicle();
    // Its joints name its wheel records: it stays where it was made.
    Vehicle(const Vehicle&) = delete;
    Vehicle& operator=(const Vehicle&) = delete;
    virtual void Step(float time, float steer, uint32_t spare, float throttle, uint8_t reverse, uint8_t brake,
                      uint32_t clutch);
    virtual void OnModeChange(int32_t mode);
    virtual void Mount(Instance* rider);
    virtual void Dismount();
    virtual void ReleaseJoints();
    virtual void Idle();
    virtual uint32_t ToggleFlag();
    virtual uint32_t GetState() const;
    virtual bool CanStunt() const;
    virtual float GetFloatFactor() const;
    virtual void AddFallHeight(const float* record);
    virtual float GetLongitudinalFriction(const WheelDescriptor* descriptor) const;
    virtual float GetLateralFriction(const WheelDescriptor* descriptor) const;

    // Wheel wheelCount from its descriptor, hub offset (body frame), rest
    // offset and radius; nothing past four wheels or without a descriptor.
    bool AddWheel(const WheelDescriptor* descriptor, const qel::Vector3& hubOffset, float restOffset, float radius);
    void SetWheelRayFilter(VehicleWheelRayFilter filter, const Body* body);
    void SetGroundFilter(VehicleGroundFilter filter, void* user, uint8_t mask);
    // One step of every wheel; the wheels on the ground (1 while a wheelie
    // runs with none down); 0 without wheels or body.
    int32_t UpdateWheels(float time, const qel::Quat& orientation, const qel::Vector3& up, const qel::Vector3& side,
                         const qel::Vector3& forward, float throttle, float drive);
    void LeaveTrack(int32_t wheel, const qel::Vector3& hit, const qel::Vector3& previous, const qel::Vector3& normal,
                    const VehicleGroundMaterial* material);
    void MeasureSpeed();
    // Adds weight to the impact accumulators whose sector holds the angle
    // (degrees); each stays at most 1.0.
    void AddImpact(float weight, float angle);
    // The owner's position, rotation and bone 0 from the body; a bike's wheel
    // bones (front and rear, kVehicleNoBone for none; only the first 20
    // bones) from its wheels: the hub lowered by the suspension, turned by the
    // spin about the wheel axis and, steered, by the steer angle, in the
    // body's frame. Every other bone of the first 20 keeps its place relative
    // to its parent (VEHICLE_PoseParent) and follows it down the chain.
    void PoseModel(int16_t frontWheelBone = kVehicleNoBone, int16_t rearWheelBone = kVehicleNoBone);

    // The tuning the wheels read: the object's own for a plain vehicle.
    const VehicleTuning* ActiveTuning() const;

    Instance* owner = nullptr;
    Instance* rider = nullptr;
    qel::Vector3 up, forward, side;
    MultibodySystemImpl* world = nullptr;
    Body* body = nullptr;
    const VehicleTuning* tuning = nullptr;
    float sizeTerm = 0.0f;
    Joint* uprightJoint = nullptr;
    const WheelDescriptor* descriptors[kVehicleWheelSlots] = {};
    WheelDescriptor ownDescriptors[kVehicleWheelSlots] = {};
    const WheelDescriptor* blendStart[kVehicleWheelSlots] = {};
    const WheelDescriptor* blendTarget[kVehicleWheelSlots] = {};
    VehicleWheelRecord wheels[kVehicleWheelSlots];
    int32_t wheelCount = 0;
    int32_t contactCount = 0;
    int32_t prevContactCount = 0;
    float steerAngle = 0.0f;
    float maxSteer = 0.0f;
    int32_t gear = 0;
    float engineRate = 0.0f;
    float driveMagnitude = 0.0f;
    float groundSpeed = 0.0f;
    float roundedSpeed = 0.0f;
    int32_t mode = kVehicleModeFree;
    float chargeTimer = 0.0f;
    int32_t shiftMode = 0;
    VehicleWheelRayFilter wheelRayFilter = nullptr;
    const Body* wheelRayBody = nullptr;
    VehicleGroundFilter groundFilter = nullptr;
    void* groundUser = nullptr;
    uint8_t groundMask = 255;
    float halfExtents[3] = {0.0f, 0.0f, 0.0f};
    qel::Vector3 lastPosition;
    float travelSpeed = 0.0f;
    float impactSpeed = 0.0f;
    float impactAngle = 0.0f;
    float materialBlendTime = 0.0f;
    float materialBlendElapsed = 0.0f;
    uint32_t spare[3] = {0, 0, 0};
    float impacts[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t flags = 0;

    // Kept beside the fields for the bike's ride model: the wheelie, the
    // launch spin, the tracks and the last contact's flatness.
    float wheelieProgress = 0.0f;
    float wheelieRate = 0.0f;
    float launchSpin = 0.0f;
    int32_t trackCounter = 0;
    float flatness = 0.0f;
    qel::Vector3 driveSum;
};

// Flags of the flags word that only the bike's ride model uses.
inline constexpr uint32_t kBikeShiftedDown = 0x4;
inline constexpr uint32_t kBikeBrakeLock = 0x10;
inline constexpr uint32_t kBikeBrakeHeld = 0x20;
inline constexpr uint32_t kBikeGearChanged = 0x40;
inline constexpr uint32_t kBikeBlending = 0x80;
inline constexpr uint32_t kBikeDonut = 0x10000;
inline constexpr uint32_t kBikeStuntForce = 0x20000;
inline constexpr uint32_t kBikeAnchorPhase = kVehicleTrackAlways;   // 0x40000
inline constexpr uint32_t kBikeWobbleRunning = 0x80000;
inline constexpr uint32_t kBikeWobbleTrigger = 0x100000;
inline constexpr uint32_t kBikeWobbleSide = 0x200000;
inline constexpr uint32_t kBikeStuntEnd = 0x4000000;

// The bike's modes besides those of the vehicle.
inline constexpr int32_t kBikeModeReversing = 2;
inline constexpr int32_t kBikeModeCoasting = 4;
inline constexpr int32_t kBikeModeDriving = 6;
inline constexpr int32_t kBikeModeCharging = 7;
inline constexpr int32_t kBikeModeReleased = 8;
inline constexpr int32_t kBikeModeStandTurn = 9;

// Gear-change and launch events the bike raises on its owner.
inline constexpr int32_t kBikeEventLaunchCharge = 31;
inline constexpr int32_t kBikeEventGear0To1 = 32;
inline constexpr int32_t kBikeEventGear1To2 = 33;
inline constexpr int32_t kBikeEventGear2To1 = 34;
inline constexpr int32_t kBikeEventGear1To0 = 41;

// The bike: the rider's inputs turned into motion. An engine with a torque
// curve and gears, speed-dependent steering, a one-step lean joint, launches,
// the rear-brake hold, donuts about an anchor body, timed stunts, wobbles,
// airborne tracking with landing impacts, idle poses and the blend of its
// tuning toward the ground material's.
class Bike : public Vehicle {
public:
    Bike(Instance* owner, MultibodySystemImpl* world, const VehicleTuning* tuning, Body* body, const qel::Vector3& up,
         const qel::Vector3& forward);
    // Destroys the lean joint and the donut anchor, then as the vehicle.
    ~Bike() override;
    void Step(float time, float steer, uint32_t spare, float throttle, uint8_t reverse, uint8_t brake,
              uint32_t clutch) override;
    void Mount(Instance* rider) override;
    void Dismount() override;
    void ReleaseJoints() override;
    bool CanStunt() const override;
    void AddFallHeight(const float* record) override;
    float GetLongitudinalFriction(const WheelDescriptor* descriptor) const override;
    float GetLateralFriction(const WheelDescriptor* descriptor) const override;

    // The mode machine: throttle on, reverse and brake buttons, steering.
    void UpdateMode(bool throttleOn, bool reverse, bool brake, bool steering);
    // The signed drive force of this step; sets the engine rate and gear.
    float DriveForce(const qel::Vector3& worldForward, uint32_t clutch);
    // Engine rate per unit of wheel speed (0 when the wheels share no drive
    // or the ratio is 0).
    float FinalDriveFactor() const;
    // Starts blending the tuning toward `entry` over blendTime; `overrides`
    // (null: none) gives each wheel's descriptor of the entry.
    void ApplyMaterialEntry(const VehicleTuning* entry, float blendTime,
                            const WheelDescriptor* const* overrides = nullptr);
    void BlendTuning(float time);
    void StartWobble(bool running, float heading, float strength);
    void AirForce();
    void DonutStep(float steer);
    void StuntStep(float steer);
    void WobbleStep();
    // The donut's anchor body beside the front wheel, and its removal.
    void CreateAnchor(const qel::Vector3& point);
    void RemoveAnchor();

    Joint* leanJoint = nullptr;
    const VehicleTuning* activeTuning = nullptr;
    VehicleTuning workingTuning{};
    const VehicleTuning* blendStartTuning = nullptr;
    const VehicleTuning* materialEntry = nullptr;
    int32_t stuntSide = 0;            // 0 none, 1 right, 2 left
    mutable float stuntTimer = 0.0f;  // the friction blend timer: front-wheel friction reads advance it
    float stuntTimer2 = 0.0f;
    float wheelPhase = 0.0f;
    float wobbleSwings = 0.0f;
    float wobbleTimer = 0.0f;
    float wobbleAmplitude = 0.0f;     // degrees
    float wobbleFactor = 0.0f;
    float wobbleStrength = 0.0f;
    qel::Vector3 anchorLocal;
    Geometry* anchorGeometry = nullptr;
    Body* anchorBody = nullptr;
    Joint* anchorJoint = nullptr;
    float donutFrontRamp = 0.0f;
    float donutRearRamp = 0.0f;
    int32_t idlePose = -1;
    float idleTimers[2] = {0.0f, 0.0f};
    float anchorMass = 0.0f;
    float fallStartZ = 0.0f;
    float coastFade = 0.0f;
    float launchRate = 0.0f;
    float chargeStart = 0.0f;
    float launchTimer = 0.0f;
    float reverseTimer = -1.0f;

    // The rider's fall height while airborne (AddFallHeight).
    float fallHeight = 0.0f;
    // The model's parameters 0 (wheel phase) and 1 (the impact accumulators).
    qel::Vector4 modelParameters[2];
    // Seconds of the current step, for the reads that take no time.
    float frameTime = 0.0f;
    // The current lean angle measured by this step's lean controller.
    float currentLean = 0.0f;
    bool gearCountReported = false;
};

// Message 59's payload: the contact points of the body's pair this step
// (laid out as the scratch ring's pair record).
struct VehicleContactList {
    ContactPoint* contacts = nullptr;
    uint32_t count = 0;
};
// What the reactions read of the family: ride state and object record.
struct VehicleReactionContext {
    Vehicle* vehicle = nullptr;
    const VehicleObjectRecord* record = nullptr;
    int32_t rideState = 0;
    bool riderLinked = false;
};
// Crash or bump from the body's contacts (message 59): q is each point's
// normal impulse (PHYSOBJ_ContactImpulse).
void VehicleHandleContacts(const VehicleReactionContext& context, ContactPoint* contacts, int32_t count);
// A creature the vehicle ran into (message 60): the hit's damage and impact.
struct VehicleRiderContact {
    qel::Vector3 point;
    qel::Vector3 normal;
    Instance* other = nullptr;
};
void VehicleHandleRiderContact(const VehicleReactionContext& context, const VehicleRiderContact* contact);

// The ground ray the wheels use (the level's when installed, else the
// world's collision meshes) from `start` to `end`.
bool VEHICLE_CastGroundRay(const qel::Vector3& start, const qel::Vector3& end, VehicleGroundHit& hit);
// The instance takes its body's place (less its body offset) and bone 0 the
// body's matrix; false, changing nothing, without both or for a place that
// is not finite.
bool VEHICLE_PoseInstanceFromBody(Instance* owner, const Body* body);
// The bone that carries `bone` when a vehicle is posed: its model parent when
// that is an earlier bone, else bone 0 (also without a model); -1 for bone 0.
int32_t VEHICLE_PoseParent(const Model* model, int32_t bone);
