// The game's UI managers and screen singletons that game initialisation makes
// one after another once the players exist, each reachable through its
// accessor until the shutdown's UI release: the default menu manager, the
// popup queue (made, initialised and released only: the popups themselves are
// the named-object list of ui/named_object_list.h) and the four screens, the
// standard screens' holders. Main thread only.
#pragma once
#include <cstdint>

#include "ui/screens/std_screens.h"

struct InputActionRecord;

// One manager or screen singleton: `Init` reports whether it is ready. A
// failure is only reported; the game goes on without it.
class UiManagerBase {
public:
    explicit UiManagerBase(const char* name) : m_name(name) {}
    virtual ~UiManagerBase() = default;
    UiManagerBase(const UiManagerBase&) = delete;
    UiManagerBase& operator=(const UiManagerBase&) = delete;
    virtual bool Init() {
        m_ready = true;
        return true;
    }
    bool IsReady() const { return m_ready; }
    const char* Name() const { return m_name; }

private:
    const char* m_name;
    bool m_ready = false;
};

namespace zn {
// A native (non-script) menu the menu manager stacks, in its operations'
// slot order.
class IMenu {
public:
    virtual ~IMenu() = default;
    virtual bool Query() { return false; }        // asked each frame (step 4 of Update)
    virtual bool IsFinished() { return false; }   // a finished modal menu is removed
    virtual bool AcceptsInput() { return true; }
    virtual bool TakeEvent(int32_t /*value*/) { return false; }
    virtual void OnEntered() {}                   // pushed
    virtual void OnReactivated() {}
    virtual bool HandleInput(int32_t /*code*/) { return false; }   // true: consumed
    virtual void Update() {}
    virtual void Render() {}
};

class IMenuManager {
public:
    virtual ~IMenuManager() = default;
    virtual bool Valid() const { return true; }
    virtual bool IsActive() const = 0;
    virtual bool SendEvent(int32_t value) = 0;
    virtual void CloseAll() = 0;
    virtual void Push(IMenu* menu) = 0;
    virtual void Pop() = 0;
    virtual void SetModal(IMenu* menu) = 0;
    virtual void RequestRefresh() = 0;
    virtual void Update() = 0;
    virtual void Render() = 0;
};
}  // namespace zn

// The frame's menu input events: small codes (at most 4 a frame) built from
// the first player's controls before the menu manager's update.
struct MenuInputQueue {
    static constexpr int32_t kCapacity = 4;
    int32_t codes[kCapacity] = {};
    int32_t count = 0;
    int32_t readPosition = 0;
    void Reset() { count = readPosition = 0; }
    // A fifth code in a frame is dropped.
    void Push(int32_t code) {
        if (count < kCapacity) codes[count++] = code;
    }
    // False when every code was taken.
    bool Next(int32_t* code) {
        if (readPosition >= count) return false;
        *code = codes[readPosition++];
        return true;
    }
};
MenuInputQueue& GetMenuInputQueue();
// The menu input event codes: the first player's menu actions (the action
// numbers of the binding table), each queued in the frame it went down, in
// this order: accept, back, then the left stick's right, left, forward and
// back. With more than 4 in a frame the stick's last directions are dropped.
constexpr int32_t kMenuInputAccept = 105;
constexpr int32_t kMenuInputBack = 109;
constexpr int32_t kMenuInputStickRight = 20;
constexpr int32_t kMenuInputStickLeft = 21;
constexpr int32_t kMenuInputStickForward = 22;
constexpr int32_t kMenuInputStickBack = 23;
// Empties the queue and fills it from a player's action records (256, as an
// action map keeps them); an empty queue without records.
void MenuInput_QueueFromActions(const InputActionRecord* actions, MenuInputQueue& queue);

// What the menu manager asks of the gameplay frame, installed by it: whether
// an object that pauses play is present (its PauseTest), and the game flow's
// pause. Without a pause test the manager leaves the pause alone.
struct MenuManagerPauseHooks {
    bool (*pauseTest)() = nullptr;
    void (*pauseGame)(bool noMenu) = nullptr;
};
void SetMenuManagerPauseHooks(const MenuManagerPauseHooks& hooks);

// The one menu manager: a stack of up to 4 native menus with at most one modal
// menu above them, which it owns. Made with the UI managers; while it exists
// the modal dialog's requests are shown by the dialogs.
class DefaultMenuManager final : public UiManagerBase, public zn::IMenuManager {
public:
    static constexpr int32_t kStackCapacity = 4;
    DefaultMenuManager();
    ~DefaultMenuManager() override;

    bool IsActive() const override { return m_count > 0 || m_modal != nullptr; }
    // Offered bottom up, then to the modal menu; true when one handled it.
    bool SendEvent(int32_t value) override;
    // The modal menu, then the stack from the top down.
    void CloseAll() override;
    // A push past the capacity deletes the menu.
    void Push(zn::IMenu* menu) override;
    void Pop() override;
    // The top menu leaves the stack (not deleted: it is the caller's again).
    void SetModal(zn::IMenu* menu) override;
    void RequestRefresh() override { m_refresh = 1; }
    // The stacked menus' and the modal menu's updates, the frame's menu input
    // (dropped while a modal menu exists), the queries, the pause and the
    // refresh.
    void Update() override;
    void Render() override;

