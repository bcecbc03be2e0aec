/*
 * Counts each request with a non-null instance and name in one shared log, keeping pointers only,
 * and reports that nothing played.
 */
#include "instance/messages/instance_sound_set.h"

namespace {
InstanceSoundSetLog s_log;
}  // namespace

bool INSTANCE_PlaySoundSetSound(Instance* instance, const char* name) {
    if (instance == nullptr || name == nullptr) return false;
    ++s_log.count;
    s_log.lastInstance = instance;
    s_log.lastName = name;
    return false;
}

const InstanceSoundSetLog& INSTANCE_GetSoundSetLog() { return s_log; }
void INSTANCE_ClearSoundSetLog() { s_log = InstanceSoundSetLog{}; }
