// The game's UI managers and screen singletons that game initialisation makes
// one after another once the players exist, each reachable through its
// accessor until the shutdown's UI release. The two managers are least forms
// (made, initialised, released); the four screens are the standard screens'
// holders. Main thread only.
#pragma once
#include <cstdint>

#include "ui/screens/std_screens.h"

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

// The per-frame menu stack and modal menu.
class DefaultMenuManager final : public UiManagerBase {
public:
    DefaultMenuManager() : UiManagerBase("DefaultMenuManager") {}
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
// for the second player, else 0). Least form until the HUD's script menu is
// built: the last of each is kept and counted.
struct HudCoopEvents {
    int32_t downed = 0, dead = 0, revive = 0, tutorial = 0;
    int32_t lastDowned = -1, lastDead = -1, lastRevive = -1, lastTutorial = -1;
    const char* lastNamedEvent = nullptr;
};
HudCoopEvents& HUD_CoopEvents();
void HUD_RaisePlayerDownedEvent(int32_t secondPlayer);
void HUD_RaisePlayerDeadEvent(int32_t secondPlayer);
void ScriptHUDMenu_NotifyRevive(int32_t secondPlayer);
// A named event of the HUD's script ("ShowReviveTutorial") with one integer.
void HUD_RaiseNamedEvent(const char* name, int32_t value);
