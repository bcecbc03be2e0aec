// The instance code's registry keyed by level: two sorted maps whose entries
// each belong to one loaded level, and the level currently being worked on.
// Least form: the code that fills the maps is not built; what is here keeps the
// registry from outliving a level's data (a unit dump removes its entries).
// Main thread only.
#pragma once
#include <cstdint>

#include "core/containers/vector_map.h"

struct LevelRecord;

struct LevelKeyedValue {
    const LevelRecord* level = nullptr;   // the level the entry belongs to
    void* data = nullptr;
};

class LevelKeyedRegistry {
public:
    static constexpr int32_t kMapCount = 2;
    // Map 0 or 1 (null outside).
    qel::VectorMap<LevelKeyedValue>* Map(int32_t index);
    // Both maps lose every entry of the level; the current level becomes none
    // when it was this one.
    void RemoveLevel(const LevelRecord* level);
    void Clear();

    const LevelRecord* currentLevel = nullptr;

private:
    qel::VectorMap<LevelKeyedValue> m_maps[kMapCount];
};

LevelKeyedRegistry& INSTANCE_GetLevelKeyedRegistry();
