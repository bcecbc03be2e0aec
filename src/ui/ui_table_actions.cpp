/*
 * Records what the UI's table actions ask for in one process-wide state, and answers two questions
 * about the current save name and the mode. The actions only raise their request flags; nothing
 * here clears them or does the saving.
 */
#include "ui/ui_table_actions.h"

#include "data/save/local_save.h"

namespace {

// ASCII case folding is enough: the name compared against is ASCII.
char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

}  // namespace

UiTableActionState& UI_GetTableActionState() {
    static UiTableActionState s_state;
    return s_state;
}

void UIACTION_RequestSave(const char* option) {
    UiTableActionState& state = UI_GetTableActionState();
    const char16_t* name = SAVE_GetCurrentSaveName();
    int32_t n = 0;
    // Stops one unit short of the field, so the terminator below has room; a null name leaves an
    // empty one.
    for (; name != nullptr && name[n] != 0 && n < UiTableActionState::kSaveNameUnits - 1; ++n) state.saveName[n] = name[n];
    state.saveName[n] = 0;
    const char digit = option != nullptr ? option[0] : '\0';
    state.saveOption = (digit >= '0' && digit <= '7') ? digit - '0' : 0;
    state.saveRequested = 1;
}

void UIACTION_RaiseRequest() { UI_GetTableActionState().requestRaised = 1; }

bool UIACTION_IsNotAutosave() {
    const char16_t* name = SAVE_GetCurrentSaveName();
    if (name == nullptr) return true;
    // Only the save name is folded, so this constant must be lower case.
    const char* autosave = kAutosaveName;
    int32_t i = 0;
    for (; autosave[i] != '\0'; ++i)
        if (Lower(name[i]) != static_cast<char16_t>(autosave[i])) return true;   // a shorter name stops at its 0
    // The whole word matched; a longer name such as "autosave2" is still a different one.
    return name[i] != 0;
}

bool UIACTION_ModeOutsideFourToSeven() {
    const int32_t mode = UI_GetTableActionState().mode;
    return mode < 4 || mode > 7;
}

void UIACTION_CycleCounter() {
    int32_t& counter = UI_GetTableActionState().counter;
    counter = (counter >= 0 && counter < 2) ? counter + 1 : 0;
}
