#include "ai/enemy_combat.h"

#include "ai/enemy_data_block.h"
#include "instance/record/instance.h"

namespace {

MeleePositionRecord* PositionRecord(Instance* enemy) {
    EnemyCombat* combat = EnemyCombat::Of(enemy);
    return combat != nullptr ? &combat->position : nullptr;
}

bool MayFight(Instance* enemy) {
    const EnemyCombat* combat = EnemyCombat::Of(enemy);
    return combat != nullptr && combat->mayFight != 0;
}

bool IsValidMeleeTarget(Instance*, Instance* target) {
    return target != nullptr && (target->flags & kInstanceFlagKilled) == 0;
}

}  // namespace

EnemyCombat* EnemyCombat::Of(const Instance* enemy) {
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    return block != nullptr ? &block->combat : nullptr;
}

void EnemyCombat_InstallMeleeServices() {
    EnemyMeleeServices& services = GetEnemyMeleeServices();
    services.positionRecord = &PositionRecord;
    services.mayFight = &MayFight;
    services.isValidMeleeTarget = &IsValidMeleeTarget;
}
