// The UI and game-flow entry points used by the shell. Main thread only.
#pragma once
#include <cstdint>

struct GameTracker;

// The quit request: raised by the window's close and the quit state, read by
// the main loop after each frame update.
void SetQuitRequest(bool on);
bool IsQuitRequested();

namespace GameFlow {
// Creates the game-flow states; clears the quit request.
void CreateStates();
bool StatesCreated();
void DestroyStates();
}  // namespace GameFlow

// Runs the current game-flow state's per-frame operation.
void GameFlowDispatch(GameTracker* tracker);

// The per-frame widget tick.
void UpdateWidgets();

class UiMenuStateManager {
public:
    static constexpr int32_t kMaxStateId = 53;
    void Update();
    // Ids above 53, the current and the pending id are ignored.
    void RequestState(int32_t id);
    int32_t CurrentState() const { return m_current; }
    int32_t PendingState() const { return m_pending; }

private:
    int32_t m_current = -1;
    int32_t m_pending = -1;
};
UiMenuStateManager* GetUiMenuStateManager();
void CreateUiMenuStateManager();
void DestroyUiMenuStateManager();

namespace PopupQueue {
void Update(float seconds);
}

namespace MenuScreenTable {
void Destroy();
}

void LeaveLeaderboardsMenuState();
void DestroyHudMenuScreen();
// Releases every UI manager and its screens, ending with the dialog screens.
void ReleaseUiManagers();

void FrameUpdateFrontEndSystems(float step);
void RenderFrontEndFrame();
// Refreshes the open menus after a profile's options were restored.
void RefreshMenus();
// Refreshes both players' device assignment after a pad connection change.
void RefreshPlayerDevices();
