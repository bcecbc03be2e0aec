// Screen handles: the plain holders of the dialogs and the save, load,
// profile and experience menus. A handle makes its screen's script object
// from the general bank's class for it, roots it, starts it, raises its
// close event and lets it go. The dialogs answer the modal dialog through
// it. Main thread only.
#pragma once
#include <cstdint>

#include "data/objects/general_bank.h"
#include "script/gc_handle.h"
#include "ui/screens/script_screen.h"

namespace qel {
class ScriptObject;
}

// The modal dialog the dialogs answer: its state (3 open, 5 confirmed, 6
// cancelled), the pending result code a dialog's answer leaves (0 none, 2
// cancel, else the answer plus 2) and the answer a cancel gives.
struct UIModalDialog {
    static constexpr int32_t kOpen = 3;
    static constexpr int32_t kConfirmed = 5;
    static constexpr int32_t kCancelled = 6;
    int32_t state = 0;
    int32_t pendingCode = 0;
    int32_t answer = 0;
};
UIModalDialog& UI_GetModalDialog();

class UIScreenHandle {
public:
    UIScreenHandle() = default;
    UIScreenHandle(const UIScreenHandle&) = delete;
    UIScreenHandle& operator=(const UIScreenHandle&) = delete;
    ~UIScreenHandle() { Release(); }

    // Each looks the class up in the general bank's field of its screen,
    // makes, roots and starts its object; false (the handle stays empty) when
    // no type has the id. A handle that holds an object keeps it.
    bool LoadProfileMenu() { return Load(GeneralBankScreen::kProfileMenu); }
    bool LoadExperienceMenu() { return Load(GeneralBankScreen::kExperienceMenu); }
    bool LoadSaveMenu() { return Load(GeneralBankScreen::kSaveMenu); }
    bool LoadLoadMenu() { return Load(GeneralBankScreen::kLoadMenu); }
    bool LoadDialogConfirm() { return Load(GeneralBankScreen::kDialogConfirm); }
    bool LoadDialogYesNo() { return Load(GeneralBankScreen::kDialogYesNo); }
    // The same from a class id (0 or a missing type: false).
    bool LoadClass(int32_t scriptTypeId);

    // The close event; when the screen held the input focus and the modal
    // dialog is open, it is confirmed.
    void Close();
    // As Close, but with the focus the dialog's pending result comes back
    // (code 2 cancels the modal dialog and gives its answer, any other code
    // the code minus 2) and the pending code is cleared; 0 when there is
    // nothing to close.
    int32_t CloseAndGetResult();
    // Stops the object, drops its root and asks for a full collection.
    void Release();

    qel::ScriptObject* Object() const { return m_object.Get<qel::ScriptObject>(); }
    qel::NsUIScreen* Screen() const { return dynamic_cast<qel::NsUIScreen*>(Object()); }

    // The dialogs' words (their own Parts give them meaning).
    void* callback = nullptr;
    int32_t mode = 0;
    int32_t value = 0;

private:
    bool Load(GeneralBankScreen screen);
    // The close event; whether the screen had the focus before it.
    bool CloseEvent();

    qel::GCRoot m_object;
};

// The global handles: the three dialogs, the four menus and the four screens
// the global-data set-up makes (null until made).
enum class UIGlobalHandle : int32_t {
    kDialogYesNo,
    kDialogConfirm,
    kDialogNoInput,
    kProfileMenu,
    kSaveMenu,
    kLoadMenu,
    kExperienceMenu,
    kExtra0,
    kExtra1,
    kExtra2,
    kExtra3,
    kCount,
};
UIScreenHandle* UI_GetScreenHandle(UIGlobalHandle which);
// Makes the handle when missing.
UIScreenHandle* UI_CreateScreenHandle(UIGlobalHandle which);
// Releases and deletes one, or all.
void UI_DestroyScreenHandle(UIGlobalHandle which);
void UI_DestroyScreenHandles();
