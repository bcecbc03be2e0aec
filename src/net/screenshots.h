// The screenshot service as scripts reach it: whether it is enabled, the
// enumeration record (its status word and the screenshot count) and the two
// tasks a request queues on the application's asynchronous task queue (the
// capture and save, then the enumeration of the saved files). The queue sits
// above this library: the application installs what queues the tasks. The
// service is off unless something turns it on. Main thread only.
#pragma once
#include <cstdint>

namespace Screenshots {

bool IsEnabled();
void SetEnabled(bool enabled);

// What an enumeration reports into: status 0 none (or pending), 1 busy,
// 2 done; the value it found.
struct EnumerationResult {
    int32_t status = 0;
    int32_t value = 0;
};
EnumerationResult& Enumeration();
// The enumeration's status word.
int32_t& StatusWord();
// The screenshot count the last enumeration found.
int32_t Count();

// Queue a CaptureAndSaveTask / an EnumerationTask reporting into `result`.
using QueueCaptureAndSaveTask = void (*)();
using QueueEnumerationTask = void (*)(EnumerationResult* result);
void SetTaskQueueHooks(QueueCaptureAndSaveTask capture, QueueEnumerationTask enumeration);

// Whether the task queue has a current or a queued task (false until the
// application installs its query).
using TaskQueueBusyQuery = bool (*)();
void SetTaskQueueBusyQuery(TaskQueueBusyQuery busy);
bool TaskQueueBusy();

// The option that lets loaded screenshot texts and images reach their widgets.
void SetShowImages(bool show);
bool ShowImages();

// The scripts' requests. Each is refused at once while the service is off:
// RefreshList starts an enumeration when none is under way; GetCount answers
// the count once an enumeration is done, else starts one and answers 0;
// RaiseEvent queues nothing.
void RefreshList();
int32_t GetCount();
void RaiseEvent();

// A script's request: when the service is enabled, queues the capture, sets
// the status word to 0 and queues the enumeration on it; returns whether it
// did. Without installed hooks the status word still goes to 0.
bool RequestCapture();

}  // namespace Screenshots
