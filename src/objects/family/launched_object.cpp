/*
 * Hands out the launch record kept in an instance's family data, and serves the launched state and
 * the path check. The family mark, not the pointer alone, tells that the data is a LaunchedObject.
 */
#include "objects/family/launched_object.h"

#include "instance/record/instance.h"
#include "objects/family/object_state.h"
#include "objects/family/projectile_hit.h"

LaunchedObject* PHYSOBJ_GetLaunchedObject(const Instance* instance) {
    if (instance == nullptr || instance->familyData == nullptr || !(instance->familyMarks & kFamilyMarkLaunched))
        return nullptr;
    return static_cast<LaunchedObject*>(instance->familyData);
}

uintptr_t PHYSOBJ_LaunchedState(Instance* instance, ObjStateMessage* message) {
    if (message == nullptr) return 0;
    // Answered here, so the shared flag handler gets neither message.
    if (message->id == kObjStateMessageEnter || message->id == kObjStateMessageLeave) return 0;
    return INSTANCE_HandleFlagMessages(instance, message);
}

bool PHYSOBJ_CheckLaunchPath(Instance* instance, LaunchedObject* record, const LaunchTuning* tuning,
                             const LaunchData& launchData) {
    return LaunchInstantHit(instance, record, tuning, launchData);
}
