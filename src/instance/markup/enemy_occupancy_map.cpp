/*
 * Holds the one map as a function-local static, built on first use.
 */
#include "instance/markup/enemy_occupancy_map.h"

EnemyOccupancyMap& EnemyOccupancyMap::Get() {
    static EnemyOccupancyMap map;
    return map;
}
