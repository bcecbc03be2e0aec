// The marker lists an enemy's attacks name (by id): the markers of a target
// an attack may aim at, asked of the target one by one with the list's flag
// byte (instance query 367 with an EnemyMarkerQuery). Least form: the object
// data keeps no marker lists yet, so no id finds one and the attacks that
// name one aim at no marker.
#pragma once
#include <cstdint>

struct Instance;

struct EnemyMarkerList {
    uint32_t count = 0;
    uint8_t flags = 0;
    const int16_t* markers = nullptr;
};
struct EnemyMarkerQuery {
    int16_t marker;
    uint8_t flags;
};

// The list with `id` of the enemy's data, or null.
const EnemyMarkerList* ENEMY_FindMarkerList(const Instance* instance, int16_t id);
