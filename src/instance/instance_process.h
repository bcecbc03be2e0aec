// The steps the frame's process pass runs for a live instance before its own
// process handler: its spline player steps and a generator runs its family
// step. Game thread only.
#pragma once
#include <cstdint>

struct Instance;

// The family id of the instance's object (0 without family data).
int32_t INSTANCE_GetFamilyId(const Instance* instance);
// Nothing for a killed instance. A generator may add instances behind it.
void INSTANCE_RunFamilySteps(Instance* instance);
