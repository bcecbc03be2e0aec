// Object effect instructions: FX_RunObjectInstruction (fx_instance.h) and
// what it keeps: the timeline effect (kind 10) with its event window, the
// global effect blend's step, the two weather levels, and the hook that hands
// the instructions of object event lists to it. Game thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;
class FXInstance;
class ParticleSystem;

// Runs the events of `events` (an event list of `size` bytes, the object
// event-list format) that are not disabled, whose sub-id filter is 0 or
// filterA, whose key byte is filterB (any for 0) and whose time t has
// from <= t < to. A list without its end stops at the end of its bytes.
// True only when no event ran and every event's time is below `to`: nothing
// is left to play.
bool FX_RunEventWindow(Instance* owner, const void* object, const void* events, uint32_t size, int32_t filterA,
                       int32_t filterB, const qel::Vector3* position, int32_t from, int32_t to);

// The timeline update (kind 10), as the effect pass calls it.
void FX_UpdateTimeline(FXInstance* effect, ParticleSystem* system, Instance* player);

// Moves the effect blend towards its target by its rate x ticks (not past it).
void FX_StepEffectBlend(int32_t ticks);

// Weather levels of ops 7 and 8 (0 to 1024) with their companion values and
// the place weather B started from.
struct FxWeatherLevels {
    int32_t levelA = 0;
    int32_t levelB = 0;
    int32_t companionA = 0;
    int32_t companionB = 0;
    qel::Vector3 origin;
};
extern FxWeatherLevels gFxWeather;
// The global byte variable weather B's switch is kept in.
inline constexpr int32_t kFxWeatherBVariable = 2;

// A player rumble reaches: its instance and its pad.
struct FxRumblePlayer {
    Instance* instance = nullptr;
    int32_t pad = -1;
};
inline constexpr int32_t kFxRumblePlayers = 2;
// Fills the active players (an instance and a pad each) and returns how
// many; installed by the game (null: no player is active).
extern int32_t (*gFxActivePlayers)(FxRumblePlayer out[kFxRumblePlayers]);
// Rumble of ops 13 to 16 reaches the players within this squared distance,
// its strength falling to 0 there.
inline constexpr float kFxRumbleRangeSq = 9988760.0f;

// The effects of the active list that are not ending.
int32_t FX_CountLiveEffects();

// Op 35's child object, which the object layer births (installed at
// start-up; null: op 35 births nothing): an instance of the object in slot
// `slot` of the owner's child list, playing animation `animation` once and
// removed when it ends. Returns the child or null.
using FxChildObjectHook = Instance* (*)(Instance* owner, int32_t slot, int32_t animation);
void FX_SetChildObjectHook(FxChildObjectHook hook);

// Hands class-1 event instructions of object event lists to
// FX_RunObjectInstruction (the instance events' effect hook).
void FX_InstallInstructionHooks();
