// The "Flee" behaviour (type id 16 once a built tree holds it): after a hit
// it rolls once whether the enemy runs from its target to a safe tactical
// point, to a despawn point near its spawner (where Despawn removes it) or
// not at all; a failed roll consumes the hit. The flee tuning (named by the
// enemy's hit filter) gives the chances, how often the enemy may flee and the
// definition it flees with.
#pragma once
#include <cstdint>

#include "ai/behavior/enemy_behavior.h"
#include "ai/game_time.h"
#include "core/math/quat.h"
#include "core/math/vector.h"

struct EnemyFleeTuning;
struct EnemyMoveDef;

// The flee tuning of the hit filter that holds now, or null.
const EnemyFleeTuning* FindFleeTuning(const Instance* instance);

class EnemyBehavior_Flee final : public EnemyBehaviorClass<EnemyBehavior_Flee> {
public:
    void Init(Instance* instance) override;
    int32_t GetPriority(Instance* instance) override;
    bool CanEnter(Instance* instance) override;
    void Enter(Instance* instance) override;
    void Activate(Instance* instance, EnemyBehavior* leaf, bool newlyActive) override;
    bool Exit(Instance* instance, EnemyBehavior* oldLeaf, bool stateEnded, bool stateEndedFlag, EnemyBehavior* newLeaf,
              bool leaving) override;
    void Relocate(const qel::Vector3& offset) override;

    GameTime lastHitSeen{};
    GameTime setUpTime{};
    qel::Vector3 startPoint;
    qel::Vector3 targetPoint;
    qel::Quat targetOrientation = qel::kQuatIdentity;
    const EnemyMoveDef* moveDef = nullptr;
    float facingTolerance = -1.0f;
    int32_t startArea = 0;
    int32_t targetArea = 0;
    int32_t fleeCount = 0;
    int32_t toDespawn = 0;
};
