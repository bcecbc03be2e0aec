// The order the grapple rope's sweep sorts its hits in: nearest the point it
// stored before sorting first.
#pragma once

#include "core/math/vector.h"

// Stored by the sweep before it sorts.
void SweepSort_SetReference(const qel::Vector3& reference);
// a lies strictly nearer the reference than b (squared distance in x, y, z).
bool SweepSort_CloserToReference(const qel::Vector3& a, const qel::Vector3& b);
