// The "Melee" behaviour (type id 26 once a built tree holds it). Least form: the interface's
// defaults until its own code fills it.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_Melee final : public EnemyBehaviorClass<EnemyBehavior_Melee> {};
