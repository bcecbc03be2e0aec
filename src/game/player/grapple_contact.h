// The records a hanging player keeps of the surfaces around its rope: the
// contacts the grapple probes and detectors fill and the swing plane the
// rope activities choose.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

// A surface the player may put its feet on or align to: where, its normal
// (horizontal and of unit length for walls), whether it was found, and a
// count the wall probe adds its hits to (the hang activity counts the
// support probe's misses in it).
struct GrappleContact {
    qel::Vector4 point;
    qel::Vector4 normal;
    uint8_t found = 0;
    int32_t count = 0;
};

// The plane the player swings in: a point on it, its normal and whether it
// is in force.
struct GrappleSwingPlane {
    qel::Vector4 origin;
    qel::Vector4 normal;
    uint8_t valid = 0;
};
