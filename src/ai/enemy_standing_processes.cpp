#include "ai/enemy_standing_processes.h"

#include "ai/enemy_data_block.h"
#include "ai/instance_proximity_list.h"
#include "game/markup/enemy_occupancy_map.h"
#include "instance/record/instance.h"

EnemyPositionTracker::EnemyPositionTracker(Instance* owner) : EnemyProcess(owner) {
    cost = 1.0f;
    RegisterEnemyProcess(owner, this, "PositionTracker", 3);
}

void EnemyPositionTracker::Update() {
    Instance* enemy = Owner();
    if (enemy == nullptr) return;
    if (InstanceProximityList* list = InstanceProximityList::Get()) list->Update(list->Find(enemy), enemy->position, -1.0f);
    if (EnemyOccupancyMap* map = EnemyOccupancyMap::Get()) map->Update(enemy->position, kOccupancyRadius, enemy->serial + kBodyKey);
    const GameTime now = g_enemyTime;
    if (enemy->flags & kTimedFlag) {
        lastFlagSetTime = now;
        timeFlagClear = 0.0f;
        timeFlagSet = now.Subtract(lastFlagClearTime);
    } else {
        lastFlagClearTime = now;
        timeFlagClear = now.Subtract(lastFlagSetTime);
        timeFlagSet = 0.0f;
    }
}

void EnemyPositionTracker::RegisterEnemy(Instance* enemy) {
    if (enemy == nullptr) return;
    InstanceProximityList* list = InstanceProximityList::Get();
    registered = list != nullptr && list->Add(enemy, enemy->position) ? 1 : 0;
    if (EnemyOccupancyMap* map = EnemyOccupancyMap::Get()) map->Add(enemy->position, kOccupancyRadius, enemy->serial + kBodyKey);
}

void ENEMY_UnregisterSpatial(Instance* enemy) {
    if (enemy == nullptr) return;
    if (InstanceProximityList* list = InstanceProximityList::Get()) list->Remove(enemy);
    if (EnemyDataBlock* block = ENEMY_GetData(enemy)) block->positionTracker.registered = 0;
    if (EnemyOccupancyMap* map = EnemyOccupancyMap::Get()) {
        map->Remove(enemy->serial + EnemyPositionTracker::kBodyKey);
        map->Remove(enemy->serial + EnemyPositionTracker::kSecondKey);
    }
}

