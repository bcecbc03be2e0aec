/*
 * Answers the script natives of the save, load, profile and experience menus and of two PS3
 * classes. The functions at the top hold the rules: which levels carry a flag, which slot is
 * newest, where play continues and how a restore is asked for. The natives below unpack arguments,
 * call these and write a result. Each class has a rows function that builds its table once, the
 * index being the native's number. Some results are level numbers and others positions in the
 * current level set's order; the two must not be mixed.
 */
#include "ui/save_menu_natives.h"

#include <cstring>

#include "core/tracker/game_flow_state.h"
#include "data/objects/level_info_bank.h"
#include "data/objects/object_tracker.h"
#include "data/save/local_save.h"
#include "data/save/profile_record.h"
#include "data/save/save_buffer.h"
#include "data/save/save_game.h"
#include "data/save/save_game_info.h"
#include "data/save/save_slot_list.h"
#include "game/player/player_list.h"
#include "game/player/player_progress.h"
#include "game/progress/progression_commit.h"
#include "instance/record/instance.h"
#include "instance/values/instance_natives.h"
#include "net/network_manager.h"
#include "ui/screens/screen_handles.h"
#include "ui/screens/std_screens.h"
#include "ui/text/text_renderer.h"
#include "ui/ui_native_types.h"

namespace {

constexpr int32_t kLevelLimit = 40;
// The flag test and the flag setter pass this same word index, so both work on one word of a level
// entry.
constexpr int32_t kFlagWord = level_progress::kBitWordCount;
constexpr float kSaveNameWidth = 180.0f;
// Room for the longest cut name: 256 bytes of text, three dots and the terminator make 260.
constexpr size_t kSaveNameBuffer = 260;
constexpr size_t kSaveNameCopyLimit = 256;

bool FlagE() { return GameFlow::ScriptFlagE() != 0; }

int32_t SessionPlayers() {
    // The player manager's own count comes first; the session's count stands in while that is 0.
    const int32_t held = PlayerManager::GetPlayerCount();
    return held > 0 ? held : PlayerManager::GetSessionPlayerCount();
}

// One player's record of the level: flag n, or for a negative flag none of
// the progress flags.
bool PlayerPasses(int32_t player, int32_t level, int32_t flag) {
    const uint8_t* entry = PlayerProgressData::GetLevelEntry(player, level);
    // A player without an entry fails every test, the negative one included, so a missing record
    // does not count as an untouched level.
    if (entry == nullptr) return false;
    if (flag < 0) return (entry[level_progress::kFlags] & 0xFF) == 0;
    return SaveGameLevelInfoData_TestWordBit(entry, flag, kFlagWord);
}

bool OnlineRules() {
    const NetworkManagerPC* network = GetNetworkManager();
    // Waiting in a lobby already counts as online. Without a network manager the offline rule
    // applies.
    return network != nullptr && (network->IsInOnlineSession() || network->IsInLobby());
}

qel::NsUIScreen* ScreenOf(UIGlobalHandle which) {
    UIScreenHandle* handle = UI_GetScreenHandle(which);
    return handle != nullptr ? handle->Screen() : nullptr;
}

uint8_t* FirstProfile() { return SAVE_GetFirstLiveProfile(); }

// The continue level index the profile keeps for a player count (0: none).
int32_t ContinueIndex(int32_t players) {
    // The stored index counts from 1, because 0 means none: a value of 5 is position 4 of the
    // level order. Other player counts have no continue level.
    if (players == 1) return ProfileLoadU8(FirstProfile(), profile::kLastLevelAlone);
    if (players == 2) return ProfileLoadU8(FirstProfile(), profile::kLastLevelTwoPlayers);
    return 0;
}

}  // namespace

bool SaveMenu_LevelProgressTest(int32_t level, int32_t flag) {
    if (level < 0 || level >= kLevelLimit) return false;
    // Online, each of the two players must pass; offline, one of them is enough. If just player 0
    // has flag 1, the test is true offline and false in an online session of two.
    if (OnlineRules()) {
        if (!PlayerPasses(0, level, flag)) return false;
        // Alone in the session, player 0's record decides.
        return PlayerManager::GetSessionPlayerCount() < 2 || PlayerPasses(1, level, flag);
    }
    return PlayerPasses(0, level, flag) || PlayerPasses(1, level, flag);
}

