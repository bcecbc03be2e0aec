// The "AtCoverStepIntoCover" behaviour (type id 5 once a built tree holds it). Least form: the
// interface's defaults until its own code fills it.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_AtCoverStepIntoCover final : public EnemyBehaviorClass<EnemyBehavior_AtCoverStepIntoCover> {};
