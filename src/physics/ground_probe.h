// The ground sweep objects use to stay on the ground: a probe record from a
// small rotating pool and the sweep of an instance along it. Least form until
// the instance sweep against the level's collision exists: the probe records
// what it was given and the sweep moves nothing (it reports bit
// kGroundSweepNotMoved). Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

struct CollisionProbe {
    float extentDown = 0.0f;    // how far below the instance the sweep looks
    float extentUp = 0.0f;
    float offsets[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float slope = 0.0f;         // the steepest ground normal z still counted as ground
};
inline constexpr int32_t kCollisionProbePool = 8;
// The next record of the pool, filled with the seven values; valid until the
// pool comes round again.
CollisionProbe* AllocCollisionProbe(float extentDown, float extentUp, float offset0, float offset1, float offset2,
                                    float offset3, float slope);

inline constexpr int32_t kGroundSweepDown = 3;
inline constexpr uint32_t kGroundSweepNotMoved = 0x10000;
// Sweeps the instance along the probe in `mode`; bit kGroundSweepNotMoved of
// the result: the instance was not moved.
uint32_t INSTANCE_CheckGroundCollision(Instance* instance, const CollisionProbe* probe, int32_t mode,
                                       const qel::Vector3& direction);
