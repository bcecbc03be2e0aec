/*
 * Runs the save screen's script natives and the file-name field that goes with them. The save
 * functions check or filter what a script gives them and then hand the work to the save system.
 * The field is one shared state: beginning an entry turns text input on and empties it, and
 * reading its text or display text is what moves queued keys into it. Accept and cancel therefore
 * show only after such a read, and only until the entry ends. Two row tables at the end bind all
 * this for scripts.
 */
#include "ui/save_name_natives.h"

#include <cstring>
#include <vector>

#include "core/util/time_util.h"
#include "data/save/save_buffer.h"
#include "data/save/save_game_info.h"
#include "data/save/save_system.h"
#include "data/save/profile_record.h"
#include "input/ui_input.h"
#include "net/userdata/user_data_file.h"
#include "render/layer/view_queries.h"
#include "ui/option_screen_texts.h"
#include "ui/text/text_renderer.h"
#include "ui/ui_native_types.h"
#include "ui/ui_table_actions.h"

namespace {

constexpr char16_t kEntryBackspace = 8, kEntryEnter = 13, kEntryEscape = 27;
// The field shows what fits 0.77 of the 512-unit screen width.
constexpr float kEntryDisplayWidth = 0.77f * 512.0f;
// The cursor is hidden while the time modulo 500 is 0 to 250 and shown from 251 to 499: at 1300 ms
// the remainder is 300, so it shows.
constexpr uint64_t kEntryCursorPeriodMs = 500, kEntryCursorShownAfterMs = 250;
// The typed queue holds 128 characters; the bound only guards a source that
// never runs dry.
constexpr int32_t kEntryTypedDrainLimit = 1024;

// Changed only by SaveScreen_LoadSave, once an index has passed the list check.
int32_t s_loadedIndex = -1;

// One UTF-16 unit per UTF-8 byte plus the terminator is always room enough, since even a four-byte
// character needs just two units; the text is never cut here. Null gives an empty string.
std::u16string WideOfUtf8(const char* utf8) {
    std::vector<char16_t> out(std::strlen(utf8 != nullptr ? utf8 : "") + 1);
    Utf8ToUtf16Cut(utf8 != nullptr ? utf8 : "", out.data(), static_cast<int32_t>(out.size()));
    return out.data();
}

// Throws queued characters away until the queue reports 0, so old key presses don't land in a
// freshly emptied field.
void DrainTypedCharacters() {
    for (int32_t i = 0; i < kEntryTypedDrainLimit && PopKeyboardTextCharacter() != 0; ++i) {
    }
}

// While no entry is active the queue is left as it is. Otherwise each character goes through
// FilenameEntry_Type in order, so of several Enter and Escape presses the last one decides the
// result.
void TakePendingCharacters() {
    FilenameEntryState& e = UI_GetFilenameEntry();
    if (!e.active) return;
    for (int32_t i = 0; i < kEntryTypedDrainLimit; ++i) {
        const uint16_t c = PopKeyboardTextCharacter();
        if (c == 0) break;
        FilenameEntry_Type(static_cast<char16_t>(c));
    }
}

// The start of the last UTF-8 character before `end`.
size_t PreviousUtf8Character(const std::string& s, size_t end) {
    // `end` must be at least 1. Continuation bytes have the form 10xxxxxx and are stepped over:
    // for the bytes 61 C3 A9 and an `end` of 3, A9 is skipped and the answer is 1, where C3 starts
    // the character.
    size_t at = end - 1;
    while (at > 0 && (static_cast<uint8_t>(s[at]) & 0xC0) == 0x80) --at;
    return at;
}

bool IsListedSaveName(const std::u16string& name) {
    // A null entry counts as no match rather than ending the search.
    for (int32_t i = 0; i < SaveCount(); ++i)
        if (const SaveListEntry* e = SAVE_GetSaveGameInfo(i); e != nullptr && e->name == name) return true;
    return false;
}

}  // namespace

bool FileName_IsFiltered(char16_t c) {
    return c < 32 || c == u'"' || c == u'*' || c == u'/' || c == u':' || c == u'?' || c == u'\\' || c == u'<' ||
           c == u'>' || c == u'|';
}

FilenameEntryState& UI_GetFilenameEntry() {
    static FilenameEntryState s_entry;
    return s_entry;
}

void FilenameEntry_Begin() {
    FilenameEntryState& e = UI_GetFilenameEntry();
    // Reset here because FilenameEntry_Clear leaves the result alone; an old accept would
    // otherwise show again as soon as the entry is active.
    e.result = 0;
    KeyboardTextInput(true);
    FilenameEntry_Clear();
    e.active = true;
}

