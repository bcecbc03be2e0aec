// Object event instructions: the packed lists of sounds, effects, script
// objects, script events and game commands an object runs when one of its
// events happens (birth, animation frames, game code, the global animation
// events). Lists are object data from outside: every walk is bounded by the
// object's data and stops, with a line on "Instance", at an entry that runs
// past it or at a missing end. Game thread only.
//
// Sound, effects, the camera and the global variables sit above this library:
// they install InstanceEventHooks at start-up; an entry left null does nothing.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "instance/record/instance.h"

class AnimProcessor;

struct InstanceEventHooks {
    // Starts a sound from sound data (class 0 kind 0) at a position; `keep`
    // adds it to the instance's sound list tagged with the segment.
    void (*playSoundData)(Instance* instance, const void* soundData, const qel::Vector3& position, int32_t variant,
                          int32_t bankIndex, bool keep, int32_t segment, float startTime) = nullptr;
    // Looks up a sound by its data-table id and starts it; false when there is none.
    bool (*playSoundById)(int32_t variant, const qel::Vector3& position, uint32_t soundId, float pitch, float volume,
                          int32_t time, float start) = nullptr;
    // Hands sound data to the instance's speech component.
    void (*speak)(Instance* instance, const void* soundData) = nullptr;
    // Runs an effect instruction (class 1, any op but 48, 49 and 51).
    void (*runEffectInstruction)(Instance* instance, const void* object, const uint8_t* instruction, uint32_t size,
                                 int32_t variant, bool mirrored) = nullptr;
    // Fades the instance's current model towards a value in [0, 1].
    void (*fadeModel)(Instance* instance, float target) = nullptr;
    void (*cameraShake)(int32_t player, int32_t shake) = nullptr;
    void (*setGlobalByte)(int32_t index, uint8_t value) = nullptr;
    // Sound-system commands 1 and 2 (a, b, seconds).
    void (*soundSystemCommand)(int32_t command, int32_t a, float b, float seconds) = nullptr;
    // The sound component's slot command at a segment.
    void (*soundSlotCommand)(Instance* instance, int32_t slot, int32_t action, int32_t segment, bool mirrored) = nullptr;
    // The effect system's timed global state runs (key 44 runs only then).
    bool (*timedGlobalStateRuns)() = nullptr;
    // The sound bank index of an object id (0 when absent).
    int32_t (*soundBankIndex)(int32_t objectId) = nullptr;
};
void INSTANCE_SetEventHooks(const InstanceEventHooks& hooks);
const InstanceEventHooks& INSTANCE_GetEventHooks();

// The position the last event with a position gave.
const qel::Vector3& INSTANCE_GetEventPosition();
// True while an animation event that carries a world position runs (its
// position is INSTANCE_GetEventPosition()).
bool INSTANCE_EventPositionMarked();

// Runs every enabled entry of `key` whose filter is 0 or `variant` from the
// list (the object's own when null). Returns 0xFFFF.
int32_t INSTANCE_RunEventInstructions(Instance* instance, const void* object, int32_t key, int32_t variant,
                                      const qel::Vector3* position, const void* list);
// Dispatches one entry of `size` bytes by its class.
void INSTANCE_RunEventInstruction(const uint8_t* entry, uint32_t size, int32_t variant, int32_t eventClass,
                                  Instance* instance, const void* object, const qel::Vector3* position);

// Object-event handlers: the first enabled entry (filter 0 or the variant)
// whose key has a registered handler gives the result; 0 without one.
using ObjectEventHandler = uintptr_t (*)(Instance* instance, const uint8_t* entry);
void INSTANCE_RegisterObjectEventHandler(int32_t key, ObjectEventHandler handler);
void INSTANCE_ClearObjectEventHandlers();
uintptr_t INSTANCE_DispatchObjectEvent(Instance* instance, const void* object, int32_t variant, const void* list);

// Animation-frame events of key `key` on processor 0's section 0.
void INSTANCE_TriggerAnimEvent(Instance* instance, int32_t key, int32_t parameter, uint32_t flags,
                               const qel::Vector3* position);

// What an animation section hands its callback.
struct InstanceAnimEvent {
    int32_t eventClass = 0;
    int32_t filter = 0;
    int32_t parameter = 0;   // the event's parameter (its low byte is the sound's segment)
    int32_t delay = 0;
};
constexpr int32_t kAnimCallbackFinished = 1;
constexpr int32_t kAnimCallbackSectionEvent = 6;
constexpr int32_t kAnimCallbackObjectEvent = 7;
struct InstanceAnimCallbackRecord {
    int32_t kind = 0;
    Instance* instance = nullptr;
    AnimProcessor* processor = nullptr;
    int32_t sectionIndex = 0;
    InstanceAnimEvent event;
    uint16_t header = 0;                  // the entry's header
    int32_t key = 0;
    const uint8_t* classData = nullptr;   // bounded by classDataSize
    uint32_t classDataSize = 0;
    const void* object = nullptr;         // kind 7: the object whose list held the entry
};
void INSTANCE_AnimCallback(void* record);
// A track's report handed to INSTANCE_AnimCallback for `instance`: kind 6
// unpacks the event code {key, segment, filter, class} and its payload.
void INSTANCE_ForwardTrackEvent(Instance* instance, AnimProcessor* processor, int32_t track, int32_t kind,
                                intptr_t code, intptr_t payload);
// INSTANCE_AnimCallback in the shape of a track callback, the instance as
// its data.
void INSTANCE_AnimTrackCallback(AnimProcessor* processor, int32_t requestId, const void* word, int32_t track,
                                int32_t kind, intptr_t code, intptr_t payload, uintptr_t instance);

// Delayed event instructions wait in the eight delayed-event slots of the
// family state (ObjState) the instance's user data begins with; an instance
// without one drops them. The family ticks them (ObjState::TickTimers).
int32_t INSTANCE_CountDelayedEvents(const Instance* instance);

// The global animation events of a list of `size` bytes between two times.
void INSTANCE_RunGlobalAnimEvents(float from, float to, uint32_t flags, const void* list, uint32_t size);
// The intro unique id that names player 0 in global lists ("globalaniminfo"'s
// reserved id), and where player 0's instance comes from.
void INSTANCE_SetGlobalAnimPlayerTarget(uint32_t reservedId, Instance* (*player0)());

void INSTANCE_PlaySoundInstruction(const uint8_t* instruction, uint32_t size, Instance* instance,
                                   const qel::Vector3* position, int32_t variant, uint32_t segmentArgument,
                                   int32_t processorIndex, int32_t sectionIndex, bool mirrored);
void INSTANCE_PlaySoundAt(int32_t variant, const qel::Vector3& position, uint32_t soundId, float pitch, int32_t volume,
                          int32_t time, float start);
void INSTANCE_PlayRandomSound(const uint8_t* instruction, uint32_t size, Instance* instance,
                              const qel::Vector3* position, int32_t variant);
void INSTANCE_RunGameCommand(Instance* instance, int32_t variant, const uint8_t* instruction, uint32_t size,
                             int32_t segment, bool mirrored);

// The spread helpers draw from the engine's shared seed (qel::NextRandomSineSeed).
// value + a uniform draw in [-spread, spread], clamped to [-60, 59.996];
// unchanged when spread is 0.
float RandomSpreadFloat(float value, float spread);
// value + truncate(u x 2 x spread - spread + 0.5), clamped to [0, 127].
int32_t RandomSpreadByte(int32_t value, int32_t spread);
