/*
 * Watches the online session once per network step and turns a lost sign-in, a departed partner, a
 * long server outage or a slow operation into one error with a notice. Update looks for them in
 * that order of weight, and once one is marked handled the timed checks and the partner check stay
 * quiet until the state changes again. Raise notes the game-flow state and content pack of the
 * moment, and the static callbacks read these when the player closes the notice, to choose the way
 * back to the menus. Errors seen during a level load are held back until the load ends.
 */
#include "net/network_error_manager.h"

#include "core/debug/debug_channels.h"
#include "core/debug/trace.h"
#include "core/tracker/game_flow_state.h"
#include "data/stream/intro_deps_manager.h"
#include "net/content_packs.h"
#include "net/network_manager.h"
#include "net/voice_chat.h"

namespace {

constexpr int32_t kMenuMultiplayer = 19;
constexpr int32_t kMenuContentPacks = 48;
constexpr int32_t kMenuOnlinePauseOptions = 11;

// The menus in which the game counts as online: the join, pause, lobby and
// host screens.
bool IsRelevantMenu(int32_t menu) {
    switch (menu) {
        case 5: case 9: case 11: case 20: case 21: case 22: case 51: case 52: return true;
        default: return false;
    }
}

const char* NoticeName(OnlineNotice notice) {
    switch (notice) {
        case OnlineNotice::kConnectionLost: return "connection-lost";
        case OnlineNotice::kSessionEnded: return "session-ended";
        case OnlineNotice::kPartnerLeft: return "partner-left";
        case OnlineNotice::kOperationCreating: return "creating-failed";
        case OnlineNotice::kOperationJoining: return "joining-failed";
        case OnlineNotice::kOperationFinding: return "finding-failed";
        case OnlineNotice::kOperationFailed: return "operation-failed";
        default: return "notice";
    }
}

void Cancel(OnlineNotice notice) {
    if (NET_SessionMenuHooks().cancelNotice != nullptr) NET_SessionMenuHooks().cancelNotice(notice);
}

// Cancelled first, so one notice never shows twice.
void Show(OnlineNotice notice, void (*closed)()) {
    Cancel(notice);
    qel::TracePrint("neterr", "notice %s", NoticeName(notice));
    if (NET_SessionMenuHooks().showNotice != nullptr)
        NET_SessionMenuHooks().showNotice(notice, closed);
    else
        QEL_DPRINTF(g_dcOnlineMP, "notice: %s\n", NoticeName(notice));
}

// With no question hook installed the text is only logged and the answer callback is never called.
void Ask(OnlineNotice notice, void (*answer)(bool)) {
    Cancel(notice);
    qel::TracePrint("neterr", "question %s", NoticeName(notice));
    if (NET_SessionMenuHooks().showQuestion != nullptr)
        NET_SessionMenuHooks().showQuestion(notice, answer);
    else
        QEL_DPRINTF(g_dcOnlineMP, "question: %s\n", NoticeName(notice));
}

void RequestMenu(int32_t id) {
    if (NET_SessionMenuHooks().requestMenuState != nullptr) NET_SessionMenuHooks().requestMenuState(id);
}

void StopMovie() {
    if (NET_FrameHooks().stopMovie != nullptr) NET_FrameHooks().stopMovie();
}

// The notice callbacks are plain function pointers without an object, so they reach the watch
// through the manager's singleton and get null when there is none.
NetworkErrorManager* Watch() {
    NetworkManagerPC* network = GetNetworkManager();
    return network != nullptr ? &network->ErrorManager() : nullptr;
}

}  // namespace

// The waiting, pause and push-to-talk flags live outside this object, so a new watch has to clear
// them itself. Taking the clock here keeps the first step's time from being counted from zero.
NetworkErrorManager::NetworkErrorManager() : m_lastStepTime(NetworkManager::SessionClock()) {
    NET_SetWaitingForPlayers(false);
    NET_SetWaitingToUnpause(false, false);
    NET_SetWaitingToUnpause(true, false);
    NET_SetPartnerPaused(false);
    VOICE_SetPushToTalkLatch(false);
}

// A later error overwrites an earlier one, including one already handled.
void NetworkErrorManager::Raise(int32_t kind, int32_t flowState, int32_t contentPack) {
    m_state = kStateRaised;
    m_kind = kind;
    m_flowState = flowState;
    m_contentPack = contentPack;
    qel::TracePrint("neterr", "raised %d flow %d", kind, flowState);
}

// The partner and pending sign-in flags and both timers are not touched, so a sign-in loss waiting
// for a load to end survives a reset.
void NetworkErrorManager::Reset() {
    m_state = kStateNone;
    m_kind = 0;
    m_flowState = -1;
    m_contentPack = 0;
}

void NetworkErrorManager::SetMenuRelevance(bool relevant) {
    // Update sets this before its sign-in check and counts down at its end, so the check still
    // passes in the step of the drop and in the four after it.
    if (m_relevant != 0 && !relevant) m_grace = kGraceSteps;
    m_relevant = relevant ? 1 : 0;
}

