// Finding a bone of an instance by where it is.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

// Among the bones of the instance's current model (its current bone
// matrices), the first whose translation lies nearest the point (squared
// distance); -1 without bones or matrices.
int32_t INSTANCE_FindClosestBone(const Instance* instance, const qel::Vector3& point);
