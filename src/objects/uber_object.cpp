/*
 * Turns an instance's untyped family data into section or composite pointers. On the composite
 * lookup rests a script sequence that waits until the sections are created. It keeps only an intro
 * id and finds the instance again at each poll, so an instance not yet there counts as still
 * waiting.
 */
#include "objects/uber_object.h"

#include <cstring>

#include "instance/instance_pool.h"

UberObjectSection* GetUberObjectSection(const Instance* instance) {
    if (!instance || !instance->familyData) return nullptr;
    uint32_t tag;
    std::memcpy(&tag, instance->familyData, sizeof tag);
    return tag == kUberObjectSectionTag ? static_cast<UberObjectSection*>(instance->familyData) : nullptr;
}

// Only stores the number: no actions run, and the range is not checked.
void UberObjectSection::EnterState(UberObjectSection* section, int32_t state, int32_t, int32_t) {
    if (section != nullptr) section->state = state;
}

UberObjectComposite* GetUberObjectComposite(const Instance* instance) {
    if (!instance || !instance->familyData) return nullptr;
    uint32_t tag;
    std::memcpy(&tag, instance->familyData, sizeof tag);
    return tag == kUberObjectCompositeTag ? static_cast<UberObjectComposite*>(instance->familyData) : nullptr;
}

bool WaitForAllSectionsBirthSequence::IsRunning() const {
    const Instance* instance = INSTANCE_FindByIntroUniqueID(m_introUniqueId);
    if (instance == nullptr) return true;
    const UberObjectComposite* composite = GetUberObjectComposite(instance);
    return m_running != 0 && composite != nullptr && composite->allSectionsBorn == 0;
}

qel::ScriptSequence* CreateWaitForAllSectionsBirthSequence(const Instance* owner) {
    if (owner == nullptr) return nullptr;
    return new WaitForAllSectionsBirthSequence(owner->introUniqueID);
}

Instance* UberObjectComposite::GetSectionInstance(const UberObjectComposite* composite, int32_t i) {
    // Both limits are needed: a sectionCount above the array's size must not index past it.
    if (composite == nullptr || i < 0 || i >= composite->sectionCount || i >= kUberObjectMaxSections) return nullptr;
    return composite->sections[i].Get();
}
