// Cues of an instance's intro: the cue table of its intro record, played by
// name. A cue is a bark offered to the instance's bark speaker (component 29)
// or, with its script flag, a call of the instance script's cue function.
// Main thread only.
#pragma once

struct Instance;
struct LevelIntroCue;

// The cue of that name in the instance's intro cue table; null without an
// intro, a table or the name.
const LevelIntroCue* INSTANCE_FindCue(const Instance* instance, const char* cueName);
// Plays the cue for the instance: a bark, initialised from the cue (its two
// delays in milliseconds) and offered to the bark speaker under the cue's id;
// or, with the script flag, the cue function of the instance's script object
// with the cue's argument and {id, word, delay x 1000, shared delay x 1000}.
// `reason` names why ("death", "getup") and changes nothing. True when the bark
// started or the script was called.
bool INSTANCE_PlayCue(Instance* instance, const LevelIntroCue& cue, const char* reason);
// The named cue of the instance's table played; false when it has none.
bool INSTANCE_PlayCue(Instance* instance, const char* cueName);
