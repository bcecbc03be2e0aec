// A weapon instance's native record: what the weapon keeps of its own shots.
// The weapon's set-up gives an instance its record (WEAPON_SetRecord) and its
// release takes it back; the player code reads and writes it through the
// instance.
#pragma once
#include <cstdint>

struct Instance;

struct WeaponRecord {
    uint32_t flags = 0;
    // The shots the weapon has counted; the dual-weapon balance shares them
    // between the two hands.
    int32_t shotCounter = 0;
};

// The instance's record, null without one.
WeaponRecord* WEAPON_GetRecord(const Instance* instance);
// Gives the instance its record; null takes it back.
void WEAPON_SetRecord(const Instance* instance, WeaponRecord* record);
