/*
 * Plays an enemy's cue by name through one guarded helper, so an instance that is null or lacks an
 * intro record stays silent.
 */
#include "ai/state/enemy_attack_cue.h"

#include "ai/instance_cue.h"
#include "instance/record/instance.h"

namespace {

void PlayIntroCue(Instance* instance, const char* name) {
    if (instance != nullptr && instance->intro != nullptr) INSTANCE_PlayCue(instance, name);
}

}  // namespace

void ENEMY_PlayAttackCue(Instance* instance) { PlayIntroCue(instance, "attack"); }

void ENEMY_PlayMeleeCue(Instance* instance, int32_t variant) {
    static const char* const kNames[] = {"melee", "melee1", "melee2", "melee3"};
    // The range check has to come before the lookup, since kNames has entries for 0 to 3 only.
    if (variant < 0 || variant > 3) return;
    PlayIntroCue(instance, kNames[variant]);
}

void ENEMY_PlayDeathCue(Instance* instance) { PlayIntroCue(instance, "death"); }

void ENEMY_PlayGetupCue(Instance* instance) { PlayIntroCue(instance, "getup"); }
