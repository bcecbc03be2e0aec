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
// A section's table (of its composite's object data); empty without one.
KeyedAnimSpan UBEROBJECT_SectionKeyedAnimations(const UberObjectSection* section);
