/*
 * Answers null for any instance and id, so callers must test it.
 */
#include "ai/enemy_marker_lists.h"

const EnemyMarkerList* ENEMY_FindMarkerList(const Instance*, int16_t) { return nullptr; }
