#include "ai/state/enemy_panic_reaction.h"

bool ENEMY_TryPanicReaction(Instance*, Instance*, const void*, float, float) { return false; }
