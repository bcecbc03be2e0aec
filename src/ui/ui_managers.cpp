/*
 * Builds the UI singletons in a fixed order, runs the native menu stack and passes co-op and
 * prompt events to the HUD's script object. The two managers are owned here by unique pointers,
 * while the four screens live behind qel getters and makers. MenuInput_QueueFromActions fills the
 * shared input queue, DefaultMenuManager::Update then drains it through the stack, and Render
 * draws the menus. HUD events are recorded in shared counters before they are raised, so the
 * counters move even without a script object.
 */
#include "ui/ui_managers.h"

#include <cstring>
#include <memory>

#include "core/debug/debug_channels.h"
#include "core/tracker/game_flow_state.h"
#include "input/input_action_map.h"
#include "script/script_manager.h"
#include "script/ui_screen.h"
#include "ui/dialogs.h"
#include "ui/modal_state.h"
#include "ui/ui_screens.h"

namespace {

std::unique_ptr<DefaultMenuManager> g_menuManager;
std::unique_ptr<PopupQueueManager> g_popupQueue;
const char* g_failName = nullptr;
uint8_t g_pauseMenuVariant = 0;

template <class T>
bool MakeAndInit(std::unique_ptr<T>& slot) {
    // A manager that failed stays in its slot, so a later call answers false from IsReady without
    // trying Init again, and its accessor still returns it.
    if (slot) return slot->IsReady();
    slot = std::make_unique<T>();
    const bool refused = g_failName != nullptr && std::strcmp(g_failName, slot->Name()) == 0;
    const bool ok = !refused && slot->Init();
    if (ok)
        QEL_DPRINTF(g_dcUILog, "%s initialised\n", slot->Name());
    else
        QEL_DPRINTF(g_dcUILog, "%s failed to initialise\n", slot->Name());
    return ok;
}

bool Refused(const char* name) { return g_failName != nullptr && std::strcmp(g_failName, name) == 0; }

// A screen singleton is ready once its holder exists; a refused one is not
// made.
template <class T>
bool InitScreen(const char* name, T* (*get)(), void (*make)()) {
    // A refusal blocks the making only: a screen that already exists is still reported as ready.
    // Three screens pass the same maker, and it runs again for any of them whose getter still
    // answers null.
    if (get() == nullptr && !Refused(name)) make();
    const bool ok = get() != nullptr;
    if (ok)
        QEL_DPRINTF(g_dcUILog, "%s initialised\n", name);
    else
        QEL_DPRINTF(g_dcUILog, "%s failed to initialise\n", name);
    return ok;
}

// Drops the pointer CreateScriptHUDMenu returns, so that it fits InitScreen's maker type.
void MakeHud() { qel::CreateScriptHUDMenu(); }

}  // namespace

namespace {
MenuInputQueue s_menuInput;
MenuManagerPauseHooks s_pauseHooks;
}  // namespace

MenuInputQueue& GetMenuInputQueue() { return s_menuInput; }

void MenuInput_QueueFromActions(const InputActionRecord* actions, MenuInputQueue& queue) {
    // The reset comes before the null test, so codes left from the last fill cannot be taken
    // twice. The codes index the records directly, up to 109.
    queue.Reset();
    if (actions == nullptr) return;
    for (const int32_t code : {kMenuInputAccept, kMenuInputBack, kMenuInputStickRight, kMenuInputStickLeft,
                               kMenuInputStickForward, kMenuInputStickBack})
        if ((actions[code].state & kActionPressed) != 0) queue.Push(code);
}
void SetMenuManagerPauseHooks(const MenuManagerPauseHooks& hooks) { s_pauseHooks = hooks; }

DefaultMenuManager::DefaultMenuManager() : UiManagerBase("DefaultMenuManager") {
    ModalDialog_SetShowHandler(&ModalDialog_Show);
}

DefaultMenuManager::~DefaultMenuManager() {
    // The handler goes before the menus do, so a dialog request raised while they are being
    // deleted does not reach ModalDialog_Show.
    ModalDialog_SetShowHandler(nullptr);
    CloseAll();
}

bool DefaultMenuManager::SendEvent(int32_t value) {
    for (int32_t i = 0; i < m_count; ++i)
        if (m_stack[i]->TakeEvent(value)) return true;
    return m_modal != nullptr && m_modal->TakeEvent(value);
}

void DefaultMenuManager::CloseAll() {
    delete m_modal;
    m_modal = nullptr;
    while (m_count > 0) {
        // The count drops before the delete, so Count and At no longer report a menu while its
        // destructor runs.
        --m_count;
        delete m_stack[m_count];
        m_stack[m_count] = nullptr;
    }
}

