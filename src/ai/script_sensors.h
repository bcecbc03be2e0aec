// Script sensors: spheres around an anchor that fire a script event when
// something enters or leaves them. "rangesensor" and "sightsensor" values test
// every active instance that has a script object (the sight sensor with a line
// of sight) from a scanning script thread of their own; "playersensor" values
// test the player characters, every other frame, from the frame update's
// player-sensor step, and are arbitrated by the host in co-op.
//
// A value holds a counted reference to a shared record; copying shares it.
// The scanning thread holds only a weak reference and ends once the record is
// gone. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_set>

#include "core/containers/rc_object.h"
#include "core/containers/weak_ref.h"
#include "core/memory/ref32.h"
#include "script/gc_handle.h"
#include "script/script_sequence.h"
#include "script/script_values.h"

struct Instance;

namespace qel {
class IAnchor;
class ScriptObject;
}  // namespace qel

class ScriptInstanceSensorInst;
class NtPlayerSensorInst;

// The value of "rangesensor" and "sightsensor" (8 bytes): a counted reference.
struct ScriptInstanceSensor {
    uint32_t reserved = 0;
    qel::Ref32<ScriptInstanceSensorInst> inst;
};
static_assert(sizeof(ScriptInstanceSensor) == 8 && alignof(ScriptInstanceSensor) == 4);
using NtRangeSensor = ScriptInstanceSensor;
using NtSightSensor = ScriptInstanceSensor;

// The value of "playersensor" (4 bytes).
struct NtPlayerSensor {
    qel::Ref32<NtPlayerSensorInst> inst;
    // Switches the sensor: a sensor whose anchor instance is driven from the
    // partner machine ignores it; one with a local network controller tells
    // the partner (SensorEnablePacket) when the value changes.
    static void SetEnabled(NtPlayerSensorInst* sensor, bool enabled);
};
static_assert(sizeof(NtPlayerSensor) == 4);

// The script's initialiser of a sensor value: {int32 shape; u8 enter; u8
// exit; u8 one shot; u8 enabled; float radius; string name}; the player
// sensor takes the first six fields.
struct SensorCreationRecord {
    int32_t shapeType = 0;
    uint8_t triggerOnEnter = 0;
    uint8_t triggerOnExit = 0;
    uint8_t oneShot = 0;
    uint8_t enabled = 0;
    float radius = 0.0f;
    std::string name;
};
// Reads a creation record from script data; false (and an empty record) when
// the data cannot hold it. The name is kept to its terminated length, at
// most kSensorNameLimit bytes.
inline constexpr uint32_t kSensorNameLimit = 255;
bool SENSOR_ReadCreationRecord(const void* source, bool withName, SensorCreationRecord* out);

class ScriptInstanceSensorThread;

class ScriptInstanceSensorInst : public qel::RCObject {
public:
    explicit ScriptInstanceSensorInst(const SensorCreationRecord& record, bool sight);
    ~ScriptInstanceSensorInst() override;

    // Fires the owner's event for the instance (entered 1, left 0).
    virtual void Fire(Instance* instance, bool entered);
    // Whether the instance is inside.
    virtual bool Test(Instance* instance);
    // One scan over the active instances.
    void Scan();

    qel::IAnchor* anchor = nullptr;
    uint8_t triggerOnEnter = 0;
    uint8_t triggerOnExit = 0;
    uint8_t oneShot = 0;
    uint8_t enabled = 0;
    std::string name;
    ScriptInstanceSensorThread* thread = nullptr;   // counted
    std::unordered_set<uint32_t> inside;            // instance serials
    int32_t shapeType = 0;
    float radiusSquared = 0.0f;
    qel::GCHandle owner;
    bool sight = false;
    // A value naming this record, handed to the owner's event.
    ScriptInstanceSensor self;
};
using NtRangeSensorInst = ScriptInstanceSensorInst;
using NtSightSensorInst = ScriptInstanceSensorInst;

class ScriptInstanceSensorThread : public qel::ScriptThread {
public:
    explicit ScriptInstanceSensorThread(ScriptInstanceSensorInst* sensor) : m_sensor(sensor) {}
    void Update(float dt) override;
    bool IsAlive() const override;
    void Finish() override { m_sensor.Assign(nullptr); }

private:
    mutable qel::WeakRef m_sensor;
};

class NtPlayerSensorInst : public qel::RCObject {
public:
    explicit NtPlayerSensorInst(const SensorCreationRecord& record);
    ~NtPlayerSensorInst() override;
    // Whether the player character is inside.
    bool Test(Instance* player) const;
    // A player entered or left. In a session the machine that drives the
    // player asks the host (SensorRequestPacket) and the partner's copy of
    // the player is ignored; offline, for a sensor or player without a
    // network id, or from the host's response, the owner's event fires (a
    // one-shot sensor is disabled first).
    void Trigger(Instance* player, bool entered, bool fromResponse = false);
    // The start of the owning member: radius override, the players' current
    // state, and enters for players inside unless restarting.
    void Start(qel::ScriptObject* ownerObject, bool restarting);

    int32_t shapeType = 0;
    uint8_t triggerOnEnter = 0;
    uint8_t triggerOnExit = 0;
    uint8_t oneShot = 0;
    uint8_t enabled = 0;
    float radiusSquared = 0.0f;
    qel::GCHandle owner;
    qel::IAnchor* anchor = nullptr;
    uint8_t wasInside[2] = {0, 0};
    NtPlayerSensor self;
};

// The player-sensor step: once a frame; each sensor is examined every other
// frame.
void PLAYERSENSORS_Update();
int32_t PLAYERSENSORS_Count();
// Forgets the frame counter (a new game).
void PLAYERSENSORS_Reset();
// What a SensorEnablePacket applies: the sensor whose anchor instance's
// network controller has that id takes the value; an unknown id changes
// nothing. Returns whether a sensor took it.
bool PLAYERSENSORS_ApplyEnable(uint16_t networkId, bool enabled);
// What a SensorResponsePacket applies: every sensor known by `sensorId`
// fires for the player of `playerId`'s controller. Returns how many fired.
int32_t PLAYERSENSORS_ApplyResponse(uint16_t playerId, uint16_t sensorId, bool entered);

// The player-sensor radius overrides: rows {intro unique id, radius}; an
// empty table overrides nothing.
struct PlayerSensorRadiusOverride {
    uint32_t introUniqueId;
    float radius;
};
void PLAYERSENSORS_SetRadiusOverrides(const PlayerSensorRadiusOverride* rows, int32_t count);

// The (row, registered native) pairs of "NtRangeSensor", "NtSightSensor" or
// "NtPlayerSensor"; null for any other class.
const qel::NativeRows* SENSORS_ScriptTypeRows(const char* className);

// Registers the three value types' classes with the native class registry;
// call before the native types are registered.
void SENSORS_RegisterScriptTypes();
