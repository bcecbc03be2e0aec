#include "net/network_error_manager.h"

void NetworkErrorManager::Raise(int32_t kind, int32_t flowState, int32_t contentPack) {
    m_state = kStateRaised;
    m_kind = kind;
    m_flowState = flowState;
    m_contentPack = contentPack;
}

void NetworkErrorManager::Reset() {
    m_state = kStateNone;
    m_kind = 0;
    m_flowState = -1;
    m_contentPack = 0;
}

void NetworkErrorManager::SetSessionActive(bool active) {
    if (active == m_sessionActive) return;
    m_sessionActive = active;
    Reset();
    // The long-disconnection check starts its count again when it next runs.
    m_longDisconnectionMs = 0;
}
