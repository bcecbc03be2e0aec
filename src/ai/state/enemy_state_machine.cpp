#include "ai/state/enemy_state_machine.h"

#include <cstring>

#include "ai/enemy_data_block.h"
#include "ai/state/enemy_state_registry.h"

bool EnemyStateMachine::IsInState(int32_t layer, const char* name) const {
    if (layer < 0 || layer >= kLayers || name == nullptr) return false;
    const EnemyState* state = layers[layer].current;
    return std::strcmp(state != nullptr && state->name != nullptr ? state->name : "(none)", name) == 0;
}

bool EnemyStateMachine::Query(uint32_t* out, Instance* instance, int32_t queryId) const {
    for (int32_t layer = 0; layer < kLayers; ++layer) {
        const EnemyState* state = layers[layer].current;
        if (state != nullptr && state->Query(out, instance, layer, queryId)) return true;
    }
    return false;
}

bool EnemyStateMachine::RequestStateByName(Instance* instance, EnemyBehaviorTreeContext& context, const char* name,
                                           const EnemyStateSwitchRequest* request, int32_t priority) {
    return RequestMainState(instance, context, EnemyStateRegistry::FindState(name), request, priority);
}

bool EnemyStateMachine::RequestMainState(Instance*, EnemyBehaviorTreeContext&, const EnemyState*,
                                         const EnemyStateSwitchRequest*, int32_t) {
    return false;
}

bool ENEMY_IsInStateOnLayer(const Instance* instance, int32_t layer, const char* name) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    return block != nullptr && block->stateMachine.IsInState(layer, name);
}

bool ENEMY_IsInState(const Instance* instance, const char* name) { return ENEMY_IsInStateOnLayer(instance, 0, name); }
