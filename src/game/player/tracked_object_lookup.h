// What the effects ask of the tracked-object table: the live instance of an
// object among the tracked ones.
#pragma once
#include <cstdint>

struct Instance;

// The first tracked instance still live whose object has that id; null
// without a table or such an instance.
Instance* PLAYER_FindTrackedObject(int32_t objectId);
// Lets a beam find its end object among the tracked objects.
void PLAYER_InstallTrackedObjectLookup();
