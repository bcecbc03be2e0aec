// The states that hand the body to something else: "Puppet" and
// "HostAnimation".
#include <cstring>

#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_services.h"
#include "ai/state/enemy_state_anim.h"
#include "ai/state/enemy_state_host_animation.h"
#include "ai/state/enemy_state_puppet.h"
#include "core/tracker/game_tracker.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"
#include "instance/record/instance_matrices.h"

namespace {

// Bit 0 of the block's flags: the puppet request; bit 9 with it holds host
// animations.
constexpr int32_t kFlagPuppetRequest = kEnemyFlagDisabled;
constexpr int32_t kFlagHoldsHostAnimation = kEnemyFlagHostAnimationNow;

// The game-wide switch, which puppets enemies whatever their own request flag says.
bool GamePuppetsEnemies() { return (gGT.stateFlags & kStateFlagEnemiesPuppeted) != 0; }

EnemyHostAnimationData* HostData(Instance* instance, int32_t layer) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    return block != nullptr ? static_cast<EnemyHostAnimationData*>(block->stateMachine.GetData(layer)) : nullptr;
}

}  // namespace

// ---- Puppet ----

void EnemyState_Puppet::Enter(Instance* instance, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const {
    // Paired with the restore in Exit; the proxy stays suspended for as long as the state runs.
    ENEMY_SuspendPhysicsProxy(instance);
    const EnemyIdleAnimRecord* idle = GetIdleAnimComponent(instance);
    // The chooser needs somewhere to write these two, but the puppet doesn't use them: it has no
    // timed end of its own.
    int32_t duration = -1;
    uint8_t interruptible = 1;
    const AnimRef* anim = ENEMY_ChooseWeightedAnim(&interruptible, &duration, instance,
                                                   idle != nullptr ? &idle->list : nullptr);
    // If nothing was chosen, no animation is started here.
    if (anim != nullptr) ENEMY_PlayAnimation(instance, *anim);
}

bool EnemyState_Puppet::HandleMessage(Instance* instance, int32_t, const EnemyMessage& message) const {
    // 21, 24 and 141 raise the puppet event and count as handled. 136 plays the animation its data
    // points to, yet is reported unhandled, so its sender can't take the answer as a sign that it
    // played.
    switch (message.id) {
    case 21:
    case 24:
    case 141: ENEMY_CallPuppetEvent(instance); return true;
    case 136:
        if (message.data != 0) ENEMY_PlayAnimation(instance, *reinterpret_cast<const AnimRef*>(message.data));
        return false;
    default: return false;
    }
}

void EnemyState_Puppet::Exit(Instance* instance, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const {
    ENEMY_RestorePhysicsProxy(instance);
}

int32_t EnemyState_Puppet::CurrentPriority(Instance* instance, int32_t) const {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    // Either source is enough to hold the enemy, so clearing its own request doesn't free it while
    // the game still puppets enemies.
    const bool held = GamePuppetsEnemies() || (block != nullptr && block->flags.Test(kFlagPuppetRequest));
    // Nothing here stops the state when the hold ends. Its priority just falls to 0, which lets
    // other requests win.
    return held ? priority : 0;
}

// ---- HostAnimation ----

void EnemyState_HostAnimation::Enter(Instance* instance, int32_t layer, const EnemyState*,
                                     const EnemyStateSwitchRequest* switchInfo) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    EnemyHostAnimationData* data = HostData(instance, layer);
    if (block == nullptr || data == nullptr) return;
    // Set before the payload is looked at, so it also marks a host animation that came without
    // one.
    block->animDriver.hostFlags |= EnemyAnimDriver::kHostAnimationRunning;
    // A payload smaller than the expected struct is treated as none, since reading it would run
    // past its end.
    const auto* payload = switchInfo != nullptr && switchInfo->data != nullptr &&
                                  switchInfo->size >= sizeof(EnemyHostAnimationSwitchData)
                              ? static_cast<const EnemyHostAnimationSwitchData*>(switchInfo->data)
                              : nullptr;
    if (payload == nullptr) {
        // Clears what an earlier run may have left. With nothing playing and no timer, Update ends
        // the state as soon as no puppet hold remains.
        data->playing = data->reportEnd = data->timed = 0;
        return;
    }
    block->animDriver.hostFlags |= EnemyAnimDriver::kHostAnimationWithPayload;
    // Without a host the animation entry is looked up on the enemy itself.
    INSTANCE_PlayAnimFromObject(instance, payload->host != nullptr ? payload->host : instance, payload->entry,
                                payload->frame, payload->speedFactor, payload->mode);
    // -1 means no time limit. Otherwise the end is the current game time plus the duration:
    // started at 100 with a duration of 30, it ends at 130.
    if (payload->duration != -1) {
        data->timed = 1;
        data->startTime = EnemyGameTime();
        data->endTime = EnemyGameTime();
        data->endTime.Add(static_cast<float>(payload->duration));
    } else {
        data->timed = 0;
    }
    data->playing = 1;
    // Besides asking for a report, this lowers the state's priority to 1 in CurrentPriority.
    data->reportEnd = payload->reportEnd != 0 ? 1 : 0;
}

void EnemyState_HostAnimation::Update(Instance* instance, int32_t layer) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    const EnemyHostAnimationData* data = HostData(instance, layer);
    if (block == nullptr || data == nullptr) return;
    // A timed animation ends by the clock alone, at the end time itself and not just after it,
    // whatever `playing` or the puppet flags say. An untimed one needs `playing` cleared by a
    // message and also waits until neither the game nor the enemy's flags hold it.
    const bool ended =
        data->timed != 0
            ? !EnemyGameTime().Less(data->endTime)
            : data->playing == 0 && !GamePuppetsEnemies() && !block->flags.Test(kFlagPuppetRequest) &&
                  !block->flags.Test(kFlagHoldsHostAnimation);
    if (!ended) return;
    // The behaviours are told before the layer is marked done and stopped.
    if (data->reportEnd != 0) block->behaviorContext.NotifyStateEnded(instance, true);
    // The state's own priority (7, or 1 while it reports its end) is above
    // what a stop gets: the layer is released first, or the animation would
    // never end and hold the enemy at the highest priority.
    ENEMY_MarkStateLayerDone(instance, layer);
    block->stateMachine.RequestStop(instance, block->behaviorContext, layer);
}

