/*
 * Holds one text table in memory, as the file's buffer plus pointers into it, and swaps it when
 * the language changes. SetLanguage drives a switch: ChangeLanguageMask repeats LanguageMaskStep
 * until the state counter reaches 2, and the first step that finds the file systems idle sets
 * their mask and reloads the table through the folder prefix. The folder therefore has to be
 * selected before the first load. Pointers into the buffer die at the next load or reset.
 */
#include "app/text/local_str.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/fatal/fatal_error.h"
#include "app/text/text_table.h"
#include "core/options/game_options.h"
#include "data/save/save_buffer.h"
#include "data/fs/multi_file_system.h"

namespace {

constexpr size_t kPrefixSize = 260;

char* s_tableBuffer = nullptr;           // the whole file, NUL-terminated
std::vector<const char*> s_texts;        // one pointer per entry into s_tableBuffer
char s_prefix[kPrefixSize] = "";

// The prefix already ends in a backslash, so folder PC-W gives PC-W\local\locals.bin.
std::string TablePath() { return std::string(s_prefix) + "local\\locals.bin"; }

void FreeTable() {
    s_texts.clear();
    delete[] s_tableBuffer;
    s_tableBuffer = nullptr;
}

}  // namespace

const char* GetLocalStr(int id) {
    if (id < 0 || static_cast<size_t>(id) >= s_texts.size()) return kOutOfTableRangeText;
    return s_texts[static_cast<size_t>(id)];
}

const char* GetLocalStrOrNull(int id) {
    if (id < 0 || static_cast<size_t>(id) >= s_texts.size()) return nullptr;
    return s_texts[static_cast<size_t>(id)];
}

int32_t GetLocalStrCount() { return static_cast<int32_t>(s_texts.size()); }

void LoadLocalizationTable() {
    const std::string path = TablePath();
    // The old table goes first, so a fatal error raised below finds no texts and GetLocalStrOrNull
    // answers null.
    FreeTable();
    qel::FileSystem* fileSystem = qel::GetMultiFileSystem();
    uint32_t size = 0;
    char* buffer = fileSystem ? qel::LoadWholeFile(path.c_str(), fileSystem, &size) : nullptr;
    if (!buffer) FatalError("ERROR: Could Not Load Localization Table: %s\n", path.c_str());

    // Parsed into a local list; the shared buffer and pointers are set together only after the
    // whole table has passed.
    std::vector<const char*> texts;
    const std::string error = ParseTextTable(buffer, size, &texts);
    if (!error.empty()) {
        delete[] buffer;
        FatalError("ERROR: Could Not Load Localization Table: %s (%s)\n", path.c_str(), error.c_str());
    }
    s_tableBuffer = buffer;
    s_texts = std::move(texts);
}

void SetLocalizationFolder(const char* folder) { std::snprintf(s_prefix, sizeof s_prefix, "%s\\", folder); }

const char* GetLocalizationPrefix() { return s_prefix; }

const char* ChooseLanguageFolder(qel::FileSystem* fileSystem, void (*selectFolder)(const char* folder)) {
    const char* chosen = kLanguageFolders[kLanguageFolderCount - 1];
    for (const char* folder : kLanguageFolders) {
        SetLocalizationFolder(folder);
        // Runs before the existence test, so whatever the callback redirects is in place when the
        // file is looked up.
        if (selectFolder) selectFolder(folder);
        chosen = folder;
        if (fileSystem && fileSystem->FileExists(TablePath().c_str())) break;
    }
    return chosen;
}

// ---------------------------------------------------------------------------
// Language switch

namespace {

constexpr int32_t kChangeDone = 2;

int32_t s_language = -1;
uint32_t s_pendingMask = 0;
// 0 when a change starts, 1 once the mask is set and the table reloaded, 2 when the file systems
// were found idle again after that.
int32_t s_changeState = 0;
LanguageChangeHooks s_hooks;

}  // namespace

int32_t GetLanguage() { return s_language; }

void SetLanguageChangeHooks(const LanguageChangeHooks& hooks) { s_hooks = hooks; }

void SetLanguageRenderHook(void (*renderFrontEndFrame)()) { s_hooks.renderFrontEndFrame = renderFrontEndFrame; }
void SetLanguageFontHook(void (*reloadTextFonts)(int32_t language)) { s_hooks.reloadTextFonts = reloadTextFonts; }

void SetLanguage(int32_t index) {
    // Before any language is set s_language is -1, so an index of -1 stops here too. Later, -1
    // passes and becomes 0, and the switch runs again even if 0 is already current.
    if (index == s_language) return;
    // The mask has one bit per language; anything beyond it cannot be a language
    // and would make the shift undefined.
    if (index < -1 || index > 31) return;
    if (index == -1) index = 0;
    // Set before the mask change and the hooks, so GetLanguage already gives the new language
    // while they run.
    s_language = index;
    ChangeLanguageMask(1u << index);
    if (!s_tableBuffer) LoadLocalizationTable();
    if (s_hooks.renderFrontEndFrame) s_hooks.renderFrontEndFrame();
    if (s_hooks.reloadTextFonts) s_hooks.reloadTextFonts(index);
}

void SetLanguageFromOption(float value) {
    const int32_t index = GameOptionToInt(value);
    SetLanguage(index);
    if (s_hooks.storeProfileLanguage) s_hooks.storeProfileLanguage(index);
}

namespace {
int32_t ApplyLanguageOption(float value) {
    SetLanguageFromOption(value);
    ProfileStoreU16(SAVE_GetFirstLiveProfile(), profile::kLanguage, static_cast<uint16_t>(GameOptionToInt(value)));
    return 0;
}
}  // namespace

void TEXT_RegisterGameOptions() {
    static const GameOptionRoutine kRoutines[] = {{149, &ApplyLanguageOption}};
    RegisterGameOptionRoutines(kRoutines);
}

void ChangeLanguageMask(uint32_t mask) {
    qel::FileSystem* fileSystem = qel::GetMultiFileSystem();
    // Without a file system the mask counts as all languages, which a single-language mask does
    // not equal, so the change restarts and the table load is attempted.
    const uint32_t current = fileSystem ? fileSystem->GetLanguageMask() : qel::kAllLanguagesMask;
    if (mask != current) {
        s_changeState = 0;
    } else if (s_changeState == kChangeDone) {
        return;
    }
    // Remembered on both roads: a first change that finds the mask already in
    // place must still set this mask, not one left from no earlier change.
    s_pendingMask = mask;
    while (s_changeState != kChangeDone) LanguageMaskStep();
}

void LanguageMaskStep() {
    if (s_changeState == kChangeDone) return;
    qel::FileSystem* fileSystem = qel::GetMultiFileSystem();
    if (fileSystem) {
        // Pumps pending work while busy; the counter stays put until the status is 0, and
        // ChangeLanguageMask simply calls again.
        fileSystem->Process();
        if (fileSystem->GetStatus() != 0) return;
    }
    ++s_changeState;
    if (s_changeState == 1) {
        if (fileSystem) fileSystem->SetLanguageMask(s_pendingMask);
        LoadLocalizationTable();
    }
}

void ResetLocalization() {
    FreeTable();
    s_language = -1;
    s_pendingMask = 0;
    // Back at 0, the next SetLanguage reloads the table even when the file systems still carry
    // that language's mask.
    s_changeState = 0;
    s_hooks = LanguageChangeHooks{};
}
