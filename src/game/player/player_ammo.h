// A player's ammunition levels: for each of the 14 ammunition types a base
// level (raised for good by upgrades) and a bonus level (added and removed by
// the equipped artifacts and relic), read through the player's
// ammunition-type table. The levels drive the health maximum (type 0), the
// pool maximum (type 1) and the health and pool regeneration (types 12 and
// 13). Main thread only.
#pragma once
#include <cstdint>

#include "data/objects/player_banks.h"
#include "game/player/player_object_data.h"

class Player;

// The content columns present: bit 0 (the base game) always, bit c for
// content pack c (1-5) while the content-pack table reports its archive
// mounted; no other column is ever present.
uint32_t PLAYER_PresentContentColumns();

class PlayerAmmo {
public:
    static constexpr int32_t kTypes = 14;
    static bool ValidType(int32_t type) { return type >= 0 && type < kTypes; }

    int32_t base[kTypes] = {};
    int32_t bonus[kTypes] = {};
    float healthRegenCarry = 0.0f;   // fraction of a health point carried between frames (type 12)
    float poolRegenCarry = 0.0f;     // fraction of a pool unit carried between frames (type 13)
    const PlayerAmmoTypeRow* typeRows = nullptr;
    uint32_t typeCount = 0;
    Player* owner = nullptr;         // bound by the player's set-up

    // Binds the type table (null or a count of 0: no rows).
    void SetTypeTable(const PlayerAmmoTypeRow* rows, uint32_t count) {
        typeRows = count > 0 ? rows : nullptr;
        typeCount = rows != nullptr ? count : 0;
    }
    // The row of `type`; null above 13 or without one.
    const PlayerAmmoTypeRow* FindEntry(int32_t type) const;
    // The row's capacity; 0 without a row.
    int32_t GetEntryValue(int32_t type) const;
    // The row's per-level value: the int for types 0 and 1, the float as an
    // integer for 12 and 13, else 0.
    int32_t GetEntryParam(int32_t type) const;
    // min(base, capacity), not below 0; 0 without a row, above 13, or for a
    // locked type while the relic power is off.
    int32_t GetLoadedAmmo(int32_t type) const;
    // min(bonus, bonusMax), raised to bonusMin; the same 0 cases.
    int32_t GetSpareAmmo(int32_t type) const;
    int32_t GetTotalAmmo(int32_t type) const { return ValidType(type) ? GetLoadedAmmo(type) + GetSpareAmmo(type) : 0; }
    // The levels of `type` times its per-level value (the int for rows of
    // types 0 and 1, the float for 12 and 13); 0 for other rows, without a
    // row and for a locked one while the relic power is off.
    int32_t GetScaledValue(int32_t type) const;
    // The per-frame rate of a type: its levels times the float per-level
    // value for types 2-9 and 11-13; 0 otherwise, and for a locked or
    // missing type.
    float GetRate(int32_t type) const;
    // Whether the owner's relic power is on (locked types count then).
    bool RelicPowerActive() const;

    // Each row in order: kinds 0-13 change one type, 15 every type but 7
    // and 10, 16 types 0-6 and 8; `toBonus` changes the bonus, else the base
    // (with a recompute after each base change). Kinds 17-19 give a weapon,
    // an artifact or a relic, only with a positive sign.
    void ApplyModifiers(const AmmoModifierList& list, bool toBonus, int32_t sign);
    void ApplyUpgrade(const AmmoModifierList& list) { ApplyModifiers(list, false, +1); }
    void AddGearModifiers(const AmmoModifierList& list) { ApplyModifiers(list, true, +1); }
    void RemoveGearModifiers(const AmmoModifierList& list) { ApplyModifiers(list, true, -1); }
    // The health maximum follows type 0 (the current health moves with it),
    // the pool maximum follows type 1, and the HUD hears of the change.
    void Recompute();
    // The upgrades of the player's content rows (player_object_data.h), once
    // for the player's life: each row's ammunition upgrade for every column
    // of the row that `presentColumns` holds (bit c: content pack c is
    // present), then its level upgrade for every level entry whose flags
    // are all set in level-progress entry e of table `progressPlayer` (0 or
    // 1). A second call (a checkpoint restore sends the progress again)
    // changes nothing: the levels it raised are kept in the base levels. No
    // rows, a null list or an entry naming more flags than it holds give
    // nothing; nothing past the counts is read. Answers how many upgrade
    // lists were applied.
    int32_t ApplyContentRows(const PlayerGearTables& gear, uint32_t presentColumns, int32_t progressPlayer);
    bool contentRowsApplied = false;   // cleared by the set-up with the base levels
    // Adds to the base level of `type` and recomputes; ignored above 13.
    void AddLoaded(int32_t type, int32_t delta);
    // The per-frame regeneration: whole pool units (type 13) and health
    // points (type 12) from the carried fractions.
    void ApplyRates();

    // ---- Values other readers keep with the table ----
    // The upgrade values by upgrade kind (kind 11: the damage resistance, a
    // fraction); 0 for a kind outside the table.
    static constexpr int32_t kUpgradeKinds = 16;
    static constexpr int32_t kUpgradeResistance = 11;
    float GetUpgradeValue(int32_t kind) const { return kind >= 0 && kind < kUpgradeKinds ? upgrades[kind] : 0.0f; }
    float upgrades[kUpgradeKinds] = {};
    // The row's float for row types 2-13 other than 3, 5, 8 and 10; 0 for
    // other types and without a row.
    float GetEntryFloat(int32_t type) const;
    // What a holder of none of the type's rounds plays at (the climb and
    // ammunition playback rates); 0 for a type outside 0-13.
    float GetEntryBaseValue(int32_t type) const { return ValidType(type) ? baseValues[type] : 0.0f; }
    float baseValues[kTypes] = {};

    // The ammunition pickup's native: one base level of type 0 for the player
    // that owns the pickup (nothing for another owner).
    static void AddOneOfType0(Instance* pickup);
    // Total of type 2 of the player the instance is; 0 for another instance.
    static int32_t GetTotalOfType2(const Instance* player);
};
