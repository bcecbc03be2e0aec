/*
 * Keeps one process-wide table of the saves found in a folder, newest first, with the autosave
 * held apart from the numbered entries. SAVE_ListSaveFolder empties the table, starts an
 * enumeration and pumps the user data manager until it is idle. Each file reported on the way
 * passes through SAVE_ListStoredFile, which filters by extension and takes the level name from the
 * header, then ListSaveFile, which formats and inserts the entry. Lookups then read that same
 * table.
 */
#include "data/save/save_game_info.h"

#include <strings.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "data/save/local_save.h"
#include "net/userdata/pc_user_data_manager.h"
#include "net/userdata/user_data_file.h"

namespace {

// Allocated on first use and never deleted, so references and pointers into it stay usable even
// during static destruction.
SaveList& Table() {
    static SaveList* s_table = new SaveList();
    return *s_table;
}

int64_t FileWriteTime(const char* path, bool* valid) {
    struct stat st {};
    *valid = stat(path, &st) == 0;
    return *valid ? static_cast<int64_t>(st.st_mtime) : 0;
}

// Assembles the value bytewise, lowest byte first, so p needs no alignment and the host's byte
// order does not matter: 01 02 00 00 gives 513.
uint32_t LoadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

std::string SAVE_HeaderLevelName(const uint8_t* bytes, size_t size) {
    if (bytes == nullptr || size < kRichHeaderSize) return {};
    if (LoadU32(bytes) != kRichHeaderMagic || LoadU32(bytes + 4) != kRichHeaderVersion ||
        LoadU32(bytes + 8) != kRichHeaderSize)
        return {};
    // The text is outside data: it is taken up to its terminator or the end
    // of its field, whichever comes first.
    const uint8_t* text = bytes + kRichHeaderTextOffsets[2];
    std::u16string units;
    for (uint32_t i = 0; i < kRichHeaderTextUnits; ++i) {
        const char16_t c = static_cast<char16_t>(text[2 * i] | text[2 * i + 1] << 8);
        if (c == 0) break;
        units.push_back(c);
    }
    return Utf16ToUtf8(units.c_str());
}

const SaveList& GetSaveList() { return Table(); }

void ClearSaveList() {
    SaveList& l = Table();
    for (SaveListEntry& e : l.entries) e = SaveListEntry{};
    l.count = 0;
    l.autosave = SaveListEntry{};
    l.hasAutosave = false;
}

void ListSaveFile(const char* name, const char* path, int64_t writeTime, bool timeValid, const char* levelName) {
    SaveList& l = Table();
    std::string base = name ? name : "";
    if (!IsPlainFileName(base)) return;
    // Cuts at the first dot, not the last: "a.b.c" is listed as "a".
    base = base.substr(0, base.find('.'));
    bool valid = timeValid;
    int64_t time = writeTime;
    if (!valid && path) time = FileWriteTime(path, &valid);
    SaveListEntry entry;
    entry.narrowName = base;
    // UTF-16 never needs more units than UTF-8 has bytes, so the byte count plus a terminator is
    // room enough.
    std::vector<char16_t> wide(base.size() + 1);
    Utf8ToUtf16Cut(base.c_str(), wide.data(), static_cast<int32_t>(wide.size()));
    entry.name = wide.data();
    entry.fileTime = time;
    if (levelName != nullptr) entry.levelName = levelName;
    struct tm local {};
    const time_t t = static_cast<time_t>(time);
    if (valid && localtime_r(&t, &local) != nullptr) {
        char date[32], clock[32];
        std::snprintf(date, sizeof date, "%02d-%02d-%04d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
        std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
        entry.dateText = date;
        entry.timeText = clock;
    }
    // The autosave takes no numbered slot, so it is stored even when the table is full; a second
    // match replaces the first.
    if (strcasecmp(base.c_str(), kAutosaveName) == 0) {
        l.autosave = std::move(entry);
        l.hasAutosave = true;
        return;
    }
    // Also keeps the shift below in bounds, since that writes to entries[count].
    if (l.count >= kSaveListCapacity) return;
    int32_t at = 0;
    while (at < l.count && l.entries[at].fileTime >= time) ++at;
    // Moves from the back so nothing is overwritten before it has moved. With times 90, 70, 50 and
    // a new 70, the search stops at 2: 50 goes to slot 3 and the new entry follows its equal.
    for (int32_t i = l.count; i > at; --i) l.entries[i] = std::move(l.entries[i - 1]);
    l.entries[at] = std::move(entry);
    ++l.count;
}

void SAVE_ListStoredFile(const SaveFileRequest& record, UserDataResult result,
                         void (*list)(const char*, const char*, int64_t, bool, const char*)) {
    if (list == nullptr) return;
    const std::string full = Utf16ToUtf8(record.fileName);
    const size_t slash = full.rfind('/');
    const std::string name = slash == std::string::npos ? full : full.substr(slash + 1);
    const size_t extension = std::strlen(kLocalSaveExtension);
    if (name.size() <= extension || strcasecmp(name.c_str() + name.size() - extension, kLocalSaveExtension) != 0) return;
    // Remote storage keeps its files in the save folder: their write time is
    // that file's.
    const std::string path = slash == std::string::npos ? UserDataSaveFolder() + name : full;
    // A failed read or a missing rich header costs the entry its level name, not its place in the
    // list.
    const std::string level = result == UserDataResult::Ok && record.hasRichHeader
                                  ? SAVE_HeaderLevelName(record.richHeader.data(), record.richHeader.size())
                                  : std::string();
    // Passing the time as not valid makes ListSaveFile take it from the file at path.
    list(name.c_str(), path.c_str(), 0, false, level.c_str());
}

void SAVE_ListSaveFolder(const std::string& folder) {
    ClearSaveList();
    PCUserDataManager& manager = GetUserDataManager();
    const auto listOne = [](SaveFileRequest* record, UserDataResult result, void*) {
        SAVE_ListStoredFile(*record, result, &ListSaveFile);
        return true;
    };
    if (manager.Enumerate(folder, kLocalSavePattern, listOne, nullptr) != UserDataResult::Ok) return;
    // The game starts with its list: the listing's reads are waited for.
    while (manager.Update() != PCUserDataManager::kModeIdle) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

int32_t SaveCount() { return Table().count; }

// The pointer refers to a table slot, not a copy: a later insertion or clearing changes what it
// shows. Null means no such save.
const SaveListEntry* SAVE_GetSaveGameInfo(int32_t index) {
    const SaveList& l = Table();
    // Indexes come from scripts: only the listed records and the autosave's.
    if (index == kSaveInfoAutosaveIndex) return l.hasAutosave ? &l.autosave : nullptr;
    if (index < 0 || index >= l.count) return nullptr;
    return &l.entries[index];
}
