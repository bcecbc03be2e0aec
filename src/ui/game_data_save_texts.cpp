/*
 * Turns save slot entries, play times and the version into text for the menu scripts, and keeps
 * two short texts that scripts store and read back. Each native checks its argument count, calls a
 * GameData_ function or a small helper and writes the script's result; Rows ties them to their
 * numbers. Slot texts are read from the slot list, while the ids a script sets go into the first
 * live profile. Shared state is the two text buffers and a single string property that all slot
 * text results refer to.
 */
#include "ui/game_data_save_texts.h"

#include <cstdio>
#include <cstring>

#include "data/save/level_time.h"
#include "data/save/profile_record.h"
#include "data/save/save_buffer.h"
#include "data/save/save_slot_list.h"
#include "net/network_manager.h"
#include "platform/online/online_hub.h"
#include "ui/game_settings_hooks.h"
#include "ui/screens/script_screen.h"
#include "ui/screens/ui_property_natives.h"
#include "ui/ui_native_types.h"
#include "ui/widgets/ui_property.h"

namespace {

// Stored as the text id when a handle yields no string property. It is negative, and
// GameData_SaveSlotTextId passes over negative ids.
constexpr int32_t kNoProperty = -666;

// The sizes include the terminator, so the texts hold at most 103 and 99 characters.
char s_textA[104] = {};
char s_textB[100] = {};

// Null is stored as empty text. The capacity must be at least 1; with 100, a text of 120
// characters keeps its first 99 and the terminator goes to out[99].
void CopyCut(char* out, size_t capacity, const char* text) {
    if (text == nullptr) text = "";
    const size_t n = strnlen(text, capacity - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
}

// Bit 0x400 wins over 0x200, so flags 0x600 in column 2 give 411. The 0 at the end means no status
// text, and the caller then uses the slot's own id.
int32_t StatusTextId(uint32_t flags, int32_t column) {
    if ((flags & 0x400) != 0) return column == 0 ? 410 : 411;
    if ((flags & 0x200) != 0) return column == 0 ? 1284 : 409;
    return 0;
}

}  // namespace

// For 3725, seconds are 5, hours 1 and minutes 62 - 60 = 2, giving "01:02:05"; 125 gives "02:05".
// longForm chooses only the placeholder for zero or negative times, as a positive time shows hours
// exactly when it has some.
std::string GameData_FormatTime(int32_t s, bool longForm) {
    if (s <= 0) return longForm ? "--:--:--" : "--:--";
    const int32_t seconds = s % 60;
    const int32_t hours = s / 3600;
    const int32_t minutes = s / 60 - 60 * hours;
    char text[32];
    if (hours == 0)
        std::snprintf(text, sizeof text, "%02d:%02d", minutes, seconds);
    else
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", hours, minutes, seconds);
    return text;
}

std::string GameData_SaveSlotDate(int32_t slot) {
    const SaveSlotEntry* entry = SAVE_GetCurrentSlot(slot);
    // Must precede SAVE_IsSlotEmpty, which is given the entry itself. Scripts see "ERROR" for a
    // slot without an entry and empty text for an empty one.
    if (entry == nullptr) return "ERROR";
    if (SAVE_IsSlotEmpty(*entry)) return "";
    char text[32];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", entry->year, entry->month, entry->day);
    return text;
}

std::string GameData_SaveSlotTime(int32_t slot) {
    const SaveSlotEntry* entry = SAVE_GetCurrentSlot(slot);
    if (entry == nullptr) return "ERROR";
    if (SAVE_IsSlotEmpty(*entry)) return "";
    char text[32];
    // The hour is padded with a space, not a zero: 9, 5 and 7 give " 9:05:07".
    std::snprintf(text, sizeof text, "%2d:%02d:%02d", entry->hour, entry->minute, entry->second);
    return text;
}

// A status text replaces the slot's own: flags 0x200 in column 1 give 409. With other flags, such
// as 0x1, the entry's id for that column is used, or 0 if it is negative. The column test guards
// the read of textIds.
int32_t GameData_SaveSlotTextId(int32_t column, int32_t slot) {
    const SaveSlotEntry* entry = SAVE_GetCurrentSlot(slot);
    if (entry == nullptr || column < 0 || column > 3) return 0;
    int32_t id = entry->flags != 0 ? StatusTextId(entry->flags, column) : 0;
    if (id == 0 && entry->textIds[column] >= 0) id = entry->textIds[column];
    return id;
}

qel::UIPropertyLocalStr* GameData_SaveSlotTextProperty() {
    // Made once, in the engine's arena (script values refer to it by
    // offset); it lives as long as the program.
    static qel::UIPropertyLocalStr* s_property = new qel::UIPropertyLocalStr();
    return s_property;
}

void GameData_SetScriptTextA(const char* text) { CopyCut(s_textA, sizeof s_textA, text); }
void GameData_SetScriptTextB(const char* text) { CopyCut(s_textB, sizeof s_textB, text); }
// Returns the buffer itself, so its contents change with the next set.
const char* GameData_ScriptTextA() { return s_textA; }
const char* GameData_ScriptTextB() { return s_textB; }

namespace ui_game_data_save_texts {

using namespace qel;

void SetSlotTextId(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (argc < 2) return;
    const int32_t n = ArgI(argc, args, 1);
    // The column becomes a byte offset into the profile, 4 for each id (column 2 is 8 bytes in),
    // so anything outside 0-3 must stop here.
    if (n < 0 || n > 3) return;
    const NtUIHandle* handle = ArgRef<NtUIHandle>(argc, args, 0);
    if (handle == nullptr) return;
    // The object is untyped, and the kind byte alone says whether the cast below is valid. Kind 0
    // is accepted as a string property too.
    const bool localStr = handle->pad[0] == 0 || handle->pad[0] == static_cast<uint8_t>(UIPropertyValueKind::LocalStr);
    const auto* property = localStr ? static_cast<const UIPropertyLocalStr*>(handle->object.Get()) : nullptr;
    const int32_t id = property != nullptr ? property->Value() : kNoProperty;
    ProfileStoreU32(SAVE_GetFirstLiveProfile(), profile::kSaveSlotTextIds.offset + 4 * static_cast<uint32_t>(n),
                    static_cast<uint32_t>(id));
}

void SlotText(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (argc < 2) return;
    UIPropertyLocalStr* property = GameData_SaveSlotTextProperty();
    // All results refer to this one property, so a new call also changes what earlier results
    // show. It happens before the null test, even when the caller wants no result.
    property->SetSilently(GameData_SaveSlotTextId(ArgI(argc, args, 0), ArgI(argc, args, 1)));
    if (result.IsNull()) return;
    auto* slot = static_cast<NtUIHandle*>(result.Get());
    // A property the slot owned goes; the shared one is only referred to.
    if (slot->external == 0 && !slot->object.IsNull() && slot->object.Get() != property &&
        slot->pad[0] == static_cast<uint8_t>(UIPropertyValueKind::LocalStr))
        delete static_cast<UIPropertyLocalStr*>(slot->object.Get());
    slot->object = Ref32<void>(property);
    // Marks the property as not owned, so the next call with this slot doesn't delete it.
    slot->external = 1;
    slot->pad[0] = static_cast<uint8_t>(UIPropertyValueKind::LocalStr);
}

void SlotDate(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (argc > 0) ResultStr(result, GameData_SaveSlotDate(ArgI(argc, args, 0)).c_str());
}
void SlotTime(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (argc > 0) ResultStr(result, GameData_SaveSlotTime(ArgI(argc, args, 0)).c_str());
}
void SlotByte(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (argc < 1) return;
    const SaveSlotEntry* entry = SAVE_GetCurrentSlot(ArgI(argc, args, 0));
    // A slot without an entry reads as 0, like one whose status is 0.
    ResultI(result, entry != nullptr ? entry->status : 0);
}
void SetTextA(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (argc > 0) GameData_SetScriptTextA(ArgStr(argc, args, 0));
}
void SetTextB(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (argc > 0) GameData_SetScriptTextB(ArgStr(argc, args, 0));
}
const char* TextA() { return GameData_ScriptTextA(); }
const char* TextB() { return GameData_ScriptTextB(); }
// Either a missing hook or a null from it ends as empty text.
const char* Version() {
    const char* (*text)() = UI_GetGameSettings().versionText;
    const char* version = text != nullptr ? text() : nullptr;
    return version != nullptr ? version : "";
}
// Divides before narrowing and drops the fraction: 1999 ms is 1 second.
int32_t LevelTimeSeconds() { return static_cast<int32_t>(LevelTime_Milliseconds() / 1000); }
void FormatTime(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (argc > 1) ResultStr(result, GameData_FormatTime(ArgI(argc, args, 0), ArgB(argc, args, 1)).c_str());
}
// The argument is unused and is there for the UiSetInt signature. Nothing happens without a
// logged-on network manager or a friends interface.
void AchievementsOverlay(int32_t) {
    const NetworkManagerPC* network = GetNetworkManager();
    if (network == nullptr || !network->IsLoggedOn()) return;
    if (stm::ISteamFriends* friends = stm::SteamFriends()) friends->ActivateGameOverlay("Achievements");
}

// These numbers interleave with the option rows (139 and 140 are theirs), so a new row must be
// free in both tables.
const NativeRowList& Rows() {
    static const NativeRowList rows = [] {
        ImmediateNative table[192] = {};
        table[135] = SetSlotTextId;  // SetSaveSlotTextId
        table[136] = SlotText;  // GetSaveSlotText
        table[137] = SlotDate;  // GetSaveSlotDate
        table[138] = SlotTime;  // GetSaveSlotTime
        table[142] = SlotByte;  // GetSaveSlotByte
        table[151] = SetTextA;  // SetScriptTextA
        table[152] = UiGetText<TextA>;  // GetScriptTextA
        table[153] = SetTextB;  // SetScriptTextB
        table[154] = UiGetText<TextB>;  // GetScriptTextB
        table[155] = UiGetText<Version>;  // GetVersionText
        table[157] = UiGetInt<LevelTimeSeconds>;  // GetLevelTimeSeconds
        table[158] = FormatTime;  // FormatTime
        table[161] = UiSetInt<AchievementsOverlay>;  // ShowAchievementsOverlay
        return UiRowsOf(table);
    }();
    return rows;
}

}  // namespace ui_game_data_save_texts

void UI_AddGameDataSaveTextRows() { qel::AddNativeRows("NtUIGameData", &ui_game_data_save_texts::Rows); }
