#include "objects/uber_object.h"

#include <cstring>

UberObjectSection* GetUberObjectSection(const Instance* instance) {
    if (!instance || !instance->familyData) return nullptr;
    uint32_t tag;
    std::memcpy(&tag, instance->familyData, sizeof tag);
    return tag == kUberObjectSectionTag ? static_cast<UberObjectSection*>(instance->familyData) : nullptr;
}
