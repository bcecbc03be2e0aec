#include "ai/enemy_shared_state.h"

namespace {
EnemyClocks s_clocks;
EnemySharedState* s_shared = nullptr;
EnemyObjectData* s_objectData = nullptr;
EnemyListHolder* s_holder = nullptr;
int32_t s_holderCount = 0;
}  // namespace

EnemyClocks& ENEMY_GetClocks() { return s_clocks; }
EnemySharedState*& ENEMY_SharedState() { return s_shared; }
EnemyObjectData*& ENEMY_ObjectData() { return s_objectData; }
EnemyListHolder*& ENEMY_ListHolder() { return s_holder; }
int32_t& ENEMY_ListHolderCount() { return s_holderCount; }
