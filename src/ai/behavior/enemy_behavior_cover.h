// The "Cover" behaviour (type id 12 once a built tree holds it): sends the
// enemy to a tactical point that shields it from its target when pressure,
// a fresh sighting at the right distance or its cover hold time asks for
// cover, claims the point, and keeps a re-entry delay from its cover data.
// A point it reaches becomes its previous tactical point; one it fails to
// reach joins its bad points. It joins its tree's message list (201 redraws
// the delay).
#pragma once
#include <cstdint>

#include "ai/behavior/enemy_behavior.h"
#include "ai/game_time.h"
#include "core/math/vector.h"

// What Cover and Flank keep of the point they chose.
struct EnemyTacticalMove {
    qel::Vector3 startPosition;       // the enemy's position when the point was chosen
    qel::Vector3 targetPoint;
    GameTime delayStart{};
    int32_t delay = 0;                // whole units
    const void* moveDefinition = nullptr;
    int32_t layer = 0;
    int32_t pointArea = -1;
    int32_t pointId = -1;
    Instance* pointObject = nullptr;
    uint32_t pointObjectSerial = 0;
    // delayStart + delay lies before or at now.
    bool DelayPassed() const;
    void Choose(const qel::Vector3& point, int32_t area, int32_t id, const void* definition);
};

// A whole number of units in [min, max): min when max is not above min.
int32_t TacticalDelayDraw(int32_t min, int32_t max);

class EnemyBehavior_Cover final : public EnemyBehaviorClass<EnemyBehavior_Cover> {
public:
    void Init(Instance*) override { move.delay = 0; }
    int32_t GetPriority(Instance* instance) override;
    bool CanEnter(Instance* instance) override;
    bool CanContinue(Instance* instance) override;
    void Enter(Instance* instance) override;
    bool Exit(Instance* instance, EnemyBehavior* oldLeaf, bool stateEnded, bool stateEndedFlag, EnemyBehavior* newLeaf,
              bool leaving) override;
    bool HandleMessage(Instance* instance, Instance* sender, int32_t messageId, uintptr_t data) override;
    void Relocate(const qel::Vector3& offset) override;
    bool WantsMessages() const override { return true; }

    EnemyTacticalMove move;
};
