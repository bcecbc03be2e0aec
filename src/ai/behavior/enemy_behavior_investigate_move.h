// The "InvestigateMove" behaviour (type id 22 once a built tree holds it). Least form: the
// interface's defaults until its own code fills it.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_InvestigateMove final : public EnemyBehaviorClass<EnemyBehavior_InvestigateMove> {};
