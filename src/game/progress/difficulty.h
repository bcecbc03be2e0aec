// The difficulty tuning the scripts read: the difficulty table (entries with
// variants keyed by player count), the mode list and the game flow's
// overrides. Game initialisation fills both tables from the general data
// bank; until then (and without the bank) they are empty, so the scripts read
// variant 0 of no entry: 0.0. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "data/objects/general_bank.h"

// How many melee attackers of a combat slot class a player admits at once
// (a negative limit: no limit), and the units between two grants in it.
struct CombatSlotLimit {
    int32_t slotClass = 0;
    int32_t limit = -1;
    float cooldown = 0.0f;   // negative: none
};

struct DifficultyEntry {
    std::vector<DifficultyVariant> variants;
    // The combat-slot limits of this difficulty; a class not listed has none.
    std::vector<CombatSlotLimit> combatSlotLimits;
};

// The difficulty table, by entry index.
std::vector<DifficultyEntry>& GameTuning_GetDifficultyTable();

// The general data bank's mode list: the first word of each 16-byte entry.
std::vector<int32_t>& GameData_GetModeList();
// The text id of each mode-list entry's name, by entry, and the bank's
// flags word (0 without a bank).
std::vector<int32_t>& GameData_GetModeTextIds();
uint32_t& GameData_GlobalFlags();

// Fills the difficulty table and the mode list from a checked general bank
// (GeneralBank_Check); null empties them.
void GAME_LoadDifficultyTables(const GeneralBankRecord* bank);

struct DifficultySettings {
    // Set by the game flow: used instead of the mode lookup (null: none).
    const DifficultyEntry* overrideEntry = nullptr;
    // The partner's mode on a joining machine (-1: none).
    int32_t modeOverride = -1;
    // The progress record's mode word: the profile's difficulty.
    int32_t progressMode = 0;
    // The profile's tutorial byte, and the one the host's settings give a
    // machine that does not host (the scripts read it there instead).
    uint8_t tutorial = 1;
    uint8_t tutorialOverride = 0;
};
DifficultySettings& GAME_GetDifficultySettings();

// The index of the first mode-list entry of the current mode, 0 when none
// matches: mode 2 in content packs 1-3 on a level whose name begins with
// "combat"; else, online on a machine that does not host, the mode override
// when set; else the progress record's mode word.
int32_t GameData_FindModeEntry();
// The current difficulty (the mode GameData_FindModeEntry looks up).
int32_t GetGameDifficulty();
// Whether the difficulty is fixed by the level: content packs 1-3 on a level
// whose name (the game tracker's) begins with "combat".
bool GameData_IsDifficultyFixedByLevel();
// The current entry's variant for the player count (the player manager's, or
// the session's when it holds none): the first whose count matches, else
// variant 0; null when there is no entry or it has no variants.
const DifficultyVariant* GAME_GetCurrentDifficultyVariant();
// The current entry (the override, else the mode's entry); null when none.
const DifficultyEntry* GAME_GetCurrentDifficultyEntry();
// The current difficulty's combat-slot rows and their count (null and 0
// without an entry or rows). The rows are kept per difficulty entry, the
// same for every player count.
const CombatSlotLimit* DifficultyTuning_GetEntries(int32_t& count);
