// The "Puppet" state (base priority 6): the enemy's body is handed to script.
// Its physics proxy is put aside while it lasts, it plays one of its idle
// animations and whatever animation message 136 names, and it tells its
// script object when an animation ends. It holds (priority 6) only while the
// game puppets every enemy or the enemy's puppet request is set; otherwise
// any request replaces it.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_Puppet final : public EnemyStateOf<> {
public:
    constexpr EnemyState_Puppet() : EnemyStateOf("Puppet", 6) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;
    void Exit(Instance* instance, int32_t layer, const EnemyState* next,
              const EnemyStateSwitchRequest* switchInfo) const override;
    int32_t CurrentPriority(Instance* instance, int32_t layer) const override;

    // The one type object.
    static const EnemyState_Puppet s_state;
};
inline constexpr EnemyState_Puppet EnemyState_Puppet::s_state{};
