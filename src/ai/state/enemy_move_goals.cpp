/*
 * Decides when a walking enemy is close enough to its goal to step to it, and when a stepping
 * enemy has to go back to walking. ENEMY_IsNearMoveGoal passes the move data through a chain of
 * gates and ends in a cylinder test around the enemy; ENEMY_HasLeftStepRange asks it first and
 * then applies a wider cylinder for fast goals. The functions store nothing themselves, so each
 * answer depends on the request, data block and instances as they stand at the call.
 */
#include "ai/state/enemy_move_goals.h"

#include <algorithm>
#include <cmath>

#include "ai/attach_point.h"
#include "ai/enemy_combat.h"
#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_senses.h"
#include "ai/state/enemy_state_records.h"
#include "ai/character_motion.h"
#include "instance/record/instance.h"

namespace {

// Goal speeds in the definition are per this unit.
constexpr float kGoalSpeedScale = 10.535f;
constexpr float kFallbackStepDistance = 2000.0f;
// A target that attacked within this many whole units keeps the enemy
// engaging while it moves.
constexpr uint32_t kEngageHoldUnits = 60;

// Both marker values resolve to the definition's distance, so kNeverStep does not forbid stepping
// here; ENEMY_IsNearMoveGoal does that through kFlagMayStep.
float StepDistanceOf(const EnemyMoveData& data, const EnemyMoveDef* def) {
    const float given = data.request.stepDistance;
    if (given != EnemyMoveSwitchData::kNeverStep && given != EnemyMoveSwitchData::kDefinitionStep) return given;
    return def != nullptr ? def->stepDistance : kFallbackStepDistance;
}

}  // namespace

bool IsWithinCylinder(const qel::Vector3& point, const qel::Vector3& centre, float radius, float height) {
    const float dx = point.x - centre.x, dy = point.y - centre.y;
    // The negated test also rejects a distance that is not a number. The bound is strict: an
    // offset of (3, 4) is 5 long and fails a radius of 5, and a radius of 0 admits nothing.
    if (!(std::sqrt(dx * dx + dy * dy) < radius)) return false;
    return height < 0.0f || std::fabs(point.z - centre.z) < height;
}

bool ENEMY_IsGoalWithin(const Instance* instance, const Instance* goalInstance, float radius, float height,
                        bool useSlot) {
    if (instance == nullptr || goalInstance == nullptr) return false;
    qel::Vector3 target = goalInstance->position;
    if (useSlot) {
        const TargetSlot* slot = ENEMY_GetTargetSlot(instance);
        // The reserved place counts only while the slot is assigned and belongs to this very goal;
        // otherwise the goal's own position is tested.
        if (slot != nullptr && slot->target.Get() == goalInstance && slot->IsAssigned())
            ReservedSlotPosition(*slot, target);
    }
    return IsWithinCylinder(target, instance->position, radius, height);
}

bool ENEMY_EngagesWhileMoving(const EnemyMoveData& data, const Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || (data.flags & EnemyMoveData::kFlagEngage) == 0) return false;
    if (ENEMY_FindComponent(ENEMY_GetCurrentComponentSet(instance), kEnemySlotLookAt) == nullptr) return false;
    if (block->flags.Test(kEnemyFlagRangedReady)) return false;
    const Instance* track = data.request.trackInstance.Get();
    if (track == nullptr) return false;
    EnemySense* sense = const_cast<EnemySensesControl&>(block->senses).FindSenseTracking(track);
    // With no sense on the tracked instance, or one that has it by zone, the enemy engages
    // whatever the time of the last attack.
    if (sense == nullptr || (sense->flags & kSenseZoneVisible) != 0) return true;
    // An attack stamped at 100 holds the enemy until just before 160.
    return g_enemyTime < block->targeting.current.attackStamp.Plus(kEngageHoldUnits);
}

bool ENEMY_IsNearMoveGoal(const EnemyMoveData& data, const Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || block->flags.Test(kEnemyFlagPatrolMove)) return false;
    if ((data.flags & EnemyMoveData::kFlagMayStep) == 0) return false;
    // This shortcut has to follow the patrol and may-step gates, or it would override them.
    if ((data.flags & EnemyMoveData::kFlagWithinStep) != 0) return true;
    if (ENEMY_EngagesWhileMoving(data, instance)) return true;
    const Instance* goal = data.request.goalInstance.Get();
    if (goal == nullptr) return false;
    const EnemyMoveDef* def = EnemyMoveDef::From(data.request.moveDef);
    if (def != nullptr) {
        const qel::Vector3 motion = INSTANCE_GetCharacterMotion(goal);
        const float speed = qel::Vector3Length(motion);
        // A goal at rest passes even with a limit of 0. A limit of 2 lets the goal move at up to
        // 21.07.
        if (speed != 0.0f && speed > def->stepGoalSpeedLimit * kGoalSpeedScale) return false;
    }
    const float height = def != nullptr ? def->stepHeight : -1.0f;
    return ENEMY_IsGoalWithin(instance, goal, StepDistanceOf(data, def), height, data.request.useCombatSlot != 0);
}

// Returns true when the stepping state should give up. A missing definition or goal leaves nothing
// to measure, so it counts as having left.
bool ENEMY_HasLeftStepRange(const EnemyMoveData& data, const Instance* instance) {
    if (ENEMY_IsNearMoveGoal(data, instance)) return false;
    const EnemyMoveDef* def = EnemyMoveDef::From(data.request.moveDef);
    const Instance* goal = data.request.goalInstance.Get();
    if (def == nullptr || goal == nullptr) return true;
    const qel::Vector3 velocity(goal->motion[kInstanceMotionVelocity], goal->motion[kInstanceMotionVelocity + 1],
                                goal->motion[kInstanceMotionVelocity + 2]);
    const float speed = qel::Vector3Length(velocity);
    // The near test has already failed here, so a resting or slow goal gets no extra range. The
    // speed comes from the instance's motion record, not from INSTANCE_GetCharacterMotion as in
    // the near test.
    if (speed == 0.0f || speed < def->leaveGoalSpeedLimit * kGoalSpeedScale) return true;
    // Taking the larger distance keeps the leave range from being smaller than the step range.
    // With a step distance of 100 and a leave distance of 150, a fast goal at 120 keeps the enemy
    // stepping.
    const float radius = std::max(def->stepLeaveDistance, StepDistanceOf(data, def));
    const float height = std::max(def->stepLeaveHeight, def->stepHeight);
    return !ENEMY_IsGoalWithin(instance, goal, radius, height, data.request.useCombatSlot != 0);
}

// The pointer leads into the caller's set and is valid only as long as that set.
const AnimRef* ENEMY_GetHaltAnim(const Instance*, const MoveAnimSet* animSet) {
    return animSet != nullptr ? &animSet->halt : nullptr;
}
