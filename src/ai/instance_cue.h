// Cues of an instance's cue table, played by name. Least form: the cue
// tables come with the sound side of the instance model; until then no cue
// plays (false). Main thread only.
#pragma once

struct Instance;

bool INSTANCE_PlayCue(Instance* instance, const char* cueName);
