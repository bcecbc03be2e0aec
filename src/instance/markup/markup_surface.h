// Whether markup lies on the geometry it belongs to: a ledge or a ladder
// that floats in the air can be attached to, yet nothing holds the hero
// there, so such records are refused at load.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct CollisionMesh;

// The collision meshes markup of a unit must lie on (world space).
struct MarkupSurfaces {
    const CollisionMesh* const* meshes = nullptr;
    int32_t count = 0;
};

// How far from a face a markup point may lie and still count as on it:
// meshes of whole-unit vertices round their corners.
inline constexpr float kMarkupSurfaceTolerance = 2.0f;

// True when the point lies within kMarkupSurfaceTolerance of a face of one
// of the meshes that collision queries see (ignored faces hold nothing).
bool MARKUP_PointOnSurfaces(const MarkupSurfaces& surfaces, const qel::Vector3& point);
