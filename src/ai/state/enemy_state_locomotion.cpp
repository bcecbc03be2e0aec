// The locomotion states' messages and exits.
#include <cstring>

#include "ai/enemy_data_block.h"
#include "ai/state/enemy_state_anim.h"
#include "ai/state/enemy_state_flyer_move.h"
#include "ai/state/enemy_state_move_idle.h"
#include "ai/state/enemy_state_move_to_position.h"
#include "ai/state/enemy_state_move_turn.h"
#include "ai/state/enemy_state_step_to_position.h"
#include "anim/anim_component.h"
#include "instance/record/instance.h"

namespace {

// The animation runs, or waits to start, in controller slot 0.
bool IsSlotAnimation(const Instance* instance, const AnimRef& anim) {
    // An enemy without a data block, or a set that leaves this animation unset, counts as not
    // playing, so callers may ask about optional animations.
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || !anim.IsSet()) return false;
    const EnemyAnimDriver::Processor& p = block->animDriver.processors[0];
    // The driver's kind and animation number are matched against values narrowed to 16 bits, so
    // both sides go through the same width before they are compared.
    auto same = [&anim](const EnemyAnimDriver::Request& r) {
        return r.kind == static_cast<int16_t>(anim.kind) && r.animation == static_cast<int16_t>(anim.id);
    };
    // A waiting request counts as much as the running one, so an animation asked for but not yet
    // begun is already recognised.
    return same(p.current) || same(p.pending);
}

}  // namespace

bool EnemyState_MoveIdle::HandleMessage(Instance* instance, int32_t, const EnemyMessage& message) const {
    return ENEMY_HandleLocomotionMessage(instance, message, false);
}

void EnemyState_MoveTurn::Exit(Instance* instance, int32_t, const EnemyState* next,
                               const EnemyStateSwitchRequest*) const {
    // The blend parameter goes back to 1 whatever state follows, before the shared locomotion exit
    // runs.
    ENEMY_SetAnimBlendParameter(instance, 1.0f);
    ENEMY_LocomotionExit(instance, next);
}

bool EnemyState_StepToPosition::HandleMessage(Instance* instance, int32_t, const EnemyMessage& message) const {
    return ENEMY_HandleLocomotionMessage(instance, message, true);
}

void EnemyState_StepToPosition::Exit(Instance* instance, int32_t, const EnemyState* next,
                                     const EnemyStateSwitchRequest*) const {
    // The step sector is cleared on every exit, so the next state does not find the one this step
    // used.
    if (EnemyDataBlock* block = ENEMY_GetData(instance)) block->locomotion.stepSector = 0;
    ENEMY_LocomotionExit(instance, next);
}

bool EnemyState_MoveToPosition::HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    // Only 21 and 141 are treated here, as the end of the start or stop animation; 24 and the rest
    // go to the shared handler below.
    if (message.id == 21 || message.id == 141) {
        const auto* data = static_cast<const EnemyMoveData*>(block->stateMachine.GetData(layer));
        const auto* set = static_cast<const MoveAnimSet*>(ENEMY_ChooseMoveAnimSet(instance, data->request.moveDef));
        if (set == nullptr) return false;
        // Start has ended, so the looping movement takes over in slot 0. A set without a start
        // animation skips this step.
        if (set->start.IsSet() && IsSlotAnimation(instance, set->start)) {
            ENEMY_PlayAnimation(instance, set->loop, 0, true, nullptr, -1.0f, 1.0f, false);
        }
        // Stop has ended: MoveIdle is requested first, then success is reported. The request only
        // waits in the state machine, so this state is still current when the result goes out.
        if (set->stop.IsSet() && IsSlotAnimation(instance, set->stop)) {
            block->stateMachine.RequestMainState(instance, block->behaviorContext, &EnemyState_MoveIdle::s_state,
                                                 nullptr, 0);
            ENEMY_ReportStateResult(instance, true);
        }
        // False leaves the message unclaimed, so the state on the upper layer gets to see it as
        // well.
        return false;
    }
    return ENEMY_HandleLocomotionMessage(instance, message, true);
}

void EnemyState_MoveToPosition::Exit(Instance* instance, int32_t, const EnemyState* next,
                                     const EnemyStateSwitchRequest*) const {
    // The processor bit is cleared only if the instance has an animation component with a
    // processor 0; the shared exit runs in either case.
    if (instance != nullptr && instance->anim != nullptr) {
        if (AnimProcessor* processor = instance->anim->GetProcessor(0)) processor->ClearTrackBit3();
    }
    ENEMY_LocomotionExit(instance, next);
}
