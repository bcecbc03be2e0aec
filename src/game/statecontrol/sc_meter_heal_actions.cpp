// The states that wear the player down or heal it: the slow-motion meter
// filled and spent as states begin and last, the hazard and global-mode
// flags, and healing by a recognised sequence of moves.
#include "core/tracker/game_tracker.h"
#include "core/util/global_byte_vars.h"
#include "game/combat/health_component.h"
#include "game/player/player_components.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_data.h"
#include "game/player/sc_activity_reads.h"
#include "game/statecontrol/sc_water_breath.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"

namespace {

// Lets states act on the player through their properties: flags raised and dropped in pairs,
// healing when a run of move codes matches a row of the player's data, and the slow-motion meter
// filled or spent. The healing functions share the agent's comboHistory, which is compared with
// the rows after a code is handled. The meter functions keep nothing here and work on the player's
// effect channels, doing nothing when there are none.
constexpr int32_t kPropertyHealCode = 251;
constexpr int16_t kPropertyTypeHealCode = 14;
constexpr int32_t kHealCodeNone = 1;   // a code that extends no sequence
constexpr int32_t kPropertyMeterAdd = 289;
constexpr int32_t kPropertyMeterSpend = 282;
constexpr int32_t kPropertyMeterSpendPercent = 283;
constexpr int32_t kPropertyMeterBonusFill = 286;
constexpr int32_t kPropertyMeterDrain = 291;
constexpr float kSecondsPerFrame = 0.033333335f;
constexpr int32_t kGlobalModeByte = 1;

// Property 251 as a move code: an int other than 0.
bool HealCode(const Agent* agent, int32_t* code) {
    // A missing property, another type and the value 0 all count as no code, and `code` is then
    // left untouched.
    const SCProperty* p = agent->GetPropertyValue(kPropertyHealCode);
    if (p == nullptr || p->type != kPropertyTypeHealCode || p->value == 0) return false;
    *code = static_cast<int32_t>(p->value);
    return true;
}

}  // namespace

// ---- Flags ----

void PSCAF_A_Misc_HazardFlag(Agent* agent) {
    if (agent->player != nullptr) agent->player->m_hazardFlag = 1;
}

// Must run when the state ends, as nothing else here lowers the flag.
void PSCAF_X_Misc_HazardFlag(Agent* agent) {
    if (agent->player != nullptr) agent->player->m_hazardFlag = 0;
}

void PSCAF_A_Misc_Flag140(Agent* agent) {
    if (agent->player != nullptr) agent->player->m_flags |= Player::kFlagGlobalMode;
}

// The flag and its global byte both drop (the frame's mirror would raise the
// byte again from a flag left up).
void PSCAF_X_Misc_Flag140(Agent* agent) {
    if (agent->player == nullptr) return;
    agent->player->m_flags &= ~Player::kFlagGlobalMode;
    SetGlobalByteVar(kGlobalModeByte, 0);
}

// ---- Healing sequences ----

void PSCAF_A_Heal_SequenceStart(Agent* agent) {
    MoveSequenceHistory& sequence = agent->motion.comboHistory;
    // Emptied before the tests, so codes of an earlier sequence are gone even when this state has
    // none to add.
    sequence.count = 0;
    int32_t code = 0;
    if (!HealCode(agent, &code) || code == kHealCodeNone) return;
    sequence.keys[0] = code;
    sequence.count = 1;
    PLAYER_CheckHealSequence(agent);
}

void PSCAF_B_Heal_SequenceStep(Agent* agent) {
    MoveSequenceHistory& sequence = agent->motion.comboHistory;
    int32_t code = 0;
    // A state without a code breaks the sequence, while code 1 below leaves it as it stands.
    if (!HealCode(agent, &code)) {
        sequence.count = 0;
        return;
    }
    if (code == kHealCodeNone) return;
    // When the history is full the new code is dropped and the stored ones stay; the check still
    // runs on them.
    if (sequence.count < MoveSequenceHistory::kCapacity) sequence.keys[sequence.count++] = code;
    PLAYER_CheckHealSequence(agent);
}

