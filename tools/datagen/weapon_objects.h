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
// "demo_round": the hitscan shot's ammunition object (fire type 1).
inline constexpr uint16_t kDemoRoundObjectId = 7010;
inline constexpr float kDemoBoltSpread = 10.0f;
inline constexpr float kDemoBoltSpeed = 30.0f;
inline constexpr float kDemoRoundDamage = 5.0f;
// A shot definition of the demo entry.
WeaponShotDefinition DemoShot(uint16_t objectId, int8_t pellets, int32_t spreadMode, float halfAngle);
// An ammunition table of one entry holding `shots`, appended to `bytes`
// (which must already hold the fixed record).
void AppendAmmoEntry(std::vector<uint8_t>& bytes, const std::vector<WeaponShotDefinition>& shots);
// "demo_round"'s family data: the inert family with fire type 1 in its
// descriptor block.
ObjectDefinitionSpec DemoRoundDefinition();
// The object data of a weapon of `family` (0 or 39) as the family reads it
// (data/objects/weapon_object_data.h). The player's weapon (family 0) fires
// from its muzzle and carries one ammunition entry of two shots: three
// "demo_bolt" pellets fanned over -10..+10 degrees and one hitscan pellet of
// "demo_round".
std::vector<uint8_t> DemoWeaponData(uint16_t family);
ObjectDefinitionSpec DemoWeaponDefinition(uint16_t family);

}  // namespace datagen
