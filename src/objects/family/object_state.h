// What the object families do with the state at the start of their user data
// (ObjState, instance/family_data.h): state changes, delayed events, the
// object event they fire and the messages state functions share. Main thread
// only.
#pragma once
#include <cstdint>

#include "core/containers/scratch.h"
#include "instance/record/family_data.h"

struct Instance;

// Message 346, a player's action on the object it engages. Its data is a
// scratch-ring triple: `pointer` the player's instance, `a` the action's kind
// (1 push-pull, 2 ball-roll, 3 use without an item, 6 grab, 7 use notice,
// 8 use begin) and `b` its value (the engagement id, or -1). Every sender
// and receiver reads this one record.
inline constexpr int32_t kMsgPlayerAction = 346;
using PlayerActionMessage = qel::ScratchTriple;
// The acting player's instance of a message 346 payload; null for null data.
inline Instance* OBJSTATE_PlayerActionInstance(uintptr_t data) {
    const auto* action = reinterpret_cast<const PlayerActionMessage*>(data);
    return action != nullptr ? static_cast<Instance*>(action->pointer) : nullptr;
}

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
