// An object's rigid body made from its model's collision primitives, and its
// removal with the instance. Least form: one body at the model's first box
// primitive; the geometries of the primitives come with the collision geometry.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"

struct Instance;

// Gives the instance a body at the first box primitive (kind 5) of model
// `modelIndex`: named "%s%02d" (object name, instance number), user data the
// instance, mass 1.0 (or `mass` when above 0) with the box's inertia, placed at
// the instance position offset by the box centre (kept as the instance's body
// offset). `bodyParams` (the body parameter record) is not read yet; `frame`,
// when given, receives the identity rotation with the centre of mass as its
// translation. False, with no body, for a model without a box or when the
// world gives none.
bool INSTANCE_CreatePhysicsFromModel(Instance* instance, int32_t modelIndex, const void* bodyParams,
                                     qel::Matrix4* frame, float mass);
// Destroys the instance's body and clears its pointer (the instance model's
// destroy-physics hook): no body outlives its instance.
void INSTANCE_DestroyPhysics(Instance* instance);
// At birth: the body of an object whose definition asks for one
// (kObjectPhysicsFromModel), from its current model.
void OBJECT_CreatePhysicsAtBirth(Instance* instance);