void PSCAF_X_Heal_SequenceEnd(Agent* agent) { agent->motion.comboHistory.count = 0; }

void PLAYER_CheckHealSequence(Agent* agent) {
    const PlayerObjectData* data = agent->objectData;
    qel::HealthComponent* health = agent->owner != nullptr ? agent->owner->health : nullptr;
    const MoveSequenceHistory& sequence = agent->motion.comboHistory;
    // The count is bounded here because it indexes `keys` and is cast to unsigned below.
    if (data == nullptr || health == nullptr || sequence.count <= 0 || sequence.count > MoveSequenceHistory::kCapacity)
        return;
    // The rows and their steps were proved inside the object at load.
    const PlayerMoveRow* rows = data->moveRows.Get();
    for (uint32_t r = 0; rows != nullptr && r < data->moveRowCount; ++r) {
        const PlayerMoveRow& row = rows[r];
        // Lengths must be equal: the keys 5, 7 match a row of 5, 7 but not one of 5, 7, 9. A match
        // does not clear the history, so a further step can still complete the longer row.
        if (row.enabled == 0 || row.stepCount != static_cast<uint32_t>(sequence.count)) continue;
        const PlayerMoveStep* steps = row.steps.Get();
        bool match = steps != nullptr;
        for (int32_t i = 0; match && i < sequence.count; ++i) match = steps[i].key == sequence.keys[i];
        if (!match) continue;
        const float target = static_cast<float>(health->m_maximum) * row.healFraction;
        const float current = static_cast<float>(health->m_health);
        // The row sets a level to heal up to, not an amount: with maximum 200 and fraction 0.5,
        // health 60 gets 40 and health 120 gets nothing. Fractions of a point are cut off. The
        // loop goes on, so a later matching row can heal further.
        if (current < target) health->Heal(static_cast<int32_t>(target - current));
    }
}

// ---- The slow-motion meter ----

void PSCAF_A_Meter_Apply(Agent* agent) {
    PlayerEffectChannels* channels = agent->player != nullptr ? agent->player->m_effectChannels : nullptr;
    if (channels == nullptr) return;
    const float add = SCActivity_Float(agent, kPropertyMeterAdd, 0.0f);
    const float spend = SCActivity_Float(agent, kPropertyMeterSpend, 0.0f);
    const float percent = SCActivity_Float(agent, kPropertyMeterSpendPercent, 0.0f);
    // The add comes before the spend. A fixed spend takes precedence over a percentage, and 25
    // percent is passed on as 0.25.
    if (add > 0.0f) channels->Add(add);
    if (spend > 0.0f)
        channels->Spend(spend);
    else if (percent > 0.0f)
        channels->SpendFraction(percent / 100.0f);
    if (SCActivity_Bool(agent, kPropertyMeterBonusFill, false)) channels->StartBonusFill();
}

// Properties 282 and 283 are rates per second here, where PSCAF_A_Meter_Apply takes them as whole
// amounts.
void PSCAF_P_Meter_Drain(Agent* agent) {
    PlayerEffectChannels* channels = agent->player != nullptr ? agent->player->m_effectChannels : nullptr;
    if (channels == nullptr || !SCActivity_Bool(agent, kPropertyMeterDrain, false)) return;
    // One unit of frame step counts as a thirtieth of a second, so at step 1 a spend of 30 takes
    // about 1 per frame and 30 percent passes on about 0.01.
    const float seconds = gGT.unscaledFrameStep * kSecondsPerFrame;
    const float spend = SCActivity_Float(agent, kPropertyMeterSpend, 0.0f);
    const float percent = SCActivity_Float(agent, kPropertyMeterSpendPercent, 0.0f);
    if (spend > 0.0f)
        channels->Spend(spend * seconds);
    else if (percent > 0.0f)
        channels->SpendFraction(percent * seconds / 100.0f);
}
