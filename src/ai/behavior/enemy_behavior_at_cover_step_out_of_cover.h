// The "AtCoverStepOutOfCover" behaviour (type id 6 once a built tree holds it). Least form: the
// interface's defaults until its own code fills it.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_AtCoverStepOutOfCover final : public EnemyBehaviorClass<EnemyBehavior_AtCoverStepOutOfCover> {};
