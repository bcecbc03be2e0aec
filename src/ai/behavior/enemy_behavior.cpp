/*
 * Lists a behaviour node's children by walking its sibling chain, and rebuilds a flying enemy's 3D
 * mover from its component set's settings. The default GetChildren is ChildrenFrom with nothing
 * skipped, so both share one order and one limit.
 */
#include "ai/behavior/enemy_behavior.h"

#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "instance/record/instance.h"
#include "platform/nav/nav_mover.h"

int32_t EnemyBehavior::GetChildren(Instance*, EnemyBehavior** out) { return ChildrenFrom(0, out); }

int32_t EnemyBehavior::ChildrenFrom(int32_t first, EnemyBehavior** out) const {
    int32_t n = 0, at = 0;
    // The limit counts children written, not children skipped. With five children and first = 2,
    // children 2, 3 and 4 are written and the result is 3.
    for (EnemyBehavior* child = firstChild; child != nullptr && n < kBehaviorMaxChildren; child = child->nextSibling)
        if (at++ >= first) out[n++] = child;
    return n;
}

namespace {

// The mover's axes in the instance's: forward (-y), x and up as its rows.
const qel::Matrix4& MoverAxes() {
    static const qel::Matrix4 axes = [] {
        qel::Matrix4 m;
        qel::Matrix4FromAxes(m, qel::kWorldForward, qel::kWorldAxisX, qel::kWorldUp);
        return m;
    }();
    return axes;
}

}  // namespace

void ENEMY_CreateMover3D(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    NAVKIT_DestroyMover3D(block->mover);
    // Cleared before the component test, so the early return below cannot leave a pointer to the
    // destroyed mover.
    block->mover = nullptr;
    const auto* words = static_cast<const uint32_t*>(ENEMY_FindComponent(block->selector.current, kEnemySlotMover3D));
    if (words == nullptr) return;
    qel::Matrix4 rotation, turned;
    qel::Matrix4BuildRotationZYX(rotation, instance->rotation);
    qel::Matrix4Multiply3x3(turned, MoverAxes(), rotation);
    qel::Quat q;
    qel::QuatFromMatrix4(q, turned);
    const float position[3] = {instance->position.x, instance->position.y, instance->position.z};
    // The scalar part goes first in this array.
    const float orientation[4] = {q.w, q.x, q.y, q.z};
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    NavMoverSettings settings = NAVKIT_DefaultMoverSettings();
    for (int32_t i = 0; i < kNavMoverSettingWords; ++i) settings.words[i] = words[i];
    block->mover = NAVKIT_CreateMover3D(position, orientation, zero, 0, settings, 0);
}
