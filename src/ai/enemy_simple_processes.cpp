#include "ai/enemy_simple_processes.h"

// Least forms: the turns do nothing until the processes are built.

EnemyFirstThings::EnemyFirstThings(Instance* owner) : EnemyProcess(owner) {
    RegisterEnemyProcess(owner, this, "FirstThings", 0);
}
void EnemyFirstThings::Update() {}

EnemyOnScreen::EnemyOnScreen(Instance* owner) : EnemyProcess(owner) {
    cost = 1.0f;
    RegisterEnemyProcess(owner, this, "OnScreen", 1);
}
void EnemyOnScreen::Update() {}

EnemyProxyAdjust::EnemyProxyAdjust(Instance* owner) : EnemyProcess(owner) {
    RegisterEnemyProcess(owner, this, "ProxyAdjust", 2);
}
void EnemyProxyAdjust::Update() {}

EnemyWeapon::EnemyWeapon(Instance* owner) : EnemyProcess(owner) { cost = 1.0f; }

void EnemyWeapon::Setup(int16_t object, int16_t holdingBone, float speed) {
    Instance* instance = Owner();
    if (instance == nullptr) return;
    objectId = object;
    bone = holdingBone;
    throwSpeed = speed;
    RegisterEnemyProcess(instance, this, "Init", 1);
}
void EnemyWeapon::Update() {}
void EnemyWeapon::Drop(bool) {
    held = qel::InstanceHandle{};
    if (list != nullptr) list->Remove(this);
}
void EnemyHealthPack::Update() {}

Instance* ENEMY_SpawnHeldObject(Instance*, int32_t, int32_t, uint32_t) { return nullptr; }
void ENEMY_ResetPhysicsProxy(Instance*) {}
