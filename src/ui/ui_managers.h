// The game's UI managers and screen singletons that game initialisation makes
// one after another once the players exist, each reachable through its
// accessor until the shutdown's UI release. Least forms: each keeps only what
// the shell needs of it (made, initialised, released); the menus fill them.
// Main thread only.
#pragma once
#include <cstdint>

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
// The in-game HUD.
class HudMenuScreen final : public UiManagerBase {
public:
    HudMenuScreen() : UiManagerBase("HudMenuScreen") {}
    // Asks the HUD to redraw what it shows of the players (a target lock
    // changed); counted until the HUD's drawing reads them.
    void RequestRefresh() { ++m_refreshRequests; }
    int32_t RefreshRequests() const { return m_refreshRequests; }
    // A level starts or play restarts: what the HUD showed of the last one
    // goes. Least form: counted until the HUD's script menu is built.
    void Reset() { ++m_resets; }
    int32_t Resets() const { return m_resets; }
    // A player's ammunition levels changed: the HUD's script event with 0
    // for player 0, else 1. Least form: counted (with the last argument)
    // until the HUD's script menu is built.
    void FireLevelsChanged(int32_t which) {
        ++m_levelEvents;
        m_lastLevelEvent = which;
    }
    int32_t LevelEvents() const { return m_levelEvents; }
    int32_t LastLevelEvent() const { return m_lastLevelEvent; }
    // The HUD's two pending-message words, its message-shown byte and the
    // HUD menu's pending byte; kept for the HUD's script menu.
    int32_t pendingMessages[2] = {0, 0};
    uint8_t messageShown = 0;
    uint8_t pending = 0;

private:
    int32_t m_refreshRequests = 0;
    int32_t m_resets = 0;
    int32_t m_levelEvents = 0;
    int32_t m_lastLevelEvent = -1;
};
// The pause screen.
class PauseScreen final : public UiManagerBase {
public:
    PauseScreen() : UiManagerBase("PauseScreen") {}
    // The close event (leaving play to a loaded save). Least form: the
    // screen's script object is not built, so the close is only counted.
    void Close() { ++m_closes; }
    int32_t Closes() const { return m_closes; }

private:
    int32_t m_closes = 0;
};
// The loading screen.
class LoadScreen final : public UiManagerBase {
public:
    LoadScreen() : UiManagerBase("LoadScreen") {}
    // The load screen's fixed script function (the level is in) and its
    // per-frame screen event while a co-op wait keeps it up. Least form: the
    // screen's script object is not built, so both are only counted.
    void Notify() { ++m_notifications; }
    void RaiseScreenEvent() { ++m_screenEvents; }
    int32_t Notifications() const { return m_notifications; }
    int32_t ScreenEvents() const { return m_screenEvents; }
    // The screen is closed (a pause screen replaces it); counted.
    void Close() { ++m_closes; }
    int32_t Closes() const { return m_closes; }

private:
    int32_t m_notifications = 0;
    int32_t m_screenEvents = 0;
    int32_t m_closes = 0;
};
// The script-driven information screen.
class ScriptInfoScreen final : public UiManagerBase {
public:
    ScriptInfoScreen() : UiManagerBase("ScriptInfoScreen") {}
    // Least form until the screen's script object is built: open and shown
    // content refreshed are recorded.
    void Open() { m_open = true; }
    void Close() { m_open = false; }
    void Refresh() { ++m_refreshes; }
    bool IsOpen() const { return m_open; }
    int32_t Refreshes() const { return m_refreshes; }

private:
    bool m_open = false;
    int32_t m_refreshes = 0;
};

// The six accessors: the stored singleton, null before InitUiManagers and
// after ReleaseUiManagerSingletons. None creates anything.
DefaultMenuManager* GetDefaultMenuManager();
PopupQueueManager* GetPopupQueueManager();
HudMenuScreen* GetHudMenuScreen();
PauseScreen* GetPauseScreen();
LoadScreen* GetLoadScreen();
ScriptInfoScreen* GetScriptInfoScreen();

// Makes and initialises the six in that order, each reported on the "UILOG"
// channel ("<name> initialised" or "<name> failed to initialise"). One that
// exists already is kept and not initialised again. Returns how many are
// ready.
int32_t InitUiManagers();
// Deletes the six, last made first, and clears their accessors; a second call
// does nothing.
void ReleaseUiManagerSingletons();

// The shutdown's early HUD release (before the levels are dumped).
void ReleaseHudMenuScreen();
// The HUD menu screen, made (and initialised) when missing.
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
