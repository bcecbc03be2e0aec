// The "Vaulted" state (base priority 4): the enemy's part of another
// character's vault over or off it. It plays the keyed (or described)
// reaction animation aligned to the given pose, keeps the enemy out of the
// world's slow motion for 5000 ms (enemy flag 34, not restarted by a second
// vault while it runs), and ends in a death check followed by a "Hit"
// reaction (vault kind 3) or a plain release. Data "EnemyVaultedData",
// payload "EnemyVaultedSwitchData".
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyAnimDriver;
struct EnemyVaultEntry;

class EnemyState_Vaulted final : public EnemyStateOf<EnemyVaultedData, EnemyVaultedSwitchData> {
public:
    constexpr EnemyState_Vaulted() : EnemyStateOf("Vaulted", 4) {}
    void ConstructData(EnemyStateDataRecord& record) const override;
    void ConstructSwitchData(EnemyStateSwitchBuffer& buffer, const EnemyStateSwitchRequest& request) const override;
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    void Update(Instance* instance, int32_t layer) const override;
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;
    bool Query(uint32_t* out, Instance* instance, int32_t layer, int32_t queryId) const override;
    void Exit(Instance* instance, int32_t layer, const EnemyState* next,
              const EnemyStateSwitchRequest* switchInfo) const override;

    // The one type object.
    static const EnemyState_Vaulted s_state;
};
inline constexpr EnemyState_Vaulted EnemyState_Vaulted::s_state{};

// The vault's animation: by a non-zero key the last vault animation record
// with it; else the description's own animation (+44) with `useOwn`, or its
// word for the slot kind (1: +32, 2: +24, 3: +28, other: +20). Null when
// there is none or it is unset.
const AnimRef* VAULT_FindAnim(const Instance* instance, const uint8_t* description, int32_t slotKind, bool useOwn,
                              int32_t key);
// The first vault entry with the key, or null.
const EnemyVaultEntry* VAULT_FindEntry(const Instance* instance, int32_t key);
// Plays the data's animation (nothing without one) aligned to its pose: over
// the alignment time by the whole pose (`fullPose`) or the position only;
// with no time the enemy is placed at once (and turned, with `fullPose`).
void VAULT_PlayAndAlign(EnemyVaultedData& data, Instance* instance, bool fullPose);
// The vault's end: the death check, then a "Hit" (vault kind 3) or the
// layer released with success.
void VAULT_Finish(Instance* instance, int32_t layer, EnemyVaultedData& data);
// A position-only alignment of `slot` (mode 2), not active until the slot's
// animation takes it.
void ANIM_SetAlignTarget(EnemyAnimDriver& controller, int32_t slot, const qel::Vector3& position, float time);
