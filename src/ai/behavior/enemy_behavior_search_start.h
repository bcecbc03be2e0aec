// The "SearchStart" behaviour (type id 55 once a built tree holds it). Least form: the interface's
// defaults until its own code fills it.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_SearchStart final : public EnemyBehaviorClass<EnemyBehavior_SearchStart> {};
