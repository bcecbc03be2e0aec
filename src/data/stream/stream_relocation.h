// Hooking units together at their stream portals and moving a unit (or the
// world) so that two hooked portals coincide. Offsets are {x, y, z}. Main
// thread only.
#pragma once
#include <cstdint>

struct LevelRecord;
struct LevelSignal;
struct StreamUnit;

LevelSignal* STREAM_FindSignalWithID(LevelRecord* level, int32_t id);
// Links a loaded unit's portals with the resident units and, where this unit
// must be placed by a neighbour, relocates it once (the first non-zero offset).
void STREAM_HookUnitSignals(StreamUnit* unit, StreamUnit* mainUnit);
// Moves one unit's scene data.
void RelocateUnit(StreamUnit* unit, const float offset[3]);
// Moves everything not stored per unit; the offset becomes the world shift.
void RelocateWorld(const float offset[3]);
// Moves a unit's scene data, its level data and its overlays', its sound
// geometry and the instances standing in it.
void STREAM_RelocateUnit(StreamUnit* unit, const float offset[3]);
// Moves one unit's level data.
void STREAM_ShiftUnitData(const float offset[3], StreamUnit* unit);

const float* STREAM_GetWorldShift();
void STREAM_ClearWorldShift();
// Raised when static lights must be flushed once; the render layer clears it.
bool STREAM_TakeStaticLightFlush();
void STREAM_RaiseStaticLightFlush();

// Units whose first relocation is pending: added once at load end, taken off by
// STREAM_RelocateUnit.
void STREAM_AddPendingRelocation(StreamUnit* unit);
bool STREAM_IsRelocationPending(const StreamUnit* unit);
void STREAM_DropPendingRelocation(StreamUnit* unit);

// What the hooks do when a neighbour lacks the signal a portal names. The default
// ends the game with the message; tests install one that returns.
using StreamHookFailure = void (*)(const char* message);
void STREAM_SetHookFailureHandler(StreamHookFailure handler);

void STREAM_ResetRelocation();