bool EnemyState_HostAnimation::HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const {
    EnemyHostAnimationData* data = HostData(instance, layer);
    if (data == nullptr) return false;
    // Only notes that the animation is over; Update decides whether the state may end, and a timed
    // one ignores this.
    if (message.id == 21 || message.id == 141) data->playing = 0;
    // These two release the layer at once, without the report Update would give. Every message is
    // returned as unhandled, even when acted on here.
    if (message.id == 148 || message.id == 285) ENEMY_MarkStateLayerDone(instance, layer);
    return false;
}

void EnemyState_HostAnimation::Exit(Instance* instance, int32_t, const EnemyState*,
                                    const EnemyStateSwitchRequest*) const {
    if (instance == nullptr) return;
    // Keeps only the turn about z, so a tilt left by the animation doesn't carry over: (0.2, 0.1,
    // 1.5) becomes (0, 0, 1.5).
    INSTANCE_StoreRotation(instance, qel::Vector3(0.0f, 0.0f, instance->rotation.z), "HostAnimation");
}

int32_t EnemyState_HostAnimation::CurrentPriority(Instance* instance, int32_t layer) const {
    const EnemyHostAnimationData* data = HostData(instance, layer);
    // Missing data gives the full priority, the same as an animation that doesn't report its end.
    return data != nullptr && data->reportEnd != 0 ? 1 : priority;
}
