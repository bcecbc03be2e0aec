/*
 * Reads the ammunition table out of a weapon's raw object data by byte offset. The table record is
 * copied from a fixed offset, and the offsets inside it are bounds-checked before a record is read
 * through them. The entry and row readers repeat the whole check on each call and keep no state,
 * while WEAPON_ShotAt has no size to test against and relies on the pointer and count from
 * WEAPON_AmmoEntryShots.
 */
#include "data/objects/weapon_ammo_table.h"

#include <cstring>

namespace {

// Subtracting instead of adding keeps a huge offset from wrapping. With size 612, offset 600
// admits 12 bytes but not 13.
bool Holds(uint32_t size, uint64_t at, uint64_t bytes) { return at <= size && bytes <= size - at; }

bool ReadTable(const uint8_t* data, uint32_t size, WeaponAmmoTable& table) {
    if (data == nullptr || !Holds(size, weapon_data::kAmmoEntries, sizeof table)) return false;
    std::memcpy(&table, data + weapon_data::kAmmoEntries, sizeof table);
    return true;
}

// Does no bounds check: the caller keeps i below entryCount and has had the entries range checked.
WeaponAmmoEntry EntryAt(const uint8_t* data, const WeaponAmmoTable& table, int32_t i) {
    WeaponAmmoEntry e;
    std::memcpy(&e, data + table.entries + static_cast<uint64_t>(i) * sizeof e, sizeof e);
    return e;
}

}  // namespace

const char* WEAPON_CheckAmmoTable(const uint8_t* data, uint32_t size) {
    WeaponAmmoTable table;
    if (!ReadTable(data, size, table)) return nullptr;
    // The rows are handed out whether or not the table has entries.
    if (table.rowCount > kWeaponAmmoMaxRows) return "too many ammunition rows";
    if (table.rowCount != 0 && !Holds(size, table.rows, uint64_t{table.rowCount} * sizeof(WeaponAmmoRow)))
        return "ammunition rows past the data";
    if (table.entryCount == 0) return nullptr;
    if (!Holds(size, table.entries, uint64_t{table.entryCount} * sizeof(WeaponAmmoEntry)))
        return "ammunition entries past the data";
    for (int32_t i = 0; i < table.entryCount; ++i) {
        const WeaponAmmoEntry e = EntryAt(data, table, i);
        // A count of zero or less leaves its offset unchecked, so WEAPON_AmmoEntryShots must not
        // use that offset.
        if (e.shotCount > 0 && !Holds(size, e.shots, uint64_t(e.shotCount) * sizeof(WeaponShotDefinition)))
            return "shot definitions past the data";
    }
    return nullptr;
}

bool WEAPON_AmmoEntryShots(const uint8_t* data, uint32_t size, int32_t entry, int32_t* count,
                           const uint8_t** shots) {
    WeaponAmmoTable table;
    if (count == nullptr || shots == nullptr || !ReadTable(data, size, table)) return false;
    if (entry < 0 || entry >= table.entryCount || WEAPON_CheckAmmoTable(data, size) != nullptr) return false;
    const WeaponAmmoEntry e = EntryAt(data, table, entry);
    *count = e.shotCount > 0 ? e.shotCount : 0;
    *shots = data + (e.shotCount > 0 ? e.shots : 0);
    return true;
}

int32_t WEAPON_AmmoRows(const uint8_t* data, uint32_t size, WeaponAmmoRow* out, int32_t capacity) {
    WeaponAmmoTable table;
    if (out == nullptr || !ReadTable(data, size, table) || WEAPON_CheckAmmoTable(data, size) != nullptr) return 0;
    // The check refuses tables above kWeaponAmmoMaxRows, so a buffer of that many rows takes them
    // all.
    const int32_t n = table.rowCount < capacity ? table.rowCount : capacity;
    for (int32_t i = 0; i < n; ++i)
        std::memcpy(&out[i], data + table.rows + static_cast<uint64_t>(i) * sizeof(WeaponAmmoRow), sizeof *out);
    return n;
}

// The index must lie from 0 to below the entry's count; index 2 reads from byte 128.
WeaponShotDefinition WEAPON_ShotAt(const uint8_t* shots, int32_t index) {
    WeaponShotDefinition s;
    std::memcpy(&s, shots + static_cast<uint64_t>(index) * sizeof s, sizeof s);
    return s;
}
