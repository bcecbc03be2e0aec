/*
 * Builds ground probe records in scratch-ring memory.
 */
#include "physics/ground_probe.h"

#include <new>

#include "core/containers/scratch.h"

CollisionProbe* AllocCollisionProbe(float up, float down1, float down2, float extra1, float extra2, float extra3,
                                    float slope) {
    void* memory = qel::ScratchRing_Alloc(sizeof(CollisionProbe));
    // Construction gives reused ring memory its defaults: hitObject null and surface zero until
    // the collision writes them.
    auto* probe = ::new (memory) CollisionProbe;
    probe->up = up;
    probe->down1 = down1;
    probe->down2 = down2;
    probe->slope = slope;
    probe->extra[0] = extra1;
    probe->extra[1] = extra2;
    probe->extra[2] = extra3;
    return probe;
}
