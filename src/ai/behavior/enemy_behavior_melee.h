// The "Melee" behaviour (type id 26 once a built tree holds it): carries out
// the melee attack its nearest CloseCombat ancestor chose and keeps in its
// attack request, by requesting the attack state with it. A tree that places
// it under no CloseCombat is refused at Init (said on "Enemy"): it is never a
// candidate then.
#pragma once

#include "ai/behavior/enemy_behavior.h"

struct AttackRequest;

class EnemyBehavior_Melee final : public EnemyBehaviorClass<EnemyBehavior_Melee> {
public:
    void Init(Instance* instance) override;
    int32_t GetPriority(Instance* instance) override;
    bool CanEnter(Instance* instance) override;
    void Enter(Instance* instance) override;
    bool CanContinue(Instance* instance) override;
    // Newly active: message 236 to every behaviour of the message list.
    void Activate(Instance* instance, EnemyBehavior* leaf, bool newlyActive) override;

    AttackRequest* closeCombatRequest = nullptr;
};

// The melee behaviours' shared continuation test: false while the target
// instance is a player that answers query 46 with non-zero.
bool ENEMY_MeleeTargetStillAttackable(Instance* instance);

// Gives up the request's attack: its definition's cooldowns on the request's
// slot (the alternates with `useAlternate`; the shared one only with
// `withShared`), then the request cleared. Nothing but the clearing without a
// definition.
void AbandonAttackRequest(AttackRequest& request, bool useAlternate, bool withShared);