void SaveMenu_SetLevelFlag(int32_t level, int32_t flag) {
    if (level < 0 || level >= kLevelLimit) return;
    const int32_t players = SessionPlayers();
    // The session count is capped at kMaxPlayers, so the player index stays within the manager's
    // range.
    for (int32_t p = 0; p < players && p < PlayerManager::kMaxPlayers; ++p) {
        uint8_t* entry = PlayerProgressData::GetLevelEntry(p, level);
        if (entry == nullptr) continue;
        // Flags are cumulative: flag 2 sets bits 0, 1 and 2. Higher bits already set are kept, and
        // a negative flag sets nothing.
        for (int32_t bit = 0; bit <= flag; ++bit) SaveGameLevelInfoData_SetWordBit(entry, bit, kFlagWord, true);
    }
}

int32_t SaveMenu_FindLastLevelWithFlag(int32_t flag) {
    const LevelSetRecord* set = LevelSet_Get(ContentPack_GetCurrent());
    // The result is a position in the level order, not a level number; -1 means no level passed.
    int32_t found = -1;
    for (int32_t i = 0; set != nullptr && i < set->orderCount; ++i) {
        const int32_t level = LevelInfo_GetOrderEntry(i);
        // An order entry may name no level of this set; such entries are skipped and the walk goes
        // on.
        if (level < 0 || level >= set->count) continue;
        // No early exit: each later match replaces the earlier one, which leaves the last.
        if (SaveMenu_LevelProgressTest(level, flag)) found = i;
    }
    return found;
}

int32_t SaveMenu_NewestSlot(int32_t key, bool all) {
    const SaveSlotList& list = SAVE_GetCurrentSlotList();
    int32_t newest = -1;
    for (int32_t i = 0; i < list.Count(); ++i) {
        const SaveSlotEntry& e = list.entries[static_cast<size_t>(i)];
        // With `all` set the key is ignored.
        if (!all && key != static_cast<int32_t>(e.key)) continue;
        // Only a strictly later time replaces the choice, so of two equal times the lower index
        // stays. The first match is taken whatever its time, and an empty list gives -1.
        if (newest < 0 || e.Time() > list.entries[static_cast<size_t>(newest)].Time()) newest = i;
    }
    return newest;
}

std::string LoadMenu_SaveName(int32_t index) {
    const SaveListEntry* record = SAVE_GetSaveGameInfo(index);
    // An index without a record gives an empty name.
    if (record == nullptr) return {};
    const std::string& name = record->narrowName;
    char buffer[kSaveNameBuffer] = {};
    size_t length = 0;
    size_t at = 0;
    // Each pass takes at least one byte, so a stray continuation byte cannot stall the loop. For
    // the bytes C3 A9 the end moves by two and the character stays whole.
    while (at < name.size()) {
        // One character: a UTF-8 lead byte and its continuation bytes.
        size_t end = at + 1;
        while (end < name.size() && (static_cast<uint8_t>(name[end]) & 0xC0) == 0x80) ++end;
        // A name longer than the buffer is cut, so "..." and the terminator
        // always fit (without a font every width is 0).
        if (length + (end - at) > kSaveNameCopyLimit) {
            // Four bytes: the dots and their terminator. At the longest, length 256, they fill
            // bytes 256 to 259, the end of the buffer.
            std::memcpy(buffer + length, "...", 4);
            // The return builds a std::string from the array, so the text outlives it.
            return buffer;
        }
        std::memcpy(buffer + length, name.data() + at, end - at);
        length += end - at;
        // The measuring call takes the buffer as a C string, so it must be ended after every
        // character.
        buffer[length] = '\0';
        at = end;
        // Measured after the character is added, so the one that crosses the limit stays and the
        // dots follow it; the cut text is therefore somewhat wider than the limit.
        if (TextRenderer::MeasureStringWidth(buffer) > kSaveNameWidth) {
            std::memcpy(buffer + length, "...", 4);
            return buffer;
        }
    }
    return buffer;
}

