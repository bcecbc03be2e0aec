// The reader of a weapon's ammunition table (weapon_object_data.h): every
// count and offset it hands out is checked against the object's data first,
// so a table that runs past its data gives no entry, never a read beyond it.
#pragma once
#include <cstdint>

#include "data/objects/weapon_object_data.h"

// Why a table was refused; null when it is sound (or there is none).
// A weapon whose data ends before the table has none.
const char* WEAPON_CheckAmmoTable(const uint8_t* data, uint32_t size);

// Entry `entry`'s shot definitions: their count (a negative count reads as
// 0) and the first record, inside the data. False for an entry that does
// not exist or a table that is refused.
bool WEAPON_AmmoEntryShots(const uint8_t* data, uint32_t size, int32_t entry, int32_t* count,
                           const uint8_t** shots);

// The table's rows copied out (at most `capacity`), for the choice among
// the entries; 0 without rows or for a refused table.
int32_t WEAPON_AmmoRows(const uint8_t* data, uint32_t size, WeaponAmmoRow* out, int32_t capacity);

// Shot definition `index` of an entry's records, copied out.
WeaponShotDefinition WEAPON_ShotAt(const uint8_t* shots, int32_t index);
