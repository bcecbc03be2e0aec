// Where an enemy attacks from, and whether it does so at its cover. Least
// form: the enemy's own position and never at cover, until the tactical
// points the move-by result names are kept.
#pragma once

#include "core/math/vector.h"

struct Instance;
struct EnemyAttackDef;

// The enemy's position; `outAtCover` (when given) false.
qel::Vector3 GetAttackOrigin(const Instance* instance, const EnemyAttackDef* definition,
                             const qel::Vector3& targetPos, bool* outAtCover);
