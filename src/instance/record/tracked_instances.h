// The tracked-instance list: handles of the spawned objects the player's state
// code attaches (held gear, carried props), which the instance model kills all
// at once (TrackedInstances_KillAll). Least form: the list and its filling;
// header only.
#pragma once

#include "core/containers/linked_list.h"
#include "instance/record/instance_handle.h"

using TrackedInstances = qel::LinkedList<qel::InstanceHandle>;

// The one list; never destroyed (the engine arena may be gone at exit).
inline TrackedInstances& GetTrackedInstances() {
    static auto* list = new TrackedInstances();
    return *list;
}

inline void TrackedInstances_Add(Instance* instance) {
    qel::InstanceHandle handle;
    handle.Set(instance);
    GetTrackedInstances().PushBack(handle);
}
