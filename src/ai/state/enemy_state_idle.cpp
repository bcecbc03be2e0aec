/*
 * Runs an enemy's idle loop and its two posture changes between standing and crouching. Idle's
 * Enter settles on an animation list and makes the first weighted draw; after that a timed entry
 * is followed up by Update when the clock passes nextAnimTime, an untimed one by HandleMessage
 * when its animation ends. Both paths go through ChooseAndPlay, which writes the untimed and
 * interruptible marks that CurrentPriority and the handlers read back from the layer's data. The
 * posture states play a single animation and, once it ends, change the crouched mark, stop their
 * layer and report the end to the behavior context.
 */
#include "ai/state/enemy_state_idle.h"

#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/state/enemy_state_anim.h"
#include "ai/state/enemy_state_crouch_to_stand.h"
#include "ai/state/enemy_state_stand_to_crouch.h"

namespace {

// Idle turns to face its target only from this angle on (degrees).
constexpr float kIdleMinTurnDegrees = 1.5f;

// The cast is unchecked, so T has to be the data type of the state that runs on this layer.
template <class T>
T* DataOf(Instance* instance, int32_t layer) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    return block != nullptr ? static_cast<T*>(block->stateMachine.GetData(layer)) : nullptr;
}

// Only presence and size are tested, not the payload's type. A missing or short payload gives
// null.
template <class T>
const T* PayloadOf(const EnemyStateSwitchRequest* switchInfo) {
    return switchInfo != nullptr && switchInfo->data != nullptr && switchInfo->size >= sizeof(T)
               ? static_cast<const T*>(switchInfo->data)
               : nullptr;
}

// Whether a draw from the record's list can give an animation to play.
bool HasPlayableEntry(const EnemyIdleAnimRecord* record) {
    if (record == nullptr) return false;
    const EnemyWeightedAnimEntry* entries = record->list.Entries();
    for (uint32_t i = 0; i < record->list.count; ++i)
        if (entries[i].weight != 0 && entries[i].anim.IsSet()) return true;
    return false;
}

bool IsAnimationEnd(int32_t id) { return id == 21 || id == 24 || id == 141; }

// The target Idle faces: the current one, else the fallback.
const EnemyTarget* FacingTarget(const EnemyDataBlock& block) {
    if (block.targeting.current.IsValid()) return &block.targeting.current;
    if (block.targeting.previous.IsValid()) return &block.targeting.previous;
    return nullptr;
}

// Without a payload the posture already held in the layer's data is used; with none there either,
// nothing plays.
void PlayPosture(Instance* instance, int32_t layer, const EnemyStateSwitchRequest* switchInfo, bool toStand) {
    auto* data = DataOf<EnemyPostureChangeData>(instance, layer);
    const auto* payload = PayloadOf<EnemyCrouchSwitchData>(switchInfo);
    if (data == nullptr) return;
    if (payload != nullptr) data->posture = payload->posture;
    if (data->posture != nullptr)
        ENEMY_PlayAnimation(instance, toStand ? data->posture->crouchToStand : data->posture->standToCrouch);
}

}  // namespace

// ---- Idle ----

bool EnemyState_Idle::ChooseAndPlay(Instance* instance, EnemyIdleData& data) {
    data.interruptible = 1;
    int32_t duration = -1;
    const AnimRef* anim = ENEMY_ChooseWeightedAnim(&data.interruptible, &duration, instance,
                                                   data.animList != nullptr ? &data.animList->list : nullptr);
    // Nothing to play returns before untimed and nextAnimTime are touched, so the earlier timing
    // still stands.
    if (anim == nullptr || !anim->IsSet()) return false;
    if (duration < 0) {
        data.untimed = 1;
    } else {
        // Timed entries may always be interrupted.
        data.untimed = 0;
        data.interruptible = 1;
        data.animStartTime = EnemyGameTime();
        // A duration of 400 drawn at clock 1000 puts the next draw at 1400.
        data.nextAnimTime = EnemyGameTime().Plus(static_cast<uint32_t>(duration));
    }
    ENEMY_PlayAnimation(instance, *anim);
    return true;
}

void EnemyState_Idle::Enter(Instance* instance, int32_t layer, const EnemyState*,
                            const EnemyStateSwitchRequest* switchInfo) const {
    auto* data = DataOf<EnemyIdleData>(instance, layer);
    if (data == nullptr) return;
    const auto* payload = PayloadOf<EnemyIdleSwitchData>(switchInfo);
    // A request without a usable payload gives a null list and so no animation. The instance's own
    // list is taken only when there is no request at all.
    data->animList = switchInfo != nullptr ? (payload != nullptr ? payload->animList : nullptr)
                                           : GetIdleAnimComponent(instance);
    data->untimed = 0;
    data->interruptible = 1;
    data->animStartTime = data->nextAnimTime = EnemyGameTime();
    // If the draw below gives nothing, Update tries again as soon as the clock has moved on by
    // this one step.
    data->nextAnimTime.Add(1u);
    ChooseAndPlay(instance, *data);
}

