// Family 29, the vehicle: a rigid-body object a player mounts and rides. The
// family wraps one Vehicle (objects/vehicle.h) and is its instance side:
// birth and tear-down, the per-frame process with the animation events the
// rider's state machine reacts to, the late step that keeps the model on the
// body, mount and dismount by messages, its queries and the warning of
// enemies in its path. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ai/enemy_attack_announcement.h"
#include "core/math/vector.h"
#include "instance/record/family_data.h"
#include "objects/family/looping_sound.h"
#include "objects/family/nav_obstacle.h"
#include "objects/vehicle/vehicle_data.h"

class Body;
class Player;
class Vehicle;
struct GameTracker;
struct Instance;

// Ride states.
inline constexpr uint8_t kRideIdle = 0;
inline constexpr uint8_t kRideMounting = 1;
inline constexpr uint8_t kRideDismounting = 2;
inline constexpr uint8_t kRideParked = 3;
inline constexpr uint8_t kRideRidden = 4;
inline constexpr uint8_t kRideLandingNext = 6;
inline constexpr uint8_t kRideLanding = 7;
inline constexpr uint8_t kRideDestroyed = 10;

// The family's user data.
struct VehicleData : ObjState {
    Vehicle* vehicle = nullptr;         // owned
    Body* extraBody = nullptr;          // destroyed with its geometries at tear-down
    float extraValue = 0.0f;
    LoopingSound* engineSound = nullptr;   // owned
    NavObstacleRecord obstacle;
    float prevSteerDeg = 0.0f;
    uint8_t riderLinked = 0;
    uint8_t noDismount = 0;
    uint8_t userByte = 0;
    uint8_t rideState = kRideParked;
    uint8_t fastWheelMask = 255;
    int32_t groundMaterial = 0;
    uint32_t lastHitTime = 0;
    int32_t lastHitType = 0;
    int16_t spareShort = -1;
    int16_t lastHitCode = -1;
    uint32_t nextWarnTime = 0;
    uint8_t poseDone = 0;
    Instance* rider = nullptr;          // the instance linked by message 505
};

// The family row's handlers.
void VehicleInit(Instance* instance, GameTracker* gameTracker);
void VehicleProcess(Instance* instance);
void VehicleLateProcess(Instance* instance);
uintptr_t VehicleQuery(Instance* instance, int32_t id);
uintptr_t VehicleState(Instance* instance, ObjStateMessage* message);

// The Vehicle of a vehicle instance; null for another instance.
Vehicle* VEHICLE_GetVehicle(const Instance* instance);
VehicleData* VEHICLE_GetData(const Instance* instance);
// The family record when it lies whole inside the object's data.
const VehicleObjectRecord* VEHICLE_GetRecord(const Instance* instance);

// The one impulse record message 43 carries; each call overwrites it.
struct ImpulseRecord {
    qel::Vector3 position;
    qel::Vector3 impulse;
    qel::Vector3 force;
    qel::Vector3 torque;
    Instance* instance = nullptr;
    Instance* other = nullptr;
    int32_t kind = 0;
};
// Null position: the instance's (zero without one); null vectors are zero.
ImpulseRecord* ImpulseRecord_Make(int32_t kind, Instance* instance, const qel::Vector3* position,
                                  const qel::Vector3* velocity, const qel::Vector3* force,
                                  const qel::Vector3* torque, Instance* other);

// The rider's side of a ridden vehicle: the view its states read and the
// step its ride runs each frame with the rider's inputs.
void VEHICLE_InstallRiderHooks();

// True when the player rides a vehicle whose mode is `mode`; on foot only
// for mode 0.
bool VEHICLE_PlayerVehicleModeIs(const Player* player, int32_t mode);

// Message 325's payload to a warned enemy: the announcement with the caller
// as attacker and no reaction flags, so the enemy's reaction lets it pass.
using VehicleWarning = EnemyAttackAnnouncement;
// The block query 349 hands an enemy (it may change the values).
struct VehicleWarningLimits {
    float timeWindow = 30.0f;
    float distanceLimit = 1000.0f;
    float ratioLimit = 1.0f;
};
// Warns every enemy ahead of the caller along its travel (or, slower than
// 1.0, its forward axis); returns how many were warned.
int32_t VehicleWarnEnemies(Instance* caller, const qel::Vector3& position, const qel::Vector3& velocity, int32_t flag);

// The trace's fields of a vehicle instance ("ride R mode M wheels N speed S
// obstacle O"); empty for another instance.
void VEHICLE_TraceText(const Instance* instance, char* out, size_t size);
