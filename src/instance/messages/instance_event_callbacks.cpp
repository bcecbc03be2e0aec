/*
 * Keeps event callbacks in a fixed table filled from the front without gaps, so s_count is both
 * the end of the live entries and the next free index.
 */
#include "instance/messages/instance_event_callbacks.h"

namespace {

struct Entry {
    int32_t event = 0;
    InstanceEventCallback callback = nullptr;
};
Entry s_entries[kInstanceEventCallbackCapacity];
int32_t s_count = 0;

}  // namespace

int32_t INSTANCE_RegisterEventCallback(int32_t event, InstanceEventCallback callback) {
    if (callback == nullptr) return -1;
    // The match ignores the event: a callback held for event 5 and offered again for 9 stays on 5.
    for (int32_t i = 0; i < s_count; ++i) {
        if (s_entries[i].callback == callback) return i;
    }
    if (s_count >= kInstanceEventCallbackCapacity) return -1;
    s_entries[s_count] = Entry{event, callback};
    return s_count++;
}

void INSTANCE_RunEventCallbacks(Instance* instance, int32_t event) {
    if (instance == nullptr) return;
    for (int32_t i = 0; i < s_count; ++i) {
        if (s_entries[i].event == event) s_entries[i].callback(instance);
    }
}

void INSTANCE_ClearEventCallbacks() {
    for (Entry& entry : s_entries) entry = Entry{};
    s_count = 0;
}
