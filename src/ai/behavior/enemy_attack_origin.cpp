#include "ai/behavior/enemy_attack_origin.h"

#include "instance/record/instance.h"

qel::Vector3 GetAttackOrigin(const Instance* instance, const EnemyAttackDef*, const qel::Vector3&, bool* outAtCover) {
    if (outAtCover != nullptr) *outAtCover = false;
    return instance != nullptr ? instance->position : qel::Vector3();
}
