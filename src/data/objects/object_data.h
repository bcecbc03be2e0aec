// Least form of a family's data record as the gameplay helpers read it: the
// family header every family record starts with (object definition header),
// then the values the damage and attack code read. The object families replace
// the part behind the header with their own records.
#pragma once
#include <cstdint>

#include "data/objects/object_definition.h"

inline constexpr uint16_t kObjectDataTag = kObjectFamilyTag;

struct ObjectData {
    uint16_t reserved = 0;
    uint16_t familyId = 0;            // +2, as in ObjectFamilyHeader
    uint16_t tag = kObjectDataTag;    // +4
    uint8_t flags = 0;                // bit 0 and bit 2 are read by the damage code
    uint8_t setting = 0;              // +7, a byte setting gameplay code stores (OBJECT_SetSettingByte)
    float attackHeightLimit = 0.0f;   // how far above its slot an attacker may stand
    float delay = 0.0f;               // the family's repeat delay, in 1/30 s units
};
static_assert(offsetof(ObjectData, familyId) == offsetof(ObjectFamilyHeader, familyId));
static_assert(offsetof(ObjectData, tag) == offsetof(ObjectFamilyHeader, tag));
static_assert(offsetof(ObjectData, setting) < sizeof(ObjectFamilyHeader));   // inside every family's header
