/*
 * Records only the remaining time; the start matrix goes unread.
 */
#include "ai/state/enemy_root_alignment.h"

void ENEMY_SampleRootAlignment(EnemyAnimDriver::RootAlignment& root, const qel::Matrix4&, float remaining) {
    root.sampled = remaining;
}
