#include "ai/behavior/enemy_behavior_helpers.h"

#include <cstring>

#include "ai/behavior/enemy_behavior.h"
#include "ai/behavior/enemy_behavior_context.h"
#include "ai/enemy_data_block.h"
#include "instance/record/instance.h"

namespace {

template <class T>
bool RequestOn(Instance* instance, const char* stateName, const T& payload, int32_t layer) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    const EnemyStateSwitchRequest request = EnemyStateSwitchRequestFor(payload);
    if (layer == 0)
        return block->stateMachine.RequestStateByName(instance, block->behaviorContext, stateName, &request,
                                                      EnemyStateMachine::kReplace);
    return block->stateMachine.RequestNamedState(instance, block->behaviorContext, layer, stateName, &request,
                                                 EnemyStateMachine::kReplace);
}

bool Named(const EnemyState* state, const char* name) {
    return state != nullptr && state->name != nullptr && std::strcmp(state->name, name) == 0;
}

}  // namespace

EnemyAnimationSwitchData MakeAnimationRequest(const AnimRef* anim, int32_t duration) {
    EnemyAnimationSwitchData payload{};
    payload.anim = anim;
    payload.duration = duration;
    payload.alignment = EnemyAnimDriver::Alignment{};
    return payload;
}

bool RequestAnimationState(Instance* instance, const char* stateName, const EnemyAnimationSwitchData& payload,
                           int32_t layer) {
    return RequestOn(instance, stateName, payload, layer);
}

bool RequestCrouchState(Instance* instance, const char* stateName, const EnemyCrouchSwitchData& payload,
                        int32_t layer) {
    return RequestOn(instance, stateName, payload, layer);
}

bool RequestPlainState(Instance* instance, const char* stateName) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    return block != nullptr && block->stateMachine.RequestStateByName(instance, block->behaviorContext, stateName,
                                                                      nullptr, EnemyStateMachine::kReplace);
}

bool RequestMove(Instance* instance, const qel::Vector3& goalPoint, const void* moveDef) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    EnemyMoveSwitchData payload{};
    payload.goalPoint = goalPoint;
    payload.startPoint = instance->position;
    payload.moveDef = moveDef;
    return RequestOn(instance, block->mover != nullptr ? "FlyerMove" : "MoveIdle", payload, 0);
}

bool IsOnActiveChain(const EnemyBehaviorTreeContext& context, const EnemyBehavior* behavior) {
    int32_t limit = context.nodeCount > 0 ? context.nodeCount : 16;
    for (const EnemyBehavior* node = context.activeLeaf; node != nullptr && node != context.root && limit-- > 0;
         node = node->Parent())
        if (node == behavior) return true;
    return false;
}

bool IsActiveLeafType(const EnemyBehaviorTreeContext& context, int32_t typeId) {
    return context.activeLeaf != nullptr ? context.activeLeaf->GetTypeId() == typeId : typeId == -1;
}

bool IsDeadOrNapping(const Instance* instance) {
    if (instance == nullptr || (instance->flags & kInstanceFlagDying) != 0) return true;
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    const EnemyState* state = block->stateMachine.current[0];
    return Named(state, "RegenerateDeath") || Named(state, "Nap");
}

bool IsAirborneState(const EnemyState* state) {
    for (const char* name : {"Fall", "Splat", "Land", "Getup", "FallDead"})
        if (Named(state, name)) return true;
    return false;
}

uint32_t ENEMY_PlacementOptions(const Instance* instance) {
    const uint8_t* intro = ENEMY_GetIntroRecord(instance, kEnemyIntroFlags + 4);
    if (intro == nullptr) return 0;
    uint32_t options;
    std::memcpy(&options, intro + kEnemyIntroFlags, sizeof options);
    return options;
}
