// The keyed animation tables objects lend their users (a carried object's
// two lists, an uber section's table), read only where they lie whole inside
// the object's data.
#pragma once
#include <cstdint>

#include "data/objects/keyed_anim_table.h"

struct Instance;
class UberObjectSection;

struct KeyedAnimSpan {
    const KeyedAnimEntry* entries = nullptr;
    uint32_t count = 0;
};

// The entries of `table`, a table of `owner`'s object data. A table whose
// entries leave that data is reported and reads as empty.
KeyedAnimSpan OBJECT_KeyedAnimations(const Instance* owner, const KeyedAnimTable& table);
// The keyed table an instance keeps: list 0 or 1 of a carryable object
// (family 50); empty for other objects.
KeyedAnimSpan OBJECT_InstanceKeyedAnimations(const Instance* instance, int32_t list);
// The set-up check of a carryable object's two lists: each list whose
// entries leave the object's data is reported with the object's name (it
// reads as empty from then on, as every read checks it again). The bad
// lists as bits (bit 0 list 0, bit 1 list 1); 0 for other objects.
uint32_t OBJECT_CheckKeyedAnimations(const Instance* instance);
// A section's table (of its composite's object data); empty without one.
KeyedAnimSpan UBEROBJECT_SectionKeyedAnimations(const UberObjectSection* section);
