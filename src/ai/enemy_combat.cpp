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

bool EnemyGuardZones::AddCircle(const qel::Vector3& centre, int32_t radius, int32_t outerRadius) {
    if (halfPlaneCount > 0 || circleCount >= kCircles) return false;
    Circle& circle = circles[circleCount++];
    circle.centre = centre;
    circle.radius = radius;
    circle.outerRadius = outerRadius < radius ? radius : outerRadius;
    return true;
}