void NetworkErrorManager::MarkPartnerLeft(bool left) {
    const bool connectionLost = m_state != kStateNone && m_kind == kKindConnectionLost;
    if (!connectionLost || !left) m_partnerLeft = left ? 1 : 0;
}

void NetworkErrorManager::SetSessionActive(bool active) {
    // Without this return, repeating the same value would wipe a raised error and restart the
    // disconnection count.
    if (active == m_sessionActive) return;
    m_sessionActive = active;
    Reset();
    m_longDisconnectionMs = 0;
}

// Lasts only until the next Update, which works out the relevance afresh.
void NetworkErrorManager::LeaveRelevance() {
    if (m_relevant != 0) m_grace = kGraceSteps;
    m_relevant = 0;
}

void NetworkErrorManager::Handle(NetworkManager&) {
    m_state = kStateHandled;
    qel::TracePrint("neterr", "handled");
}

void NetworkErrorManager::Update(NetworkManager& network) {
    // 1. The sign-in now and the step's time.
    const bool loggedOn = network.IsSignedIn();
    const uint64_t now = NetworkManager::SessionClock();
    // The times are unsigned, so a clock that stepped back would give a huge difference; such a
    // step counts as 0 ms.
    const int64_t dt = now >= m_lastStepTime ? static_cast<int64_t>(now - m_lastStepTime) : 0;
    m_lastStepTime = now;
    const int32_t menu = NET_CurrentMenuState();
    const int32_t flow = GameFlow::GetCurrentStateId();
    const bool loading = flow == GameFlow::kStateLoadLevel || flow == GameFlow::kStatePostLoad || STREAM_IsLevelLoading();
    // 2. Back at the main or the multiplayer menu the error is over.
    if (menu == GameFlow::kMenuMain || menu == kMenuMultiplayer) Reset();
    // 3. Online relevance.
    SetMenuRelevance(network.IsInOnlineSession() || network.IsInLobby() || IsRelevantMenu(menu));
    // 4. The sign-in lost; dealt with once no level loads.
    if ((m_relevant != 0 || m_grace > 0) && !loggedOn && m_wasLoggedOn != 0) {
        // m_wasLoggedOn is brought up to date at the end of the step, so the loss is seen only
        // once. This flag carries it across the many steps a load may take.
        m_loggedOffPending = 1;
        Raise(kKindConnectionLost, flow, NET_SelectedContentPack());
    }
    if (m_loggedOffPending != 0 && !loading) {
        // The lost sign-in takes the place of the two lesser notices, and clearing m_partnerLeft
        // keeps the partner's departure from being reported after it.
        Cancel(OnlineNotice::kSessionEnded);
        Cancel(OnlineNotice::kPartnerLeft);
        m_partnerLeft = 0;
        Show(OnlineNotice::kConnectionLost, m_returnCallback);
        m_loggedOffPending = 0;
        LeaveRelevance();
        network.LeaveGame();
        // Marked after LeaveGame, since a change of the session flag on the way would set the
        // state back to none.
        Handle(network);
    }
    // 5. The timed checks.
    if (m_state != kStateHandled) {
        // The count runs down only in play with status code 1; other steps leave it where it
        // stands, and SetSessionActive clears it on a change.
        if (flow == GameFlow::kStatePlayGame && network.OnlineStatusCode() == 1) {
            // Zero means not running, so the first step only arms the count. With 16 ms steps it
            // then goes from 120000 to 119984, and the error comes when it is clamped to 0.
            if (m_longDisconnectionMs == 0) {
                m_longDisconnectionMs = kLongDisconnectionMs;
            } else {
                const int64_t left = m_longDisconnectionMs - dt;
                m_longDisconnectionMs = left > 0 ? static_cast<int32_t>(left) : 0;
                if (m_longDisconnectionMs == 0) {
                    Raise(kKindServersGone, flow, NET_SelectedContentPack());
                    Show(OnlineNotice::kSessionEnded, m_secondReturnCallback);
                    LeaveRelevance();
                    network.LeaveGame();
                    Handle(network);
                }
            }
        }
    }
    if (m_state != kStateHandled && m_partnerLeft != 0) {
        // During a load this block is entered in every step, but the kind test raises the error
        // just once, so the flow state noted is that of the first step.
        if (m_state == kStateNone || m_kind != kKindPartnerLeft) Raise(kKindPartnerLeft, flow, NET_SelectedContentPack());
        if (!loading) {
            if (NET_SessionMenuHooks().resetSlotStates != nullptr) NET_SessionMenuHooks().resetSlotStates();
            const bool inPlay = flow == GameFlow::kStatePlayGame;
            // Only a running game is left here; in the menus the notice alone is shown.
            if (inPlay) network.LeaveGame();
            Show(inPlay ? OnlineNotice::kSessionEnded : OnlineNotice::kPartnerLeft, m_partnerLeftCallback);
            StopMovie();
            Handle(network);
            m_partnerLeft = 0;
        }
    }
    if (m_state != kStateHandled && m_operationTimerMs > 0) {
        // In these two menus the wait is dropped without an error.
        if (menu == 9 || menu == 51) {
            m_operationTimerMs = 0;
        } else {
            const int64_t left = m_operationTimerMs - dt;
            m_operationTimerMs = left > 0 ? static_cast<int32_t>(left) : 0;
            if (m_operationTimerMs == 0) {
                Raise(kKindOperationTooLong, flow, NET_SelectedContentPack());
                // The running operation picks the question. If none of the three is running there
                // is nothing to keep waiting for, so a plain notice is shown.
                switch (network.SessionOperation()) {
                    case NetworkManager::kOperationCreating: Ask(OnlineNotice::kOperationCreating, m_operationCallback); break;
                    case NetworkManager::kOperationJoining: Ask(OnlineNotice::kOperationJoining, m_operationCallback); break;
                    case NetworkManager::kOperationFinding: Ask(OnlineNotice::kOperationFinding, m_operationCallback); break;
                    default: Show(OnlineNotice::kOperationFailed, m_returnCallback); break;
                }
                Handle(network);
            }
        }
    }
    // 6. During play an error stops the movie and the idle streams.
    if (m_state != kStateNone && flow == GameFlow::kStatePlayGame && !STREAM_IsLevelLoading()) {
        // Handled errors count too, so this repeats in each play step while the error stands.
        StopMovie();
        if (NET_FrameHooks().stopIdleStreams != nullptr) NET_FrameHooks().stopIdleStreams();
    }
    // 7.
    m_wasLoggedOn = loggedOn ? 1 : 0;
    // The counter is an unsigned byte, and going below 0 would wrap it to 255.
    if (m_grace > 0) --m_grace;
}

