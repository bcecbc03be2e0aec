// The front end's screens and managers as the game flow and the shell drive
// them: the menu-state manager (ui/flow), the popup queue, the error display,
// the menu screen table and the dialog screens, and the front end's frame and
// systems step. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "net/network_manager.h"

#include "ui/error_display.h"
#include "ui/flow/menu_state_manager.h"
#include "ui/screens/screen_handles.h"
#include "ui/screens/std_screens.h"


namespace PopupQueue {
void Update(float seconds);
}

// The error display (ErrorDisplayManager) is ui/error_display.h.

// The menu screen table (MenuScreenTable) is the standard screens'
// (ui/screens/std_screens.h).
// Closes every screen of a menu screen table: the table's special screens,
// then every holder. Only the built table (MenuScreenTable::Get) is known;
// null or another table does nothing.
void UI_CloseAllScreens(qel::ScriptStdScreen** table);

// The dialog screens every menu may raise: the global screen handles of the
// confirmation and yes/no dialogs, made (with their script objects, when the
// general bank names their classes) on first use; released last with the UI
// managers.
using DialogScreen = UIScreenHandle;
DialogScreen* GetDialogConfirm();
DialogScreen* GetDialogYesNo();
// The attract state's close of the three modal dialogs, each only while its
// screen has a script object: the yes/no dialog with its answer cancelled (a
// pending code 2 cancels the modal dialog), the confirmation dialog
// confirming an open modal dialog, the no-input dialog.
void UI_CloseModalDialogs();
// The level exit's reset of the yes/no and confirmation dialogs: closed,
// released and made again for the next level.
void UI_ResetDialogScreens();
// Leaving gameplay: the HUD menu's script object goes.
void UI_DestroyHudMenuScreenObject();
// The load screen's per-frame script event while a co-op wait keeps it up.
void UI_RaiseLoadScreenEvent();

void DestroyHudMenuScreen();
// Releases every UI manager and its screens, ending with the dialog screens.
void ReleaseUiManagers();

// What the UI tick needs of the screen layer (named objects' timed events, the
// session's status byte); installed with the menu-state manager at start-up.
void UI_InstallScreenLayerHooks();
void UI_ReleaseScreenLayerHooks();

// The front end's systems step, run by the waiting frames before the script
// manager: `step` is the frame time in thirtieths of a second. While no level
// unit is loaded the multiplexed streams and the sound advance by it; then the
// UI tick, the menu-state manager's update, the user manager, the error
// display, and the save code's step with the notice countdown (the hook the
// shell installs).
void FrameUpdateFrontEndSystems(float step);
void SetFrontEndSaveStep(void (*step)());
// One frame outside gameplay: counted, begun on the render layer with a view
// without camera, the overlay pass (2D items and screen text) drawn and
// presented; then the resources of dumped units are freed.
void RenderFrontEndFrame();
// Refreshes the open menus after a profile's options were restored.
void RefreshMenus();
// Refreshes both players' device assignment after a pad connection change.
void RefreshPlayerDevices();
