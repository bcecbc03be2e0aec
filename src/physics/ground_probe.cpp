#include "physics/ground_probe.h"

namespace {
CollisionProbe s_pool[kCollisionProbePool];
int32_t s_next = 0;
}  // namespace

CollisionProbe* AllocCollisionProbe(float extentDown, float extentUp, float offset0, float offset1, float offset2,
                                    float offset3, float slope) {
    CollisionProbe* probe = &s_pool[s_next];
    s_next = (s_next + 1) % kCollisionProbePool;
    *probe = CollisionProbe{extentDown, extentUp, {offset0, offset1, offset2, offset3}, slope};
    return probe;
}

uint32_t INSTANCE_CheckGroundCollision(Instance*, const CollisionProbe*, int32_t, const qel::Vector3&) {
    return kGroundSweepNotMoved;
}
