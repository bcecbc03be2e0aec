#include "ai/enemy_phases.h"

#include "ai/enemy_data_block.h"
#include "ai/enemy_registry.h"

void EnemyStateMachine_UpdateAlignment(EnemyAttach* record, Instance*) {
    if (record != nullptr) ++record->alignmentUpdates;
}

void EnemyGrounding_Update(EnemyDataBlock* enemy) {
    if (enemy != nullptr) ++enemy->groundingUpdates;
}
