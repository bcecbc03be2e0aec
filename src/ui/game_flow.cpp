#include "ui/game_flow.h"

#include <memory>

#include "core/tracker/frame_timer.h"
#include "data/frame/gameplay_frame.h"
#include "data/stream/stream_unit.h"
#include "render/layer/render_layer.h"

namespace {
bool g_quitRequested = false;
bool g_statesCreated = false;
std::unique_ptr<UiMenuStateManager> g_menuStateManager;
}  // namespace

void SetQuitRequest(bool on) { g_quitRequested = on; }
bool IsQuitRequested() { return g_quitRequested; }

namespace GameFlow {
namespace {
StartRequest s_startRequest;
}  // namespace

StartRequest& GetStartRequest() { return s_startRequest; }

bool RequestState(int32_t id) {
    if (id == s_startRequest.currentState || id == s_startRequest.requestedState) return false;
    s_startRequest.requestedState = id;
    return true;
}

void CreateStates() {
    g_statesCreated = true;
    g_quitRequested = false;
}
bool StatesCreated() { return g_statesCreated; }
void DestroyStates() { g_statesCreated = false; }
}  // namespace GameFlow

// Until the game-flow states exist, the running state runs the game step (the
// gameplay frame's passes that exist and the render layer's frame) and
// measures it.
void GameFlowDispatch(GameTracker* tracker) {
    if (!g_statesCreated) return;
    Gameloop::GameStep(tracker);
    FrameTimer_Update();
}

void UpdateWidgets() {}

void UiMenuStateManager::Update() {
    if (m_pending >= 0) {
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
}
void DestroyUiMenuStateManager() { g_menuStateManager.reset(); }

namespace PopupQueue {
void Update(float) {}
}  // namespace PopupQueue

namespace MenuScreenTable {
void Destroy() {}
}  // namespace MenuScreenTable

void LeaveLeaderboardsMenuState() {}
void DestroyHudMenuScreen() {}
void ReleaseUiManagers() { DestroyUiMenuStateManager(); }

void FrameUpdateFrontEndSystems(float) {}
void RenderFrontEndFrame() {
    // No world is drawn here; units dumped before this frame can go.
    STREAM_FreeUnitResources();
}
void RefreshPlayerDevices() {}
void RefreshMenus() {}
