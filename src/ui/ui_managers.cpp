#include "ui/ui_managers.h"

#include <cstring>
#include <memory>

#include "core/debug/debug_channels.h"
#include "core/tracker/game_flow_state.h"
#include "ui/dialogs.h"
#include "ui/modal_state.h"

namespace {

std::unique_ptr<DefaultMenuManager> g_menuManager;
std::unique_ptr<PopupQueueManager> g_popupQueue;
const char* g_failName = nullptr;
uint8_t g_pauseMenuVariant = 0;

template <class T>
bool MakeAndInit(std::unique_ptr<T>& slot) {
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
    if (get() == nullptr && !Refused(name)) make();
    const bool ok = get() != nullptr;
    if (ok)
        QEL_DPRINTF(g_dcUILog, "%s initialised\n", name);
    else
        QEL_DPRINTF(g_dcUILog, "%s failed to initialise\n", name);
    return ok;
}

void MakeHud() { qel::CreateScriptHUDMenu(); }

}  // namespace

namespace {
MenuInputQueue s_menuInput;
MenuManagerPauseHooks s_pauseHooks;
}  // namespace

MenuInputQueue& GetMenuInputQueue() { return s_menuInput; }
void SetMenuManagerPauseHooks(const MenuManagerPauseHooks& hooks) { s_pauseHooks = hooks; }

DefaultMenuManager::DefaultMenuManager() : UiManagerBase("DefaultMenuManager") {
    ModalDialog_SetShowHandler(&ModalDialog_Show);
}

DefaultMenuManager::~DefaultMenuManager() {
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
    if (m_count > 0) m_stack[--m_count] = nullptr;
    delete m_modal;
    m_modal = menu;
}

void DefaultMenuManager::Update() {
    for (int32_t i = 0; i < m_count; ++i) m_stack[i]->Update();
    if (m_modal != nullptr) {
        m_modal->Update();
        if (m_modal->IsFinished()) {
            delete m_modal;
            m_modal = nullptr;
        }
    }
    int32_t code = 0;
    while (m_modal == nullptr && s_menuInput.Next(&code)) {
        for (int32_t i = m_count - 1; i >= 0; --i)
            if (m_stack[i]->AcceptsInput() && m_stack[i]->HandleInput(code)) break;
    }
    if (m_modal == nullptr || !m_modal->Query())
        for (int32_t i = 0; i < m_count; ++i)
            if (m_stack[i]->Query()) break;
    if (s_pauseHooks.pauseTest != nullptr) {
        const bool paused = GameFlow::Mode() == GameFlow::kModePaused;
        if (s_pauseHooks.pauseTest()) {
            if (!paused && s_pauseHooks.pauseGame != nullptr) s_pauseHooks.pauseGame(true);
        } else if (paused) {
            gGT.stateFlags |= kStateFlagLeaveGameplay;
        }
    }
    if (m_refresh != 0) {
        if (m_count > 0 && m_modal == nullptr) m_stack[m_count - 1]->OnReactivated();
        m_refresh = m_count > 0 ? 1 : 0;
    }
}

void DefaultMenuManager::Render() {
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
    if (hud != nullptr && hud->Object() == nullptr) hud->Create();
    return hud;
}

void SetUiManagerInitFailureForTest(const char* name) { g_failName = name; }

uint8_t GetPauseMenuVariantFlag() { return g_pauseMenuVariant; }
void SetPauseMenuVariantFlag(uint8_t value) { g_pauseMenuVariant = value; }

namespace {
HudCoopEvents s_hudCoopEvents;
}

HudCoopEvents& HUD_CoopEvents() { return s_hudCoopEvents; }
void HUD_RaisePlayerDownedEvent(int32_t secondPlayer) {
    ++s_hudCoopEvents.downed;
    s_hudCoopEvents.lastDowned = secondPlayer;
}
void HUD_RaisePlayerDeadEvent(int32_t secondPlayer) {
    ++s_hudCoopEvents.dead;
    s_hudCoopEvents.lastDead = secondPlayer;
}
void ScriptHUDMenu_NotifyRevive(int32_t secondPlayer) {
    ++s_hudCoopEvents.revive;
    s_hudCoopEvents.lastRevive = secondPlayer;
}
namespace {
HudPlayerPrompts s_hudPlayerPrompts;
}

HudPlayerPrompts& HUD_PlayerPrompts() { return s_hudPlayerPrompts; }
void HUD_ShowPlayerPrompt(int32_t player) {
    ++s_hudPlayerPrompts.shown;
    s_hudPlayerPrompts.lastShown = player;
}
void HUD_HidePlayerPrompt(int32_t player) {
    ++s_hudPlayerPrompts.hidden;
    s_hudPlayerPrompts.lastHidden = player;
}
void HUD_RaiseNamedEvent(const char* name, int32_t value) {
    ++s_hudCoopEvents.tutorial;
    s_hudCoopEvents.lastTutorial = value;
    s_hudCoopEvents.lastNamedEvent = name;
}
