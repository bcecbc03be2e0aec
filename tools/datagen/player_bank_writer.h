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

}  // namespace datagen
