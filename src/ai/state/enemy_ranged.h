// What the ranged and upper-body attack states share beside the combat
// helpers: whether the enemy has a current target, the exits' test for a hit
// that spares the cooldowns, and the lead of a turn toward a moving target.
// Main thread only.
#pragma once

#include "ai/state/enemy_state.h"
#include "core/math/vector.h"

struct Instance;

// A sensed target with a valid sense, an instance target whose instance
// lives, or a fixed point.
bool ENEMY_HasCurrentTarget(const Instance* instance);
// `next` is "Hit" with an EnemyHitSwitchData whose hit is of type 1.
bool ENEMY_IsHitOfType1(const EnemyState* next, const EnemyStateSwitchRequest* info);
// The yaw error to turn by, led by the target's sideways motion seen from
// `position` when that motion and the error turn the same way; 0.0 without
// a target, with a frame time of 0 or a target straight above or below.
float ENEMY_LeadTurnAngle(const Instance* target, const qel::Vector3& position, float yawError);
