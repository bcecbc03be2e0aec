// The pool of 100 watcher nodes through which placed triggers watch
// instances. A node sits in two singly linked lists at once: its trigger's
// (head kept by the trigger object) and the watched instance's component-28
// list {instance, first node}, which is doubly linked so a node leaves it at
// once. The pool is made once by the gameplay service start-up and survives a
// second start-up. Main thread only.
#pragma once
#include <cstdint>

#include "instance/record/instance_pool.h"

namespace qel {
class ScriptObject;
}

inline constexpr int32_t kWatcherNodeCount = 100;

// Makes the pool when it does not exist; true when it was made now.
bool WATCHERS_CreatePool();
bool WATCHERS_PoolExists();
int32_t WATCHERS_FreeCount();

// Adds a node for the script object to the trigger's list (`head`) unless one
// is there; false when the object is null or no node is free.
bool WATCHERS_Track(InstanceWatcherNode** head, qel::ScriptObject* object);
// Takes the object's node out of the trigger's list and its instance's list
// and returns it to the pool.
void WATCHERS_Untrack(InstanceWatcherNode** head, qel::ScriptObject* object);
// Returns every node of the trigger's list to the pool.
void WATCHERS_ReleaseAll(InstanceWatcherNode** head);
// The instance's component-28 list, made (empty) when it has none; null
// when there is no room. Made at birth for objects tracked by flag and on the
// first watch of any other; freed with the instance.
InstanceWatcherList* WATCHERS_EnsureList(Instance* instance);
// Tear-down of an instance: returns every node watching it (taking each out of
// its trigger's list) and frees its component-28 list.
void WATCHERS_ReleaseInstance(Instance* instance);
// Nodes in the trigger's list.
int32_t WATCHERS_CountList(InstanceWatcherNode* const* head);
