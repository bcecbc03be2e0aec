#include "ai/enemy_shared_state.h"

#include "core/memory/allocator.h"

namespace {
EnemySharedState* s_shared = nullptr;
EnemyObjectData* s_objectData = nullptr;
EnemyListHolder* s_holder = nullptr;
int32_t s_holderCount = 0;
}  // namespace

EnemySharedState*& ENEMY_SharedState() { return s_shared; }
EnemyObjectData*& ENEMY_ObjectData() { return s_objectData; }
EnemyListHolder*& ENEMY_ListHolder() { return s_holder; }
int32_t& ENEMY_ListHolderCount() { return s_holderCount; }

void ReleaseSharedEnemyRecord() {
    EnemySharedState* state = s_shared;
    if (state == nullptr) return;
    s_shared = nullptr;
    for (EnemySharedState::Slot& slot : state->slots) slot.handle = qel::InstanceHandle{};
    // Every record, not just the counted ones: a record past a stale count may
    // still hold a reference, and a cleared record holds none.
    qel::CountedRefRecord<AreaHandle>::ClearRange(state->references, state->references + EnemySharedState::kReferenceCapacity);
    state->referenceCount = 0;
    state->~EnemySharedState();
    qel::GetDefaultAllocator()->Free(state);
}

EnemyGlobalState& ENEMY_GetGlobalState() {
    static EnemyGlobalState s_state;
    return s_state;
}
