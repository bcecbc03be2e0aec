// The cinematic record as the gameplay frame reads it: its actors. Least form
// until the cinematic player exists; GameTracker::currentCinematic points at
// one of these while a cinematic runs.
#pragma once
#include <cstdint>

struct Instance;

struct CinematicActor {
    Instance* instance = nullptr;
};

struct Cinematic {
    int32_t actorCount = 0;
    CinematicActor* actors = nullptr;
};

// The frame's update of the cinematic stream table (start delays, the volume
// group, finished and pending streams). The table joins with the cinematic
// player; until then there is nothing to update.
void CINE_UpdateStreams();
