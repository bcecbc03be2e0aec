// The screenshot service as scripts reach it: whether it is enabled, the
// status word the enumeration reports into, and the two tasks a request
// queues on the application's asynchronous task queue (the capture and save,
// then the enumeration of the saved files). The queue sits above this library:
// the application installs what queues the tasks. Main thread only.
#pragma once
#include <cstdint>

namespace Screenshots {

bool IsEnabled();
void SetEnabled(bool enabled);

// The status word the enumeration task writes (0 while one is pending).
int32_t& StatusWord();

// Queue a CaptureAndSaveTask / an EnumerationTask on the status word.
using QueueCaptureAndSaveTask = void (*)();
using QueueEnumerationTask = void (*)(int32_t* statusWord);
void SetTaskQueueHooks(QueueCaptureAndSaveTask capture, QueueEnumerationTask enumeration);

// A script's request: when the service is enabled, queues the capture, sets
// the status word to 0 and queues the enumeration on it; returns whether it
// did. Without installed hooks the status word still goes to 0.
bool RequestCapture();

}  // namespace Screenshots
