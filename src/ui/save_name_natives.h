// The PC save screen (NtUIWinSave: the saved-game list, saving under a typed
// name or over a listed save, loading one) and its file-name entry field
// (NtUIWinFilenameEntry: typed characters, filtered to what a file name may
// hold, and the text's tail as the field shows it). Main thread only.
#pragma once
#include <cstdint>
#include <string>

constexpr int32_t kFileNameUnits = 260;
constexpr int32_t kFileNameTypedLimit = 63;
constexpr int32_t kFileNameDisplayBytes = 256;

// The characters a file name never holds: the double quote, asterisk,
// slash, colon, question mark, backslash, angle brackets, bar, and every
// code below 32.
bool FileName_IsFiltered(char16_t c);

struct FilenameEntryState {
    char16_t text[kFileNameUnits] = {};
    int32_t length = 0;
    bool active = false;
    int32_t result = 0;  // 0 none, 1 accepted, -1 cancelled
    char display[kFileNameDisplayBytes] = {};
};
FilenameEntryState& UI_GetFilenameEntry();

void FilenameEntry_Begin();
void FilenameEntry_End();
bool FilenameEntry_IsAccepted();
bool FilenameEntry_IsCancelled();
void FilenameEntry_Clear();
void FilenameEntry_SetText(const char* utf8);
// One typed character: 8 removes the last, 13 accepts, 27 cancels, filtered
// ones are dropped, others are appended below 63 characters.
void FilenameEntry_Type(char16_t c);
// The pending typed characters taken (while the entry is active), then the
// shown tail with the blinking cursor, or the whole text as UTF-8.
const char* FilenameEntry_DisplayText();
std::string FilenameEntry_Text();
// The shown tail of a UTF-8 text: the last characters, one more at a time,
// until wider than `limit` or the whole text; "|" appended when `cursor`.
std::string FilenameEntry_Tail(const std::string& utf8, float limit, bool cursor);

// The save screen.
bool SaveScreen_HasContinuePoint();
// The bank's default save name and the smallest n >= 1 for which
// "<name> <n>" is no listed save's name.
std::string SaveScreen_DefaultSaveName();
// Saves under the name with the filtered characters left out (nothing for
// a name left empty); the save name the save flow keeps takes it.
bool SaveScreen_SaveAs(const char* utf8);
// Saves under listed save `index`'s name; nothing outside the list.
bool SaveScreen_SaveOver(int32_t index);
// Loads listed save `index`; false outside the list.
bool SaveScreen_LoadSave(int32_t index);
// The index the last LoadSave took (-1: none).
int32_t SaveScreen_LoadedIndex();

void UI_RegisterSaveNameClasses();
