#include "ai/enemy_anim_driver.h"

// Least form until the driver plays requests: the update only keeps its
// clock.
void EnemyAnimDriver::Update(Instance*, float) {
    lastDelta = g_enemyTime.SubtractScaled(lastUpdate, 1.0f);
    lastUpdate = g_enemyTime;
}
void EnemyAnimDriver::ApplyProcessorRequest(Instance*, int32_t) {}
void EnemyAnimDriver::ApplyRootAlignment(Instance*) {}
