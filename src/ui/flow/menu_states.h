// The menu states: one object per menu id (0 to 53), each derived from
// UiMenuStateBase, which the menu-state manager switches between. A state
// carries three bytes the manager and the pause check read (no history, pause
// lock, all players) and a parameter word the UI natives use. The classes
// below keep the base behaviour; their own rules (what each menu opens,
// refuses and reloads) belong to the menu states themselves. Main thread
// only.
#pragma once
#include <cstdint>
#include <memory>

#include "core/tracker/game_flow_state.h"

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
    explicit UiMenuStateBase(int32_t menuId) : menuId(static_cast<int16_t>(menuId)) {}
    // Asked when the manager enters the state (the result is not used) and
    // when it would leave it: false keeps the state current.
    virtual bool OnEnter(int32_t /*oldId*/, int32_t /*newId*/) { return true; }
    virtual bool OnLeave(int32_t /*oldId*/, int32_t /*newId*/) { return true; }
    virtual void Reload() {}

    int16_t menuId;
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

class UiMenuStateGeneric : public UiMenuStateBase {
public:
    using UiMenuStateBase::UiMenuStateBase;
};
class UiMenuStateCharacterSelect1P : public UiMenuStateBase {
public:
    using UiMenuStateBase::UiMenuStateBase;
};
class UiMenuStateLevelSelect : public UiMenuStateBase {
public:
    using UiMenuStateBase::UiMenuStateBase;
};
class UiMenuStateGenericInGame : public UiMenuStateBase {
public:
    using UiMenuStateBase::UiMenuStateBase;
};
class UiMenuStateLeaderboards : public UiMenuStateBase {
public:
    using UiMenuStateBase::UiMenuStateBase;
};
class UiMenuStateMultiplayerMenu : public UiMenuStateBase {
public:
    using UiMenuStateBase::UiMenuStateBase;
};
class UiMenuStatePause : public UiMenuStateBase {
public:
    using UiMenuStateBase::UiMenuStateBase;
};
class UiMenuStateOnlinePause : public UiMenuStateBase {
public:
    using UiMenuStateBase::UiMenuStateBase;
};
class UiMenuStateInventory : public UiMenuStateBase {
public:
    using UiMenuStateBase::UiMenuStateBase;
};
class UiMenuStateCredits : public UiMenuStateBase {
public:
    using UiMenuStateBase::UiMenuStateBase;
};
class UiMenuStateDlcPackSelect : public UiMenuStateBase {
public:
    using UiMenuStateBase::UiMenuStateBase;
};
class UiMenuStateSyncOnline : public UiMenuStateBase {
public:
    using UiMenuStateBase::UiMenuStateBase;
};

// The online menu states drive the online screen's script events 0-11; the
// script side installs how an event reaches the screen object (the menus sit
// below the script screens).
using OnlineScreenEventHook = void (*)(void* screen, int32_t event, int32_t argc, const uint32_t* args);
void UI_SetOnlineScreenEventHook(OnlineScreenEventHook hook);

class UiMenuStateOnline : public UiMenuStateBase {
public:
    using UiMenuStateBase::UiMenuStateBase;
    // Events outside 0-11 and a state without a screen or hook raise nothing;
    // `word` goes with events 0 and 8 only.
    void RaiseScreenEvent(int32_t event, uint32_t word = 0) const;
    // The screen object the state drives (null: none).
    void* screen = nullptr;
};

class UiMenuStateOnlineInGame : public UiMenuStateBase {
public:
    using UiMenuStateBase::UiMenuStateBase;
    // Event 8 with its word.
    void RaiseScreenEvent8(uint32_t word) const;
    void* screen = nullptr;
};

class UiMenuStatePressStart : public UiMenuStateBase {
public:
    using UiMenuStateBase::UiMenuStateBase;
    uint8_t flag = 0;
};

class UiMenuStateMainMenu : public UiMenuStateBase {
public:
    using UiMenuStateBase::UiMenuStateBase;
    uint8_t flag = 1;
};

class UiMenuStateProfileLogin : public UiMenuStateBase {
public:
    using UiMenuStateBase::UiMenuStateBase;
    uint8_t bytes[4] = {0, 0, 0, 0};
    uint8_t controller = 255;
    int32_t word = 0;
};

class UiMenuStateObjectiveDriver : public UiMenuStateBase {
public:
    using UiMenuStateBase::UiMenuStateBase;
    int16_t targetId = -1;
    uint8_t flag = 1;
};

class UiMenuStateMountDlcPacks : public UiMenuStateBase {
public:
    using UiMenuStateBase::UiMenuStateBase;
    uint8_t flag = 1;
};

// The state of its class for a menu id, with the id table's bytes set; null
// for the ids without a class of their own (42, 43, 44) and outside 0-53.
std::unique_ptr<UiMenuStateBase> UiMenuState_Make(int32_t id);
