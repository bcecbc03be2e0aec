// The weapon family (family 0) as the inventory reads it. Least form until the
// weapon family is built: a weapon answers the item-record query with a
// record that files it into the weapon list and the weapon-data query with
// empty weapon data (no companion, no upgrade rows), and can be collected.
#pragma once
#include <cstdint>

class Instance;

uintptr_t WEAPON_ItemQuery(Instance* instance, int32_t query);
