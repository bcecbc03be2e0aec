// The "CloseCombat" behaviour (type id 10 once a built tree holds it): melee
// range fighting. It keeps the melee attack request its Melee child carries
// out, enters by reach and guard zone or by a chance roll, and after leaving
// waits a re-entry delay before it is a candidate again. It joins its tree's
// message list (200 clears the request, 201 restarts the re-entry delay, 227
// names the attack to make).
#pragma once
#include <cstdint>

#include "ai/behavior/enemy_attack_request.h"
#include "ai/behavior/enemy_behavior.h"
#include "ai/game_time.h"

class EnemyBehavior_CloseCombat final : public EnemyBehaviorClass<EnemyBehavior_CloseCombat> {
public:
    void Init(Instance* instance) override;
    int32_t GetPriority(Instance* instance) override;
    bool CanEnter(Instance* instance) override;
    bool CanContinue(Instance* instance) override { return CanEnter(instance); }
    void Update(Instance* instance) override { UpdateAttackRequest(instance, attackRequest); }
    void Activate(Instance* instance, EnemyBehavior* leaf, bool newlyActive) override;
    bool Exit(Instance* instance, EnemyBehavior* oldLeaf, bool stateEnded, bool stateEndedFlag,
              EnemyBehavior* newLeaf, bool leaving) override;
    bool HandleMessage(Instance* instance, Instance* sender, int32_t messageId, uintptr_t data) override;
    bool WantsMessages() const override { return true; }

    GameTime reentryStart{};
    int32_t reentryDelay = 0;   // whole units
    bool rollSucceeded = false;
    AttackRequest attackRequest;
    GameTime nextRollTime{};
};
