// The "React" behaviour (type id 46 once a built tree holds it). Least form: the interface's
// defaults until its own code fills it.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_React final : public EnemyBehaviorClass<EnemyBehavior_React> {};