bool LoadMenu_CanContinue(int32_t players) {
    // A count of 0 or less means the session's own count. What is then neither 1 nor 2 cannot
    // continue.
    const int32_t n = players > 0 ? players : PlayerManager::GetSessionPlayerCount();
    if (n != 1 && n != 2) return false;
    const uint32_t flags = ProfileLoadU32(FirstProfile(), profile::kFlags);
    const uint32_t bit = n == 1 ? kProfileFlagReachedAlone : kProfileFlagReachedTwoPlayers;
    // Three things must agree: the profile's flag for this player count, a non-zero index and the
    // level progress. With index 5, the last level in order that has flag 0 must be at position 4
    // or later; with none found, -1 fails even for index 1.
    const int32_t continueLevel = ContinueIndex(n);
    if ((flags & bit) == 0 || continueLevel == 0) return false;
    // The user manager's save-state records and ready bytes come with the
    // sign-in services: a local user counts as ready.
    return SaveMenu_FindLastLevelWithFlag(0) >= continueLevel - 1;
}

int32_t LoadMenu_ContinueLevel() {
    // Goes by the session's player count, not by one the script passes as LoadMenu_CanContinue
    // does, and does not check the progress or the profile flags.
    const int32_t i = ContinueIndex(PlayerManager::GetSessionPlayerCount());
    const LevelSetRecord* set = LevelSet_Get(ContentPack_GetCurrent());
    if (set == nullptr || i < 1 || i > set->count) return -1;
    // Back from the 1-based index to a position: index 1 reads order entry 0. The result is a
    // level number.
    return LevelInfo_GetOrderEntry(i - 1);
}

void LoadMenu_RequestRestore(int32_t value, int32_t mode, int32_t player) {
    // The player number serves only to refuse the request at 2 or above; it is not passed on.
    if (SAVE_GetWorkingBuffer() == nullptr || player >= 2) return;
    const int32_t n = PlayerManager::GetSessionPlayerCount();
    if (mode == 0) {
        // The session decides when it has one or two players: 2 gives true, 1 gives false. For
        // other counts the value does, with 2 giving true.
        SAVE_RequestRestore(n == 2 || (n != 1 && value == 2));
    } else if (mode == 2) {
        SAVE_RequestRestore(false);
    } else {
        SAVE_RequestRestore(value == 2);
    }
}

