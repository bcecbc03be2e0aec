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

// Whether the enemy must move to reach `to` from `from`: false when the
// offset has no part across the enemy's own up axis (straight above or
// below), or when it lies within `distance` across that axis and within the
// object data's vertical navigation tolerance along it (no limit without
// navigation settings).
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
// The death handling after a hit from `direction` of `damageType` by
// `source`: true when it started the enemy's death. Least form: an enemy
// whose health component is spent is killed; nothing else starts a death.
bool ENEMY_ProcessDeath(Instance* enemy, const qel::Vector3& direction, int32_t damageType, Instance* source);
// The physics proxy's collision is switched off (flag 13 set) unless it
// already is / switched back on at the instance's position, its body put
// there too (flag 13 cleared).
void ENEMY_DisableProxy(Instance* enemy);
void ENEMY_EnableProxy(Instance* enemy);

// The enemy's saved record (kind 6): what a restored level gives back to it.
struct EnemySavedRecord {
    static constexpr int32_t kKind = 6;
    int32_t kind = kKind;
    int32_t spawnerIntro = 0;       // 0: none
    int32_t componentKey = 0;
    float healthFraction = 1.0f;
    uint8_t dying = 0;              // the instance's dying flag
    uint8_t hidden = 0;             // the instance's hidden flag
    uint8_t pad[2] = {0, 0};
};
static_assert(sizeof(EnemySavedRecord) == 20);
// Fills `record` (a record in the scratch ring when null, returned). The
// health fraction only with a health component. Least form of the enemy
// operations: the spawner's pending id is not handed back on restore, and a
// restored dying enemy is killed rather than posed dead.
EnemySavedRecord* ENEMY_SaveState(Instance* enemy, EnemySavedRecord* record = nullptr);
// Message 35: the record's component key, health fraction and dying state
// come back, and the instance is shown. A record of another kind is ignored.
void ENEMY_ApplySavedState(Instance* enemy, const EnemySavedRecord& record);
// The enemy script's puppet event (an animation of a puppet ended). The
// enemy script types are not bound yet: nothing is called.
void ENEMY_CallPuppetEvent(Instance* enemy);
// The enemy script's hit event with the hit kind (0 to 6), both sides'
// contact events with their query-249 answers, and both sides' damage and
// instance events of a body impact: not bound yet either, nothing is called.
void ENEMY_CallScriptHitEvent(Instance* enemy, int32_t kind);
void ENEMY_CallContactEvents(Instance* self, Instance* other, uintptr_t selfAnswer, uintptr_t otherAnswer);
void ENEMY_CallImpactEvents(Instance* enemy, Instance* other);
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

// A panic dive away from `threat` (`path`, may be null, the threat's course)
// with the threat-reaction component (+156): true when a dive with room to
// land was chosen and "PanicDive" requested (ai/enemy_operations.cpp).
bool ENEMY_TryPanicDive(float value, Instance* enemy, Instance* threat, const void* component,
                        const qel::Vector3* path, float unused);
// The enemy falls as a body of its fall data (`variant`, `strength`; a
// negative strength is the default) with `value`: true when the fall
// started. Least form: enemies have no physical fall yet, so none starts.
bool ENEMY_StartPhysicalFall(Instance* enemy, int32_t variant, float value, float strength);
