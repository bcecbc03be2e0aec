#include "ai/enemy_combat.h"

#include "instance/record/instance.h"

namespace {

EnemyCombat s_records[EnemyCombat::kCapacity];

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
    if (enemy == nullptr) return nullptr;
    for (EnemyCombat& record : s_records)
        if (record.owner.Get() == enemy) return &record;
    return nullptr;
}

EnemyCombat* EnemyCombat::Attach(Instance* enemy) {
    if (enemy == nullptr) return nullptr;
    if (EnemyCombat* existing = Of(enemy)) return existing;
    for (EnemyCombat& record : s_records) {
        if (record.owner.Get() != nullptr) continue;
        record = EnemyCombat{};
        record.owner.Set(enemy);
        return &record;
    }
    return nullptr;
}

void EnemyCombat::Detach(const Instance* enemy) {
    if (EnemyCombat* record = Of(enemy)) *record = EnemyCombat{};
}

void EnemyCombat::DetachAll() {
    for (EnemyCombat& record : s_records) record = EnemyCombat{};
}

void EnemyCombat_InstallMeleeServices() {
    EnemyMeleeServices& services = GetEnemyMeleeServices();
    services.positionRecord = &PositionRecord;
    services.mayFight = &MayFight;
    services.isValidMeleeTarget = &IsValidMeleeTarget;
}
