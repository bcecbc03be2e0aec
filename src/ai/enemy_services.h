// Enemy-side services the shared gameplay helpers call: the reach test of the
// behaviour trees, the segment-plane test of the state machine and the markup
// acceptance test of the enemy core. Least forms: the enemy subsystem refines
// them with its object data.
#pragma once
#include <cstdint>

#include "ai/enemy_data_block.h"
#include "ai/enemy_message.h"
#include "core/math/vector.h"
#include "instance/record/instance.h"

struct MarkupItem;

// Whether the enemy must move to reach `to` from `from`: false only when the
// point is horizontally closer than `distance`.
bool ENEMY_IsPointOutOfReach(const Instance* enemy, const qel::Vector3& from, const qel::Vector3& to, float distance);

// Segment start..end against the plane {x : n . x = d}: false when parallel or
// when the crossing lies outside the segment; else out = the crossing.
bool SegmentPlaneIntersect(qel::Vector3& out, const qel::Vector3& start, const qel::Vector3& end,
                           const qel::Vector3& n, float d);

// EnemyDataBlock::AcceptsMarkup (the markup the enemies use) is the block's
// (ai/enemy_data_block.h).


// ENEMY_BroadcastSenseEvent, the sense events to the enemies, is the senses' (ai/enemy_senses.h).

// Kills the enemy (`source` the killer, null none; `forced` even when it cannot
// be hurt). Least form: the enemy's death handling is not built, so the
// instance is removed as a kill removes it.
void ENEMY_Kill(Instance* enemy, Instance* source = nullptr, bool forced = false);
// The one way every message reaches an enemy (ai/enemy_handlers.cpp): the
// instance filter, then the two state layers, then the block's message
// callback. True when the filter or a state consumed it; false without a
// block. On the callback path the result means nothing.
bool ENEMY_HandleMessage(Instance* instance, const EnemyMessage& message);

// Births a child of object `objectId` at the enemy and places it at
// `position`; the child hears message 498 with {the enemy, 0}, so it knows
// its spawner. Null when the object is not loaded or nothing can be born.
// Least form: a spawn that the network partner shares is not told to it, and
// an enemy a remote peer drives spawns nothing.
Instance* ENEMY_SpawnChild(Instance* enemy, int32_t objectId, const qel::Vector3& position);
