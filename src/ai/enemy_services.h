// Enemy-side services the shared gameplay helpers call: the reach test of the
// behaviour trees, the segment-plane test of the state machine and the markup
// acceptance test of the enemy core. Least forms: the enemy subsystem refines
// them with its object data.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "instance/instance.h"

struct MarkupItem;

// Whether the enemy must move to reach `to` from `from`: false only when the
// point is horizontally closer than `distance`.
bool ENEMY_IsPointOutOfReach(const Instance* enemy, const qel::Vector3& from, const qel::Vector3& to, float distance);

// Segment start..end against the plane {x : n . x = d}: false when parallel or
// when the crossing lies outside the segment; else out = the crossing.
bool SegmentPlaneIntersect(qel::Vector3& out, const qel::Vector3& start, const qel::Vector3& end,
                           const qel::Vector3& n, float d);

// Markup the enemies use: the item's flags carry any of 0x0E000000.
struct EnemyDataBlock {
    static bool AcceptsMarkup(const MarkupItem* item);
};
