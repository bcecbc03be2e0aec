// What an enemy answers about itself: its query callback's table
// (ai/enemy_query_callback.cpp, ENEMY_QueryCallback in ai/enemy_callbacks.h)
// and the helpers only the queries and the bone controllers use. Vector and
// matrix answers live in the scratch ring for the frame. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"

struct Instance;
struct EnemyReactionEntry;

// Query ids the enemy code asks of itself and of others.
inline constexpr int32_t kEnemyQueryAimBoneMatrix = 11;
inline constexpr int32_t kEnemyQuerySavedState = 23;
inline constexpr int32_t kEnemyQueryMarkerHeight = 214;
inline constexpr int32_t kEnemyQueryMarkerMissing = 316;   // 214's answer without the bone
inline constexpr int32_t kEnemyQueryHitReaction = 399;

// The bone matrix of the instance's bone: null for a null instance, a
// negative bone, an instance without a model or bone matrices, or a bone at
// or beyond the model's bone count.
const qel::Matrix4* ENEMY_GetBoneMatrix(const Instance* instance, int32_t bone);

// The query component in force: the behaviour's override record's while the
// block's override flag is set, else the first along the set chain.
const void* ENEMY_GetQueryPoint(const Instance* instance);

// The first marker of the instance's models whose flag word shares a bit
// with `mask`: its offset through its bone's matrix to `out`; false (out
// untouched) when none does.
bool ENEMY_FindMarkerPoint(const Instance* instance, uint32_t mask, qel::Vector3& out);

// Whether the enemy may vault over `point`: it needs a vault component, must
// not be dying, regenerating, in a vault or flagged against vaulting, the
// point must lie in the component's arc, and its tilt in the component's band.
bool ENEMY_CanVaultOver(const Instance* instance, const qel::Vector3& point);

// Whether `other` may push the enemy: a dying enemy (or a dying other) only
// with a combat-move component whose flag 0x2 is clear.
bool ENEMY_CanBePushedBy(const Instance* enemy, const Instance* other);

// The reaction entry for `key` (null: the default entry) from the first set
// with a reaction table: the last entry keyed by the instance's intro id,
// else the default. Null when the entry's id is -1 or there is no table;
// the entry's two floats, value and last word are written to the outs.
struct EnemyReactionAnswer {
    const void* entry = nullptr;
    float values[2] = {0.0f, 0.0f};
    int32_t value = 0;
    int32_t last = -1;
};
EnemyReactionAnswer ENEMY_GetReactionEntry(const Instance* instance, const Instance* key);
