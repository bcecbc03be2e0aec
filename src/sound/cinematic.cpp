#include "sound/cinematic.h"

void CINE_UpdateStreams() {}
