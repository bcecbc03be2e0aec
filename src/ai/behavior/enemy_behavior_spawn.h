// The "Spawn" behaviour (type id 59 once a built tree holds it): plays the
// spawn animation of a freshly spawned enemy (spawn state 1 with a spawn
// animation in its tuning) and, when its chain is left, settles the damage
// taken meanwhile, marks the spawn handled and announces its end when asked.
// It joins its tree's message list.
#pragma once
#include <cstdint>

#include "ai/behavior/enemy_behavior.h"
#include "ai/game_time.h"

class EnemyBehavior_Spawn final : public EnemyBehaviorClass<EnemyBehavior_Spawn> {
public:
    int32_t GetPriority(Instance* instance) override;
    void Enter(Instance* instance) override;
    void Update(Instance* instance) override;
    void Activate(Instance* instance, EnemyBehavior* leaf, bool newlyActive) override;
    bool Exit(Instance* instance, EnemyBehavior* oldLeaf, bool stateEnded, bool stateEndedFlag, EnemyBehavior* newLeaf,
              bool leaving) override;
    // 205 clears and 206 sets value 2 of the second flags word; never handled.
    bool HandleMessage(Instance* instance, Instance* sender, int32_t messageId, uintptr_t data) override;
    bool WantsMessages() const override { return true; }

    uint8_t announcePending = 1;
    GameTime deadline{};
};
