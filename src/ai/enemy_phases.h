// The enemy code's per-frame services the gameplay frame calls around its
// enemy steps: the four budgeted process phases, the route service, the
// alignment of an enemy and its grounding. Least forms: each is recorded
// (GetEnemyPhaseLog) until the enemy core runs real process lists.
#pragma once
#include <cstdint>

struct Instance;
struct EnemyAttach;
struct EnemyData;

// Runs one phase (0 to 3) of the enemy process lists.
void RunProcessPhase(int32_t phase);
// The route service's per-frame update.
void EnemyRouting_Update();
// Aligns an enemy to its target and ground.
void EnemyStateMachine_UpdateAlignment(EnemyAttach* record, Instance* instance);
// Keeps an enemy on the ground.
void EnemyGrounding_Update(EnemyData* enemy);

struct EnemyPhaseLog {
    static constexpr int32_t kKept = 16;
    int32_t count = 0;
    int32_t phases[kKept] = {};   // the phases in the order they ran (first kKept)
    int32_t routeUpdates = 0;
};
const EnemyPhaseLog& GetEnemyPhaseLog();
void ClearEnemyPhaseLog();
