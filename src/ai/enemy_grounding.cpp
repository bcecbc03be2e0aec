#include "ai/enemy_grounding.h"

#include "instance/record/instance.h"

EnemyGrounding::EnemyGrounding(Instance* owner) : EnemyCameraDistPrioritizedProcess(owner, 9481.5f, 31605.0f, 1, 2) {
    cost = 1.0f;
}

void EnemyGrounding::Start() {
    flags |= kFlagSnap;
    flags &= ~kFlagLanded;
    Instance* instance = Owner();
    if (instance != nullptr) {
        groundedPosition = instance->position;
        groundedRotation = instance->rotation;
        lastPosition = instance->position;
    }
    groundVector = qel::Vector3(0.0f, 0.0f, 1.0f, 0.0f);
    stoodOn = qel::InstanceHandle{};
    RegisterEnemyProcess(instance, this, "Ground", 3);
}

EnemyGroundResult EnemyGrounding::GroundTest(const qel::Vector3&) { return EnemyGroundResult{}; }

void EnemyGrounding::FirstGroundTest() {
    Start();
    const EnemyGroundResult result = GroundTest(lastPosition);
    if (!result.found || result.steep) flags &= ~kFlagLanded;
}
