// The error watch of the network manager: the error being handled (none,
// raised or handled) and its kind, with the game-flow state and content pack
// at the time it was raised, and whether a session is counted as active.
// Least form: the watch's per-step checks (sign-in loss, partner gone, long
// disconnection, operation timer) and its notices come with the session
// services; the error state here is what the waits read. Main thread only.
#pragma once
#include <cstdint>

class NetworkErrorManager {
public:
    static constexpr int32_t kStateNone = 0;
    static constexpr int32_t kStateRaised = 1;
    static constexpr int32_t kStateHandled = 2;
    static constexpr int32_t kKindConnectionLost = 1;
    static constexpr int32_t kKindServersGone = 2;
    static constexpr int32_t kKindOperationTooLong = 4;
    static constexpr int32_t kKindPartnerLeft = 5;

    int32_t State() const { return m_state; }
    int32_t Kind() const { return m_kind; }
    int32_t FlowState() const { return m_flowState; }
    int32_t ContentPack() const { return m_contentPack; }
    // Sets the error state directly (a refused transfer, tests).
    void SetState(int32_t state) { m_state = state; }
    // Raises an error of a kind, remembering where the game was.
    void Raise(int32_t kind, int32_t flowState, int32_t contentPack);
    // State 0, kind 0, game-flow state -1, content pack 0.
    void Reset();
    // The in-session flag; a change clears the error and re-arms the
    // long-disconnection timer.
    void SetSessionActive(bool active);
    bool SessionActive() const { return m_sessionActive; }
    int32_t LongDisconnectionTimer() const { return m_longDisconnectionMs; }
    // The timer of a network operation that takes too long (0: stopped).
    void StopOperationTimer() { m_operationTimerMs = 0; }
    int32_t OperationTimer() const { return m_operationTimerMs; }
    // The partner left the session (the player-left notice path marks it).
    void MarkPartnerLeft(bool left) { m_partnerLeft = left; }
    bool PartnerLeft() const { return m_partnerLeft; }
    // The watch's step in every network frame step. Least form: the checks
    // come with the session services.
    void Update() {}

private:
    int32_t m_state = kStateNone;
    int32_t m_kind = 0;
    int32_t m_flowState = -1;
    int32_t m_contentPack = 0;
    bool m_sessionActive = false;
    int32_t m_longDisconnectionMs = 0;   // 0: not running
    int32_t m_operationTimerMs = 0;
    bool m_partnerLeft = false;
};
