// What the object families do with the state at the start of their user data
// (ObjState, instance/family_data.h): state changes, delayed events, the
// object event they fire and the messages state functions share. Main thread
// only.
#pragma once
#include <cstdint>

#include "instance/family_data.h"

struct Instance;

// The instance's user data as the family state (null without user data).
ObjState* OBJSTATE_Get(const Instance* instance);
// A state the family code never leaves through RequestState (a projectile's
// two final states). At most two are kept; null clears the set.
void OBJSTATE_SetFinalStates(ObjStateFunction first, ObjStateFunction second);

// Fires record eventIndex of the object's event list through section 0's event
// callback of the instance's first animation processor. False when nothing was
// fired (no such record within the object's data, no processor or callback).
bool INSTANCE_FireObjectEvent(Instance* instance, int32_t eventIndex, int32_t argument);
// The same walk over a given list of `size` bytes.
bool INSTANCE_FireObjectEventIn(Instance* instance, const uint8_t* list, uint32_t size, int32_t eventIndex);

// The common tail of state functions: 7 (hide from contacts) and 42.
uintptr_t INSTANCE_HandleFlagMessages(Instance* instance, ObjStateMessage* message);
// The messages several families treat alike: 11, 16, 17, 22, 25, 47, 49, then the
// common tail. Returns null when handled, else the message.
uintptr_t OBJSTATE_HandleSharedMessages(Instance* instance, ObjStateMessage* message);
