// The "Survival" behaviour (type id 62 once a built tree holds it): the
// grouping node of PanicDive and Flee; it tests nothing of its own.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_Survival final : public EnemyBehaviorClass<EnemyBehavior_Survival> {};
