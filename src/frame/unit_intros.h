// Turning the intros of loaded units into instances, in the order their
// dependencies allow. Main thread only.
#pragma once
#include <cstdint>

struct ObjectTrackerEntry;
struct StreamUnit;

// Introduces the unit's intros that are neither handled nor waiting; `unitId`
// goes to the instance birth. Nothing for a missing unit or level, or an overlay
// still on hold.
void STREAM_IntroduceUnitInstances(StreamUnit* unit, int32_t unitId);

// Whether an object belongs to a networked family (its instances are
// introduced by the session's host only). None until the object families
// install their test.
using NetworkedObjectTest = bool (*)(const ObjectTrackerEntry* object);
void STREAM_SetNetworkedObjectTest(NetworkedObjectTest test);

// Installs the streaming code's unit hooks: the objects of a unit's intros,
// requested when it loads and released when it is dumped, the saved instances
// and unit record of a unit that loads, its record when a dump saves it.
void STREAM_InstallUnitHooks();