// The text stays readable after this, but accept and cancel both answer false once inactive, so a
// caller has to test them first.
void FilenameEntry_End() {
    UI_GetFilenameEntry().active = false;
    KeyboardTextInput(false);
}

bool FilenameEntry_IsAccepted() { return UI_GetFilenameEntry().active && UI_GetFilenameEntry().result == 1; }
bool FilenameEntry_IsCancelled() { return UI_GetFilenameEntry().active && UI_GetFilenameEntry().result == -1; }

// Also drops keys that were typed but not yet taken, while the active state and the result stay as
// they were.
void FilenameEntry_Clear() {
    FilenameEntryState& e = UI_GetFilenameEntry();
    std::memset(e.text, 0, sizeof e.text);
    e.length = 0;
    DrainTypedCharacters();
}

// Neither the character filter nor the 63-character limit applies here. Keys still queued are not
// dropped; the next read appends them to this text.
void FilenameEntry_SetText(const char* utf8) {
    FilenameEntryState& e = UI_GetFilenameEntry();
    e.length = Utf8ToUtf16Cut(utf8 != nullptr ? utf8 : "", e.text, kFileNameUnits);
}

void FilenameEntry_Type(char16_t c) {
    FilenameEntryState& e = UI_GetFilenameEntry();
    if (c == kEntryBackspace) {
        if (e.length > 0) e.text[--e.length] = 0;
    } else if (c == kEntryEnter) {
        e.result = 1;
    } else if (c == kEntryEscape) {
        e.result = -1;
    } else if (!FileName_IsFiltered(c) && e.length < kFileNameTypedLimit) {
        // The length is at most 62 here, so the terminator lands at index 63 or below. A longer
        // text put in by FilenameEntry_SetText takes no more characters until backspaces bring it
        // under the limit.
        e.text[e.length++] = c;
        e.text[e.length] = 0;
    }
}

// Grows the tail backwards by whole characters and stops after the one that passes the limit, so
// the result may be wider than `limit` by part of that character. The cursor bar is added after
// measuring and doesn't count.
std::string FilenameEntry_Tail(const std::string& utf8, float limit, bool cursor) {
    std::string tail;
    size_t start = utf8.size();
    while (start > 0) {
        start = PreviousUtf8Character(utf8, start);
        tail = utf8.substr(start);
        if (TextRenderer::MeasureStringWidth(tail.c_str()) > limit) break;
    }
    if (cursor) tail += '|';
    return tail;
}

// The pointer is to the shared display buffer, which the next call overwrites.
const char* FilenameEntry_DisplayText() {
    TakePendingCharacters();
    FilenameEntryState& e = UI_GetFilenameEntry();
    const bool cursor = qel::GetTimeMilliseconds() % kEntryCursorPeriodMs > kEntryCursorShownAfterMs;
    // The limit is 0.77 * 512 = 394.24 units, scaled by the aspect correction.
    const std::string shown = FilenameEntry_Tail(Utf16ToUtf8(e.text), kEntryDisplayWidth * GetAspectCorrection(), cursor);
    // A tail that does not fit the display buffer keeps its whole last
    // characters.
    size_t keep = shown.size();
    while (keep >= sizeof e.display) keep = PreviousUtf8Character(shown, keep);
    // At most 255 bytes are left by now, which leaves room for the terminator.
    std::memcpy(e.display, shown.data(), keep);
    e.display[keep] = '\0';
    return e.display;
}

// Pending keys are taken first, so characters typed since the last display are part of the name.
std::string FilenameEntry_Text() {
    TakePendingCharacters();
    return Utf16ToUtf8(UI_GetFilenameEntry().text);
}

bool SaveScreen_HasContinuePoint() {
    // The test is the first byte of the profile's continue unit name: an empty name, or no live
    // profile, means no continue point.
    const uint8_t* live = SAVE_GetFirstLiveProfile();
    return live != nullptr && live[profile::kContinueUnitName.offset] != 0;
}

std::string SaveScreen_DefaultSaveName() {
    // With "Game" as the base and "Game 1" and "Game 2" listed, n stops at 3 and the name is "Game
    // 3".
    const std::u16string base = WideOfUtf8(UI_OptionBankText(&GeneralDataBank::defaultSaveNameTextId));
    int32_t n = 1;
    // At most every listed save is in the way: n stays below the count + 2.
    while (IsListedSaveName(base + u" " + WideOfUtf8(std::to_string(n).c_str()))) ++n;
    return Utf16ToUtf8((base + u" " + WideOfUtf8(std::to_string(n).c_str())).c_str());
}

