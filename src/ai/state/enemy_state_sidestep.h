// The "Sidestep" state (base priority 3): a left or right side step from the
// sidestep definition's animation set (optionally aligned), turning towards
// its facing target while it steps. It ends when the animation ends (21, 141
// or 283), when a looping step has travelled its maximum distance, when the
// ground gives way, or when a contact (286/287) blocks the stepping side;
// then a counter attack may follow. A protected step refuses every request
// but "Vaulted" and protected "Sidestep"s while the enemy lives. Data
// "EnemySidestepData", payload "EnemySidestepSwitchData".
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_Sidestep final : public EnemyStateOf<EnemySidestepData, EnemySidestepSwitchData> {
public:
    constexpr EnemyState_Sidestep() : EnemyStateOf("Sidestep", 3) {}
    void ConstructData(EnemyStateDataRecord& record) const override;
    void ConstructSwitchData(EnemyStateSwitchBuffer& buffer, const EnemyStateSwitchRequest& request) const override;
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    void Update(Instance* instance, int32_t layer) const override;
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;
    int32_t RequestPriority(Instance* instance, int32_t layer, const EnemyState* requested,
                            const EnemyStateSwitchRequest* request) const override;

    // The one type object.
    static const EnemyState_Sidestep s_state;
};
inline constexpr EnemyState_Sidestep EnemyState_Sidestep::s_state{};

// The end of a sidestep: the layer released and stopped, the end reported,
// the protection dropped and an armed counter attack handed to combat.
void ENEMY_EndSidestep(Instance* instance, int32_t layer);
// Whether the enemy has any melee attack definition: a non-null entry in
// either of its two melee attack lists.
bool ENEMY_HasMeleeAttacks(const Instance* instance);
