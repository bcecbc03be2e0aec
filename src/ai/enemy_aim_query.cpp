// The aim query of the combat states. Least form: until the aim operations on
// the targets are built, no aim is known.
#include "ai/enemy_targeting.h"

bool EnemyTargeting::GetAimInfo(EnemyAimInfo& info, int32_t, float, float, float, float, float) const {
    info = EnemyAimInfo{};
    return false;
}
