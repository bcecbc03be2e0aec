/*
 * Works out the point an attack starts from and reports whether the enemy is using cover. Each
 * check that fails ends in the enemy's own position with the cover flag left false, and a null
 * instance gives a default vector.
 */
#include "ai/behavior/enemy_attack_origin.h"

#include "ai/behavior/enemy_tactical_points.h"
#include "ai/enemy_data_block.h"
#include "instance/record/instance.h"

namespace {

constexpr int32_t kOriginMovementMode = 2;

}  // namespace

qel::Vector3 GetAttackOrigin(const Instance* instance, const EnemyAttackDef* definition, const qel::Vector3& targetPos,
                             bool* outAtCover) {
    if (outAtCover != nullptr) *outAtCover = false;
    if (instance == nullptr) return qel::Vector3();
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || block->moveBy.result.pointId == -1) return instance->position;
    TacticalPoint point;
    if (!GetTacticalPoint(instance, point, block->moveBy.result.pointId, block->navLayer.layer)) return instance->position;
    // Height is ignored, and a point exactly on the radius fails: with radius 5, offsets 3 and 4
    // give 25 < 25.
    const float dx = point.position.x - instance->position.x, dy = point.position.y - instance->position.y;
    if (!(dx * dx + dy * dy < point.radius * point.radius) || !PointShieldsFrom(instance, point, targetPos))
        return instance->position;
    if (outAtCover != nullptr) *outAtCover = true;
    if (definition != nullptr && (definition->flags & kAttackNotAtCover) == 0 &&
        definition->movementMode == kOriginMovementMode)
        return block->moveBy.result.point;
    return instance->position;
}
