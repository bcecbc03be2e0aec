#include "net/screenshots.h"

namespace Screenshots {

namespace {
bool s_enabled = false;
EnumerationResult s_enumeration;
QueueCaptureAndSaveTask s_queueCapture = nullptr;
QueueEnumerationTask s_queueEnumeration = nullptr;
}  // namespace

bool IsEnabled() { return s_enabled; }
void SetEnabled(bool enabled) { s_enabled = enabled; }
EnumerationResult& Enumeration() { return s_enumeration; }
int32_t& StatusWord() { return s_enumeration.status; }
int32_t Count() { return s_enumeration.value; }

void SetTaskQueueHooks(QueueCaptureAndSaveTask capture, QueueEnumerationTask enumeration) {
    s_queueCapture = capture;
    s_queueEnumeration = enumeration;
}

bool RequestCapture() {
    if (!s_enabled) return false;
    if (s_queueCapture != nullptr) s_queueCapture();
    s_enumeration.status = 0;
    if (s_queueEnumeration != nullptr) s_queueEnumeration(&s_enumeration);
    return true;
}

}  // namespace Screenshots
