// The "GrappledTugged" state: base priority 4, data "EnemyGrappledTuggedData", payload
// "EnemyGrappledTuggedSwitchData". Least form: the interface's defaults until its own code fills
// it.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_GrappledTugged final : public EnemyStateOf<EnemyGrappledTuggedData, EnemyGrappledTuggedSwitchData> {
public:
    constexpr EnemyState_GrappledTugged() : EnemyStateOf("GrappledTugged", 4) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_GrappledTugged s_state;
};
inline constexpr EnemyState_GrappledTugged EnemyState_GrappledTugged::s_state{};
