// The enemy's spoken attack cue. Least form until the melee states bring
// their cues beside it: the "attack" cue of the instance's cue table.
#pragma once

struct Instance;

// Plays the instance's "attack" cue; nothing without one.
void ENEMY_PlayAttackCue(Instance* instance);
