// Writes the player banks (an object definition whose own-tables word names
// the bank record) in the layout of data/objects/player_banks.h.
#pragma once
#include <cstdint>
#include <vector>

#include "data/objects/player_banks.h"
#include "datagen/res_writer.h"

namespace datagen {

// One writer per kind of entry; an empty list writes a record of count 0.
ResSectionSpec BuildPlayerCharacterBankSection(uint32_t id, const std::vector<PlayerCharacterEntry>& entries);
ResSectionSpec BuildPlayerWeaponBankSection(uint32_t id, const std::vector<PlayerWeaponEntry>& entries);
// Artifacts and relics share their entry form.
ResSectionSpec BuildPlayerTreasureBankSection(uint32_t id, const std::vector<PlayerTreasureEntry>& entries);
// The same with each entry's modifier rows laid out in the bank (entry i
// takes modifiers[i]; missing or empty lists leave the entry's own words).
ResSectionSpec BuildPlayerTreasureBankSection(uint32_t id, const std::vector<PlayerTreasureEntry>& entries,
                                              const std::vector<std::vector<PlayerAmmoModifier>>& modifiers);

}  // namespace datagen
