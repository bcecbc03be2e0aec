#include "ai/sense.h"

bool Sense::AddCallback(int32_t kind, SenseCallback callback) {
    if (m_callbackCount >= kMaxCallbacks) return false;
    m_callbacks[m_callbackCount++] = Entry{kind, callback};
    return true;
}
