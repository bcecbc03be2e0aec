#include "ai/enemy_standing_processes.h"

#include "ai/enemy_list.h"
#include "instance/record/instance.h"

EnemyRouting::EnemyRouting(Instance* owner) : EnemyProcess(owner) {
    cost = 1.0f;
    RegisterEnemyProcess(owner, this, "Route", 3);
}

EnemyPositionTracker::EnemyPositionTracker(Instance* owner) : EnemyProcess(owner) {
    cost = 1.0f;
    RegisterEnemyProcess(owner, this, "PositionTracker", 3);
}

void EnemyPositionTracker::RegisterEnemy(Instance* enemy) {
    EnemyList* list = EnemyList::Get();
    registered = enemy != nullptr && list != nullptr && (list->Add(enemy, enemy->position) || list->Find(enemy) >= 0);
}

void ENEMY_UnregisterSpatial(Instance* enemy) {
    if (EnemyList* list = EnemyList::Get()) list->Remove(enemy);
}

EnemyTacticTracker::EnemyTacticTracker(Instance* owner) : EnemyProcess(owner) {
    cost = 1.0f;
    RegisterEnemyProcess(owner, this, "TacticTracker", 1);
}
