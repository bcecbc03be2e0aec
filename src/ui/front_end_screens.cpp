#include "ui/front_end_screens.h"

#include <memory>

#include "core/tracker/game_tracker.h"
#include "data/stream/stream_unit.h"
#include "net/network_manager.h"
#include "render/layer/render_layer.h"
#include "sound/sound_system.h"
#include "ui/named_object_list.h"
#include "ui/online_menu.h"
#include "ui/screens/screen_handles.h"
#include "ui/ui_managers.h"
#include "ui/widgets/widget_tree.h"

namespace {
void (*g_saveStep)() = nullptr;

// No unit of a level is in memory (the front end, the start of a load).
bool NoLevelUnitLoaded() {
    for (int32_t i = 0; i < kStreamUnitSlotCount; ++i) {
        const StreamUnit* unit = STREAM_GetUnitSlot(i);
        if (unit != nullptr && unit->loadState == kStreamUnitLoaded) return false;
    }
    return true;
}
}  // namespace

void UI_InstallScreenLayerHooks() {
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
    // A session that ends closes the yes/no and confirm dialogs and clears both
    // players' slot states.
    SessionMenuHooks menuHooks = NET_SessionMenuHooks();
    menuHooks.closeDialogScreens = [] {
        for (UIGlobalHandle which : {UIGlobalHandle::kDialogYesNo, UIGlobalHandle::kDialogConfirm})
            if (UIScreenHandle* handle = UI_GetScreenHandle(which)) handle->Close();
    };
    menuHooks.resetSlotStates = [] { ResetPlayerSlotStates(true, true); };
    // The session's notices and its invite question go to the error display.
    menuHooks.showNotice = [](OnlineNotice notice, void (*closed)()) {
        if (ErrorDisplayManager* errors = GetErrorDisplayManager()) errors->QueueOnlineNotice(notice, closed);
    };
    menuHooks.showQuestion = [](OnlineNotice notice, void (*answer)(bool)) {
        if (ErrorDisplayManager* errors = GetErrorDisplayManager()) errors->QueueOnlineQuestion(notice, answer);
    };
    menuHooks.cancelNotice = [](OnlineNotice notice) {
        if (ErrorDisplayManager* errors = GetErrorDisplayManager()) errors->CancelOnlineNotice(notice);
    };
    menuHooks.dismissNotices = [] {
        if (ErrorDisplayManager* errors = GetErrorDisplayManager()) errors->DismissCurrent(true);
    };
    NET_SetSessionMenuHooks(menuHooks);
}
void UI_ReleaseScreenLayerHooks() { UI_SetScreenLayerHooks(UIScreenLayerHooks{}); }


namespace PopupQueue {
void Update(float) {}
}  // namespace PopupQueue

namespace {

// The screen event the load screen's binding stores for the co-op wait.
constexpr uint32_t kLoadScreenWaitEvent = 135;

DialogScreen* Dialog(UIGlobalHandle which, bool (UIScreenHandle::*load)()) {
    UIScreenHandle* handle = UI_CreateScreenHandle(which);
    if (handle != nullptr && handle->Object() == nullptr) (handle->*load)();
    return handle;
}

void CloseEvent(UIScreenHandle* handle) {
    if (qel::NsUIScreen* screen = handle != nullptr ? handle->Screen() : nullptr)
        screen->RaiseEvent(qel::kScreenEventClose);
}
}  // namespace


DialogScreen* GetDialogConfirm() { return Dialog(UIGlobalHandle::kDialogConfirm, &UIScreenHandle::LoadDialogConfirm); }
DialogScreen* GetDialogYesNo() { return Dialog(UIGlobalHandle::kDialogYesNo, &UIScreenHandle::LoadDialogYesNo); }

void UI_CloseModalDialogs() {
    UIModalDialog& modal = UI_GetModalDialog();
    UIScreenHandle* yesNo = UI_GetScreenHandle(UIGlobalHandle::kDialogYesNo);
    if (yesNo != nullptr && yesNo->Object() != nullptr) {
        if (modal.pendingCode == 2) {
            modal.state = UIModalDialog::kCancelled;
            modal.pendingCode = 0;
        }
        CloseEvent(yesNo);
    }
    UIScreenHandle* confirm = UI_GetScreenHandle(UIGlobalHandle::kDialogConfirm);
    if (confirm != nullptr && confirm->Object() != nullptr) {
        CloseEvent(confirm);
        if (modal.state == UIModalDialog::kOpen) modal.state = UIModalDialog::kConfirmed;
    }
    UIScreenHandle* noInput = UI_GetScreenHandle(UIGlobalHandle::kDialogNoInput);
    if (noInput != nullptr && noInput->Object() != nullptr) CloseEvent(noInput);
}

void UI_ResetDialogScreens() {
    for (UIGlobalHandle which : {UIGlobalHandle::kDialogYesNo, UIGlobalHandle::kDialogConfirm}) {
        UIScreenHandle* handle = UI_GetScreenHandle(which);
        if (handle == nullptr) continue;
        handle->Close();
        handle->Release();
    }
    GetDialogYesNo();
    GetDialogConfirm();
}

void UI_DestroyHudMenuScreenObject() {
    if (qel::ScriptHUDMenu* hud = qel::GetScriptHUDMenu()) hud->Destroy();
}

void UI_RaiseLoadScreenEvent() {
    if (qel::ScriptLoadScreen* load = qel::GetScriptLoadScreen())
        if (qel::NsUIScreen* screen = load->Screen()) screen->RaiseEvent(kLoadScreenWaitEvent);
}

void DestroyHudMenuScreen() { ReleaseHudMenuScreen(); }
void ReleaseUiManagers() {
    ReleaseUiManagerSingletons();
    DestroyUiMenuStateManager();
    UI_ReleaseScreenLayerHooks();
    UI_DestroyScreenHandles();
}

void SetFrontEndSaveStep(void (*step)()) { g_saveStep = step; }

void FrameUpdateFrontEndSystems(float step) {
    const float seconds = step * (1.0f / 30.0f);
    // In a level the frame update advances the streams and the sound.
    if (NoLevelUnitLoaded()) {
        qel::MultiplexStream::UpdateAll(seconds);
        SOUND_Update(seconds);
    }
    UpdateWidgets();
    if (UiMenuStateManager* menus = GetUiMenuStateManager()) menus->Update();
    if (UserManagerPC* users = GetUserManager()) users->Update();
    if (ErrorDisplayManager* errors = GetErrorDisplayManager()) errors->Update(seconds, true);
    // The save code's step and the notice countdown, as at the end of the
    // frame update (GAMELOOP_UpdateSaveAndNotice), installed by the shell.
    if (g_saveStep != nullptr) g_saveStep();
}

void RenderFrontEndFrame() {
    ++gGT.renderedFrameCounter;
    // The layer's front-end frame ends by freeing the units dumped before it.
    if (qelRenderLayer* layer = qelRenderLayer::GetInstance()) {
        layer->RenderFrontEndFrame();
    } else {
        STREAM_FreeUnitResources();
    }
}
void RefreshPlayerDevices() {}
void RefreshMenus() {}


void UI_CloseAllScreens(qel::ScriptStdScreen** table) {
    if (table == nullptr || table != MenuScreenTable::Get()) return;
    MenuScreenTable::CloseAll();
}
