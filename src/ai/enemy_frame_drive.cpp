#include "ai/enemy_frame_drive.h"

#include "ai/behavior/enemy_behavior.h"
#include "ai/state/enemy_state_machine.h"

// Least forms until the frame drive is built: no switch is applied and the
// update stamps only move on.

void EnemyStateMachine::ApplyPendingSwitches(Instance*, EnemyBehaviorTreeContext&) {}
EnemyStateSwitchRequest EnemyStateMachine::GetPendingSwitchData(int32_t) { return EnemyStateSwitchRequest{}; }
void EnemyStateMachine::ReleasePendingSwitchData(const EnemyState*, int32_t) {}
void EnemyStateMachine::SetLayerState(int32_t, const EnemyState*, int32_t) {}
void EnemyStateMachine::PushLayerState(int32_t) {}
void EnemyStateMachine::PopLayerState(int32_t) {}
void EnemyStateMachine::ReleaseFrameData(int32_t) {}
void EnemyStateMachine::BeginUpdate(Instance*, EnemyBehaviorTreeContext&) {}
void EnemyStateMachine::EndUpdate(Instance*, EnemyBehaviorTreeContext&) { lastUpdate = g_enemyTime; }
void EnemyStateMachine::UpdateRemoteInterval() { lastUpdate = g_enemyTime; }

void ENEMY_UpdateMover3D(Instance*) {}
void ENEMY_DebugPrintAt(Instance*, const qel::Vector3*, float, float, const char*, ...) {}

bool& ENEMY_DebugDisplay() {
    static bool on = false;
    return on;
}
