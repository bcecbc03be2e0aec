/*
 * Moves the game from one menu state to another and keeps the way back. Requests from screens,
 * states and the network session all end in m_pending, and ApplyPending turns that into a leave of
 * the old state and an enter of the new one. History is written when a request is made, not when
 * it is carried out, so a refused leave has to undo it. The session reaches the single instance
 * through hooks installed at creation and removed before destruction.
 */
#include "ui/flow/menu_state_manager.h"

#include "ui/flow/online_menu_states.h"

#include "core/debug/trace.h"
#include "core/tracker/game_tracker.h"
#include "net/network_manager.h"

namespace {

std::unique_ptr<UiMenuStateManager> g_manager;

}  // namespace

UiMenuStateManager::UiMenuStateManager() {
    // Empty slots must read -1, because 0 is a real menu id.
    for (int16_t& slot : m_history) slot = -1;
}

void UiMenuStateManager::BuildStates() {
    for (int32_t id = 0; id < kUiMenuCount; ++id) {
        // The old object goes before its successor is made, so its destructor has finished by the
        // time the new state exists.
        m_states[id].reset();
        m_states[id] = UiMenuState_Make(id);
        if (!m_states[id]) m_states[id] = std::make_unique<UiMenuStateBase>(id);
    }
    // The id table gives these three states the same flags, so clearing one of them takes a change
    // in both places.
    m_states[24]->noHistory = 1;
    m_states[4]->allPlayers = 1;
    m_states[32]->allPlayers = 1;
    m_built = 0;
}

bool UiMenuStateManager::RequestState(int32_t id) { return RequestStateEx(id, true); }

bool UiMenuStateManager::RequestStateEx(int32_t id, bool record) {
    if (!IsUiMenuId(id)) return false;
    if (id == m_pending || id == m_current) return true;
    m_pending = static_cast<int16_t>(id);
    const UiMenuStateBase* target = m_states[id].get();
    if (record && target != nullptr && target->noHistory == 0) {
        for (int16_t& slot : m_history) {
            if (slot != -1) continue;
            slot = static_cast<int16_t>(id);
            break;
        }
    }
    if (m_current == -1) ApplyPending();
    return true;
}

// Searches from the end, so the latest visit counts. With 2, 12, 3 in the history and menu 12
// refusing to be left, the 3 is cleared. An id that is not in the history changes nothing.
void UiMenuStateManager::TrimHistoryTo(int32_t id) {
    for (int32_t slot = kHistorySize - 1; slot >= 0; --slot) {
        if (m_history[slot] != id) continue;
        for (int32_t after = slot + 1; after < kHistorySize; ++after) m_history[after] = -1;
        return;
    }
}

bool UiMenuStateManager::ApplyPending() {
    if (m_pending == -1 || m_pending == m_current) return false;
    const int32_t target = m_pending == kCloseRequest ? -1 : m_pending;
    if (UiMenuStateBase* current = GetState(m_current)) {
        if (!current->OnLeave(m_current, target)) {
            m_pending = -1;
            TrimHistoryTo(m_current);
            return false;
        }
    }
    const int32_t old = m_current;
    m_previous = m_current;
    m_current = static_cast<int16_t>(target);
    // The new state is current and nothing is pending before OnEnter runs, because states make
    // requests, and even call Update, from inside it. Clearing later would lose such a request.
    m_pending = -1;
    if (old != target) qel::TracePrint("flow", "menu %u %d %d", gMainLoopPass, old, target);
    if (UiMenuStateBase* entered = GetState(m_current)) entered->OnEnter(m_previous, m_current);
    return true;
}

void UiMenuStateManager::Update() {
    ApplyPending();
    if (UiMenuStateBase* current = GetState(m_current)) current->Update();
}

void UiMenuStateManager::Back() {
    int32_t last = -1;
    for (int32_t slot = kHistorySize - 1; slot >= 1; --slot) {
        if (m_history[slot] == -1) continue;
        last = slot;
        break;
    }
    if (last < 1) return;
    int32_t target = m_history[last];
    // The last entry is normally the current menu itself, so it is dropped and the one before it
    // is the target: 2, 3, 7 on menu 7 leads to 3. From a menu that keeps no history the last
    // entry is already the target and stays. Testing the pending id too lets two calls in a row go
    // back two steps.
    if (target == m_current || target == m_pending) {
        target = m_history[last - 1];
        m_history[last] = -1;
    }
    // The target is already in the history, so recording it would enter it twice.
    RequestStateEx(target, false);
}

void UiMenuStateManager::ClearHistory() {
    for (int16_t& slot : m_history) slot = -1;
}

UiMenuStateBase* UiMenuStateManager::GetState(int32_t id) const {
    return IsUiMenuId(id) ? m_states[id].get() : nullptr;
}

bool UiMenuStateManager::IsCreated() { return g_manager != nullptr; }

void UiMenuStateManager::ReplaceState(int32_t id, std::unique_ptr<UiMenuStateBase> state) {
    if (IsUiMenuId(id) && state != nullptr) m_states[id] = std::move(state);
}

void CreateUiMenuStateManager() {
    if (g_manager) return;
    g_manager = std::make_unique<UiMenuStateManager>();
    g_manager->BuildStates();
    // The session packets that close a pause menu reach the menus through these.
    SessionMenuHooks hooks;
    // Each hook tests the manager when it is called, not when it is installed, since the manager
    // may be gone by then.
    hooks.currentMenuState = [] { return g_manager ? g_manager->CurrentState() : -1; };
    hooks.closeMenus = [] {
        if (g_manager) g_manager->RequestClose();
    };
    // The session's joins lead the menus to the join screen.
    hooks.requestMenuState = [](int32_t id) {
        if (g_manager) g_manager->RequestState(id);
    };
    hooks.updateMenus = [] {
        if (g_manager) g_manager->Update();
    };
    // The session's notices reach the online state they are meant for.
    hooks.onlineNotice = [](int32_t state, OnlineMenuNotice notice, int32_t code) {
        if (auto* online = g_manager ? dynamic_cast<UiOnlineMenuNotices*>(g_manager->GetState(state)) : nullptr)
            online->Notify(notice, code);
    };
    // The dialog screens and the slot states sit above the menu states: the UI
    // layer adds their hooks (UI_InstallScreenLayerHooks).
    const SessionMenuHooks& installed = NET_SessionMenuHooks();
    // Setting the hooks replaces the whole set, so these two are carried over or they would be
    // lost.
    hooks.closeDialogScreens = installed.closeDialogScreens;
    hooks.resetSlotStates = installed.resetSlotStates;
    NET_SetSessionMenuHooks(hooks);
}

UiMenuStateManager* GetUiMenuStateManager() { return g_manager.get(); }

void DestroyUiMenuStateManager() {
    // The hooks go first, so the session has no way into the manager while its states are
    // destroyed.
    NET_SetSessionMenuHooks(SessionMenuHooks{});
    g_manager.reset();
}
