// The target points of an instance's models (ObjectTargetPoint records of
// its object's definition): where a point with a given value lies in the
// world.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

// Searches the target points of the instance's models for the first that
// carries `value` and writes its offset carried into the world by the
// matrix of the bone it names (the instance's position when the bone has
// no matrix). False, with `out` unchanged, when no point carries the value.
// Only the records inside the object's section are read.
bool INSTANCE_GetTargetPointPosition(qel::Vector3& out, const Instance* instance, int32_t value);