namespace ui_save_menu_natives {

using namespace qel;

// The handle is a template argument so that each menu gets a function without parameters, the form
// UiRun wraps. Open and Close raise events on the screen, while Show and Hide below call it
// directly; without a screen the four do nothing.
template <UIGlobalHandle Which>
void Open() {
    if (NsUIScreen* screen = ScreenOf(Which)) screen->RaiseEvent(kScreenEventOpen);
}
template <UIGlobalHandle Which>
void Close() {
    if (NsUIScreen* screen = ScreenOf(Which)) screen->RaiseEvent(kScreenEventClose);
}
template <UIGlobalHandle Which>
void Show() {
    if (NsUIScreen* screen = ScreenOf(Which)) screen->Show();
}
template <UIGlobalHandle Which>
void Hide() {
    if (NsUIScreen* screen = ScreenOf(Which)) screen->Hide();
}

// OpenScreen, CloseScreen, ShowScreen and HideScreen.
template <UIGlobalHandle Which, size_t N>
void PutScreenNatives(ImmediateNative (&table)[N]) {
    // Takes places 0 to 3, so a menu's own natives start at 4.
    table[0] = UiRun<Open<Which>>;
    table[1] = UiRun<Close<Which>>;
    table[2] = UiRun<Show<Which>>;
    table[3] = UiRun<Hide<Which>>;
}

// Writes no result, unlike the fixed answers below, which do.
void Nothing(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {}
bool False() { return false; }
bool True() { return true; }
int32_t Two() { return 2; }

// ---- the save menu ----
void CommitLevel(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (argc < 1) return;
    // Set before the commit, so the flag is already up while the level progress is committed.
    GameFlow::ScriptFlagA() = 1;
    SAVE_CommitLevelProgress(ArgI(argc, args, 0), 0, false, 0);
    ResultI(result, 0);
}
void CommitCheckpoint(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    // With the flag set nothing is committed and the result is not written, so a script cannot
    // take an unwritten result for the 0 of a commit.
    if (FlagE()) return;
    SAVE_CommitLevelProgress(0, 0, true, 0);
    ResultI(result, 0);
}
void CommitAndSave(bool clearInProgress, Ref32<void> result) {
    if (FlagE()) return;
    // The results are committed first, so the profiles saved next include them. The level progress
    // follows only when that save reports success, yet the result is 0 either way.
    PROGRESSION_CommitResults(clearInProgress);
    if (SAVE_SaveAllProfiles()) SAVE_CommitLevelProgress(0, 2, true, 0);
    ResultI(result, 0);
}
void CommitAndSaveProfiles(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) { CommitAndSave(false, result); }
void CommitAndSaveProfilesEx(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    CommitAndSave(ArgB(argc, args, 0), result);
}
void CommitResults(bool commit) {
    if (!FlagE()) PROGRESSION_CommitResults(commit);
}
void CommitAndRestore(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    // Without the object nothing is done and the result stays.
    const Instance* instance = argc > 1 ? INSTANCE_OfScriptObject(ArgRef<ScriptObject>(argc, args, 1)) : nullptr;
    if (instance == nullptr || instance->object == nullptr) return;
    // The commit, which carries the object's id, must come before the restore; the other way round
    // the game would be restored before this progress was committed.
    SAVE_CommitLevelProgress(ArgI(argc, args, 0), 0, true, instance->object->objectId);
    SAVE_RestoreGame(true, false);
    ResultI(result, 0);
}
int32_t Count() { return SaveCount(); }
void NewestForKey(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    // The result is an index into the current slot list, or -1 when no slot has the key.
    if (argc > 0) ResultI(result, SaveMenu_NewestSlot(ArgI(argc, args, 0), false));
}
void SetFlag0(int32_t level) { SaveMenu_SetLevelFlag(level, 0); }
// Sets flags 0 and 1 as well, as SaveMenu_SetLevelFlag works upwards from bit 0.
void SetFlag2(int32_t level) { SaveMenu_SetLevelFlag(level, 2); }
// The flag is fixed at compile time because UiIntToBool wraps a function of one integer. -1 asks
// for a level with none of the progress flags.
template <int32_t Flag>
bool LevelTest(int32_t level) {
    return SaveMenu_LevelProgressTest(level, Flag);
}
// Both give a position in the level order, not a level number.
int32_t LastWithFlag1() { return SaveMenu_FindLastLevelWithFlag(1); }
int32_t LastWithFlag2() { return SaveMenu_FindLastLevelWithFlag(2); }
// The notice countdown (NoticeCountdown) stays 0 in this game.
bool NoticeShown() { return false; }

// ---- the load menu ----
void SlotEmpty(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (argc < 1) return;
    // A slot outside the list holds no save.
    const SaveSlotEntry* entry = SAVE_GetCurrentSlot(ArgI(argc, args, 0));
    // The null test comes first, so the entry is not read for a slot outside the list.
    ResultB(result, entry == nullptr || SAVE_IsSlotEmpty(*entry));
}
bool PlayerRestore() {
    // Mode 2 asks for the restore with false, whatever the session's player count.
    LoadMenu_RequestRestore(0, 2, 0);
    return false;
}
void LoadSaved(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    // The menus are closed and the HUD object released before the restore is requested.
    MenuScreenTable::CloseAll();
    if (ScriptHUDMenu* hud = GetScriptHUDMenu()) hud->ReleaseObject();
    // Mode 0 with value 0: true is passed on just for a session of two players.
    LoadMenu_RequestRestore(0, 0, 0);
    // False is written whether or not the request was accepted, so it says nothing about success.
    ResultB(result, false);
}
void AlwaysTrueInt(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) { ResultB(result, true); }
const SaveListEntry* Record(int32_t argc, const uint32_t* args) {
    // Null stands both for a missing argument and for an index without a record. The three text
    // natives below test argc first, so for them it means no record, and they answer "".
    return argc > 0 ? SAVE_GetSaveGameInfo(ArgI(argc, args, 0)) : nullptr;
}
void SaveName(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    // The temporary string lives until the whole call ends, so the pointer stays valid while the
    // result is written.
    if (argc > 0) ResultStr(result, LoadMenu_SaveName(ArgI(argc, args, 0)).c_str());
}
void SaveLevelName(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (argc < 1) return;
    const SaveListEntry* r = Record(argc, args);
    ResultStr(result, r != nullptr ? r->levelName.c_str() : "");
}
void SaveDate(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (argc < 1) return;
    const SaveListEntry* r = Record(argc, args);
    ResultStr(result, r != nullptr ? r->dateText.c_str() : "");
}
void SaveTime(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (argc < 1) return;
    const SaveListEntry* r = Record(argc, args);
    ResultStr(result, r != nullptr ? r->timeText.c_str() : "");
}
void CanContinue(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    // A count of 0 or less makes the test use the session's players.
    if (argc > 0) ResultB(result, LoadMenu_CanContinue(ArgI(argc, args, 0)));
}
int32_t ContinueLevel() { return LoadMenu_ContinueLevel(); }

// ---- the profile menu ----
int32_t NewestSlot() { return SaveMenu_NewestSlot(0, true); }

const NativeRowList& SaveMenuRows() {
    // Built on the first call and kept, so the reference returned stays valid. The menu tables
    // below work the same way.
    static const NativeRowList rows = [] {
        ImmediateNative table[21] = {};
        PutScreenNatives<UIGlobalHandle::kSaveMenu>(table);
        table[4] = CommitLevel;  // CommitLevel
        table[5] = CommitCheckpoint;  // CommitCheckpoint
        table[6] = CommitAndSaveProfiles;  // CommitAndSaveProfiles
        table[7] = CommitAndSaveProfilesEx;  // CommitAndSaveProfilesEx
        table[8] = UiSetBool<CommitResults>;  // CommitResults
        table[9] = CommitAndRestore;  // CommitAndRestore
        table[10] = UiGetInt<Count>;  // GetSaveCount
        table[11] = NewestForKey;  // GetNewestSlotForKey
        table[12] = UiSetInt<SetFlag0>;  // SetLevelFlag0
        table[13] = UiSetInt<SetFlag2>;  // SetLevelFlag2
        // A level without an entry answers false here, just as it does for the flags that follow.
        table[14] = UiIntToBool<LevelTest<-1>>;  // IsLevelUntouched
        table[15] = UiIntToBool<LevelTest<0>>;  // LevelHasFlag0
        table[16] = UiIntToBool<LevelTest<1>>;  // LevelHasFlag1
        table[17] = UiIntToBool<LevelTest<2>>;  // LevelHasFlag2
        table[18] = UiGetInt<LastWithFlag1>;  // GetLastLevelWithFlag1
        table[19] = UiGetInt<LastWithFlag2>;  // GetLastLevelWithFlag2
        table[20] = UiGetBool<NoticeShown>;  // IsNoticeShown
        return UiRowsOf(table);
    }();
    return rows;
}

const NativeRowList& LoadMenuRows() {
    static const NativeRowList rows = [] {
        ImmediateNative table[15] = {};
        PutScreenNatives<UIGlobalHandle::kLoadMenu>(table);
        table[4] = SlotEmpty;  // IsSlotEmpty
        // The wrapped function both makes the request and returns false, so reading this value has
        // an effect.
        table[5] = UiGetBool<PlayerRestore>;  // RequestPlayerRestore
        table[6] = LoadSaved;  // LoadSavedGame
        table[7] = UiGetInt<Count>;  // GetSaveCount
        table[8] = AlwaysTrueInt;  // AlwaysTrue
        table[9] = SaveName;  // GetSaveName
        table[10] = SaveLevelName;  // GetSaveLevelName
        table[11] = SaveDate;  // GetSaveDate
        table[12] = SaveTime;  // GetSaveTime
        table[13] = CanContinue;  // CanContinue
        table[14] = UiGetInt<ContinueLevel>;  // GetContinueLevel
        return UiRowsOf(table);
    }();
    return rows;
}

const NativeRowList& ProfileMenuRows() {
    static const NativeRowList rows = [] {
        // Places 5 to 12 are not assigned and stay null in the table given to UiRowsOf; the
        // numbers after them must not close up.
        ImmediateNative table[24] = {};
        PutScreenNatives<UIGlobalHandle::kProfileMenu>(table);
        table[4] = UiGetBool<False>;
        table[13] = UiGetBool<False>;
        table[14] = UiGetBool<False>;
        table[15] = UiGetBool<True>;
        table[16] = Nothing;
        table[17] = UiGetBool<True>;
        table[18] = UiGetInt<Two>;
        table[19] = UiGetInt<NewestSlot>;  // GetNewestSlot
        table[20] = UiGetBool<False>;
        table[21] = UiGetBool<False>;
        table[22] = Nothing;
        table[23] = Nothing;
        return UiRowsOf(table);
    }();
    return rows;
}

const NativeRowList& ExperienceMenuRows() {
    static const NativeRowList rows = [] {
        ImmediateNative table[13] = {};
        PutScreenNatives<UIGlobalHandle::kExperienceMenu>(table);
        // Places 4 to 10 accept the call and leave the result unwritten; 11 and 12 answer false.
        for (int32_t i = 4; i <= 10; ++i) table[i] = Nothing;
        table[11] = UiGetBool<False>;
        table[12] = UiGetBool<False>;
        return UiRowsOf(table);
    }();
    return rows;
}

const NativeRowList& Ps3SaveLoadRows() {
    static const NativeRowList rows = [] {
        ImmediateNative table[10] = {};
        table[0] = Nothing;
        // Places 3 to 7 stay null. This class has no screen, so PutScreenNatives is not used and
        // place 0 is free for another native.
        for (int32_t i : {1, 2, 8, 9}) table[i] = UiGetBool<False>;
        return UiRowsOf(table);
    }();
    return rows;
}

const NativeRowList& Ps3GameDataRows() {
    static const NativeRowList rows = [] {
        ImmediateNative table[2] = {Nothing, UiGetBool<True>};
        return UiRowsOf(table);
    }();
    return rows;
}

}  // namespace ui_save_menu_natives

void UI_LoadMenuHandles() {
    // A handle that cannot be made is skipped and the others are still loaded. Each kind must go
    // with its own load call, since the natives find a screen by kind alone.
    if (UIScreenHandle* h = UI_CreateScreenHandle(UIGlobalHandle::kProfileMenu)) h->LoadProfileMenu();
    if (UIScreenHandle* h = UI_CreateScreenHandle(UIGlobalHandle::kSaveMenu)) h->LoadSaveMenu();
    if (UIScreenHandle* h = UI_CreateScreenHandle(UIGlobalHandle::kLoadMenu)) h->LoadLoadMenu();
    if (UIScreenHandle* h = UI_CreateScreenHandle(UIGlobalHandle::kExperienceMenu)) h->LoadExperienceMenu();
}

void UI_RegisterSaveMenuClasses() {
    using namespace ui_save_menu_natives;
    // The rows functions are passed, not their tables; each table is built when its function is
    // first called. The names are the script classes' own, so changing one would cut its scripts
    // off from these natives.
    qel::UI_RegisterWordValueClass("NtUISaveMenu", &SaveMenuRows);
    qel::UI_RegisterWordValueClass("NtUILoadMenu", &LoadMenuRows);
    qel::UI_RegisterWordValueClass("NtUIProfileMenu", &ProfileMenuRows);
    qel::UI_RegisterWordValueClass("NtUIExperienceAdjustmentMenu", &ExperienceMenuRows);
    qel::UI_RegisterWordValueClass("NtUIPS3SaveLoad", &Ps3SaveLoadRows);
    qel::UI_RegisterWordValueClass("NtUIPS3GameData", &Ps3GameDataRows);
}
