// The "React" behaviour (type id 46 once a built tree holds it): the
// grouping node of the urgent reactions (Death, Stunned, ReactGrenadeAttach
// and Nap); it adds nothing of its own.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_React final : public EnemyBehaviorClass<EnemyBehavior_React> {};
