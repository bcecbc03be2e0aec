// The error watch of the network manager: it notices that the user lost the
// online service's sign-in, that the partner left, that a session has been
// without the service's servers for too long, or that a create, join or find
// takes too long; it shows the notice, ends the online game and, when the
// notice is closed, leads the player back to the multiplayer menu. Its error
// state (none, raised, handled) is what the level-start waits read. Main
// thread only.
#pragma once
#include <cstdint>

class NetworkManager;

class NetworkErrorManager {
public:
    static constexpr int32_t kStateNone = 0;
    static constexpr int32_t kStateRaised = 1;
    static constexpr int32_t kStateHandled = 2;
    static constexpr int32_t kKindConnectionLost = 1;
    static constexpr int32_t kKindServersGone = 2;
    static constexpr int32_t kKindOperationTooLong = 4;
    static constexpr int32_t kKindPartnerLeft = 5;
    static constexpr int32_t kGraceSteps = 5;
    static constexpr int32_t kLongDisconnectionMs = 120000;
    static constexpr int32_t kOperationWaitMs = 10000;

    // Everything clear; the clock noted.
    NetworkErrorManager();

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
    // The online-relevance byte; a drop from 1 to 0 starts the 5-step grace
    // in which a lost sign-in still counts.
    void SetMenuRelevance(bool relevant);
    bool Relevant() const { return m_relevant != 0; }
    int32_t Grace() const { return m_grace; }
    // The partner left; while a lost sign-in is being dealt with only a
    // false is taken.
    void MarkPartnerLeft(bool left);
    bool PartnerLeft() const { return m_partnerLeft != 0; }
    // The in-session flag; a change clears the error and re-arms the
    // long-disconnection count.
    void SetSessionActive(bool active);
    bool SessionActive() const { return m_sessionActive; }
    int32_t LongDisconnectionTimer() const { return m_longDisconnectionMs; }
    // The wait for a create, join or find (0: stopped).
    void StartOperationTimer(int32_t ms) { m_operationTimerMs = ms; }
    void StopOperationTimer() { m_operationTimerMs = 0; }
    int32_t OperationTimer() const { return m_operationTimerMs; }
    // The watch's step at the end of every network frame step.
    void Update(NetworkManager& network);
    // The play state entered with the servers lost while not logged on: the
    // connection-lost byte is set, the pause-menu variant flag is kept aside
    // and cleared (so the notice's way out is no end-of-level menu), a movie
    // stops and the notice the online status code names shows (the
    // connection-lost text for code 2, else the session-ended text).
    void ShowConnectionLost(NetworkManager& network);
    bool ConnectionLostShown() const { return m_connectionLostShown != 0; }
    uint8_t KeptPauseMenuFlag() const { return m_keptPauseMenuFlag; }

    // The notices' callbacks (the watch of the network manager's singleton).
    static void ReturnToMenus();
    static void PartnerLeftClosed();
    static void OperationAnswered(bool keepWaiting);

private:
    void LeaveRelevance();
    void Handle(NetworkManager& network);

    int32_t m_state = kStateNone;
    int32_t m_kind = 0;
    int32_t m_flowState = -1;
    int32_t m_contentPack = 0;
    uint8_t m_relevant = 0;
    uint8_t m_grace = 0;
    uint8_t m_wasLoggedOn = 0;
    uint8_t m_loggedOffPending = 0;
    uint8_t m_partnerLeft = 0;
    uint8_t m_connectionLostShown = 0;
    uint8_t m_keptPauseMenuFlag = 0;
    bool m_sessionActive = false;
    uint64_t m_lastStepTime = 0;
    int32_t m_longDisconnectionMs = 0;   // 0: not running
    int32_t m_operationTimerMs = 0;
    void (*m_returnCallback)() = &ReturnToMenus;
    void (*m_secondReturnCallback)() = &ReturnToMenus;
    void (*m_operationCallback)(bool) = &OperationAnswered;
    void (*m_partnerLeftCallback)() = &PartnerLeftClosed;
};