    int32_t Count() const { return m_count; }
    zn::IMenu* Modal() const { return m_modal; }
    zn::IMenu* At(int32_t i) const { return i >= 0 && i < m_count ? m_stack[i] : nullptr; }
    uint8_t RefreshByte() const { return m_refresh; }

private:
    zn::IMenu* m_stack[kStackCapacity] = {};
    int32_t m_count = 0;
    zn::IMenu* m_modal = nullptr;
    uint8_t m_refresh = 0;
};
// Timed pop-up messages.
class PopupQueueManager final : public UiManagerBase {
public:
    PopupQueueManager() : UiManagerBase("PopupQueue") {}
};
// The screen singletons are the standard screens' holders
// (ui/screens/std_screens.h).
using HudMenuScreen = qel::ScriptHUDMenu;
using PauseScreen = qel::ScriptPauseScreen;
using LoadScreen = qel::ScriptLoadScreen;
using qel::ScriptInfoScreen;

// The six accessors: the stored singleton, null before InitUiManagers and
// after ReleaseUiManagerSingletons. None creates anything.
DefaultMenuManager* GetDefaultMenuManager();
PopupQueueManager* GetPopupQueueManager();
HudMenuScreen* GetHudMenuScreen();
PauseScreen* GetPauseScreen();
LoadScreen* GetLoadScreen();
ScriptInfoScreen* GetScriptInfoScreen();

// Makes and initialises the six in that order (DefaultMenuManager,
// PopupQueue, HudMenuScreen, PauseScreen, LoadScreen, ScriptInfoScreen),
// each reported on the "UILOG" channel ("<name> initialised" or "<name>
// failed to initialise"); a screen is ready once its holder exists (its
// script object comes when the screen is first needed). One that exists
// already is kept and not initialised again. Returns how many are ready.
int32_t InitUiManagers();
// Deletes the six, last made first, and clears their accessors; a second call
// does nothing.
void ReleaseUiManagerSingletons();

// The shutdown's early HUD release (before the levels are dumped).
void ReleaseHudMenuScreen();
// The HUD menu screen and its script object, each made when missing.
HudMenuScreen* EnsureHudMenuScreen();

// Test hook: the next InitUiManagers makes the singleton of this name refuse
// its initialisation (null: none).
void SetUiManagerInitFailureForTest(const char* name);

// The pause menu's variant flag byte (which of its two layouts it shows).
uint8_t GetPauseMenuVariantFlag();
void SetPauseMenuVariantFlag(uint8_t value);

// What the HUD's script menu hears of the co-op players (each argument: 1
// for the second player, else 0) and of the prompt shown while the camera
// cannot see a player (the player's index). Each is raised on the HUD menu's
// script object when it has one, and kept (counted, with its last argument)
// for the HUD natives and the game's own checks either way.
//
// Downed and dead are screen functions of the HUD class, raised by number;
// the revive and the prompt's show and hide are the third, fourth and fifth
// of the five events the HUD's base type caches (the first two are the
// hidden-player marker's, player_blocked_view). Named events are screen
// functions too, by the table below.
constexpr uint32_t kHudEventPlayerDowned = 71;
constexpr uint32_t kHudEventPlayerDead = 134;
constexpr uint32_t kHudEventShowReviveTutorial = 136;
constexpr uint32_t kHudBaseEventRevive = 2;
constexpr uint32_t kHudBaseEventShowPrompt = 3;
constexpr uint32_t kHudBaseEventHidePrompt = 4;
struct HudCoopEvents {
    int32_t downed = 0, dead = 0, revive = 0, tutorial = 0;
    int32_t lastDowned = -1, lastDead = -1, lastRevive = -1, lastTutorial = -1;
    const char* lastNamedEvent = nullptr;
};
HudCoopEvents& HUD_CoopEvents();
void HUD_RaisePlayerDownedEvent(int32_t secondPlayer);
void HUD_RaisePlayerDeadEvent(int32_t secondPlayer);
void ScriptHUDMenu_NotifyRevive(int32_t secondPlayer);
// A named event of the HUD's script with one integer. The names the game
// raises: "ShowReviveTutorial". Another name raises nothing and is not kept;
// false then.
bool HUD_RaiseNamedEvent(const char* name, int32_t value);
struct HudPlayerPrompts {
    int32_t shown = 0, hidden = 0;
    int32_t lastShown = -1, lastHidden = -1;
};
HudPlayerPrompts& HUD_PlayerPrompts();
void HUD_ShowPlayerPrompt(int32_t player);
void HUD_HidePlayerPrompt(int32_t player);
