// The probe record of the shared ground collision (instance/record/instance_ground.h):
// how far above and below the instance the ray reaches and the steepest
// ground it stands on; the collision writes the displacement to the surface,
// the object hit and the surface normal into it. Records come from the
// frame's scratch ring and are never freed: one is valid until the ring comes
// round. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

struct CollisionProbe {
    float up = 0.0f;           // how far above the instance the ray starts
    float down1 = 0.0f;        // the near test's reach below it
    float down2 = 0.0f;        // the ray ends the larger of the two below it
    float slope = 0.0f;        // the steepest ground normal z still stood on
    float extra[3] = {0.0f, 0.0f, 0.0f};   // given; then the displacement to the surface
    Instance* hitObject = nullptr;
    qel::Vector3 surface;      // the unit normal of the surface found, else zero
};

// A record from the scratch ring filled with the seven values.
CollisionProbe* AllocCollisionProbe(float up, float down1, float down2, float extra1, float extra2, float extra3,
                                    float slope);
