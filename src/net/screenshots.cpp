#include "net/screenshots.h"

namespace Screenshots {

namespace {
bool s_enabled = false;
int32_t s_status = 0;
QueueCaptureAndSaveTask s_capture = nullptr;
QueueEnumerationTask s_enumeration = nullptr;
}  // namespace

bool IsEnabled() { return s_enabled; }
void SetEnabled(bool enabled) { s_enabled = enabled; }
int32_t& StatusWord() { return s_status; }

void SetTaskQueueHooks(QueueCaptureAndSaveTask capture, QueueEnumerationTask enumeration) {
    s_capture = capture;
    s_enumeration = enumeration;
}

bool RequestCapture() {
    if (!s_enabled) return false;
    if (s_capture != nullptr) s_capture();
    s_status = 0;
    if (s_enumeration != nullptr) s_enumeration(&s_status);
    return true;
}

}  // namespace Screenshots
