/*
 * Owns health components in a table with one entry per instance pool slot and hooks each into its
 * instance's health pointer. Both ways of building one first clear what the instance and its slot
 * still hold, then fill the definition, run Init and publish the pointer. The table also settles
 * ownership: only a component whose address matches the slot's entry is reinitialised or freed
 * through the instance.
 */
#include "game/combat/instance_health.h"

#include <new>

#include "data/objects/object_definition.h"
#include "game/combat/health_component.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/record/instance_pool.h"

namespace {

// The component and the definition it reads, one per pool slot while the slot's
// instance lives. Never freed at exit: the engine arena behind the damage list
// may be gone by then.
struct OwnedHealth {
    // The component keeps a pointer to this definition, so the two share one allocation and must
    // neither be moved nor freed apart.
    qel::HealthData data;
    qel::HealthComponent component;
};
OwnedHealth* s_owned[kInstancePoolSize] = {};

void Release(int32_t slot) {
    delete s_owned[slot];
    // Clearing the entry makes a second release harmless, as deleting null does nothing.
    s_owned[slot] = nullptr;
}

}  // namespace

void INSTANCE_CreateHealthComponent(Instance* instance) {
    const int32_t slot = INSTANCE_GetSlot(instance);
    if (slot < 0) return;
    // A record reused without its tear-down still has the last life's component.
    Release(slot);
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    // Without a definition block the record is null, and the call below then creates nothing.
    INSTANCE_CreateHealthComponentFrom(instance, block != nullptr ? block->health.Get() : nullptr);
}

qel::HealthComponent* INSTANCE_CreateHealthComponentFrom(Instance* instance, const ObjectHealthRecord* record) {
    const int32_t slot = INSTANCE_GetSlot(instance);
    if (slot < 0 || record == nullptr) return nullptr;
    if (instance->health != nullptr) INSTANCE_DestroyHealthComponent(instance);
    // Catches an entry the instance no longer points to, which the destroy step above would have
    // left in place.
    Release(slot);
    auto* owned = new OwnedHealth;
    owned->data.initial = record->initial;
    owned->data.maximum = record->maximum;
    static_assert(sizeof(ObjectHealthMultiplier) == sizeof(qel::DamageMultiplier));
    owned->data.multipliers = reinterpret_cast<const qel::DamageMultiplier*>(record->multipliers.Get());
    owned->data.multiplierCount = static_cast<int32_t>(record->multiplierCount);
    // Init reads the starting health and the maximum from the definition, so the fields have to be
    // filled before it runs.
    owned->component.Init(instance, &owned->data);
    s_owned[slot] = owned;
    instance->health = &owned->component;
    return instance->health;
}

qel::HealthComponent* INSTANCE_CreateHealthComponentWith(Instance* instance, int32_t initial, int32_t maximum) {
    const int32_t slot = INSTANCE_GetSlot(instance);
    if (slot < 0) return nullptr;
    if (instance->health != nullptr) INSTANCE_DestroyHealthComponent(instance);
    Release(slot);
    auto* owned = new (std::nothrow) OwnedHealth;
    // When memory runs out the earlier component is already gone, and the instance is left with
    // none.
    if (owned == nullptr) return nullptr;
    owned->data.initial = initial;
    owned->data.maximum = maximum;
    // The multipliers keep their defaults, null with a count of 0, so this definition scales no
    // damage type.
    owned->component.Init(instance, &owned->data);
    s_owned[slot] = owned;
    instance->health = &owned->component;
    return instance->health;
}

bool INSTANCE_ReinitHealthComponentFrom(Instance* instance, const ObjectHealthRecord* record) {
    const int32_t slot = instance != nullptr ? INSTANCE_GetSlot(instance) : -1;
    if (slot < 0 || record == nullptr || s_owned[slot] == nullptr || instance->health != &s_owned[slot]->component)
        return false;
    OwnedHealth& owned = *s_owned[slot];
    owned.data.initial = record->initial;
    owned.data.maximum = record->maximum;
    owned.data.multipliers = reinterpret_cast<const qel::DamageMultiplier*>(record->multipliers.Get());
    owned.data.multiplierCount = static_cast<int32_t>(record->multiplierCount);
    // The fields are set one by one because Init would also clear the callbacks, which have to
    // survive.
    owned.component.m_health = record->initial;
    owned.component.m_maximum = record->maximum;
    owned.component.m_healthData = &owned.data;
    owned.component.m_damages.Clear();
    return true;
}

void INSTANCE_DestroyHealthComponent(Instance* instance) {
    if (instance == nullptr) return;
    const int32_t slot = INSTANCE_GetSlot(instance);
    // Frees only a component that this table owns; one from elsewhere is merely unhooked below.
    if (slot >= 0 && s_owned[slot] != nullptr && instance->health == &s_owned[slot]->component) Release(slot);
    instance->health = nullptr;
}
