/*
 * Stores and fetches the weapon record behind familyData, with kFamilyMarkWeapon telling whether
 * that pointer may be read as one.
 */
#include "objects/small/weapon_record.h"

#include "instance/record/instance.h"

WeaponRecord* WEAPON_GetRecord(const Instance* instance) {
    if (instance == nullptr || !(instance->familyMarks & kFamilyMarkWeapon) || instance->familyData == nullptr)
        return nullptr;
    return static_cast<WeaponRecord*>(static_cast<ObjState*>(instance->familyData));
}

void WEAPON_SetRecord(Instance* instance, WeaponRecord* record) {
    // A record the instance owns stays in place, since replacing the pointer would lose the block
    // allocated for it.
    if (instance == nullptr || (instance->familyMarks & kFamilyMarkOwned)) return;
    if (record != nullptr) {
        instance->familyData = static_cast<ObjState*>(record);
        instance->familyMarks |= kFamilyMarkWeapon | kFamilyMarkState;
    } else if (instance->familyMarks & kFamilyMarkWeapon) {
        instance->familyData = nullptr;
        instance->familyMarks &= static_cast<uint8_t>(~(kFamilyMarkWeapon | kFamilyMarkState));
    }
}
