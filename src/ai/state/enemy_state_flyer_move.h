// The "FlyerMove" state: base priority 1, data "EnemyMoveData", payload
// "EnemyMoveSwitchData". A flying enemy is steered by its 3D mover: the
// mover is sent to a goal beside the goal instance (kept fresh while that
// instance moves away), the move animation plays, and when the mover stops
// (or the enemy is near the goal but flies away from it) the behaviours
// above the one that asked are asked for the next move (query 395); none:
// the move is reported a success.
#pragma once
#include <cstdint>

#include "ai/state/enemy_locomotion.h"
#include "core/math/vector.h"

class Mover3D;

class EnemyState_FlyerMove final : public EnemyLocomotionStateOf<EnemyMoveSwitchData, true> {
public:
    constexpr EnemyState_FlyerMove() : EnemyLocomotionStateOf("FlyerMove", 1) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    void Update(Instance* instance, int32_t layer) const override;
    // 212 (the wait-chain answer); nothing else.
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;
    void Exit(Instance* instance, int32_t layer, const EnemyState* next,
              const EnemyStateSwitchRequest* switchInfo) const override;

    // The one type object.
    static const EnemyState_FlyerMove s_state;
};
inline constexpr EnemyState_FlyerMove EnemyState_FlyerMove::s_state{};

// The flyer's start: the payload taken, a mover left more than 395.0625 away
// made anew where the enemy is, the moving attacks resolved and the mover set
// down at the enemy and sent to the goal. (Our mover has no flyer record to
// take: its settings come from the enemy's mover component.)
void ENEMY_StartFlyerMove(Instance* instance, int32_t layer, const EnemyState* previousState,
                          const EnemyMoveSwitchData& payload, EnemyMoveData& data);

// The query the flyer asks its behaviours for the next move.
inline constexpr int32_t kFlyerNextMoveQuery = 395;

// Moves the mover's goal when the goal instance has gone farther from the
// stored goal than the definition's re-goal distance (and, with a follow
// limit, not as far as that): to a point beside it at the payload's side
// offset. True when the goal moved.
bool FLYER_RefreshGoal(Mover3D* mover, Instance* instance, EnemyMoveData& data, int32_t layer);
// A point `distance` to the left or right of `goal` as seen from the enemy
// that the probe finds clear (one of the clear sides at random); below 10
// the goal itself. False when both sides are blocked.
bool FLYER_PickOffsetPoint(qel::Vector3& out, const Instance* instance, const qel::Vector3& goal, float distance);
// Whether a flyer can go from `from` to `point` and find ground below it:
// clear segments 300 and 100 above both, ground within 100 below the point;
// with `side`, the points 1000 to either side pass that from the point too;
// `deep`, the point 200 further on passes the whole test from the point.
bool FLYER_ProbePoint(const qel::Vector3& point, const qel::Vector3& from, const qel::Vector3* side, bool deep);
