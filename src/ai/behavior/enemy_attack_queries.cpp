#include "ai/behavior/enemy_attack_queries.h"

#include <cmath>

#include "ai/character_motion.h"
#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/state/enemy_combat_helpers.h"
#include "core/math/vector.h"
#include "instance/record/instance_matrices.h"

const EnemyIdleAnimRecord* GetCombatIdleData(int32_t, const Instance* instance) {
    return GetIdleAnimComponent(instance);
}

namespace {

// [min, max) with reversed bounds taken as [smaller, smaller).
bool InBand(float speed, float lo, float hi) {
    if (hi < lo) return false;
    return speed >= lo && speed < hi;
}

}  // namespace

bool IsAttackApplicable(const Instance* instance, const qel::Vector3& enemyPosition, const qel::Vector3& targetPoint,
                        const EnemyAttackDef* definition, bool checkArc) {
    if (instance == nullptr || definition == nullptr) return false;
    if (checkArc && !IsTargetInArc(enemyPosition, INSTANCE_PlacementMatrix(instance), targetPoint, definition->arc))
        return false;
    qel::Vector3 d(targetPoint.x - enemyPosition.x, targetPoint.y - enemyPosition.y, targetPoint.z - enemyPosition.z);
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    Instance* target = block != nullptr ? block->targeting.current.GetInstance() : nullptr;
    const qel::Vector3 m = target != nullptr ? INSTANCE_GetCharacterMotion(target) : qel::Vector3();
    float speed;
    bool approachBand;
    if (qel::Vector3CanNormalize(d)) {
        qel::Vector3Normalize(d);
        const float c = qel::Vector3Dot(m, d);
        speed = std::fabs(c) * 30.0f;
        approachBand = c < 0.0f;
    } else {
        speed = qel::Vector3Length(m) * 30.0f;
        approachBand = !(std::fabs(m.x) >= qel::kVectorZeroEpsilon || std::fabs(m.y) >= qel::kVectorZeroEpsilon ||
                         std::fabs(m.z) >= qel::kVectorZeroEpsilon);
    }
    const float* band = definition->speedBands + (approachBand ? 0 : 2);
    return InBand(speed, band[0], band[1]);
}
