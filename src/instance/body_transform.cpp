/*
 * Copies a body's position and rotation into an instance; a null argument changes nothing.
 */
#include "instance/body_transform.h"

#include "instance/instance.h"
#include "physics/physics_proxy.h"

void SetInstanceTransformFromBody(Instance* instance, const Body* body) {
    if (instance == nullptr || body == nullptr) return;
    instance->position = body->position;
    instance->rotation = body->rotation;
}
