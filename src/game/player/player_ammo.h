// A player's ammunition table: per ammunition type (0-13) the total and
// loaded rounds and an entry of four words. Least form: the weapon code
// fills it in. Main thread only.
#pragma once
#include <cstdint>

struct PlayerAmmoEntry {
    int32_t words[4] = {};   // 0: the entry's type; 1: its value; 2 and 3 read by the scripts
    float floatValue = 0.0f;   // read for the types that carry a float
    float baseValue = 0.0f;    // what a holder of none of the rounds it scales plays at
};

class Player;

class PlayerAmmo {
public:
    Player* owner = nullptr;   // bound by the player's set-up
    static constexpr int32_t kTypes = 14;
    static bool ValidType(int32_t type) { return type >= 0 && type < kTypes; }
    // 0 for a type outside 0-13.
    int32_t GetTotalAmmo(int32_t type) const { return ValidType(type) ? total[type] : 0; }
    int32_t GetLoadedAmmo(int32_t type) const { return ValidType(type) ? loaded[type] : 0; }
    // The type's entry; null when it has none.
    const PlayerAmmoEntry* FindEntry(int32_t type) const {
        return ValidType(type) && hasEntry[type] ? &entries[type] : nullptr;
    }
    int32_t GetEntryValue(int32_t type) const {
        const PlayerAmmoEntry* entry = FindEntry(type);
        return entry != nullptr ? entry->words[1] : 0;
    }
    // The entry's float for entry types 2-13 other than 3, 5, 8 and 10; 0
    // for other types and without an entry.
    float GetEntryFloat(int32_t type) const {
        const PlayerAmmoEntry* entry = FindEntry(type);
        if (entry == nullptr) return 0.0f;
        const int32_t kind = entry->words[0];
        const bool carriesFloat = kind >= 2 && kind <= 13 && kind != 3 && kind != 5 && kind != 8 && kind != 10;
        return carriesFloat ? entry->floatValue : 0.0f;
    }
    float GetEntryBaseValue(int32_t type) const {
        const PlayerAmmoEntry* entry = FindEntry(type);
        return entry != nullptr ? entry->baseValue : 0.0f;
    }

    // The upgrade values by upgrade kind (kind 11: the damage resistance, a
    // fraction); 0 for a kind outside the table.
    static constexpr int32_t kUpgradeKinds = 16;
    static constexpr int32_t kUpgradeResistance = 11;
    float GetUpgradeValue(int32_t kind) const { return kind >= 0 && kind < kUpgradeKinds ? upgrades[kind] : 0.0f; }
    float upgrades[kUpgradeKinds] = {};

    int32_t total[kTypes] = {};
    int32_t loaded[kTypes] = {};
    PlayerAmmoEntry entries[kTypes];
    bool hasEntry[kTypes] = {};
};
