// The enemy's spoken cues (attack, melee, death, get-up), played by name from the cue table of the
// instance's intro record. An instance without an intro record has no cue
// table and says nothing.
#pragma once
#include <cstdint>

struct Instance;

// The "attack" cue.
void ENEMY_PlayAttackCue(Instance* instance);
// The melee cue of `variant`: "melee" (0), "melee1" (1), "melee2" (2) or
// "melee3" (3); any other variant plays nothing.
void ENEMY_PlayMeleeCue(Instance* instance, int32_t variant);
// The intro's death cue ("death") / get-up cue ("getup").
void ENEMY_PlayDeathCue(Instance* instance);
void ENEMY_PlayGetupCue(Instance* instance);
