// Where an enemy attacks from, and whether it does so at its cover: at the
// tactical point its move-by result names when that point stands round the
// enemy and shields it from the target.
#pragma once

#include "core/math/vector.h"

struct Instance;
struct EnemyAttackDef;

// The enemy's position; at cover (`outAtCover`, when given, set) when the
// move-by result's point record lies within its own radius of the enemy
// (horizontally) and shields it from `targetPos`; then a definition without
// flag 0x800 whose movement mode is 2 attacks from the move-by result point.
qel::Vector3 GetAttackOrigin(const Instance* instance, const EnemyAttackDef* definition,
                             const qel::Vector3& targetPos, bool* outAtCover);
