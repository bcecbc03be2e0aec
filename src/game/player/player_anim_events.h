// What the player's animation processors report to it: the section
// callbacks of the full-body processor (0), the upper-body processor (1) and
// the layer processors (2 and 4). Animation ends and queue ends become player
// events (the message event queue, whose dispatch hands them to the state
// control), bone-controller ends release their controllers, and event
// instructions go to the animation-command handler or the instance's event
// handling, which runs effect instructions (those of command 44 only while
// the effect system's timed global state runs) and the rest.
#pragma once
#include <cstdint>

class AnimProcessor;
struct Instance;

// The record an animation end carries as its event's data: the instance,
// the processor's word (0 for the full-body processor, the upper-body state
// word for the upper-body one), the request id and the event's first value,
// and the processor index the state control picks its agent by.
struct PlayerAnimEventRecord {
    Instance* instance = nullptr;
    int32_t word = 0;
    int32_t second = 0;   // the event's first value (for an end: the time reached)
    int32_t first = 0;    // the id of the request that played
    int32_t processor = 0;
};
// The next record of a ring of scratch records; each stays valid until the
// ring comes round again (kScratchEventRecords allocations later), longer
// than the frame whose events carry it.
inline constexpr int32_t kScratchEventRecords = 64;
PlayerAnimEventRecord* ScratchRing_AllocEventRecord();

// Player events the callbacks queue.
inline constexpr int32_t kPlayerEventAnimEnd = 21;           // no data
inline constexpr int32_t kPlayerEventAnimFinished = 140;     // the record
inline constexpr int32_t kPlayerEventAnimQueueEmpty = 141;   // the record
inline constexpr int32_t kPlayerEventAnimInterrupted = 142;  // the record
// How long a bone controller an animation ends takes to fade (track time),
// and how fast a layer processor's weight falls at its end (per frame unit).
inline constexpr float kAnimEventControllerFade = 300.0f;
inline constexpr float kAnimEventLayerFadeRate = 4.0f;
// The upper-body instruction the layer processors hand on.
inline constexpr uint16_t kAnimEventLayerUpperBodyOp = 117;

// callback(processor, request id, data, track, kind, a, b, callback data), the
// processors' track callback: kinds 1 (end: a = the time reached), 2 (loop),
// 4 (bone-controller end: a = kind, b = bone, data word = the mode), 5, 6
// (instruction: a = the event code, b = its payload), 8 (queue empty), 9
// (animation set).
void PLAYER_AnimEvent0(AnimProcessor* processor, int32_t requestId, const void* data, int32_t track, int32_t kind,
                       intptr_t a, intptr_t b, uintptr_t dataWord);
// Where a bone-controller end of another mode goes once its mode is 5 or
// more: the markers' hook {processor, bone, kind, mode}, installed by the
// code that owns the markers (null: such ends do nothing). The last one set
// stays; null removes it.
using PlayerControllerMarkerHook = void (*)(AnimProcessor* processor, uint8_t bone, uint8_t kind, uintptr_t mode);
void PLAYER_SetControllerMarkerHook(PlayerControllerMarkerHook hook);
// The attack spheres an animation-set event turns off (model entry keys).
inline constexpr int32_t kAnimSetFirstModelPart = 7;
inline constexpr int32_t kAnimSetLastModelPart = 10;
void PLAYER_AnimEvent1(AnimProcessor* processor, int32_t requestId, const void* data, int32_t track, int32_t kind,
                       intptr_t a, intptr_t b, uintptr_t dataWord);
void PLAYER_AnimEventLayer(AnimProcessor* processor, int32_t requestId, const void* data, int32_t track,
                           int32_t kind, intptr_t a, intptr_t b, uintptr_t dataWord);

class Player;
// Runs the player's pending animation events: each event of animEvents from
// the cursor's read index on runs the object's event instructions of its key
// (INSTANCE_TriggerAnimEvent); last := the last one run, and read and start
// move behind it. Player::TriggerAnimEvent runs the event it raises at once.
void PlayerAnimEvents_Run(Player* player);

// The event callback message 176 gives the first processor: only bone
// controller ends (kind 4, a = kind, b = bone, data word = the operation)
// act: operation 0 fades the controller out over kAnimEventControllerFade,
// 4 parks it at once.
void PLAYER_AnimEventReleaseControllers(AnimProcessor* processor, int32_t requestId, const void* data, int32_t track,
                                        int32_t kind, intptr_t a, intptr_t b, uintptr_t dataWord);
