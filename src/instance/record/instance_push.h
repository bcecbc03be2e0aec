// The push of an instance: the displacement other objects applied to it this
// frame. Least form: nothing pushes instances yet, so the push is zero and
// clearing it does nothing; the movement code reads it through these.
#pragma once

#include "core/math/vector.h"

struct Instance;

qel::Vector3 INSTANCE_GetPushVector(const Instance* instance);
void INSTANCE_ClearPushVector(Instance* instance);
