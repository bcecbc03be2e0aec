// Enemy-side services the shared gameplay helpers call: the reach test of the
// behaviour trees, the segment-plane test of the state machine and the markup
// acceptance test of the enemy core. Least forms: the enemy subsystem refines
// them with its object data.
#pragma once
#include <cstdint>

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

// Markup the enemies use: the item's flags carry any of 0x0E000000.
struct EnemyDataBlock {
    static bool AcceptsMarkup(const MarkupItem* item);
};

// The global game flag word the behaviour trees read; while kGameFlagEnemyPuppet
// is set every enemy's behaviour evaluation takes its puppet behaviour.
constexpr uint32_t kGameFlagEnemyPuppet = 0x4000;
uint32_t& ENEMY_GameFlagWord();

// Sends sense event `event` with its data word to every enemy's senses, from
// `source` (null: no source). Least form: enemies have no senses yet, so the
// event goes to the listener the enemy code (or a test) installs, if any.
using EnemySenseListener = void (*)(int32_t event, Instance* source, uint32_t data);
void ENEMY_SetSenseEventListener(EnemySenseListener listener);
void ENEMY_BroadcastSenseEvent(int32_t event, Instance* source, uint32_t data);

// Kills the enemy. Least form: the enemy's death handling is not built, so the
// instance is removed as a kill removes it.
void ENEMY_Kill(Instance* enemy);
// Hands an enemy a message. Least form: the enemy's own message handling is
// not built, so it goes to the instance's message handler.
uintptr_t ENEMY_HandleMessage(Instance* enemy, int32_t id, uintptr_t data);
