/*
 * Keeps two maps of level-owned entries and the current level in one shared object, created on
 * first use. RemoveLevel must run while the level pointer still identifies that level, since
 * entries are matched by address. The data pointers are dropped, not freed.
 */
#include "instance/record/level_keyed_registry.h"

#include <vector>

qel::VectorMap<LevelKeyedValue>* LevelKeyedRegistry::Map(int32_t index) {
    return index >= 0 && index < kMapCount ? &m_maps[index] : nullptr;
}

void LevelKeyedRegistry::RemoveLevel(const LevelRecord* level) {
    if (level == nullptr) return;
    for (qel::VectorMap<LevelKeyedValue>& map : m_maps) {
        // Keys are gathered first because erasing during the loop would disturb the iteration over
        // the map.
        std::vector<int32_t> keys;
        for (const auto& entry : map) {
            if (entry.value.level == level) keys.push_back(entry.key);
        }
        for (int32_t key : keys) map.Erase(key);
    }
    if (currentLevel == level) currentLevel = nullptr;
}

void LevelKeyedRegistry::Clear() {
    for (qel::VectorMap<LevelKeyedValue>& map : m_maps) map.Clear();
    currentLevel = nullptr;
}

LevelKeyedRegistry& INSTANCE_GetLevelKeyedRegistry() {
    static LevelKeyedRegistry s_registry;
    return s_registry;
}
