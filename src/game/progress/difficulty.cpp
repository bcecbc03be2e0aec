/*
 * Holds the difficulty tables loaded from the general bank and picks the rows that apply now. A
 * lookup goes from the current mode to its index in the mode list, to the table entry at the same
 * index, and then to the variant for the player count. The two lists are therefore tied by
 * position and must be loaded together. All state sits in function-local statics, and the getters
 * return pointers into them, so a reload invalidates pointers taken earlier.
 */
#include "game/progress/difficulty.h"

#include <cstring>

#include "core/tracker/game_tracker.h"
#include "data/objects/level_info_bank.h"
#include "data/stream/stream_unit.h"
#include "game/player/player_manager.h"
#include "net/network_manager.h"

std::vector<DifficultyEntry>& GameTuning_GetDifficultyTable() {
    static std::vector<DifficultyEntry> table;
    return table;
}

std::vector<int32_t>& GameData_GetModeList() {
    static std::vector<int32_t> modes;
    return modes;
}

void GAME_LoadDifficultyTables(const GeneralBankRecord* bank) {
    std::vector<DifficultyEntry>& table = GameTuning_GetDifficultyTable();
    std::vector<int32_t>& modes = GameData_GetModeList();
    // Everything is emptied before the null check, so a missing bank cannot leave rows of an
    // earlier one behind.
    table.clear();
    modes.clear();
    GameData_GetModeTextIds().clear();
    GameData_GlobalFlags() = 0;
    if (bank == nullptr) return;
    for (uint32_t i = 0; i < bank->modeCount; ++i) {
        // Modes and text ids are pushed in step, so one index serves both lists.
        modes.push_back(bank->modes.Get()[i].mode);
        GameData_GetModeTextIds().push_back(bank->modes.Get()[i].textId);
    }
    GameData_GlobalFlags() = bank->gameDataFlags;
    table.resize(bank->difficultyCount);
    for (uint32_t i = 0; i < bank->difficultyCount; ++i) {
        const GeneralBankDifficultyEntry& entry = bank->difficulty.Get()[i];
        const DifficultyVariant* variants = entry.variants.Get();
        // An entry without variants stays in the table to keep later indices aligned; its variant
        // lookup gives null.
        if (variants != nullptr) table[i].variants.assign(variants, variants + entry.variantCount);
        const GeneralBankSlotLimit* limits = entry.slotLimits.Get();
        for (uint32_t k = 0; limits != nullptr && k < entry.slotLimitCount; ++k)
            table[i].combatSlotLimits.push_back(
                CombatSlotLimit{limits[k].slotClass, limits[k].limit, limits[k].cooldown});
    }
}

DifficultySettings& GAME_GetDifficultySettings() {
    static DifficultySettings settings;
    return settings;
}

namespace {

int32_t CurrentMode() {
    // Tested first, so a fixed level beats both the online override and the progress record.
    if (GameData_IsDifficultyFixedByLevel()) return 2;
    const DifficultySettings& settings = GAME_GetDifficultySettings();
    if (IsOnlineGameActive() && !IsNetworkHost() && settings.modeOverride != -1) return settings.modeOverride;
    return settings.progressMode;
}

int32_t PlayerCount() {
    // Stops at the first empty slot: players in slots 0 and 2 count as one.
    int32_t held = 0;
    while (held < PlayerManager::kMaxPlayers && PlayerManager::GetPlayer(held) != nullptr) ++held;
    return held != 0 ? held : PlayerManager::GetSessionPlayerCount();
}

// The first variant made for this many players; variant 0 when none is.
const DifficultyVariant* FindPlayerCountVariant(const DifficultyEntry& entry) {
    if (entry.variants.empty()) return nullptr;
    const int32_t players = PlayerCount();
    for (const DifficultyVariant& v : entry.variants)
        if (v.playerCount == players) return &v;
    // With variants for 1 and 2 players, a game of three gets variant 0.
    return &entry.variants[0];
}

}  // namespace

int32_t GetGameDifficulty() { return CurrentMode(); }

bool GameData_IsDifficultyFixedByLevel() {
    const int32_t pack = ContentPack_GetCurrent();
    // Only the first six characters count and case matters, so "combat01" matches and "Combat01"
    // does not.
    return pack >= 1 && pack <= 3 && std::strncmp(gGT.levelName, "combat", 6) == 0;
}

std::vector<int32_t>& GameData_GetModeTextIds() {
    static std::vector<int32_t> ids;
    return ids;
}

uint32_t& GameData_GlobalFlags() {
    static uint32_t flags = 0;
    return flags;
}

int32_t GameData_FindModeEntry() {
    const int32_t mode = CurrentMode();
    const std::vector<int32_t>& modes = GameData_GetModeList();
    for (size_t i = 0; i < modes.size(); ++i)
        if (modes[i] == mode) return static_cast<int32_t>(i);
    // An unknown mode shares index 0 with a real first match. With modes 0, 1 and 4, mode 4 gives
    // 2 and mode 7 gives 0.
    return 0;
}

const DifficultyEntry* GAME_GetCurrentDifficultyEntry() {
    const DifficultyEntry* entry = GAME_GetDifficultySettings().overrideEntry;
    if (entry != nullptr) return entry;
    const std::vector<DifficultyEntry>& table = GameTuning_GetDifficultyTable();
    const int32_t index = GameData_FindModeEntry();
    // The bank counts modes and difficulties separately, so a valid mode index can still lie past
    // the table.
    if (index < 0 || static_cast<size_t>(index) >= table.size()) return nullptr;
    return &table[static_cast<size_t>(index)];
}

const DifficultyVariant* GAME_GetCurrentDifficultyVariant() {
    const DifficultyEntry* entry = GAME_GetCurrentDifficultyEntry();
    return entry != nullptr ? FindPlayerCountVariant(*entry) : nullptr;
}

const CombatSlotLimit* DifficultyTuning_GetEntries(int32_t& count) {
    // Cleared first, so a caller looping over count does nothing when null comes back.
    count = 0;
    const DifficultyEntry* entry = GAME_GetCurrentDifficultyEntry();
    if (entry == nullptr || entry->combatSlotLimits.empty()) return nullptr;
    count = static_cast<int32_t>(entry->combatSlotLimits.size());
    return entry->combatSlotLimits.data();
}
