/*
 * Both handlers return at once, reading neither argument and changing no state.
 */
#include "ai/enemy_attack_reactions.h"

void ENEMY_ReactToIncomingAttack(Instance*, uintptr_t) {}
void ENEMY_OnGrappled(Instance*, uintptr_t) {}
