// A weapon's ammunition table comes from its object's data: any bytes are
// read as the weapon's data. The table is either refused or every entry,
// shot definition and row it hands out lies inside the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "data/objects/weapon_ammo_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > (1u << 16)) return 0;
    // Exactly the input bytes on the heap, so a read past them is caught.
    std::vector<uint8_t> data(bytes, bytes + size);
    const auto n = static_cast<uint32_t>(size);
    const char* refused = WEAPON_CheckAmmoTable(data.data(), n);
    WeaponAmmoRow rows[kWeaponAmmoMaxRows];
    const int32_t rowCount = WEAPON_AmmoRows(data.data(), n, rows, kWeaponAmmoMaxRows);
    if (refused != nullptr && rowCount != 0) std::abort();
    for (int32_t entry = -1; entry < 70000; entry += entry < 8 ? 1 : 9000) {
        int32_t count = 0;
        const uint8_t* shots = nullptr;
        if (!WEAPON_AmmoEntryShots(data.data(), n, entry, &count, &shots)) continue;
        if (refused != nullptr || count < 0) std::abort();
        for (int32_t i = 0; i < count; ++i) {
            const WeaponShotDefinition shot = WEAPON_ShotAt(shots, i);
            if (shot.pelletCount > 127) std::abort();
        }
    }
    return 0;
}