void DefaultMenuManager::Push(zn::IMenu* menu) {
    if (menu == nullptr) return;
    if (m_count >= kStackCapacity) {
        delete menu;
        return;
    }
    m_stack[m_count++] = menu;
    menu->OnEntered();
}

void DefaultMenuManager::Pop() {
    if (m_count < 1) return;
    --m_count;
    delete m_stack[m_count];
    m_stack[m_count] = nullptr;
}

void DefaultMenuManager::SetModal(zn::IMenu* menu) {
    // The slot is cleared without a delete, so a caller can pass the top menu itself and it moves
    // to the modal slot with one owner. A null menu removes the modal one and still takes the top
    // off the stack.
    if (m_count > 0) m_stack[--m_count] = nullptr;
    delete m_modal;
    m_modal = menu;
}

void DefaultMenuManager::Update() {
    for (int32_t i = 0; i < m_count; ++i) m_stack[i]->Update();
    if (m_modal != nullptr) {
        m_modal->Update();
        // A finished modal menu goes before the input loop, so this frame's codes already reach
        // the stack below it.
        if (m_modal->IsFinished()) {
            delete m_modal;
            m_modal = nullptr;
        }
    }
    int32_t code = 0;
    // The modal test is repeated for each code: a menu that opens a modal menu while handling one
    // code keeps the rest from the stack. Codes go top down, unlike the events of SendEvent, and
    // stop at the first menu that consumes them.
    while (m_modal == nullptr && s_menuInput.Next(&code)) {
        for (int32_t i = m_count - 1; i >= 0; --i)
            if (m_stack[i]->AcceptsInput() && m_stack[i]->HandleInput(code)) break;
    }
    // A true answer from the modal menu skips the stack; otherwise the stack is asked bottom up
    // until one menu answers true.
    if (m_modal == nullptr || !m_modal->Query())
        for (int32_t i = 0; i < m_count; ++i)
            if (m_stack[i]->Query()) break;
    if (s_pauseHooks.pauseTest != nullptr) {
        const bool paused = GameFlow::Mode() == GameFlow::kModePaused;
        // A pausing object starts the pause once, as the mode test stops a repeat while paused.
        // When it is gone and the game is still paused, the leave flag is raised instead.
        if (s_pauseHooks.pauseTest()) {
            if (!paused && s_pauseHooks.pauseGame != nullptr) s_pauseHooks.pauseGame(true);
        } else if (paused) {
            gGT.stateFlags |= kStateFlagLeaveGameplay;
        }
    }
    if (m_refresh != 0) {
        if (m_count > 0 && m_modal == nullptr) m_stack[m_count - 1]->OnReactivated();
        // The byte stays 1 while menus are stacked and falls to 0 at the first update with an
        // empty stack.
        m_refresh = m_count > 0 ? 1 : 0;
    }
}

void DefaultMenuManager::Render() {
    // Bottom up with the modal menu last, so later menus draw over earlier ones.
    for (int32_t i = 0; i < m_count; ++i) m_stack[i]->Render();
    if (m_modal != nullptr) m_modal->Render();
}

DefaultMenuManager* GetDefaultMenuManager() { return g_menuManager.get(); }
PopupQueueManager* GetPopupQueueManager() { return g_popupQueue.get(); }
HudMenuScreen* GetHudMenuScreen() { return qel::GetScriptHUDMenu(); }
PauseScreen* GetPauseScreen() { return qel::GetScriptPauseScreen(); }
LoadScreen* GetLoadScreen() { return qel::GetScriptLoadScreen(); }
ScriptInfoScreen* GetScriptInfoScreen() { return qel::GetScriptInfoScreen(); }

int32_t InitUiManagers() {
    int32_t ready = 0;
    ready += MakeAndInit(g_menuManager) ? 1 : 0;
    ready += MakeAndInit(g_popupQueue) ? 1 : 0;
    ready += InitScreen("HudMenuScreen", &qel::GetScriptHUDMenu, &MakeHud) ? 1 : 0;
    ready += InitScreen("PauseScreen", &qel::GetScriptPauseScreen, &qel::CreateSpecialScreens) ? 1 : 0;
    ready += InitScreen("LoadScreen", &qel::GetScriptLoadScreen, &qel::CreateSpecialScreens) ? 1 : 0;
    ready += InitScreen("ScriptInfoScreen", &qel::GetScriptInfoScreen, &qel::CreateSpecialScreens) ? 1 : 0;
    // Cleared after all six were tried, so the forced failure lasts for one call. With
    // "PopupQueue" refused and the rest ready, the result is 5.
    g_failName = nullptr;
    return ready;
}

