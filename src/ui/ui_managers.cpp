#include "ui/ui_managers.h"

#include <cstring>
#include <memory>

#include "core/debug/debug_channels.h"

namespace {

std::unique_ptr<DefaultMenuManager> g_menuManager;
std::unique_ptr<PopupQueueManager> g_popupQueue;
std::unique_ptr<HudMenuScreen> g_hudScreen;
std::unique_ptr<PauseScreen> g_pauseScreen;
std::unique_ptr<LoadScreen> g_loadScreen;
std::unique_ptr<ScriptInfoScreen> g_scriptInfoScreen;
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

}  // namespace

DefaultMenuManager* GetDefaultMenuManager() { return g_menuManager.get(); }
PopupQueueManager* GetPopupQueueManager() { return g_popupQueue.get(); }
HudMenuScreen* GetHudMenuScreen() { return g_hudScreen.get(); }
PauseScreen* GetPauseScreen() { return g_pauseScreen.get(); }
LoadScreen* GetLoadScreen() { return g_loadScreen.get(); }
ScriptInfoScreen* GetScriptInfoScreen() { return g_scriptInfoScreen.get(); }

int32_t InitUiManagers() {
    int32_t ready = 0;
    ready += MakeAndInit(g_menuManager) ? 1 : 0;
    ready += MakeAndInit(g_popupQueue) ? 1 : 0;
    ready += MakeAndInit(g_hudScreen) ? 1 : 0;
    ready += MakeAndInit(g_pauseScreen) ? 1 : 0;
    ready += MakeAndInit(g_loadScreen) ? 1 : 0;
    ready += MakeAndInit(g_scriptInfoScreen) ? 1 : 0;
    g_failName = nullptr;
    return ready;
}

void ReleaseUiManagerSingletons() {
    g_scriptInfoScreen.reset();
    g_loadScreen.reset();
    g_pauseScreen.reset();
    g_hudScreen.reset();
    g_popupQueue.reset();
    g_menuManager.reset();
}

void ReleaseHudMenuScreen() { g_hudScreen.reset(); }
HudMenuScreen* EnsureHudMenuScreen() {
    MakeAndInit(g_hudScreen);
    return g_hudScreen.get();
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
void HUD_RaiseNamedEvent(const char* name, int32_t value) {
    ++s_hudCoopEvents.tutorial;
    s_hudCoopEvents.lastTutorial = value;
    s_hudCoopEvents.lastNamedEvent = name;
}
