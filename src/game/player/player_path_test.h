// The character's path test: whether the way from the character to a point
// is free of the world. The character holds one set-up record; the player's
// ray-test script native runs it. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

// PlayerPathTestSetup::flags: set up and enabled (the native runs it only
// then).
inline constexpr uint32_t kPlayerPathTestEnabled = 1u << 30;

struct PlayerPathTestSetup {
    uint32_t flags = 0;
    uint32_t rayFlags = 0;     // the collision ray's flags (CollisionRayQuery)
    qel::Vector3 target;       // where the path ends, in the world
    float startHeight = 0.0f;  // the path starts this far above the character
};

// A collision ray from `value` above the instance's position to the set-up's
// target, ignoring the instance itself: true when nothing is hit. `out`
// (optional) takes the hit point, or the target when the way is free. False
// without an instance or a set-up.
bool PlayerPathTest(Instance* instance, const PlayerPathTestSetup* setup, float value, qel::Vector3* out);
