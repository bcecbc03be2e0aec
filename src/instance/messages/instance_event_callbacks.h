// Callbacks the game hangs on instance events: when an instance raises an
// event, every callback registered for that event runs with the instance. The
// table holds at most eight distinct callbacks. Main thread only.
#pragma once
#include <cstdint>

struct Instance;

using InstanceEventCallback = void (*)(Instance* instance);
constexpr int32_t kInstanceEventCallbackCapacity = 8;

// The callback's entry (0-7): an existing registration of the same callback
// gives its entry again; -1 for a null callback or a full table.
int32_t INSTANCE_RegisterEventCallback(int32_t event, InstanceEventCallback callback);
// Runs, in entry order, the callbacks registered for `event` with the instance
// (a null instance runs none).
void INSTANCE_RunEventCallbacks(Instance* instance, int32_t event);
// Empties the table.
void INSTANCE_ClearEventCallbacks();
