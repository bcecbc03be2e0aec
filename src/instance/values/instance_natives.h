// The instance script class's natives by function-table index, its Reset and
// WarpTo, the events native code raises on an instance's script object, and
// the spline range events. The script library's NsInstance type binds these
// through the binder INSTANCE_InstallScriptNatives installs; the value types
// of instance_values.h come with the same call. Main thread only.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "core/memory/ref32.h"
#include "instance/record/instance.h"

class AnchorRef;
namespace qel {
class NsInstance;
class ScriptObject;
}  // namespace qel

// Installs the natives' binder, Reset's body and the value types' factory
// into the script library. Before the script manager is created; repeating it
// changes nothing.
void INSTANCE_InstallScriptNatives();

// What SetOccupancyValues (native 64) calls with the instance's birth unit and
// the value's id; the occupancy map sits above this library and installs it.
void INSTANCE_SetOccupancyValuesHook(void (*hook)(int32_t birthUnitId, int32_t id));

// (function-table row, native function) of NsInstance: 0-30 and 60-66.
const std::vector<std::pair<uint32_t, uint32_t>>& INSTANCE_ScriptNativeRows();

// Calls native `row` of an instance object through the function-table entry
// recorded when the class bound (1-10, 12-30, 60-66); false when the row has
// no native.
bool INSTANCE_CallRecordedNative(qel::ScriptObject* object, uint32_t row, int32_t argc, const uint32_t* args,
                                 qel::Ref32<void> result);

// Raises NsInstance event `event` on the instance's script object (nothing
// without one, or when the class has no such event).
void INSTANCE_RaiseScriptEvent(Instance* instance, uint32_t event, int32_t argc, const uint32_t* args);

// Event 70 of the instance's script object with two integers (what an
// object's user did to it and how); nothing without a script object.
inline constexpr uint32_t kInstanceEventUsed = 70;
void NsInstance_RaiseEvent70(Instance* instance, int32_t a, int32_t b);
// The release of what event 70 announced: the same event, which a script
// tells from a use by its first value (-1 for a release); nothing without a
// script object.
void NsInstance_RaiseReleaseEvent(Instance* instance, int32_t a, int32_t b);

// The instance of a script object, or null (unbound, or not an instance
// object).
Instance* INSTANCE_OfScriptObject(qel::ScriptObject* object);

// Slot 12 of NsInstance: kills the instance, drops its saved state and
// introduces its intro again in the birth unit. A spawned instance (no intro)
// only reports; so does one whose birth unit is gone (the kill stands). Returns
// the new instance or null.
Instance* NsInstance_Reset(qel::NsInstance* object);

// Moves the instance to the anchor (nothing for a null value); see the .cpp
// for the player and network steps.
void NsInstance_WarpTo(Instance* instance, const AnchorRef* anchor);

// Writes a unit reference value naming `unitId` into a result slot.
void INSTANCE_StoreUnitReference(qel::Ref32<void> result, int32_t unitId);

// After a birth on demand: the networked instance's controller, or the
// creation packet for the peer.
void INSTANCE_AnnounceBirthOnDemand(Instance* instance, bool networked);

// A frame range of a spline player: {key, first frame, last frame}, sorted by
// key.
struct SplineFrameMarker {
    int32_t key;
    int16_t first;
    int16_t last;
};
// After a frame change of an instance's spline player: event 54 for each
// marker range entered, 55 for each left, with (eventArg, key, direction);
// direction -1 when the player's flags have 0x100, else 1. Nothing for a null
// eventArg or no markers; a step over a whole range raises neither.
void INSTANCE_RaiseSplineRangeEvents(Instance* instance, uint32_t eventArg, const SplineFrameMarker* markers,
                                     int32_t count, uint32_t playerFlags, int16_t previousFrame, int16_t newFrame);
