/*
 * Passes the paired-alignment step to the enemy's animation driver and counts grounding calls,
 * doing nothing without a data block.
 */
#include "ai/enemy_phases.h"

#include "ai/enemy_data_block.h"
#include "ai/enemy_registry.h"

void EnemyStateMachine_UpdateAlignment(EnemyAttach*, Instance* instance) {
    if (EnemyDataBlock* block = ENEMY_GetData(instance)) block->animDriver.ApplyPairedAlignment(instance);
}

void EnemyGrounding_Update(EnemyDataBlock* enemy) {
    if (enemy != nullptr) ++enemy->groundingUpdates;
}
