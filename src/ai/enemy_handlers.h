// The six handlers of the "enemy" row of the object-class table: setup
// (ai/enemy_birth.h), the per-frame process handler that drives the enemy,
// the collision handler that turns contacts into messages and crush deaths,
// the query and message handlers, and the post-move that keeps the instance
// on its physics proxy. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;
struct InstanceContactRecord;

void ENEMY_Process(Instance* instance);
void ENEMY_Collide(Instance* instance);
uintptr_t ENEMY_Query(Instance* instance, int32_t query);
// ENEMY_HandleMessage with no sender; 0 for an instance without a block.
uintptr_t ENEMY_Message(Instance* instance, int32_t id, uintptr_t data);
void ENEMY_PostMove(Instance* instance);

// Message 286 (a contact) carries this record.
struct EnemyContactMessage {
    qel::Vector3 direction;   // the contact normal, or the enemy's position minus the contact instance's
    qel::Vector3 point;
    qel::Vector3 third;       // the other side's velocity, for contacts that know it
    Instance* instance = nullptr;
};
inline constexpr int32_t kEnemyMessageContact = 286;
inline constexpr int32_t kEnemyMessageWorldContact = 287;
// Message 148 (a grapple pull) is consumed while the enemy cannot be pulled.
inline constexpr int32_t kEnemyMessageGrapplePull = 148;

// The crush test of a contact with another instance's body: a speed along the
// reversed normal above 50 whose momentum (speed x mass) is above 1000 kills
// the enemy. True when it did.
bool ENEMY_CrushTest(Instance* enemy, const Instance* other, const qel::Vector3& normal);

// Installs the row's six handlers and the enemy object data check (game
// initialisation).
void ENEMY_InstallClassHandlers();

// The "enemy" trace: one line per gameplay frame for every enemy with a
// block (its name, flags, position, component key, health and listed
// processes).
void ENEMY_TraceFrame();
