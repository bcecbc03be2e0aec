// Line helpers of the player's movement code.
#pragma once
#include "core/math/vector.h"

// The point of the line through lineStart and lineEnd nearest to reference:
// writes it and returns its parameter (0 at lineStart, 1 at lineEnd). A line of
// no length gives lineStart and 0.
float ClosestPointOnLineParam(qel::Vector3& out, const qel::Vector3& lineStart, const qel::Vector3& lineEnd,
                              const qel::Vector3& reference);
