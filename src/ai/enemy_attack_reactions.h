// The enemy's reactions to an attack announced against it (message 325) and
// to being grappled (message 354). Least forms: nothing reacts yet.
#pragma once
#include <cstdint>

struct Instance;

void ENEMY_ReactToIncomingAttack(Instance* instance, uintptr_t announcement);
void ENEMY_OnGrappled(Instance* instance, uintptr_t grapple);
