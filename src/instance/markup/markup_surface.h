// Whether markup lies on the geometry it belongs to: a ledge or a ladder
// that floats in the air can be attached to, yet nothing holds the hero
// there, so such records are refused at load.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct CollisionMesh;
struct ObjectModelBoneTable;

// What markup must lie on: a unit's collision meshes (world space), or an
// object model's bones, whose box primitives hold the markup of the bone
// its record names (both in that bone's frame).
struct MarkupSurfaces {
    const CollisionMesh* const* meshes = nullptr;
    int32_t count = 0;
    const ObjectModelBoneTable* bones = nullptr;
};

// How far from a face a markup point may lie and still count as on it:
// meshes of whole-unit vertices round their corners.
inline constexpr float kMarkupSurfaceTolerance = 2.0f;

// True when there is anything to test markup of `bone` against: a mesh, or
// a box primitive of that bone (markup of a model without boxes, as a water
// volume's, has no surface of its own to lie on).
bool MARKUP_HasSurfaces(const MarkupSurfaces& surfaces, int32_t bone);
// True when the point lies within kMarkupSurfaceTolerance of a face of one
// of the meshes that collision queries see (ignored faces hold nothing), or
// of the surface of one of the bone's boxes.
bool MARKUP_PointOnSurfaces(const MarkupSurfaces& surfaces, const qel::Vector3& point, int32_t bone = 0);
