// Seeds of the weapon ammunition table: the demo spear's data, a table whose
// entries run past the data, and one whose shot count does.
#include <cstdint>
#include <cstring>

#include "data/objects/weapon_object_data.h"
#include "datagen/weapon_objects.h"
#include "seeds/seed_registry.h"

VEMRA_FUZZ_SEEDS(weaponammo) {
    const std::vector<uint8_t> spear = datagen::DemoWeaponData(kObjectFamilyWeapon);
    seeds.Input("spear", fuzzseeds::Bytes(spear.begin(), spear.end()));
    fuzzseeds::Bytes entries(spear.begin(), spear.end());
    const uint16_t many = 5000;
    std::memcpy(entries.data() + weapon_data::kAmmoEntries, &many, 2);
    seeds.Input("entries-past-data", entries);
    fuzzseeds::Bytes shots(spear.begin(), spear.end());
    WeaponAmmoTable table;
    std::memcpy(&table, shots.data() + weapon_data::kAmmoEntries, sizeof table);
    const int32_t count = 1000;
    std::memcpy(shots.data() + table.entries, &count, 4);
    seeds.Input("shots-past-data", shots);
}
