// What the death states share: the hits an enemy took just before dying
// (kept until its ragdoll can take them), the death data component of its
// object data, the message filter of a dead enemy and the choice of its
// death animation. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ai/enemy_death_hits.h"
#include "ai/enemy_message.h"
#include "ai/enemy_object_data.h"
#include "core/memory/ref32.h"
#include "core/math/vector.h"

struct Instance;

// The enemy's death data, null without one.
const EnemyDeathDataComponent* ENEMY_GetDeathData(const Instance* instance);

// True (swallowed) for every message but the ones a dead enemy still
// answers: 1, 7, 21, 24, 33, 141, 189, 213, 214, 246 and 522.
bool DEATH_FilterMessage(Instance* instance, const EnemyMessage& message);

// The death animation for a blow from `hitYaw` (null without one); the face
// flag, the two ragdoll delays and the yaw to face come with it.
struct DeathAnimChoice {
    const AnimRef* anim = nullptr;
    bool face = false;
    int32_t minDelay = 0;
    int32_t maxDelay = 0;
    float faceYaw = 0.0f;
};
DeathAnimChoice DEATH_ChooseAnimFrom(const EnemyDeathAnimEntry* table, int32_t count, float enemyYaw, float hitYaw,
                                     int32_t deathKind);
DeathAnimChoice DEATH_ChooseAnim(const Instance* instance, const EnemyDeathDataComponent* deathData, float hitYaw,
                                 int32_t deathKind);

// The drown sink time in whole units: min + a draw in [0, max - min]; a
// maximum below the minimum leaves the minimum.
int32_t DEATH_SinkTime(int16_t minTime, int16_t maxTime, uint32_t draw);
