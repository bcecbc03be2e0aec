// The "Nap" behaviour (type id 34 once a built tree holds it): a grouping node
// over Nap_Nap and Nap_Wake; it adds nothing of its own.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_Nap final : public EnemyBehaviorClass<EnemyBehavior_Nap> {};
