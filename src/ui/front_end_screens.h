// The front end's screens and managers as the game flow and the shell drive
// them: the menu state manager, the popup queue, the error display, the menu
// screen table and the dialog screens. Main thread only.
#pragma once
#include <cstdint>

class UiMenuStateManager {
public:
    static constexpr int32_t kMaxStateId = 53;
    // The pending id that closes the current state, leaving none current.
    static constexpr int32_t kCloseRequest = 254;
    void Update();
    // Ids above 53, the current and the pending id are ignored.
    void RequestState(int32_t id);
    void RequestClose() { m_pending = kCloseRequest; }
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

// Shows the errors the save system and the network report. Least form: made
// once with the save system's handle and kept until shutdown.
class ErrorDisplayManager {
public:
    explicit ErrorDisplayManager(int32_t saveHandle) : saveHandle(saveHandle) {}
    int32_t saveHandle;
};
ErrorDisplayManager* CreateErrorDisplayManager(int32_t saveHandle);
ErrorDisplayManager* GetErrorDisplayManager();
void DestroyErrorDisplayManager();

// The table of menu screens by id. Least form: built and destroyed with the
// global data; the screens register in it as they are built.
namespace MenuScreenTable {
void Build();
bool IsBuilt();
void Destroy();
}

// The two dialog screens every menu may raise; made on first use, released
// last with the UI managers.
struct DialogScreen {
    int32_t kind = 0;   // kDialogConfirm or kDialogYesNo
    bool open = false;
};
constexpr int32_t kDialogConfirm = 1;
constexpr int32_t kDialogYesNo = 2;
DialogScreen* GetDialogConfirm();
DialogScreen* GetDialogYesNo();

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
