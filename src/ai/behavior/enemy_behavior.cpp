#include "ai/behavior/enemy_behavior.h"

int32_t EnemyBehavior::GetChildren(Instance*, EnemyBehavior** out) {
    int32_t n = 0;
    for (EnemyBehavior* child = firstChild; child != nullptr && n < kBehaviorMaxChildren; child = child->nextSibling)
        out[n++] = child;
    return n;
}

void ENEMY_CreateMover3D(Instance*) {}
