// Keeping a locomotion state's route fresh: taking the route a path probe
// brought back, deciding whether the route is stale, asking for a new one
// with the goal resolved and grounded, and the ground test at the goal.
// Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;
struct EnemyMoveData;

// True (handled) while a probe is pending or when a ready route was taken;
// otherwise the first re-route trigger that fires asks for a route and its
// answer is returned; false when none fires.
bool ENEMY_EnsureRoute(Instance* instance, EnemyMoveData& data, int32_t layer);
// The goal resolved and put on the ground (a ray from 500 above to 500 below
// must hit), then a probe toward it. A failure halts the enemy (MoveHalt)
// and reports the state failed; false then.
bool ENEMY_RequestRoute(Instance* instance, EnemyMoveData& data, int32_t layer);
// With the payload's ground check on, the goal must have ground under it
// (the object data's probe heights); otherwise the state reports a failure.
void ENEMY_CheckGroundAhead(Instance* instance, const EnemyMoveData& data);
// The goal beside a goal instance is FLYER_PickOffsetPoint's
// (ai/state/enemy_state_flyer_move.h); the point where a moving goal is met
// PredictInterceptPoint's (ai/behavior/enemy_placement.h).
