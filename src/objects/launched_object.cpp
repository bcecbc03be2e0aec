/*
 * Finds the launched record an instance carries and answers the messages of the launched state.
 */
#include "objects/launched_object.h"

#include "instance/instance.h"
#include "objects/object_state.h"

LaunchedObject* PHYSOBJ_GetLaunchedObject(const Instance* instance) {
    // The mark is what says that familyData holds a LaunchedObject; without this test the cast
    // could read another kind of record as one.
    if (instance == nullptr || instance->familyData == nullptr || !(instance->familyMarks & kFamilyMarkLaunched))
        return nullptr;
    return static_cast<LaunchedObject*>(instance->familyData);
}

uintptr_t PHYSOBJ_LaunchedState(Instance* instance, ObjStateMessage* message) {
    if (message == nullptr) return 0;
    if (message->id == kObjStateMessageEnter || message->id == kObjStateMessageLeave) return 0;
    return INSTANCE_HandleFlagMessages(instance, message);
}

bool PHYSOBJ_CheckLaunchPath(Instance*, LaunchedObject*, const LaunchTuning*, const LaunchData&) { return false; }
