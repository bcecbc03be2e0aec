// The game-data natives of save slots, times and texts (rows of
// NtUIGameData): the save-slot list's texts, play-time formats, two script
// texts, the version text and the achievements overlay. Main thread only.
#pragma once
#include <cstdint>
#include <string>

namespace qel {
class UIPropertyLocalStr;
}

// "--:--" (or "--:--:--" long) for 0 or less; "mm:ss" below an hour, else
// "hh:mm:ss".
std::string GameData_FormatTime(int32_t seconds, bool longForm);
// "%04d/%02d/%02d" and "%2d:%02d:%02d" of the current list's slot; "" for an
// empty slot; "ERROR" outside the list.
std::string GameData_SaveSlotDate(int32_t slot);
std::string GameData_SaveSlotTime(int32_t slot);
// The text id GetSaveSlotText shows for a column (0-3) and slot: the status
// text of the slot's flags, else the slot's own id of that column when not
// negative; 0 otherwise.
int32_t GameData_SaveSlotTextId(int32_t column, int32_t slot);
// The one property GetSaveSlotText sets (silently) and hands out.
qel::UIPropertyLocalStr* GameData_SaveSlotTextProperty();
// Script texts A (103 characters) and B (99): longer texts are cut, null
// gives "".
void GameData_SetScriptTextA(const char* text);
void GameData_SetScriptTextB(const char* text);
const char* GameData_ScriptTextA();
const char* GameData_ScriptTextB();

void UI_AddGameDataSaveTextRows();
