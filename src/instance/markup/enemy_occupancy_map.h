// The map of places enemies may occupy, kept per loaded unit, with saved
// values carried in the progression record. Least form: the calls the game
// notifier makes; the map's records and values come with the map itself.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct StreamUnit;

class EnemyOccupancyMap {
public:
    // The game's map (never null).
    static EnemyOccupancyMap& Get();

    void AddUnitRecords(StreamUnit*) {}
    void RemoveUnitRecords(StreamUnit*) {}
    void RestoreValues() {}
    void SaveValues() {}
    void ClearSavedValues() {}
    void RecomputeNavigationPoints() {}
    void ShiftOrigin(const qel::Vector3&) {}
};
