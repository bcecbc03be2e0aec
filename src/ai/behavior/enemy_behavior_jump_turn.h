// The "Jump_Turn" behaviour (type id 25 once a built tree holds it). Least form: the interface's
// defaults until its own code fills it.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_Jump_Turn final : public EnemyBehaviorClass<EnemyBehavior_Jump_Turn> {};
