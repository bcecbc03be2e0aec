// The "health" and "modifiable" script values: members of an instance script
// that reach their instance's health component (damage, heal, kill, read) and
// send it the modification messages and queries its object family answers.
// Main thread only.
#pragma once
#include <cstdint>

#include "script/native_script_type.h"

// Four bytes each, the size compiled member offsets expect: the bound
// instance's id (instance/value_owner.h; 0 until the owner starts).
struct NtHealth {
    uint32_t instanceId;
};
static_assert(sizeof(NtHealth) == 4 && alignof(NtHealth) == 4);
struct NtModifiable {
    uint32_t instanceId;
};
static_assert(sizeof(NtModifiable) == 4 && alignof(NtModifiable) == 4);

struct Instance;

// Heals the instance by `amount`: only the host of an online session heals
// (and tells its partner with a HealPacket); a player instance also gets its
// animation event 147. Nothing without a health component.
void HEALTH_HealInstance(Instance* instance, int32_t amount);

// The native types of the registry rows "health" and "modifiable".
qel::NativeScriptType* INSTANCE_CreateHealthValueType(const qel::NativeTypeRow& row);
qel::NativeScriptType* INSTANCE_CreateModifiableValueType(const qel::NativeTypeRow& row);

// Joins "NtHealth" and "NtModifiable" to the native class registry (with the
// instance motion values, before the script manager registers native types).
void HEALTH_RegisterValueClasses();
