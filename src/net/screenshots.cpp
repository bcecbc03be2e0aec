/*
 * Keeps one enumeration record, which requests start and the queued task reports into. RefreshList
 * and GetCount read its status so as not to queue a second run while one is busy. Install the
 * hooks before enabling the service: a start without one leaves the status at 1.
 */
#include "net/screenshots.h"

namespace Screenshots {

namespace {
bool s_enabled = false;
EnumerationResult s_enumeration;
QueueCaptureAndSaveTask s_queueCapture = nullptr;
QueueEnumerationTask s_queueEnumeration = nullptr;
TaskQueueBusyQuery s_busy = nullptr;
bool s_showImages = false;

void StartEnumeration() {
    // Set before the hook runs, so a result reported during that call isn't overwritten.
    s_enumeration.status = 1;
    if (s_queueEnumeration != nullptr) s_queueEnumeration(&s_enumeration);
}
}  // namespace

bool IsEnabled() { return s_enabled; }
void SetEnabled(bool enabled) { s_enabled = enabled; }
EnumerationResult& Enumeration() { return s_enumeration; }
int32_t& StatusWord() { return s_enumeration.status; }
// Ignores the status, so it can still give the earlier count during a repeat run, when GetCount
// gives 0.
int32_t Count() { return s_enumeration.value; }

void SetTaskQueueHooks(QueueCaptureAndSaveTask capture, QueueEnumerationTask enumeration) {
    s_queueCapture = capture;
    s_queueEnumeration = enumeration;
}

void SetTaskQueueBusyQuery(TaskQueueBusyQuery busy) { s_busy = busy; }
bool TaskQueueBusy() { return s_busy != nullptr && s_busy(); }
void SetShowImages(bool show) { s_showImages = show; }
bool ShowImages() { return s_showImages; }

void RefreshList() {
    if (!s_enabled || s_enumeration.status == 1) return;
    StartEnumeration();
}

// Meant for polling: at status 0 a call starts a run and returns 0, at status 1 it just returns 0,
// and at status 2 with value 5 it returns 5.
int32_t GetCount() {
    if (!s_enabled) return 0;
    if (s_enumeration.status == 2) return s_enumeration.value;
    if (s_enumeration.status != 1) StartEnumeration();
    return 0;
}

// Firing the objects' event would go through a queued task; with the
// service off nothing is queued.
void RaiseEvent() {}

bool RequestCapture() {
    if (!s_enabled) return false;
    if (s_queueCapture != nullptr) s_queueCapture();
    s_enumeration.status = 0;
    if (s_queueEnumeration != nullptr) s_queueEnumeration(&s_enumeration);
    return true;
}

}  // namespace Screenshots