void ReleaseUiManagerSingletons() {
    qel::DestroyInfoScreen();
    qel::DestroyLoadScreen();
    qel::DestroyPauseScreen();
    qel::DestroyHudMenuScreen();
    g_popupQueue.reset();
    g_menuManager.reset();
}

void ReleaseHudMenuScreen() { qel::DestroyHudMenuScreen(); }
HudMenuScreen* EnsureHudMenuScreen() {
    HudMenuScreen* hud = qel::CreateScriptHUDMenu();
    // An existing holder can still lack its script object, so the two are checked separately.
    if (hud != nullptr && hud->Object() == nullptr) hud->Create();
    return hud;
}

void SetUiManagerInitFailureForTest(const char* name) { g_failName = name; }

uint8_t GetPauseMenuVariantFlag() { return g_pauseMenuVariant; }
void SetPauseMenuVariantFlag(uint8_t value) { g_pauseMenuVariant = value; }

namespace {
HudCoopEvents s_hudCoopEvents;
HudPlayerPrompts s_hudPlayerPrompts;

// The HUD menu's script object (the script manager's HUD screen object).
qel::ScriptObject* HudObject() {
    const qel::ScriptManager* scripts = GetScriptManager();
    return scripts != nullptr ? scripts->GetHudScreenObject() : nullptr;
}
// A screen function of the HUD class by number.
void RaiseHudFunction(uint32_t function, int32_t value) {
    const uint32_t word = static_cast<uint32_t>(value);
    qel::UISCREEN_RaiseHudEvent(function, 1, &word);
}
// One of the events the HUD's base type caches.
void RaiseHudBaseEvent(uint32_t event, int32_t value) {
    // Without a HUD object the event is dropped; the callers have already recorded it.
    if (qel::ScriptObject* object = HudObject()) {
        const uint32_t word = static_cast<uint32_t>(value);
        qel::RaiseScriptEvent(object, qel::NsHUDBaseType::Events(), event, 1, &word);
    }
}

struct NamedHudEvent {
    const char* name;
    uint32_t function;
};
constexpr NamedHudEvent kNamedHudEvents[] = {{"ShowReviveTutorial", kHudEventShowReviveTutorial}};
}  // namespace

HudCoopEvents& HUD_CoopEvents() { return s_hudCoopEvents; }
void HUD_RaisePlayerDownedEvent(int32_t secondPlayer) {
    ++s_hudCoopEvents.downed;
    s_hudCoopEvents.lastDowned = secondPlayer;
    RaiseHudFunction(kHudEventPlayerDowned, secondPlayer);
}
void HUD_RaisePlayerDeadEvent(int32_t secondPlayer) {
    ++s_hudCoopEvents.dead;
    s_hudCoopEvents.lastDead = secondPlayer;
    RaiseHudFunction(kHudEventPlayerDead, secondPlayer);
}
void ScriptHUDMenu_NotifyRevive(int32_t secondPlayer) {
    ++s_hudCoopEvents.revive;
    s_hudCoopEvents.lastRevive = secondPlayer;
    RaiseHudBaseEvent(kHudBaseEventRevive, secondPlayer);
}
bool HUD_RaiseNamedEvent(const char* name, int32_t value) {
    if (name == nullptr) return false;
    for (const NamedHudEvent& e : kNamedHudEvents) {
        if (std::strcmp(e.name, name) != 0) continue;
        ++s_hudCoopEvents.tutorial;
        s_hudCoopEvents.lastTutorial = value;
        // Keeps the table's own string rather than the caller's, so the pointer stays valid after
        // the caller's buffer is gone.
        s_hudCoopEvents.lastNamedEvent = e.name;
        RaiseHudFunction(e.function, value);
        return true;
    }
    return false;
}

HudPlayerPrompts& HUD_PlayerPrompts() { return s_hudPlayerPrompts; }
void HUD_ShowPlayerPrompt(int32_t player) {
    ++s_hudPlayerPrompts.shown;
    s_hudPlayerPrompts.lastShown = player;
    RaiseHudBaseEvent(kHudBaseEventShowPrompt, player);
}
void HUD_HidePlayerPrompt(int32_t player) {
    ++s_hudPlayerPrompts.hidden;
    s_hudPlayerPrompts.lastHidden = player;
    RaiseHudBaseEvent(kHudBaseEventHidePrompt, player);
}
