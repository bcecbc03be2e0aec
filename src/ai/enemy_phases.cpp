#include "ai/enemy_phases.h"

#include "ai/enemy_registry.h"

namespace {
EnemyPhaseLog s_log;
}  // namespace

void RunProcessPhase(int32_t phase) {
    if (s_log.count < EnemyPhaseLog::kKept) s_log.phases[s_log.count] = phase;
    ++s_log.count;
}

void EnemyRouting_Update() { ++s_log.routeUpdates; }

void EnemyStateMachine_UpdateAlignment(EnemyAttach* record, Instance*) {
    if (record != nullptr) ++record->alignmentUpdates;
}

void EnemyGrounding_Update(EnemyData* enemy) {
    if (enemy != nullptr) ++enemy->groundingUpdates;
}

const EnemyPhaseLog& GetEnemyPhaseLog() { return s_log; }
void ClearEnemyPhaseLog() { s_log = EnemyPhaseLog{}; }
