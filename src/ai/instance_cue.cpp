#include "ai/instance_cue.h"

bool INSTANCE_PlayCue(Instance*, const char*) { return false; }
