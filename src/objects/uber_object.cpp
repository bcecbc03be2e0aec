#include "objects/uber_object.h"

#include <cstring>

UberObjectSection* GetUberObjectSection(const Instance* instance) {
    if (!instance || !instance->familyData) return nullptr;
    uint32_t tag;
    std::memcpy(&tag, instance->familyData, sizeof tag);
    return tag == kUberObjectSectionTag ? static_cast<UberObjectSection*>(instance->familyData) : nullptr;
}

UberObjectComposite* GetUberObjectComposite(const Instance* instance) {
    if (!instance || !instance->familyData) return nullptr;
    uint32_t tag;
    std::memcpy(&tag, instance->familyData, sizeof tag);
    return tag == kUberObjectCompositeTag ? static_cast<UberObjectComposite*>(instance->familyData) : nullptr;
}

Instance* UberObjectComposite::GetSectionInstance(const UberObjectComposite* composite, int32_t i) {
    if (composite == nullptr || i < 0 || i >= composite->sectionCount || i >= kUberObjectMaxSections) return nullptr;
    return composite->sections[i].Get();
}
