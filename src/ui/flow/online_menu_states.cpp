/*
 * Carries the network layer's notices to the scripts of the online menu screens and brings the
 * menus back to the multiplayer menu after a network error. Notify picks a virtual handler by the
 * notice's kind; the default handlers end in Raise, which calls the one hook shared by all states.
 * The front-end states add an error box to a failed join, and closing it starts the walk through
 * the menu manager's history.
 */
#include "ui/flow/online_menu_states.h"

#include "ui/dialogs.h"
#include "ui/error_display.h"
#include "ui/flow/menu_state_manager.h"
#include "ui/front_end_screens.h"
#include "ui/screens/script_screen.h"
#include "ui/screens/std_screens.h"

namespace {

// While this is null, Raise drops its events; they are not queued for a hook set later.
OnlineScreenEventHook s_onlineHook = nullptr;

constexpr int32_t kUiMenuOnlineSaveGame = 23;

void CancelErrorText(int32_t textId) {
    if (ErrorDisplayManager* errors = GetErrorDisplayManager()) errors->CancelError(textId, -1);
}

}  // namespace

void UI_SetOnlineScreenEventHook(OnlineScreenEventHook hook) { s_onlineHook = hook; }

void UiOnlineMenuNotices::Raise(int32_t event, uint32_t word) const {
    if (s_onlineHook == nullptr || event < 0 || event > 11) return;
    // Looked up on each raise by the state's own id, not the current menu's, so no pointer to a
    // destroyed screen is kept.
    void* target = screen != nullptr ? screen : MenuScreenTable::GetScreenObject(m_menuId);
    if (target == nullptr) return;
    const bool withWord = event == 0 || event == 8;
    // The argument points at this call's own parameter, so the hook must copy the value if it
    // needs it after returning.
    s_onlineHook(target, event, withWord ? 1 : 0, withWord ? &word : nullptr);
}

void UiOnlineMenuNotices::Notify(OnlineMenuNotice notice, int32_t code) {
    // Only the online flag and the join failure use the code; a kind without a case does nothing.
    switch (notice) {
        case OnlineMenuNotice::kOnlineFlag: OnOnlineFlag(code); break;
        case OnlineMenuNotice::kLobbyJoined: OnLobbyJoined(); break;
        case OnlineMenuNotice::kSessionLeft: OnSessionLeft(); break;
        case OnlineMenuNotice::kLobbyMembersChanged: OnLobbyMembersChanged(); break;
        case OnlineMenuNotice::kMemberLeft: OnMemberLeft(); break;
        case OnlineMenuNotice::kWaitForPlayersRemoved: OnWaitForPlayersRemoved(); break;
        case OnlineMenuNotice::kLobbyCreated: OnLobbyCreated(); break;
        case OnlineMenuNotice::kLobbyListReceived: OnLobbyListReceived(); break;
        case OnlineMenuNotice::kJoinFailed: OnJoinFailed(code); break;
        case OnlineMenuNotice::kLobbyDataUpdated: OnLobbyDataUpdated(); break;
        case OnlineMenuNotice::kPartnerCharacterChanged: OnPartnerCharacterChanged(); break;
        case OnlineMenuNotice::kPartnerLevelChanged: OnPartnerLevelChanged(); break;
    }
}

int32_t UiMenu_JoinFailedText(int32_t code) {
    const OnlineErrorTexts& texts = ErrorDisplay_OnlineTexts();
    if (code == 2) return texts.joinFailedFull;
    if (code == 4) return texts.joinFailedCode4;
    return texts.joinFailed;
}

void ReturnToMultiplayerMenu() {
    if (UiMenuStateManager* menus = GetUiMenuStateManager(); menus != nullptr && menus->CurrentState() != kUiMenuMultiplayer) {
        if (menus->PreviousState() == kUiMenuMultiplayer) {
            menus->Back();
        } else {
            // Each step back must make progress: a history that runs out
            // leaves the pending id where it is.
            for (int32_t steps = 0; steps <= UiMenuStateManager::kHistorySize; ++steps) {
                // The pending id shows whether Back moved. With 19 two steps back, the first pass
                // sees another id and goes on, the second sees 19 and stops. Ids 1, 2 and -1 also
                // end the walk.
                const int32_t before = menus->PendingState();
                menus->Back();
                const int32_t pending = menus->PendingState();
                if (pending == kUiMenuMultiplayer || pending == 1 || pending == kUiMenuMain || pending == -1 ||
                    pending == before)
                    break;
            }
        }
        // Covers both branches above: a walk that ended on the main menu goes forward to 19 from
        // there.
        if (menus->PendingState() == kUiMenuMain) menus->RequestState(kUiMenuMultiplayer);
    }
    const OnlineErrorTexts& texts = ErrorDisplay_OnlineTexts();
    // Runs even when no walk was needed, so the errors also go when the multiplayer menu is
    // already current.
    for (const int32_t text : {texts.sessionLost, texts.notLoggedOn, texts.joinFailed, texts.joinFailedFull,
                               texts.joinFailedCode4})
        CancelErrorText(text);
    if (NetworkManagerPC* network = GetNetworkManager()) network->SetDeferredSessionLoss(0);
}

void UiMenu_LeaveAndReturn() {
    // Play is left before the menus move; without the hook only the walk happens.
    if (Dialogs_FlowHooks().leaveGameplay != nullptr) Dialogs_FlowHooks().leaveGameplay();
    ReturnToMultiplayerMenu();
}

bool UiMenuStateOnline::OnEnter(int32_t oldId, int32_t newId) {
    if (!GenericEnter(oldId, newId)) return false;
    word = 0;
    return true;
}

bool UiMenuStateOnline::OnLeave(int32_t oldId, int32_t newId) {
    if (oldId > kUiMenuMaxId) return false;
    return GenericLeave(oldId, newId);
}

void UiMenuStateOnline::OnJoinFailed(int32_t code) {
    UiOnlineMenuNotices::OnJoinFailed(code);
    const int32_t text = UiMenu_JoinFailedText(code);
    ErrorDisplayManager* errors = GetErrorDisplayManager();
    if (errors == nullptr) return;
    errors->CancelError(text, -1);
    // The callback ignores its arguments, so every way of closing the error walks back. It
    // captures nothing and does not depend on this state still existing.
    errors->ShowError(0, text, [](int32_t, bool) { ReturnToMultiplayerMenu(); }, 0);
}

bool UiMenuStateOnlineInGame::OnEnter(int32_t oldId, int32_t newId) {
    if (!GenericEnter(oldId, newId)) return false;
    words[0] = words[1] = words[2] = 0;
    return true;
}

bool UiMenuStateOnlinePause::OnEnter(int32_t oldId, int32_t newId) {
    if (!GenericEnter(oldId, newId)) return false;
    word = 0;
    return true;
}

bool UiMenuStateOnlinePause::OnLeave(int32_t oldId, int32_t newId) {
    UiMenuStatePause::OnLeave(oldId, newId);
    DialogScreen* yesNo = GetDialogYesNo();
    qel::NsUIScreen* shown = yesNo != nullptr ? yesNo->Screen() : nullptr;
    // GetDialogYesNo loads the dialog when it is missing, so a screen alone does not prove it is
    // showing; the focus stack does.
    if (shown != nullptr && UI_IsOnFocusStack(shown->Root())) {
        if (newId != kUiMenuOnlineSaveGame)
            if (ErrorDisplayManager* errors = GetErrorDisplayManager()) errors->DismissCurrent(true);
        yesNo->Close();
    }
    return true;
}