// Unlike Raise this leaves m_state and m_kind alone, so the error watch does not count it as an
// error.
void NetworkErrorManager::ShowConnectionLost(NetworkManager& network) {
    // Its close leaves play for the menus: where the game stands is noted
    // as for a raised error.
    m_flowState = GameFlow::GetCurrentStateId();
    m_contentPack = NET_SelectedContentPack();
    m_connectionLostShown = 1;
    // Leaving play for the front end.
    GAMEFLOW_SetRequest(3);
    if (NET_FrameHooks().takePauseMenuFlag != nullptr) m_keptPauseMenuFlag = NET_FrameHooks().takePauseMenuFlag();
    StopMovie();
    Show(network.OnlineStatusCode() == 2 ? OnlineNotice::kConnectionLost : OnlineNotice::kSessionEnded,
         m_returnCallback);
}

void NetworkErrorManager::ReturnToMenus() {
    NetworkManagerPC* network = GetNetworkManager();
    NetworkErrorManager* watch = Watch();
    if (network == nullptr || watch == nullptr) return;
    // Raise or ShowConnectionLost noted these when the trouble began; the current flow state may
    // have changed by the time the notice is closed.
    const bool fromPlay = watch->m_flowState == GameFlow::kStatePlayGame;
    const bool withPack = watch->m_contentPack != 0;
    RequestMenu(GameFlow::kMenuMain);
    if (withPack) RequestMenu(kMenuContentPacks);
    if (fromPlay) {
        network->SetOnlineStatusCode(0);
        // Play is left for the front end, which opens the multiplayer menu.
        GameFlow::SetReturnMenu(kMenuMultiplayer);
        if (NET_FrameHooks().leaveGameplay != nullptr) NET_FrameHooks().leaveGameplay();
        // The menus are not rebuilt here, as the front end opens the return menu set above.
        return;
    }
    const SessionMenuHooks& menus = NET_SessionMenuHooks();
    if (menus.clearMenuHistory != nullptr) menus.clearMenuHistory();
    NET_CloseMenus();
    if (menus.updateMenus != nullptr) menus.updateMenus();
    RequestMenu(kMenuMultiplayer);
}

void NetworkErrorManager::PartnerLeftClosed() {
    NetworkErrorManager* watch = Watch();
    if (watch == nullptr) return;
    // Closing the notice leads away only if the partner left during play and the online pause
    // options are not open.
    if (watch->m_flowState == GameFlow::kStatePlayGame && NET_CurrentMenuState() != kMenuOnlinePauseOptions)
        ReturnToMenus();
}

void NetworkErrorManager::OperationAnswered(bool keepWaiting) {
    NetworkManagerPC* network = GetNetworkManager();
    NetworkErrorManager* watch = Watch();
    if (network == nullptr || watch == nullptr) return;
    // The operation may have ended while the question stood open; then there is nothing left to
    // wait for and a yes is treated like a no.
    if (keepWaiting && network->SessionOperation() != NetworkManager::kOperationNone) {
        watch->m_operationTimerMs = network->OperationWaitMs();
        // Update skips the operation timer while the state is handled, so the new wait would never
        // run out without this.
        watch->m_state = kStateNone;
        return;
    }
    // The running operation is abandoned with whatever it entered.
    network->SetSessionOperation(NetworkManager::kOperationNone);
    network->LeaveGame();
    ReturnToMenus();
    network->LeaveGame();
}
