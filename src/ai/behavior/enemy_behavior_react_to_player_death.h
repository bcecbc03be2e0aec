// The "ReactToPlayerDeath" behaviour (type id 49 once a built tree holds
// it): for 900 seconds after a player's death (message 189) an enemy within
// the tuning's distances turns towards the dead player
// (ReactToPlayerDeath_Turn) and plays its reaction (ReactToPlayerDeath_React),
// whose chance is rolled once for the enemy's life. It joins its tree's
// message list.
#pragma once
#include <cstdint>

#include "ai/behavior/enemy_behavior.h"
#include "ai/game_time.h"
#include "instance/record/instance_handle.h"

struct EnemyPlayerDeathTuning;

class EnemyBehavior_ReactToPlayerDeath final : public EnemyBehaviorClass<EnemyBehavior_ReactToPlayerDeath> {
public:
    int32_t GetPriority(Instance* instance) override;
    bool CanEnter(Instance* instance) override;
    bool HandleMessage(Instance* instance, Instance* sender, int32_t messageId, uintptr_t data) override;
    bool WantsMessages() const override { return true; }

    // The window after a death: 0.9 of the enemy clock's start value, in
    // clock units (seconds).
    static float Window();
    // The node a child hangs under when it is this behaviour, else null.
    static EnemyBehavior_ReactToPlayerDeath* ParentOf(const EnemyBehavior* child);
    static const EnemyPlayerDeathTuning* Tuning(const Instance* instance);

    // The dead player is held by handle: a player gone since reads as none.
    qel::InstanceHandle deadPlayer;
    GameTime messageTime{};
    uint8_t reacted = 0;
};
