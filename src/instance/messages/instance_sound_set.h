// The sounds an instance's per-instance sound set names (its barks and
// reactions). Least form: sound sets are not read from the intro data yet,
// so nothing plays; each request is kept in the log below, so callers can
// be followed. Main thread only.
#pragma once
#include <cstdint>

struct Instance;

// Plays the set's sound of that name on the instance; false when none played.
bool INSTANCE_PlaySoundSetSound(Instance* instance, const char* name);

// Requests since the last clear, and the last of them (`name` points at the
// caller's string, which callers pass as literals).
struct InstanceSoundSetLog {
    int32_t count = 0;
    const Instance* lastInstance = nullptr;
    const char* lastName = nullptr;
};
const InstanceSoundSetLog& INSTANCE_GetSoundSetLog();
void INSTANCE_ClearSoundSetLog();
