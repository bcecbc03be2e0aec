#include "ai/state/enemy_attack_cue.h"

#include "ai/instance_cue.h"

void ENEMY_PlayAttackCue(Instance* instance) {
    if (instance != nullptr) INSTANCE_PlayCue(instance, "attack");
}
