/*
 * Runs four turn states on one pattern: Enter reads a shared payload and starts a turn towards its
 * direction, and HandleMessage waits for a turn-end message and hands control on. AnimTurn reports
 * its end, after asking for "MoveHalt" if a halt value was given; AnimatedTurn goes to a follow-up
 * state or reports its end; the search and panic turns request their idle states by name. What the
 * first two need after Enter is copied from the payload into the layer's data, where HandleMessage
 * and Exit read it back.
 */
#include "ai/enemy_data_block.h"
#include "ai/state/enemy_state_anim.h"
#include "ai/state/enemy_state_anim_turn.h"
#include "ai/state/enemy_state_animated_turn.h"
#include "ai/state/enemy_state_panic_turn.h"
#include "ai/state/enemy_state_registry.h"
#include "ai/state/enemy_state_search_idle_turn.h"

namespace {

// The grounding's turn hold, cleared as an animated turn starts.
constexpr uint32_t kGroundingTurnHold = 0x100;

// Null for a missing or too small payload, and the Enter methods then start no turn. A larger one
// is accepted, since only the leading part is read.
const EnemyAnimTurnSwitchData* TurnPayload(const EnemyStateSwitchRequest* switchInfo) {
    return switchInfo != nullptr && switchInfo->data != nullptr && switchInfo->size >= sizeof(EnemyAnimTurnSwitchData)
               ? static_cast<const EnemyAnimTurnSwitchData*>(switchInfo->data)
               : nullptr;
}

// Any other message is returned as not handled by all four states.
bool IsTurnEnd(int32_t id) { return id == 21 || id == 24 || id == 141; }

// The set a turn state plays: the preferred one, the other when it is null.
const TurnAnimSet* Either(const TurnAnimSet* preferred, const TurnAnimSet* other) {
    return preferred != nullptr ? preferred : other;
}

void StartTurn(Instance* instance, const EnemyAnimTurnSwitchData& payload, const TurnAnimSet* set) {
    ENEMY_StartTurn(instance, set, ENEMY_YawTo(instance, payload.direction));
}

// Replaces the main state without a payload; if the enemy has no data block, nothing is requested.
void RequestMain(Instance* instance, const char* name) {
    if (EnemyDataBlock* block = ENEMY_GetData(instance))
        block->stateMachine.RequestMainState(instance, block->behaviorContext, EnemyStateRegistry::FindState(name),
                                             nullptr, EnemyStateMachine::kReplace);
}

}  // namespace

// ---- AnimTurn ----

void EnemyState_AnimTurn::Enter(Instance* instance, int32_t layer, const EnemyState*,
                                const EnemyStateSwitchRequest* switchInfo) const {
    const EnemyAnimTurnSwitchData* payload = TurnPayload(switchInfo);
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (payload == nullptr || block == nullptr) return;
    // AnimTurn and PanicTurn try animatedSet first, AnimatedTurn and SearchIdleTurn turnSet first.
    // The other set serves only when the preferred pointer is null.
    StartTurn(instance, *payload, Either(payload->animatedSet, payload->turnSet));
    static_cast<EnemyAnimTurnData*>(block->stateMachine.GetData(layer))->haltValue = payload->haltValue;
}

bool EnemyState_AnimTurn::HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const {
    if (!IsTurnEnd(message.id)) return false;
    EnemyDataBlock* block = ENEMY_GetData(instance);
    // The message still counts as handled when there is no data block to act on.
    if (block == nullptr) return true;
    const int32_t halt = static_cast<const EnemyAnimTurnData*>(block->stateMachine.GetData(layer))->haltValue;
    // A halt value of 0 means no halt was asked for, and the turn simply ends.
    if (halt != 0) {
        EnemyMoveHaltSwitchData payload{};
        payload.haltValue = halt;
        const EnemyStateSwitchRequest request = EnemyStateSwitchRequestFor(payload);
        block->stateMachine.RequestNamedState(instance, block->behaviorContext, layer, "MoveHalt", &request,
                                              EnemyStateMachine::kReplace);
    }
    // Reached with or without a halt, so the end of the turn is reported in both cases.
    block->behaviorContext.NotifyStateEnded(instance, true);
    return true;
}

