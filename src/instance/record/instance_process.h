// The steps the frame's process pass runs for a live instance before its own
// process handler: its spline player steps and a generator runs its family
// step. Game thread only.
#pragma once
#include <cstdint>

struct Instance;

// The family id of the instance's object (0 without family data).
int32_t INSTANCE_GetFamilyId(const Instance* instance);
// The steps every instance takes before its process handler: its spline.
// Nothing for a killed instance. (The families run through the handlers
// their family setup installed.)
void INSTANCE_RunFamilySteps(Instance* instance);
