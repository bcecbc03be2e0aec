// What the enemy code shares between its parts and keeps for the world's life:
// the shared state record, the object data buffer and the list holder (the
// enemy clocks are ai/game_time.h's). Least forms: created and freed by the
// gameplay services; the enemy code fills them.
#pragma once
#include <cstdint>

#include "ai/area_handle.h"
#include "core/containers/array_helpers.h"
#include "instance/record/instance_handle.h"

// Made from the default allocator by the gameplay services' start-up.
struct EnemySharedState {
    static constexpr int32_t kReferenceCapacity = 128;
    int32_t word = 0;
    // Area records: each holds a counted reference on a navigation area.
    qel::CountedRefRecord<AreaHandle> references[kReferenceCapacity];
    int32_t referenceCount = 0;
    struct Slot {
        qel::InstanceHandle handle;
        int32_t word = 0;
    };
    Slot slots[35];
    void* tail = nullptr;
};

// The enemy object data buffer, filled by the enemy data reader.
struct EnemyObjectData {
    uint8_t bytes[1024] = {};
};

struct EnemyListHolder {
    void* first = nullptr;
};

// Globals kept by the gameplay services (null while none exists).
EnemySharedState*& ENEMY_SharedState();
// Empties the shared state's instance handles, gives back every area
// reference its records hold (count 0), destroys it, frees it through the
// default allocator and clears the global. Nothing when there is none; the
// gameplay services' shutdown and the instance system's release both call it.
void ReleaseSharedEnemyRecord();
EnemyObjectData*& ENEMY_ObjectData();

// The enemy code's global state record: saved and restored with the game.
struct EnemyGlobalState {
    qel::InstanceHandle handle{nullptr, -1};
    uint8_t byte0 = 0;
    int32_t wordA = 0;
    uint8_t byteB = 0;
    int32_t wordC = 0;
    uint8_t byteD = 0;
};
EnemyGlobalState& ENEMY_GetGlobalState();
EnemyListHolder*& ENEMY_ListHolder();
int32_t& ENEMY_ListHolderCount();
