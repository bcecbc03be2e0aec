#include "ai/enemy_script_controls.h"

#include "ai/enemy_combat.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_patrol_path.h"
#include "ai/enemy_script_types.h"
#include "ai/enemy_state_tests.h"
#include "instance/messages/instance_message.h"

void ENEMY_ScriptSetActive(Instance* enemy, bool active) {
    if (ENEMY_GetData(enemy) == nullptr) return;
    INSTANCE_PostMessage(enemy, kEnemyMessageScriptControl, active ? 0u : 1u);
}

void ENEMY_ScriptSetEnabled(Instance* enemy, bool enabled) {
    if (ENEMY_GetData(enemy) == nullptr) return;
    INSTANCE_PostMessage(enemy, kEnemyMessageScriptControl, enabled ? 0u : 2u);
}

void ENEMY_ScriptSendValue(Instance* enemy, uintptr_t value) {
    if (ENEMY_GetData(enemy) == nullptr) return;
    INSTANCE_PostMessage(enemy, kEnemyMessageScriptValue, value);
}

void ENEMY_ScriptSelectComponentKey(Instance* enemy, int32_t key) {
    if (EnemyDataBlock* data = ENEMY_GetData(enemy)) data->selector.SelectByKey(enemy, key, false);
}

void ENEMY_ScriptSetAlternateComponents(Instance* enemy, bool alternate) {
    ENEMY_ScriptSelectComponentKey(enemy, alternate ? 1 : 2);
}

bool ENEMY_ScriptIsRegenerating(Instance* enemy) {
    // The state data's regenerate mark joins this once the state data records exist.
    return ENEMY_IsRegenerating(enemy);
}

namespace {
EnemyPatrolPathLoader s_patrolPathLoader = nullptr;
}  // namespace

void ENEMY_SetPatrolPathLoader(EnemyPatrolPathLoader loader) { s_patrolPathLoader = loader; }

void ENEMY_ScriptUsePatrolPath(Instance* enemy, int32_t index) {
    EnemyDataBlock* data = ENEMY_GetData(enemy);
    if (data == nullptr || s_patrolPathLoader == nullptr) return;
    // A path the enemy's data does not hold changes nothing.
    if (!s_patrolPathLoader(enemy, index)) return;
    data->patrolPath.StartPatrol();
    INSTANCE_PostMessage(enemy, kEnemyMessagePatrolPathChanged, 0);
}

bool ENEMY_MoveToNode(Instance* enemy, const StreamUnit* unit, const NtWaypointNode* node, int32_t value) {
    EnemyDataBlock* data = ENEMY_GetData(enemy);
    if (data == nullptr || unit == nullptr || node == nullptr) return false;
    PatrolWaypoint waypoint{};
    if (!GuardNodePosition(unit, node->firstKey, waypoint.position)) return false;
    // The one waypoint: the template's values (no animation of its own, so
    // the tuning's list is picked from), the node's second key as its key
    // and the script's value as its first value.
    waypoint.valueA = value;
    waypoint.valueB = -1;
    waypoint.pointKey = static_cast<uint32_t>(node->secondKey);
    EnemyPatrolPath& path = data->patrolPath;
    path.ResetPoints();
    path.loadedPathIndex = -1;
    if (!path.AddWaypoint(waypoint)) return false;
    path.SetMode(EnemyPatrolPath::kModeOneWay);
    path.StartPatrol();
    INSTANCE_PostMessage(enemy, kEnemyMessagePatrolPathChanged, 0);
    return true;
}
