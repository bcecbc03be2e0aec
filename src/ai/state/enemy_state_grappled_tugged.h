// The "GrappledTugged" state (base priority 4): the enemy's reaction to a
// grapple's tug. The side the pull comes from picks the front/back, right or
// left tug record of the fall data; the grapple end stays on the record's
// bone while the tug animation plays, and a blow (283) turns the tug into a
// knock-down. Data "EnemyGrappledTuggedData", payload
// "EnemyGrappledTuggedSwitchData".
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_GrappledTugged final : public EnemyStateOf<EnemyGrappledTuggedData, EnemyGrappledTuggedSwitchData> {
public:
    constexpr EnemyState_GrappledTugged() : EnemyStateOf("GrappledTugged", 4) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    void Update(Instance* instance, int32_t layer) const override;
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;
    void Exit(Instance* instance, int32_t layer, const EnemyState* next,
              const EnemyStateSwitchRequest* switchInfo) const override;

    // The one type object.
    static const EnemyState_GrappledTugged s_state;
};
inline constexpr EnemyState_GrappledTugged EnemyState_GrappledTugged::s_state{};

// The side of a pull from its components along the enemy's side and forward
// axes: 3 right or 7 left when it comes more from the side, else 1 front
// (front >= 0) or 5 back; an exactly diagonal pull counts as front or back.
int32_t TUG_PullSector(float side, float front);
// Plays the tug record's animation unless it is unset or already playing;
// then the layer is released and its end reported (success on layer 1 only).
void TUG_PlayOrFinish(Instance* instance, int32_t layer, EnemyGrappledTuggedData& data);
