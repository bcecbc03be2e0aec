// Standard screens: holders that create a screen's script object from a
// script type id, keep it alive with a collector root, raise its open and
// close events and destroy it again. The menu screens bound to menu ids by
// the "menulistbank" data and the special screens (pause, options, load,
// end of level, information, objectives, HUD menu) are standard screens; the
// menu screen table maps menu ids to them. Main thread only.
#pragma once
#include <cstdint>

#include "script/gc_handle.h"
#include "ui/screens/script_screen.h"

namespace qel {

class ScriptType;

class ScriptStdScreen {
public:
    explicit ScriptStdScreen(int32_t scriptTypeId = -1) : m_typeId(scriptTypeId) {}
    ScriptStdScreen(const ScriptStdScreen&) = delete;
    ScriptStdScreen& operator=(const ScriptStdScreen&) = delete;
    // Drops any remaining root (without stopping the object).
    virtual ~ScriptStdScreen() { m_object.Release(); }

    // The type of the id; none for -1 and for an id that names no loaded type.
    virtual ScriptType* GetScriptType() const;
    // Drops the root of the screen object without stopping it and forgets it.
    virtual void ReleaseObject();
    // Makes, roots and starts a screen object of the type; false when no type
    // has the id (nothing held then).
    virtual bool Create();
    // Stops the object, drops its root and asks for a full collection.
    virtual void Destroy();
    // The open (16) and close (17) events.
    virtual void Open();
    virtual void Close();
    virtual void Hide();
    virtual void Show();
    // Screen function 64.
    virtual void Notify();

    // Each operation but Create does nothing without a screen object.
    virtual ScriptObject* Object() const { return m_object.Get<ScriptObject>(); }
    NsUIScreen* Screen() const { return dynamic_cast<NsUIScreen*>(Object()); }
    ScriptUIScreen* Root() const {
        NsUIScreen* screen = Screen();
        return screen != nullptr ? screen->Root() : nullptr;
    }
    int32_t ScriptTypeId() const { return m_typeId; }
    void SetScriptTypeId(int32_t id) { m_typeId = id; }
    // The object exists and its root is on the focus stack.
    bool IsShown() const { return Root() != nullptr && UI_IsOnFocusStack(Root()); }

protected:
    // A special screen whose Open sets its root's modal byte first.
    void OpenModal();
    void Hold(ScriptObject* object) { m_object.Assign(object); }

private:
    GCRoot m_object;
    int32_t m_typeId;
};

// The special screens: their type id comes from the general bank's field
// (read when the holder is made) and some open modal.
class ScriptPauseScreen final : public ScriptStdScreen {
public:
    ScriptPauseScreen();
    void Open() override { OpenModal(); }
};
class ScriptOptionsScreen final : public ScriptStdScreen {
public:
    ScriptOptionsScreen();
};
// Its Notify is the "the level is in" call of the level load.
class ScriptLoadScreen final : public ScriptStdScreen {
public:
    ScriptLoadScreen();
};
class ScriptEndLevelScreen final : public ScriptStdScreen {
public:
    ScriptEndLevelScreen();
    void Open() override { OpenModal(); }
};
class ScriptInfoScreen final : public ScriptStdScreen {
public:
    ScriptInfoScreen();
    void Open() override { OpenModal(); }
};
class ScriptObjectiveScreen final : public ScriptStdScreen {
public:
    ScriptObjectiveScreen();
    void Open() override { OpenModal(); }
};
// The HUD menu: its screen object is the script manager's HUD screen object,
// which the level and objective code raise their HUD events on.
class ScriptHUDMenu final : public ScriptStdScreen {
public:
    ScriptHUDMenu();
    ScriptObject* Object() const override;
    bool Create() override;
    void ReleaseObject() override;
    void Destroy() override;

    // What the game tells the HUD's script, each raised as a screen function
    // of the HUD class on its screen object (nothing without one):
    // the players' shown state changed (a target lock, a meter): the HUD's
    // refresh (function 138, as the level natives' RefreshHUD raises it).
    void RequestRefresh();
    // A level starts or play restarts: the HUD's reset (function 123), after
    // which the script drops what it showed of the last one.
    void Reset();
    // A player's ammunition levels changed (function 122 with 0 for player 0,
    // else 1).
    void FireLevelsChanged(int32_t which);
    // The HUD's two pending-message words, its message-shown byte and the
    // menu's pending byte, which the game flow clears when play starts or
    // ends.
    int32_t pendingMessages[2] = {0, 0};
    uint8_t messageShown = 0;
    uint8_t pending = 0;
};
// The HUD class's screen functions the game raises on the HUD menu.
inline constexpr uint32_t kHudEventLevelsChanged = 122;
inline constexpr uint32_t kHudEventReset = 123;
inline constexpr uint32_t kHudEventRefresh = 138;

// The special screens' globals (null until made; a failed allocation leaves
// one null, and every caller checks).
ScriptPauseScreen* GetScriptPauseScreen();
ScriptOptionsScreen* GetScriptOptionsScreen();
ScriptLoadScreen* GetScriptLoadScreen();
ScriptEndLevelScreen* GetScriptEndLevelScreen();
ScriptInfoScreen* GetScriptInfoScreen();
ScriptObjectiveScreen* GetScriptObjectiveScreen();
ScriptHUDMenu* GetScriptHUDMenu();
// The HUD menu's holder, made when missing.
ScriptHUDMenu* CreateScriptHUDMenu();
// The load, pause, information, objective, end-of-level and options holders,
// each made when missing (their type ids read from the general bank then).
void CreateSpecialScreens();
// Each: Destroy, then the holder is freed and its global cleared.
void DestroyHudMenuScreen();
void DestroyPauseScreen();
void DestroyOptionsScreen();
void DestroyLoadScreen();
void DestroyEndLevelScreen();
void DestroyInfoScreen();
void DestroyObjectiveScreen();

}  // namespace qel

// The menu screens by menu id (0 to 53), built once from the "menulistbank"
// data.
namespace MenuScreenTable {
// The table's holders (null before Build and for ids without one).
qel::ScriptStdScreen** Get();
// Once: the load, pause, information, objective, end-of-level and options
// screens, then a holder for each list entry whose menu id has none yet (the
// first entry of an id wins; an id outside 0-53 is skipped and reported).
void Build();
bool IsBuilt();
// Destroys and frees the special screens above and every holder.
void Destroy();
// Close on the load, pause, information, end-of-level and options screens,
// then on every holder.
void CloseAll();
// Destroy on the load screen (the device's loading byte and the pause block
// cleared), then on the other special screens and every holder; the holders
// stay.
void DestroyAllScreens();

// The per-id operations of the menu states; each does nothing for an id
// outside 0-53 or without a holder.
qel::ScriptStdScreen* Holder(int32_t id);
bool IsShown(int32_t id);
// Creates the screen object when missing; false when there is none after.
bool CreateWhenMissing(int32_t id);
void Open(int32_t id);
void Close(int32_t id);
void DestroyScreen(int32_t id);
qel::ScriptObject* GetScreenObject(int32_t id);
// -1 for an id without a holder.
int32_t GetScriptTypeId(int32_t id);
// Whether a menu screen of an id in [first, last] is shown.
bool IsAnyMenuScreenShown(int32_t first, int32_t last);
}  // namespace MenuScreenTable
