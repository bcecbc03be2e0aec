// Messages and queries between instances, the resume of a suspended instance,
// broadcasts by class mask, the default query and message handlers, and the
// list of active instances. Game thread only. Handlers may post further
// messages and kill instances; nothing is destroyed before the destroy pass.
#pragma once
#include <cstdint>

#include "instance/record/instance.h"

// Message ids the instance core sends or handles.
constexpr int32_t kMsgRemoveRequest = 3;
constexpr int32_t kMsgKill = 4;
constexpr int32_t kMsgSwitchOff = 7;
constexpr int32_t kMsgRemoveSpecial = 9;
constexpr int32_t kMsgPlayObjectAnim = 11;
constexpr int32_t kMsgSetPosition = 16;
constexpr int32_t kMsgSetRotation = 17;
constexpr int32_t kMsgSuspended = 18;
constexpr int32_t kMsgResumed = 19;
constexpr int32_t kMsgPlayAnim = 22;
constexpr int32_t kMsgSetPlayMode = 25;
constexpr int32_t kMsgChildAttached = 32;
constexpr int32_t kMsgPlayerMoved = 33;
constexpr int32_t kMsgDestroyed = 34;
constexpr int32_t kMsgRestoreState = 35;
constexpr int32_t kMsgChildDetached = 36;
constexpr int32_t kMsgBonesOffset = 37;
constexpr int32_t kMsgSpawned = 41;
constexpr int32_t kMsgIntroduced = 42;
constexpr int32_t kMsgMarkerRequest = 257;
constexpr int32_t kMsgWarpedToMarker = 358;
constexpr int32_t kMsgPlayerMarkup = 482;   // 483: the same in the second mode
// Query ids the instance core asks or answers.
constexpr int32_t kQueryClassMask = 1;
constexpr int32_t kQueryPosition = 6;
constexpr int32_t kQueryRotation = 7;
constexpr int32_t kQueryFirstBoneMatrix = 11;
constexpr int32_t kQueryTrack0Anim = 17;
constexpr int32_t kQuerySection0Value = 18;
constexpr int32_t kQuerySaveState = 23;
constexpr int32_t kQueryNotDefinitionBit = 98;
constexpr int32_t kQueryZeroVector = 221;
constexpr int32_t kQueryUberComposite = 371;
constexpr int32_t kQueryKeepScriptBound = 372;
constexpr uint32_t kClassMaskDefault = 0x80000000u;

// Message 11: play another instance's object animation.
struct InstancePlayObjectAnimData {
    Instance* instance;
    Instance* source;
    int32_t entry;
    int32_t start;
    int32_t blend;     // non-zero: the track cache is reset when nothing is requested
    float rate;        // section 0's playback rate afterwards (object families)
    int32_t mode;
};
// Message 22: play an animation on section 0, then set track 0's play mode.
struct InstancePlayAnimData {
    int32_t unused;
    int32_t animIndex;
    int32_t param1;
    int32_t param2;    // non-zero: the track cache is reset when nothing is requested
    int32_t playMode;
};

// Resumes the instance first when it has a handler, then delivers; 0 for a
// null instance or one without a handler (nothing is called then).
uintptr_t INSTANCE_PostMessage(Instance* instance, int32_t message, uintptr_t data);
// The query handler's answer; 0 without one.
uintptr_t INSTANCE_Query(Instance* instance, int32_t query);
// Posts to every active instance but `except` whose class mask (query 1)
// shares a bit with `mask`; the next instance is taken after each handler.
void INSTANCE_BroadcastMessage(Instance* except, uint32_t mask, int32_t message, uintptr_t data);
// A suspended instance gets message 19 and its switched-off state back.
void INSTANCE_Resume(Instance* instance);
// As the default query, but 95 answers 1.
uintptr_t INSTANCE_DefaultQueryWithTag(Instance* instance, int32_t query);
// Plays animation animIndex on `section` of processor 0 as a request with two
// parameters; nothing without an animation component.
void INSTANCE_PlayAnim(Instance* instance, int32_t section, int32_t animIndex, int32_t param1, int32_t param2);
// Plays entry `index` of the source's object animation list on the target's
// processor 0: section 0 (the first channel) starts the entry at `frame`,
// every track takes the entry's animation when it is loaded, the processor
// plays at the entry's speed times `speedFactor`, and the request carries the
// blend set-up (`mode` 0, 1 or 2; others take 0). The section names the list
// entry. False, with nothing played, without a processor, an object or such
// an entry.
bool INSTANCE_PlayAnimFromObject(Instance* target, const Instance* source, int32_t index, float frame,
                                 float speedFactor, int32_t mode);
// Gives an instance without one an animation component (one processor on its
// animation model); then, unless the index is 255, plays that animation on
// section 0 with no parameters and rewinds and plays track 0 (mode 2).
constexpr uint8_t kEnsureAnimNoPlay = 255;
void INSTANCE_EnsureAnimAndPlay(Instance* instance, uint8_t animIndex);

// The active list (instance_pool.cpp): pool records are pushed at the head,
// records made outside the pool appended.
void INSTANCE_AddActive(Instance* instance);
void INSTANCE_RemoveActive(Instance* instance);
Instance* INSTANCE_FirstActive();
Instance* INSTANCE_NextActive(const Instance* instance);
