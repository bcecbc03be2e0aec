// The menu states that follow an online session: the lobby and session
// screens of the front end (ids 5, 9, 20, 21, 22, 51, and 52 in step with the
// partner), the in-game online menus (11, 23, 30, 33, 35, 37, 39, 41), the
// online pause (26) and the leaderboards (12). Each passes the network
// layer's twelve notices to its screen's script as the online screen events
// 0-11; a network error that is dismissed walks the menus back to the
// multiplayer menu. Main thread only.
#pragma once
#include <cstdint>

#include "net/network_manager.h"
#include "ui/flow/leaderboards_menu.h"
#include "ui/flow/menu_states.h"

// The script side installs how an online screen event reaches the screen
// object (the menus sit below the script screens).
using OnlineScreenEventHook = void (*)(void* screen, int32_t event, int32_t argc, const uint32_t* args);
void UI_SetOnlineScreenEventHook(OnlineScreenEventHook hook);

constexpr int32_t kUiMenuMultiplayer = 19;

// The twelve notices, in the order of the online screen events they raise.
// Each raises its event on the script object of the state's own screen (the
// screen the menu list binds to the state's id; `screen` when set) and does
// nothing when there is none; events 0 and 8 carry their int.
class UiOnlineMenuNotices {
public:
    explicit UiOnlineMenuNotices(int32_t menuId) : m_menuId(menuId) {}
    virtual ~UiOnlineMenuNotices() = default;
    virtual void OnOnlineFlag(int32_t flag) { Raise(0, static_cast<uint32_t>(flag)); }
    virtual void OnLobbyJoined() { Raise(1); }
    virtual void OnSessionLeft() { Raise(2); }
    virtual void OnLobbyMembersChanged() { Raise(3); }
    virtual void OnMemberLeft() { Raise(4); }
    virtual void OnWaitForPlayersRemoved() { Raise(5); }
    virtual void OnLobbyCreated() { Raise(6); }
    virtual void OnLobbyListReceived() { Raise(7); }
    // The in-game states raise event 8 only; the front-end ones also show
    // the join error.
    virtual void OnJoinFailed(int32_t code) { Raise(8, static_cast<uint32_t>(code)); }
    virtual void OnLobbyDataUpdated() { Raise(9); }
    virtual void OnPartnerCharacterChanged() { Raise(10); }
    virtual void OnPartnerLevelChanged() { Raise(11); }

    // The network layer's notice by its kind.
    void Notify(OnlineMenuNotice notice, int32_t code);
    // Events outside 0-11 raise nothing; `word` goes with events 0 and 8 only.
    void RaiseScreenEvent(int32_t event, uint32_t word = 0) const { Raise(event, word); }

    // The screen object to drive in place of the menu list's (tests).
    void* screen = nullptr;

private:
    void Raise(int32_t event, uint32_t word = 0) const;
    int32_t m_menuId;
};

// The walk back to the multiplayer menu once a network error is dismissed:
// back until 19 is pending (once when the previous menu is 19, and 2 turns
// into 19), the session-lost, not-logged-on and join-failed errors cancelled,
// the deferred session-loss reason cleared. Nothing of the walk when the
// multiplayer menu is current.
void ReturnToMultiplayerMenu();

// The join error's text by the lobby's failure code: code 2 and code 4 have
// their own, every other code shares one.
int32_t UiMenu_JoinFailedText(int32_t code);

class UiMenuStateOnline : public UiMenuStateGeneric, public UiOnlineMenuNotices {
public:
    explicit UiMenuStateOnline(int32_t menuId) : UiMenuStateGeneric(menuId), UiOnlineMenuNotices(menuId) {}
    bool OnEnter(int32_t oldId, int32_t newId) override;
    // Refused for an old id above 53.
    bool OnLeave(int32_t oldId, int32_t newId) override;
    // Event 8, then the join error for player 0 (one of that text already
    // shown goes first), dismissed into ReturnToMultiplayerMenu.
    void OnJoinFailed(int32_t code) override;
    int32_t word = 0;
};

// In step with the partner's machine; the same notices and rules.
class UiMenuStateSyncOnline : public UiMenuStateOnline {
public:
    using UiMenuStateOnline::UiMenuStateOnline;
};

// The in-game online menus: a dismissed error leaves play and walks back to
// the multiplayer menu.
class UiMenuStateOnlineInGame : public UiMenuStateGeneric, public UiOnlineMenuNotices {
public:
    explicit UiMenuStateOnlineInGame(int32_t menuId) : UiMenuStateGeneric(menuId), UiOnlineMenuNotices(menuId) {}
    bool OnEnter(int32_t oldId, int32_t newId) override;
    // Event 8 with its word (no dialog).
    void RaiseScreenEvent8(uint32_t word) const { RaiseScreenEvent(8, word); }
    int32_t words[3] = {0, 0, 0};
};

// The online pause: as the pause, and leaving it closes the yes/no dialog
// (the shown error and the queue go too unless the way leads to menu 23).
class UiMenuStateOnlinePause : public UiMenuStatePause, public UiOnlineMenuNotices {
public:
    explicit UiMenuStateOnlinePause(int32_t menuId) : UiMenuStatePause(menuId), UiOnlineMenuNotices(menuId) {}
    bool OnEnter(int32_t oldId, int32_t newId) override;
    bool OnLeave(int32_t oldId, int32_t newId) override;
    int32_t word = 0;
};

// The dismissal of an in-game online state's error: leave play, then walk
// back to the multiplayer menu.
void UiMenu_LeaveAndReturn();
