// The menu states: one object per menu id (0 to 53), each derived from
// UiMenuStateBase, which the menu-state manager switches between. A state
// carries three bytes the manager and the pause check read (no history, pause
// lock, all players) and a parameter word the UI natives use. The generic
// states show the standard screen the menu list binds to their id, tell its
// script when the menu is entered and left (screen events 131 and 132) and
// decide which pads drive the menu; a few add rules of their own (what the
// main menu's entries need, skips and redirects, saving on leaving the
// inventory). Main thread only.
#pragma once
#include <cstdint>
#include <memory>

#include "core/tracker/game_flow_state.h"

// A menu id: 0 to 53 name a state, -1 none; a pending 254 asks the manager
// to close the current state.
using UiMenuId = int16_t;
// Menu ids named outside the menu states.
constexpr int32_t kUiMenuNone = -1;
constexpr int32_t kUiMenuFrontEndStart = 0;   // opened at start with "-main_menu"
constexpr int32_t kUiMenuMain = 2;
constexpr int32_t kUiMenuInGame = 10;          // the pause-menu variant's menus
constexpr int32_t kUiMenuOnlineInGame = 11;
constexpr int32_t kUiMenuPause = 25;
constexpr int32_t kUiMenuOnlinePause = 26;
constexpr int32_t kUiMenuObjectives = 28;
constexpr int32_t kUiMenuCount = 54;
constexpr int32_t kUiMenuMaxId = kUiMenuCount - 1;
constexpr bool IsUiMenuId(int32_t id) { return id >= 0 && id <= kUiMenuMaxId; }

class UiMenuStateBase : public GameFlow::StateBase {
public:
    explicit UiMenuStateBase(int32_t menuId) : menuId(static_cast<UiMenuId>(menuId)) {}
    // Asked when the manager enters the state (the result is not used) and
    // when it would leave it: false keeps the state current.
    virtual bool OnEnter(int32_t /*oldId*/, int32_t /*newId*/) { return true; }
    virtual bool OnLeave(int32_t /*oldId*/, int32_t /*newId*/) { return true; }
    virtual void Reload() {}

    UiMenuId menuId;
    // Requests for the state are not recorded in the back history.
    uint8_t noHistory = 0;
    // While the state is current the pause check pauses silently, opening no
    // pause menu.
    uint8_t pauseLock = 0;
    // Entering gives menu control to every player with a controller.
    uint8_t allPlayers = 0;
    // The UI natives' parameter word; the manager does not read it.
    int32_t parameter = -1;
};

// Screen functions the states raise: press start (an integer), menu enter
// and menu leave (old id, new id).
constexpr uint32_t kMenuEventPressStart = 130;
constexpr uint32_t kMenuEventEnter = 131;
constexpr uint32_t kMenuEventLeave = 132;

// The per-pad bit (1 pad 0, 2 pad 1) of the pads the player list's players
// use.
int32_t UiMenu_UsedPads();
// The text ids of the errors the menus show, from the online data.
int32_t UiMenu_SecondControllerText();
int32_t UiMenu_NotLoggedOnText();
// What the menus ask of the players' side, installed by it; none: no level
// unlocked, no content pack, one session player.
struct UiMenuGameHooks {
    bool (*levelUnlocked)(int32_t index) = nullptr;
    int32_t (*levelCount)() = nullptr;
    // Shows an error to every player (the error display).
    void (*showError)(int32_t textId) = nullptr;
    void (*cancelError)(int32_t textId) = nullptr;
    // The inventory's commit and save on leaving.
    void (*commitAndSave)() = nullptr;
    // The press-start screen's movie.
    void (*playMovie)(const char* name) = nullptr;
    void (*stopMovie)() = nullptr;
    // The content packs' store page.
    void (*openStorePage)() = nullptr;
    bool (*contentPackMounted)(int32_t pack) = nullptr;
    int32_t (*sessionPlayerCount)() = nullptr;
    // The credits were entered: in an online session on the host the
    // partner is told to show them too.
    void (*creditsEntered)() = nullptr;
};
void UiMenu_SetGameHooks(const UiMenuGameHooks& hooks);
const UiMenuGameHooks& UiMenu_GameHooks();

