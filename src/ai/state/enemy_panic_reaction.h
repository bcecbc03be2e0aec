// The panic choice a hit leaves for its end. Least form: no panic state is
// chosen yet, so the enemy stays where it is.
#pragma once

struct Instance;

// The panic a threat at `distance` asks of the enemy within `range`, with
// the stored panic record; true when a panic state was requested.
bool ENEMY_TryPanicReaction(Instance* instance, Instance* threat, const void* panicReactionData, float distance,
                            float range);
