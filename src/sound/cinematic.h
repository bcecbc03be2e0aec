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
