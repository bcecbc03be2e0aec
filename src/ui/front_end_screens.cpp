#include "ui/front_end_screens.h"

#include <memory>

#include "data/stream/stream_unit.h"
#include "net/network_manager.h"
#include "render/layer/render_layer.h"
#include "ui/named_object_list.h"
#include "ui/online_menu.h"
#include "ui/ui_managers.h"
#include "ui/widgets/widget_tree.h"

namespace {
std::unique_ptr<UiMenuStateManager> g_menuStateManager;
}  // namespace

void UiMenuStateManager::Update() {
    if (m_pending == kCloseRequest) {
        m_current = -1;
        m_pending = -1;
    } else if (m_pending >= 0) {
        m_current = m_pending;
        m_pending = -1;
    }
}

void UiMenuStateManager::RequestState(int32_t id) {
    if (id < 0 || id > kMaxStateId || id == m_current || id == m_pending) return;
    m_pending = id;
}

UiMenuStateManager* GetUiMenuStateManager() { return g_menuStateManager.get(); }
void CreateUiMenuStateManager() {
    if (!g_menuStateManager) g_menuStateManager = std::make_unique<UiMenuStateManager>();
    // The session packets that close a pause menu reach the menus through these.
    SessionMenuHooks hooks;
    hooks.currentMenuState = [] { return g_menuStateManager ? g_menuStateManager->CurrentState() : -1; };
    hooks.closeMenus = [] {
        if (g_menuStateManager) g_menuStateManager->RequestClose();
    };
    // The session's joins lead the menus to the join screen.
    hooks.requestMenuState = [](int32_t id) {
        if (g_menuStateManager) g_menuStateManager->RequestState(id);
    };
    hooks.updateMenus = [] {
        if (g_menuStateManager) g_menuStateManager->Update();
    };
    hooks.closeDialogScreens = [] {
        GetDialogYesNo()->open = false;
        GetDialogConfirm()->open = false;
    };
    hooks.resetSlotStates = [] { ResetPlayerSlotStates(true, true); };
    NET_SetSessionMenuHooks(hooks);
    // The widget framework's tick reaches the screens' timed events and the
    // session through these.
    UIScreenLayerHooks widgetHooks;
    widgetHooks.timedScreenEvents = [](uint64_t nowMs) {
        if (NamedObjectList* list = FindNamedObjectList()) list->RunTimedEvents(nowMs);
    };
    widgetHooks.networkStatus = []() -> uint8_t {
        const NetworkManagerPC* manager = GetNetworkManager();
        return manager != nullptr && manager->IsInOnlineSession() ? 1 : 0;
    };
    UI_SetScreenLayerHooks(widgetHooks);
}
void DestroyUiMenuStateManager() {
    NET_SetSessionMenuHooks(SessionMenuHooks{});
    UI_SetScreenLayerHooks(UIScreenLayerHooks{});
    g_menuStateManager.reset();
}

namespace PopupQueue {
void Update(float) {}
}  // namespace PopupQueue

namespace {
std::unique_ptr<ErrorDisplayManager> g_errorDisplay;
bool g_menuScreenTableBuilt = false;
std::unique_ptr<DialogScreen> g_dialogConfirm;
std::unique_ptr<DialogScreen> g_dialogYesNo;
}  // namespace

ErrorDisplayManager* CreateErrorDisplayManager(int32_t saveHandle) {
    if (!g_errorDisplay) g_errorDisplay = std::make_unique<ErrorDisplayManager>(saveHandle);
    return g_errorDisplay.get();
}
ErrorDisplayManager* GetErrorDisplayManager() { return g_errorDisplay.get(); }
void DestroyErrorDisplayManager() { g_errorDisplay.reset(); }

namespace MenuScreenTable {
void Build() { g_menuScreenTableBuilt = true; }
bool IsBuilt() { return g_menuScreenTableBuilt; }
void Destroy() { g_menuScreenTableBuilt = false; }
}  // namespace MenuScreenTable

DialogScreen* GetDialogConfirm() {
    if (!g_dialogConfirm) g_dialogConfirm = std::make_unique<DialogScreen>(DialogScreen{kDialogConfirm, false});
    return g_dialogConfirm.get();
}
DialogScreen* GetDialogYesNo() {
    if (!g_dialogYesNo) g_dialogYesNo = std::make_unique<DialogScreen>(DialogScreen{kDialogYesNo, false});
    return g_dialogYesNo.get();
}

void LeaveLeaderboardsMenuState() {}
void DestroyHudMenuScreen() { ReleaseHudMenuScreen(); }
void ReleaseUiManagers() {
    ReleaseUiManagerSingletons();
    DestroyUiMenuStateManager();
    g_dialogConfirm.reset();
    g_dialogYesNo.reset();
}

void FrameUpdateFrontEndSystems(float) {}
void RenderFrontEndFrame() {
    // No world is drawn here; units dumped before this frame can go.
    STREAM_FreeUnitResources();
}
void RefreshPlayerDevices() {}
void RefreshMenus() {}

