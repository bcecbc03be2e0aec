// Questions the game and the pose integration ask the world without
// simulating: the sweep of a body geometry's path against the static meshes
// and the other geometries, and the filter of that sweep.
#pragma once

#include "core/math/vector.h"

class Geometry;
class MultibodySystemImpl;
struct GeometrySweepHit;

// What SweepGeometryFilter is handed with a candidate.
struct SweepGeometryContext {
    MultibodySystemImpl* world = nullptr;
    const Geometry* sweeping = nullptr;
};

// False for a moving body-less geometry, one without pair contacts, the
// sweeping geometry itself or one on its body, and bodies a joint keeps apart;
// else the class-pair filter when there is one, else true.
bool SweepGeometryFilter(const Geometry* hit, void* context);

// The geometry's path from where it is to target, extended by `extension`
// along the path, in its body's world (the game's world for a geometry
// without a body): first the static meshes (flags
// 0x08 or 0x20, body not held to the world), then the geometries (0x10). On a
// hit the pair response (when there is one) gets one contact point and decides.
bool SweepGeometryThroughWorld(const Geometry& geometry, const qel::Vector3& target, float extension,
                               GeometrySweepHit& hit);