void EnemyState_Idle::Update(Instance* instance, int32_t layer) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    auto* data = DataOf<EnemyIdleData>(instance, layer);
    if (block == nullptr || data == nullptr) return;
    const EnemyIdleAnimRecord* record = data->animList;
    const EnemyTarget* target = FacingTarget(*block);
    if (target != nullptr && record != nullptr && record->faceTarget != 0) {
        const qel::Vector3 point = target->GetPosition();
        const EnemyFaceResult faced =
            ENEMY_FacePoint(instance, point, "AnimatedTurn", nullptr, static_cast<float>(record->turnRate),
                            static_cast<float>(record->minAnimatedDegrees), kIdleMinTurnDegrees,
                            ENEMY_GetTurnAnimSet(instance, record), nullptr, 0.0f, 0.0f, false, -1.0f);
        // A turn animation has just started, and a new idle draw in the same update would play
        // over it.
        if (faced.turnAnimStarted != 0) return;
    }
    if (data->untimed != 0) return;
    // A failed draw leaves nextAnimTime in the past, so the draw is repeated on each update until
    // one succeeds.
    if (!EnemyGameTime().Less(data->nextAnimTime)) ChooseAndPlay(instance, *data);
}

// Handles 21 and 141 but leaves 24 alone, unlike the posture states. When a timed entry's
// animation ends early, nothing new is played here: Update waits for nextAnimTime.
bool EnemyState_Idle::HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const {
    if (message.id != 21 && message.id != 141) return false;
    EnemyDataBlock* block = ENEMY_GetData(instance);
    auto* data = DataOf<EnemyIdleData>(instance, layer);
    if (block == nullptr || data == nullptr) return true;
    // An untimed entry ended: the next one. A list that has nothing to play
    // (Enter played nothing) ends the state at the first animation end too.
    const bool played = data->untimed != 0 ? ChooseAndPlay(instance, *data) : HasPlayableEntry(data->animList);
    if (!played) block->behaviorContext.NotifyStateEnded(instance, true);
    return true;
}

int32_t EnemyState_Idle::CurrentPriority(Instance* instance, int32_t layer) const {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    const auto* data = DataOf<EnemyIdleData>(instance, layer);
    if (block == nullptr || data == nullptr) return priority;
    // Answers 3 while an animation event is active or the drawn entry must not be interrupted,
    // else 0.
    return block->animEventByte != 0 || data->interruptible == 0 ? 3 : 0;
}

// ---- the posture changes ----

void EnemyState_StandToCrouch::Enter(Instance* instance, int32_t layer, const EnemyState*,
                                     const EnemyStateSwitchRequest* switchInfo) const {
    PlayPosture(instance, layer, switchInfo, false);
}

bool EnemyState_StandToCrouch::HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const {
    if (!IsAnimationEnd(message.id)) return false;
    if (EnemyDataBlock* block = ENEMY_GetData(instance)) {
        block->crouched = 1;
        block->stateMachine.RequestStop(instance, block->behaviorContext, layer);
        block->behaviorContext.NotifyStateEnded(instance, true);
    }
    return true;
}

void EnemyState_CrouchToStand::Enter(Instance* instance, int32_t layer, const EnemyState*,
                                     const EnemyStateSwitchRequest* switchInfo) const {
    PlayPosture(instance, layer, switchInfo, true);
}

// The crouched mark is cleared last, so the stop request and the end notice still run with it set.
// StandToCrouch does it the other way round and sets the mark first.
bool EnemyState_CrouchToStand::HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const {
    if (!IsAnimationEnd(message.id)) return false;
    if (EnemyDataBlock* block = ENEMY_GetData(instance)) {
        ENEMY_MarkStateLayerDone(instance, layer);
        block->stateMachine.RequestStop(instance, block->behaviorContext, layer);
        block->behaviorContext.NotifyStateEnded(instance, true);
        block->crouched = 0;
    }
    return true;
}

int32_t EnemyState_CrouchToStand::RequestPriority(Instance* instance, int32_t layer, const EnemyState* requested,
                                                  const EnemyStateSwitchRequest*) const {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    const int32_t p = EnemyState::GetPriority(requested);
    const bool released = block != nullptr && layer >= 0 && layer < EnemyStateMachine::kLayers &&
                          (block->stateMachine.layerFlags[layer] & EnemyStateMachine::kLayerReleased) != 0;
    // On a layer not yet released, a request of priority 2 or less gets -1, while 3 passes as 3. A
    // released layer lets the requested priority through unchanged.
    return released || p > 2 ? p : -1;
}
