#include "ai/state/enemy_move_goals.h"

#include <algorithm>
#include <cmath>

#include "ai/enemy_data_block.h"
#include "ai/state/enemy_state_records.h"
#include "ai/character_motion.h"
#include "instance/record/instance.h"

namespace {

// Goal speeds in the definition are per this unit.
constexpr float kGoalSpeedScale = 10.535f;
constexpr float kFallbackStepDistance = 2000.0f;

float StepDistanceOf(const EnemyMoveData& data, const EnemyMoveDef* def) {
    const float given = data.request.stepDistance;
    if (given != EnemyMoveSwitchData::kNeverStep && given != EnemyMoveSwitchData::kDefinitionStep) return given;
    return def != nullptr ? def->stepDistance : kFallbackStepDistance;
}

}  // namespace

bool IsWithinCylinder(const qel::Vector3& point, const qel::Vector3& centre, float radius, float height) {
    const float dx = point.x - centre.x, dy = point.y - centre.y;
    if (!(std::sqrt(dx * dx + dy * dy) < radius)) return false;
    return height < 0.0f || std::fabs(point.z - centre.z) < height;
}

bool ENEMY_IsGoalWithin(const Instance* instance, const Instance* goalInstance, float radius, float height, bool) {
    if (instance == nullptr || goalInstance == nullptr) return false;
    return IsWithinCylinder(goalInstance->position, instance->position, radius, height);
}

bool ENEMY_IsNearMoveGoal(const EnemyMoveData& data, const Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || block->flags.Test(kEnemyFlagPatrolMove)) return false;
    if ((data.flags & EnemyMoveData::kFlagMayStep) == 0) return false;
    if ((data.flags & EnemyMoveData::kFlagWithinStep) != 0) return true;
    const Instance* goal = data.request.goalInstance.Get();
    if (goal == nullptr) return false;
    const EnemyMoveDef* def = EnemyMoveDef::From(data.request.moveDef);
    if (def != nullptr) {
        const qel::Vector3 motion = INSTANCE_GetCharacterMotion(goal);
        const float speed = qel::Vector3Length(motion);
        if (speed != 0.0f && speed > def->stepGoalSpeedLimit * kGoalSpeedScale) return false;
    }
    const float height = def != nullptr ? def->stepHeight : -1.0f;
    return ENEMY_IsGoalWithin(instance, goal, StepDistanceOf(data, def), height, data.request.useCombatSlot != 0);
}

bool ENEMY_HasLeftStepRange(const EnemyMoveData& data, const Instance* instance) {
    if (ENEMY_IsNearMoveGoal(data, instance)) return false;
    const EnemyMoveDef* def = EnemyMoveDef::From(data.request.moveDef);
    const Instance* goal = data.request.goalInstance.Get();
    if (def == nullptr || goal == nullptr) return true;
    const qel::Vector3 velocity(goal->motion[kInstanceMotionVelocity], goal->motion[kInstanceMotionVelocity + 1],
                                goal->motion[kInstanceMotionVelocity + 2]);
    const float speed = qel::Vector3Length(velocity);
    if (speed == 0.0f || speed < def->leaveGoalSpeedLimit * kGoalSpeedScale) return true;
    const float radius = std::max(def->stepLeaveDistance, StepDistanceOf(data, def));
    const float height = std::max(def->stepLeaveHeight, def->stepHeight);
    return !ENEMY_IsGoalWithin(instance, goal, radius, height, data.request.useCombatSlot != 0);
}

const AnimRef* ENEMY_GetHaltAnim(const Instance*, const MoveAnimSet* animSet) {
    return animSet != nullptr ? &animSet->halt : nullptr;
}
