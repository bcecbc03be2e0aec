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
bool SegmentPlaneIntersection(qel::Vector3& out, const qel::Vector3& start, const qel::Vector3& end,
                           const qel::Vector3& n, float d);

// EnemyDataBlock::AcceptsMarkup (the markup the enemies use) is the block's
// (ai/enemy_data_block.h).


// ENEMY_BroadcastSenseEvent, the sense events to the enemies, is the senses' (ai/enemy_senses.h).

// Kills the enemy: its health goes with a kill record from `killer` (null:
// none), then the death state is asked for with the payload {the direction
// reversed, extra, death kind, impulse, special for kinds 7 and 25, second
// flag, allowed (0 unless forced), killer}. The request's result; false for
// an instance without enemy data (ai/enemy_damage.cpp).
bool ENEMY_Kill(Instance* enemy, const qel::Vector3* direction, uint8_t impulse, int32_t extra, uint8_t secondFlag,
                int32_t deathKind, bool forced, Instance* killer);
// The physics proxy's collision is switched off (flag 13 set) unless it
// already is / switched back on at the instance's position, its body put
// there too (flag 13 cleared).
void ENEMY_DisableProxy(Instance* enemy);
void ENEMY_EnableProxy(Instance* enemy);
// The same proxy hand-over as the puppet state names it: put aside once,
// and back at the instance's position.
inline void ENEMY_SuspendPhysicsProxy(Instance* enemy) { ENEMY_DisableProxy(enemy); }
inline void ENEMY_RestorePhysicsProxy(Instance* enemy) { ENEMY_EnableProxy(enemy); }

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
// health fraction only with a health component.
EnemySavedRecord* ENEMY_SaveState(Instance* enemy, EnemySavedRecord* record = nullptr);
// Message 35: the spawner's intro id waits in the spawn data (which looks
// for it from "FirstThings"), the record's component key is selected, the
// health is set up again at the record's fraction (from a save file: a
// fraction that is not finite gives full health, others are clamped to
// 0..1), a dying enemy is restored dead, and the instance is shown. A record
// of another kind is ignored.
void ENEMY_ApplySavedState(Instance* enemy, const EnemySavedRecord& record);
// A restored enemy that was dying: nothing for an attached one or while the
// animation driver holds flag 0x200; else weapons 1 and 2 are destroyed, enemy
// flag 19 set, and the enemy removed from the world in an online session,
// with instance flag 0x80, or when the kill (no source, not forced) is refused.
void ENEMY_RestoreDead(Instance* enemy, const EnemySavedRecord& record);
// The enemy script's puppet event (an animation of a puppet ended): called,
// without arguments, only on a script of the puppet class the general bank
// names (ENEMY_SetPuppetScriptClass), for the script's current state.
void ENEMY_CallPuppetEvent(Instance* enemy);
// The enemy script's hit event (function 1 of "enemybase") with the hit
// kind (0 to 6), for an enemy-type script only.
void ENEMY_CallScriptHitEvent(Instance* enemy, int32_t kind);
// When both have script objects: each side's instance event with the other,
// the other side's query-249 answer as its event data and its own answer as
// its buffer.
void ENEMY_CallContactEvents(Instance* self, Instance* other, uintptr_t selfAnswer, uintptr_t otherAnswer);
// A body impact: both sides' damage functions (the other instance the
// attacker, `amount` of damage type 13), then their instance events as a
// contact's with their query-249 answers.
void ENEMY_CallImpactEvents(Instance* enemy, Instance* other, float amount);
// The one way every message reaches an enemy (ai/enemy_handlers.cpp): the
// instance filter, then the two state layers, then the block's message
// callback. True when the filter or a state consumed it; false without a
// block. On the callback path the result means nothing.
bool ENEMY_HandleMessage(Instance* instance, const EnemyMessage& message);

// Births a child of object `objectId` at the enemy and places it at
// `position`; the child hears message 498 with {the enemy, 0}, so it knows
// its spawner. Null when the object is not loaded or nothing can be born.
// Online, an enemy the partner drives (no local controller, a remote one)
// spawns nothing, and one with a local controller gives the child a local
// controller from a child creation packet; the child's script object is
// bound to its object's script type.
Instance* ENEMY_SpawnChild(Instance* enemy, int32_t objectId, const qel::Vector3& position);
// The partner's ChildCreationPacket: the child born at the mirrored parent
// (null while it cannot be: the packet waits).
class ChildCreationPacket;
Instance* ENEMY_ReceiveChildCreation(const ChildCreationPacket& packet, Instance* parent);
void ENEMY_InstallChildPacketHandler();

// A panic dive away from `threat` (`path`, may be null, the threat's course)
// with the threat-reaction component (+156): true when a dive with room to
// land was chosen and "PanicDive" requested (ai/enemy_operations.cpp).
bool ENEMY_TryPanicDive(float value, Instance* enemy, Instance* threat, const void* component,
                        const qel::Vector3* path, float unused);
// The enemy falls as a body of its fall data (`variant`, `strength`; a
// negative strength is the default) with `value`: true when the fall
// started. Least form: enemies have no physical fall yet, so none starts.
bool ENEMY_StartPhysicalFall(Instance* enemy, int32_t variant, float value, float strength);