// ---- AnimatedTurn ----

void EnemyState_AnimatedTurn::Enter(Instance* instance, int32_t layer, const EnemyState*,
                                    const EnemyStateSwitchRequest* switchInfo) const {
    const EnemyAnimTurnSwitchData* payload = TurnPayload(switchInfo);
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (payload == nullptr || block == nullptr) return;
    ENEMY_SetLocomotionRequest(instance, nullptr);
    // Follow-up and pushed mark are stored before the turn starts, because the end message and
    // Exit depend on them.
    auto* data = static_cast<EnemyAnimatedTurnData*>(block->stateMachine.GetData(layer));
    data->followUp = payload->followUp;
    data->pushed = payload->pushed != 0 ? 1 : 0;
    StartTurn(instance, *payload, Either(payload->turnSet, payload->animatedSet));
    block->grounding.flags &= ~kGroundingTurnHold;
}

bool EnemyState_AnimatedTurn::HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const {
    if (!IsTurnEnd(message.id)) return false;
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return true;
    ENEMY_MarkStateLayerDone(instance, layer);
    const auto* data = static_cast<const EnemyAnimatedTurnData*>(block->stateMachine.GetData(layer));
    // One or the other: with a follow-up state the end is not reported from here, only the switch
    // is requested.
    if (data->followUp != nullptr)
        block->stateMachine.RequestMainState(instance, block->behaviorContext, data->followUp, nullptr,
                                             EnemyStateMachine::kReplace);
    else
        block->behaviorContext.NotifyStateEnded(instance, true);
    return true;
}

void EnemyState_AnimatedTurn::Exit(Instance* instance, int32_t layer, const EnemyState*,
                                   const EnemyStateSwitchRequest*) const {
    // Undoes the locomotion request set in Enter. It stands before the checks so that it also runs
    // when there is no block or the layer is out of range.
    ENEMY_ClearLocomotionRequest(instance);
    EnemyDataBlock* block = ENEMY_GetData(instance);
    // The layer indexes pendingMode below, so it has to lie between 0 and kLayers - 1.
    if (block == nullptr || layer < 0 || layer >= EnemyStateMachine::kLayers) return;
    // Exit runs before the switch reads its mode: the next state pops.
    if (static_cast<const EnemyAnimatedTurnData*>(block->stateMachine.GetData(layer))->pushed != 0)
        block->stateMachine.pendingMode[layer] = EnemyStateMachine::kPop;
}

// ---- SearchIdleTurn ----

void EnemyState_SearchIdleTurn::Enter(Instance* instance, int32_t, const EnemyState*,
                                      const EnemyStateSwitchRequest* switchInfo) const {
    if (const EnemyAnimTurnSwitchData* payload = TurnPayload(switchInfo))
        StartTurn(instance, *payload, Either(payload->turnSet, payload->animatedSet));
}

bool EnemyState_SearchIdleTurn::HandleMessage(Instance* instance, int32_t, const EnemyMessage& message) const {
    if (!IsTurnEnd(message.id)) return false;
    // The turn end is consumed whether or not the request could be made.
    RequestMain(instance, "SearchIdle");
    return true;
}

// ---- PanicTurn ----

void EnemyState_PanicTurn::Enter(Instance* instance, int32_t, const EnemyState*,
                                 const EnemyStateSwitchRequest* switchInfo) const {
    if (const EnemyAnimTurnSwitchData* payload = TurnPayload(switchInfo))
        StartTurn(instance, *payload, Either(payload->animatedSet, payload->turnSet));
}

bool EnemyState_PanicTurn::HandleMessage(Instance* instance, int32_t, const EnemyMessage& message) const {
    if (!IsTurnEnd(message.id)) return false;
    RequestMain(instance, "PanicIdle");
    return true;
}
