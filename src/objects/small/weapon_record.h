// A weapon instance's native record: what the weapon keeps of its own shots.
// Whoever makes a weapon gives its instance a record (WEAPON_SetRecord) and
// takes it back at its release; the player code reads and writes it through
// the instance. The weapon family's least form makes none yet, so a weapon
// without a record is left alone by the player code.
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
