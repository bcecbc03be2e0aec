// The "IdleParent" behaviour (type id 19 once a built tree holds it). Least form: the interface's
// defaults until its own code fills it.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_IdleParent final : public EnemyBehaviorClass<EnemyBehavior_IdleParent> {};
