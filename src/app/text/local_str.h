// Localised texts by identifier, the language folder they are read from and the
// switch between languages. Main thread only (lookups are plain reads and may
// come from anywhere, but not while a table is being loaded).
#pragma once
#include <cstdint>

#include "app/text/text_table.h"
#include "core/shell/shell_services.h"

namespace qel {
class FileSystem;
}

// Returned for an identifier outside the loaded table, or before any load.
inline constexpr const char* kOutOfTableRangeText = kShellTextOutOfRange;

// The UTF-8 text of entry `id`; never null. Entries stored empty give "";
// entries that are not valid UTF-8 give "Invalid UTF8 encoding".
const char* GetLocalStr(int id);

// GetLocalStr for users with texts of their own (the fatal path's dialog):
// null for an identifier outside the loaded table, or while none is loaded
// (a failed reload has freed it).
const char* GetLocalStrOrNull(int id);

// Number of entries of the loaded table (0 before the first load).
int32_t GetLocalStrCount();

// Loads "<data folder prefix>local\locals.bin" through the multi file system,
// replacing the previous table. A missing, empty or corrupt table ends the
// process ("ERROR: Could Not Load Localization Table: %s\n", naming the path).
void LoadLocalizationTable();

// Language folders start-up tries, in order.
inline constexpr const char* kLanguageFolders[] = {"PC-W", "PC-RUSS", "PC-PCH", "PCENGLISH"};
inline constexpr int32_t kLanguageFolderCount = 4;

// Makes `folder` the data folder: the prefix becomes "<folder>\".
void SetLocalizationFolder(const char* folder);
// The data folder prefix ("" until a folder is set).
const char* GetLocalizationPrefix();

// Start-up's choice of language folder: selects each folder in turn (calling
// `selectFolder` too, when given, so the rest of the data side follows) and
// keeps the first for which `fileSystem` has "<prefix>local\locals.bin". When
// none has, the last folder tried stays selected. Returns the folder.
const char* ChooseLanguageFolder(qel::FileSystem* fileSystem, void (*selectFolder)(const char* folder) = nullptr);

// Languages start-up can choose.
enum GameLanguage : int32_t {
    kLanguageEnglish = 0,
    kLanguageFrench = 1,
    kLanguageGerman = 2,
    kLanguageItalian = 3,
    kLanguageSpanish = 4,
    kLanguageJapanese = 5,
};

// The current language; -1 until SetLanguage ran.
int32_t GetLanguage();

// Switches the game to a language: the file systems' language mask becomes
// 1 << index (which reloads the table for that language), the table is loaded
// when none is yet, one front-end frame is drawn and the text fonts are made
// again. Nothing happens when `index` is the current language. -1 counts as 0
// (after that comparison); other values outside 0-31 are ignored.
void SetLanguage(int32_t index);

// The apply callback of the language game option: SetLanguage with the value
// truncated, then the value is stored as the first player's profile language.
void SetLanguageFromOption(float value);
// Registers the language option's (149) apply routine: SetLanguageFromOption,
// then the language is kept in the first player's profile record.
void TEXT_RegisterGameOptions();

// The file-system side of a language change: when `mask` differs from the
// multi file system's, waits until it is idle, sets the mask on every layer and
// reloads the table.
void ChangeLanguageMask(uint32_t mask);
// One step of that change; returns at once while the file systems are busy.
void LanguageMaskStep();

// Services of other subsystems that a language switch calls; any may be null
// (then that step is skipped). Installed by those subsystems at start-up.
struct LanguageChangeHooks {
    void (*renderFrontEndFrame)() = nullptr;
    // Releases the text fonts and creates them again for the language.
    void (*reloadTextFonts)(int32_t language) = nullptr;
    // Stores the language in the first player's profile record.
    void (*storeProfileLanguage)(int32_t language) = nullptr;
};
void SetLanguageChangeHooks(const LanguageChangeHooks& hooks);
// Installs only the front-end frame hook, keeping the others.
void SetLanguageRenderHook(void (*renderFrontEndFrame)());
// Installs only the font hook, keeping the others.
void SetLanguageFontHook(void (*reloadTextFonts)(int32_t language));

// Drops the loaded table and the language state (shutdown and tests).
void ResetLocalization();
