// The wall probe of the pole and hang tests: a sphere from the instance's
// probe record swept against the world around a point of a markup item. Main
// thread only.
#pragma once

#include "core/math/vector.h"

struct Instance;
struct MarkupItem;

// The walls around point P for the pole and hang tests: four vertical sphere
// sweeps of the object's probe record against the static meshes near it. True
// with *outDirection (when given) = the summed normals of the contacts farther
// than 9.4815 from the item's first segment, made perpendicular to it (the
// forward axis when they cancel); false without contacts (*outDirection = the
// forward axis) or without a probe record (untouched).
bool INSTANCE_ProbeWallNormal(Instance* instance, const qel::Vector3& P, qel::Vector3* outDirection,
                              const MarkupItem* item);