bool SaveScreen_SaveAs(const char* utf8) {
    char16_t name[kFileNameUnits] = {};
    Utf8ToUtf16Cut(utf8 != nullptr ? utf8 : "", name, kFileNameUnits);
    // The typed name's filter holds for a script's name too: whatever it
    // gives, the save stays a plain file of the save folder.
    int32_t kept = 0;
    // Filters in place, which works because `kept` never passes `i`: "a:b" becomes "ab".
    for (int32_t i = 0; name[i] != 0; ++i)
        if (!FileName_IsFiltered(name[i])) name[kept++] = name[i];
    name[kept] = 0;
    // A name made up of filtered characters alone starts no save and leaves the kept save name
    // unchanged.
    if (kept == 0) return false;
    UiTableActionState& state = UI_GetTableActionState();
    std::memcpy(state.saveName, name, sizeof state.saveName);
    return SAVESYS_StartSave(state.saveName);
}

bool SaveScreen_SaveOver(int32_t index) {
    // An index past the list would save under another record's name.
    if (index < 0 || index >= SaveCount()) return false;
    const SaveListEntry* entry = SAVE_GetSaveGameInfo(index);
    return entry != nullptr && SAVESYS_StartSave(entry->name.c_str());
}

bool SaveScreen_LoadSave(int32_t index) {
    if (index < 0 || index >= SaveCount()) return false;
    // Stored before the load starts, so the index stays even when the start returns false.
    s_loadedIndex = index;
    return SAVESYS_StartLoad(index);
}

int32_t SaveScreen_LoadedIndex() { return s_loadedIndex; }

namespace ui_save_name_natives {

using namespace qel;

void RefreshSaveListNative() { SAVESYS_StartEnumeration(); }
bool SaveSystemIdleNative() { return SAVESYS_IsIdle(); }
void NoSaveOperation(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {}
int32_t SaveCountNative() { return SaveCount(); }
void DefaultSaveNameNative(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    ResultStr(result, SaveScreen_DefaultSaveName().c_str());
}
void SaveAs(const char* name) { SaveScreen_SaveAs(name); }
void SaveOver(int32_t index) { SaveScreen_SaveOver(index); }
void LoadSaveNative(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    // Without an argument the result is not written.
    if (argc > 0) ResultB(result, SaveScreen_LoadSave(ArgI(argc, args, 0)));
}

const NativeRowList& WinSaveRows() {
    static const NativeRowList rows = [] {
        // The row without an operation holds its place, so the rows after it keep their positions.
        const ImmediateNative table[9] = {
            UiRun<RefreshSaveListNative>,                       // RefreshSaveList
            UiGetBool<SaveSystemIdleNative>,                          // IsSaveSystemIdle
            UiGetBool<SaveScreen_HasContinuePoint>,   // HasContinuePoint
            NoSaveOperation,                                  // (no operation)
            UiGetInt<SaveCountNative>,                          // GetSaveCount
            DefaultSaveNameNative,                              // GetDefaultSaveName
            UiSetText<SaveAs>,                        // SaveAs
            UiSetInt<SaveOver>,                       // SaveOver
            LoadSaveNative,                                     // LoadSave
        };
        return UiRowsOf(table);
    }();
    return rows;
}

void SetEntryTextNative(const char* text) { FilenameEntry_SetText(text); }
void EntryDisplayTextNative(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    ResultStr(result, FilenameEntry_DisplayText());
}
void EntryTextNative(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    ResultStr(result, FilenameEntry_Text().c_str());
}

const NativeRowList& FilenameEntryRows() {
    static const NativeRowList rows = [] {
        const ImmediateNative table[8] = {
            UiRun<FilenameEntry_Begin>,             // BeginEntry
            UiRun<FilenameEntry_End>,               // EndEntry
            UiGetBool<FilenameEntry_IsAccepted>,    // IsAccepted
            UiGetBool<FilenameEntry_IsCancelled>,   // IsCancelled
            UiRun<FilenameEntry_Clear>,             // ClearText
            UiSetText<SetEntryTextNative>,          // SetText
            EntryDisplayTextNative,                            // GetDisplayText
            EntryTextNative,                                   // GetText
        };
        return UiRowsOf(table);
    }();
    return rows;
}

}  // namespace ui_save_name_natives

// The classes get the row functions, not the rows; each table is built on the first call of its
// function.
void UI_RegisterSaveNameClasses() {
    qel::UI_RegisterWordValueClass("NtUIWinSave", &ui_save_name_natives::WinSaveRows);
    qel::UI_RegisterWordValueClass("NtUIWinFilenameEntry", &ui_save_name_natives::FilenameEntryRows);
}
