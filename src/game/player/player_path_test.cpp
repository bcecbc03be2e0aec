/*
 * Tests a path with one collision ray; the record's `flags` and `startHeight` are not read here,
 * so the caller checks the enabled bit and passes the height.
 */
#include "game/player/player_path_test.h"

#include "instance/record/instance.h"
#include "physics/multibody_system.h"

bool PlayerPathTest(Instance* instance, const PlayerPathTestSetup* setup, float value, qel::Vector3* out) {
    if (instance == nullptr || setup == nullptr) return false;
    CollisionRayRecord ray;
    ray.start = instance->position;
    ray.start.z += value;
    ray.end = setup->target;
    const bool hit = CollisionRayQuery(setup->rayFlags, ray, instance);
    if (out != nullptr) *out = ray.end;
    return !hit;
}
