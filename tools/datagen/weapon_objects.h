// The demo weapons: "demo_spear" (family 0, the player's default weapon)
// and "demo_rbweapon" (family 39), each on the turntable's skeleton with two
// animations (idle 0, collect 1) and a pickup delay of 0.5 s.
#pragma once
#include <cstdint>
#include <vector>

#include "data/objects/weapon_object_data.h"
#include "datagen/object_writer.h"

namespace datagen {

inline constexpr uint16_t kDemoRbWeaponObjectId = 3901;
inline constexpr float kDemoWeaponPickupDelay = 0.5f;

// The object data of a weapon of `family` (0 or 39) as the family reads it
// (data/objects/weapon_object_data.h).
std::vector<uint8_t> DemoWeaponData(uint16_t family);
ObjectDefinitionSpec DemoWeaponDefinition(uint16_t family);

}  // namespace datagen
