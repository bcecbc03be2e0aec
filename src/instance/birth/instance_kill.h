// Kill, removal, the destroy pass, the tear-down of one instance, the unit
// unload and the release of the tracked-instance list. Instances are never
// freed where they are killed: killing sets the killed bit and the destroy pass
// tears killed instances down in a fixed order. Game thread only.
#pragma once
#include <cstdint>

#include "core/containers/dyn_array.h"
#include "instance/record/instance.h"

// Commands to every sound of an instance.
constexpr int32_t kSoundCommandRelease = 4;
constexpr int32_t kSoundCommandStop = 6;

// Passes a command to every sound of the instance's sound component (none
// without one).
void INSTANCE_CommandSounds(Instance* instance, int32_t command);

// Sets the killed bit.
void INSTANCE_Kill(Instance* instance);
// Out of play: the kept-in-play bit cleared, what it holds released, the
// script told (removed event, dispatchers), then dying and killed.
void INSTANCE_Remove(Instance* instance);
// Nothing when already killed.
void INSTANCE_RemoveIfAlive(Instance* instance);
Instance* INSTANCE_SetDying(Instance* instance);
// The removal the instance's script asks for: special objects are sent message
// 9; a replica the peer controls is only marked dying.
void INSTANCE_ScriptRemove(Instance* instance);
// The destroy pass: kept-in-play instances lose their kill; the others with
// the killed bit are torn down.
void INSTANCE_DestroyKilled();
// Tears one instance down and returns its record to the pool. A unit unload
// keeps its saved record and does not broadcast the removal.
void INSTANCE_Destroy(Instance* instance, bool unitUnload);
// Dumping a unit: instances living in it are killed (saved first when asked)
// and destroyed at once; instances born there but living elsewhere forget
// their intro and overrides (they pointed into the unit's data).
void INSTANCE_RemoveUnitInstances(int32_t unitID, bool save);
// Every tracked instance detached and removed; the list emptied.
void TrackedInstances_KillAll();
// Takes the ragdoll out of the instance and destroys it; true when there was
// one. markSwitchedOff sets flags2 0x80200000.
bool INSTANCE_DestroyRagdoll(Instance* instance, bool markSwitchedOff);
// Lets go of the instance's drawable and clears the slot: the drawable made at
// birth is deleted; any other kind goes to the render layer's release hook.
void INSTANCE_ReleaseDrawable(Instance* instance);

// Instances whose definition's first word has bit 0x40000, in birth order.
qel::DynArray<Instance*>& INSTANCE_GetTrackedByFlagList();
