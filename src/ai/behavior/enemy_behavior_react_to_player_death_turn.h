// The "ReactToPlayerDeath_Turn" behaviour (type id 51 once a built tree holds it). Least form: the
// interface's defaults until its own code fills it.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_ReactToPlayerDeath_Turn final
    : public EnemyBehaviorClass<EnemyBehavior_ReactToPlayerDeath_Turn> {};
