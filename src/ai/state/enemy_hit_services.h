// What the enemy's hit reaction asks of the state machine: the hit filter
// and the launch into the air. Main thread only.
#pragma once
#include <cstdint>

#include "ai/enemy_object_data.h"
#include "core/math/vector.h"

struct Instance;

// With the filter's allow-list flag: the key's index in the list, or, when it
// is absent, the count with the enemy's filtered flag raised. Without it: a
// key on the deny list raises the flag and gives its index; else the count.
// A raised flag means the filter removes the hit. -1 without a filter or
// enemy data.
int32_t ENEMY_MatchHitFilter(Instance* enemy, int32_t key, const EnemyHitFilter* filter);

// The launch: the instance takes `velocity` and falls under `gravity`
// (either sign: the downward acceleration is its magnitude), turning to face
// its course with `face`, and "Fall" is requested with them and the variant.
// True when the fall was requested.
bool ENEMY_Launch(Instance* enemy, const qel::Vector3& velocity, int32_t variant, bool face, float gravity);
