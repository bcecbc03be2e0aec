// The "Regenerate" state: base priority 5, no data, payload "EnemyGetupSwitchData". A
// regenerated enemy rises, then releases its layer and switches its component set.
#pragma once
#include <cstdint>

#include "ai/state/enemy_regenerate.h"
#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_Regenerate final : public EnemyStateOf<void, EnemyGetupSwitchData> {
public:
    constexpr EnemyState_Regenerate() : EnemyStateOf("Regenerate", 5) {}
    void Enter(Instance* instance, int32_t, const EnemyState*, const EnemyStateSwitchRequest* payload) const override {
        enemy_regenerate::RiseEnter(instance, payload);
    }
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override {
        return enemy_regenerate::RiseHandleMessage(instance, layer, message);
    }
    bool Query(uint32_t* out, Instance*, int32_t, int32_t queryId) const override {
        return enemy_regenerate::RiseQuery(out, queryId);
    }
    void Exit(Instance* instance, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {
        enemy_regenerate::RiseExit(instance);
    }

    // The one type object.
    static const EnemyState_Regenerate s_state;
};
inline constexpr EnemyState_Regenerate EnemyState_Regenerate::s_state{};
