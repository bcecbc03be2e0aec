// The demo data set the game runs on when no other data is given: written by
// vemra-datagen and by tests that start the game on it.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "datagen/archive_writer.h"
#include "datagen/level_info_writer.h"
#include "data/objects/online_data_bank.h"
#include "data/objects/player_banks.h"

namespace datagen {

// Language folder the demo texts live in: the one start-up settles on when the
// folders it tries before it hold no table.
inline constexpr const char* kDemoLanguageFolder = "PCENGLISH";
// Archived path of the demo text table.
inline constexpr const char* kDemoTextTablePath = "PCENGLISH\\local\\locals.bin";
// The main archive's first part.
inline constexpr const char* kDemoMainArchive = "GAMEDATA.000";

// English texts of the shell: message boxes, failure and settings dialogs and
// the mouse button names.
const std::map<int32_t, std::string>& ShellTexts();
// The demo text table: the shell texts and the names of the demo levels.
const std::map<int32_t, std::string>& DemoTexts();
// The online data bank's text ids of the demo (each has a text in DemoTexts).
OnlineDataBankTextIds DemoOnlineTextIds();

// Fills the main archive with the demo files (later subsystems add theirs here).
void AddDemoFiles(ArchiveWriter& archive);
// The font data id the demo's general bank lists: the demo font's record
// (datagen/font_writer.h), carried by the bank's file with its texture.
inline constexpr uint32_t kDemoFontId = 1;
// The data item of the demo's unlockables table, carried by the general
// bank's file: a kind-1 group of rewards of categories 3 and 9, an empty
// group, and one unlock entry granted only outright.
inline constexpr uint32_t kDemoUnlockablesId = 200;
// The twelve global data banks as "PCENGLISH\\<name>.res", each one object section.
// The object files the demo level places.
void AddDemoLevelObjects(ArchiveWriter& archive);
void AddDemoGlobalBanks(ArchiveWriter& archive);
// The base level set of "levelinfosbank": "demo level one" (three items, a
// part objective of three parts, a flag objective) and "demo level two".
LevelSetSpec DemoLevelSet();
// The player banks' demo entries: "playercharactersbank" holds three
// characters (identifiers 1, 2 and 2 again, of slots 0, 1 and 1, named
// "demo hero", "demo partner" and "demo partner costume"), "playerweaponsbank" the weapon of
// "demo_spear" then one of key 7 whose name is text 6030, "demo sword";
// "playerartifactsbank" and "playerrelicsbank" two entries each without
// modifiers.
inline constexpr uint16_t kDemoSwordKey = 7;
inline constexpr int16_t kDemoSwordTextId = 6030;
inline constexpr int32_t kDemoCharacterTextIds[3] = {12160, 12161, 12162};
std::vector<PlayerCharacterEntry> DemoPlayerCharacters();
std::vector<PlayerWeaponEntry> DemoPlayerWeapons();
std::vector<PlayerTreasureEntry> DemoPlayerTreasures();
// The effect objects: "particle" and the ambience object "rainfx".
void AddDemoEffectObjects(ArchiveWriter& archive);

// Writes the demo data set into `dir` (created when missing).
// The demo's content pack: "PACK1.000" beside the main archive, holding one
// file, so content pack 1 is available (GetGameModeAvailability(1) is 3).
constexpr const char* kDemoPackArchive = "PACK1.000";
constexpr const char* kDemoPackFile = "dlc\\pack1.txt";
bool WriteDemoData(const std::filesystem::path& dir, std::string* error = nullptr);

}  // namespace datagen
