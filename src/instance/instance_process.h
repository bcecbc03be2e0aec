// Least form of the instance process pass of the gameplay frame: every live
// instance's spline player steps, a generator runs its family step, then the
// instance's process handler runs. Game thread only.
#pragma once
#include <cstdint>

struct Instance;

// The family id of the instance's object (0 without family data).
int32_t INSTANCE_GetFamilyId(const Instance* instance);
void INSTANCE_RunProcessPass();
