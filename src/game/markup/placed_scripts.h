// Script classes of placed objects that need more than an instance: trigger
// planes and trigger volumes (which watch instances through the watcher pool
// and sit in registries the trigger processing walks), checkpoints and water
// volumes. Each keeps everything of NsInstance and adds its natives by index.
// Main thread only.
#pragma once
#include <cstdint>

#include "instance/record/instance_pool.h"
#include "script/core_base.h"
#include "script/script_dispatcher.h"

namespace qel {

// Trigger flag word bits.
inline constexpr uint32_t kTriggerEnabled = 0x80000000u;
inline constexpr uint32_t kTriggerPlayers = 0x40000000u;
inline constexpr int32_t kTriggerRegistryCapacity = 512;

// The shape of a trigger's instance, from its intro's trigger-shape block
// (IntroTriggerShape); without one, a box of half sizes the instance's scale.
inline constexpr uint8_t kTriggerShapeBox = 1;
inline constexpr uint8_t kTriggerShapeSphere = 2;
struct TriggerShape {
    uint8_t kind = kTriggerShapeBox;
    uint8_t gate = 0;                      // a gate volume: every player must be inside
    float halfExtents[3] = {0.0f, 0.0f, 0.0f};
    float radius = 0.0f;
};
// Takes the instance's shape: its intro's block, else its scale as a box.
TriggerShape TRIGGER_ShapeOf(const Instance* instance);

class NsTriggerPlaneBase : public NsInstance {
public:
    explicit NsTriggerPlaneBase(ScriptType* type) : NsInstance(type) {}
    ~NsTriggerPlaneBase() override;
    // Tagged queries for the instance, a place in the plane registry, then
    // the core start.
    void StartObject() override;
    // Leaves the registry and hands its watcher nodes back, so no watched
    // instance keeps a link into this object once it is collected.
    void StopObject() override;

    uint32_t m_flags = kTriggerEnabled | kTriggerPlayers;
    InstanceWatcherNode* m_watched = nullptr;
    TriggerShape m_shape;
};

class NsTriggerVolumeBase : public NsInstance {
public:
    explicit NsTriggerVolumeBase(ScriptType* type) : NsInstance(type) {}
    ~NsTriggerVolumeBase() override;
    // As the plane, with the volume registry; the instance's message handler
    // becomes the volume message filter.
    void StartObject() override;
    void StopObject() override;

    uint8_t m_refresh = 0;        // set when the instance hears message 41 or 42
    uint32_t m_flags = kTriggerEnabled | kTriggerPlayers;
    InstanceWatcherNode* m_watched = nullptr;
    TriggerShape m_shape;
    // The trigger pass's volume state.
    uint8_t resetRequested = 0;
    uint8_t outsideMode = 0;    // 1: act when every player is outside or dead
    uint8_t gateMode = 0;       // 0: every player inside; 1: all accounted for, one outside
    uint8_t allPlayersInside = 0;
    uint8_t anyPlayerInside = 0;
    uint8_t aliveInside = 0;    // one bit per player
    uint8_t deadInside = 0;
    // What the volume's instance and its gate component were told; the
    // trigger classes give them no further meaning yet.
    int32_t m_firstNotifications = 0;
    int32_t m_secondNotifications = 0;
    int32_t m_gateNotifications = 0;
};

class NsCheckpointBase : public NsInstance {
public:
    explicit NsCheckpointBase(ScriptType* type) : NsInstance(type) {}
};

// A generator's script: its natives act on the bound instance's spawner
// state; slot 12 is the generator's own reset (no kill, no new birth).
class NsGeneratorBase : public NsInstance {
public:
    explicit NsGeneratorBase(ScriptType* type) : NsInstance(type) {}
    void Reset() override;
};

class NsWaterVolumeBase : public NsInstance {
public:
    explicit NsWaterVolumeBase(ScriptType* type) : NsInstance(type) {}
};

// The registries the trigger processing walks, in registration order.
int32_t TRIGGER_PlaneCount();
NsTriggerPlaneBase* TRIGGER_PlaneAt(int32_t index);
int32_t TRIGGER_VolumeCount();
NsTriggerVolumeBase* TRIGGER_VolumeAt(int32_t index);

// The events the types cached at bind (planes 6 and 7; volumes 6-23 but 15,
// 21 and 22), for the trigger processing.
const ScriptEventCache& NsTriggerPlaneBase_Events();
const ScriptEventCache& NsTriggerVolumeBase_Events();
// The checkpoint type's events 0-2 (1 and 2: before and after a checkpoint
// save).
const ScriptEventCache& NsCheckpointBase_Events();

// The volume message filter: messages 41 and 42 set the refresh byte of every
// registered volume of the instance. Gives no meaningful answer.
uintptr_t TRIGGER_VolumeMessageFilter(Instance* instance, int32_t message, uintptr_t data);

// Script lengths and times to internal units: x 3.1605, rounded by adding 0.5
// and truncating.
int32_t WATER_ScriptToInternal(float value);

// Messages the water and checkpoint natives post.
inline constexpr int32_t kMessageCheckpointReached = 407;
inline constexpr int32_t kMessageWaterCurrent = 436;
inline constexpr int32_t kMessageWaterLevel = 437;

// Native functions by index, as the types bind them.
void NsTriggerBase_StartTrackingInstance(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
void NsTriggerBase_StopTrackingInstance(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
void NsTriggerBase_SetEnabled(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
void NsTriggerBase_IsEnabled(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
void NsTriggerBase_SetPlayersTrigger(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
void NsTriggerBase_DoPlayersTrigger(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
void NsCheckpointBase_CheckpointReached(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
void NsGeneratorBase_Spawn(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
void NsGeneratorBase_SpawnByKey(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
void NsGeneratorBase_Enable(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
void NsGeneratorBase_Disable(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
void NsGeneratorBase_KillAll(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
void NsGeneratorBase_Reset(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
void NsGeneratorBase_GetSpawnedCount(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
void NsGeneratorBase_GetSpawned(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
// Event 0 on a generator's script object with the new spawn's script object.
void GENERATOR_NotifySpawned(Instance* generator, Instance* spawned);
void NsWaterVolumeBase_SetWaterCurrent(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
void NsWaterVolumeBase_SetWaterDepth(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
void NsWaterVolumeBase_SetWaterLevelToMarker(ScriptObject* self, int32_t argc, const uint32_t* args,
                                             Ref32<void> result);
void NsWaterVolumeBase_SetWaterCurrentSpeed(ScriptObject* self, int32_t argc, const uint32_t* args,
                                            Ref32<void> result);
void NsWaterVolumeBase_GetWaterDepth(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);

// Registers the classes' native types with the native class registry and
// installs what the instance library calls up into these classes and the
// occupancy map (the generator's spawned event, SetOccupancyValues); call
// before the native types are registered.
void PLACED_RegisterNativeClasses();

}  // namespace qel