class UiMenuStateGeneric : public UiMenuStateBase {
public:
    using UiMenuStateBase::UiMenuStateBase;
    // Refused (false) for a new id above 53. Opens the screen and raises its
    // menu-enter event unless it is shown already, then gives menu control to
    // pad 0, or with the all-players byte to each used pad (both when none).
    bool OnEnter(int32_t oldId, int32_t newId) override;
    // Refused for an old id above 53. Raises menu-leave, closes and destroys
    // the screen; pad 0 keeps menu control.
    bool OnLeave(int32_t oldId, int32_t newId) override;
    // Closes and destroys the screen, and opens it again once it is gone.
    void Reload() override;

protected:
    bool GenericEnter(int32_t oldId, int32_t newId);
    bool GenericLeave(int32_t oldId, int32_t newId);
};
class UiMenuStateCharacterSelect1P : public UiMenuStateGeneric {
public:
    using UiMenuStateGeneric::UiMenuStateGeneric;
    // Skipped (back, then 7, or 49 with a content pack) until a level of
    // index 2 or more is unlocked, unless entered from 7 or 46.
    bool OnEnter(int32_t oldId, int32_t newId) override;
};
class UiMenuStateLevelSelect : public UiMenuStateGeneric {
public:
    using UiMenuStateGeneric::UiMenuStateGeneric;
    // The first visit goes to 45; coming back from 45 marks it seen.
    bool OnEnter(int32_t oldId, int32_t newId) override;
};
class UiMenuStateGenericInGame : public UiMenuStateGeneric {
public:
    using UiMenuStateGeneric::UiMenuStateGeneric;
};
class UiMenuStateMultiplayerMenu : public UiMenuStateGeneric {
public:
    using UiMenuStateGeneric::UiMenuStateGeneric;
    bool OnLeave(int32_t oldId, int32_t newId) override;
};
// Leaving is refused for an old id outside 0-53.
class UiMenuStatePause : public UiMenuStateGeneric {
public:
    using UiMenuStateGeneric::UiMenuStateGeneric;
    bool OnLeave(int32_t oldId, int32_t newId) override;
};
class UiMenuStateInventory : public UiMenuStateGenericInGame {
public:
    using UiMenuStateGenericInGame::UiMenuStateGenericInGame;
    // Commits the progression results and saves both profiles first.
    bool OnLeave(int32_t oldId, int32_t newId) override;
};
class UiMenuStateCredits : public UiMenuStateGenericInGame {
public:
    using UiMenuStateGenericInGame::UiMenuStateGenericInGame;
    // The generic enter, then the partner is told (creditsEntered).
    bool OnEnter(int32_t oldId, int32_t newId) override;
};
class UiMenuStateDlcPackSelect : public UiMenuStateGeneric {
public:
    using UiMenuStateGeneric::UiMenuStateGeneric;
    bool OnEnter(int32_t oldId, int32_t newId) override;
    bool OnLeave(int32_t oldId, int32_t newId) override;
    uint8_t flag = 0;
};

// The online states (lobby, session, in-game online menus, the online pause
// and the leaderboards) are ui/flow/online_menu_states.h.

class UiMenuStatePressStart : public UiMenuStateGeneric {
public:
    using UiMenuStateGeneric::UiMenuStateGeneric;
    // Plays "intro", then raises the press-start event with 0.
    bool OnEnter(int32_t oldId, int32_t newId) override;
    bool OnLeave(int32_t oldId, int32_t newId) override;
    uint8_t flag = 0;   // the invite-handled byte
};

class UiMenuStateMainMenu : public UiMenuStateGeneric {
public:
    using UiMenuStateGeneric::UiMenuStateGeneric;
    bool OnEnter(int32_t oldId, int32_t newId) override;
    void Update() override;
    // The two-player entry (4) needs the second pad; the content packs (48)
    // a mounted pack (else the store page opens): both refuse otherwise.
    bool OnLeave(int32_t oldId, int32_t newId) override;
    uint8_t flag = 1;
};

class UiMenuStateProfileLogin : public UiMenuStateGeneric {
public:
    using UiMenuStateGeneric::UiMenuStateGeneric;
    bool OnEnter(int32_t oldId, int32_t newId) override;
    void Update() override;
    // bytes: the two cleared on enter, the session player count, the login
    // result (1 signed in, 2 done).
    uint8_t bytes[4] = {0, 0, 0, 0};
    uint8_t controller = 255;
    int32_t word = 0;   // the step
};

class UiMenuStateObjectiveDriver : public UiMenuStateGeneric {
public:
    using UiMenuStateGeneric::UiMenuStateGeneric;
    // Opens the target's screen (the default 29, 30 online, for -1 and for
    // an objective screen the current level does not call for) and requests
    // the target.
    bool OnEnter(int32_t oldId, int32_t newId) override;
    int16_t targetId = -1;
    uint8_t flag = 1;
};

class UiMenuStateMountDlcPacks : public UiMenuStateGeneric {
public:
    using UiMenuStateGeneric::UiMenuStateGeneric;
    // Entered from 48: the history goes and the main menu is requested.
    bool OnEnter(int32_t oldId, int32_t newId) override;
    bool OnLeave(int32_t oldId, int32_t newId) override;
    uint8_t flag = 1;
};

// The state of its class for a menu id, with the id table's bytes set; null
// for the ids without a class of their own (42, 43, 44) and outside 0-53.
std::unique_ptr<UiMenuStateBase> UiMenuState_Make(int32_t id);
