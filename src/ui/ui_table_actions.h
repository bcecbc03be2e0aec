// Actions of the shell's UI tables that the save menus and the pause screens
// run, and the state they leave for the save flow and the menus. Least form of
// the UI table record: only what these actions touch. Main thread only.
#pragma once
#include <cstdint>

#include "net/userdata/user_data_file.h"

struct UiTableActionState {
    static constexpr int32_t kSaveNameUnits = kUserDataNameUnits;   // as the save flow keeps it
    char16_t saveName[kSaveNameUnits] = {};   // the save name a save request takes
    int32_t saveOption = 0;                   // 0-7, from the action's digit
    uint8_t saveRequested = 0;
    uint8_t requestRaised = 0;                // the other action's request
    int32_t mode = 0;                         // the menus' global mode
    int32_t counter = 0;                      // cycles 0, 1, 2
};
UiTableActionState& UI_GetTableActionState();

// Copies the current save name (cut to the field, terminated), takes the
// option from the text's first character when it is a digit 0-7 (else 0) and
// raises the save request.
void UIACTION_RequestSave(const char* option);
// Raises the other request.
void UIACTION_RaiseRequest();
// True when the current save name is not "autosave", compared without case (no
// name at all is not "autosave").
bool UIACTION_IsNotAutosave();
// True when the menus' mode is outside 4 to 7.
bool UIACTION_ModeOutsideFourToSeven();
// Steps the counter 0, 1, 2, 0, ... (a value outside them starts again at 0).
void UIACTION_CycleCounter();
