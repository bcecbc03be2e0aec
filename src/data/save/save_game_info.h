// The save-game info table: what the load menu shows of the saved games, as
// listing the save folder's ".vemrasave" files fills it. Up to 32 records
// newest first (equal times in the order they were listed) and, apart from
// them, the autosave's record (index 32 for the menus). Each record holds
// the file name without extension, the save's date and time texts in local
// time and the level name of the file's header (its third header text).
// Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "net/userdata/user_data_file.h"

struct SaveListEntry {
    std::u16string name;     // without extension
    std::string narrowName;
    int64_t fileTime = 0;
    std::string dateText;    // "%02d-%02d-%04d" (day, month, year)
    std::string timeText;    // "%02d:%02d:%02d"
    std::string description;
    std::string levelName;   // the header's level name; empty without one
};
constexpr int32_t kSaveListCapacity = 32;
// The autosave's record as the menus index it.
constexpr int32_t kSaveInfoAutosaveIndex = 32;
struct SaveList {
    SaveListEntry entries[kSaveListCapacity];
    int32_t count = 0;
    SaveListEntry autosave;
    bool hasAutosave = false;
};
using SaveGameInfoTable = SaveList;
const SaveList& GetSaveList();
void ClearSaveList();
// The enumeration callback that fills the table. `path`, when given and the
// time is not valid, is asked for the file's write time; `levelName` is the
// header's level name (none: empty).
void ListSaveFile(const char* name, const char* path, int64_t writeTime, bool timeValid,
                  const char* levelName = nullptr);
// What a listing of the user-data worker gives for one stored file: the
// record its header was read into and that read's result. Files without
// the ".vemrasave" extension (case ignored) are passed by; the level name
// comes from the rich header of a header read whole.
void SAVE_ListStoredFile(const SaveFileRequest& record, UserDataResult result,
                         void (*list)(const char*, const char*, int64_t, bool, const char*));

// Lists the stored ".vemrasave" files into a cleared table at once, as the
// start of the game does so the menus find the saves before the first
// asynchronous listing; a listing that cannot start lists none.
void SAVE_ListSaveFolder(const std::string& folder);

// The number of listed saves (0 to 32; the autosave is apart).
int32_t SaveCount();
// Record `index` for the menus: 0 to SaveCount() - 1, and 32 for the
// autosave; null for any other index or an autosave not listed.
const SaveListEntry* SAVE_GetSaveGameInfo(int32_t index);
// The level name of a file's rich header (its third text), or "" when the
// bytes hold no sound rich header.
std::string SAVE_HeaderLevelName(const uint8_t* bytes, size_t size);
