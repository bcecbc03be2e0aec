// Goal tests of the locomotion states: whether the enemy is near enough to
// its move goal to step to it, whether it has left the step range, and the
// halt animation of a set. Main thread only.
#pragma once
#include <cstdint>

#include "ai/enemy_object_data.h"
#include "core/math/vector.h"

struct Instance;
struct EnemyMoveData;

// The horizontal distance is below `radius` and the vertical one below
// `height` (any, for a negative height).
bool IsWithinCylinder(const qel::Vector3& point, const qel::Vector3& centre, float radius, float height);
// The goal instance (with `useSlot`, the place the enemy holds around it
// when that place is granted) lies within the cylinder around the enemy.
bool ENEMY_IsGoalWithin(const Instance* instance, const Instance* goalInstance, float radius, float height,
                        bool useSlot);
// Engaging while moving (flag 8) stops the walk: for an enemy with a look-at
// tuning, not ranged-ready, tracking an instance that none of its senses
// tracks, that a sense sees only by its zone, or whose current target
// attacked within the last 60 units.
bool ENEMY_EngagesWhileMoving(const EnemyMoveData& data, const Instance* instance);
// MoveToPosition hands over to StepToPosition: never while patrolling or
// when stepping is not allowed; at once with flag 0x40 or while engaging;
// otherwise only for a goal instance moving no faster than the definition
// allows and standing within the step distance and height.
bool ENEMY_IsNearMoveGoal(const EnemyMoveData& data, const Instance* instance);
// StepToPosition hands back: not while near; a fast goal instance still
// within the larger of the leave and step ranges keeps it; anything else
// leaves.
bool ENEMY_HasLeftStepRange(const EnemyMoveData& data, const Instance* instance);
// The set's halt animation, null without a set.
const AnimRef* ENEMY_GetHaltAnim(const Instance* instance, const MoveAnimSet* animSet);
// The data block's patrol-move bit: set while a patrol walks the enemy.
inline constexpr int32_t kEnemyFlagPatrolMove = 29;
