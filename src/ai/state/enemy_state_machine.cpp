#include "ai/state/enemy_state_machine.h"

#include <cstring>

#include "ai/enemy_data_block.h"

const EnemyState* EnemyStateRegistry_Find(const char*) { return nullptr; }

bool EnemyState::CheckData(const EnemyStateDataRecord& record) const {
    if (dataName == nullptr) return record.tag != nullptr;
    return !(record.tag != nullptr && std::strcmp(record.tag, dataName) == 0);
}

void EnemyState::ConstructData(EnemyStateDataRecord& record) const {
    if (dataName == nullptr) return;
    std::memset(record.storage, 0, dataBytes < kEnemyStateStorageBytes ? dataBytes : kEnemyStateStorageBytes);
    record.tag = dataName;
    record.size = dataBytes;
}

void EnemyState::DestroyData(EnemyStateDataRecord& record) const {
    if (dataName == nullptr) return;
    record.tag = nullptr;
    record.size = 0;
}

void EnemyState::ConstructSwitchData(EnemyStateSwitchBuffer& buffer, const EnemyStateSwitchRequest& request) const {
    if (request.data != nullptr && buffer.size <= kEnemyStateStorageBytes) std::memcpy(buffer.storage, request.data, buffer.size);
}

void EnemyState::DestroySwitchData(EnemyStateSwitchBuffer& buffer) const {
    buffer.tag = nullptr;
    buffer.size = 0;
}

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
    return RequestMainState(instance, context, EnemyStateRegistry_Find(name), request, priority);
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
