// The "ReactGrenadeAttach" behaviour (type id 47 once a built tree holds
// it): a grenade stuck to the enemy (message 326 with attach kind 2) clears
// its panic and, while the grenade exists, has it torn off in
// "PanicRemoveAttachedGrenade". Other attach kinds are swallowed. It joins
// its tree's message list.
#pragma once
#include <cstdint>

#include "ai/behavior/enemy_behavior.h"
#include "instance/record/instance_handle.h"

class EnemyBehavior_ReactGrenadeAttach final : public EnemyBehaviorClass<EnemyBehavior_ReactGrenadeAttach> {
public:
    void Init(Instance*) override { armed = 0; }
    bool CanEnter(Instance* instance) override;
    void Enter(Instance* instance) override;
    void Activate(Instance*, EnemyBehavior*, bool) override {}
    bool HandleMessage(Instance* instance, Instance* sender, int32_t messageId, uintptr_t data) override;
    bool WantsMessages() const override { return true; }

    qel::InstanceHandle grenade;
    int32_t armed = 0;
};
