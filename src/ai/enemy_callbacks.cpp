#include "ai/enemy_callbacks.h"

#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"

void ENEMY_MessageCallback(Instance*, const EnemyMessage&) {}

uintptr_t ENEMY_QueryCallback(Instance* instance, int32_t query) { return INSTANCE_DefaultQuery(instance, query); }

bool ENEMY_DamageCallback(Instance*, qel::DamageCallbackData*) { return false; }
void ENEMY_PostDamageCallback(Instance*, qel::DamageCallbackData*) {}

uint32_t ENEMY_HeadLookBoneCallback(BoneController*, AnimLocalPose&, qel::Matrix4&, qel::Matrix4&, uintptr_t) { return 0; }
uint32_t ENEMY_AimBoneCallback(BoneController*, AnimLocalPose&, qel::Matrix4&, qel::Matrix4&, uintptr_t) { return 0; }
uint32_t ENEMY_GroundTiltBoneCallback(BoneController*, AnimLocalPose&, qel::Matrix4&, qel::Matrix4&, uintptr_t) {
    return 0;
}

bool ENEMY_ProxyContactFilter(const Geometry*, const Geometry*) { return true; }

void ENEMY_RemoveFromWorld(Instance* enemy) {
    if (enemy != nullptr) INSTANCE_RemoveIfAlive(enemy);
}
